/*
 * Checks stuns, burning, fire zones and received network actions by what they leave behind: state
 * read back from an actor's entries, and calls queued until take_frame or take_damage_results
 * drains them. A stun is started by stun, shock_to_death or receive_shock, advanced by step_stun,
 * and ends with a damage result; a lethal one also kills the actor and sets it alight. The tests
 * that need actors build their own RealLevel first and make the throws from it, so effect object
 * ids start again at kFirst. The effect store and the burning arithmetic are called directly,
 * without a level.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "burning_arithmetic.h"
#include "effect_objects.h"
#include "error_text.h"
#include "real_combat_level.h"

namespace throw_stuns_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::RealLevel;

// An EffectCall keeps its float arguments as raw bits in integer fields, so expected values are
// written the same way and compared exactly.
std::int32_t bits(float value) {
    return std::bit_cast<std::int32_t>(value);
}

// The first id the store hands out. Effects and lights share the count, so later objects are
// written as kFirst + 1, + 2 and so on.
constexpr std::uint32_t kFirst = kFirstEffectObject;

// Follows one stun from start to end: the start, two repeated starts, steps up to the exact
// duration, then the step beyond it with its lethal ending.
TEST(ThrowStuns, AStunLightsTheShockTellsTheActorAndEndsOnlyPastItsDuration) {
    RealLevel level;
    auto throws = level.make();
    // The arguments are actor, to-death, whether to send a message, duration, and a value that is
    // passed on as the message's last number.
    throws->stun(1, false, true, 0.5f, 7.0f);
    EXPECT_EQ(level.stun_messages, (std::vector<std::string>{"1 0 0.500000 7.000000"}));
    // The fields are timer, duration and lethal. The timer counts up from 0 while the stun runs.
    EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 0.5f, false}));
    CombatThrowFrame frame = throws->take_frame();
    EXPECT_EQ(frame.effect_calls,
              (std::vector<EffectCall>{{1, "create", kFirst, 0x49D760, 13, bits(1.0f), 0},
                                       {1, "register", kFirst, 0, 0, 0, 0},
                                       {1, "on", kFirst, 0, 0, 0, 0}}));
    EXPECT_EQ(frame.stun_sound_requests, (std::vector<StunSoundRequest>{{1, 0x4F12D0, 1}}));
    ASSERT_EQ(frame.stunned_actions.size(), 1u);
    EXPECT_EQ(frame.stunned_actions[0].actor, 1u);
    EXPECT_EQ(frame.stunned_actions[0].action, 1);
    // Slot 2 is the shock slot. Both fields hold the same number because an effect object's key
    // equals its id.
    EXPECT_EQ(throws->effect_slots(1).slots[2], (EffectSlotEntry{kFirst, kFirst}));

    // A second start with a shorter duration keeps the longer one and calls
    // nothing; its to-death byte turns the stun lethal.
    throws->stun(1, false, true, 0.2f, 7.0f);
    EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 0.5f, false}));
    // The longer duration wins, 0.5 over 0.1, and the timer is not restarted; only the lethal flag
    // changes.
    throws->stun(1, true, true, 0.1f, 7.0f);
    EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 0.5f, true}));
    frame = throws->take_frame();
    EXPECT_TRUE(frame.effect_calls.empty());
    EXPECT_TRUE(frame.stun_sound_requests.empty());
    EXPECT_TRUE(frame.stunned_actions.empty());
    // Still the one message of the first start, although both repeated starts asked for one.
    EXPECT_EQ(level.stun_messages.size(), 1u);

    // 0.25 + 0.25 equals the duration: still stunned.
    EXPECT_FALSE(throws->step_stun(1, 0.25f));
    // 0.25 and 0.5 are exact in binary, so the timer equals the duration without rounding and the
    // test for "past" is strict. The next step, to about 0.51, ends the stun.
    EXPECT_FALSE(throws->step_stun(1, 0.25f));
    EXPECT_TRUE(level.adapter->take_damage_results().empty());
    EXPECT_TRUE(throws->step_stun(1, 0.01f));
    EXPECT_EQ(throws->stun_entry(1).timer, -1.0f);
    frame = throws->take_frame();
    // The sparks go out; the lethal burn (damage type 4) then sets the actor
    // on fire through its ignite hook: flames with their fire light, smoke,
    // and the fire sound.
    EXPECT_EQ(frame.effect_calls,
              (std::vector<EffectCall>{
                  {1, "off", kFirst, 0, 0, 0, 0},
                  {1, "unregister", kFirst, 0, 0, 0, 0},
                  {1, "release", kFirst, 0, 0, bits(0.1f), 0},
                  {1, "create", kFirst + 1, 0x49D600, 10, bits(0.4f), 0},
                  {1, "light", kFirst + 2, 0, 0, bits(5.0f), bits(10.0f)},
                  {1, "register", kFirst + 1, 0, 0, 0, 0},
                  {1, "on", kFirst + 1, 0, 0, 0, 0},
                  {1, "create", kFirst + 3, 0x49D730, 1, bits(0.4f), 0},
                  {1, "register", kFirst + 3, 0, 0, 0, 0},
                  {1, "on", kFirst + 3, 0, 0, 0, 0},
                  {1, "fire_sound:G_TASER_BODY", 0, 0, 0, 0, 0}}));
    ASSERT_EQ(frame.fire_states.size(), 1u);
    EXPECT_EQ(frame.fire_states[0].actor, 1u);
    EXPECT_EQ(frame.fire_states[0].state.burning, 1);
    EXPECT_EQ(throws->fire_state(1).source_key, -1);  // it set itself alight
    // This field holds the burning byte despite its name: 1 while the actor burns, 0 once the fire
    // is put out.
    EXPECT_EQ(level.w.world.actor(1).health().no_ignition, 1);
    // The released sparks are still listed because unregistering takes effect only when the store
    // drops its pending ids. The light precedes the flames: it enters the list when created,
    // before the flames are registered, although its id is higher.
    EXPECT_EQ(throws->effect_objects().update_list(),
              (std::vector<std::uint32_t>{kFirst, kFirst + 2, kFirst + 1, kFirst + 3}));
    EXPECT_EQ(frame.stun_sound_requests, (std::vector<StunSoundRequest>{{1, 0x4F12D0, 0}}));
    ASSERT_EQ(frame.stunned_actions.size(), 1u);
    // Action 1 was reported when the stun began; 0 reports its end.
    EXPECT_EQ(frame.stunned_actions[0].action, 0);
    const auto damage = level.adapter->take_damage_results();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].first, 1u);
    // The damage is far above the actor's hit points, and they stop at 0 instead of going
    // negative.
    EXPECT_EQ(level.w.world.actor(1).health().hit_points, 0.0f);  // the lethal 10000
    // step_stun returns true only for the step that ends a stun, so a caller can step an unstunned
    // actor without a check of its own.
    EXPECT_FALSE(throws->step_stun(1, 1.0f));  // not stunned: nothing
}

// A stun that is not lethal still yields one damage result at its end, but the actor's hit points
// stay as they were.
TEST(ThrowStuns, AnOrdinaryStunEndsWithoutDamageToHitPoints) {
    RealLevel level;
    auto throws = level.make();
    const float before = level.w.world.actor(1).health().hit_points;
    throws->stun(1, false, false, 0.0f, 0.0f);
    EXPECT_TRUE(level.stun_messages.empty());  // no message asked for
    // With a duration of 0 the first step that takes any time is already past it: 0.01 > 0.
    EXPECT_TRUE(throws->step_stun(1, 0.01f));
    ASSERT_EQ(level.adapter->take_damage_results().size(), 1u);
    EXPECT_EQ(level.w.world.actor(1).health().hit_points, before);
}

// Covers each ground for refusal in turn: a stun that is running, an actor that is dying, and an
// actor number that does not exist. The first two return false, the last throws.
TEST(ThrowStuns, ShockToDeathOnlyOnALivingUnstunnedActor) {
    RealLevel level;
    auto throws = level.make();
    EXPECT_EQ(throws->stun_entry(0), (StunState{-1.0f, 0.0f, false}));
    EXPECT_TRUE(throws->shock_to_death(1));
    // shock_to_death supplies its own duration of 0.5 and a message value of 10000, so the step of
    // 0.6 below is enough to end it.
    EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 0.5f, true}));
    EXPECT_EQ(level.stun_messages, (std::vector<std::string>{"1 1 0.500000 10000.000000"}));
    EXPECT_FALSE(throws->shock_to_death(1));  // already stunned
    EXPECT_TRUE(throws->step_stun(1, 0.6f));
    EXPECT_EQ(level.w.world.actor(1).life_state(), 2);
    // The timer is back at -1 by now, so this refusal comes from the life state and not from a
    // running stun.
    EXPECT_FALSE(throws->shock_to_death(1));  // dying
    EXPECT_EQ(throws->stun_entry(1).timer, -1.0f);

    throws->stop_stun_sound(0);
    // No frame was taken earlier in this test, so the start and stop requests of actor 1 come
    // first; the request just made is the last one.
    EXPECT_EQ(throws->take_frame().stun_sound_requests.back(),
              (StunSoundRequest{0, 0x4F12D0, 0}));
    // Asking for the sound to stop leaves the stun entry of an actor who was never stunned
    // untouched.
    EXPECT_EQ(throws->stun_entry(0).timer, -1.0f);

    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Valid slots are 0 to 2 and valid actors 0 and 1. Slot 3 fails on an existing actor and slot
    // 0 on a missing one, so both bounds are tried.
    const Case cases[] = {
        {[&] { throws->shock_to_death(2); },
         "Combat throws: ShockToDeath 00185280: no stun of actor 2"},
        {[&] { throws->stop_stun_sound(2); }, "Combat throws: 0020eba0: no stun of actor 2"},
        {[&] { throws->release_effect_slot(0, 3); },
         "Combat throws: 00185d40: no effect slot 3 of actor 0"},
        {[&] { throws->release_effect_slot(2, 0); },
         "Combat throws: 00185d40: no effect slot 0 of actor 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);
}

TEST(ThrowStuns, ReleasingAnEmptyFlameSlotPutsTheBurningByteOut) {
    RealLevel level;
    auto throws = level.make();
    // The burning byte is set by hand and no flames are created, which gives a burning actor whose
    // slot 0 is empty.
    level.w.world.actor(0).set_burning(1);
    throws->release_effect_slot(0, 0);
    // Releasing slot 0 clears the byte and asks for the fire sound to stop even with no effect
    // object to release, so the log has no "off", "unregister" or "release".
    EXPECT_EQ(level.w.world.actor(0).health().no_ignition, 0);
    EXPECT_EQ(throws->take_frame().effect_calls,
              (std::vector<EffectCall>{{0, "stop_sound:G_TASER_BODY", 0, 0, 0, 0, 0}}));
    // The shock slot of a never-shocked actor: nothing at all.
    throws->release_effect_slot(0, 2);
    EXPECT_TRUE(throws->take_frame().effect_calls.empty());
}

TEST(ThrowStuns, AStunStartedAfterItsSparksWereReleasedLightsNewOnes) {
    RealLevel level;
    auto throws = level.make();
    throws->stun(1, false, false, 0.1f, 0.0f);
    throws->release_effect_slot(1, 2);  // the play session releases the actor
    // Key 0 marks an empty slot.
    EXPECT_EQ(throws->effect_slots(1).slots[2].key, 0u);
    EXPECT_TRUE(throws->step_stun(1, 0.2f));  // ends with the slot already empty
    throws->stun(1, false, false, 0.1f, 0.0f);
    // The new sparks get the next id. Ids of released objects are not handed out again, so an old
    // id cannot come to mean a new effect.
    EXPECT_EQ(throws->effect_slots(1).slots[2], (EffectSlotEntry{kFirst + 1, kFirst + 1}));
}

// Works on the store alone: which ids it gives, what a fire light's zone holds, when an object
// joins the update list, and what can still be asked of a released object.
TEST(EffectObjectStore, IdsLightsAndLookups) {
    EffectObjectStore store;
    std::vector<EffectCall> log;
    EXPECT_EQ(store.create_fire_effect(3, 0x100003, kFlamesDescriptor, 10, 0.4f, log), kFirst);
    EXPECT_EQ(store.create_fire_light(3, 0x100003, 77, 5.0f, 10.0f, log), kFirst + 1);
    const EffectObject& light = store.find(kFirst + 1);
    ASSERT_TRUE(light.fire_zone);
    // The light's reach of 5.0 fills three axes, and 10.0 is stored in whole tenths as 100.
    EXPECT_EQ(*light.fire_zone, (FireZone{0x100003, 77, 100, {}, {5, 5, 5, 0}, 1, 1, 0, 0}));
    // Only the light is listed: it joins the update list on creation, while a fire effect waits
    // for register_object.
    EXPECT_EQ(store.update_list(), (std::vector<std::uint32_t>{kFirst + 1}));
    EXPECT_EQ(store.find(kFirst).fire_effect->emitters.size(), 10u);
    // A new effect starts at 0.01, not at the 0.4 passed when it was created.
    EXPECT_EQ(store.find(kFirst).fire_effect->intensity, 0.01f);
    store.register_object(3, 0, log);  // logged only
    EXPECT_EQ(log.back(), (EffectCall{3, "register", 0, 0, 0, 0, 0}));
    store.release_object(3, kFirst, 5, log);
    EXPECT_EQ(store.object_key(kFirst), kFirst);  // a released object still has its key

    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // After its release kFirst can no longer be switched, though its key can still be read. The
    // last message prints the descriptor in decimal: 4839168 is 0x49D700.
    const Case cases[] = {
        {[&] { store.switch_object(3, kFirst, true, log); },
         "Combat throws: 00185d40 on an effect object that does not exist"},
        {[&] { store.find(5); }, "Combat throws: object 5 is not an effect object"},
        {[&] { store.object_key(5); },
         "Combat throws: 00185d40 reads +c of an object that is not an effect object"},
        {[&] { store.create_fire_effect(3, 0, kShockDescriptor, 14, 1.0f, log); },
         "Combat throws: more states than the descriptor's records"},
        {[&] { store.create_fire_effect(3, 0, 0x49D700, 1, 1.0f, log); },
         "Actor burning: descriptor 4839168 is not one of 0049d600 / 0049d730 / 0049d760"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);
    EXPECT_EQ(fire_descriptor_records(kSmokeDescriptor), 1u);
}

TEST(EffectObjectStore, AnIdUnregisteredTwiceLeavesTheUpdateListOnce) {
    EffectObjectStore store;
    std::vector<EffectCall> log;
    const std::uint32_t a = store.create_fire_effect(1, 0, kShockDescriptor, 1, 1.0f, log);
    const std::uint32_t b = store.create_fire_effect(1, 0, kShockDescriptor, 1, 1.0f, log);
    // Object a goes in twice on purpose: registering does not look for an id already listed.
    store.register_object(1, a, log);
    store.register_object(1, b, log);
    store.register_object(1, a, log);
    store.unregister_object(1, a, log);
    store.unregister_object(1, a, log);
    EXPECT_EQ(store.update_list(), (std::vector<std::uint32_t>{a, b, a}));  // until the update
    // Unregistering only notes the id as pending. This call carries the notes out, and here it
    // removes both entries of a, leaves b and empties the pending list.
    store.drop_unregistered();
    EXPECT_EQ(store.update_list(), (std::vector<std::uint32_t>{b}));
    EXPECT_TRUE(store.pending_unregistrations().empty());
}

// Pins down the rounding and the limits that the burning code's timers and zone values depend on.
TEST(BurningArithmetic, CheckedStepsTenthsAndFrameCountdowns) {
    EXPECT_EQ(zh_tenths(10.0f), 100);
    // Tenths are cut toward zero: 0.25 gives 2.5 and then 2, and -0.35 gives about -3.5 and then
    // -3.
    EXPECT_EQ(zh_tenths(0.25f), 2);
    EXPECT_EQ(zh_tenths(-0.35f), -3);
    // One second takes 15 off the count, so 30 leaves 15. The next line would reach -5 and stops
    // at 0, while a count that is already negative is returned unchanged.
    EXPECT_EQ(count_down_frames(30, 1.0f), 15);
    EXPECT_EQ(count_down_frames(10, 1.0f), 0);
    EXPECT_EQ(count_down_frames(0, 5.0f), 0);
    EXPECT_EQ(count_down_frames(-3, 1.0f), -3);
    // 0x1000000 is 2 to the 24th, up to which a float holds each integer exactly. One more cannot
    // be represented and is refused in the cases below.
    EXPECT_EQ(count_down_frames(0x1000000, 0.0f), 0x1000000);
    EXPECT_EQ(zh_float_to_int_checked(-2.9f), -2);
    const float subnormal = -std::numeric_limits<float>::denorm_min();
    // A subnormal result is flushed to zero but keeps its sign. The bits are compared because -0.0
    // == 0.0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(burning_checked(subnormal)), 0x80000000u);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // 2147483648 is 2 to the 31st, one past the largest 32-bit signed integer, so the conversion
    // is refused instead of wrapping.
    const Case cases[] = {
        {[] { burning_checked(std::numeric_limits<float>::infinity()); },
         "Actor burning: nonfinite arithmetic"},
        {[] { zh_float_to_int_checked(2147483648.0f); },
         "Actor burning: cvt.w.s outside the integer range"},
        {[] { count_down_frames(0x1000001, 0.0f); },
         "Actor burning: cvt.s.w of an integer that is not exactly representable"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);
}

}  // namespace throw_stuns_test

namespace throw_stuns_test {

// Authored zones and run-time fire lights live among the same effect objects, yet only the
// authored ones count as fire objects that can be looked up, enabled and switched.
TEST(FireObjects, AuthoredZonesAreRegisteredSwitchedAndToldFromRunTimeOnes) {
    RealLevel level;
    auto throws = level.make();
    const FireZone zone = make_fir_zone(0xE00000, {0, 0, 0, 1}, {4, 2, 2, 1}, 1.5f);
    // The full size {4, 2, 2} becomes the half extents {2, 1, 1}, and 1.5 is stored as 15 tenths.
    // The key is the last field.
    EXPECT_EQ(zone, (FireZone{0, -1, 15, {2, 1, 1, 0}, {2, 1, 1, 0}, 1, 0, 0, 0xE00000}));
    throws->register_fir_zone(zone);
    struct Case {
        std::uint32_t key;
        const char* message;
    };
    // 0xE00000 was accepted above, but 0xE00001, one higher, is already a key for the session's
    // own effect objects. A repeated key and the null key 0 are both refused as existing objects.
    const Case cases[] = {
        {0xE00001, "Combat throws: FIR: zone key 14680065 collides with the session's effect "
                   "object keys"},
        {0xE00000, "Combat throws: FIR: zone 14680064 is already an object of the world"},
        {0, "Combat throws: FIR: zone 0 is already an object of the world"},
    };
    for (const Case& c : cases) {
        FireZone other = zone;
        other.key = c.key;
        EXPECT_EQ(error_of([&] { throws->register_fir_zone(other); }), c.message);
    }
    EXPECT_TRUE(throws->is_fire_object(0xE00000));
    EXPECT_FALSE(throws->is_runtime_fire_zone(0xE00000));
    EXPECT_FALSE(throws->effect_objects().find_if(0xE00000)->on);  // authored switched off

    // An actor's fire light is a run-time zone and no fire object.
    throws->area_world().ignite_actor(0x100001, 0x100000);
    const std::uint32_t light = throws->effect_slots(1).fire_light;
    ASSERT_NE(light, 0u);
    EXPECT_TRUE(throws->is_runtime_fire_zone(light));
    EXPECT_FALSE(throws->is_fire_object(light));
    EXPECT_EQ(throws->fire_zone(light), nullptr);
    // The low 32 bits of this key are 0xE00000. It must not match, which it would if the 64-bit
    // key were cut to 32 bits before the lookup.
    EXPECT_FALSE(throws->is_fire_object(0x1'00E0'0000ull));

    // Both calls return false and do not throw when the key names a run-time light or nothing at
    // all.
    EXPECT_FALSE(throws->enable_fire_object(light, 0));
    EXPECT_FALSE(throws->set_fire_object_on(77, 1));
    EXPECT_TRUE(throws->enable_fire_object(0xE00000, 0));
    EXPECT_TRUE(throws->set_fire_object_on(0xE00000, 1));
    const FireZone* authored = throws->fire_zone(0xE00000);
    ASSERT_NE(authored, nullptr);
    // Enabling and switching on are separate: active went to 0 while on went to 1. The switch also
    // shows on the effect object, so zone and object have to agree.
    EXPECT_EQ(authored->active, 0);
    EXPECT_EQ(authored->on, 1);
    EXPECT_EQ(throws->effect_objects().find_if(0xE00000)->on, 1);
}

TEST(FireObjects, ANetworkShotLaunchesAThrownItem) {
    RealLevel level;
    auto throws = level.make();
    ShotRequest shot;
    shot.frame = {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0},
                  CombatPoint{0, 0, 1.5f, 1}};
    shot.weapon_id = test::kRealGrenade;
    const std::uint64_t key = throws->launch_item({0x100000, 100}, shot, {10, 0, 0, 1}, 0.3f);
    EXPECT_EQ(key, 0x900u);
    ASSERT_TRUE(throws->thrown_item(key));
    // No update has run, so the item is still exactly at the position in the shot's fourth row.
    EXPECT_EQ(throws->thrown_item(key)->position, (CombatPoint{0, 0, 1.5f, 1}));
}

}  // namespace throw_stuns_test

namespace throw_stuns_test {

// A shock received from another machine starts a stun like a local one, with its sound, but sends
// no message back. A second receipt goes into the running stun.
TEST(ThrowReceipts, AReceivedShockStunsWithoutEchoAndOnlyLengthensARunningStun) {
    RealLevel level;
    auto throws = level.make();
    throws->receive_shock(1, 0, 0.5f, 3);
    EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 0.5f, false}));
    EXPECT_TRUE(level.stun_messages.empty());  // nothing goes back to the network
    EXPECT_EQ(throws->take_frame().stun_sound_requests.size(), 1u);
    throws->receive_shock(1, 1, 2.0f, 3);
    // 2.0 replaces the shorter 0.5 and the lethal flag is taken over, with no new sound, effect or
    // action report.
    EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 2.0f, true}));
    const CombatThrowFrame frame = throws->take_frame();
    EXPECT_TRUE(frame.stun_sound_requests.empty());
    EXPECT_TRUE(frame.effect_calls.empty());
    EXPECT_TRUE(frame.stunned_actions.empty());
    EXPECT_EQ(error_of([&] { throws->receive_shock(2, 0, 1.0f, 0); }),
              "Combat throws: cNetShockMsg 00184f90: target actor outside the human world");
}

// Action 69 sets the first flash timer and 70 the second. The frame lists blindness only for a
// controlled actor.
TEST(ThrowReceipts, ReceivedSensoryActionsSetTheFlashTimers) {
    RealLevel level;
    auto throws = level.make();
    throws->receive_sensory_action(1, 69, 1.25f);
    throws->receive_sensory_action(1, 70, 0.5f);
    EXPECT_EQ(throws->actor_entry(1), (ActorFlashTimers{1.25f, 0.5f}));
    EXPECT_TRUE(throws->take_frame().blindness.empty());  // an NPC: not listed
    level.w.world.actor(0).set_controlled(1);
    throws->receive_sensory_action(0, 69, 2.0f);
    EXPECT_EQ(throws->take_frame().blindness,
              (std::vector<std::pair<std::uint64_t, float>>{{0, 2.0f}}));
    EXPECT_EQ(error_of([&] { throws->receive_sensory_action(0, 71, 1.0f); }),
              "Combat throws: unsupported received sensory action");
    // A nonfinite duration is refused, so it cannot become a timer that never runs out.
    EXPECT_EQ(error_of([&] {
                  throws->receive_sensory_action(0, 70, std::numeric_limits<float>::infinity());
              }),
              "Area effect: nonfinite arithmetic");
    EXPECT_THROW(throws->receive_sensory_action(5, 69, 1.0f), std::out_of_range);
}

}  // namespace throw_stuns_test
