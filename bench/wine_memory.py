#!/usr/bin/env python3
"""The Windows program's resident memory under Wine over 2,000 reloads of a
2 KB address at 0.01 s, in bytes a reload. Wine's control, with no HTML
engine here, loads no page: this shows what the program and the control keep
of each navigation, not what a drawn page costs on Windows.

    bench/wine_memory.py WINDOWS_BUILD_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windows"))
import wine_checks as wine  # noqa: E402  (reads WINDOWS_BUILD_DIR from the command line)


def main():
    server = wine.Server()
    p = wine.Program()
    try:
        if not p.wait_window():
            print("the window never showed")
            return 1
        after = wine.reload_at(server, "/memory?" + "x" * 2000, "0.01")
        first = after(300)
        rss_first = wine.resident_kib(p.proc.pid)
        last = after(first + 2000)
        rss_last = wine.resident_kib(p.proc.pid)
        wine.probe("click", "Quillmere", "取消")
        per_reload = (rss_last - rss_first) * 1024 / max(1, last - first)
        print(f"| Windows program under Wine, 2 KB address at 0.01 s | {rss_first} KiB after {first} reloads "
              f"| {rss_last} KiB after {last} | {per_reload:.0f} bytes a reload |")
    finally:
        p.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
