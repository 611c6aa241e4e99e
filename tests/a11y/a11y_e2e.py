#!/usr/bin/python3
"""The real program as a screen reader's software sees it, through AT-SPI.

Run inside dbus-run-session: starts the accessibility bus, then the program under an
Xvfb of its own, answers the name prompt and the greeting with xdotool, and reads the
accessibility tree with pyatspi. Two runs, so two deals.

Usage: a11y_e2e.py --program BIN [--record-dir DIR] [--log-dir DIR]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The harnesses' shared package: tests/support/harness.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from harness.accessibility import (LoggedProgram, application, start_accessibility_bus, texts_of,
                                   wait_for, walk)
from harness.faces import FACES
from harness.failure import Failure
from harness.xserver import start_xvfb

MAIN_CAPTION = " Allena la tua memoria"
CARD_NAME = re.compile(r"^Carta (\d+), riga (\d), colonna (\d), (coperta|scoperta: \w+|trovata: \w+)$")
PLACE = re.compile(r"^Carta \d+, riga \d, colonna \d")
PLAYER = "Lettore"
LEGEND = "Stella: le 7 carte che completano il quadro"
LABELS = {  # name: what its value reads
    "Tempo restante": re.compile(r"^\d\d:\d\d:\d\d$"),
    # A name is shown, and read, as typed (it holds no right-to-left letter to isolate).
    "Sfidante": re.compile("^" + PLAYER + "$"),
}


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise Failure(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout.split()


def visible_window(name_regex):
    ids = xdotool("search", "--onlyvisible", "--name", name_regex, check=False)
    return ids[0] if ids else None


class Run(LoggedProgram):
    def __init__(self, program, display, log_path):
        env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        super().__init__(program, env, log_path)

    def reach_main_window(self):
        prompt = wait_for("the name prompt", lambda: self.alive() or visible_window("^Memoria$"))
        xdotool("windowfocus", "--sync", prompt)
        xdotool("type", "--delay", "20", PLAYER)
        xdotool("key", "Return")

        def main_window():
            self.alive()
            main = visible_window("^" + MAIN_CAPTION)
            if main:
                return main
            greeting = visible_window("^Memoria$")
            if greeting and greeting != prompt:
                xdotool("windowfocus", "--sync", greeting, check=False)
                xdotool("key", "Return", check=False)
            return None
        self.window = wait_for("the main window", main_window)
        xdotool("windowfocus", "--sync", self.window)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.log.close()


def cards(pyatspi, app):
    """The cards by their number, as read from a fresh walk of the tree."""
    app.clear_cache()
    result = {}
    for node in walk(app):
        node.clear_cache()
        if node.getRole() != pyatspi.ROLE_PUSH_BUTTON:
            continue
        match = CARD_NAME.match(node.name or "")
        if match:
            result[int(match.group(1))] = node
    return result


def all_cards(pyatspi, app):
    def complete():
        found = cards(pyatspi, app)
        return found if len(found) == 24 else None
    try:
        return wait_for("24 cards in the tree", complete)
    except Failure:
        names = [f"{n.getRoleName()}: {n.name!r}" for n in walk(app)]
        raise Failure("the tree holds no 24 named cards:\n  " + "\n  ".join(names))


def focused_card(pyatspi, app):
    for number, node in cards(pyatspi, app).items():
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return number, node
    return None


def check_face_down_texts(number, texts):
    """Only the place may bring digits; a face-down card names no picture."""
    for kind, text in texts.items():
        rest = PLACE.sub("", text) if kind == "name" else text
        if re.search(r"\d", rest):
            raise Failure(f"card {number}, face down, has a number in its {kind}: {text!r}")
        for face in FACES:
            if re.search(rf"\b{face}\b", text):
                raise Failure(f"card {number}, face down, names a picture in its {kind}: {text!r}")


def check_places(found):
    """The row and column a card names are those it stands at on screen."""
    import pyatspi
    xs, ys = set(), set()
    places = {}
    for number, node in found.items():
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        places[number] = (extents.x, extents.y)
        xs.add(extents.x)
        ys.add(extents.y)
    xs, ys = sorted(xs), sorted(ys)
    if len(xs) != 4 or len(ys) != 6:
        raise Failure(f"the cards stand in {len(xs)} columns and {len(ys)} rows")
    for number, node in found.items():
        match = CARD_NAME.match(node.name)
        row, column = int(match.group(2)), int(match.group(3))
        x, y = places[number]
        if (ys.index(y) + 1, xs.index(x) + 1) != (row, column):
            raise Failure(f"{node.name!r} stands at row {ys.index(y) + 1}, "
                          f"column {xs.index(x) + 1}")


def check_labels(pyatspi, app):
    """The labels a pupil needs say what they are, and give their text as well."""
    def read():
        app.clear_cache()
        seen = {}
        for node in walk(app):
            node.clear_cache()
            if node.getRole() == pyatspi.ROLE_LABEL and node.name in LABELS:
                seen.setdefault(node.name, []).append(node.description or "")
        return seen
    seen = read()
    for name, value in LABELS.items():
        if not any(value.match(d) for d in seen.get(name, [])):
            raise Failure(f"no label {name!r} whose value reads {value.pattern}: {seen.get(name)}")


def check_legend(pyatspi, app):
    """What the star means is in the tree once, as one text, not a control."""
    app.clear_cache()
    legends = []
    for node in walk(app):
        node.clear_cache()
        if "stella" in (node.name or "").lower() and node.getRole() != pyatspi.ROLE_PUSH_BUTTON:
            legends.append((node.getRoleName(), node.name))
    if legends != [("label", LEGEND)]:
        raise Failure(f"the star's legend reads {legends}, not once {LEGEND!r}")


def one_run(pyatspi, program, display, log_path):
    run = Run(program, display, log_path)
    try:
        run.reach_main_window()
        app = application(pyatspi, run.process.pid)
        found = all_cards(pyatspi, app)
        check_places(found)
        check_labels(pyatspi, app)
        check_legend(pyatspi, app)
        face_down = {}
        for number, node in sorted(found.items()):
            texts = texts_of(node)
            if not texts["name"].endswith(", coperta"):
                raise Failure(f"a new board's card is not face down: {texts['name']!r}")
            check_face_down_texts(number, texts)
            face_down[number] = texts

        # Turn the focused card with the keyboard; it must say so.
        number, node = wait_for("a focused card", lambda: focused_card(pyatspi, app))
        before = texts_of(node)["name"]
        xdotool("windowfocus", "--sync", run.window)
        xdotool("key", "space")

        def turned():
            node.clear_cache()
            name = node.name
            return name if name != before else None
        after = wait_for(f"card {number} to change its name", turned)
        match = CARD_NAME.match(after)
        if not match or not match.group(4).startswith("scoperta: ") \
                or match.group(4).split(": ")[1] not in FACES:
            raise Failure(f"card {number} turned reads {after!r}")
        print(f"turned by Space: {before!r} -> {after!r}")

        # An arrow moves the focus on screen: down one row, or across at the bottom.
        start, _ = wait_for("a focused card after the turn", lambda: focused_card(pyatspi, app))
        start_name = found[start].name
        row = int(CARD_NAME.match(start_name).group(2))
        xdotool("key", "Down" if row < 6 else "Right")
        moved, _ = wait_for("the focus to move",
                            lambda: (f := focused_card(pyatspi, app)) and f[0] != start and f)
        moved_name = cards(pyatspi, app)[moved].name
        print(f"arrow moved the focus: {start_name!r} -> {moved_name!r}")
        return face_down
    finally:
        run.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    # The build tree's record directory, emptied first; without it, the records stay as
    # they are, as an installed game's must.
    parser.add_argument("--record-dir", default=None)
    parser.add_argument("--log-dir", default=None)
    args = parser.parse_args()

    if args.record_dir:
        shutil.rmtree(args.record_dir, ignore_errors=True)
        os.makedirs(args.record_dir)
    log_dir = args.log_dir or args.record_dir or tempfile.mkdtemp(prefix="memoria-a11y-")
    os.makedirs(log_dir, exist_ok=True)

    launcher = start_accessibility_bus()
    server, display = start_xvfb()
    try:
        os.environ["DISPLAY"] = display
        import pyatspi  # after the bus is up: it connects on import
        first = one_run(pyatspi, args.program, display, os.path.join(log_dir, "a11y-run1.log"))
        second = one_run(pyatspi, args.program, display, os.path.join(log_dir, "a11y-run2.log"))
        for number in first:
            if first[number] != second[number]:
                raise Failure(f"card {number} reads differently face down on another deal:\n"
                              f"  {first[number]}\n  {second[number]}")
        print(f"face down, read alike on two deals: {first[1]['name']!r} / "
              f"{first[1]['description']!r}")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        server.terminate()
        server.wait()
        launcher.terminate()
        launcher.wait()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
