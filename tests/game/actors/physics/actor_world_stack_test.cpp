/*
 * Drives the world-object stack against a recording host and checks both the keys left on it and
 * the exact order of host calls. The host closures write to one log and keep an entered flag for
 * stored keys, so a later call on the stack sees the effect of an earlier enter or leave. The
 * second test writes the key list directly to reach the size limit, the ban on zero keys and the
 * check for a complete host.
 */
#include "actor_world_stack.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::actor_world_stack_test {

using test::error_of;

// The actor simulation's side: stored snapshots with their `entered` flags,
// and a log of the calls.
struct Objects {
    std::map<std::uint64_t, ActorWorldObjectSnapshot> known;
    std::vector<std::string> log;

    // The closures capture this, so the Objects must outlive the host and must not move.
    ActorWorldStackHost host() {
        ActorWorldStackHost h;
        h.snapshot = [this](std::uint64_t key) {
            log.push_back("snapshot " + std::to_string(key));
            const auto it = known.find(key);
            // An unknown key still gets an answer: its index is the key itself and its other
            // fields are 0.
            if (it == known.end())
                return ActorWorldObjectSnapshot{static_cast<std::int32_t>(key), 0, 0, 0};
            return it->second;
        };
        h.enter = [this](std::uint64_t key, ActorWorldStack&) {
            log.push_back("enter " + std::to_string(key));
            // Counting first keeps operator[] from inserting a blank snapshot for a key that was
            // never added.
            if (known.count(key) != 0) known[key].entered = 1;
        };
        h.leave = [this](std::uint64_t key, ActorWorldStack&) {
            log.push_back("leave " + std::to_string(key));
            if (known.count(key) != 0) known[key].entered = 0;
        };
        return h;
    }
    void add(std::uint64_t key, std::int32_t index) { known[key] = {index, 1, 0, 0}; }
};

TEST(ActorWorldStack, PushPopAndRemove) {
    Objects o;
    o.add(10, 100);
    o.add(20, 200);
    o.add(30, 300);
    const ActorWorldStackHost host = o.host();
    ActorWorldStack s;
    s.push(10, host);
    // The object is entered before its snapshot is read for the index.
    EXPECT_EQ(o.log, (std::vector<std::string>{"enter 10", "snapshot 10"}));
    s.push(20, host);
    s.push(10, host);
    EXPECT_EQ(s.keys, (std::vector<std::uint64_t>{10, 20, 10}));
    EXPECT_EQ(s.current_index, 100);
    o.log.clear();
    // Every occurrence goes; the new top, 20, was left and is entered again.
    s.remove(10, host);
    EXPECT_EQ(s.keys, (std::vector<std::uint64_t>{20}));
    EXPECT_EQ(o.log, (std::vector<std::string>{"snapshot 10", "leave 10", "snapshot 20", "enter 20",
                                               "snapshot 20"}));
    EXPECT_EQ(s.current, 20u);
    // A key not on the stack: its snapshot is asked; the top is entered, so
    // the current object is dropped rather than entered again.
    o.log.clear();
    s.remove(99, host);
    EXPECT_EQ(o.log, (std::vector<std::string>{"snapshot 99", "snapshot 20"}));
    EXPECT_EQ(s.current, 0u);
    EXPECT_EQ(s.current_index, -1);

    s.push(30, host);
    o.log.clear();
    EXPECT_EQ(s.pop(host), 30u);
    // Unlike remove, pop leaves the top without first asking for its snapshot.
    EXPECT_EQ(o.log, (std::vector<std::string>{"leave 30", "enter 20", "snapshot 20"}));
    EXPECT_EQ(s.pop(host), 20u);
    EXPECT_EQ(s.current, 0u);
    EXPECT_EQ(error_of([&] { s.pop(host); }), "Cannot pop empty original world-object list");
    EXPECT_EQ(error_of([&] { s.push(0, host); }), "Cannot push a null original world object");

    o.log.clear();
    s.flush_pending(host);
    EXPECT_TRUE(o.log.empty());
    s.push(30, host);
    // A raised pending flag makes the flush take pending_key off the stack and clear the flag;
    // with the flag at 0 the flush above made no host call.
    s.pending = 1;
    s.pending_key = 30;
    s.flush_pending(host);
    EXPECT_TRUE(s.keys.empty());
    EXPECT_EQ(s.pending, 0);
}

TEST(ActorWorldStack, BoundsAndHosting) {
    Objects o;
    const ActorWorldStackHost host = o.host();
    ActorWorldStack s;
    // Filling keys directly reaches the limit without a single host call.
    for (std::uint64_t k = 1; k <= kActorWorldStackLimit; ++k) s.keys.push_back(k);
    s.push(5000, host);  // 4096 keys pass the check before the push
    EXPECT_EQ(s.keys.size(), kActorWorldStackLimit + 1);
    // The push left 4097 keys, so the next operation is the one that refuses.
    EXPECT_EQ(error_of([&] { s.pop(host); }), "Active world-object list outside bounded domain");

    ActorWorldStack zero;
    // A zero anywhere in the list is refused, even though the key to remove is valid.
    zero.keys = {3, 0};
    EXPECT_EQ(error_of([&] { zero.remove(3, host); }),
              "Active world-object list outside bounded domain");
    ActorWorldStackHost partial = host;
    // Nothing needs leaving on an empty stack, yet the incomplete host is still refused.
    partial.leave = nullptr;
    ActorWorldStack empty;
    EXPECT_EQ(error_of([&] { empty.push(1, partial); }),
              "Active world-object hosting is unresolved");
}

}  // namespace tovik::actor_world_stack_test
