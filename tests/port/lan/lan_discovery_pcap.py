#!/usr/bin/env python3
"""Checks the discovery datagrams of a tcpdump capture (pcap, Ethernet):

  lan_discovery_pcap.py CAPTURE.pcap

Every UDP datagram to or from port 47524 must be a probe of 18 bytes or an
announcement of 50 bytes whose CRC-32 (zlib's, little-endian, over the bytes
before it) matches. The capture must hold probes from the browser, answers to
them and broadcast beacons of both announcers ("cpp" and "python"). Prints
what it found; exits 1 on any fault.
"""
import struct
import sys
import zlib

PROBE = b"QKVTDSC\0"
ANNOUNCE = b"QKVTLAN\0"


def packets(path):
    with open(path, "rb") as f:
        data = f.read()
    magic = struct.unpack_from("<I", data)[0]
    if magic not in (0xA1B2C3D4, 0xA1B23C4D):
        raise SystemExit(f"{path}: not a little-endian pcap file")
    linktype = struct.unpack_from("<I", data, 20)[0]
    if linktype != 1:
        raise SystemExit(f"{path}: link type {linktype}, expected Ethernet")
    at = 24
    while at + 16 <= len(data):
        _, _, caplen, length = struct.unpack_from("<IIII", data, at)
        at += 16
        if caplen != length:
            raise SystemExit("a packet was cut by the capture's snap length")
        yield data[at:at + caplen]
        at += caplen


def udp(frame):
    if len(frame) < 14 or struct.unpack_from(">H", frame, 12)[0] != 0x0800:
        return None
    ip = frame[14:]
    header = (ip[0] & 0x0F) * 4
    if ip[9] != 17:
        return None
    src = ".".join(str(b) for b in ip[12:16])
    dst = ".".join(str(b) for b in ip[16:20])
    sport, dport, length = struct.unpack_from(">HHH", ip, header)
    return src, sport, dst, dport, ip[header + 8:header + length]


def main():
    faults = []
    probes = 0
    answers = {}
    beacons = {}
    for frame in packets(sys.argv[1]):
        found = udp(frame)
        if not found:
            continue
        src, sport, dst, dport, payload = found
        if 47524 not in (sport, dport):
            continue
        crc_ok = len(payload) >= 4 and struct.unpack("<I", payload[-4:])[0] == zlib.crc32(payload[:-4])
        if payload.startswith(PROBE):
            if len(payload) != 18 or not crc_ok:
                faults.append(f"probe of {len(payload)} bytes from {src}, CRC {'ok' if crc_ok else 'bad'}")
            probes += 1
        elif payload.startswith(ANNOUNCE):
            if len(payload) != 50 or not crc_ok:
                faults.append(f"announcement of {len(payload)} bytes from {src}, CRC {'ok' if crc_ok else 'bad'}")
                continue
            name = payload[24:40].split(b"\0", 1)[0].decode()
            broadcast = dst.endswith(".255")
            table = beacons if broadcast else answers
            table[name] = table.get(name, 0) + 1
        else:
            faults.append(f"{len(payload)} bytes that are neither probe nor announcement from {src}")
    flood = sorted(n for n in answers if n.startswith("flood"))
    named = sorted((n, c) for n, c in answers.items() if not n.startswith("flood"))
    print(f"capture: {probes} probes; answers {named} and of {len(flood)} flood games; "
          f"beacons {sorted(beacons.items())}")
    if probes == 0:
        faults.append("no probe was captured")
    for name in ("cpp", "python"):
        if name not in answers:
            faults.append(f"no answer of {name} was captured")
        if name not in beacons:
            faults.append(f"no beacon of {name} was captured")
    for fault in faults:
        print("fault:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
