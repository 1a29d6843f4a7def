#include "audio_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "console_address.h"
#include "pcm_ring.h"

namespace tovik::audio {

namespace {

constexpr double kRetryInterval = 1.0;
constexpr double kPullWatchdog = 0.25;
constexpr double kSubmitLimit = 1.0;
constexpr auto kRoomWait = std::chrono::milliseconds(50);
// Skips logged one by one; the rest are counted in the statistics.
constexpr std::uint64_t kSkipLines = 3;
// An output has started once it took more than an engine queues at its open:
// SDL's PulseAudio stream takes one buffer at once and then waits for the
// server, XAudio2 takes its buffers in flight.
constexpr std::uint64_t kStartedFrames = kEngineBuffers * kEngineBufferFrames;
constexpr const char* kNoDeviceText = "Audio device: no output device (simulated, port-only test)";
// XAudio2's code for an output that was invalidated, unplugged or disabled.
constexpr std::uint32_t kDeviceInvalidated = 0x88960004u;

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string loss_text(std::int32_t reason, std::int32_t hresult, bool no_device) {
    switch (reason) {
        case kLossCriticalError:
            return "XAudio2 critical error (HRESULT " + hex8(static_cast<std::uint32_t>(hresult)) +
                   (static_cast<std::uint32_t>(hresult) == kDeviceInvalidated
                        ? ": the device was invalidated, unplugged or disabled"
                        : "") +
                   ")";
        case kLossVoiceError:
            return "the source voice failed (HRESULT " + hex8(static_cast<std::uint32_t>(hresult)) +
                   ")";
        case kLossDefaultChanged:
            return "the default output device changed";
        case kLossStoppedPulling:
            return "the device stopped pulling audio for 250 ms";
        case kLossSimulated:
            return std::string("simulated device loss (port-only test") +
                   (no_device ? ", no device until it is back)" : ")");
        case kLossDeviceRemoved:
            return "the output device was removed";
        default:
            return "simulated default device switch (port-only test)";
    }
}

// One thread that runs the output's jobs in order; it ends once the jobs
// posted before its destruction have run.
class OutputWorker {
public:
    OutputWorker() : thread_([this] { run(); }) {}
    ~OutputWorker() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;

    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            hold.unlock();
            job();
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

struct Device::Impl final : EngineSink {
    Impl(std::uint64_t latency_frames, bool muted, std::function<double()> clock_fn)
        : master_muted(muted),
          ring(2 * latency_frames, latency_frames),
          clock(clock_fn ? std::move(clock_fn) : steady_seconds) {}

    // --- what the engine calls from its threads (no device lock) -----------

    void refill(std::int16_t* samples, std::size_t frames) override {
        {
            std::lock_guard<std::mutex> hold(ring_lock);
            ring.read(samples, frames);
        }
        const double now = clock();
        last_pull.store(now);
        // Only the engine's thread pulls: no other writer of these two.
        if (started_at.load(std::memory_order_relaxed) < 0.0 &&
            pulled_since_open.fetch_add(frames) + frames > kStartedFrames) {
            started_at.store(now);
        }
        pulled.notify_all();
    }

    void record_loss(std::int32_t reason, std::int32_t hresult) override {
        std::int32_t none = kLossNone;
        // The first reason wins; its code is stored only by the one who won.
        if (loss_reason.compare_exchange_strong(none, reason)) loss_error.store(hresult);
    }

    void device_event() override { device_arrived.store(true); }

    // --- the state machine (under the device lock) -------------------------

    void open_output() {
        if (no_device) throw std::runtime_error(kNoDeviceText);
        await_start();
        engine->open(master_muted, silenced);
        // The pull watchdog counts from here, not from an engine's first pull.
        last_pull.store(clock());
    }

    void queue(std::string line) { log_lines.push_back(std::move(line)); }

    // Before an open, so that the pulls counted are that output's.
    void await_start() {
        opened_at.store(clock());
        pulled_since_open.store(0);
        started_at.store(-1.0);
    }

    // A sound server may start a new stream late (an idle PulseAudio null
    // sink answers it only when its block of up to 2 s ends): what the ring
    // had no room for before the output started is counted apart and named,
    // with the wait, once it has started.
    void note_start_wait(std::uint64_t dropped) {
        const double started = started_at.load();
        if (started < 0.0) {
            dropped_before_start += dropped;
            frames_dropped_before_start += dropped;
            return;
        }
        if (dropped_before_start == 0) return;
        const double wait = started - opened_at.load();
        longest_start_wait = std::max(longest_start_wait, wait);
        char text[320];
        std::snprintf(text, sizeof text,
                      "Audio device: the output started pulling %.0f ms after it opened (its sound "
                      "server started the stream late); the %llu frames the ring had no room for "
                      "meanwhile were dropped",
                      wait * 1000.0, static_cast<unsigned long long>(dropped_before_start));
        queue(text);
        dropped_before_start = 0;
    }

    void check_health(double now) {
        // Plain loads first: the atomic exchanges are only paid when a flag is set.
        if (device_arrived.load(std::memory_order_relaxed) && device_arrived.exchange(false) &&
            lost && now < next_retry) {
            next_retry = now;
        }
        if (loss_reason.load(std::memory_order_relaxed) == kLossNone) return;
        const std::int32_t reason = loss_reason.exchange(kLossNone);
        if (reason == kLossNone || lost) return;  // a reason arriving while lost is dropped
        const std::string text = loss_text(reason, loss_error.load(), no_device);
        // Closing waits for the output's own thread, which a sound server
        // may hold: the worker does it while the simulation goes on.
        OutputEngine* output = engine.get();
        run_job([output] { output->release(); });
        {
            std::lock_guard<std::mutex> hold(ring_lock);
            ring.clear();
        }
        lost = true;
        lost_since = next_retry = now;
        ++losses;
        dropped_mark = frames_dropped_without_output;
        queue("Audio device: output lost (" + text +
              "); the simulation does not wait for it, re-opening on the default device");
    }

    // Starts an open on the worker; its outcome is taken by a later submit
    // (at once when the jobs run inline).
    void start_reopen() {
        OutputEngine* output = engine.get();
        const bool muted = master_muted;
        const bool quiet = silenced;
        const bool none = no_device;
        opening = true;
        opening_silenced = quiet;
        run_job([this, output, muted, quiet, none] {
            OpenOutcome outcome;
            try {
                if (none) throw std::runtime_error(kNoDeviceText);
                await_start();
                output->open(muted, quiet);
                last_pull.store(clock());
                outcome.opened = true;
            } catch (const std::exception& error) {
                output->release();
                outcome.error = error.what();
            }
            std::lock_guard<std::mutex> hold(outcome_lock);
            open_outcome = std::move(outcome);
        });
    }

    void reopen(double now) {
        if (!lost) return;
        if (!opening) {
            if (now < next_retry) return;
            start_reopen();
        }
        std::optional<OpenOutcome> outcome;
        {
            std::lock_guard<std::mutex> hold(outcome_lock);
            outcome = std::exchange(open_outcome, std::nullopt);
        }
        if (!outcome) return;  // still opening: the frames are dropped meanwhile
        opening = false;
        if (!outcome->opened) {
            next_retry = now + kRetryInterval;
            ++failed_reopens;
            // An output that never opened keeps failing for the reason the
            // start-up line gave; only another reason is worth a line.
            if (!was_opened && outcome->error == startup_error) return;
            ++logged_failures;
            if (logged_failures <= 3) {
                queue(outcome->error + "; retrying once a second" +
                      (logged_failures == 3 ? " (further failures are counted)" : ""));
            }
            return;
        }
        if (silenced != opening_silenced) engine->set_silenced(silenced);
        lost = false;
        ++reopens;
        char ms[64];
        std::snprintf(ms, sizeof ms, "%.0f", (now - lost_since) * 1000.0);
        queue(std::string(was_opened ? "Audio device: re-opened on the default output after "
                                     : "Audio device: opened on the default output (none at "
                                       "startup) after ") +
              ms + " ms (" + std::to_string(frames_dropped_without_output - dropped_mark) +
              " frames dropped while " + (was_opened ? "lost, " : "silent, ") +
              std::to_string(failed_reopens) + " failed re-opens so far)");
        was_opened = true;
    }

    void submit(const std::vector<std::int16_t>& samples) {
        const double now = clock();
        check_health(now);
        const std::uint64_t frames = samples.size() / 2;
        double t0 = now;
        if (lost) {
            reopen(now);
            t0 = clock();
            if (lost) {
                // No output: never make the simulation wait for one.
                frames_dropped += frames;
                frames_dropped_without_output += frames;
                return;
            }
        }
        // How far the producer is ahead of real time: what it submitted,
        // less the time that passed between submits, never below nothing
        // (a producer that fell behind earns no credit to run ahead later).
        if (has_submitted) lead = std::max(0.0, lead - (now - last_submit));
        has_submitted = true;
        last_submit = now;
        lead += static_cast<double>(frames) / kOutputRate;
        std::uint64_t written = 0;
        {
            std::unique_lock<std::mutex> hold(ring_lock);
            skip_behind_output(frames, now);
            while (written < frames) {
                written += ring.write(samples.data() + written * 2, frames - written);
                if (written == frames) break;
                // A stalled output that is not lost: no wait for room.
                if (!stall_is_loss && clock() - last_pull.load() > kPullWatchdog) break;
                if (pulled.wait_for(hold, kRoomWait) == std::cv_status::no_timeout) continue;
                if (ring.fill() < ring.capacity()) continue;
                const double t = clock();
                if (t - last_pull.load() > kPullWatchdog) {
                    // The engine stalled: for an output whose stall is a loss
                    // the next submit treats it as one; another keeps its
                    // ring, and the frames it has no room for are dropped
                    // without waiting until it pulls again.
                    if (stall_is_loss) record_loss(kLossStoppedPulling, 0);
                    break;
                }
                if (t >= t0 + kSubmitLimit) break;
            }
        }
        frames_queued += written;
        frames_dropped += frames - written;
        note_start_wait(frames - written);
    }

    // With the ring too full for `frames` while the producer is no further
    // ahead of real time than the latency, an output that still pulls is
    // what fell behind: its oldest frames go, so that the ring holds the
    // latency again once these are queued. One that stopped pulling is the
    // watchdog's. Called with the ring lock held.
    void skip_behind_output(std::uint64_t frames, double now) {
        if (ring.fill() + frames <= ring.capacity() || frames > ring.priming()) return;
        if (now - last_pull.load() > kPullWatchdog) return;
        const double latency_seconds = static_cast<double>(ring.priming()) / kOutputRate;
        if (lead > latency_seconds) return;
        const std::uint64_t behind = ring.fill() + frames - ring.priming();
        const std::uint64_t skipped = ring.discard(behind);
        frames_skipped += skipped;
        ++skips;
        if (skips > kSkipLines) return;
        char text[256];
        std::snprintf(text, sizeof text,
                      "Audio device: the output fell %.0f ms behind the simulation; %llu queued "
                      "frames skipped to keep the latency at %.0f ms%s",
                      static_cast<double>(skipped) * 1000.0 / kOutputRate,
                      static_cast<unsigned long long>(skipped), latency_seconds * 1000.0,
                      skips == kSkipLines ? " (further skips are counted)" : "");
        queue(text);
    }

    DeviceStats stats() {
        DeviceStats s;
        {
            std::lock_guard<std::mutex> hold(ring_lock);
            s.underruns = ring.underruns();
            s.silence_frames = ring.silence_frames();
            s.frames_buffered = ring.fill();
        }
        s.frames_queued = frames_queued;
        s.frames_dropped = frames_dropped;
        s.losses = losses;
        s.reopens = reopens;
        s.failed_reopens = failed_reopens;
        s.frames_dropped_without_output = frames_dropped_without_output;
        s.frames_skipped = frames_skipped;
        s.skips = skips;
        s.frames_dropped_before_start = frames_dropped_before_start;
        s.longest_start_wait = longest_start_wait;
        s.output_lost = lost || loss_reason.load() != kLossNone;
        s.started_silent = started_silent;
        s.silenced = silenced;
        return s;
    }

    bool master_muted;
    bool silenced = false;
    std::unique_ptr<OutputEngine> engine;

    std::mutex ring_lock;
    std::condition_variable pulled;
    PcmRing ring;

    std::uint64_t frames_queued = 0;
    std::uint64_t frames_dropped = 0;
    std::uint64_t frames_dropped_without_output = 0;
    std::uint64_t frames_skipped = 0;
    std::uint64_t skips = 0;
    std::uint64_t frames_dropped_before_start = 0;
    std::uint64_t dropped_before_start = 0;  // this open's, not yet logged
    double longest_start_wait = 0.0;
    std::atomic<double> opened_at{0.0};
    std::atomic<std::uint64_t> pulled_since_open{0};
    std::atomic<double> started_at{-1.0};
    double lead = 0.0;  // seconds the producer is ahead of real time
    double last_submit = 0.0;
    bool has_submitted = false;
    std::uint64_t dropped_mark = 0;
    std::atomic<std::int32_t> loss_reason{kLossNone};
    std::atomic<std::int32_t> loss_error{0};
    std::atomic<bool> device_arrived{false};
    std::atomic<double> last_pull{0.0};
    bool was_opened = false;
    bool lost = false;
    bool started_silent = false;
    double lost_since = 0.0;
    double next_retry = 0.0;
    std::uint64_t losses = 0;
    std::uint64_t reopens = 0;
    std::uint64_t failed_reopens = 0;
    bool no_device = false;
    std::vector<std::string> log_lines;
    std::function<double()> clock;
    bool stall_is_loss = true;
    std::string startup_error;
    std::uint64_t logged_failures = 0;

    // The output's closes and re-opens run here (a worker thread, or inline
    // for a test's backend); an open's outcome waits for the next submit.
    struct OpenOutcome {
        bool opened = false;
        std::string error;
    };
    std::function<void(std::function<void()>)> run_job;
    std::unique_ptr<OutputWorker> worker;
    bool opening = false;
    bool opening_silenced = false;
    std::mutex outcome_lock;
    std::optional<OpenOutcome> open_outcome;
};

Device::Device(double latency, bool master_muted, bool no_output_device)
    : Device(latency, master_muted, no_output_device, DeviceBackend{}) {}

Device::Device(double latency, bool master_muted, bool no_output_device, DeviceBackend backend)
    : latency_(latency) {
    // Written so that NaN fails too.
    if (!(latency * kOutputRate >= static_cast<double>(kEngineBufferFrames))) {
        throw std::invalid_argument("Audio device: latency must be at least 10 ms");
    }
    // The ring holds twice the latency; beyond this it would be gigabytes.
    if (!(latency <= 60.0)) {
        throw std::invalid_argument("Audio device: latency must be at most 60 s");
    }
    const auto frames = static_cast<std::uint64_t>(latency * kOutputRate);
    impl_ = std::make_unique<Impl>(frames, master_muted, std::move(backend.clock));
    Impl& d = *impl_;
    d.engine = backend.make_engine ? backend.make_engine(d) : make_platform_output_engine(d);
    d.stall_is_loss = d.engine->stall_is_loss();
    if (backend.run_job) {
        d.run_job = std::move(backend.run_job);
    } else {
        d.worker = std::make_unique<OutputWorker>();
        OutputWorker* worker = d.worker.get();
        d.run_job = [worker](std::function<void()> job) { worker->post(std::move(job)); };
    }
    d.no_device = no_output_device;
    try {
        d.open_output();
        d.was_opened = true;
    } catch (const std::exception& error) {
        d.engine->release();
        d.lost = d.started_silent = true;
        d.lost_since = d.clock();
        d.next_retry = d.lost_since + kRetryInterval;
        d.startup_error = error.what();
        d.queue(std::string(error.what()) +
                "; starting without audio output (silent), opening the default output when one "
                "appears (retried once a second)");
    }
    d.engine->start_device_watch();
}

Device::~Device() {
    std::lock_guard<std::mutex> hold(lock_);
    // The worker finishes its jobs first: none may reach the engine after.
    impl_->worker.reset();
    impl_->engine->release();
    impl_->engine.reset();
}

void Device::submit(const std::vector<std::int16_t>& samples) {
    std::lock_guard<std::mutex> hold(lock_);
    if (samples.size() % 2 != 0) throw std::invalid_argument("Audio device: odd sample count");
    impl_->submit(samples);
}

DeviceStats Device::stats() {
    std::lock_guard<std::mutex> hold(lock_);
    return impl_->stats();
}

std::vector<std::string> Device::take_log_lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(impl_->log_lines, {});
}

std::string Device::output_name() {
    std::lock_guard<std::mutex> hold(lock_);
    return impl_->engine->name();
}

void Device::set_window_focus(bool silenced) {
    std::lock_guard<std::mutex> hold(lock_);
    Impl& d = *impl_;
    if (silenced == d.silenced) return;
    d.silenced = silenced;
    // While lost this only stores the flag: the next open applies it.
    if (!d.lost) d.engine->set_silenced(silenced);
    d.queue(silenced ? "Audio device (port-only): output silenced while the game window is "
                       "unfocused (the mixing goes on)"
                     : "Audio device (port-only): output back with the window's focus");
}

void Device::simulate_loss(bool no_device_until_back) {
    std::lock_guard<std::mutex> hold(lock_);
    if (no_device_until_back) impl_->no_device = true;
    impl_->record_loss(kLossSimulated, 0);
}

void Device::simulate_device_back() {
    std::lock_guard<std::mutex> hold(lock_);
    impl_->no_device = false;
    impl_->device_event();
}

void Device::simulate_default_switch() {
    std::lock_guard<std::mutex> hold(lock_);
    impl_->record_loss(kLossSimulatedSwitch, 0);
}

}  // namespace tovik::audio
