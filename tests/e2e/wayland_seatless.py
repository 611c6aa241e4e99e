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
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from harness.failure import Failure, expect
from harness.xserver import end_with_parent, stop

WAIT = 15.0
# After the first frame, long enough for the prompt's text field to be drawn again with its
# blinking cursor (the crash came at its first frame, 0.3 s after the start).
ALIVE_AFTER = 3.0
# A frame of the prompt: its window titled, then a buffer attached and committed.
TITLED = re.compile(r'xdg_toplevel@\d+\.set_title\("Memoria"\)')
COMMITTED = re.compile(r"wl_surface@\d+\.commit\(\)")


def wait_until(what, probe, process=None, timeout=WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if process is not None and process.poll() is not None:
            raise Failure(f"the game ended (status {process.returncode}) waiting for {what}")
        if probe():
            return
        time.sleep(0.1)
    raise Failure(f"timed out waiting for {what}")


def drew_prompt(log_path):
    with open(log_path, errors="replace") as log:
        text = log.read()
    titled = TITLED.search(text)
    return titled is not None and COMMITTED.search(text, titled.end()) is not None


def one_start(program, env, runtime, log_path):
    display = f"memoria-seatless-{os.getpid()}"
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", f"--socket={display}", "--width=1024",
         "--height=768", "--idle-time=0"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=end_with_parent(signal.SIGTERM))
    game = None
    try:
        wait_until("Weston's socket", lambda: os.path.exists(os.path.join(runtime, display)))
        # Weston's socket shows before its shell answers; the game must meet a whole desktop.
        time.sleep(0.5)
        with open(log_path, "w") as log:
            game = subprocess.Popen(
                [program],
                env=dict(env, WAYLAND_DISPLAY=display, QT_QPA_PLATFORM="wayland",
                         WAYLAND_DEBUG="client"),
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                preexec_fn=end_with_parent(signal.SIGKILL))
            wait_until("the name prompt's first frame", lambda: drew_prompt(log_path), game)
            time.sleep(ALIVE_AFTER)
            expect(game.poll() is None, f"the game ended (status {game.returncode})")
        with open(log_path, errors="replace") as log:
            # Everything but the protocol log: lines of libwayland's start with "[".
            said = [line for line in log if line.strip() and not line.startswith("[")]
        expect(not said, "the game wrote on stderr:\n" + "".join(said))
    finally:
        stop(game, weston)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=3)
    args = parser.parse_args()
    artifacts = tempfile.mkdtemp(prefix="memoria-seatless-artifacts-")
    runtime = tempfile.mkdtemp(prefix="memoria-seatless-")
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        for name in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "QT_IM_MODULE"):
            env.pop(name, None)
        for start in range(1, args.starts + 1):
            log = os.path.join(artifacts, f"seatless-start-{start}.log")
            try:
                one_start(args.program, env, runtime, log)
            except Failure as failure:
                with open(log, errors="replace") as output:
                    tail = output.readlines()[-15:]
                print(f"FAIL start {start} of {args.starts}: {failure}\nlog: {log}\n"
                      f"end of the program's output:\n{''.join(tail)}")
                return 1
        print(f"ok: {args.starts} starts under a Wayland compositor without a seat, each still "
              f"running {ALIVE_AFTER:g} s after the name prompt showed")
        return 0
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
