#!/usr/bin/env python3
"""A LAN discovery announcer written apart from the C++ code, for the
discovery test inside network namespaces:

  lan_discovery_announcer.py DIR BUILD BROADCAST

Binds 0.0.0.0:47524 (address reuse and broadcast on), writes DIR/python-ready,
answers every valid probe with the announcement of its game ("python",
session 0x5059, game port 47526, the given build) and broadcasts it every
2 s to BROADCAST:47524. Once DIR/flood exists each answer is followed by the
announcements of 64 more games (sessions 1000 to 1063, named "flood0".."flood63"). Ends when
DIR/done exists, or after 280 s.

Probe: "QKVTDSC\\0", u16 version, u32 build, CRC-32 (18 bytes). Announcement:
"QKVTLAN\\0", u16 version, u32 build, u64 session id, u16 game port, 16-byte
name, mission, reserved, players, agents, filter, state, CRC-32 (50 bytes).
Little-endian; the CRC is zlib's over everything before it.
"""
import os
import socket
import struct
import sys
import time
import zlib

PROBE = b"QKVTDSC\0"
ANNOUNCE = b"QKVTLAN\0"


def with_crc(body):
    return body + struct.pack("<I", zlib.crc32(body))


def announcement(build, session, port, name):
    field = name.encode()[:15].ljust(16, b"\0")
    return with_crc(ANNOUNCE + struct.pack("<HIQH", 1, build, session, port) + field +
                    bytes([4, 0, 1, 4, 0, 0]))


def is_probe(data):
    return (len(data) == 18 and data.startswith(PROBE) and
            struct.unpack("<I", data[14:])[0] == zlib.crc32(data[:14]))


def main():
    folder, build, broadcast = sys.argv[1], int(sys.argv[2], 0), sys.argv[3]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind(("0.0.0.0", 47524))
    sock.settimeout(0.05)
    own = announcement(build, 0x5059, 47526, "python")
    flood = [announcement(build, 1000 + i, 47527, f"flood{i}") for i in range(64)]
    open(os.path.join(folder, "python-ready"), "w").close()
    started = time.monotonic()
    last_beacon = 0.0
    answered = 0
    while time.monotonic() - started < 280 and not os.path.exists(os.path.join(folder, "done")):
        if time.monotonic() - last_beacon >= 2:
            sock.sendto(own, (broadcast, 47524))
            last_beacon = time.monotonic()
        try:
            data, sender = sock.recvfrom(2048)
        except socket.timeout:
            continue
        if not is_probe(data):
            continue
        sock.sendto(own, sender)
        if os.path.exists(os.path.join(folder, "flood")):
            for datagram in flood:
                sock.sendto(datagram, sender)
        answered += 1
    print(f"python announcer: answered {answered} probes", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
