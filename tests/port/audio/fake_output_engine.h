#pragma once
// A stand-in for the platform's output: while open, a thread of its own
// pulls 480 frames every 10 ms (or at the interval asked for), as XAudio2 and
// SDL do. Tests make it stall, fail to open, or record what it played, and
// reach the device's engine sink to report losses as an engine would.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio_device.h"

namespace tovik::audio::test {

struct FakeControl {
    std::mutex lock;
    std::condition_variable changed;
    // Requests.
    bool stall = false;     // take no buffers
    int failing_opens = 0;  // opens that fail before one succeeds
    std::string open_failure = "Audio device: fake open failed (HRESULT 88890008)";
    std::chrono::milliseconds interval{10};
    bool record = false;        // keep every frame played
    bool stall_is_loss = true;  // what the engine says of a stall
    // While set, a release waits (as SDL's close waits for a sound server).
    bool hold_release = false;
    // Called on the engine's thread after each pull (set before the device
    // opens): a test moves its clock with the engine.
    std::function<void()> after_pull;
    // What happened.
    int opens = 0;
    int releases = 0;
    int releases_waiting = 0;  // releases held by hold_release now
    bool open_now = false;
    bool last_master_muted = false;
    bool last_silenced = false;
    std::vector<bool> silenced_calls;
    std::uint64_t pulls = 0;
    std::vector<std::int16_t> played;
    EngineSink* sink = nullptr;

    // Waits until `done` holds (checked whenever the engine pulls); the
    // deadline only ends a test whose engine never gets there.
    template <class Done>
    bool wait_for(Done done) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return done(*this); });
    }
};

class FakeOutputEngine final : public OutputEngine {
public:
    FakeOutputEngine(EngineSink& sink, std::shared_ptr<FakeControl> control)
        : sink_(sink), control_(std::move(control)) {
        std::lock_guard<std::mutex> hold(control_->lock);
        control_->sink = &sink;
    }
    ~FakeOutputEngine() override { release(); }

    void open(bool master_muted, bool silenced) override {
        {
            std::lock_guard<std::mutex> hold(control_->lock);
            ++control_->opens;
            control_->last_master_muted = master_muted;
            control_->last_silenced = silenced;
            if (control_->failing_opens > 0) {
                --control_->failing_opens;
                throw std::runtime_error(control_->open_failure);
            }
            control_->open_now = true;
        }
        stop_ = false;
        puller_ = std::thread([this] { pull_loop(); });
    }

    void release() override {
        {
            std::unique_lock<std::mutex> hold(control_->lock);
            ++control_->releases_waiting;
            control_->changed.notify_all();
            control_->changed.wait(hold, [&] { return !control_->hold_release; });
            --control_->releases_waiting;
        }
        if (puller_.joinable()) {
            {
                std::lock_guard<std::mutex> hold(control_->lock);
                stop_ = true;
            }
            control_->changed.notify_all();
            puller_.join();
        }
        std::lock_guard<std::mutex> hold(control_->lock);
        ++control_->releases;
        control_->open_now = false;
    }

    void set_silenced(bool silenced) override {
        std::lock_guard<std::mutex> hold(control_->lock);
        control_->silenced_calls.push_back(silenced);
    }

    std::string name() const override { return "fake output"; }

    bool stall_is_loss() const override {
        std::lock_guard<std::mutex> hold(control_->lock);
        return control_->stall_is_loss;
    }

private:
    void pull_loop() {
        std::vector<std::int16_t> buffer(kEngineBufferFrames * 2);
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> hold(control_->lock);
        while (!stop_) {
            next += control_->interval;
            control_->changed.wait_until(hold, next, [&] { return stop_; });
            if (stop_) break;
            if (control_->stall) continue;
            hold.unlock();
            sink_.refill(buffer.data(), kEngineBufferFrames);
            if (control_->after_pull) control_->after_pull();
            hold.lock();
            ++control_->pulls;
            if (control_->record) {
                control_->played.insert(control_->played.end(), buffer.begin(), buffer.end());
            }
            control_->changed.notify_all();
        }
    }

    EngineSink& sink_;
    std::shared_ptr<FakeControl> control_;
    std::thread puller_;
    bool stop_ = false;  // guarded by control_->lock
};

// A clock the test moves by hand (seconds).
struct ManualClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);
    void set(double seconds) const { now->store(seconds); }
    double get() const { return now->load(); }
    std::function<double()> function() const {
        auto shared = now;
        return [shared] { return shared->load(); };
    }
};

// The device's closes and re-opens run inline, so a test sees a loss and its
// re-open in the submit that meets them; `worker_thread` keeps the device's
// own worker.
inline DeviceBackend fake_backend(const std::shared_ptr<FakeControl>& control,
                                  std::function<double()> clock = {}, bool worker_thread = false) {
    DeviceBackend backend;
    if (!worker_thread) backend.run_job = [](std::function<void()> job) { job(); };
    backend.make_engine = [control](EngineSink& sink) -> std::unique_ptr<OutputEngine> {
        return std::make_unique<FakeOutputEngine>(sink, control);
    };
    backend.clock = std::move(clock);
    return backend;
}

}  // namespace tovik::audio::test
