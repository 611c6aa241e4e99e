#!/usr/bin/python3
"""What one plain user can throw at the record service's socket.
  flood.py SOCKET burst N              N connections opened and closed at once
  flood.py SOCKET hold N SECONDS READY N first lines begun and stalled for SECONDS, each
                                       opened again when the other side drops it; READY is
                                       made once all are open
  flood.py SOCKET drip N SECONDS       N first lines sent a byte a second, renewed likewise
  flood.py SOCKET junk N SECONDS       N connections sending invalid lines as fast as they
                                       go, renewed likewise
  flood.py SOCKET flood SECONDS [LOOPS [RATE]]
                                       connections opened and closed for SECONDS, by LOOPS
                                       processes at once, each at most RATE a second
Each prints one line of figures."""

import os
import select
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


def hold(path, count, seconds, ready, first=b"pl", drip=None, junk=False):
    """count connections kept open for seconds, each given first; drip: one more byte of
    it a second; junk: invalid lines sent as fast as the socket takes them. One dropped by
    the other side is opened again."""
    held, refused, dropped = {}, 0, 0

    def open_one():
        nonlocal refused
        try:
            connection = connect(path, 5)
            connection.sendall(first)
            connection.setblocking(False)
            held[connection.fileno()] = connection
        except OSError:
            refused += 1

    for _ in range(count):
        open_one()
    if ready:
        open(ready, "w").close()
    deadline = time.monotonic() + seconds
    line = b"x" * 60 + b"\n"
    next_drip = time.monotonic() + 1
    while (left := deadline - time.monotonic()) > 0:
        readable, writable, _ = select.select(list(held), list(held) if junk else [], [],
                                              min(left, 0.2))
        for fd in readable:
            connection = held[fd]
            try:
                if connection.recv(65536) != b"":
                    continue
            except BlockingIOError:
                continue
            except OSError:
                pass
            connection.close()
            del held[fd]
            dropped += 1
            open_one()
        for fd in writable:
            if fd in held:
                try:
                    held[fd].send(line * 64)
                except OSError:
                    pass
        if drip and time.monotonic() >= next_drip:
            next_drip += 1
            for connection in held.values():
                try:
                    connection.send(drip)
                except OSError:
                    pass
    for connection in held.values():
        connection.close()
    return refused, dropped


def flood(path, seconds, loops=1, rate=None):
    pipes = []
    for _ in range(loops):
        read, write = os.pipe()
        if os.fork() == 0:
            os.close(read)
            started, opened, refused = time.monotonic(), 0, 0
            while (elapsed := time.monotonic() - started) < seconds:
                if rate and opened + refused >= elapsed * rate:
                    time.sleep(0.001)
                    continue
                try:
                    connect(path, 5).close()
                    opened += 1
                except OSError:
                    refused += 1
            os.write(write, f"{opened} {refused}".encode())
            os._exit(0)
        os.close(write)
        pipes.append(read)
    opened = refused = 0
    for read in pipes:
        a, b = os.read(read, 100).split()
        opened, refused = opened + int(a), refused + int(b)
        os.close(read)
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
    paced = f" at most {rate:g} a second each" if rate else ""
    print(f"flood {seconds:g} s, {loops} loops{paced}: {opened} connections "
          f"({opened / seconds:.0f} a second), {refused} refused")


def main():
    path, mode, *rest = sys.argv[1:]
    if mode == "burst":
        burst(path, int(rest[0]))
    elif mode == "hold":
        refused, dropped = hold(path, int(rest[0]), float(rest[1]), rest[2])
        print(f"hold {rest[0]}: {refused} refused, {dropped} dropped by the other side "
              f"and opened again in {rest[1]} s")
    elif mode == "drip":
        refused, dropped = hold(path, int(rest[0]), float(rest[1]), None, b"p", drip=b"l")
        print(f"drip {rest[0]}: {refused} refused, {dropped} dropped and opened again")
    elif mode == "junk":
        refused, dropped = hold(path, int(rest[0]), float(rest[1]), None, b"", junk=True)
        print(f"junk {rest[0]}: {refused} refused, {dropped} dropped and opened again")
    elif mode == "flood":
        flood(path, float(rest[0]), int(rest[1]) if len(rest) > 1 else 1,
              float(rest[2]) if len(rest) > 2 else None)
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
