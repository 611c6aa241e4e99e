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
import re
import shutil
import subprocess
import sys

# The harnesses' shared package: tests/support/harness.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from ear_player import STATUS, Player, check_face_down_never_named, leave
from orca_session import STARTUP, Desktop, Failure, Game, Speech, start_orca, wait_for

PLAYER = "Lettore"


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
        # T is answered on every press, also right after the focus moved or a card turned.
        for _ in range(3):
            player.move("shift+Tab")
            player.hear_status("T at once after Shift+Tab")
        player.status_checks = 3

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

    for tool in ("orca", "Xvfb", "xdotool", "dbus-send"):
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
