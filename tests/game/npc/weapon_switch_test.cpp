/*
 * Feeds the weapon switch step simulated button frames and compares the ordered words its host
 * callbacks leave behind. A Recorder supplies the callbacks, run_frames carries one state through
 * a series of frames, and the expected lists fix both which calls happen and their order. The
 * remaining cases drive the step by hand, to look at the state afterwards or to leave a callback
 * empty and compare the whole error text.
 */
#include "weapon_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace weapon_switch_test {

using tovik::WeaponSwitchHost;
using tovik::WeaponSwitchInput;
using tovik::WeaponSwitchState;

// Records what the step asked of its host, one word per call.
struct Recorder {
    std::vector<std::string> calls;
    bool menu_allowed = true;
    // The callbacks hold a pointer to this Recorder, so it must outlive the host and stay in
    // place. Without network, multiplayer_send stays empty, which the last test uses to provoke
    // its error.
    WeaponSwitchHost host(bool network = false) {
        WeaponSwitchHost h;
        h.can_open_menu = [this] { calls.push_back("can_open"); return menu_allowed; };
        h.cycle = [this](bool forward) { calls.push_back(forward ? "cycle+" : "cycle-"); };
        h.open_choose_menu = [this] { calls.push_back("menu"); };
        if (network) h.multiplayer_send = [this] { calls.push_back("send"); };
        return h;
    }
};

// One frame every 50 ms with the button down for the given frames.
std::vector<std::string> run_frames(const std::vector<int>& down, WeaponSwitchInput base,
                                    Recorder& rec, bool network = false) {
    // One state lives across all frames, because press, release and hold time show only by
    // comparison with earlier frames.
    WeaponSwitchState state;
    for (std::size_t i = 0; i < down.size(); ++i) {
        WeaponSwitchInput in = base;
        in.select = down[i] ? 1.0f : 0.0f;
        // Frame i runs at 1000 + 50 * i, so a button down from frame 0 reaches the 200 ms hold at
        // frame 4 (1200).
        in.time = static_cast<std::int32_t>(1000 + 50 * i);
        tovik::weapon_switch(state, in, rec.host(network));
    }
    return rec.calls;
}

TEST(WeaponSwitch, PressHoldAndReleaseFrameByFrame) {
    struct Case {
        const char* name;
        std::vector<int> down;
        std::int32_t held_class;
        std::int32_t action;
        std::uint8_t no_cycle;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        // Down at 1000, 1050, 1100; released at 1150: 150 ms, one cycle on release.
        {"short press", {1, 1, 1, 0, 0}, 0, 0, 0, {"can_open", "cycle+"}},
        // Down from 1000 to 1200: the 200 ms hold opens the menu once; release still cycles.
        {"held", {1, 1, 1, 1, 1, 1, 1, 0}, 0, 0, 0, {"can_open", "menu", "cycle+"}},
        {"held, no cycle", {1, 1, 1, 1, 1, 0}, 0, 0, 1, {"can_open", "menu"}},
        {"nothing held", {1, 1, 1, 1, 1, 1, 0}, 6, 0, 0, {}},
        // Actions 20, 21 and 23 neither arm the menu nor cycle; 22 does both.
        {"action 21", {1, 1, 1, 1, 1, 0}, 0, 21, 0, {}},
        {"action 22", {1, 1, 1, 1, 1, 0}, 0, 22, 0, {"can_open", "menu", "cycle+"}},
        {"action 24", {1, 0}, 0, 24, 0, {"can_open", "cycle+"}},
    };
    for (const Case& c : cases) {
        Recorder rec;
        WeaponSwitchInput base;
        base.held_class = c.held_class;
        base.action = c.action;
        base.no_cycle = c.no_cycle;
        EXPECT_EQ(run_frames(c.down, base, rec), c.calls) << c.name;
    }
}

TEST(WeaponSwitch, MenuRefusedDirectionBlockAndNetwork) {
    {
        Recorder rec;
        rec.menu_allowed = false;
        // Permission is asked once, at the press. The refusal holds for the rest of the 300 ms
        // press, so no menu opens, yet the release still cycles.
        EXPECT_EQ(run_frames({1, 1, 1, 1, 1, 1, 0}, WeaponSwitchInput{0, 0, 0, 0}, rec),
                  (std::vector<std::string>{"can_open", "cycle+"}));
    }
    {
        Recorder rec;
        WeaponSwitchInput base;
        base.held_class = 0;
        // With both direction inputs set the cycle runs backward, and the multiplayer send follows
        // the cycle.
        base.direction_a = 1;
        base.direction_b = 1;
        base.multiplayer = 1;
        EXPECT_EQ(run_frames({1, 0}, base, rec, true),
                  (std::vector<std::string>{"can_open", "cycle-", "send"}));
    }
    {
        // A blocked pad releases the held button: the release edge cycles.
        Recorder rec;
        WeaponSwitchState state;
        WeaponSwitchInput in;
        in.held_class = 0;
        in.select = 1.0f;
        tovik::weapon_switch(state, in, rec.host());
        // Select stays at 1.0, so the block alone makes the step see the button as up.
        in.blocked = 1;
        in.time = 10;
        tovik::weapon_switch(state, in, rec.host());
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"can_open", "cycle+"}));
        EXPECT_EQ(state.was_down, 0);
        EXPECT_EQ(state.menu_armed, 0);
    }
}

TEST(WeaponSwitch, EmptyHostMembersNameTheRoutine) {
    WeaponSwitchInput in;
    in.held_class = 0;
    in.select = 1.0f;
    {
        WeaponSwitchState state;
        EXPECT_EQ(tovik::test::error_of([&] { tovik::weapon_switch(state, in, {}); }),
                  "Weapon switch (0024b5d0): 00143bc0 is not hosted");
    }
    {
        Recorder rec;
        WeaponSwitchHost host = rec.host();
        // A missing callback is reported when the step needs it: the press passes here, and the
        // error comes with the 200 ms hold.
        host.open_choose_menu = nullptr;
        WeaponSwitchState state;
        tovik::weapon_switch(state, in, host);
        in.time = 200;
        EXPECT_EQ(tovik::test::error_of([&] { tovik::weapon_switch(state, in, host); }),
                  "Weapon switch (0024b5d0): Select held 200 ms opens the choose menu 0045ca20(HUD "
                  "+6a4, 1) (0x0024cc74), which is not hosted");
    }
    {
        Recorder rec;
        WeaponSwitchHost host = rec.host();
        host.cycle = nullptr;
        // Starting with the button already down makes a single call with select at 0 a release.
        WeaponSwitchState state{1, 0, 0};
        in.select = 0.0f;
        EXPECT_EQ(tovik::test::error_of([&] { tovik::weapon_switch(state, in, host); }),
                  "Weapon switch (0024b5d0): 00143a60 is not hosted");
        // Marks the button as down again for a second release. This host can cycle, so the step
        // gets as far as the missing send.
        state.was_down = 1;
        in.multiplayer = 1;
        EXPECT_EQ(tovik::test::error_of([&] { tovik::weapon_switch(state, in, rec.host()); }),
                  "Weapon switch (0024b5d0): the multiplayer send 002493c0 (0x0024cd24) is not "
                  "hosted");
    }
}

}  // namespace weapon_switch_test
