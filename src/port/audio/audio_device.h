#pragma once
// The audio output device: plays the program's mixed sound (16-bit
// interleaved stereo, 48,000 frames a second) on the default output.
//
// `submit` blocks while the ring is full (at most about 1 s a call), so the
// producer cannot run ahead of real time by more than the ring holds. A
// producer that keeps real time and finds the ring full is not held up: the
// output fell behind (an output that starts slowly, as Wine's does, pulls
// less than real time for its first second), and waiting for it would tie
// the simulation to the output's pulls for good (the draw then followed
// Wine's bursts at a tenth of a second); the oldest queued frames are skipped
// instead, back to the latency, and a line says so; while
// there is no output it returns at once and the frames are counted as
// dropped. A lost output (unplugged, disabled, default device switched,
// engine stalled) is closed and re-opened on the current default device, at
// most once a second or at once when a device appears, away from the
// producer: the frames submitted meanwhile are dropped. The device prints nothing: each
// status change is queued as a finished line for `take_log_lines`.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_output_engine.h"

namespace tovik::audio {

struct DeviceStats {
    std::uint64_t underruns = 0;
    std::uint64_t silence_frames = 0;
    std::uint64_t frames_queued = 0;
    std::uint64_t frames_dropped = 0;
    std::uint64_t frames_buffered = 0;
    std::uint64_t losses = 0;
    std::uint64_t reopens = 0;
    std::uint64_t failed_reopens = 0;
    std::uint64_t frames_dropped_without_output = 0;
    // Queued frames skipped because the output fell behind a producer that
    // keeps real time, and how many times.
    std::uint64_t frames_skipped = 0;
    std::uint64_t skips = 0;
    // Of frames_dropped, those the ring had no room for before an output
    // started pulling (took more than its buffers of the open), and the
    // longest time from an open to that start (seconds), once it started.
    std::uint64_t frames_dropped_before_start = 0;
    double longest_start_wait = 0.0;
    bool output_lost = false;  // lost, or a loss is pending
    bool started_silent = false;
    bool silenced = false;
};

// How a device reaches its output and reads the time; tests give a fake
// engine and a clock they drive.
struct DeviceBackend {
    OutputEngineFactory make_engine;  // empty: the platform's engine
    std::function<double()> clock;    // seconds, monotonic; empty: steady clock
    // Runs the output's closes and re-opens, in order; empty: a thread of
    // the device's own, so a close that waits on the sound server never
    // holds the producer up.
    std::function<void(std::function<void()>)> run_job;
};

class Device {
public:
    // latency: seconds of sound the ring primes with (it holds twice that);
    // at least 0.01 s, else "Audio device: latency must be at least 10 ms".
    // A failure to open the output is no error: the device starts silent and
    // keeps trying.
    Device(double latency, bool master_muted, bool no_output_device);
    Device(double latency, bool master_muted, bool no_output_device, DeviceBackend backend);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Interleaved left, right samples; "Audio device: odd sample count" for an
    // odd number of values.
    void submit(const std::vector<std::int16_t>& samples);
    DeviceStats stats();
    std::vector<std::string> take_log_lines();
    // The window lost (true) or regained (false) focus: mute or restore the
    // output while the mixing goes on.
    void set_window_focus(bool silenced);
    // The platform output in use, as the log names it ("XAudio2",
    // "SDL2 audio (pulseaudio)").
    std::string output_name();

    // Test hooks of the audio-device test script.
    void simulate_loss(bool no_device_until_back);
    void simulate_device_back();
    void simulate_default_switch();

    double latency() const { return latency_; }

    struct Impl;

private:
    std::mutex lock_;
    std::unique_ptr<Impl> impl_;
    double latency_;
};

}  // namespace tovik::audio
