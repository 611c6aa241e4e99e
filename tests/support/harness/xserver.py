"""An Xvfb of the test's own, ended with the test however the test ends; and ending the
processes a test started."""

import ctypes
import os
import select
import signal
import subprocess
import time

from harness.failure import Failure

PR_SET_PDEATHSIG = 1


def end_with_parent(sig):
    """Makes a child get sig when this test's process ends, however it ends."""
    def arrange():
        if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, int(sig)) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_SET_PDEATHSIG)")
    return arrange


def stop(*processes, grace=10):
    """Ends each process the test started that still runs: SIGTERM, then SIGKILL after grace
    seconds. None stands for a process never started."""
    for process in processes:
        if process is not None and process.poll() is None:
            process.terminate()
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def start_xvfb(log=subprocess.DEVNULL, timeout=30):
    """Starts Xvfb on a free display; returns the server's process and its DISPLAY.

    -displayfd: the server takes the first free display number itself, which no other
    server can take at the same moment, and writes it back once it listens.
    -noreset: what a harness sets on the server (a keyboard layout) outlives every client."""
    ready, ready_write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(ready_write), "-noreset", "-nolisten", "tcp",
         "-screen", "0", "1024x768x24"],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
        pass_fds=(ready_write,), preexec_fn=end_with_parent(signal.SIGTERM))
    os.close(ready_write)
    answer = b""
    with os.fdopen(ready, "rb", buffering=0) as pipe:
        deadline = time.monotonic() + timeout
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([pipe], [], [], 1)[0]:
                chunk = pipe.read(16)
                if not chunk:
                    break
                answer += chunk
    if not answer.strip().isdigit():
        server.kill()
        server.wait()
        where = f"; see {log.name}" if hasattr(log, "name") else ""
        raise Failure(f"Xvfb did not start (status {server.poll()}){where}")
    return server, f":{int(answer)}"
