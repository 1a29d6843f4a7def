/*
 * Checks how blasts and direct damage reach actors and host objects through
 * ActorWorldBlastObjects. ExplosionWorld picks victims from its registry and queues the hits in a
 * ScriptScheduler; advancing the scheduler delivers them, changes health and fills two lists,
 * which take_actor_damage and take_host_damage hand out and empty. Level owns the actors and host
 * objects and lends them to the adapter through callbacks, so it has to outlive the adapter. Actor
 * handles are 0x100000 plus the actor's index; host and script objects use handles outside that
 * row.
 */
#include "actor_world_blast_objects.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "combat_world_fixture.h"
#include "error_text.h"
#include "script_scheduler.h"

namespace actor_world_blast_objects_test {

using tovik::ActorWorldBlastObjects;
using tovik::BlastHit;
using tovik::BlastObjectsSetup;
using tovik::BlastSource;
using tovik::BlastVector;
using tovik::ExplosionWorld;
using tovik::HostDamageOutcome;
using tovik::ObjectDamageMessage;
using tovik::ScriptScheduler;
using tovik::test::CombatActorsWorld;
using tovik::test::error_of;

constexpr std::uint64_t kHostA = 0xA0000003, kHostB = 0xA0000007, kScript = 0xC0000001;

// Adds armour to hit points so that a hit shows up whichever of the two absorbs it.
float vitality(tovik::ActorWorld& world, std::uint64_t index) {
    const auto& health = world.actor(index).health();
    return health.hit_points + static_cast<float>(health.armour);
}

// The player at the origin, NPC 1 at x = 75, NPC 2 at x = 150; two host
// objects (IDs 40 and 41) at x = 30 and x = 400 with 50 health each.
struct Level {
    CombatActorsWorld actors{0};
    std::vector<float> health{50.0f, 50.0f};
    std::vector<BlastVector> where{{30, 0, 0, 1}, {400, 0, 0, 1}};
    std::vector<bool> enabled{true, true};
    std::map<std::uint32_t, BlastSource> scripts;

    Level() {
        actors.add_npc({75, 0, 0, 1});
        actors.add_npc({150, 0, 0, 1});
    }
    // Builds a new setup on each call, because tests move it into the adapter or alter it first.
    // The callbacks capture this and read the vectors when called, so a change to enabled or
    // health later in a test takes effect at once. The three IDs belong to actor indexes 0 to 2,
    // one per actor.
    BlastObjectsSetup setup() {
        BlastObjectsSetup s;
        s.object_ids = {100, 101, 102};
        s.hosts.objects = {{kHostA, 40}, {kHostB, 41}};
        // j is the object's position in hosts.objects, 0 or 1, and neither its handle nor its ID;
        // at() throws for anything beyond.
        s.hosts.health = [this](std::uint64_t j) { return health.at(j); };
        s.hosts.set_health = [this](std::uint64_t j, float hp) { health.at(j) = hp; };
        s.hosts.present = [](std::uint64_t) { return true; };
        s.hosts.enabled = [this](std::uint64_t j) { return enabled.at(j); };
        s.hosts.position = [this](std::uint64_t j) { return where.at(j); };
        s.script_source = [this](std::uint32_t id) -> std::optional<BlastSource> {
            const auto found = scripts.find(id);
            // An ID without an entry yields an empty optional, which script_object reports as an
            // error.
            if (found == scripts.end()) return std::nullopt;
            return found->second;
        };
        return s;
    }
};

TEST(ActorWorldBlastObjects, ABlastReachesActorsAndHostObjectsWithTheWaveDelay) {
    Level level;
    ActorWorldBlastObjects objects(level.actors.world, level.setup());
    ScriptScheduler scheduler{ScriptScheduler::kPendingLimit, ScriptScheduler::kCallbackBudget};
    ExplosionWorld explosions(objects, scheduler);

    const auto registry = objects.registry();
    // The three actors come first in index order, followed by the two host objects at 3 and 4.
    ASSERT_EQ(registry.size(), 5u);
    EXPECT_EQ(registry[1].who, (tovik::ObjectWeakHandle{0x100001, 101}));
    EXPECT_TRUE(registry[1].is_actor && registry[1].player_known && !registry[1].is_player);
    EXPECT_TRUE(registry[0].is_player);
    EXPECT_EQ(registry[3].who, (tovik::ObjectWeakHandle{kHostA, 40}));
    EXPECT_FALSE(registry[3].is_actor || registry[3].player_known);
    EXPECT_EQ(registry[3].position_of(), level.where[0]);

    // The host object at 30 is the source; the wave reaches x = 150 in a second.
    const float npc_before = vitality(level.actors.world, 2);
    tovik::BlastRequest request;
    request.source = objects.lookup_object(kHostA);
    request.centre = BlastVector{0, 0, 0, 1};
    request.damage = 40;
    request.explosion_kind = true;
    request.strength = 1.0f;
    // NPC 2 at 150 lies halfway between the two radii and takes half the damage: 40 * (200 - 150)
    // / (200 - 100) = 20. The source is not spared, so the host object at 30 is one of the four
    // victims, next to the three actors.
    request.inner_radius = 100.0f;
    request.outer_radius = 200.0f;
    const auto result = explosions.blast(request, false);
    ASSERT_EQ(result.events.size(), 4u);  // the far host object is out of reach
    EXPECT_EQ(result.events[2].victim.handle, 0x100002u);
    EXPECT_EQ(result.events[2].delay_ms, 1000);
    EXPECT_EQ(result.events[2].amount, 20);

    // One millisecond before the wave arrives NPC 2 is untouched, while the host object nearer the
    // centre has already been hit.
    scheduler.advance(999);
    EXPECT_EQ(vitality(level.actors.world, 2), npc_before);
    EXPECT_FLOAT_EQ(level.health[0], 10.0f);  // took its own blast in full
    const auto hosts = objects.take_host_damage();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].host, 0u);
    // The message holds the amount, the source, the kind and the blast flag, in that order.
    EXPECT_EQ(hosts[0].outcome.local_message, (ObjectDamageMessage{40, kHostA, 2, 1}));
    EXPECT_TRUE(objects.take_host_damage().empty());

    scheduler.advance(1);
    EXPECT_LT(vitality(level.actors.world, 2), npc_before);
    const auto actors = objects.take_actor_damage();
    // Nothing was taken from this list at 999 ms, so it holds the player, NPC 1 and NPC 2
    // together, with the latest hit at the back.
    ASSERT_EQ(actors.size(), 3u);
    EXPECT_EQ(actors.back().actor, 2u);
    EXPECT_EQ(actors.back().hit.source, kHostA);
    EXPECT_EQ(actors.back().hit.amount, 20.0f);
    EXPECT_TRUE(objects.take_actor_damage().empty());
}

TEST(ActorWorldBlastObjects, ARemovedSourceBecomesNoSourceAndAHostHitWithoutOneChangesNothing) {
    Level level;
    ActorWorldBlastObjects objects(level.actors.world, level.setup());
    ScriptScheduler scheduler{ScriptScheduler::kPendingLimit, ScriptScheduler::kCallbackBudget};
    ExplosionWorld explosions(objects, scheduler);
    tovik::BlastRequest request;
    request.source = objects.lookup_object(0x100002);  // NPC 2 sets it off
    request.centre = BlastVector{30, 0, 0, 1};
    request.damage = 10;
    request.strength = 1.0f;
    // A radius of 10 around x = 30 leaves out the player at 0 and NPC 1 at 75, so the first host
    // object is the one victim.
    request.inner_radius = request.outer_radius = 10.0f;
    explosions.blast(request, false);
    // The source goes away between the blast and its delivery, which the step of 0 below triggers.
    // The hit then arrives with source 0 instead of a handle to a deleted actor.
    level.actors.world.remove(2);
    level.actors.world.delete_actor(2);
    scheduler.advance(0);
    const auto hosts = objects.take_host_damage();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].hit.source, 0u);
    // A hit without a source is still listed, but its outcome is the default one and health stays
    // at 50.
    EXPECT_EQ(hosts[0].outcome, HostDamageOutcome{});
    EXPECT_EQ(level.health[0], 50.0f);
    // For a removed actor is_live answers false while lookup_object throws, so code holding an old
    // handle has to ask is_live first.
    EXPECT_FALSE(objects.is_live({0x100002, 102}));
    EXPECT_EQ(error_of([&] { objects.lookup_object(0x100002); }),
              "Blast world: 003cc820 of a removed actor GOBJ");
    // Disabled host objects are listed as such, and skipped by the blast.
    level.enabled[0] = false;
    // The host object is at index 2 instead of 3 because the removed NPC has left the registry.
    EXPECT_FALSE(objects.registry()[2].enabled);
}

TEST(ActorWorldBlastObjects, HostDamageRule) {
    struct Case {
        const char* name;
        float hp;
        std::uint64_t source;
        // Inside a network game, true stands for the host and false for a client.
        std::optional<bool> host_role;  // none: no network game
        std::uint8_t extra;
        float hp_after;
        bool local, network;
        // Is 1 outside a network game. For a network hit on a live object it repeats the extra
        // byte, 3 for the host and 0 for the client here.
        std::uint8_t msg_2e;
        // destroyed marks the hit that brings health to zero; zero is also set for an object that
        // had none left before.
        bool destroyed, zero;
    };
    // Each hit takes 30 points. From 30.5 that leaves 0.5, and a remainder below one point counts
    // as 0, so the object is destroyed. On a dead object the client still sends its message when
    // extra is 0, but with extra 2 none goes out.
    const Case cases[] = {
        {"plain hit", 50, 9, std::nullopt, 0, 20, true, false, 1, false, false},
        {"plain kill", 25, 9, std::nullopt, 0, 0, true, false, 1, true, true},
        {"plain under one point", 30.5f, 9, std::nullopt, 0, 0, true, false, 1, true, true},
        {"plain dead object", 0, 9, std::nullopt, 0, 0, false, false, 1, false, true},
        {"no source", 50, 0, std::nullopt, 0, 50, false, false, 1, false, false},
        {"host hit", 50, 9, true, 3, 20, true, false, 3, false, false},
        {"client hit", 50, 9, false, 0, 20, false, true, 0, false, false},
        {"client on a dead object", 0, 9, false, 0, 0, false, true, 0, false, true},
        {"client extra on a dead object", 0, 9, false, 2, 0, false, false, 1, false, true},
        {"host on a dead object", 0, 9, true, 0, 0, false, false, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlastHit hit;
        hit.source = c.source;
        hit.kind = 2;
        hit.blast = 1;
        hit.amount = 30.0f;
        // host_damage_rule changes the health in place, so it gets a copy of the table value,
        // which is then checked like a second result.
        float hp = c.hp;
        const HostDamageOutcome o = tovik::host_damage_rule(hp, hit, c.host_role, c.extra);
        EXPECT_EQ(hp, c.hp_after);
        // Declared as an optional so that both branches of the conditionals below convert to one
        // type.
        const std::optional<ObjectDamageMessage> message = ObjectDamageMessage{30, 9, 2, 1};
        EXPECT_EQ(o.local_message, c.local ? message : std::nullopt);
        EXPECT_EQ(o.network_message, c.network ? message : std::nullopt);
        EXPECT_EQ(o.msg_2e, c.msg_2e);
        EXPECT_EQ(o.destroyed, c.destroyed);
        EXPECT_EQ(o.zero_health, c.zero);
    }
}

TEST(ActorWorldBlastObjects, SourcesAndScriptObjects) {
    Level level;
    level.scripts[77] = BlastSource{{kScript, 77}, true, {5, 5, 5, 1}};
    // Answers with NPC 1's actor handle, which script_object has to refuse.
    level.scripts[78] = BlastSource{{0x100001, 101}, true, {}};
    ActorWorldBlastObjects objects(level.actors.world, level.setup());

    // ID 0 gives the null handle, 41 is found among the host objects, and 77 is answered by
    // script_source.
    EXPECT_EQ(objects.script_object(0), 0u);
    EXPECT_EQ(objects.script_object(41), kHostB);
    EXPECT_EQ(objects.script_object(77), kScript);  // registered on first use
    EXPECT_EQ(objects.object_id_of(kScript), 77);
    EXPECT_EQ(objects.object_id_of(kHostA), 40);
    EXPECT_EQ(objects.index_of(kHostB), 1u);
    EXPECT_EQ(objects.lookup_object(kScript).position, (BlastVector{5, 5, 5, 1}));
    EXPECT_TRUE(objects.is_live({kScript, 77}));
    EXPECT_EQ(error_of([&] { objects.script_object(78); }),
              "Blast world: a script source must be a distinct non-actor object");
    EXPECT_EQ(error_of([&] { objects.script_object(79); }),
              "Blast world: the script object 79 (003cc820) is not hosted");

    // Re-registering a key with its handle refreshes the position.
    objects.register_host_source(5, {{0xD0000001, 5}, true, {1, 0, 0, 1}});
    objects.register_host_source(5, {{0xD0000001, 5}, true, {2, 0, 0, 1}});
    EXPECT_EQ(objects.lookup_object(0xD0000001).position, (BlastVector{2, 0, 0, 1}));
    struct Refusal {
        std::int32_t key;
        std::uint64_t handle;
        const char* error;
    };
    // A key stays bound to its first handle, and a handle belongs to a single key. The last case
    // offers the player's handle, since an actor cannot be registered as a host source.
    for (const Refusal& r : {Refusal{5, 0xD0000002, "the host source 5 changed its handle"},
                             Refusal{6, 0xD0000001, "two host sources share one handle"},
                             Refusal{7, 0, "a host source must be a distinct non-actor object"},
                             Refusal{7, 0x100000,
                                     "a host source must be a distinct non-actor object"}}) {
        EXPECT_EQ(error_of([&] { objects.register_host_source(r.key, {{r.handle, r.key}, true, {}}); }),
                  std::string("Blast world: ") + r.error);
    }

    // A hit from a registered source carries its position; an unknown one is refused.
    BlastHit hit;
    hit.victim = 0x100001;
    hit.source = kScript;
    hit.amount = 5.0f;
    hit.blast = 1;
    objects.apply_hit(hit);
    EXPECT_EQ(objects.take_actor_damage().size(), 1u);
    hit.source = 0xE0000000;
    EXPECT_EQ(error_of([&] { objects.apply_hit(hit); }),
              "Blast world: a blast source that is neither an actor nor a script object");
    hit.source = 0;
    // The one hit is changed step by step, so earlier settings stay in force. As a signed byte
    // 0x80 is -128, which is refused for an actor victim.
    hit.kind = 0x80;
    EXPECT_EQ(error_of([&] { objects.apply_hit(hit); }), "Explosion damage: negative type byte");
    // The kind is still 0x80, yet the unknown victim is what gets reported, so the victim is
    // checked before the type byte.
    hit.victim = 0xE0000000;
    EXPECT_EQ(error_of([&] { objects.apply_hit(hit); }),
              "Blast world: blast damage on an object that is neither an actor nor a host object "
              "(its +100 is not hosted)");
    EXPECT_EQ(error_of([&] { objects.lookup_object(0); }), "Blast world: 003cc820 of a null object");
    EXPECT_EQ(error_of([&] { objects.lookup_object(0xE0000000); }),
              "Blast world: 003cc820 of an object the world does not know");
    EXPECT_EQ(error_of([&] { objects.host_object_damage(0x100001, 9, 0, 0, 1.0f, 0); }),
              "Blast world: 003ccb00 on an object that is not a host object");

    // Damage from outside a blast, on a client with the extra byte.
    objects.set_network(true, false);
    // After victim and source come the blast flag 0, the kind 4, the amount 10 and the extra byte
    // 1. The client lowers health from 50 to 40, sends the network message and passes the extra
    // byte on in msg_2e.
    objects.host_object_damage(kHostB, kScript, 0, 4, 10.0f, 1);
    const auto hosts = objects.take_host_damage();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].host, 1u);
    EXPECT_EQ(hosts[0].health, 40.0f);
    EXPECT_EQ(hosts[0].outcome.network_message, (ObjectDamageMessage{10, kScript, 4, 0}));
    EXPECT_EQ(hosts[0].outcome.msg_2e, 1);
    // Damage that does not come from a blast leaves the centre at its default.
    EXPECT_EQ(hosts[0].hit.centre, (BlastVector{}));
}

TEST(ActorWorldBlastObjects, ActorRecordsAndMissingServices) {
    Level level;
    BlastObjectsSetup setup = level.setup();
    // Maps an ID to an actor index, so 101 gives 1. It also answers 103 with 3, one past the last
    // of the three actors, to reach the range check.
    setup.actor_record = [](std::uint32_t id) -> std::optional<std::uint64_t> {
        if (id >= 100 && id < 104) return id - 100;
        return std::nullopt;
    };
    ActorWorldBlastObjects objects(level.actors.world, std::move(setup));
    EXPECT_EQ(objects.object_by_id(101), 0x100001u);
    EXPECT_EQ(error_of([&] { objects.object_by_id(103); }),
              "Blast world: the actor record lookup returned an index outside the world");
    level.actors.world.remove(1);
    level.actors.world.delete_actor(1);
    // The record lookup still answers 1, but the actor is gone, so the result is empty and not an
    // error. The registry drops from five entries to four.
    EXPECT_EQ(objects.object_by_id(101), std::nullopt);
    EXPECT_EQ(objects.registry().size(), 4u);

    EXPECT_EQ(error_of([&] { objects.append_object_id(103); }),
              "Blast world: append one object ID right after the world appends its actor");
    // A deleted actor keeps its index, so the new NPC becomes number 3 with handle 0x100003. Its
    // ID may be appended only now: the same call failed above while the world had no actor for it.
    level.actors.add_npc();
    objects.append_object_id(103);
    EXPECT_TRUE(objects.is_live({0x100003, 103}));
    // The right handle is not enough; the ID has to match as well.
    EXPECT_FALSE(objects.is_live({0x100003, 104}));

    // setup() lists three IDs, but the world now counts four actors, the deleted one included.
    BlastObjectsSetup short_ids = level.setup();
    EXPECT_EQ(error_of([&] { ActorWorldBlastObjects(level.actors.world, std::move(short_ids)); }),
              "Blast world: one object ID per actor");

    BlastObjectsSetup partial = level.setup();
    partial.object_ids.push_back(103);
    partial.hosts.position = nullptr;
    partial.hosts.set_health = nullptr;
    // The constructor accepts this incomplete setup; each gap is reported by the call that first
    // needs the service.
    partial.registered.push_back({{}, false, "a crate"});
    ActorWorldBlastObjects broken(level.actors.world, std::move(partial));
    EXPECT_EQ(error_of([&] { broken.registry(); }),
              "Blast world: the object registry 00571748 holds a crate, whose health +40 and "
              "damage class are not hosted");
    BlastHit hit;
    hit.victim = kHostA;
    EXPECT_EQ(error_of([&] { broken.apply_hit(hit); }),
              "Blast world: host objects without the +40 setter");
    EXPECT_EQ(error_of([&] { broken.host_object_damage(kHostA, 1, 0, 0, 1.0f, 0); }),
              "Blast world: host objects without their +40 services");
}

}  // namespace actor_world_blast_objects_test
