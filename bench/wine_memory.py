#!/usr/bin/env python3
"""The Windows program's resident memory under Wine over 2,000 reloads of a
2 KB address at 0.01 s, in bytes a reload. Wine's browser control keeps a
history entry for every load whatever the program asks, so this shows Wine's
figure, not Windows' own.

    bench/wine_memory.py WINDOWS_BUILD_DIR
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windows"))
import wine_checks as wine  # noqa: E402  (reads WINDOWS_BUILD_DIR from the command line)


def resident_kib(pid):
    """The process's resident memory (VmRSS), KiB; 0 once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    server = wine.Server()
    p = wine.Program()
    try:
        if not p.wait_window():
            print("the window never showed")
            return 1
        path = "/memory?" + "x" * 2000
        wine.probe("settext", "Quillmere", "0", f"http://127.0.0.1:{server.port}{path}")
        wine.probe("settext", "Quillmere", "1", "0.01")
        wine.probe("click", "Quillmere", "确定")

        def after(reloads, seconds=300):
            deadline = time.monotonic() + seconds
            while server.count(path) < reloads and time.monotonic() < deadline:
                time.sleep(0.2)
            return server.count(path), resident_kib(p.proc.pid)

        first, rss_first = after(300)
        last, rss_last = after(first + 2000)
        wine.probe("click", "Quillmere", "取消")
        per_reload = (rss_last - rss_first) * 1024 / max(1, last - first)
        print(f"| Windows program under Wine, 2 KB address at 0.01 s | {rss_first} KiB after {first} reloads "
              f"| {rss_last} KiB after {last} | {per_reload:.0f} bytes a reload |")
    finally:
        p.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
