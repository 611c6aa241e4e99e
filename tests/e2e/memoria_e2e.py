#!/usr/bin/python3
"""Plays the real program as a person does: under its own Xvfb, only through the X server.

Input goes in with xdotool (typing, clicking at screen positions), and what the game
shows comes back only from screenshots (ImageMagick's import) and window names, so the
test sees exactly what a player sees. Pairs are found by looking at the faces.

Usage: memoria_e2e.py --program BIN --record-dir DIR --artifacts DIR SCENARIO
"""

import argparse
import collections
import os
import signal
import subprocess
import sys
import time

from Xlib import X, display as xdisplay, protocol

TITLE = "Memoria"
NAME_PROMPT_TITLE = TITLE
MAIN_CAPTION = " Allena la tua memoria e che la forza sia con te!"
NEXT_BOARD_CAPTION = " Allena la tua memoria e che la forza sia con te "
QUESTION_TITLE = "Uscire dal programma"

SCORE_FILE = "tris.txt"
HOLDER_FILE = "ntris.txt"

# Geometry of the client area, in pixels from its top-left corner.
CLIENT_WIDTH, CLIENT_HEIGHT = 515, 530
CARD_WIDTH, CARD_HEIGHT = 80, 60
COLUMN_OF_BLOCK = (0, 2, 1, 3)
EXIT_BUTTON = (216, 480, 81, 50)  # its lower edge is cut by the window
SCORE_LABEL = (397, 32, 113, 41)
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
WAIT = 5.0  # seconds for anything the game should do at once
POLL = 0.05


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


def parse_ppm(data):
    # P6 <w> <h> <max>\n<bytes>; ImageMagick writes no comments.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure(f"unexpected screenshot format {fields!r}")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[pos + 1:pos + 1 + width * height * 3]
    if len(rgb) != width * height * 3:
        raise Failure("short screenshot")
    return Picture(width, height, rgb)


class Face:
    """What a card showed, with the row colour it was drawn on."""

    def __init__(self, picture, background):
        self.pixels = picture.pixels()
        self.background = background
        self.raw = picture.rgb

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


def most_common(pixels):
    return collections.Counter(pixels).most_common(1)[0][0]


class Desktop:
    """An Xvfb of our own, and the tools that drive it."""

    def __init__(self, artifacts, name):
        self.artifacts, self.name = artifacts, name
        self.server = None
        self.env = None
        self.x = None
        for number in range(50, 60):
            if os.path.exists(f"/tmp/.X{number}-lock") or \
                    os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            if self._start(number):
                return
        raise Failure("no free X display among :50 to :59")

    def _start(self, number):
        log = open(os.path.join(self.artifacts, f"{self.name}-xvfb.log"), "wb")
        server = subprocess.Popen(
            ["Xvfb", f":{number}", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        env = dict(os.environ, DISPLAY=f":{number}")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if server.poll() is not None:
                return False  # another server took the number first
            if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                self.server, self.env = server, env
                self.x = xdisplay.Display(env["DISPLAY"])
                return True
            time.sleep(0.1)
        server.kill()
        server.wait()
        return False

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
                                text=True, timeout=20)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def windows(self):
        """The visible top-level windows by name."""
        ids = self.xdotool("search", "--onlyvisible", "--maxdepth", "1", "--name", ".*",
                           check=False).split()
        found = {}
        for wid in ids:
            name = subprocess.run(["xdotool", "getwindowname", wid], env=self.env,
                                  capture_output=True, text=True, timeout=20)
            if name.returncode == 0 and name.stdout.endswith("\n"):
                found[int(wid)] = name.stdout[:-1]
        return found

    def geometry(self, wid):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", wid).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def screenshot(self):
        result = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                env=self.env, capture_output=True, timeout=20)
        if result.returncode != 0:
            raise Failure(f"import: {result.stderr.decode(errors='replace').strip()}")
        return parse_ppm(result.stdout)

    def save_screenshot(self, file_name):
        subprocess.run(["import", "-window", "root", os.path.join(self.artifacts, file_name)],
                       env=self.env, capture_output=True, timeout=20)

    def click(self, x, y):
        self.xdotool("mousemove", x, y, "click", 1)

    def key(self, wid, *keys):
        # Keys go to the focused window; without a window manager, give the focus ourselves.
        self.xdotool("windowfocus", wid)
        self.xdotool("key", *keys)

    def type_text(self, wid, text):
        self.xdotool("windowfocus", wid)
        self.xdotool("type", "--delay", 40, text)

    def ask_to_close(self, wid):
        # What a window manager sends when the title bar's close button is pressed.
        window = self.x.create_resource_object("window", wid)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()


class Game:
    """The real program, played through the desktop."""

    def __init__(self, desktop, program, record_dir):
        self.desktop, self.record_dir = desktop, record_dir
        self.log_path = os.path.join(desktop.artifacts, f"{desktop.name}-program.log")
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT)
        self.main = None
        self.client = None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def running(self):
        return self.process.poll() is None

    def wait_window(self, name, absent_too=()):
        """The visible window with this exact name, once it shows."""
        deadline = time.monotonic() + WAIT
        while True:
            windows = self.desktop.windows()
            hits = [wid for wid, shown in windows.items() if shown == name]
            if hits:
                return hits[0]
            if not self.running():
                raise Failure(f"the program ended (status {self.process.returncode}) "
                              f"instead of showing the window {name!r}")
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

    def start(self, name):
        """Answer the name prompt and the greeting; returns the main window."""
        prompt = self.wait_window(NAME_PROMPT_TITLE)
        self.desktop.type_text(prompt, name)
        self.desktop.key(prompt, "Return")
        self.wait_window_gone(prompt)
        greeting = self.wait_window(TITLE)
        self.desktop.key(greeting, "Return")
        self.wait_window_gone(greeting)
        self.main = self.wait_window(MAIN_CAPTION)
        x, y, width, height = self.desktop.geometry(self.main)
        if width != CLIENT_WIDTH or height <= CLIENT_HEIGHT:
            raise Failure(f"main window is {width}x{height}, expected {CLIENT_WIDTH} wide "
                          f"with {CLIENT_HEIGHT} below the menu bar")
        # The menu bar takes what is above the client area.
        self.client = (x, y + height - CLIENT_HEIGHT)
        return self.main

    def caption(self):
        if not self.running():
            raise Failure(f"the program ended (status {self.process.returncode})")
        return self.desktop.xdotool("getwindowname", self.main).rstrip("\n")

    def region(self, shot, x, y, width, height):
        return shot.crop(self.client[0] + x, self.client[1] + y, width, height)

    def face_area(self, shot, index):
        cx, cy = card_origin(index)
        return self.region(shot, cx + FACE_AREA[0], cy + FACE_AREA[1], FACE_AREA[2], FACE_AREA[3])

    def click_card(self, index):
        cx, cy = card_origin(index)
        self.desktop.click(self.client[0] + cx + CARD_WIDTH // 2,
                           self.client[1] + cy + CARD_HEIGHT // 2)

    def click_exit(self):
        x, y, width, height = EXIT_BUTTON
        self.desktop.click(self.client[0] + x + width // 2, self.client[1] + y + height // 2)

    def wait_screen(self, condition, what):
        deadline = time.monotonic() + WAIT
        while True:
            shot = self.desktop.screenshot()
            if condition(shot):
                return shot
            if time.monotonic() > deadline:
                raise Failure(what)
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
        return next(i for i in self.PARTNER_ORDER if i not in self.seen and i != besides)

    def turn(self, index):
        """Clicks a card and returns the screenshot that shows its face."""
        self.game.click_card(index)
        shot = self.game.wait_screen(lambda s: not self.face_down(s, index),
                                     f"card {index} did not turn over")
        self.seen.setdefault(index, self.face(shot, index))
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
            self.seen.setdefault(second, self.face(shot, second))
            self.check_shown(shot, [first], "first of the pair")
            if self.seen[first].same_picture(self.seen[second]):
                self.found |= {first, second}
                mismatched = ()
                if completes:
                    # The caption may follow a moment after the last pair.
                    deadline = time.monotonic() + WAIT
                    while self.game.caption() != NEXT_BOARD_CAPTION:
                        if time.monotonic() > deadline:
                            raise Failure(f"cards {sorted(self.found)} are found but the "
                                          f"caption is still {self.game.caption()!r}")
                        time.sleep(POLL)
                    return self.game.desktop.screenshot()
            else:
                mismatched = (first, second)
        raise Failure(f"board not complete after {max_turns} turns; found {sorted(self.found)}")


def clear_records(record_dir, score=None, holder=None):
    """Removes the record files (and leftovers of a save), then writes the given ones."""
    os.makedirs(record_dir, exist_ok=True)
    for entry in os.listdir(record_dir):
        if entry.split(".txt")[0] in ("tris", "ntris"):
            os.remove(os.path.join(record_dir, entry))
    for name, content in ((SCORE_FILE, score), (HOLDER_FILE, holder)):
        if content is not None:
            with open(os.path.join(record_dir, name), "wb") as file:
                file.write(content)


def records(record_dir):
    result = {}
    for entry in sorted(os.listdir(record_dir)):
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
    shot = game.desktop.screenshot()
    board = Board(game, shot)
    expect(board.face_down(shot, card), f"card {card} should be face down before the click")
    board.turn(card)


def scenario_play_board(game, record_dir):
    clear_records(record_dir, b"0\r\n", b"Nessuno\r\n")
    name = "Giò Rossi"
    game.start(name)
    shot = game.desktop.screenshot()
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


def scenario_exit_no(game, record_dir):
    seeded = {SCORE_FILE: b"2\r\n", HOLDER_FILE: b"Bea\r\n"}
    clear_records(record_dir, seeded[SCORE_FILE], seeded[HOLDER_FILE])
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


def scenario_close_asks(game, record_dir):
    clear_records(record_dir, b"", b"")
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


SCENARIOS = {
    "play-board": scenario_play_board,
    "exit-no": scenario_exit_no,
    "close-asks": scenario_close_asks,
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

    desktop = game = None
    try:
        desktop = Desktop(args.artifacts, args.scenario)
        game = Game(desktop, args.program, args.record_dir)
        SCENARIOS[args.scenario](game, args.record_dir)
    except Failure as failure:
        print(f"FAIL {args.scenario}: {failure}", file=sys.stderr)
        if desktop is not None and desktop.server is not None:
            shot = f"{args.scenario}-failure.png"
            desktop.save_screenshot(shot)
            print(f"screenshot: {os.path.join(args.artifacts, shot)}", file=sys.stderr)
        if game is not None:
            print(f"program output: {game.log_path}", file=sys.stderr)
        return 1
    finally:
        if game is not None:
            game.kill()
        if desktop is not None:
            desktop.close()
    print(f"PASS {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
