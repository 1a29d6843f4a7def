#!/usr/bin/env python3
"""A lobby server for the connection tests, written apart from the C++ client
with Python's socket and struct:

  lobby_server.py DIR

listens on 127.0.0.1 (and the whole 127/8 block), writes its port to DIR/port
and its pid to DIR/pid. Each connection first sends a frame of type 0xFFF0
whose payload names the behaviour for the rest of it:

  echo     every later frame comes back as it was sent, all in one send
  split    every later frame comes back one byte per send
  length3, length65541
           a header with that length word, then a valid frame
  silent   reads and never answers
  peer     answers each frame with type 1 and the client's address text
  close    answers the first frame with itself, then closes

A connection that starts with "GET " is an HTTP request instead: "GET /length"
is answered with a Content-Length and the connection stays open; "GET /close"
without one, and the connection closes after the body.
"""
import os
import socket
import struct
import sys
import threading
import time


def frame(kind, payload):
    return struct.pack("<IHH", len(payload) + 4, kind, 0) + payload


def read_exact(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(conn):
    head = read_exact(conn, 8)
    if head is None:
        return None
    length, kind, _ = struct.unpack("<IHH", head)
    if length < 4 or length > 65540:
        return None
    payload = read_exact(conn, length - 4)
    if payload is None:
        return None
    return kind, payload


def serve_http(conn):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = conn.recv(4096)
        if not chunk:
            return
        request += chunk
    body = b"<root>answer</root>"
    if request.startswith(b"GET /length"):
        conn.sendall(b"HTTP/1.1 200 OK\r\nCONTENT-length: %d\r\n\r\n" % len(body) + body)
        # Stays open: the client must stop on the length alone.
        conn.recv(1)
    else:
        conn.sendall(b"HTTP/1.1 404 Not Found\r\n\r\n" + body)


def serve(conn, address):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    with conn:
        start = conn.recv(4, socket.MSG_PEEK | socket.MSG_WAITALL)
        if start == b"GET ":
            serve_http(conn)
            return
        first = read_frame(conn)
        if first is None or first[0] != 0xFFF0:
            return
        mode = first[1].decode()
        if mode.startswith("length"):
            conn.sendall(struct.pack("<IHH", int(mode[6:]), 24, 0) + frame(24, b"after"))
        while True:
            got = read_frame(conn)
            if got is None:
                return
            kind, payload = got
            if mode == "echo":
                conn.sendall(frame(kind, payload))
            elif mode == "split":
                for byte in frame(kind, payload):
                    conn.sendall(bytes([byte]))
                    time.sleep(0.001)
            elif mode == "peer":
                conn.sendall(frame(1, address[0].encode()))
            elif mode == "close":
                conn.sendall(frame(kind, payload))
                return


def main():
    directory = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", 0))
    listener.listen(64)
    with open(os.path.join(directory, "pid"), "w") as out:
        out.write(str(os.getpid()))
    with open(os.path.join(directory, "port.tmp"), "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.replace(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
    while True:
        conn, address = listener.accept()
        threading.Thread(target=serve, args=(conn, address), daemon=True).start()


if __name__ == "__main__":
    main()
