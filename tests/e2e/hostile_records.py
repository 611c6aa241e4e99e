"""What a hostile user can leave as tris.txt in the shared record directory, and what
the game must do with each: start with the record it can read, or stop with a box that
names the file, and change nothing either way."""

import os
import stat
import tempfile

from harness.failure import Failure, expect
from game import HOLDER_FILE, LOCK_FILE, MAIN_CAPTION, RECORD_LABEL, SCORE_FILE, TITLE, WAIT
from pictures import SAME_COLOUR, distance, most_common
from scenarios import answer_question, clear_records, still_playing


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


GREETING_WORDS = "vediamo se sei un vero campione"


def box_text(game):
    """Every text the program's error box hands a screen reader.

    The greeting, also titled "Memoria", may still be in the tree after it closed: wait for
    a box on the screen that is not the greeting."""
    from harness import accessibility
    import pyatspi
    app = accessibility.application(pyatspi, game.process.pid)

    def error_box_texts():
        app.clear_cache()
        for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if window is None or window.getRole() not in (pyatspi.ROLE_ALERT,
                                                          pyatspi.ROLE_DIALOG):
                continue
            if not window.getState().contains(pyatspi.STATE_SHOWING):
                continue
            texts = [t for node in accessibility.walk(window)
                     for t in accessibility.texts_of(node).values() if t]
            if texts and not any(GREETING_WORDS in t for t in texts):
                return texts
        return None
    return accessibility.wait_for("the error box in the accessibility tree", error_box_texts)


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
