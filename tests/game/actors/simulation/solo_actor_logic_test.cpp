#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "actor_animation_records.h"
#include "actor_fixtures.h"
#include "camera_view.h"
#include "error_text.h"
#include "player_camera.h"
#include "solo_actor_impl.h"

namespace solo_actor_logic_test {

using tovik::SoloActorFrame;
using tovik::SoloActorFrameInput;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::lone_actor;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// An actor with a model and an open frame record; an AI controller when asked.
struct Actor {
    RecordingAnimation animation;
    RecordingController controller;
    std::unique_ptr<SoloActorSimulation> actor;
    SoloActorFrame frame;
    explicit Actor(bool ai = false, bool model = true) {
        actor = lone_actor(model ? &animation : nullptr, ai ? &controller : nullptr);
        impl().current_frame = &frame;
        impl().receiver_state.top_action = 0;
        animation.retained.has_node = true;
        if (model) {
            // A tuning whose durations are all set, as a loaded level's are.
            tovik::ActorAnimationTuning& tuning = *impl().tuning;
            tuning.duration = 2.0f;
            for (std::size_t i = 0; i < tuning.timings.size(); ++i)
                tuning.timings[i] = 0.01f * static_cast<float>(i + 1);
        }
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

SoloActorFrameInput pad_input() {
    SoloActorFrameInput input;
    input.has_pad = 1;
    return input;
}

TEST(ActorLogic, AMarkedFrameOnlyMarksTheRecordEvenWithoutAModel) {
    Actor a(false, false);
    a.impl().frame_mark_byte = 1;
    a.impl().action_words = {1, 2, 3};
    a.impl().logic(pad_input());
    EXPECT_EQ(a.frame.marked, 1);
    EXPECT_EQ(a.impl().action_words, (std::array<std::uint32_t, 3>{1, 2, 3}));
}

TEST(ActorLogic, WithoutAModelOnlyABareBodyPasses) {
    Actor bare(false, false);
    bare.impl().action_words = {1, 2, 3};
    bare.impl().logic({});
    EXPECT_EQ(bare.impl().action_words, (std::array<std::uint32_t, 3>{1, 2, 3}));
    EXPECT_EQ(error_of([&] { bare.impl().logic(pad_input()); }),
              "Pad control needs an animation model");
    Actor ai(true, false);
    EXPECT_EQ(error_of([&] { ai.impl().logic({}); }),
              "Solo actor: an AI controller needs an animation model");

    Actor modelled;
    SoloActorFrameInput rooted;
    rooted.has_root_frame = 1;
    EXPECT_EQ(error_of([&] { modelled.impl().logic(rooted); }),
              "Root frames are only used without an animation model");
}

TEST(ActorLogic, AStepShiftsTheWordsAndRunsTheHooksInOrderWithTheActorsStep) {
    Actor a;
    SoloActorSimulation::Impl& s = a.impl();
    s.step = 0.25f;
    s.action_words = {1, 2, 3};
    s.held_item_words = {4, 5, 6};
    std::vector<std::string> order;
    const auto hook = [&](const char* name) {
        return [&order, name](float elapsed) {
            EXPECT_EQ(elapsed, 0.25f);
            order.emplace_back(name);
        };
    };
    s.receivers.early_frame_hook = hook("1");
    s.receivers.frame_hook_2 = hook("2");
    s.receivers.burning.frame_hook_3 = hook("3");
    s.receivers.frame_hook_4 = hook("4");
    s.receivers.frame_end_hook = hook("end");
    s.logic({});
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4", "end"}));
    // Previous takes current; current takes next as the animation's patches
    // left it, and next keeps that value.
    EXPECT_EQ(s.action_words[0], 2u);
    EXPECT_EQ(s.action_words[1], s.action_words[2]);
    EXPECT_NE(s.action_words[1], 2u);
    EXPECT_EQ(s.held_item_words, (std::array<std::uint32_t, 3>{5, 6, 0}));
    // The animation step handed the model its channel commands.
    EXPECT_FALSE(a.animation.calls.empty());
}

TEST(ActorLogic, WithoutAFrameEndHookASupportedActorAsksForTheBodyPickup) {
    struct Case {
        const char* name;
        std::uint8_t standing;
        bool notice;
        bool answer;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{"standing", 1, true, true, {"test", "notice"}},
                          Case{"refused", 1, true, false, {"test"}},
                          Case{"no notice", 1, false, true, {"test"}},
                          Case{"in the air", 0, true, true, {}}}) {
        SCOPED_TRACE(c.name);
        Actor a;
        std::vector<std::string> calls;
        tovik::ActorCombatHostCallbacks callbacks;
        callbacks.body_pickup_test = [&](std::uint64_t key) {
            EXPECT_EQ(key, a.actor->handle());
            calls.emplace_back("test");
            return c.answer;
        };
        if (c.notice)
            callbacks.body_pickup_notice = [&](std::uint64_t) { calls.emplace_back("notice"); };
        a.impl().combat_host = &callbacks;
        // The update's own steps leave the support byte as the test set it.
        a.impl().receivers.frame_hook_4 = [&](float) {
            a.impl().movement_state.response.standing = c.standing;
        };
        a.impl().logic({});
        EXPECT_EQ(calls, c.expected);
        a.impl().combat_host = nullptr;
    }
}

TEST(ActorLogic, AnAiActorIsDrivenByItsControllerAndRefusesPadInput) {
    Actor a(true);
    a.controller.view = {1, 0, 0};  // a player drives it: no navigation step
    a.impl().logic({});
    EXPECT_NE(std::find(a.controller.calls.begin(), a.controller.calls.end(), "think"),
              a.controller.calls.end());
    EXPECT_EQ(error_of([&] { a.impl().logic(pad_input()); }),
              "Solo actor: pad input for an actor with an AI controller");

    // An AI-navigated actor runs the navigation step inside the animation
    // step: close to its goal it arrives.
    Actor navigated(true);
    navigated.actor->set_placement({0.0f, 0.5f, 0.0f, 1.0f}, 0.0f, 1.0f);
    navigated.impl().navigation_tuning = {0.5f, 0.0f, 2.0f};
    navigated.impl().placement_request.arrived = 0;
    navigated.impl().logic({});
    EXPECT_EQ(navigated.impl().placement_request.arrived, 1);
}

// A remote human's figure counts as driven by a player, so the animation
// runs no navigation for it; once the network has moved it (its network
// motion given), a standing network placement walks it there, and a
// received control record (which clears the placement) or a figure the
// network never moved is left to its control fields. An armed figure (the
// combat's pair query answers ready) walks there too: a remote player who
// holds a gun still walks on every other console.
TEST(ActorLogic, ANetworkMovedPlayerDrivenBodyWalksToTheNetworksPlacement) {
    const struct Case {
        const char* name;
        bool network_moved;
        bool control_after;
        bool armed;
        float speed;  // the control fields' speed after the step
    } cases[] = {
        {"network-moved", true, false, false, 1.0f},
        {"never moved by the network", false, false, false, 0.0f},
        {"a control record after the placement", true, true, false, 0.25f},
        {"network-moved and armed", true, false, true, 1.0f},
        {"armed, never moved by the network", false, false, true, 0.0f},
        {"armed, a control record after the placement", true, true, true, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor a(true);
        a.controller.view = {1, 0, 0};
        // The model rate the navigation sets for a player-driven body reads
        // channel 2.
        a.animation.channels.resize(3);
        a.impl().navigation_tuning = {0.5f, 0.0f, 2.0f};
        if (c.armed) a.actor->set_pair_query([] { return std::pair<bool, std::uint8_t>{true, 2}; });
        if (c.network_moved) a.actor->set_network_motion({0.0f, 0.0f, 0.0f, 0.0f});
        a.actor->set_placement({0.0f, 5.0f, 0.0f, 1.0f}, 0.0f, 1.0f);
        if (c.control_after) a.actor->set_control({1.0f, 0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0);
        a.impl().logic({});
        EXPECT_EQ(a.impl().control_fields.speed, c.speed);
        if (c.network_moved && !c.control_after) {
            EXPECT_EQ(a.impl().control_fields.vector, (tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f}));
            EXPECT_EQ(a.impl().placement_request.arrived, 0);
        }
    }
}

// A pad frame that runs to its end.
const char* const kWhole = "";

// A player with a pickup menu open whose actions record their labels.
struct PadPlayer : Actor {
    std::vector<std::string> fired;
    bool use_answer = true;
    PadPlayer() {
        tovik::PadCombatHooks hooks;
        hooks.menu_open = [] { return true; };
        const auto fire = [this](const char* label) {
            return [this, label] { fired.emplace_back(label); };
        };
        hooks.cursor_up = fire("00251690");
        hooks.cursor_down = fire("002517d0");
        hooks.cycle_back = fire("00251370");
        hooks.cycle_forward = fire("00251500");
        hooks.take = [this] {
            fired.emplace_back("00251920");
            return use_answer;
        };
        hooks.close_menu = fire("00247320");
        hooks.confirm_sound = fire("confirm");
        hooks.hold_class = [] { return std::uint8_t{1}; };
        hooks.targeting_stage = [this](tovik::PadCombatFields& fields) {
            EXPECT_EQ(fields.lock_mode, &impl().pad_selector);
            fired.emplace_back("pad hook 1");
        };
        actor->set_pad_combat_hooks(std::move(hooks));
    }
    // One whole pad frame.
    void run(const SoloActorFrameInput& input) {
        EXPECT_EQ(error_of([&] { impl().logic(input); }), kWhole);
    }
};

TEST(ActorPadFrame, PickupButtonsFireTheFirstFreshPressOnly) {
    PadPlayer p;
    SoloActorFrameInput input = pad_input();
    input.pickup_buttons = {0.0f, 1.0f, 1.0f, 0.0f};
    p.run(input);
    EXPECT_EQ(p.fired, (std::vector<std::string>{"002517d0", "pad hook 1"}));

    // A button already down in the last frame is skipped; a NaN counts as pressed.
    p.fired.clear();
    p.impl().button_held = {0, 1, 0, 0};
    input.pickup_buttons = {0.0f, 1.0f, std::nanf(""), 0.0f};
    p.run(input);
    EXPECT_EQ(p.fired, (std::vector<std::string>{"00251370", "pad hook 1"}));

    // A missing action is named.
    PadPlayer bare;
    bare.impl().pad_combat_hooks.cursor_up = nullptr;
    input.pickup_buttons = {1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(error_of([&] { bare.impl().logic(input); }),
              "Solo actor: the pickup menu's 00251690 is not hosted");
}

TEST(ActorPadFrame, AConfirmPressSuppressesTheUseValueOnce) {
    PadPlayer p;
    SoloActorFrameInput input = pad_input();
    input.confirm_value = 1.0f;
    input.use_value = 1.0f;
    p.run(input);
    EXPECT_EQ(p.fired, (std::vector<std::string>{"00247320", "confirm", "pad hook 1"}));
    EXPECT_EQ(p.frame.pickup_confirmed, 1);
    EXPECT_EQ(p.impl().button_state.use_held, 0);

    // With the confirm latched, the use value asks the use query once.
    p.fired.clear();
    p.use_answer = false;
    p.run(input);
    EXPECT_EQ(p.fired, (std::vector<std::string>{"00251920", "pad hook 1"}));
    EXPECT_EQ(p.impl().button_state.use_held, 1);
    p.fired.clear();
    p.run(input);
    EXPECT_EQ(p.fired, (std::vector<std::string>{"pad hook 1"}));

    // Releasing use clears the held byte.
    input.use_value = 0.0f;
    p.run(input);
    EXPECT_EQ(p.impl().button_state.use_held, 0);
}

// Each confirm and each use press acts once, and the next press acts again;
// a press made while no menu was open (the Triangle that opened it) does not
// act in the menu it opened. The latches used to stay set after their first
// press, so a crate's menu closed with Triangle once a level and gave one
// take; and a Triangle held over the frame its menu opened closed it at once.
TEST(ActorPadFrame, TheConfirmAndTheUseActOncePerPress) {
    PadPlayer p;
    bool open = false;
    p.impl().pad_combat_hooks.menu_open = [&open] { return open; };
    p.use_answer = false;  // a take that leaves the menu up
    struct Step {
        bool open;
        float confirm, use;
        std::vector<std::string> menu_actions;
    };
    const std::vector<Step> steps{
        {false, 1.0f, 0.0f, {}},                       // Triangle opens the menu...
        {true, 1.0f, 0.0f, {}},                        // ...and, held on, leaves it open
        {true, 0.0f, 0.0f, {}},
        {true, 1.0f, 0.0f, {"00247320", "confirm"}},   // the next press closes it
        {true, 1.0f, 0.0f, {}},                        // held: once
        {true, 0.0f, 0.0f, {}},
        {true, 1.0f, 0.0f, {"00247320", "confirm"}},   // and it closes it again
        {true, 0.0f, 1.0f, {"00251920"}},              // a take
        {true, 0.0f, 1.0f, {}},                        // held: once
        {true, 0.0f, 0.0f, {}},
        {true, 0.0f, 1.0f, {"00251920"}},              // the next press takes again
        {false, 0.0f, 1.0f, {}},                       // Cross held while the menu goes...
        {true, 0.0f, 1.0f, {}},                        // ...takes nothing from the next one
    };
    SoloActorFrameInput input = pad_input();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        open = steps[i].open;
        input.confirm_value = steps[i].confirm;
        input.use_value = steps[i].use;
        p.fired.clear();
        p.run(input);
        std::vector<std::string> menu = p.fired;
        std::erase(menu, "pad hook 1");
        EXPECT_EQ(menu, steps[i].menu_actions) << "step " << i;
    }
}

// The confirm that closes the menu in the frame's menu step leaves the
// interact prompt of the same frame a closed menu: it asks the menu again
// and never updates a menu that is gone.
TEST(ActorPadFrame, TheInteractPromptSeesTheMenuTheConfirmClosed) {
    PadPlayer p;
    bool open = true;
    p.impl().pad_combat_hooks.menu_open = [&open] { return open; };
    p.impl().pad_combat_hooks.close_menu = [&open] { open = false; };
    std::vector<std::uint8_t> seen;
    p.actor->set_interact_hook(
        [&](const tovik::PadInteractPromptInput& prompt, const tovik::PadInteractBoxQuery&) {
            seen.push_back(prompt.pickup_menu);
        });
    SoloActorFrameInput input = pad_input();
    input.confirm_value = 1.0f;
    p.run(input);
    EXPECT_FALSE(open);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0}));
}

TEST(ActorPadFrame, TheSelectorRollJumpZoneAndTurnFlagsOfAPadFrame) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    s.pad_selector = 4;
    s.requested_selector = 6;
    s.pad_flag_word = 0x81;
    s.movement_flags = 0xf000;
    s.receiver_state.top_action = 1;
    s.button_state.jump_zone_pending = 1;
    s.button_state.jump_zone_box = 7;
    s.button_state.jump_zone_byte = 2;
    SoloActorFrameInput input = pad_input();
    input.roll_value = std::nanf("");
    p.run(input);
    EXPECT_EQ(s.previous_selector, 4);
    EXPECT_EQ(s.pad_selector, 6);
    EXPECT_EQ(p.frame.selector, 6u);
    EXPECT_EQ(s.movement_flags, 0xf081u);
    // The roll, then the player buttons' released use button.
    EXPECT_EQ(p.frame.delivered_actions, (std::vector<std::int32_t>{8, 2}));
    EXPECT_EQ(p.frame.pad_actions, std::vector<std::int32_t>{23});
    ASSERT_EQ(s.message_queue.size(), 1u);
    EXPECT_EQ(s.message_queue[0].code, 23u);
    EXPECT_EQ(s.message_queue[0].jump_zone.box_id, 7u);
    EXPECT_EQ(s.message_queue[0].jump_zone.first, 2u);
    // Priority action 1 raises bit 10 and the requested selector with it.
    EXPECT_EQ(s.pad_flag_word, 0x481u);
    EXPECT_EQ(s.requested_selector, 10);

    // The hold bit keeps the roll back.
    PadPlayer held;
    held.impl().pad_flag_word = 0x2;
    held.impl().requested_selector = 1;
    held.run(input);
    EXPECT_EQ(held.frame.delivered_actions, std::vector<std::int32_t>{2});
}

TEST(ActorPadFrame, TheAimViewAndChooseMenuNeedTheirServices) {
    PadPlayer aim;
    aim.impl().pad_selector = 8;
    aim.impl().requested_selector = 3;
    EXPECT_EQ(error_of([&] { aim.impl().logic(pad_input()); }),
              "Solo actor: the aim view's distance test 0x0024bdc0 (camera +934, 0017a610 camera "
              "+9c4) has no camera");
    EXPECT_EQ(aim.impl().pad_selector, 8);  // before the selector changes

    PadPlayer chooser;
    SoloActorFrameInput input = pad_input();
    input.choose_menu = 1;
    EXPECT_EQ(error_of([&] { chooser.impl().logic(input); }),
              "Solo actor: the choose menu update 0045bd30 (HUD +6a4, 0x0024c674) is not hosted");
    tovik::Float4 seen{};
    chooser.actor->set_choose_menu_update([&](tovik::Float4* at) { seen = *at; });
    chooser.impl().published_position = {1.0f, 2.0f, 3.0f, 1.0f};
    chooser.impl().has_published_position = 1;
    chooser.run(input);
    EXPECT_EQ(seen, (tovik::Float4{1.0f, 2.0f, 3.0f, 1.0f}));
}

TEST(ActorPadFrame, AShortFlickBackStartsTheQuickTurn) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    s.step = 1.0f / 60;
    SoloActorFrameInput input = pad_input();
    input.pad_move.stick_y = -1.0f;
    for (int i = 0; i < 9; ++i) {
        p.run(input);
        EXPECT_EQ(p.frame.quick_turn, 0);
        EXPECT_EQ(s.previous_stick, (std::array<float, 2>{0.0f, -1.0f}));
    }
    input.pad_move.stick_y = 0.0f;
    p.run(input);
    EXPECT_EQ(p.frame.quick_turn, 1);
    EXPECT_EQ(p.frame.quick_turn_motion, "dataStandTurn180");
}

TEST(ActorPadFrame, FreeMovementFillsTheRequestAimAndTurnVectors) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    s.aim_stick_flags = 2;
    SoloActorFrameInput input = pad_input();
    input.pad_move.stick_y = 1.0f;
    input.second_stick = {0.5f, -0.25f};
    p.run(input);
    EXPECT_EQ(p.frame.has_aim_vector, 1);
    EXPECT_EQ(p.frame.aim_vector, tovik::camera_aim_vector(0.5f, -0.25f, 0, 1));
    // The turn vector of free movement is a negative zero, scaled.
    EXPECT_TRUE(std::signbit(p.frame.turn_vector[0]));
    EXPECT_EQ(p.frame.turn_vector[0], 0.0f);
    ASSERT_EQ(p.frame.pad_request.present, 1);
    const tovik::PadMoveRequest& request = p.frame.pad_request.request;
    EXPECT_EQ(s.control_fields.speed, request.speed);
    EXPECT_EQ(s.control_fields.turn, request.turn_rate);
    EXPECT_EQ(s.control_fields.bytes, (std::array<std::uint8_t, 3>{1, 1, request.flag}));
    EXPECT_EQ(s.control_fields.vector[1], request.move[1]);
    EXPECT_GT(request.speed, 0.0f);
    EXPECT_TRUE(std::signbit(s.aim_offset[0]));
}

TEST(ActorPadFrame, SelectorsWithoutTheirServicesFailByName) {
    struct Case {
        const char* name;
        std::int32_t selector;
        bool camera;
        std::string error;
    };
    const Case cases[] = {
        {"unknown selector", 12, true, "Solo actor: pad selector 12 is not hosted"},
        {"lock without camera", 5, false,
         "Solo actor: the lock movement 0024dc28 has no camera (+50 transform)"},
        {"lock without resolver", 5, true,
         "Solo actor: the lock movement resolves the pick +c8 (0014d350 at 0x0024dc5c; no host)"},
        {"aim view without camera", 8, false,
         "Solo actor: the aim-view movement 0024e1d0 has no camera (+50 transform, +60)"},
        {"ladder", 6, false, kWhole},
        {"hang", 7, false, kWhole},
        {"none", 9, false, kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadPlayer p;
        SoloActorSimulation::Impl& s = p.impl();
        s.requested_selector = c.selector;
        s.pad_flag_word = 1u << (c.selector & 31);
        SoloActorFrameInput input = pad_input();
        input.has_camera_rows = c.camera ? 1 : 0;
        input.camera_rows = {tovik::Float4{1.0f, 0.0f, 0.0f, 0.0f},
                             tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f}};
        // The aim view's distance test needs its values before the selector changes.
        input.has_aim_distance = input.has_aim_motion = 1;
        EXPECT_EQ(error_of([&] { s.logic(input); }), c.error);
        EXPECT_EQ(s.pad_selector, c.selector);
    }
}

// The two pad bytes the weapon stage and the crosshair read are the aim
// mode and the aim view's near-and-still byte: an aimed throw (fire mode 7)
// aims freely only through a view that is near and still, a thrown item
// (mode 1) through any aim view. The far byte goes with them.
TEST(ActorPadFrame, TheWeaponStageReadsTheAimModeAndTheNearAndStillByte) {
    struct Case {
        const char* name;
        std::int32_t selector;  // before and after the frame
        float distance;
        float motion;
        std::array<std::uint8_t, 3> bytes;  // aim mode, near-and-still, far
    };
    for (const Case& c : {Case{"free movement", 0, 1.0f, 0.0f, {0, 0, 0}},
                          Case{"aim view, near and still", 8, 1.0f, 0.0f, {1, 1, 0}},
                          Case{"aim view, near and moving", 8, 1.0f, 0.25f, {1, 0, 0}},
                          Case{"aim view, far", 8, 4.0f, 0.0f, {1, 0, 1}}}) {
        SCOPED_TRACE(c.name);
        PadPlayer p;
        SoloActorSimulation::Impl& s = p.impl();
        s.pad_selector = s.requested_selector = c.selector;
        s.pad_flag_word = 1u << c.selector;
        s.pad_combat_hooks.menu_open = nullptr;
        SoloActorFrameInput input = pad_input();
        input.has_aim_distance = input.has_aim_motion = 1;
        input.aim_distance = c.distance;
        input.aim_motion = c.motion;
        input.has_camera_rows = input.has_aim_scale = 1;
        input.aim_scale = 1.0f;
        input.camera_rows = {tovik::Float4{1.0f, 0.0f, 0.0f, 0.0f},
                             tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f}};
        std::vector<std::array<std::uint8_t, 3>> seen;
        s.pad_combat_hooks.weapon_stage = [&](tovik::PadCombatFields& fields) {
            seen.push_back({fields.pad_byte_a, fields.pad_byte_b, fields.aim_far});
            EXPECT_EQ(fields.pad_byte_a, fields.aim_mode);
        };
        p.run(input);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.bytes);
    }
}

TEST(ActorPadFrame, TheAimViewKeepsItsOffsetAndClearsTheAimVector) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    s.requested_selector = 8;
    s.pad_flag_word = 0x101;
    s.pad_combat_hooks.menu_open = nullptr;
    SoloActorFrameInput input = pad_input();
    input.trigger_values = {1.0f, 0.0f};  // the aim trigger held
    input.has_aim_distance = input.has_aim_motion = 1;
    input.aim_distance = 4.0f;
    input.has_camera_rows = input.has_aim_scale = 1;
    input.aim_scale = 1.0f;
    input.camera_rows = {tovik::Float4{1.0f, 0.0f, 0.0f, 0.0f},
                         tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f}};
    input.second_stick = {1.0f, 0.0f};
    bool far = false;
    s.pad_combat_hooks.targeting_stage = [&](tovik::PadCombatFields& fields) {
        far = fields.aim_far == 1 && fields.aim_mode == 1;
    };
    // Entering the aim view: no distance test yet, the heading stack takes
    // the view's own entry at the request's camera yaw.
    p.run(input);
    EXPECT_FALSE(far);
    EXPECT_EQ(p.frame.has_aim_vector, 1);
    EXPECT_EQ(p.frame.aim_vector, (tovik::Float4{}));
    EXPECT_NE(s.aim_offset, (tovik::Float4{}));
    ASSERT_EQ(s.heading_entry, static_cast<std::int32_t>(s.heading.headings.size()) - 1);
    EXPECT_EQ(s.heading.headings.back(),
              std::bit_cast<float>(p.frame.pad_request.request.selector));
    // In the aim view the distance test runs first and the entry stays.
    const std::int32_t entry = s.heading_entry;
    p.run(input);
    EXPECT_TRUE(far);
    EXPECT_EQ(s.heading_entry, entry);
}

TEST(ActorPadFrame, TheCameraRequestFlagsAndHeadRotation) {
    struct Case {
        const char* name;
        std::int32_t selector;
        std::uint32_t action_word;
        std::uint8_t crouched;  // bit 1 of the receiver's motion flags
        std::uint8_t interact_active;
        std::uint32_t movement_flags;  // the low 12 bits come from the pad flag word
        std::uint32_t request;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"crouched with action bit 4", 4, 0x10, 1, 1, 0, 0x800, 0},
        {"standing with a gun, interacting", 4, 0x10, 0, 1, 0, 0x400, 0},
        {"standing with a gun", 4, 0x10, 0, 0, 0, 0, 0},
        {"crouched without action bit 4", 4, 0, 1, 0, 0, 0, 0},
        {"neither", 4, 0, 0, 0, 0, 0, 0},
        {"not free movement", 0, 0x10, 1, 1, 0, 0, 0},
        {"aiming with a class-1 weapon, pick bit", 4, 0, 0, 0, 0x120, 0, 4 | 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadPlayer p;
        SoloActorSimulation::Impl& s = p.impl();
        s.requested_selector = c.selector;
        s.pad_flag_word = (1u << c.selector) | c.movement_flags;
        s.button_state.interact_active = c.interact_active;
        // Set after the animation step has written the next action word.
        s.receivers.frame_hook_4 = [&](float) {
            s.movement_state.response.standing = 1;
            s.receiver_state.motion_flags = c.crouched != 0 ? 0x2u : 0u;
            s.action_words[1] = c.action_word;
        };
        p.run(pad_input());
        EXPECT_EQ(p.frame.camera_request, c.request);
        EXPECT_EQ(p.frame.camera_flags, c.flags);
        EXPECT_EQ(p.frame.has_camera_step, 0);
    }

    // Aiming through the head: the class is not 1, and the head rotation the
    // hook reports turns the view a further 35 %; no rotation stores zeros.
    PadPlayer head;
    SoloActorSimulation::Impl& s = head.impl();
    s.pad_flag_word = 0x101;
    s.pad_combat_hooks.hold_class = [] { return std::uint8_t{2}; };
    const tovik::Float4 q{0.0f, 0.0f, 0.38268343f, 0.92387953f};
    std::optional<tovik::Float4> answer = q;
    s.pad_combat_hooks.aim_layer_point = [&] { return answer; };
    head.run(pad_input());
    EXPECT_EQ(head.frame.camera_flags, 12u);
    EXPECT_EQ(head.frame.has_camera_step, 1);
    EXPECT_EQ(head.frame.camera_step, tovik::player_camera_actor_step(q));
    EXPECT_GT(head.frame.camera_step[2], q[2]);
    answer.reset();
    head.run(pad_input());
    EXPECT_EQ(head.frame.camera_step, (tovik::Float4{}));
    EXPECT_EQ(head.frame.has_camera_step, 1);

    // Aiming needs the held class. (The released aim trigger has cleared the
    // aim bit the test set.)
    EXPECT_EQ(s.pad_flag_word, 0x1u);
    s.pad_flag_word = 0x101;
    s.pad_combat_hooks.hold_class = nullptr;
    EXPECT_EQ(error_of([&] { s.logic(pad_input()); }),
              "Player camera flags: 00247800 reads the held class 001437a0(+3524) at 00247b40 "
              "(not supplied)");
}

TEST(ActorPadFrame, AnActorNoCombatSessionArmedAimsWithTheEmptyHand) {
    // Without combat (no pad hooks at all) the aim reads the empty hand's
    // class, which is not 1: the view goes through the head.
    Actor a;
    SoloActorSimulation::Impl& s = a.impl();
    s.pad_flag_word = 0x101;
    EXPECT_EQ(error_of([&] { s.logic(pad_input()); }), "");
    EXPECT_EQ(a.frame.camera_flags, 12u);
    EXPECT_EQ(a.frame.has_camera_step, 0);
}

TEST(ActorPadFrame, TheLookTargetKeepsItsFirstWordUntilTheLookEnds) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    tovik::PadCombatHooks::CameraLock answer{0x1234, 5, true, 7};
    int asked = 0;
    s.pad_combat_hooks.camera_lock = [&] {
        ++asked;
        return answer;
    };
    p.run(pad_input());
    const SoloActorFrame::LookTarget& look = p.frame.look_target;
    EXPECT_EQ(look.present, 1);
    EXPECT_EQ(look.value, 0x1234u);
    EXPECT_EQ(look.second_word, 5u);
    EXPECT_EQ(look.trailing, 5u);
    EXPECT_EQ(look.word, 7u);
    // A look that goes on keeps the object ID it started on.
    answer = {0x99, 8, true, 9};
    p.run(pad_input());
    EXPECT_EQ(look.value, 0x99u);
    EXPECT_EQ(look.second_word, 8u);
    EXPECT_EQ(look.trailing, 5u);
    // Nothing to look at ends it; the subtarget is written either way.
    answer = {0, -1, false, 3};
    p.run(pad_input());
    EXPECT_EQ(look.present, 0);
    EXPECT_EQ(look.word, 3u);
    // Bit 8 of the movement flags turns the hook off.
    s.pad_flag_word = 0x101;
    s.pad_combat_hooks.hold_class = [] { return std::uint8_t{1}; };
    const int before = asked;
    p.run(pad_input());
    EXPECT_EQ(asked, before);
}

TEST(ActorPadFrame, TheInteractPromptSeesThePlayerAndThePriorityActionsBox) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    tovik::Hotbox door;
    door.type = 8;
    door.armed = 1;
    door.text_value = "door";
    s.hotboxes.boxes.push_back(tovik::Hotbox{});
    s.hotboxes.boxes.push_back(door);
    s.hotbox_occupancy.inside = {0, 1};
    s.edge_request_byte = 3;
    s.receiver_state.motion_flags = 0x40;
    std::vector<tovik::PadInteractPromptInput> seen;
    std::optional<tovik::PadInteractBox> box;
    p.actor->set_interact_hook(
        [&](const tovik::PadInteractPromptInput& prompt, const tovik::PadInteractBoxQuery& query) {
            seen.push_back(prompt);
            box = query();
        });
    SoloActorFrameInput input = pad_input();
    input.interact_value = 0.5f;
    input.interact_flags = {1, 2};
    p.run(input);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].interact_value, 0.5f);
    EXPECT_EQ(seen[0].interact_nonzero, 0);
    EXPECT_EQ(seen[0].pickup_menu, 1);
    EXPECT_EQ(seen[0].edge_request, 1);
    EXPECT_EQ(seen[0].interact_flags, (std::array<std::uint8_t, 2>{1, 2}));
    EXPECT_EQ(seen[0].player, 1);
    EXPECT_EQ(seen[0].has_relation, 0);
    EXPECT_EQ(seen[0].action, 0);
    EXPECT_EQ(seen[0].motion_flags, 0x40u);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->box, 1u);
    EXPECT_EQ(box->name, std::optional<std::string>("door"));
    EXPECT_EQ(s.interact_nonzero, 1);

    // Bit 11 zeroes the value; the prompt sees the last frame's byte.
    s.pad_flag_word = 0x801;
    s.has_relation = 1;
    s.relation_holder = s.handle;
    s.hotbox_occupancy.inside = {0};
    p.run(input);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].interact_value, 0.0f);
    EXPECT_EQ(seen[1].interact_nonzero, 1);
    EXPECT_EQ(seen[1].has_relation, 1);
    EXPECT_FALSE(box.has_value());
    EXPECT_EQ(s.interact_nonzero, 0);
}

TEST(ActorPadFrame, ThePlayerButtonsAskForTheAimViewAndTheFieldOfViewIsHeld) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    // An open pickup menu keeps the aim trigger back.
    s.pad_combat_hooks.menu_open = [] { return false; };
    std::vector<tovik::WeaponFieldOfViewInput> asked;
    float answer = 10.0f;
    s.pad_combat_hooks.weapon_zoom = [&](const tovik::WeaponFieldOfViewInput& request) {
        asked.push_back(request);
        return answer;
    };
    SoloActorFrameInput input = pad_input();
    input.trigger_values = {1.0f, 0.0f};
    input.zoom_out = 1.0f;
    EXPECT_EQ(error_of([&] { s.logic(input); }),
              "Solo actor: the field of view 00142f20 (0x0024f9ac) reads camera +c64, which has "
              "no camera");
    // The aim trigger asked for selector 8, which the next pad frame takes.
    EXPECT_EQ(s.pad_flag_word & 0x100u, 0x100u);
    EXPECT_EQ(s.requested_selector, 8);

    PadPlayer q;
    SoloActorSimulation::Impl& t = q.impl();
    t.pad_combat_hooks.weapon_zoom = s.pad_combat_hooks.weapon_zoom;
    t.pad_combat_hooks.menu_open = nullptr;
    input.has_field_of_view = 1;
    input.field_of_view = 1.25f;
    input.zoom_in = std::nanf("");
    t.step = 0.5f;
    q.run(input);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].zoom_held, 0);
    EXPECT_EQ(asked[0].direction, 1);
    EXPECT_EQ(asked[0].current_fov, 1.25f);
    EXPECT_EQ(asked[0].elapsed, 0.5f);
    EXPECT_EQ(q.frame.field_of_view, 3.1414182f);
    EXPECT_EQ(q.frame.has_field_of_view, 1);
    EXPECT_EQ(t.requested_selector, 8);

    // In the aim view, the camera's motion answers the button routine.
    input.zoom_in = 0.0f;
    input.has_aim_distance = input.has_camera_rows = input.has_aim_scale = 1;
    input.aim_scale = 1.0f;
    input.camera_rows = {tovik::Float4{1.0f, 0.0f, 0.0f, 0.0f},
                         tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f}};
    answer = 0.0f;
    EXPECT_EQ(error_of([&] { t.logic(input); }),
              "Solo actor: the aim view's camera test 0017a610 (camera +9c4) has no camera");
    EXPECT_EQ(t.pad_selector, 8);
    input.has_aim_motion = 1;
    q.run(input);
    EXPECT_EQ(asked.back().zoom_held, 1);
    EXPECT_EQ(asked.back().direction, -1);
    EXPECT_EQ(q.frame.field_of_view, 0.00017453292f);
    // Entering the aim view with the camera at rest stores 2 for the aim view.
    EXPECT_EQ(t.button_byte, 2);
}

TEST(ActorPadFrame, TheFrameEndKeepsTheButtonsAndTheRestCheck) {
    PadPlayer p;
    SoloActorSimulation::Impl& s = p.impl();
    s.button_state.interact_active = 1;
    s.button_state.rest_check = 1;
    s.combat_word = 9;
    SoloActorFrameInput input = pad_input();
    input.pickup_buttons = {0.0f, std::nanf(""), 0.0f, 2.0f};
    p.run(input);
    EXPECT_EQ(s.button_held, (std::array<std::uint8_t, 4>{0, 1, 0, 1}));
    EXPECT_EQ(s.button_state.interact_active_previous, 1);
    EXPECT_EQ(s.combat_word, 0);
    EXPECT_EQ(s.button_state.at_rest, 1);
    // The speed's length against a quarter: sqrt(0.06) is below, 0.25 is not.
    for (const auto& [velocity, rest] : {std::pair{tovik::Float4{0.2f, 0.1f, 0.1f, 9.0f}, 1},
                                         std::pair{tovik::Float4{0.0f, 0.0f, -0.25f, 0.0f}, 0}}) {
        s.receivers.frame_hook_4 = [&, v = velocity](float) {
            s.movement_state.prediction.velocity = v;
        };
        p.run(input);
        EXPECT_EQ(s.button_state.at_rest, rest);
    }
    s.button_state.rest_check = 0;
    p.run(pad_input());
    EXPECT_EQ(s.button_state.at_rest, 0);
}

TEST(ActorPadFrame, TheLockMovementTurnsTowardThePickedTarget) {
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked);
        PadPlayer p;
        SoloActorSimulation::Impl& s = p.impl();
        s.requested_selector = 5;
        s.pad_flag_word = 0x20;
        s.pad_combat_hooks.lock_valid = [&] { return picked; };
        SoloActorFrameInput input = pad_input();
        input.has_camera_rows = 1;
        input.camera_rows = {tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f},
                             tovik::Float4{-1.0f, 0.0f, 0.0f, 0.0f}};
        input.pad_move.stick_y = 1.0f;
        input.second_stick = {1.0f, 1.0f};
        p.run(input);
        EXPECT_EQ(p.frame.pad_request.present, 1);
        EXPECT_EQ(p.frame.has_aim_vector, 1);
        EXPECT_EQ(p.frame.aim_vector, (tovik::Float4{}));
        EXPECT_EQ(s.heading.headings.back(),
                  std::bit_cast<float>(p.frame.pad_request.request.selector));
    }
}

TEST(ActorAnimationHost, EventsArePatchesAreWrittenBackAndReadAgain) {
    Actor a;
    SoloActorSimulation::Impl& s = a.impl();
    tovik::ActorAnimationStepHost host;
    host = s.animation_step_host(&host);
    EXPECT_EQ(host.event_target(), 0u);

    tovik::ActorAnimationPatch patch;
    patch.set_a = 0x10;
    patch.set_b = 0x4;
    patch.accumulation = 0.5f;
    patch.approach_step = 0.125f;
    patch.motion = tovik::Float4{1.0f, 0.0f, 0.0f, 0.0f};
    patch.smoothed_motion = tovik::Float4{0.0f, 2.0f, 0.0f, 0.0f};
    patch.side = 1;
    patch.set_bit0 = true;
    host.apply_patch(patch);
    EXPECT_EQ(s.action_words[2], 0x10u);
    EXPECT_EQ(s.receiver_state.motion_flags & 0x4u, 0x4u);
    EXPECT_EQ(s.movement_word & 1, 1);
    const tovik::ActorAnimationSnapshot next = host.snapshot();
    EXPECT_EQ(next.accumulation, 0.5f);
    EXPECT_EQ(next.approach_step, 0.125f);
    EXPECT_EQ(next.motion_x, 1.0f);
    EXPECT_EQ(next.smoothed_motion[1], 2.0f);
    EXPECT_EQ(next.side, 1);

    // A notification counts and becomes a mode request; a timed event is kept whole.
    host.emit_event(tovik::ActorAnimationEvent{0, 0, 3, 0.0f, 0, 0});
    host.emit_event(tovik::ActorAnimationEvent{1, 7, 3, 1.5f, 9, 0});
    EXPECT_EQ(a.frame.animation_event_counts, (std::array<std::uint32_t, 2>{1, 1}));
    EXPECT_EQ(a.frame.motion_events, std::vector<std::uint32_t>{3});
    ASSERT_EQ(a.frame.animation_events.size(), 1u);
    EXPECT_EQ(a.frame.animation_events[0][0], 1);
    EXPECT_EQ(a.frame.animation_events[0][8], 7);
    EXPECT_EQ(a.frame.animation_events[0][24], 9);

    // The paired continuation is the linked body's frame, which the frame
    // record notes.
    EXPECT_EQ(a.frame.linked_body_ran, 0);
    EXPECT_EQ(error_of([&] { host.continue_paired(); }), "");
    EXPECT_EQ(a.frame.linked_body_ran, 1);
}

TEST(ActorAnimationHost, TheLaddersAnimationValuesGoThroughTheFramesHost) {
    Actor a;
    SoloActorSimulation::Impl& s = a.impl();
    std::vector<std::string> calls;
    tovik::ActorAnimationStepHost host;
    host.snapshot = [&] {
        calls.emplace_back("snapshot");
        tovik::ActorAnimationSnapshot snapshot;
        snapshot.elapsed = 0.5f;
        return snapshot;
    };
    std::optional<tovik::ActorAnimationPatch> applied;
    host.apply_patch = [&](const tovik::ActorAnimationPatch& patch) {
        calls.emplace_back("apply_patch");
        applied = patch;
    };
    s.ladder_body_host(&host).prepare();
    EXPECT_EQ(calls, (std::vector<std::string>{"snapshot", "apply_patch"}));
    ASSERT_TRUE(applied.has_value());
    EXPECT_FALSE(applied->commands.empty());
    EXPECT_TRUE(applied->motion.has_value());

    EXPECT_EQ(error_of([&] { s.ladder_body_host(nullptr).prepare(); }),
              "Solo actor: the ladder's animation values need the frame's animation host");
}

}  // namespace solo_actor_logic_test
