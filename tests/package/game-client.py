#!/usr/bin/python3
"""Plays the game through the record service's socket as a window would, by what the
service shows: the name, OK to the greeting, BOARDS boards completed by memory, then the
exit (after PAUSE seconds, if given, and never before its clicks were turned at a hand's
pace, 10 cards a second, or the record would not be kept; MARK, if given, is made just
before it), Yes, and OK
to every box after it. Prints each card face it saw ("faces: ..."), its times ("times:
start S s, clicks N median C ms most M ms, end E s": the start from the connect to the
service's first answer, a click's round trip, the end from the exit to the game's end,
the save included), then "end STATUS"; exits 0 when the game ended with status 0, 2 when
the connection closed before any answer, 3 when the service answered that this account
plays another game already, 1 otherwise.
Usage: game-client.py SOCKET NAME [BOARDS [PAUSE [MARK]]]"""
import socket
import sys
import time

# The protocol as the service speaks it: each verb's fields in order, n a number, t a text,
# r a reason on a line of its own. tests/service/python_client_test.py holds this table and
# the escaping to the service's own, message by message.
VERBS = {"play": "", "name": "t", "click": "n", "exit": "", "help": "", "answer": "nn",
         "card": "nnnn", "label": "nt", "caption": "t", "background": "", "turned": "nnnnn",
         "clock": "nnn", "dialog": "nnnnnntt", "ready": "", "end": "n", "busy": "",
         "refused": "t", "64": "r"}
# What 1.03's service sent instead, for the package tests that play a game begun under it.
FORMER = {"turned": "nnn"}


def escape(text):
    """A text field: UTF-8, every byte up to 0x20, "%" and 0x7f as %XX."""
    data = text.encode() if isinstance(text, str) else text
    return b"".join(bytes([b]) if b > 0x20 and b not in (0x25, 0x7f) else b"%%%02X" % b
                    for b in data)


def encode(word, *fields):
    """The line of a message, its line end included, as bytes."""
    line = word.encode()
    for kind, value in zip(VERBS[word], fields, strict=True):
        if kind == "n":
            line += b" %d" % value
        elif kind == "t":
            line += b" " + escape(value)
        else:
            line += b"\n" + (value.encode() if isinstance(value, str) else value)
    return line + b"\n"


def unescape(field):
    out, i = b"", 0
    while i < len(field):
        if field[i] == 0x25:
            out += bytes([int(field[i + 1:i + 3], 16)])
            i += 3
        else:
            out += field[i:i + 1]
            i += 1
    return out


def decode(line):
    """A message's word and its fields (numbers as int, texts as bytes) from its line
    without the line end, or None if it is not one."""
    word, _, rest = line.partition(b"\n" if line.startswith(b"64") else b" ")
    kinds = VERBS.get(word.decode(errors="replace"))
    if kinds is None:
        return None
    if kinds == "r":
        return [word.decode(), rest]
    values = rest.split(b" ") if kinds else []
    if len(values) == len(FORMER.get(word.decode(errors="replace"), "")) != len(kinds):
        kinds = FORMER[word.decode()]
    if len(values) != len(kinds) or (not kinds and rest):
        return None
    try:
        return [word.decode()] + [int(v) if k == "n" else unescape(v) for k, v in zip(kinds, values)]
    except ValueError:
        return None


if __name__ == "__main__":
    path, name = sys.argv[1], sys.argv[2]
    boards = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    pause = float(sys.argv[4]) if len(sys.argv) > 4 else 0
    mark = sys.argv[5] if len(sys.argv) > 5 else None
    began = time.monotonic()
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # Connected as the window connects: blocking, so that a full backlog is waited out.
    connection.connect(path)
    connection.settimeout(30)
    pending = b""


    def send(*message):
        try:
            connection.sendall(encode(*message))
        except OSError:
            pass  # a closed connection, which the next read finds


    def message():
        """The next message as its words, or None at the end of the connection."""
        global pending
        while b"\n" not in pending:
            try:
                chunk = connection.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                return None
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        return decode(line) or ["?"]


    enabled = [True] * 24
    faces = [0] * 24
    seen = {}


    answered = False


    def until(word):
        global answered
        while (m := message()) is not None:
            answered = True
            if m[0] == "card":
                enabled[m[1]] = m[4] == 1
            if m[0] == "busy":
                print("busy")
                sys.exit(3)
            if m[0] == word:
                return m
        if not answered:
            # As systemd drops a connection beyond its bound.
            print("dropped before the service's first answer")
            sys.exit(2)
        print(f"the service closed before {word}")
        sys.exit(1)


    round_trips = []


    def click(card):
        sent = time.monotonic()
        send("click", card)
        m = until("turned")
        round_trips.append(time.monotonic() - sent)
        turn, face = m[1], m[2]
        if face:
            faces[card] = face
            seen.setdefault(board, {})[card] = face
        return turn


    def pick(after):
        for i in range(24):
            if not enabled[i] or not faces[i] or i == after:
                continue
            if after >= 0 and faces[i] == faces[after]:
                return i
            if after < 0 and any(j != i and enabled[j] and faces[j] == faces[i] for j in range(24)):
                return i
        for i in range(24):
            if i != after and enabled[i] and not faces[i]:
                return i
        return next(i for i in range(24) if i != after and enabled[i])


    send("play")
    send("name", name)
    box = until("dialog")
    start = time.monotonic() - began
    send("answer", box[1], 0)
    until("ready")
    clicks, started = 0, time.monotonic()
    for board in range(boards):
        faces = [0] * 24
        while True:
            a = pick(-1)
            if click(a) != 1:
                print(f"card {a} was not turned")
                sys.exit(1)
            if click(pick(a)) == 4:
                enabled = [True] * 24
                break
            clicks += 2
    print(f"{boards} boards in {time.monotonic() - started:.2f} s")
    print("faces: " + " ".join(f"{b}:{c}={f}" for b in sorted(seen) for c, f in sorted(seen[b].items())))
    time.sleep(max(pause, len(round_trips) / 10 + 0.3 - (time.monotonic() - started)))
    if mark:
        open(mark, "w").close()
    exiting = time.monotonic()
    send("exit")
    box = until("dialog")
    send("answer", box[1], 1)
    while (m := message()) is not None:
        if m[0] == "dialog":
            send("answer", m[1], 0)
        if m[0] == "end":
            round_trips.sort()
            # A game may end with no click at all.
            median, most = (1000 * round_trips[len(round_trips) // 2], 1000 * round_trips[-1]) \
                if round_trips else (0, 0)
            print(f"times: start {start:.3f} s, clicks {len(round_trips)} median "
                  f"{median:.3f} ms most {most:.3f} ms, end {time.monotonic() - exiting:.3f} s")
            print(f"end {m[1]}")
            # Until the instance closes its side, as it ends: with it goes its hold on the
            # account, which a next game of this account at once would find still taken.
            connection.settimeout(5)
            try:
                while connection.recv(65536):
                    pass
            except OSError:
                pass
            sys.exit(0 if m[1] == 0 else 1)
    print("the service closed before the end")
    sys.exit(1)
