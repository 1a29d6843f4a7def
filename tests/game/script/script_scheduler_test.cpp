/*
 * Drives a ScriptScheduler through delays, handles, IDs, refusals and failures, and checks both
 * what ran and what is still waiting. No scheduler is shared between tests, and callbacks write to
 * locals captured by reference, so those locals must stay in scope while the scheduler advances.
 * Checks mostly pair the return of advance(), which counts the callbacks it ran, with pending(),
 * which lists handle and remaining ticks in scheduling order. The last test replays random
 * operations on the scheduler and on a plain list side by side.
 */
#include <gtest/gtest.h>

#include <random>

#include "error_text.h"
#include "script_scheduler.h"

namespace tovik {
namespace {

using test::error_of;

using Pending = std::vector<std::pair<std::uint32_t, std::int32_t>>;

// Takes the class's own limits, so the tests that write out 16384 entries or 100000 callbacks must
// change together with those constants.
ScriptScheduler standard_scheduler() {
    return ScriptScheduler(ScriptScheduler::kPendingLimit, ScriptScheduler::kCallbackBudget);
}

TEST(ScriptScheduler, LimitsMustBePositive) {
    EXPECT_EQ(error_of([] { ScriptScheduler(0, 1); }), "Script scheduler limits must be positive");
    EXPECT_EQ(error_of([] { ScriptScheduler(1, 0); }), "Script scheduler limits must be positive");
}

TEST(ScriptScheduler, RunsDueCallbacksInSchedulingOrder) {
    ScriptScheduler s = standard_scheduler();
    std::vector<char> ran;
    EXPECT_EQ(s.schedule(10, [&] { ran.push_back('A'); }), 1u);
    EXPECT_EQ(s.schedule_with_id(5, [&] { ran.push_back('B'); }), 1u);  // IDs count apart
    // The previous call returned an ID but still used up handle 2, so the next handle is 3.
    EXPECT_EQ(s.schedule(20, [&] { ran.push_back('C'); }), 3u);
    EXPECT_EQ(s.advance(10), 2u);
    // A waits 10 ticks and B only 5, yet A runs first: within one advance the order is that of
    // scheduling, not of due time.
    EXPECT_EQ(ran, (std::vector<char>{'A', 'B'}));
    // C keeps its handle and has 20 - 10 = 10 ticks left.
    EXPECT_EQ(s.pending(), (Pending{{3, 10}}));
    EXPECT_EQ(s.advance(0), 0u);

    // Split advances add up; advance(0) runs what is already due.
    ScriptScheduler t = standard_scheduler();
    int count = 0;
    t.schedule(5, [&] { ++count; });
    EXPECT_EQ(t.advance(4), 0u);
    EXPECT_EQ(t.advance(1), 1u);
    // A negative delay is accepted and counts as already due, so the following advance(0) runs it.
    t.schedule(-3, [&] { ++count; });
    EXPECT_EQ(t.advance(0), 1u);
    EXPECT_EQ(count, 2);
}

TEST(ScriptScheduler, ErrorsThatLeaveItUsable) {
    // A limit of 2 is filled by one entry of each kind, which shows that schedule() and
    // schedule_with_id() share it.
    ScriptScheduler s(2, 10);
    EXPECT_EQ(error_of([&] { s.schedule(0, nullptr); }), "Scheduled callback is empty");
    EXPECT_EQ(error_of([&] { s.schedule_with_id(0, nullptr); }), "Scheduled callback is empty");
    s.schedule(1, [] {});
    s.schedule_with_id(2, [] {});
    EXPECT_EQ(error_of([&] { s.schedule(0, [] {}); }), "Script scheduler pending limit reached");
    EXPECT_EQ(error_of([&] { s.schedule_with_id(0, [] {}); }),
              "Script scheduler pending limit reached");
    EXPECT_EQ(error_of([&] { s.advance(-1); }), "Negative script-clock delta is unsupported");
    // Neither the refused calls nor the negative delta touched the list: the delays are still 1
    // and 2.
    EXPECT_EQ(s.pending(), (Pending{{1, 1}, {2, 2}}));
    // The failed schedule_with_id consumed no ID.
    s.unschedule(1);
    EXPECT_EQ(s.schedule_with_id(0, [] {}), 2u);

    ScriptScheduler low = standard_scheduler();
    // Subtracting 6 from INT32_MIN + 5 would pass the lowest 32-bit value, while subtracting 5
    // lands exactly on it.
    low.schedule(INT32_MIN + 5, [] {});
    low.schedule(100, [] {});
    EXPECT_EQ(error_of([&] { low.advance(6); }), "Script scheduler tick subtraction overflows");
    // The refused advance leaves both entries as they were and does not fail the scheduler, so the
    // advance by 5 below still works and runs the first one.
    EXPECT_EQ(low.pending(), (Pending{{1, INT32_MIN + 5}, {2, 100}}));
    EXPECT_EQ(low.advance(5), 1u);
}

TEST(ScriptScheduler, FullPendingListRefusesOneMore) {
    ScriptScheduler s = standard_scheduler();
    // The count is written out instead of using kPendingLimit, so a changed constant makes this
    // test fail.
    for (int i = 0; i < 16384; ++i) {
        s.schedule(1, [] {});
    }
    EXPECT_EQ(error_of([&] { s.schedule(1, [] {}); }), "Script scheduler pending limit reached");
    // A full list is a refusal and not a failure: the accepted entries all run in the next
    // advance, which stays below the callback budget.
    EXPECT_FALSE(s.failed());
    EXPECT_EQ(s.advance(1), 16384u);
}

TEST(ScriptScheduler, IdsAndHandles) {
    ScriptScheduler s = standard_scheduler();
    int runs = 0;
    // Handles count 1, 2, 3 over these three calls, while the two IDs are 1 and 2, so an ID must
    // not be passed where a handle is expected.
    const std::uint32_t by_handle = s.schedule(5, [&] { ++runs; });
    const std::uint32_t id = s.schedule_with_id(5, [&] { ++runs; });
    const std::uint32_t other = s.schedule_with_id(50, [&] { ++runs; });
    EXPECT_FALSE(s.reschedule_id(99, 1));
    EXPECT_FALSE(s.unschedule_id(99));
    // Rescheduling replaces the remaining ticks, here 50 by 0, and leaves the other two entries at
    // 5.
    EXPECT_TRUE(s.reschedule_id(other, 0));
    EXPECT_EQ(s.advance(0), 1u);              // only the rescheduled one is due
    EXPECT_FALSE(s.reschedule_id(other, 1));  // it ran
    EXPECT_FALSE(s.unschedule_id(other));
    // Removes entries made with schedule_with_id() and spares those made with schedule(), so
    // by_handle is still pending with its 5 ticks.
    s.clear_ids();
    EXPECT_FALSE(s.unschedule_id(id));
    EXPECT_EQ(s.pending(), (Pending{{by_handle, 5}}));
    EXPECT_TRUE(s.unschedule(by_handle));
    EXPECT_FALSE(s.unschedule(by_handle));
    EXPECT_EQ(runs, 1);

    s.schedule_with_id(1, [] {});
    s.schedule(1, [] {});
    // Unlike clear_ids(), this drops both kinds of entry.
    s.clear();
    EXPECT_TRUE(s.pending().empty());
}

TEST(ScriptScheduler, CallbacksMayChangeTheScheduler) {
    ScriptScheduler s = standard_scheduler();
    std::vector<int> ran;
    std::uint32_t self = 0;
    bool unscheduled = false;
    // The lambda reads self by reference, because the handle is known only after schedule()
    // returns; it is set by the time advance() runs the callback.
    self = s.schedule(0, [&] {
        // A running entry is still listed during its own callback, so removing itself succeeds and
        // returns true.
        unscheduled = s.unschedule(self);
        ran.push_back(1);
        s.schedule(0, [&] { ran.push_back(3); });  // runs in this advance
        s.schedule(1, [&] { ran.push_back(4); });  // not reduced by this advance's delta
    });
    s.schedule(0, [&] { ran.push_back(2); });
    // The first two entries and the one added with delay 0 make three. The one added with delay 1
    // keeps its full tick, since the delta was taken off before the callbacks ran.
    EXPECT_EQ(s.advance(1), 3u);
    EXPECT_TRUE(unscheduled);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.pending().size(), 1u);

    // clear() from a callback keeps only the running entry, which then goes.
    ScriptScheduler c = standard_scheduler();
    int later = 0;
    c.schedule_with_id(0, [&] { c.clear(); });
    c.schedule(0, [&] { ++later; });
    EXPECT_EQ(c.advance(0), 1u);
    // This entry was due in the same advance, but it was removed before its turn came.
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(c.pending().empty());
}

TEST(ScriptScheduler, EndlessChainExhaustsTheBudgetAndFails) {
    ScriptScheduler s = standard_scheduler();
    std::uint64_t runs = 0;
    // The lambda captures the variable that holds it, so it can schedule itself again; chain must
    // therefore stay in scope while s advances.
    std::function<void()> chain = [&] {
        ++runs;
        s.schedule(0, chain);
    };
    s.schedule(0, chain);
    EXPECT_EQ(error_of([&] { s.advance(0); }), "Script scheduler callback budget reached");
    // The budget applies within one advance: exactly 100000 callbacks run, and the one still due
    // after them raises the error.
    EXPECT_EQ(runs, 100000u);
    EXPECT_TRUE(s.failed());
    EXPECT_TRUE(s.pending().empty());
    // Once failed, these calls throw even where they would otherwise just return false, such as
    // removing an unknown handle. Only failed() and pending() are still used above.
    const std::vector<std::function<void()>> operations = {
        [&] { s.schedule(0, [] {}); },
        [&] { s.schedule_with_id(0, [] {}); },
        [&] { s.unschedule(1); },
        [&] { s.unschedule_id(1); },
        [&] { s.reschedule_id(1, 0); },
        [&] { s.clear_ids(); },
        [&] { s.clear(); },
        [&] { s.advance(0); },
    };
    for (const auto& op : operations) {
        EXPECT_EQ(error_of(op), "Script scheduler previously failed");
    }
}

TEST(ScriptScheduler, CallbackErrorsAndRecursionFailIt) {
    {
        ScriptScheduler s = standard_scheduler();
        s.schedule(0, [] { throw std::runtime_error("boom"); });
        // This one is not due, so the empty list below shows that a failure drops waiting entries
        // as well as due ones.
        s.schedule(9, [] {});
        // The callback's own exception comes out of advance() with its message unchanged.
        EXPECT_EQ(error_of([&] { s.advance(0); }), "boom");
        EXPECT_TRUE(s.failed());
        EXPECT_TRUE(s.pending().empty());
    }
    {
        ScriptScheduler s = standard_scheduler();
        s.schedule(0, [&] { s.advance(0); });
        EXPECT_EQ(error_of([&] { s.advance(0); }),
                  "Recursive script scheduler advance is unsupported");
        EXPECT_TRUE(s.failed());
    }
    {
        ScriptScheduler s = standard_scheduler();
        std::string inner;
        // The callback swallows the nested error and returns normally. The nested call has already
        // marked the scheduler as failed, so the outer advance still throws, with a message of its
        // own.
        s.schedule(0, [&] { inner = error_of([&] { s.advance(0); }); });
        EXPECT_EQ(error_of([&] { s.advance(0); }), "Script scheduler failed during callback");
        EXPECT_EQ(inner, "Recursive script scheduler advance is unsupported");
        EXPECT_TRUE(s.pending().empty());
    }
}

// A plain list model: entries in scheduling order with their remaining
// ticks, handles and IDs counted up from 1.
struct ModelEntry {
    std::uint32_t handle;
    std::int32_t remaining;
    // Zero marks an entry made with schedule(). The searches draw IDs from 1 upward, so they
    // cannot match it.
    std::uint32_t id;
    // Names the callback in the run logs, independently of handle and ID.
    int tag;
};

TEST(ScriptScheduler, AgreesWithAListModelOnRandomSequences) {
    // The seed is fixed and std::mt19937 is fully specified, so a failing round and step can be
    // reproduced.
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        // These callbacks schedule nothing, so one advance runs at most 64 of them and the budget
        // of 1000 is not reached.
        ScriptScheduler s(64, 1000);
        std::vector<ModelEntry> model;
        std::uint32_t next_handle = 1;
        std::uint32_t next_id = 1;
        std::vector<int> ran;
        std::vector<int> model_ran;
        int next_tag = 0;
        for (int step = 0; step < 300; ++step) {
            const int what = static_cast<int>(rng() % 6);
            // Gives delays from -5 to 34, so some entries are due from the start.
            const auto delay = static_cast<std::int32_t>(rng() % 40) - 5;
            if (what == 0 || what == 1) {
                const int tag = next_tag++;
                // A refused call spends a tag but no handle or ID, so both counters stay in step
                // with the scheduler.
                if (model.size() >= 64) {
                    EXPECT_EQ(error_of([&] { s.schedule(delay, [] {}); }),
                              "Script scheduler pending limit reached");
                    continue;
                }
                if (what == 0) {
                    EXPECT_EQ(s.schedule(delay, [&ran, tag] { ran.push_back(tag); }), next_handle);
                    model.push_back({next_handle++, delay, 0, tag});
                } else {
                    EXPECT_EQ(s.schedule_with_id(delay, [&ran, tag] { ran.push_back(tag); }),
                              next_id);
                    model.push_back({next_handle++, delay, next_id++, tag});
                }
            } else if (what == 2) {
                // Draws from 1 to next_id + 1, which mixes live IDs, used-up ones and two not yet
                // given out.
                const std::uint32_t id = 1 + rng() % (next_id + 1);
                const auto found = std::find_if(model.begin(), model.end(),
                                                [&](const ModelEntry& e) { return e.id == id; });
                EXPECT_EQ(s.unschedule_id(id), found != model.end());
                if (found != model.end()) {
                    model.erase(found);
                }
            } else if (what == 3) {
                const std::uint32_t id = 1 + rng() % (next_id + 1);
                const auto found = std::find_if(model.begin(), model.end(),
                                                [&](const ModelEntry& e) { return e.id == id; });
                EXPECT_EQ(s.reschedule_id(id, delay), found != model.end());
                if (found != model.end()) {
                    found->remaining = delay;
                }
            } else if (what == 4) {
                const std::uint32_t handle = 1 + rng() % (next_handle + 1);
                const auto found =
                    std::find_if(model.begin(), model.end(),
                                 [&](const ModelEntry& e) { return e.handle == handle; });
                EXPECT_EQ(s.unschedule(handle), found != model.end());
                if (found != model.end()) {
                    model.erase(found);
                }
            } else {
                const auto delta = static_cast<std::int32_t>(rng() % 15);
                // All entries are reduced before any is taken out, and the pass below goes in list
                // order, so model_ran follows scheduling order. An entry at exactly zero is due.
                for (ModelEntry& e : model) {
                    e.remaining -= delta;
                }
                std::uint64_t count = 0;
                for (auto e = model.begin(); e != model.end();) {
                    if (e->remaining <= 0) {
                        model_ran.push_back(e->tag);
                        e = model.erase(e);
                        ++count;
                    } else {
                        ++e;
                    }
                }
                EXPECT_EQ(s.advance(delta), count);
            }
            // An ASSERT ends the test at the first difference, since the two sides would no longer
            // be comparable in later steps.
            ASSERT_EQ(ran, model_ran) << "round " << round << " step " << step;
            Pending expected;
            for (const ModelEntry& e : model) {
                expected.emplace_back(e.handle, e.remaining);
            }
            ASSERT_EQ(s.pending(), expected) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
}  // namespace tovik
