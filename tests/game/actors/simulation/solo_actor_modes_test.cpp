/*
 * Checks how a solo actor answers numbered mode requests: applied locally, handed to a controller,
 * or dropped, depending on what drives the actor. Each test calls request_mode on a fixture actor
 * and then reads the flag word, the selector and the recorded hooks. The flag word carries over
 * between requests, so their order decides the results.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_modes_test {

using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingController;

// The controller and the frame are handed over by address, so an instance must stay where it was
// built. The controller is declared before the actor because members are destroyed in reverse
// order, which lets it outlive the actor.
struct Actor {
    RecordingController controller;
    std::unique_ptr<SoloActorSimulation> actor;
    SoloActorFrame frame;
    explicit Actor(bool with_controller = false)
        : actor(tovik::test::lone_actor(nullptr, with_controller ? &controller : nullptr)) {
        impl().current_frame = &frame;
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

TEST(ActorModeRequests, CodesSetBitsAndPickTheSelector) {
    Actor a;
    struct Case {
        std::uint32_t code;
        std::uint32_t flags;
        std::int32_t selector;
    };
    // Each row continues from the word the row before left, so the rows cannot be reordered. The
    // selector is the index of the highest set bit: 0x14 has bits 4 and 2 and gives 4, 0xC0 gives
    // 7, and an empty word gives -1.
    const Case cases[] = {{2, 0x14, 4},  {4, 0x0C, 3},  {5, 0x04, 2},  {3, 0x00, -1},
                          {6, 0x80, 7},  {10, 0xC0, 7}, {7, 0x40, 6},  {12, 0x00, -1},
                          {9, 0x00, -1}, {11, 0x00, -1}};
    a.impl().pad_flag_word = 0;
    a.impl().requested_selector = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        a.impl().request_mode(c.code);
        EXPECT_EQ(a.impl().pad_flag_word, c.flags);
        EXPECT_EQ(a.impl().requested_selector, c.selector);
    }
    // Codes that change no bit leave the selector as it was.
    a.impl().requested_selector = 9;
    a.impl().request_mode(11);
    EXPECT_EQ(a.impl().requested_selector, 9);
}

TEST(ActorModeRequests, RespawnFadeAndSelectorObserver) {
    Actor a;
    int respawns = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> observed;
    a.impl().receivers.respawn_request_hook = [&] { ++respawns; };
    a.impl().receivers.selector_observer = [&](std::uint32_t flags, std::uint32_t code) {
        observed.emplace_back(flags, code);
    };
    a.impl().request_mode(16);
    EXPECT_EQ(respawns, 1);
    EXPECT_EQ(a.impl().respawn_poll.armed, 1);
    EXPECT_EQ(a.impl().fader.duration, 1.0f);
    EXPECT_EQ(a.frame.notice_bytes[2], 1);

    // Code 17 clears 0x800 here, and the observer is given the word after the change. Its single
    // entry also shows that code 16 did not reach it.
    a.impl().pad_flag_word = 0x814;
    a.impl().request_mode(17);
    EXPECT_EQ(a.impl().pad_flag_word, 0x14u);
    EXPECT_EQ(a.impl().requested_selector, 4);
    EXPECT_EQ(observed, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x14, 17}}));
}

TEST(ActorModeRequests, ControllersSuppressionAndPlayerDrivers) {
    Actor npc(true);
    npc.impl().pad_flag_word = 0;
    npc.impl().request_mode(2);
    // With a controller attached the request is forwarded, and the local word stays as it was.
    EXPECT_EQ(npc.controller.calls, std::vector<std::string>{"ai_event 2"});
    EXPECT_EQ(npc.impl().pad_flag_word, 0u);

    npc.controller.calls.clear();
    npc.controller.view[0] = 1;  // a player drives it: nothing, not even locally
    npc.impl().request_mode(2);
    EXPECT_TRUE(npc.controller.calls.empty());
    EXPECT_EQ(npc.impl().pad_flag_word, 0u);

    Actor player;
    player.impl().pad_flag_word = 0;
    // Suppression drops the request even though no controller is attached.
    player.impl().controller_suppressed = 1;
    player.impl().request_mode(2);
    EXPECT_EQ(player.impl().pad_flag_word, 0u);

    player.impl().receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { player.impl().priority_action(); }),
              "Solo actor: no priority action is active");
    player.impl().receiver_state.top_action = 5;
    EXPECT_EQ(player.impl().priority_action(), 5);
}

}  // namespace solo_actor_modes_test
