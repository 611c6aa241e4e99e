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
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from harness.failure import Failure, expect
from harness.xserver import end_with_parent, start_xvfb, stop

WAIT = 15.0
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


def wait_until(what, probe, process=None, timeout=WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if process is not None and process.poll() is not None:
            raise Failure(f"the game ended (status {process.returncode}) waiting for {what}")
        if probe():
            return
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


def key(env, *keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], env=env, check=True, timeout=30)


def one_start(program, env, runtime, log_path):
    display = f"memoria-{os.getpid()}"
    weston = subprocess.Popen(
        ["weston", "--backend=x11-backend.so", f"--socket={display}", "--width=1024",
         "--height=768", "--idle-time=0"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=end_with_parent(signal.SIGTERM))
    game = None
    try:
        wait_until("Weston's socket", lambda: os.path.exists(os.path.join(runtime, display)))
        # Weston's own panel is up once its window shows more than one colour.
        time.sleep(0.5)
        with open(log_path, "w") as log:
            game = subprocess.Popen(
                [program], env=dict(env, WAYLAND_DISPLAY=display, QT_QPA_PLATFORM="wayland"),
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                preexec_fn=end_with_parent(signal.SIGKILL))
            wait_until("the name prompt", lambda: pixels_of(env, DIALOG) > 5000, game)
            # Keys go to the X window under the pointer, Weston's; Weston gives them to the
            # window it mapped last.
            subprocess.run(["xdotool", "mousemove", "1000", "700"], env=env, check=True,
                           timeout=30)
            time.sleep(0.3)
            prompt = settled_pixels_of(env, DIALOG)
            key(env, "A", "n", "n", "a", "Return")
            wait_until("the greeting", lambda: 0 < pixels_of(env, DIALOG) != prompt, game)
            settled_pixels_of(env, DIALOG)
            # Return for the greeting, and for the box that may follow it (a record this
            # game cannot save); again when a slow build maps a box before it takes the
            # keyboard. Return on the board does nothing.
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
        with open(log_path) as log:
            output = log.read()
        expect(output.strip() == "", f"the game wrote on stderr:\n{output}")
    finally:
        stop(game, weston)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=8)
    args = parser.parse_args()
    artifacts = tempfile.mkdtemp(prefix="memoria-wayland-artifacts-")
    runtime = tempfile.mkdtemp(prefix="memoria-wayland-")
    server = None
    try:
        with open(os.path.join(artifacts, "wayland-xvfb.log"), "wb") as xlog:
            server, display = start_xvfb(xlog)
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
        env.pop("WAYLAND_DISPLAY", None)
        for start in range(1, args.starts + 1):
            log = os.path.join(artifacts, f"wayland-start-{start}.log")
            try:
                one_start(args.program, env, runtime, log)
            except Failure as failure:
                shot = os.path.join(artifacts, f"wayland-start-{start}.png")
                subprocess.run(["import", "-window", "root", shot], env=env, timeout=30)
                with open(log) as output:
                    print(f"FAIL start {start} of {args.starts}: {failure}\nscreenshot: {shot}\n"
                          f"program output:\n{output.read()}")
                return 1
        print(f"ok: {args.starts} starts on Wayland, each still playing after the greeting")
        return 0
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
