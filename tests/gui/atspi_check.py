#!/usr/bin/python3
"""The running program as a screen reader sees it over AT-SPI.

Usage: atspi_check.py PROGRAM small|long|layout|wayland

  small, long  Starts a copy of PROGRAM beside a url.txt (a few addresses with
               Chinese text and spaces; 100,000 addresses) and reads that the
               address box is a combo box named after its caption whose list
               items are the file's lines, and that the interval box is named
               after its caption.
  layout       Starts it at text scales 100%, 125% and 150% and at a scale
               factor of 2, and reads where each control and each caption's
               text are: every control at its place in twips at the user's
               scale, every caption whole and clear of its neighbour, in one
               face at 9 points. Saves a
               screenshot of each under $QUILL_ARTIFACTS (default ./artifacts).

  wayland      Starts it under a headless Wayland compositor of its own
               (weston), opens the address list as a reader does, and reads
               the program's Wayland requests: the list is a popup of the
               window, placed by the compositor below the box or, without
               room there, above it; and nothing is warned of.

Run it inside a private session bus (tests/gui/run-atspi): the accessibility
bus is started there on demand, and goes with it.
"""
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
import pyatspi
from gi.repository import Gdk, Gio, GLib

CAPTION = "地址："
BAD_INTERVAL = "输入有误，请重新输入。"
PANE = "网页"  # the pane's name while its page has no title
SMALL = ["http://one.example/", "http://二.example/路径 with spaces", "three", "about:blank#四"]


def accessibility_bus_address():
    """The accessibility bus of this session, started if it isn't yet."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    return reply.unpack()[0]


def end_process(process, timeout=20):
    """Asks a process to end, and makes it if it doesn't in time."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Running:
    """A copy of the program beside its own url.txt, running on this
    session's accessibility bus."""

    def __init__(self, program, lines, env=None, stderr=None):
        self.folder = tempfile.mkdtemp(prefix="quill-atspi-")
        shutil.copy(program, os.path.join(self.folder, "quillmere"))
        with open(os.path.join(self.folder, "url.txt"), "w", encoding="utf-8", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
        full_env = dict(os.environ)
        full_env.pop("NO_AT_BRIDGE", None)  # the bridge is what is being read
        full_env["DISPLAY"] = os.environ["QUILL_DISPLAY"]
        # This session's bus, not whatever address the X server may hold.
        full_env["AT_SPI_BUS_ADDRESS"] = accessibility_bus_address()
        full_env.update(env or {})
        if full_env.get("DISPLAY") is None:
            full_env.pop("DISPLAY")
        self.process = subprocess.Popen([os.path.join(self.folder, "quillmere")],
                                        cwd=self.folder, env=full_env, stderr=stderr)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        end_process(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)

    def application(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                except Exception:  # an application going away as we look
                    pass
            time.sleep(0.2)
        return None


def descendants(root):
    """Everything under root, walked as a reader walks: without listing the
    children of an object that manages its descendants."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        if not node.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS):
            stack.extend(reversed([node[i] for i in range(node.childCount)]))


def wait_for(find, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def first(nodes, role, name=None):
    return next((n for n in nodes if n.getRole() == role and (name is None or n.name == name)), None)


def check_list(program, lines):
    failures = []
    with Running(program, lines) as running:
        app = running.application()
        if app is None:
            return ["the program never showed on the accessibility bus"]
        combo = wait_for(lambda: first(descendants(app), pyatspi.ROLE_COMBO_BOX))
        if combo is None:
            return ["no combo box in the program's window"]
        if combo.name != CAPTION:
            failures.append("the combo box is named %r, not %r" % (combo.name, CAPTION))

        labels = [target.name
                  for relation in combo.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        if labels != [CAPTION]:
            failures.append("the combo box is labelled by %r" % labels)

        # The interval box is named after its caption too.
        text1 = next((n for n in descendants(app) if n.getRole() == pyatspi.ROLE_TEXT
                      and n.parent is not None and n.parent.getRole() != pyatspi.ROLE_COMBO_BOX), None)
        if text1 is None or text1.name != "刷新时间间隔：":
            failures.append("the interval box is named %r" % (text1 and text1.name))

        lists = [child for child in combo if child.getRole() == pyatspi.ROLE_LIST]
        if len(lists) != 1:
            return failures + ["the combo box holds %d lists" % len(lists)]
        entries = lists[0]
        if entries.childCount != len(lines):
            failures.append("the list has %d items, url.txt %d lines" % (entries.childCount, len(lines)))

        # Every item of a short list; of a long one, both ends and a spread.
        indices = list(range(len(lines)))
        if len(indices) > 1000:
            rng = random.Random(9)
            indices = sorted({0, 1, len(lines) - 1} | set(rng.sample(indices, 300)))
        for i in indices:
            item = entries.getChildAtIndex(i)
            if item is None:
                failures.append("item %d is missing" % i)
                break
            if item.getRole() != pyatspi.ROLE_LIST_ITEM or item.name != lines[i]:
                failures.append("item %d is %s %r, not the list item %r"
                                % (i, item.getRoleName(), item.name, lines[i]))
                break
        print("read %d of %d items over AT-SPI" % (len(indices), len(lines)))

        # The status line is a status bar, and a bad interval's message is
        # announced as it appears: a notification in it shows with the text.
        if len(lines) <= 1000 and text1 is not None:
            failures += check_announcement(app, text1)
    return failures


def check_announcement(app, text1):
    said = []

    def listener(event):
        if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            said.append((event.type, event.source.name))
    pyatspi.Registry.registerEventListener(listener, "object:state-changed:showing")
    try:
        text1.queryEditableText().setTextContents("x")
        context = GLib.MainContext.default()
        deadline = time.monotonic() + 10
        while not said and time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.05)
    finally:
        pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:showing")
    failures = []
    if [text for _, text in said[:1]] != [BAD_INTERVAL]:
        failures.append("announced %r, not the message %r" % (said, BAD_INTERVAL))
    status = first(descendants(app), pyatspi.ROLE_STATUS_BAR)
    if status is None or status.name != BAD_INTERVAL:
        failures.append("no status bar reading %r: %r" % (BAD_INTERVAL, status and status.name))
    else:
        print("announced over AT-SPI: %s" % said[0][1])
    return failures


# The client area and the controls, in twips from the client area's corner.
CLIENT = (7365, 5565)
TWIPS = {
    "WebBrowser1": (240, 120, 6975, 4455),
    "Combo1": (1080, 4800, 6135, 300),
    "Text1": (1560, 5265, 735, 270),
    "Cmd_OK": (4680, 5160, 1095, 375),
    "Cmd_Cancel": (6120, 5160, 1095, 375),
    "Label2": (120, 4800, 735, 255),
}
# A caption whose row may grow to its line of text, where the face's line is
# taller than the row.
TALLER_FOR_TEXT = {"Label2"}
# Captions sized to their text: only their corner is fixed.
CORNERS = {"Label1": (210, 5280), "Label3": (2400, 5280)}
# Each caption, and the control its text must end before.
NEIGHBOURS = {"Label1": "Text1", "Label2": "Combo1"}

SCALES = [
    # name, environment, dots per logical inch, device pixels per logical one
    ("100%", {}, 96, 1),
    ("text 125%", {"GDK_DPI_SCALE": "1.25"}, 120, 1),
    ("text 150%", {"GDK_DPI_SCALE": "1.5"}, 144, 1),
    ("scale factor 2", {"GDK_SCALE": "2"}, 96, 2),
]


def px(twips, dpi):
    return int(math.floor(twips * dpi / 1440 + 0.5))


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return (e.x, e.y, e.width, e.height)


def text_extents(node):
    text = node.queryText()
    return tuple(text.getRangeExtents(0, text.characterCount, pyatspi.WINDOW_COORDS))


def controls(app):
    """The window and its controls by name, as a reader finds them."""
    frame = first(descendants(app), pyatspi.ROLE_FRAME, "Quillmere")
    if frame is None:
        return None
    nodes = list(descendants(frame))
    combo = first(nodes, pyatspi.ROLE_COMBO_BOX)
    inside_combo = set(descendants(combo)) if combo is not None else set()
    found = {
        "Form1": frame,
        # The pane is the web view named after its page ("网页" while it has no
        # title) that holds the page; the nodes inside it are the page's own.
        "WebBrowser1": next((n for n in nodes if n.name == PANE
                             and first(descendants(n), pyatspi.ROLE_DOCUMENT_WEB) is not None), None),
        "Combo1": combo,
        "Text1": next((n for n in nodes if n.getRole() == pyatspi.ROLE_TEXT and n not in inside_combo), None),
        "Cmd_OK": first(nodes, pyatspi.ROLE_PUSH_BUTTON, "确定"),
        "Cmd_Cancel": first(nodes, pyatspi.ROLE_PUSH_BUTTON, "取消"),
        "Label1": first(nodes, pyatspi.ROLE_LABEL, "刷新时间间隔："),
        "Label2": first(nodes, pyatspi.ROLE_LABEL, CAPTION),
        "Label3": first(nodes, pyatspi.ROLE_STATUS_BAR, ""),
    }
    return None if any(v is None for v in found.values()) else found


def window_on_screen(pid):
    """The program's top-level X window: its id and geometry in device pixels."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True, env={"DISPLAY": os.environ["QUILL_DISPLAY"]})
    for xid in ids.stdout.split():
        info = subprocess.run(["xwininfo", "-id", xid], capture_output=True, text=True,
                              env={"DISPLAY": os.environ["QUILL_DISPLAY"]}).stdout
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        geometry = tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                   "Width", "Height"))
        if geometry[2] > 100:  # not the toolkit's 1x1 helper windows
            return geometry
    return None


def save_screenshot(geometry, name):
    folder = os.environ.get("QUILL_ARTIFACTS", "artifacts")
    os.makedirs(folder, exist_ok=True)
    if not hasattr(save_screenshot, "display"):  # one connection for all
        save_screenshot.display = Gdk.Display.open(os.environ["QUILL_DISPLAY"])
    root = save_screenshot.display.get_default_screen().get_root_window()
    shot = Gdk.pixbuf_get_from_window(root, *geometry)
    path = os.path.join(folder, "layout-%s.png" % name.replace(" ", "-").replace("%", "pc"))
    shot.savev(path, "png", [], [])
    return path


def check_layout_at(program, name, env, dpi, scale):
    failures = []
    with Running(program, SMALL, env) as running:
        app = running.application()
        if app is None:
            return ["the program never showed on the accessibility bus"]
        found = wait_for(lambda: controls(app))
        if found is None:
            return ["not every control could be found"]
        time.sleep(0.5)  # the first paint
        where = {key: extents(node) for key, node in found.items()}

        # The window: the client area, in device pixels (no window manager
        # here, so the X window is the client area).
        expected_window = (px(CLIENT[0], dpi) * scale, px(CLIENT[1], dpi) * scale)
        on_screen = window_on_screen(running.process.pid)
        if on_screen is None or on_screen[2:] != expected_window:
            failures.append("the window is %s device pixels, not %s" % (on_screen and on_screen[2:], expected_window))
        else:
            print("%s: %s" % (name, save_screenshot(on_screen, name)))
        # The controls, in logical pixels: the scale factor is the window
        # system's, applied to all of them alike.
        for key, twips in TWIPS.items():
            expected = tuple(px(t, dpi) for t in twips)
            if key in TALLER_FOR_TEXT:  # as tall as its text where that is taller
                expected = expected[:3] + (max(expected[3], text_extents(found[key])[3]),)
            if where[key] != expected:
                failures.append("%s is at %s, not %s" % (key, where[key], expected))
        for key, twips in CORNERS.items():
            expected = tuple(px(t, dpi) for t in twips)
            if where[key][:2] != expected:
                failures.append("%s starts at %s, not %s" % (key, where[key][:2], expected))

        # The captions in one face at 9 points, whatever the scale: the
        # scale goes into the pixels a point takes, not into the size.
        faces = {key: found[key].queryText().getDefaultAttributeSet() for key in ("Label1", "Label2", "Text1")}
        for key, face in faces.items():
            if face.get("size") != "9" or not face.get("family-name"):
                failures.append("%s's text is in %r at %r points" % (key, face.get("family-name"), face.get("size")))
        if len({face.get("family-name") for face in faces.values()}) != 1:
            failures.append("the captions are in different faces: %r" % {k: f.get("family-name") for k, f in faces.items()})

        # Each caption's text: whole inside its control, ending before the
        # control to its right, and inside the window.
        width, height = px(CLIENT[0], dpi), px(CLIENT[1], dpi)
        for key in ("Label1", "Label2", "Text1"):
            x, y, w, h = text_extents(found[key])
            cx, cy, cw, ch = where[key]
            if w <= 0 or h <= 0:
                failures.append("%s's text has no extent" % key)
            if x < cx or y < cy or x + w > cx + cw or y + h > cy + ch:
                failures.append("%s's text %s is cut by its control %s" % (key, (x, y, w, h), where[key]))
            if x + w > width or y + h > height:
                failures.append("%s's text %s runs out of the window" % (key, (x, y, w, h)))
            neighbour = NEIGHBOURS.get(key)
            if neighbour is not None and x + w > where[neighbour][0]:
                failures.append("%s's text ends at %d, over %s at %d"
                                % (key, x + w, neighbour, where[neighbour][0]))

        # The status line's longest text, the bad-interval message, whole
        # between the interval box and 确定.
        found["Text1"].queryEditableText().setTextContents("x")
        message = wait_for(lambda: first(descendants(found["Form1"]), pyatspi.ROLE_LABEL, BAD_INTERVAL)
                           or first(descendants(found["Form1"]), pyatspi.ROLE_STATUS_BAR, BAD_INTERVAL), 10)
        if message is None:
            failures.append("no %s after a bad interval" % BAD_INTERVAL)
        else:
            time.sleep(0.3)  # laid out
            x, y, w, h = text_extents(message)
            text1_right = where["Text1"][0] + where["Text1"][2]
            if w <= 0 or x < text1_right or x + w > where["Cmd_OK"][0]:
                failures.append("the message's text %s is not clear between Text1 (ends %d) and Cmd_OK (%d)"
                                % ((x, y, w, h), text1_right, where["Cmd_OK"][0]))
            if on_screen is not None:
                save_screenshot(on_screen, name + "-message")
    return ["%s: %s" % (name, failure) for failure in failures]


def check_list_under_wayland(program):
    if shutil.which("weston") is None:
        print("weston not installed: skipped")
        return []
    runtime = tempfile.mkdtemp(prefix="quill-wayland-")
    os.chmod(runtime, 0o700)
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=wl-quill",
                               "--no-config"], env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log_path = os.path.join(runtime, "program.log")
    failures = []
    try:
        if wait_for(lambda: True if os.path.exists(os.path.join(runtime, "wl-quill")) else None,
                    10) is None:
            return ["weston didn't start"]
        # The socket by its name in the runtime folder, which the engine binds
        # into its sandbox (it reads no absolute path there).
        env = {"DISPLAY": None, "XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "wl-quill",
               "GDK_BACKEND": "wayland", "WAYLAND_DEBUG": "client"}
        with open(log_path, "wb") as log, Running(program, SMALL, env, stderr=log) as running:
            app = running.application()
            if app is None:
                tail = open(log_path, errors="replace").read().splitlines()[-15:]
                return ["the program never showed on the accessibility bus:\n" + "\n".join(
                    line for line in tail if "@" not in line)]
            combo = wait_for(lambda: first(descendants(app), pyatspi.ROLE_COMBO_BOX))
            if combo is None:
                return ["no combo box in the program's window"]
            combo.queryAction().doAction(0)
            opened = wait_for(lambda: True if "get_popup(" in open(log_path, errors="replace").read()
                              else None, 10)
            time.sleep(0.5)
            text = open(log_path, errors="replace").read()
            if opened is None:
                failures.append("the list is no popup of the window")
            adjustments = [int(line.split("set_constraint_adjustment(")[1].split(")")[0])
                           for line in text.splitlines() if "set_constraint_adjustment(" in line]
            # xdg_positioner: 1 slide x, 8 flip y.
            if not any(a & 8 and a & 1 for a in adjustments):
                failures.append("the compositor isn't asked to flip the list above the box "
                                "where there is no room below: %r" % adjustments)
            if "already mapped at the time of grabbing" in text:
                failures.append("GDK warned that the list was mapped before its grab")
            print("list opened under weston as a popup; constraint adjustments %r" % adjustments)
    finally:
        weston.terminate()
        weston.wait()
        shutil.rmtree(runtime, ignore_errors=True)
    return failures


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("small", "long", "layout", "wayland"):
        print(__doc__, file=sys.stderr)
        return 2
    program, kind = sys.argv[1], sys.argv[2]
    if kind == "small":
        failures = check_list(program, SMALL)
    elif kind == "wayland":
        failures = check_list_under_wayland(program)
    elif kind == "long":
        failures = check_list(program, ["http://host%d.example/page" % i for i in range(100000)])
    else:
        failures = [f for scale in SCALES for f in check_layout_at(program, *scale)]
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
