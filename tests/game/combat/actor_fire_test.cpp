/*
 * Checks how an actor's fire request turns into a shot, a throw, a melee swing or a refusal. Small
 * builders make a one-record weapon database, an inventory with one weapon in hand and an actor
 * state that may fire, and each case then changes what it wants to test. The calls go through a
 * host whose callbacks count bullets, throws and swings, so a case can compare the result code
 * with the queued events and with what the host was asked to do. Later tests cover the dry-fire
 * sounds, the table of hand states, the wait for raised hands and the aim angles worked out from a
 * world point.
 */
#include "actor_fire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "error_text.h"

namespace actor_fire_test {

using namespace tovik;

// Power, far range and fire sound are the same in each database built here, so cases differ only
// in the two arguments. The hold class picks the gun, throw or melee path, and the item kind picks
// the dry-fire sound.
WeaponDatabase gun_database(std::uint8_t hold_class, std::uint8_t item_kind = 0) {
    WeaponDatabase database;
    database.records.resize(1);
    WeaponRecord& r = database.records[0];
    set_weapon_record_u8(r, weapon_field::kHoldClass, hold_class);
    set_weapon_record_u8(r, weapon_field::kItemKind, item_kind);
    set_weapon_record_u32(r, weapon_field::kPower, 100);
    set_weapon_record_u32(r, weapon_field::kRangeFar, 500);
    set_weapon_record_u8(r, weapon_field::kFireSound, 'G');
    return database;
}

// The filled slot and active_slot must stay the same index, or the actor would no longer hold this
// weapon. Grenade cases keep their count in reserve with loaded at 0: armed(0, 2) can throw and
// armed(0, 0) cannot.
WeaponInventory armed(std::int32_t loaded, std::int32_t reserve) {
    WeaponInventory inventory;
    inventory.slots[2] = {1, 0, loaded, reserve};
    inventory.active_slot = 2;
    return inventory;
}

// Stands in for the game around the fire code and counts what it is asked to do. The callbacks
// capture this, so a Host has to be used where it was built; a copy would go on counting into the
// original.
struct Host {
    int throws = 0, melees = 0, bullets = 0;
    WeaponDischargeHost host;
    Host() {
        // A constant instead of a real generator keeps each shot the same from run to run.
        host.random = [] { return 0x40000000u; };
        host.shot_frame = [](bool, bool) {
            return CombatMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        };
        // Counting up before returning makes the first bullet's handle 1, so a fired shot does not
        // hand back zero.
        host.add_bullet = [this](const ShotRequest&) { return std::uint64_t(++bullets); };
        host.effect_id = [](std::int32_t) { return 1; };
        host.effect_service = [] { return false; };
        host.throw_motion = [this](std::int32_t) { ++throws; };
        host.melee_attack = [this] { ++melees; };
    }
};

// The baseline that passes the fire checks: both hands are in state 2, which the secondary table
// allows, and the unlock is set. Cases copy it and spoil one field, so a refusal can be pinned on
// that field.
ActorFireState ready() {
    ActorFireState state;
    state.secondary = std::array<std::uint8_t, 2>{2, 2};
    state.agent_unlock_0 = 1;
    return state;
}

// The result codes used here are 0 for no attack, 2 for a gun shot, 3 for a throw and 4 for a
// melee attack. The kinds list holds the queued event kinds in order, so a reordered queue fails
// as well as a missing event.
TEST(ActorFire, ResultTable) {
    struct Case {
        const char* name;
        WeaponDatabase database;
        WeaponInventory inventory;
        ActorFireState state;
        std::int32_t result;
        std::vector<std::int32_t> kinds;
    };
    ActorFireState no_unlock = ready();
    no_unlock.agent_unlock_0 = 0;
    ActorFireState dead = ready();
    dead.life_state = 3;
    // This bit of the first status word refuses the attack with no exception tested, unlike the
    // crouch bit below.
    ActorFireState blocked = ready();
    blocked.status_word_1 = 0x10;
    ActorFireState crouch_blocked = ready();
    crouch_blocked.status_word_1 = 4;
    // Copied from the blocked state so that the two differ only in status_word_3. Bit 4 in word 1
    // refuses the attack, and bit 8 in word 3 lifts that refusal: the results are 0 and then 4.
    ActorFireState crouch_free = crouch_blocked;
    crouch_free.status_word_3 = 8;
    ActorFireState melee_blocked = ready();
    melee_blocked.melee_blocked = 1;
    ActorFireState throw_blocked = ready();
    throw_blocked.throw_blocked = 1;
    // A gun needs known hand states. Without the pair the answer is a quiet 0, not an error.
    ActorFireState no_pair = ready();
    no_pair.secondary.reset();
    WeaponInventory unarmed;
    // Rows worth tracing: an empty clip with 10 in reserve queues event 11 and still returns 0, so
    // the reload and the shot do not happen in one call. The knife attacks with both ammunition
    // counts at 0, since melee does not spend them. Hold class 2 returns 0 with no events even
    // though 5 rounds are loaded.
    std::vector<Case> cases = {
        {"unarmed, no unlock", gun_database(0), unarmed, no_unlock, 0, {}},
        {"unarmed", gun_database(0), unarmed, ready(), 4, {}},
        {"unarmed, blocked", gun_database(0), unarmed, blocked, 0, {}},
        {"unarmed, crouch rule", gun_database(0), unarmed, crouch_blocked, 0, {}},
        {"unarmed, crouch rule lifted", gun_database(0), unarmed, crouch_free, 4, {}},
        {"dead", gun_database(0), armed(5, 0), dead, 0, {}},
        {"gun fires", gun_database(0), armed(5, 0), ready(), 2, {0, 1, 5, 6, 8, 9, 13}},
        {"gun without the secondary pair", gun_database(0), armed(5, 0), no_pair, 0, {}},
        {"empty clip with reserve: reload, then not ready",
         gun_database(0),
         armed(0, 10),
         ready(),
         0,
         {11}},
        {"knife", gun_database(3), armed(0, 0), ready(), 4, {}},
        {"knife, melee blocked", gun_database(4), armed(0, 0), melee_blocked, 0, {}},
        {"grenade", gun_database(1), armed(0, 2), ready(), 3, {}},
        {"grenade, none left", gun_database(1), armed(0, 0), ready(), 0, {}},
        {"grenade, throw blocked", gun_database(7), armed(0, 2), throw_blocked, 0, {}},
        {"hold class 2", gun_database(2), armed(5, 5), ready(), 0, {}},
        {"hold class 240 is a gun that cannot fire",
         gun_database(0xF0),
         armed(5, 5),
         ready(),
         0,
         {}},
    };
    for (Case& c : cases) {
        // A fresh host for each case starts the counters at zero, which the exact counts below
        // depend on.
        Host h;
        std::vector<WeaponEvent> events;
        EXPECT_EQ(actor_fire(c.inventory, c.database, {}, c.state, h.host, events), c.result)
            << c.name;
        std::vector<std::int32_t> kinds;
        for (const WeaponEvent& e : events) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        // Ties the code to what really happened: result 4 goes with exactly one swing and result 3
        // with exactly one throw, while the other results must leave both callbacks untouched.
        EXPECT_EQ(h.melees, c.result == 4 ? 1 : 0) << c.name;
        EXPECT_EQ(h.throws, c.result == 3 ? 1 : 0) << c.name;
    }
    // The hold class byte is read as signed: 0xF0 is 240, and 240 - 256 = -16. A change to an
    // unsigned read would break this line.
    EXPECT_EQ(current_hold_class(armed(1, 0), gun_database(0xF0)), -16);
    // An inventory with nothing in hand gives class 11 and does not take the class 0 stored in the
    // database. This keeps bare hands apart from a class 0 gun.
    EXPECT_EQ(current_hold_class(WeaponInventory{}, gun_database(0)), 11);
}

// The return value tells whether a reload can follow, not whether a sound was queued: with no
// reserve it is false both with and without the dry-fire event.
TEST(ActorFire, DryFireSounds) {
    struct Case {
        std::uint8_t item_kind;
        std::uint8_t player, controlled;
        std::int32_t sound;  // 0: no event
    };
    // Item kinds 2 and 4 have sounds of their own, while 0 and 9 both end up with the handgun
    // sound. The last two rows clear one flag each, which shows that player and controlled must
    // both be set for a sound.
    for (const Case& c : std::vector<Case>{{2, 1, 1, kRifleDryFire},
                                           {4, 1, 1, kShotgunDryFire},
                                           {0, 1, 1, kHandgunDryFire},
                                           {9, 1, 1, kHandgunDryFire},
                                           {2, 0, 1, 0},
                                           {2, 1, 0, 0}}) {
        std::vector<WeaponEvent> events;
        EXPECT_FALSE(queue_empty_weapon_events(armed(0, 0), gun_database(0, c.item_kind), c.player,
                                               c.controlled, events));
        if (c.sound == 0) {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].kind, 14);
            EXPECT_EQ(events[0].value, c.sound);
        }
    }
    std::vector<WeaponEvent> events;
    // Both flags are 0 and the answer is still true, so a reload from reserve does not depend on
    // who controls the actor, as the sound does. The vector is shared with the two calls below,
    // and the three together may queue one event.
    EXPECT_TRUE(queue_empty_weapon_events(armed(0, 3), gun_database(0), 0, 0, events));
    EXPECT_FALSE(queue_empty_weapon_events(armed(1, 0), gun_database(0), 1, 1, events));
    EXPECT_FALSE(queue_empty_weapon_events(armed(0, 0), gun_database(8), 1, 1, events));
    EXPECT_EQ(events.size(), 1u);
}

TEST(ActorFire, SecondaryTableAndErrors) {
    // The hand states in which a gun may fire. The loop checks the gaps too, so adding or dropping
    // an entry in the table shows up here.
    const std::vector<std::uint8_t> allowed = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 16, 23};
    for (std::uint8_t s = 0; s < 25; ++s)
        EXPECT_EQ(secondary_state_entry(s),
                  std::find(allowed.begin(), allowed.end(), s) != allowed.end())
            << int(s);
    // States 0 to 24 have an entry. 25 is the first value past the end and raises an error instead
    // of reading as not allowed.
    EXPECT_EQ(test::error_of([] { secondary_state_entry(25); }),
              "Actor fire: secondary state outside the 0049f790 table");
    // The first hand stays at the allowed state 2 and only the second gets a refused one, so a
    // check of the first hand alone would wrongly return 2 here.
    for (std::uint8_t s : {0, 1, 7, 13, 14, 15, 17, 22, 24}) {
        Host h;
        ActorFireState state = ready();
        (*state.secondary)[1] = s;
        WeaponInventory inv = armed(5, 0);
        std::vector<WeaponEvent> events;
        EXPECT_EQ(actor_fire(inv, gun_database(0), {}, state, h.host, events), 0) << int(s);
    }
    Host h;
    // A state outside the table is an error even through actor_fire, unlike a listed state that
    // merely refuses and returns 0.
    ActorFireState bad = ready();
    (*bad.secondary)[0] = 25;
    WeaponInventory inv = armed(5, 0);
    std::vector<WeaponEvent> events;
    EXPECT_EQ(test::error_of([&] { actor_fire(inv, gun_database(0), {}, bad, h.host, events); }),
              "Actor fire: secondary state outside the 0049f790 table");
    WeaponInventory off = armed(5, 0);
    off.active_slot = 8;
    EXPECT_EQ(
        test::error_of([&] { actor_fire(off, gun_database(0), {}, ready(), h.host, events); }),
        "Actor fire: current slot outside the slot array");
    struct Case {
        std::uint8_t hold_class;
        bool unarmed;
        const char* message;
    };
    // Each attack that needs a host callback names the missing one. The armed cases carry a
    // reserve of 2 so that the throws get as far as the callback; with none left a grenade simply
    // returns 0, as the result table shows.
    for (const Case& c : std::vector<Case>{
             {1, false, "Actor fire: the throw motion (00197560) is not hosted"},
             {7, false, "Actor fire: the hold-class-7 path (00197140) is not hosted"},
             {10, false, "Actor fire: the melee attack (001414d0 / 00196480) is not hosted"},
             {0, true, "Actor fire: the melee attack (001414d0 / 00196480) is not hosted"}}) {
        Host bare;
        bare.host.throw_motion = nullptr;
        bare.host.melee_attack = nullptr;
        WeaponInventory i = c.unarmed ? WeaponInventory{} : armed(0, 2);
        EXPECT_EQ(test::error_of([&] {
                      actor_fire(i, gun_database(c.hold_class), {}, ready(), bare.host, events);
                  }),
                  c.message)
            << int(c.hold_class);
    }
}

// A gun's shot waits only while its hands come up: once both secondary
// states are aim entries the same actor fires; a dead actor, a knife, a
// grenade, bare hands and an actor whose hands are not known never wait.
TEST(ActorFire, AShotWaitsForTheHandsOnlyWhereTheHandsAloneRefuseIt) {
    struct Case {
        const char* name;
        std::uint8_t hold_class;
        bool unarmed;
        std::optional<std::array<std::uint8_t, 2>> hands;
        std::uint8_t life_state;
        bool waits;
    };
    using Hands = std::array<std::uint8_t, 2>;
    // One unready hand is enough to wait, as {2, 7} and {13, 3} show from either side. Waiting
    // must mean that the hands are the sole obstacle, so a life state of 2 or 3 gives false even
    // with the hands down.
    const Case cases[] = {
        {"pistols coming up", 0, false, Hands{1, 2}, 0, true},
        {"pistols on their way from the raise", 0, false, Hands{2, 7}, 0, true},
        {"pistols down", 0, false, Hands{0, 0}, 0, true},
        {"pistols up", 0, false, Hands{2, 2}, 0, false},
        {"hold class 8 coming up", 8, false, Hands{13, 3}, 0, true},
        {"dead with its pistols down", 0, false, Hands{1, 1}, 3, false},
        {"dying", 0, false, Hands{1, 1}, 2, false},
        {"hands not known", 0, false, std::nullopt, 0, false},
        {"knife", 3, false, Hands{1, 1}, 0, false},
        {"grenade", 1, false, Hands{1, 1}, 0, false},
        {"hold class 7", 7, false, Hands{1, 1}, 0, false},
        {"bare hands", 0, true, Hands{1, 1}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActorFireState state = ready();
        state.secondary = c.hands;
        state.life_state = c.life_state;
        WeaponInventory inventory = c.unarmed ? WeaponInventory{} : armed(5, 2);
        const WeaponDatabase database = gun_database(c.hold_class);
        EXPECT_EQ(fire_waits_for_hands(inventory, database, state), c.waits);
        // The second half applies to waiting class 0 guns. Class 8 is checked for the wait alone.
        if (!c.waits || c.hold_class != 0) continue;
        // Refused now, and fired by the same actor once its hands are up.
        Host h;
        std::vector<WeaponEvent> events;
        // The refused call must leave the inventory able to shoot, because the same one is used
        // again below once the hands are up.
        EXPECT_EQ(actor_fire(inventory, database, {}, state, h.host, events), 0);
        state.secondary = Hands{2, 2};
        EXPECT_FALSE(fire_waits_for_hands(inventory, database, state));
        EXPECT_EQ(actor_fire(inventory, database, {}, state, h.host, events), 2);
    }
}

TEST(ActorFireRequest, PointSeenFromTheActor) {
    // An actor at (1, 1, 0) turned a quarter toward -x: its forward (+y) axis
    // points along world -x.
    const std::array<std::array<float, 4>, 3> rows{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}};
    // The actor's position is taken off the point first, and the rest is measured along the
    // actor's own axes.
    const std::array<float, 4> at{1, 1, 0, 1};
    struct Case {
        std::array<float, 4> point;
        float yaw;
        float pitch;
        float distance;
    };
    // The second point is (0, -3, 0) from the actor. Along its forward axis (-1, 0, 0) that is 0
    // and along its side axis (0, 1, 0) it is -3, which gives a yaw of +pi/2, so left is positive.
    // The third is (-3, 0, 3): 3 ahead and 3 up make a pitch of pi/4, and the expected distance is
    // 3, not the slant length of about 4.24.
    for (const Case& c : {Case{{-3, 1, 0, 1}, 0.0f, 0.0f, 4},           // straight ahead
                          Case{{1, -2, 0, 1}, 1.5707964f, 0.0f, 3},     // to the actor's left (-x)
                          Case{{-2, 1, 3, 1}, 0.0f, 0.7853982f, 3}}) {  // ahead and up
        const ActorFireAim aim = actor_fire_request(rows, at, c.point);
        EXPECT_NEAR(aim.yaw, c.yaw, 1e-6f);
        EXPECT_NEAR(aim.pitch, c.pitch, 1e-6f);
        EXPECT_FLOAT_EQ(aim.distance, c.distance);
        EXPECT_EQ(aim.unused_a, 0.0f);
    }
}

}  // namespace actor_fire_test
