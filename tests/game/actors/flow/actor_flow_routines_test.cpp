/*
 * Checks the routines that take a level through its gameplay state, its fader wait and its
 * teardown, run against a simulated memory and a host that records calls. Each test writes the
 * words a routine will read, may install handlers that answer particular addresses, runs the
 * routine, and then compares the calls and the memory left behind. The order of calls is part of
 * the expected result in most of the longer tests, since objects have to be destroyed before their
 * memory is released. State 19 moves to 20 when the fader is done, and the teardown block acts on
 * 20. The last test covers the table that picks a routine by address.
 */
#include "actor_flow_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "actors_addresses.h"
#include "actors_host_table.h"
#include "error_text.h"
#include "level_load_memory.h"
#include "stub_host.h"

namespace actor_flow_routines_test {

using namespace tovik::actors;
using tovik::LevelLoadMemory;
using tovik::test::describe;
using tovik::test::error_of;
using tovik::test::rc;
using tovik::test::rc_sp;
using tovik::test::RecordedCall;

// Serves several roles below: the second argument of destructor calls, the flags word of a
// released renderer, the index of a released pool slot, and a local player slot that is not yet
// known.
constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;

// The stub host, also recording the float-argument calls as plain ones.
class FlowHost : public tovik::test::StubHost {
public:
    // Notes how many floats came in and forwards the rest to the ordinary call, so such a call
    // appears in the recorded list with its integer arguments alone and in its proper place in the
    // order.
    std::uint32_t call_with_float_args(LevelLoadMemory& memory, std::uint32_t address,
                                       std::span<const std::uint32_t> args,
                                       std::span<const float> floats) override {
        float_counts.push_back(floats.size());
        return call(memory, address, args);
    }
    // One entry per call made with floats, in call order. The float values themselves are not
    // kept.
    std::vector<std::size_t> float_counts;
};

TEST(TeardownBlock, RunsOnlyInState20) {
    // end_state is the game state after the run. From state 20 it is 12, or 1 when the front-end
    // flag is set; from another state it equals the starting state.
    struct Case {
        std::uint8_t state;
        std::uint8_t front_end;
        std::uint8_t end_state;
        bool runs;
    };
    for (const Case& c : {Case{20, 0, 12, true}, Case{20, 1, 1, true}, Case{19, 0, 19, false},
                          Case{15, 1, 15, false}, Case{12, 0, 12, false}, Case{0, 0, 0, false}}) {
        SCOPED_TRACE(int(c.state));
        LevelLoadMemory memory;
        FlowHost host;
        memory.write(kGameState, 1, c.state);
        // The 7 here and the 99 below are markers: they must survive when the block does not run
        // and be replaced by 20 and 0 when it does.
        memory.write(kPreviousGameState, 1, 7);
        memory.write(kReturnToFrontEnd, 1, c.front_end);
        memory.write(0x533CA0, 4, 99);
        run_teardown_block(host, memory, kLevelEndAppRecord, kStackTop);
        EXPECT_EQ(memory.read(kGameState, 1), c.end_state);
        if (!c.runs) {
            EXPECT_TRUE(host.calls.empty());
            EXPECT_EQ(memory.read(kPreviousGameState, 1), 7u);
            EXPECT_EQ(memory.read(0x533CA0, 4), 99u);
            // Asks whether the word was ever written, which is stricter than reading it and
            // finding zero.
            EXPECT_FALSE(memory.contains(kLevelEndAppRecord + 48));
            continue;
        }
        EXPECT_EQ(memory.read(kPreviousGameState, 1), 20u);
        EXPECT_EQ(memory.read(0x533CA0, 4), 0u);
        EXPECT_EQ(memory.read(kLevelEndAppRecord + 45, 1), 0u);
        EXPECT_EQ(memory.read(kLevelEndAppRecord + 46, 1), 1u);
        EXPECT_EQ(memory.read(kLevelEndAppRecord + 48, 4), static_cast<std::uint32_t>(-7));
        // The first expected call also states the stack pointer it is made with, which must be the
        // one handed to the block.
        const std::vector<RecordedCall> expected = {
            rc_sp(0x166190, kStackTop, {kLevelEndAppRecord}),
            rc(0x134640, {0x4FFB50}),
            rc(0x36C960, {}),
            rc(0x3F9470, {0x4FFB8C}),
            rc(0x37E320, {0x5381F0}),
            rc(0x36B250, {1}),
            rc(0x36B250, {3}),
        };
        EXPECT_EQ(host.calls, expected) << describe(host.calls);
    }
}

// A renderer record with its device word, its handle records and its +105c
// object, whose dispatch table's destructor is 0x00777000.
constexpr std::uint32_t kRenderer = 0x00600000;
constexpr std::uint32_t kObject = 0x00610000;
constexpr std::uint32_t kTable = 0x00620000;

// The flags word is the caller's choice, because it decides what a release does: 0 releases
// everything, 8 leaves out the handle records, and minus one, left behind by a release, makes the
// next one do nothing.
void lay_out_renderer(LevelLoadMemory& memory, std::uint32_t flags) {
    memory.write(kRenderer, 4, flags);
    memory.write(kRenderer + 0x1058, 4, 0xDE000);
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Handles step by 2 to leave room for a second handle in a record whose byte at +0x10 is
        // set. Only record 2 has it, so 0x104 is followed by 0x105 in the expected calls, and the
        // other records give one call each.
        memory.write(kRenderer + 0x1068 + 0x14 * i, 4, 0x100 + 2 * i);
        memory.write(kRenderer + 0x1068 + 0x14 * i + 0x10, 1, i == 2 ? 1 : 0);
    }
    // Three distinct pointers, so that each expected free can be traced to its field: 0xA0 and
    // 0xB0 sit in two records that start at +0xFB0 and +0xFE8, and 0xC0 stands alone.
    memory.write(kRenderer + 0xFB0, 4, 0xA0);
    memory.write(kRenderer + 0xFE8 + 0x10, 4, 0xB0);
    memory.write(kRenderer + 0x103C, 4, 0xC0);
    memory.write(kRenderer + 0x105C, 4, kObject);
    // The object keeps its dispatch table at +0x10, and the destructor is the table's word at +8.
    // A release has to follow both steps to reach 0x777000.
    memory.write(kObject + 0x10, 4, kTable);
    memory.write(kTable + 8, 4, 0x777000);
}

TEST(RendererRelease, ReleasesOnceInOrder) {
    LevelLoadMemory memory;
    FlowHost host;
    // With this byte set, each free is expected between a call to 0x10DC40 and one to 0x10DCA8,
    // and the depth counter must be back at 0 at the end.
    memory.write(kCriticalSectionsReal, 1, 1);
    lay_out_renderer(memory, 0);
    release_renderer(host, memory, kRenderer);
    auto freed = [](std::uint32_t p, std::uint32_t line) {
        return rc(0x36B130, {0, p, 0x4BC200, line});
    };
    const RecordedCall mask = rc(0x10DC40, {9});
    const RecordedCall unmask = rc(0x10DCA8, {9});
    std::vector<RecordedCall> expected = {rc(0x375CD0, {0x537F80})};
    for (std::uint32_t i = 0; i < 6; ++i) {
        expected.push_back(rc(0x3813A0, {0xDE000, 0x100 + 2 * i, 0}));
        if (i == 2) expected.push_back(rc(0x3813A0, {0xDE000, 0x100 + 2 * i + 1, 0}));
    }
    // Two passes for the two records, with four frees each. A free is made even for a null
    // pointer: the first pass gives 0xA0, 0, 0, 0 and the second gives 0, 0, 0, 0xB0.
    for (const std::uint32_t first : {0xA0u, 0u}) {
        for (const auto& [p, line] : {std::pair{first, 574u}, std::pair{0u, 578u},
                                       std::pair{0u, 579u}, std::pair{first ? 0u : 0xB0u, 580u}}) {
            expected.insert(expected.end(), {mask, freed(p, line), unmask});
        }
    }
    expected.insert(expected.end(), {mask, freed(0xC0, 588), unmask});
    // The device is destroyed and then freed inside one bracket, and the same goes for the object
    // below. The device comes after the handle records because the calls that release those
    // handles still take it as an argument.
    expected.insert(expected.end(), {mask, rc(0x383020, {0xDE000, kMinusOne}),
                                     freed(0xDE000, 591), unmask});
    expected.insert(expected.end(), {mask, rc(0x777000, {kObject, kMinusOne}),
                                     freed(kObject, 593), unmask});
    expected.push_back(rc(0x37B0C0, {kRenderer, 1}));
    EXPECT_EQ(host.calls, expected) << describe(host.calls);
    EXPECT_EQ(memory.read(kRenderer, 4), kMinusOne);
    EXPECT_EQ(memory.read(kRenderer + 0x1058, 4), 0u);
    EXPECT_EQ(memory.read(kRenderer + 0x105C, 4), 0u);
    EXPECT_EQ(memory.read(kRenderer + 0xFE8 + 0x10, 4), 0u);
    EXPECT_EQ(memory.read(kCriticalSectionDepth, 4), 0u);

    // A second release finds the flags word at minus one and must make no calls, so nothing is
    // freed twice.
    host.calls.clear();
    release_renderer(host, memory, kRenderer);
    EXPECT_TRUE(host.calls.empty()) << describe(host.calls);
}

TEST(RendererRelease, FlagBit3SkipsTheHandleRecordsOnly) {
    LevelLoadMemory memory;
    FlowHost host;
    lay_out_renderer(memory, 8);
    release_renderer(host, memory, kRenderer);
    std::size_t handle_calls = 0;
    // Adds 1 for each call to the handle routine, as a true comparison counts as 1.
    for (const auto& call : host.calls) handle_calls += call.address == 0x3813A0;
    EXPECT_EQ(handle_calls, 0u);
    // Skipping the handles must not cut the release short: the closing call is still made and the
    // record is still marked as released.
    EXPECT_EQ(host.calls.back(), rc(0x37B0C0, {kRenderer, 1}));
    EXPECT_EQ(memory.read(kRenderer, 4), kMinusOne);
}

TEST(RendererRelease, NullObjectAndDestructorRefused) {
    LevelLoadMemory memory;
    FlowHost host;
    lay_out_renderer(memory, 0);
    memory.write(kTable + 8, 4, 0);
    EXPECT_EQ(error_of([&] { release_renderer(host, memory, kRenderer); }),
              "0037e320: the +105c object's destructor *(*(+10)+8) is null");
    // Laying the renderer out again puts the destructor word back, so the null object is the only
    // thing left to refuse.
    lay_out_renderer(memory, 0);
    memory.write(kRenderer + 0x105C, 4, 0);
    EXPECT_EQ(error_of([&] { release_renderer(host, memory, kRenderer); }),
              "0037e320: the +105c object is null");
}

// World record 0x00700000 with its words laid out; the handlers answer the
// objects the teardown asks for.
constexpr std::uint32_t kWorld = 0x00700000;

TEST(WorldTeardown, CallsInOrder) {
    LevelLoadMemory memory;
    FlowHost host;
    const std::uint32_t w = kWorld;
    const std::uint32_t s = kStackTop;
    // Each field holds 0x5000 plus its own offset, so an argument in the expected calls names the
    // field it was read from: 0x5000 + 236 can only come from w + 236.
    for (std::uint32_t offset : {128u, 132u, 136u, 140u, 164u, 204u, 208u, 220u, 224u, 228u, 236u,
                                 480u, 500u})
        memory.write(w + offset, 4, 0x5000 + offset);
    // The field at +232 points to another record, whose word at +4 must go from 5 to 0.
    memory.write(w + 232, 4, 0x900000);
    memory.write(0x900004, 4, 5);
    memory.write(kNetworkGame, 1, 1);
    memory.write(kNetworkNotice, 1, 1);
    memory.write(kNetworkMode, 1, 2);
    memory.write(kNetworkSession, 1, 1);
    // Builds the chain that a virtual destructor call follows: the global holds object 0x930000,
    // the object's first word is its table 0x940000, and the table's word at +8 is the routine
    // 0x950000. The expected calls end that chain with the call and then the free.
    memory.write(kGlobalObject, 4, 0x930000);
    memory.write(0x930000, 4, 0x940000);
    memory.write(0x940008, 4, 0x950000);
    memory.write(0x960000, 4, 0x970000);  // U's dispatch table
    memory.write(0x970008, 4, 0x980000);
    // Lookups answer with their key plus one, so 0x4EA0B0 gives 0x4EA0B1, which must turn up as
    // the argument of the following call to 0x3CAB50. The key 0x4F2CC0 gets 0xD0 instead, and that
    // value is expected in two calls far apart.
    host.handlers[0x3CAA50] = [](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
        return a.at(1) == 0x4F2CC0 ? 0xD0u : a.at(1) + 1;
    };
    host.handlers[0x3CAB50] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0x960000u;
    };
    // This answer and the 0x31 below are markers that must be handed on: 0x42 to 0x44E340 and 0x31
    // to 0x3D0FB0.
    host.handlers[0x4294C0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0x42u;
    };
    host.handlers[0x3D1020] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0x31u;
    };
    world_teardown(host, memory, w, s);

    // A free takes a zero, the pointer, a tag address and a number that differs from one release
    // to the next, so swapping two frees would fail the comparison even if both pointers were
    // null.
    auto release = [](std::uint32_t p, std::uint32_t line, std::uint32_t tag = 0x49A890) {
        return rc(0x36B130, {0, p, tag, line});
    };
    // The critical-section byte is left unset in this test, so the frees stand without the
    // bracketing calls seen in the renderer test. The free of a null pointer with number 846
    // belongs here too: that release is made whether or not there is anything to free.
    const std::vector<RecordedCall> expected = {
        rc(0x2569C0, {w}), rc(0x3CAA50, {w, 0x4F2CC0}), rc(0x1C9680, {0xD0}), rc(0x225CD0, {}),
        rc(0x279D80, {0x5000 + 236, kMinusOne}), release(0x5000 + 236, 719),
        rc(0x26BD60, {}), rc(0x26BE70, {0}),
        rc(0x272920, {0x5000 + 140, kMinusOne}), release(0x5000 + 140, 723),
        rc(0x2609E0, {0x5000 + 224, 0, 1}), rc(0x260990, {0x5000 + 224, 0}),
        rc(0x25FBB0, {0x5000 + 224}), rc(0x2B2F80, {0x5000 + 228}),
        rc(0x275550, {}), rc(0x238F20, {}), rc(0x3E2150, {0x555070}), rc(0x2683F0, {}),
        rc(0x16AA80, {}), rc(0x3FDBB0, {}), rc(0x136BD0, {w}), rc(0x1784B0, {0x5000 + 132}),
        rc(0x138C60, {s - 28, w + 156, s - 32, s - 36}),
        rc(0x170D30, {0x5000 + 128}), rc(0x170570, {}), rc(0x22D3C0, {0x4F77C0}),
        rc(0x408EA0, {0x53BB90}), rc(0x3EC3E0, {}), rc(0x136CD0, {w}), rc(0x257150, {}),
        rc(0x42E6D0, {}), rc(0x3E56F0, {}), rc(0x42B2D0, {}), rc(0x4294C0, {}),
        rc(0x4294C0, {}), rc(0x44E340, {0x42}), rc(0x42B1F0, {}),
        rc(0x134110, {w, 2}),
        rc(0x3FBCD0, {}), rc(0x4294C0, {}), rc(0x42A770, {}),
        rc(0x138C60, {s - 40, w + 196, s - 44, s - 48}),
        rc(0x3D1020, {}), rc(0x3D0FB0, {0x31}), rc(0x224530, {}), rc(0x224140, {0}),
        rc(0x130B10, {w}), rc(0x1C3B00, {0x5000 + 136}), rc(0x132A40, {w}),
        rc(0x145200, {0x5000 + 480}), rc(0x4702A0, {}), rc(0x1C9710, {0xD0}),
        rc(0x13E070, {0x5000 + 208}), rc(0x3E9C20, {}), rc(0x40C5D0, {}),
        rc(0x40B830, {0x5000 + 500, 0}), release(0x5000 + 500, 845), release(0, 846),
        rc(0x3A3670, {0x53B540}), rc(0x16F4D0, {}),
        rc(0x2458E0, {0x5000 + 220, kMinusOne}), release(0x5000 + 220, 860),
        rc(0x1309A0, {w}), rc(0x130950, {w}),
        rc(0x3CAA50, {w, 0x4EA0B0}), rc(0x3CAB50, {w, 0x4EA0B1}),
        rc(0x980000, {0x960000, kMinusOne}), release(0x960000, 870),
        rc(0x135020, {}), rc(0x3C2A80, {}), rc(0x1AF7A0, {}), rc(0x40F570, {}),
        rc(0x950000, {0x930000, kMinusOne}), release(0x930000, 185, 0x49AEA0),
        rc(0x3C2A80, {}), rc(0x374020, {0x535D20}), rc(0x236F80, {}), rc(0x3D5750, {0x543790}),
        rc(0x404FD0, {0x55DDA0, kMinusOne}), rc(0x407BE0, {}), rc(0x3EBA50, {}),
        rc(0x3EB750, {0}), rc(0x3CAA50, {w, 0x4F7578}), rc(0x227C60, {0x4F7579}),
        rc(0x42A680, {}), rc(0x3C8C70, {}), rc(0x3E9C20, {}),
    };
    EXPECT_EQ(host.calls, expected) << describe(host.calls);
    // Exactly one call of the whole teardown takes floats, and it takes four.
    EXPECT_EQ(host.float_counts, std::vector<std::size_t>{4});
    // These stack slots were passed by address to 0x138C60. For the list at w + 156 they hold its
    // end marker, w + 160, and its first node, read from w + 164. The list at w + 196 works alike,
    // with its first node read from w + 204.
    EXPECT_EQ(memory.read(s - 36, 4), w + 160);
    EXPECT_EQ(memory.read(s - 32, 4), 0x5000u + 164);
    EXPECT_EQ(memory.read(s - 44, 4), 0x5000u + 204);
    EXPECT_EQ(memory.read(0x900004, 4), 0u);
    // Released fields must be cleared, or a later teardown would release the same pointers again.
    for (std::uint32_t offset : {140u, 220u, 236u, 500u, 504u}) EXPECT_EQ(memory.read(w + offset, 4), 0u);
    EXPECT_EQ(memory.read(kGlobalObject, 4), 0u);
    EXPECT_EQ(memory.read(kNetworkGame, 1), 0u);
    EXPECT_EQ(memory.read(kNetworkSession, 1), 0u);
    EXPECT_EQ(memory.read(kNetworkNotice, 1), 0u);
}

// A room kept for its next level (w+455): the network part of the teardown
// ends the level's network game but leaves neither the lobby nor the game
// (no 0044e340, no Net_CleanupGame 0042b1f0, which would close the engine's
// world), and the front end's session is restarted as in any network level.
TEST(WorldTeardown, ARoomKeptForItsNextLevelLeavesNeitherTheLobbyNorTheGame) {
    for (const std::uint8_t keep : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(keep));
        LevelLoadMemory memory;
        FlowHost host;
        const std::uint32_t w = kWorld;
        memory.write(w + 232, 4, 0x900000);
        memory.write(w + 455, 1, keep);
        memory.write(kNetworkGame, 1, 1);
        // Gives the looked-up object a table and a destructor. Without them the teardown would
        // stop with the null object error before reaching its end.
        memory.write(0x960000, 4, 0x970000);
        memory.write(0x970008, 4, 0x980000);
        host.handlers[0x3CAB50] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return 0x960000u;
        };
        host.handlers[0x4294C0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return 0x42u;
        };
        world_teardown(host, memory, w, kStackTop);
        const std::vector<std::uint32_t> network = {0x42E6D0, 0x3E56F0, 0x42B2D0, 0x4294C0,
                                                    0x44E340, 0x42B1F0, 0x3FBCD0, 0x42A770};
        // Keeps only the network calls and folds neighbouring repeats into one. The two calls to
        // 0x4294C0 before 0x44E340 thus count once, while the later one, which follows 0x3FBCD0,
        // is listed again.
        std::vector<std::uint32_t> made;
        for (const RecordedCall& call : host.calls)
            if (std::find(network.begin(), network.end(), call.address) != network.end() &&
                (made.empty() || made.back() != call.address))
                made.push_back(call.address);
        // With the room kept, the calls to 0x44E340 and 0x42B1F0 drop out together with the
        // lookups of 0x4294C0 ahead of them. The last three calls are the same in both cases.
        const std::vector<std::uint32_t> expected =
            keep != 0 ? std::vector<std::uint32_t>{0x42E6D0, 0x3E56F0, 0x42B2D0, 0x3FBCD0, 0x4294C0,
                                                   0x42A770}
                      : std::vector<std::uint32_t>{0x42E6D0, 0x3E56F0, 0x42B2D0, 0x4294C0, 0x44E340,
                                                   0x42B1F0, 0x3FBCD0, 0x4294C0, 0x42A770};
        EXPECT_EQ(made, expected) << describe(host.calls);
    }
}

TEST(WorldTeardown, NullObjectRefusedAfterItsLookups) {
    LevelLoadMemory memory;
    FlowHost host;
    memory.write(kCriticalSectionsReal, 1, 1);
    // No handlers are installed, so the lookups answer 0 and the object comes back null.
    EXPECT_EQ(error_of([&] { world_teardown(host, memory, kWorld, kStackTop); }),
              "World_Teardown: vtable +8 call on a null object");
    ASSERT_GE(host.calls.size(), 3u);
    // Only the tail of the list matters here. The second lookup gets the 0 that the first one
    // answered, and the bracket is opened before the null object is noticed. The error leaves from
    // inside that bracket, hence the depth of 1.
    const auto n = host.calls.size();
    EXPECT_EQ(host.calls[n - 3], rc(0x3CAA50, {kWorld, 0x4EA0B0}));
    EXPECT_EQ(host.calls[n - 2], rc(0x3CAB50, {kWorld, 0}));
    EXPECT_EQ(host.calls[n - 1], rc(0x10DC40, {9}));
    EXPECT_EQ(memory.read(kCriticalSectionDepth, 4), 1u);  // left raised
}

TEST(PoolSlotRelease, ReleasesALiveSlotOnce) {
    LevelLoadMemory memory;
    FlowHost host;
    // A slot other than 0 makes the stride count in the address.
    const std::uint32_t base = kPoolSlots + kPoolSlotStride * 3;
    memory.write(base, 4, 0x880010);
    memory.write(0x880010 - 12, 1, 0x52);
    memory.write(base + 4, 4, 1);
    // The word at +0x10 is an index into records of 0x818 bytes that start at 0x533CB0. Index 2
    // gives 0x533CB0 + 0x1030 = 0x534CE0, the first argument of the expected call.
    memory.write(base + 0x10, 4, 2);
    release_pool_slot(host, memory, 3);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{
                              rc(0x36BC10, {0x533CB0 + 0x818 * 2, 0x880010, 0x4BBE50, 580})}))
        << describe(host.calls);
    EXPECT_EQ(memory.read(base, 4), 0u);
    EXPECT_EQ(memory.read(base + 4, 4), 0u);
    // The index is reset to minus one and not to 0, because 0 would still name the first record.
    EXPECT_EQ(memory.read(base + 0x10, 4), kMinusOne);
    host.calls.clear();
    // The slot's words were cleared by the first release, so this one must make no call.
    release_pool_slot(host, memory, 3);
    EXPECT_TRUE(host.calls.empty());
}

TEST(ListSweep, KeepsLiveKeptNodesAndRemovesTheRest) {
    LevelLoadMemory memory;
    FlowHost host;
    const std::uint32_t head = 0x400000;
    // The end marker is the address head + 4 and not a null pointer. The first node is at head +
    // 8, and a node's next pointer is at +4.
    const std::uint32_t end = head + 4;
    // Nodes A (kept), B (live, not kept), C (neither).
    const std::uint32_t a = 0x410000, b = 0x420000, c = 0x430000;
    memory.write(head + 8, 4, a);
    memory.write(a + 4, 4, b);
    memory.write(b + 4, 4, c);
    memory.write(c + 4, 4, end);
    // The byte at +0x170 marks a node as kept and the one at +0x154 marks it as live. A has both,
    // B is only live, and C has neither.
    memory.write(a + 0x170, 1, 1);
    memory.write(a + 0x154, 1, 1);
    memory.write(b + 0x154, 1, 1);
    // Does the part of the removal that the sweep depends on: it reads the node from the slot in
    // the third argument and writes that node's successor to the slot in the first. The sweep
    // needs this answer to go on from B to C and from C to the end.
    host.handlers[0x3F9A30] = [](LevelLoadMemory& m, const std::vector<std::uint32_t>& args) {
        const std::uint32_t node = m.read(args.at(2), 4);
        m.write(args.at(0), 4, m.read(node + 4, 4));
        return 0u;
    };
    sweep_list(host, memory, head, kStackTop);
    // B gets a call on b + 8 before it is removed, as it is still live. C is removed directly, and
    // A causes no call.
    const std::vector<RecordedCall> expected = {
        rc(0x36CD80, {b + 8}),
        rc(0x3F9A30, {kStackTop - 4, head, kStackTop - 8}),
        rc(0x3F9A30, {kStackTop - 4, head, kStackTop - 8}),
    };
    EXPECT_EQ(host.calls, expected) << describe(host.calls);
    // The slot that names the node to remove still holds the last one, C.
    EXPECT_EQ(memory.read(kStackTop - 8, 4), c);
}

TEST(FaderWaitTest, WaitsForOtherActivePlayers) {
    constexpr std::uint32_t kTableBase = 0x4FFB50;
    // An answer of 1 means the wait is over, and 0 means that some other active player is still
    // fading.
    struct Case {
        const char* name;
        bool network;
        std::uint32_t local;
        std::vector<std::uint32_t> active;
        std::vector<std::uint32_t> finished;
        std::uint32_t answer;
    };
    // The skipped slots are active and unfinished, so they would give 0 if they were looked at.
    // Outside a network game slot 0 is skipped whatever the local slot says; in one, the local
    // slot is.
    const Case cases[] = {
        {"alone outside a network game", false, 2, {}, {}, 1},
        {"slot 0 skipped outside a network game", false, 2, {0}, {}, 1},
        {"an active slot still fading", false, 2, {1}, {}, 0},
        {"an active slot finished", false, 2, {1}, {1}, 1},
        {"the network's local slot is skipped", true, 1, {1}, {}, 1},
        {"the local slot loaded when unknown", true, kMinusOne, {3}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelLoadMemory memory;
        FlowHost host;
        memory.write(kNetworkGame, 1, c.network ? 1 : 0);
        memory.write(kLocalPlayerSlot, 4, c.local);
        // Plays the routine that loads an unknown local slot and answers 3. In the last case slot
        // 3 is the active one, so the test passes only if the slot is read again after this call.
        host.handlers[0x2EBAF8] = [](LevelLoadMemory& m, const std::vector<std::uint32_t>&) {
            m.write(kLocalPlayerSlot, 4, 3);
            return 0u;
        };
        const auto active = c.active;
        host.handlers[0x3FB8D0] = [active](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
            return std::find(active.begin(), active.end(), a.at(0)) != active.end() ? 1u : 0u;
        };
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            const std::uint32_t fader = 0x450000 + 0x1000 * slot;
            // The faders' addresses lie in four consecutive words from +456 of the table, one per
            // player slot, and each fader's finished byte is at +2928.
            memory.write(kTableBase + 456 + 4 * slot, 4, fader);
            const bool done = std::find(c.finished.begin(), c.finished.end(), slot) !=
                              c.finished.end();
            memory.write(fader + 2928, 1, done ? 1 : 0);
        }
        EXPECT_EQ(fader_wait_test(host, memory, kTableBase), c.answer);
    }
}

TEST(GameplayBlock, StateNineteenEndsOnAZeroFader) {
    struct Case {
        const char* name;
        std::uint32_t duration_bits;
        std::uint32_t waited;
        std::uint8_t end_state;
        std::string error;
    };
    // The durations are float bits. 0x80000000 is negative zero, which equals zero and so ends the
    // state, while 0x3F000000 is 0.5 and does not. A zero duration is not enough if the wait
    // answers 0. The smallest denormal, 0x00000001, is refused with the state left at 19.
    const Case cases[] = {
        {"negative zero", 0x80000000u, 1, 20, ""},
        {"positive zero, others still fading", 0u, 0, 19, ""},
        {"still fading", 0x3F000000u, 1, 19, ""},
        {"denormal", 0x00000001u, 1, 19,
         "Gameplay state: a denormal fader duration (ZH c.eq.s operand) is not hosted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelLoadMemory memory;
        FlowHost host;
        memory.write(kGameState, 1, 19);
        memory.write(kFaderRecord, 4, 0x470000);
        memory.write(0x470004, 4, c.duration_bits);
        const std::uint32_t waited = c.waited;
        // Gives the wait's answer directly, so the state change is tested apart from the logic
        // that looks at the players.
        host.handlers[0x12ED60] = [waited](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return waited;
        };
        EXPECT_EQ(error_of([&] { run_gameplay_block(host, memory, kStackTop); }), c.error);
        EXPECT_EQ(memory.read(kGameState, 1), c.end_state);
        if (c.end_state == 20) {
            EXPECT_EQ(memory.read(kPreviousGameState, 1), 19u);
        }
    }
    // A fresh memory has no fader record, so the pointer reads as null and the block refuses to
    // run.
    LevelLoadMemory memory;
    FlowHost host;
    memory.write(kGameState, 1, 19);
    EXPECT_EQ(error_of([&] { run_gameplay_block(host, memory, kStackTop); }),
              "Gameplay state: a null fader (004ffc38) is not hosted");
}

TEST(GameplayBlock, AFrameOfState15) {
    LevelLoadMemory memory;
    FlowHost host;
    memory.write(kGameState, 1, 15);
    memory.write(0x538C60, 4, 1);
    memory.write(0x538C64, 4, 2);
    // The marker 0xAB must be copied to 0x5383E0 + 272.
    memory.write(0x539170, 4, 0xAB);
    // The counter at 0x533870 takes in the amount waiting at 0x10000800, 10 + 5 = 15, and that
    // amount is then set to 0 so that the next frame does not add it again.
    memory.write(0x533870, 4, 10);
    memory.write(0x10000800, 4, 5);
    // Goes up by one per frame, from 41 to 42.
    memory.write(0x55A818, 4, 41);
    run_gameplay_block(host, memory, kStackTop);
    const std::uint32_t s = kStackTop;
    const std::vector<RecordedCall> expected = {
        rc(0x37A9F0, {0x5381F0}), rc(0x3C8DE0, {}), rc(0x40C5C0, {}),
        rc(0x3C9E30, {s + 128, 0x5436B0}), rc(0x3C9420, {s + 128, 0x4FFB50, 1}),
        rc(0x3C9D60, {s + 128, 0}), rc(0x132E50, {0x4FFB50}), rc(0x3D1020, {}),
        rc(0x3D0C10, {0}),
    };
    EXPECT_EQ(host.calls, expected) << describe(host.calls);
    EXPECT_EQ(memory.read(0x5383E0 + 272, 4), 0xABu);
    EXPECT_EQ(memory.read(0x5384E5 + 272, 1), 1u);
    // 0x3F800000 is the float 1.0.
    EXPECT_EQ(memory.read(0x5384D8 + 272, 4), 0x3F800000u);
    EXPECT_EQ(memory.read(0x533870, 4), 15u);
    EXPECT_EQ(memory.read(0x10000800, 4), 0u);
    // Each row of the matrix takes 16 bytes, so +20 is the second element of the second row, on
    // the diagonal. The +4 checked next is off the diagonal and must be 0.
    EXPECT_EQ(memory.read(0x538C70 + 128 + 20, 4), 0x3F800000u);  // the identity's second row
    EXPECT_EQ(memory.read(0x538C70 + 128 + 4, 4), 0u);
    // The word at s + 128 belongs to the stack object whose address three of the expected calls
    // take.
    EXPECT_EQ(memory.read(s + 128, 4), 0x4D9160u);
    EXPECT_EQ(memory.read(0x55A818, 4), 42u);
    // States other than 15 and 19 do nothing.
    host.calls.clear();
    memory.write(kGameState, 1, 20);
    run_gameplay_block(host, memory, kStackTop);
    EXPECT_TRUE(host.calls.empty());
}

TEST(ActorsHostTable, RoutesByAddress) {
    LevelLoadMemory memory;
    FlowHost host;
    for (const std::uint32_t address : {0x168DC8u, 0x1690F0u, 0x134640u, 0x37E320u, 0x3F9470u,
                                        0x36B250u, 0x12ED60u})
        EXPECT_TRUE(serves_actors_routine(address));
    // The teardown block calls this address, but the table leaves it to the host. Dispatching it
    // must fail with an error that names the address.
    EXPECT_FALSE(serves_actors_routine(0x166190));
    const std::uint32_t no_args[1] = {0x4FFB50};
    // The fader wait returns 1 here because the host reports no active players.
    EXPECT_EQ(dispatch_actors_routine(host, memory, 0x12ED60, no_args, 0), 1u);
    EXPECT_EQ(error_of([&] { dispatch_actors_routine(host, memory, 0x166190, no_args, 0); }),
              "Actor flow: unhosted ZH service at 00166190");
    // The same single argument that suits the fader wait is refused for this routine, so the
    // arguments are checked for each routine.
    EXPECT_EQ(error_of([&] { dispatch_actors_routine(host, memory, 0x1690F0, no_args, 0); }),
              "teardown block arguments");
}

}  // namespace actor_flow_routines_test
