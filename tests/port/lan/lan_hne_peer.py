#!/usr/bin/env python3
"""A misbehaving client of the engine's session layer on the port's LAN wire,
written apart from the C++ code from the frame layouts: it joins a host's
game transport and sends, as game payloads, every kind of malformed engine
frame, malformed generic cNetMsg messages and a well-formed one (a quip),
then one well-formed game message.

  lan_hne_peer.py DIR     binds 127.0.0.1:0, writes DIR/port and DIR/pid

Control datagrams on that socket:
  "ctl hne PORT"  join the host at 127.0.0.1:PORT (as "pyhne"), send the
                  malformed frames reliably in order, then the game message
                  category 2, id 0, body "p"; wait until all are
                  acknowledged, then stay in the game (a departure runs the
                  host's own leave handling, which is not under test) until
                  "ctl leave" or "ctl quit"
  "ctl status"    answered with "status " and the results so far
  "ctl leave"     leaves the game
  "ctl quit"      leaves the game and ends the peer
A session that does not finish in 60 s is abandoned and reported.
"""
import socket
import struct
import sys

from lan_peer_fixture import open_peer_socket
from lan_transport_peer import join_host, now_ms, parse_frame

CONTROL, GAME, BACKPACK = 1, 2, 3


def malformed_frames(me):
    """The engine frames a host must refuse, for a sender of index `me`."""
    other = (me + 1) % 4
    record = bytes([CONTROL, 4, me, other]) + bytes(35)
    return [
        # A control frame whose sender byte is not the sender.
        bytes([CONTROL, 1, other]) + struct.pack("<HH", 1, 1),
        # A client status one byte short of its 7 bytes.
        bytes([CONTROL, 1, me]) + struct.pack("<H", 1) + b"\x01",
        # Control kind 6 does not exist.
        bytes([CONTROL, 6, me]),
        # A join order of 0, and one for client 256.
        bytes([CONTROL, 5, me]) + struct.pack("<HI", 1, 0),
        bytes([CONTROL, 5, me]) + struct.pack("<HI", 256, 1),
        # A client record for another client.
        record,
        # Backpack frames: type 0 without content, type 1 with content, and
        # a type 3 frame one byte over 238.
        bytes([BACKPACK, me, 0, 0]) + struct.pack("<II", 0, 0),
        bytes([BACKPACK, me, 1, 0]) + struct.pack("<II", 0, 0) + b"\x09",
        bytes([BACKPACK, me, 3, 0]) + struct.pack("<II", 0, 0) + bytes(227),
        # No channel 9.
        bytes([9, me]),
        # A game frame of 4 bytes, and one naming another sender.
        bytes([GAME, me, 2, 0]),
        bytes([GAME, other, 2, 0]) + b"x",
        # A category past the registry's six, and an id nobody registered.
        bytes([GAME, me, 7, 0]) + b"x",
        bytes([GAME, me, 2, 9]) + b"x",
    ]


GENERIC_ID = 6  # the id the host reads as the generic cNetMsg


def generic(me, inner, body, claimed=None, target=0x03000001):
    """A generic cNetMsg game frame: the stamp word, the target key, the
    body length (the claimed one when given), the inner ID, the body."""
    n = len(body) if claimed is None else claimed
    header = struct.pack("<IIHh", 0x107, target, n, inner)
    return bytes([GAME, me, 2, GENERIC_ID]) + header + body


def malformed_generic_messages(me):
    """Generic cNetMsg bodies the receive refuses: each must be dropped with
    its own line while the game goes on."""
    return [
        # A header one byte short of its 12.
        bytes([GAME, me, 2, GENERIC_ID]) + struct.pack("<IIHb", 0x107, 0, 0, 10),
        # A body longer than any generic message, and one shorter than its
        # header says.
        generic(me, 10, bytes(257)),
        generic(me, 10, bytes(7), claimed=8),
        # No inner ID 34.
        generic(me, 34, b""),
        # Tank bodies whose length disagrees with their two flag bytes.
        generic(me, 24, bytes([0, 0, 0, 0, 1, 0, 0])),
        generic(me, 24, bytes(23)),
        generic(me, 24, bytes([0, 0, 0, 0, 1, 1]) + bytes(45)),
        generic(me, 24, bytes([0, 0, 0, 0, 1, 0]) + bytes(61)),
        # A taser of 2 bytes, a quip of 7.
        generic(me, 20, bytes(2)),
        generic(me, 10, bytes(7)),
        # Taser modes that disagree with their lengths: mode 1 in one byte,
        # mode 2 in twenty.
        generic(me, 20, bytes([1])),
        generic(me, 20, bytes([2]) + bytes(19)),
        # Agent data naming a fifth slot.
        generic(me, 0, bytes([4, 0, 0])),
        # A timer key of length 16 (its terminator included) in a body one
        # byte short of it.
        generic(me, 16, struct.pack("<IH", 0, 16) + b"K" * 15),
    ]


def well_formed_messages(me):
    """Generic cNetMsg bodies the receive takes after the refused ones: a
    quip (inner ID 10: quip 7, word 9), a global timer of 30.0 s with a
    15-character key, and tank creates of 7, 23, 51 and 67 bytes (the first
    word their tank number's key, bytes 4 and 5 the flags of the 16- and
    44-byte parts)."""
    tanks = [
        generic(me, 24, struct.pack("<IBB", 0x0B000000 + length, byte4, byte5) + bytes(length - 6))
        for length, byte4, byte5 in ((7, 0, 0), (23, 1, 0), (51, 0, 1), (67, 1, 1))
    ]
    return [
        generic(me, 10, struct.pack("<iI", 7, 9)),
        generic(me, 16, struct.pack("<fH", 30.0, 16) + b"ABCDEFGHIJKLMNO\0"),
    ] + tanks


def take_frames(link):
    """One receive attempt on the link's socket, then its resends and
    acknowledgements."""
    try:
        datagram, sender = link.sock.recvfrom(4096)
        frame = parse_frame(datagram)
        if sender == link.address and frame is not None:
            link.receive(frame)
    except socket.timeout:
        pass
    link.service(0, link.index)


def run_hne_client(host_port, results, control):
    """Returns True when asked to quit."""
    link, index = join_host(host_port, "pyhne")
    if index is None:
        results.append("hne: no accept within 60 s")
        return False
    link.index = index
    frames = malformed_frames(index) + malformed_generic_messages(index) + well_formed_messages(index)
    for payload in frames:
        link.send_reliable(5, 0xFFFE, index, payload)
    link.send_reliable(5, 0xFFFE, index, bytes([GAME, index, 2, 0]) + b"p")
    while now_ms() < link.deadline and link.pending:
        take_frames(link)
    results.append(f"hne ok index {index} sent {len(frames)}" if not link.pending else
                   f"hne failed: {len(link.pending)} frames unacknowledged")
    quit_asked = False
    stay_until = now_ms() + 120000
    while now_ms() < stay_until:
        try:
            datagram, sender = control.recvfrom(4096)
            words = datagram.decode("latin-1").split()
            if words[:2] == ["ctl", "status"]:
                control.sendto(("status " + "; ".join(results)).encode(), sender)
            elif words[:2] == ["ctl", "late"]:
                # One more well-formed quip (quip 11, word 12), then the
                # marker frame on (2, 0): the host knows the quip was
                # delivered once the marker is.
                link.send_reliable(5, 0xFFFE, index, generic(index, 10, struct.pack("<iI", 11, 12)))
                link.send_reliable(5, 0xFFFE, index, bytes([GAME, index, 2, 0]) + b"q")
                control.sendto(b"late sent", sender)
            elif words[:2] in (["ctl", "leave"], ["ctl", "quit"]):
                quit_asked = words[1] == "quit"
                break
        except socket.timeout:
            pass
        take_frames(link)
    for _ in range(3):
        link.send(0, 8, 0, index, 0, b"\x01")
    link.sock.close()
    return quit_asked


def main():
    sock = open_peer_socket(sys.argv[1])
    results = []
    quiet_since = now_ms()
    while now_ms() - quiet_since < 120000:
        try:
            datagram, sender = sock.recvfrom(4096)
        except socket.timeout:
            continue
        quiet_since = now_ms()
        if not datagram.startswith(b"ctl "):
            continue
        words = datagram.decode().split()
        if words[1] == "quit":
            return 0
        if words[1] == "status":
            sock.sendto(("status " + "; ".join(results)).encode(), sender)
        elif words[1] == "hne":
            if run_hne_client(int(words[2]), results, sock):
                return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
