/*
 * Fires weapons through discharge_weapon and checks what a shot leaves behind: the ordered events,
 * the bullets or launches handed to the host, and the changes to the inventory. Weapon builds the
 * record, holding builds the inventory, and Recording answers the host callbacks with fixed or
 * queued values while logging requests. Events come in a fixed order, so the tests compare whole
 * lists of kinds or index into one. A shot can leave a cooldown in the inventory, which has to be
 * cleared before the same inventory can fire again. The last three tests turn shot frames
 * directly, without firing.
 */
#include "weapon_discharge.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "error_text.h"

namespace weapon_discharge_test {

using namespace tovik;

constexpr std::uint64_t kTarget = 0x100004;

// A database of one weapon (id 0) built field by field.
struct Weapon {
    WeaponDatabase database;
    WeaponRecord& r() { return database.records[0]; }
    Weapon() {
        database.records.resize(1);
        set_weapon_record_u32(r(), weapon_field::kPower, 300);
        set_weapon_record_u32(r(), weapon_field::kRangeFar, 1000);
        // A rate of 4 gives a cooldown of 1 / 4 = 0.25 after a shot.
        set_weapon_record_u32(r(), weapon_field::kRate, std::bit_cast<std::uint32_t>(4.0f));
        set_weapon_record_u32(r(), weapon_field::kNoiseRadius, std::bit_cast<std::uint32_t>(25.0f));
        set_weapon_record_u8(r(), weapon_field::kKick, 25);
        name("G_PISTOL");
    }
    // Writes all 16 bytes: a shorter text is padded with zeros so that nothing of an earlier name
    // remains, and a longer one is cut at 16.
    void name(const std::string& text) {
        for (std::size_t i = 0; i < 16; ++i)
            set_weapon_record_u8(r(), weapon_field::kFireSound + i,
                                 i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    void u8(std::uint64_t at, std::uint8_t v) { set_weapon_record_u8(r(), at, v); }
    void i32(std::uint64_t at, std::int32_t v) {
        set_weapon_record_u32(r(), at, static_cast<std::uint32_t>(v));
    }
    void f32(std::uint64_t at, float v) {
        set_weapon_record_u32(r(), at, std::bit_cast<std::uint32_t>(v));
    }
};

// One weapon in slot 2, which fires as hand 0: its cooldown, burst and spin-up are found at index
// 0.
WeaponInventory holding(std::int32_t loaded, std::int32_t reserve) {
    WeaponInventory inventory;
    inventory.slots[2] = {1, 0, loaded, reserve};
    inventory.active_slot = 2;
    return inventory;
}

// Row 3 holds the position. Row 1 is the flight direction, here +y, with row 0 to its right and
// row 2 up.
CombatMatrix identity_at(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// A host that answers everything and records what it was asked.
struct Recording {
    std::deque<std::uint32_t> draws;
    int draws_taken = 0;
    bool roll = true;
    std::uint8_t stance = 0;
    std::uint64_t next_handle = 1;
    std::vector<ShotRequest> bullets;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links;
    std::vector<bool> ejected;
    std::vector<CombatPoint> launched;
    WeaponDischargeHost host;

    // The callbacks capture this, so a Recording must stay where it was built; the host of a copy
    // would still write to the original. Tests replace or clear single callbacks after
    // construction.
    Recording() {
        host.random = [this] {
            ++draws_taken;
            const std::uint32_t v = draws.empty() ? 0 : draws.front();
            if (!draws.empty()) draws.pop_front();
            return v;
        };
        // The hands differ in x, 1 for the first and 2 for the second, so a bullet's position
        // shows which frame it was given.
        host.shot_frame = [](bool second, bool) { return identity_at(second ? 2.0f : 1.0f, 0, 1); };
        host.hit_roll = [this] { return roll; };
        host.target_stance = [this] { return stance; };
        host.add_bullet = [this](const ShotRequest& shot) {
            bullets.push_back(shot);
            // Handles count from 1, because 0 is the answer of a full pool.
            return next_handle++;
        };
        host.link_pellets = [this](std::uint64_t a, std::uint64_t b) { links.push_back({a, b}); };
        host.effect_id = [](std::int32_t number) { return 100 + number; };
        host.effect_service = [] { return true; };
        host.attached_model_flag = [](std::int32_t) { return true; };
        host.shell_eject = [this](bool second) { ejected.push_back(second); };
        host.launch_target_point = [] { return CombatPoint{5, 6, 7, 1}; };
        host.launch_projectile = [this](const ShotRequest&, const CombatPoint& p, float) {
            launched.push_back(p);
        };
        host.shooter = 0x100001;
        host.shooter_id = 77;
    }
};

std::vector<std::int32_t> kinds(const std::vector<WeaponEvent>& events) {
    std::vector<std::int32_t> out;
    for (const WeaponEvent& e : events) out.push_back(e.kind);
    return out;
}

TEST(WeaponDischarge, SingleShotEventsCooldownAndAmmunition) {
    Weapon w;
    Recording rec;
    // Divided by 2^31 these draws are 0.5 and 0.25. The first gives the tilt a toward row 2, 0.5 x
    // 0.04 - 0.02 = 0, and the second the tilt c toward row 0. The flight's x is -sin(c), so a
    // negative c leans it to the right.
    rec.draws = {0x40000000, 0x20000000};
    WeaponInventory inv = holding(5, 10);
    std::vector<WeaponEvent> events;
    ASSERT_TRUE(discharge_weapon(inv, w.database, {}, rec.host, events));
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{0, 1, 4, 5, 6, 8, 9, 13}));
    EXPECT_EQ(events[0].sound_name, "G_PISTOL");
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[2].value2, 106);         // effect number 6
    EXPECT_FLOAT_EQ(events[3].amount, 0.5f);  // kick 25 / 50
    EXPECT_EQ(events[3].amount2, 4.0f);
    EXPECT_EQ(events[6].value, 77);
    EXPECT_EQ(events[6].amount2, 25.0f);
    EXPECT_EQ(inv.cooldown[0], 0.25f);
    EXPECT_EQ(inv.slots[2].loaded, 4);
    EXPECT_EQ(inv.since_shot[0], 0.0f);
    ASSERT_EQ(rec.bullets.size(), 1u);
    EXPECT_EQ(rec.bullets[0].speed, 300.0f);
    EXPECT_EQ(rec.bullets[0].range, 1000.0f);
    EXPECT_EQ(rec.bullets[0].target_node, -1);
    EXPECT_EQ(rec.ejected, std::vector<bool>{false});
    // No target: the narrow spread, c = 0.25 x 0.04 - 0.02 = -0.01 toward row 0.
    EXPECT_NEAR(rec.bullets[0].frame[1][0], std::sin(0.01), 1e-7);

    // A rate of 0 leaves no cooldown.
    Weapon still;
    still.f32(weapon_field::kRate, 0);
    WeaponInventory inv2 = holding(5, 10);
    events.clear();
    // A plain 1 / rate would be infinite here and would never run down.
    ASSERT_TRUE(discharge_weapon(inv2, still.database, {}, rec.host, events));
    EXPECT_EQ(inv2.cooldown[0], 0.0f);
    // The cooldown keeps the next shot back.
    EXPECT_FALSE(discharge_weapon(inv, w.database, {}, rec.host, events));
}

TEST(WeaponDischarge, HitRollSpreadAndStance) {
    struct Case {
        const char* name;
        std::int32_t power;
        bool roll;
        std::uint8_t player;
        std::uint8_t stance;
        std::vector<std::int32_t> kinds;
        double tilt;  // the spread's c toward row 0, from draws 0.5 and 0.25
        std::int32_t node;
    };
    // The wide spread runs over 0.12 instead of 0.04: 0.25 x 0.12 - 0.06 = -0.03. Kind 2 marks the
    // hit roll and kind 3 the stance question, which follows only a hit by a shooter that is not a
    // player. At power 199 no roll is made, so the host's answer of true does not help and the
    // spread stays wide.
    const std::vector<Case> cases = {
        {"weak weapon: no roll, wide miss", 199, true, 0, 0, {0, 1, 4, 5, 6, 8, 9, 13}, -0.03, 3},
        {"miss: wide", 300, false, 0, 0, {0, 1, 4, 2, 5, 6, 8, 9, 13}, -0.03, 3},
        {"hit: stance asked", 300, true, 0, 1, {0, 1, 4, 2, 3, 5, 6, 8, 9, 13}, -0.01, 3},
        {"hit: rolling target drops the node",
         300,
         true,
         0,
         2,
         {0, 1, 4, 2, 3, 5, 6, 8, 9, 13},
         -0.01,
         -1},
        {"hit by a player: no stance", 300, true, 1, 2, {0, 1, 4, 2, 5, 6, 8, 9, 13}, -0.01, 3},
    };
    for (const Case& c : cases) {
        Weapon w;
        w.i32(weapon_field::kPower, c.power);
        Recording rec;
        rec.draws = {0x40000000, 0x20000000};
        rec.roll = c.roll;
        rec.stance = c.stance;
        rec.host.player = c.player;
        WeaponInventory inv = holding(5, 10);
        std::vector<WeaponEvent> events;
        WeaponDischargeInput in;
        in.target = kTarget;
        in.target_node = 3;
        ASSERT_TRUE(discharge_weapon(inv, w.database, in, rec.host, events)) << c.name;
        EXPECT_EQ(kinds(events), c.kinds) << c.name;
        ASSERT_EQ(rec.bullets.size(), 1u);
        EXPECT_NEAR(rec.bullets[0].frame[1][0], -std::sin(c.tilt), 1e-6) << c.name;
        EXPECT_NEAR(rec.bullets[0].frame[1][2], 0.0, 1e-6) << c.name;  // a = 0
        EXPECT_EQ(rec.bullets[0].target_node, c.node) << c.name;
        // A weapon below 200 power sends its bullet without a target, although the target node is
        // still passed on.
        EXPECT_EQ(rec.bullets[0].target, c.power >= 200 ? kTarget : 0u) << c.name;
        // The roll and the stance come from their own callbacks, not from random, so the two draws
        // are the spread's alone.
        EXPECT_EQ(rec.draws_taken, 2) << c.name;
    }
    // Through the aim view: no roll, no spread, no draw, effect id 0.
    Weapon w;
    Recording rec;
    WeaponInventory inv = holding(5, 10);
    std::vector<WeaponEvent> events;
    WeaponDischargeInput in;
    in.target = kTarget;
    in.aim_view = 1;
    ASSERT_TRUE(discharge_weapon(inv, w.database, in, rec.host, events));
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{0, 1, 4, 5, 6, 8, 9, 13}));
    EXPECT_EQ(events[2].value2, 0);
    EXPECT_EQ(rec.draws_taken, 0);
    // The frame arrives exactly as the host gave it for the first hand.
    EXPECT_EQ(rec.bullets[0].frame, identity_at(1, 0, 1));
    EXPECT_EQ(events.back().flag, 1);
}

TEST(WeaponDischarge, LoopingSoundSpinsUpFirst) {
    Weapon w;
    w.u8(weapon_field::kLoopingSound, 1);
    Recording rec;
    WeaponInventory inv = holding(5, 10);
    std::vector<WeaponEvent> events;
    // The first call only starts the sound and a spin-up of 0.5: it returns false, uses no round
    // and adds no bullet, yet still gives kind 9.
    EXPECT_FALSE(discharge_weapon(inv, w.database, {}, rec.host, events));
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{0, 1, 9}));
    EXPECT_EQ(inv.spin_up[0], 0.5f);
    EXPECT_EQ(inv.fire_sound[0].playing, 1);
    EXPECT_EQ(inv.slots[2].loaded, 5);
    EXPECT_TRUE(rec.bullets.empty());
    // Spun up (the weapon update runs the spin-up down): fires, sound already on.
    inv.spin_up[0] = 0;
    inv.cooldown[0] = 0;
    events.clear();
    EXPECT_TRUE(discharge_weapon(inv, w.database, {}, rec.host, events));
    // Kind 0 is gone because fire_sound is still marked as playing from the first call.
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{1, 4, 5, 6, 8, 9, 13}));
    EXPECT_EQ(inv.slots[2].loaded, 4);
}

TEST(WeaponDischarge, PelletsFollowTheFloatModel) {
    Weapon w;
    w.u8(weapon_field::kDamageType, 1);
    w.i32(weapon_field::kTracerInterval, 2);
    Recording rec;
    // Two draws go to the base spread, one is shared by the pellets, and each of the four pellets
    // then takes two, its turn b and its speed. The shared draw is 0.1, so the first pellet's turn
    // is 6.28 x 0.1 + (1.0 - 0.5) = 1.128, the value of b[0] below.
    rec.draws = {0x40000000, 0x20000000, 0x0CCCCCCD, 0x7FFFFF00, 0x12345678, 0x2468ACE0,
                 0x13579BDF, 0x6A5A5A5A, 0x01000001, 0x55555555, 0x7FFFFFFF};
    WeaponInventory inv = holding(6, 0);
    std::vector<WeaponEvent> events;
    ASSERT_TRUE(discharge_weapon(inv, w.database, {}, rec.host, events));
    EXPECT_EQ(rec.draws_taken, 11);
    // Five bullets, then twenty links, in order.
    std::vector<std::int32_t> expected = {0, 1, 4, 5, 6, 6, 6, 6, 6};
    // Each of the five bullets is linked to the other four, 5 x 4 = 20, so a pair appears both
    // ways round. Bullet 1 takes indices 0 to 3, which puts the link from 2 to 1 at index 4.
    expected.insert(expected.end(), 20, 7);
    expected.insert(expected.end(), {8, 9, 13});
    EXPECT_EQ(kinds(events), expected);
    ASSERT_EQ(rec.links.size(), 20u);
    EXPECT_EQ(rec.links[0], (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
    EXPECT_EQ(rec.links[4], (std::pair<std::uint64_t, std::uint64_t>{2, 1}));
    EXPECT_EQ(rec.links[19], (std::pair<std::uint64_t, std::uint64_t>{5, 4}));
    ASSERT_EQ(rec.bullets.size(), 5u);
    EXPECT_EQ(rec.bullets[0].tracer, 1);  // 6 loaded, every second round
    // Values of the float32 model (every operation rounded to single precision).
    const float b[4] = {0x1.20c498p+0f, 0x1.a657d2p-2f, 0x1.eaf29ep-1f, 0x1.96de8ap-1f};
    // A pellet's speed is 300 x (0.9 + 0.2 x draw), within a tenth of the weapon's power. The last
    // draw is nearly 1 and gives 330; the ninth, about 0.0078, gives about 270.5.
    const float speed[4] = {0x1.168888p+8f, 0x1.17111p+8f, 0x1.0e78p+8f, 0x1.4ap+8f};
    // The tilts put one pellet to each of four sides, 0.04 along a or along c but not along both.
    const float a[4] = {-0.04f, 0, 0.04f, 0};
    const float c[4] = {0, -0.04f, 0, 0.04f};
    const CombatMatrix base = rec.bullets[0].frame;
    CombatMatrix narrow = identity_at(1, 0, 1);
    // The last angle is the single-precision -0.01 of the narrow spread. The base frame must match
    // bit for bit, since the pellet frames are computed from it.
    rotate_shot_frame(narrow, identity_at(1, 0, 1), 0, 0, -0x1.47ae14p-7f);
    EXPECT_EQ(base, narrow);
    for (int i = 0; i < 4; ++i) {
        // Each pellet starts from the base frame, not from the pellet before it, so the tilts do
        // not add up.
        CombatMatrix frame = base;
        rotate_shot_frame(frame, base, a[i], b[i], c[i]);
        EXPECT_EQ(rec.bullets[i + 1].frame, frame) << i;
        EXPECT_EQ(rec.bullets[i + 1].speed, speed[i]) << i;
        EXPECT_EQ(rec.bullets[i + 1].tracer, 0) << i;
    }
    // A full pool cannot link.
    Recording full;
    full.host.add_bullet = [](const ShotRequest&) { return std::uint64_t{0}; };
    WeaponInventory inv2 = holding(6, 0);
    EXPECT_EQ(test::error_of([&] { discharge_weapon(inv2, w.database, {}, full.host, events); }),
              "Weapon discharge: pellet linking with a full bullet pool (00275750) is not hosted");
}

TEST(WeaponDischarge, DualPairsAndTheLastRound) {
    Weapon w;
    Recording rec;
    WeaponInventory inv;
    // Slots 0 and 1 form a pair: firing with slot 0 active takes a round from each, 1 to 0 and 3
    // to 2.
    inv.slots[0] = {1, 0, 1, 0};
    inv.slots[1] = {1, 0, 3, 0};
    inv.active_slot = 0;
    std::vector<WeaponEvent> events;
    ASSERT_TRUE(discharge_weapon(inv, w.database, {}, rec.host, events));
    EXPECT_EQ(inv.slots[0].loaded, 0);
    EXPECT_EQ(inv.slots[1].loaded, 2);
    // Kinds 0, 5 and 9 (sound, kick and noise) come once for both hands, while kinds 1, 4, 6, 8
    // and 13 come twice. The second hand gives its bullet (6) before its muzzle (4), the reverse
    // of the first.
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{0, 1, 4, 5, 6, 1, 6, 4, 8, 8, 9, 13, 13}));
    EXPECT_EQ(events[5].flag, 1);  // the second hand's frame
    EXPECT_EQ(events[7].flag, 1);  // its muzzle, model flag 0
    EXPECT_EQ(events[7].value, 0);
    EXPECT_EQ(rec.bullets[1].frame[3][0], 2.0f);
    EXPECT_EQ(rec.ejected, (std::vector<bool>{false, true}));

    struct Case {
        const char* name;
        std::int32_t reserve;
        std::uint8_t player;
        std::uint8_t suppress;
        std::int32_t last_kind;
    };
    // The event for an emptied weapon sits just before the closing kind 13. When none is due, the
    // usual 9 stands there, as for an NPC or a suppressed player without reserve.
    for (const Case& c : std::vector<Case>{{"reserve: reload due", 10, 0, 0, 11},
                                           {"player out of ammunition", 0, 1, 0, 12},
                                           {"suppressed", 0, 1, 1, 9},
                                           {"npc", 0, 0, 0, 9}}) {
        Recording r;
        r.host.player = c.player;
        r.host.no_out_of_ammo_event = c.suppress;
        WeaponInventory last = holding(1, c.reserve);
        last.burst_left[0] = 0;
        std::vector<WeaponEvent> ev;
        ASSERT_TRUE(discharge_weapon(last, w.database, {}, r.host, ev)) << c.name;
        EXPECT_EQ(ev[ev.size() - 2].kind, c.last_kind) << c.name;
        if (c.last_kind == 12) {
            EXPECT_EQ(ev[ev.size() - 2].value, 0);
        }
    }
}

TEST(WeaponDischarge, BurstsHoldClassFiveAndLaunchers) {
    Weapon w;
    w.i32(weapon_field::kBurst, 3);
    Recording rec;
    WeaponInventory inv = holding(5, 0);
    std::vector<WeaponEvent> events;
    WeaponDischargeInput in;
    in.target = kTarget;
    in.target_id = 9;
    in.target_node = 4;
    ASSERT_TRUE(discharge_weapon(inv, w.database, in, rec.host, events));
    // A burst of 3 leaves 2 after its first shot and stores target, id and node in the inventory.
    // The follow-up below counts on from 2 to 1 instead of starting a new burst.
    EXPECT_EQ(inv.burst_left[0], 2);
    EXPECT_EQ(inv.burst_target, kTarget);
    EXPECT_EQ(inv.burst_target_id, 9);
    EXPECT_EQ(inv.burst_target_node, 4);
    inv.cooldown[0] = 0;
    in.burst_follow_up = 1;
    ASSERT_TRUE(discharge_weapon(inv, w.database, in, rec.host, events));
    EXPECT_EQ(inv.burst_left[0], 1);

    // Hold class 5: the host decides; a refusal returns false with no event.
    Weapon five;
    five.u8(weapon_field::kHoldClass, 5);
    WeaponInventory inv5 = holding(5, 0);
    events.clear();
    rec.host.hold_class_5_fire = [](std::uint64_t, bool, std::int32_t) { return false; };
    EXPECT_FALSE(discharge_weapon(inv5, five.database, {}, rec.host, events));
    EXPECT_TRUE(events.empty());
    rec.host.hold_class_5_fire = [](std::uint64_t, bool, std::int32_t) { return true; };
    EXPECT_TRUE(discharge_weapon(inv5, five.database, {}, rec.host, events));
    // Once the host accepts, kind 9 is the only event, and the loaded count is left at 5.
    EXPECT_EQ(kinds(events), std::vector<std::int32_t>{9});
    EXPECT_EQ(inv5.slots[2].loaded, 5);

    // A launcher without a target aims range_far along the flight direction.
    Weapon launcher;
    launcher.u8(weapon_field::kLauncherClass, 1);
    Recording lr;
    lr.draws = {0x40000000, 0x40000000};  // a = c = 0: no tilt
    WeaponInventory invl = holding(5, 0);
    events.clear();
    ASSERT_TRUE(discharge_weapon(invl, launcher.database, {}, lr.host, events));
    // Kinds 18 and 19 take the place of the kick and bullet kinds 5 and 6. Without a target the
    // frame is needed once more for the flight direction, which gives the second kind 1.
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{0, 1, 4, 18, 1, 19, 8, 9, 13}));
    ASSERT_EQ(lr.launched.size(), 1u);
    // The muzzle plus range_far along the flight: (1, 0, 1) + 1000 x (0, 1, 0).
    EXPECT_EQ(lr.launched[0], (CombatPoint{1, 1000, 1, 1}));
    EXPECT_EQ(events[5].amount, 0.02f);
    EXPECT_TRUE(lr.bullets.empty());
    // With a target the host's point is used and the handle reported.
    WeaponDischargeInput at;
    at.target = kTarget;
    events.clear();
    invl.cooldown[0] = 0;
    ASSERT_TRUE(discharge_weapon(invl, launcher.database, at, lr.host, events));
    EXPECT_EQ(lr.launched[1], (CombatPoint{5, 6, 7, 1}));
    // Kind 2 shows that a hit roll was made, but no kind 3 follows: a launcher does not ask for
    // the stance.
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{0, 1, 4, 2, 18, 19, 8, 9, 13}));
    EXPECT_EQ(events[5].handle, kTarget);
}

TEST(WeaponDischarge, Failures) {
    struct Case {
        const char* name;
        void (*weapon)(Weapon&);
        void (*host)(WeaponDischargeHost&);
        void (*inventory)(WeaponInventory&);
        WeaponDischargeInput input;
        const char* message;
    };
    auto none_w = [](Weapon&) {};
    auto none_h = [](WeaponDischargeHost&) {};
    auto none_i = [](WeaponInventory&) {};
    // Used by the cases whose callback is reached only with a target: the hit roll, the stance and
    // the launch point.
    WeaponDischargeInput target;
    target.target = kTarget;
    target.target_node = 2;
    WeaponDischargeInput scope;
    scope.aim_view = 1;
    // A case starts from a setup that fires and changes just what is needed to reach one error.
    // Comparing the full message also pins the order of the checks, since an earlier check would
    // report something else.
    const std::vector<Case> cases = {
        {"slot",
         none_w,
         none_h,
         [](WeaponInventory& i) { i.active_slot = 8; },
         {},
         "Weapon discharge: current slot outside the slot array"},
        {"hold 5",
         [](Weapon& w) { w.u8(weapon_field::kHoldClass, 5); },
         none_h,
         none_i,
         {},
         "Weapon discharge: hold class 5 (00266200) is not hosted"},
        {"hand",
         none_w,
         none_h,
         [](WeaponInventory& i) { i.active_hand = 2; },
         {},
         "Weapon discharge: active hand outside 0/1"},
        {"non-ASCII",
         [](Weapon& w) { w.name("\xC3G"); },
         none_h,
         none_i,
         {},
         "Weapon discharge: non-ASCII fire sound name"},
        {"empty P",
         [](Weapon& w) {
             w.name("");
             // Full auto with a controlled player brings in the rule that replaces the first
             // letter, which an empty name does not have.
             w.u8(weapon_field::kFullAuto, 1);
         },
         [](WeaponDischargeHost& h) { h.player = h.controlled = 1; },
         none_i,
         {},
         "Weapon discharge: empty fire sound name"},
        {"frame",
         none_w,
         [](WeaponDischargeHost& h) { h.shot_frame = nullptr; },
         none_i,
         {},
         "Weapon discharge: no shot frame (controller +64)"},
        {"model flag",
         [](Weapon& w) { w.i32(weapon_field::kModelHandle, 3); },
         [](WeaponDischargeHost& h) { h.attached_model_flag = nullptr; },
         none_i,
         {},
         "Weapon discharge: no attached-model flag"},
        {"effect id",
         none_w,
         [](WeaponDischargeHost& h) { h.effect_id = nullptr; },
         none_i,
         {},
         "Weapon discharge: no effect id lookup (00236f20)"},
        {"effect service",
         none_w,
         [](WeaponDischargeHost& h) { h.effect_service = nullptr; },
         none_i,
         {},
         "Weapon discharge: the effect service host (003ebfb0) is required"},
        {"hit roll", none_w, [](WeaponDischargeHost& h) { h.hit_roll = nullptr; }, none_i, target,
         "Weapon discharge: no hit roll"},
        {"stance", none_w, [](WeaponDischargeHost& h) { h.target_stance = nullptr; }, none_i,
         target, "Weapon discharge: no target stance"},
        {"rng",
         none_w,
         [](WeaponDischargeHost& h) { h.random = nullptr; },
         none_i,
         {},
         "Weapon discharge: no game RNG"},
        {"pool",
         none_w,
         [](WeaponDischargeHost& h) { h.add_bullet = nullptr; },
         none_i,
         {},
         "Weapon discharge: no bullet pool (00277e20)"},
        {"links",
         [](Weapon& w) { w.u8(weapon_field::kDamageType, 1); },
         [](WeaponDischargeHost& h) { h.link_pellets = nullptr; },
         none_i,
         {},
         "Weapon discharge: no pellet linking (00275750)"},
        {"launcher",
         [](Weapon& w) { w.u8(weapon_field::kLauncherClass, 2); },
         [](WeaponDischargeHost& h) { h.launch_projectile = nullptr; },
         none_i,
         {},
         "Weapon discharge: launched projectile weapons (0025d730 / 0025d4b0) are not hosted"},
        {"launch point", [](Weapon& w) { w.u8(weapon_field::kLauncherClass, 1); },
         [](WeaponDischargeHost& h) { h.launch_target_point = nullptr; }, none_i, target,
         "Weapon discharge: no launch target point (target +e4)"},
        {"scope range", [](Weapon& w) { w.u8(weapon_field::kLauncherClass, 1); }, none_h, none_i,
         scope, "Weapon discharge: the aim-view range (inventory +f4) is unset"},
        {"ammo slot",
         none_w,
         none_h,
         [](WeaponInventory& i) {
             // Slot 7 is the last valid one and passes the current-slot check, but hand 1 takes
             // its ammunition one slot further, at 7 + 1 = 8.
             i.slots[7] = i.slots[2];
             i.active_slot = 7;
             i.active_hand = 1;
         },
         {},
         "Weapon discharge: ammo slot outside the slot array"},
    };
    for (const Case& c : cases) {
        Weapon w;
        c.weapon(w);
        Recording rec;
        c.host(rec.host);
        WeaponInventory inv = holding(5, 0);
        c.inventory(inv);
        std::vector<WeaponEvent> events;
        EXPECT_EQ(
            test::error_of([&] { discharge_weapon(inv, w.database, c.input, rec.host, events); }),
            c.message)
            << c.name;
    }
    // The 'P' rule renames a full-auto player's fire sound; an 'o' name is kept and quiet.
    Weapon w;
    w.u8(weapon_field::kFullAuto, 1);
    Recording rec;
    rec.host.player = rec.host.controlled = 1;
    WeaponInventory inv = holding(5, 0);
    std::vector<WeaponEvent> events;
    discharge_weapon(inv, w.database, {}, rec.host, events);
    // Only the first letter is replaced: G_PISTOL becomes P_PISTOL.
    EXPECT_EQ(events[0].sound_name, "P_PISTOL");
    EXPECT_EQ(events[0].value, 1);
    w.name("oSMG");
    inv.cooldown[0] = 0;
    events.clear();
    discharge_weapon(inv, w.database, {}, rec.host, events);
    EXPECT_EQ(events[0].sound_name, "oSMG");
    EXPECT_EQ(events[0].value, 0);
}

// A figure of another console's player shoots where that player aimed: its
// gun's frame turns about the up axis until it heads at the aim seen from
// above, keeping the muzzle, the gun's pitch and the frame's handedness. An
// aim within 4 units across the ground, or a gun pointing straight up,
// leaves the frame as the hand holds it.
TEST(WeaponDischarge, AShotFrameTurnsTowardAnAimAcrossTheGround) {
    // A gun at (1, 0, 1) heading north (+y), tilted a little up.
    CombatMatrix gun = identity_at(1, 0, 1);
    // The angle of 0.1 lifts the flight, so gun[1][2] is about sin(0.1) = 0.0998, a pitch that the
    // turns have to keep.
    rotate_shot_frame(gun, identity_at(1, 0, 1), 0.1f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        CombatPoint aim;
        float heading;  // degrees from +y, counter-clockwise; NaN: the frame unchanged
    };
    const float kSame = std::nanf("");
    // Seen from the muzzle at (1, 0, 1), north-west is (-10, 10) across the ground, so the heading
    // is atan2(10, 10) = 45 degrees. The near aim is (2, 2) away, about 2.83 and so inside the 4
    // units.
    const Case cases[] = {
        {"east", {11, 0, 0, 1}, -90.0f},
        {"behind", {1, -20, 5, 1}, 180.0f},
        {"north-west", {-9, 10, 1, 1}, 45.0f},
        {"within 4 units", {3, 2, 1, 1}, kSame},
        {"not finite", {std::nanf(""), 5, 1, 1}, kSame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CombatMatrix turned = shot_frame_toward(gun, c.aim);
        // NaN does not compare equal even to itself, so the marker has to be tested with isnan.
        if (std::isnan(c.heading)) {
            EXPECT_EQ(turned, gun);
            continue;
        }
        EXPECT_EQ(turned[3], gun[3]);
        // Negating x makes west positive, which gives the counter-clockwise angle from +y;
        // 57.29578 turns radians into degrees.
        const float heading = std::atan2(-turned[1][0], turned[1][1]) * 57.29578f;
        // A gun turned straight back may read as -180 or as 180. A difference above 180 is folded,
        // 360 - 360 = 0, so both readings pass.
        EXPECT_NEAR(std::fabs(heading - c.heading) > 180.0f ? 360.0f - std::fabs(heading - c.heading)
                                                             : std::fabs(heading - c.heading),
                    0.0f, 0.01f);
        for (int i = 0; i < 3; ++i) {
            // Each row keeps its length and its height: a turn about the up axis.
            EXPECT_FLOAT_EQ(turned[i][2], gun[i][2]) << i;
            EXPECT_NEAR(std::hypot(turned[i][0], turned[i][1]), std::hypot(gun[i][0], gun[i][1]), 1e-6f) << i;
        }
        // Right, forward and up stay a right-handed frame: right x forward = up.
        const auto& r = turned[0];
        const auto& f = turned[1];
        // Lengths and heights alone would also hold for a mirrored frame; the cross product would
        // not.
        EXPECT_NEAR(r[1] * f[2] - r[2] * f[1], turned[2][0], 1e-5f);
        EXPECT_NEAR(r[2] * f[0] - r[0] * f[2], turned[2][1], 1e-5f);
        EXPECT_NEAR(r[0] * f[1] - r[1] * f[0], turned[2][2], 1e-5f);
    }
    CombatMatrix upright = identity_at(0, 0, 0);
    // A flight straight up has no heading across the ground, so there is no angle to turn by, even
    // with the aim about 14 units away.
    upright[1] = {0, 0, 1, 0};
    EXPECT_EQ(shot_frame_toward(upright, {10, 10, 0, 1}), upright);
}

// A player's gun held at its aim: the smallest turn about the muzzle that
// carries the flight direction onto the line to the aim, rows 0 and 2 going
// along as a right-handed frame of unit rows. An aim within half a unit of
// the muzzle, one straight behind the flight, or one that is not finite
// leaves the frame as the hand holds it.
TEST(WeaponDischarge, AShotFrameHeldAtItsAimPointsAtIt) {
    CombatMatrix gun = identity_at(1, 2, 1);
    rotate_shot_frame(gun, identity_at(1, 2, 1), 0.1f, 0.0f, 0.02f);
    struct Case {
        const char* name;
        CombatPoint aim;
        bool turns;
    };
    // The first aim lies 2.18 right and 8.73 ahead, and atan(2.18 / 8.73) is 14 degrees. The near
    // one is (0.1, 0.3, 0.1) away, about 0.33. The one behind sits five units back along row 1,
    // where the opposite direction leaves no single smallest turn. It is computed from gun, so the
    // table has to follow the rotation above.
    const Case cases[] = {
        {"14 degrees right and below", {3.18f, 10.73f, 0.4f, 1}, true},
        {"left and above", {-6, 9, 4, 1}, true},
        {"beside the gun", {5, 2, 1, 1}, true},
        {"straight ahead", {1, 50, 1, 1}, true},
        {"within half a unit", {1.1f, 2.3f, 1.1f, 1}, false},
        {"straight behind", {gun[3][0] - 5 * gun[1][0], gun[3][1] - 5 * gun[1][1], gun[3][2] - 5 * gun[1][2], 1},
         false},
        {"not finite", {std::nanf(""), 5, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CombatMatrix turned = shot_frame_at(gun, c.aim);
        if (!c.turns) {
            EXPECT_EQ(turned, gun);
            continue;
        }
        EXPECT_EQ(turned[3], gun[3]);
        const float dx = c.aim[0] - gun[3][0], dy = c.aim[1] - gun[3][1], dz = c.aim[2] - gun[3][2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(turned[1][0], dx / d, 1e-5f);
        EXPECT_NEAR(turned[1][1], dy / d, 1e-5f);
        EXPECT_NEAR(turned[1][2], dz / d, 1e-5f);
        for (int i = 0; i < 3; ++i) {
            const auto& r = turned[i];
            EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.0f, 1e-5f) << i;
            EXPECT_EQ(r[3], 0.0f) << i;
        }
        const auto& r = turned[0];
        const auto& f = turned[1];
        // Unit rows, a right angle between rows 0 and 1, and row 2 as their cross product together
        // rule out scaling, shear and mirroring.
        EXPECT_NEAR(r[0] * f[0] + r[1] * f[1] + r[2] * f[2], 0.0f, 1e-5f);
        EXPECT_NEAR(r[1] * f[2] - r[2] * f[1], turned[2][0], 1e-5f);
        EXPECT_NEAR(r[2] * f[0] - r[0] * f[2], turned[2][1], 1e-5f);
        EXPECT_NEAR(r[0] * f[1] - r[1] * f[0], turned[2][2], 1e-5f);
    }
}

// A figure of another console's player fires the way its owner's rounds
// left: onto the line to a point they left along (the aim view's, below the
// gun here), or toward a heading or a target's place across the ground only,
// keeping the gun's own tilt.
TEST(WeaponDischarge, AFiguresShotTakesItsOwnersAimOntoTheLineOrAcrossTheGround) {
    CombatMatrix gun = identity_at(1, 0, 1);
    rotate_shot_frame(gun, identity_at(1, 0, 1), 0.1f, 0.0f, 0.0f);
    // The aim is (40, 40, -6) from the muzzle, well past the 4 units within which a turn across
    // the ground leaves the frame alone.
    const CombatPoint below{41, 40, -5, 1};
    const CombatMatrix on_line = replica_shot_frame(gun, {below, true});
    EXPECT_EQ(on_line, shot_frame_at(gun, below));
    const float d = std::sqrt(40.0f * 40.0f + 40.0f * 40.0f + 6.0f * 6.0f);
    // d is about 56.89, so the flight now drops by about 0.105 per unit, although the gun itself
    // was tilted up by about 0.0998.
    EXPECT_NEAR(on_line[1][2], -6.0f / d, 1e-5f);
    const CombatMatrix across = replica_shot_frame(gun, {below, false});
    EXPECT_EQ(across, shot_frame_toward(gun, below));
    EXPECT_EQ(across[1][2], gun[1][2]);
    // The flag alone separates the two calls: one frame points down at the aim, the other keeps
    // the gun's upward tilt.
    EXPECT_NE(across, on_line);
}

}  // namespace weapon_discharge_test
