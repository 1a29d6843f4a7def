#!/usr/bin/env python3
"""A peer of the console game's LAN wire (rt connections and the rt_p2p mesh)
written apart from the C++ engine, for its interoperability test.

  rt_lan_python_peer.py DIR     binds 127.0.0.1:0, writes DIR/port and DIR/pid

On that socket it hosts a game: a joiner's connect is answered with our own
connect and acknowledged; once our connect is acknowledged the joiner gets its
peer record (slot 1, "you" set) and our broadcast flag 1. Every payload the
joiner sends comes back as "echo:" + payload, reliable when it came reliable.
Plain control datagrams on the same socket:
  "ctl join PORT"  join the game hosted at 127.0.0.1:PORT from a new socket:
                   connect, take the "you" record, report completion, send
                   "pr0".."pr9" reliable and "pu0".."pu9" unreliable, wait for
                   their echoes, then disconnect and wait for the ack
  "ctl status"     answered with "status " and the results so far
  "ctl wirelog"    answered with "wirelog " and every datagram the last joiner
                   sent ("out:" + hex) and received ("in:" + hex), in order
  "ctl quit"       ends the peer
Everything is bounded: a session that does not finish in 15 s is abandoned and
reported; the peer ends after 60 s without datagrams.
"""
import random
import socket
import struct
import sys
import time

from lan_peer_fixture import open_peer_socket

HEADER = struct.Struct("<BBHII")
MAGIC = b"\xab\xcd\xf0\xef"
RELIABLE, SEQUENCED, RESET, DISCONNECT, ACK, DATA = 0x04, 0x02, 0x08, 0x10, 0x20, 0x40


def now_ms():
    return int(time.monotonic() * 1000)


def signed(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def parse(datagram):
    if len(datagram) < 12:
        return None
    flags, channel, length, conn, seq = HEADER.unpack_from(datagram)
    if flags & 0x80 and length:
        return None
    if length != len(datagram) - 12:
        return None
    return dict(flags=flags, channel=channel, conn=conn, seq=seq, payload=datagram[12:])


def peer_record(slot, you, address="", port=0, sender=False):
    def text(value):
        data = value.encode()[:16]
        return data + b"\0" * (16 - len(data))
    return (MAGIC + text(address) + text("") + struct.pack("<HHIBBH", port, 0, slot, int(sender),
                                                           int(you), 0) + b"\0" * 64)


class Connection:
    """One rt connection: our counters, what we sent and await, what we hold."""

    def __init__(self, sock, address, conn_id):
        self.sock, self.address, self.id = sock, address, conn_id
        self.next_reliable = random.randint(1000, 1 << 30)
        self.expected = None        # the next reliable sequence to deliver
        self.held = {}
        self.pending = {}           # (flags, seq) -> [datagram, resend at]
        self.connect_acked = False  # our connect was acknowledged
        self.last_send = self.last_receive = now_ms()
        self.connect_sequence = None
        self.index = None           # a joiner's slot, from its host's peer record

    def raw(self, flags, seq, payload=b""):
        self.sock.sendto(HEADER.pack(flags, 0, len(payload), self.id, seq) + payload, self.address)
        self.last_send = now_ms()

    def reliable(self, flags, payload=b""):
        seq = self.next_reliable
        self.next_reliable = (seq + 1) & 0xFFFFFFFF or 1
        datagram = HEADER.pack(flags, 0, len(payload), self.id, seq) + payload
        self.pending[(flags, seq)] = [datagram, now_ms() + 200]
        self.sock.sendto(datagram, self.address)
        self.last_send = now_ms()
        return seq

    def send_data(self, payload, reliable):
        if reliable:
            self.reliable(DATA | RELIABLE, payload)
        else:
            self.raw(DATA, 0, payload)

    def ack(self, flags, seq):
        self.raw(ACK, 0, struct.pack("<BI", flags, seq))

    def service(self):
        t = now_ms()
        for entry in self.pending.values():
            if entry[1] <= t:
                self.sock.sendto(entry[0], self.address)
                entry[1] = t + 200
        if t - self.last_send > 1000:
            self.raw(0, 0)  # heartbeat

    def receive(self, frame):
        """Returns the payloads now deliverable, as (reliable, bytes)."""
        self.last_receive = now_ms()
        flags, payload = frame["flags"], frame["payload"]
        out = []
        if flags & ACK and len(payload) >= 5:
            acked = struct.unpack_from("<BI", payload)
            self.pending.pop(acked, None)
            if acked == (DATA | RELIABLE, self.connect_sequence):
                self.connect_acked = True
        if flags & DATA and not payload:  # a connect
            if self.expected is None:
                self.expected = (frame["seq"] + 1) & 0xFFFFFFFF
            self.ack(flags, frame["seq"])
            return out
        if flags & DATA and payload:
            if flags & RELIABLE:
                self.ack(flags, frame["seq"])
                ahead = signed(frame["seq"] - self.expected)
                if 0 <= ahead < 1024:
                    self.held.setdefault(frame["seq"], payload)
                while self.expected in self.held:
                    out.append((True, self.held.pop(self.expected)))
                    self.expected = (self.expected + 1) & 0xFFFFFFFF or 1
            else:
                out.append((False, payload))
        if not payload and flags & DISCONNECT:
            self.ack(flags, frame["seq"])
            out.append((None, b"disconnect"))
        return out


def host_payloads(sock, link):
    """What one receive on a joiner's socket brings from its host: None after
    the host's reset, else the application payloads now deliverable, as
    (reliable, bytes). The mesh's own records are taken here: the peer record
    that describes the joiner sets `link.index`."""
    try:
        datagram, sender = sock.recvfrom(4096)
    except socket.timeout:
        return []
    if sender != link.address:
        return []
    frame = parse(datagram)
    if frame is None or frame["conn"] != link.id:
        return []
    if frame["flags"] & RESET:
        return None
    out = []
    for is_reliable, payload in link.receive(frame):
        if not payload.startswith(MAGIC):
            out.append((is_reliable, payload))
        elif len(payload) == 112 and payload[45]:
            link.index = struct.unpack_from("<I", payload, 40)[0]
    return out


class RecordingSocket:
    """A socket that notes every datagram it sends and receives."""

    def __init__(self, sock, log):
        self.sock, self.log = sock, log

    def sendto(self, data, address):
        self.log.append("out:" + data.hex())
        return self.sock.sendto(data, address)

    def recvfrom(self, size):
        data, sender = self.sock.recvfrom(size)
        self.log.append("in:" + data.hex())
        return data, sender

    def settimeout(self, value):
        self.sock.settimeout(value)

    def close(self):
        self.sock.close()


def run_joiner(host_port, results, wire_log):
    wire_log.clear()
    plain = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    plain.bind(("127.0.0.1", 0))
    sock = RecordingSocket(plain, wire_log)
    sock.settimeout(0.005)
    link = Connection(sock, ("127.0.0.1", host_port), random.randint(1, 0xFFFFFFFF))
    link.connect_sequence = link.reliable(DATA | RELIABLE)
    deadline = now_ms() + 60000
    index = None
    sent_data = False
    reliable, unreliable, notes = [], [], []
    want_reliable = [f"echo:pr{n}" for n in range(10)]
    want_unreliable = [f"echo:pu{n}" for n in range(10)]
    while now_ms() < deadline:
        delivered = host_payloads(sock, link)
        if delivered is None:
            notes.append("reset by the host")
            break
        index = link.index
        for is_reliable, payload in delivered:
            if payload[:1] == b"\0":
                continue  # the console wire's middleware messages
            text = payload.decode("latin-1")
            (reliable if is_reliable else unreliable).append(text)
        link.service()
        if index is not None and link.connect_acked and not sent_data:
            link.send_data(MAGIC, True)  # join complete
            link.send_data(MAGIC + b"\x01\0\0\0", True)  # broadcast flag
            for n in range(10):
                link.send_data(f"pr{n}".encode(), True)
                link.send_data(f"pu{n}".encode(), False)
            sent_data = True
        if reliable == want_reliable and sorted(unreliable) == sorted(want_unreliable) \
                and not link.pending:
            break
    ok = reliable == want_reliable and sorted(unreliable) == sorted(want_unreliable)
    if ok:
        link.reliable(DISCONNECT | RELIABLE)
        end = now_ms() + 30000
        while link.pending and now_ms() < end:
            try:
                datagram, sender = sock.recvfrom(4096)
                frame = parse(datagram)
                if frame is not None and sender == link.address:
                    link.receive(frame)
            except socket.timeout:
                pass
            link.service()
        ok = not link.pending
    sock.close()
    results.append(f"join ok index {index}" if ok else
                   f"join failed: index {index}, reliable {reliable}, unreliable {unreliable}, "
                   f"{len(link.pending)} unacknowledged {notes}")


def main():
    folder = sys.argv[1]
    sock = open_peer_socket(folder)
    results = []
    wire_log = []
    joiner = None
    welcomed = False
    quiet_since = now_ms()
    while now_ms() - quiet_since < 60000:
        try:
            datagram, sender = sock.recvfrom(4096)
        except socket.timeout:
            datagram = None
        if joiner is not None:
            joiner.service()
            if now_ms() - joiner.last_receive > 15000:
                results.append("host: the joiner went silent")
                joiner = None
        if datagram is None:
            continue
        quiet_since = now_ms()
        if datagram.startswith(b"ctl "):
            words = datagram.decode().split()
            if words[1] == "quit":
                return 0
            if words[1] == "status":
                sock.sendto(("status " + "; ".join(results)).encode(), sender)
            elif words[1] == "join":
                run_joiner(int(words[2]), results, wire_log)
            elif words[1] == "wirelog":
                sock.sendto(("wirelog " + " ".join(wire_log)).encode(), sender)
            continue
        frame = parse(datagram)
        if frame is None:
            continue
        if joiner is None or sender != joiner.address or frame["conn"] != joiner.id:
            if frame["flags"] == DATA | RELIABLE and not frame["payload"] and frame["conn"]:
                joiner = Connection(sock, sender, frame["conn"])
                joiner.connect_sequence = joiner.reliable(DATA | RELIABLE)
                joiner.receive(frame)
                joiner.echoed = 0
                welcomed = False
            continue
        for is_reliable, payload in joiner.receive(frame):
            if is_reliable is None:
                results.append(f"host: the joiner left after {joiner.echoed} echoes")
                joiner = None
                break
            if payload.startswith(MAGIC):
                if payload == MAGIC:
                    results.append("host: the joiner completed its join")
                continue
            joiner.send_data(b"echo:" + payload, is_reliable)
            joiner.echoed += 1
        if joiner is not None and joiner.connect_acked and not welcomed:
            joiner.send_data(peer_record(1, True, "127.0.0.1", sender[1]), True)
            joiner.send_data(MAGIC + b"\x01\0\0\0", True)
            welcomed = True
    return 0


if __name__ == "__main__":
    sys.exit(main())
