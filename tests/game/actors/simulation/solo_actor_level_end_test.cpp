/*
 * Takes a lone actor through the end of a level: a request starts a fade (state 19) or ends at
 * once (state 20), finish_level_end_fade completes a fade that has run out, and
 * take_level_end_result then hands over the outcome. With multiplayer services installed, the same
 * path also reports through their callbacks, which a recorder turns into strings so that order and
 * arguments are compared together. The remaining tests cover checkpoint storage, which checks
 * health and position before it stores, and the revive and peak requests, whose acceptance depends
 * on whether the actor has an AI controller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "actor_fader.h"
#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_level_end_test {

using tovik::ActorWorld;
using tovik::SoloActorLevelEndServices;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::lone_actor;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

using Pair = std::array<std::uint8_t, 2>;

// Without a controller the actor counts as the local player; the last test passes a controller to
// get the other kind.
std::unique_ptr<SoloActorSimulation> player() {
    return lone_actor();
}

// Services that record every call; the finish query answers `finish`.
struct Services {
    std::vector<std::string> calls;
    // Read at the time of the query, so a test can change the answer after the services are
    // installed.
    bool finish = true;
    // The callbacks capture this, so the recorder must stay in place while they are installed.
    // Sets made by repeated calls share one log and differ only in word.
    SoloActorLevelEndServices make(std::uint32_t word) {
        SoloActorLevelEndServices s;
        s.word = word;
        s.end_start = [this] { calls.push_back("start"); };
        // The flag adds a trailing " 2": "broadcast 5 2 2" is code 5, kind 2 with the flag set,
        // and "broadcast 1 0" is code 1, kind 0 without it.
        s.end_broadcast = [this](std::uint8_t code, std::uint8_t kind, bool two) {
            calls.push_back("broadcast " + std::to_string(code) + " " + std::to_string(kind) +
                            (two ? " 2" : ""));
        };
        s.end_finish = [this](std::uint32_t requester, std::uint32_t one) {
            calls.push_back("finish " + std::to_string(requester) + " " + std::to_string(one));
            return finish;
        };
        s.incoming_end = [this](std::uint8_t state, std::uint8_t kind, std::uint32_t value) {
            calls.push_back("incoming " + std::to_string(state) + " " + std::to_string(kind) + " " +
                            std::to_string(value));
        };
        return s;
    }
};

TEST(SoloActorLevelEnd, KindsFadeAndResult) {
    const struct Case {
        std::uint8_t kind;
        // The first byte is 1 for a request that took effect; in these rows the second agrees with
        // fading.
        Pair answer;
        std::uint8_t state;
        bool fading;
        std::uint8_t result;  // once the fade is over and the result taken
    } cases[] = {
        // Kind 0: the end fade runs; the level failed.
        {0, {1, 1}, 19, true, 12},
        // Kind 3: requested, success and local: ended at once, no fade.
        {3, {1, 0}, 20, false, 1},
        // Kind 2: requested but no success: the fade, then success by local.
        {2, {1, 1}, 19, true, 1},
        {1, {1, 1}, 19, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        auto actor = player();
        std::vector<std::uint8_t> told;
        actor->set_level_end_notifier([&](std::uint8_t ordinary) { told.push_back(ordinary); });
        EXPECT_EQ(actor->take_level_end_result(), (Pair{0, 0}));
        EXPECT_EQ(actor->request_level_end(c.kind), c.answer);
        EXPECT_EQ(actor->level_end_state().state, c.state);
        EXPECT_EQ(actor->fader().duration != 0.0f, c.fading);
        // The notifier has run exactly once by now, with 1 for kind 0 and 0 for the other kinds.
        // The casts are needed because a plain int chosen at run time would be a narrowing
        // conversion inside the braces.
        EXPECT_EQ(told,
                  (std::vector<std::uint8_t>{c.kind == 0 ? std::uint8_t{1} : std::uint8_t{0}}));
        if (c.fading) {
            // The fade is still running: not finished, still 19.
            EXPECT_FALSE(actor->finish_level_end_fade(7));
            EXPECT_EQ(actor->level_end_state().state, 19);
            // The result is held back until state 20, so taking it early gives {0, 0} and does not
            // use it up.
            EXPECT_EQ(actor->take_level_end_result(), (Pair{0, 0}));
            while (actor->fader().duration != 0.0f) actor->fader().step(0.05f);
            // The same call that was refused above succeeds once the fader's duration has dropped
            // to 0.
            EXPECT_TRUE(actor->finish_level_end_fade(7));
        }
        EXPECT_EQ(actor->level_end_state().state, 20);
        // A second request while ended only counts (kind 4 changes no field).
        EXPECT_EQ(actor->request_level_end(4), (Pair{0, 0}));
        // The count covers both requests, including the one answered with {0, 0}.
        EXPECT_EQ(actor->level_end_state().request_count, 2);
        EXPECT_EQ(actor->take_level_end_result(), (Pair{c.result, 1}));
        EXPECT_EQ(actor->level_end_state().previous_state, 20);
    }
}

TEST(SoloActorLevelEnd, MultiplayerServices) {
    auto actor = player();
    Services recorded;
    SoloActorLevelEndServices incomplete = recorded.make(1);
    incomplete.end_finish = nullptr;
    // A try block is used here because the exception's type matters too: anything other than
    // invalid_argument escapes and fails the test.
    try {
        actor->set_level_end_services(incomplete);
        ADD_FAILURE() << "incomplete services were installed";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Level end: multiplayer services are incomplete");
    }

    // Not from the network, or not in state 15 or 18: nothing, even without services.
    EXPECT_EQ(actor->receive_level_end_message(0, 1, false), (Pair{0, 0}));
    EXPECT_EQ(actor->receive_level_end_message(0, 1, true), (Pair{0, 0}));
    // The first value is the current state and the second the previous one; the recorded "incoming
    // 15 2 1" below confirms the order.
    actor->set_level_end_pair(15, 0);
    EXPECT_EQ(error_of([&] { actor->receive_level_end_message(0, 1, true); }),
              "Level end: incoming multiplayer message without services");
    // The missing services are detected before the message is counted as a request.
    EXPECT_EQ(actor->level_end_state().request_count, 0);

    actor->set_level_end_services(recorded.make(1));  // this program hosts
    EXPECT_EQ(actor->receive_level_end_message(2, 1, true), (Pair{1, 1}));
    EXPECT_EQ(actor->level_end_arrived(), 1);
    // The incoming callback runs first and still sees state 15. Only then does the end start and
    // get broadcast.
    EXPECT_EQ(recorded.calls,
              (std::vector<std::string>{"incoming 15 2 1", "start", "broadcast 5 2 2"}));
    actor->set_level_end_pair(19, 15);
    EXPECT_EQ(actor->receive_level_end_message(2, 1, true), (Pair{0, 0}));

    // The finish query decides once the fade has run out.
    recorded.calls.clear();
    recorded.finish = false;
    // Setting the duration to 0 stands in for a fade that has run out, so the finish query is
    // reached at once.
    actor->fader().duration = 0.0f;
    EXPECT_FALSE(actor->finish_level_end_fade(3));
    recorded.finish = true;
    EXPECT_TRUE(actor->finish_level_end_fade(3));
    // A refusal is not final: the next call asks again with the same requester, hence two equal
    // entries.
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"finish 3 1", "finish 3 1"}));

    // Reinstalling clears the arrived byte; a client broadcasts with 1.
    actor->set_level_end_services(recorded.make(0));
    EXPECT_EQ(actor->level_end_arrived(), 0);
    // The pair is reset because a request made in an ended state would only be counted.
    actor->set_level_end_pair(0, 0);
    recorded.calls.clear();
    EXPECT_EQ(actor->request_level_end(0), (Pair{1, 1}));
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"start", "broadcast 1 0"}));
}

TEST(SoloActorLevelEnd, CheckpointStorage) {
    auto actor = player();
    SoloActorSimulation::Impl& s = actor->impl();
    s.health.hit_points = 73.9f;
    s.health.armour = 12;
    actor->store_checkpoint_now(1.0f, 2.0f, 3.0f, 0.0f, "gate");
    // Health is truncated, not rounded: 73.9 is stored as 73.
    EXPECT_EQ(actor->checkpoint().health, 73);
    EXPECT_EQ(actor->checkpoint().value_b, 12);
    EXPECT_EQ(actor->checkpoint().transform[12], 1.0f);
    EXPECT_EQ(actor->checkpoint().label, "gate");

    // This is a copy, so it still holds the "gate" values when the failed stores below are
    // compared with it.
    const tovik::ActorCheckpoint before = actor->checkpoint();
    // NaN has no integer value, and 3e9 and -3e9 lie outside the 32-bit range, which ends at
    // 2147483647. Converting such a float would be undefined, so the check has to come before the
    // conversion.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f}) {
        s.health.hit_points = bad;
        EXPECT_EQ(error_of([&] { actor->store_checkpoint_now(5.0f, 5.0f, 5.0f, 0.0f, "x"); }),
                  "Solo actor: current health cannot be represented by checkpoint storage");
        EXPECT_EQ(actor->checkpoint().transform, before.transform);
        EXPECT_EQ(actor->checkpoint().label, before.label);
    }
    // Valid health lets the call get as far as the position check, which refuses the NaN.
    s.health.hit_points = 50.0f;
    EXPECT_EQ(error_of([&] { actor->store_checkpoint_now(5.0f, NAN, 5.0f, 0.0f, "x"); }),
              "Actor checkpoint: nonfinite node position");

    // The queued form stores through the same check at delivery.
    ActorWorld world = tovik::test::empty_world();
    world.add_player({}, nullptr, std::nullopt, {}, true);
    world.actor(0).health().hit_points = std::numeric_limits<float>::infinity();
    // Queuing does not look at the health. The infinite value is noticed only when the snapshot is
    // delivered.
    world.actor(0).add_checkpoint(1.0f, 1.0f, 1.0f, 0.0f, "later");
    world.snapshot_messages();
    EXPECT_EQ(error_of([&] { world.deliver_snapshots(); }),
              "Solo actor: current health cannot be represented by checkpoint storage");

    tovik::Matrix16 spawn{};
    spawn[0] = spawn[5] = spawn[10] = spawn[15] = 1.0f;
    s.health.female_voice = 1;
    actor->reset_health_and_checkpoint(spawn, 80);
    EXPECT_EQ(actor->health().hit_points, 80.0f);
    // The reset replaces hit points and checkpoint but keeps the voice setting.
    EXPECT_EQ(actor->health().female_voice, 1);
    EXPECT_EQ(actor->checkpoint().health, 80);
    // This value is 100 although the reset was given 80, so it does not follow the health passed
    // in.
    EXPECT_EQ(actor->checkpoint().value_c, 100);
}

TEST(SoloActorLevelEnd, RequestsOfOneControllerKind) {
    RecordingAnimation animation;
    RecordingController controller;
    auto npc = lone_actor(&animation, &controller);
    auto own = player();
    EXPECT_EQ(error_of([&] { own->port_revive(); }),
              "Solo actor: port_revive is for an AI controller (the player revives through its "
              "respawn poll)");
    EXPECT_EQ(error_of([&] { npc->port_revive(); }),
              "Solo actor: port_revive of an actor that is not dead (action 0x1f clear)");
    // The mode words' top bit is not the dead action: a partner whose
    // running actions lack 31 is still refused.
    npc->action_words() = {0x80000000u, 0x80000000u, 0x80000000u};
    EXPECT_EQ(error_of([&] { npc->port_revive(); }),
              "Solo actor: port_revive of an actor that is not dead (action 0x1f clear)");
    // A dead partner runs the actor's own revive: its checks, then the
    // retained motion and the end of the dead body's actions.
    npc->action_words() = {};
    // Action 31 is the 0x1f of the message above and bit 0x80000000 of the action mask. With it
    // set, the dead check passes and the revive gets as far as its motion lookup, which still
    // fails.
    npc->impl().receiver_state.set_action_priority(31, true);
    EXPECT_EQ(error_of([&] { npc->port_revive(); }),
              "Solo actor: the revive's retained motion (+326c) does not resolve");
    animation.retained.has_node = true;
    animation.duration = 0.5f;
    npc->set_killed(1);
    // Cleared first, so that the 1 read afterwards must come from the revive.
    npc->impl().body_at_rest = 0;
    npc->port_revive();
    EXPECT_EQ(npc->impl().body_at_rest, 1);
    EXPECT_EQ(npc->life_state(), 0);
    EXPECT_EQ(npc->impl().receiver_state.action_mask & 0x80000000u, 0u);
    // The call list is never cleared in this test, so a count of 1 also shows that the refused
    // attempts played nothing.
    EXPECT_EQ(std::count(animation.calls.begin(), animation.calls.end(), "play"), 1);

    EXPECT_EQ(error_of([&] { npc->track_peak(1.0f, false); }),
              "Solo actor: 001765b0 requires a local cPlayer controller");
    // A first value of 0.75 is a new peak. The equal 0.75 with the flag set and the lower 0.5 both
    // answer false and leave 0.75 stored.
    EXPECT_TRUE(own->track_peak(0.75f, false));
    EXPECT_FALSE(own->track_peak(0.75f, true));
    EXPECT_FALSE(own->track_peak(0.5f, false));
    EXPECT_EQ(own->impl().peak, 0.75f);
}

}  // namespace solo_actor_level_end_test
