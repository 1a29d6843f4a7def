#pragma once
// One blocking job on its own worker thread, whose result the owner's thread
// looks at without waiting (`ready`) and takes once it is there. The wait of
// `take` uses a mutex and a condition variable only. A task still running
// when its object goes is waited for, so no worker outlives its owner.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tovik::online {

template <class T>
class BackgroundTask {
public:
    BackgroundTask() = default;

    template <class Work>
    explicit BackgroundTask(Work work) : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_, work = std::move(work)]() mutable {
            T value = work();
            std::lock_guard lock(state->mutex);
            state->value = std::move(value);
            state->done.notify_all();
        });
    }

    ~BackgroundTask() { finish(); }
    BackgroundTask(BackgroundTask&& other) noexcept
        : state_(std::move(other.state_)), thread_(std::move(other.thread_)) {}
    BackgroundTask& operator=(BackgroundTask&& other) noexcept {
        if (this != &other) {
            finish();
            state_ = std::move(other.state_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    bool held() const { return state_ != nullptr; }

    // A zero wait: whether the result is there.
    bool ready() const {
        if (!state_) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value();
    }

    // Waits for the result, takes it and lets the task go.
    T take() {
        T value{};
        {
            std::unique_lock lock(state_->mutex);
            state_->done.wait(lock, [this] { return state_->value.has_value(); });
            value = std::move(*state_->value);
        }
        finish();
        return value;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> value;
    };

    void finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
        state_.reset();
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace tovik::online
