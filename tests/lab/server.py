#!/usr/bin/env python3
"""The lab's record against a real PostgreSQL 15, started here as the calling (plain) user
in a temporary folder, on a Unix socket there and on a free port of 127.0.0.1, and stopped
by its PID. Each computer is a record directory of its own with its own settings file, its
games' records put in its outbox as a game's end puts them (lab_offer), and delivered by the
real memoria-lab-sync.

  server.py --sync memoria-lab-sync --offer lab_offer --sql memoria-lab.sql
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PG = "/usr/lib/postgresql/15/bin"
PASSWORD = "una password'; DROP TABLE x; --"

failures = []


def check(condition, what):
    if condition:
        print(f"ok: {what}")
    else:
        print(f"FAILED: {what}")
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """A PostgreSQL 15 cluster of the test's own."""

    def __init__(self, root):
        self.root = root
        self.data = os.path.join(root, "data")
        self.sockets = os.path.join(root, "run")
        os.mkdir(self.sockets)
        self.port = free_port()
        self.pid = None
        subprocess.run([f"{PG}/initdb", "-D", self.data, "-U", "admin", "--auth-local=trust",
                        "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"listen_addresses = '127.0.0.1'\nport = {self.port}\n"
                       f"unix_socket_directories = '{self.sockets}'\nfsync = off\n"
                       "max_connections = 60\n")

    def enable_ssl(self, cert, key):
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"ssl = on\nssl_cert_file = '{cert}'\nssl_key_file = '{key}'\n")

    def start(self):
        subprocess.run([f"{PG}/pg_ctl", "-D", self.data, "-l", os.path.join(self.root, "log"),
                        "-w", "start"], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.data, "postmaster.pid")) as f:
            self.pid = int(f.readline())

    def stop(self):
        if self.pid is None:
            return
        os.kill(self.pid, signal.SIGINT)  # a fast shutdown
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                os.kill(self.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        self.pid = None

    def sql(self, command, user="admin", db="memoria", ok=True):
        done = subprocess.run([f"{PG}/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                               "-h", self.sockets, "-p", str(self.port), "-U", user, "-d", db,
                               "-c", command], capture_output=True, text=True)
        if ok and done.returncode != 0:
            raise RuntimeError(f"{command}: {done.stderr}")
        return done

    def rows(self, query):
        return [line.split("|") for line in self.sql(query).stdout.splitlines() if line]


class Computer:
    def __init__(self, root, number, server, tool, **settings):
        self.dir = os.path.join(root, f"computer-{number}")
        os.mkdir(self.dir)
        self.settings = os.path.join(self.dir, "laboratorio.conf")
        self.tool = tool
        values = {"host": "127.0.0.1", "port": server.port, "dbname": "memoria",
                  "user": "aula", "password": PASSWORD, "sslmode": "disable"}
        values.update(settings)
        self.write_settings("".join(f"{k} = {v}\n" for k, v in values.items() if v is not None))

    def write_settings(self, text):
        with open(self.settings, "w") as f:
            f.write("# the lab's server\n" + text)
        os.chmod(self.settings, 0o600)

    def offer(self, score, name, clicks=None, times=()):
        clicks = clicks if clicks is not None else score * 14
        done = subprocess.run([self.tool.offer, self.dir, str(score), str(clicks), name,
                               *times], check=True, capture_output=True, text=True)
        return done.stdout.strip()

    def sync(self):
        return subprocess.Popen([self.tool.sync, "--settings", self.settings, "--directory",
                                 self.dir], stderr=subprocess.PIPE, text=True)

    def run_sync(self):
        process = self.sync()
        _, err = process.communicate(timeout=60)
        check(process.returncode == 0, f"{self.dir}: the sync ends with 0 ({err.strip()})")
        return err

    def outbox(self):
        path = os.path.join(self.dir, "lab", "outbox")
        return sorted(os.listdir(path)) if os.path.isdir(path) else []

    def shown(self):
        try:
            with open(os.path.join(self.dir, "lab", "record"), "rb") as f:
                score, holder = f.read().decode().split("\n")[:2]
            return score, holder
        except FileNotFoundError:
            return None


class DropAfterCommit:
    """A proxy that passes the client's bytes on and, once the server answers a query
    (which it does only after the commit), closes both ends instead of passing it back:
    the answer is lost after the commit."""

    SYNC = b"S\x00\x00\x00\x04"

    def __init__(self, port):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen()
        self.port = self.listener.getsockname()[1]
        self.target = port
        self.dropped = 0
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.relay, args=(client,), daemon=True).start()

    def relay(self, client):
        server = socket.create_connection(("127.0.0.1", self.target))
        queried = threading.Event()

        def upstream():
            try:
                while data := client.recv(65536):
                    server.sendall(data)
                    if self.SYNC in data:
                        queried.set()
            except OSError:
                pass

        threading.Thread(target=upstream, daemon=True).start()
        try:
            while data := server.recv(65536):
                if queried.is_set():
                    self.dropped += 1
                    break
                client.sendall(data)
        except OSError:
            pass
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def close(self):
        self.listener.close()


def settle(computers):
    """Every computer syncs once more, so each shows the lab's record as it stands."""
    for c in computers:
        c.run_sync()


def test_concurrent(root, server, tool):
    """25 computers save at once, four games each: every record arrives once, the highest
    is the lab's, and the kept ones rise in the server's order."""
    computers = [Computer(root, i, server, tool) for i in range(25)]
    # Every score from 3 to 102 once, spread so that each computer has low and high ones.
    scores = [(k * 37) % 100 + 3 for k in range(100)]
    ids = {}
    for k, score in enumerate(scores):
        ids[computers[k % 25].offer(score, f"giocatore {k}")] = score
    start = time.monotonic()
    processes = [c.sync() for c in computers]
    errors = [p.communicate(timeout=60)[1] for p in processes]
    elapsed = time.monotonic() - start
    print(f"figure: 25 computers, 100 records, delivered in {elapsed:.2f} s")
    check(all(p.returncode == 0 for p in processes) and not any(errors),
          f"25 syncs at once end quietly {[e for e in errors if e]}")
    check(elapsed < 5, "25 computers saving in the same second are all delivered within 5 s")
    check(all(not c.outbox() for c in computers), "every outbox is empty")
    rows = server.rows("SELECT delivery, score, kept FROM memoria_lab.deliveries ORDER BY arrival")
    check(sorted(r[0].replace("-", "") for r in rows) == sorted(ids),
          "every record reached the server, once")
    kept = [int(r[1]) for r in rows if r[2] == "t"]
    check(kept == sorted(set(kept)) and kept[-1] == 102,
          f"kept records rise and end at the highest ({kept})")
    settle(computers)
    check({c.shown() for c in computers} == {("102", f"giocatore {scores.index(102)}")},
          "every computer shows the lab's highest record")
    return computers


def test_tie_and_annul(server, computers):
    """A tie keeps the earlier by the server's order; an annulled record gives the one
    before it back to every computer."""
    a, b, c = computers[:3]
    a.offer(200, "primo")
    a.run_sync()
    b.offer(200, "pari dopo")
    b.run_sync()
    check(b.shown() == ("200", "primo"), "a tie keeps the one the server had first")
    check(server.rows("SELECT kept FROM memoria_lab.deliveries WHERE name = 'pari dopo'")
          == [["f"]], "a tie is no record")
    c.offer(201, "imbroglione")
    c.run_sync()
    check(c.shown() == ("201", "imbroglione"), "a higher record is the lab's")
    server.sql("UPDATE memoria_lab.deliveries SET annulled = true WHERE name = 'imbroglione'")
    settle(computers)
    check({x.shown() for x in computers} == {("200", "primo")},
          "after the annulment every computer shows the record before it")


def test_rights(server):
    """The computers' role calls the two functions and can do nothing else."""
    ok = server.sql("SELECT score FROM memoria_lab.lab_record()", user="aula", ok=False)
    check(ok.returncode == 0 and ok.stdout.strip() == "200", "the computers read the lab's record")
    for statement in ["SELECT * FROM memoria_lab.deliveries",
                      "SELECT * FROM memoria_lab.history",
                      "UPDATE memoria_lab.deliveries SET annulled = false",
                      "DELETE FROM memoria_lab.deliveries",
                      "INSERT INTO memoria_lab.deliveries (delivery, computer, account, name, "
                      "score, clicks, board_times, kept) VALUES (gen_random_uuid(), 'x', 'x', "
                      "'x', 32767, 0, '{}', true)"]:
        done = server.sql(statement, user="aula", ok=False)
        check(done.returncode != 0 and "permission denied" in done.stderr,
              f"the computers' role is refused: {statement[:40]}")


def test_lock(root, server, tool):
    """A delivery made while another one's transaction is still open waits for it and is
    compared with its record: two computers saving at once never both keep theirs."""
    held = subprocess.Popen([f"{PG}/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                             "-h", server.sockets, "-p", str(server.port), "-U", "aula",
                             "-d", "memoria"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True)
    held.stdin.write("BEGIN;\nSELECT score FROM memoria_lab.deliver(gen_random_uuid(), 'pc', "
                     "'u', 'in corso', 301, 1, '{}', now());\n")
    held.stdin.flush()
    check(held.stdout.readline().strip() == "301", "the first delivery is made, not committed")
    other = Computer(root, "meanwhile", server, tool)
    other.offer(300, "nel frattempo")
    waiting = other.sync()
    time.sleep(1)
    check(waiting.poll() is None, "the second delivery waits for the first one's transaction")
    held.stdin.write("COMMIT;\n")
    held.stdin.close()
    held.wait(timeout=30)
    waiting.communicate(timeout=30)
    check(server.rows("SELECT kept FROM memoria_lab.deliveries WHERE name = 'nel frattempo'")
          == [["f"]], "the lower one, delivered meanwhile, is no record")
    check(other.shown() == ("301", "in corso"), "the lab's record is the higher one")


def test_hostile_names(root, server, tool):
    """Names with every hostile character a saved name keeps reach the server and come back
    exact (bidirectional and zero-width controls never reach an outbox: the game takes them
    out, as from the computer's own files)."""
    names = ["'; DROP TABLE memoria_lab.deliveries; --", "Robert\\'); --\\\\", "\"doppio\"",
             "\u05e9\u05dc\u05d5\u05dd abc \u0639\u0631\u0628\u064a", "e\u0301 n\u0303 \u0131\u0307",
             "\U0001f600 \U0001d11e \U00020000", "à" * 255, "$1 $$ %s {x} :y"]
    computer = Computer(root, "hostile", server, tool)
    for score, name in enumerate(names, start=1000):
        computer.offer(score, name)
        computer.run_sync()
        check(computer.shown() == (str(score), name), f"the name comes back exact: {name[:20]!r}")
    hexes = server.rows("SELECT encode(convert_to(name, 'UTF8'), 'hex') FROM "
                        "memoria_lab.deliveries WHERE score >= 1000 ORDER BY score")
    check([h[0] for h in hexes] == [n.encode().hex() for n in names],
          "the server holds every name's bytes")
    check(server.rows("SELECT count(*) FROM memoria_lab.deliveries")[0][0] != "0",
          "the table is still there")


def test_outage(root, server, tool):
    """The server stops during games and starts again: the records wait in the outboxes,
    the journal says it once, and each is delivered once."""
    computers = [Computer(root, f"outage-{i}", server, tool) for i in range(3)]
    settle(computers)
    server.stop()
    ids = [c.offer(2000 + i, f"durante {i}") for i, c in enumerate(computers)]
    first = [c.run_sync() for c in computers]
    check(all(e.count("<4>") == 1 and "non risponde" in e for e in first),
          "each computer warns once when the server is away")
    more = computers[0].offer(1990, "ancora")
    again = [c.run_sync() for c in computers]
    check(not any(again), f"no second warning in the same outage {again}")
    check([len(c.outbox()) for c in computers] == [2, 1, 1], "the records wait in the outbox")
    server.start()
    back = [c.run_sync() for c in computers]
    check(all(e.startswith("<5>") and "risponde di nuovo" in e for e in back),
          "each computer says once that the server is back")
    check(all(not c.outbox() for c in computers), "every outbox delivered")
    got = server.rows("SELECT replace(delivery::text, '-', ''), count(*) FROM "
                      "memoria_lab.deliveries GROUP BY delivery")
    delivered = {d: n for d, n in got}
    check(all(delivered.get(i) == "1" for i in ids + [more]), "each record arrived once")


def test_lost_answer(root, server, tool):
    """The answer is lost after the server committed: the record stays in the outbox, and
    its next delivery does not count it twice."""
    proxy = DropAfterCommit(server.port)
    computer = Computer(root, "lost", server, tool, port=proxy.port)
    settle([computer])
    delivery = computer.offer(3000, "risposta persa")
    computer.run_sync()
    check(proxy.dropped >= 1, "the proxy dropped an answer")
    count = f"SELECT count(*) FROM memoria_lab.deliveries WHERE delivery = '{delivery}'"
    check(server.rows(count) == [["1"]], "the server committed the record")
    check(computer.outbox() == [delivery], "the record stays in the outbox")
    proxy.close()
    computer.write_settings(f"host = 127.0.0.1\nport = {server.port}\ndbname = memoria\n"
                            f"user = aula\npassword = {PASSWORD}\nsslmode = disable\n")
    computer.run_sync()
    check(not computer.outbox(), "the retry empties the outbox")
    check(server.rows(count) == [["1"]], "the retried record counts once")
    check(computer.shown() == ("3000", "risposta persa"), "the retry brings the lab's record")


def test_refused(root, server, tool):
    """A record the server refuses for its own data is set aside with a warning, and the
    records after it are still delivered."""
    computer = Computer(root, "refused", server, tool)
    refused = computer.offer(4500, "x" * 300)  # longer than any name the prompt gives
    computer.offer(4000, "dopo")
    err = computer.run_sync()
    check("<4>" in err and "rifiuta il record " + refused in err, f"one warning ({err.strip()})")
    check(computer.outbox() == [refused + ".broken"], "the refused record is set aside")
    check(computer.shown() == ("4000", "dopo"), "the record after it is delivered")
    check(not computer.run_sync(), "the one set aside is not tried again")


def test_settings(root, server, tool):
    """A wrong password keeps every record; a broken file turns the lab off with one
    warning; no file turns it off quietly; no line ever shows the password."""
    computer = Computer(root, "settings", server, tool, password="sbagliata")
    computer.offer(5000, "password sbagliata")
    err = computer.run_sync() + computer.run_sync()
    check(err.count("<4>") == 1 and "password authentication failed" in err,
          f"a wrong password is one warning ({err.strip()})")
    check(computer.outbox() and computer.shown() == ("", ""),
          "the record waits; the lab shows no record yet")
    computer.write_settings(f"host = 127.0.0.1\npassword = {PASSWORD}\nparola segreta\n")
    err = computer.run_sync() + computer.run_sync()
    check(err.count("<4>") == 1 and "riga 4" in err, f"a broken file is one warning ({err})")
    check(computer.shown() is None and len(computer.outbox()) == 1,
          "a broken file turns the lab off, and the record stays")
    check("segreta" not in err and "DROP" not in err, "the warning shows no value of the file")
    os.chmod(computer.settings, 0o644)
    computer.write_settings(f"host = 127.0.0.1\nport = {server.port}\ndbname = memoria\n"
                            f"user = aula\npassword = {PASSWORD}\nsslmode = disable\n")
    os.chmod(computer.settings, 0o644)
    err = computer.run_sync()
    check("tutti gli utenti" in err and computer.shown() is None,
          "a password that every user can read turns the lab off")
    os.chmod(computer.settings, 0o600)
    computer.run_sync()
    check(not computer.outbox() and computer.shown() == ("5000", "password sbagliata"),
          "mended, the waiting record is delivered")
    os.remove(computer.settings)
    err = computer.run_sync()
    check(not err and computer.shown() is None, "no settings file: off, quietly")


def make_certificates(root):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)
    for ca in ("ca", "other-ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-subj", f"/CN=Memoria test {ca}", "-keyout", f"{root}/{ca}.key",
                "-out", f"{root}/{ca}.crt")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
            "-keyout", f"{root}/server.key", "-out", f"{root}/server.csr")
    with open(f"{root}/san", "w") as f:
        f.write("subjectAltName = DNS:localhost\n")
    openssl("x509", "-req", "-in", f"{root}/server.csr", "-CA", f"{root}/ca.crt",
            "-CAkey", f"{root}/ca.key", "-CAcreateserial", "-days", "2",
            "-extfile", f"{root}/san", "-out", f"{root}/server.crt")
    os.chmod(f"{root}/server.key", 0o600)


def test_verify_full(root, server, tool):
    """sslmode=verify-full with the school's own certificate authority; a server that
    shows a certificate of another authority gets nothing."""
    good = Computer(root, "tls", server, tool, host="localhost", sslmode="verify-full",
                    sslrootcert=f"{root}/ca.crt")
    good.offer(6000, "cifrato")
    err = good.run_sync()
    check(not err and good.shown() == ("6000", "cifrato"), f"verify-full delivers ({err})")
    bad = Computer(root, "tls-other", server, tool, host="localhost", sslmode="verify-full",
                   sslrootcert=f"{root}/other-ca.crt")
    bad.offer(7000, "non fidato")
    err = bad.run_sync()
    check("certificate verify failed" in err and len(bad.outbox()) == 1,
          f"a certificate of another authority is refused ({err.strip()})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sync", required=True)
    parser.add_argument("--offer", required=True)
    parser.add_argument("--sql", required=True)
    tool = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="lab-") as root:
        server = Server(root)
        make_certificates(root)
        server.enable_ssl(f"{root}/server.crt", f"{root}/server.key")
        try:
            server.start()
            server.sql("SELECT 1", db="postgres")
            subprocess.run([f"{PG}/createdb", "-h", server.sockets, "-p", str(server.port),
                            "-U", "admin", "memoria"], check=True)
            subprocess.run([f"{PG}/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h",
                            server.sockets, "-p", str(server.port), "-U", "admin", "-d",
                            "memoria", "-f", tool.sql], check=True)
            escaped = PASSWORD.replace("'", "''")
            server.sql(f"CREATE ROLE aula LOGIN PASSWORD '{escaped}' IN ROLE memoria_computers")
            computers = test_concurrent(root, server, tool)
            test_tie_and_annul(server, computers)
            test_rights(server)
            test_lock(root, server, tool)
            test_hostile_names(root, server, tool)
            test_outage(root, server, tool)
            test_lost_answer(root, server, tool)
            test_refused(root, server, tool)
            test_settings(root, server, tool)
            test_verify_full(root, server, tool)
        finally:
            server.stop()
    if failures:
        print(f"{len(failures)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
