/*
 * Keeps a list of delayed callbacks and runs those whose ticks have come down to 0 or less when
 * the clock is advanced. Two arrays run in step, slots and tick counts, so a change to the length
 * of one must be matched in the other. Scheduling appends an entry, unscheduling turns it into a
 * gap, and advance subtracts the delta and then walks the due entries in list order. Callbacks may
 * change the list while advance runs; positions hold until it ends because compaction waits. A
 * failure among the callbacks empties the scheduler, and later scheduling and advancing is
 * refused.
 */
#include "script_scheduler.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void script_scheduler_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr std::uint64_t kLargestNumber = 0x7FFFFFFF;
// The ticks of a gap: never due, and never brought below the signed range by
// the deltas of one advance.
constexpr std::int32_t kGapTicks = std::numeric_limits<std::int32_t>::max();

// The first position from `from` on whose ticks are 0 or less, or the size.
// Blocks of 16 are tested by their minimum first, which the compiler turns
// into vector instructions.
std::size_t first_due(const std::vector<std::int32_t>& ticks, std::size_t from) {
    // When a block holds a due entry, the position moves on one at a time and the block starting
    // there is tested again. With 40 entries and the first due one at 18, positions 0 to 15 go in
    // one test, 16 and 17 singly, and 18 is returned.
    constexpr std::size_t kBlock = 16;
    const std::size_t size = ticks.size();
    std::size_t i = from;
    while (i < size) {
        if (size - i >= kBlock) {
            std::int32_t lowest = kGapTicks;
            for (std::size_t k = 0; k < kBlock; ++k) {
                lowest = std::min(lowest, ticks[i + k]);
            }
            if (lowest > 0) {
                i += kBlock;
                continue;
            }
        }
        if (ticks[i] <= 0) {
            return i;
        }
        ++i;
    }
    return size;
}

// Both passes go in blocks of 16 for the same reason.
std::int32_t lowest_ticks(const std::vector<std::int32_t>& ticks) {
    constexpr std::size_t kBlock = 16;
    std::int32_t block[kBlock];
    std::fill(block, block + kBlock, kGapTicks);
    std::size_t i = 0;
    for (; ticks.size() - i >= kBlock; i += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) {
            block[k] = std::min(block[k], ticks[i + k]);
        }
    }
    // An empty list gives kGapTicks here, so an advance over nothing passes the overflow test.
    std::int32_t lowest = *std::min_element(block, block + kBlock);
    for (; i < ticks.size(); ++i) {
        lowest = std::min(lowest, ticks[i]);
    }
    return lowest;
}

void subtract_ticks(std::vector<std::int32_t>& ticks, std::int32_t delta) {
    // Relies on the caller having tested lowest_ticks against delta, as a signed overflow here
    // would be undefined. Gaps have been compacted away by then, so kGapTicks itself is not
    // reduced.
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; ticks.size() - i >= kBlock; i += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) {
            ticks[i + k] -= delta;
        }
    }
    for (; i < ticks.size(); ++i) {
        ticks[i] -= delta;
    }
}

}  // namespace

ScriptScheduler::ScriptScheduler(std::uint64_t pending_limit, std::uint64_t callback_budget)
    : pending_limit_(pending_limit), callback_budget_(callback_budget) {
    if (pending_limit == 0 || callback_budget == 0) {
        script_scheduler_fail("Script scheduler limits must be positive");
    }
}

void ScriptScheduler::check_usable() const {
    if (failed_) {
        script_scheduler_fail("Script scheduler previously failed");
    }
}

std::size_t ScriptScheduler::find_indexed(std::uint32_t handle) const {
    // Handles rise with the position and gaps keep theirs, so the binary search works across gaps.
    // An entry unscheduled while it runs is still in the list but no longer indexed, and counts as
    // not found.
    const auto found =
        std::lower_bound(slots_.begin(), slots_.end(), handle,
                         [](const Slot& slot, std::uint32_t h) { return slot.handle < h; });
    if (found == slots_.end() || found->handle != handle || !found->indexed) {
        return kNone;
    }
    return static_cast<std::size_t>(found - slots_.begin());
}

// Takes an entry out of the pending list; its callback is destroyed last, so
// a destructor that looks back at the scheduler finds it consistent.
void ScriptScheduler::unlist(std::size_t position) {
    Slot& slot = slots_[position];
    Callback doomed = std::move(slot.callback);
    slot.callback = nullptr;
    slot.listed = false;
    slot.indexed = false;
    remaining_[position] = kGapTicks;
    --listed_;
    ++gaps_;
}

void ScriptScheduler::compact() {
    // Moves listed entries down in order, which keeps the handles ascending. Positions change, so
    // one taken before this call must not be used after it: with entry, gap, entry the last moves
    // from 2 to 1.
    std::size_t out = 0;
    for (std::size_t in = 0; in < slots_.size(); ++in) {
        if (slots_[in].listed) {
            if (out != in) {
                slots_[out] = std::move(slots_[in]);
                remaining_[out] = remaining_[in];
            }
            ++out;
        }
    }
    slots_.resize(out);
    remaining_.resize(out);
    gaps_ = 0;
}

std::uint32_t ScriptScheduler::schedule(std::int32_t delay, Callback callback) {
    check_usable();
    if (!callback) {
        script_scheduler_fail("Scheduled callback is empty");
    }
    // The running entry still counts as listed, so a callback that schedules its successor needs
    // room for both.
    if (listed_ >= pending_limit_) {
        script_scheduler_fail("Script scheduler pending limit reached");
    }
    if (next_handle_ > kLargestNumber) {
        script_scheduler_fail("Script scheduler handle space exhausted");
    }
    const auto handle = static_cast<std::uint32_t>(next_handle_);
    // Both arrays must grow together: when the slot cannot be added, the tick count is taken off
    // again and the handle is not used up.
    remaining_.push_back(delay);
    try {
        slots_.push_back(Slot{handle, 0, std::move(callback), true, true});
    } catch (...) {
        remaining_.pop_back();
        throw;
    }
    ++listed_;
    ++next_handle_;
    return handle;
}

std::uint32_t ScriptScheduler::schedule_with_id(std::int32_t delay, Callback callback) {
    check_usable();
    if (next_id_ > kLargestNumber) {
        script_scheduler_fail("Script schedule handle space exhausted");
    }
    const std::uint32_t handle = schedule(delay, std::move(callback));
    const auto id = static_cast<std::uint32_t>(next_id_);
    try {
        ids_.emplace(id, handle);
    } catch (...) {
        unschedule(handle);
        throw;
    }
    // The entry just added is the last one. Its ID is written after the map holds it, so a nonzero
    // schedule_id means that there is a map entry to erase.
    slots_.back().schedule_id = id;
    ++next_id_;
    return id;
}

bool ScriptScheduler::unschedule(std::uint32_t handle) {
    check_usable();
    const std::size_t position = find_indexed(handle);
    if (position == kNone) {
        return false;
    }
    Slot& slot = slots_[position];
    if (slot.schedule_id != 0) {
        ids_.erase(slot.schedule_id);
        slot.schedule_id = 0;
    }
    slot.indexed = false;
    // The running entry stays listed until advance removes it, since advance still counts on its
    // position. For the others, compaction waits until the gaps pass 32 and outnumber the pending
    // entries: 33 gaps with 20 pending compact, 33 with 40 do not.
    if (position != current_) {
        unlist(position);
        if (!advancing_ && gaps_ > 32 && gaps_ > listed_) {
            compact();
        }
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
    const std::size_t position = find_indexed(found->second);
    if (position == kNone) {
        return false;
    }
    remaining_[position] = ticks;
    // An entry made due at a position the scan has passed would be missed in this advance, so the
    // earliest such position is kept for the next scan.
    if (advancing_ && ticks <= 0 && position < rescan_) {
        rescan_ = position;
    }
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
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].listed) {
            continue;
        }
        // The running entry loses its ID and its index but stays listed, for advance to take out.
        if (i == current_) {
            slots_[i].schedule_id = 0;
            slots_[i].indexed = false;
        } else {
            unlist(i);
        }
    }
    if (!advancing_) {
        compact();
    }
}

void ScriptScheduler::fail_and_empty() {
    // State is reset before the slots are swapped out, so callbacks destroyed at the end of this
    // method find the scheduler failed and empty.
    advancing_ = false;
    failed_ = true;
    current_ = kNone;
    rescan_ = kNone;
    ids_.clear();
    listed_ = 0;
    gaps_ = 0;
    remaining_.clear();
    std::vector<Slot> doomed;
    doomed.swap(slots_);
}

std::uint64_t ScriptScheduler::advance(std::int32_t delta) {
    check_usable();
    if (advancing_) {
        // Marked failed as well as thrown: if the callback swallows the error, the outer advance
        // still stops at its own test of failed_.
        failed_ = true;
        script_scheduler_fail("Recursive script scheduler advance is unsupported");
    }
    if (delta < 0) {
        script_scheduler_fail("Negative script-clock delta is unsupported");
    }
    if (gaps_ != 0) {
        compact();
    }
    // Done in 64 bits and before the ticks change, so this refusal does not fail the scheduler. An
    // entry at -2147483000 less 1000 would pass the lowest 32-bit value and is refused.
    if (static_cast<std::int64_t>(lowest_ticks(remaining_)) - delta <
        std::numeric_limits<std::int32_t>::min()) {
        script_scheduler_fail("Script scheduler tick subtraction overflows");
    }
    subtract_ticks(remaining_, delta);
    advancing_ = true;
    std::uint64_t run = 0;
    try {
        // Entries before `scan` were not due when passed and have not changed
        // since, unless a reschedule made one due (rescan_), so each pass
        // finds what a scan from the head would find.
        std::size_t scan = 0;
        for (;;) {
            scan = first_due(remaining_, scan);
            if (scan == remaining_.size()) {
                advancing_ = false;
                if (gaps_ != 0) {
                    compact();
                }
                return run;
            }
            // Counted per advance. With a budget of 3, three callbacks run and a fourth due one
            // fails the scheduler, which ends a chain of callbacks that schedule each other
            // without delay.
            if (run >= callback_budget_) {
                script_scheduler_fail("Script scheduler callback budget reached");
            }
            const std::size_t due = scan;
            current_ = due;
            rescan_ = kNone;
            {
                // Moved out: callbacks that schedule may move the list.
                const Callback running = std::move(slots_[due].callback);
                if (!running) {
                    script_scheduler_fail("Scheduled callback is empty");
                }
                running();
            }
            if (failed_) {
                script_scheduler_fail("Script scheduler failed during callback");
            }
            ++run;
            // Looked up again, since the callback may have scheduled and so moved the slots.
            Slot& slot = slots_[due];
            if (slot.schedule_id != 0) {
                ids_.erase(slot.schedule_id);
                slot.schedule_id = 0;
            }
            current_ = kNone;
            unlist(due);
            // When nothing was made due again, rescan_ is kNone, the largest size, and the minimum
            // is due + 1. Entries appended by a callback with a delay of 0 or less lie further on
            // and run in this same advance.
            scan = std::min(due + 1, rescan_);
            rescan_ = kNone;
        }
    } catch (...) {
        fail_and_empty();
        throw;
    }
}

std::vector<std::pair<std::uint32_t, std::int32_t>> ScriptScheduler::pending() const {
    std::vector<std::pair<std::uint32_t, std::int32_t>> result;
    result.reserve(listed_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].listed) {
            result.emplace_back(slots_[i].handle, remaining_[i]);
        }
    }
    return result;
}

}  // namespace tovik
