"""A pupil who plays by ear: knows the board only from what Orca says, turns cards and
leaves through the exit question with the keyboard, and checks what it hears."""

import re

from harness.faces import FACES
from orca_session import Failure, wait_for

TARGETS = range(1, 8)  # cards 1-7 (indexes 0-6): the board is completed once all are found

# A card as Orca speaks it when it takes the focus.
FOCUSED_CARD = re.compile(r"^Carta (\d+), riga (\d), colonna (\d), "
                          r"(coperta|scoperta: (\w+)|trovata: (\w+)) push button\.?$")
# What the game has Orca speak after a turn (Orca puts its word for "notification" first).
TURN = re.compile(r"^(?:\S+ )?Carta (\d+), riga (\d), colonna (\d), scoperta: (\w+)"
                  r"(?:\. (Coppia trovata|Non fa coppia))?"
                  r"(?:\. Quadro completato! Quadri completati: (\d+)\. [^.]*)?\.?$")
STATUS = re.compile(r"^(?:\S+ )?Tempo restante: (\d\d:\d\d:\d\d)\. Quadri completati: (\d+)\.?$")
FACE_DOWN = re.compile(r"Carta \d+, riga \d, colonna \d, coperta\b")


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
        self.status_checks = 0  # turns still to be followed at once by T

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
        if self.status_checks > 0:
            self.status_checks -= 1
            self.hear_status(f"T at once after turning card {number}", presses=3)
        return face, match.group(5), match.group(6)

    def hear_status(self, what, presses=1):
        """T, pressed `presses` times in a row, and what Orca says to each press, however
        soon after the last key."""
        since = self.speech.mark()
        for _ in range(presses):
            self.key("t")
        heard = since
        for press in range(presses):
            match, index = self.speech.wait(f"{what} (press {press + 1} of {presses})", STATUS,
                                            heard, timeout=10, alive=self.game.alive)
            heard = index + 1
        return match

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
