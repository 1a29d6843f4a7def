/*
 * Runs one NPC controller through a death: the code it answers with, the notice that follows, the
 * checks that decide whether the corpse may go, and the drop it leaves. Level wires the controller
 * to an AI system, a node graph, an inventory and actors that log what they are told. The heavy
 * work sits in callbacks on the system, death_routine and dead_state_drop_routine; they act
 * through call.host, and the controller then acts on or keeps what they leave behind. Setting
 * npc.remote keeps both routines from running. Much of the checking is done by changing one input
 * at a time and comparing answers.
 */
#include <gtest/gtest.h>

#include "actor_death_notice.h"
#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_actors.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace npc_death_test {
using namespace tovik;

// Node 0 links to node 2 with value 7; node 1 links to node 2 with value 3.
NpcNodeGraph linked_nodes() {
    NpcNodeGraph graph;
    // The nodes differ only in x, so node 2 lies at {20, 5, 1}; the routing test expects exactly
    // that place, with a fourth component of 1, as the route's point.
    for (float x : {0.0f, 10.0f, 20.0f}) {
        NpcPathNode n;
        n.position = {x, 5.0f, 1.0f};
        graph.nodes.push_back(n);
    }
    // A link is the target node followed by its value. Node 0 lists its value 3 link first, so
    // finding the 7 means looking past the first entry.
    graph.nodes[0].links = {{1, 3}, {2, 7}};
    graph.nodes[1].links = {{2, 3}};
    return graph;
}

// A complete small world around one NPC. The combat link set up in the constructor captures this,
// so a Level has to stay where it was built: a copy's link would still hand out the first one's
// inventory.
struct Level {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = linked_nodes();
    std::uint64_t rng = 7;
    WeaponDatabase database = WeaponDatabase::parse(
        test::wdb_file({test::weapon(0, 10, 2, 0), test::weapon(2, 8, 3, 1)}));
    WeaponInventory inventory;
    std::unique_ptr<SoloActorSimulation> body = actors.make("A");
    // Members are built in the order they are declared, so system, nodes and rng have to stay
    // above npc, whose constructor takes them. The same holds for actors and the body made from
    // it.
    NpcAiController npc{system, nodes, 0, 5, rng};
    Level() {
        system.actors = &actors;
        NpcCombatLink link;
        link.inventory = [this] { return &inventory; };
        link.weapon_database = &database;
        // A fixed draw keeps results repeatable; a test that cares about the draw replaces this
        // member.
        link.random = [] { return 0x40000000u; };
        npc.set_combat_link(link);
        inventory.slots[0] = {0, 0, 10, 0};
        inventory.active_slot = 0;
    }
};

// Only a link of value 7 leaving the current node makes the death take over the route. From node 0
// the links are {1, 3} and {2, 7}, so the route becomes {2} and the answer 2. From node 1 the only
// link is {2, 3}, and node -1 is no node at all, so both hand back the 9 they were given and leave
// {1, 0} alone.
TEST(NpcDeath, ADeathOnANodeWithAValue7LinkRoutesTheBody) {
    struct Case {
        std::int32_t node;
        bool with_route;
        std::uint8_t answer;
        std::vector<std::int32_t> route;
    };
    for (const Case& c :
         {Case{0, true, 2, {2}}, Case{1, true, 9, {1, 0}}, Case{-1, true, 9, {1, 0}}}) {
        Level level;
        level.npc.component.path.current_node = c.node;
        auto route = std::make_shared<NpcRouteBuffer>();
        route->active = 1;
        route->nodes = {1, 0};
        // The buffer is shared with the controller, so the test reads the rerouting through its
        // own pointer afterwards.
        level.npc.component.path.route = route;
        level.npc.bind_actor(*level.body);
        EXPECT_EQ(level.npc.death_code_84(*level.body, 9), c.answer) << c.node;
        EXPECT_EQ(route->nodes, c.route) << c.node;
        if (c.answer == 2) {
            EXPECT_EQ(route->end_node, 2);
            EXPECT_EQ(route->point, (NpcVec4{20.0f, 5.0f, 1.0f, 1.0f}));
            ASSERT_FALSE(level.npc.frame_record.sends.empty());
            const NpcAiSend& sent = level.npc.frame_record.sends[0];
            EXPECT_EQ(sent.kind, 0);
            EXPECT_EQ(sent.immediate, 1);
            EXPECT_EQ(sent.message, (NpcAiMessage{1, 2, -1, 0}));
        } else {
            EXPECT_TRUE(level.npc.frame_record.sends.empty()) << c.node;
        }
    }
    Level remote;
    // For a remote NPC the answer is 1, neither the code passed in nor the 2 of a rerouted body.
    remote.npc.remote = 1;
    EXPECT_EQ(remote.npc.death_code_84(*remote.body, 9), 1);
    Level bare;
    bare.npc.component.path.route.reset();
    EXPECT_EQ(test::error_of([&] { bare.npc.death_code_84(*bare.body, 9); }),
              "NPC route: 0015fe80 without a route buffer (the original reads +74 +20 of null)");
}

TEST(NpcDeath, ARemoteNpcsDeathNoticeAddsAmmunitionAndSendsNothing) {
    struct Case {
        // Left empty, the system's dropped_ammo_bounds stays unset and the built-in 0.05 to 0.3
        // applies. Equal bounds take the draw out of play: 0.5 of 20 rounds is 10 for each draw.
        std::optional<std::array<float, 2>> bounds;
        std::int32_t low;
        std::int32_t high;
    };
    // Weapon 0 carries 2 clips of 10: 0.05..0.3 of its 20 rounds is 1..6.
    for (const Case& c : {Case{std::nullopt, 1, 6}, Case{std::array{0.5f, 0.5f}, 10, 10}}) {
        // The bottom, middle and top of a 31-bit draw, so that both ends of the range are held to
        // the limits.
        for (std::uint32_t draw : {0u, 0x3FFFFFFFu, 0x7FFFFFFFu}) {
            Level level;
            if (c.bounds) level.system.dropped_ammo_bounds = [b = *c.bounds] { return b; };
            // The link is copied, changed and set again so that the inventory and weapon database
            // from Level survive; a newly built link would drop them.
            NpcCombatLink link = level.npc.combat_link;
            link.random = [draw] { return draw; };
            int changed = 0;
            link.inventory_changed = [&] { ++changed; };
            level.npc.set_combat_link(link);
            level.npc.remote = 1;
            // Two remembered entries give the notice something to forget; without them the empty
            // check below would pass even if nothing were cleared.
            level.npc.perception.entries.resize(2);
            level.npc.bind_actor(*level.body);
            level.npc.death_notice_7c(*level.body, ActorDeathNotice{3, 0x100001, {0, 1}});
            // Loaded and reserve rounds are summed because the check is about how much was added,
            // not where it went. This works only while Level's slot starts with neither; a slot
            // that began with rounds would shift the sum.
            const std::int32_t added =
                level.inventory.slots[0].loaded + level.inventory.slots[0].reserve;
            EXPECT_GE(added, c.low) << draw;
            EXPECT_LE(added, c.high) << draw;
            EXPECT_TRUE(level.npc.perception.entries.empty());
            EXPECT_EQ(level.npc.death_count, 1);
            EXPECT_EQ(changed, 1);
            EXPECT_TRUE(level.npc.frame_record.sends.empty());
            // No death_routine is set on this level, yet the notice raises no error: the remote
            // path ends before the routine is needed.
            EXPECT_TRUE(level.npc.frame_record.death_results.empty());
            EXPECT_TRUE(level.actors.log.empty());
        }
    }
}

TEST(NpcDeath, TheLocalDeathNoticeRunsTheDeathRoutineAndActsOnItsResults) {
    Level level;
    std::vector<std::pair<std::uint64_t, std::int32_t>> voices;
    NpcCombatLink link = level.npc.combat_link;
    link.friendly_kill_voice = [&](std::uint64_t killer, std::int32_t code) {
        voices.emplace_back(killer, code);
    };
    level.npc.set_combat_link(link);
    level.actors.of(*level.body).root = {1, 1, 0};
    level.actors.of(*level.body).pickupable = 0;
    // The component has to be in the think list beforehand, or remove_from_think_list would have
    // nothing to take out and could not report 1.
    level.system.think_list.push_back({&level.npc.component, nullptr, nullptr, 5, nullptr, 1});
    std::uint32_t removed = 0;
    // The routine runs inside death_notice_7c, and its results are acted on once it has filled
    // them. {1, 3, 0x100009} becomes the actor's notice, logged with the object first as 1048585
    // and then 3; {3, 12, 0x100009} becomes the friendly kill voice with killer 0x100009 and code
    // 12. All three are also recorded.
    level.system.death_routine = [&](NpcDeathCall& call) {
        EXPECT_EQ(call.notice.value, 3);
        EXPECT_EQ(call.host.present, 1);
        removed = call.host.remove_from_think_list();
        call.host.append_to_dead_list();
        call.results.push_back({1, 3, 0x100009});
        call.results.push_back({3, 12, 0x100009});
        call.results.push_back({6, removed, 0});
    };
    level.npc.bind_actor(*level.body);
    level.npc.death_notice_7c(*level.body, ActorDeathNotice{3, 0x100009, {0, 1}});
    EXPECT_EQ(removed, 1u);
    EXPECT_TRUE(level.system.think_list.empty());
    ASSERT_EQ(level.system.dead_list.size(), 1u);
    EXPECT_EQ(level.system.dead_list.front().first, &level.npc.component);
    EXPECT_EQ(level.actors.log, (std::vector<std::string>{"A: notice 004ff278 -1 -1 1048585 3"}));
    EXPECT_EQ(voices, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{0x100009, 12}}));
    EXPECT_EQ(level.npc.frame_record.death_results.size(), 3u);

    // Without the voice member a kind-3 result is only recorded.
    Level quiet;
    quiet.system.death_routine = [](NpcDeathCall& call) { call.results.push_back({3, 1, 2}); };
    quiet.npc.bind_actor(*quiet.body);
    quiet.npc.death_notice_7c(*quiet.body, ActorDeathNotice{});
    EXPECT_EQ(quiet.npc.frame_record.death_results, (std::vector<NpcDeathNoticeEvent>{{3, 1, 2}}));

    // Level supplies an inventory but no death_routine, and for a local NPC with combat that is an
    // error rather than a silent skip.
    Level unbound;
    EXPECT_EQ(test::error_of([&] { unbound.npc.death_notice_7c(*unbound.body, {}); }),
              "NPC AI: the death notice +7c runs the combat world's death routine 0014f680 "
              "(NpcAiSystem::death_routine)");
    NpcCombatLink empty;
    // An inventory callback that returns null is not the same as having no combat link. This one
    // is an error, while an entirely empty link is accepted and handled without combat.
    // death_routine is still unset here, so the inventory is checked before the routine.
    empty.inventory = [] { return static_cast<WeaponInventory*>(nullptr); };
    empty.weapon_database = &unbound.database;
    unbound.npc.set_combat_link(empty);
    EXPECT_EQ(test::error_of([&] { unbound.npc.death_notice_7c(*unbound.body, {}); }),
              "NPC AI: the death notice +7c for an actor without a combat inventory");
}

// A body's state as the corpse view reads it, and the answer expected.
struct CorpseCase {
    // 0 is a living body; the tests use 2 and 3 for bodies that are dying or dead.
    std::uint8_t life;
    std::array<std::uint8_t, 3> root;
    std::uint8_t pickupable;
    // Bit 0x04 has to be set before a dying or dead body can count as removable.
    std::uint8_t ai_flags;
    bool answer;
};

// The case's body on a fresh level's NPC.
void dress_body(Level& level, const CorpseCase& c) {
    // The state is split between two owners: life, root and pickupable belong to the actor, the
    // flags to the NPC's component.
    level.actors.of(*level.body).life = c.life;
    level.actors.of(*level.body).root = c.root;
    level.actors.of(*level.body).pickupable = c.pickupable;
    level.npc.component.ai_flags = c.ai_flags;
}

TEST(NpcDeath, TheDyingCheckAsksTheCorpseViewOnlyOfADyingBody) {
    using Case = CorpseCase;
    // True means the body stays. A living body answers true without its corpse state mattering.
    // Being pickupable holds a dead body back only while root's first byte is set: {1, 1, 0} with
    // pickupable 1 answers true, {0, 1, 0] with pickupable 1 answers false.
    for (const Case& c : {Case{0, {0, 0, 1}, 0, 0x04, true},
                          Case{3, {1, 1, 0}, 1, 0x04, true},   // a body to pick up stays
                          Case{3, {1, 1, 0}, 0, 0x04, false},  // removable
                          Case{2, {1, 1, 0}, 0, 0x00, true}, Case{3, {0, 1, 0}, 1, 0x04, false}}) {
        Level level;
        dress_body(level, c);
        // The bytes are cast to int because a stream would print them as characters.
        EXPECT_EQ(level.npc.dying_check(*level.body), c.answer) << int(c.life) << int(c.ai_flags);
    }
}

// The generator's question (controller slot 5): a living NPC may always be
// woken again, whatever its flags; a dying or dead one only while its corpse
// may be removed, which a body to pick up never is. No distance is asked.
TEST(NpcDeath, TheCorpseRemovableAnswerWakesTheLivingAndRemovableBodies) {
    using Case = CorpseCase;
    for (const Case& c : {Case{0, {1, 1, 0}, 1, 0x00, true}, Case{3, {0, 1, 0}, 0, 0x04, true},
                          Case{3, {0, 1, 0}, 0, 0x00, false}, Case{2, {1, 1, 0}, 1, 0x04, false},
                          Case{2, {1, 1, 0}, 0, 0x04, true}}) {
        Level level;
        dress_body(level, c);
        // For a dying or dead body this answer runs opposite to dying_check: life 2, root {1, 1,
        // 0} and flag 0x04 give true here when the body is not pickupable. For a living body both
        // answer true.
        EXPECT_EQ(level.npc.corpse_removable(*level.body), c.answer)
            << int(c.life) << int(c.ai_flags) << int(c.pickupable);
    }
}

// Four bodies, the second this NPC's; `others` fills the other three views.
struct RemovalCase {
    // Used as the corpse's x with the camera at the origin, so it is the distance itself.
    float distance;
    std::uint32_t state_38;
    std::size_t listed;
    bool others_pass;
    bool answer;
};

// With a short dead list distance and state decide: under 20 units the body stays, from there
// state_38 128 lets it go at 25, and state 0 has to wait until it is beyond the search radius.
// With four bodies listed distance no longer protects it, as 5 units shows, and the first
// removable body in list order is the one to go.
TEST(NpcDeath, TheDeadRemovalWeighsDistanceStateAndTheLengthOfTheDeadList) {
    const RemovalCase cases[] = {
        {19.0f, 128, 1, false, false},  // closer than 20 units
        {25.0f, 128, 1, false, true},   // state_38 128 at 25 units
        {25.0f, 0, 1, false, false},    // inside the search radius of 30
        {31.0f, 0, 1, false, true},
        {5.0f, 0, 4, false, true},  // four bodies: the first passing one goes
        {5.0f, 0, 4, true, false},  // ... and it is not this one
    };
    for (const RemovalCase& c : cases) {
        Level level;
        level.system.search_radius = 30.0f;
        level.system.camera_position = [] {
            return std::optional<std::array<float, 4>>{{0, 0, 0, 1}};
        };
        // Life 3, root {0, 1, 0} and flag 0x04 make the body removable, so that only distance,
        // state and list can turn the answer to false.
        level.actors.of(*level.body).life = 3;
        level.actors.of(*level.body).root = {0, 1, 0};
        level.npc.component.ai_flags = 0x04;
        NpcCombatLink link = level.npc.combat_link;
        link.state_38 = [s = c.state_38] { return s; };
        link.corpse_words = [d = c.distance] { return std::array<float, 4>{d, 0, 0, 1}; };
        level.npc.set_combat_link(link);
        NpcAiComponent others[3];
        NpcCorpseView other;
        other.ai_flags = c.others_pass ? 0x04 : 0x00;
        // One other body goes in ahead of this NPC and two after it, so order matters: if the
        // others pass, the first of them is chosen and this NPC is refused.
        if (c.listed == 4) {
            level.system.dead_list.emplace_back(&others[0], [other] { return other; });
        }
        // The NPC's own entry may carry a null view. Another NPC's entry may not, as the stranger
        // below shows.
        level.system.dead_list.emplace_back(&level.npc.component, nullptr);
        if (c.listed == 4) {
            level.system.dead_list.emplace_back(&others[1], [other] { return other; });
            level.system.dead_list.emplace_back(&others[2], [other] { return other; });
        }
        EXPECT_EQ(level.npc.dead_removal_allowed(*level.body), c.answer)
            << c.distance << " " << c.listed << " " << c.others_pass;
    }
    Level level;
    level.actors.of(*level.body).life = 3;
    level.npc.component.ai_flags = 0x04;
    level.actors.of(*level.body).root = {0, 1, 0};
    NpcAiComponent stranger;
    level.system.dead_list.emplace_back(&stranger, nullptr);
    EXPECT_EQ(test::error_of([&] { level.npc.dead_removal_allowed(*level.body); }),
              "NPC AI: a dead-list entry without a view");
    // The camera was already unset while the stranger was listed, yet the missing view was
    // reported first. The list has to be emptied before the camera error can be seen.
    level.system.dead_list.clear();
    EXPECT_EQ(test::error_of([&] { level.npc.dead_removal_allowed(*level.body); }),
              "NPC AI: 00159020 needs the camera position (NpcAiSystem::camera_position)");
    // A camera callback that returns nothing has its own error, separate from having no callback.
    level.system.camera_position = [] { return std::optional<std::array<float, 4>>{}; };
    EXPECT_EQ(test::error_of([&] { level.npc.dead_removal_allowed(*level.body); }),
              "NPC AI: 00159020 without a camera object (004ffc14)");
    level.system.camera_position = [] { return std::optional<std::array<float, 4>>{{0, 0, 0, 1}}; };
    // Without the combat link's eye (a level without combat) the body is
    // measured from its own place: a unit from the camera it stays, 25
    // units off it may go.
    EXPECT_FALSE(level.npc.dead_removal_allowed(*level.body));
    // Element 12 is the x of the body's place. This level does not set the search radius to 30, so
    // 25 units can be enough here although it was refused in the table with state 0.
    level.actors.of(*level.body).matrix[12] = 25.0f;
    EXPECT_TRUE(level.npc.dead_removal_allowed(*level.body));
}

TEST(NpcDeath, TheDeadStateDropHandsOverTheBodyAndKeepsTheBackpackKey) {
    Level level;
    level.actors.of(*level.body).armour = {40, 100};
    level.actors.of(*level.body).pickupable = 1;
    NpcCombatLink link = level.npc.combat_link;
    // The key of a backpack already in the world reaches the routine as facts.skip; whether to
    // create another is left to the routine. The one below creates anyway, to show that the new
    // key 0x88 is kept in last_dropped_object.
    link.existing_backpack = [] { return std::optional<std::uint64_t>{0x77}; };
    link.create_backpack = [] { return std::uint64_t{0x88}; };
    level.npc.set_combat_link(link);
    std::vector<DeadStateDropFacts> seen;
    level.system.dead_state_drop_routine = [&](NpcDropCall& call) {
        seen.push_back(call.facts);
        EXPECT_EQ(call.host.create_backpack(), 0x88u);
    };
    level.npc.dead_state_drop(*level.body);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].skip, 0x77u);
    EXPECT_EQ(seen[0].armour, (std::array<std::int32_t, 2>{40, 100}));
    EXPECT_EQ(seen[0].pickupable, 1);
    EXPECT_EQ(seen[0].controlled, 1);
    EXPECT_EQ(level.npc.last_dropped_object, 0x88u);
    level.system.dead_state_drop_routine = nullptr;
    EXPECT_EQ(test::error_of([&] { level.npc.dead_state_drop(*level.body); }),
              "NPC AI: the dead-state drop runs the combat world's routine 001a3520 "
              "(NpcAiSystem::dead_state_drop_routine)");
    // Without combat there is nothing to drop.
    level.npc.set_combat_link({});
    // Clearing the record leaves only this call's notes to compare. The routine is still null, so
    // a missing combat link is noticed before a missing routine.
    level.npc.frame_record = {};
    EXPECT_EQ(test::error_of([&] { level.npc.dead_state_drop(*level.body); }), "");
    EXPECT_EQ(level.npc.frame_record.notes,
              (NpcNotes{"dead-state drop 001a3520 without a combat inventory: nothing"}));
}

// In a level without combat an NPC has no inventory, yet a fall still kills
// it: the notice reaches its script, it forgets what it saw and its body
// moves between the lists as the death routine would move it.
TEST(NpcDeath, ADeathWithoutCombatMovesTheListsAndTellsTheScript) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 3> root;
        std::uint8_t pickupable;
        bool remote;
        std::size_t thinking;  // left in the think list
        std::size_t dead;      // in the dead list
        // The first event's object is the body's handle, known only once the level exists, so the
        // loop fills it in.
        std::vector<NpcDeathNoticeEvent> results;
    };
    // Event 6 goes with leaving the think list and event 7 with joining the dead list. A body
    // whose root has a second byte of 0 gets 6 without 7, so it ends in neither list; a pickupable
    // one gets neither event and keeps thinking.
    const Case cases[] = {
        {"a body lying in the world", {1, 1, 0}, 0, false, 0, 1,
         {{0, 0, 0}, {1, 9, 0x100009}, {6, 1, 0}, {7, 0, 0}}},
        {"a pickupable body stays thinking", {1, 1, 0}, 1, false, 1, 0,
         {{0, 0, 0}, {1, 9, 0x100009}}},
        {"a body not present only leaves", {1, 0, 0}, 0, false, 0, 0,
         {{0, 0, 0}, {1, 9, 0x100009}, {6, 1, 0}}},
        {"a remote NPC only forgets", {1, 1, 0}, 0, true, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level;
        level.npc.set_combat_link({});
        level.npc.remote = c.remote ? 1 : 0;
        level.actors.of(*level.body).root = c.root;
        level.actors.of(*level.body).pickupable = c.pickupable;
        level.system.think_list.push_back({&level.npc.component, nullptr, nullptr, 5, nullptr, 1});
        level.npc.perception.entries.resize(2);
        level.npc.bind_actor(*level.body);
        std::vector<NpcDeathNoticeEvent> results = c.results;
        if (!results.empty()) results[0].object = level.actors.handle(*level.body);
        EXPECT_EQ(test::error_of([&] {
                      // The script is told 9, the second number of the last pair, and not the
                      // leading 3. The logged notice ends in the same 9.
                      level.npc.death_notice_7c(*level.body, ActorDeathNotice{3, 0x100009, {0, 9}});
                  }),
                  "");
        EXPECT_TRUE(level.npc.perception.entries.empty());
        EXPECT_EQ(level.system.think_list.size(), c.thinking);
        EXPECT_EQ(level.system.dead_list.size(), c.dead);
        EXPECT_EQ(level.npc.frame_record.death_results, results);
        // Only the remote path raises death_count here; a local death leaves it at 0.
        EXPECT_EQ(level.npc.death_count, c.remote ? 1 : 0);
        EXPECT_EQ(level.actors.log,
                  c.remote ? std::vector<std::string>{}
                           : std::vector<std::string>{"A: notice 004ff278 -1 -1 1048585 9"});
    }
}

// A body whose NPC another console owns drops nothing here, whether or not
// the owner's announced backpack is still in the world: the owner's drop is
// the body's one backpack.
TEST(NpcDeath, ARemoteNpcsBodyDropsNoBackpackOfItsOwn) {
    for (const bool announced_copy_left : {true, false}) {
        SCOPED_TRACE(announced_copy_left);
        Level level;
        level.npc.remote = 1;
        NpcCombatLink link = level.npc.combat_link;
        link.existing_backpack = [announced_copy_left] {
            return announced_copy_left ? std::optional<std::uint64_t>{0x77} : std::nullopt;
        };
        std::uint32_t made = 0;
        link.create_backpack = [&made] {
            ++made;
            return std::uint64_t{0x88};
        };
        level.npc.set_combat_link(link);
        std::uint32_t runs = 0;
        // This routine would create a backpack when skip is 0. With no announced copy left, a
        // mistaken run would therefore show in made as well; with the copy present, only runs
        // would reveal it.
        level.system.dead_state_drop_routine = [&](NpcDropCall& call) {
            ++runs;
            if (call.facts.skip == 0) call.host.create_backpack();
        };
        level.npc.dead_state_drop(*level.body);
        EXPECT_EQ(runs, 0u);
        EXPECT_EQ(made, 0u);
        EXPECT_EQ(level.npc.last_dropped_object, 0u);
    }
}

}  // namespace npc_death_test
