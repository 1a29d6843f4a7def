// The online lobby host's pump in the game room with 64 listed games and no
// new frame waiting, beside one zero-timeout select on a connected socket:
// the floor of a pass that takes nothing. A small server on 127.0.0.1 starts
// the session, signs the player in and sends the game list once; the host's
// clock stands still, so no list is asked for again during the run.

#include "lobby_protocol.h"
#include "online_lobby_host.h"
#include "udp_socket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

bool read_exact(int fd, unsigned char* out, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::recv(fd, out, count, 0);
        if (got <= 0) {
            return false;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void send_frame(int fd, std::uint16_t type, const Bytes& payload) {
    const Bytes frame = tovik::online::encode_frame(type, payload);
    std::size_t at = 0;
    while (at < frame.size()) {
        const ssize_t sent = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        at += static_cast<std::size_t>(sent);
    }
}

Bytes record(std::size_t size, std::int32_t status = 0) {
    Bytes out(size, 0);
    tovik::online::write_u32(out, 24, static_cast<std::uint32_t>(status));
    return out;
}

// Answers what sign-in and the game room ask, one connection at a time.
class RoomServer {
public:
    RoomServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7F000001);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RoomServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    void answer(int fd, std::uint16_t type) {
        switch (type) {
            case 27: {
                Bytes out = record(48);
                tovik::online::write_fixed_field(out, 21, 17, "benchkey");
                tovik::online::write_u32(out, 44, 0);
                send_frame(fd, 28, out);
                break;
            }
            case 163: send_frame(fd, 164, record(28)); break;
            case 7: {
                Bytes out = record(196);
                tovik::online::write_u32(out, 28, 501);
                send_frame(fd, 8, out);
                break;
            }
            case 124: send_frame(fd, 125, record(368, 2)); break;
            case 49: send_frame(fd, 50, record(328, 2)); break;
            case 17: send_frame(fd, 18, record(28)); break;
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
            default: break;
        }
    }

    void run() {
        while (true) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            unsigned char head[8];
            Bytes payload;
            while (read_exact(fd, head, 8)) {
                const std::uint32_t length = head[0] | (head[1] << 8) | (head[2] << 16) |
                                             (static_cast<std::uint32_t>(head[3]) << 24);
                if (length < 4 || length > 65540) {
                    break;
                }
                payload.resize(length - 4);
                if (!read_exact(fd, payload.data(), payload.size())) {
                    break;
                }
                answer(fd, static_cast<std::uint16_t>(head[4] | (head[5] << 8)));
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void BM_LobbyHostPollInTheGameRoom(benchmark::State& state) {
    RoomServer server;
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

void BM_ZeroTimeoutSelect(benchmark::State& state) {
    RoomServer server;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001);
    address.sin_port = htons(server.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovik::lan::socket_ready(fd, false));
    }
    ::close(fd);
}
BENCHMARK(BM_ZeroTimeoutSelect);

}  // namespace
