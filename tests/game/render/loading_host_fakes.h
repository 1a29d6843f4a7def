/*
 * Supplies the callbacks a loading screen host takes from its port, bound to one object, so a test
 * can run the loading thread without real time. Wakes, device requests and printed lines are
 * recorded under atomics or a mutex, because the loading thread writes them while the test reads.
 * The callbacks capture the object's address, so a FakePort must outlive a host built on it.
 */
#pragma once
// The port's side of the loading screen host for the tests: a made-up
// steady clock that the timer's wait moves on (no real sleep anywhere), the
// printed lines, and offscreen devices the test chooses.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "loading_screen_host.h"

namespace tovik::loading_host_test {

class FakePort {
public:
    explicit FakePort(std::function<std::shared_ptr<gfx::Device>()> make_device)
        : make_device_(std::move(make_device)) {
        host.now = [this] { return clock_.load(); };
        // A deadline that has already passed leaves the clock alone: time must not step back.
        host.wait_until = [this](std::int64_t deadline) {
            if (deadline > clock_.load()) clock_.store(deadline);
        };
        host.sleep = [this](double seconds) {
            // The clock counts nanoseconds, so a sleep of 0.25 s adds 250'000'000.
            clock_.fetch_add(static_cast<std::int64_t>(seconds * 1e9));
        };
        host.record_wake = [this](std::int64_t) { wakes_.fetch_add(1); };
        host.interval_statistics = [this](double target_ms) {
            return std::to_string(wakes_.load()) + " wakes, target " + std::to_string(target_ms);
        };
        host.process_cpu_seconds = [] { return 0.0; };
        host.shared_offscreen_device = [this](const char* label) {
            // Raised before the count, so a refused request leaves shared_devices as it was.
            if (!shared_device_works) throw std::runtime_error(std::string(label) + " failed");
            ++shared_devices;
            return make_device_();
        };
        host.own_offscreen_device = [this] {
            ++own_devices;
            return make_device_();
        };
        host.print = [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            printed_.push_back(line);
        };
    }

    // Returns a copy made under the lock, so the caller can walk the lines while the loading
    // thread prints more.
    std::vector<std::string> printed() const {
        const std::lock_guard lock(mutex_);
        return printed_;
    }
    bool printed_starting(const std::string& start) const {
        for (const std::string& line : printed()) {
            // A search from position 0 backwards can match only at the start, which makes this a
            // prefix test.
            if (line.rfind(start, 0) == 0) return true;
        }
        return false;
    }

    LoadingScreenPortHost host;
    bool shared_device_works = true;
    std::atomic<int> shared_devices{0};
    std::atomic<int> own_devices{0};

private:
    std::function<std::shared_ptr<gfx::Device>()> make_device_;
    std::atomic<std::int64_t> clock_{1'000'000'000};
    std::atomic<std::int64_t> wakes_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> printed_;
};

}  // namespace tovik::loading_host_test
