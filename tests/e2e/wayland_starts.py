#!/usr/bin/python3
"""Starts the real program on Wayland again and again, as a pupil does: Weston of the test's
own (its X11 back end, on an Xvfb of the test's own, so that xdotool can type into it), the
name typed and Return, the greeting's Return; the game must then be showing its board, still
running, with nothing on stderr.

Usage: wayland_starts.py --program BIN [--starts N]
A failure prints the game's output; its screenshot and logs stay in a folder of TMPDIR.
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from harness import wayland
from harness.failure import Failure, expect
from harness.wayland import WAIT, wait_until
from harness.xserver import start_xvfb, stop

# The dialogs' window colour, and the board frame's.
DIALOG = bytes((239, 239, 239))
BOARD = bytes((192, 192, 255))


def pixels_of(env, colour):
    """How many pixels of the screen have exactly this colour."""
    raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=env,
                         capture_output=True, timeout=30).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3) if raw[i:i + 3] == colour)


def settled_pixels_of(env, colour):
    """The count once two looks in a row agree: a box drawn whole, the one before it gone."""
    last = pixels_of(env, colour)
    for _ in range(int(WAIT / 0.2)):
        time.sleep(0.2)
        now = pixels_of(env, colour)
        if now == last:
            return now
        last = now
    raise Failure("the screen never settled")


def key(env, *keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], env=env, check=True, timeout=30)


def one_start(program, env, runtime, log_path):
    with open(log_path, "w") as log, wayland.game_on_weston(
            program, env, runtime, "x11-backend.so", log, "memoria") as game:
        wait_until("the name prompt", lambda: pixels_of(env, DIALOG) > 5000, game)
        # Keys go to the X window under the pointer, Weston's; Weston gives them to the
        # window it mapped last.
        subprocess.run(["xdotool", "mousemove", "1000", "700"], env=env, check=True, timeout=30)
        time.sleep(0.3)
        prompt = settled_pixels_of(env, DIALOG)
        key(env, "A", "n", "n", "a", "Return")
        wait_until("the greeting", lambda: 0 < pixels_of(env, DIALOG) != prompt, game)
        settled_pixels_of(env, DIALOG)
        # Return for the greeting, and for the box that may follow it (a record this game
        # cannot save); again when a slow build maps a box before it takes the keyboard.
        # Return on the board does nothing.
        for _ in range(5):
            key(env, "Return")
            try:
                wait_until("the board", lambda: pixels_of(env, BOARD) > 20000, game, 4)
                break
            except Failure:
                if game.poll() is not None:
                    raise
        else:
            raise Failure("the board never showed after the greeting")
        # The exit seen was 1.2 s after the name; a margin past it.
        time.sleep(2.5)
        expect(game.poll() is None, f"the game ended (status {game.returncode})")
        with open(log_path) as written:
            output = written.read()
        expect(output.strip() == "", f"the game wrote on stderr:\n{output}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=8)
    args = parser.parse_args()
    server = None
    with wayland.run_folders("memoria-wayland") as (artifacts, runtime):
        try:
            with open(os.path.join(artifacts, "wayland-xvfb.log"), "wb") as xlog:
                server, display = start_xvfb(xlog)
            env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
            env.pop("WAYLAND_DISPLAY", None)

            def explain(start, log):
                shot = os.path.join(artifacts, f"wayland-start-{start}.png")
                subprocess.run(["import", "-window", "root", shot], env=env, timeout=30)
                with open(log) as output:
                    return f"screenshot: {shot}\nprogram output:\n{output.read()}"

            if wayland.each_start(args.starts, artifacts, "wayland-start",
                                  lambda log: one_start(args.program, env, runtime, log),
                                  explain):
                return 1
            print(f"ok: {args.starts} starts on Wayland, each still playing after the greeting")
            return 0
        finally:
            stop(server)


if __name__ == "__main__":
    sys.exit(main())
