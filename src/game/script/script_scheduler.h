#pragma once
// Callbacks that scripts and play code ask to run later, counted down in
// milliseconds of the script clock. Due callbacks run in the order in which
// they were scheduled. An error escaping a callback leaves the scheduler
// failed and emptied for good: its owner must discard it.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace tovik {

class ScriptScheduler {
public:
    using Callback = std::function<void()>;

    static constexpr std::uint64_t kPendingLimit = 0x4000;
    static constexpr std::uint64_t kCallbackBudget = 100000;

    ScriptScheduler(std::uint64_t pending_limit, std::uint64_t callback_budget);
    ScriptScheduler(const ScriptScheduler&) = delete;
    ScriptScheduler& operator=(const ScriptScheduler&) = delete;

    std::uint32_t schedule(std::int32_t delay, Callback callback);
    std::uint32_t schedule_with_id(std::int32_t delay, Callback callback);
    bool unschedule(std::uint32_t handle);
    bool unschedule_id(std::uint32_t id);
    bool reschedule_id(std::uint32_t id, std::int32_t ticks);
    void clear_ids();
    void clear();
    std::uint64_t advance(std::int32_t delta);
    // (handle, remaining ticks) of every pending callback, in scheduling order.
    std::vector<std::pair<std::uint32_t, std::int32_t>> pending() const;
    bool failed() const { return failed_; }

private:
    struct Entry {
        std::uint32_t handle = 0;
        std::int32_t remaining = 0;
        Callback callback;
        std::uint32_t schedule_id = 0;
    };
    using EntryList = std::list<Entry>;

    void check_usable() const;
    void fail_and_empty();

    EntryList pending_;
    std::map<std::uint32_t, EntryList::iterator> handles_;
    std::map<std::uint32_t, std::uint32_t> ids_;
    EntryList::iterator current_;
    std::uint64_t next_handle_ = 1;
    std::uint64_t next_id_ = 1;
    std::uint64_t pending_limit_;
    std::uint64_t callback_budget_;
    bool advancing_ = false;
    bool failed_ = false;
};

}  // namespace tovik
