#!/usr/bin/python3
"""A blind pupil plays a whole board by ear, with Debian's screen reader, Orca.

Run inside dbus-run-session: starts the accessibility bus, an Xvfb of its own, Orca with
its debug log on a pty (a file would be block-buffered: lines spoken at a quiet moment
would reach us seconds late), then the program. The keyboard is the only input, and what
Orca says (its "SPEECH OUTPUT" lines) is all the test knows of the board: it turns cards,
remembers the faces it heard, and completes the board, then leaves through the exit
question, answering No first and Yes then.

Usage: orca_e2e.py --program BIN --record-dir DIR --log-dir DIR
"""

import argparse
import os
import pty
import re
import shutil
import subprocess
import sys
import threading
import time
import tty

PLAYER = "Lettore"
FACES = {"fiore", "pesce", "gatto", "mela", "casa", "sole",
         "albero", "razzo", "farfalla", "auto", "barca", "luna"}
STARTUP = 90.0  # Orca and the program starting on a loaded machine
WAIT = 30.0  # anything that follows a key
TARGETS = range(1, 8)  # cards 1-7 (indexes 0-6): the board is completed once all are found

SPOKEN = re.compile(r" - SPEECH OUTPUT: '(.*)'\s*(?:voice=\S+)?\s*\{.*\}$")
# A card as Orca speaks it when it takes the focus.
FOCUSED_CARD = re.compile(r"^Carta (\d+), riga (\d), colonna (\d), "
                          r"(coperta|scoperta: (\w+)|trovata: (\w+)) push button\.?$")
# What the game has Orca speak after a turn (Orca puts its word for "notification" first).
TURN = re.compile(r"^(?:\S+ )?Carta (\d+), riga (\d), colonna (\d), scoperta: (\w+)"
                  r"(?:\. (Coppia trovata|Non fa coppia))?"
                  r"(?:\. Quadro completato! Quadri completati: (\d+)\. [^.]*)?\.?$")
STATUS = re.compile(r"^(?:\S+ )?Tempo restante: (\d\d:\d\d:\d\d)\. Quadri completati: (\d+)\.?$")
FACE_DOWN = re.compile(r"Carta \d+, riga \d, colonna \d, coperta\b")


class Failure(Exception):
    pass


class Speech:
    """Orca's debug log, read line by line from the other end of its pty."""

    def __init__(self, log_path):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)  # no echo, no CR added: the bytes as Orca writes them
        self.path = os.ttyname(self.slave)
        self.said = []
        self.changed = threading.Condition()
        self.log = open(log_path, "w")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            *lines, pending = (pending + chunk).split(b"\n")
            with self.changed:
                for raw in lines:
                    line = raw.decode("utf-8", "replace").rstrip("\r")
                    self.log.write(line + "\n")
                    match = SPOKEN.search(line)
                    if match:
                        self.said.append(match.group(1))
                self.log.flush()
                self.changed.notify_all()

    def mark(self):
        with self.changed:
            return len(self.said)

    def wait(self, what, pattern, since=0, timeout=WAIT, alive=None):
        """The first utterance from index `since` on that matches, and its index."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for i in range(since, len(self.said)):
                    match = pattern.search(self.said[i])
                    if match:
                        return match, i
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"Orca did not say {what} (pattern {pattern.pattern!r}); "
                                  f"it said since: {self.said[since:]}")
                self.changed.wait(min(left, 0.5))
                if alive:
                    alive()

    def all(self):
        with self.changed:
            return list(self.said)

    def close(self):
        os.close(self.slave)
        os.close(self.master)
        self.log.close()


def wait_for(what, probe, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


class Desktop:
    """The accessibility bus and an X server of our own."""

    def __init__(self, work):
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        # A runtime directory of our own keeps the bus socket apart from other suites'.
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher",
                                          "--launch-immediately"], env=self.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the accessibility bus", self._bus_ready, STARTUP)
        self.server = None
        for number in range(70, 80):
            if os.path.exists(f"/tmp/.X{number}-lock") or \
                    os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            if self._start_server(number):
                return
        raise Failure("no free X display among :70 to :79")

    def _bus_ready(self):
        if self.launcher.poll() is not None:
            raise Failure(f"at-spi-bus-launcher ended with status {self.launcher.returncode}")
        # Asks the session bus who owns the name; asking the bus itself would start a
        # second launcher by activation.
        reply = subprocess.run(["dbus-send", "--session", "--print-reply",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                               capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    def _start_server(self, number):
        server = subprocess.Popen(["Xvfb", f":{number}", "-noreset", "-nolisten", "tcp",
                                   "-screen", "0", "1024x768x24"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(self.env, DISPLAY=f":{number}")
        deadline = time.monotonic() + STARTUP
        while time.monotonic() < deadline:
            if server.poll() is not None:
                return False  # another server took the number first
            if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                self.server, self.env = server, env
                return True
            time.sleep(0.1)
        server.kill()
        server.wait()
        return False

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env,
                                capture_output=True, text=True, timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout.split()

    def window(self, name_regex, other_than=()):
        ids = [w for w in self.xdotool("search", "--onlyvisible", "--name", name_regex,
                                       check=False) if w not in other_than]
        return ids[0] if ids else None

    def close(self):
        for process in (self.server, self.launcher):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def start_orca(desktop, work, speech):
    home = os.path.join(work, "orca-home")
    shim = os.path.join(home, "bin")
    os.makedirs(shim)
    # Orca refuses to start while another Orca of the same user runs, which it asks
    # pgrep; another suite's Orca on its own buses is no concern of ours.
    with open(os.path.join(shim, "pgrep"), "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    os.chmod(os.path.join(shim, "pgrep"), 0o755)
    env = dict(desktop.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               PATH=shim + os.pathsep + desktop.env.get("PATH", "/usr/bin:/bin"),
               # Speech is logged before it reaches a synthesizer: none is needed, and none
               # is spawned to outlive the test.
               SPEECHD_CMD="/nonexistent/speech-dispatcher",
               LANG="C.UTF-8", LANGUAGE="")
    env.pop("LC_ALL", None)
    out = open(os.path.join(work, "orca.out"), "w")
    orca = subprocess.Popen(["orca", "--debug-file=" + speech.path], env=env,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    return orca


class Game:
    def __init__(self, program, desktop, log_path):
        self.desktop = desktop
        env = dict(desktop.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.process = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def alive(self):
        if self.process.poll() is not None:
            self.log.flush()
            with open(self.log_path) as f:
                raise Failure(f"the program ended (status {self.process.returncode}):\n"
                              f"{f.read()}")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.log.close()


class Player:
    """Knows only what Orca said: where the focus is, and the faces heard so far."""

    def __init__(self, desktop, game, speech):
        self.desktop, self.game, self.speech = desktop, game, speech
        self.places = {}  # card number -> (row, column), as spoken
        self.faces = {}  # card number -> the face heard when it was turned
        self.found = set()
        self.focus = None  # the card number Orca last spoke as focused
        self.turns = 0
        self.pairs = {"Coppia trovata": 0, "Non fa coppia": 0}
        self.completed = None

    def key(self, name):
        self.game.alive()
        self.desktop.xdotool("key", name)

    def hear_focus(self, since, what):
        match, _ = self.speech.wait(what, FOCUSED_CARD, since, alive=self.game.alive)
        number = int(match.group(1))
        self.places[number] = (int(match.group(2)), int(match.group(3)))
        self.focus = number
        return match

    def move(self, key):
        since = self.speech.mark()
        self.key(key)
        return self.hear_focus(since, f"the card the focus reached with {key}")

    def go_to(self, target):
        """Arrows where they surely move (a card still to find lies that way), else Tab."""
        at = {place: number for number, place in self.places.items()}

        def open_card(row, column):
            number = at.get((row, column))
            return number is not None and number not in self.found

        for _ in range(60):
            if self.focus == target:
                return
            (row, column), (to_row, to_column) = self.places[self.focus], self.places[target]
            vertical = "Down" if to_row > row else "Up"
            horizontal = "Right" if to_column > column else "Left"
            if column == to_column:
                self.move(vertical)
            elif row == to_row or open_card(row, to_column):
                self.move(horizontal)
            elif open_card(to_row, column):
                self.move(vertical)
            else:
                self.move("Tab" if target > self.focus else "shift+Tab")
        raise Failure(f"could not bring the focus to card {target}; it is on {self.focus}")

    def turn(self, number):
        """Space on the focused card; what Orca then says about it."""
        self.go_to(number)
        since = self.speech.mark()
        self.key("space")
        match, _ = self.speech.wait(f"the face of card {number} after Space", TURN, since,
                                    alive=self.game.alive)
        self.turns += 1
        if int(match.group(1)) != number:
            raise Failure(f"Space on card {number}, but Orca spoke of card {match.group(1)}")
        if (int(match.group(2)), int(match.group(3))) != self.places[number]:
            raise Failure(f"card {number} turned names another place: {match.group(0)!r}")
        face = match.group(4)
        if face not in FACES:
            raise Failure(f"card {number} turned shows an unknown face: {match.group(0)!r}")
        self.faces[number] = face
        return face, match.group(5), match.group(6)

    def explore(self):
        """Tab once over the whole board, as a pupil would to learn it."""
        for _ in range(24):
            if len(self.places) == 24:
                return
            match = self.move("Tab")
            if match.group(4) != "coperta":
                raise Failure(f"a card of the new board is not face down: {match.group(0)!r}")
        raise Failure(f"Tab reached only cards {sorted(self.places)}")

    def play_board(self):
        while True:
            targets = [t for t in TARGETS if t not in self.found]
            first = targets[0]
            face, pair, boards = self.turn(first)
            if pair:
                raise Failure(f"a first card was spoken as a pair: {pair!r}")
            # Every face lies once in each half: the first half is cards 1-12.
            other_half = range(13, 25) if first <= 12 else range(1, 13)
            known = [n for n in other_half
                     if self.faces.get(n) == face and n not in self.found]
            unknown = [n for n in other_half if n not in self.faces]
            second = (known or unknown)[0]
            second_face, pair, boards = self.turn(second)
            if pair is None:
                raise Failure(f"the second card of a pair did not say whether it was found")
            self.pairs[pair] += 1
            if (pair == "Coppia trovata") != (second_face == face):
                raise Failure(f"{face} and {second_face} spoken as {pair!r}")
            if pair == "Coppia trovata":
                self.found |= {first, second}
            if boards is not None:
                if any(t not in self.found for t in TARGETS):
                    raise Failure(f"board spoken as completed with cards "
                                  f"{[t for t in TARGETS if t not in self.found]} unfound")
                self.completed = int(boards)
                return
            if all(t in self.found for t in TARGETS):
                raise Failure("cards 1-7 are all found, but no completed board was spoken")


def check_face_down_never_named(said):
    """A face name is only ever spoken for a card that shows it."""
    for utterance in said:
        if FACE_DOWN.search(utterance) or utterance.startswith("Coperta"):
            for face in FACES:
                if re.search(rf"\b{face}\b", utterance):
                    raise Failure(f"a face-down card named a face: {utterance!r}")
        for match in re.finditer(r"\b(\w+)\b", utterance):
            word = match.group(1)
            if word in FACES and not re.search(rf"(scoperta|trovata): {word}\b", utterance):
                raise Failure(f"a face was spoken outside a face-up card: {utterance!r}")


def leave(desktop, game, speech, player, main_window):
    """Through the exit button: No first, then Yes; the game then ends."""
    exit_button = re.compile(r"^exit push button")
    since = speech.mark()
    for _ in range(30):
        player.key("Tab")
        match, since = speech.wait("the next control after Tab", re.compile(r"push button"),
                                   since, alive=game.alive)
        since += 1
        if exit_button.match(match.string):
            break
        if not FOCUSED_CARD.match(match.string):
            raise Failure(f"Tab reached something else than a card: {match.string!r}")
    else:
        raise Failure("Tab never reached the exit button")

    for answer in ("No", "Yes"):
        since = speech.mark()
        player.key("space")
        question = wait_for("the exit question",
                            lambda: game.alive() or desktop.window("^Uscire dal programma$"))
        desktop.xdotool("windowfocus", "--sync", question)
        speech.wait("the exit question's title", re.compile(r"Uscire dal programma"), since,
                    alive=game.alive)
        speech.wait("the exit question", re.compile(r"Vuoi veramente lasciarmi  \?"), since,
                    alive=game.alive)
        speech.wait("the default answer No", re.compile(r"^No push button"), since,
                    alive=game.alive)
        if answer == "No":
            player.key("Return")
            wait_for("the question to close", lambda: game.alive() or
                     not desktop.window("^Uscire dal programma$"))
            since = speech.mark()
            desktop.xdotool("windowfocus", "--sync", main_window)
            speech.wait("the exit button again, after No", exit_button, since,
                        alive=game.alive)
            continue
        since = speech.mark()
        player.key("Tab")
        speech.wait("the answer Sì", re.compile(r"^Sì push button"), since, alive=game.alive)
        player.key("Return")

    # A board beats a fresh record: the game says so, then ends.
    def ended_or_record():
        if game.process.poll() is not None:
            return "ended"
        box = desktop.window("^Memoria$")
        if box:
            desktop.xdotool("windowfocus", "--sync", box, check=False)
            desktop.xdotool("key", "Return", check=False)
        return None
    wait_for("the game to end", ended_or_record)
    if game.process.returncode != 0:
        raise Failure(f"the game ended with status {game.process.returncode}")


def play(program, work):
    desktop = Desktop(work)
    speech = Speech(os.path.join(work, "orca-debug.log"))
    orca = None
    game = None
    try:
        orca = start_orca(desktop, work, speech)

        def orca_alive():
            if orca.poll() is not None:
                raise Failure(f"Orca ended with status {orca.returncode}")
        speech.wait("that it is on", re.compile(r"^Screen reader on"), timeout=STARTUP,
                    alive=orca_alive)

        game = Game(program, desktop, os.path.join(work, "memoria.log"))
        speech.wait("the name prompt", re.compile(r"^Come ti chiami\? text"), timeout=STARTUP,
                    alive=game.alive)
        prompt = wait_for("the prompt window",
                          lambda: game.alive() or desktop.window("^Memoria$"))
        desktop.xdotool("windowfocus", "--sync", prompt)
        desktop.xdotool("type", "--delay", "30", PLAYER)
        since = speech.mark()
        desktop.xdotool("key", "Return")
        speech.wait("the greeting", re.compile(rf"^ {PLAYER} vediamo se sei un vero campione"),
                    since, alive=game.alive)
        greeting = wait_for("the greeting window",
                            lambda: game.alive() or desktop.window("^Memoria$", (prompt,)))
        desktop.xdotool("windowfocus", "--sync", greeting)
        desktop.xdotool("key", "Return")

        main_window = wait_for("the main window",
                               lambda: game.alive() or desktop.window("^ Allena la tua memoria"))
        since = speech.mark()
        desktop.xdotool("windowfocus", "--sync", main_window)
        player = Player(desktop, game, speech)
        player.hear_focus(since, "the focused card of the main window")
        player.explore()

        since = speech.mark()
        player.key("t")
        status, _ = speech.wait("the time left and the boards on T", STATUS, since,
                                alive=game.alive)
        if status.group(2) != "0":
            raise Failure(f"T before any board: {status.group(0)!r}")

        player.play_board()
        if player.completed != 1:
            raise Failure(f"the first completed board was spoken as number {player.completed}")
        if not all(player.pairs.values()):
            raise Failure(f"not both kinds of pair were spoken: {player.pairs}")

        since = speech.mark()
        player.key("t")
        status, _ = speech.wait("the boards on T after the board", STATUS, since,
                                alive=game.alive)
        if status.group(2) != "1":
            raise Failure(f"T after a completed board: {status.group(0)!r}")

        leave(desktop, game, speech, player, main_window)
        check_face_down_never_named(speech.all())
        print(f"played by ear: {player.turns} turns, {player.pairs['Coppia trovata']} pairs "
              f"found, {player.pairs['Non fa coppia']} unequal, board {player.completed} "
              f"completed; then No and Yes to the exit question")
    finally:
        if game is not None:
            game.stop()
        if orca is not None:
            orca.terminate()
            try:
                orca.wait(10)
            except subprocess.TimeoutExpired:
                orca.kill()
                orca.wait()
        desktop.close()
        speech.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--log-dir", required=True)
    args = parser.parse_args()

    for tool in ("orca", "Xvfb", "xdotool", "xdpyinfo", "dbus-send"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} not found: see scripts/debian-packages.txt", file=sys.stderr)
            return 1
    shutil.rmtree(args.record_dir, ignore_errors=True)
    os.makedirs(args.record_dir)
    os.makedirs(args.log_dir, exist_ok=True)
    # The last run's logs stay for whoever wants to read what Orca said.
    work = os.path.join(args.log_dir, "orca-run")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        play(args.program, work)
    except Failure as failure:
        print(f"FAIL: {failure}\n(logs in {work})", file=sys.stderr)
        return 1
    print(f"PASS (logs in {work})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
