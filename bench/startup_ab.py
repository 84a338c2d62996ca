#!/usr/bin/env python3
"""Start-up of two builds of the program, side by side: N start-ups of each
and of the engine floor, interleaved (the two builds swap places each round),
to tell a change of a few milliseconds from this machine's drift, which moves
whole runs of bench/suite.py by several per cent.

    bench/startup_ab.py BEFORE_BUILD_DIR AFTER_BUILD_DIR [N]

Needs a display (run it through tests/run-gui). Medians in ms, from the
program's start to about:blank loaded; the floor is AFTER's.
"""
import os
import statistics
import sys

before_dir, after_dir = (os.path.abspath(d) for d in sys.argv[1:3])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 40
sys.argv = [sys.argv[0], after_dir]  # what the suite reads at import
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import suite  # noqa: E402

programs = {
    "before": os.path.join(before_dir, "bench", "quillmere_probe"),
    "after": os.path.join(after_dir, "bench", "quillmere_probe"),
    "floor": os.path.join(after_dir, "bench", "bench_floor"),
}
times = {name: [] for name in programs}
for i in range(rounds):
    for name in ("before", "after", "floor") if i % 2 == 0 else ("after", "before", "floor"):
        run = suite.Run(programs[name])
        times[name].append(run.wait_loaded() * 1000)
        run.stop()
median = {name: statistics.median(t) for name, t in times.items()}
print(f"start-up, median of {rounds}: before {median['before']:.2f} ms, after {median['after']:.2f} ms, "
      f"floor {median['floor']:.2f} ms; after - before {median['after'] - median['before']:+.2f} ms; "
      f"ratio to the floor: before {median['before'] / median['floor']:.3f}, "
      f"after {median['after'] / median['floor']:.3f}")
