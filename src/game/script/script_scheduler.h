#pragma once
// Callbacks that scripts and play code ask to run later, counted down in
// milliseconds of the script clock. Due callbacks run in the order in which
// they were scheduled. An error escaping a callback leaves the scheduler
// failed and emptied for good: its owner must discard it.

#include <cstdint>
#include <functional>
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
    // The pending list in scheduling order, which is also handle order, so
    // a handle is found by binary search. Removed entries stay behind as
    // gaps (never due) until the list is compacted outside an advance. The
    // remaining ticks sit in an array of their own, so the passes of an
    // advance run over contiguous words.
    struct Slot {
        std::uint32_t handle = 0;
        std::uint32_t schedule_id = 0;
        Callback callback;
        bool indexed = false;  // in the handle index
        bool listed = false;   // in the pending list
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void check_usable() const;
    void fail_and_empty();
    std::size_t find_indexed(std::uint32_t handle) const;
    void unlist(std::size_t position);
    void compact();

    std::vector<Slot> slots_;
    std::vector<std::int32_t> remaining_;
    std::size_t listed_ = 0;  // pending entries, the running one included
    std::size_t gaps_ = 0;
    std::map<std::uint32_t, std::uint32_t> ids_;  // schedule ID -> handle
    std::size_t current_ = kNone;
    // During an advance: the earliest position a callback made due again.
    std::size_t rescan_ = kNone;
    std::uint64_t next_handle_ = 1;
    std::uint64_t next_id_ = 1;
    std::uint64_t pending_limit_;
    std::uint64_t callback_budget_;
    bool advancing_ = false;
    bool failed_ = false;
};

}  // namespace tovik
