"""Whole games, each checking what the screen and the record files show: a board played
to its end, No and Yes to the exit question, the window's close button, a double-click on
a card, and a quick press on the card below."""

import os
import shutil
import time

from board import Board
from harness.failure import Failure, expect
from game import (CARD_HEIGHT, HOLDER_FILE, LOCK_FILE, MAIN_CAPTION, NEXT_BOARD_CAPTION,
                  QUESTION_TITLE, SCORE_FILE, SCORE_LABEL, TITLE, card_origin)
from pictures import Face, most_common

# What the name prompt takes of a longer name.
NAME_LIMIT = 255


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


# The reserve the installed service keeps beside the record files for a full disk.
RESERVE_FILES = (".tris.txt.Scorta", ".ntris.txt.Scorta")
HISTORY_FILE = "storia.txt"  # the records the service saved, for annulla


def records(record_dir):
    """The record files as bytes; the game's empty lock file, the service's reserve, its
    history of the saved records and its folder of the accounts' game locks beside them are
    left out."""
    result = {}
    for entry in sorted(os.listdir(record_dir)):
        if entry in (LOCK_FILE, HISTORY_FILE) or entry in RESERVE_FILES or (
                entry == "games" and os.path.isdir(os.path.join(record_dir, entry))):
            continue
        with open(os.path.join(record_dir, entry), "rb") as file:
            result[entry] = file.read()
    return result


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
    # What completed the board shows for two seconds over the new cards; look after it.
    time.sleep(2.5)
    shot = game.settled_screen()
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


def scenario_press_across_the_gap(launch, record_dir):
    """A quick press on the card below, across the gap between two rows: the platform takes
    the two presses, 5 pixels and a moment apart, for a double-click; the game must take
    them for two clicks, since they are on two cards."""
    clear_records(record_dir, b"0\r\n", b"Nessuno\r\n")
    game = launch()
    game.start("Ada")
    board = Board(game, game.settled_screen())
    x = game.card_centre(0)[0]
    _, top_of_0 = card_origin(0)
    _, top_of_1 = card_origin(1)
    last_row_of_0 = game.client[1] + top_of_0 + CARD_HEIGHT - 1
    first_row_of_1 = game.client[1] + top_of_1
    expect(first_row_of_1 - last_row_of_0 == 5, "the rows are not 4 pixels apart")
    game.desktop.xdotool("mousemove", x, last_row_of_0, "click", 1,
                         "mousemove", x, first_row_of_1, "click", 1)
    shot = game.wait_screen(lambda s: not board.face_down(s, 0) and not board.face_down(s, 1),
                            "a quick press on card 1 right after card 0 did not turn card 1")
    expect(game.running(), game.ended() if not game.running() else "")
    board.remember(0, shot)
    board.remember(1, shot)


def scenario_installed_save(launch, record_dir):
    """The installed game, whose records only the record service writes: a board completed
    under the name the player typed (MEMORIA_E2E_NAME, as long as it likes), saved through
    the service, then shown to the next player as the record's holder."""
    typed = os.environ.get("MEMORIA_E2E_NAME", "Giò Rossi")
    expect(records(record_dir) == {SCORE_FILE: b"", HOLDER_FILE: b""},
           f"the record is not empty to begin with: {records(record_dir)}")
    started = time.monotonic()
    game = launch()
    # A long name is typed as fast as the prompt takes it; it keeps what fits.
    game.start(typed, delay=1 if len(typed) > 100 else 40)
    print(f"main window {time.monotonic() - started:.1f} s after the start, the name typed included")
    Board(game, game.settled_screen()).play()
    time.sleep(1.0)
    game.click_exit()
    game.wait_window_gone(answer_question(game, yes=True))
    message = game.wait_window(TITLE)
    kept = typed[:NAME_LIMIT]
    expect(records(record_dir) == {SCORE_FILE: b"1\r\n", HOLDER_FILE: kept.encode() + b"\r\n"},
           f"record files hold {records(record_dir)}")
    game.desktop.key(message, "Return")
    expect(game.wait_end() == 0, "the game did not end well after the save")

    # The next player sees who holds the record, on one line, cut short if it is long.
    from harness import accessibility
    import pyatspi
    after = launch(accessible=True)
    after.start("Bea")
    app = accessibility.application(pyatspi, after.process.pid)

    def holder_text():
        app.clear_cache()
        for node in accessibility.walk(app):
            node.clear_cache()
            if node.getRole() == pyatspi.ROLE_LABEL and node.name == "Detentore del record":
                return node.description or None
        return None
    shown = accessibility.wait_for("the record holder's label", holder_text)
    start = kept[:12]
    expect(shown.startswith(start), f"the holder reads {shown!r}, not {start!r}...")
    expect(len(kept) < 40 or "…" in shown, f"a long holder is not cut short: {shown!r}")
    after.kill()
