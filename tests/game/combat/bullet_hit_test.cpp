/*
 * Checks bullet_hit_actor, which decides whether a round touches one actor, which zone it strikes,
 * what damage it does and whether it stops there. The fixture supplies a valid shot and a host
 * whose callbacks log their calls, and a test changes a few fields before running it. Three
 * outputs are compared: the returned zone, the ordered notices, and the log showing that hit
 * volumes are asked for before damage is applied. Stopping is read from the request itself, which
 * is filled in when penetration runs out.
 */
#include "bullet_hit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"

namespace bullet_hit_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kShooter = 0x100000;
constexpr std::uint64_t kVictim = 0x100003;
constexpr std::uint64_t kOther = 0x100007;

// The callbacks capture `this` and the request points into `records`, so a Hit must stay where it
// was built: a copy would still call into the original. Fields are read when a callback runs, so a
// test may change them after construction.
struct Hit {
    test::WeaponRecords records;
    BulletVictim victim{kVictim, 0, 0, 5, 0, 0};
    // An NPC's round at this victim, its own target: no stray roll.
    std::optional<BulletSource> source = BulletSource{kShooter, 1, 0, kVictim, 0, 1};
    BulletHitRequest request;
    // The second value, 2.5, is the distance that a stopping hit reports.
    BulletHitVolumes volumes{0x01, 2.5f, {}};
    std::vector<std::uint32_t> draws;
    std::int32_t lower_to = 0;  // what apply_hit leaves in penetration
    std::vector<std::string> applied;
    std::uint8_t life = 0;
    BulletHitHost host;
    std::vector<BulletHitNotice> notices;

    Hit() {
        request.shooter = kShooter;
        request.record = &records.database.records[0];
        request.damage = 25.0f;
        request.may_hit_actors = 1;
        // Row 3 of the frame is the round's position and row 1 its direction, the two vectors the
        // volume query must receive.
        request.frame[3] = {1, 2, 3, 1};
        request.frame[1] = {0, 1, 0, 0};
        host.random = [this] {
            // With no queued draw the answer is 0, which passes even at chance 0, so a test that
            // needs a miss has to queue a nonzero draw.
            const std::uint32_t v = draws.empty() ? 0 : draws.front();
            if (!draws.empty()) draws.erase(draws.begin());
            return v;
        };
        host.hit_volumes = [this](const CombatPoint& p, const CombatPoint& d, std::int32_t m,
                                  float radius) {
            EXPECT_EQ(p, request.frame[3]);
            EXPECT_EQ(d, request.frame[1]);
            EXPECT_EQ(radius, request.hit_radius);
            // The logged number is the reaction the volumes are asked with, and it matches the
            // code of the kind 0 notice.
            applied.push_back("volumes " + std::to_string(m));
            return volumes;
        };
        host.life_state = [this] { return life; };
        host.apply_hit = [this](std::uint8_t zone, std::uint8_t c, std::int32_t& penetration,
                                float damage) {
            applied.push_back("apply " + std::to_string(zone) + " " + std::to_string(c) + " " +
                              std::to_string(static_cast<int>(damage)));
            // Penetration is passed by reference, so this assignment is what tells the round to
            // stop (0) or go on (above 0).
            penetration = lower_to;
        };
    }
    // Returns the zone struck, or 0 when the round does not touch the actor.
    std::int32_t run() { return bullet_hit_actor(victim, source, request, host, notices); }
};

// Kind 0 is the reaction, kind 1 a statistic and kind 2 the damage; unused fields default to 0, so
// the tables name just what matters.
BulletHitNotice notice(std::int32_t kind, std::int32_t code, std::int32_t value = 0,
                       std::int32_t value2 = 0, float amount = 0) {
    return {kind, code, value, value2, amount};
}

// The reaction is chosen before the volumes are asked, and the damage notice closes the list when
// damage is dealt. The reaction looks at the low 16 bits of the whole-number damage: 25 gives 1,
// while 65536 is 0x10000 and gives 0 although its full damage is still applied.
TEST(BulletHit, ReactionZoneAndDamageCases) {
    struct Case {
        const char* name;
        std::function<void(Hit&)> setup;
        std::int32_t zone;
        std::vector<BulletHitNotice> notices;
        std::vector<std::string> applied;
    };
    const std::vector<Case> cases = {
        {"a plain hit",
         [](Hit&) {},
         1,
         {notice(0, 1), notice(2, 1, 0, 0, 25)},
         {"volumes 1", "apply 1 0 25"}},
        {"65536 has no low bits: reaction 0, damage dealt",
         [](Hit& h) { h.request.damage = 65536.0f; },
         1,
         {notice(0, 0), notice(2, 1, 0, 0, 65536)},
         {"volumes 0", "apply 1 0 65536"}},
        {"a dead victim's combat word asks reaction 2",
         [](Hit& h) { h.victim.combat_word = 0; },
         1,
         {notice(0, 2), notice(2, 1, 0, 0, 25)},
         {"volumes 2", "apply 1 0 25"}},
        {"protected: an agent shooting the known player",
         [](Hit& h) {
             // Protection sets the damage to 0 but does not skip the call: apply_hit still runs
             // with zone 3 and 0 damage, and the damage notice is still sent.
             h.victim.player = h.victim.known = 1;
             h.source->player = 0;
             h.source->is_agent = 1;
             h.volumes.flags = 0x40;  // a head hit
         },
         3,
         {notice(0, 0), notice(2, 3, 0, 0, 0)},
         {"volumes 0", "apply 3 0 0"}},
        {"head, zone 4 and zone 3 bits",
         [](Hit& h) { h.volumes.flags = 0xA0; },
         4,
         {notice(0, 1), notice(2, 4, 0, 0, 25)},
         {"volumes 1", "apply 4 0 25"}},
        {"the designated target at node 4 is a head hit",
         [](Hit& h) {
             // Being the designated target at node 4 overrides the volume flags: 0x80 comes out as
             // zone 2, with reaction 0.
             h.request.target = kVictim;
             h.request.target_node = 4;
             h.volumes.flags = 0x80;
         },
         2,
         {notice(0, 0), notice(2, 2, 0, 0, 25)},
         {"volumes 0", "apply 2 0 25"}},
        {"a player's lethal round through the scope counts",
         [](Hit& h) {
             // Both conditions are needed for statistic 12, the one for the scope; statistic 10
             // comes for a player's round without it too, as the stun row shows.
             h.source->player = 1;
             h.request.aim_view = 1;
         },
         1,
         {notice(0, 1), notice(1, 10), notice(1, 12), notice(2, 1, 0, 0, 25)},
         {"volumes 1", "apply 1 0 25"}},
        {"a stun round off the head counts once more",
         [](Hit& h) {
             h.source->player = 1;
             // Damage type 7 turns the reaction to 0, adds statistic 6, and is passed on to both
             // the damage notice and apply_hit.
             h.records.u8(0, weapon_field::kDamageType, 7);
         },
         1,
         {notice(0, 0), notice(1, 10), notice(1, 6), notice(2, 1, 7, 0, 25)},
         {"volumes 0", "apply 1 7 25"}},
        {"no statistics for a dying victim",
         [](Hit& h) {
             h.source->player = 1;
             // The source is a player, so the life state alone removes the statistics; the damage
             // stays.
             h.life = 2;
         },
         1,
         {notice(0, 1), notice(2, 1, 0, 0, 25)},
         {"volumes 1", "apply 1 0 25"}},
        {"an uncontrolled source does no damage",
         [](Hit& h) { h.source->controlled = 0; },
         1,
         {notice(0, 1)},
         {"volumes 1"}},
        {"a stray NPC round touches a bystander only at the chance",
         [](Hit& h) {
             // Aiming at someone else makes this victim a bystander, which brings in the random
             // roll. A draw of 1 is above the chance of 0, so the round passes before the volumes
             // are asked.
             h.source->target = kOther;
             h.host.hit_scale = 0.0f;
             h.draws = {1};
         },
         0,
         {},
         {}},
        {"at chance 0 only a zero draw touches",
         [](Hit& h) {
             h.source->target = kOther;
             h.host.hit_scale = 0.0f;
             // The comparison includes equality: draw 0 against chance 0 is a hit.
             h.draws = {0};
         },
         1,
         {notice(0, 1), notice(2, 1, 0, 0, 25)},
         {"volumes 1", "apply 1 0 25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hit h;
        c.setup(h);
        EXPECT_EQ(h.run(), c.zone);
        EXPECT_EQ(h.notices, c.notices);
        EXPECT_EQ(h.applied, c.applied);
    }
}

// With penetration left over, the hit still counts and returns its zone, but the request stays
// untouched so that the round can fly on: the victim stays 0 and the earlier hit code 9 survives.
TEST(BulletHit, ARoundStopsOnlyWhenPenetrationRunsOut) {
    Hit h;
    h.request.penetration = 2;
    h.lower_to = 1;
    h.request.hit_code = 9;
    EXPECT_EQ(h.run(), 1);
    EXPECT_EQ(h.request.victim, 0u);
    EXPECT_EQ(h.request.hit_code, 9);

    struct Case {
        std::vector<std::int8_t> nodes;
        std::int32_t hit_node;
    };
    // hit_node is not the raw group number: {1} gives 13 and {5, -3} gives 2. An empty list gives
    // -1, and so does {16, 99}.
    for (const Case& c : {Case{{}, -1}, Case{{5, -3}, 2}, Case{{16, 99}, -1}, Case{{1}, 13}}) {
        Hit stop;
        stop.request.penetration = 1;
        stop.lower_to = 0;
        stop.volumes.groups = c.nodes;
        EXPECT_EQ(stop.run(), 1);
        // A stopping hit writes the victim, the zone as hit code, and the distance taken from the
        // volumes.
        EXPECT_EQ(stop.request.victim, kVictim);
        EXPECT_EQ(stop.request.hit_code, 1);
        EXPECT_EQ(stop.request.hit_distance, 2.5f);
        EXPECT_EQ(stop.request.hit_node, c.hit_node);
    }
}

// One requirement is broken per row, and the message must name it. The life state is needed even
// by this non-player round, which records no statistics.
TEST(BulletHit, FailuresAreNamed) {
    struct Case {
        std::function<void(Hit&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[](Hit& h) { h.source.reset(); },
         "Bullet hit: shooter description does not match the request"},
        {[](Hit& h) { h.source->shooter = 5; },
         "Bullet hit: shooter description does not match the request"},
        {[](Hit& h) { h.request.damage = INFINITY; }, "Bullet hit: damage that is not finite"},
        {[](Hit& h) {
             // The default round is aimed at this victim and makes no roll, so a missing generator
             // would go unnoticed without a different target.
             h.source->target = kOther;
             h.host.random = nullptr;
         },
         "Bullet hit: no game RNG"},
        {[](Hit& h) { h.host.hit_volumes = nullptr; },
         "Bullet hit: the actor hit volumes (00188140) are not resolved"},
        {[](Hit& h) { h.volumes.groups.assign(9, 1); }, "Bullet hit: more than 8 hit nodes"},
        {[](Hit& h) { h.host.life_state = nullptr; }, "Bullet hit: no victim life state"},
        {[](Hit& h) { h.host.apply_hit = nullptr; }, "Bullet hit: no victim damage virtual"},
    };
    for (const Case& c : cases) {
        Hit h;
        c.change(h);
        EXPECT_EQ(error_of([&] { h.run(); }), c.message);
    }
}

}  // namespace bullet_hit_test
