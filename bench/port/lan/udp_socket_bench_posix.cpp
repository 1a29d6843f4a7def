// Datagrams per second through the UDP socket on 127.0.0.1, beside a plain
// sendto/recvfrom loop of the same sizes (what the system itself allows), and
// the allocations each datagram costs (none expected).

#include "lan_bench_support_posix.h"
#include "udp_socket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace lan_bench {

// Measures the UDP socket class one datagram at a time against bare system calls, and supplies the
// allocation counter and plain socket loops that the other loopback benchmarks use. The replaced
// operator new feeds the counter for the whole process, so a benchmark reads it before and after
// its loop and reports the difference. Sender and receiver share one thread, so receiving has to
// return at once when nothing waits, and the loops either drain the queue or poll up to a limit.
std::atomic<std::uint64_t> allocations{0};

// The caller owns the descriptor and must close it. Non-blocking mode is what ends the drain
// loops: recvfrom returns -1 on an empty queue instead of waiting for ever in the only thread.
int plain_udp_socket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    // The port stays zero, so the system picks a free one and callers learn it with getsockname.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

void plain_udp_burst(benchmark::State& state, std::size_t size, int burst) {
    plain_udp_burst_answered(state, size, 0, burst);
}

// A `reply` of 0 answers nothing.
void plain_udp_burst_answered(benchmark::State& state, std::size_t size, std::size_t reply,
                              int burst) {
    const int sender = plain_udp_socket();
    const int receiver = plain_udp_socket();
    sockaddr_in to{};
    socklen_t length = sizeof to;
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length);
    const std::vector<unsigned char> datagram(size, 0x33);
    const std::vector<unsigned char> answer(reply, 0x20);
    // recvfrom cuts off what does not fit, so datagrams here should stay within 2048 bytes.
    std::vector<unsigned char> in(2048);
    std::uint64_t received = 0;
    std::uint64_t answered = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            ::sendto(sender, datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // Zero is a valid result, an empty datagram, so only a negative one ends the drain.
        while (::recvfrom(receiver, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from),
                          &from_length) >= 0) {
            ++received;
            if (reply != 0) {
                ::sendto(receiver, answer.data(), answer.size(), 0,
                         reinterpret_cast<const sockaddr*>(&from), from_length);
            }
            // recvfrom overwrites the length with the address size it wrote, so it is set again
            // before the next call.
            from_length = sizeof from;
        }
        // Answers are collected only after the whole burst is received, so up to a burst of them
        // waits in the sender's queue.
        if (reply != 0) {
            while (::recv(sender, in.data(), in.size(), 0) >= 0) ++answered;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
    state.counters["delivered_share"] =
        static_cast<double>(received) / static_cast<double>(state.iterations() * burst);
    if (reply != 0) {
        state.counters["answered_share"] =
            static_cast<double>(answered) / static_cast<double>(state.iterations() * burst);
    }
    ::close(sender);
    ::close(receiver);
}

}  // namespace lan_bench

// GCC pairs the replaced operators with the library's and warns about malloc
// and free; they are a matched pair here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // Relaxed order is enough, since the counter guards no other data. The library's array new
    // calls this operator, so vectors and arrays count too.
    lan_bench::allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, so an empty request takes one
    // byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The form called when the size is known; free does not need it. Releases are not counted.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using lan_bench::kLoopback;
// A datagram not back after this many polls counts as lost (never seen on loopback).
constexpr int kPollLimit = 1000000;

void BM_UdpSocketDatagram(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    tovik::lan::UdpSocket sender(kLoopback);
    tovik::lan::UdpSocket receiver(kLoopback);
    if (!sender.open(0, {}) || !receiver.open(0, {})) {
        state.SkipWithError("no UDP socket on 127.0.0.1");
        return;
    }
    const tovik::lan::LanAddress to{kLoopback, receiver.local_port()};
    std::vector<unsigned char> out(size, 0x5A);
    std::vector<unsigned char> in(2048);
    tovik::lan::LanAddress from;
    std::uint64_t lost = 0;
    // Taken once the sockets and buffers exist, so only sending and receiving are counted.
    const std::uint64_t allocations_before = lan_bench::allocations.load();
    for (auto _ : state) {
        if (!sender.send_to(to, out)) {
            state.SkipWithError("send failed");
            break;
        }
        int polls = 0;
        // The counter rises only after a failed receive, so a datagram that is there at once
        // leaves it at 0.
        while (!receiver.receive_from(from, in) && ++polls < kPollLimit) {
        }
        // The limit is reached only by giving up: a receive that succeeds ends the loop with a
        // smaller count. The comparison adds 1 or 0.
        lost += polls == kPollLimit;
    }
    const std::uint64_t allocations = lan_bench::allocations.load() - allocations_before;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["allocs_per_datagram"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["lost"] = static_cast<double>(lost);
}

void BM_PlainSendtoRecvfrom(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int sender = lan_bench::plain_udp_socket();
    const int receiver = lan_bench::plain_udp_socket();
    sockaddr_in to{};
    socklen_t length = sizeof to;
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length);
    std::vector<unsigned char> out(size, 0x5A);
    std::vector<unsigned char> in(2048);
    std::uint64_t lost = 0;
    for (auto _ : state) {
        // A size of 0 passes as well, as sendto then returns 0.
        if (::sendto(sender, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) != static_cast<ssize_t>(size)) {
            state.SkipWithError("send failed");
            break;
        }
        int polls = 0;
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // The same wait as in the socket class benchmark, so both sides pay for their polling
        // alike.
        while (::recvfrom(receiver, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from),
                          &from_length) < 0 &&
               ++polls < kPollLimit) {
            from_length = sizeof from;
        }
        lost += polls == kPollLimit;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["lost"] = static_cast<double>(lost);
    ::close(sender);
    ::close(receiver);
}

// The largest size fills the 2048-byte receive buffer exactly.
BENCHMARK(BM_UdpSocketDatagram)->Arg(0)->Arg(64)->Arg(512)->Arg(1472)->Arg(2048);
BENCHMARK(BM_PlainSendtoRecvfrom)->Arg(0)->Arg(64)->Arg(512)->Arg(1472)->Arg(2048);

}  // namespace
