/*
 * Tests the flight of thrown items, from set-up out of a launch matrix and weapon record to the
 * bounce, rest, hit, fall or explosion that follows. A Weapon fills a one-row record, launched()
 * makes an item from it, and step_thrown_projectile moves the item while asking a Level, through
 * host callbacks, about floor, actors and owner. The tests then compare the item, the events of
 * the returned step and the calls the Level wrote down. Others check the event list, direction
 * frame and spin helpers on their own, and the line of sight in a collision world built from
 * meshes.
 */
#include "thrown_flight.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "guarded_frames.h"
#include "physics_levels.h"
#include "solo_los_world.h"
#include "weapon_records_fixture.h"

namespace thrown_flight_test {

using namespace tovik;
using tovik::test::error_of;

// launched() pairs this id with 3 to form the owner handle; tests look for it again as the scan's
// shooter and in the blast's owner.
constexpr std::uint64_t kOwner = 0x100003;

// A level whose floor is the plane z = 0 (hit object 0x55) and whose actors
// are hit when the scan asks for it; everything the flight does is recorded.
struct Level {
    bool actor_hit = false;
    float actor_distance = 0.0f;
    // Answers handle_alive for whatever handle is asked about, so clearing it makes the owner
    // count as dead.
    bool owner_alive = true;
    std::int32_t effect = 9;
    std::vector<ProjectileBlastCall> blasts;
    std::vector<ProjectileAreaCall> areas;
    std::vector<std::uint64_t> damaged;
    std::vector<BulletHitRequest> scans;
    // The callbacks set in the constructor capture this Level's address, so a Level has to stay
    // where it was built: a copy's host would still write into the first one's lists.
    ThrownProjectileHost host;

    Level() {
        host.projectile_los = [](const CombatPoint& o, const CombatPoint& d) {
            std::optional<ProjectileLosHit> hit;
            const float end = o[2] + d[2];
            // The start may lie on the floor but the end has to be below it, so a move that stops
            // at exactly z = 0 does not hit. Passing this test also means d[2] is negative, so the
            // division below cannot be by zero. From z = 1 with d[2] = -4, t is 0.25 and the hit
            // lies a quarter of the way along.
            if (o[2] >= 0.0f && end < 0.0f) {
                const float t = o[2] / -d[2];
                hit = ProjectileLosHit{
                    {o[0] + t * d[0], o[1] + t * d[1], 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 0x55};
            }
            return hit;
        };
        host.actor_scan = [this](BulletHitRequest& r) {
            // Stored before the answer is filled in, so the list shows the request as the flight
            // made it.
            scans.push_back(r);
            if (actor_hit) {
                r.hit_code = 1;
                r.hit_distance = actor_distance;
            }
        };
        host.handle_alive = [this](const ObjectWeakHandle&) { return owner_alive; };
        host.damage_object = [this](std::uint64_t o, std::uint64_t, std::int8_t, float) {
            damaged.push_back(o);
        };
        host.effect_id = [this](std::int32_t) { return effect; };
        host.blast = [this](const ProjectileBlastCall& c) { blasts.push_back(c); };
        host.area = [this](const ProjectileAreaCall& c) { areas.push_back(c); };
    }
};

struct Weapon {
    test::WeaponRecords records{1};
    Weapon(std::uint8_t hold, std::uint8_t type, float fuse, std::uint8_t mode = 0) {
        // The radius of 5.9 does not arrive whole: the type 2 blast is expected with 5.0, its
        // fraction cut off. The outer radius of 3.0 has no fraction to lose.
        records.u8(0, weapon_field::kHoldClass, hold)
            .u8(0, weapon_field::kDamageType, type)
            .f32(0, 192, fuse)
            .u8(0, weapon_field::kLauncherClass, mode)
            .i32(0, weapon_field::kDamageMid, 70)
            .f32(0, weapon_field::kExplosionRadius, 5.9f)
            .f32(0, weapon_field::kExplosionOuter, 3.0f)
            .i32(0, 216, -1)
            .f32(0, weapon_field::kImpactNoise, 12.5f)
            .text(0, weapon_field::kName, "G_BOUNCE");
    }
    const WeaponRecord& record() const { return records.database.records[0]; }
};

// Rows 0 to 2 are the unrotated axes and row 3 is the position, with 1 as its last component.
CombatMatrix launch_at(float x, float y, float z) {
    return {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0},
            CombatPoint{x, y, z, 1}};
}

ThrownItem launched(const Weapon& w, CombatPoint velocity, float z = 2.0f) {
    ThrownItem item =
        init_thrown_item(7, 1, {kOwner, 3}, launch_at(0, 0, z), w.record(), 0, {0.5f, 0.2f});
    // Set after init_thrown_item has run, so the test picks the motion itself, whatever the set-up
    // made of the weapon.
    item.launch_velocity = velocity;
    return item;
}

// Keeps the order in which the step raised its events, so comparing two lists checks the order as
// well as the set.
std::vector<std::int32_t> kinds_of(const ThrownItemStep& s) {
    std::vector<std::int32_t> kinds;
    for (const auto& e : s.events) kinds.push_back(e.kind);
    return kinds;
}

CombatPoint gravity() {
    return {0.0f, 0.0f, -9.8f, 0.0f};
}

TEST(ThrownFlight, FloatGuardAndIntegerRange) {
    EXPECT_EQ(error_of([] { thrown_float(std::numeric_limits<float>::infinity()); }),
              "Thrown projectile: nonfinite arithmetic");
    // -1e-40 lies below the smallest normal float, about 1.18e-38, and is flushed to zero with its
    // sign kept. The sign needs a check of its own because -0.0f == 0.0f is true.
    EXPECT_EQ(std::signbit(thrown_float(-1e-40f)), true);
    EXPECT_EQ(thrown_float(-1e-40f), 0.0f);
    // The conversion cuts towards zero; rounding down would give -6.
    EXPECT_EQ(thrown_float_to_int(-5.9f), -5);
    // 2147483648 is 2^31, one more than the largest signed 32-bit value, so it is refused instead
    // of converted.
    EXPECT_EQ(error_of([] { thrown_float_to_int(2147483648.0f); }),
              "Thrown projectile: value outside the integer range");
}

// The hold class decides the start: class 1 keeps the launch axes and spins about all three, class
// 7 gets unrotated axes and a spin of 10 about z, and class 2 gets no spin.
TEST(ThrownFlight, LaunchStateByHoldClass) {
    const Weapon grenade(1, 2, 3.0f), star(7, 0, 3.0f), other(2, 0, 3.0f);
    CombatMatrix m = launch_at(1, 2, 3);
    // Row 0 is turned away from the x axis so that a kept launch matrix can be told from one whose
    // axes were reset.
    m[0] = {0, 1, 0, 0};
    const ThrownItem g = init_thrown_item(5, 9, {0, 44}, m, grenade.record(), 2, {0.25f, 0.0f});
    EXPECT_EQ(g.spin, (CombatPoint{-1.0f, 0.25f, 3.0f, 0.0f}));
    EXPECT_EQ(g.orientation, m);
    // A handle whose first part is 0 becomes the null handle, although its second part here is 44.
    EXPECT_EQ(g.owner, kNullWeakHandle);
    EXPECT_EQ(g.inverse_mass, 0.5f);
    EXPECT_EQ(g.fuse, 3.0f);
    EXPECT_EQ(g.position, (CombatPoint{1, 2, 3, 1}));
    // The previous position starts at the origin, not at the launch point (1, 2, 3).
    EXPECT_EQ(g.previous_position, (CombatPoint{0, 0, 0, 1}));
    const ThrownItem s = init_thrown_item(5, 9, {kOwner, 1}, m, star.record(), 2, {0.25f, 0.0f});
    EXPECT_EQ(s.spin, (CombatPoint{0, 0, 10.0f, 0}));
    // The star drops the turned row 0 but keeps the launch position in row 3.
    EXPECT_EQ(s.orientation, launch_at(1, 2, 3));
    EXPECT_EQ(init_thrown_item(5, 9, {}, m, other.record(), 2, {}).spin, (CombatPoint{}));
}

TEST(ThrownFlight, DoneItemIsLeftAlone) {
    const Weapon w(2, 2, 1.0f);
    Level level;
    ThrownItem item = launched(w, {1, 0, 0, 0});
    item.done = 1;
    // The item is compared as a whole afterwards, so a fuse that ran on after the end would show
    // up too.
    const ThrownItem before = item;
    CombatPoint g = gravity();
    const ThrownItemStep step = step_thrown_projectile(item, 0.1f, g, w.record(), level.host, 0);
    EXPECT_TRUE(step.events.empty());
    EXPECT_EQ(step.ended, 0);
    EXPECT_EQ(item, before);
}

TEST(ThrownFlight, FallOutOfTheLevelRaisesRemovalAndLandedOnly) {
    const Weapon w(2, 2, 1.0f);
    Level level;
    // Starting below z = 0 keeps the floor out of play, since the Level's line of sight needs a
    // start at or above it. At 10 units a second a step of 0.1 drops the item about 1 unit from
    // -999.5. The fuse of 1 still has about 0.8 left after two steps, so it is the depth that
    // finishes the flight.
    ThrownItem item = launched(w, {0, 0, -10, 0}, -999.5f);
    CombatPoint g = gravity();
    step_thrown_projectile(item, 0.1f, g, w.record(), level.host, 0);  // the history starts
    const ThrownItemStep step = step_thrown_projectile(item, 0.1f, g, w.record(), level.host, 0);
    EXPECT_EQ(kinds_of(step), (std::vector<std::int32_t>{12, 13}));
    EXPECT_EQ(step.events[1].amount, 5.0f);
    // Falling out marks the item done without reporting it as ended, unlike a fuse that runs out.
    EXPECT_EQ(step.ended, 0);
    EXPECT_EQ(item.done, 1);
    EXPECT_TRUE(level.blasts.empty());
}

TEST(ThrownFlight, BlastRadiiAndEndEventsByDamageType) {
    struct Case {
        std::uint8_t type;
        std::vector<std::int32_t> kinds;
        float r1, r2;
        std::size_t areas;
    };
    // With one and the same record, type 2 blasts with the record's radii (5.9 cut to 5, and 3),
    // while type 4 blasts with 2 and 1 and adds an area. Type 3 has an area but no radii, and type
    // 0 has neither.
    const Case cases[] = {
        {2, {0, 1, 5, 6, 7, 8, 11, 12, 13}, 5.0f, 3.0f, 0},
        {4, {0, 1, 5, 6, 7, 8, 9, 11, 12, 13}, 2.0f, 1.0f, 1},
        {3, {0, 1, 8, 9, 11, 12, 13}, 0, 0, 1},
        {0, {0, 1, 8, 11, 12, 13}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The fuse of 0.05 is shorter than the step of 0.1, so a single step takes the item
        // through its whole end.
        const Weapon w(2, c.type, 0.05f);
        Level level;
        ThrownItem item = launched(w, {1, 0, 0, 0});
        CombatPoint g = gravity();
        const ThrownItemStep step =
            step_thrown_projectile(item, 0.1f, g, w.record(), level.host, 0);
        EXPECT_EQ(kinds_of(step), c.kinds);
        EXPECT_EQ(step.ended, 1);
        EXPECT_EQ(item.done, 1);
        ASSERT_EQ(level.areas.size(), c.areas);
        // An r1 of 0 marks a row that has no radii to compare.
        if (c.r1 != 0) {
            ASSERT_EQ(level.blasts.size(), 1u);
            EXPECT_EQ(level.blasts[0].radius_1, c.r1);
            EXPECT_EQ(level.blasts[0].radius_2, c.r2);
            EXPECT_EQ(level.blasts[0].blast_scale, 3.0f);
            EXPECT_EQ(level.blasts[0].owner, (ObjectWeakHandle{kOwner, 3}));
            EXPECT_EQ(level.blasts[0].position, item.orientation[3]);
        }
        if (c.areas) {
            EXPECT_EQ(level.areas[0].full_size, c.type == 3 ? 1 : 0);
        }
        // The last event carries 5 for each damage type, even for type 4, whose blast radius is 2.
        EXPECT_EQ(step.events.back().amount, 5.0f);
        // Each list in the table closes with 11, 12, 13, so the third from the end is the event of
        // kind 11.
        EXPECT_EQ(step.events[step.events.size() - 3].name, "G_GREN_EXP");
    }
}

// A step's event list lives in the step: copies and moves carry every event
// whole (names longer than a short string included), a moved-from list is
// empty, and a fourteenth event is refused.
TEST(ThrownFlight, AStepsEventListCopiesAndMovesWhole) {
    ThrownItemEvents full;
    for (std::size_t i = 0; i < ThrownItemEvents::kCapacity; ++i) {
        ThrownItemEvent& e = full.emplace_back(static_cast<std::int32_t>(i));
        // Each name has its own length and letter, so events that were swapped, shared or cut
        // short would be noticed.
        e.name = std::string(20 + i, static_cast<char>('A' + i));
        e.point = {static_cast<float>(i), 0, 0, 1};
    }
    const auto expect_full = [](const ThrownItemEvents& events) {
        ASSERT_EQ(events.size(), ThrownItemEvents::kCapacity);
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, static_cast<std::int32_t>(i));
            EXPECT_EQ(events[i].name, std::string(20 + i, static_cast<char>('A' + i)));
            EXPECT_EQ(events[i].point[0], static_cast<float>(i));
        }
    };
    ThrownItemEvents copy = full;
    expect_full(copy);
    ThrownItemEvents assigned;
    // The target already holds an event, so the assignment has to replace it; appending would
    // leave kind 99 at the front.
    assigned.emplace_back(99).name = "to be replaced by the copy";
    assigned = copy;
    expect_full(assigned);
    ThrownItemEvents moved = std::move(copy);
    expect_full(moved);
    // Reading the source after the move is deliberate: being empty is part of the list's contract,
    // not just a valid but unspecified state.
    EXPECT_TRUE(copy.empty());
    assigned = std::move(moved);
    expect_full(assigned);
    EXPECT_TRUE(moved.empty());
    // The first list was the source of a copy, so moving that copy onwards must not have touched
    // it.
    expect_full(full);
    EXPECT_EQ(error_of([&] { full.emplace_back(); }),
              "Thrown projectile: a step raised more events than a step can");
    // The refused event leaves the count as it was.
    EXPECT_EQ(full.size(), ThrownItemEvents::kCapacity);
}

TEST(ThrownFlight, BounceSoundOnlyAfterHalfASecond) {
    const Weapon w(2, 0, 100.0f);
    // In free fall from a downward speed of 1, the item reaches the floor after about 0.12 s from
    // 0.2 and about 0.69 s from 3, one on each side of the half second.
    for (const float z : {0.2f, 3.0f}) {
        SCOPED_TRACE(z);
        Level level;
        ThrownItem item = launched(w, {2, 0, -1, 0}, z);
        CombatPoint g = gravity();
        // Stays empty while the item flies: such a step raises kind 0 and then kind 1, so the
        // first step with a different second event, or with none, is the bounce.
        std::vector<std::int32_t> first_bounce;
        // The limit of 200 steps is 10 seconds, well inside the fuse of 100. Without a bounce the
        // loop still stops, and the comparison below fails on the empty list.
        for (int i = 0; i < 200 && first_bounce.empty(); ++i) {
            const ThrownItemStep s =
                step_thrown_projectile(item, 0.05f, g, w.record(), level.host, 0);
            // A step that hits the level scans no actors.
            if (s.events.size() == 1 || (s.events.size() > 1 && s.events[1].kind != 1))
                first_bounce = kinds_of(s);
        }
        if (z < 1.0f) {
            EXPECT_EQ(first_bounce, (std::vector<std::int32_t>{0}));
        } else {
            EXPECT_EQ(first_bounce, (std::vector<std::int32_t>{0, 3, 4}));
            EXPECT_EQ(item.sound_timer, 0.0f);
        }
        // A bounce must not leave the item under the floor: the next line of sight would start
        // below z = 0 and no longer find it.
        EXPECT_GE(item.position[2], 0.0f);
    }
}

TEST(ThrownFlight, ShortHitComesToRestAndOnlyCountsDown) {
    const Weapon w(2, 0, 100.0f);
    Level level;
    // At speed 1 a step of 0.05 would carry the item at least 0.05 down, but the floor is only
    // 0.01 away, so the hit comes very early in the move.
    ThrownItem item = launched(w, {0, 0, -1, 0}, 0.01f);
    CombatPoint g = gravity();
    step_thrown_projectile(item, 0.05f, g, w.record(), level.host, 0);
    EXPECT_EQ(item.resting, 1);
    const CombatPoint at = item.orientation[3];
    const float fuse = item.fuse;
    const ThrownItemStep s = step_thrown_projectile(item, 0.05f, g, w.record(), level.host, 0);
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(item.orientation[3], at);
    // A resting item still burns its fuse. The comparison can be exact because the expected value
    // is the same float subtraction.
    EXPECT_EQ(item.fuse, fuse - 0.05f);
}

TEST(ThrownFlight, ImpactModeEndsOnTheFirstHitWithEffectsAtNinetyPercent) {
    const Weapon w(2, 4, 100.0f, 2);
    Level level;
    // At 30 units a second a step of 0.1 covers 3 units, so an item 1 above the floor hits it in
    // the first step. The fuse of 100 is nowhere near its end; it is the launcher byte of 2 that
    // makes the hit final.
    ThrownItem item = launched(w, {0, 0, -30, 0}, 1.0f);
    CombatPoint g = gravity();
    const ThrownItemStep s = step_thrown_projectile(item, 0.1f, g, w.record(), level.host, 0);
    EXPECT_EQ(s.ended, 1);
    // The blast is where the launch put the item; the area 90 % of the way
    // from the step's start to the floor.
    ASSERT_EQ(level.blasts.size(), 1u);
    EXPECT_EQ(level.blasts[0].position, (CombatPoint{0, 0, 1, 1}));
    ASSERT_EQ(level.areas.size(), 1u);
    // From a start at z = 1 the formula gives a point about 0.1 above the floor, so the area does
    // not begin in the surface itself.
    const float z0 = item.previous_position[2];
    EXPECT_EQ(level.areas[0].point[2], z0 + (0.0f - z0) * 0.9f);
    EXPECT_EQ(level.areas[0].full_size, 0);
}

TEST(ThrownFlight, StarInAnActorDisappearsWithoutEndEvents) {
    // Damage type 2 would blast when a fuse ends, which makes it visible here that a star hitting
    // an actor raises none of those events.
    const Weapon star(7, 2, 100.0f);
    Level level;
    level.actor_hit = true;
    level.actor_distance = 0.5f;
    ThrownItem item = launched(star, {10, 0, 0, 0});
    // The step takes gravity by reference and changes it while it works on a star, so g has to be
    // a variable that can be checked afterwards.
    CombatPoint g = gravity();
    const ThrownItemStep s = step_thrown_projectile(item, 0.1f, g, star.record(), level.host, 4);
    EXPECT_EQ(kinds_of(s), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(s.ended, 0);
    EXPECT_EQ(item.done, 1);
    EXPECT_EQ(item.stuck, 1);
    ASSERT_EQ(level.scans.size(), 1u);
    // The 4 is the last argument of the step, handed through to the scan.
    EXPECT_EQ(level.scans[0].aim_view, 4);
    EXPECT_EQ(level.scans[0].no_damage, 0);
    EXPECT_EQ(level.scans[0].hit_radius, 0.4f);
    EXPECT_EQ(level.scans[0].shooter, kOwner);
    // The star's extra lift is handed back into the world's gravity.
    EXPECT_EQ(g[2], (-9.8f + 10.0f) - 10.0f);
}

TEST(ThrownFlight, DeadOwnerAndMissingHostMembers) {
    // The fuse ends within the step, so that one step needs all five callbacks the table removes.
    const Weapon w(2, 2, 0.05f);
    struct Case {
        void (*strip)(ThrownProjectileHost&);
        const char* message;
    };
    const Case cases[] = {
        {[](ThrownProjectileHost& h) { h.projectile_los = nullptr; },
         "Thrown projectile: no LOS manager (004ea0b0)"},
        {[](ThrownProjectileHost& h) { h.actor_scan = nullptr; },
         "Thrown projectile: no actor scan (0022ba30)"},
        {[](ThrownProjectileHost& h) { h.handle_alive = nullptr; },
         "Thrown projectile: no weak-handle check"},
        {[](ThrownProjectileHost& h) { h.blast = nullptr; },
         "Thrown projectile: no explosion (0021a200)"},
        {[](ThrownProjectileHost& h) { h.effect_id = nullptr; },
         "Thrown projectile: no effect id lookup (00236f20)"},
    };
    for (const Case& c : cases) {
        // A fresh Level for each row, so that one callback at a time is gone and the message can
        // be tied to it.
        Level level;
        c.strip(level.host);
        ThrownItem item = launched(w, {1, 0, 0, 0});
        CombatPoint g = gravity();
        EXPECT_EQ(
            error_of([&] { step_thrown_projectile(item, 0.1f, g, w.record(), level.host, 0); }),
            c.message);
    }
    Level level;
    level.owner_alive = false;
    ThrownItem item = launched(w, {1, 0, 0, 0});
    CombatPoint g = gravity();
    const ThrownItemStep s = step_thrown_projectile(item, 0.1f, g, w.record(), level.host, 0);
    // Compared with the type 2 list for a living owner, kind 8 drops out and the others keep their
    // order.
    EXPECT_EQ(kinds_of(s), (std::vector<std::int32_t>{0, 1, 5, 6, 7, 11, 12, 13}));
    // The blast still happens, but it carries the null handle instead of the dead owner's.
    EXPECT_EQ(level.blasts.at(0).owner, kNullWeakHandle);
}

TEST(ThrownFlight, DirectionFrameOfVerticalAndZeroDirections) {
    const CombatPoint o{1, 2, 3, 1};
    // A zero direction has no length to divide by, yet it yields a usable frame with the x axis in
    // row 0 instead of an error.
    const CombatMatrix zero = direction_frame({0, 0, 0, 0}, o);
    EXPECT_EQ(zero[0], (CombatPoint{1, 0, 0, 0}));
    EXPECT_EQ(zero[3], o);
    // Row 1 is the direction at length 1. Straight down leaves no sideways part from which to
    // derive row 0, so the frame needs a fixed choice there; the rows stay right-handed, row 0
    // cross row 1 giving row 2.
    const CombatMatrix down = direction_frame({0, 0, -2, 0}, o);
    EXPECT_EQ(down[1], (CombatPoint{0, 0, -1, 0}));
    EXPECT_EQ(down[0], (CombatPoint{0, -1, 0, 0}));
    EXPECT_EQ(down[2], (CombatPoint{1, 0, 0, 0}));
    const CombatMatrix flat = direction_frame({0, 3, 0, 0}, o);
    EXPECT_EQ(flat[0], (CombatPoint{1, 0, 0, 0}));
    EXPECT_EQ(flat[2], (CombatPoint{0, 0, 1, 0}));
}

// The scan's frame is the checked one bit for bit, for ordinary directions,
// for those whose components or normalised rows are so small that a product
// of the up row falls among the denormals and is flushed, and for one whose
// squared length overflows.
TEST(ThrownFlight, DirectionFrameIsTheCheckedOneBitForBit) {
    const CombatPoint o{1, 2, 3, 1};
    // 1e-20 squared is 1e-40, already a denormal; 1e-11 beside 1e11 normalises to about 1e-22;
    // 1e-39 is a denormal as given; and 3e20 squared is 9e40, beyond the largest float of about
    // 3.4e38.
    const CombatPoint directions[] = {
        {0.3f, -0.2f, -0.05f, 0}, {-7.5f, 1.25f, 3.0f, 0},    {0, 0.5f, -0.1f, 0},
        {1, 1e-20f, 1e-20f, 0},   {1e11f, 1e-11f, 1e-11f, 0}, {1e-39f, 0, 2, 0},
        {-0.0f, 0.25f, -0.0f, 0}, {3e20f, -2e20f, 1e20f, 0},
    };
    for (const CombatPoint& d : directions) {
        SCOPED_TRACE(::testing::Message() << d[0] << " " << d[1] << " " << d[2]);
        // Both start as zeros, so when both functions refuse a direction the loops below compare
        // zeros with zeros and the error text is what counts.
        CombatMatrix expected{}, frame{};
        const std::string error =
            error_of([&] { expected = guarded_frame_along<ThrownCheckedOps>(d, o); });
        EXPECT_EQ(error_of([&] { frame = direction_frame(d, o); }), error);
        // Bits are compared because == would accept -0 for 0.
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(frame[row][k]),
                          std::bit_cast<std::uint32_t>(expected[row][k]))
                    << row << " " << k;
    }
}

// A spin step's turn depends on all three of its angles: items spinning at
// rates that differ in one axis, stepped in turn, turn exactly as each does
// stepped on its own.
TEST(ThrownFlight, SpinsDifferingInOneAxisTurnApartWhenInterleaved) {
    // Against the first row, the next three change y, z and x in turn; the last repeats the first
    // and must end up with the same orientation.
    const CombatPoint rates[] = {
        {-1.0f, 0.5f, 3.0f, 0}, {-1.0f, 0.7f, 3.0f, 0}, {-1.0f, 0.5f, 4.0f, 0},
        {-1.5f, 0.5f, 3.0f, 0}, {-1.0f, 0.5f, 3.0f, 0},
    };
    const auto item_spinning = [](const CombatPoint& spin) {
        ThrownItem item;
        item.spin = spin;
        item.orientation = {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0},
                            CombatPoint{0, 0, 1, 0}, CombatPoint{0, 0, 0, 1}};
        item.position = {1, 2, 3, 1};
        return item;
    };
    std::vector<ThrownItem> alone, interleaved;
    for (const CombatPoint& spin : rates) {
        ThrownItem item = item_spinning(spin);
        for (int step = 0; step < 3; ++step) spin_thrown_item(item, 0.1f);
        alone.push_back(item);
        // Starts from a fresh item, not from the one just stepped.
        interleaved.push_back(item_spinning(spin));
    }
    // Items are the inner loop, so neighbouring calls within a step have different spins and a
    // turn carried over from the call before would show. From the last item to the first of the
    // next step the spin stays the same.
    for (int step = 0; step < 3; ++step)
        for (ThrownItem& item : interleaved) spin_thrown_item(item, 0.1f);
    for (std::size_t i = 0; i < alone.size(); ++i) {
        SCOPED_TRACE(i);
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(interleaved[i].orientation[row][c]),
                          std::bit_cast<std::uint32_t>(alone[i].orientation[row][c]));
    }
    // The rates do turn the items apart.
    EXPECT_NE(alone[0].orientation, alone[1].orientation);
    EXPECT_NE(alone[0].orientation, alone[2].orientation);
    EXPECT_NE(alone[0].orientation, alone[3].orientation);
    EXPECT_EQ(alone[0].orientation, alone[4].orientation);
}

// Without spin the turn is the identity (with the zeros its products leave:
// -0 in row 0's z and row 1's x), so each new row is the checked row vector
// times the old frame: values the checked arithmetic flushes or refuses come
// out as it has them, whatever shortcut ordinary values take.
TEST(ThrownFlight, SpinStepsFlushAndRefuseAsTheCheckedArithmetic) {
    // Below the smallest normal float of about 1.18e-38, so the checked arithmetic flushes it to
    // zero.
    constexpr float kDenormal = 1e-39f;
    const CombatMatrix turn{CombatPoint{1, 0, -0.0f, 0}, CombatPoint{-0.0f, 1, 0, 0},
                            CombatPoint{0, 0, 1, 0}, CombatPoint{0, 0, 0, 1}};
    struct Case {
        const char* name;
        CombatMatrix orientation;
        CombatPoint position;
        CombatPoint spin;
        std::string error;
    };
    const CombatPoint x{1, 0, 0, 0}, y{0, 1, 0, 0}, z{0, 0, 1, 0};
    // In the overflow row a spin of 10 over 0.1 s turns by 1 radian. One new row then adds 3e38
    // times cos 1 + sin 1, about 1.38, which gives about 4.1e38 and exceeds the float range. The
    // other rows have no spin and must pass.
    const std::vector<Case> cases = {
        {"ordinary", {x, y, z, {}}, {1, 2, 3, 1}, {}, ""},
        {"negative zeros",
         {CombatPoint{-0.0f, 1, 0, 0}, y, CombatPoint{0, -0.0f, 1, 0}, {}},
         {-0.0f, 2, -0.0f, 1},
         {},
         ""},
        {"denormal axis", {CombatPoint{1, kDenormal, 0, 0}, y, z, {}}, {1, 2, 3, 1}, {}, ""},
        {"denormal position", {x, y, z, {}}, {-kDenormal, 2, 3, 1}, {}, ""},
        {"tiny and huge", {CombatPoint{1, 1e-20f, 0, 0}, y, z, {}}, {1e30f, 2, 3, 1}, {}, ""},
        {"overflow",
         {CombatPoint{3e38f, 0, 0, 0}, CombatPoint{3e38f, 0, 0, 0}, z, {}},
         {1, 2, 3, 1},
         {0, 0, 10, 0},
         "Thrown projectile: nonfinite arithmetic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThrownItem item;
        item.orientation = c.orientation;
        item.position = c.position;
        item.spin = c.spin;
        if (!c.error.empty()) {
            EXPECT_EQ(error_of([&] { spin_thrown_item(item, 0.1f); }), c.error);
            // A refused step leaves no result to compare with a turned frame.
            continue;
        }
        // The frame being turned has the item's position as its row 3, not the zero row the case
        // stores in its orientation.
        CombatMatrix frame = c.orientation;
        frame[3] = c.position;
        spin_thrown_item(item, 0.1f);
        for (int row = 0; row < 4; ++row) {
            const CombatPoint expected = vec_transform(turn[row], frame);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(item.orientation[row][k]),
                          std::bit_cast<std::uint32_t>(expected[k]))
                    << row << " " << k;
        }
    }
}

TEST(ThrownFlight, ProjectileLineOfSightThroughTheCollisionWorld) {
    // A wall across y = 10 owned by actor 0x100004, a sheet across y = 5
    // that bullets ignore (0x10) and a floor at z = 0 without an owner.
    SoloCollisionWorld collision;
    test::LevelMesh sheet;
    // Stands at y = 5, between the shots' start and the wall, so a line of sight that did not skip
    // it would report a hit there.
    sheet.quad({-5, 5, -5}, {5, 5, -5}, {5, 5, 5}, {-5, 5, 5}, 0x10);
    collision.add_geometry(test::level_col5(sheet), "sheet", std::nullopt);
    test::LevelMesh wall;
    wall.quad({-5, 10, -5}, {5, 10, -5}, {5, 10, 5}, {-5, 10, 5});
    const std::uint64_t wall_geometry =
        collision.add_geometry(test::level_col5(wall), "wall", std::nullopt);
    collision.set_geometry_owner(wall_geometry, 0x100004);
    test::LevelMesh floor;
    floor.quad({-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0});
    collision.add_geometry(test::level_col5(floor), "floor", std::nullopt);
    const NpcLosWorld world = solo_los_world(collision);

    // The move runs from y = 0 to y = 20, passes the sheet and meets the wall halfway. The hit
    // names the wall's owner, not its geometry.
    const auto at_wall = projectile_los_hit(world, {2, 0, 1, 1}, {0, 20, 0, 0});
    ASSERT_TRUE(at_wall);
    EXPECT_EQ(at_wall->point[1], 10.0f);
    EXPECT_EQ(at_wall->object, 0x100004u);
    // Falls from z = 1 to z = -1 at y = 1, clear of both the sheet and the wall.
    const auto at_floor = projectile_los_hit(world, {2, 1, 1, 1}, {0, 0, -2, 0});
    ASSERT_TRUE(at_floor);
    EXPECT_EQ(at_floor->point[2], 0.0f);
    EXPECT_EQ(at_floor->normal[2], 1.0f);
    // Ends at y = 9, past the sheet but short of the wall, so no hit shows that the sheet was
    // passed through.
    EXPECT_FALSE(projectile_los_hit(world, {2, 0, 1, 1}, {0, 9, 0, 0}));
}

}  // namespace thrown_flight_test
