/*
 * Checks the AI functions that react to sights, sounds, events and script calls, each run against
 * a small world held in maps. The Npc fixture connects the host's callbacks and pointers to its
 * own members, so a test edits those members, calls one function and reads the result from the
 * component, the awareness list or the recorded sends. Much of the behaviour is a contest of
 * priorities, and the tests place values on both sides of each limit. Required callbacks are also
 * left out on purpose, to pin the exact error text that names them.
 */
#include "npc_host_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "npc_sub_hosts.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace npc_host_services_test {
namespace {

using namespace tovik;
using test::error_of;

// These are object keys; add() gives each object the ID key x 10, so kEnemy is 20 and kGrenade is
// 60. Key 0 means no object and must not be used for one.
constexpr std::uint64_t kSelf = 1;
constexpr std::uint64_t kEnemy = 2;   // team 2, AI-driven
constexpr std::uint64_t kPlayer = 3;  // team 2, player-driven
constexpr std::uint64_t kFriend = 4;  // team 1
constexpr std::uint64_t kSpot = 5;    // the enemy's flashlight spot
constexpr std::uint64_t kGrenade = 6;

// An NPC of team 1 at the origin looking along +y, with its perception, a
// host that records its sends and the level's objects.
struct Npc {
    // The callbacks and host pointers set up in the constructor refer to this very instance, so an
    // Npc must not be copied or moved.
    std::map<std::uint64_t, NpcSenseObject> objects;
    std::array<std::uint8_t, 256> teams{};
    NpcPerceptionHost sense;
    NpcPerception perception;
    NpcAiComponent c;
    NpcAiSystem system;
    NpcAttackHost attack;
    std::vector<NpcAiSend> sent;
    std::map<std::uint64_t, NpcProjectileView> projectiles;
    NpcAiHost h;

    Npc() {
        // The table has 16 columns to a row, with the NPC's own team as the row. Entry 1 x 16 + 2
        // = 18 makes team 2 hostile to team 1; the reverse entry, 33, stays 0.
        teams[1 * 16 + 2] = 1;
        sense.self = kSelf;
        sense.head_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        sense.team_matrix = &teams;
        // Looks the object up at call time and returns a copy of its view, so edits made to
        // `objects` after construction are seen. An unknown key gives nullopt, which object_view
        // turns into an error.
        sense.object = [this](std::uint64_t o) -> std::optional<NpcSenseObject> {
            const auto it = objects.find(o);
            if (it == objects.end()) return std::nullopt;
            return it->second;
        };
        // Searches by ID and returns 0 if none matches. IDs are unique because they derive from
        // the map's keys.
        sense.object_by_id = [this](std::int32_t id) -> std::uint64_t {
            for (const auto& [key, view] : objects)
                if (view.id == id) return key;
            return 0;
        };
        set_team(c, 1);
        c.grounded = 1;
        perception.reset(50.0f, 0);
        add(kSelf, {0, 0, 0, 1}, 1);
        // The spot is stored as a key only, so it may be named before its own object is added
        // further down.
        add(kEnemy, {0, 10, 0, 1}).flashlight_spot = kSpot;
        add(kPlayer, {0, 20, 0, 1}).controller_kind = 1;
        add(kFriend, {0, 5, 0, 1}, 1);
        add(kSpot, {0, 12, 0, 1}, 2).is_actor = 0;
        add(kGrenade, {3, 3, 0, 1}, -1).is_actor = 0;
        h.perception = &perception;
        h.sense = &sense;
        h.system = &system;
        h.send = [this](const NpcAiSend& s) { sent.push_back(s); };
        // This is a separate copy of the function: a test can clear the host's lookup while the
        // perception keeps its own.
        h.object_by_id = sense.object_by_id;
        h.projectile = [this](std::uint64_t o) -> std::optional<NpcProjectileView> {
            const auto it = projectiles.find(o);
            if (it == projectiles.end()) return std::nullopt;
            return it->second;
        };
        h.eligible = [] { return true; };
        h.life_state = [] { return std::uint8_t{0}; };
        h.posture_flags = [] { return 0u; };
    }
    // Adds a live actor view, or replaces the whole view under that key. The reference points into
    // a std::map, so later additions leave it valid.
    NpcSenseObject& add(std::uint64_t key, NpcPoint at, std::int32_t team = 2) {
        NpcSenseObject v;
        v.id = static_cast<std::int32_t>(key) * 10;
        v.enabled = v.present = 1;
        v.is_actor = 1;
        v.controller_kind = 2;
        v.team = team;
        v.position = v.world_position = at;
        return objects[key] = v;
    }
    // Sets the target directly, without any perception step. The object has to be in the map
    // already, as at() throws for an unknown key.
    void target(std::uint64_t key, std::int32_t priority = 0) {
        perception.target = key;
        perception.target_id = objects.at(key).id;
        perception.target_priority = priority;
    }
    // Inserts at the front, which keeps the list newest first as the expected lists assume. The
    // default reason 3 counts as seen in the snap-burst test, where reason 2 does not.
    NpcAwarenessEntry& aware_of(std::uint64_t key, std::uint8_t reason = 3) {
        NpcAwarenessEntry e;
        e.object = key;
        e.id = e.id_copy = objects.at(key).id;
        e.reason = reason;
        e.visible = 1;
        perception.entries.insert(perception.entries.begin(), e);
        return perception.entries.front();
    }
    std::vector<std::uint64_t> aware() const {
        std::vector<std::uint64_t> keys;
        for (const NpcAwarenessEntry& e : perception.entries) keys.push_back(e.object);
        return keys;
    }
};

TEST(NpcAiHostServices, SensedObjectsBecomeKnownAndLookedAt) {
    struct Case {
        std::string name;
        std::uint8_t event;
        std::uint64_t object;
        std::function<void(Npc&)> setup;
        std::vector<std::uint64_t> aware;  // newest first
        std::int32_t look_entry;           // -1: no look taken
        std::int32_t look_id;
    };
    const auto idle = [](Npc&) {};
    const Case cases[] = {
        // The enemy's own flashlight spot is noticed; the enemy is looked at.
        {"flashlight", 4, kEnemy, idle, {kSpot}, 0, 20},
        // A player points the NPC at what the local player targets.
        {"player",
         4,
         kPlayer,
         [](Npc& n) {
             // Two objects are involved in the outcome: the enemy that the local player targets
             // becomes known, while the look goes to the player who gave the sign, ID 30.
             n.sense.player = kFriend;
             n.objects[kFriend].targeting = kEnemy;
         },
         {kEnemy},
         0,
         30},
        // A friend is not looked at, nor is a target-less sighting of one.
        {"friend", 2, kFriend, idle, {}, -1, 0},
        {"ignored",
         4,
         kEnemy,
         [](Npc& n) { n.sense.ignores = [](std::uint64_t o) { return o == kEnemy; }; },
         {},
         -1,
         0},
        // A script's target holds the NPC's eyes unless the event is 7.
        {"busy", 2, kEnemy, [](Npc& n) { n.target(kPlayer, 50); }, {}, -1, 0},
        {"event 7", 7, kEnemy, [](Npc& n) { n.target(kPlayer, 50); }, {}, 0, 20},
        // A visible entry takes look entry 1 at once.
        {"visible", 3, kEnemy, [](Npc& n) { n.aware_of(kEnemy); }, {kEnemy}, 1, 20},
        {"held look",
         3,
         kEnemy,
         [](Npc& n) {
             n.aware_of(kEnemy);
             // 21 is one above the priority 20 these looks get. It sits on entry 0, yet it also
             // blocks the look that the row before placed in entry 1.
             n.c.looks[0].priority = 21;
         },
         {kEnemy},
         -1,
         0},
        {"seen clearly", 3, kEnemy, [](Npc& n) { n.c.perception_flags = 0x05; }, {}, -1, 0},
        {"just looked", 3, kEnemy, [](Npc& n) { n.c.look_clock = 5.0f; }, {}, -1, 0},
    };
    for (const Case& k : cases) {
        Npc n;
        k.setup(n);
        // Taken after setup, since a row may itself change the looks; the comparison then shows
        // only what the reaction did.
        const std::array<NpcLookEntry, 3> before = n.c.looks;
        react_to_sensed_object(n.c, k.event, k.object, n.h);
        EXPECT_EQ(n.aware(), k.aware) << k.name;
        if (k.look_entry < 0) {
            // No look may start in any of the three entries, so they are all compared and not just
            // the selected one.
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(n.c.looks[i].active, before[i].active) << k.name;
            continue;
        }
        EXPECT_EQ(n.c.look_entry, k.look_entry) << k.name;
        const NpcLookEntry& e = n.c.looks[static_cast<std::size_t>(k.look_entry)];
        EXPECT_EQ(e.object_id, k.look_id) << k.name;
        EXPECT_EQ(e.priority, 20) << k.name;
        EXPECT_EQ(e.timer, 1.0f) << k.name;
        EXPECT_EQ(e.active, 1) << k.name;
    }
    // A body the player points at goes out as a dead-object notice.
    Npc n;
    n.sense.player = kFriend;
    n.objects[kFriend].targeting = kSpot;
    NpcSenseObject& body = n.objects[kSpot];
    // The spot begins as a non-actor. It has to be an actor that can be picked up, in life state
    // 3, to be reported as a body and not as a live target.
    body.is_actor = body.pickupable = 1;
    body.life_state = 3;
    react_to_sensed_object(n.c, 4, kPlayer, n.h);
    // Stops the test here if nothing was sent, because the next lines index the first send.
    ASSERT_EQ(n.sent.size(), 1u);
    EXPECT_EQ(n.sent[0].kind, 3);
    EXPECT_EQ(n.sent[0].notice_type, kAiPickupableAwarenessNotice);
    EXPECT_EQ(n.sent[0].notice_object, kSpot);
    EXPECT_EQ(n.aware(), (std::vector<std::uint64_t>{kSpot}));

    Npc nameless;
    // sense.player is left unset in this fixture, so a sign from a player cannot be traced to the
    // local player and must raise an error.
    nameless.objects[kPlayer].controller_kind = 1;
    EXPECT_EQ(error_of([&] { react_to_sensed_object(nameless.c, 4, kPlayer, nameless.h); }),
              "NPC AI: 00152c50 reads the local player (*004ffc0c), which the host does not "
              "name");
    Npc requested;
    requested.c.look_entry0_set = 1;
    EXPECT_EQ(error_of([&] { react_to_sensed_object(requested.c, 3, kEnemy, requested.h); }),
              "NPC AI: 00152c50 reads +80 after a look request reset it; +80 is advanced by the "
              "look-at selection 0014e0c0, which this host leaves out (NpcAiHost::attack)");
}

TEST(NpcAiHostServices, AiEventSevenAndTheLookReleaseThroughTheHostMessage) {
    Npc n;
    n.h.world_matrix = [] { return NpcMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; };
    // A constant in place of random numbers keeps the outcome the same on each run.
    n.h.random = [] { return 0u; };
    // Event 7 names the enemy by ID with event type 3: the NPC looks at it.
    EXPECT_FALSE(npc_host_message(n.c, NpcAiMessage{0, 7, 20, 3}, n.h));
    EXPECT_EQ(n.c.look_entry, 0);
    EXPECT_EQ(n.c.looks[0].object, kEnemy);
    // Idle, the event also asks for mode 1 at the travel speed of class 1.
    EXPECT_EQ(n.c.pending_mode, 1);
    EXPECT_EQ(n.c.travel_speed, npc_travel_speed(3));
    // Another event type hands back the object it found.
    EXPECT_EQ(dispatch_ai_event_7(n.c, NpcAiMessage{0, 7, 20, 5}, n.h), kEnemy);
    // The IDs in the fixture run from 10 to 60, so 99 finds no object and 0 comes back.
    EXPECT_EQ(dispatch_ai_event_7(n.c, NpcAiMessage{0, 7, 99, 3}, n.h), 0u);

    // Event 4 ends the look of priority 20.
    EXPECT_FALSE(npc_host_message(n.c, NpcAiMessage{0, 4, -1}, n.h));
    EXPECT_EQ(n.c.looks[0].active, 0);
    EXPECT_EQ(n.c.looks[0].priority, 0);
    // A look above priority 50 stays.
    n.c.looks[2] = {kEnemy, 20, 1.0f, 51, 1, 0};
    n.c.look_entry = 2;
    n.c.look_priority = 51;
    release_look(n.c, n.h);
    EXPECT_EQ(n.c.looks[2].active, 1);
    // Only the entry is lowered; look_priority still holds 51. That the look is now released shows
    // that release_look goes by the entry's priority, with 50 as the highest that is let go.
    n.c.looks[2].priority = 50;
    release_look(n.c, n.h);
    EXPECT_EQ(n.c.looks[2].active, 0);
    EXPECT_EQ(n.c.look_priority, 0);

    // Clears only the host's copy of the lookup, which is the one the event needs.
    n.h.object_by_id = {};
    EXPECT_EQ(error_of([&] {
                  dispatch_ai_event_7(n.c, NpcAiMessage{0, 7, 20, 3}, n.h);
              }),
              "NPC AI: the dispatcher's AI event 7 needs the object lookup 0040c540");
}

TEST(NpcAiHostServices, ModeOneMessages) {
    struct Case {
        std::string name;
        NpcAiMessage message;
        std::function<void(Npc&)> setup;
        bool result;
        std::int32_t pending_mode;  // -1: no request
        // A failed route that leads to no search sets 60, an arrival sets 1, and the other rows
        // leave it at 0.
        std::int32_t countdown;
        std::string error;
    };
    // Returns a setup function for a weapon rating and a boldness. Both are captured by value,
    // because the returned function runs long after this call has ended.
    const auto rated = [](std::int32_t rating, float aggressiveness) {
        return [rating, aggressiveness](Npc& n) {
            // A region is needed to get as far as the rating: the row without one returns true and
            // requests nothing, while the row with region 3 and no rating callback fails.
            n.c.path.region = 3;
            n.c.aggressiveness = aggressiveness;
            n.h.held_weapon_rating = [rating] { return rating; };
        };
    };
    const Case cases[] = {
        {"route failed, search", {1, 1, -1}, [](Npc&) {}, false, 5, 0, ""},
        {"route failed, standing", {1, 3, -1}, [](Npc& n) { n.c.grounded = 0; }, false, -1, 60, ""},
        {"route failed, target no actor",
         {1, 1, -1},
         [](Npc& n) { n.target(kSpot); },
         false,
         -1,
         60,
         ""},
        {"route ready, follow-up",
         {1, 2, -1},
         [](Npc& n) {
             // The follow-up mode is taken up only when a requesting mode is recorded; the row
             // without a requester ends with no pending mode.
             n.c.requesting_mode = 1;
             n.c.follow_up_mode = 3;
         },
         false,
         3,
         0,
         ""},
        {"route ready, no requester", {1, 2, -1}, [](Npc&) {}, false, -1, 0, ""},
        {"arrived", {1, 6, -1}, [](Npc&) {}, false, -1, 1, ""},
        {"no region", {0, 0, -1}, [](Npc&) {}, true, -1, 0, ""},
        {"other notice", {0, 5, -1}, [](Npc&) {}, false, -1, 0, ""},
        {"bold", {0, 3, -1}, rated(10, 0.95f), true, 4, 0, ""},
        {"bold standing",
         {0, 3, -1},
         [&](Npc& n) {
             rated(10, 0.95f)(n);
             // The same rating and boldness lead to mode 4 when grounded. Off the ground the
             // message still returns true, but no mode is requested.
             n.c.grounded = 0;
         },
         true,
         -1,
         0,
         ""},
        {"no rating",
         {0, 0, -1},
         [](Npc& n) { n.c.path.region = 3; },
         true,
         -1,
         0,
         "NPC AI: mode 1 needs the held weapon's rating (00142b50)"},
        // Outgunned or cautious, mode 1 asks the route manager for a cover
        // node or a firing position (the fights walk both through).
        {"outgunned",
         {0, 0, -1},
         [&](Npc& n) {
             // Rating 1 with boldness 0.5 sends mode 1 to a node search, both with this known,
             // threatening target and, in the last row, with no target. The fixture sets no route
             // manager, so the error proves that the search was reached.
             rated(1, 0.5f)(n);
             n.target(kEnemy);
             n.aware_of(kEnemy).threat_score = 0.6f;
         },
         true,
         -1,
         0,
         "NPC AI: the node searches need the route manager 004ed9b0 (NpcAiHost::routes)"},
        {"cautious",
         {0, 0, -1},
         rated(1, 0.5f),
         true,
         -1,
         0,
         "NPC AI: the node searches need the route manager 004ed9b0 (NpcAiHost::routes)"},
    };
    for (const Case& k : cases) {
        Npc n;
        // npc_mode_dispatch picks the handler from the current mode, so this must be set for the
        // messages to reach mode 1.
        n.c.mode = 1;
        k.setup(n);
        // For rows that expect an error only the text is compared; their result, mode and
        // countdown columns are not read.
        if (!k.error.empty()) {
            EXPECT_EQ(error_of([&] { npc_mode_dispatch(n.c, k.message, n.h); }), k.error) << k.name;
            continue;
        }
        EXPECT_EQ(npc_mode_dispatch(n.c, k.message, n.h), k.result) << k.name;
        if (k.pending_mode >= 0) {
            EXPECT_EQ(n.c.pending_mode, k.pending_mode) << k.name;
            EXPECT_EQ(n.c.mode_change_pending, 1) << k.name;
        } else {
            // A fresh component has pending mode 0, so -1 in the table is checked as "still 0".
            EXPECT_EQ(n.c.pending_mode, 0) << k.name;
        }
        EXPECT_EQ(n.c.notice_countdown, k.countdown) << k.name;
    }
}

TEST(NpcAiHostServices, TargetSettersAndModeRelaxing) {
    Npc n;
    // 0x34 is 0x20 + 0x10 + 0x04. Setting a target object clears 0x10 and leaves 0x24; the `true`
    // passed to set_target_fields puts 0x10 back, and set_flag_04 changes 0x04 alone, giving 0x30.
    n.c.ai_flags = 0x34;
    set_target_object(n.c, kEnemy, n.h);
    EXPECT_EQ(n.c.aim_object, kEnemy);
    EXPECT_EQ(n.c.aim_object_id, 20);
    EXPECT_EQ(n.c.throw_spread, 4.0f);
    EXPECT_EQ(n.c.ai_flags, 0x24);
    // With object 0 the passed ID 77 is dropped and -1 is stored, so an ID never remains without
    // its object. The spread of 9 is still taken.
    set_target_fields(n.c, 0, 77, 9.0f, true);
    EXPECT_EQ(n.c.aim_object, 0u);
    EXPECT_EQ(n.c.aim_object_id, -1);
    EXPECT_EQ(n.c.throw_spread, 9.0f);
    EXPECT_EQ(n.c.ai_flags, 0x34);
    set_flag_04(n.c, false);
    EXPECT_EQ(n.c.ai_flags, 0x30);
    set_flag_04(n.c, true);
    EXPECT_EQ(n.c.ai_flags, 0x34);

    EXPECT_TRUE(has_actor_target(n.c, n.h));  // no target
    // The spot has is_actor 0, so a target that is no actor fails, while having no target at all
    // passed.
    n.target(kSpot);
    EXPECT_FALSE(has_actor_target(n.c, n.h));
    n.target(kEnemy);
    EXPECT_TRUE(has_actor_target(n.c, n.h));
    // The target is still an actor here; being off the ground is enough to fail.
    n.c.grounded = 0;
    EXPECT_FALSE(has_actor_target(n.c, n.h));

    // Only a mode request above priority 20 is relaxed, to mode 1 with a target.
    request_mode(n.c, 7, 20);
    relax_mode_request(n.c, n.h);
    EXPECT_EQ(n.c.pending_mode, 7);
    request_mode(n.c, 7, 100);
    relax_mode_request(n.c, n.h);
    EXPECT_EQ(n.c.pending_mode, 1);
    EXPECT_EQ(n.c.pending_mode_priority, 0);
    request_mode(n.c, 7, 100);
    // Without a target the same request relaxes to mode 0 instead of mode 1.
    n.perception.target = 0;
    relax_mode_request(n.c, n.h);
    EXPECT_EQ(n.c.pending_mode, 0);

    n.h.perception = nullptr;
    EXPECT_EQ(error_of([&] { set_target_object(n.c, kEnemy, n.h); }),
              "NPC AI: the perception (+1ac) is not hosted (NpcAiHost::perception / sense)");
    set_target_object(n.c, 0, n.h);  // no object: no view needed
    EXPECT_EQ(n.c.aim_object_id, -1);
    EXPECT_EQ(error_of([&] { object_view(NpcPerceptionHost{}, kEnemy); }),
              "NPC AI: no object views (NpcPerceptionHost::object)");
    // The host has a lookup, but it does not know key 99. That gives a different message from a
    // host with no lookup.
    EXPECT_EQ(error_of([&] { object_view(n.sense, 99); }),
              "NPC AI: an object the AI reads is not known to the host");
}

TEST(NpcAiHostServices, SnapBurstAtATargetJustSeen) {
    struct Case {
        std::string name;
        std::function<void(Npc&)> change;
        bool fires;
    };
    const Case cases[] = {
        {"fires", [](Npc&) {}, true},
        {"no target", [](Npc& n) { n.perception.target = 0; }, false},
        {"already aiming clear", [](Npc& n) { n.c.perception_flags = 0x0D; }, false},
        {"not seen", [](Npc& n) { n.c.perception_flags = 0x00; }, false},
        {"burst pending", [](Npc& n) { n.c.forced_fire_pending = 2; }, false},
        {"secondary busy",
         [](Npc& n) {
             // Differs from the firing setup only in the second byte, 7 instead of 3. The state
             // test below accepts 2 to 6, so 7 prevents the burst.
             n.h.secondary_3314 = [] { return std::optional<std::array<std::uint8_t, 2>>{{2, 7}}; };
         },
         false},
        {"no secondary",
         [](Npc& n) {
             n.h.secondary_3314 = [] { return std::optional<std::array<std::uint8_t, 2>>{}; };
         },
         false},
        {"seen a second ago", [](Npc& n) { n.perception.entries[0].age = 1.0f; }, false},
        {"heard only", [](Npc& n) { n.perception.entries[0].reason = 2; }, false},
        {"reason 4", [](Npc& n) { n.perception.entries[0].reason = 4; }, true},
        {"behind",
         [](Npc& n) {
             // The NPC looks along +y, so a point at y = -10 is directly behind it and outside the
             // half angle of 0.5, although well within the range of 50.
             n.perception.last_known_position = {0, -10, 0, 1};
         },
         false},
    };
    for (const Case& k : cases) {
        // Builds a state in which the burst does fire; each row then changes one thing, so a
        // failing row points to a single condition.
        Npc n;
        n.perception.view_half_angle = 0.5f;
        n.perception.sight_range = 50.0f;
        n.perception.last_known_position = {0, 10, 0, 1};
        n.target(kEnemy);
        // Half a second is recent enough to fire at; the row that sets 1.0 shows that a full
        // second is too old.
        n.aware_of(kEnemy).age = 0.5f;
        n.c.perception_flags = 0x08;
        n.c.burst_count = 4;
        n.c.reaction_delay = 2.0f;
        n.h.secondary_3314 = [] { return std::optional<std::array<std::uint8_t, 2>>{{2, 3}}; };
        n.system.secondary_state_entry = [](std::uint8_t s) { return s >= 2 && s <= 6; };
        n.attack.inventory_84 = [] { return std::uint8_t{6}; };
        n.h.attack = &n.attack;
        // Has to come after the whole setup, or the values above would overwrite the row's change.
        k.change(n);
        snap_burst_check(n.c, n.h);
        // Firing copies the burst count of 4. A burst already pending keeps its 2, and the other
        // rows that do not fire stay at 0.
        EXPECT_EQ(n.c.forced_fire_pending, k.fires ? 4 : (k.name == "burst pending" ? 2 : 0))
            << k.name;
        if (k.fires) {
            EXPECT_EQ(n.c.saved_weapon, -1) << k.name;
            EXPECT_EQ(n.c.forced_fire_interval, 2) << k.name;
        }
    }
    // No awareness entry is added here, yet both errors appear, in the order of the reads: first
    // the secondary component, then its state table.
    Npc n;
    n.target(kEnemy);
    n.c.perception_flags = 0x08;
    EXPECT_EQ(error_of([&] { snap_burst_check(n.c, n.h); }),
              "NPC AI: the snap-burst check reads the secondary component +3314 "
              "(NpcAiActor::secondary_3314)");
    n.h.secondary_3314 = [] { return std::optional<std::array<std::uint8_t, 2>>{{2, 3}}; };
    EXPECT_EQ(error_of([&] { snap_burst_check(n.c, n.h); }),
              "NPC AI: the snap-burst check reads the secondary state table 0049f790 "
              "(NpcAiSystem::secondary_state_entry)");
}

TEST(NpcAiHostServices, HearingALandedProjectile) {
    struct Case {
        std::string name;
        std::int32_t damage_type;
        std::uint64_t owner;
        std::vector<std::uint64_t> aware;
        std::int32_t pending_mode;
        std::uint32_t posture_bits;
    };
    const Case cases[] = {
        {"enemy grenade", 2, kEnemy, {kEnemy}, 10, 0},
        {"own grenade", 2, kSelf, {}, 10, 0},
        {"no thrower", 2, 0, {}, 10, 0},
        {"smoke", 3, kEnemy, {kEnemy}, 0, 0x8},
    };
    for (const Case& k : cases) {
        Npc n;
        NpcProjectileView v;
        v.owner = k.owner;
        v.damage_type = k.damage_type;
        n.projectiles[kGrenade] = v;
        std::vector<NpcPerceptionNotice> notices;
        hear_sound(n.c, 5, 7.0f, kGrenade, n.h, notices);
        // The thrower becomes known only if it is another object: with the NPC itself or 0 as
        // owner the list stays empty, though the NPC still flees from damage type 2.
        EXPECT_EQ(n.aware(), k.aware) << k.name;
        EXPECT_EQ(n.c.pending_mode, k.pending_mode) << k.name;
        // Damage type 3 does not request mode 10; it sets posture bit 0x8 instead.
        EXPECT_EQ(n.c.posture_bits, k.posture_bits) << k.name;
        if (k.pending_mode == 10) {
            EXPECT_EQ(n.c.pending_mode_priority, 50) << k.name;
            // 60 is the ID of the grenade, key 6 x 10, and not its key.
            EXPECT_EQ(n.c.mode_object, 60) << k.name;
        }
    }
    // A thrown item the perception's views do not list (the play's views
    // hold nodes, actors and level objects, not items in flight) is fled
    // from under its launch number; the NPC's level goes on.
    {
        Npc n;
        NpcProjectileView v;
        v.owner = kEnemy;
        v.damage_type = 2;
        v.launch_number = 7;
        n.projectiles[kGrenade] = v;
        // Only the object view goes; the projectile view stays. The ID 60 can no longer be found,
        // so mode_object gets the launch number 7.
        n.objects.erase(kGrenade);
        std::vector<NpcPerceptionNotice> notices;
        hear_sound(n.c, 5, 7.0f, kGrenade, n.h, notices);
        EXPECT_EQ(n.c.pending_mode, 10);
        EXPECT_EQ(n.c.mode_object, 7);
        EXPECT_EQ(n.aware(), (std::vector<std::uint64_t>{kEnemy}));
    }
    // A script's request of a higher priority keeps the NPC's mode.
    Npc scripted;
    scripted.projectiles[kGrenade] = NpcProjectileView{};
    // Priority 100 beats the 50 that fleeing asks for, so the pending mode stays 7 and mode_object
    // keeps its -1.
    request_mode(scripted.c, 7, 100);
    std::vector<NpcPerceptionNotice> notices;
    hear_sound(scripted.c, 5, 7.0f, kGrenade, scripted.h, notices);
    EXPECT_EQ(scripted.c.pending_mode, 7);
    EXPECT_EQ(scripted.c.mode_object, -1);
    // Fleeing already: the NPC does not hear it again.
    scripted.c.mode = 10;
    // Without the projectile callback a call that needs it throws. Mode 10 gets through, so it
    // must return before the lookup; back in mode 0 the same call fails.
    scripted.h.projectile = {};
    hear_sound(scripted.c, 5, 7.0f, kGrenade, scripted.h, notices);
    scripted.c.mode = 0;
    EXPECT_EQ(error_of([&] { hear_sound(scripted.c, 5, 7.0f, kGrenade, scripted.h, notices); }),
              "NPC AI: hearing a landed projectile (00152fd0 cause 5) needs the projectile view "
              "(NpcAiHost::projectile)");
    // The callback exists here but knows no projectile under the enemy's key, which is reported
    // with a message of its own.
    Npc n;
    EXPECT_EQ(error_of([&] { hear_sound(n.c, 5, 7.0f, kEnemy, n.h, notices); }),
              "NPC AI: 00152fd0 cause 5 from an object that is not a thrown projectile");

    // The script's AddAwareness of every target of the list.
    n.sense.players = {kPlayer, 0, kEnemy, 0};
    // Zero slots in the list are skipped. The player is added first and the enemy after it, so
    // newest first gives enemy, then player.
    add_awareness_of_targets(n.h, notices);
    EXPECT_EQ(n.aware(), (std::vector<std::uint64_t>{kEnemy, kPlayer}));
}

// AddAwareness with the caller's reason and distance: a lit NPC's sight of
// the flashlight's owner (reason 6 at 0) takes effect at once and reports an
// enemy to the scripts with its reason; a far sound's entry waits, and a
// script's AddAwareness keeps reason 1.
TEST(NpcAiHostServices, AwarenessWithTheCallersReasonAndDistance) {
    const struct Case {
        const char* name;
        std::uint8_t reason;
        float distance;
        bool effective;  // age 0 or more at once
    } cases[] = {
        {"lit by the flashlight", 6, 0.0f, true},
        {"heard far away", 4, 100.0f, false},
    };
    for (const Case& k : cases) {
        Npc n;
        std::vector<NpcPerceptionNotice> notices;
        add_awareness_with(kEnemy, k.reason, k.distance, n.h, notices);
        ASSERT_EQ(n.aware(), std::vector<std::uint64_t>{kEnemy}) << k.name;
        EXPECT_EQ(n.perception.entries[0].reason, k.reason) << k.name;
        // A waiting entry starts with a negative age, so the sign tells whether it already counts:
        // at distance 0 it does, at distance 100 it does not yet.
        EXPECT_EQ(n.perception.entries[0].age >= 0.0f, k.effective) << k.name;
    }
    Npc n;
    std::vector<NpcPerceptionNotice> notices;
    script_add_awareness(kEnemy, n.h, notices);
    EXPECT_EQ(n.perception.entries.at(0).reason, 1);
    // A null object is refused with an error and not ignored, unlike the empty slots of a target
    // list.
    EXPECT_EQ(error_of([&] { add_awareness_with(0, 6, 0.0f, n.h, notices); }),
              "NPC AI: AddAwareness of a null object (0016c9d0 dereferences it)");
    n.h.sense = nullptr;
    EXPECT_EQ(error_of([&] { add_awareness_with(kEnemy, 6, 0.0f, n.h, notices); }),
              "NPC AI: the perception (+1ac) is not hosted (NpcAiHost::perception / sense)");
}

TEST(NpcAiHostServices, HeldWeaponRating) {
    std::vector<test::WdbRecord> records(3, test::weapon(1));
    // Only record 2 gets the value 250, so the result shows which record was read: weapon 2 rates
    // 250 and weapon 1 rates 0.
    records[2].i32(100, 250);
    const WeaponDatabase database = WeaponDatabase::parse(test::wdb_file(records));
    WeaponInventory inventory;
    EXPECT_EQ(held_weapon_rating(inventory, database), 0);  // nothing held
    // The weapon is found through the active slot, so the slot's weapon ID and active_slot must
    // both be set.
    inventory.slots[3].weapon_id = 2;
    inventory.active_slot = 3;
    EXPECT_EQ(held_weapon_rating(inventory, database), 250);
    inventory.slots[3].weapon_id = 1;
    EXPECT_EQ(held_weapon_rating(inventory, database), 0);
    // An active slot of 8 must raise std::out_of_range and not be treated as empty hands, which
    // would rate 0.
    inventory.active_slot = 8;
    EXPECT_THROW(held_weapon_rating(inventory, database), std::out_of_range);
}

}  // namespace
}  // namespace npc_host_services_test
