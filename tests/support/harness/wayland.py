"""The real program started on a Weston of the test's own, again and again: what the
Wayland harnesses share (the compositor and its back end, the game on it, the folders of a
run and its loop over the starts)."""

import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness.failure import Failure
from harness.xserver import end_with_parent, stop

WAIT = 15.0


def wait_until(what, probe, process=None, timeout=WAIT, every=0.2):
    """Polls probe until it holds; a Failure on timeout, or when process has ended."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if process is not None and process.poll() is not None:
            raise Failure(f"the game ended (status {process.returncode}) waiting for {what}")
        if probe():
            return
        time.sleep(every)
    raise Failure(f"timed out waiting for {what}")


@contextlib.contextmanager
def game_on_weston(program, env, runtime, backend, log, name, **game_env):
    """Starts Weston with backend on a socket of its own in runtime, then the program on it,
    its output into the open file log; yields the game's process, and ends both after."""
    display = f"{name}-{os.getpid()}"
    weston = subprocess.Popen(
        ["weston", f"--backend={backend}", f"--socket={display}", "--width=1024",
         "--height=768", "--idle-time=0"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=end_with_parent(signal.SIGTERM))
    game = None
    try:
        wait_until("Weston's socket", lambda: os.path.exists(os.path.join(runtime, display)))
        # Weston's socket shows before its shell answers; the game must meet a whole desktop.
        time.sleep(0.5)
        game = subprocess.Popen(
            [program], env=dict(env, WAYLAND_DISPLAY=display, QT_QPA_PLATFORM="wayland",
                                **game_env),
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            preexec_fn=end_with_parent(signal.SIGKILL))
        yield game
    finally:
        stop(game, weston)


@contextlib.contextmanager
def run_folders(prefix):
    """A run's folders: its artifacts, which stay for a person to look at, and the runtime
    folder of its compositors, removed after. Yields (artifacts, runtime)."""
    artifacts = tempfile.mkdtemp(prefix=f"{prefix}-artifacts-")
    runtime = tempfile.mkdtemp(prefix=f"{prefix}-")
    try:
        yield artifacts, runtime
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def each_start(starts, artifacts, name, one_start, explain):
    """Runs one_start(log) for starts 1 to starts, each logging to its own file of artifacts,
    until one fails: then prints what explain(start, log) says of it and returns 1."""
    for start in range(1, starts + 1):
        log = os.path.join(artifacts, f"{name}-{start}.log")
        try:
            one_start(log)
        except Failure as failure:
            print(f"FAIL start {start} of {starts}: {failure}\n{explain(start, log)}")
            return 1
    return 0
