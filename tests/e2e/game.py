"""The real program, launched on the desktop and played through it: its windows, the
name prompt, where its cards are, and the screen once it has drawn what it was asked."""

import os
import resource
import signal
import subprocess
import time

from desktop import POLL
from harness.xserver import end_with_parent
from harness.failure import Failure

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
# Where a card's picture is drawn: inside the focus ring (3 pixels) and the marks' frame (3
# more), above the band of the 16-pixel badges.
FACE_AREA = (6, 6, 68, 33)

WAIT = 15.0  # seconds for anything the game should do at once, under full load


def card_origin(index):
    row, column = index % 6, COLUMN_OF_BLOCK[index // 6]
    return 61 + 104 * column, 72 + 64 * row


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

    def answer_prompt(self, name, delay=40):
        """Types the name into the prompt; returns the greeting that follows."""
        prompt = self.wait_window(NAME_PROMPT_TITLE)
        self.desktop.type_text(prompt, name, delay)
        self.desktop.key(prompt, "Return")
        self.wait_window_gone(prompt)
        return self.wait_window(TITLE)

    def start(self, name, delay=40):
        """Answer the name prompt and the greeting; returns the main window."""
        greeting = self.answer_prompt(name, delay)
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

    def card_area(self, shot, index):
        """The whole card above the lattice: mostly its row colour, whatever its back."""
        cx, cy = card_origin(index)
        return self.region(shot, cx + 6, cy + 6, CARD_WIDTH - 12, CARD_HEIGHT - 12)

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
