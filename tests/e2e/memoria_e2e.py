#!/usr/bin/python3
"""Plays the real program as a person does: under its own Xvfb, only through the X server.

Input goes in with xdotool and the XTEST extension (typing on an Italian keyboard, clicking
at screen positions), and what the game shows comes back only from the screen's pixels and
window names, so the test sees exactly what a player sees; the one exception is the text of
a message box, read from the accessibility tree as a screen reader would. Pairs are found by
looking at the faces.

Its parts sit beside it: desktop (the X server and the input), pictures (pixels and faces),
game and board (the program and a board played by sight), scenarios and hostile_records.

Usage: memoria_e2e.py --program BIN --record-dir DIR --artifacts DIR SCENARIO
"""

import argparse
import os
import signal
import sys

# The harnesses' shared package: tests/support/harness.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import Desktop
from game import Game
from harness import accessibility
from harness.failure import Failure
from hostile_records import HOSTILE_RECORDS, hostile_records
from scenarios import (scenario_close_asks, scenario_double_click, scenario_exit_no,
                       scenario_installed_save, scenario_play_board,
                       scenario_press_across_the_gap)

SCENARIOS = {
    "play-board": scenario_play_board,
    "exit-no": scenario_exit_no,
    "close-asks": scenario_close_asks,
    "double-click": scenario_double_click,
    "press-across-the-gap": scenario_press_across_the_gap,
    "installed-save": scenario_installed_save,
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

    desktop = None
    games, buses = [], []

    def launch(accessible=False):
        if accessible and not buses:
            if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
                raise Failure("no session bus for the accessibility tree: run in dbus-run-session")
            buses.append(accessibility.start_accessibility_bus())
        games.append(Game(desktop, args.program, args.record_dir, accessible))
        return games[-1]

    try:
        desktop = Desktop(args.artifacts, args.scenario)
        SCENARIOS[args.scenario](launch, args.record_dir)
    except Failure as failure:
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
