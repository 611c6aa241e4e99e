"""One board played by sight, as a player who remembers every face seen does."""

import os

from harness.failure import Failure
from game import NEXT_BOARD_CAPTION
from pictures import Face, most_common, write_ppm


class Board:
    """One board as the player remembers it: the backs, and every face seen so far."""

    TARGETS = range(7)  # the board is complete when these are all found
    # Where the partners of the targets are looked for: the other half of the deal first.
    PARTNER_ORDER = list(range(12, 24)) + list(range(7, 12)) + list(range(7))

    def __init__(self, game, shot):
        self.game = game
        self.backs = [game.face_area(shot, i).rgb for i in range(24)]
        # A face-down card shows mostly its row colour around the back picture.
        self.backgrounds = [most_common(game.card_area(shot, i).pixels()) for i in range(24)]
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
