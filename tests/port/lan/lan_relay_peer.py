#!/usr/bin/env python3
"""A relay of the online server's kind, written apart from the C++ code, for
the relay socket's interoperability test:

  lan_relay_peer.py DIR     binds 127.0.0.1:0, writes DIR/port and DIR/pid

Relay datagrams: "TRL1", kind, a zero byte, u16 code, then by kind: 1 register
(16-byte token), 2 registered (u32 virtual address), 3 send (token, u32
destination, payload), 4 deliver (u32 source, payload), 5 refused (the code
says why); little-endian, payloads of at most 1400 bytes.

Tokens it knows: 16 bytes of value v (1..8) stand for 198.18.0.v. A register
with a known token records the sender as that address's endpoint and is
confirmed; any other token is refused with code 3. A send from a registered
endpoint with its own token to a registered destination is delivered to it.
Plain control datagrams (without the magic):
  "ctl stats"   answered with "stats " and, per address, the registers seen
  "ctl badtag"  answered with a datagram whose magic is "TRLX" and with a
                deliver frame of 1401 payload bytes (both no relay frame)
  "ctl quit"    ends the relay
It ends by itself after a minute without datagrams.
"""
import struct
import sys

from lan_python_peer import bind_peer

MAGIC = b"TRL1"
HEADER = struct.Struct("<4sBBH")
REFUSED_UNKNOWN_TOKEN = 3


def virtual(v):
    return (198 << 24) | (18 << 16) | v


def dotted(address):
    return ".".join(str((address >> s) & 0xFF) for s in (24, 16, 8, 0))


TOKENS = {bytes([v]) * 16: virtual(v) for v in range(1, 9)}


def frame(kind, body=b"", code=0):
    return HEADER.pack(MAGIC, kind, 0, code) + body


def decode(data):
    if len(data) < 8 or data[:4] != MAGIC:
        return None
    _, kind, _, code = HEADER.unpack_from(data)
    rules = {1: lambda n: n == 24, 2: lambda n: n == 12, 3: lambda n: 28 <= n <= 1428,
             4: lambda n: 12 <= n <= 1412, 5: lambda n: n == 8}
    if kind not in rules or not rules[kind](len(data)):
        return None
    return kind, code, data[8:]


def main():
    sock = bind_peer(sys.argv[1])
    endpoints = {}  # virtual address -> registered endpoint
    registers = {}  # virtual address -> registers seen
    while True:
        try:
            data, sender = sock.recvfrom(65536)
        except socket.timeout:
            print("relay: no datagram for a minute, ending", flush=True)
            return 0
        decoded = decode(data)
        if decoded is None:
            if data == b"ctl quit":
                return 0
            if data == b"ctl stats":
                text = " ".join(f"{dotted(a)}={n}" for a, n in sorted(registers.items()))
                sock.sendto(b"stats " + text.encode(), sender)
            elif data == b"ctl badtag":
                sock.sendto(b"TRLX" + bytes([4, 0, 0, 0]) + struct.pack("<I", virtual(9)) + b"x",
                            sender)
                sock.sendto(frame(4, struct.pack("<I", virtual(9)) + bytes(1401)), sender)
            else:
                print(f"relay: ignored {len(data)} bytes from {sender}", flush=True)
            continue
        kind, code, body = decoded
        if kind == 1:
            address = TOKENS.get(body)
            if address is None:
                print(f"relay: refused a register from {sender}", flush=True)
                sock.sendto(frame(5, code=REFUSED_UNKNOWN_TOKEN), sender)
                continue
            endpoints[address] = sender
            registers[address] = registers.get(address, 0) + 1
            print(f"relay: {dotted(address)} registered from {sender}", flush=True)
            sock.sendto(frame(2, struct.pack("<I", address)), sender)
        elif kind == 3:
            source = TOKENS.get(body[:16])
            (destination,) = struct.unpack_from("<I", body, 16)
            if source is None or endpoints.get(source) != sender or destination not in endpoints:
                print(f"relay: dropped a send from {sender} to {dotted(destination)}", flush=True)
                continue
            sock.sendto(frame(4, struct.pack("<I", source) + body[20:]), endpoints[destination])


if __name__ == "__main__":
    sys.exit(main())
