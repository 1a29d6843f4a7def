#!/usr/bin/env python3
"""The UDP peer the LAN tests exchange datagrams with: Python's own socket
module on 127.0.0.1, so the program's UDP socket meets an implementation it
shares no code with.

  lan_python_peer.py DIR      binds 127.0.0.1:0, writes DIR/port and DIR/pid

A session starts with "hello PORT" from the test, PORT being what the test's
socket says its local port is; the peer checks that the datagram came from
127.0.0.1:PORT. Then the test sends one datagram of each size in SIZES with
bytes (j * 31 + k * 7 + 1) mod 256 (k the datagram's number, j the byte's);
the peer checks size, bytes and sender and answers from its own socket with
bytes (j * 17 + k * 13 + 90) mod 256 of the same size, or with a line starting
"error: " saying what was wrong. "quit" ends the peer; so does a quiet minute.
"""
import os
import socket
import sys

SIZES = [0, 1, 2, 7, 255, 256, 512, 1023, 1024, 1400, 1472, 2000, 2047, 2048]


def outbound(k, size):
    return bytes((j * 31 + k * 7 + 1) % 256 for j in range(size))


def inbound(k, size):
    return bytes((j * 17 + k * 13 + 90) % 256 for j in range(size))


def write_atomically(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def bind_peer(folder):
    """A UDP socket on 127.0.0.1 with a minute's receive time-out; its port and
    this process's id are written to FOLDER/port and FOLDER/pid."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(60)
    write_atomically(os.path.join(folder, "pid"), str(os.getpid()))
    write_atomically(os.path.join(folder, "port"), str(sock.getsockname()[1]))
    return sock


def main():
    sock = bind_peer(sys.argv[1])
    client = None
    k = 0
    while True:
        try:
            data, sender = sock.recvfrom(65536)
        except socket.timeout:
            print("peer: no datagram for a minute, ending", flush=True)
            return 0
        if data == b"quit":
            return 0
        if data.startswith(b"hello "):
            claimed = int(data[6:].decode("ascii"))
            client = ("127.0.0.1", claimed)
            k = 0
            reply = b"ok" if sender == client else f"error: hello from {sender}, said port {claimed}".encode()
            print(f"peer: hello from {sender}", flush=True)
            sock.sendto(reply, sender)
            continue
        if sender != client:
            sock.sendto(f"error: datagram from {sender}, session is {client}".encode(), sender)
            continue
        if k >= len(SIZES):
            sock.sendto(b"error: more datagrams than sizes", sender)
            continue
        expected = outbound(k, SIZES[k])
        if data != expected:
            first = next((i for i in range(min(len(data), len(expected))) if data[i] != expected[i]), None)
            sock.sendto(f"error: datagram {k} has {len(data)} bytes, wanted {SIZES[k]}; "
                        f"first difference at {first}".encode(), sender)
        else:
            sock.sendto(inbound(k, SIZES[k]), sender)
        print(f"peer: datagram {k} of {len(data)} bytes", flush=True)
        k += 1


if __name__ == "__main__":
    sys.exit(main())
