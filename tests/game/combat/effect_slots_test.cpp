/*
 * Drives the actor effect slots, ignition and stun code through hosts whose callbacks write what
 * they receive into a list of strings. The tests compare whole lists, so the order of host calls
 * is checked along with their arguments. Effects, Ignition and Stun are separate recorders, one
 * for each group of tests, and a test clears its list between steps so that a later check sees
 * just the new calls. The failure cases swap or remove single callbacks and compare the error
 * text.
 */
#include "effect_slots.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace effect_slots_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kActor = 0x100003;

// Effect objects by key with the object ID each key names now; the host
// writes every call it gets into `calls`.
struct Effects {
    // Holds what object_key answers. Rewriting an entry makes a key name another object, which is
    // how the tests stage a destroyed effect.
    std::map<std::uint32_t, std::uint32_t> ids;
    // The first key is 0x40, which appears as 64 in the expected strings, the next one as 65.
    std::uint32_t next_key = 0x40;
    std::vector<std::string> calls;
    EffectSlotHost host;

    // The callbacks capture `this`, so an Effects must stay where it was built; a copy would carry
    // lambdas that still write to the first object.
    Effects() {
        // An unknown key answers 0. The count check keeps operator[] from adding an entry for a
        // key that was merely asked about.
        host.object_key = [this](std::uint32_t key) { return ids.count(key) ? ids[key] : 0u; };
        host.create_effect = [this](std::uint32_t definition, std::int32_t parameter, float v) {
            calls.push_back("create " + std::to_string(definition) + " " +
                            std::to_string(parameter) + " " + std::to_string(v));
            const std::uint32_t key = next_key++;
            // The ID is derived from the key, so key 64 gets ID 1064 and a slot can be compared as
            // the pair {64, 1064}.
            ids[key] = key + 1000;
            return key;
        };
        host.create_fire_light = [this](float a, float b) {
            calls.push_back("light " + std::to_string(a) + " " + std::to_string(b));
            // The light has the fixed key 0x99, printed as 153, and is not entered in `ids`, so
            // object_key answers 0 for it.
            return 0x99u;
        };
        host.attach_0040c9d0 = [this](std::uint32_t k) { calls.push_back("c9d0 " + std::to_string(k)); };
        host.virtual_5c = [this](std::uint32_t k) { calls.push_back("5c " + std::to_string(k)); };
        host.virtual_60 = [this](std::uint32_t k) { calls.push_back("60 " + std::to_string(k)); };
        host.release_0040c9a0 = [this](std::uint32_t k) { calls.push_back("c9a0 " + std::to_string(k)); };
        host.fade_003cb230 = [this](std::uint32_t k, float f) {
            calls.push_back("fade " + std::to_string(k) + " " + std::to_string(f));
        };
        host.stop_sound = [this](std::string_view s) { calls.push_back("stop " + std::string(s)); };
    }
};

TEST(EffectSlots, StartingALiveEffectDoesNothingAndADestroyedOneIsRemade) {
    Effects e;
    EffectSlots slots;
    // A new effect is created, then attached, then started through +5c; the slot keeps both the
    // key and the ID that the key had at that moment.
    apply_effect_slot(slots, kShockEffect, kActor, 1.0f, e.host);
    EXPECT_EQ(e.calls, (std::vector<std::string>{"create 4839264 13 1.000000", "c9d0 64", "5c 64"}));
    EXPECT_EQ(slots.slots[2], (EffectSlotEntry{64, 1064}));
    e.calls.clear();
    apply_effect_slot(slots, kShockEffect, kActor, 1.0f, e.host);
    EXPECT_TRUE(e.calls.empty());
    // The slot still holds ID 1064 while key 64 now answers 7. The mismatch marks the effect as
    // gone, so the next call creates key 65 instead of returning early.
    e.ids[64] = 7;  // the key now names another object
    apply_effect_slot(slots, kShockEffect, kActor, 1.0f, e.host);
    EXPECT_EQ(slots.slots[2], (EffectSlotEntry{65, 1065}));
}

TEST(EffectSlots, FireCarriesALightAndItsStopAlwaysStopsTheSound) {
    Effects e;
    EffectSlots slots;
    // Actor 0 asks for a stop. With an empty slot there is no effect or light to release, yet the
    // sound stop still goes out.
    apply_effect_slot(slots, kFireEffect, 0, 1.0f, e.host);  // nothing shown
    EXPECT_EQ(e.calls, (std::vector<std::string>{"stop G_TASER_BODY"}));
    e.calls.clear();
    // The strength 0.4 reaches create_effect, while the light gets 5 and 10. The light is made
    // after the effect but before the effect is attached.
    apply_effect_slot(slots, kFireEffect, kActor, 0.4f, e.host);
    EXPECT_EQ(e.calls, (std::vector<std::string>{"create 4838912 10 0.400000",
                                                 "light 5.000000 10.000000", "c9d0 64", "5c 64"}));
    // Set by hand so that the check for 0 below proves that the stop clears it.
    slots.fire_flag = 1;
    e.calls.clear();
    apply_effect_slot(slots, kFireEffect, 0, 1.0f, e.host);
    // The stop finishes with the effect (64) first, then the sound, then the light (153). The
    // light is released and faded even though object_key does not know its key.
    EXPECT_EQ(e.calls, (std::vector<std::string>{"60 64", "c9a0 64", "fade 64 0.100000",
                                                 "stop G_TASER_BODY", "c9a0 153",
                                                 "fade 153 0.100000"}));
    // An empty slot is key 0 with ID 0xFFFFFFFF, not two zeros.
    EXPECT_EQ(slots.slots[0], (EffectSlotEntry{0, 0xFFFFFFFFu}));
    EXPECT_EQ(slots.fire_light, 0u);
    EXPECT_EQ(slots.fire_flag, 0);
}

TEST(EffectSlots, Failures) {
    Effects e;
    EffectSlots slots;
    // Kinds index fixed tables, and 4 is the first value past their end.
    EXPECT_EQ(error_of([&] { apply_effect_slot(slots, 4, kActor, 1.0f, e.host); }),
              "Actor effect slots (00185d40): kind 4 is outside the tables 0048a2d8 / 0048a2e8");
    // Key 0 stands for no object, so it must be refused before the attach and start calls use it.
    e.host.create_effect = [](std::uint32_t, std::int32_t, float) { return 0u; };
    EXPECT_EQ(error_of([&] { apply_effect_slot(slots, 1, kActor, 1.0f, e.host); }),
              "Actor effect slots (00185d40): a null effect object (the original then calls "
              "through null)");
    Effects stale;
    stale.host.create_effect = [](std::uint32_t, std::int32_t, float) { return 9u; };
    std::uint32_t asked = 0;  // a new ID at every look: never current
    stale.host.object_key = [&asked](std::uint32_t) { return asked++; };
    EXPECT_EQ(error_of([&] { apply_effect_slot(slots, 1, kActor, 1.0f, stale.host); }),
              "Actor effect slots (00185d40): virtual +5c through a stale handle");
    Effects bare;
    // Creation still works here; the missing light callback alone makes the fire kind fail.
    bare.host.create_fire_light = nullptr;
    EXPECT_EQ(error_of([&] { apply_effect_slot(slots, 0, kActor, 1.0f, bare.host); }),
              "Actor effect slots (00185d40): the fire light (0036b180 + 002624a0) is not hosted");
}

// Records ignition calls. The actor handle is reduced to "on" or "off", since a null actor is what
// tells effect_slot to stop.
struct Ignition {
    std::vector<std::string> calls;
    bool network = true;
    IgnitionHost host;
    Ignition() {
        host.actor = kActor;
        host.effect_slot = [this](std::uint8_t kind, std::uint64_t actor, float p) {
            calls.push_back("slot " + std::to_string(kind) + (actor ? " on " : " off ") +
                            std::to_string(p));
        };
        host.fire_sound = [this](std::string_view s) { calls.push_back("sound " + std::string(s)); };
        host.fire_sound_stop = [this](std::string_view s) {
            calls.push_back("sound stop " + std::string(s));
        };
        // Takes the low byte as the key, so source 0x100007 gives 7, the number seen in the
        // replicate strings.
        host.source_key = [](std::uint64_t source) { return static_cast<std::int32_t>(source & 0xFF); };
        // Reads the member at call time, so a test can leave the network game after the host has
        // been built.
        host.network_game = [this] { return network; };
        host.replicate = [this](std::uint8_t burning, std::int32_t key) {
            calls.push_back("replicate " + std::to_string(burning) + " " + std::to_string(key));
        };
    }
};

TEST(ActorIgnition, IgnitesExtinguishesAndReplicates) {
    Ignition i;
    BurningState state;
    // Igniting starts slots 0 and 1 at 0.4, then the sound, and replicates last. The state keeps
    // the source, its key 7 and the two numbers 3 and 11.
    ignite_actor_state(state, true, 0x100007, 3, false, 11, i.host);
    EXPECT_EQ(i.calls, (std::vector<std::string>{"slot 0 on 0.400000", "slot 1 on 0.400000",
                                                 "sound G_TASER_BODY", "replicate 1 7"}));
    EXPECT_EQ(state, (BurningState{1, {0, 0}, 11, 0x100007, 7, 3}));
    i.calls.clear();
    // Source 0 would map to key 0, but 7 is sent: while the actor burns, the key stored at the
    // first ignition stays and no effect is started again.
    ignite_actor_state(state, true, 0, 0, false, 0, i.host);  // already burning
    EXPECT_EQ(i.calls, (std::vector<std::string>{"replicate 1 7"}));
    i.calls.clear();
    ignite_actor_state(state, true, 0, 0, true, 0, i.host);  // from the network: no echo
    EXPECT_TRUE(i.calls.empty());

    BurningState immune;
    // One of the two immunity entries is enough to turn the request to ignite into a full
    // extinguish, replicated as 0 with key -1.
    immune.immune[1] = 1;
    i.calls.clear();
    ignite_actor_state(immune, true, 0x100007, 3, false, 11, i.host);
    EXPECT_EQ(i.calls, (std::vector<std::string>{"slot 0 off 1.000000", "slot 1 off 1.000000",
                                                 "sound stop G_TASER_BODY", "replicate 0 -1"}));
    EXPECT_EQ(immune.burning, 0);
    // The replication callback is needed just in a network game: the same call fails here and
    // passes once `network` is false. The last call has no check of its own, because an exception
    // would fail the test.
    i.host.replicate = nullptr;
    EXPECT_EQ(error_of([&] { ignite_actor_state(immune, false, 0, 0, false, 0, i.host); }),
              "Actor ignition (00186360): the replication 004e0180 (003c9420) is not hosted");
    i.network = false;
    ignite_actor_state(immune, false, 0, 0, false, 0, i.host);
}

struct Stun {
    std::vector<std::string> calls;
    StunState state;
    StunHost host;
    Stun() {
        host.actor = kActor;
        host.stun_message = [this](std::uint64_t lethal, float d, float s) {
            calls.push_back("message " + std::to_string(lethal) + " " + std::to_string(d) + " " +
                            std::to_string(s));
        };
        // The strength is left unnamed and out of the string, so these tests do not check what
        // value the shock effect gets.
        host.shock_effect = [this](std::uint8_t kind, std::uint64_t actor, float) {
            calls.push_back("shock " + std::to_string(kind) + (actor ? " on" : " off"));
        };
        host.stun_sound = [this](std::uint32_t s) { calls.push_back("sound " + std::to_string(s)); };
        host.stun_action = [this](std::int32_t a, std::int32_t b, std::int32_t c) {
            // The three numbers are joined without spaces: "action 721" is 7, 2, 1 at the start
            // and "action 720" is 7, 2, 0 at the end.
            calls.push_back("action " + std::to_string(a) + std::to_string(b) + std::to_string(c));
        };
        host.stun_sound_stop = [this](std::uint32_t s) {
            calls.push_back("sound stop " + std::to_string(s));
        };
        host.stun_damage = [this](std::int32_t kind, float amount) {
            calls.push_back("damage " + std::to_string(kind) + " " + std::to_string(amount));
        };
    }
};

TEST(ActorStun, AStunRunsItsTimeAndALaterOneOnlyExtendsIt) {
    Stun s;
    stun_actor(s.state, 0, true, 2.0f, 0.5f, s.host);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"message 0 2.000000 0.500000", "shock 2 on",
                                                 "sound 5182160", "action 721"}));
    EXPECT_EQ(s.state, (StunState{0.0f, 2.0f, false}));
    s.calls.clear();
    // An actor who is already stunned gets no new message, effect, sound or action. The longer
    // time of 2 stays, but the lethal mark is taken over.
    stun_actor(s.state, 1, true, 1.0f, 0.5f, s.host);  // shorter, but lethal
    EXPECT_TRUE(s.calls.empty());
    EXPECT_EQ(s.state, (StunState{0.0f, 2.0f, true}));
    // The longer time replaces 2 with 3, and a later non-lethal stun does not clear the lethal
    // mark.
    stun_actor(s.state, 0, false, 3.0f, 0.0f, s.host);
    EXPECT_EQ(s.state, (StunState{0.0f, 3.0f, true}));
    // Six steps of 0.5 bring the elapsed time to exactly 3.0, which does not yet end the stun; the
    // seventh passes the limit. Halves add up without rounding, so the count is exact.
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(step_stun(s.state, 0.5f, s.host)) << k;
    EXPECT_TRUE(step_stun(s.state, 0.5f, s.host));
    // The effect, action and sound are ended before the damage is dealt. A lethal stun ends with
    // kind 4 and 10000, a plain one with kind 7 and 0, as the next test shows.
    EXPECT_EQ(s.calls, (std::vector<std::string>{"shock 2 off", "action 720",
                                                 "sound stop 5182160", "damage 4 10000.000000"}));
    EXPECT_FALSE(step_stun(s.state, 0.5f, s.host));  // no longer stunned
}

TEST(ActorStun, AZeroStunEndsOnTheFirstPositiveStep) {
    Stun s;
    stun_actor(s.state, 0, false, 0.0f, 0.0f, s.host);
    EXPECT_FALSE(step_stun(s.state, 0.0f, s.host));  // 0 >= 0
    EXPECT_TRUE(step_stun(s.state, 0.01f, s.host));
    EXPECT_EQ(s.calls.back(), "damage 7 0.000000");
    Stun bare;
    bare.host.stun_sound = nullptr;
    EXPECT_EQ(error_of([&] { stun_actor(bare.state, 0, false, 1.0f, 0.0f, bare.host); }),
              "actor stun: the stun sound 0020f990 is not hosted");
}

}  // namespace effect_slots_test
