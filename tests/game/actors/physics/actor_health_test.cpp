/*
 * Checks how one hit changes an actor's health and armour, which events it produces and in what
 * order, and how the direction of a hit becomes a death code and a turn. hit() builds the request,
 * World supplies the host and remembers what was asked of it, and apply_actor_damage updates the
 * health in place, fills the event list and returns the remaining penetration and whether the
 * actor went down. World answers direction questions with the real hit_direction_turn, so the
 * damage tests and the last test exercise the same turn calculation.
 */
#include "actor_health.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "error_text.h"
#include "hit_direction_turn.h"
#include "sound_descriptors.h"

namespace tovik::actor_health_test {

using test::error_of;

// An unknown name is recorded as a failure but does not stop the test; the 0 returned only lets
// the comparison go on.
std::int32_t sound(std::string_view name) {
    for (const StaticSoundDescriptor& d : static_sound_descriptors())
        if (d.name == name) return static_cast<std::int32_t>(d.identifier);
    ADD_FAILURE() << name;
    return 0;
}

constexpr ActorControllerView kPlayer{1, 0, 0, 1};
// The two AI views set different flags, so the head-hit case pairs unlike actors.
constexpr ActorControllerView kAiA{0, 1, 0, 1};
constexpr ActorControllerView kAiB{0, 0, 1, 1};

// A victim standing at the origin facing +y; the hit-direction answer is the
// turn the actor simulation computes from the identity root.
struct World {
    std::int32_t top = 0;
    std::deque<std::uint32_t> randoms;
    std::vector<std::int32_t> deaths;
    std::vector<HitTurn> turns;
    bool blocked = false;

    ActorDamageHost host() {
        ActorDamageHost h;
        h.random = [this] {
            const std::uint32_t r = randoms.front();
            randoms.pop_front();
            return r;
        };
        h.top_action = [this] { return top; };
        // The handle itself becomes the y coordinate: source 2 stands at (0, 2, 0). A test can
        // tell from a position which object was looked up.
        h.object_position = [](std::uint64_t handle) {
            return std::array<float, 4>{0, static_cast<float>(handle), 0, 1};
        };
        h.victim_position = [] { return std::array<float, 4>{0, 0, 1, 1}; };
        h.explosion_blocked = [this](const std::array<float, 4>&, const std::array<float, 4>&) {
            return blocked;
        };
        h.hit_direction = [this](const std::array<float, 4>& from, std::int32_t table) {
            const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            turns.push_back(hit_direction_turn(identity, {0, 0, 0, 1}, {from, 1}, table));
            return turns.back().code;
        };
        // Passes the code through unchanged, so the death code a test sees is the one the damage
        // code worked out.
        h.controller_death_code = [](std::uint8_t code) { return code; };
        h.death_action = [this](std::int32_t code) { deaths.push_back(code); };
        return h;
    }
};

// Defaults to an authoritative hit from object 2 on object 1, with type 0 and no source position.
// Tests override what they are about.
ActorDamageInput hit(float amount, std::uint8_t zone, std::uint8_t type = 0) {
    ActorDamageInput in;
    in.victim = 1;
    in.source = 2;
    in.authoritative = 1;
    in.amount = amount;
    in.zone = zone;
    in.type = type;
    return in;
}

TEST(ActorDamage, SplitsByZoneAndPenetration) {
    struct Case {
        const char* what;
        ActorHealth health;
        ActorDamageInput in;
        float hit_points;
        std::int32_t armour;
        std::optional<std::int32_t> penetration;
        bool killed;
    };
    ActorHealth plain = make_actor_health(100, 100);
    ActorHealth invulnerable = plain;
    invulnerable.invulnerable = 1;
    ActorHealth immune = plain;
    immune.fire_immune = 1;
    ActorHealth thin = make_actor_health(100, 15);
    ActorHealth thinner = make_actor_health(100, 5);
    ActorDamageInput no_source = hit(30, 3);
    no_source.source = 0;
    no_source.penetration = 20;
    ActorDamageInput p10 = hit(30, 3);
    p10.penetration = 10;
    ActorDamageInput p20 = hit(30, 3);
    p20.penetration = 20;
    ActorDamageInput fire = hit(30, 3, 4);
    ActorDamageInput player_head = hit(10, 2);
    player_head.source_view = kPlayer;
    ActorDamageInput ai_head = hit(10, 2);
    ai_head.source_view = kAiA;
    ai_head.victim_view = kAiB;
    ActorDamageInput limb = hit(30, 0);
    limb.penetration = 5;
    // Zone 3 is armoured. Armour takes the share 10 / penetration: with 20 that is half of 30, so
    // 15 goes to armour and 15 to hit points, while with 10 all 30 goes to armour. Passing through
    // costs 10 for full armour and 4 for the body, so 20 leaves 6 and 10 leaves -4. The unarmoured
    // zone 0 costs only the 4: 5 leaves 1. A head hit from a player kills whatever the amount
    // here, but between AI it takes just the 10.
    const std::vector<Case> cases = {
        {"no source", plain, no_source, 100, 100, 20, false},
        {"invulnerable", invulnerable, p20, 100, 100, 20, false},
        {"fire immune", immune, fire, 100, 100, std::nullopt, false},
        {"penetration 10: all to armour", plain, p10, 100, 70, -4, false},
        {"penetration 20: half and half", plain, p20, 85, 85, 6, false},
        {"armour equal to its share", thin, p20, 85, 0, 6, false},
        // 20 - (5 / 15) * 10 = 16.67 truncated, then less 4; the 10 the
        // armour lacked goes to hit points.
        {"too little armour", thinner, p20, 75, 0, 12, false},
        {"fire bypasses armour", plain, fire, 70, 100, std::nullopt, false},
        {"head hit by a player", plain, player_head, 0, 100, std::nullopt, true},
        {"head hit between AI", plain, ai_head, 90, 100, std::nullopt, false},
        {"unarmoured part", plain, limb, 70, 100, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        ActorHealth health = c.health;
        std::vector<ActorDamageEvent> events;
        const ActorDamageResult r = apply_actor_damage(health, c.in, world.host(), events);
        EXPECT_EQ(health.hit_points, c.hit_points);
        EXPECT_EQ(health.armour, c.armour);
        EXPECT_EQ(r.penetration, c.penetration);
        EXPECT_EQ(r.killed, c.killed);
        // Hit points and armour both untouched means the hit was turned away, and then nothing may
        // be announced either.
        if (c.hit_points == 100 && c.armour == 100) {
            EXPECT_TRUE(events.empty());
        }
    }
}

TEST(ActorDamage, FireIgnitesAboveTwenty) {
    struct Case {
        float amount;
        std::uint8_t no_ignition;
        std::uint8_t authoritative;
        int ignites;
    };
    // The total must exceed 20, so 20 does not ignite and 21 does. The last two rows reach 21 as
    // well but are held back, one by the victim's own flag and one because the hit is not
    // authoritative.
    for (const Case& c :
         std::vector<Case>{{20, 0, 1, 0}, {21, 0, 1, 1}, {21, 1, 1, 0}, {21, 0, 0, 0}}) {
        SCOPED_TRACE(c.amount);
        World world;
        ActorHealth health = make_actor_health(100, 0);
        health.no_ignition = c.no_ignition;
        ActorDamageInput in = hit(c.amount, 0, 4);
        in.authoritative = c.authoritative;
        std::vector<ActorDamageEvent> events;
        apply_actor_damage(health, in, world.host(), events);
        int ignites = 0;
        for (const ActorDamageEvent& e : events) ignites += e.kind == 3;
        EXPECT_EQ(ignites, c.ignites);
        // Fire damage is added up even when ignition is held back.
        EXPECT_EQ(health.fire_damage, static_cast<std::int32_t>(c.amount));
        for (const ActorDamageEvent& e : events) EXPECT_NE(e.kind, 12);  // no impact, no voice
    }
    // Every later fire request past 20 ignites again.
    World world;
    ActorHealth health = make_actor_health(100, 0);
    // The hit of 1 is far below the limit by itself; it ignites because the running total becomes
    // 22.
    health.fire_damage = 21;
    std::vector<ActorDamageEvent> events;
    apply_actor_damage(health, hit(1, 0, 4), world.host(), events);
    EXPECT_EQ(events.front().kind, 3);
}

TEST(ActorDamage, DeathCodeFromTheHitDirection) {
    struct Case {
        const char* what;
        std::array<float, 4> from;
        std::int32_t code;
        std::uint8_t turn;
        float heading;
    };
    // The victim faces +y, so a source at y 10 is ahead and gives 7, one at y -10 is behind and
    // gives 6. The third source lies 1 radian to the side, and only then is a turn asked for.
    const std::vector<Case> cases = {
        {"ahead", {0, 10, 0, 1}, 7, 0, 0},
        {"behind", {0, -10, 0, 1}, 6, 0, 0},
        {"yaw 1.0", {-10 * std::sin(1.0f), 10 * std::cos(1.0f), 0, 1}, 7, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        ActorHealth health = make_actor_health(10, 0);
        ActorDamageInput in = hit(50, 0, 1);
        in.source_position = c.from;
        // Makes the given position count. The host would place source 2 at (0, 2, 0), ahead of the
        // victim, and the case from behind would fail.
        in.has_source_position = 1;
        std::vector<ActorDamageEvent> events;
        EXPECT_TRUE(apply_actor_damage(health, in, world.host(), events).killed);
        ASSERT_EQ(world.turns.size(), 1u);
        EXPECT_EQ(world.turns[0].turn, c.turn);
        // The heading means something only when a turn was asked for.
        if (c.turn != 0) {
            EXPECT_NEAR(world.turns[0].heading, c.heading, 1e-5f);
        }
        EXPECT_EQ(world.deaths, std::vector<std::int32_t>{c.code});
    }
}

TEST(ActorDamage, PlayerKillEventsInOrder) {
    World world;
    // A single value is queued, so the whole kill may draw only once.
    world.randoms = {0x7FFFFFFFu};
    ActorHealth health = make_actor_health(40, 0);
    ActorDamageInput in = hit(50, 0, 0);
    in.victim_view = kPlayer;
    std::vector<ActorDamageEvent> events;
    EXPECT_TRUE(apply_actor_damage(health, in, world.host(), events).killed);
    // Stops at 0 although 50 was dealt to 40; the report event below still carries the full 50.
    EXPECT_EQ(health.hit_points, 0.0f);
    std::vector<std::int32_t> kinds;
    for (const ActorDamageEvent& e : events) kinds.push_back(e.kind);
    // The order is part of the contract, and the checks below index into it. Kind 12 is a sound:
    // the death voice comes fourth and the two hit sounds last, after the pair of kind 13 pulses.
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{0, 6, 4, 12, 9, 13, 13, 12, 12}));
    EXPECT_EQ(events[0].report_code, 5);
    EXPECT_EQ(events[0].value, 50);
    EXPECT_EQ(events[2].value, 0);
    EXPECT_EQ(events[2].flag, 1);
    EXPECT_EQ(events[3].value, sound("V_NPC_DETH_M"));
    EXPECT_EQ(events[3].flag, 0);
    // 0x7FFFFFFF converts to 0x7FFFFF80: just under 1, so N = 4.
    EXPECT_EQ(events[5].pulse_low, 1);
    EXPECT_EQ(events[5].pulse_delay, 4.0f * (1.0f / 30.0f));
    EXPECT_EQ(events[6].pulse_high, 225);
    // The second pulse comes 5 / 30 after the first, so both delays move together with the one
    // random value: 4 / 30 and 9 / 30 here.
    EXPECT_EQ(events[6].pulse_delay, 9.0f * (1.0f / 30.0f));
    EXPECT_EQ(events[7].value, sound("V_PC_HIT_M"));
    EXPECT_EQ(events[8].value, sound("B_HIT_PC_M"));
    EXPECT_EQ(world.deaths, std::vector<std::int32_t>{0});
}

TEST(ActorDamage, KnockOutAndReports) {
    World world;
    ActorHealth health = make_actor_health(100, 0);
    ActorDamageInput in = hit(10, 0, 7);
    in.authoritative = 0;
    std::vector<ActorDamageEvent> events;
    // Type 7 brings the actor down with 90 hit points left, so killed must not be read as hit
    // points having reached 0.
    EXPECT_TRUE(apply_actor_damage(health, in, world.host(), events).killed);
    EXPECT_EQ(health.knocked_out, 1);
    std::vector<std::int32_t> kinds;
    for (const ActorDamageEvent& e : events) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{0, 0, 4, 12}));
    EXPECT_EQ(events[1].report_code, 8);
    EXPECT_EQ(events[1].report_bits, 0);  // 10 is below the 90 left
    EXPECT_EQ(events[3].value, sound("B_HIT_NPC_M"));

    // A heavy hit: the amount reaches what is left.
    World heavy;
    ActorHealth weak = make_actor_health(100, 0);
    weak.hit_points = 60;
    // The list is shared with the first half, so it is emptied to make index 1 refer to this call.
    events.clear();
    ActorDamageInput big = hit(40, 0, 0);
    big.authoritative = 0;
    // 60 less 40 leaves 20, and 40 is at least that, which sets bit 64 in the report.
    apply_actor_damage(weak, big, heavy.host(), events);
    EXPECT_EQ(events[1].report_bits, 64);
}

TEST(ActorDamage, BlockedExplosionKeepsItsProbe) {
    World world;
    world.blocked = true;
    ActorHealth health = make_actor_health(100, 0);
    ActorDamageInput in = hit(10, 0, 2);
    in.penetration = 7;
    std::vector<ActorDamageEvent> events;
    // The penetration of 7 comes back whole because the blast never reached the body.
    EXPECT_EQ(apply_actor_damage(health, in, world.host(), events).penetration, 7);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 1);
    EXPECT_EQ(events[0].position, (std::array<float, 4>{0, 2, 0, 1}));
    // Victim position minus source position: (0, 0, 1) - (0, 2, 0). The w of 0 marks it as a
    // direction and not a point.
    EXPECT_EQ(events[0].direction, (std::array<float, 4>{0, -2, 1, 0}));
    EXPECT_EQ(health.hit_points, 100.0f);
}

TEST(ActorDamage, Errors) {
    struct Case {
        const char* message;
        std::function<void(ActorDamageHost&, ActorDamageInput&, World&)> change;
    };
    const std::vector<Case> cases = {
        {"Actor damage: top action host required",
         [](ActorDamageHost& h, ActorDamageInput&, World&) { h.top_action = nullptr; }},
        {"Actor damage: victim position (virtual +c0) is not hosted",
         [](ActorDamageHost& h, ActorDamageInput& in, World&) {
             in.type = 2;
             h.victim_position = nullptr;
         }},
        {"Actor damage: the game RNG (00127dd0) is not hosted",
         [](ActorDamageHost& h, ActorDamageInput& in, World&) {
             in.victim_view = kPlayer;
             h.random = nullptr;
         }},
        {"Actor damage: RNG value outside 0..2^31-1",
         [](ActorDamageHost&, ActorDamageInput& in, World& w) {
             in.victim_view = kPlayer;
             // 2^31 is the first value out of range; 0x7FFFFFFF is still accepted in the kill test
             // above.
             w.randoms = {0x80000000u};
         }},
        {"Actor kill: hit-direction classifier 00186950 is not hosted",
         [](ActorDamageHost& h, ActorDamageInput& in, World&) {
             in.type = 1;
             // The amount has to be enough to kill, because the direction is needed only to choose
             // a death code.
             in.amount = 500;
             h.hit_direction = nullptr;
         }},
        {"Actor kill: the death action (action 0x42, transport 1) is not hosted",
         [](ActorDamageHost& h, ActorDamageInput& in, World&) {
             in.amount = 500;
             h.death_action = nullptr;
         }},
        {"Actor damage: nonfinite arithmetic",
         [](ActorDamageHost&, ActorDamageInput& in, World&) {
             in.amount = std::numeric_limits<float>::infinity();
         }},
    };
    for (const Case& c : cases) {
        World world;
        ActorDamageHost host = world.host();
        ActorDamageInput in = hit(10, 0);
        c.change(host, in, world);
        ActorHealth health = make_actor_health(100, 0);
        std::vector<ActorDamageEvent> events;
        EXPECT_EQ(error_of([&] { apply_actor_damage(health, in, host, events); }), c.message);
    }
    // 16777217 is 2^24 + 1, the first whole number that a float cannot hold; it would become
    // 16777216 unnoticed.
    EXPECT_EQ(error_of([] { make_actor_health(16777217, 0); }),
              "Actor damage: integer not exactly representable as a float");
}

TEST(HitDirectionTurn, FoldsHitsFromBehind) {
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        float yaw;
        std::int32_t code;
        std::uint8_t turn;
        float heading;
    };
    // Yaw is measured from straight ahead, +y, towards -x. Below 1.57 the hit counts as from the
    // front, code 7, and the heading is the yaw. From 1.57 on it counts as from behind, code 6,
    // and 3.14 is subtracted, so 2.0 becomes -1.14 and the body turns its back to the source by
    // the shorter way. Almost straight ahead or behind needs no turn.
    const std::vector<Case> cases = {
        {0.0f, 7, 0, 0},
        {3.14159f, 6, 0, 0},
        {1.0f, 7, 1, 1.0f},
        {2.0f, 6, 1, 2.0f - 3.14f},
        {1.5700000524520874f, 6, 1, 1.57f - 3.14f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        const HitPoint point{{-100 * std::sin(c.yaw), 100 * std::cos(c.yaw), 0, 1}, 1};
        const HitTurn t = hit_direction_turn(identity, {0, 0, 0, 1}, point, 6);
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.turn, c.turn);
        if (c.turn != 0) {
            EXPECT_NEAR(t.heading, c.heading, 1e-5f);
        }
    }
    // The point is straight ahead, where the value 6 used above gives code 7; with 255 the answer
    // is 0.
    EXPECT_EQ(hit_direction_turn(identity, {0, 0, 0, 1}, {{0, 1, 0, 1}, 1}, 255).code, 0);
}

}  // namespace tovik::actor_health_test
