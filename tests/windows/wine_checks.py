#!/usr/bin/env python3
"""The Windows program under Wine, driven from outside through the Win32 API
(win_probe.exe) against a local HTTP server that counts requests. Wine draws
no page (it has no HTML engine here), but the browser control's requests go
out, so they are counted at the server.

    wine_checks.py WINDOWS_BUILD_DIR

Prints one line per check and exits 1 if any failed.
"""
import http.server
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

WIN_BUILD = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
RUN_WINE = os.path.join(HERE, "run-wine")
EXE = os.path.join(WIN_BUILD, "app", "quillmere.exe")
PROBE = os.path.join(WIN_BUILD, "tests", "win_probe.exe")
FAILED = []


def check(name, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + name + ("" if ok else f": {detail}"), flush=True)
    if not ok:
        FAILED.append(name)


class Server:
    def __init__(self):
        self.hits = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                outer.hits.append((self.path, time.monotonic()))
                if self.path.startswith("/slow"):
                    time.sleep(3)  # the navigation stays under way meanwhile
                body = b"<html><body>page</body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Quiet(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A program closed mid-request drops its connection: not news.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)

        self.httpd = Quiet(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def count(self, path):
        return sum(1 for p, _ in self.hits if p == path)


def probe(*args):
    # Output through a file, not a pipe: Wine's helper processes, started on
    # demand, inherit the pipe and would keep it open after the probe ends.
    with tempfile.TemporaryFile() as out:
        code = subprocess.run([RUN_WINE, WIN_BUILD, PROBE, *args], stdout=out,
                              stderr=subprocess.DEVNULL, timeout=120).returncode
        out.seek(0)
        return code, out.read().decode("utf-8", "replace")


class Program:
    """quillmere.exe copied into a folder of its own, as a user unpacks it."""

    def __init__(self, url_txt=None, url_txt_is_folder=False):
        self.dir = tempfile.mkdtemp(prefix="quill-win-")
        shutil.copy(EXE, os.path.join(self.dir, "quillmere.exe"))
        self.url_txt = os.path.join(self.dir, "url.txt")
        if url_txt_is_folder:
            os.mkdir(self.url_txt)
        elif url_txt is not None:  # bytes, or an iterable of them
            with open(self.url_txt, "wb") as f:
                f.writelines([url_txt] if isinstance(url_txt, bytes) else url_txt)
        self.proc = subprocess.Popen([RUN_WINE, WIN_BUILD, os.path.join(self.dir, "quillmere.exe")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_window(self, title="Quillmere", seconds=60):
        return probe("wait", title, str(seconds))[0] == 0

    def controls(self):
        code, out = probe("list", "Quillmere")
        rows = [line.split("|") for line in out.splitlines()]
        return rows

    def exit_status(self, seconds=30):
        """Its exit status once it ends, or None if it is still running."""
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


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


def reload_at(server, path, interval):
    """Starts the reloads of `path` at `interval` (seconds, a string) and
    returns a function that waits for `reloads` requests of it (up to
    `seconds`) and gives the count seen."""
    probe("settext", "Quillmere", "0", f"http://127.0.0.1:{server.port}{path}")
    probe("settext", "Quillmere", "1", interval)
    probe("click", "Quillmere", "确定")

    def after(reloads, seconds=300):
        deadline = time.monotonic() + seconds
        while server.count(path) < reloads and time.monotonic() < deadline:
            time.sleep(0.2)
        return server.count(path)
    return after


def expect_report(p, case, says=None):
    """The failure report shows (saying `says`, if given); after 确定 the
    program ends with status 1. Closes p."""
    try:
        check(f"{case}: the report appears", p.wait_window("Quillmere 错误", 120))
        if says is not None:
            listed = probe("list", "Quillmere 错误")[1]  # the message's lines split its row
            check(f"{case}: the report says so", says in listed, listed)
        probe("click", "Quillmere 错误", "确定")
        status = p.exit_status()
        check(f"{case}: exit status 1 after the report", status == 1, status)
    finally:
        p.close()


def set_dpi(dpi):
    """The Wine prefix's display scale (LogPixels), from the next program on."""
    subprocess.run([RUN_WINE, WIN_BUILD, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=os.path.join(WIN_BUILD, "wine-prefix")),
                   timeout=120)


def texts(rows):
    return [r[1] for r in rows[1:]]


def find(rows, cls, text=None):
    for r in rows[1:]:
        if r[0] == cls and (text is None or r[1] == text):
            return r
    return None


def message_clear_of_the_controls(p, scale):
    """Wipes the interval, then checks that the status line's message stands
    whole between the interval box and 确定."""
    probe("settext", "Quillmere", "1", "abc")
    time.sleep(0.5)
    rows = p.controls()
    label = find(rows, "Static", "输入有误，请重新输入。")
    ok = find(rows, "Button", "确定")
    edits = [r for r in rows[1:] if r[0] == "Edit"]
    if label is None or ok is None or len(edits) < 2:
        check(f"bad interval message at {scale}", False, texts(rows))
        return
    left, right = int(label[4]), int(label[4]) + int(label[6])
    interval_right = int(edits[1][4]) + int(edits[1][6])
    check(f"the message is clear of the interval box and 确定 at {scale}",
          interval_right <= left and right <= int(ok[4]),
          f"message {left}..{right}, interval box ends at {interval_right}, 确定 at {ok[4]}")


def set_app_workspace(rgb):
    """The system's AppWorkSpace colour (the frame's own background), from the
    next program on."""
    subprocess.run([RUN_WINE, WIN_BUILD, "reg", "add", r"HKCU\Control Panel\Colors", "/v", "AppWorkSpace",
                    "/t", "REG_SZ", "/d", rgb, "/f"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=os.path.join(WIN_BUILD, "wine-prefix")),
                   timeout=120)


def main():
    server = Server()
    # 0. The file's details, from the project's version.
    code, out = probe("version", "-", EXE)
    fields = out.strip().split("|")
    check("the exe's details name the product, describe it and carry the version",
          code == 0 and len(fields) == 4 and fields[0] == "Quillmere" and fields[1].startswith("Quillmere ")
          and fields[2].count(".") >= 1 and fields[3] == "quillmere.exe", out)
    # 1. Start-up: caption, controls, a GBK url.txt in the list.
    gbk = "http://例子.cn/中文\r\nhttp://two.example/\r\n".encode("gbk")
    set_dpi(96)
    p = Program(url_txt=gbk)
    try:
        check("window appears", p.wait_window())
        rows = p.controls()
        check("caption", rows and rows[0][1] == "Quillmere", rows[:1])
        ok, cancel = find(rows, "Button", "确定"), find(rows, "Button", "取消")
        check("确定 enabled", ok is not None and ok[2] == "1", ok)
        check("取消 disabled", cancel is not None and cancel[2] == "0", cancel)
        check("labels", "刷新时间间隔：" in texts(rows) and "地址：" in texts(rows), texts(rows))
        check("interval box holds 10", "10" in texts(rows), texts(rows))
        combo = find(rows, "ComboBox")
        check("address box is a combo box", combo is not None, [r[0] for r in rows])
        # Roles: 46 ROLE_SYSTEM_COMBOBOX, 42 ROLE_SYSTEM_TEXT. The second Edit
        # is the interval box (the first is the address box's own).
        for what, role_name in ((("ComboBox", "0"), "46|地址："), (("Edit", "1"), "42|刷新时间间隔：")):
            accessible = probe("accessible", "Quillmere", *what)[1].strip()
            check(f"assistive technology reads {what[0]} {what[1]} as {role_name}",
                  accessible == role_name, accessible)
        items = probe("items", "Quillmere")[1].splitlines()
        check("url.txt in GBK fills the list in file order",
              items == ["http://例子.cn/中文", "http://two.example/"], items)
        edits = [r for r in rows[1:] if r[0] == "Edit"]
        check("address text is about:blank", edits and edits[0][1] == "about:blank", edits)
        # 2. Start at 0.5 s: one GET at Start, one a tick, and the count says so.
        url = f"http://127.0.0.1:{server.port}/page"
        reload_at(server, "/page", "0.5")
        time.sleep(3.2)
        rows = p.controls()
        status = [t for t in texts(rows) if t.startswith("刷新次数:")]
        n = server.count("/page")
        check("reloads reach the server", n >= 5, f"{n} requests")
        check("status line counts the reloads",
              status and int(status[0].split(":")[1]) in (n - 1, n - 2), f"{status} with {n} requests")
        probe("click", "Quillmere", "取消")
        time.sleep(1)
        # From the keyboard: Space on 确定 leaves the focus on 取消, and back.
        probe("settext", "Quillmere", "1", "0")
        time.sleep(0.3)
        for pressed, reached in (("确定", "取消"), ("取消", "确定")):
            probe("press", "Quillmere", pressed)
            time.sleep(0.5)
            focus = probe("focus", "Quillmere")[1].strip()
            check(f"Space on {pressed} leaves the focus on {reached}", focus == f"Button|{reached}", focus)
        after = server.count("/page")
        time.sleep(1.5)
        check("取消 stops the reloading", server.count("/page") == after, f"{after} then {server.count('/page')}")
        # 3. A bad interval is wiped and blocks 确定.
        probe("settext", "Quillmere", "1", "abc")
        time.sleep(0.5)
        rows = p.controls()
        check("bad interval message", "输入有误，请重新输入。" in texts(rows), texts(rows))
        ok = find(rows, "Button", "确定")
        check("bad interval blocks 确定", ok is not None and ok[2] == "0", ok)
        message_clear_of_the_controls(p, "96 DPI")
        # The status line (the third Static) is a status bar (MSAA role 23)
        # named after its text, for readers' status bar command.
        accessible = probe("accessible", "Quillmere", "Static", "2")[1].strip()
        check("assistive technology reads the status line as a status bar with the message",
              accessible == "23|输入有误，请重新输入。", accessible)
        # 4. The window keeps its size.
        before = rows[0][2:4]
        probe("resize", "Quillmere", "900", "700")
        time.sleep(0.5)
        check("window size is fixed", p.controls()[0][2:4] == before, f"{before} -> {p.controls()[0][2:4]}")
        with open(p.url_txt, "rb") as f:
            check("new address written to url.txt in the code page", f.read() == gbk + url.encode() + b"\r\n")
    finally:
        p.close()
    # 4b. The status line is drawn on the panel's colour, not the frame's
    # AppWorkSpace, whatever colour that is.
    set_app_workspace("255 0 255")
    p = Program()
    try:
        p.wait_window()
        probe("settext", "Quillmere", "1", "abc")
        time.sleep(0.5)
        rows = p.controls()
        label = find(rows, "Static", "输入有误，请重新输入。")
        panel = probe("pixel", "Quillmere", "4", "4")[1].strip()
        behind = probe("pixel", "Quillmere", str(int(label[4]) + 1), str(int(label[5]) + 1))[1].strip() \
            if label else None
        check("the status line's background is the panel's", behind == panel and behind != "255,0,255",
              f"status line {behind}, panel {panel}")
    finally:
        p.close()
        set_app_workspace("128 128 128")
    # 4c. Reloading keeps nothing of each load: a 20 KB address (40 KB as the
    # control's text) at 0.01 s, the process's memory after 100 reloads and
    # after 1,000 more. A copy of the address kept a load would be 40 KB a
    # reload; allowed is a quarter of that. The heap grows in steps of its
    # own, a megabyte or two at times over such a run (2,604 bytes a reload
    # in one), and nothing a load keeps is that small.
    p = Program()
    try:
        p.wait_window()
        after = reload_at(server, "/keep?" + "k" * 20000, "0.01")
        first = after(100)
        rss_first = resident_kib(p.proc.pid)
        last = after(first + 1000)
        rss_last = resident_kib(p.proc.pid)
        probe("click", "Quillmere", "取消")
        per_reload = (rss_last - rss_first) * 1024 / max(1, last - first)
        check("reloading keeps no copy of the address",
              last - first >= 1000 and per_reload < 10000,
              f"{rss_first} KiB after {first} reloads, {rss_last} KiB after {last}: "
              f"{per_reload:.0f} bytes a reload")
        probe("close", "Quillmere")
        status = p.exit_status()
        check("closed by its close box, it ends with status 0", status == 0, status)
    finally:
        p.close()
    # 4b. Closed while a navigation is under way, its page not yet answered:
    # the control's events while it closes reach nothing of the program's.
    for attempt in range(3):
        p = Program()
        try:
            p.wait_window()
            path = f"/slow{attempt}"
            after = reload_at(server, path, "0.5")
            after(1, 30)
            time.sleep(0.2 * attempt)
            probe("close", "Quillmere")
            status = p.exit_status()
            check(f"closed while a load is under way ({attempt + 1} of 3), it ends with status 0",
                  status == 0 and server.count(path) >= 1, f"status {status}")
        finally:
            p.close()
    # 5. url.txt that can't be read: the report, then exit status 1.
    expect_report(Program(url_txt_is_folder=True), "url.txt a folder")
    # 5b. Out of memory: a url.txt of 1.4 GB (1 MB lines) is more than the
    # 32-bit process can hold. The report says so in words.
    expect_report(Program(url_txt=itertools.repeat(b"http://a/" + b"x" * (1 << 20) + b"\r\n", 1400)),
                  "out of memory", "内存不足。")
    # 6. At 144 DPI (150%) the window and its controls are 1.5 times their
    # 96-DPI rectangles, laid out by the program rather than stretched.
    p = Program()
    try:
        p.wait_window()
        at96 = {(r[0], r[1]): r for r in p.controls()}
    finally:
        p.close()
    set_dpi(144)
    p = Program()
    try:
        check("window appears at 144 DPI", p.wait_window())
        rows = p.controls()
        check("the window knows its DPI", rows and rows[0][6] == "144", rows[:1])
        for key, at144 in {(r[0], r[1]): r for r in rows}.items():
            # What the program places; a combo box's height and its edit field
            # are the system's own, from the font.
            fields = {"Button": 4, "Edit": 4, "ComboBox": 3}.get(key[0])
            if fields is None or key not in at96 or key == ("Edit", "about:blank"):
                continue
            want = [round(int(v) * 1.5) for v in at96[key][4:4 + fields]]
            got = [int(v) for v in at144[4:4 + fields]]
            check(f"{key[0]} {key[1]!r} at 1.5x", all(abs(a - b) <= 2 for a, b in zip(want, got)),
                  f"{got} for {want}")
        client96 = [int(v) for v in at96[("window", "Quillmere")][4:6]]
        client144 = [int(v) for v in rows[0][4:6]]
        check("client area at 1.5x", all(abs(round(a * 1.5) - b) <= 2 for a, b in zip(client96, client144)),
              f"{client144} for {client96}")
        message_clear_of_the_controls(p, "144 DPI")
    finally:
        p.close()
        set_dpi(96)
    print(f"{len(FAILED)} failed" if FAILED else "all passed")
    return 1 if FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
