#include "script_scheduler.h"

#include <limits>
#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

constexpr std::uint64_t kLargestNumber = 0x7FFFFFFF;

}  // namespace

ScriptScheduler::ScriptScheduler(std::uint64_t pending_limit, std::uint64_t callback_budget)
    : current_(pending_.end()), pending_limit_(pending_limit), callback_budget_(callback_budget) {
    if (pending_limit == 0 || callback_budget == 0) {
        fail("Script scheduler limits must be positive");
    }
}

void ScriptScheduler::check_usable() const {
    if (failed_) {
        fail("Script scheduler previously failed");
    }
}

std::uint32_t ScriptScheduler::schedule(std::int32_t delay, Callback callback) {
    check_usable();
    if (!callback) {
        fail("Scheduled callback is empty");
    }
    if (pending_.size() >= pending_limit_) {
        fail("Script scheduler pending limit reached");
    }
    if (next_handle_ > kLargestNumber) {
        fail("Script scheduler handle space exhausted");
    }
    const auto handle = static_cast<std::uint32_t>(next_handle_);
    pending_.push_back(Entry{handle, delay, std::move(callback), 0});
    auto entry = std::prev(pending_.end());
    try {
        handles_.emplace(handle, entry);
    } catch (...) {
        pending_.erase(entry);
        throw;
    }
    ++next_handle_;
    return handle;
}

std::uint32_t ScriptScheduler::schedule_with_id(std::int32_t delay, Callback callback) {
    check_usable();
    if (next_id_ > kLargestNumber) {
        fail("Script schedule handle space exhausted");
    }
    const std::uint32_t handle = schedule(delay, std::move(callback));
    const auto id = static_cast<std::uint32_t>(next_id_);
    try {
        ids_.emplace(id, handle);
    } catch (...) {
        unschedule(handle);
        throw;
    }
    handles_.at(handle)->schedule_id = id;
    ++next_id_;
    return id;
}

bool ScriptScheduler::unschedule(std::uint32_t handle) {
    check_usable();
    const auto found = handles_.find(handle);
    if (found == handles_.end()) {
        return false;
    }
    const EntryList::iterator entry = found->second;
    if (entry->schedule_id != 0) {
        ids_.erase(entry->schedule_id);
        entry->schedule_id = 0;
    }
    handles_.erase(found);
    if (entry != current_) {
        pending_.erase(entry);
    }
    return true;
}

bool ScriptScheduler::unschedule_id(std::uint32_t id) {
    check_usable();
    const auto found = ids_.find(id);
    if (found == ids_.end()) {
        return false;
    }
    return unschedule(found->second);
}

bool ScriptScheduler::reschedule_id(std::uint32_t id, std::int32_t ticks) {
    check_usable();
    const auto found = ids_.find(id);
    if (found == ids_.end()) {
        return false;
    }
    const auto entry = handles_.find(found->second);
    if (entry == handles_.end()) {
        return false;
    }
    entry->second->remaining = ticks;
    return true;
}

void ScriptScheduler::clear_ids() {
    check_usable();
    while (!ids_.empty()) {
        check_usable();
        unschedule(ids_.begin()->second);
    }
}

void ScriptScheduler::clear() {
    check_usable();
    ids_.clear();
    handles_.clear();
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        if (entry == current_) {
            entry->schedule_id = 0;
            ++entry;
        } else {
            entry = pending_.erase(entry);
        }
    }
}

void ScriptScheduler::fail_and_empty() {
    advancing_ = false;
    failed_ = true;
    current_ = pending_.end();
    ids_.clear();
    handles_.clear();
    // Callbacks are destroyed after the scheduler's own state is settled, so
    // a destructor that looks back at the scheduler finds it failed.
    EntryList doomed;
    doomed.swap(pending_);
    current_ = pending_.end();
}

std::uint64_t ScriptScheduler::advance(std::int32_t delta) {
    check_usable();
    if (advancing_) {
        failed_ = true;
        fail("Recursive script scheduler advance is unsupported");
    }
    if (delta < 0) {
        fail("Negative script-clock delta is unsupported");
    }
    for (const Entry& entry : pending_) {
        const std::int64_t left = static_cast<std::int64_t>(entry.remaining) - delta;
        if (left < std::numeric_limits<std::int32_t>::min()) {
            fail("Script scheduler tick subtraction overflows");
        }
    }
    for (Entry& entry : pending_) {
        entry.remaining -= delta;
    }
    advancing_ = true;
    std::uint64_t run = 0;
    try {
        for (;;) {
            auto due = pending_.begin();
            while (due != pending_.end() && due->remaining > 0) {
                ++due;
            }
            if (due == pending_.end()) {
                advancing_ = false;
                return run;
            }
            if (run >= callback_budget_) {
                fail("Script scheduler callback budget reached");
            }
            current_ = due;
            if (!due->callback) {
                fail("Scheduled callback is empty");
            }
            due->callback();
            if (failed_) {
                fail("Script scheduler failed during callback");
            }
            ++run;
            if (due->schedule_id != 0) {
                ids_.erase(due->schedule_id);
            }
            handles_.erase(due->handle);
            current_ = pending_.end();
            pending_.erase(due);
        }
    } catch (...) {
        fail_and_empty();
        throw;
    }
}

std::vector<std::pair<std::uint32_t, std::int32_t>> ScriptScheduler::pending() const {
    std::vector<std::pair<std::uint32_t, std::int32_t>> result;
    result.reserve(pending_.size());
    for (const Entry& entry : pending_) {
        result.emplace_back(entry.handle, entry.remaining);
    }
    return result;
}

}  // namespace tovik
