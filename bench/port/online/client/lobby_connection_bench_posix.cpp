// Request and answer round trips on 127.0.0.1: frames sent and awaited
// through the lobby connection, beside a plain blocking send/recv loop of the
// same bytes against the same echo server. Their ratio shows what the
// connection's queues, cutting and select slices cost.

#include "lobby_connection.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::size_t kPayload = 396;  // a GameInfo answer's size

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

bool write_all(int fd, const unsigned char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t sent = ::send(fd, data, count, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

void no_delay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Echoes whole frames back, one connection at a time, until the listener closes.
class EchoServer {
public:
    EchoServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~EchoServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    void run() {
        while (true) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            no_delay(fd);
            std::vector<unsigned char> frame(8 + 65536);
            while (read_exact(fd, frame.data(), 8)) {
                const std::uint32_t length = frame[0] | (frame[1] << 8) | (frame[2] << 16) |
                                             (static_cast<std::uint32_t>(frame[3]) << 24);
                if (length < 4 || length > 65540 || !read_exact(fd, frame.data() + 8, length - 4) ||
                    !write_all(fd, frame.data(), length + 4)) {
                    break;
                }
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void BM_LobbyConnectionRoundTrip(benchmark::State& state) {
    EchoServer server;
    tovik::online::LobbyConnection connection;
    if (!connection.connect(kLoopback, server.port(), 5000)) {
        state.SkipWithError(connection.last_error().c_str());
        return;
    }
    const std::vector<unsigned char> payload(kPayload, 0x42);
    for (auto _ : state) {
        connection.send_frame(52, payload);
        auto answer = connection.wait_frame(52, 5000);
        if (!answer) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LobbyConnectionRoundTrip);

void BM_PlainBlockingRoundTrip(benchmark::State& state) {
    EchoServer server;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    no_delay(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(server.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    const std::vector<unsigned char> frame =
        tovik::online::encode_frame(52, std::vector<unsigned char>(kPayload, 0x42));
    std::vector<unsigned char> answer(frame.size());
    for (auto _ : state) {
        if (!write_all(fd, frame.data(), frame.size()) ||
            !read_exact(fd, answer.data(), answer.size())) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(answer.data());
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBlockingRoundTrip);

}  // namespace
