/*
 * Runs FstreamLoader against a scripted host and compares the host calls it makes, in order.
 * request_load queues a request, step opens, allocates, reads and reports it, and release ends it,
 * after which the host sees its identifier retired. The tests set the host's statuses, ticks, gate
 * or refusal, run a step and take() the log, which empties it for the next comparison. Time is the
 * host's tick count, so no real clock is involved.
 */
#include "fstream_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"

namespace tovik::snd743 {
namespace {

using tovik::test::error_of;

constexpr std::uint32_t kLpdCallback = 0x1c9400;

std::string hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// A host that records every call the loader makes, hands out blocks like the
// sound host (from 0x10000000, each rounded up to 128 and 128 apart), and
// answers the read polls from a script (1, finished, once it runs out).
struct RecordingHost : FstreamHost {
    std::vector<std::string> calls;
    // Each poll uses up one entry: 0 keeps the read going, a negative value fails it, and 7 ends
    // it just as 1 does. The default of 1 also lets a synchronous load, which polls until the read
    // is over, come to an end.
    std::deque<std::int32_t> statuses;
    std::uint32_t size = 100;
    std::uint32_t next_address = 0x10000000;
    std::uint32_t address_offset = 0;  // added to each block's address
    bool refuse = false;
    std::uint32_t ticks = 0;
    std::int32_t gate = 1;
    // Blocks handed out and not freed yet, under the address the loader was given. Freeing an
    // aligned data start in place of the block's own address would miss here and fail the test.
    std::set<std::uint32_t> blocks;

    std::uint32_t open_resource(FstreamResource& r) override {
        calls.push_back("open " + r.name);
        return 1;
    }
    std::uint32_t resource_size(FstreamResource& r) override {
        calls.push_back("size " + r.name);
        return size;
    }
    // A 100-byte file is asked for as 227 bytes, which moves next_address by ((227 + 127) & ~127)
    // + 128 = 0x180. Successive blocks are thus 0x10000000, 0x10000180 and 0x10000300, and a freed
    // address is not handed out again.
    std::uint32_t allocate_block(std::uint32_t bytes) override {
        if (refuse) {
            calls.push_back("allocate " + std::to_string(bytes) + " refused");
            return 0;
        }
        const std::uint32_t address = next_address + address_offset;
        next_address += ((bytes + 127) & ~127u) + 128;
        blocks.insert(address);
        calls.push_back("allocate " + std::to_string(bytes) + " = " + hex(address));
        return address;
    }
    void free_block(std::uint32_t address) override {
        calls.push_back("free " + hex(address));
        if (blocks.erase(address) == 0) ADD_FAILURE() << "freed " << hex(address) << " twice";
    }
    void request_retired(std::uint32_t identifier) override {
        calls.push_back("retired " + std::to_string(identifier));
    }
    void read_async(FstreamResource& r, std::uint32_t address, std::uint32_t bytes) override {
        calls.push_back("read_async " + r.name + " " + hex(address) + " " + std::to_string(bytes));
    }
    void read(FstreamResource& r, std::uint32_t address, std::uint32_t bytes) override {
        calls.push_back("read " + r.name + " " + hex(address) + " " + std::to_string(bytes));
    }
    std::int32_t cd_status(FstreamResource& r) override {
        std::int32_t status = 1;
        if (!statuses.empty()) {
            status = statuses.front();
            statuses.pop_front();
        }
        calls.push_back("status " + r.name + " = " + std::to_string(status));
        return status;
    }
    std::int32_t loader_callback(std::uint32_t a1, FstreamResource& r, std::uint32_t a2,
                                 std::int32_t loaded) override {
        calls.push_back("callback " + hex(a1) + " " + r.name + " " + std::to_string(a2) + " " +
                        std::to_string(loaded));
        return 0;
    }
    std::uint32_t step_count() override { return ticks; }
    std::int32_t frame_gate() override { return gate; }

    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

struct Loader {
    // Must stay above loader, which is bound to it: members are constructed in the order they are
    // declared.
    RecordingHost host;
    FstreamLoader loader{host};
    // As the sound host loads an LPD slot.
    std::int32_t load(FstreamResource& r, std::uint32_t slot = 3, bool force = true) {
        // The default slot 3 goes in as 4, the number seen in the callback lines.
        return loader.request_load(r, kLpdCallback, slot + 1, false, false, force);
    }
    std::int32_t step() { return loader.step(1.0f / 60, nullptr); }
    std::vector<std::uint8_t> states() const {
        std::vector<std::uint8_t> out;
        for (const auto& r : loader.active_requests()) out.push_back(r.state);
        return out;
    }
};

using States = std::vector<std::uint8_t>;

TEST(FstreamLoader, QueuedRequestsWithAndWithoutForce) {
    Loader l;
    FstreamResource a{.flags = 2, .name = "voice01.lpd", .hog_row = 1};
    // Without force, a request for a resource that is already queued is turned down with 0. With
    // force it gets an entry of its own. The host sees nothing before the first step.
    EXPECT_EQ(l.load(a), 1);
    EXPECT_EQ(l.load(a, 3, false), 0);
    EXPECT_EQ(l.states(), (States{kFstreamQueued}));
    EXPECT_EQ(l.load(a, 3, true), 1);
    EXPECT_EQ(l.states(), (States{kFstreamQueued, kFstreamQueued}));
    EXPECT_TRUE(l.host.take().empty());

    // A step works on one queued request and returns how many are still queued, here the forced
    // one. The read is polled in the step that starts it, so with the default status it ends there
    // too.
    EXPECT_EQ(l.step(), 1);
    EXPECT_EQ(l.host.take(),
              (Calls{"open voice01.lpd", "size voice01.lpd", "allocate 227 = 10000000",
                     "read_async voice01.lpd 10000000 100", "status voice01.lpd = 1",
                     "callback 1c9400 voice01.lpd 4 1"}));
    EXPECT_EQ(a.buffer_address, 0x10000000u);
    EXPECT_EQ(a.buffer_size, 227u);
    EXPECT_EQ(a.loaded, 1);
    // The forced second request finds the buffer there: loaded, no read.
    EXPECT_EQ(l.step(), 0);
    EXPECT_EQ(l.host.take(),
              (Calls{"open voice01.lpd", "size voice01.lpd", "callback 1c9400 voice01.lpd 4 1"}));
    EXPECT_EQ(l.states(), (States{kFstreamLoaded, kFstreamLoaded}));
    const auto requests = l.loader.active_requests();
    EXPECT_EQ(requests[0].identifier, 0u);
    EXPECT_EQ(requests[1].identifier, 1u);

    // One release ends both: the first is released, the second retired.
    EXPECT_EQ(l.loader.release(a, 0, 0, true), 1);
    EXPECT_EQ(l.host.take(), (Calls{"callback 1c9400 voice01.lpd 4 0", "free 10000000", "retired 0",
                                    "retired 1"}));
    EXPECT_TRUE(l.loader.active_requests().empty());
    EXPECT_EQ(l.loader.release(a, 0, 0, true), 0);
    EXPECT_TRUE(l.host.blocks.empty());
}

TEST(FstreamLoader, ReleaseBeforeAnyReadRetiresAtOnce) {
    for (const bool immediate : {false, true}) {
        Loader l;
        FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
        l.load(a);
        // Nothing has been opened or allocated yet, so there is no callback, no free and no wait,
        // whatever the immediate flag says.
        EXPECT_EQ(l.loader.release(a, 0, 0, immediate), 1);
        EXPECT_EQ(l.host.take(), (Calls{"retired 0"})) << immediate;
        EXPECT_TRUE(l.loader.active_requests().empty());
        EXPECT_EQ(l.step(), 0);
        EXPECT_TRUE(l.host.take().empty());
    }
}

TEST(FstreamLoader, ReleasedBuffersWaitThreeTicks) {
    struct Case {
        std::uint32_t ticks_later;
        bool taken_back;  // requested again before the step
        Calls calls;
    };
    // Released at tick 10, the buffer is still held at 12 and goes at 13. Asked for again at 12,
    // the same request is opened and reported loaded without a new block or a read.
    const Case cases[] = {
        {2, false, {}},
        {3, false, {"callback 1c9400 a.lpd 4 0", "free 10000000", "retired 0"}},
        {2, true, {"open a.lpd", "size a.lpd", "callback 1c9400 a.lpd 4 1"}},
    };
    for (const auto& c : cases) {
        Loader l;
        FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
        l.host.ticks = 10;
        l.load(a);
        l.step();
        EXPECT_EQ(l.loader.release(a, 0, 0, false), 1);
        EXPECT_EQ(l.states(), (States{kFstreamReleased}));
        EXPECT_EQ(l.loader.active_requests()[0].release_tick, 10u);
        l.host.take();
        l.host.ticks += c.ticks_later;
        if (c.taken_back) {
            EXPECT_EQ(l.load(a), 1);
        }
        l.step();
        EXPECT_EQ(l.host.take(), c.calls) << c.ticks_later << " " << c.taken_back;
        if (c.taken_back) {
            EXPECT_EQ(l.states(), (States{kFstreamLoaded}));
            EXPECT_EQ(l.loader.active_requests()[0].identifier, 0u);  // the same request
        }
    }
}

TEST(FstreamLoader, ReleaseDuringAnAsynchronousRead) {
    Loader l;
    FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
    l.host.statuses = {0};
    l.load(a);
    EXPECT_EQ(l.step(), 0);
    EXPECT_EQ(l.states(), (States{kFstreamReading}));
    l.host.take();
    // The read may still be writing into the block, so even an immediate release only marks the
    // request and frees nothing.
    EXPECT_EQ(l.loader.release(a, 0, 0, true), 1);
    EXPECT_EQ(l.states(), (States{kFstreamReadingReleased}));
    EXPECT_EQ(l.loader.release(a, 0, 0, true), 0);
    EXPECT_TRUE(l.host.take().empty());
    // The read ends released, with no loaded callback.
    l.host.ticks = 5;
    l.step();
    EXPECT_EQ(l.host.take(), (Calls{"status a.lpd = 1"}));
    EXPECT_EQ(l.states(), (States{kFstreamReleased}));
    // The three ticks count from the end of the read, not from the release call at tick 0, so the
    // block goes at 5 + 3 = 8.
    EXPECT_EQ(l.loader.active_requests()[0].release_tick, 5u);
    l.host.ticks = 8;
    l.step();
    EXPECT_EQ(l.host.take(), (Calls{"callback 1c9400 a.lpd 4 0", "free 10000000", "retired 0"}));
    EXPECT_TRUE(l.host.blocks.empty());
}

TEST(FstreamLoader, AFailedReadGoesToTheEndOfTheQueue) {
    Loader l;
    FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
    FstreamResource b{.flags = 2, .name = "b.lpd", .hog_row = 1};
    l.load(a, 0);
    l.load(b, 1);
    // The failed read gives its block back in the same step and puts a behind b, so a file that
    // keeps failing doesn't hold up the others. Both are still queued, hence the 2.
    l.host.statuses = {-1};
    EXPECT_EQ(l.step(), 2);
    EXPECT_EQ(l.host.take(),
              (Calls{"open a.lpd", "size a.lpd", "allocate 227 = 10000000",
                     "read_async a.lpd 10000000 100", "status a.lpd = -1", "free 10000000"}));
    EXPECT_EQ(a.buffer_address, 0u);
    const auto requests = l.loader.active_requests();
    EXPECT_EQ(requests[0].resource, &b);
    EXPECT_EQ(requests[1].resource, &a);
    EXPECT_EQ(l.step(), 1);
    EXPECT_EQ(l.host.take(), (Calls{"open b.lpd", "size b.lpd", "allocate 227 = 10000180",
                                    "read_async b.lpd 10000180 100", "status b.lpd = 1",
                                    "callback 1c9400 b.lpd 2 1"}));
}

TEST(FstreamLoader, RefusedBlocksAndTheFrameGate) {
    Loader l;
    FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
    l.load(a);
    l.host.gate = -1;
    // A negative gate makes the step return 0 although a is still queued, so a 0 from step does
    // not prove that the queue is empty.
    EXPECT_EQ(l.step(), 0);
    EXPECT_TRUE(l.loader.started());
    EXPECT_TRUE(l.host.take().empty());
    l.host.gate = 1;
    l.host.refuse = true;
    // A refused block leaves the request queued, and the next step tries it again.
    EXPECT_EQ(l.step(), 1);
    EXPECT_EQ(l.host.take(), (Calls{"open a.lpd", "size a.lpd", "allocate 227 refused"}));
    EXPECT_EQ(l.states(), (States{kFstreamQueued}));
    l.host.refuse = false;
    EXPECT_EQ(l.step(), 0);
    EXPECT_EQ(l.states(), (States{kFstreamLoaded}));
}

TEST(FstreamLoader, DataStartOnA128ByteBoundary) {
    struct Case {
        std::uint32_t offset;
        std::uint32_t aligned;
        std::string read;
    };
    // The 227 bytes are 100 + 127, room to move the data up to a multiple of 128. Offset 0x81
    // needs all of it: the data runs from 0x10000100 to 0x10000164, where the block ends. Offset
    // 0x40 is used as it stands, and aligned_address stays 0.
    const Case cases[] = {
        {0, 0, "read_async a.lpd 10000000 100"},
        {0x40, 0, "read_async a.lpd 10000040 100"},
        {0x10, 0x10000080, "read_async a.lpd 10000080 100"},
        {0x81, 0x10000100, "read_async a.lpd 10000100 100"},
    };
    for (const auto& c : cases) {
        Loader l;
        FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
        l.host.address_offset = c.offset;
        l.load(a);
        l.step();
        EXPECT_EQ(a.aligned_address, c.aligned) << c.offset;
        EXPECT_EQ(l.host.take()[3], c.read);
    }
}

TEST(FstreamLoader, ResourcesMatchByNameAndHogRow) {
    struct Case {
        const char* first;
        std::int32_t first_row;
        const char* second;
        std::int32_t second_row;
        bool same;
    };
    // Row 0 on either side matches a different row; other rows must be equal. The pairs [ and {, @
    // and ` lie 0x20 apart, as A and a do, so they catch a fold that reaches past the letters.
    const Case cases[] = {
        {"voice01.lpd", 1, "VOICE01.LPD", 1, true},
        {"Voice01.Lpd", 1, "vOICE01.lPD", 1, true},
        {"voice01.lpd", 1, "voice01.lpdx", 1, false},
        {"voice01.lpdx", 1, "voice01.lpd", 1, false},
        {"", 1, "", 1, true},
        {"a[", 1, "a{", 1, false},  // only A-Z fold
        {"a@", 1, "a`", 1, false},
        {"a.lpd", 1, "a.lpd", 2, false},
        {"a.lpd", 0, "a.lpd", 2, true},
        {"a.lpd", 3, "a.lpd", 0, true},
    };
    for (const auto& c : cases) {
        const FstreamResource first{.name = c.first, .hog_row = c.first_row};
        const FstreamResource second{.name = c.second, .hog_row = c.second_row};
        EXPECT_EQ(same_fstream_resource(first, second), c.same) << c.first << " / " << c.second;

        // A queued request for one stops an unforced request for the other.
        Loader l;
        FstreamResource queued = first, asked = second;
        l.load(queued);
        EXPECT_EQ(l.load(asked, 3, false), c.same ? 0 : 1) << c.first << " / " << c.second;
    }
}

TEST(FstreamLoader, SynchronousLoads) {
    Loader l;
    FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
    FstreamResource b{.flags = 2, .name = "b.lpd", .hog_row = 1};
    // The fourth argument makes the load synchronous: it is done inside the call, with read in
    // place of read_async and without a poll or a step.
    EXPECT_EQ(l.loader.request_load(a, kLpdCallback, 1, true, false, true), 1);
    EXPECT_EQ(l.host.take(), (Calls{"open a.lpd", "size a.lpd", "allocate 227 = 10000000",
                                    "read a.lpd 10000000 100", "callback 1c9400 a.lpd 1 1"}));

    // A synchronous load first waits for the read in progress, which ends
    // the way a frame step ends it.
    l.load(b, 1);
    // The step uses up the first 0 and leaves b reading, then the wait polls 0, 0 and 7. Since a
    // still has its buffer, it is not read again, and its request is reused: two states
    // afterwards, not three.
    l.host.statuses = {0, 0, 0, 7};
    l.step();
    l.host.take();
    EXPECT_EQ(l.loader.request_load(a, kLpdCallback, 1, true, false, true), 1);
    EXPECT_EQ(l.host.take(), (Calls{"status b.lpd = 0", "status b.lpd = 0", "status b.lpd = 7",
                                    "callback 1c9400 b.lpd 2 1", "open a.lpd", "size a.lpd",
                                    "callback 1c9400 a.lpd 1 1"}));
    EXPECT_EQ(l.states(), (States{kFstreamLoaded, kFstreamLoaded}));

    // A read released while it ran is freed by the wait.
    FstreamResource c{.flags = 2, .name = "c.lpd", .hog_row = 1};
    l.load(c, 5);
    l.host.statuses = {0};
    l.step();
    // Unlike a read that ends in a step, this one doesn't hold its block for three ticks once the
    // wait is over. Identifier 2 follows 0 for a and 1 for b, so loading a again took no new one.
    l.loader.release(c, 0, 0, true);
    l.host.take();
    l.loader.request_load(a, kLpdCallback, 1, true, false, true);
    EXPECT_EQ(l.host.take(),
              (Calls{"status c.lpd = 1", "callback 1c9400 c.lpd 6 0", "free 10000300", "retired 2",
                     "open a.lpd", "size a.lpd", "callback 1c9400 a.lpd 1 1"}));
}

TEST(FstreamLoader, PathsThatAreNotPorted) {
    Loader l;
    FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
    // The fifth argument selects the path that throws. It does so before a request is entered, so
    // the queue stays empty.
    EXPECT_EQ(error_of([&] { l.loader.request_load(a, kLpdCallback, 1, false, true, true); }),
              "fstream loader: 003eb108 is not ported (the 0x9c resource copy (0036e5d0 / "
              "0036dfb0))");
    EXPECT_TRUE(l.loader.active_requests().empty());
}

TEST(FstreamLoader, ReleaseTakesTheCallerArguments) {
    struct Case {
        std::uint32_t argument_1, argument_2;
        const char* callback;
    };
    // With a first argument of 0 the callback and the 4 given at load are used. Otherwise it
    // replaces the callback, and the second argument replaces the 4 unless it is 0.
    const Case cases[] = {
        {0, 0, "callback 1c9400 a.lpd 4 0"},
        {0, 9, "callback 1c9400 a.lpd 4 0"},  // the second only with the first
        {0x1234, 9, "callback 1234 a.lpd 9 0"},
        {0x1234, 0, "callback 1234 a.lpd 4 0"},
    };
    for (const auto& c : cases) {
        Loader l;
        FstreamResource a{.flags = 2, .name = "a.lpd", .hog_row = 1};
        l.load(a);
        l.step();
        l.host.take();
        EXPECT_EQ(l.loader.release(a, c.argument_1, c.argument_2, true), 1);
        EXPECT_EQ(l.host.take(), (Calls{c.callback, "free 10000000", "retired 0"}));
    }
}

// Random loads, releases and steps over a few resources with reads that
// finish, fail or take a while and blocks that are sometimes refused: once
// everything is released and enough ticks have gone by, no block is held.
TEST(FstreamLoader, RandomSequencesGiveEveryBlockBack) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives 0 to n - 1. The distribution's mapping and the order in which call arguments are
        // evaluated depend on the toolchain, so a failing seed repeats its sequence only with the
        // same one.
        const auto pick = [&](std::uint32_t n) {
            return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
        };
        Loader l;
        // Requests keep pointers to these, so the vector must not grow while the loader holds any.
        // The two a.lpd entries differ in row and don't match each other.
        std::vector<FstreamResource> resources = {
            {.flags = 2, .name = "a.lpd", .hog_row = 1},
            {.flags = 2, .name = "b.lpd", .hog_row = 1},
            {.flags = 2, .name = "a.lpd", .hog_row = 2},
            {.flags = 2, .name = "c.lpd", .hog_row = 0},
        };
        for (int op = 0; op < 200; ++op) {
            FstreamResource& r = resources[pick(4)];
            l.host.refuse = pick(8) == 0;
            l.host.statuses.push_back(std::array{0, 0, 1, 1, 1, -1}[pick(6)]);
            switch (pick(6)) {
                case 0:
                case 1:
                    l.loader.request_load(r, kLpdCallback, pick(3), pick(6) == 0, false,
                                          pick(2) == 0);
                    break;
                case 2:
                    l.loader.release(r, pick(2) * kLpdCallback, pick(3), pick(2) == 0);
                    break;
                default:
                    l.host.ticks += pick(3);
                    l.step();
            }
        }
        // From here on every read finishes and every block is granted, so the scripted trouble
        // can't be what keeps a request alive.
        l.host.refuse = false;
        l.host.statuses.clear();
        // The limit of eight rounds makes a request that never ends fail the checks below instead
        // of hanging the test. From round 4 on every release is immediate.
        for (int round = 0; round < 8 && !l.loader.active_requests().empty(); ++round) {
            for (auto& r : resources) {
                for (int again = 0; again < 3; ++again)
                    l.loader.release(r, 0, 0, round >= 4 || pick(2) == 0);
            }
            // Three ticks are just enough for the next step to free what this round released
            // without the immediate flag.
            l.host.ticks += 3;
            l.step();
        }
        EXPECT_TRUE(l.loader.active_requests().empty());
        EXPECT_TRUE(l.host.blocks.empty());
        // A resource must not go on pointing at a block that has been freed.
        for (const auto& r : resources) EXPECT_EQ(r.buffer_address, 0u) << r.name;
    }
}

}  // namespace
}  // namespace tovik::snd743
