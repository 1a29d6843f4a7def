// Cost of the log tee per printed line: a typical diagnostic line written
// through std::ostream straight to a destination, and through a TeeBuf in
// front of the same destination.

#include "log_ring.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

// A destination that takes everything and keeps nothing.
class NullBuf : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const std::string kLine = "Stall watchdog (port-only, 132mt3): loading screen level 12 still busy after";

void write_lines(benchmark::State& state, std::streambuf& destination) {
    std::ostream out(&destination);
    int n = 0;
    for (auto _ : state) {
        out << kLine << ' ' << ++n << '\n';
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LineWithoutTee(benchmark::State& state) {
    NullBuf sink;
    write_lines(state, sink);
}
BENCHMARK(BM_LineWithoutTee);

void BM_LineThroughTee(benchmark::State& state) {
    NullBuf sink;
    tovik::crash::LogRing ring(tovik::crash::kDefaultLogLines);
    std::mutex mutex;
    tovik::crash::TeeBuf tee(&sink, ring, mutex);
    write_lines(state, tee);
}
BENCHMARK(BM_LineThroughTee);

void BM_RingAppendLine(benchmark::State& state) {
    tovik::crash::LogRing ring(tovik::crash::kDefaultLogLines);
    const std::string line = kLine + "\n";
    for (auto _ : state) {
        ring.append(line.data(), line.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingAppendLine);

}  // namespace
