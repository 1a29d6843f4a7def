// The producer's cost of handing the device one 60 Hz frame of sound, and a
// soak of a 60 Hz producer against a 48 kHz engine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "audio_device.h"
#include "fake_output_engine.h"

namespace {

using namespace tovik::audio;

constexpr int kFrameOfSound = 800;  // 48,000 / 60

// submit of 800 frames into a ring with room (the engine never pulls; the
// ring is emptied outside the timing).
void BM_SubmitSixtiethOfASecond(benchmark::State& state) {
    auto control = std::make_shared<test::FakeControl>();
    control->stall = true;
    Device device(10.0, false, false, test::fake_backend(control));  // 480,000 frames primed
    const std::vector<std::int16_t> block(kFrameOfSound * 2, 1234);
    std::vector<std::int16_t> drain(1000 * kFrameOfSound * 2);
    int since_drain = 0;
    for (auto _ : state) {
        device.submit(block);
        if (++since_drain == 1000) {
            state.PauseTiming();
            control->sink->refill(drain.data(), 1000 * kFrameOfSound);
            since_drain = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * kFrameOfSound * 4);
}
BENCHMARK(BM_SubmitSixtiethOfASecond);

// The same bytes copied with memcpy, the yardstick of the submit above.
void BM_MemcpySixtiethOfASecond(benchmark::State& state) {
    const std::vector<std::int16_t> block(kFrameOfSound * 2, 1234);
    std::vector<std::int16_t> ring(1000 * kFrameOfSound * 2);
    std::size_t at = 0;
    for (auto _ : state) {
        std::memcpy(ring.data() + at, block.data(), block.size() * sizeof(std::int16_t));
        benchmark::DoNotOptimize(ring.data());
        at = (at + block.size()) % ring.size();
    }
    state.SetBytesProcessed(state.iterations() * kFrameOfSound * 4);
}
BENCHMARK(BM_MemcpySixtiethOfASecond);

// One minute of a 60 Hz producer against the fake engine pulling 480 frames
// every 10 ms: once primed, the ring must never run dry.
void BM_SoakOneMinuteAt60Hz(benchmark::State& state) {
    for (auto _ : state) {
        auto control = std::make_shared<test::FakeControl>();
        Device device(0.1, false, false, test::fake_backend(control));
        const std::vector<std::int16_t> block(kFrameOfSound * 2, 1000);
        auto next = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 60 * 60; ++frame) {
            device.submit(block);
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        const DeviceStats s = device.stats();
        state.counters["underruns"] = static_cast<double>(s.underruns);
        state.counters["silence_frames"] = static_cast<double>(s.silence_frames);
        state.counters["frames_dropped"] = static_cast<double>(s.frames_dropped);
        state.counters["frames_buffered"] = static_cast<double>(s.frames_buffered);
        state.counters["losses"] = static_cast<double>(s.losses);
    }
}
BENCHMARK(BM_SoakOneMinuteAt60Hz)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
