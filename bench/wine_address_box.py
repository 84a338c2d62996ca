#!/usr/bin/env python3
"""The Windows address box (the system's combo box) filled and opened under
Wine, at 1,000, 10,000 and 100,000 addresses. Wine's figures only hint at
Windows' own.

    bench/wine_address_box.py WINDOWS_BUILD_DIR [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_WINE = os.path.join(HERE, "..", "tests", "windows", "run-wine")


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    exe = os.path.join(build, "bench", "bench_address_box.exe")
    sizes = [0, 1000, 10000, 100000]
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "times.txt")
        # Output through a file: Wine's helper processes would hold a pipe open.
        subprocess.run([RUN_WINE, build, exe, "Z:" + out.replace("/", "\\"), str(runs), *map(str, sizes)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1800, check=True)
        with open(out) as f:
            rows = [line.split() for line in f if line.strip()]
    fill = {n: [float(r[1]) for r in rows if int(r[0]) == n] for n in sizes}
    opened = {n: [float(r[2]) for r in rows if int(r[0]) == n] for n in sizes}
    print(f"Wine {subprocess.run(['wine', '--version'], capture_output=True, text=True).stdout.strip()}, "
          f"median of {runs} runs each")
    print("| addresses | fill in one step | list opened and painted |")
    print("|---|---|---|")
    for n in sizes:
        if len(fill[n]) != runs:
            sys.exit(f"{n} addresses: {len(fill[n])} of {runs} runs finished")
        print(f"| {n} | {statistics.median(fill[n]):.1f} ms | {statistics.median(opened[n]):.1f} ms |")


if __name__ == "__main__":
    main()
