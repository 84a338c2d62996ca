#!/usr/bin/python3
"""What a screen reader says: Orca itself, reading the running program.

Usage: orca_check.py PROGRAM

Starts Orca with no speech server and a debug file, where every phrase it
would speak appears as a SPEECH OUTPUT line; then drives the program with the
keyboard, as a blind user does, and checks what was said after each step.
Run it inside a private session bus (tests/gui/run-atspi ... orca).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from atspi_check import BAD_INTERVAL, end_process


class Orca:
    """Orca on this session's accessibility bus, speaking into its debug file."""

    def __init__(self, home):
        prefs = os.path.join(home, "orca-prefs")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            # No speech server: speech-dispatcher has no audio here.
            json.dump({"general": {"speechServerFactory": "", "enableSpeech": True},
                       "profiles": {"default": {"profile": ["Default", "default"],
                                                "speechServerFactory": ""}},
                       "keybindings": {}, "pronunciations": {}}, f)
        self.log = os.path.join(home, "orca-debug.txt")
        env = dict(os.environ, HOME=home, LANG="C.UTF-8", DISPLAY=os.environ["QUILL_DISPLAY"])
        env.pop("NO_AT_BRIDGE", None)
        self.process = subprocess.Popen(["orca", "-u", prefs, "--debug-file", self.log],
                                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.mark = 0

    def ready(self, timeout=30):
        return self.wait_for_speech(lambda said: any("Screen reader on" in s for s in said), timeout)

    def spoken(self):
        """Everything said since the last mark."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return re.findall(r"SPEECH OUTPUT: '(.*?)'", text[self.mark:])

    def set_mark(self):
        try:
            self.mark = os.path.getsize(self.log)
        except FileNotFoundError:
            self.mark = 0

    def wait_for_speech(self, done, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if done(self.spoken()):
                return True
            time.sleep(0.1)
        return done(self.spoken())

    def spoken_at(self):
        """Everything said, with when (seconds since the epoch, local day)."""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        midnight = time.mktime(time.localtime()[:3] + (0, 0, 0, 0, 0, -1))
        found = []
        for h, m, sec, phrase in re.findall(r"(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*?)'", text):
            found.append((midnight + int(h) * 3600 + int(m) * 60 + float(sec), phrase))
        return found

    def stop(self):
        end_process(self.process, 10)


def xdotool(*args):
    subprocess.run(["xdotool", *args], env={"DISPLAY": os.environ["QUILL_DISPLAY"]},
                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    home = tempfile.mkdtemp(prefix="quill-orca-")
    folder = os.path.join(home, "app")
    os.makedirs(folder)
    shutil.copy(sys.argv[1], os.path.join(folder, "quillmere"))
    with open(os.path.join(folder, "url.txt"), "w", encoding="utf-8", newline="") as f:
        f.write("http://one.example/\r\nhttp://two.example/\r\n")
    failures = []
    orca = Orca(home)
    program = None
    try:
        if not orca.ready():
            print("FAIL: Orca never started")
            return 1
        env = dict(os.environ, DISPLAY=os.environ["QUILL_DISPLAY"], HOME=home)
        env.pop("NO_AT_BRIDGE", None)
        program = subprocess.Popen([os.path.join(folder, "quillmere")], cwd=folder, env=env,
                                   stderr=subprocess.DEVNULL)
        window = ""
        for _ in range(100):
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.pid)],
                                    capture_output=True, text=True,
                                    env={"DISPLAY": os.environ["QUILL_DISPLAY"]}).stdout.split()
            if window:
                break
            time.sleep(0.1)
        if not window:
            print("FAIL: the program's window never showed")
            return 1
        xdotool("windowfocus", "--sync", window[0])
        orca.wait_for_speech(lambda said: any("Quillmere" in s for s in said), 10)
        time.sleep(1)

        # Orca writes its debug file through a buffer, so what it said is
        # read once it has ended, and told apart by when it was said.
        steps = []

        def step(name, keys, expect, settle=2.0):
            steps.append((name, time.time(), expect))
            for key in keys:
                xdotool("key", key)
                time.sleep(0.15)
            time.sleep(settle)

        def says(*phrases):
            return lambda said: all(any(p in s for s in said) for p in phrases)

        # The page pane has the focus first; Tab to each box names it.
        step("the first Tab to the address box names it", ["Tab"], says("地址："))
        step("the first Tab to the interval box names it", ["Tab"], says("刷新时间间隔："))
        step("a bad interval's message is spoken", ["ctrl+a", "x"], says(BAD_INTERVAL))
        step("the status bar command reads the message", ["Insert+KP_Enter", "Insert+KP_Enter"],
             says(BAD_INTERVAL))
        step("a good interval again", ["ctrl+a", "0"], lambda said: True)
        step("Tab to 确定", ["Tab"], says("确定"))
        step("Space on 确定 starts, and the focus is spoken as 取消", ["space"], says("取消"))
        step("Space on 取消 stops, and the focus is spoken as 确定", ["space"], says("确定"))
        # The address list: the box holds an address from the list, so it
        # opens on that entry.
        step("back to the address box", ["shift+Tab", "shift+Tab", "ctrl+a", "BackSpace"],
             lambda said: True)
        xdotool("type", "http://two.example/")
        time.sleep(0.5)
        step("F4 opens the list, spoken with its entry", ["F4"], says("http://two.example/"))
        step("Escape closes it, spoken as collapsed", ["Escape"], says("collapsed"))
        # An address that isn't in the list: no entry is highlighted, and the
        # list is still announced as a list with its number of entries.
        step("to an address not in the list", ["ctrl+a", "BackSpace"], lambda said: True)
        xdotool("type", "http://three.example/")
        time.sleep(0.5)
        # (3 entries now: 确定 above recorded about:blank.)
        step("F4 opens the list, spoken as a list of 3 entries", ["F4"],
             says("List with 3 items"))
        step("Down highlights its first entry, spoken", ["Down"], says("http://one.example/"))
        step("Escape closes it again", ["Escape"], says("collapsed"))
        steps.append(("end", time.time(), None))
        orca.stop()
        said = orca.spoken_at()
        for (name, start, expect), (_, end, _) in zip(steps, steps[1:]):
            phrases = [text for when, text in said if start <= when < end]
            ok = expect(phrases)
            print(("ok    " if ok else "FAIL  ") + name + ": " + " | ".join(phrases), flush=True)
            if not ok:
                failures.append(name)
    finally:
        if program is not None:
            end_process(program, 10)
        orca.stop()
        keep = os.environ.get("QUILL_ARTIFACTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(orca.log, os.path.join(keep, "orca-debug.txt"))
        shutil.rmtree(home, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
