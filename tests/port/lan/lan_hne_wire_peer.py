#!/usr/bin/env python3
"""A console game client of the game-data engine on the console game's wire,
written apart from the C++ code from the message layouts: it joins a host's
rt game, takes part in the engine's start handshake with the engine's
system messages, and then sends the host long game messages as
PacketFragments (in reverse order, one repeated), a ClientUpdate and a game
message in one payload, two malformed PacketFragments and a last game
message.

  lan_hne_wire_peer.py DIR     binds 127.0.0.1:0, writes DIR/port and DIR/pid

Control datagrams on that socket:
  "ctl hnewire PORT"  join the host at 127.0.0.1:PORT and run the exchange;
                      the peer answers the host's pings, collects the
                      host's own long message (class 2, id 4) and stays in
                      the game until "ctl quit"
  "ctl status"        answered with "status " and the results so far
  "ctl quit"          ends the peer
A session that does not finish in 60 s is abandoned and reported.
"""
import random
import socket
import struct
import sys

from lan_peer_fixture import open_peer_socket
from rt_lan_python_peer import DATA, MAGIC, RELIABLE, Connection, host_payloads, now_ms, parse

PIECE = 490
SYSTEM_SIZES = {0: 16, 1: 8, 5: 1, 9: 8, 10: 2, 11: 2, 12: 4, 13: 2, 15: 36, 16: 72, 18: 1, 19: 4,
                20: 8, 21: 4, 22: 16, 23: 4, 24: 28}


def long_body(n):
    return bytes(ord("a") + i % 26 for i in range(n))


def fragment(category, ident, whole, index, count, sequence, offset=None, length=None):
    """One PacketFragment message: the head, then the piece."""
    offset = PIECE * index if offset is None else offset
    piece = whole[PIECE * index:PIECE * index + PIECE]
    length = len(piece) if length is None else length
    return (bytes([0, 2, category, ident]) + struct.pack("<HHHB3xII", length, count, index,
                                                         sequence, len(whole), offset) + piece)


def messages(payload):
    """The engine messages of a payload from the host: (class, type, body)."""
    out, pos = [], 0
    while len(payload) - pos >= 2:
        category, kind = payload[pos], payload[pos + 1]
        body = payload[pos + 2:]
        if category == 0 and kind == 2 and len(body) >= 20:
            n = 20 + struct.unpack_from("<H", body, 2)[0]
        elif category == 0 and kind in SYSTEM_SIZES:
            n = SYSTEM_SIZES[kind]
        else:
            n = len(body)  # a game message: the rest of the payload
        out.append((category, kind, body[:n]))
        pos += 2 + n
    return out


def run_client(host_port, results):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.005)
    link = Connection(sock, ("127.0.0.1", host_port), random.randint(1, 0xFFFFFFFF))
    link.connect_sequence = link.reliable(DATA | RELIABLE)
    deadline = now_ms() + 60000
    index = None
    joined = asked = sent_ready = sent_exchange = False
    order = 0
    assemblies = {}
    seen = []
    long_ok = False

    def engine(message):
        link.send_data(message, True)

    while now_ms() < deadline:
        delivered = host_payloads(sock, link)
        if delivered is None:
            results.append("reset by the host")
            break
        index = link.index
        for _, payload in delivered:
            for category, kind, body in messages(payload):
                if category == 0:
                    seen.append(kind)
                if category == 0 and kind == 1 and len(body) == 8 and body[5]:
                    engine(bytes([0, 1]) + body[:4] + bytes([body[4], 0, 0, 0]))
                elif category == 0 and kind == 23 and len(body) == 4:
                    order = struct.unpack_from("<I", body)[0]
                elif category == 0 and kind == 9 and not sent_ready:
                    # Started: this client's full status, state 4.
                    engine(bytes([0, 22, 4, index, 0, 0]) + struct.pack("<III", 0, order, 0))
                    sent_ready = True
                elif category == 0 and kind == 2:
                    length, count, number, sequence, total, offset = struct.unpack_from(
                        "<HHHB3xII", body, 2)
                    key = (body[0], body[1], sequence, total)
                    got = assemblies.setdefault(key, [bytearray(total), set()])
                    got[0][offset:offset + length] = body[20:20 + length]
                    got[1].add(number)
                    if len(got[1]) == count and key[:2] == (2, 4):
                        long_ok = bytes(got[0]) == long_body(total)
                        results.append(f"long {total} {'ok' if long_ok else 'differs'}")
        link.service()
        if index is not None and link.connect_acked and not joined:
            link.send_data(MAGIC, True)  # join complete
            link.send_data(MAGIC + b"\x01\0\0\0", True)  # broadcast flag
            joined = True
        if joined and not asked:
            # This client's status with its limits: 10 handles, no streams.
            engine(bytes([0, 21, 3, index, 10, 0]))
            asked = True
        if sent_ready and 15 in seen and not sent_exchange:
            whole = long_body(2000)
            for number in (4, 3, 3, 2, 1, 0):
                engine(fragment(2, 1, whole, number, 5, 7))
            update = bytes([index]) + bytes(7) + struct.pack("<5H", 1, 2, 3, 4, 5) + bytes(4)
            update += b"pywire".ljust(14, b"\0")
            engine(bytes([0, 15]) + update + bytes([2, 2]) + b"hi")
            short = long_body(1000)
            engine(fragment(2, 1, short, 1, 3, 8, offset=600))   # past its total
            bad = bytearray(fragment(2, 1, short, 1, 3, 9))
            bad[8] = 3                                             # index equal to the count
            engine(bytes(bad))
            engine(bytes([2, 3]) + b"ok")
            sent_exchange = True
        if sent_exchange and long_ok and not link.pending:
            break
    results.append(f"hnewire index {index} order {order} "
                   f"{'ok' if sent_exchange and long_ok else 'incomplete'} seen {sorted(set(seen))}")
    return link


def main():
    folder = sys.argv[1]
    sock = open_peer_socket(folder)
    results = []
    link = None
    quiet_since = now_ms()
    while now_ms() - quiet_since < 60000:
        try:
            datagram, sender = sock.recvfrom(4096)
        except socket.timeout:
            datagram = None
        if link is not None:
            try:
                while True:
                    data, _ = link.sock.recvfrom(4096)
                    frame = parse(data)
                    if frame is not None:
                        link.receive(frame)
            except socket.timeout:
                pass
            link.service()
        if datagram is None:
            continue
        quiet_since = now_ms()
        if datagram.startswith(b"ctl "):
            words = datagram.decode().split()
            if words[1] == "quit":
                return 0
            if words[1] == "status":
                sock.sendto(("status " + "; ".join(results)).encode(), sender)
            elif words[1] == "hnewire":
                link = run_client(int(words[2]), results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
