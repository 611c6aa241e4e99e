#!/usr/bin/python3
"""What one plain user can throw at the record service's socket.
  flood.py SOCKET burst N              N connections opened and closed at once
  flood.py SOCKET hold N SECONDS READY N first lines begun and stalled for SECONDS; READY
                                       is made once all are open
  flood.py SOCKET flood SECONDS        connections opened and closed for SECONDS
Each prints one line of figures."""

import socket
import sys
import time


def connect(path, timeout=None):
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.settimeout(timeout)
    connection.connect(path)
    return connection


def burst(path, count):
    started, refused = time.monotonic(), 0
    for _ in range(count):
        try:
            connect(path, 5).close()
        except OSError:
            refused += 1
    print(f"burst {count}: {time.monotonic() - started:.3f} s, {refused} refused")


def hold(path, count, seconds, ready):
    held, refused = [], 0
    for _ in range(count):
        try:
            connection = connect(path, 5)
            # Half a first line, never "play": the service waits for the rest until its
            # deadline.
            connection.sendall(b"pl")
            held.append(connection)
        except OSError:
            refused += 1
    open(ready, "w").close()
    deadline = time.monotonic() + seconds
    dropped = 0
    for connection in held:
        connection.settimeout(max(0.0, deadline - time.monotonic()))
        try:
            if connection.recv(1) == b"":
                dropped += 1
        except socket.timeout:
            pass
        except OSError:
            dropped += 1
    remaining = deadline - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)
    print(f"hold {count}: {refused} refused, {dropped} ended by the other side within {seconds} s")


def flood(path, seconds):
    started, opened, refused = time.monotonic(), 0, 0
    while time.monotonic() - started < seconds:
        try:
            connect(path, 5).close()
            opened += 1
        except OSError:
            refused += 1
    print(f"flood {seconds} s: {opened} connections, {refused} refused")


def main():
    path, mode, *rest = sys.argv[1:]
    if mode == "burst":
        burst(path, int(rest[0]))
    elif mode == "hold":
        hold(path, int(rest[0]), float(rest[1]), rest[2])
    elif mode == "flood":
        flood(path, float(rest[0]))
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
