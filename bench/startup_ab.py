#!/usr/bin/env python3
"""Start-up of two builds of the program, side by side: N start-ups of each
and of the engine floor, interleaved (the two builds swap places each round),
to tell a change of a few milliseconds from this machine's drift, which moves
whole runs of bench/suite.py by several per cent.

    bench/startup_ab.py BEFORE_BUILD_DIR AFTER_BUILD_DIR [N] [--idle SECONDS]

With --idle, then the idle cost of each, all running in the same minutes:
the PSS of its process tree 5 s after about:blank has loaded, and the CPU
time it spends over the next SECONDS. Before's own floor is measured there
too.

Needs a display (run it through tests/run-gui). Medians in ms, from the
program's start to about:blank loaded; the floors are AFTER's: the pane in
a wx window, and a bare GTK window with a WebKit view (no wx).
"""
import os
import statistics
import sys
import time

before_dir, after_dir = (os.path.abspath(d) for d in sys.argv[1:3])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3].isdigit() else 40
idle = int(sys.argv[sys.argv.index("--idle") + 1]) if "--idle" in sys.argv else 0
sys.argv = [sys.argv[0], after_dir]  # what the suite reads at import
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import suite  # noqa: E402

programs = {
    "before": os.path.join(before_dir, "bench", "quillmere_probe"),
    "after": os.path.join(after_dir, "bench", "quillmere_probe"),
    "floor": os.path.join(after_dir, "bench", "bench_floor"),
    "floor_gtk": os.path.join(after_dir, "bench", "bench_floor_gtk"),
}
times = {name: [] for name in programs}
for i in range(rounds):
    for name in (("before", "after", "floor", "floor_gtk") if i % 2 == 0
                 else ("after", "before", "floor_gtk", "floor")):
        run = suite.Run(programs[name])
        times[name].append(run.wait_loaded() * 1000)
        run.stop()
median = {name: statistics.median(t) for name, t in times.items()}
print(f"start-up, median of {rounds}: before {median['before']:.2f} ms, after {median['after']:.2f} ms, "
      f"floor {median['floor']:.2f} ms; after - before {median['after'] - median['before']:+.2f} ms; "
      f"ratio to the floor: before {median['before'] / median['floor']:.3f}, "
      f"after {median['after'] / median['floor']:.3f}; bare GTK+WebKit floor {median['floor_gtk']:.2f} ms "
      f"(after's ratio to it {median['after'] / median['floor_gtk']:.3f})")

if idle:
    programs["before's floor"] = os.path.join(before_dir, "bench", "bench_floor")
    runs = {name: suite.Run(exe) for name, exe in programs.items()}
    for run in runs.values():
        run.wait_loaded()
    time.sleep(5)
    pss = {name: suite.pss_mib(run.proc.pid) for name, run in runs.items()}
    cpu0 = {name: suite.cpu_seconds(run.proc.pid) for name, run in runs.items()}
    time.sleep(idle)
    cpu = {name: suite.cpu_seconds(run.proc.pid) - cpu0[name] for name, run in runs.items()}
    for run in runs.values():
        run.stop()
    for name in programs:
        print(f"{name:>15}: PSS idle {pss[name]:7.2f} MiB, CPU over {idle} s idle {cpu[name] * 1000:5.0f} ms")
