/*
 * Runs single frames of play_frame_message_pump against a world whose subsystem hooks append to a
 * shared call list, then checks call order, log text and the state left behind. RecordingLevel
 * wires the pump's context to its own members, and its step() runs the pump inside the world's
 * staged step, which supplies the message pump and the advance function. Tests adjust the context
 * between construction and step(), so they differ only in the hooks or fields they replace. The
 * last tests call free helpers directly, for closing level tasks, pad and steering values, and the
 * session clock.
 */
#include "play_frame_message_pump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "actor_world.h"
#include "error_text.h"
#include "play_world_steps.h"

namespace play_frame_message_pump_test {
namespace {

using tovik::ActorMessagePump;
using tovik::play::CoopPartnerContext;
using tovik::CoopPartnerStepState;
using tovik::play::PlayFramePumpContext;
using tovik::test::error_of;

// A level whose every subsystem records its call; the partner step writes
// a "Coop partner" line so the tag shows whose state is current.
struct RecordingLevel {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::ostringstream log;
    // Writes into log's buffer, and partners is built on this stream in turn, so log, out and
    // partners must stay declared in this order: members are initialised top to bottom.
    std::ostream out{log.rdbuf()};
    std::vector<std::string> calls;
    CoopPartnerContext partners{out};
    // The one state the partner step sees. Partners take turns in it, so a hook that writes here
    // changes whichever partner is current.
    CoopPartnerStepState live;
    tovik::CoopFollowSettings follow;
    // Starts non-empty, as pairs does below, so a test can see that the frame brought both down to
    // the size of a world without actors.
    std::vector<tovik::SoloActorFrameInput> inputs{3};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs{{1, 2}};
    std::int32_t gate_state = 0;
    bool triangle = false;
    PlayFramePumpContext context;

    // The hooks capture this and the context keeps addresses of members, so the object has to stay
    // where it was constructed for as long as step() is used.
    explicit RecordingLevel(std::uint32_t partner_count) {
        partners.bind(live);
        context.frame = 7;
        context.frame_time = 1.0f / 60.0f;
        context.out = &out;
        context.world = &world;
        context.audio_output = true;
        // The sound hook is handed the delivery as a callback and has to call it itself; that is
        // why "messages with sound" follows "sound" in the call list.
        context.sound_frame = [this](float, const tovik::GameSoundManager::PumpCallback& deliver) {
            calls.push_back("sound");
            deliver(tovik::GameSoundManager::MessagePump{});
        };
        context.deliver_world_messages = [this](ActorMessagePump& actors,
                                                const tovik::GameSoundManager::MessagePump* sound) {
            calls.push_back(sound != nullptr ? "messages with sound" : "messages");
            // UINT64_MAX takes in every queued sequence number. The check before it skips the
            // delivery when nothing is queued.
            if (actors.next_sequence()) actors.deliver_through(UINT64_MAX);
        };
        context.world_steps = [this] { calls.push_back("world"); };
        // A default gate frame logs no pad line while gate_state is 0, so the order test expects
        // partner lines only.
        context.pad_gate_frame = [this] {
            calls.push_back("pad");
            return tovik::play::PlayPadGateFrame{};
        };
        context.pad_gate_state = &gate_state;
        context.triangle_held = &triangle;
        context.combat_frame_start = [this] { calls.push_back("combat"); };
        context.partners = partner_count;
        context.partner_context = &partners;
        context.partner_state = &live;
        context.follow = &follow;
        context.partner_role = [](std::uint32_t) { return std::uint8_t{1}; };
        // Partner n stands at x = 10n, which makes each position recognisable: partner 1 is at
        // (10, 0, 0, 1).
        context.partner_position = [](std::uint32_t n) {
            return tovik::CoopPoint{10.0f * static_cast<float>(n), 0, 0, 1};
        };
        context.partner_step = [this](std::uint32_t n) {
            // Counts on the live state rather than in the fixture. A final value of 1 for each
            // partner therefore proves that its own copy was swapped in; a shared state would have
            // reached 3 with three partners.
            ++live.level_job;
            calls.push_back("partner " + std::to_string(n) + " sees " +
                            std::to_string(follow.others.size()) + " others");
            // The text is the same for all partners. Any number in the log, as in "Coop partner
            // 2", was put in on the way through the stream while that partner was current.
            out << "Coop partner (port-only): step at frame 7\n";
        };
        context.install_morph_hosts = [this] { calls.push_back("morph"); };
        context.inputs = &inputs;
        context.frame_pairs = &pairs;
    }

    // The pump receives a wrapped advance that records the call before making it. With
    // advance_twice the raw advance is called again after the pump has returned, which the world
    // must refuse.
    void step(bool advance_twice = false) {
        world.step_staged({}, [&](ActorMessagePump& actors, const std::function<void()>& advance) {
            tovik::play::play_frame_message_pump(context, actors, [&] {
                calls.push_back("advance");
                advance();
            });
            if (advance_twice) advance();
        }, {});
    }
};

// The level-task closing names the first partner whose role is the level
// tasks' (role 0) as the one that runs the co-op box driver this frame, and
// none when no partner has that role; it forgets last frame's choice.
TEST(PlayFrameMessagePump, TheFirstLevelTasksPartnerRunsTheBoxDriver) {
    struct Case {
        std::vector<std::uint8_t> roles;
        std::optional<std::uint32_t> driver;
    };
    const Case cases[] = {
        {{0, 1, 3}, 0u}, {{1, 0, 0}, 1u}, {{3, 3, 0}, 2u}, {{1, 3}, std::nullopt}, {{1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.roles));
        RecordingLevel level(static_cast<std::uint32_t>(c.roles.size()));
        level.context.partner_role = [roles = c.roles](std::uint32_t j) { return roles.at(j); };
        // Starts at 7, an index no case has, so the cases without a role 0 show that the pump
        // clears an old choice instead of leaving it.
        std::optional<std::uint32_t> driver = 7u;
        level.context.box_driver = &driver;
        level.step();
        EXPECT_EQ(driver, c.driver);
    }
}

// Compares the complete call list, so an extra, missing or swapped step fails. A count of 0 must
// behave exactly like 1: the first partner steps in both cases.
TEST(PlayFrameMessagePump, RunsItsStepsInOrderForOneTwoAndThreePartners) {
    struct Case {
        std::uint32_t partners;
        std::vector<std::string> steps;
        std::string lines;
    };
    const std::vector<std::string> head{"sound", "messages with sound", "world", "pad", "combat"};
    // Puts the partner steps between the fixed opening steps and the closing pair, "morph" then
    // "advance".
    const auto with = [&](std::vector<std::string> partner_steps) {
        std::vector<std::string> all = head;
        all.insert(all.end(), partner_steps.begin(), partner_steps.end());
        all.push_back("morph");
        all.push_back("advance");
        return all;
    };
    const Case cases[] = {
        {0, with({"partner 0 sees 0 others"}), "Coop partner (port-only): step at frame 7\n"},
        {1, with({"partner 0 sees 0 others"}), "Coop partner (port-only): step at frame 7\n"},
        {2, with({"partner 0 sees 0 others", "partner 1 sees 1 others"}),
         "Coop partner (port-only): step at frame 7\n"
         "Coop partner 2 (port-only): step at frame 7\n"},
        {3,
         with({"partner 0 sees 0 others", "partner 1 sees 1 others", "partner 2 sees 2 others"}),
         "Coop partner (port-only): step at frame 7\n"
         "Coop partner 2 (port-only): step at frame 7\n"
         "Coop partner 3 (port-only): step at frame 7\n"},
    };
    for (const Case& c : cases) {
        RecordingLevel level(c.partners);
        level.step();
        EXPECT_EQ(level.calls, c.steps) << c.partners;
        EXPECT_EQ(level.log.str(), c.lines) << c.partners;
        EXPECT_EQ(level.inputs.size(), 0u);  // resized to the world
        EXPECT_TRUE(level.pairs.empty());
        // Each partner stepped its own copy once.
        EXPECT_EQ(level.live.level_job, 1);
        // Starts at 1 because partner 0's state is the live one, checked just above. The others
        // are read from their stored copies.
        for (std::uint32_t n = 1; n < c.partners; ++n) {
            EXPECT_EQ(level.partners.partner_member(level.live, static_cast<int>(n)).level_job, 1);
        }
        // Partner 0 must be current again after the frame, or the next frame would start on
        // another partner's state.
        EXPECT_EQ(level.partners.current(), 0);
    }
}

// The list of others grows as the partners step. The first sees nothing; the second sees partner
// 0's position, the node it heads for and its follow point; the third sees those three and partner
// 1's position, four in all.
TEST(PlayFrameMessagePump, OthersHoldWherePartnersStandAndHead) {
    RecordingLevel level(3);
    // Built in a lambda called on the spot so that the graph can be const. The context keeps only
    // its address, so it must outlive the step.
    const tovik::NpcNodeGraph graph = [] {
        tovik::NpcNodeGraph g;
        g.nodes.resize(2);
        g.nodes[1].position = {5, 6, 7};
        return g;
    }();
    level.context.graph = &graph;
    // Set on the live state before the frame, so these belong to partner 0 alone; the copies of
    // the other partners do not get them.
    level.live.follow.target_node = 1;
    level.live.follow_point = tovik::CoopPoint{1, 2, 3, 1};
    std::vector<std::vector<tovik::CoopPoint>> seen;
    // Copies the list at each call, because the pump changes it between partners and a reference
    // would show only its last contents.
    level.context.partner_step = [&](std::uint32_t) { seen.push_back(level.follow.others); };
    level.step();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].empty());
    // Node 1 is stored as (5, 6, 7) and appears here with a fourth component of 1, like the other
    // points.
    EXPECT_EQ(seen[1], (std::vector<tovik::CoopPoint>{{0, 0, 0, 1}, {5, 6, 7, 1}, {1, 2, 3, 1}}));
    EXPECT_EQ(seen[2].size(), 4u);  // partner 2 has no follow node or point yet
    EXPECT_EQ(seen[2][3], (tovik::CoopPoint{10, 0, 0, 1}));
}

TEST(PlayFrameMessagePump, AdvanceIsLastAndOnlyOnce) {
    RecordingLevel twice(1);
    EXPECT_EQ(error_of([&] { twice.step(true); }), "Actor traversal advanced twice");

    // A failing step: no advance for that frame, and the partner context
    // is swapped out on the way.
    RecordingLevel failing(2);
    failing.context.partner_step = [&](std::uint32_t n) {
        // Partner 1 is the second of two, so its state is swapped in when the exception leaves.
        // Finding partner 0 current afterwards shows that the swap is undone during unwinding too.
        if (n == 1) throw std::runtime_error("Coop partner: no Nav node near the player");
    };
    EXPECT_EQ(error_of([&] { failing.step(); }), "Coop partner: no Nav node near the player");
    EXPECT_EQ(failing.partners.current(), 0);
    EXPECT_TRUE(std::find(failing.calls.begin(), failing.calls.end(), "advance") == failing.calls.end());
}

// With audio output off the sound hook is not called at all, and the message hook gets a null
// sound pump, which it records as plain "messages".
TEST(PlayFrameMessagePump, WithoutAudioTheMessagesGoDirectly) {
    RecordingLevel level(1);
    level.context.audio_output = false;
    level.step();
    EXPECT_EQ(level.calls[0], "messages");
    EXPECT_EQ(level.calls[1], "world");
}

TEST(PlayFrameMessagePump, PadGatesLogChangesOnlyAndNeedAGuiHostForTheStartMenu) {
    RecordingLevel level(1);
    tovik::play::PlayPadGateFrame pad;
    pad.gate.disable = {1, 0, 0};
    pad.gate.state = 0x13;
    pad.values[9] = 1.0f;
    pad.values[14] = 0.5f;
    std::vector<std::array<std::uint8_t, 3>> written;
    // Returns pad as it is at the time of the call, so the keep_sticks set further down still
    // takes effect.
    level.context.pad_gate_frame = [&] { return pad; };
    level.context.write_player_pad = [&](const std::array<float, 18>& values,
                                         const std::array<std::uint8_t, 3>& gates) {
        written.push_back(gates);
        EXPECT_EQ(values[14], 0.5f);  // disabled, but a HUD screen keeps nothing here
    };
    pad.gate.keep_sticks = 1;
    level.step();
    // The gate is the same as in frame 7, so no second pad line is logged, yet the pad is still
    // written in both frames. The second partner line also says frame 7 because the fixture's text
    // is fixed.
    level.context.frame = 8;
    level.step();
    EXPECT_EQ(level.log.str(),
              "Pad gates at frame 7: disabled (0x0024be28: input +0, 004ffc29, 00241ac0 or state "
              "0x13), state 0x13, sticks (0.5, 0) (0, 0)\n"
              "Coop partner (port-only): step at frame 7\n"
              "Coop partner (port-only): step at frame 7\n");
    EXPECT_EQ(level.gate_state, 1);
    EXPECT_FALSE(level.triangle);  // the closed gate cleared Triangle
    ASSERT_EQ(written.size(), 2u);

    // The start-menu Triangle without a GUI host stops the frame before any
    // partner step.
    RecordingLevel menu(1);
    tovik::play::PlayPadGateFrame open;
    open.gate.hud = {1, 0, 0};
    // The same element was set under the closed gate above, where Triangle ended up cleared. With
    // the gate open and the HUD flag set it counts as a press in the start menu.
    open.values[9] = 1.0f;
    menu.context.pad_gate_frame = [&] { return open; };
    EXPECT_EQ(error_of([&] { menu.step(); }),
              "0024c068: 00131470(G, 0) with the HUD's +6a8 set but no GUI host");
    // rfind with position 0 can match only at the start, so this asks whether a recorded call
    // begins with "partner".
    EXPECT_TRUE(std::none_of(menu.calls.begin(), menu.calls.end(),
                             [](const std::string& c) { return c.rfind("partner", 0) == 0; }));
    std::vector<std::int32_t> faded;
    // Supplying the fader is all that changes before the same level steps again, so this hook is
    // what the failed frame lacked. It is called once, with 0.
    menu.context.world_fader = [&](std::int32_t value) { faded.push_back(value); };
    menu.log.str("");
    menu.step();
    EXPECT_EQ(faded, std::vector<std::int32_t>{0});
    EXPECT_EQ(menu.log.str(),
              "Triangle with the start menu open at frame 7: 002261c0 (objective manager +ac "
              "clear), 00131470(G, 0)\n"
              "Pad gates at frame 7: open, HUD screen (0x0024bff0: +6a8 / +6a9 / +6aa), state 0x0, "
              "sticks (0, 0) (0, 0)\n"
              "Coop partner (port-only): step at frame 7\n");
}

TEST(PlayFrameMessagePump, LevelTasksCloseWhenTheirObjectiveEnds) {
    std::vector<tovik::CoopCommandRule> rules(2);
    rules[0].level_task = 11;
    rules[0].task_number = 1;
    rules[1].level_task = 11;
    rules[1].task_number = 2;
    std::uint32_t first = 11;
    std::uint32_t second = 11;
    std::uint32_t third = 4;
    // The task words are passed by pointer, so closing a task is seen by the caller: the third
    // word goes from 4 to 0, while the first keeps 11 because its objective is not over.
    std::vector<std::uint32_t*> tasks{&first, &second, &third};
    std::ostringstream out;
    const auto objective = [](std::uint32_t id) -> std::optional<tovik::play::CoopObjectiveView> {
        if (id == 11) return tovik::play::CoopObjectiveView{false, "Plant the charges"};
        if (id == 4) return tovik::play::CoopObjectiveView{true, "Reach the bridge"};
        return std::nullopt;
    };
    const std::vector<std::int32_t> jobs =
        tovik::play::coop_close_level_tasks({0, 1, 0}, tasks, rules, objective, 12, out);
    EXPECT_EQ(jobs, (std::vector<std::int32_t>{1, 2, 2}));
    EXPECT_EQ(third, 0u);
    EXPECT_EQ(first, 11u);
    // The partner number in the line is the index plus one: entry 2 is reported as partner 3.
    EXPECT_EQ(out.str(),
              "Coop partner 3 (port-only) level task \"Reach the bridge\" (objective 4) over at "
              "frame 12\n");
}

TEST(PlayFrameMessagePump, TestMovesCheckTheActorAndTheNode) {
    RecordingLevel level(1);
    // The first number is the frame of the request and the second the actor. Frame 7 matches the
    // first entry and fails, since this world has no actor 4; frame 8 lies between the two
    // entries.
    const std::vector<tovik::play::CoopTestMove> moves{{7, 4, 900, false}, {9, 5, 901, true}};
    level.context.test_moves = &moves;
    EXPECT_EQ(error_of([&] { level.step(); }), "--move-to-node: actor 4 is not an active NPC");
    level.context.frame = 8;  // a frame with no request does nothing
    level.step();
    EXPECT_EQ(level.calls.back(), "advance");
}

TEST(PlayFrameMessagePump, PadValuesAndTheSessionClock) {
    EXPECT_EQ(tovik::play::play_pad_button_value(0x0010, 0x0010), 1.0f);
    EXPECT_EQ(tovik::play::play_pad_button_value(0x0020, 0x0010), 0.0f);
    struct Case {
        float configuration;
        float steering;
        float stick;
    };
    // Results are held to -1..1, so 2.0 gives 1.0. Configuration -1 lifts small input by an
    // offset: 0.1 becomes about 0.504, but exactly 0 stays 0, so a centred wheel does not steer.
    // The comparison is exact, so the order of the float arithmetic matters.
    const Case cases[] = {
        {1, 2.0f, 1.0f},   {0, -0.3f, -0.3f}, {-1, 0.0f, 0.0f},
        {-1, 0.1f, 0.1f * 0.55078435f + 0.44921568f}, {-1, -2.0f, -1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::play::play_steering_stick_value(c.configuration, c.steering), c.stick);
    }
    // Seconds become milliseconds rounded down, not toward zero: 1234.5 gives 1234 and -0.5 gives
    // -1. A product beyond the 64-bit range, as from 1e20, gives INT64_MIN.
    EXPECT_EQ(tovik::play::play_session_clock_ms(1.2345), 1234);
    EXPECT_EQ(tovik::play::play_session_clock_ms(-0.0005), -1);
    EXPECT_EQ(tovik::play::play_session_clock_ms(1e20), INT64_MIN);
}

}  // namespace
}  // namespace play_frame_message_pump_test
