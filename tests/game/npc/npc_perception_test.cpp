#include "npc_perception.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_ai_host.h"
#include "npc_host_services.h"

namespace tovik::npc_perception_test {

using test::error_of;

constexpr std::uint64_t kSelf = 1;
constexpr std::uint64_t kEnemy = 2;
constexpr std::uint64_t kOther = 3;

// A level of sensed objects: the NPC (team 1) at the origin looking along +y,
// enemies of team 2, and a recorded visibility query.
struct World {
    std::map<std::uint64_t, NpcSenseObject> objects;
    std::array<std::uint8_t, 256> teams{};
    std::vector<std::uint64_t> line_tests;
    NpcVisibilityQuery visibility;
    NpcPerceptionHost h;
    NpcAiComponent c;
    NpcPerception p;

    World() {
        teams[1 * 16 + 2] = 1;
        h.self = kSelf;
        h.head_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // eye at the origin
        h.object = [this](std::uint64_t o) -> std::optional<NpcSenseObject> {
            const auto it = objects.find(o);
            if (it == objects.end()) return std::nullopt;
            return it->second;
        };
        h.team_matrix = &teams;
        h.region_at = [](const NpcPoint&, std::int32_t hint, std::optional<float>,
                         std::string_view) { return hint; };
        visibility.blocking_object = [this](std::uint64_t, std::uint64_t to) {
            line_tests.push_back(to);
            return std::uint64_t{0};
        };
        visibility.track_object = [](std::uint64_t) {};
        h.visibility = &visibility;
        set_team(c, 1);
        c.grounded = 1;
        p.reset(50.0f, 0);
        add(kEnemy, {0, 10, 0, 1});
    }
    NpcSenseObject& add(std::uint64_t key, NpcPoint at, std::int32_t team = 2) {
        NpcSenseObject v;
        v.id = std::int32_t(key) * 10;
        v.enabled = v.present = 1;
        v.is_actor = 1;
        v.controller_kind = 2;
        v.ai_grounded = 1;
        v.team = team;
        v.position = v.world_position = at;
        return objects[key] = v;
    }
    std::vector<NpcPerceptionNotice> think(float dt) {
        std::vector<NpcPerceptionNotice> notices;
        p.update(c, h, dt, notices);
        return notices;
    }
};

TEST(NpcPerception, HeardNearAndFar) {
    struct Case {
        float distance;
        float start_age;
        int frames_before_notice;
    };
    for (const Case& k : {Case{25.0f, 0.0f, 1}, Case{100.0f, -0.2f, 2}}) {
        SCOPED_TRACE(k.distance);
        World w;
        w.objects[kEnemy].world_position = {0, -30, 0, 1};  // behind: not seen
        std::vector<NpcPerceptionNotice> notices;
        w.p.add_awareness(w.h, kEnemy, 4, k.distance, notices);
        ASSERT_EQ(w.p.entries.size(), 1u);
        EXPECT_EQ(w.p.entries[0].age, k.start_age);
        EXPECT_EQ(w.p.entries[0].interest, 0.2f);
        int frame = 0;
        std::vector<NpcPerceptionNotice> got;
        while (got.empty() && frame < 5) {
            got = w.think(0.15f);
            ++frame;
        }
        EXPECT_EQ(frame, k.frames_before_notice);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0], (NpcPerceptionNotice{0, 7, 20, 4, 0}));
        EXPECT_EQ(got[1], (NpcPerceptionNotice{1, 0, 0, 4, kEnemy}));
        // The last known position came with the notice.
        EXPECT_EQ(w.p.last_known_position, (NpcPoint{0, 10, 0, 1}));
        EXPECT_NE(w.c.perception_flags & 0x10, 0);
    }
}

TEST(NpcPerception, ViewConeRangeStealthAndEye) {
    World w;
    struct Case {
        NpcPoint at;
        std::int32_t stealth;
        bool in_view;
    };
    const Case cases[] = {
        {{0, 50, 0, 1}, 0, false},                                 // exactly at sight_range
        {{0, 49.9f, 0, 1}, 0, true},    {{0, 0, 0, 1}, 0, false},  // at the eye itself
        {{0, -0.9f, 0.3f, 1}, 0, true},                            // within 1 unit, behind
        {{0, -2, 0, 1}, 0, false},                                 // behind
        {{35.5f, 35, 0, 1}, 0, false},  // just outside the 45-degree half angle
        {{35, 35.5f, 0, 1}, 0, true},   {{0, 5, 0, 1}, 100, false},  // stealth 100: never
        {{0, 24.9f, 0, 1}, 50, true},                                // stealth 50: half the range
        {{0, 25.1f, 0, 1}, 50, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.at[0] + k.at[1] * 1000 + k.stealth * 1e6f);
        EXPECT_EQ(w.p.in_view_cone(w.h, k.at, true, k.stealth), k.in_view);
    }
    w.h.flash_blind_time = 0.5f;
    EXPECT_FALSE(w.p.in_view_cone(w.h, {0, 5, 0, 1}, true, 0));
    EXPECT_EQ(error_of([&] { w.p.can_see(w.h, 0); }),
              "NPC perception: 0016c1e0 with a null object (the original calls through a null "
              "vtable)");
    EXPECT_EQ(fov_to_half_angle(90.0f), 90.0f * 0.5f * 0.017453292f);
}

TEST(NpcPerception, StealthFiftyScoresThreeQuarters) {
    for (std::int32_t stealth : {0, 50}) {
        World w;
        w.objects[kEnemy].stealth = stealth;
        std::vector<NpcPerceptionNotice> notices;
        w.p.add_awareness(w.h, kEnemy, 6, 0.0f, notices);  // seen: visible and in view
        w.think(0.1f);
        const float score = 1.0f - 10.0f / 50.0f;
        EXPECT_FLOAT_EQ(w.p.entries[0].visibility_score, stealth == 50 ? score * 0.75f : score);
        EXPECT_EQ(w.p.target, kEnemy);  // the best entry became the target
    }
}

TEST(NpcPerception, WatchObjectTestedEverySecondThinkFrame) {
    World w;
    w.add(kOther, {5, 20, 0, 1});
    w.h.think_list = {{kOther, 30}};
    std::vector<NpcPerceptionNotice> notices;
    w.p.add_awareness(w.h, kEnemy, 6, 0.0f, notices);
    w.think(0.1f);  // the target is chosen and tested first
    ASSERT_EQ(w.p.target, kEnemy);
    w.line_tests.clear();
    for (int i = 0; i < 4; ++i) w.think(0.1f);
    EXPECT_EQ(w.line_tests, (std::vector<std::uint64_t>{kOther, kEnemy, kOther, kEnemy}));
    EXPECT_EQ(w.p.watch, kOther);
    // Seen from the head with a clear line: the target-seen notice went out once.
    EXPECT_EQ(w.c.perception_flags & 0x45, 0x45);
}

// An NPC fires at its target for as long as the target stays its target,
// so when the target goes is what ends the shooting: a dying target is kept
// (its death motion still plays), a dead one is let go at the next think
// frame, and a dying enemy is never taken up as a new target.
TEST(NpcPerception, ATargetIsKeptWhileItDiesAndDroppedOnceItIsDead) {
    struct Case {
        const char* name;
        std::uint8_t life_state;
        bool targeted;  // the enemy was the target before it died
        std::uint64_t target;
    };
    const Case cases[] = {
        {"alive", 0, true, kEnemy},
        {"dying, kept", 2, true, kEnemy},
        {"dead, dropped", 3, true, 0},
        {"dying, not taken up", 2, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        World w;
        std::vector<NpcPerceptionNotice> notices;
        w.p.add_awareness(w.h, kEnemy, 6, 0.0f, notices);
        if (k.targeted) {
            w.think(0.1f);
            ASSERT_EQ(w.p.target, kEnemy);
        }
        w.objects[kEnemy].life_state = k.life_state;
        w.think(0.1f);
        EXPECT_EQ(w.p.target, k.target);
    }
}

TEST(NpcPerception, ObjectsInRecycledSlotsAreForgotten) {
    World w;
    std::vector<NpcPerceptionNotice> notices;
    w.p.add_awareness(w.h, kEnemy, 4, 0.0f, notices);
    w.objects[kEnemy].id = 99;  // a new actor in the slot
    w.think(0.1f);
    EXPECT_TRUE(w.p.entries.empty());
    EXPECT_EQ(w.p.resolve(w.h, kEnemy, 20), 0u);
}

TEST(NpcPerception, NodeViewsAndEnemies) {
    const NpcSenseObject node = node_sense_object(7, {1, 2, 3, 9});
    EXPECT_EQ(node.position, (NpcPoint{1, 2, 3, 1}));
    EXPECT_EQ(node.life_state, 3);
    EXPECT_EQ(node.is_node, 1);
    EXPECT_EQ(node.team, -1);
    World w;
    EXPECT_TRUE(w.p.is_enemy(w.c, w.h, kEnemy));
    w.add(kOther, {0, 0, 0, 1}, 17);
    EXPECT_FALSE(w.p.is_enemy(w.c, w.h, kOther));  // a team above 15
    w.h.team_matrix = nullptr;
    EXPECT_EQ(error_of([&] { w.p.is_enemy(w.c, w.h, kEnemy); }),
              "NPC perception: IsEnemy needs the team matrix *004ee620");
}

struct Host {
    std::vector<NpcAiSend> sent;
    std::uint32_t random = 0;
    NpcAiHost h;
    Host() {
        h.send = [this](const NpcAiSend& s) { sent.push_back(s); };
        h.random = [this] { return random; };
        h.world_matrix = [] { return NpcMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; };
        h.posture_flags = [] { return 0u; };
    }
};

TEST(NpcHostServices, TravelSpeedTable) {
    // Class 1 at k = 2: q - 0.33 = 0.5 over a route point 21 away.
    NpcAiComponent c;
    c.aggressiveness = 0.83f;
    c.path.route = std::make_shared<NpcRouteBuffer>();
    c.path.route->point = {21, 0, 0, 1};
    c.path.route->point_valid = 1;
    Host host;
    EXPECT_EQ(choose_travel_speed(c, 1, host.h), 3);
    EXPECT_EQ(c.travel_speed, npc_travel_speed(3));
    EXPECT_EQ(c.move_state, 1);
    EXPECT_EQ(choose_travel_speed(c, 7, host.h), 1);
    // With no waypoint left to walk to the speed is still chosen, but the
    // NPC is not set moving: nothing would ever stop it.
    {
        NpcAiComponent standing;
        standing.aggressiveness = 0.83f;
        standing.path.route = c.path.route;
        standing.path.flags |= NpcPathFollower::kFinished;
        EXPECT_EQ(choose_travel_speed(standing, 1, host.h), 3);
        EXPECT_EQ(standing.travel_speed, npc_travel_speed(3));
        EXPECT_EQ(standing.move_state, 0);
    }
    struct Case {
        std::int32_t speed_class, k, expected;
    };
    for (const Case& k :
         {Case{1, 0, 3}, Case{1, 1, 2}, Case{1, 2, 3}, Case{1, 3, 2}, Case{2, 0, 1}, Case{3, 3, 3},
          Case{4, 1, 2}, Case{4, 2, 3}, Case{5, 1, 3}, Case{6, 2, 2}, Case{0, 1, 1}}) {
        EXPECT_EQ(travel_speed_enum(k.speed_class, k.k), k.expected) << k.speed_class << k.k;
    }
    // A buffer no route was written to, of an NPC not loaded with the level.
    c.path.route->point_valid = 0;
    EXPECT_EQ(error_of([&] { choose_travel_speed(c, 1, host.h); }),
              "NPC AI: 0014d730 reads an unwritten route buffer point (00160130) of an actor not "
              "loaded with the level (heap content, not reproducible), and its speed depends on "
              "it (a = 0.83)");
    host.h.random = {};
    EXPECT_EQ(error_of([&] { choose_travel_speed(c, 1, host.h); }),
              "NPC AI: 0014d730 needs the game RNG (00127dd0)");
}

TEST(NpcHostServices, NoticesBecomeSends) {
    Host host;
    send_perception_notices({{0, 7, 20, 4, 0}, {0, 4, 1, 9, 0}, {1, 0, 0, 6, 55}, {2, 0, 0, 0, 66}},
                            host.h);
    ASSERT_EQ(host.sent.size(), 4u);
    EXPECT_EQ(host.sent[0].message, (NpcAiMessage{0, 7, 20, 4}));
    EXPECT_EQ(host.sent[1].message, (NpcAiMessage{0, 4, 1, 0}));
    EXPECT_EQ(host.sent[2].kind, 3);
    EXPECT_EQ(host.sent[2].notice_type, kAiNewAwarenessNotice);
    EXPECT_EQ(host.sent[2].notice_object, 55u);
    EXPECT_EQ(host.sent[2].notice_flag, 6);
    EXPECT_EQ(host.sent[3].notice_type, kAiPickupableAwarenessNotice);
    std::vector<NpcPerceptionNotice> notices;
    EXPECT_EQ(error_of([&] { script_add_awareness(5, host.h, notices); }),
              "NPC AI: the perception (+1ac) is not hosted (NpcAiHost::perception / sense)");
}

TEST(NpcHostServices, LookRequestsByPriority) {
    NpcAiComponent c;
    c.looks[1] = {9, 90, 1.0f, 30, 1, 0};
    c.look_entry = 1;
    c.look_clock = 7.0f;
    request_look(c, 5, 50, 20, 1.0f);  // below the current entry: only the request time
    EXPECT_EQ(c.look_entry, 1);
    EXPECT_EQ(c.look_clock, 0.0f);
    EXPECT_EQ(c.look_entry0_set, 1);
    request_look(c, 5, 50, 40, 2.0f);
    EXPECT_EQ(c.look_entry, 0);
    EXPECT_EQ(c.looks[1].active, 0);
    EXPECT_EQ(c.looks[0].object_id, 50);
    override_look(c, 0, 77, 45, 3.0f);
    EXPECT_EQ(c.look_entry, 2);
    EXPECT_EQ(c.looks[2].object_id, -1);
    clear_looks_at(c, -1);
    EXPECT_EQ(c.looks[2].active, 0);
    c.look_entry = 3;
    EXPECT_EQ(error_of([&] { request_look(c, 5, 50, 90, 2.0f); }),
              "NPC AI: look entry index +164 outside the three entries");
}

}  // namespace tovik::npc_perception_test

namespace tovik::npc_ai_sound_test {

using test::error_of;

struct Heard {
    std::uint8_t cause;
    std::uint64_t source;
    float distance;
    bool operator==(const Heard&) const = default;
};

TEST(BroadcastAiSound, DistanceDeafnessSourceAndLandedProjectiles) {
    std::vector<std::vector<Heard>> heard(3);
    NpcSoundWorld world;
    world.object_of = [](std::int32_t id) { return std::uint64_t(id) * 100; };
    world.position_of = [](std::uint64_t) { return std::array<float, 3>{0, 0, 0}; };
    world.projectile_owner = [](std::uint64_t) { return std::uint64_t{700}; };
    world.listeners = [&] {
        std::vector<NpcSoundListener> out(3);
        for (std::size_t i = 0; i < 3; ++i) {
            out[i].object = 100 * (i + 1);
            out[i].id = std::int32_t(i + 1);
            out[i].position = {3.0f * float(i + 1), 4.0f * float(i + 1), 0};
            out[i].heard = [&, i](std::uint8_t c, std::uint64_t s, float d) {
                heard[i].push_back({c, s, d});
            };
            out[i].sees = [](std::uint64_t o) { return o == 700; };
        }
        out[1].deaf_time = 0.5f;
        return out;
    };
    NpcAiSound sound;
    sound.cause = 5;
    sound.radius = 12.0f;
    sound.source_id = 1;  // the first listener's own id: it never hears it
    broadcast_ai_sound(sound, world);
    EXPECT_TRUE(heard[0].empty());
    // Deaf: no distance hearing, but the owner it sees still gives the notice.
    EXPECT_EQ(heard[1], (std::vector<Heard>{{5, 100, 0.0f}}));
    EXPECT_EQ(heard[2], (std::vector<Heard>{{5, 100, 0.0f}}));  // 15 away: out of range
    sound.cause = 4;
    sound.source_id = 9;
    broadcast_ai_sound(sound, world);
    EXPECT_EQ(heard[0], (std::vector<Heard>{{4, 900, 5.0f}}));
    EXPECT_EQ(heard[2].size(), 1u);
    world.projectile_owner = {};
    sound.cause = 5;
    EXPECT_EQ(error_of([&] { broadcast_ai_sound(sound, world); }),
              "NPC AI sound: a landed projectile (cause 5) needs its owner +124 "
              "(NpcSoundWorld::projectile_owner)");
}

}  // namespace tovik::npc_ai_sound_test
