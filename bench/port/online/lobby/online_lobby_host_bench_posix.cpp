// The online lobby host's pump in the game room with 64 listed games and no
// new frame waiting, beside one zero-timeout select on a connected socket:
// the floor of a pass that takes nothing. A small server on 127.0.0.1 starts
// the session, signs the player in and sends the game list once; the host's
// clock stands still, so no list is asked for again during the run.

#include "../client/loopback_tcp_server_posix.h"
#include "lobby_protocol.h"
#include "online_lobby_host.h"
#include "udp_socket.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tovik::online::bench;
using Bytes = std::vector<unsigned char>;

// The payload goes out behind the 8-byte head that serve_room parses on the way in. A 28-byte
// record therefore travels as 36 bytes with 32 in its length field.
void send_frame(int fd, std::uint16_t type, const Bytes& payload) {
    const Bytes frame = tovik::online::encode_frame(type, payload);
    write_all(fd, frame.data(), frame.size());
}

// The status fills bytes 24 to 27, so a record needs at least 28 bytes, the smallest size used
// below. All other bytes stay zero until a case sets them.
Bytes record(std::size_t size, std::int32_t status = 0) {
    Bytes out(size, 0);
    tovik::online::write_u32(out, 24, static_cast<std::uint32_t>(status));
    return out;
}

// Answers what sign-in and the game room ask, until the connection ends.
void answer(int fd, std::uint16_t type) {
    switch (type) {
        case 27: {
            Bytes out = record(48);
            tovik::online::write_fixed_field(out, 21, 17, "benchkey");
            tovik::online::write_u32(out, 44, 0);
            send_frame(fd, 28, out);
            break;
        }
        case 163:
            send_frame(fd, 164, record(28));
            break;
        case 7: {
            Bytes out = record(196);
            tovik::online::write_u32(out, 28, 501);
            send_frame(fd, 8, out);
            break;
        }
        case 124:
            send_frame(fd, 125, record(368, 2));
            break;
        case 49:
            send_frame(fd, 50, record(328, 2));
            break;
        case 17:
            send_frame(fd, 18, record(28));
            break;
        // One request gets 64 frames, with worlds numbered 1 to 64; only the last carries 1 in
        // byte 108. The benchmark waits for exactly 64 rows, so this bound and its checks have to
        // change together.
        case 41:
            for (std::uint32_t world = 1; world <= 64; ++world) {
                Bytes out = record(112);
                tovik::online::write_u32(out, 28, world);
                tovik::online::write_fixed_field(
                    out, 32, 64, tovik::online::format_game_name({"host", 4, 3, 0, 700}));
                out[108] = world == 64 ? 1 : 0;
                send_frame(fd, 42, out);
            }
            break;
        case 220: {
            Bytes out = record(208, 1);
            out[204] = 1;
            send_frame(fd, 221, out);
            break;
        }
        // Other types get no answer, but the connection stays open for the next frame.
        default:
            break;
    }
}

void serve_room(int fd) {
    unsigned char head[8];
    Bytes payload;
    while (read_exact(fd, head, 8)) {
        const std::uint32_t length = head[0] | (head[1] << 8) | (head[2] << 16) |
                                     (static_cast<std::uint32_t>(head[3]) << 24);
        // The length counts the 4 head bytes after it, so anything below 4 would wrap in the
        // unsigned subtraction below: 3 - 4 gives 4294967295. The upper bound caps the payload at
        // 65536 bytes.
        if (length < 4 || length > 65540) {
            return;
        }
        // The content is never looked at, yet it has to be read off the stream, or the next head
        // would start inside it. A length of 4 leaves an empty payload, for which read_exact
        // returns true at once.
        payload.resize(length - 4);
        if (!read_exact(fd, payload.data(), payload.size())) {
            return;
        }
        answer(fd, static_cast<std::uint16_t>(head[4] | (head[5] << 8)));
    }
}

// The server is declared before the host so that the host is destroyed first: the server's
// destructor joins a thread that can sit in serve_room until the client's end closes.
void BM_LobbyHostPollInTheGameRoom(benchmark::State& state) {
    LoopbackTcpServer server(serve_room);
    tovik::online::LobbyClientOptions options;
    options.server = "127.0.0.1:" + std::to_string(server.port());
    options.send_hello = false;
    tovik::OnlineLobbyHost host(options);
    const auto still = std::chrono::steady_clock::now();
    host.clock = [still] { return still; };
    if (!host.online_start() || host.login("bench", "pw") != 1 || host.enter_game_room() != 1) {
        state.SkipWithError("the host did not sign in");
        return;
    }
    host.set_room_list_kind(1);
    // The cap counts passes because the host's clock is frozen and can't measure a wait. The check
    // after the loop tells a full list from a spent cap.
    for (int i = 0; i < 100000 && host.game_list().rows.size() != 64; ++i) {
        host.poll();
    }
    if (host.game_list().rows.size() != 64) {
        state.SkipWithError("the game list did not arrive");
        return;
    }
    host.take_log_lines();
    for (auto _ : state) {
        host.poll();
    }
    benchmark::DoNotOptimize(host.game_list().generation);
}
BENCHMARK(BM_LobbyHostPollInTheGameRoom);

// Nothing is sent on this socket and serve_room speaks only when asked, so no bytes arrive during
// the run. Closing it at the end lets the server's thread leave its read and be joined.
void BM_ZeroTimeoutSelect(benchmark::State& state) {
    LoopbackTcpServer server(serve_room);
    const int fd = connect_loopback(server.port());
    if (fd < 0) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovik::lan::socket_ready(fd, false));
    }
    ::close(fd);
}
BENCHMARK(BM_ZeroTimeoutSelect);

}  // namespace
