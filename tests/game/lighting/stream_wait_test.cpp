/*
 * Tests two small pieces of frame control through fake hosts. The first counts what a part table
 * still waits for: it resolves entries, asks after texture handles and calls the host's completion
 * once nothing is left. The second runs a GUI frame from inside another, with a busy byte owned by
 * the caller that stops it from entering itself. The fakes log their calls, so the tests check
 * which calls were made and in what order as well as the returned numbers.
 */
#include "stream_wait.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"

namespace stream_wait_test {

using namespace tovik;
using tovik::test::error_of;

// A resolved value of 0 means the entry is still out, and a request of 0 means there is nothing to
// wait for. The tag makes entries for the same request differ, so a test can tell which set's
// answer was stored.
PartStreamEntry entry(std::uint32_t resolved, std::uint16_t request, std::uint8_t tag = 0) {
    PartStreamEntry e;
    e.resolved = resolved;
    e.request = request;
    e.rest[0] = tag;
    return e;
}

// A host whose resolver answers from a table of (request, set) and logs
// every call.
struct FakeStreams {
    StreamWaitStatus status;
    std::map<std::pair<std::uint16_t, std::int32_t>, PartStreamEntry> resolved;
    std::vector<std::int16_t> textures_pending;
    std::vector<std::string> calls;

    // The callbacks capture this object, so it must outlive the host and stay where it is. They
    // read its fields when called, so later changes to status or textures_pending show through a
    // host already made.
    StreamWaitHost host() {
        StreamWaitHost h;
        h.status = [this] { return status; };
        h.resolve = [this](std::uint16_t request, std::int32_t set) {
            calls.push_back("resolve " + std::to_string(request) + "/" + std::to_string(set));
            // A pair missing from the table answers with a default entry, which the wait counts as
            // still pending.
            const auto found = resolved.find({request, set});
            return found == resolved.end() ? PartStreamEntry{} : found->second;
        };
        h.texture_pending = [this](std::int16_t handle) {
            for (const std::int16_t h2 : textures_pending)
                if (h2 == handle) return true;
            return false;
        };
        h.complete = [this] { calls.push_back("complete"); };
        return h;
    }
};

TEST(StreamWait, NothingPendingCompletesAtOnce) {
    FakeStreams streams;
    streams.status = {1, 0};
    PartStreamTable table;
    table.waiting = 1;
    // The old count and the waiting flag are deliberately stale: the call must overwrite the 9 and
    // clear the flag.
    table.pending = 9;
    EXPECT_EQ(stream_wait_pending(table, streams.host()), 0);
    EXPECT_EQ(table.pending, 0);
    EXPECT_EQ(table.waiting, 0);
    EXPECT_EQ(streams.calls, (std::vector<std::string>{"complete"}));
}

TEST(StreamWait, ResolvedEntriesFillBothSetsAndTheRestCount) {
    FakeStreams streams;
    streams.status = {0, 1};  // busy, not done: one pending
    streams.resolved[{7, 0}] = entry(0x100, 7, 1);
    streams.resolved[{7, 1}] = entry(0x200, 7, 2);
    PartStreamTable table;
    table.part_count = 3;
    // One successful resolve in set 0 also asks for set 1 and fills the same index there, so the
    // next entry needs no request of its own.
    table.entries[0][0] = entry(0, 7);  // resolves now, fills set 1's entry 0 too
    table.entries[1][0] = entry(0, 7);
    table.entries[0][1] = entry(0, 8);  // still out: pending
    table.entries[0][2] = entry(5, 9);  // already in
    table.entries[1][2] = entry(0, 0);  // no request
    table.first_textures = {1, 2, 3};
    table.second_textures = {4, 5, 6};
    streams.textures_pending = {2, 6, 30};  // 30 lies past the parts
    table.waiting = 1;

    // The 4 is one for the status, one for request 8, and one each for handles 2 and 6. Handle 30
    // is in neither texture array, so it adds nothing.
    EXPECT_EQ(stream_wait_pending(table, streams.host()), 4);
    EXPECT_EQ(table.entries[0][0], entry(0x100, 7, 1));
    EXPECT_EQ(table.entries[1][0], entry(0x200, 7, 2));
    // Set 1's pass skips the entry set 0 filled.
    EXPECT_EQ(streams.calls, (std::vector<std::string>{"resolve 7/0", "resolve 7/1", "resolve 8/0"}));
    EXPECT_EQ(table.pending, 4);
    // With something still pending, the waiting flag stays up and the host's complete is not
    // called.
    EXPECT_EQ(table.waiting, 1);
}

TEST(StreamWait, EveryEntryAndHandleOfAFullTableCounts) {
    FakeStreams streams;
    streams.status = {0, 1};
    PartStreamTable table;
    table.part_count = 32;
    for (std::size_t j = 0; j < 32; ++j) {
        // No answers are stored for these requests, so the entry for a request stays pending in
        // both sets and counts once in each.
        table.entries[0][j] = entry(0, static_cast<std::uint16_t>(j + 1));
        table.entries[1][j] = entry(0, static_cast<std::uint16_t>(j + 1));
        table.first_textures[j] = static_cast<std::int16_t>(j);
        table.second_textures[j] = static_cast<std::int16_t>(j + 100);
    }
    for (std::int16_t h = 0; h < 32; ++h) {
        streams.textures_pending.push_back(h);
        streams.textures_pending.push_back(static_cast<std::int16_t>(h + 100));
    }
    // The status, 64 entries and 64 handles.
    EXPECT_EQ(stream_wait_pending(table, streams.host()), 129);
    streams.calls.clear();
    table.first_textures.fill(0);
    table.second_textures.fill(0);
    streams.textures_pending = {0};
    // The same handle asked twice a part counts twice; a done status none.
    streams.status = {1, 0};
    // The 64 entries are still out, and the 64 handle fields all hold 0, which is pending: 64 + 64
    // = 128.
    EXPECT_EQ(stream_wait_pending(table, streams.host()), 128);
}

TEST(StreamWait, HostAndTableErrors) {
    FakeStreams streams;
    PartStreamTable table;
    struct Case {
        const char* what;
        std::function<void(StreamWaitHost&, PartStreamTable&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"no status", [](StreamWaitHost& h, PartStreamTable&) { h.status = nullptr; },
         "00389a50: the stream-wait host is incomplete"},
        {"no complete", [](StreamWaitHost& h, PartStreamTable&) { h.complete = nullptr; },
         "00389a50: the stream-wait host is incomplete"},
        {"33 parts", [](StreamWaitHost&, PartStreamTable& t) { t.part_count = 33; },
         "00389a50: +23c0 past the 32 part entries"},
        {"negative handle",
         [](StreamWaitHost&, PartStreamTable& t) {
             // The bad handle is at index 1, so two parts are needed for the check to reach it.
             t.part_count = 2;
             t.second_textures[1] = -5;
         },
         "00389a50: negative texture handle -5"},
    };
    for (const Case& c : cases) {
        // Each case changes its own copies of the host and the table, so no fault carries over to
        // the next.
        StreamWaitHost host = streams.host();
        PartStreamTable t = table;
        c.change(host, t);
        EXPECT_EQ(error_of([&] { stream_wait_pending(t, host); }), c.error) << c.what;
    }
}

TEST(NestedGuiFrame, AnswersByStateAndGuardsReentry) {
    std::uint8_t busy = 0;
    std::vector<std::string> calls;
    std::vector<std::int32_t> inner;
    NestedFrameHost host;
    // The fake frame calls back in with the same busy byte. That inner call must return 0 at once,
    // or the frames would recurse without end.
    host.run_frame = [&](NestedGuiState& state, const NestedFrameHost& h, std::int32_t argument) {
        calls.push_back("frame " + std::to_string(argument));
        inner.push_back(run_nested_gui_frame(busy, state, h, argument + 1));
    };
    host.after_frame = [&] { calls.push_back("after"); };

    struct Case {
        NestedGuiState state;
        std::int32_t answer;
    };
    // The third field wins over the others and answers 1, as {1, 1, 1} shows. With it clear,
    // either of the first two runs the frame and answers 3, and none set answers 2.
    const Case cases[] = {
        {{0, 0, 1}, 1}, {{1, 1, 1}, 1}, {{0, 0, 0}, 2}, {{1, 0, 0}, 3}, {{0, 1, 0}, 3},
    };
    for (const Case& c : cases) {
        NestedGuiState state = c.state;
        calls.clear();
        inner.clear();
        EXPECT_EQ(run_nested_gui_frame(busy, state, host, 40), c.answer);
        // The guard has to be down again after each outcome, or the next case would answer 0.
        EXPECT_EQ(busy, 0);
        if (c.answer == 3) {
            // The nested call from inside the frame runs nothing.
            EXPECT_EQ(calls, (std::vector<std::string>{"frame 40", "after"}));
            EXPECT_EQ(inner, (std::vector<std::int32_t>{0}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // Here the guard was raised before the call. The refused call leaves it at 1, since only the
    // call that raised it may lower it.
    busy = 1;
    NestedGuiState running{1, 0, 0};
    EXPECT_EQ(run_nested_gui_frame(busy, running, host, 0), 0);
    EXPECT_EQ(busy, 1);
}

TEST(NestedGuiFrame, UnhostedAndFailingFramesLeaveTheGuardDown) {
    std::uint8_t busy = 0;
    NestedGuiState state{1, 0, 0};
    NestedFrameHost host;
    host.run_frame = [](NestedGuiState&, const NestedFrameHost&, std::int32_t) {};
    // run_frame is set but after_frame is not, and a frame that would run needs both.
    EXPECT_EQ(error_of([&] { run_nested_gui_frame(busy, state, host, 0); }),
              "002cc260: the app's GUI runs (+28 / +2d) but the nested frame is not hosted");
    EXPECT_EQ(busy, 0);
    // Idle and suppressed states need no host.
    NestedGuiState idle{};
    EXPECT_EQ(run_nested_gui_frame(busy, idle, NestedFrameHost{}, 0), 2);

    host.after_frame = [] {};
    host.run_frame = [](NestedGuiState&, const NestedFrameHost&, std::int32_t) {
        // The exception must reach the caller unchanged and still lower the guard; a busy byte
        // left at 1 would make later calls return 0.
        throw std::runtime_error("frame failed");
    };
    EXPECT_EQ(error_of([&] { run_nested_gui_frame(busy, state, host, 0); }), "frame failed");
    EXPECT_EQ(busy, 0);
}

}  // namespace stream_wait_test
