#!/usr/bin/env python3
"""A lobby server for the connection tests, written apart from the C++ client
with Python's socket and struct:

  lobby_server.py DIR

listens on 127.0.0.1 (and the whole 127/8 block), writes its port to DIR/port
and its pid to DIR/pid, and starts the port-mapping responder
(port_map_responder.py), whose ports go to DIR/responder. Each connection first sends a frame of type 0xFFF0
whose payload names the behaviour for the rest of it:

  echo     every later frame comes back as it was sent, all in one send
  split    every later frame comes back one byte per send
  length3, length65541
           a header with that length word, then a valid frame
  silent   reads and never answers
  peer     answers each frame with type 1 and the client's address text
  close    answers the first frame with itself, then closes
  flood    answers the first frame with 20,000 frames of type 24 (16 bytes
           each) in one send, then one of type 99
  notices  answers the first frame with 200 notices (0xF030, values 0 to
           199, texts of 20,000 bytes) in one send, then one frame of type 99
  rows     answers the first frame with rows of type 77 whose end byte (at
           offset 2) is never set, as fast as the client takes them, until
           it leaves
  trickle  the same rows, one every 10 ms

A connection whose first frame is anything else speaks the lobby API to
LobbyClient (see LobbySession).

The accounts "player1" to "player4" share one game room: they are listed as
players while signed in (in the lobby, or playing once they host or joined
a game), the games they create are listed (open, with their players) and
described by the text their host created them with, and can be joined
(JoinGame answers with the host's address and the port its HostEndpoint
gave; a joiner takes a place until it leaves or abandons the join, and the
host's WorldReport counts the players as its game has them), and each gets a relay ticket of the relay (lan_relay_peer.py's
protocol and tokens) that this server runs on a UDP port of its own; a
joiner is told the host's relay address before the JoinGame answer. A
private chat line to another signed-in account of the room reaches that
account from the sender; any other chat line comes back to its sender from
"echo".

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

ACCOUNTS = {"agent": [501, "secret"], "mute": [503, "quiet"]}
ACCOUNTS.update({"player%d" % v: [510 + v, "pw%d" % v] for v in range(1, 5)})
ACCOUNTS_LOCK = threading.Lock()
STATS = {}
# The shared game room of the "player" accounts, under ACCOUNTS_LOCK.
ONLINE = {}  # account id -> name
GAMES = {}  # world id -> {"name", "host", "address", "port", "virtual"}
# The signed-in sessions of the room's accounts, under ACCOUNTS_LOCK, which
# a private chat line to one of them goes to.
SESSIONS = {}  # account id -> LobbySession
NEXT_WORLD = [5000]
RELAY = {"port": 0}


def room_account(name):
    return name.startswith("player")


def relay_virtual(account):
    return (198 << 24) | (18 << 16) | (account - 510)


def fixed(text, width):
    data = text.encode()[: width - 1]
    return data + b"\0" * (width - len(data))


def text_at(payload, offset, width):
    return payload[offset : offset + width].split(b"\0", 1)[0].decode()


def u32_at(payload, offset):
    return struct.unpack_from("<I", payload, offset)[0]


def record(size, message_id=b"", status=0, **fields):
    out = bytearray(size)
    out[0 : len(message_id)] = message_id
    struct.pack_into("<i", out, 24, status)
    return out


def put(out, offset, value):
    if isinstance(value, int):
        struct.pack_into("<i" if value < 0 else "<I", out, offset, value)
    else:
        out[offset : offset + len(value)] = value
    return out


def string16(text):
    data = text.encode() if isinstance(text, str) else text
    return struct.pack("<H", len(data)) + data


class LobbySession:
    """The lobby API for LobbyClient. The hello's client value picks a
    behaviour: 1 plain, 2 every frame one byte per send, 3 and 4 a length
    word of 3 or 65,541 instead of the SessionBegin answer, 5 no SessionBegin
    answer, 6 a SessionBegin answer of 47 bytes, 7 SessionBegin refused with
    status 9, 8 no SetLocalizationParams answer. A value with bit 31 set is
    plain and answers the hello with its low 16 bits as the server's
    capability word.

    Scripted answers for the lobby host's tests: 0xFFF1 holds a u16 request
    type, a u16 count, then that many frames (u16 type, u32 length, bytes);
    the next request of that type is answered with exactly those frames
    (none: no answer) instead of the usual answer. 0xFFF2 holds frames in
    the same form, sent at once. 0xFFF3 is answered with the server line
    "seen " and the decimal types of every frame received since the last
    0xFFF3, comma-separated (the script frames left out)."""

    def __init__(self, conn):
        self.conn = conn
        self.mode = 1
        self.account = None
        self.clan = None
        self.clan_messages = [(11, "old one"), (12, "old two")]
        self.flags = 0x111
        self.scripts = {}
        self.seen = []
        # Another session's thread sends it a private chat line too.
        self.send_lock = threading.Lock()

    def send(self, kind, payload):
        data = frame(kind, bytes(payload))
        with self.send_lock:
            if self.mode == 2:
                for byte in data:
                    self.conn.sendall(bytes([byte]))
            else:
                self.conn.sendall(data)

    def run(self, first):
        got = first
        while got is not None:
            kind, payload = got
            if not self.answer(kind, payload):
                return
            got = read_frame(self.conn)

    def hello(self, payload):
        if payload[:4] != b"TGM1":
            return
        self.mode = u32_at(payload, 7)
        if self.mode & 0x80000000:
            self.flags = self.mode & 0xFFFF
            self.mode = 1
        self.send(0xF002, struct.pack("<HIB", 1, self.flags, 7) + string16("Python lobby"))
        badges = [(501, 1, 0, "agent"), (502, 5, 3, "other"), (504, 9, 0, "odd")]
        self.send(0xF010, struct.pack("<H", len(badges)) + b"".join(
            struct.pack("<IBI", a, p, v) + string16(n) for a, p, v, n in badges))
        self.send(0xF030, struct.pack("<I", 3) + string16("welcome notice"))
        # A ticket whose token is one byte short: the client ignores it.
        self.send(0xF070, struct.pack("<HI", 40000, 0xC6120005) + string16(b"t" * 15))
        self.send(0xF021, string16("server line"))

    def scripted_frames(self, payload, at):
        count = struct.unpack_from("<H", payload, at)[0]
        at += 2
        frames = []
        for _ in range(count):
            kind, length = struct.unpack_from("<HI", payload, at)
            at += 6
            frames.append((kind, payload[at : at + length]))
            at += length
        return frames

    def answer(self, kind, payload):
        mid = payload[:21].split(b"\0", 1)[0]
        if kind == 0xFFF1:
            request = struct.unpack_from("<H", payload, 0)[0]
            self.scripts.setdefault(request, []).append(self.scripted_frames(payload, 2))
            return True
        if kind == 0xFFF2:
            for reply in self.scripted_frames(payload, 0):
                self.send(*reply)
            return True
        if kind == 0xFFF3:
            self.send(0xF021, string16("seen " + ",".join(str(k) for k in self.seen)))
            self.seen = []
            return True
        self.seen.append(kind)
        if self.scripts.get(kind):
            for reply in self.scripts[kind].pop(0):
                self.send(*reply)
            return True
        if kind == 0xF001:
            self.hello(payload)
        elif kind == 0xF050 and self.in_room():
            world, port = struct.unpack_from("<IH", payload, 0)
            with ACCOUNTS_LOCK:
                if world in GAMES and GAMES[world]["host"] == self.account[0]:
                    GAMES[world]["port"] = port
            self.send(0xF021, string16("%04x %s" % (kind, payload.hex())))
        elif kind == 0xF051 and self.in_room():
            with ACCOUNTS_LOCK:
                for world in [w for w, g in GAMES.items() if g["host"] == self.account[0]]:
                    del GAMES[world]
                # A joiner that left, or whose join the host refused, no
                # longer takes a place: a game never fills up with the
                # joiners it turned away.
                for game in GAMES.values():
                    if self.account[0] in game.get("joined", ()):
                        game["joined"].discard(self.account[0])
                        game["players"] = max(1, game["players"] - 1)
            self.send(0xF021, string16("%04x %s" % (kind, payload.hex())))
        elif kind == 0 and self.in_room() and len(payload) >= 28:
            # The host's WorldReport counts its players as its game has them.
            world, players = struct.unpack_from("<II", payload, 20)
            with ACCOUNTS_LOCK:
                if world in GAMES and GAMES[world]["host"] == self.account[0] and 1 <= players <= 4:
                    GAMES[world]["players"] = players
            self.send(0xF021, string16("%04x %s" % (kind, payload.hex())))
        elif kind in (0xF060, 0xF050, 0xF051, 0xF052, 0, 1):
            # Reported back so a test can read what arrived.
            self.send(0xF021, string16("%04x %s" % (kind, payload.hex())))
        elif kind == 27:
            if self.mode in (3, 4):
                self.conn.sendall(struct.pack("<IHH", 3 if self.mode == 3 else 65541, 28, 0)
                                  + bytes(48))
                return True
            if self.mode == 5:
                return True
            out = put(record(48, mid), 21, fixed("key-" + mid.decode(), 17))
            put(out, 44, 9 if self.mode == 7 else 0)
            self.send(28, out[:47] if self.mode == 6 else out)
        elif kind == 163:
            if self.mode == 8:
                return True
            ok = u32_at(payload, 40) == 2 and u32_at(payload, 44) == 1
            self.send(164, record(28, mid, 0 if ok else 1))
        elif kind == 7:
            name, password = text_at(payload, 38, 32), text_at(payload, 70, 32)
            with ACCOUNTS_LOCK:
                entry = ACCOUNTS.get(name)
            good = entry is not None and entry[1] == password
            if good:
                self.account = (entry[0], name)
            self.send(8, put(record(196, mid, 0 if good else 3), 28, entry[0] if good else 0))
            if good and room_account(name):
                with ACCOUNTS_LOCK:
                    ONLINE[entry[0]] = name
                    SESSIONS[entry[0]] = self
                v = entry[0] - 510
                self.send(0xF070, struct.pack("<HI", RELAY["port"], relay_virtual(entry[0]))
                          + string16(bytes([v]) * 16))
        elif kind == 21:
            if self.account and self.account[1] == "mute":
                return True
            self.leave_room()
            self.account = None
            self.send(22, record(28, mid))
        elif kind == 9:
            name, password = text_at(payload, 44, 32), text_at(payload, 76, 32)
            with ACCOUNTS_LOCK:
                taken = name in ACCOUNTS
                if not taken:
                    ACCOUNTS[name] = [600 + len(ACCOUNTS), password]
            # A name already taken is refused with the lobby's status for it.
            self.send(10, record(32, mid, -999 if taken else 0))
        elif kind == 23:
            with ACCOUNTS_LOCK:
                entry = ACCOUNTS.get(text_at(payload, 38, 32))
            out = put(record(32, mid), 24, entry[0] if entry else 0)
            self.send(24, put(out, 28, 0 if entry else 2))
        elif kind == 17:
            STATS[self.account[0] if self.account else 0] = (
                self.account[1] if self.account else "", bytes(payload[38:38 + 252]))
            self.send(18, record(28, mid))
        elif kind == 49:
            stored = STATS.get(u32_at(payload, 40))
            out = record(328, mid, 0 if stored else 2)
            if stored:
                put(out, 28, fixed(stored[0], 32))
                put(out, 72, stored[1])
            self.send(50, out)
        elif kind == 75:
            lines = [(1, "Welcome"), (2, "{QKVLOBBY_SETTINGS}relay=on"), (3, "Maintenance at noon")]
            for index, (ident, text) in enumerate(lines):
                out = put(record(1036, mid), 28, ident)
                put(out, 32, fixed(text, 1000))
                out[1032] = 1 if index == len(lines) - 1 else 0
                self.send(77, out)
        elif kind == 71:
            chunks = ["Privacy part one. ", "Part two."] if mid == b"PRIVACY" else ["Usage."]
            for index, text in enumerate(chunks):
                out = put(record(288, mid), 28, fixed(text, 256))
                out[284] = 1 if index == len(chunks) - 1 else 0
                self.send(72, out)
        elif kind == 51:
            world = u32_at(payload, 40)
            if mid == b"info":
                # An answer to an earlier asynchronous request gets there first.
                self.send(52, self.game_info(b"1", 999))
            self.send(52, self.game_info(mid, world))
        elif kind == 84:
            ok = u32_at(payload, 40) == 10683
            if ok:
                self.clan = (77, text_at(payload, 44, 32))
            self.send(85, record(32, mid, 0 if ok else 1))
        elif kind in (86, 98, 96, 102, 65):
            self.send(kind + 1, record(28, mid))
        elif kind == 88:
            known = self.clan is not None and u32_at(payload, 44) == self.clan[0]
            out = record(360, mid, 0 if known else 2)
            if known:
                put(out, 32, fixed(self.clan[1], 32))
                put(out, 64, u32_at(payload, 40))
            self.send(89, out)
        elif kind == 124:
            out = put(record(368, mid), 28, 77)
            put(out, 36, fixed("Night Owls", 32))
            self.send(125, put(out, 68, 501))
        elif kind == 108:
            text = self.clan_messages[-1][1] if self.clan_messages else ""
            self.send(109, put(record(236, mid), 32, fixed(text, 200)))
        elif kind == 218:
            members = [(501, "agent", 7), (502, "other", 8)]
            for ident, name, value in members:
                out = put(record(476, mid), 28, ident)
                put(out, 32, fixed(name, 32))
                self.send(219, put(out, 320, value))
            last = record(476, mid, 1)
            last[472] = 1
            self.send(219, last)
        elif kind == 126:
            for index, (ident, _) in enumerate(self.clan_messages):
                out = put(record(240, mid), 28, ident)
                out[236] = 1 if index == len(self.clan_messages) - 1 else 0
                self.send(127, out)
        elif kind == 114:
            ident = u32_at(payload, 40)
            self.clan_messages = [m for m in self.clan_messages if m[0] != ident]
            self.send(115, record(28, mid))
        elif kind == 110:
            self.clan_messages.append((20, text_at(payload, 38, 200)))
            self.send(111, record(28, mid))
        elif kind == 253 and self.in_room():
            with ACCOUNTS_LOCK:
                world = NEXT_WORLD[0]
                NEXT_WORLD[0] += 1
                GAMES[world] = {"name": text_at(payload, 48, 64), "host": self.account[0],
                                "address": self.conn.getpeername()[0], "port": 0, "players": 1}
            self.send(34, put(record(32, mid), 28, world))
        elif kind == 253:
            self.send(34, put(record(32, mid), 28, 4242))
        elif kind == 41 and self.in_room():
            with ACCOUNTS_LOCK:
                games = sorted((w, g["name"], g["players"]) for w, g in GAMES.items() if g["port"])
            for index, (world, name, players) in enumerate(games):
                out = put(record(112, mid), 28, world)
                put(out, 32, fixed(name, 64))
                # The game's state (1: open to joiners) and its players.
                put(out, 96, 1)
                put(out, 104, players)
                out[108] = 1 if index == len(games) - 1 else 0
                self.send(42, out)
            if not games:
                out = record(112, mid, 1)
                out[108] = 1
                self.send(42, out)
        elif kind == 220 and self.in_room():
            with ACCOUNTS_LOCK:
                players = sorted(ONLINE.items())
                playing = {g["host"] for g in GAMES.values()} | {
                    a for g in GAMES.values() for a in g.get("joined", ())}
            for index, (account, name) in enumerate(players):
                out = put(record(208, mid), 28, account)
                put(out, 32, fixed(name, 32))
                # The presence: 3 playing in a game, 2 in the lobby.
                put(out, 64, 3 if account in playing else 2)
                out[204] = 1 if index == len(players) - 1 else 0
                self.send(221, out)
        elif kind == 35 and self.in_room():
            world = u32_at(payload, 40)
            with ACCOUNTS_LOCK:
                game = dict(GAMES.get(world, {}))
            if not game.get("port"):
                self.send(36, record(188, mid, -960))
                return True
            # Relayed datagrams seem to come from the LAN game port, 47525.
            self.send(0xF071, struct.pack("<IIH", world, relay_virtual(game["host"]), 47525))
            with ACCOUNTS_LOCK:
                joined = GAMES[world].setdefault("joined", set()) if world in GAMES else None
                if joined is not None and self.account[0] not in joined:
                    GAMES[world]["players"] += 1
                    joined.add(self.account[0])
            out = put(record(188, mid), 32, 0)
            put(out, 64, fixed(game["address"], 16))
            self.send(36, put(out, 80, game["port"]))
        elif kind == 152:
            out = bytearray(92)
            put(out, 0, fixed(mid.decode(), 21))
            self.send(153, put(out, 21, fixed(text_at(payload, 44, 64), 64)))
        elif kind == 59 and u32_at(payload, 40) == 1 and self.in_room() and self.delivered(payload):
            return True
        elif kind == 59:
            out = put(bytearray(128), 24, u32_at(payload, 44))
            put(out, 28, fixed("echo", 32))
            put(out, 60, u32_at(payload, 40))
            self.send(60, put(out, 64, fixed(text_at(payload, 48, 64), 64)))
        return True

    def delivered(self, payload):
        """A private line to another signed-in account of the room goes to
        that account's session, from this one's account."""
        target = u32_at(payload, 44)
        with ACCOUNTS_LOCK:
            session = SESSIONS.get(target)
        if session is None or session is self:
            return False
        out = put(bytearray(128), 24, self.account[0])
        put(out, 28, fixed(self.account[1], 32))
        put(out, 60, 1)
        put(out, 64, fixed(text_at(payload, 48, 64), 64))
        try:
            session.send(60, out)
        except OSError:
            return False
        return True

    def in_room(self):
        return self.account is not None and room_account(self.account[1])

    def leave_room(self):
        if self.in_room():
            with ACCOUNTS_LOCK:
                ONLINE.pop(self.account[0], None)
                if SESSIONS.get(self.account[0]) is self:
                    del SESSIONS[self.account[0]]
                for world in [w for w, g in GAMES.items() if g["host"] == self.account[0]]:
                    del GAMES[world]

    def game_info(self, mid, world):
        out = put(record(396, mid), 60, world)
        # A game of the room is described by the text its host created it
        # with, which names the host's account; any other by a fixed one.
        with ACCOUNTS_LOCK:
            game = dict(GAMES.get(world, {}))
        if not game:
            return put(out, 308, fixed("host\t2\t5\t0\t501", 64))
        # "name<TAB>agents<TAB>mission<TAB>filter<TAB>account": the limit,
        # the players, the creator, the mission and the status (1: open).
        fields = game["name"].split("\t")
        numbers = [int(f) for f in fields[1:5]] if len(fields) >= 5 and all(
            f.isdigit() for f in fields[1:5]) else [4, 0, 0, game["host"]]
        put(out, 36, numbers[0])
        put(out, 48, game["players"])
        put(out, 52, game["host"])
        put(out, 56, numbers[1])
        put(out, 388, 1)
        return put(out, 308, fixed(game["name"], 64))


def serve_relay(sock):
    """The relay of lan_relay_peer.py: tokens of value v stand for 198.18.0.v."""
    while True:
        try:
            relay_once(sock, RELAY.setdefault("endpoints", {}))
        except OSError:
            # A delivery to a socket closed since: its port-unreachable report
            # surfaces on the next call.
            continue


def relay_once(sock, endpoints):
    from lan_relay_peer import TOKENS, decode, frame as relay_frame
    data, sender = sock.recvfrom(65536)
    decoded = decode(data)
    if decoded is None:
        return
    kind, code, body = decoded
    if kind == 1:
        address = TOKENS.get(body)
        if address is None:
            sock.sendto(relay_frame(5, code=3), sender)
            return
        endpoints[address] = sender
        sock.sendto(relay_frame(2, struct.pack("<I", address)), sender)
    elif kind == 3:
        source = TOKENS.get(body[:16])
        (destination,) = struct.unpack_from("<I", body, 16)
        if source is not None and endpoints.get(source) == sender and destination in endpoints:
            sock.sendto(relay_frame(4, struct.pack("<I", source) + body[20:]),
                        endpoints[destination])


def serve(conn, address):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    with conn:
        start = conn.recv(4, socket.MSG_PEEK | socket.MSG_WAITALL)
        if start == b"GET ":
            serve_http(conn)
            return
        first = read_frame(conn)
        if first is None:
            return
        if first[0] != 0xFFF0:
            session = LobbySession(conn)
            try:
                session.run(first)
            finally:
                session.leave_room()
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
            elif mode == "flood":
                conn.sendall(b"".join(frame(24, struct.pack("<I", i) + bytes(12))
                                      for i in range(20000)) + frame(99, b""))
            elif mode == "notices":
                conn.sendall(b"".join(frame(0xF030, struct.pack("<IH", i, 20000) + b"n" * 20000)
                                      for i in range(200)) + frame(99, b""))
            elif mode in ("rows", "trickle"):
                try:
                    while True:
                        if mode == "rows":
                            conn.sendall(frame(77, bytes(8)) * 64)
                        else:
                            conn.sendall(frame(77, bytes(8)))
                            time.sleep(0.01)
                except OSError:
                    return


def main():
    directory = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", 0))
    listener.listen(64)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    sys.path.insert(0, os.path.join(here, "..", "..", "lan"))
    import port_map_responder
    relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    relay.bind(("127.0.0.1", 0))
    RELAY["port"] = relay.getsockname()[1]
    threading.Thread(target=serve_relay, args=(relay,), daemon=True).start()
    responder = port_map_responder.start()
    with open(os.path.join(directory, "responder"), "w") as out:
        out.write(",".join("%s=%d" % item for item in sorted(responder.items())))
    with open(os.path.join(directory, "pid"), "w") as out:
        out.write(str(os.getpid()))
    with open(os.path.join(directory, "port.tmp"), "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.replace(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
    while True:
        conn, address = listener.accept()
        # Bound to every address so that each of the 127/8 block answers; a
        # peer from outside the machine is shut out at once.
        if not address[0].startswith("127."):
            conn.close()
            continue
        threading.Thread(target=serve, args=(conn, address), daemon=True).start()


if __name__ == "__main__":
    main()
