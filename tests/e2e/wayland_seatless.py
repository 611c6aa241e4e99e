#!/usr/bin/python3
"""Starts the real program under a Wayland compositor that has no input seat (Weston's
headless back end announces none, as a kiosk or a remote session may): the name prompt must
be drawn, and the game still be running a while after, with nothing on stderr but the
protocol log asked for here.

Usage: wayland_seatless.py --program BIN [--starts N]
A failure prints the end of the game's output; its logs stay in a folder of TMPDIR.
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from harness import wayland
from harness.failure import expect
from harness.wayland import wait_until

# After the first frame, long enough for the prompt's text field to be drawn again with its
# blinking cursor (the crash came at its first frame, 0.3 s after the start).
ALIVE_AFTER = 3.0
# A frame of the prompt: its window titled, then a buffer attached and committed.
TITLED = re.compile(r'xdg_toplevel@\d+\.set_title\("Memoria"\)')
COMMITTED = re.compile(r"wl_surface@\d+\.commit\(\)")


def drew_prompt(log_path):
    with open(log_path, errors="replace") as log:
        text = log.read()
    titled = TITLED.search(text)
    return titled is not None and COMMITTED.search(text, titled.end()) is not None


def one_start(program, env, runtime, log_path):
    with open(log_path, "w") as log, wayland.game_on_weston(
            program, env, runtime, "headless-backend.so", log, "memoria-seatless",
            WAYLAND_DEBUG="client") as game:
        wait_until("the name prompt's first frame", lambda: drew_prompt(log_path), game,
                   every=0.1)
        time.sleep(ALIVE_AFTER)
        expect(game.poll() is None, f"the game ended (status {game.returncode})")
        with open(log_path, errors="replace") as written:
            # Everything but the protocol log: lines of libwayland's start with "[".
            said = [line for line in written if line.strip() and not line.startswith("[")]
        expect(not said, "the game wrote on stderr:\n" + "".join(said))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=3)
    args = parser.parse_args()
    with wayland.run_folders("memoria-seatless") as (artifacts, runtime):
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        for name in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "QT_IM_MODULE"):
            env.pop(name, None)

        def explain(start, log):
            with open(log, errors="replace") as output:
                tail = output.readlines()[-15:]
            return f"log: {log}\nend of the program's output:\n{''.join(tail)}"

        if wayland.each_start(args.starts, artifacts, "seatless-start",
                              lambda log: one_start(args.program, env, runtime, log), explain):
            return 1
        print(f"ok: {args.starts} starts under a Wayland compositor without a seat, each still "
              f"running {ALIVE_AFTER:g} s after the name prompt showed")
        return 0


if __name__ == "__main__":
    sys.exit(main())
