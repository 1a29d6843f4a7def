/*
 * Tests the throws by themselves, with recorders in place of the combat world, the adapter and the
 * game's callbacks. Two fixtures supply the session and the configuration: Level launches straight
 * into the throw world and follows items into blasts and gas, while Hands goes through
 * inventories, throw starts and clip triggers. A throw passes from its start to a trigger state,
 * from there to a launch when the clip is far enough, and then to an item that update moves on.
 * What happened is collected in a frame, and taking the frame empties it.
 */
#include "combat_throws.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_fixtures.h"
#include "error_text.h"
#include "port_cheats.h"
#include "recording_combat_actors.h"
#include "weapon_inventory.h"
#include "weapon_records_fixture.h"

namespace combat_throws_test {

using namespace tovik;
using tovik::test::error_of;

// Stands in for the level's combat world: the throws only hand its address on.
struct NoCombatWorld {};

// Area rules whose areas report one kind-6 output (statistic 4) per step and
// end after one step.
ThrowAreaRoutines gas_areas() {
    ThrowAreaRoutines r;
    // Copies the call's facts into the area and ignores the weapon record, so the tests depend on
    // what the throws pass in and not on real area rules.
    r.start = [](std::uint64_t id, const ObjectWeakHandle& source, const CombatPoint& centre,
                 const WeaponRecord&, std::int32_t weapon, bool full, AreaWorld&,
                 std::vector<AreaEvent>&) {
        ThrownArea a;
        a.id = id;
        a.centre = centre;
        a.weapon_id = static_cast<std::uint32_t>(weapon);
        a.source = source;
        a.full_size = full;
        return a;
    };
    r.step = [](ThrownArea& a, float, const WeaponRecord&, AreaWorld& world,
                std::vector<AreaEvent>& events) {
        // The first number is the output's kind and the fourth the statistic it counts. The effect
        // queued next goes through the AreaWorld, which lets a test see that a stepping area
        // reaches the actors' effect queue.
        events.push_back({6, 0, 0, 4, 0, 0.0f, {}, {}});
        world.queue_effect(0x100001, a.source.handle, 2, 5, 1.0f);
        a.ended = true;
    };
    // Ending an area from outside reports kind 9, where a step reports kind 6, so a test can tell
    // which of the two routines closed it.
    r.end = [](ThrownArea& a, std::vector<AreaEvent>& events) {
        events.push_back({9, 0, 0, 0, 0, 0.0f, {}, {}});
        a.ended = true;
        return true;
    };
    return r;
}

// The session and the configuration hold pointers to these members and callbacks that capture
// this. A Level must therefore stay where it is and outlive the throws made from it.
struct Level {
    ActorWorld world = test::empty_world();
    test::RecordingCombatActors adapter;
    NoCombatWorld combat_world_storage;
    test::WeaponRecords records{2};
    // The second entry is a registered object that is no actor. The tests use 0x5000 to reach the
    // refusals for objects outside the actor world.
    std::vector<AreaObjectEntry> registrations{{0x100000, 70}, {0x5000, 9}};
    AgentStatistics statistics;
    std::vector<BlastRequest> explosions;
    std::vector<std::pair<std::uint64_t, ActorEffectRecord>> effects;

    Level() {
        world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
        world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
        // 1: a timed grenade that leaves gas.
        records.u8(1, weapon_field::kHoldClass, 1).u8(1, weapon_field::kDamageType, 5);
        records.f32(1, 192, 0.05f).i32(1, weapon_field::kPower, 20).i32(1, 216, -1);
    }

    CombatThrowSession session() {
        CombatThrowSession s;
        s.world = &world;
        s.adapter = &adapter;
        // The construction check needs an address that is not null, and this gives one. A routine
        // that really reads the combat world needs a real one instead.
        s.combat_world = reinterpret_cast<CombatWorld*>(&combat_world_storage);
        s.database = &records.database;
        s.registrations = &registrations;
        s.object_ids = {70, 71};
        // No id finds an object here, so launches in this fixture name their owner by handle and
        // do not aim at a target id.
        s.lookup = [](std::int32_t) { return std::uint64_t{0}; };
        s.statistics = &statistics;
        s.combat.queue_actor_effect = [this](std::uint64_t a, const ActorEffectRecord& r) {
            effects.push_back({a, r});
        };
        // The word carries the actor's index, 0x40 for actor 0 and 0x41 for actor 1, so a record
        // shows whose facts were asked for.
        s.combat.combat_facts = [](std::uint64_t a) {
            return ActorCombatFacts{static_cast<std::uint16_t>(0x40 + a), 1};
        };
        s.combat.bullet_hit_scan = [](BulletHitRequest&, std::vector<BulletEvent>&,
                                      std::vector<CombatEvent>&) {};
        return s;
    }

    CombatThrowConfig config() {
        CombatThrowConfig c;
        c.motion_registry.resize(2);
        c.projectile_tuning = ThrownProjectileTuning{0.5f, 0.2f};
        c.gravity = CombatPoint{0, 0, -20.0f, 0};
        c.none_word = 0xFFFFFFFFu;
        c.explosion = [this](const BlastRequest& r) { explosions.push_back(r); };
        // Items and areas draw from one row of identities: the first one made gets 0x500 and the
        // next 0x501. The tests work out the expected keys from this start.
        c.first_identity = 0x500;
        c.first_launch_number = 1;
        c.area_rules = gas_areas();
        return c;
    }

    std::unique_ptr<CombatThrows> make() {
        return std::make_unique<CombatThrows>(session(), config());
    }
};

// Unrotated axes with the origin 1.5 up, so a launched item's start position can be read straight
// from the last row.
CombatMatrix hand() {
    return {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0},
            CombatPoint{0, 0, 1.5f, 1}};
}

// Several rows break two things at once. The message that comes back then shows which check runs
// first, which a single broken part could not show.
TEST(CombatThrows, ConstructionChecksInOrder) {
    const char* const required =
        "Combat throws: the session's world, adapter, combat world, database, registrations and "
        "lookup are required";
    const char* const counts =
        "Combat throws: one object ID and one motion registry entry per actor";
    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing; they change the
        // session and configuration handed to them.
        void (*spoil)(CombatThrowSession&, CombatThrowConfig&);
        const char* message;
    };
    const Case cases[] = {
        {[](CombatThrowSession& s, CombatThrowConfig&) { s.lookup = nullptr; }, required},
        {[](CombatThrowSession& s, CombatThrowConfig&) { s.registrations = nullptr; }, required},
        {[](CombatThrowSession& s, CombatThrowConfig&) { s.combat_world = nullptr; }, required},
        // Counts come before tuning, gravity and the none word.
        {[](CombatThrowSession&, CombatThrowConfig& c) {
             c.motion_registry.pop_back();
             c.projectile_tuning.reset();
         },
         counts},
        {[](CombatThrowSession& s, CombatThrowConfig&) { s.object_ids.push_back(3); }, counts},
        {[](CombatThrowSession&, CombatThrowConfig& c) {
             c.projectile_tuning.reset();
             c.gravity.reset();
         },
         "Combat throws: *004f7fe0 / *004f7fe8 (ThrownProjectileTuning) are not supplied"},
        {[](CombatThrowSession&, CombatThrowConfig& c) {
             c.gravity.reset();
             c.none_word.reset();
         },
         "Combat throws: the gravity vector 004f5430 is not supplied"},
        {[](CombatThrowSession&, CombatThrowConfig& c) { c.none_word.reset(); },
         "Combat throws: the none word *004bdd00 is not supplied"},
        {[](CombatThrowSession&, CombatThrowConfig& c) { c.first_identity = 0; },
         "Throw world: the first object identity must not be the null object"},
    };
    for (const Case& c : cases) {
        Level level;
        // Both are moved into the constructor, so every row needs a fresh pair.
        CombatThrowSession s = level.session();
        CombatThrowConfig cfg = level.config();
        c.spoil(s, cfg);
        EXPECT_EQ(error_of([&] { CombatThrows t(std::move(s), std::move(cfg)); }), c.message);
    }
}

TEST(CombatThrows, AreaWorldObjectsLivenessAndEffectQueue) {
    Level level;
    auto throws = level.make();
    AreaWorld& area = throws->area_world();
    EXPECT_EQ(area.objects(), level.registrations);
    // A handle is alive only when its object ID matches as well. Actor 1 carries 71, so the same
    // handle with 70 is stale and answers false.
    EXPECT_TRUE(area.handle_alive({0x100001, 71}));
    EXPECT_FALSE(area.handle_alive({0x100001, 70}));
    EXPECT_FALSE(area.handle_alive({0x5000, 9}));  // no actor: false, no error
    area.queue_effect(0x100001, 0x100000, 2, 5, 1.5f);
    area.queue_effect(0x100000, 0xE00001, 3, 4, 0.5f);
    ASSERT_EQ(level.effects.size(), 2u);
    EXPECT_EQ(level.effects[0].first, 1u);
    // An actor as the source adds its combat facts and its position at the time of queueing. The
    // object 0xE00001 is no actor, so its record keeps empty facts and no position.
    EXPECT_EQ(level.effects[0].second, (ActorEffectRecord{0x100000, ActorCombatFacts{0x40, 1}, 2, 5,
                                                          1.5f, level.world.actor(0).position()}));
    EXPECT_EQ(level.effects[1].second, (ActorEffectRecord{0xE00001, {}, 3, 4, 0.5f, {}}));
    EXPECT_EQ(throws->take_frame().queued_effects,
              (std::vector<QueuedEffect>{{1, 0x100000, 2, 5, 1.5f}, {0, 0xE00001, 3, 4, 0.5f}}));
    // The first call moved the effects out; a second one must not deliver them again.
    EXPECT_TRUE(throws->take_frame().queued_effects.empty());
    // The message prints the handle in decimal: 0x5000 is 20480. An effect for something that is
    // no actor is an error, unlike the liveness question above, which answers false.
    EXPECT_EQ(error_of([&] { area.queue_effect(0x5000, 0, 1, 1, 1.0f); }),
              "Combat throws: object 20480 is not an actor of the world (its class is not hosted)");
    EXPECT_EQ(error_of([&] { area.blind(0x5000, 1.0f); }),
              "Combat throws: object 20480 is not an actor of the world (its class is not hosted)");
}

TEST(CombatThrows, GasOutputsCountAndNeedStatistics) {
    for (const bool with_statistics : {true, false}) {
        SCOPED_TRACE(with_statistics);
        Level level;
        CombatThrowSession s = level.session();
        if (!with_statistics) s.statistics = nullptr;
        CombatThrows throws(std::move(s), level.config());
        // Launches past the inventory and the hand's animation, so this test covers the item's
        // life alone. The returned key is the item's identity.
        const std::uint64_t key =
            throws.throw_world().launch_item({0x100000, 70}, hand(), 1, {10, 0, 0, 1}, 0.3f);
        // The launch number counts separately from the identity: this item is number 1 with key
        // 0x500, and either leads to the other.
        EXPECT_EQ(throws.thrown_item_key(1), key);
        const auto view = throws.thrown_item(key);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->owner, 0x100000u);
        EXPECT_EQ(view->damage_type, 5);
        EXPECT_EQ(view->position, (std::array<float, 4>{0, 0, 1.5f, 1}));
        // An NPC the item hits knows it by its key and launch number, not
        // where it is; a key wider than 32 bits names no item.
        const auto aware = throws.awareness_view(key);
        ASSERT_TRUE(aware);
        EXPECT_EQ(aware->handle, key);
        EXPECT_EQ(aware->object_id, 1);
        EXPECT_EQ(aware->position, (std::array<float, 4>{0, 0, 0, 1}));
        // Adding 1 << 32 leaves the low 32 bits as they were, so a lookup that cut the key down
        // would find the item by mistake.
        EXPECT_FALSE(throws.awareness_view(key + (std::uint64_t{1} << 32)));
        throws.update(0.1f);  // the fuse runs out and the gas starts
        // Once the item has ended, lookups by key, by awareness and by launch number must all come
        // back empty; none may keep an old entry.
        EXPECT_FALSE(throws.thrown_item(key));
        EXPECT_FALSE(throws.awareness_view(key));
        EXPECT_FALSE(throws.thrown_item_key(1));
        if (with_statistics) {
            // The first update only starts the gas. This second one steps it, and that step gives
            // the kind-6 output which raises statistic 4 to 1.
            throws.update(0.1f);
            EXPECT_EQ(level.statistics.value(4), 1u);
            const CombatThrowFrame frame = throws.take_frame();
            EXPECT_EQ(frame.throw_world.ended_items, (std::vector<std::uint64_t>{key}));
            // The area takes the identity after its item, so 0x500 leaves an area 0x501. It starts
            // and ends within the frame and is listed under both.
            EXPECT_EQ(frame.throw_world.new_areas, (std::vector<std::uint64_t>{key + 1}));
            EXPECT_EQ(frame.throw_world.ended_areas, (std::vector<std::uint64_t>{key + 1}));
            EXPECT_EQ(frame.queued_effects.size(), 1u);
        } else {
            // Missing statistics are no fault at construction or at launch; the error comes when
            // an output first needs them.
            EXPECT_EQ(error_of([&] { throws.update(0.1f); }),
                      "Combat throws: the gas statistic 00333f10 has no agent statistics "
                      "(CombatThrowSession::statistics)");
            // The throw world stepped before the statistic stopped the update.
            EXPECT_TRUE(throws.throw_world().areas().empty());
        }
    }
}

TEST(CombatThrows, BlastsOfThrownItemsAndBullets) {
    Level level;
    // Damage type 2 turns weapon 1 from a gas grenade into one that explodes when its fuse runs
    // out, so the update below asks for a blast and not an area.
    level.records.u8(1, weapon_field::kDamageType, 2);
    // The table answers -1 for an unknown effect, and the blast must still be requested.
    level.adapter.on_effect_id = [](std::int32_t) { return -1; };
    auto throws = level.make();
    throws->throw_world().launch_item({0x100001, 71}, hand(), 1, {10, 0, 0, 1}, 0.3f);
    throws->update(0.1f);
    // The blast effect's id comes from the adapter's effect table.
    EXPECT_EQ(level.adapter.calls_of("effect_id"), (std::vector<std::string>{"effect_id(37)"}));
    ASSERT_EQ(level.explosions.size(), 1u);
    const BlastRequest& thrown = level.explosions[0];
    ASSERT_TRUE(thrown.source);
    EXPECT_EQ(thrown.source->who, (ObjectWeakHandle{0x100001, 71}));
    // The source's position is the thrower's own, not the item's, which has flown on from the
    // hand.
    EXPECT_EQ(thrown.source->position, level.world.actor(1).position());
    EXPECT_TRUE(thrown.local_only);

    // The values all differ so that a swapped field shows up. The request takes its strength from
    // value, 2, and its radii from 4 and 8; the damage of 40 does not become the strength.
    BulletBlastCall call;
    call.shooter = 0x100000;
    call.shooter_id = 70;
    call.damage = 40;
    call.flag = 0;
    call.centre = {1, 2, 3, 1};
    call.byte_a = 1;
    call.value = 2.0f;
    call.radius = 4.0f;
    call.outer_radius = 8.0f;
    throws->bullet_blast(call, nullptr);
    const BlastRequest& bullet = level.explosions.at(1);
    EXPECT_EQ(bullet.source->who, (ObjectWeakHandle{0x100000, 70}));
    EXPECT_FALSE(bullet.explosion_kind);
    EXPECT_TRUE(bullet.skip_humans);
    EXPECT_FALSE(bullet.local_only);
    EXPECT_EQ((std::array{bullet.strength, bullet.inner_radius, bullet.outer_radius}),
              (std::array{2.0f, 4.0f, 8.0f}));
    BulletObjectShooter tank;
    const CombatPoint tank_at{9, 9, 9, 1};
    // The shooter's position is the first four floats of its data block. With this block the
    // throws can name a source that the actor world does not know.
    std::memcpy(tank.data.data(), tank_at.data(), sizeof tank_at);
    tank.value = 1;
    call.shooter = 0x5000;
    throws->bullet_blast(call, &tank);
    EXPECT_EQ(level.explosions.at(2).source, (BlastSource{{0x5000, 70}, true, tank_at}));
    // A null shooter gives a blast without a source and is no error. A handle that is not null but
    // names no actor needs the shooter data, as the last call shows.
    call.shooter = 0;
    throws->bullet_blast(call, nullptr);
    EXPECT_FALSE(level.explosions.at(3).source);
    call.shooter = 0x5000;
    EXPECT_EQ(error_of([&] { throws->bullet_blast(call, nullptr); }),
              "Combat throws: object 20480 is not an actor of the world (its class is not hosted)");

    // The call still names 0x5000 without shooter data, so this also fixes the order: a missing
    // explosion callback is reported before the shooter is looked up.
    Level bare;
    CombatThrowConfig c = bare.config();
    c.explosion = nullptr;
    CombatThrows without(bare.session(), std::move(c));
    EXPECT_EQ(error_of([&] { without.bullet_blast(call, nullptr); }),
              "Combat throws: the explosion 0021a200 of a bullet is not hosted");
}

TEST(CombatThrows, AppendActorGrowsTablesOnlyAfterTheWorld) {
    Level level;
    auto throws = level.make();
    EXPECT_EQ(throws->fire_state(1), FireState{});
    EXPECT_EQ(throws->actor_entry(1), (ActorFlashTimers{}));
    EXPECT_THROW(throws->actor_entry(2), std::out_of_range);
    // The world still has the two actors the tables were built for, so there is nothing to append.
    // Growing the tables first would leave an entry with no actor behind it.
    EXPECT_EQ(error_of([&] { throws->append_actor(72, std::nullopt); }),
              "Combat throws: append one actor right after the world appends it");
    level.world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    throws->append_actor(72, std::nullopt);
    EXPECT_EQ(throws->fire_state(2), FireState{});
    // The new actor has index 2 and so handle 0x100002, and it is alive under the id passed to
    // append_actor.
    EXPECT_TRUE(throws->area_world().handle_alive({0x100002, 72}));
    // One growth of the world pays for one append. Now both sides count three actors, and a repeat
    // is refused in the same way.
    EXPECT_EQ(error_of([&] { throws->append_actor(72, std::nullopt); }),
              "Combat throws: append one actor right after the world appends it");
}

TEST(CombatThrows, BulletAreasAndLevelResetFinish) {
    Level level;
    auto throws = level.make();
    // The fields are the shooter's handle and id, the centre, the weapon and a last flag. The area
    // must exist right after the call, before any update.
    BulletAreaCall call{0x100000, 70, {3, 3, 0, 1}, 1, 0};
    throws->bullet_area(call);
    ASSERT_EQ(throws->throw_world().areas().size(), 1u);
    EXPECT_EQ(throws->throw_world().areas()[0].centre, (CombatPoint{3, 3, 0, 1}));
    // Ends the area without stepping it. That is why the one output below is of kind 9, and why
    // the area still appears under both new and ended.
    throws->finish_areas();
    const CombatThrowFrame frame = throws->take_frame();
    EXPECT_EQ(frame.throw_world.new_areas, (std::vector<std::uint64_t>{0x500}));
    EXPECT_EQ(frame.throw_world.ended_areas, (std::vector<std::uint64_t>{0x500}));
    ASSERT_EQ(frame.throw_world.area_outputs.size(), 1u);
    EXPECT_EQ(frame.throw_world.area_outputs[0].output.kind, 9u);
    // With no area left, 0 means that nothing blocks the view.
    EXPECT_EQ(throws->smoke_blocker({}, {}), 0u);
}

TEST(CombatThrows, WithoutAreaRulesOfItsOwnTheThrowsUseTheCombatWorlds) {
    Level level;
    // 1 becomes sight-blocking smoke of radius 3 lasting 30 s.
    level.records.f32(1, 200, 3.0f).f32(1, 208, 30.0f).i32(1, 220, 1);
    CombatThrowConfig config = level.config();
    // A default-made configuration supplies the rules that apply when a caller sets none, in place
    // of the gas recorder from the fixture.
    config.area_rules = CombatThrowConfig{}.area_rules;
    CombatThrows throws(level.session(), std::move(config));
    throws.bullet_area(BulletAreaCall{0x100000, 70, {20, 0, 0, 1}, 1, 1});
    ASSERT_EQ(throws.throw_world().areas().size(), 1u);
    // The smoke lies at (20, 0, 0) with radius 3. The first line of sight passes over its centre
    // at height 4 and is blocked by 0x500; the second runs 20 units to the side and is free.
    EXPECT_EQ(throws.smoke_blocker({20, -10, 4, 1}, {20, 10, 4, 1}), 0x500u);
    EXPECT_EQ(throws.smoke_blocker({0, -10, 4, 1}, {0, 10, 4, 1}), 0u);
}

// The recording animation with node matrices that answer its `nodes`.
struct HandAnimation : test::RecordingAnimation {
    // An index that `nodes` does not hold throws here, so a launch that reads some other node
    // fails loudly instead of starting from a wrong place.
    Matrix16 node_matrix(std::int32_t index) const override { return nodes.at(index); }
};

// A level whose first actor is a player with a hand (node 20) at (0, 0, 1.5)
// and whose second is an AI actor asking for fire notices.
struct Hands {
    // The world gets pointers to the animations and the controller. Members are destroyed in
    // reverse order, so these stand before the world and outlive it.
    HandAnimation player_animation, npc_animation;
    test::RecordingController controller;
    ActorWorld world = test::empty_world();
    test::RecordingCombatActors adapter;
    NoCombatWorld combat_world_storage;
    test::WeaponRecords records{16};
    std::vector<AreaObjectEntry> registrations;
    std::array<WeaponInventory, 2> inventories;
    AgentStatistics statistics;
    std::vector<std::string> notices;
    ThrowStartResult start_answer;
    std::vector<std::string> starts;
    std::array<ItemTriggerState, 2> triggers;
    // The transparent comparison lets the clip callback search with a string_view without building
    // a string.
    std::map<std::string, float, std::less<>> phases;  // clips not listed are not playing
    std::vector<std::string> views;
    // make copies this into the configuration, so a test that wants another value must set it
    // first.
    std::uint32_t none_word = 0xFFFFFFFFu;

    Hands() {
        // Elements 12 to 14 hold the translation: the player's hand is at (0, 0, 1.5) and the AI
        // actor's at (3, 4, 1.5). Different places show whose hand a launch used.
        player_animation.nodes[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1.5f, 1};
        npc_animation.nodes[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 1.5f, 1};
        world.add_player(test::npc_config(), &player_animation, ActorAnimationTuning{}, {}, true);
        world.add_ai_actor(test::npc_config(), &npc_animation, {}, {&controller}, true, {});
        // Weapon 1 a grenade, 2 a star, 3 a gun; 4.. grenades of damage type id - 4.
        records.u8(1, weapon_field::kHoldClass, 1).i32(1, weapon_field::kPower, 20);
        records.u8(2, weapon_field::kHoldClass, 7).i32(2, weapon_field::kPower, 20);
        records.u8(3, weapon_field::kHoldClass, 2).i32(3, weapon_field::kPower, 20);
        // Ids 4 to 15 give damage types 0 to 11, so weapon 5 has type 1 and weapon 14 has type 10.
        for (int id = 4; id < 16; ++id)
            records.u8(id, weapon_field::kHoldClass, 1)
                .u8(id, weapon_field::kDamageType, static_cast<std::uint8_t>(id - 4))
                .i32(id, weapon_field::kPower, 20);
        // Both actors hold the grenade in slot 0 and the star in slot 1, with five rounds in
        // reserve each. The grenade is active, so a star test has to change active_slot.
        for (auto& inventory : inventories) {
            inventory.slots[0] = {0, 1, 1, 5};
            inventory.slots[1] = {0, 2, 1, 5};
            inventory.active_slot = 0;
        }
    }

    // Each flag leaves out one optional part of the session. The throws must still be built, and
    // the error has to wait until a launch needs that part.
    std::unique_ptr<CombatThrows> make(bool with_statistics = true, bool with_notice = true) {
        CombatThrowSession s;
        s.world = &world;
        s.adapter = &adapter;
        s.combat_world = reinterpret_cast<CombatWorld*>(&combat_world_storage);
        s.database = &records.database;
        s.registrations = &registrations;
        s.object_ids = {70, 71};
        // Id 70 is the first actor and everything else gives 0, the null object. Actor 1's own id
        // 71 is deliberately not found here.
        s.lookup = [](std::int32_t id) { return id == 70 ? std::uint64_t{0x100000} : 0; };
        if (with_notice)
            s.fire_notice = [this](std::uint64_t a, std::uint64_t target, bool flag) {
                notices.push_back(std::to_string(a) + " " + std::to_string(target) + " " +
                                  std::to_string(flag));
            };
        s.statistics = with_statistics ? &statistics : nullptr;
        // Handing out a reference lets a launch take its round from the test's own inventory, and
        // lets a test change slots after the throws are made.
        s.combat.inventory = [this](std::uint64_t a) -> WeaponInventory& {
            return inventories.at(a);
        };
        // Takes the place of the real start, so no clip begins and no trigger state changes; the
        // throws see nothing but start_answer, read at the time of the call.
        s.combat.throw_start_routine = [this](std::uint64_t a, std::int32_t hold,
                                              const ActorFireRequest& r, bool entry) {
            starts.push_back("routine " + std::to_string(a) + " " + std::to_string(hold) + " " +
                             std::to_string(r.target_id) + " " + std::to_string(entry));
            return start_answer;
        };
        s.combat.item_trigger_state = [this](std::uint64_t a) -> ItemTriggerState& {
            return triggers.at(a);
        };
        // The actor is ignored, so a listed clip plays for both actors. The trigger states decide
        // which of them reacts; -1 stands for a clip that is not playing.
        s.combat.clip_phase = [this](std::uint64_t, std::string_view clip) {
            const auto it = phases.find(clip);
            return it == phases.end() ? -1.0f : it->second;
        };
        s.combat.read_inventory_view = [this](std::uint64_t a) {
            views.push_back("read " + std::to_string(a));
        };
        s.combat.write_inventory_view = [this](std::uint64_t a) {
            views.push_back("write " + std::to_string(a));
        };
        s.combat.ir_value = [](std::uint64_t) { return std::uint8_t{9}; };
        CombatThrowConfig c;
        c.motion_registry.resize(2);
        c.projectile_tuning = ThrownProjectileTuning{0.5f, 0.2f};
        c.gravity = CombatPoint{0, 0, -20.0f, 0};
        c.none_word = none_word;
        c.first_identity = 0x700;
        // These notices go into the same list as the routine's calls, so comparing the list also
        // proves that the notice comes after the start.
        c.throw_start_class1 = [this](std::uint64_t a, std::uint32_t target, const CombatPoint&,
                                      float value) {
            starts.push_back("class1 " + std::to_string(a) + " " + std::to_string(target) + " " +
                             std::to_string(value));
        };
        c.throw_start_class7 = [this](std::uint64_t a, std::uint32_t target, const CombatPoint&) {
            starts.push_back("class7 " + std::to_string(a) + " " + std::to_string(target));
        };
        return std::make_unique<CombatThrows>(std::move(s), std::move(c));
    }
};

// With a target id the aim is an offset from that target, so zeros aim at its position. With the
// all-ones id there is no target and the aim is the point itself.
ActorAnimationReceiverState aimed_at(std::uint32_t target_id, CombatPoint offset) {
    ActorAnimationReceiverState state;
    state.projectile_id = target_id;
    state.projectile_aim = offset;
    return state;
}

TEST(CombatThrowsLaunch, RefusedHeldSlotsHoldClassesAndDamageTypes) {
    struct Case {
        std::int32_t weapon;
        std::uint8_t slot;
        const char* message;
    };
    const Case cases[] = {
        {1, 8, "Combat throws: 00141e20 without a held slot"},
        {3, 0, "Combat throws: a launch of hold class 2 is not hosted"},
        {5, 0, "Combat throws: a thrown item of damage type 1 is not hosted"},
        {14, 0, "Combat throws: a thrown item of damage type 10 is not hosted"},
        {15, 0, "Combat throws: a thrown item of damage type 11 is not hosted"},
    };
    for (const Case& c : cases) {
        Hands level;
        level.records.u8(13, weapon_field::kDamageType, 14);
        auto throws = level.make();
        // Weapon and slot are changed after the throws exist; the launch reads them through the
        // inventory reference. Slot 8 is no held slot and is refused before the weapon matters.
        level.inventories[0].slots[0].weapon_id = c.weapon;
        level.inventories[0].active_slot = c.slot;
        EXPECT_EQ(error_of([&] {
                      throws->launch(0, 0.3f, aimed_at(0xFFFFFFFF, {0, 10, 0, 1}));
                  }),
                  c.message);
        // A refusal must come before the item is made, or an item that nobody can handle would
        // stay in flight.
        EXPECT_TRUE(throws->throw_world().items().empty());
    }
    // Types 12 and 14 are refused as well; 13 and 9 fly.
    for (const auto& [type, flies] : {std::pair{12, false}, {14, false}, {13, true}, {9, true}}) {
        Hands level;
        level.records.u8(4, weapon_field::kDamageType, static_cast<std::uint8_t>(type));
        auto throws = level.make();
        level.inventories[0].slots[0].weapon_id = 4;
        const std::string error = error_of([&] {
            throws->launch(0, 0.3f, aimed_at(0xFFFFFFFF, {0, 10, 0, 1}));
        });
        EXPECT_EQ(error.empty(), flies) << type << error;
    }
}

TEST(CombatThrowsLaunch, PlayerStarCountsStatistics) {
    // The aim's fourth component decides about the second counter: statistic 9 rises for each
    // star, statistic 11 only when that component is 1.
    for (const float w : {1.0f, 0.0f}) {
        SCOPED_TRACE(w);
        Hands level;
        auto throws = level.make();
        level.world.actor(0).status_record().controlled = 1;
        level.inventories[0].active_slot = 1;
        throws->launch(0, 0.04f, aimed_at(0xFFFFFFFF, {0, 10, 0, w}));
        EXPECT_EQ(level.statistics.value(9), 1u);
        EXPECT_EQ(level.statistics.value(11), w == 1.0f ? 1u : 0u);
        EXPECT_EQ(level.inventories[0].slots[1].reserve, 4);
        CombatThrowFrame frame = throws->take_frame();
        ASSERT_EQ(frame.launches.size(), 1u);
        EXPECT_EQ(frame.launches[0].actor, 0u);
        // The owner joins the actor's handle with the id from the session's object_ids, so it can
        // later be tested for being alive.
        EXPECT_EQ(frame.launches[0].launch.flight.owner, (ObjectWeakHandle{0x100000, 70}));
        EXPECT_EQ(frame.launches[0].launch.flight.position, (CombatPoint{0, 0, 1.5f, 1}));
        EXPECT_EQ(throws->thrown_item_key(0), 0x700u);
    }
    // Without statistics the star is in flight and its round spent, but the
    // launch is not listed.
    Hands level;
    auto throws = level.make(false);
    level.world.actor(0).status_record().controlled = 1;
    level.inventories[0].active_slot = 1;
    EXPECT_EQ(error_of([&] {
                  throws->launch(0, 0.04f, aimed_at(0xFFFFFFFF, {0, 10, 0, 1}));
              }),
              "Combat throws: the star statistics 0013fe80 have no agent statistics "
              "(CombatThrowSession::statistics)");
    // The statistics come after the item is made and the round is taken, and the error undoes
    // neither. A caller that catches it must not launch again for the same throw.
    EXPECT_EQ(throws->throw_world().items().size(), 1u);
    EXPECT_EQ(level.inventories[0].slots[1].reserve, 4);
    EXPECT_TRUE(throws->take_frame().launches.empty());
}

TEST(CombatThrowsLaunch, AiThrowerAimsAtItsTargetAndGivesTheFireNotice) {
    Hands level;
    auto throws = level.make();
    // Id 70 goes through the lookup to actor 0. The notice then names that actor by its handle in
    // decimal, 1048576 being 0x100000.
    throws->launch(1, 0.3f, aimed_at(70, {0, 0, 0, 0}));
    EXPECT_EQ(level.notices, (std::vector<std::string>{"1 1048576 0"}));
    CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.launches.size(), 1u);
    EXPECT_EQ(frame.launches[0].launch.target, level.world.actor(0).position());
    EXPECT_EQ(frame.launches[0].launch.flight.position, (CombatPoint{3, 4, 1.5f, 1}));
    EXPECT_EQ(level.statistics.value(9), 0u);

    Hands silent;
    auto without = silent.make(true, false);
    // The callback is needed once an AI actor throws; player launches in this fixture work without
    // it.
    EXPECT_EQ(error_of([&] {
                  without->launch(1, 0.3f, aimed_at(70, {0, 0, 0, 0}));
              }),
              "Combat throws: the fire notice +cc of an AI thrower is not hosted");
}

TEST(CombatThrowsStart, StartNoticesByClassAnswerAndControl) {
    struct Case {
        bool grenade;
        ThrowStartResult answer;
        std::uint8_t controlled;
        std::vector<std::string> starts;
    };
    // A grenade's notice depends on the word's high byte and a star's on the answer's byte, and
    // both need the actor to be controlled. So {0x0001, 1} sends nothing for a grenade, while {0,
    // 1} sends one for a star. The routine's line reads actor, hold class, target id and entry
    // flag.
    const Case cases[] = {
        {true, {0x0100, 0}, 1, {"routine 0 1 5 1", "class1 0 5 0.750000"}},
        {true, {0x0001, 1}, 1, {"routine 0 1 5 1"}},
        {true, {0x0100, 0}, 0, {"routine 0 1 5 1"}},
        {false, {0, 1}, 1, {"routine 0 7 5 1", "class7 0 5"}},
        {false, {0x0100, 0}, 1, {"routine 0 7 5 1"}},
    };
    for (const Case& c : cases) {
        Hands level;
        level.start_answer = c.answer;
        auto throws = level.make();
        level.world.actor(0).status_record().controlled = c.controlled;
        const ThrowStartResult result = c.grenade
                                            ? throws->start_grenade_throw(0, 5, {1, 2, 3, 1}, 0.75f)
                                            : throws->start_star_throw(0, 5, {1, 2, 3, 1});
        EXPECT_EQ(result, c.answer);
        EXPECT_EQ(level.starts, c.starts);
        EXPECT_EQ(throws->take_frame().throw_starts,
                  (std::vector<ActorThrowStart>{{0, c.answer.word, c.answer.byte}}));
    }
}

// Another console's throw on its thrower's figure here: the start runs
// without its notices (nothing goes back to the network), and the item the
// started throw launches next is a replica that gives no statistics or fire
// notice; a start whose clip did not begin leaves the next launch the
// actor's own.
TEST(CombatThrowsReceive, AReceivedThrowStartsSilentlyAndItsItemIsAReplica) {
    struct Case {
        bool grenade;
        ThrowStartResult answer;
        std::uint64_t thrower;
        bool replica;
    };
    // The high byte of the word decides again: 0x0101 marks the next launch as a replica, 0x0001
    // does not. The answer's byte has no say, as the star rows with 1 in both groups show.
    const Case cases[] = {
        {true, {0x0101, 0}, 0, true},  {false, {0x0101, 1}, 0, true},  {true, {0x0101, 0}, 1, true},
        {true, {0x0001, 0}, 0, false}, {false, {0x0001, 1}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.grenade ? "grenade" : "star") + " by " +
                     std::to_string(c.thrower) + " answer " + std::to_string(c.answer.word));
        Hands level;
        level.start_answer = c.answer;
        auto throws = level.make();
        // With the flag set, a start of the actor's own would send its notice. That the list holds
        // the routine's line alone is therefore due to the receiving call.
        level.world.actor(0).status_record().controlled = 1;
        const std::uint64_t a = c.thrower;
        const ThrowStartResult result = c.grenade
                                            ? throws->receive_grenade(a, 5, {1, 2, 3, 1}, 0.75f)
                                            : throws->receive_star_throw(a, 5, {1, 2, 3, 1});
        EXPECT_EQ(result, c.answer);
        const std::string hold = c.grenade ? "1" : "7";
        EXPECT_EQ(level.starts,
                  (std::vector<std::string>{"routine " + std::to_string(a) + " " + hold + " 5 1"}));
        EXPECT_EQ(throws->take_frame().throw_starts,
                  (std::vector<ActorThrowStart>{{a, c.answer.word, c.answer.byte}}));

        level.inventories[a].active_slot = c.grenade ? 0 : 1;
        // The player throws at a free point, while the AI actor needs a target for its fire notice
        // to name.
        const auto aim = a == 0 ? aimed_at(0xFFFFFFFF, {0, 10, 0, 1}) : aimed_at(70, {0, 0, 0, 0});
        throws->launch(a, c.grenade ? 0.3f : 0.04f, aim);
        ASSERT_EQ(throws->throw_world().items().size(), 1u);
        EXPECT_EQ(throws->throw_world().items()[0].replica, c.replica ? 1 : 0);
        // A replica counts no star and tells its thrower's AI nothing.
        const bool own_notes = !c.replica;
        EXPECT_EQ(level.statistics.value(9), own_notes && !c.grenade && a == 0 ? 1u : 0u);
        // A notice is expected in one case: the AI actor throws an item of its own. In all other
        // rows the list must stay empty.
        EXPECT_EQ(level.notices.empty(), !(own_notes && a == 1));
        EXPECT_EQ(throws->take_frame().launches.size(), 1u);
        // The throw after it is the actor's own again.
        throws->launch(a, c.grenade ? 0.3f : 0.04f, aim);
        ASSERT_EQ(throws->throw_world().items().size(), 2u);
        EXPECT_EQ(throws->throw_world().items()[1].replica, 0);
    }
}

// A figure the level appends later (another console's human) replays a
// received throw as the first actors do.
TEST(CombatThrowsReceive, AnAppendedActorReplaysAReceivedThrow) {
    Hands level;
    level.start_answer = {0x0101, 0};
    auto throws = level.make();
    // The world grows first and the throws' tables after it. The fixture has inventories for two
    // actors, so the test stops at the start and launches nothing for actor 2.
    level.world.add_player(test::npc_config(), &level.npc_animation, ActorAnimationTuning{}, {},
                           true);
    throws->append_actor(72, std::nullopt);
    EXPECT_EQ(throws->receive_grenade(2, 5, {1, 2, 3, 1}, 0.5f), level.start_answer);
    EXPECT_EQ(level.starts, (std::vector<std::string>{"routine 2 1 5 1"}));
}

TEST(CombatThrowsStart, RefusedClassesAndTargetsWithoutNoneWord) {
    Hands level;
    auto throws = level.make();
    EXPECT_EQ(error_of([&] { throws->throw_start(0, 2, ActorFireRequest{}, 1); }),
              "Combat throws: the throw start of hold class 2 is not hosted");
    // A default request has no target and carries -1, which equals the fixture's all-ones none
    // word, so it is accepted.
    EXPECT_NO_THROW(throws->throw_start(0, 1, ActorFireRequest{}, 0));
    Hands other;
    // With 0 as the none word, the -1 of a request without a target would read as a real id. The
    // throws refuse it, and do so before the start routine runs.
    other.none_word = 0;
    auto strict = other.make();
    EXPECT_EQ(error_of([&] { strict->throw_start(0, 1, ActorFireRequest{}, 1); }),
              "Combat throws: a request without a target carries -1, which is not the configured "
              "none word *004bdd00");
    EXPECT_TRUE(other.starts.empty());
}

TEST(CombatThrowsTriggers, ThrowClipsLaunchPastTheirReleasePoint) {
    struct Case {
        std::string clip;
        float phase;
        std::uint8_t slot;
        std::uint32_t flags;
        std::size_t star_sounds;
    };
    // A phase of 0.5 is not yet past the release point and 0.6 is. Flag 0x1 stands for the launch,
    // and a star adds 0x100 for its sound, which makes 0x101.
    const Case cases[] = {
        {"throw_grenade_forward_stand", 0.6f, 0, 0x1, 0},
        {"throw_grenade_forward_stand", 0.5f, 0, 0x0, 0},
        {"throw_chinese_star", 0.6f, 1, 0x101, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip + " " + std::to_string(c.phase));
        Hands level;
        auto throws = level.make();
        level.inventories[0].active_slot = c.slot;
        // State 1 is a started throw waiting for its release; the launch moves it to 2, so the
        // same clip does not throw twice. The aim comes from the status record set below.
        level.triggers[0].throw_state = 1;
        level.triggers[0].release_param = 0.3f;
        level.phases[c.clip] = c.phase;
        level.world.actor(0).status_record().projectile_id = 0xFFFFFFFF;
        level.world.actor(0).status_record().projectile_aim = {0, 10, 0, 1};
        EXPECT_EQ(throws->item_triggers(0), c.flags);
        CombatThrowFrame frame = throws->take_frame();
        EXPECT_EQ(frame.launches.size(), c.flags != 0 ? 1u : 0u);
        EXPECT_EQ(frame.star_sounds.size(), c.star_sounds);
        // Before the release point nothing may be reported, and the inventory view is not even
        // read.
        if (c.flags == 0) {
            EXPECT_TRUE(frame.item_trigger_events.empty());
            EXPECT_TRUE(level.views.empty());
            continue;
        }
        EXPECT_EQ(frame.item_trigger_events, (std::vector<ItemTriggerEvent>{{0, c.flags}}));
        // The view is read before the triggers work and written back after them, so their changes
        // do not stay in a copy.
        EXPECT_EQ(level.views, (std::vector<std::string>{"read 0", "write 0"}));
        EXPECT_EQ(level.triggers[0].throw_state, 2);
    }
}

TEST(CombatThrowsTriggers, AMeleeVictimGetsTheMeleeHit) {
    Hands level;
    auto throws = level.make();
    level.triggers[0].melee_state = 1;
    level.phases["knife_stabbing"] = 0.3f;
    level.triggers[0].thrown_item = 71;  // no object carries 71
    // The stab is past its point and sets bit 24 even without a victim. The lookup gives no object
    // for 71, so no hit is tried and the missing knife switch goes unnoticed.
    EXPECT_EQ(throws->item_triggers(0), 0x1000000u);
    // The first pass used up the stab, so it is armed again, now with a victim that the lookup
    // finds.
    level.triggers[0].melee_state = 1;
    level.triggers[0].thrown_item = 70;
    // The knife-damage switch is asked before anything is hit.
    EXPECT_EQ(error_of([&] { throws->item_triggers(0); }),
              "Combat throws: doKnifeDmg *00489da0 (CombatThrowConfig::knife_damage) is not "
              "supplied");
    // The goggles clip past its point switches the actor's IR: without
    // goggles in slot 6 only the vision sound at the actor.
    level.triggers[1].goggle_state = 1;
    level.phases["switch_on_ir"] = 0.5f;
    // The knife clip is still listed as playing, but actor 1 has no melee under way. Its answer
    // holds the goggle bit alone.
    EXPECT_EQ(throws->item_triggers(1), 0x10000u);
    const CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.ir_events.size(), 1u);
    EXPECT_EQ(frame.ir_events[0].actor, 1u);
    EXPECT_EQ(frame.ir_events[0].event.kind, 2u);
}

TEST(CombatThrowsLaunch, InfiniteAmmoKeepsThePlayersItemAndTheByte) {
    Hands level;
    auto throws = level.make();
    // The byte starts at 0, so the check after both launches shows whether the cheat left it
    // changed.
    level.inventories[0].unlimited_ammo = 0;
    set_port_cheat(PortCheat::InfiniteAmmo, true);
    throws->launch(0, 0.3f, aimed_at(0xFFFFFFFF, {0, 10, 0, 1}));
    // An AI thrower is not a player: the cheat does not apply.
    throws->launch(1, 0.3f, aimed_at(70, {0, 0, 0, 0}));
    set_port_cheat(PortCheat::InfiniteAmmo, false);
    // The player keeps all 5 rounds and the AI actor goes from 5 to 4, although both threw while
    // the cheat was on.
    EXPECT_EQ(level.inventories[0].slots[0].reserve, 5);
    EXPECT_EQ(level.inventories[0].unlimited_ammo, 0);
    EXPECT_EQ(level.inventories[1].slots[0].reserve, 4);
    const CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.launches.size(), 2u);
    // Kind 3 is the note of a spent round, so it must be missing exactly where the reserve did not
    // fall.
    const auto has_note_3 = [](const ThrowLaunch& launch) {
        for (const ThrowLaunchNote& note : launch.notes)
            if (note.kind == 3) return true;
        return false;
    };
    EXPECT_FALSE(has_note_3(frame.launches[0].launch));
    EXPECT_TRUE(has_note_3(frame.launches[1].launch));
    // Keeping the round must not cost the throw: the player's item flies like the other one.
    EXPECT_EQ(throws->throw_world().items().size(), 2u);
}

}  // namespace combat_throws_test
