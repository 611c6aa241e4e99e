#!/usr/bin/python3
"""The Python game client speaks the service's protocol: its table of verbs is the wire's,
and every message of the C++ side's corpus encodes to the same bytes and decodes to the
same fields.
Usage: python_client_test.py CORPUS-PROGRAM GAME-CLIENT"""
import importlib.util
import subprocess
import sys

source = importlib.util.spec_from_file_location("game_client", sys.argv[2])
client = importlib.util.module_from_spec(source)
source.loader.exec_module(client)
corpus = subprocess.run([sys.argv[1]], check=True, capture_output=True).stdout.decode()

verbs, failures = {}, []
for line in corpus.splitlines():
    kind, word, *rest = line.split(" ")
    if kind == "verb":
        verbs[word] = rest[0] if rest else ""
        last = word
        continue
    expected = bytes.fromhex(word[1:])
    fields = [bytes.fromhex(f[1:]) if k != "n" else int(f)
              for k, f in zip(verbs[last], rest, strict=True)]
    encoded = client.encode(last, *fields)
    if encoded != expected:
        failures.append(f"{last}: encodes {encoded!r}, the service {expected!r}")
    decoded = client.decode(expected[:-1])
    if decoded != [last] + fields:
        failures.append(f"{last}: {expected!r} decodes to {decoded!r}")
if verbs != client.VERBS:
    failures.append(f"the verbs differ: the wire's {verbs}, the client's {client.VERBS}")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
