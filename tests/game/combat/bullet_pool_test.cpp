/*
 * Exercises the bullet pool from a shot request to the freeing of its entry. request_bullet takes
 * an entry and finds the first obstacle; update_bullets then flies the bullet, scans for actors,
 * and reports impacts, damage, blasts and the stop as ordered events. A recording host answers the
 * queries and logs the side effects, and Flight bundles it with weapons, a pool and the scan
 * geometry. Handles count from 1 while entries, links and event bullet numbers count from 0, so
 * handle 1 is pool.bullets[0]. A stopped bullet is released by a later update, which is why
 * several tests fly more than once.
 */
#include "bullet_pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bullet_test_geometry.h"
#include "error_text.h"
#include "material_table.h"
#include "weapon_records_fixture.h"

namespace bullet_pool_test {

using namespace tovik;
using tovik::test::error_of;

// The fake host takes an object's id from the low byte of its handle, so these have ids 1, 2 and
// 1. The wall lies outside the handle range that counts as actors.
constexpr std::uint64_t kShooter = 0x100001;
constexpr std::uint64_t kVictim = 0x100002;
constexpr std::uint64_t kWall = 0xB0000001;

std::vector<std::int32_t> kinds(const std::vector<BulletEvent>& events) {
    std::vector<std::int32_t> out;
    for (const BulletEvent& e : events) out.push_back(e.kind);
    return out;
}

// Returns the first match, or null. The pointer refers into `events` and is dead once that vector
// is cleared or grows.
const BulletEvent* find_kind(const std::vector<BulletEvent>& events, std::int32_t kind) {
    for (const BulletEvent& e : events)
        if (e.kind == kind) return &e;
    return nullptr;
}

// Weapon 0: a rifle; the tests change the fields they are about.
test::WeaponRecords rifle() {
    test::WeaponRecords records;
    // Up to 100 the damage is 40, so the short flights below deal 40; 30 is the middle value that
    // shows up in blasts. Particle ids of -1 mean no trail and no impact effect.
    records.i32(0, weapon_field::kRangeNear, 100)
        .i32(0, weapon_field::kRangeMid, 200)
        .i32(0, weapon_field::kRangeFar, 1000)
        .i32(0, weapon_field::kDamageNear, 40)
        .i32(0, weapon_field::kDamageMid, 30)
        .i32(0, weapon_field::kDamageFar, 20)
        .i32(0, weapon_field::kBulletParticleId, -1)
        .i32(0, weapon_field::kImpactParticleId, -1)
        .f32(0, weapon_field::kImpactNoise, 15.0f)
        .u8(0, weapon_field::kItemKind, 1);
    return records;
}

ShotRequest shot_along_y(float speed = 100.0f) {
    ShotRequest shot;
    // Row 1 of the frame is the flight direction and row 3 the position, so the shot leaves the
    // origin along +y and a hit's y equals the distance flown.
    shot.frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    shot.speed = speed;
    shot.shooter = kShooter;
    shot.target_node = -1;
    shot.range = 1000.0f;
    shot.weapon_id = 0;
    return shot;
}

// A pool host that answers everything and records what it was asked.
struct Recording {
    // Returned for every static query, whatever its start or travel, so it has to be set before
    // the shot is requested.
    std::optional<BulletStaticHit> obstacle;
    std::vector<std::pair<CombatPoint, CombatPoint>> los;
    std::set<std::uint64_t> gone;
    std::vector<BulletCandidate> candidates;
    int candidates_asked = 0;
    std::vector<std::string> calls;
    bool trail_visible = false;
    const MaterialRow* material = nullptr;
    std::vector<BulletBlastCall> blasts;
    std::vector<BulletAreaCall> areas;
    std::vector<std::uint8_t> may_hit_seen;
    // When unset, each hit test answers 0 and the bullet flies on.
    std::function<std::uint8_t(std::uint64_t, BulletHitRequest&)> on_hit;
    // The callbacks below capture `this`, so a Recording must not be copied or moved after
    // construction.
    BulletPoolHost host;

    Recording() {
        host.tracer_create = [this](std::int32_t style, const CombatMatrix&, float) {
            calls.push_back("create " + std::to_string(style));
            // Each trail gets the same handle, 77, so the log cannot tell two trails apart.
            return std::uint64_t{77};
        };
        host.tracer_width = [this](std::uint64_t, float width) {
            calls.push_back("width " + std::to_string(width));
        };
        host.tracer_move = [this](std::uint64_t, const CombatMatrix&, float) {
            calls.push_back("move");
        };
        host.tracer_stop = [this](std::uint64_t) { calls.push_back("stop"); };
        host.tracer_visible = [this](std::uint64_t) { return trail_visible; };
        host.tracer_destroy = [this](std::uint64_t) { calls.push_back("destroy"); };
        host.static_collision = [this](const CombatPoint& start, const CombatPoint& travel,
                                       std::uint64_t) {
            los.push_back({start, travel});
            return obstacle;
        };
        host.object_id = [](std::uint64_t handle) {
            return static_cast<std::int32_t>(handle & 0xFF);
        };
        // A handle is valid while it is not in `gone` and its id still matches, which lets a test
        // remove an object in mid-flight.
        host.handle_valid = [this](std::uint64_t handle, std::int32_t id) {
            return !gone.contains(handle) && id == static_cast<std::int32_t>(handle & 0xFF);
        };
        host.candidates = [this] {
            ++candidates_asked;
            return candidates;
        };
        host.aim_point = [](std::uint64_t, std::int32_t) { return CombatPoint{0, 3, 0, 1}; };
        host.hit = [this](std::uint64_t victim, BulletHitRequest& request) -> std::uint8_t {
            may_hit_seen.push_back(request.may_hit_actors);
            return on_hit ? on_hit(victim, request) : 0;
        };
        host.player_controlled = [](std::uint64_t) { return false; };
        host.damage_static_object = [this](std::uint64_t, std::uint64_t, std::uint8_t,
                                           float damage) {
            calls.push_back("damage " + std::to_string(static_cast<int>(damage)));
        };
        host.is_actor = [](std::uint64_t handle) {
            return handle >= 0x100000 && handle < 0x200000;
        };
        // Effect numbers are shifted by 1000, so an expected 1026 means that effect 26 was looked
        // up.
        host.effect_id = [](std::int32_t number) { return 1000 + number; };
        host.static_material = [this](const BulletStaticHit&) { return material; };
        host.victim_is_player = [](std::uint64_t) { return false; };
        host.area_call = [this](const BulletAreaCall& call) { areas.push_back(call); };
        host.blast_call = [this](const BulletBlastCall& call) { blasts.push_back(call); };
    }

    // A wall across the flight line with its normal facing back at the shooter. The surface bytes
    // 1 to 4 differ so that their packing order can be checked.
    void wall_at(float y) {
        BulletStaticHit hit;
        hit.point = {0, y, 0, 1};
        hit.normal = {0, -1, 0, 0};
        hit.object = kWall;
        hit.surface = {1, 2, 3, 4};
        obstacle = hit;
    }

    // An actor on the flight line 3 ahead that every hit stops in with `code`.
    void victim_at_three(std::uint8_t code) {
        BulletCandidate actor;
        actor.handle = kVictim;
        actor.bounds = {-1, 0, 0, 1, 1, 0, 0, 1};
        actor.position = {0, 3, 0, 1};
        candidates = {actor};
        // Imitates a hit that ends the round by filling in the code, distance and victim. It
        // ignores may_hit_actors, so it stops a pellet that was barred from hitting as well.
        on_hit = [code](std::uint64_t victim, BulletHitRequest& request) -> std::uint8_t {
            request.hit_code = code;
            request.hit_distance = 3.0f;
            request.victim = victim;
            return code;
        };
    }
};

// A recording host with its own weapons, pool and events, and the scan's
// geometry installed for its life.
struct Flight : Recording {
    test::WeaponRecords records = rifle();
    test::ScopedBulletGeometry geometry;
    BulletPool pool;
    std::vector<BulletEvent> events;

    // Returns the pool handle, which counts from 1.
    std::uint64_t fire(float speed) {
        return request_bullet(pool, shot_along_y(speed), records.database, host, events);
    }
    // Clears the events first, so afterwards they hold this one update and not the request's own
    // event.
    void fly(float dt) {
        events.clear();
        update_bullets(pool, dt, records.database, host, events);
    }
};

MaterialRow concrete() {
    MaterialRow row;
    row.surface_name = "F_CONCRETE_M";
    for (MaterialProperty& p : row.properties) {
        // With -1 throughout the row offers no effect, sound or decal of its own, so the impact
        // must fall back on the default decal.
        p.effect = -1;
        p.sound_value = -1;
        p.decal_texture = -1;
    }
    return row;
}

// Handles run from 1 to 50, and 0 is the failure value.
TEST(BulletPool, The51stBulletGetsHandleZeroAndAPoolFullEvent) {
    auto records = rifle();
    Recording r;
    BulletPool pool;
    std::vector<BulletEvent> events;
    std::vector<std::uint8_t> phases;
    for (std::uint64_t i = 1; i <= kBulletPoolSize; ++i) {
        EXPECT_EQ(request_bullet(pool, shot_along_y(), records.database, r.host, events), i);
        phases.push_back(pool.bullets[i - 1].trail_phase);
    }
    // The trail phase steps by 4 and wraps after 12, so four shots in a row get different phases.
    EXPECT_EQ((std::vector<std::uint8_t>(phases.begin(), phases.begin() + 6)),
              (std::vector<std::uint8_t>{0, 4, 8, 12, 0, 4}));
    // Style -1: no trail ever, yet every bullet has its trail texture.
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(pool.bullets[7].trail, 0u);
    // 1000 + 26: the texture is looked up even for a bullet without a trail.
    EXPECT_EQ(pool.bullets[7].trail_texture, 1026);

    const std::uint8_t phase = pool.trail_phase;
    const auto shot = [] {
        ShotRequest s = shot_along_y();
        s.weapon_id = 0;
        return s;
    }();
    events.clear();
    // A full pool must change nothing but the event list. The refused shot names its weapon in the
    // event and does not advance the trail phase.
    EXPECT_EQ(request_bullet(pool, shot, records.database, r.host, events), 0u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 1);
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(pool.trail_phase, phase);
}

TEST(BulletPool, RemainingIsTheRangeOrTheDistanceToTheObstacle) {
    auto records = rifle();
    records.i32(0, weapon_field::kPenetration, 2);
    Recording r;
    BulletPool pool;
    std::vector<BulletEvent> events;
    ShotRequest shot = shot_along_y(250.0f);
    shot.frame[3] = {1, 2, 3, 1};
    shot.target = 0x100005;
    request_bullet(pool, shot, records.database, r.host, events);
    EXPECT_EQ(pool.bullets[0].remaining, 1000.0f);
    ASSERT_EQ(r.los.size(), 1u);
    // The query starts at y = 0 although the shot is at y = 2, which is 2 behind it along the
    // flight line, and it still covers the full range of 1000.
    EXPECT_EQ(r.los[0].first, (CombatPoint{1, 0, 3, 1}));
    EXPECT_EQ(r.los[0].second, (CombatPoint{0, 1000, 0, 0}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 0);
    EXPECT_EQ(events[0].bullet, 0u);
    EXPECT_EQ(events[0].distance, 1000.0f);
    EXPECT_EQ(events[0].amount, 250.0f);
    // The target handle 0x100005 has the low byte 5. Ids are stored next to handles so that a
    // later update can tell whether the object is still the same one.
    EXPECT_EQ(pool.bullets[0].target_id, 5);
    EXPECT_EQ(pool.bullets[0].shooter_id, 1);
    // Without an obstacle the id is -1, since 0 could be a real id.
    EXPECT_EQ(pool.bullets[0].static_object_id, -1);
    EXPECT_EQ(pool.bullets[0].penetration, 2);

    r.wall_at(42.0f);
    r.obstacle->point = {4, 2, 7, 1};  // 3, 0, 4 away
    request_bullet(pool, shot, records.database, r.host, events);
    // Measured from the shot's own position (1, 2, 3) to (4, 2, 7): the root of 9 + 0 + 16 is 5.
    // From the query's start, 2 further back, it would be about 5.4.
    EXPECT_EQ(pool.bullets[1].remaining, 5.0f);
    EXPECT_EQ(pool.bullets[1].static_object, kWall);
    EXPECT_EQ(pool.bullets[1].static_object_id, 1);
}

TEST(BulletPool, LinksAreIndexesAndRepeatedLinksAreKept) {
    BulletPool pool;
    link_bullets(pool, 1, 2);
    link_bullets(pool, 1, 2);
    // Handle 2 is stored as index 1, and linking the same pair twice leaves two entries.
    EXPECT_EQ(pool.bullets[0].links, (std::vector<std::uint64_t>{1, 1}));

    // Taking the entry again clears its links but keeps their storage: a
    // blast's links never allocate once the pool is built.
    auto records = rifle();
    Recording r;
    std::vector<BulletEvent> events;
    // The address is kept so that the last check can prove that no reallocation happened.
    const std::uint64_t* storage = pool.bullets[0].links.data();
    EXPECT_GE(pool.bullets[0].links.capacity(), 4u);
    request_bullet(pool, shot_along_y(), records.database, r.host, events);
    EXPECT_TRUE(pool.bullets[0].links.empty());
    // Four links fit the reserved capacity of at least 4; a fifth could move the storage.
    for (std::uint64_t other = 2; other <= 5; ++other) link_bullets(pool, 1, other);
    EXPECT_EQ(pool.bullets[0].links.data(), storage);

    // Handle 0 is the failed request's value and 51 is one past the pool; both are refused, as
    // either argument.
    for (const auto& [a, b] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {1, 51}})
        EXPECT_EQ(error_of([&] { link_bullets(pool, a, b); }),
                  "Bullet pool: invalid bullet handle");
}

// The step would cover 100 x 0.1 = 10 but just 5 remain, so the bullet is placed on the obstacle
// and not beyond it.
TEST(BulletFlight, AnOvershootingStepStopsExactlyAtTheObstacleThatFrame) {
    Flight r;
    const MaterialRow row = concrete();
    r.material = &row;
    r.wall_at(5.0f);
    r.fire(100.0f);
    r.fly(0.1f);

    const PooledBullet& b = r.pool.bullets[0];
    EXPECT_EQ(b.frame[3], (CombatPoint{0, 5, 0, 1}));
    EXPECT_EQ(b.remaining, 0.0f);
    EXPECT_EQ(b.traveled, 5.0f);
    EXPECT_EQ(b.moving, 0);
    EXPECT_EQ(r.candidates_asked, 1);
    // Impact (4), noise (5), damage to the object (6) and stop (15), in that order.
    EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{4, 5, 6, 15}));
    const BulletEvent& impact = r.events[0];
    EXPECT_EQ(impact.object, kWall);
    EXPECT_EQ(impact.value, 1);
    ASSERT_TRUE(impact.decal.has_value());
    EXPECT_EQ(impact.decal->decal_state, 1);
    EXPECT_EQ(impact.decal->texture, 1036);  // the default decal's effect 36
    EXPECT_EQ(impact.decal->frame[1], (CombatPoint{0, -1, 0, 0}));
    // The noise is attributed to the shooter, not to the wall that was struck.
    EXPECT_EQ(r.events[1].object, kShooter);
    EXPECT_EQ(r.events[1].amount, 15.0f);
    EXPECT_EQ(r.events[2].amount, 40.0f);  // the near band at 5
    EXPECT_EQ(r.events[2].code, 1);
    EXPECT_EQ(r.events[3].distance, 5.0f);
    // Code 0 in the stop event means that no actor was hit.
    EXPECT_EQ(r.events[3].code, 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"damage 40"}));

    // Stopped without a trail: freed on the next update.
    r.fly(0.1f);
    EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{16}));
    EXPECT_EQ(r.pool.bullets[0].in_use, 0);
}

TEST(BulletFlight, ARemovedShootersBulletMakesImpactsButNoDamage) {
    Flight r;
    const MaterialRow row = concrete();
    r.material = &row;
    r.wall_at(5.0f);
    r.fire(100.0f);
    // Removed after the shot, so the bullet holds a valid handle that goes stale in flight.
    // Without a living shooter there is no actor scan, no noise and no damage.
    r.gone.insert(kShooter);
    r.fly(0.1f);
    EXPECT_EQ(r.candidates_asked, 0);
    EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{4, 15}));
    EXPECT_TRUE(r.events[0].decal.has_value());
    // The four surface bytes travel packed in the first float as a bit pattern, the lowest byte
    // first: 1, 2, 3, 4 becomes 0x04030201. Compare the bits, not a numeric value.
    EXPECT_EQ(r.events[0].vector, (CombatPoint{std::bit_cast<float>(0x04030201u), 0, 0, 0}));
    EXPECT_TRUE(r.calls.empty());
}

TEST(BulletFlight, AStoppedTrailKeepsTheBulletUntilItHasFaded) {
    Flight r;
    // A particle id other than -1 gives the bullet a trail, which delays the freeing of its entry.
    r.records.i32(0, weapon_field::kBulletParticleId, 3);
    r.wall_at(5.0f);
    r.fire(100.0f);
    // A second, slow bullet whose links to the first must disappear when the first is freed.
    r.fire(1.0f);
    link_bullets(r.pool, 1, 2);
    link_bullets(r.pool, 2, 1);
    link_bullets(r.pool, 2, 1);
    EXPECT_EQ(r.pool.bullets[0].trail, 77u);

    r.calls.clear();
    r.trail_visible = true;
    r.events.clear();
    // Updates entry 0 alone, so the log holds no calls for the second bullet. The trail is moved
    // before the impact and stopped after it.
    update_bullet(r.pool, 0, 0.1f, r.records.database, r.host, r.events);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"move", "damage 40", "stop"}));
    EXPECT_EQ(r.pool.bullets[0].moving, 0);

    r.calls.clear();
    // While the trail is visible the stopped bullet keeps being updated and its entry stays taken.
    update_bullet(r.pool, 0, 0.1f, r.records.database, r.host, r.events);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"move"}));
    EXPECT_EQ(r.pool.bullets[0].in_use, 1);

    r.trail_visible = false;
    r.calls.clear();
    r.events.clear();
    update_bullet(r.pool, 0, 0.1f, r.records.database, r.host, r.events);
    // The trail is destroyed in this update, but the entry is freed in the next one, so no free
    // event comes yet.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"move", "destroy"}));
    EXPECT_EQ(r.pool.bullets[0].trail, 0u);
    EXPECT_EQ(r.pool.bullets[0].in_use, 1);
    EXPECT_TRUE(r.events.empty());

    update_bullet(r.pool, 0, 0.1f, r.records.database, r.host, r.events);
    EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{16}));
    EXPECT_EQ(r.pool.bullets[0].in_use, 0);
    EXPECT_TRUE(r.pool.bullets[1].links.empty());  // both entries naming bullet 0 went
}

TEST(BulletFlight, OnlyAnExplosiveRoundBlasts) {
    // Zero, a negative radius and 1e-40, which is below the smallest normal float, do not explode;
    // 4 does.
    for (const float radius : {0.0f, -3.0f, 1e-40f, 4.0f}) {
        SCOPED_TRACE(radius);
        Flight r;
        r.records.f32(0, weapon_field::kExplosionRadius, radius)
            .f32(0, weapon_field::kExplosionOuter, 9.0f)
            .i32(0, weapon_field::kImpactParticleId, 9);
        r.wall_at(5.0f);
        r.fire(100.0f);
        r.fly(0.1f);
        if (radius != 4.0f) {
            // The impact particle is set in these rows too, yet no kind 12 event appears: it
            // belongs to the blast.
            EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{4, 5, 6, 15}));
            EXPECT_TRUE(r.blasts.empty());
            continue;
        }
        EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{4, 5, 6, 12, 13, 14, 15}));
        EXPECT_EQ(r.events[3].value, 9);
        // The blast is centred at y = 3, 2 in front of the wall at 5, so it does not start inside
        // the surface.
        EXPECT_EQ(r.events[4].point, (CombatPoint{0, 3, 0, 1}));
        // The blast damage is the record's middle value, 30, not the 40 a direct hit does at this
        // distance.
        EXPECT_EQ(r.events[4].value, 30);
        EXPECT_EQ(r.events[5].value, 1037);
        ASSERT_EQ(r.blasts.size(), 1u);
        const BulletBlastCall& call = r.blasts[0];
        EXPECT_EQ(call.shooter, kShooter);
        EXPECT_EQ(call.shooter_id, 1);
        EXPECT_EQ(call.damage, 30);
        EXPECT_EQ(call.centre, (CombatPoint{0, 3, 0, 1}));
        EXPECT_EQ(call.byte_a, 0);
        EXPECT_EQ(call.byte_b, 1);
        EXPECT_EQ(call.radius, 4.0f);
        EXPECT_EQ(call.outer_radius, 9.0f);
    }
}

// Hold class 8 widens the trail by the fraction flown, f. Each width is set before that frame's
// movement, so the first update shows the starting width, 0.4.
TEST(BulletFlight, AWideningTrailGrowsWithTheDistanceFlown) {
    Flight r;
    r.records.i32(0, weapon_field::kBulletParticleId, 0).u8(0, weapon_field::kHoldClass, 8);
    r.fire(5000.0f);
    r.fly(0.1f);  // flies 500 of 1000
    // A zero step leaves the bullet at 500 of 1000, so f = 0.5 and the width is 0.4 + 2.6 x 0.25 =
    // 1.05.
    r.fly(0.0f);
    // The optional scale replaces start, end and exponent: 1 + (2 - 1) x 0.5 cubed = 1.125.
    r.host.tracer_scale = [] { return BulletTracerScale{1.0f, 2.0f, 3.0f}; };
    r.fly(0.0f);
    std::vector<std::string> widths;
    for (const std::string& call : r.calls)
        if (call.starts_with("width")) widths.push_back(call);
    // start + (end - start) x f^n, from 0 before the first step.
    EXPECT_EQ(widths, (std::vector<std::string>{"width " + std::to_string(0.4f),
                                                "width " + std::to_string(0.4f + 2.6f * 0.25f),
                                                "width " + std::to_string(1.0f + 0.125f)}));
}

// The bullet stops at the wall, but the stop is all it reports. The explosion radius is set to
// show that this damage type overrides it.
TEST(BulletFlight, PelletClassFourNeverStrikesNorBlasts) {
    Flight r;
    r.records.u8(0, weapon_field::kDamageType, 4).f32(0, weapon_field::kExplosionRadius, 4.0f);
    r.wall_at(5.0f);
    r.fire(100.0f);
    r.fly(0.1f);
    EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{15}));
    EXPECT_TRUE(r.blasts.empty());
}

TEST(BulletFlight, TheFirstPelletToHitAnActorStopsItsSiblingsHittingActors) {
    Flight r;
    r.records.u8(0, weapon_field::kDamageType, 1);
    r.victim_at_three(1);
    for (int i = 0; i < 5; ++i) r.fire(100.0f);
    // Links go one way, so both directions are made for each pair, and a bullet is not linked to
    // itself.
    for (std::uint64_t a = 1; a <= 5; ++a)
        for (std::uint64_t b = 1; b <= 5; ++b)
            if (a != b) link_bullets(r.pool, a, b);
    r.fly(0.1f);
    // Entries update in pool order. The first one hits while allowed and clears the flag on its
    // links, so the other four ask with 0 within the same update.
    EXPECT_EQ(r.may_hit_seen, (std::vector<std::uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(r.pool.bullets[0].may_hit_actors, 1);
    // The first pellet keeps its own flag. The others still stop at 3 because the fake hit ignores
    // the flag.
    for (const PooledBullet& b : std::span(r.pool.bullets).first(5)) {
        if (&b != &r.pool.bullets[0]) {
            EXPECT_EQ(b.may_hit_actors, 0);
        }
        EXPECT_EQ(b.frame[3][1], 3.0f);
        EXPECT_EQ(b.moving, 0);
    }
    const BulletEvent* stopped = find_kind(r.events, 15);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->object, kVictim);
    EXPECT_EQ(stopped->code, 1);
    EXPECT_EQ(stopped->distance, 3.0f);
}

TEST(BulletFlight, AHeadHitNearAWallLeavesBloodOnIt) {
    // The hit is at 3, leaving 2 or 8 to the wall. The obstacle found at the request is reused for
    // this; the bullet itself does not reach it.
    for (const float wall : {5.0f, 11.0f}) {
        SCOPED_TRACE(wall);
        Flight r;
        r.wall_at(wall);
        r.victim_at_three(2);
        r.fire(100.0f);
        r.fly(0.1f);
        if (wall == 11.0f) {  // 8 left to the wall: too far for blood
            EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{2, 15}));
            continue;
        }
        ASSERT_EQ(kinds(r.events), (std::vector<std::int32_t>{2, 7, 15}));
        EXPECT_EQ(r.events[1].object, kVictim);
        EXPECT_EQ(r.events[1].value, 1038);
        // A fifth of the way back from the wall towards the hit: 5 + 0.2 x (3 - 5) = 4.6, so the
        // blood is not placed in the wall itself.
        EXPECT_EQ(r.events[1].point, (CombatPoint{0, 5.0f + 0.2f * (3.0f - 5.0f), 0, 1}));
    }
}

// Hold class 9 ends with an area as well as a blast. This blast does not need an explosion radius
// in the record: its damage of 1 and radius of 10 come with the class.
TEST(BulletFlight, AnAreaRoundEndsWithItsAreaAndBlast) {
    Flight r;
    r.records.u8(0, weapon_field::kHoldClass, 9).i32(0, weapon_field::kImpactParticleId, 9);
    r.host.player_controlled = [](std::uint64_t) { return true; };
    r.victim_at_three(2);
    r.fire(100.0f);
    r.fly(0.1f);
    EXPECT_EQ(kinds(r.events), (std::vector<std::int32_t>{2, 12, 8, 9, 10, 11, 15}));
    EXPECT_EQ(r.events[5].value, 1);
    EXPECT_EQ(r.events[5].point, (CombatPoint{0, 3, 0, 1}));
    ASSERT_EQ(r.areas.size(), 1u);
    EXPECT_EQ(r.areas[0].shooter, kShooter);
    ASSERT_EQ(r.blasts.size(), 1u);
    EXPECT_EQ(r.blasts[0].damage, 1);
    EXPECT_EQ(r.blasts[0].radius, 10.0f);
    EXPECT_EQ(r.blasts[0].value, 0.0f);

    // The same round whose shooter went away after the scan cannot end.
    BulletPool pool2;
    request_bullet(pool2, shot_along_y(100.0f), r.records.database, r.host, r.events);
    int asked = 0;
    // The original check is copied before it is replaced; calling it through the host would make
    // the new function call itself.
    const auto valid = r.host.handle_valid;
    r.host.handle_valid = [&asked, valid](std::uint64_t handle, std::int32_t id) {
        // The shooter passes its first check, so the scan runs, and fails from the second on.
        // Other handles are not counted.
        return handle == kShooter && ++asked > 1 ? false : valid(handle, id);
    };
    EXPECT_EQ(error_of([&] { update_bullets(pool2, 0.1f, r.records.database, r.host, r.events); }),
              "Bullet update: the hold block reads +58 of a null shooter (002775f8)");
}

// One service is removed per row, and the error must name it. A service is needed only when the
// weapon uses it, so some rows also change the record to reach the call.
TEST(BulletFlight, MissingServicesAreNamed) {
    struct Case {
        const char* name;
        std::function<void(Recording&, test::WeaponRecords&)> change;
        bool during_update;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"los", [](Recording& r, auto&) { r.host.static_collision = nullptr; }, false,
         "Bullet request: no static LOS query (00148290)"},
        {"ids", [](Recording& r, auto&) { r.host.object_id = nullptr; }, false,
         "Bullet request: no object ids"},
        {"tracer",
         [](Recording& r, test::WeaponRecords& w) {
             r.host.tracer_create = nullptr;
             // Id 0 is a real trail; the rifle's default of -1 would not touch the tracer.
             w.i32(0, weapon_field::kBulletParticleId, 0);
         },
         false, "Bullet tracer: 003a2dd0 is not hosted"},
        {"texture", [](Recording& r, auto&) { r.host.effect_id = nullptr; }, false,
         "Bullet request: no tracer texture lookup (*00236f20(0x1a))"},
        {"weak", [](Recording& r, auto&) { r.host.handle_valid = nullptr; }, true,
         "Bullet update: no weak-handle check"},
        {"move",
         [](Recording& r, test::WeaponRecords& w) {
             r.host.tracer_move = nullptr;
             w.i32(0, weapon_field::kBulletParticleId, 0);
         },
         true, "Bullet tracer: 003a2400 is not hosted"},
        {"width",
         [](Recording& r, test::WeaponRecords& w) {
             r.host.tracer_width = nullptr;
             // Without hold class 8 the width is not set, so its absence would go unnoticed.
             w.i32(0, weapon_field::kBulletParticleId, 0).u8(0, weapon_field::kHoldClass, 8);
         },
         true, "Bullet tracer: 003a2680 is not hosted"},
        {"damage", [](Recording& r, auto&) { r.host.damage_static_object = nullptr; }, true,
         "Bullet update: no static-object damage (+100)"},
        {"blast",
         [](Recording& r, test::WeaponRecords& w) {
             r.host.blast_call = nullptr;
             w.f32(0, weapon_field::kExplosionRadius, 2.0f);
         },
         true, "Bullet update: no blast (0021a200)"},
        {"area",
         [](Recording& r, test::WeaponRecords& w) {
             r.host.area_call = nullptr;
             // The round hits a wall here, not an actor, and still needs its area.
             w.u8(0, weapon_field::kHoldClass, 9);
         },
         true, "Bullet update: no area object (0025a2d0)"},
        {"scan", [](Recording& r, auto&) { r.host.candidates = nullptr; }, true,
         "Bullet scan: no world object list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flight f;
        // The wall is in place for all rows: the damage, blast and area calls are reached through
        // an impact.
        f.wall_at(5.0f);
        c.change(f, f.records);
        if (!c.during_update) {
            EXPECT_EQ(error_of([&] { f.fire(100.0f); }), c.message);
            continue;
        }
        // The request must succeed before the update can fail, so a row on the wrong side of
        // during_update would throw here, outside error_of.
        f.fire(100.0f);
        EXPECT_EQ(error_of([&] { f.fly(0.1f); }), c.message);
    }
}

}  // namespace bullet_pool_test
