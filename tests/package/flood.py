#!/usr/bin/python3
"""What one plain user can throw at the record service's socket, and a classmate's save
timed as the game makes it.
  flood.py SOCKET burst N              N connections opened and closed at once
  flood.py SOCKET hold N SECONDS READY N requests begun and stalled for SECONDS; READY is
                                       made once all are open
  flood.py SOCKET flood SECONDS        connections opened and closed for SECONDS
  flood.py SOCKET save SCORE NAME      one save, tried again while the game's wait lasts
                                       (a refused or dropped connection), its time printed
  flood.py SOCKET saves COUNT FIRST    COUNT saves one after another, each a new record
                                       (FIRST, FIRST + 1, ...): their median, least and most
Each prints one line of figures."""

import os
import socket
import sys
import time

# The game's wait for an answer (src/records/protocol.h: answerWait).
GAME_WAIT = 15.0
# Its pauses before it tries again (src/records/client.cpp).
CONNECT_PAUSE = 0.02
DROPPED_PAUSE = 0.2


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
            # Half a request: the service waits for the rest until its deadline.
            connection.sendall(b"save\n")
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


def save(path, score, name, quiet=False):
    request = f"save\n{score}\n{len(name.encode())}\n{name}".encode()
    started = time.monotonic()
    deadline = started + GAME_WAIT
    tries = 0
    while True:
        tries += 1
        answer = b""
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            # As the game connects: a full backlog answers at once, tried again 20 ms later.
            connection.setblocking(False)
            while True:
                try:
                    connection.connect(path)
                    break
                except BlockingIOError:
                    if time.monotonic() + CONNECT_PAUSE > deadline:
                        raise
                    time.sleep(CONNECT_PAUSE)
            connection.settimeout(max(0.001, deadline - time.monotonic()))
            connection.sendall(request)
            connection.shutdown(socket.SHUT_WR)
            while chunk := connection.recv(4096):
                answer += chunk
        except OSError:
            pass
        finally:
            connection.close()
        if answer:
            break
        # A connection dropped without a word is tried again after a pause, as the game does.
        if time.monotonic() + DROPPED_PAUSE > deadline:
            print(f"save: no answer within {GAME_WAIT:.0f} s, {tries} tries")
            sys.exit(1)
        time.sleep(DROPPED_PAUSE)
    status = answer.decode(errors="replace").split("\n", 1)[0]
    took = time.monotonic() - started
    if not quiet:
        print(f"save: {took:.3f} s, {tries} tries, answer {status}")
    return took, status


def saves(path, count, first):
    times = []
    for score in range(first, first + count):
        took, status = save(path, score, f"giocatore {score}", quiet=True)
        if status != "0":
            sys.exit(f"save of {score} answered {status}")
        times.append(took)
    times.sort()
    print(f"saves {count}: median {times[count // 2]:.3f} s, least {times[0]:.3f} s, "
          f"most {times[-1]:.3f} s")


def main():
    path, mode, *rest = sys.argv[1:]
    if mode == "burst":
        burst(path, int(rest[0]))
    elif mode == "hold":
        hold(path, int(rest[0]), float(rest[1]), rest[2])
    elif mode == "flood":
        flood(path, float(rest[0]))
    elif mode == "save":
        save(path, int(rest[0]), rest[1])
    elif mode == "saves":
        saves(path, int(rest[0]), int(rest[1]))
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
