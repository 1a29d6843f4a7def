/*
 * Checks the flashlight and goggles toggle by comparing whole event lists, so a missing, extra or
 * reordered event fails. One test turns button frames into tap and hold codes; the others hand a
 * tap or a hold straight to the toggle code, which reads the input, claims or frees records in the
 * light pool, updates the state and the button bytes and appends events. All of these carry over
 * between calls on one Torch, so a test that looks at a second action clears the events first. The
 * last test covers building the toggle input from the inventory slots and looking up an attach
 * point.
 */
#include "flashlight.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"

namespace flashlight_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kOwner = 0x100002;
// The kind 2, 3 and 4 events of an owned flashlight carry this ID as their word, not kOwner, and
// lit_flashlight_owner reports it while the light is on.
constexpr std::uint64_t kSpot = kLitSpotIdBase + 2;
const CombatPoint kWhere{1.0f, 2.0f, 3.0f, 1.0f};

// Unnamed fields keep their defaults and whole events are compared, so an event that fills a field
// it should leave alone fails too.
GogglesEvent ev(std::uint32_t kind, std::uint32_t value = 0, std::uint64_t word = 0,
                CombatPoint data = {}) {
    return {kind, value, word, data};
}
// The position travels in this event alone; the other expected events leave it at its default.
const GogglesEvent kSound = ev(0, 1, kFlashlightSwitchSound, kWhere);

// An owned flashlight, a pool of `free` free point records and a player's
// toggle input with flashlight 40 and goggles 41 of kind 3.
struct Torch {
    FlashlightState state = make_flashlight(kOwner, kSpot);
    LevelLights pool;
    GogglesButtonBytes bytes;
    FlashlightToggleInput input;
    std::vector<GogglesEvent> events;

    // Switching on wants two records, one for the beam and one for the glare, so the default of 4
    // leaves spare ones and a smaller pool starves the lights.
    explicit Torch(std::size_t free = 4) {
        pool.point_pool.resize(free);
        input.position = kWhere;
        input.flashlight_item = 40;
        input.goggles_item = 41;
        input.goggles_kind = 3;
        input.is_player = 1;
        input.controlled = 1;
    }
    void tap() { flashlight_tap(state, bytes, pool, input, events); }
    void hold() { goggles_hold(state, bytes, pool, input, events); }
};

TEST(FlashlightButton, TapsHoldsAndBlockedPresses) {
    struct Case {
        const char* name;
        std::vector<float> analog;  // one value a frame of 0.2 s
        // One code a frame: 0 for nothing, 1 for a tap, reported on release, and 2 for a hold,
        // reported once in the frame that passes 0.5 s.
        std::vector<std::uint8_t> expected;
        std::uint8_t blocking = 0;
    };
    const Case cases[] = {
        {"released after 0.4 s", {1, 1, 1, 0}, {0, 0, 0, 1}},
        {"held 0.6 s", {1, 1, 1, 1, 1, 0}, {0, 0, 0, 2, 0, 0}},
        {"blocked", {1, 1, 0}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        // The button keeps its hold time between steps, so each case needs a new one. The first
        // pressed frame adds no time: three frames of 0.2 s count 0, 0.2 and 0.4, a tap on
        // release, and a fourth reaches 0.6, a hold.
        FlashlightButton button;
        std::vector<std::uint8_t> got;
        for (float a : c.analog) got.push_back(button.step(a, 0.2f, {0, 0, c.blocking, 0}));
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // Exactly 0.5: no hold that frame, no growth after it and no tap at release.
    FlashlightButton exact;
    std::vector<std::uint8_t> got;
    // 0.25 is exact in binary, so the held frames count 0, 0.25 and exactly 0.5 without rounding,
    // and the fourth leaves 0.5 as it is.
    for (float a : {1.0f, 1.0f, 1.0f, 1.0f, 0.0f}) got.push_back(exact.step(a, 0.25f, {}));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(exact.hold_time, 0.5f);
}

TEST(Flashlight, ATapSwitchesOnWithBothLightsAndOffAgain) {
    Torch t;
    t.tap();
    EXPECT_EQ(t.events,
              (std::vector<GogglesEvent>{ev(5, 1), kSound, ev(1, 1), ev(2, 0, kSpot), ev(7, 1)}));
    EXPECT_EQ(t.state.on, 1);
    EXPECT_EQ(t.state.beam_length, -1.0f);
    // The indices and records read below mean nothing unless both lights were claimed, hence the
    // assertion that stops the test.
    ASSERT_TRUE(t.state.beam_light.claimed && t.state.glare_light.claimed);
    // Free records are taken from the front, the beam's before the glare's.
    EXPECT_EQ(t.state.beam_light.index, 0u);
    EXPECT_EQ(t.state.glare_light.index, 1u);
    const LevelLight& spot = t.pool.point_pool[0];
    EXPECT_EQ(spot.class_code, kPointLightType);
    EXPECT_EQ(spot.id, 1u);
    EXPECT_EQ(spot.enabled, 1);
    EXPECT_EQ(spot.flags, 3);
    EXPECT_EQ(spot.type, 4);
    // The record starts at the origin, not at the input's position kWhere.
    EXPECT_EQ(spot.position, (CombatPoint{0, 0, 0, 1}));
    const LevelLight& glare = t.pool.point_pool[1];
    EXPECT_EQ(glare.class_code, kGlareLightType);
    EXPECT_EQ(glare.enabled, 1);
    EXPECT_EQ(glare.flags, 0x10);
    EXPECT_EQ(glare.type, 0x40);
    EXPECT_EQ(glare.colour, (CombatPoint{1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(glare.inverse_intensity, 1.0f / 3.0f);
    EXPECT_TRUE(t.pool.lights_changed);
    EXPECT_TRUE(target_record_valid(&t.state));
    EXPECT_EQ(lit_flashlight_owner(&t.state), kSpot);

    // Both are reset so that the checks below see only the second tap; the flag would otherwise
    // still be set from the first.
    t.events.clear();
    t.pool.lights_changed = false;
    t.tap();
    EXPECT_EQ(t.events,
              (std::vector<GogglesEvent>{ev(5, 0), kSound, ev(1, 0), ev(3, 0, kSpot), ev(7, 0)}));
    EXPECT_FALSE(t.state.beam_light.claimed || t.state.glare_light.claimed);
    // A released record goes back to the free owner ID, which is what lets a later claim find it.
    EXPECT_EQ(t.pool.point_pool[0].id, kFreeLightOwner);
    EXPECT_EQ(t.pool.point_pool[1].class_code, kReleasedLightType);
    EXPECT_TRUE(t.pool.lights_changed);
    EXPECT_FALSE(target_record_valid(&t.state));
    EXPECT_EQ(lit_flashlight_owner(&t.state), 0u);
    EXPECT_FALSE(target_record_valid(nullptr));
}

TEST(Flashlight, TapsWithGogglesWithoutTheItemAndFromAnNpc) {
    Torch goggles;
    goggles.bytes.goggles_on = 1;
    goggles.tap();
    // With goggles on, the tap is answered by a kind 6 event alone and the flashlight is not
    // switched.
    EXPECT_EQ(goggles.events, (std::vector<GogglesEvent>{ev(6, 1)}));
    EXPECT_EQ(goggles.state.on, 0);

    Torch negative;  // a negative item forces the flashlight off
    negative.tap();
    negative.events.clear();
    negative.input.flashlight_item = -5;
    negative.tap();
    // Compared with an ordinary switch-off, the closing kind 7 event is missing when the item is
    // negative.
    EXPECT_EQ(negative.events,
              (std::vector<GogglesEvent>{ev(5, 0), kSound, ev(1, 0), ev(3, 0, kSpot)}));
    EXPECT_EQ(negative.state.on, 0);

    Torch npc;
    npc.input.is_player = 0;
    npc.input.flashlight_item = -1;
    npc.tap();  // nothing to switch on: no sound either
    EXPECT_EQ(npc.events, (std::vector<GogglesEvent>{ev(5, 0)}));

    Torch full(1);                   // one free record: the beam gets it, the glare none
    full.pool.point_pool[0].id = 7;  // and that one is taken too
    full.tap();
    // With no record to claim, the flashlight still goes on with its sound, but the kind 2 event
    // for the spot is left out and the pool reports no change.
    EXPECT_EQ(full.events, (std::vector<GogglesEvent>{ev(5, 1), kSound, ev(1, 1), ev(7, 1)}));
    EXPECT_EQ(full.state.on, 1);
    EXPECT_FALSE(full.pool.lights_changed);
}

TEST(Flashlight, HoldsPutGogglesOnAndTakeThemOff) {
    Torch on;
    on.tap();
    on.events.clear();
    on.hold();
    // The flashlight goes out before the goggles go on. The 3 in the last event is the goggles
    // kind from the input.
    EXPECT_EQ(on.events,
              (std::vector<GogglesEvent>{ev(5, 0), kSound, ev(1, 0), ev(3, 0, kSpot), ev(8, 3)}));
    EXPECT_EQ(on.bytes.goggles_on, 1);
    EXPECT_EQ(on.state.on, 0);

    Torch off;
    // Only the first byte differs from the locked case below: at 0 the hold takes the goggles off,
    // at 1 it does nothing.
    off.bytes = {0, 1, 1};
    off.hold();
    EXPECT_EQ(off.events, (std::vector<GogglesEvent>{ev(6, 0), ev(8, 0)}));
    EXPECT_EQ(off.bytes.goggles_on, 0);

    Torch locked;
    locked.bytes = {1, 1, 1};
    locked.hold();
    EXPECT_TRUE(locked.events.empty());
    EXPECT_EQ(locked.bytes.goggles_on, 1);

    Torch none;  // no goggles to put on
    none.input.goggles_item = -1;
    none.hold();
    EXPECT_TRUE(none.events.empty());

    Torch remote;  // not this machine's player: no kind 8
    remote.input.controlled = 0;
    remote.hold();
    EXPECT_TRUE(remote.events.empty());
    // The goggles still go on; only the event is withheld.
    EXPECT_EQ(remote.bytes.goggles_on, 1);
}

TEST(Flashlight, SwitchOwnerRuleRepeatsAndDestruction) {
    Torch t;
    // The flashlight is already off, so switching it off again emits nothing.
    switch_flashlight(t.state, t.pool, false, {kWhere, 40, 1}, t.events);
    EXPECT_TRUE(t.events.empty());
    // The last input value has to agree with whether the flashlight has an owner: 0 is refused for
    // one made with kOwner, while the ownerless one below accepts it.
    EXPECT_EQ(error_of([&] {
                  switch_flashlight(t.state, t.pool, true, {kWhere, 40, 0}, t.events);
              }),
              "Flashlight: owner description does not match the flashlight's owner");

    FlashlightState ownerless = make_flashlight(0, 0);
    switch_flashlight(ownerless, t.pool, true, {kWhere, 40, 0}, t.events);
    // The list was not cleared after the refused call, so this also shows that the call appended
    // nothing. Without an owner there is neither a sound nor a kind 1 event.
    EXPECT_EQ(t.events, (std::vector<GogglesEvent>{ev(2, 0, 0)}));

    Torch d;
    d.tap();
    d.events.clear();
    // Destroying a lit flashlight frees both records without a switch sound, and the kind 3 event
    // comes before the kind 4 one.
    destroy_flashlight(d.state, d.pool, d.events);
    EXPECT_EQ(d.events, (std::vector<GogglesEvent>{ev(3, 0, kSpot), ev(4, 0, kSpot)}));
    EXPECT_EQ(d.state.lit_spot_id, 0u);
    EXPECT_EQ(d.pool.point_pool[0].id, kFreeLightOwner);
    EXPECT_EQ(d.pool.point_pool[1].id, kFreeLightOwner);
}

TEST(Flashlight, ToggleInputAndAttachPoint) {
    test::WeaponRecords w{42};
    w.u8(41, weapon_field::kGogglesKind, 2);
    WeaponInventory inventory;
    inventory.slots[6].weapon_id = 41;
    inventory.slots[7].weapon_id = 40;
    const FlashlightToggleInput input =
        flashlight_toggle_input(inventory, w.database, kWhere, true, false);
    EXPECT_EQ(input.position, kWhere);
    EXPECT_EQ(input.flashlight_item, 40);
    EXPECT_EQ(input.goggles_item, 41);
    EXPECT_EQ(input.goggles_kind, 2);
    EXPECT_EQ(input.is_player, 1);
    EXPECT_EQ(input.controlled, 0);
    inventory.slots[6].weapon_id = -1;
    // With -1 in slot 6 there is no record to read a kind from, so it falls back to 0.
    EXPECT_EQ(flashlight_toggle_input(inventory, w.database, kWhere, false, true).goggles_kind, 0);

    const std::string missing =
        "Flashlight: attach point 7 is not set (the default frames of 0038e100, node 5, are not "
        "ported)";
    AttachSet points{};
    EXPECT_EQ(error_of([&] { flashlight_attach_point(nullptr); }), missing);
    // A set whose point 7 is not present gives the same error as no set at all.
    EXPECT_EQ(error_of([&] { flashlight_attach_point(&points); }), missing);
    points[7].present = 1;
    points[7].node_word = 5;
    EXPECT_EQ(flashlight_attach_point(&points).node_word, 5u);
}

}  // namespace flashlight_test
