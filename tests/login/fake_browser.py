#!/usr/bin/env python3
"""A browser process that misbehaves, for test_browser_process.

Started by the program in place of limu-browser with its local server's name. A process of its
own (a fork, so another process id) connects first and reports to $LIMU_FAKE_BROWSER_REPORT
whether the program dropped it; then this process, the one the program started, connects,
waits for the program's first bytes and answers with a record that is no record. The program
must end it.
"""
import os
import socket
import struct
import sys
import time


def connect(name):
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.connect(name)
    peer.settimeout(20)
    return peer


def main():
    name, report = sys.argv[1], os.environ["LIMU_FAKE_BROWSER_REPORT"]
    child = os.fork()
    if child == 0:
        other = connect(name)
        try:
            answer = "dropped" if other.recv(1) == b"" else "kept"
        except OSError:
            answer = "kept"
        with open(report, "w", encoding="utf-8") as out:
            out.write(answer)
        os._exit(0)
    os.waitpid(child, 0)
    own = connect(name)
    own.recv(65536)
    own.sendall(struct.pack(">I", 3) + b"xyz")
    time.sleep(20)  # until the program ends this process


main()
