#!/usr/bin/env python3
"""A peer of the port's LAN game transport written apart from the C++ code,
for the transport's interoperability test.

  lan_transport_peer.py DIR     binds 127.0.0.1:0, writes DIR/port and DIR/pid

On that socket it is a host: a joiner is accepted as peer 1 (host name
"pyhost", session id 0x1234, first reliable sequence 500), and every payload
it sends to the host comes back as "echo:" + payload, reliable when it came
reliable. The socket also takes plain control datagrams:
  "ctl join PORT DATA"  join the host at 127.0.0.1:PORT from a new socket as
                        "pyjoin" (first reliable sequence 7; join data
                        "QKMR\\x01python" when DATA is 1), send "pr0".."pr9"
                        reliable and "pu0".."pu9" unreliable, wait for "hr0"..
                        "hr9" reliable in order and "hu0".."hu9", then leave
  "ctl status"          answered with "status " and the results so far
  "ctl quit"            ends the peer
Everything is bounded: a session that does not finish in 10 s is abandoned
and reported.
"""
import os
import socket
import struct
import sys
import time

from lan_peer_fixture import open_peer_socket

HEADER = struct.Struct("<BBHHBBIII")
RELIABLE, KEEPALIVE, DATA = 0x04, 0x20, 0x40


def now_ms():
    return int(time.monotonic() * 1000)


def text_field(value, width=16):
    data = value.encode()[: width - 1]
    return data + b"\0" * (width - len(data))


def read_text(data):
    return data.split(b"\0", 1)[0].decode("latin-1")


def parse_frame(datagram):
    if not 20 <= len(datagram) <= 1200:
        return None
    flags, kind, length, target, source, zero, seq, ack, bits = HEADER.unpack_from(datagram)
    if not 1 <= kind <= 10 or zero != 0 or length != len(datagram) - 20:
        return None
    return dict(flags=flags, kind=kind, target=target, source=source, seq=seq, ack=ack,
                bits=bits, payload=datagram[20:])


def signed(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


class Link:
    """One reliable link: what we expect and hold, what we sent and await."""

    def __init__(self, sock, address, expected, next_reliable):
        self.sock, self.address = sock, address
        self.expected, self.next_reliable = expected, next_reliable
        self.held, self.pending = {}, {}
        self.ack_pending, self.last_send, self.last_receive = False, now_ms(), now_ms()
        self.data_counter = 1
        self.last_unreliable = None

    def ack_fields(self):
        bits = 0
        for s in self.held:
            k = (s - self.expected) & 0xFFFFFFFF
            if k < 32:
                bits |= 1 << k
        return (self.expected - 1) & 0xFFFFFFFF, bits

    def send(self, flags, kind, target, source, seq, payload):
        ack, bits = self.ack_fields()
        self.sock.sendto(HEADER.pack(flags, kind, len(payload), target, source, 0, seq, ack, bits) + payload,
                         self.address)
        self.last_send, self.ack_pending = now_ms(), False

    def send_reliable(self, kind, target, source, payload, class_bits=1):
        seq = self.next_reliable
        self.next_reliable = (self.next_reliable + 1) & 0xFFFFFFFF
        flags = (DATA if kind == 5 else 0) | RELIABLE | class_bits
        self.pending[seq] = [flags, kind, target, source, payload, now_ms() + 100]
        self.send(flags, kind, target, source, seq, payload)

    def send_unreliable(self, target, source, payload):
        seq = self.data_counter
        self.data_counter += 1
        self.send(DATA | 1, 5, target, source, seq, payload)

    def take_acks(self, frame):
        for seq in list(self.pending):
            d = signed(seq - frame["ack"])
            if d <= 0 or (d - 1 < 32 and frame["bits"] >> (d - 1) & 1):
                del self.pending[seq]

    def receive(self, frame):
        """In-order reliable frames and fresh unreliable data, as (kind, reliable, payload)."""
        self.last_receive = now_ms()
        self.take_acks(frame)
        out = []
        if frame["flags"] & RELIABLE and frame["kind"] in (5, 6, 7):
            self.ack_pending = True
            ahead = signed(frame["seq"] - self.expected)
            if 0 <= ahead < 1024 and frame["seq"] not in self.held:
                self.held[frame["seq"]] = frame
                while self.expected in self.held:
                    f = self.held.pop(self.expected)
                    self.expected = (self.expected + 1) & 0xFFFFFFFF
                    out.append((f["kind"], True, f["payload"]))
        elif frame["kind"] == 5:
            if self.last_unreliable is None or signed(frame["seq"] - self.last_unreliable) > 0:
                self.last_unreliable = frame["seq"]
                out.append((5, False, frame["payload"]))
        return out

    def service(self, target, source):
        t = now_ms()
        for seq, p in self.pending.items():
            if p[5] <= t:
                flags, kind, tgt, src, payload, _ = p
                self.send(flags, kind, tgt, src, seq, payload)
                p[5] = t + 100
        if self.ack_pending or t - self.last_send >= 500:
            self.send(KEEPALIVE, 4, target, source, 0, b"")


def join_host(host_port, name, join_data=None):
    """Joins the host at 127.0.0.1:HOST_PORT from a new socket (first
    reliable sequence 7); returns (link, index), the index None when no
    accept came within 60 s. The link's deadline is the join's start + 60 s."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.005)
    host = ("127.0.0.1", host_port)
    # The request asks for a challenge; the answer (kind 10) is the
    # challenge, then the request with the join data.
    hello = b"QKVTJOIN" + struct.pack("<HI", 1, 0) + text_field(name) + struct.pack("<I", 7)
    body = hello
    if join_data is not None:
        body += struct.pack("<H", len(join_data)) + join_data
    link = Link(sock, host, 1, 7)
    link.deadline = now_ms() + 60000
    index = None
    answer = None
    last_request = -1000
    while index is None and now_ms() < link.deadline:
        if now_ms() - last_request >= 250:
            kind, payload = (1, hello) if answer is None else (10, answer)
            sock.sendto(HEADER.pack(0, kind, len(payload), 0xFFFE, 0xFF, 0, 0, 0, 0) + payload, host)
            last_request = now_ms()
        try:
            datagram, sender = sock.recvfrom(4096)
        except socket.timeout:
            continue
        frame = parse_frame(datagram)
        if sender != host or frame is None:
            continue
        if frame["kind"] == 9 and len(frame["payload"]) == 16:
            if answer is None or answer[:16] != frame["payload"]:
                answer = frame["payload"] + body
                last_request = -1000
            continue
        if frame["kind"] != 2 or len(frame["payload"]) != 36:
            continue
        idx, _max_peers, _session, _clock, initial = struct.unpack_from("<HHQII", frame["payload"])
        if 1 <= idx <= 3:
            index, link.expected = idx, initial
            link.host_name = read_text(frame["payload"][20:36])
    return link, index


def run_joiner(host_port, with_data, results):
    link, index = join_host(host_port, "pyjoin", b"QKMR\x01python" if with_data else None)
    sock, host, deadline = link.sock, link.address, link.deadline
    if index is None:
        results.append("join: no accept within 60 s")
        return
    for n in range(10):
        link.send_reliable(5, 0xFFFE, index, f"pr{n}".encode())
        link.send_unreliable(0xFFFE, index, f"pu{n}".encode())
    reliable, unreliable = [], []
    want_reliable = [f"hr{n}" for n in range(10)]
    want_unreliable = [f"hu{n}" for n in range(10)]
    while now_ms() < deadline:
        try:
            datagram, sender = sock.recvfrom(4096)
            frame = parse_frame(datagram)
            if sender == host and frame is not None:
                for kind, is_reliable, payload in link.receive(frame):
                    if kind == 5:
                        (reliable if is_reliable else unreliable).append(payload.decode("latin-1"))
        except socket.timeout:
            pass
        link.service(0, index)
        if reliable == want_reliable and unreliable == want_unreliable and not link.pending:
            break
    for _ in range(3):
        link.send(0, 8, 0, index, 0, b"\x01")
    sock.close()
    ok = reliable == want_reliable and unreliable == want_unreliable and not link.pending
    results.append(f"join ok index {index} host {link.host_name}" if ok else
                   f"join failed: reliable {reliable}, unreliable {unreliable}, {len(link.pending)} unacknowledged")


def main():
    folder = sys.argv[1]
    sock = open_peer_socket(folder)
    results = []
    joiner = None  # the link of the joiner of our hosted game
    challenges = {}  # address -> the challenge sent there
    quiet_since = now_ms()
    while now_ms() - quiet_since < 120000:
        try:
            datagram, sender = sock.recvfrom(4096)
        except socket.timeout:
            if joiner is not None:
                joiner.service(1, 0)
                if now_ms() - joiner.last_receive > 5000:
                    results.append("host: the joiner went silent")
                    joiner = None
            continue
        quiet_since = now_ms()
        if datagram.startswith(b"ctl "):
            words = datagram.decode().split()
            if words[1] == "quit":
                return 0
            if words[1] == "status":
                sock.sendto(("status " + "; ".join(results)).encode(), sender)
            elif words[1] == "join":
                run_joiner(int(words[2]), words[3] == "1", results)
            continue
        frame = parse_frame(datagram)
        if frame is None:
            continue
        if joiner is None or sender != joiner.address:
            body = frame["payload"]
            if joiner is not None:
                continue
            # A request is challenged; only the answer to that challenge
            # from the same address joins.
            if frame["kind"] == 1 and body.startswith(b"QKVTJOIN"):
                challenge = challenges.setdefault(sender, os.urandom(16))
                sock.sendto(HEADER.pack(0, 9, 16, 0xFFFE, 0, 0, 0, 0, 0) + challenge, sender)
                continue
            if frame["kind"] != 10 or challenges.get(sender) != body[:16]:
                continue
            del challenges[sender]
            body = body[16:]
            if not body.startswith(b"QKVTJOIN"):
                continue
            if len(body) == 34:
                data = b""
            elif len(body) >= 36 and len(body) == 36 + struct.unpack_from("<H", body, 34)[0]:
                data = body[36:]
            else:
                continue
            initial = struct.unpack_from("<I", body, 30)[0]
            joiner = Link(sock, sender, initial, 500)
            joiner.name, joiner.data = read_text(body[14:30]), data
            accept = struct.pack("<HHQII", 1, 4, 0x1234, now_ms() & 0xFFFFFFFF, 500) + text_field("pyhost")
            joiner.send(0, 2, 1, 0, 0, accept)
            continue
        if frame["kind"] == 8:
            results.append(f"host: {joiner.name} joined with {len(joiner.data)} bytes of join data and left")
            joiner = None
            continue
        for kind, is_reliable, payload in joiner.receive(frame):
            if kind != 5:
                continue
            if is_reliable:
                joiner.send_reliable(5, 1, 0, b"echo:" + payload)
            else:
                joiner.send_unreliable(1, 0, b"echo:" + payload)
    return 0


if __name__ == "__main__":
    sys.exit(main())
