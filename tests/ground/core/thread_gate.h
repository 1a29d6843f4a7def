#pragma once
// Test helpers that make thread interleavings deterministic.

#include <condition_variable>
#include <mutex>

namespace tovik::test {

// A one-shot gate: threads wait until it is opened.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Lets `expected` threads wait until all of them have arrived.
class Rendezvous {
public:
    explicit Rendezvous(int expected) : expected_(expected) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (++arrived_ == expected_) {
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int expected_;
    int arrived_ = 0;
};

}  // namespace tovik::test
