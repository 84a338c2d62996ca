#!/usr/bin/env python3
"""Quillmere's benchmark suite. Prints one table: each figure beside its
baseline from the same run, as a ratio, with its target.

    bench/suite.py BUILD_DIR [--quick] [--only PART] [--intervals MS[,MS]]

Needs a display (run it through tests/run-gui), xdotool and a free 2-core box.
--quick shortens the long runs, for trying the suite out; its figures are not
the ones the README quotes.
"""
import http.server
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
QUICK = "--quick" in sys.argv
# --only NAME runs one part: startup, memory_idle, history, cpu, memory_reloading,
# memory_greedy, cadence, heavy.
ONLY = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
# --intervals 100[,1000] runs the cadence at those intervals (ms) only.
INTERVALS = ([int(x) for x in sys.argv[sys.argv.index("--intervals") + 1].split(",")]
             if "--intervals" in sys.argv else None)
PROBE = os.path.join(BUILD, "bench", "quillmere_probe")
FLOOR = os.path.join(BUILD, "bench", "bench_floor")
# The second floor: GTK and WebKit alone, no wx.
FLOOR_GTK = os.path.join(BUILD, "bench", "bench_floor_gtk")
CADENCE = os.path.join(BUILD, "bench", "bench_cadence")
TICK = os.sysconf("SC_CLK_TCK")
ROWS = []
RAW = []  # the cadence runs' raw times, saved beside the table


# --- a local web server that counts page loads ------------------------------

# A careless page: takes 1.5 GB in script, in 64 MB blocks, and holds it.
GREEDY_PAGE = """<html><head><title>greedy</title></head><body><script>
var held = [];
function more() {
  if (held.length >= 24) return;
  var block = new Uint8Array(64 << 20); block.fill(1); held.push(block);
  setTimeout(more, 0);
}
more();
</script></body></html>"""

class Server:
    def __init__(self):
        self.count = 0
        self.greedy = 0
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if self.path == "/greedy":
                    with outer.lock:
                        outer.greedy += 1
                    self.send_body(GREEDY_PAGE.encode())
                    return
                if self.path == "/page":
                    with outer.lock:
                        outer.count += 1
                        n = outer.count
                else:
                    n = 0
                body = f"<html><head><title>page {n}</title></head><body>{n}</body></html>".encode()
                self.send_body(body, 200 if n else 404)

            def send_body(self, body, status=200):
                self.send_response(status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Quiet(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # the engine drops connections when the next load starts

        self.httpd = Quiet(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/page"
        self.greedy_url = f"http://127.0.0.1:{self.httpd.server_address[1]}/greedy"

    def loads(self):
        with self.lock:
            return self.count


# --- processes --------------------------------------------------------------

def tree(root):
    """The process and all its descendants, alive now."""
    parent = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    stat = f.read()
                parent[int(name)] = int(stat[stat.rfind(")") + 2:].split()[1])
            except OSError:
                pass
    found = {root}
    changed = True
    while changed:
        changed = False
        for pid, ppid in parent.items():
            if ppid in found and pid not in found:
                found.add(pid)
                changed = True
    return found


def pss_mib(root):
    total = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def cpu_seconds(root):
    total = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            fields = stat[stat.rfind(")") + 2:].split()
            total += sum(int(x) for x in fields[11:15])  # utime stime cutime cstime
        except OSError:
            pass
    return total / TICK


class Run:
    """A copy of a program in a folder of its own, started now."""

    def __init__(self, exe, history_lines=0):
        self.dir = tempfile.mkdtemp(prefix="quill-bench-")
        self.exe = os.path.join(self.dir, os.path.basename(exe))
        shutil.copy2(exe, self.exe)
        with open(os.path.join(self.dir, "url.txt"), "wb") as f:
            f.write(b"".join(b"http://host.example/path/%d\r\n" % i for i in range(history_lines)))
        env = dict(os.environ, HOME=self.dir, LC_ALL="C.UTF-8")
        self.start = time.monotonic()
        self.proc = subprocess.Popen([self.exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0,
                                     env=env, cwd=self.dir)

    def wait_loaded(self, timeout=60):
        self.wait_line("loaded", timeout)
        return time.monotonic() - self.start

    def wait_line(self, expected, timeout=60):
        """Waits for the probe to print `expected`."""
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        line = self.proc.stdout.readline().decode().strip() if ready else "(nothing)"
        if line != expected:
            raise RuntimeError(f"{self.exe}: {line!r} where {expected!r} was due")

    def stop(self):
        pids = tree(self.proc.pid)
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for pid in pids:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        time.sleep(0.5)
        shutil.rmtree(self.dir, ignore_errors=True)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True).stdout


def window_place(run):
    """Where the program's window is on screen, and a converter from twips in
    its client area to screen pixels."""
    wid = ""
    for _ in range(100):
        wid = xdotool("search", "--onlyvisible", "--pid", run.proc.pid).split()
        if wid:
            break
        time.sleep(0.1)
    geometry = dict(l.strip().split(": ", 1) for l in xdotool("getwindowgeometry", wid[0]).splitlines()[1:])
    x0, y0 = map(int, geometry["Position"].split(" ")[0].split(","))
    width = int(geometry["Geometry"].split("x")[0])
    return x0, y0, lambda twips: round(twips * width / 7365)  # the client area is 7365 twips wide


def start_refreshing(run, url, seconds):
    """Types the address and the interval into the real window and clicks 确定."""
    x0, y0, px = window_place(run)
    def click(left, top, w, h):
        xdotool("mousemove", x0 + px(left + w / 2), y0 + px(top + h / 2), "click", "1")
        time.sleep(0.2)
    click(1080, 4800, 5000, 300)  # the address box, clear of its button
    xdotool("key", "ctrl+a", "BackSpace")
    xdotool("type", "--delay", "20", url)
    click(1560, 5265, 735, 270)  # the interval box
    xdotool("key", "ctrl+a", "BackSpace")
    xdotool("type", "--delay", "20", seconds)
    click(4680, 5160, 1095, 375)  # 确定


def click_cancel(run):
    x0, y0, px = window_place(run)
    xdotool("mousemove", x0 + px(6120 + 1095 / 2), y0 + px(5160 + 375 / 2), "click", "1")  # 取消
    time.sleep(0.2)


# --- the measures -----------------------------------------------------------

def row(measure, ours, base, unit, target, met):
    ratio = ours / base if base else float("nan")
    ROWS.append((measure, f"{ours:.2f} {unit}", f"{base:.2f} {unit}" if base is not None else "-",
                 f"{ratio:.3f}" if base else "-", target, "yes" if met else "NO"))
    print(f"  {measure}: {ours:.2f} {unit} (baseline {base})", flush=True)


def startup():
    runs = 10
    ours, floor, bare = [], [], []
    for _ in range(runs):
        for exe, out in ((PROBE, ours), (FLOOR, floor), (FLOOR_GTK, bare)):
            r = Run(exe)
            out.append(r.wait_loaded() * 1000)
            r.stop()
    o, f, g = statistics.median(ours), statistics.median(floor), statistics.median(bare)
    row("start-up to about:blank loaded, median of 10", o, f, "ms", "ratio <= 1.10", o / f <= 1.10)
    row("  the same against the bare GTK+WebKit floor (no wx)", o, g, "ms", "(reported)", True)


def memory_idle():
    ours, floor, bare = Run(PROBE), Run(FLOOR), Run(FLOOR_GTK)
    ours.wait_loaded()
    floor.wait_loaded()
    bare.wait_loaded()
    time.sleep(5)
    o, f, g = pss_mib(ours.proc.pid), pss_mib(floor.proc.pid), pss_mib(bare.proc.pid)
    ours.stop()
    floor.stop()
    bare.stop()
    row("PSS of the process tree, idle after start-up", o, f, "MiB", "ratio <= 1.05", o / f <= 1.05)
    row("  the same against the bare GTK+WebKit floor (no wx)", o, g, "MiB", "(reported)", True)


def memory_reloading(server):
    first, second = (100, 500) if QUICK else (100, 5000)
    r = Run(PROBE)
    r.wait_loaded()
    start_refreshing(r, server.url, "0.05")
    base = server.loads()
    samples = {}
    deadline = time.monotonic() + second * 0.05 * 3 + 60
    while len(samples) < 2 and time.monotonic() < deadline:
        n = server.loads() - base - 1
        for mark in (first, second):
            if mark not in samples and n >= mark:
                samples[mark] = pss_mib(r.proc.pid)
        time.sleep(0.01)
    r.stop()
    if len(samples) < 2:
        raise RuntimeError(f"reloads stalled at {server.loads() - base}")
    a, b = samples[first], samples[second]
    row(f"PSS after {second} reloads at 0.05 s (baseline: after {first})", b, a, "MiB",
        "growth <= 5%", b <= a * 1.05)


def memory_greedy(server):
    """A page taking 1.5 GB, reloaded every 4 s: the process tree's peak, and
    what is left 30 s after 取消 and a plain page."""
    seconds = 40 if QUICK else 120
    r = Run(PROBE)
    r.wait_loaded()
    start_refreshing(r, server.greedy_url, "4")
    peak = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        peak = max(peak, pss_mib(r.proc.pid))
        time.sleep(0.1)
    with server.lock:
        loads = server.greedy
    click_cancel(r)
    start_refreshing(r, server.url, "60")  # one load of a plain page
    time.sleep(30)
    after = pss_mib(r.proc.pid)
    r.stop()
    row(f"peak PSS of the process tree, a page taking 1.5 GB reloaded every 4 s for {seconds} s",
        peak, None, "MiB", "<= 2048 MiB", peak <= 2048)
    row(f"  loads of that page in those {seconds} s (ticks due: {seconds // 4})", loads, None, "",
        f">= {seconds // 4}", loads >= seconds // 4)
    row("  PSS of the process tree 30 s after 取消 and a plain page", after, None, "MiB", "<= 400 MiB",
        after <= 400)


def idle_cpu():
    seconds = 20 if QUICK else 60
    ours, floor = Run(PROBE), Run(FLOOR)
    ours.wait_loaded()
    floor.wait_loaded()
    time.sleep(3)
    o0, f0 = cpu_seconds(ours.proc.pid), cpu_seconds(floor.proc.pid)
    time.sleep(seconds)
    o, f = cpu_seconds(ours.proc.pid) - o0, cpu_seconds(floor.proc.pid) - f0
    ours.stop()
    floor.stop()
    row(f"CPU time idle over {seconds} s, same minute as the floor", o * 1000, f * 1000, "ms",
        "ratio <= 1.10", o <= f * 1.10 or o - f < 0.02)
    return f


def reloading_cpu(server, floor_idle):
    seconds = 20 if QUICK else 60
    r = Run(PROBE)
    r.wait_loaded()
    start_refreshing(r, server.url, "10")
    time.sleep(1)
    c0 = cpu_seconds(r.proc.pid)
    time.sleep(seconds)
    c = cpu_seconds(r.proc.pid) - c0
    r.stop()
    row(f"CPU time over {seconds} s reloading every 10 s (baseline: floor idle)", c * 1000,
        floor_idle * 1000, "ms", "(reported)", True)


def open_list(run):
    """Opens the address list with F4 and returns the ms until it has painted;
    closes it again."""
    x0, y0, px = window_place(run)
    xdotool("mousemove", x0 + px(3000), y0 + px(4950), "click", "1")  # into the address text
    time.sleep(0.3)
    start = time.monotonic()
    xdotool("key", "F4")
    run.wait_line("list shown")
    shown = (time.monotonic() - start) * 1000
    xdotool("key", "Escape")
    time.sleep(0.3)
    return shown


def history():
    sizes = [0, 1000, 10000, 100000]
    runs = 3 if QUICK else 5
    times, opens = {}, {}
    for n in sizes:
        samples, open_samples = [], []
        for _ in range(runs):
            r = Run(PROBE, history_lines=n)
            samples.append(r.wait_loaded() * 1000)
            open_samples.append(open_list(r))
            r.stop()
        times[n] = statistics.median(samples)
        opens[n] = statistics.median(open_samples)
        print(f"  start-up with {n} lines: {times[n]:.1f} ms; list opens in {opens[n]:.1f} ms "
              f"(each: {', '.join(f'{x:.0f}' for x in open_samples)})", flush=True)
    added_target = {10000: 300, 100000: 300}  # ms added to start-up
    open_target = {10000: 300, 100000: 1000}  # ms to a painted list
    for n in sizes[1:]:
        added = times[n] - times[0]
        target = f"<= {added_target[n]} ms added" if n in added_target else "(reported)"
        row(f"start-up with url.txt of {n} lines (baseline: empty)", times[n], times[0], "ms",
            target, added <= added_target.get(n, float("inf")))
    for n in sizes[1:]:
        target = f"<= {open_target[n]} ms" if n in open_target else "(reported)"
        row(f"F4 to the address list painted, {n} lines (baseline: empty)", opens[n], opens[0], "ms",
            target, opens[n] <= open_target.get(n, float("inf")))


SERVER = os.path.join(BUILD, "bench", "bench_server")


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * len(v)))]


def cadence_run(server, program, interval_ms, ticks, run):
    """One run of bench_cadence; the lateness of each request against Start + k * interval."""
    path = f"/{program}-{interval_ms}-{run}"
    out = subprocess.run([CADENCE, program, f"http://127.0.0.1:{server.port}{path}", str(interval_ms),
                          str(ticks)], capture_output=True, text=True).stdout
    asked = [int(l) for l in out.split()]
    arrivals = server.times(path)
    RAW.append({"program": program, "interval": interval_ms, "run": run, "asked": asked, "arrivals": arrivals})
    return analyse(program, interval_ms, ticks, run, asked, arrivals)


def analyse(program, interval_ms, ticks, run, asked, arrivals):
    T = interval_ms * 1e6
    start = asked[0]  # when the first load was asked for: the first request also opens the connection
    # Each load belongs to a slot of the schedule: the floor loads every slot
    # however late; Quillmere's timer, woken past a slot's successor, skips the
    # slots already gone (it never makes them up in a burst), so its slot
    # follows from the previous tick's time. Each request belongs to the last
    # load asked before it arrived; a load with no request of its own before
    # the next one is asked is lost.
    late, prog, engine, lost, skipped = [], [], [], 0, 0
    j = 0
    last_slot = 0
    for k in range(1, min(ticks + 1, len(asked))):
        slot = k
        if program == "quillmere":
            slot = last_slot + 1
            if k > 1:
                slot = max(slot, int((asked[k - 1] - start) // T) + 1)
        skipped += slot - last_slot - 1
        last_slot = slot
        ideal = start + slot * T
        while j < len(arrivals) and arrivals[j] < asked[k]:
            j += 1
        prog.append((asked[k] - ideal) / 1e6)
        until = asked[k + 1] if k + 1 < len(asked) else float("inf")
        if j < len(arrivals) and arrivals[j] < until:
            late.append((arrivals[j] - ideal) / 1e6)
            engine.append((arrivals[j] - asked[k]) / 1e6)
        else:
            lost += 1
    mag = [abs(x) for x in late]
    n = min(50, len(late) // 4)
    drift50 = statistics.median(late[-n:]) - statistics.median(late[:n])
    return {
        "program": program, "interval": interval_ms, "run": run, "requests": len(arrivals), "lost": lost, "skipped": skipped,
        "asked": len(asked), "p50": pct(mag, 0.5), "p99": pct(mag, 0.99), "max": max(mag),
        "drift": late[-1] - late[0], "drift50": drift50, "engine50": pct(engine, 0.5), "engine99": pct(engine, 0.99),
        "prog50": pct([abs(x) for x in prog], 0.5), "prog99": pct([abs(x) for x in prog], 0.99),
    }


class CadenceServer:
    def __init__(self):
        self.proc = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def times(self, path):
        self.command(f"times {path}")
        arrivals = []
        for line in self.proc.stdout:
            if line.strip() == "end":
                break
            arrivals.append(int(line))
        return arrivals

    def close(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.flush()
        self.proc.wait()


def cadence():
    server = CadenceServer()
    plan = [(100, 100 if QUICK else 600), (1000, 20 if QUICK else 120)]
    if INTERVALS:
        plan = [p for p in plan if p[0] in INTERVALS]
    runs = 1 if QUICK else 4
    results = []
    print("cadence (ms; lateness against the first load asked + k * interval; engine = load asked to request arrived)")
    print("  program    interval run  requests lost skip      p50      p99      max    drift  drift50  engine50 engine99  prog50  prog99")
    for interval_ms, ticks in plan:
        for run in range(1, runs + 1):
            for program in ("floor", "quillmere"):  # alternately, so both see the same machine
                r = cadence_run(server, program, interval_ms, ticks, run)
                results.append(r)
                print(f"  {program:10} {interval_ms:6} {run:4} {r['requests']:4}/{r['asked']:<4} {r['lost']:4} {r['skipped']:4} "
                      f"{r['p50']:8.2f} {r['p99']:8.2f} {r['max']:8.2f} {r['drift']:8.2f} {r['drift50']:8.2f} "
                      f"{r['engine50']:8.2f} {r['engine99']:8.2f} {r['prog50']:7.2f} {r['prog99']:7.2f}",
                      flush=True)
    server.close()
    with open(os.path.join(BUILD, "cadence-raw.json"), "w") as f:
        json.dump(RAW, f)
    for interval_ms, ticks in plan:
        ours = [r for r in results if r["program"] == "quillmere" and r["interval"] == interval_ms]
        floor = [r for r in results if r["program"] == "floor" and r["interval"] == interval_ms]
        gaps = [o["p99"] - f["p99"] for o, f in zip(ours, floor)]
        o99 = statistics.median(r["p99"] for r in ours)
        f99 = statistics.median(r["p99"] for r in floor)
        row(f"cadence at the server, every {interval_ms / 1000:g} s ({ticks} ticks): p99 |actual - ideal|, "
            f"median of {len(ours)} runs (baseline: engine floor, alternate runs)", o99, f99, "ms",
            "<= floor + 1 ms in each run", all(g <= 1 for g in gaps))
        row(f"  worst run's p99 gap to the floor run beside it, every {interval_ms / 1000:g} s", max(gaps), 0, "ms",
            "<= 1 ms", max(gaps) <= 1)
        o_drift = max(abs(r["drift50"]) for r in ours)
        f_drift = max(abs(r["drift50"]) for r in floor)
        row(f"cadence at the server, every {interval_ms / 1000:g} s: |drift| (median of the last 50 ticks - first 50), "
            "worst run", o_drift, f_drift, "ms", "<= 2 ms" if interval_ms == 100 else "(reported)",
            o_drift <= 2 if interval_ms == 100 else True)
        row(f"  p50 |actual - ideal| at the server, every {interval_ms / 1000:g} s, median of runs",
            statistics.median(r["p50"] for r in ours), statistics.median(r["p50"] for r in floor), "ms",
            "(reported)", True)
        row(f"  engine path (load asked to request), every {interval_ms / 1000:g} s: p99, median of runs",
            statistics.median(r["engine99"] for r in ours), statistics.median(r["engine99"] for r in floor),
            "ms", "(reported)", True)
        row(f"  in the program (load asked), every {interval_ms / 1000:g} s: p99 |asked - ideal|, median of runs",
            statistics.median(r["prog99"] for r in ours), statistics.median(r["prog99"] for r in floor),
            "ms", "(reported)", True)


def heavy():
    """A dashboard reloaded every 0.2 s, by the floor and by the program in
    turn: memory growth, CPU time and cadence."""
    server = CadenceServer()
    ticks = 300 if QUICK else 2000
    interval_ms = 200
    early = 100
    results = {}
    for program in ("floor", "quillmere"):
        path = f"/dashboard-{program}"
        server.command(f"dashboard {path}")
        proc = subprocess.Popen([CADENCE, program, f"http://127.0.0.1:{server.port}{path}", str(interval_ms),
                                 str(ticks)], stdout=subprocess.PIPE, text=True)
        samples = []
        for mark in (early, ticks - 10):  # the last sample just before the run ends
            while len(server.times(path)) < mark and proc.poll() is None:
                time.sleep(0.05)
            samples.append((len(server.times(path)), pss_mib(proc.pid), cpu_seconds(proc.pid)))
        out, _ = proc.communicate()
        asked = [int(l) for l in out.split()]
        r = analyse(program, interval_ms, ticks, 1, asked, server.times(path))
        (n1, pss1, cpu1), (n2, pss2, cpu2) = samples
        r.update(n1=n1, n2=n2, pss1=pss1, pss2=pss2, cpu_per_1000=(cpu2 - cpu1) * 1000 / max(1, n2 - n1))
        results[program] = r
        print(f"  {program}: PSS {pss1:.0f} MiB after {n1} reloads, {pss2:.0f} MiB after {n2}; "
              f"CPU {r['cpu_per_1000']:.1f} s per 1000 reloads; p50 {r['p50']:.2f} ms, p99 {r['p99']:.2f} ms, "
              f"lost {r['lost']}", flush=True)
    server.close()
    o, f = results["quillmere"], results["floor"]
    row(f"dashboard at 0.2 s: PSS of the tree after {o['n2']} reloads (baseline: after {o['n1']})", o["pss2"],
        o["pss1"], "MiB", "growth <= 5%", o["pss2"] <= o["pss1"] * 1.05)
    row(f"  the floor's PSS after {f['n2']} reloads (baseline: after {f['n1']})", f["pss2"], f["pss1"], "MiB",
        "(reported)", True)
    row("dashboard at 0.2 s: CPU time per 1000 reloads (baseline: the floor's)", o["cpu_per_1000"],
        f["cpu_per_1000"], "s", "ratio <= 1.05", o["cpu_per_1000"] <= f["cpu_per_1000"] * 1.05)
    row("dashboard at 0.2 s: p50 |actual - ideal| at the server (baseline: the floor's)", o["p50"], f["p50"],
        "ms", "(reported)", True)
    row("dashboard at 0.2 s: p99 |actual - ideal| at the server (baseline: the floor's)", o["p99"], f["p99"],
        "ms", "(reported)", True)


def main():
    print(f"machine: {os.cpu_count()} cores, {open('/proc/cpuinfo').read().split('model name')[1].split(':')[1].splitlines()[0].strip()}, {os.uname().sysname} {os.uname().release}")
    server = Server()
    parts = {
        "startup": startup,
        "memory_idle": memory_idle,
        "history": history,
        "cpu": lambda: reloading_cpu(server, idle_cpu()),
        "memory_reloading": lambda: memory_reloading(server),
        "memory_greedy": lambda: memory_greedy(server),
        "cadence": cadence,
        "heavy": heavy,
    }
    for name, part in parts.items():
        if ONLY in (None, name):
            part()
    print()
    print("| measure | Quillmere | baseline | ratio | target | met |")
    print("|---|---|---|---|---|---|")
    for r in ROWS:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
