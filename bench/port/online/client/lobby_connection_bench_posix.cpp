// Request and answer round trips on 127.0.0.1: frames sent and awaited
// through the lobby connection, beside a plain blocking send/recv loop of the
// same bytes against the same echo server. Their ratio shows what the
// connection's queues, cutting and select slices cost.

#include "lobby_connection.h"
#include "loopback_tcp_server_posix.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace tovik::online::bench;

constexpr std::size_t kPayload = 396;  // a GameInfo answer's size

// Echoes whole frames back until the connection ends.
void echo_frames(int fd) {
    std::vector<unsigned char> frame(8 + 65536);
    while (read_exact(fd, frame.data(), 8)) {
        const std::uint32_t length = frame[0] | (frame[1] << 8) | (frame[2] << 16) |
                                     (static_cast<std::uint32_t>(frame[3]) << 24);
        if (length < 4 || length > 65540 || !read_exact(fd, frame.data() + 8, length - 4) ||
            !write_all(fd, frame.data(), length + 4)) {
            return;
        }
    }
}

void BM_LobbyConnectionRoundTrip(benchmark::State& state) {
    LoopbackTcpServer server(echo_frames);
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
    LoopbackTcpServer server(echo_frames);
    const int fd = connect_loopback(server.port());
    if (fd < 0) {
        state.SkipWithError("connect failed");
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
