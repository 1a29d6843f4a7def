/*
 * Checks how hotbox events and button pressures change the player button state and which host
 * calls they make, in order. A Recorder supplies the host: its callbacks answer from fields the
 * test sets and append one string per action to a list. Each test drives the state through a
 * series of events or frames and empties the list between steps, so an expectation covers just the
 * calls since the last one. The state is carried from step to step, which makes the order of the
 * steps part of many checks.
 */
#include "player_buttons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::player_buttons_test {

using test::error_of;

// A host that answers from a settable view and writes every call down.
struct Recorder {
    PlayerButtonActorView view{0, 0, 1, 0, 0, 0, 1};
    bool hotboxes_found = false;
    bool object_present = true;
    bool camera_moving = true;
    // Codes are stored as plain numbers, with an "a" added when the alternate argument is set;
    // other calls get a short name and their argument.
    std::vector<std::string> calls;

    // The callbacks hold a pointer to this recorder, so it must outlive the host and stay in
    // place. In return, a field changed after this call is seen by a host already handed out.
    // Reading the view or the camera leaves no entry in the list.
    PlayerButtonHost host() {
        PlayerButtonHost h;
        h.view = [this] { return view; };
        h.send = [this](std::int32_t code, bool alternate) {
            calls.push_back(std::to_string(code) + (alternate ? "a" : ""));
        };
        h.trigger_action_hotboxes = [this] {
            calls.push_back("hotboxes");
            return hotboxes_found;
        };
        h.object_lookup = [this](std::uint32_t id) {
            calls.push_back("lookup " + std::to_string(id));
            return object_present;
        };
        // The pending value is written at the moment of the call, which shows whether the state
        // was updated before the trigger ran.
        h.object_trigger = [this](std::uint32_t id, PlayerButtonState& s) {
            calls.push_back("trigger " + std::to_string(id) + " pending " +
                            std::to_string(s.pickup_pending));
        };
        h.object_leave = [this](std::uint32_t id) { calls.push_back("leave " + std::to_string(id)); };
        h.passive_latch = [this](std::uint64_t slot) {
            calls.push_back("latch " + std::to_string(slot));
        };
        h.camera_moving = [this] { return camera_moving; };
        h.set_byte_2e00 = [this](std::uint8_t v) { calls.push_back("2e00=" + std::to_string(v)); };
        h.net_clear_point = [this] { calls.push_back("net clear"); };
        return h;
    }

    // Hands over the calls so far and leaves the list empty for the next step.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

TEST(PlayerHotbox, EventsUpdateTheStateAndSendCodes) {
    Recorder r;
    PlayerButtonHost h = r.host();
    PlayerButtonState s;

    // Phase 1 changes nothing, whatever the type.
    for (int type : {9, 13, 15, 18, 77}) deliver_player_hotbox(s, {type, 1, 5}, h);
    EXPECT_EQ(s, PlayerButtonState{});
    EXPECT_TRUE(r.take().empty());

    // Overlapping type-13 boxes, left in the other order.
    deliver_player_hotbox(s, {13, 0, 1}, h);
    // An event is type, phase and id, where phase 0 enters and phase 2 leaves. Two entries must
    // count to 2, since a plain flag would be cleared by the first leave while the other box still
    // holds the player.
    deliver_player_hotbox(s, {13, 0, 2}, h);
    EXPECT_EQ(s.box_13_count, 2);
    deliver_player_hotbox(s, {13, 2, 1}, h);
    deliver_player_hotbox(s, {13, 2, 2}, h);
    EXPECT_EQ(s.box_13_count, 0);

    // Leaving a type-15 box keeps the kind and id of the last box entered.
    deliver_player_hotbox(s, {16, 0, 40}, h);
    // Type 16 is entered and not left, yet leaving type 15 clears in_box_15_16: the two types
    // share one flag, not a count.
    deliver_player_hotbox(s, {15, 0, 41}, h);
    deliver_player_hotbox(s, {15, 2, 41}, h);
    EXPECT_EQ(s.in_box_15_16, 0);
    EXPECT_EQ(s.box_15_16_kind, 1);
    EXPECT_EQ(s.box_15_16_id, 41u);

    // Type 9 without bit 0x10: entering sends nothing, leaving sends 10.
    deliver_player_hotbox(s, {9, 0, 3}, h);
    EXPECT_EQ(s.in_use_box, 1);
    EXPECT_EQ(r.take(), Calls{});
    deliver_player_hotbox(s, {9, 2, 3}, h);
    EXPECT_EQ(s.in_use_box, 0);
    EXPECT_EQ(r.take(), Calls{"10"});
    // ... unless the actor shows its action, edge and latch flags.
    r.view.action_flag = r.view.latch_flag = 1;
    deliver_player_hotbox(s, {9, 2, 3}, h);
    EXPECT_EQ(r.take(), Calls{});
    // With bit 0x10 entering sends 9.
    s.control_flags = 0x10;
    // The action and latch flags are still set from the step before, so they hold back the 10 on
    // leaving but not the 9 on entering.
    deliver_player_hotbox(s, {9, 0, 3}, h);
    EXPECT_EQ(r.take(), Calls{"9"});
    // A clear use-box gate only moves in_use_box.
    r.view = {};
    // Control bit 0x10 is still set, yet the closed gate holds back the 9 as well as the 10.
    deliver_player_hotbox(s, {9, 2, 3}, h);
    deliver_player_hotbox(s, {9, 0, 3}, h);
    EXPECT_EQ(s.in_use_box, 1);
    EXPECT_EQ(r.take(), Calls{});

    // Type 18: the object is triggered with the pickup pending.
    s.use_flag = 1;
    // The lookup comes first and the trigger follows only if the object is there. By then
    // pickup_pending is already 1, and use_flag ends cleared.
    deliver_player_hotbox(s, {18, 0, 700}, h);
    EXPECT_EQ(r.take(), (Calls{"lookup 700", "trigger 700 pending 1"}));
    EXPECT_EQ(s.use_flag, 0);
    deliver_player_hotbox(s, {18, 2, 700}, h);
    EXPECT_EQ(r.take(), (Calls{"lookup 700", "leave 700"}));
    r.object_present = false;
    s.pickup_pending = 0;
    // Without the object both phases stop after the lookup, and the pickup must not be left
    // pending.
    deliver_player_hotbox(s, {18, 0, 700}, h);
    deliver_player_hotbox(s, {18, 2, 700}, h);
    EXPECT_EQ(r.take(), (Calls{"lookup 700", "lookup 700"}));
    EXPECT_EQ(s.pickup_pending, 0);
}

TEST(PlayerHotbox, TheEventTypeTestTakesTheTypesTheRoutineServes) {
    std::vector<std::int32_t> accepted;
    // The range goes one past both ends of the accepted types and beyond, so the gaps at 10, 11
    // and 17 are checked too.
    for (std::int32_t type = -1; type <= 20; ++type)
        if (hotbox_event_accepted(type)) accepted.push_back(type);
    EXPECT_EQ(accepted, (std::vector<std::int32_t>{8, 9, 12, 13, 14, 15, 16, 18}));
}

TEST(PlayerHotbox, Refusals) {
    Recorder r;
    PlayerButtonState s;
    PlayerButtonHost h = r.host();
    EXPECT_EQ(error_of([&] { deliver_player_hotbox(s, {21, 0, 0}, h); }),
              "Player hotbox code 21 is not forwarded to the component");
    PlayerButtonHost no_object = r.host();
    no_object.object_trigger = nullptr;
    // Phase 1 returns before the object callbacks are needed, so the missing trigger goes
    // unnoticed here and is refused only on entering.
    EXPECT_EQ(error_of([&] { deliver_player_hotbox(s, {18, 1, 0}, no_object); }), "");
    EXPECT_EQ(error_of([&] { deliver_player_hotbox(s, {18, 0, 0}, no_object); }),
              "Player hotbox code 0x12: the object lookup 0040c540 and its trigger "
              "0021b790/003c9420 are not hosted");
    // Type 8 is an accepted type, so the refusal comes from the missing send callback alone.
    PlayerButtonHost no_send = r.host();
    no_send.send = nullptr;
    EXPECT_EQ(error_of([&] { deliver_player_hotbox(s, {8, 0, 0}, no_send); }),
              "Player hotbox event: actor and send hosts required");
}

PlayerButtonInput pressures(float primary, float secondary) {
    PlayerButtonInput in;
    in.primary_pressure = primary;
    in.secondary_pressure = secondary;
    return in;
}

TEST(PlayerButtons, SecondaryButtonFrameByFrame) {
    Recorder r;
    PlayerButtonHost h = r.host();
    PlayerButtonState s;
    // Held and released are reported again every frame, not just on the change, and the two latch
    // calls close each update.
    const Calls held{"16", "1", "latch 7", "latch 8"};
    const Calls released{"2", "latch 7", "latch 8"};
    struct Frame {
        float secondary;
        Calls calls;
    };
    // One state runs through all the frames. The second zero shows that 2 repeats while the button
    // stays up, and -0.5 is reported like a release.
    const Frame frames[] = {{1.0f, held}, {0.5f, held}, {0.0f, released}, {0.0f, released},
                            {-0.5f, released}};
    for (const Frame& f : frames) {
        update_player_buttons(s, pressures(0.0f, f.secondary), h);
        EXPECT_EQ(r.take(), f.calls) << f.secondary;
    }
    // A negative pressure is not down but counts as non-zero at the end.
    EXPECT_EQ(s.secondary_down, 1);

    // Inside a type-9 box the press sends 9 and counts as not down, every
    // held frame; in ladder action 16 the report starts with 28 or 29.
    PlayerButtonState box;
    box.in_use_box = 1;
    update_player_buttons(box, pressures(0.0f, 1.0f), h);
    EXPECT_EQ(r.take(), (Calls{"9", "2", "latch 7", "latch 8"}));
    // With the box blocked the 9 gives way to 16, but the report still closes with 2 and not with
    // 1. Action 16 puts the 28 in front.
    box.use_box_blocked = 1;
    r.view.action = 16;
    update_player_buttons(box, pressures(0.0f, 1.0f), h);
    EXPECT_EQ(r.take(), (Calls{"28", "16", "2", "latch 7", "latch 8"}));
    // Disabling the secondary button silences all its codes, even with the box and action 16 still
    // in place; the latches run regardless.
    box.secondary_disabled = 1;
    update_player_buttons(box, pressures(0.0f, 1.0f), h);
    EXPECT_EQ(r.take(), (Calls{"latch 7", "latch 8"}));
}

TEST(PlayerButtons, PrimaryButtonFrameByFrame) {
    struct Case {
        const char* name;
        PlayerButtonActorView view;
        bool hotboxes_found;
        std::uint8_t drop_kind;
        std::uint8_t in_use_box;
        Calls first;
        bool use_started;
    };
    // The same values as the recorder's default view. The rows below vary one condition or a few,
    // to show which of them keep the hotboxes from being tried.
    const PlayerButtonActorView idle{0, 0, 1, 0, 0, 0, 1};
    // The first code is 44, or 45 with drop_kind 1. An idle actor then tries the hotboxes: a hit
    // starts the use and ends the report, a miss sends 15 and 27, or 9 inside a blocked use box.
    // Action 20 sends the alternate 40 instead, and the remaining rows go straight to 15 and 27.
    const Case cases[] = {
        {"use starts", idle, true, 0, 0, {"44", "hotboxes"}, true},
        {"no hotbox", idle, false, 1, 0, {"45", "hotboxes", "15", "27"}, false},
        {"no hotbox in box", idle, false, 0, 1, {"44", "hotboxes", "9"}, false},
        {"action 20", {20, 0, 1, 0, 0, 0, 1}, true, 0, 0, {"44", "40a"}, false},
        {"busy", {0, 0, 1, 0, 1, 0, 1}, true, 0, 0, {"44", "15", "27"}, false},
        {"dying", {0, 0, 0, 0, 0, 2, 1}, true, 0, 0, {"44", "15", "27"}, false},
        {"action 5", {5, 0, 1, 0, 0, 0, 1}, true, 0, 0, {"44", "15", "27"}, false},
    };
    // Recorder, host and state are new for each row, so a started use or a held button cannot
    // carry over to the next one.
    for (const Case& c : cases) {
        Recorder r;
        r.view = c.view;
        r.hotboxes_found = c.hotboxes_found;
        PlayerButtonHost h = r.host();
        PlayerButtonState s;
        s.drop_kind = c.drop_kind;
        s.in_use_box = c.in_use_box;
        s.use_box_blocked = 1;
        // Bits 5 and 2 are both set (0x24) so that the check after a started use can show that bit
        // 5 alone is cleared, leaving 0x04.
        s.mode_requests = (1u << 5) | (1u << 2);
        s.secondary_disabled = 1;
        update_primary_button(s, 1.0f, h);
        EXPECT_EQ(r.take(), c.first) << c.name;
        EXPECT_EQ(s.use_started, c.use_started) << c.name;
        if (c.use_started) {
            EXPECT_EQ(s.mode_requests, 1u << 2);
            EXPECT_EQ(s.control_mode, 2);
            EXPECT_EQ(s.use_target, -1);
            EXPECT_EQ(s.use_flag, 1);
        }
        // Held afterwards: 15 and 27 every frame; released: nothing.
        update_primary_button(s, 1.0f, h);
        // 0.7 still counts as pressed. The drop code and the hotbox search belong to the first
        // pressed frame and must not come back while the button is held.
        update_primary_button(s, 0.7f, h);
        EXPECT_EQ(r.take(), (Calls{"15", "27", "15", "27"})) << c.name;
        // A consumed press stays silent while held, and the release clears the mark so that the
        // next press counts again.
        s.primary_consumed = 1;
        update_primary_button(s, 1.0f, h);
        update_primary_button(s, 0.0f, h);
        EXPECT_EQ(r.take(), Calls{}) << c.name;
        EXPECT_EQ(s.primary_consumed, 0) << c.name;
    }

    // The full update skips the primary button under control flag 0x2.
    Recorder r;
    PlayerButtonHost h = r.host();
    PlayerButtonState s;
    s.secondary_disabled = 1;
    s.control_flags = 0x2;
    update_player_buttons(s, pressures(1.0f, 0.0f), h);
    EXPECT_EQ(r.take(), (Calls{"latch 7", "latch 8"}));
    // The press is still remembered as down although its handling was skipped.
    EXPECT_EQ(s.primary_down, 1);
}

TEST(PlayerButtons, AimRequestAndControlMode) {
    Recorder r;
    PlayerButtonHost h = r.host();
    PlayerButtonState s;
    s.secondary_disabled = 1;
    // Flag 0x2 keeps the primary button out, so that only the aim handling is at work here.
    s.control_flags = 0x2;
    PlayerButtonInput in;
    in.aim_pressure = 0.5f;
    update_player_buttons(s, in, h);
    // The request is bit 8 of the mask and control_mode holds the bit's number; with no request it
    // is -1.
    EXPECT_EQ(s.mode_requests, 1u << 8);
    EXPECT_EQ(s.control_mode, 8);
    // A blocking press keeps a new request from starting unless 0x100 is set.
    in.block_pressure = 1.0f;
    update_player_buttons(s, in, h);
    EXPECT_EQ(s.control_mode, -1);
    // 0x100 joined with the 0x2 from before; the blocking press is still held and no longer
    // counts.
    s.control_flags = 0x102;
    update_player_buttons(s, in, h);
    EXPECT_EQ(s.control_mode, 8);
    // Bit 0x800 keeps bit 8 clear.
    s.control_flags = 0x802;
    // Aim is still pressed here, so the empty mask is due to 0x800 and not to a released button.
    update_player_buttons(s, in, h);
    EXPECT_EQ(s.mode_requests, 0u);
    EXPECT_EQ(s.control_mode, -1);
    // Discards what the four updates above recorded, since only their state mattered.
    r.take();

    // In aiming mode a still camera stores 2; leaving stores 0 and clears
    // the network point.
    s.control_flags = 0x2;
    in = {};
    // This is the mode passed in for the frame, not the control_mode that the update writes to the
    // state.
    in.control_mode = 8;
    r.camera_moving = false;
    update_player_buttons(s, in, h);
    EXPECT_EQ(r.take(), (Calls{"2e00=2", "latch 7", "latch 8"}));
    // Leaving is recognized from the pair of modes, 8 before and another one now. The stored byte
    // and the network point come before the latches.
    in.control_mode = 0;
    in.previous_mode = 8;
    in.has_net_clear_point = 1;
    update_player_buttons(s, in, h);
    EXPECT_EQ(r.take(), (Calls{"2e00=0", "net clear", "latch 7", "latch 8"}));

    // Action 2 without pad flag bit 3 skips aim and primary.
    r.view.action = 2;
    in = pressures(1.0f, 0.0f);
    in.aim_pressure = 1.0f;
    s.control_flags = 0;
    // Flag 0x2 was cleared first, so action 2 alone must account for the skipped primary button.
    update_player_buttons(s, in, h);
    EXPECT_EQ(r.take(), (Calls{"latch 7", "latch 8"}));
    EXPECT_EQ(s.mode_requests, 0u);
}

TEST(PlayerButtons, Refusals) {
    Recorder r;
    PlayerButtonState s;
    struct Case {
        const char* name;
        // Removes one callback from an otherwise complete host; the lambdas capture nothing, so
        // they convert to this plain pointer.
        void (*strip)(PlayerButtonHost&);
        PlayerButtonInput input;
        const char* error;
    };
    PlayerButtonInput aiming;
    aiming.control_mode = 8;
    PlayerButtonInput leaving;
    leaving.previous_mode = 8;
    leaving.has_net_clear_point = 1;
    // The view, the hotbox trigger and the latches are required even with default input. The
    // camera, byte and network callbacks are asked for only when aiming or leaving needs them, so
    // those rows carry input that gets that far.
    const Case cases[] = {
        {"view", [](PlayerButtonHost& h) { h.view = nullptr; }, {},
         "Player buttons: complete host required"},
        {"trigger", [](PlayerButtonHost& h) { h.trigger_action_hotboxes = nullptr; }, {},
         "Player buttons: complete host required"},
        {"latch", [](PlayerButtonHost& h) { h.passive_latch = nullptr; }, {},
         "Player buttons: passive latch host required"},
        {"nan", [](PlayerButtonHost&) {}, pressures(std::nanf(""), 0.0f),
         "Player buttons: nonfinite pressure"},
        {"camera", [](PlayerButtonHost& h) { h.camera_moving = nullptr; }, aiming,
         "Player aim entry: host camera_moving required"},
        {"byte", [](PlayerButtonHost& h) { h.set_byte_2e00 = nullptr; }, leaving,
         "Player aim entry: host set_byte_2e00 required"},
        {"net", [](PlayerButtonHost& h) { h.net_clear_point = nullptr; }, leaving,
         "Player aim entry: host net_clear_point required"},
    };
    for (const Case& c : cases) {
        // A new host per row, so that a callback removed for one row is back for the next.
        PlayerButtonHost h = r.host();
        c.strip(h);
        EXPECT_EQ(error_of([&] { update_player_buttons(s, c.input, h); }), c.error) << c.name;
    }
    // Infinite pressures are accepted.
    PlayerButtonHost h = r.host();
    // Only NaN is refused: an infinite pressure can still be compared with zero, so it has a clear
    // pressed or released meaning.
    EXPECT_EQ(error_of([&] {
                  update_player_buttons(s, pressures(INFINITY, -INFINITY), h);
              }),
              "");
}

}  // namespace tovik::player_buttons_test
