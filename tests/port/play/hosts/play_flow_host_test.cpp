/*
 * Tests the host that serves routine calls by address during the play flow, and the frame step
 * built on it. An address is answered by a native routine, refused with a descriptive table row,
 * or handed on to the play host tables, which raise an error for an address they do not serve.
 * Arguments are counted before a routine touches the memory image. The frame step either leaves
 * the level-end state as it was or stops with an error giving the frame, the state and the block
 * that could not run.
 */
#include "play_flow_host.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "../../support/error_text.h"
#include "actor_fader.h"
#include "actor_level_end.h"
#include "level_load_memory.h"

namespace play_flow_host_test {

using tovik::ActorFader;
using tovik::ActorLevelEndState;
using tovik::LevelLoadMemory;
using tovik::PlayFlowHost;
using tovik::test::error_of;

// Takes the arguments as a vector so that tests can write them as a braced list.
std::uint32_t flow_call(PlayFlowHost& host, LevelLoadMemory& memory, std::uint32_t address,
                        std::vector<std::uint32_t> args) {
    return host.call(memory, address, args);
}

TEST(PlayFlowHost, NativeFrameTableRefusesWithItsRow) {
    const auto& table = tovik::native_frame_table();
    ASSERT_EQ(table.size(), 13u);
    // Both calls must return the same object, so the table is built once and references to it stay
    // usable.
    EXPECT_EQ(&table, &tovik::native_frame_table());
    PlayFlowHost host;
    LevelLoadMemory memory;
    // The error is put together from the table row: address, description, size and the caller that
    // needs it. The second address below has a row without closure figures, so its text goes from
    // the instruction count straight to the end.
    EXPECT_EQ(error_of([&] { flow_call(host, memory, 0x3FB8D0, {0}); }),
              "ZH service 003fb8d0 (network player map lookup (map 0055c770); 57 instructions, "
              "closure 59 functions / ~4064 instructions) has no native implementation; needed by "
              "0012ed60's remote-players-ready loop: the 0x13 -> 0x14 level-end fade completion");
    EXPECT_EQ(error_of([&] { flow_call(host, memory, 0x3FDB50, {}); }),
              "ZH service 003fdb50 (string pool id; 9 instructions) has no native implementation; "
              "needed by multiplayer quit dialog");
}

TEST(PlayFlowHost, ArgumentCountsAreChecked) {
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        const char* error;
    };
    // Every row passes a wrong number of arguments, several of them none at all, and the error
    // must name the routine concerned.
    const Case cases[] = {
        // Each answer is the routine's name in the table that serves it.
        {0x36C960, {1}, "deferred-free pump arguments"},
        {0x3D1020, {1}, "shared list pair arguments"},
        {0x12ED60, {}, "fader wait test arguments"},
        {0x37A9F0, {}, "video frame arguments"},
        {0x37E780, {1, 2}, "renderer initialisation arguments"},
        {0x134640, {}, "World_Teardown arguments"},
        {0x3F9470, {1, 2}, "list sweep arguments"},
        {0x37E320, {}, "renderer release arguments"},
        {0x36B250, {}, "pool slot release arguments"},
        {0x168DC8, {}, "gameplay block arguments"},
    };
    for (const Case& c : cases) {
        PlayFlowHost host;
        LevelLoadMemory memory;
        // A marker word in the image. If a routine began its work before checking its arguments,
        // it could overwrite this value, and the read after the call would show it.
        memory.write(0x533C90, 4, 1);
        EXPECT_EQ(error_of([&] { flow_call(host, memory, c.address, c.args); }), c.error);
        EXPECT_EQ(memory.read(0x533C90, 4), 1u);  // nothing was done
    }
}

TEST(PlayFlowHost, NativeServicesWorkOnTheImage) {
    PlayFlowHost host;
    LevelLoadMemory memory;
    // A free pool slot is left alone; a used one is released to state -1.
    memory.write(0x5344B4 + 0x818 + 0x10, 4, 0);
    // The argument 1 selects the second slot: 0x818 bytes past the table's start, with the state
    // word 0x10 into the slot. The state was 0 and must become 0xFFFFFFFF, which is -1.
    EXPECT_EQ(flow_call(host, memory, 0x36B250, {1}), 0u);
    EXPECT_EQ(memory.read(0x5344B4 + 0x818 + 0x10, 4), 0xFFFFFFFFu);
    // The renderer initialisation runs natively and comes back through the
    // host for its display services, which no play host table serves yet.
    memory.write(0x5381F0, 4, 0xFFFFFFFF);
    // The eight arguments pass the count check, and the failure names 00102a28, an address the
    // test never calls. That shows the native routine ran and made a nested call through the same
    // host.
    EXPECT_EQ(
        error_of([&] {
            flow_call(host, memory, 0x37E780, {0x5381F0, 640, 448, 32, 16, 0, 5500, 0xFFFFFFFF});
        }),
        "Play hosts: unhosted ZH service at 00102a28");
    // The static object is built once at 00543760.
    EXPECT_EQ(flow_call(host, memory, 0x3D1020, {}), 0x543760u);
}

TEST(PlayFlowHost, OtherAddressesGoToThePlayHostTables) {
    PlayFlowHost host;
    LevelLoadMemory memory;
    EXPECT_EQ(error_of([&] { flow_call(host, memory, 0x00123456, {}); }),
              "Play hosts: unhosted ZH service at 00123456");
}

// The previous state is 0x0F, unlike any state tested below, so a step that copied the current
// state into it would be noticed.
ActorLevelEndState at_state(std::uint8_t state) {
    ActorLevelEndState s;
    s.state = state;
    s.previous_state = 0x0F;
    return s;
}

TEST(NativeFlowFrame, StepsAndRefusals) {
    struct Case {
        std::uint8_t state;
        float fade;
        const char* error;  // null: the step passes
    };
    // State 0x12 passes without a change. State 0x14 stops in the teardown block and 0x13 in the
    // gameplay block, so the same step reports a different place for each state.
    const Case cases[] = {
        {0x12, 0.0f, nullptr},
        {0x14, 0.0f,
         "Native flow (--native-flow) blocked at frame 7 in state 0x14, teardown block 001690f0: "
         "the app object ($s0 of 00167e60: 003e7cd0's app+0x2c..+0x30, 00166190's "
         "app+0x270/+0x274) is not modelled"},
        // The fade has ended: the 0x13 check asks whether the other players
        // are ready, which runs into the network player map lookup.
        {0x13, 0.0f,
         "Native flow (--native-flow) blocked at frame 7 in state 0x13, gameplay block 00168dc8: "
         "ZH service 003fb8d0 (network player map lookup"},
    };
    for (const Case& c : cases) {
        ActorLevelEndState state = at_state(c.state);
        ActorFader fader;
        // With a duration of 0 the fade counts as finished, which is what lets state 0x13 go on to
        // the check of the other players.
        fader.duration = c.fade;
        if (!c.error) {
            tovik::run_native_flow_frame(state, fader, 7);
            EXPECT_EQ(state.state, c.state);
            EXPECT_EQ(state.previous_state, 0x0F);
            continue;
        }
        const std::string error = error_of([&] { tovik::run_native_flow_frame(state, fader, 7); });
        // Just the beginning is compared, because the 0x13 row stops in the middle of the full
        // message. A missing error gives an empty string, on which substr from 0 is still valid,
        // and the comparison then fails.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    }
}

}  // namespace play_flow_host_test
