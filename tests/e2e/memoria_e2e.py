#!/usr/bin/python3
"""Plays the real program as a person does: under its own Xvfb, only through the X server.

Input goes in with xdotool and the XTEST extension (typing on an Italian keyboard, clicking
at screen positions), and what the game shows comes back only from the screen's pixels and
window names, so the test sees exactly what a player sees; the one exception is the text of
a message box, read from the accessibility tree as a screen reader would. Pairs are found by
looking at the faces.

Usage: memoria_e2e.py --program BIN --record-dir DIR --artifacts DIR SCENARIO
"""

import argparse
import collections
import ctypes
import os
import select
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import xtest

TITLE = "Memoria"
NAME_PROMPT_TITLE = TITLE
MAIN_CAPTION = " Allena la tua memoria e che la forza sia con te!"
NEXT_BOARD_CAPTION = " Allena la tua memoria e che la forza sia con te "
QUESTION_TITLE = "Uscire dal programma"

SCORE_FILE = "tris.txt"
HOLDER_FILE = "ntris.txt"
LOCK_FILE = "memoria.lock"

# Geometry of the client area, in pixels from its top-left corner.
CLIENT_WIDTH, CLIENT_HEIGHT = 515, 530
CARD_WIDTH, CARD_HEIGHT = 80, 60
COLUMN_OF_BLOCK = (0, 2, 1, 3)
EXIT_BUTTON = (216, 480, 81, 50)  # its lower edge is cut by the window
SCORE_LABEL = (397, 32, 113, 41)
RECORD_LABEL = (439, 458, 37, 29)  # the record's points, inside the border of their band
BOARD = (61, 72, 3 * 104 + 80, 5 * 64 + 60)  # every card
# What must stop changing before a screenshot counts: the cards and the two scores.
SETTLE_AREAS = (BOARD, SCORE_LABEL, RECORD_LABEL)
# Where a card's picture is drawn: inside the focus ring, above most of the caption line
# (whose faint text on one row may still reach into it).
FACE_AREA = (4, 4, 72, 40)

# Pixel tolerances (sum of the absolute channel differences).
NEAR_BACKGROUND = 70  # the faint caption of one row stays below this
SAME_COLOUR = 24
# Share of a face's pixels that may disagree between two cards of one picture: only
# the anti-aliased outline, blended with two different row colours, may. Measured:
# up to about 0.2 for one picture, from about 0.8 for two different ones.
SAME_PICTURE_MAX_DISAGREEMENT = 0.5

DEBUG = bool(os.environ.get("MEMORIA_E2E_DEBUG"))
WAIT = 15.0  # seconds for anything the game should do at once, under full load
POLL = 0.05
# Qt's default double-click interval is 400 ms; a margin for a loaded machine.
DOUBLE_CLICK_INTERVAL = 0.6


class Failure(Exception):
    pass


def card_origin(index):
    row, column = index % 6, COLUMN_OF_BLOCK[index // 6]
    return 61 + 104 * column, 72 + 64 * row


def distance(a, b):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])


class Picture:
    """A rectangle of RGB pixels."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixels(self):
        rgb = self.rgb
        return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]

    def crop(self, x, y, width, height):
        if x < 0 or y < 0 or x + width > self.width or y + height > self.height:
            raise Failure(f"region {width}x{height}+{x}+{y} is off the screen")
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Picture(width, height, b"".join(rows))


def write_ppm(path, picture):
    with open(path, "wb") as file:
        file.write(b"P6 %d %d 255\n" % (picture.width, picture.height) + picture.rgb)


class Face:
    """What a card showed, with the row colour it was drawn on."""

    def __init__(self, picture, background):
        self.picture = picture
        self.pixels = picture.pixels()
        self.background = background

    def same_picture(self, other, max_disagreement=SAME_PICTURE_MAX_DISAGREEMENT):
        # Where a face is transparent each card shows its own row colour, so a pixel
        # agrees if it is the same colour on both cards or the background on both.
        considered = disagreeing = 0
        for a, b in zip(self.pixels, other.pixels):
            if distance(a, self.background) <= NEAR_BACKGROUND and \
                    distance(b, other.background) <= NEAR_BACKGROUND:
                continue
            considered += 1
            if distance(a, b) > SAME_COLOUR:
                disagreeing += 1
        if considered < 100:
            raise Failure("a face shows almost nothing but its background")
        if DEBUG:
            print(f"disagreement {disagreeing / considered:.3f}", file=sys.stderr)
        return disagreeing <= max_disagreement * considered


def end_with_parent(sig):
    """Makes a child get sig when this test's process ends, however it ends."""
    def arrange():
        if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, int(sig)) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_SET_PDEATHSIG)")
    return arrange


PR_SET_PDEATHSIG = 1

# A runaway read of the record file must fail in the game, not take the machine's memory.
GAME_MEMORY_BYTES = 4 << 30


def game_limits(program):
    """Run in the game's process before it starts: it ends with the test, and its memory
    is capped (by ASAN_OPTIONS instead in a sanitized build, which reserves far more
    address space than it uses)."""
    with open(program, "rb") as file:
        sanitized = b"__asan_init" in file.read()
    end = end_with_parent(signal.SIGKILL)

    def arrange():
        end()
        if not sanitized:
            resource.setrlimit(resource.RLIMIT_AS, (GAME_MEMORY_BYTES, GAME_MEMORY_BYTES))
    return arrange


def most_common(pixels):
    return collections.Counter(pixels).most_common(1)[0][0]


class Desktop:
    """An Xvfb of our own, with an Italian keyboard, and the tools that drive it."""

    def __init__(self, artifacts, name):
        self.artifacts, self.name = artifacts, name
        self.server = None
        self.env = None
        self.x = None
        self.mapped = []  # (when, window id) of every top-level window mapped, in order
        self.pongs = set()
        self.serial = 0
        self.last_click = {}  # where the last click was, and when
        self._start()
        self._italian_keyboard()

    def _start(self):
        log = open(os.path.join(self.artifacts, f"{self.name}-xvfb.log"), "wb")
        # -displayfd: the server takes the first free display number itself, which no other
        # server can take at the same moment, and writes it back once it listens.
        # -noreset: the keyboard layout set below must outlive every client of the server.
        ready, ready_write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(ready_write), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "1024x768x24"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            pass_fds=(ready_write,), preexec_fn=end_with_parent(signal.SIGTERM))
        os.close(ready_write)
        answer = b""
        with os.fdopen(ready, "rb", buffering=0) as pipe:
            deadline = time.monotonic() + 30
            while not answer.endswith(b"\n") and time.monotonic() < deadline:
                if select.select([pipe], [], [], 1)[0]:
                    chunk = pipe.read(16)
                    if not chunk:
                        break
                    answer += chunk
        if not answer.strip().isdigit():
            raise Failure(f"Xvfb did not start (status {self.server.poll()}); see {log.name}")
        self.env = dict(os.environ, DISPLAY=f":{int(answer)}")

    def _italian_keyboard(self):
        # With a letter missing from the layout, xdotool remaps a spare key for it while it
        # types, and a busy game may read the key before the new map: "Giò" arrives as "Gi".
        # On the Italian layout every letter of our names has a key of its own.
        result = subprocess.run(["setxkbmap", "-layout", "it"], env=self.env,
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise Failure(f"setxkbmap -layout it: {result.stderr.strip()}")
        self.x = xdisplay.Display(self.env["DISPLAY"])  # reads the keymap just set
        for letter in ("ograve", "egrave", "agrave"):
            if not self.x.keysym_to_keycode(XK.string_to_keysym(letter)):
                raise Failure(f"the keyboard layout has no key for {letter}")
        self.root = self.x.screen().root
        # Structure events of the root too: a program answers a ping with one of those.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.x.sync()
        self.atoms = {name: self.x.intern_atom(name) for name in
                      ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_NAME",
                       "UTF8_STRING")}

    def close(self):
        if self.x is not None:
            self.x.close()
        if self.server is not None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                                text=True, timeout=60)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def events(self, timeout=0.0):
        """Takes in what the server has sent, waiting up to timeout for something."""
        if not self.x.pending_events() and timeout > 0:
            select.select([self.x.fileno()], [], [], timeout)
        while self.x.pending_events():
            event = self.x.next_event()
            if event.type == X.MapNotify and not event.override:
                self.mapped.append((time.monotonic(), event.window.id))
            elif event.type == X.ClientMessage and \
                    event.client_type == self.atoms["WM_PROTOCOLS"] and \
                    event.data[1][0] == self.atoms["_NET_WM_PING"]:
                self.pongs.add(event.data[1][1])

    def window_name(self, wid):
        window = self.x.create_resource_object("window", wid)
        try:
            name = window.get_full_property(self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"])
            if name is not None:
                return name.value.decode("utf-8", errors="replace")
            return window.get_wm_name()
        except Exception:  # gone meanwhile
            return None

    def viewable(self, wid):
        try:
            attributes = self.x.create_resource_object("window", wid).get_attributes()
        except Exception:
            return False
        return attributes.map_state == X.IsViewable

    def windows(self):
        """The visible top-level windows by name."""
        self.events()
        found = {}
        for child in self.root.query_tree().children:
            if self.viewable(child.id):
                name = self.window_name(child.id)
                if name is not None:
                    found[child.id] = name
        return found

    def geometry(self, wid):
        window = self.x.create_resource_object("window", wid)
        size = window.get_geometry()
        place = window.translate_coords(self.root, 0, 0)
        return -place.x, -place.y, size.width, size.height

    def screenshot(self):
        """The whole screen as the server holds it now."""
        width, height = self.root.get_geometry().width, self.root.get_geometry().height
        image = self.root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        if len(data) != width * height * 4:
            raise Failure(f"screen image of {len(data)} bytes for {width}x{height}")
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        return Picture(width, height, bytes(rgb))

    def save_screenshot(self, file_name):
        subprocess.run(["import", "-window", "root", os.path.join(self.artifacts, file_name)],
                       env=self.env, capture_output=True, timeout=60)

    def click(self, x, y):
        # Two clicks at one place within the platform's double-click interval are a
        # double-click, whose second press the game ignores: a person clicking the same
        # card again leaves that much time, and so do we.
        since = time.monotonic() - self.last_click.get((x, y), -DOUBLE_CLICK_INTERVAL)
        if since < DOUBLE_CLICK_INTERVAL:
            time.sleep(DOUBLE_CLICK_INTERVAL - since)
        self.xdotool("mousemove", x, y, "click", 1)
        self.last_click = {(x, y): time.monotonic()}

    def double_click(self, x, y):
        # 80 ms between the presses, well inside the platform's double-click interval.
        self.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)

    def focus(self, wid):
        # Without a window manager, give the focus ourselves.
        self.x.create_resource_object("window", wid).set_input_focus(X.RevertToParent,
                                                                     X.CurrentTime)
        self.x.sync()

    def key(self, wid, *keys):
        self.focus(wid)
        self.xdotool("key", *keys)

    def press_return(self, wid):
        """Presses Return on the window; returns when the server has taken the key."""
        self.focus(wid)
        keycode = self.x.keysym_to_keycode(XK.string_to_keysym("Return"))
        xtest.fake_input(self.x, X.KeyPress, keycode)
        xtest.fake_input(self.x, X.KeyRelease, keycode)
        self.x.sync()
        return time.monotonic()

    def type_text(self, wid, text):
        self.focus(wid)
        self.xdotool("type", "--delay", 40, text)

    def ping(self, wid, timeout):
        """Waits until the program has handled every event sent to it before this call."""
        self.serial += 1
        serial = self.serial
        window = self.x.create_resource_object("window", wid)
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atoms["WM_PROTOCOLS"],
            data=(32, [self.atoms["_NET_WM_PING"], serial, wid, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()
        deadline = time.monotonic() + timeout
        while serial not in self.pongs:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Failure(f"the program did not answer a ping within {timeout} s")
            self.events(min(remaining, POLL))

    def ask_to_close(self, wid):
        # What a window manager sends when the title bar's close button is pressed.
        window = self.x.create_resource_object("window", wid)
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atoms["WM_PROTOCOLS"],
            data=(32, [self.atoms["WM_DELETE_WINDOW"], X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()


class Game:
    """The real program, played through the desktop."""

    def __init__(self, desktop, program, record_dir, accessible=False):
        self.desktop, self.record_dir = desktop, record_dir
        self.log_path = os.path.join(desktop.artifacts, f"{desktop.name}-program.log")
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        if accessible:
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     f"hard_rss_limit_mb={GAME_MEMORY_BYTES >> 20}"]))
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT,
                                            preexec_fn=game_limits(program))
        self.main = None
        self.client = None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def running(self):
        return self.process.poll() is None

    def ended(self):
        """Why the program is no longer there, in words."""
        status = self.process.returncode
        if status < 0:
            return f"the program was killed by {signal.Signals(-status).name}"
        return f"the program ended with status {status}"

    def wait_window(self, name):
        """The visible window with this exact name, once it shows."""
        deadline = time.monotonic() + WAIT
        while True:
            windows = self.desktop.windows()
            hits = [wid for wid, shown in windows.items() if shown == name]
            if hits:
                return hits[0]
            if not self.running():
                raise Failure(f"{self.ended()} instead of showing the window {name!r}")
            if time.monotonic() > deadline:
                raise Failure(f"no window {name!r}; visible: {sorted(windows.values())}")
            time.sleep(POLL)

    def wait_window_gone(self, wid):
        deadline = time.monotonic() + WAIT
        while wid in self.desktop.windows():
            if time.monotonic() > deadline:
                raise Failure(f"window {self.desktop.windows().get(wid)!r} stayed open")
            time.sleep(POLL)

    def wait_end(self):
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end; visible windows: "
                          f"{sorted(self.desktop.windows().values())}") from None

    def answer_prompt(self, name):
        """Types the name into the prompt; returns the greeting that follows."""
        prompt = self.wait_window(NAME_PROMPT_TITLE)
        self.desktop.type_text(prompt, name)
        self.desktop.key(prompt, "Return")
        self.wait_window_gone(prompt)
        return self.wait_window(TITLE)

    def start(self, name):
        """Answer the name prompt and the greeting; returns the main window."""
        greeting = self.answer_prompt(name)
        self.desktop.press_return(greeting)
        self.wait_window_gone(greeting)
        return self.found_main(self.wait_window(MAIN_CAPTION))

    def found_main(self, wid):
        self.main = wid
        x, y, width, height = self.desktop.geometry(self.main)
        if width != CLIENT_WIDTH or height <= CLIENT_HEIGHT:
            raise Failure(f"main window is {width}x{height}, expected {CLIENT_WIDTH} wide "
                          f"with {CLIENT_HEIGHT} below the menu bar")
        # The menu bar takes what is above the client area.
        self.client = (x, y + height - CLIENT_HEIGHT)
        return self.main

    def first_mapped_after(self, since, names, timeout):
        """The first window of one of these names mapped after the given entry of the map
        log, and when it mapped; None if the program ended or nothing came in time."""
        deadline = time.monotonic() + timeout
        seen = since
        while True:
            self.desktop.events(POLL)
            for when, wid in self.desktop.mapped[seen:]:
                if self.desktop.window_name(wid) in names:
                    return wid, when
            seen = len(self.desktop.mapped)
            if not self.running() or time.monotonic() > deadline:
                return None

    def caption(self):
        if not self.running():
            raise Failure(self.ended())
        return self.desktop.window_name(self.main)

    def region(self, shot, x, y, width, height):
        return shot.crop(self.client[0] + x, self.client[1] + y, width, height)

    def face_area(self, shot, index):
        cx, cy = card_origin(index)
        return self.region(shot, cx + FACE_AREA[0], cy + FACE_AREA[1], FACE_AREA[2], FACE_AREA[3])

    def card_centre(self, index):
        cx, cy = card_origin(index)
        return self.client[0] + cx + CARD_WIDTH // 2, self.client[1] + cy + CARD_HEIGHT // 2

    def click_card(self, index):
        self.desktop.click(*self.card_centre(index))

    def double_click_card(self, index):
        self.desktop.double_click(*self.card_centre(index))

    def click_exit(self):
        x, y, width, height = EXIT_BUTTON
        self.desktop.click(self.client[0] + x + width // 2, self.client[1] + y + height // 2)

    def sync(self):
        """Returns once the game has handled all input sent so far and drawn what it changed.

        A ping is answered from the game's event loop; the paints that input asked for go
        out on the same connection before the answer to a second ping."""
        for _ in range(2):
            self.desktop.ping(self.main, WAIT)

    def settled(self, shot):
        return [self.region(shot, *area).rgb for area in SETTLE_AREAS]

    def settled_screen(self):
        """The screen once the game has drawn everything asked of it so far."""
        return self.wait_screen(lambda shot: True, "the main window never settled")

    def wait_screen(self, condition, what):
        """The screen once it meets the condition and the picture has settled.

        A caption or a window name reaches the server before the repaint that goes with
        it, so a condition may hold over the old picture: wait for the game to catch up,
        then for two grabs in a row that agree."""
        deadline = time.monotonic() + WAIT
        previous = None
        while True:
            shot = self.desktop.screenshot()
            if condition(shot):
                if previous is None:
                    self.sync()
                    previous = self.settled(self.desktop.screenshot())
                    continue
                now = self.settled(shot)
                if now == previous:
                    return shot
                previous = now
            else:
                previous = None
            if time.monotonic() > deadline:
                raise Failure(what if previous is None else f"{what}: the picture never settled")
            time.sleep(POLL)


class Board:
    """One board as the player remembers it: the backs, and every face seen so far."""

    TARGETS = range(7)  # the board is complete when these are all found
    # Where the partners of the targets are looked for: the other half of the deal first.
    PARTNER_ORDER = list(range(12, 24)) + list(range(7, 12)) + list(range(7))

    def __init__(self, game, shot):
        self.game = game
        self.backs = [game.face_area(shot, i).rgb for i in range(24)]
        # A face-down card shows mostly its row colour around the back picture.
        self.backgrounds = [most_common(game.face_area(shot, i).pixels()) for i in range(24)]
        self.seen = {}
        self.found = set()

    def face_down(self, shot, index):
        return self.game.face_area(shot, index).rgb == self.backs[index]

    def face(self, shot, index):
        return Face(self.game.face_area(shot, index), self.backgrounds[index])

    def matching(self, index):
        return next((j for j in self.seen if j != index and j not in self.found
                     and self.seen[index].same_picture(self.seen[j])), None)

    def choose_first(self):
        """The card to open a turn with, and its partner if it is already known.

        Only the targets are played, and card 6 only once cards 0-5 are found: a board that
        ends too early, or waits for more than the targets, does not go unnoticed."""
        group = [t for t in self.TARGETS if t < 6 and t not in self.found] or [6]
        for t in group:
            if t in self.seen:
                partner = self.matching(t)
                if partner is not None:
                    return t, partner
        return next((t for t in group if t not in self.seen), group[0]), None

    def unseen_partner(self, besides):
        partner = next((i for i in self.PARTNER_ORDER if i not in self.seen and i != besides),
                       None)
        if partner is None:
            raise Failure(f"every card has been seen and none matches card {besides} "
                          f"({self.save_face(besides)})")
        return partner

    def save_face(self, index):
        path = os.path.join(self.game.desktop.artifacts,
                            f"{self.game.desktop.name}-card-{index}.ppm")
        write_ppm(path, self.seen[index].picture)
        return path

    def remember(self, index, shot):
        """Keeps the face of a card seen for the first time; a deal holds each face twice."""
        if index in self.seen:
            return
        face = self.face(shot, index)
        alike = [j for j in self.seen if face.same_picture(self.seen[j])]
        self.seen[index] = face
        if len(alike) > 1:
            raise Failure(f"cards {', '.join(map(str, sorted(alike + [index])))} show one face "
                          f"({self.save_face(index)})")

    def turn(self, index):
        """Clicks a card and returns the screenshot that shows its face."""
        self.game.click_card(index)
        shot = self.game.wait_screen(lambda s: not self.face_down(s, index),
                                     f"card {index} did not turn over")
        self.remember(index, shot)
        return shot

    def check_shown(self, shot, cards, what):
        for i in cards:
            if self.face_down(shot, i) or not self.face(shot, i).same_picture(self.seen[i]):
                raise Failure(f"card {i} ({what}) does not show the face it showed before")

    def play(self, max_turns=40):
        """Finds pairs until the board is complete; returns the screenshot of the new board."""
        mismatched = ()
        for _ in range(max_turns):
            first, second = self.choose_first()
            shot = self.turn(first)
            self.check_shown(shot, [first], "opened again")
            # The previous turn's cards: a pair stays up, two different faces go down.
            for i in mismatched:
                if i != first and not self.face_down(shot, i):
                    raise Failure(f"card {i} looked different from its partner of the last "
                                  "turn but stayed face up")
            self.check_shown(shot, self.found, "found")

            if second is None:
                second = self.matching(first)
            if second is None:
                second = self.unseen_partner(besides=first)
            known = second in self.seen
            self.game.click_card(second)
            completes = set(self.TARGETS) <= self.found | {first, second}

            def settled(s, second=second):
                return (not self.face_down(s, second)) or \
                    self.game.caption() == NEXT_BOARD_CAPTION
            shot = self.game.wait_screen(settled, f"card {second} did not turn over")
            if self.game.caption() == NEXT_BOARD_CAPTION:
                if not (completes and self.seen[first].same_picture(self.seen[second])
                        if known else completes):
                    raise Failure(f"a new board came after cards {first} and {second}, "
                                  f"with only {sorted(self.found)} found before")
                return shot
            self.remember(second, shot)
            self.check_shown(shot, [first], "first of the pair")
            if self.seen[first].same_picture(self.seen[second]):
                self.found |= {first, second}
                mismatched = ()
                if completes:
                    # The caption may follow a moment after the last pair.
                    return self.game.wait_screen(
                        lambda s: self.game.caption() == NEXT_BOARD_CAPTION,
                        f"cards {sorted(self.found)} are found but the caption is still "
                        f"{self.game.caption()!r}")
            else:
                mismatched = (first, second)
        raise Failure(f"board not complete after {max_turns} turns; found {sorted(self.found)}")


def empty_folder(folder):
    """Removes whatever is in the folder, without following a link out of it."""
    os.makedirs(folder, exist_ok=True)
    for entry in os.scandir(folder):
        if entry.is_dir(follow_symlinks=False):
            shutil.rmtree(entry.path)
        else:
            os.remove(entry.path)


def clear_records(record_dir, score=None, holder=None):
    """Empties the record directory (the build tree's own), then writes the given files."""
    empty_folder(record_dir)
    for name, content in ((SCORE_FILE, score), (HOLDER_FILE, holder)):
        if content is not None:
            with open(os.path.join(record_dir, name), "wb") as file:
                file.write(content)


def records(record_dir):
    """The record files as bytes; the game's empty lock file beside them is left out."""
    result = {}
    for entry in sorted(os.listdir(record_dir)):
        if entry == LOCK_FILE:
            continue
        with open(os.path.join(record_dir, entry), "rb") as file:
            result[entry] = file.read()
    return result


def expect(condition, message):
    if not condition:
        raise Failure(message)


def answer_question(game, yes):
    question = game.wait_window(QUESTION_TITLE)
    # Enter takes the default answer, No; the Italian Yes is "&Sì".
    game.desktop.key(question, "alt+s" if yes else "Return")
    return question


def still_playing(game, card):
    """The window is there with its caption and a face-down card still turns over."""
    expect(game.running(), "the program ended")
    expect(game.main in game.desktop.windows(), "the main window is gone")
    shot = game.settled_screen()
    board = Board(game, shot)
    expect(board.face_down(shot, card), f"card {card} should be face down before the click")
    board.turn(card)


def scenario_play_board(launch, record_dir):
    clear_records(record_dir, b"0\r\n", b"Nessuno\r\n")
    game = launch()
    name = "Giò Rossi"
    game.start(name)
    shot = game.settled_screen()
    score_before = game.region(shot, *SCORE_LABEL).rgb

    shot = Board(game, shot).play()
    expect(game.caption() == NEXT_BOARD_CAPTION, "caption did not change with the new board")
    expect(game.region(shot, *SCORE_LABEL).rgb != score_before,
           "the completed boards score did not change on the screen")
    # The new board is dealt face down: every card of a row shows the same back, up to
    # the faint caption of one row.
    for row in range(6):
        backs = [Face(game.face_area(shot, row + 6 * block), most_common(
            game.face_area(shot, row + 6 * block).pixels())) for block in range(4)]
        expect(all(backs[0].same_picture(other, max_disagreement=0) for other in backs[1:]),
               f"row {row} of the new board is not all face down")

    game.click_exit()
    question = answer_question(game, yes=True)
    game.wait_window_gone(question)
    message = game.wait_window(TITLE)
    expect(records(record_dir) == {SCORE_FILE: b"1\r\n", HOLDER_FILE: name.encode() + b"\r\n"},
           f"record files hold {records(record_dir)}")
    game.desktop.key(message, "Return")
    status = game.wait_end()
    expect(status == 0, f"exit status {status}")


def scenario_exit_no(launch, record_dir):
    seeded = {SCORE_FILE: b"2\r\n", HOLDER_FILE: b"Bea\r\n"}
    clear_records(record_dir, seeded[SCORE_FILE], seeded[HOLDER_FILE])
    game = launch()
    game.start("Ugo")
    game.click_exit()
    question = answer_question(game, yes=False)
    game.wait_window_gone(question)
    expect(game.caption() == MAIN_CAPTION, f"caption is {game.caption()!r}")
    still_playing(game, 0)
    expect(records(record_dir) == seeded, f"record files changed to {records(record_dir)}")

    # Yes without a new record ends the game at once, with no message and no write.
    game.click_exit()
    answer_question(game, yes=True)
    status = game.wait_end()
    expect(status == 0, f"exit status {status}")
    expect(records(record_dir) == seeded, f"record files changed to {records(record_dir)}")


def scenario_close_asks(launch, record_dir):
    clear_records(record_dir, b"", b"")
    game = launch()
    game.start("Lia")
    game.desktop.ask_to_close(game.main)
    question = answer_question(game, yes=False)
    game.wait_window_gone(question)
    still_playing(game, 5)

    # A tie with the record (0 against an empty record) is not a new record.
    game.desktop.ask_to_close(game.main)
    answer_question(game, yes=True)
    status = game.wait_end()
    expect(status == 0, f"exit status {status}")
    expect(records(record_dir) == {SCORE_FILE: b"", HOLDER_FILE: b""},
           f"record files changed to {records(record_dir)}")


def scenario_double_click(launch, record_dir):
    clear_records(record_dir, b"0\r\n", b"Nessuno\r\n")
    game = launch()
    game.start("Dario")
    board = Board(game, game.settled_screen())
    # Single clicks first, to know two cards that differ (a pair found tries the next two).
    for a, b in ((0, 12), (1, 13), (2, 14)):
        board.turn(a)
        board.turn(b)
        if not board.seen[a].same_picture(board.seen[b]):
            break
    else:
        raise Failure("cards 0-2 all found their pair at 12-14: no two different faces known")

    shot = board.turn(a)  # a new turn: both go down, then a shows again
    expect(board.face_down(shot, b), f"card {b} stayed up when card {a} opened a new turn")
    game.double_click_card(b)
    # wait_screen waits for the game to handle both presses, then for the picture to settle.
    shot = game.wait_screen(lambda s: not board.face_down(s, b),
                            f"card {b} did not turn over on a double-click")
    for card in (a, b):
        expect(not board.face_down(shot, card),
               f"card {card} went face down after card {a} and a double-click on card {b}: "
               "the second press of the double-click was taken as a new click")
    board.check_shown(shot, [a, b], "after the double-click")

    third = next(i for i in reversed(range(24)) if i not in board.seen)
    shot = board.turn(third)
    for card in (a, b):
        expect(board.face_down(shot, card),
               f"card {card} stayed up after the double-click's pair was followed by a click "
               f"on card {third}")
    if not game.running():
        raise Failure(game.ended())


class Outcome:
    WINDOW_WITH_POINTS = "the main window, the record's points showing"
    WINDOW_BLANK_POINTS = "the main window, no record points showing"
    BOX = "a critical box that names tris.txt"


# Over 1 MiB of digits: no file the game wrote, but a number all the same.
LONG_RECORD = b"9" * (1 << 20) + b"87654321\r\n"
PRIVATE_CONTENT = b"4242 segreto\r\n"


def hostile_tris(kind, path, elsewhere):
    """Puts a tris.txt of this kind at path; elsewhere is a folder outside the records."""
    if kind == "regular":
        write_file(path, b"3\r\n")
    elif kind == "empty":
        write_file(path, b"")
    elif kind == "over-1MiB":
        write_file(path, LONG_RECORD)
    elif kind == "link-to-file":
        private = os.path.join(elsewhere, "private.txt")
        write_file(private, PRIVATE_CONTENT)
        os.chmod(private, 0o600)
        os.symlink(private, path)
    elif kind == "dangling-link":
        os.symlink(os.path.join(elsewhere, "missing.txt"), path)
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "link-to-dev-zero":
        os.symlink("/dev/zero", path)
    else:
        raise Failure(f"no record-file kind {kind!r}")


HOSTILE_RECORDS = {
    "regular": Outcome.WINDOW_WITH_POINTS,
    "empty": Outcome.WINDOW_BLANK_POINTS,
    "over-1MiB": Outcome.WINDOW_WITH_POINTS,
    "link-to-file": Outcome.BOX,
    "dangling-link": Outcome.BOX,
    "folder": Outcome.BOX,
    "fifo": Outcome.BOX,
    "link-to-dev-zero": Outcome.BOX,
}

# From the greeting's answer to the box or the main window on the screen.
RESPONSE_BOUND = 1.0


def write_file(path, content):
    with open(path, "wb") as file:
        file.write(content)


def snapshot(folder):
    """What a folder holds, never following a link nor opening anything but a regular file."""
    result = {}
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        info = os.lstat(path)
        kind = stat.S_IFMT(info.st_mode)
        if stat.S_ISREG(kind):
            with open(path, "rb") as file:
                what = ("file", stat.S_IMODE(info.st_mode), file.read())
        elif stat.S_ISLNK(kind):
            what = ("link", os.readlink(path))
        elif stat.S_ISDIR(kind):
            what = ("folder", tuple(sorted(os.listdir(path))))
        else:
            what = ("other", kind)
        result[entry] = what
    return result


def describe(what):
    return what if what[0] != "file" or len(what[2]) < 80 else \
        (what[0], what[1], f"{len(what[2])} bytes")


def changes(before, after):
    """In words, how a folder changed between two snapshots."""
    words = [f"created {name} {describe(after[name])}" for name in after if name not in before]
    words += [f"removed {name}" for name in before if name not in after]
    words += [f"changed {name} from {describe(before[name])} to {describe(after[name])}"
              for name in before if name in after and before[name] != after[name]]
    return "; ".join(words)


def shows_text(picture):
    """Whether any pixel of a label stands out from its background."""
    background = most_common(picture.pixels())
    return any(distance(p, background) > SAME_COLOUR for p in picture.pixels())


def box_text(game):
    """Every text the program's dialog hands a screen reader."""
    import a11y_e2e
    import pyatspi
    app = a11y_e2e.application(pyatspi, game.process.pid)

    def dialog_texts():
        app.clear_cache()
        texts = []
        for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if window is not None and window.getRole() in (pyatspi.ROLE_ALERT,
                                                           pyatspi.ROLE_DIALOG):
                for node in a11y_e2e.walk(window):
                    texts.extend(a11y_e2e.texts_of(node).values())
        return [t for t in texts if t]
    return a11y_e2e.wait_for("the dialog in the accessibility tree", dialog_texts)


def hostile_records(kind):
    def scenario(launch, record_dir):
        with tempfile.TemporaryDirectory(prefix="memoria-e2e-") as elsewhere:
            played(launch, record_dir, elsewhere)

    def played(launch, record_dir, elsewhere):
        outcome = HOSTILE_RECORDS[kind]
        clear_records(record_dir)
        hostile_tris(kind, os.path.join(record_dir, SCORE_FILE), elsewhere)
        before = snapshot(record_dir), snapshot(elsewhere)

        game = launch(accessible=outcome == Outcome.BOX)
        greeting = game.answer_prompt("Pia")
        desktop = game.desktop
        desktop.events()
        since = len(desktop.mapped)
        answered = desktop.press_return(greeting)
        hit = game.first_mapped_after(since, (TITLE, MAIN_CAPTION), WAIT)
        if hit is None:
            if game.running():
                raise Failure(f"tris.txt {kind}: no box and no main window {WAIT} s after the "
                              f"greeting was answered; the program hangs")
            raise Failure(f"tris.txt {kind}: {game.ended()} after the greeting, with no box "
                          "and no main window")
        wid, mapped = hit
        elapsed = mapped - answered
        shown = desktop.window_name(wid)
        print(f"tris.txt {kind}: {shown!r} mapped {elapsed * 1000:.0f} ms after the greeting "
              "was answered")

        if shown == MAIN_CAPTION:
            game.found_main(wid)
            shot = game.settled_screen()
            points = shows_text(game.region(shot, *RECORD_LABEL))
            if outcome == Outcome.BOX:
                raise Failure(f"tris.txt {kind}: the main window instead of {outcome}" +
                              ("; its record label shows what the link leads to" if points
                               else ""))
            expect(points == (outcome == Outcome.WINDOW_WITH_POINTS),
                   f"tris.txt {kind}: expected {outcome}, but the record label "
                   f"{'shows' if points else 'shows nothing'}")
            # The exit question and its answer repaint the window over the record.
            game.click_exit()
            game.wait_window_gone(answer_question(game, yes=False))
            still_playing(game, 0)
            after = snapshot(record_dir)
            for made in (HOLDER_FILE, LOCK_FILE):
                what = after.pop(made, None)
                expect(what is not None and what[0] == "file" and what[2] == b"",
                       f"tris.txt {kind}: start-up did not create an empty {made}: {what}")
            expect(after == before[0], f"tris.txt {kind}: start-up "
                                       f"{changes(before[0], after)} in the record directory")
        else:
            if outcome != Outcome.BOX:
                raise Failure(f"tris.txt {kind}: a box titled {shown!r} instead of {outcome}")
            texts = box_text(game)
            expect(any(SCORE_FILE in t for t in texts),
                   f"tris.txt {kind}: the box does not name {SCORE_FILE}: {texts}")
            desktop.press_return(wid)
            status = game.wait_end()
            expect(status > 0, f"tris.txt {kind}: after the box, {game.ended()}, "
                               "not a failure status")
            after = snapshot(record_dir), snapshot(elsewhere)
            expect(after[0] == before[0], f"tris.txt {kind}: a failed start-up "
                                          f"{changes(before[0], after[0])} in the record directory")
            expect(after[1] == before[1], f"tris.txt {kind}: a failed start-up "
                                          f"{changes(before[1], after[1])} where the link leads")
        # Checked last, so that a wrong outcome is reported as such first.
        expect(elapsed <= RESPONSE_BOUND,
               f"tris.txt {kind}: {shown!r} came {elapsed:.2f} s after the greeting was "
               f"answered, more than {RESPONSE_BOUND} s")
    return scenario


SCENARIOS = {
    "play-board": scenario_play_board,
    "exit-no": scenario_exit_no,
    "close-asks": scenario_close_asks,
    "double-click": scenario_double_click,
    **{f"hostile-records.{kind}": hostile_records(kind) for kind in HOSTILE_RECORDS},
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("scenario", choices=SCENARIOS)
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    # A test timeout terminates us: still stop the X server and the program.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAIL: terminated"))
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))

    desktop = None
    games, buses = [], []

    def launch(accessible=False):
        if accessible and not buses:
            if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
                raise Failure("no session bus for the accessibility tree: run in dbus-run-session")
            import a11y_e2e
            buses.append(a11y_e2e.start_accessibility_bus())
        games.append(Game(desktop, args.program, args.record_dir, accessible))
        return games[-1]

    failures = (Failure,)
    try:
        import a11y_e2e
        failures += (a11y_e2e.Failure,)
    except ImportError:
        pass
    try:
        desktop = Desktop(args.artifacts, args.scenario)
        SCENARIOS[args.scenario](launch, args.record_dir)
    except failures as failure:
        print(f"FAIL {args.scenario}: {failure}", file=sys.stderr)
        if desktop is not None and desktop.server is not None:
            shot = f"{args.scenario}-failure.png"
            desktop.save_screenshot(shot)
            print(f"screenshot: {os.path.join(args.artifacts, shot)}", file=sys.stderr)
        for game in games:
            print(f"program output: {game.log_path}", file=sys.stderr)
        return 1
    finally:
        for game in games:
            game.kill()
        if desktop is not None:
            desktop.close()
        for bus in buses:
            bus.terminate()
            bus.wait()
    print(f"PASS {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
