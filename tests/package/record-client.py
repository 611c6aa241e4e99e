#!/usr/bin/python3
"""Sends one request to the record service as the game does (its side shut down after
the request) and prints the answer. Usage: record-client.py SOCKET REQUEST"""
import socket
import sys

connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.settimeout(20)
connection.connect(sys.argv[1])
connection.sendall(sys.argv[2].encode())
connection.shutdown(socket.SHUT_WR)
answer = b""
while chunk := connection.recv(4096):
    answer += chunk
sys.stdout.write(answer.decode(errors="replace"))
