"""Orca, the desktop it reads and the program, each started for one test, and Orca's
speech as it comes: its debug log, read line by line from a pty."""

import os
import pty
import re
import subprocess
import threading
import time
import tty

from harness import accessibility
from harness.accessibility import LoggedProgram
from harness.failure import Failure
from harness.xserver import start_xvfb, stop

STARTUP = 90.0  # Orca and the program starting on a loaded machine
WAIT = 30.0  # anything that follows a key

SPOKEN = re.compile(r" - SPEECH OUTPUT: '(.*)'\s*(?:voice=\S+)?\s*\{.*\}$")


class Speech:
    """Orca's debug log, read line by line from the other end of its pty."""

    def __init__(self, log_path):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)  # no echo, no CR added: the bytes as Orca writes them
        self.path = os.ttyname(self.slave)
        self.said = []
        self.changed = threading.Condition()
        self.log = open(log_path, "w")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            *lines, pending = (pending + chunk).split(b"\n")
            with self.changed:
                for raw in lines:
                    line = raw.decode("utf-8", "replace").rstrip("\r")
                    self.log.write(line + "\n")
                    match = SPOKEN.search(line)
                    if match:
                        self.said.append(match.group(1))
                self.log.flush()
                self.changed.notify_all()

    def mark(self):
        with self.changed:
            return len(self.said)

    def wait(self, what, pattern, since=0, timeout=WAIT, alive=None):
        """The first utterance from index `since` on that matches, and its index."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for i in range(since, len(self.said)):
                    match = pattern.search(self.said[i])
                    if match:
                        return match, i
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"Orca did not say {what} (pattern {pattern.pattern!r}); "
                                  f"it said since: {self.said[since:]}")
                self.changed.wait(min(left, 0.5))
                if alive:
                    alive()

    def all(self):
        with self.changed:
            return list(self.said)

    def close(self):
        os.close(self.slave)
        os.close(self.master)
        self.log.close()


def wait_for(what, probe, timeout=WAIT):
    return accessibility.wait_for(what, probe, timeout)


class Desktop:
    """The accessibility bus and an X server of our own."""

    def __init__(self, work):
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        # A runtime directory of our own keeps the bus socket apart from other suites'.
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.server = None
        self.launcher = accessibility.start_accessibility_bus(self.env, STARTUP)
        self.server, display = start_xvfb(timeout=STARTUP)
        self.env["DISPLAY"] = display

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env,
                                capture_output=True, text=True, timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout.split()

    def window(self, name_regex, other_than=()):
        ids = [w for w in self.xdotool("search", "--onlyvisible", "--name", name_regex,
                                       check=False) if w not in other_than]
        return ids[0] if ids else None

    def close(self):
        stop(self.server, self.launcher)


def start_orca(desktop, work, speech):
    home = os.path.join(work, "orca-home")
    shim = os.path.join(home, "bin")
    os.makedirs(shim)
    # Orca refuses to start while another Orca of the same user runs, which it asks
    # pgrep; another suite's Orca on its own buses is no concern of ours.
    with open(os.path.join(shim, "pgrep"), "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    os.chmod(os.path.join(shim, "pgrep"), 0o755)
    env = dict(desktop.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               PATH=shim + os.pathsep + desktop.env.get("PATH", "/usr/bin:/bin"),
               # Speech is logged before it reaches a synthesizer: none is needed, and none
               # is spawned to outlive the test.
               SPEECHD_CMD="/nonexistent/speech-dispatcher",
               LANG="C.UTF-8", LANGUAGE="")
    env.pop("LC_ALL", None)
    out = open(os.path.join(work, "orca.out"), "w")
    orca = subprocess.Popen(["orca", "--debug-file=" + speech.path], env=env,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    return orca


class Game(LoggedProgram):
    def __init__(self, program, desktop, log_path):
        self.desktop = desktop
        super().__init__(program, dict(desktop.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                         log_path)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.log.close()
