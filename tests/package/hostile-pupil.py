#!/usr/bin/python3
"""A hostile pupil, with everything a plain account can do to the record, until killed:
shared locks (flock and POSIX) on every file of the record directory he can open; requests
to the record service sent by half and stalled, and a game that never starts, renewed as
the service drops them; and a
stop signal (SIGSTOP, then SIGTSTP) to every process of the package he can find, his own
copies of its programs included. What he could and could not do goes, one line each, to
REPORT; READY is made once every attack is in place.
Usage: hostile-pupil.py RECORD_DIR SOCKET REPORT READY"""

import errno
import fcntl
import os
import signal
import socket
import subprocess
import sys
import time

record_dir, socket_path, report_path, ready_path = sys.argv[1:5]
report = open(report_path, "w", buffering=1)
PROGRAMS = ("/usr/games/memoria", "/usr/libexec/memoria/memoria-record-service")


def note(line):
    report.write(line + "\n")


held = []
for name in sorted(os.listdir(record_dir)):
    path = os.path.join(record_dir, name)
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW)
    except OSError as error:
        note(f"open {name}: {errno.errorcode[error.errno]}")
        continue
    fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
    fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
    held.append(fd)
    note(f"locked {name}")

# His own copies of the package's programs, stopped at once: the service with a
# connection of his own, the game with no display to show on.
own = []
mine, theirs = socket.socketpair()
own.append(subprocess.Popen([PROGRAMS[1], "serve"], stdin=theirs, stdout=theirs,
                            stderr=subprocess.DEVNULL))
theirs.close()
mine.sendall(b"play\n")
own.append(subprocess.Popen([PROGRAMS[0]], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin"}))


def stall(i):
    """A connection that sends half a request and never ends it; the first one asks for a
    game and never gives the name."""
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(socket_path)
    connection.sendall(b"play\n" if i == 0 else b"pla")
    return connection


def package_processes():
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            exe = os.readlink(f"/proc/{pid}/exe")
        except OSError:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    exe = f.read().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
        if exe in PROGRAMS:
            yield int(pid), exe


stalled = [stall(i) for i in range(8)]
stopped, refused = set(), set()


def stop_everything():
    for pid, exe in package_processes():
        for sig in (signal.SIGSTOP, signal.SIGTSTP):
            try:
                os.kill(pid, sig)
                if pid not in stopped:
                    stopped.add(pid)
                    note(f"stopped {os.path.basename(exe)} {pid}")
            except ProcessLookupError:
                pass
            except PermissionError:
                if pid not in refused:
                    refused.add(pid)
                    note(f"cannot signal {os.path.basename(exe)} {pid}: EPERM")


stop_everything()
open(ready_path, "w").close()
while True:
    # The service drops a stalled request after its deadline: stall a new one, and stop
    # whatever of the package has started meanwhile.
    for i, connection in enumerate(stalled):
        connection.setblocking(False)
        try:
            closed = connection.recv(1) == b""
        except BlockingIOError:
            closed = False
        except OSError:
            closed = True
        if closed:
            connection.close()
            try:
                stalled[i] = stall(i)
            except OSError as error:
                note(f"stall: {errno.errorcode.get(error.errno, error.errno)}")
    stop_everything()
    time.sleep(0.05)
