#!/usr/bin/env python3
"""Quillmere installed for a user, as the desktop starts it.

    check_install.py SOURCE_DIR BUILD_DIR

In a home of its own whose path holds spaces and Chinese: installs through the
CMake install rules that ./quill.sh install uses; validates the desktop entry
and the AppStream metainfo; starts the program by the entry's Exec line (gio
launch), finds its window by the entry's StartupWMClass and starts a new
address there, which the installed url.txt must then hold after its history;
installs again (an update) and checks that url.txt kept its bytes; removes it
with ./quill.sh uninstall and checks that of what was installed only url.txt
is left. Needs a display (tests/run-gui).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE, BUILD = sys.argv[1], sys.argv[2]
FAILED = []


def check(name, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + name + ("" if ok else f": {detail}"), flush=True)
    if not ok:
        FAILED.append(name)


def run(*args, env=None, **kwargs):
    return subprocess.run(list(args), env=env, capture_output=True, text=True, **kwargs)


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, names in os.walk(root) for f in names)


def main():
    base = tempfile.mkdtemp(prefix="quill-install-")
    home = os.path.join(base, "我的 home 目录")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_RUNTIME_DIR=os.path.join(base, "run"), NO_AT_BRIDGE="1",
               DBUS_SESSION_BUS_ADDRESS="disabled:")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    local = os.path.join(home, ".local")
    program_dir = os.path.join(local, "lib", "quillmere")
    desktop = os.path.join(local, "share", "applications", "org.quillmere.Quillmere.desktop")
    metainfo = os.path.join(local, "share", "metainfo", "org.quillmere.Quillmere.metainfo.xml")
    url_txt = os.path.join(program_dir, "url.txt")
    program = None
    try:
        installed = run("cmake", "--install", BUILD, "--prefix", local, env=env)
        check("cmake --install", installed.returncode == 0, installed.stderr)
        check("the program is in a folder of its own",
              os.access(os.path.join(program_dir, "quillmere"), os.X_OK), program_dir)
        link = os.path.join(local, "bin", "quillmere")
        check("the command is a link to it", os.path.islink(link)
              and os.path.realpath(link) == os.path.realpath(os.path.join(program_dir, "quillmere")), link)
        for size in (16, 24, 32, 48, 64, 128, 256):
            icon = os.path.join(local, "share", "icons", "hicolor", f"{size}x{size}", "apps", "quillmere.png")
            with open(icon, "rb") as f:
                check(f"icon {size}x{size}", f.read(8) == b"\x89PNG\r\n\x1a\n", icon)
        result = run("desktop-file-validate", desktop)
        check("desktop-file-validate", result.returncode == 0 and not result.stdout.strip(),
              result.stdout + result.stderr)
        result = run("appstreamcli", "validate", "--no-net", metainfo)
        check("appstreamcli validate --no-net", result.returncode == 0, result.stdout + result.stderr)
        entry = dict(line.split("=", 1) for line in open(desktop, encoding="utf-8")
                     if "=" in line and not line.startswith("#"))

        history = "http://one.example/\r\n".encode()
        with open(url_txt, "wb") as f:
            f.write(history)
        # As the desktop starts it: the entry's Exec line.
        program = subprocess.Popen(["gio", "launch", desktop], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = ""
        for _ in range(150):
            window = run("xdotool", "search", "--onlyvisible", "--class",
                         "^" + entry["StartupWMClass"].strip() + "$").stdout.split()
            if window:
                break
            time.sleep(0.2)
        check("its window shows, of the class the entry names", bool(window))
        if window:
            wid = window[0]
            time.sleep(1)
            geometry = dict(line.strip().split(":", 1) for line in run("xwininfo", "-id", wid).stdout.splitlines()
                            if ":" in line)
            x0, y0 = int(geometry["Absolute upper-left X"]), int(geometry["Absolute upper-left Y"])
            scale = int(geometry["Width"]) / 7365.0  # the client area's twips

            def click(left, top, width, height):
                run("xdotool", "mousemove", str(x0 + int((left + width / 2) * scale)),
                    str(y0 + int((top + height / 2) * scale)), "click", "1")
                time.sleep(0.3)
            click(1080, 4800, 5000, 300)  # the address box
            run("xdotool", "key", "ctrl+a", "BackSpace")
            run("xdotool", "type", "--delay", "20", "http://two.example/")
            click(1560, 5265, 735, 270)  # the interval box: 0, one load, no ticks
            run("xdotool", "key", "ctrl+a", "0")
            click(4680, 5160, 1095, 375)  # 确定
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and open(url_txt, "rb").read() == history:
                time.sleep(0.2)
            after = open(url_txt, "rb").read()
            check("the installed copy read and wrote the installed url.txt",
                  after == history + b"http://two.example/\r\n", after)
            pid = run("xdotool", "getwindowpid", wid).stdout.strip()
            if pid:
                os.kill(int(pid), 15)
            time.sleep(1)

        before = open(url_txt, "rb").read()
        installed = run("cmake", "--install", BUILD, "--prefix", local, env=env)
        check("installing again (an update)", installed.returncode == 0, installed.stderr)
        check("the update keeps url.txt byte for byte", open(url_txt, "rb").read() == before)

        removed = run(os.path.join(SOURCE, "quill.sh"), "uninstall", env=env)
        check("./quill.sh uninstall says where the history is",
              removed.returncode == 0 and url_txt in removed.stdout, removed.stdout + removed.stderr)
        left = [f for f in files_under(local) if not f.startswith(os.path.join("share", "quillmere"))]
        check("of what was installed only url.txt is left",
              left == [os.path.join("lib", "quillmere", "url.txt")], left)
        check("url.txt still holds its history", open(url_txt, "rb").read() == before)
    finally:
        if program is not None and program.poll() is None:
            program.kill()
        shutil.rmtree(base, ignore_errors=True)
    print(f"{len(FAILED)} failed" if FAILED else "all passed")
    return 1 if FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
