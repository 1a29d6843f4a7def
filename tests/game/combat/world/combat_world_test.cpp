/*
 * Drives a CombatWorld through inventories, attached models, fire requests, bullets and shells,
 * and checks both its results and the exact text of its refusals. The Combat fixture stacks an
 * actor world of one player and two NPCs, the ActorWorldCombat over it and the CombatWorld on top.
 * A test that wants weapon models sets them before construct(), and calls arm() after it, since
 * arm() writes into an existing inventory. Operations append CombatEvents, tagged with an actor
 * index, to a list the caller passes in. Handles 0x100000 + index name actors; 0xB0000000 handles
 * stand for other objects.
 */
#include "combat_world.h"

#include <gtest/gtest.h>

#include "combat_world_fixture.h"
#include "error_text.h"
#include "gun_model.h"
#include "hit_scene.h"
#include "port_cheats.h"
#include "weapon_model_library.h"

namespace combat_world_test {

using tovik::ActorWorldCombat;
using tovik::ActorWorldCombatConfig;
using tovik::CombatEvent;
using tovik::CombatPoint;
using tovik::CombatWorld;
using tovik::WeaponDatabase;
using tovik::WeaponRecord;
using tovik::test::CombatActorsWorld;
using tovik::test::error_of;
namespace field = tovik::weapon_field;

constexpr std::int32_t kGun = 0;
constexpr std::int32_t kDefaultItem = tovik::test::kDefaultItem;

// The gun gets a clip of 5. A nonzero model gives the default item a model handle, which makes
// constructing a starting object depend on the weapon model library.
WeaponDatabase weapons(std::uint32_t model = 0) {
    return tovik::test::combat_weapons(5, model);
}

// The actor world, its combat actors and the combat world over them, with
// every actor holding a hit model whose hands are written.
struct Combat {
    // Declaration order matters: actors is built over w.world, and combat over database, actors
    // and the world's random state, so these must be alive first and destroyed last.
    CombatActorsWorld w;
    WeaponDatabase database;
    std::unique_ptr<ActorWorldCombat> actors;
    std::unique_ptr<CombatWorld> combat;

    // adjust sees the finished defaults just before the config is moved into the actors, so a test
    // can replace any one setting and keep the others.
    explicit Combat(std::uint32_t model = 0,
                    const std::function<void(ActorWorldCombatConfig&)>& adjust = {})
        : database(weapons(model)) {
        ActorWorldCombatConfig c = w.config();
        for (auto& m : c.models) m = tovik::test::hand_model();
        c.effect_table = [](std::int32_t n) { return n; };
        // The fire queue test relies on this unlock: with it an unarmed actor's fire request turns
        // into a melee attack.
        c.agent_unlock_0 = 1;
        // Gives non-actor objects an ID from the low byte of their handle, so 0xB0000012 yields
        // 0x12.
        c.static_object_generation = [](std::uint64_t handle) {
            return static_cast<std::int32_t>(handle & 0xFF);
        };
        // No bullet meets static geometry by default, so what a test sees comes from actors and
        // listed objects alone.
        c.bullet_static_collision =
            [](const CombatPoint&, const std::optional<tovik::BulletStaticHit>&, std::uint64_t) {
                return std::optional<tovik::BulletStaticHit>();
            };
        if (adjust) adjust(c);
        actors = std::make_unique<ActorWorldCombat>(w.world, std::move(c));
        combat = std::make_unique<CombatWorld>(database, *actors, w.world.random_state());
        // A shot refuses when tracer_create is empty, so the tracer services go in before any test
        // can fire.
        tovik::test::install_quiet_tracers(combat->effect_services);
    }
    // Bit i of flags decides whether actor i starts with its default object: 0b010 gives one to
    // actor 1 only. It is kept out of the constructor because the weapon model library has to be
    // set before the inventories exist.
    void construct(std::uint32_t flags = 0) {
        combat->construct_inventories({flags}, w.world.size());
    }
    // Slot 2 holds the gun, drawn.
    void arm(std::uint64_t actor, std::int32_t loaded, std::int32_t reserve) {
        tovik::WeaponInventory& inventory = combat->inventory(actor);
        // The fields are the slot's flag, weapon ID, loaded rounds and reserve rounds. The slot is
        // overwritten whole, so arming again also refills the clip.
        inventory.slots[2] = {1, kGun, loaded, reserve};
        inventory.active_slot = 2;
    }
};

TEST(CombatWorld, ConstructionTakesOneFlagPerActor) {
    Combat c;
    // The world holds three actors, so one too few and one too many are both tried. The count of 0
    // afterwards shows that a refusal builds no inventories at all.
    for (const std::size_t count : {2u, 4u}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(error_of([&] { c.combat->construct_inventories({0}, count); }),
                  "Combat world: one constructor flag per actor");
        EXPECT_EQ(c.combat->inventory_count(), 0u);
        EXPECT_THROW(c.combat->inventory(0), std::out_of_range);
    }
    c.construct(0b010);
    ASSERT_EQ(c.combat->inventory_count(), 3u);
    EXPECT_EQ(c.combat->inventory(0).inventory_object_exists, 0);
    EXPECT_EQ(c.combat->inventory(1).inventory_object_exists, 1);
    EXPECT_EQ(c.combat->inventory(2).inventory_object_exists, 0);
    EXPECT_EQ(c.combat->actor_combat_state(1).target_id, -1);
    EXPECT_EQ(c.combat->actor_combat_state(1).aim_modifier, 1.0f);
    // The per-actor records grow only in step with the actors.
    EXPECT_EQ(error_of([&] { c.combat->append_inventory(false); }),
              "Combat world: append one inventory right after the actors append one");
    // The order is fixed: the actor world grows first, then the combat actors, then the
    // inventories. Object ID 103 continues the fixture's 100, 101, 102.
    c.w.add_npc();
    c.actors->append_actor(103, tovik::test::hand_model());
    c.combat->append_inventory(true);
    EXPECT_EQ(c.combat->inventory_count(), 4u);
    EXPECT_EQ(c.combat->inventory(3).inventory_object_exists, 1);
    EXPECT_EQ(c.combat->attached_models(3), tovik::AttachedModelTable{});
    // Index 4 is one past the last inventory now that there are four, so this tests the bound
    // after growth and not the original one.
    EXPECT_EQ(error_of([&] { c.combat->reset_inventory(4, false); }),
              "Combat world: reset of an unknown inventory");
    EXPECT_EQ(error_of([&] { c.combat->promote_inventory(4); }),
              "Combat world: no inventory to promote");
    // Actor 0 was constructed without the object because bit 0 of 0b010 is clear. The first
    // promotion therefore succeeds, and the second finds the object it made and refuses.
    c.combat->promote_inventory(0);
    EXPECT_EQ(c.combat->inventory(0).inventory_object_exists, 1);
    EXPECT_EQ(error_of([&] { c.combat->promote_inventory(0); }),
              "Weapon inventory: default object already exists");
}

TEST(CombatWorld, AttachedModelsNeedTheLibraryBeforeTheInventories) {
    {
        // Without a library, a starting weapon with a model refuses.
        Combat c(/*model=*/4);
        EXPECT_EQ(error_of([&] { c.construct(0b001); }),
                  "Combat world: attached weapon models (record +13c, 0038c7d0) are not hosted");
        // Without kind-3 events the inventories build without a library.
        c.construct(0);
        // The refused construct(0b001) just before left nothing behind, or this second
        // construction could not end with exactly three inventories.
        EXPECT_EQ(c.combat->inventory_count(), 3u);
        EXPECT_EQ(error_of([&] { c.combat->set_weapon_models(nullptr); }),
                  "Combat world: set the weapon model library before the inventories are "
                  "constructed");
        EXPECT_EQ(error_of([&] {
                      c.combat->apply_event(0, tovik::WeaponInventoryEvent{{1, 0}});
                  }),
                  "Combat world: inventory events run only with the weapon model library");
        // The refused event changed nothing, and an occupancy query still works without the
        // library.
        EXPECT_FALSE(c.combat->inventory_host(0, false, false).point_occupied(3));
    }
    Combat c(/*model=*/4);
    tovik::WeaponModelLibrary library(&c.database, {}, std::vector<std::uint8_t>(64, 0xE7));
    c.combat->set_weapon_models(&library);
    std::vector<std::int32_t> asked;
    // Records each handle asked for and answers with a byte of 0, which keeps the model on the
    // attach table.
    c.combat->attached_model_lookup = [&](std::int32_t model) {
        asked.push_back(model);
        return tovik::AttachedModel{kDefaultItem, 0};
    };
    c.construct(0b001);
    // Only actor 0 has its bit set, so just one starting object is attached and the lookup runs
    // once, with the default item's handle 4.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{4}));
    const tovik::AttachedModelTable& table = c.combat->attached_models(0);
    // Counts the points holding handle 4 and does not name the point, so the test asks only that
    // the model is attached exactly once.
    std::int32_t attached = 0;
    for (const std::int32_t handle : table) attached += handle == 4 ? 1 : 0;
    EXPECT_EQ(attached, 1);
    // Kinds 4 to 6 clear, swap and clear render bytes; 6 checks its point.
    c.combat->set_slot_flag(0, 5, 1);
    EXPECT_EQ(c.combat->render_byte(0, 9), 1);
    c.combat->apply_event(0, tovik::WeaponInventoryEvent{{6, 0, 9}});
    EXPECT_EQ(c.combat->render_byte(0, 9), 0);
    EXPECT_EQ(error_of([&] {
                  c.combat->apply_event(0, tovik::WeaponInventoryEvent{{6, 0, 10}});
              }),
              "Combat world: clear_attach_24a2 outside points 0..9");
    // Traces one model through the table: kind 3 attaches handle 4 to point 2, kind 5 exchanges
    // points 2 and 7, leaving 4 on point 7 and 0 on point 2, and kind 4 then empties point 7.
    c.combat->apply_event(1, tovik::WeaponInventoryEvent{{3, 0, 2, 0, 4}});
    c.combat->apply_event(1, tovik::WeaponInventoryEvent{{5, 0, 2, 7}});
    EXPECT_EQ(c.combat->attached_models(1)[7], 4);
    EXPECT_EQ(c.combat->attached_models(1)[2], 0);
    // The host's occupancy answer follows the attached model table, so it agrees with the swap
    // above.
    EXPECT_TRUE(c.combat->inventory_host(1, false, false).point_occupied(7));
    c.combat->apply_event(1, tovik::WeaponInventoryEvent{{4, 0, 7}});
    EXPECT_EQ(c.combat->attached_models(1)[7], 0);
}

// Without a lookup of its own the world asks the library: the model record's
// id and the byte after it, a byte above 7 keeping the model off the table.
TEST(CombatWorld, TheLibraryAnswersForAttachedModels) {
    Combat c;
    tovik::WeaponModelLibrary library(&c.database, {}, std::vector<std::uint8_t>(64, 0xE7));
    c.combat->set_weapon_models(&library);
    c.construct();
    // Builds a gun model that differs between cases only in the byte at 0x40C, adds it to the
    // library and returns its handle, which the attach event then carries.
    const auto gun_with = [&](std::uint8_t byte_after_id) {
        tovik::GunModel model;
        tovik::init_gun_model(model, "pistol", 5, 0, 0, 0, 0, std::nullopt);
        tovik::gun_store_byte(model, 0x40C, byte_after_id);
        return static_cast<std::int32_t>(library.add_model(model, {}));
    };
    struct Case {
        std::uint8_t byte_after_id;
        bool tracked;  // point 3 holds the model afterwards
    };
    // 7 and 8 lie on either side of the limit, so a comparison off by one would fail one of them.
    for (const Case& k : {Case{0, true}, Case{7, true}, Case{8, false}}) {
        SCOPED_TRACE(k.byte_after_id);
        // Empties the point first. Otherwise the untracked case would still find the handle of the
        // case before it and could not expect 0.
        c.combat->clear_attached_model(1, 3);
        const std::int32_t handle = gun_with(k.byte_after_id);
        c.combat->apply_event(
            1, tovik::WeaponInventoryEvent{{3, 0, 3, 0, static_cast<std::uint32_t>(handle)}});
        EXPECT_EQ(c.combat->attached_models(1)[3], k.tracked ? handle : 0);
    }
    // A model record whose id was never written cannot answer.
    const auto unwritten = static_cast<std::uint32_t>(library.add_model(tovik::GunModel{}, {}));
    EXPECT_EQ(error_of([&] {
                  c.combat->apply_event(1, tovik::WeaponInventoryEvent{{3, 0, 3, 0, unwritten}});
              }),
              "0038c7d0: model +40a / +40c undefined");
    // An installed lookup answers instead.
    c.combat->attached_model_lookup = [](std::int32_t) { return tovik::AttachedModel{0, 9}; };
    c.combat->clear_attached_model(1, 3);
    c.combat->apply_event(1, tovik::WeaponInventoryEvent{{3, 0, 3, 0, unwritten}});
    EXPECT_EQ(c.combat->attached_models(1)[3], 0);
}

TEST(CombatWorld, StoredInventoryHostsNotifyThroughTheWorld) {
    Combat c;
    c.construct();
    std::vector<std::int32_t> notices;
    c.combat->inventory_notify = [&](std::uint64_t actor, std::uint8_t kind, std::uint8_t slot,
                                     std::int32_t value) {
        // Packs the four arguments into one number so a single comparison checks them all: actor
        // 2, kind 4, slot 1, value 3 gives 2000 + 400 + 10 + 3 = 2413.
        notices.push_back(static_cast<std::int32_t>(actor * 1000 + kind * 100 + slot * 10) + value);
    };
    // Answers for actor 2 only; an empty answer leaves the decision to the world, which still
    // gives the player a bonus of 1 below.
    c.combat->clip_bonus_query = [](std::uint64_t actor) -> std::optional<bool> {
        if (actor == 2) return true;
        return std::nullopt;
    };
    std::vector<tovik::WeaponInventoryEvent> inventory_events;
    tovik::WeaponInventoryOps ops =
        c.combat->install_inventory_host(2, false, true, inventory_events);
    EXPECT_EQ(ops.host.clip_bonus, 1);
    EXPECT_EQ(ops.host.player, 0);
    // ops refers to the host kept by the world and is no copy of it, so later calls through ops
    // act on the stored host.
    EXPECT_EQ(&ops.host, &c.combat->stored_inventory_host(2));
    ops.host.notify(4, 1, 3);
    EXPECT_EQ(notices, (std::vector<std::int32_t>{2413}));
    EXPECT_EQ(ops.host.position(), c.actors->node_position(2, -1));
    // The session may take its callback away; the stored host then says so.
    c.combat->inventory_notify = nullptr;
    // The stored host looks up inventory_notify when it is called and holds no copy, so removing
    // the callback turns the next notice into a named refusal instead of a call to a stale
    // function.
    EXPECT_EQ(error_of([&] { ops.host.notify(4, 1, 3); }),
              "CombatWorld: the host has no inventory_notify service.");
    // A host made while no callback is installed has an empty notify, unlike the stored one, which
    // keeps a function that refuses.
    EXPECT_FALSE(static_cast<bool>(c.combat->inventory_host(1, false, true).notify));
    EXPECT_EQ(c.combat->inventory_host(0, true, false).clip_bonus, 1);
    EXPECT_EQ(c.combat->inventory_host(0, true, false).player, 1);
}

TEST(CombatWorld, SlotBytesAndStances) {
    Combat c;
    c.construct();
    c.combat->set_slot_visible(1, 2, 1);
    // One call writes two places: the slot's flag takes the visible value and the hidden byte of
    // the slot's point takes its inverse. Slot 2 happens to sit on point 2, so both indices look
    // alike here.
    EXPECT_EQ(c.combat->inventory(1).slots[2].flag, 1);
    EXPECT_EQ(c.combat->hidden_byte(1, 2), 0);
    c.combat->set_slot_visible(1, 2, 0);
    EXPECT_EQ(c.combat->hidden_byte(1, 2), 1);
    c.combat->set_slot_flag(1, 5, 1);
    EXPECT_EQ(c.combat->render_byte(1, 9), 1);
    // Two ranges are in play: setters take slots 0 to 7, readers take points 0 to 9. Each check
    // uses the first number past its own range.
    EXPECT_EQ(error_of([&] { c.combat->set_slot_flag(1, 8, 1); }), "00142e00: slot outside 0..7");
    EXPECT_EQ(error_of([&] { c.combat->set_slot_visible(1, 8, 1); }),
              "00142e40: slot outside 0..7 (00489d70 has 8 points)");
    EXPECT_EQ(error_of([&] { c.combat->hidden_byte(1, 10); }),
              "Combat world: hidden byte outside points 0..9");
    EXPECT_EQ(error_of([&] { c.combat->render_byte(1, 10); }),
              "Combat world: render byte outside points 0..9");
    // Actor 3 does not exist. The point is valid, so the exception comes from the actor index.
    EXPECT_THROW(c.combat->render_byte(3, 0), std::out_of_range);

    // The stance depends on what the target is: none refuses, an actor handle gives 0, and any
    // other object is accepted only once is_listed_object vouches for it.
    EXPECT_EQ(error_of([&] { c.combat->target_stance(0, "fire"); }),
              "Combat world: a fire target stance without a target");
    EXPECT_EQ(c.combat->target_stance(0x100001, "burst"), 0);
    EXPECT_EQ(error_of([&] { c.combat->target_stance(0xB0000001, "discharge"); }),
              "Combat world: discharge target is neither an actor nor a listed object (its +c8 "
              "is not hosted)");
    c.combat->target_services.is_listed_object = [](std::uint64_t h) { return h == 0xB0000001; };
    EXPECT_EQ(c.combat->target_stance(0xB0000001, "discharge"), 0);
}

TEST(CombatWorld, FireRequestsQueueAndPumpInOrder) {
    Combat c;
    c.construct();
    std::vector<CombatEvent> events;
    c.combat->pump(events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(error_of([&] { c.combat->fire_request(3, {}); }),
              "Combat world: fire request for an unknown actor");
    // The unknown actor is refused when the request is made, so nothing is left in the queue for a
    // later pump to trip over.
    EXPECT_EQ(c.combat->queued_fire_requests(), 0u);
    // Unarmed actors with the unlock start a melee attack.
    std::vector<std::uint64_t> melee;
    c.actors->set_melee_attack([&](std::uint64_t actor) { melee.push_back(actor); });
    // Queued with the higher index first, so the expected order {2, 1} can come only from the
    // order of the requests, not from the actor order.
    c.combat->fire_request(2, {});
    c.combat->fire_request(1, {});
    c.combat->pump(events);
    EXPECT_EQ(melee, (std::vector<std::uint64_t>{2, 1}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].actor, 2u);
    EXPECT_EQ(events[0].fire_result, 4);
    EXPECT_EQ(events[1].actor, 1u);
    EXPECT_EQ(c.combat->queued_fire_requests(), 0u);

    // An operation started from inside a pumped request collects apart from
    // it, and a request queued meanwhile runs in the same pump.
    c.arm(1, 5, 0);
    std::vector<CombatEvent> nested;
    // Runs inside the pump. Only actor 2's attack does anything; the early return keeps actor 0's
    // own attack, started later in the same pump, from discharging and queuing again without end.
    c.actors->set_melee_attack([&](std::uint64_t actor) {
        if (actor != 2) return;
        EXPECT_TRUE(c.combat->discharge(1, {}, nested));
        c.combat->fire_request(0, {});
    });
    events.clear();
    c.combat->fire_request(2, {});
    c.combat->pump(events);
    // The pumped list holds actor 2 and then actor 0, whose request was queued during the pump.
    // Actor 1's discharge appears only in nested, so the two collections do not mix.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].actor, 2u);
    EXPECT_EQ(events[0].fire_result, 4);
    EXPECT_EQ(events[1].actor, 0u);
    EXPECT_EQ(events[1].fire_result, 4);
    EXPECT_FALSE(nested.empty());
    for (const CombatEvent& e : nested) EXPECT_EQ(e.actor, 1u);
}

TEST(CombatWorld, APumpedShotListsItsResultThenItsEvents) {
    Combat c;
    c.construct();
    c.arm(1, 5, 0);
    // An activated actor carries its backpack; both hands aim (state 2).
    tovik::SoloActorSimulation& actor = c.w.world.actor(1);
    actor.set_activation_hook([] { return std::uint8_t{0}; });
    actor.activate(false);
    // Current and next are set together so the state reads as settled on 2, with no change to
    // another state pending.
    c.actors->secondary_state(1).current = 2;
    c.actors->secondary_state(1).next = 2;
    tovik::WeaponFireInput input;
    // Handle and ID must name the same actor: 0x100002 is index 2, whose object ID is 100 + 2 =
    // 102.
    input.target = 0x100002;
    input.target_id = 102;
    c.combat->fire_request(1, input);
    std::vector<CombatEvent> events;
    c.combat->pump(events);
    // Three is the least a shot can list here: its result, one weapon event and one bullet event.
    // The assertion also guards the indexing that follows.
    ASSERT_GE(events.size(), 3u);
    // A shot reports 2, where the unarmed melee requests of the queue test report 4.
    EXPECT_EQ(events[0].fire_result, 2);
    std::size_t i = 1;
    while (i < events.size() && events[i].weapon) ++i;
    // The loop starts after the result at index 0 and stops at the first entry that is no weapon
    // event, so i above 1 means at least one was found. Everything from there on must be a bullet
    // event.
    EXPECT_GT(i, 1u);
    for (; i < events.size(); ++i) EXPECT_TRUE(events[i].bullet.has_value()) << i;
    for (const CombatEvent& e : events) EXPECT_EQ(e.actor, 1u);
    EXPECT_EQ(c.combat->inventory(1).slots[2].loaded, 4);
}

// Shots of later operations reach the services as they are installed then:
// a replaced tracer service is the one called, a removed one is named.
TEST(CombatWorld, ShotsUseTheServicesInstalledAtTheirTime) {
    Combat c;
    c.construct();
    c.arm(1, 5, 10);
    std::vector<CombatEvent> events;
    std::vector<int> created;
    // which is captured by copy because it is the parameter of a call that has returned by the
    // time the tracer runs; created outlives the tracers and is captured by reference.
    const auto tracer = [&](int which) {
        return [&created, which](std::int32_t, const tovik::CombatMatrix&, float) {
            created.push_back(which);
            return std::uint64_t{1};
        };
    };
    c.combat->effect_services.tracer_create = tracer(1);
    EXPECT_TRUE(c.combat->discharge(1, {}, events));
    c.combat->effect_services.tracer_create = tracer(2);
    EXPECT_TRUE(c.combat->discharge(1, {}, events));
    EXPECT_EQ(created, (std::vector<int>{1, 2}));
    c.combat->effect_services.tracer_create = nullptr;
    // The failed shot's weapon events, made in the list before its bullet
    // failed, are gone with it: the list is as it was.
    const std::vector<CombatEvent> before = events;
    // The weapon part of the shot runs before the bullet needs its tracer, so the refusal comes
    // after events have already been appended.
    EXPECT_EQ(error_of([&] { c.combat->discharge(1, {}, events); }),
              "Bullet tracer: 003a2dd0 is not hosted");
    EXPECT_EQ(events, before);
    c.combat->effect_services.tracer_create = tracer(3);
    // A discharge after the refused one works normally, so the failure leaves nothing behind that
    // blocks the next shot.
    EXPECT_TRUE(c.combat->discharge(1, {}, events));
    EXPECT_EQ(created, (std::vector<int>{1, 2, 3}));
}

TEST(CombatWorld, DischargeAndBullets) {
    Combat c;
    c.construct();
    std::vector<CombatEvent> events;
    EXPECT_EQ(error_of([&] { c.combat->discharge(3, {}, events); }),
              "Combat world: discharge for an unknown actor");
    tovik::WeaponDischargeInput input;
    // This handle is no actor's and no is_listed_object query is installed, so the target is
    // refused before the actor needs a weapon.
    input.target = 0xB0000001;
    EXPECT_EQ(error_of([&] { c.combat->discharge(1, input, events); }),
              "Combat world: discharge target is neither an actor nor a listed object");
    c.arm(1, 5, 10);
    EXPECT_TRUE(c.combat->discharge(1, {}, events));
    EXPECT_EQ(c.combat->inventory(1).slots[2].loaded, 4);
    bool weapon_seen = false, bullet_seen = false;
    for (const CombatEvent& e : events) {
        // has_value() adds as 0 or 1, so a sum of 1 means each event carries exactly one kind of
        // payload: neither an empty event nor two merged into one.
        const int engaged = e.weapon.has_value() + e.bullet.has_value() + e.hit_notice.has_value() +
                            e.fire_result.has_value();
        EXPECT_EQ(engaged, 1);
        EXPECT_EQ(e.actor, 1u);
        weapon_seen = weapon_seen || e.weapon.has_value();
        bullet_seen = bullet_seen || e.bullet.has_value();
    }
    EXPECT_TRUE(weapon_seen);
    EXPECT_TRUE(bullet_seen);
    // The routine's weapon events first, then what the host collected.
    std::size_t last_weapon = 0, first_bullet = events.size();
    // first_bullet starts at events.size(), which means none seen yet, and is set once;
    // last_weapon keeps moving. With the two flags above proving that both kinds occur, last
    // before first means no weapon event follows a bullet event.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].weapon) last_weapon = i;
        if (events[i].bullet && first_bullet == events.size()) first_bullet = i;
    }
    EXPECT_LT(last_weapon, first_bullet);

    // A bullet of a shooter that is not an actor: its events carry actor 0.
    events.clear();
    tovik::ShotRequest shot;
    // An identity frame, so the bullet starts at the origin without rotation.
    shot.frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    shot.speed = 100;
    shot.range = 50;
    shot.shooter = 0xB0000007;
    tovik::BulletObjectShooter shooter;
    shooter.data[0] = 9;
    EXPECT_NE(c.combat->request_bullet(shot, shooter, events), 0u);
    // The shooter's data is kept under its handle, because a later hit by this bullet has no actor
    // to take it from; a hit from a handle found in neither place is refused.
    EXPECT_EQ(c.combat->bullet_shooters().at(0xB0000007), shooter);
    ASSERT_FALSE(events.empty());
    for (const CombatEvent& e : events) EXPECT_EQ(e.actor, 0u);
    // 0x100002 is actor 2. Actors have to shoot through the discharge path, so this entry refuses
    // their handles.
    shot.shooter = 0x100002;
    EXPECT_EQ(error_of([&] { c.combat->request_bullet(shot, shooter, events); }),
              "Combat world: request_bullet is for a shooter that is not an actor");
    events.clear();
    c.combat->update_bullets(0.01f, events);
    // Event collection lasts only as long as the update and is switched off again when it returns.
    EXPECT_FALSE(c.combat->collecting_bullet_events());
    for (const CombatEvent& e : events) EXPECT_EQ(e.actor, 0u);
}

TEST(CombatWorld, InfiniteAmmoKeepsOnlyThePlayersClip) {
    Combat c;
    c.construct();
    // The cheat is set through a free function and does not belong to c, so it stays on for
    // whatever runs next until it is cleared further down.
    tovik::set_port_cheat(tovik::PortCheat::InfiniteAmmo, true);
    struct Case {
        std::uint64_t actor;
        std::int32_t loaded_after;
    };
    // Both actors fire once from a clip of 5: the player still has 5 and the NPC drops to 4, so
    // the cheat is tied to the player and not to the discharge itself.
    for (const Case& k : {Case{0, 5}, Case{1, 4}}) {
        SCOPED_TRACE(k.actor);
        c.arm(k.actor, 5, 10);
        std::vector<CombatEvent> events;
        EXPECT_TRUE(c.combat->discharge(k.actor, {}, events));
        EXPECT_EQ(c.combat->inventory(k.actor).slots[2].loaded, k.loaded_after);
        // The cheat works without setting the inventory's own unlimited_ammo, so nothing of it
        // remains there once it is switched off.
        EXPECT_EQ(c.combat->inventory(k.actor).unlimited_ammo, 0);
    }
    tovik::set_port_cheat(tovik::PortCheat::InfiniteAmmo, false);
    c.arm(0, 5, 10);
    std::vector<CombatEvent> events;
    c.combat->discharge(0, {}, events);
    // With the cheat off the player's clip drops from 5 to 4 again, which also proves that the
    // first case was not an effect of the player's setup.
    EXPECT_EQ(c.combat->inventory(0).slots[2].loaded, 4);
}

TEST(CombatWorld, InventoryViewsGoBetweenTheStatusRecordAndTheInventory) {
    Combat c;
    c.construct();
    // Actors start with their view; one that lost it is refused both ways.
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.w.world.actor(i).status_record().inventory_view, 1) << i;
        c.w.world.actor(i).status_record().inventory_view = 0;
    }
    // Writing and reading are checked apart, since each direction has its own test for the view
    // and its own message.
    EXPECT_EQ(error_of([&] { c.actors->write_inventory_view(1, *c.combat); }),
              "Combat actors: the actor has no inventory view");
    EXPECT_EQ(error_of([&] { c.actors->read_inventory_views(*c.combat); }),
              "Combat actors: the actor lost its inventory view");
    for (std::uint64_t i = 0; i < 3; ++i) c.w.world.actor(i).status_record().inventory_view = 1;
    // 17 is the weapon ID, 3 the loaded rounds and 9 the reserve. The view expected below is {17,
    // 9}, so the loaded count does not travel to the status record.
    c.combat->inventory(1).slots[2] = {1, 17, 3, 9};
    c.combat->inventory(1).use_block = 1;
    c.actors->write_inventory_views(*c.combat);
    tovik::ActorAnimationReceiverState& view = c.w.world.actor(1).status_record();
    EXPECT_EQ(view.slots[2], (tovik::ActorInventorySlot{17, 9}));
    // use_block arrives as activity, and activity_known marks that the value has been written.
    EXPECT_EQ(view.activity, 1);
    EXPECT_EQ(view.activity_known, 1);

    // Reading back accepts an emptied slot but not a different item: 23 in place of 17 refuses,
    // while -1 clears the weapon ID in the inventory.
    view.slots[2].item = 23;
    EXPECT_EQ(error_of([&] { c.actors->read_inventory_view(1, *c.combat); }),
              "Combat actors: the receiver changed an inventory item (not hosted)");
    view.slots[2] = {-1, 0};
    c.actors->read_inventory_view(1, *c.combat);
    EXPECT_EQ(c.combat->inventory(1).slots[2].weapon_id, -1);
}

TEST(CombatWorld, BulletHitsReachActorsOnlyFromKnownShooters) {
    Combat c;
    c.construct();
    std::vector<CombatEvent> events;
    tovik::BulletPoolHost host = c.combat->pool_host(events);
    tovik::BulletHitRequest request;
    EXPECT_EQ(error_of([&] { host.hit(0xB0000001, request); }),
              "Combat world: a bullet reached a non-actor object (its +104 is not hosted)");
    // Listing the object turns the refusal above into a result of 0 with no event: the bullet
    // stops mattering there, but nobody is hurt.
    c.combat->target_services.is_listed_object = [](std::uint64_t h) { return h == 0xB0000001; };
    host = c.combat->pool_host(events);
    EXPECT_EQ(host.hit(0xB0000001, request), 0);
    EXPECT_TRUE(events.empty());
    // No request_bullet call was made for this handle, so there is no stored shooter data, and a
    // hit on an actor cannot be attributed to anyone.
    request.shooter = 0xB0000009;
    EXPECT_EQ(error_of([&] { host.hit(0x100001, request); }),
              "Combat world: a bullet from a shooter that is neither an actor nor a "
              "request_bullet shooter (00188780 with its +14 / +58 and the damage source) is not "
              "hosted");
    EXPECT_EQ(error_of([&] { host.victim_is_player(0xB0000002); }),
              "Combat world: the +58 controller of a bullet victim that is neither an actor, a "
              "node nor a hosted GOB is not hosted");
    // Actor 0 is the player. Of the two non-actor handles only the listed one gets an answer,
    // false; the other refuses instead of guessing.
    EXPECT_TRUE(host.victim_is_player(0x100000));
    EXPECT_FALSE(host.victim_is_player(0xB0000001));
    EXPECT_TRUE(host.is_actor(0x100002));
    EXPECT_FALSE(host.is_actor(0));
    EXPECT_EQ(host.object_id(0x100002), 102);
    EXPECT_EQ(host.object_id(0xB0000012), 0x12);
    // A handle is valid only together with its own object ID. 102 is a real ID but belongs to
    // actor 2, so it fails for actor 1.
    EXPECT_TRUE(host.handle_valid(0x100001, 101));
    EXPECT_FALSE(host.handle_valid(0x100001, 102));
    // Without the session's candidates every actor is one, in index order.
    const std::vector<tovik::BulletCandidate> candidates = host.candidates();
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[2].handle, 0x100002u);
    EXPECT_EQ(error_of([&] { host.aim_point(0xB0000002, 0); }),
              "Combat world: the designated target's +c0 (not an actor or a listed object) is "
              "not hosted");
}

// A bullet of actor 1 through actor 2, whose hit model has one part at its
// root: actor 2's health after the hit, with or without actor 1 standing in
// for a human of another console (whose own console sends what it hurts),
// and the wound the round leaves where it struck, shown either way.
TEST(CombatWorld, AReplicaShootersBulletsHurtNoOneAndWoundWhereTheyStrike) {
    struct Case {
        bool replica;
        bool hurt;
    };
    for (const Case& k : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(k.replica);
        tovik::test::HitScene scene;
        scene.add_part({{0, 0, 0}}, 8);
        // Only actor 2 gets parts, so no other actor can add wounds. Each part needs an inverse
        // bind to go with it.
        Combat c(0, [&scene](ActorWorldCombatConfig& config) {
            config.models[2].parts = scene.parts;
            config.models[2].inverse_binds = tovik::test::identities();
        });
        c.construct();
        // Every bullet that reaches the victim hits it (no random miss).
        c.combat->effect_services.hit_scale = [] { return 1.0f; };
        if (k.replica) c.combat->replica_shooter = [](std::uint64_t actor) { return actor == 1; };
        const auto& root = c.w.world.actor(2).root_pose();
        tovik::BulletHitRequest request;
        request.shooter = 0x100001;
        // The last row starts the bullet 10 units below the victim's root in y with the same x and
        // z, so its path along y runs through the part at the root.
        request.frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {root[4], root[5] - 10, root[6], 1}}};
        request.record = &c.database.record(kGun);
        request.damage = 40;
        request.hit_radius = 1.0f;
        // Taken before the hit because the test compares values: lower for an ordinary shooter,
        // exactly equal for a replica.
        const float before = c.w.world.actor(2).health().hit_points;
        std::vector<CombatEvent> events;
        const tovik::BulletPoolHost host = c.combat->pool_host(events);
        host.hit(0x100002, request);
        bool noticed = false;
        for (const CombatEvent& e : events) noticed = noticed || e.hit_notice.has_value();
        EXPECT_TRUE(noticed);  // the hit itself is shown either way
        // The round's entry into the part, and its exit, at the victim.
        const std::vector<tovik::ActorHitLocation> wounds = c.actors->take_hit_locations();
        ASSERT_EQ(wounds.size(), 2u);
        for (const tovik::ActorHitLocation& wound : wounds) EXPECT_EQ(wound.actor, 2u);
        if (k.hurt)
            EXPECT_LT(c.w.world.actor(2).health().hit_points, before);
        else
            EXPECT_EQ(c.w.world.actor(2).health().hit_points, before);
    }
}

TEST(CombatWorld, ThePoolsStaticQueryCarriesItsTravelToTheActorSide) {
    Combat c(0, [](ActorWorldCombatConfig& config) {
        config.bullet_static_collision = tovik::test::echo_static_collision;
    });
    std::vector<CombatEvent> events;
    const tovik::BulletPoolHost host = c.combat->pool_host(events);
    // The echo returns the second record's point as the normal and the ignored handle as the
    // object, so the three expectations show that position, travel and ignored object each arrive
    // in their own argument.
    const auto hit = host.static_collision({1, 2, 3, 1}, {0, 50, 0, 0}, 0x100001);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->point, (CombatPoint{1, 2, 3, 1}));
    EXPECT_EQ(hit->normal, (CombatPoint{0, 50, 0, 0}));
    EXPECT_EQ(hit->object, 0x100001u);
}

TEST(CombatWorld, ShellEjectReadsTheHandsGunModel) {
    Combat c;
    tovik::WeaponModelLibrary library(&c.database, {}, std::vector<std::uint8_t>(64, 0xE7));
    c.combat->set_weapon_models(&library);
    // The installed lookup keeps the attach events from asking the library, which refuses a model
    // whose ID was never written. That lets the unwritten model reach the hand, where the eject
    // itself must refuse it.
    c.combat->attached_model_lookup = [](std::int32_t) { return tovik::AttachedModel{0, 0}; };
    c.construct();
    std::vector<CombatEvent> events;
    const tovik::WeaponDischargeHost host = c.combat->discharge_host(1, events);
    ASSERT_TRUE(static_cast<bool>(host.shell_eject));
    host.shell_eject(false);  // nothing in the hand
    const std::uint32_t unwritten = library.add_model(tovik::GunModel{}, {});
    // The third number is the attach point: 0 is the hand that shell_eject(false) reads, 1 the one
    // that shell_eject(true) reads.
    c.combat->apply_event(1, tovik::WeaponInventoryEvent{{3, 0, 0, 0, unwritten}});
    EXPECT_EQ(error_of([&] { host.shell_eject(false); }),
              "Combat world: the shell eject reads an undefined gun +404");
    tovik::GunModel no_shells;
    tovik::init_gun_model(no_shells, "PISTOL", 1, 0, 0, 0, 0, std::nullopt);
    c.combat->apply_event(
        1, tovik::WeaponInventoryEvent{{3, 0, 0, 0, library.add_model(no_shells, {})}});
    // This model is initialized but has nothing to eject, so the call returns quietly and the
    // first shell entry keeps age 0, which marks it as unused.
    host.shell_eject(false);
    EXPECT_EQ(c.combat->actor_weapon_block(1).shells[0].age, 0);
    tovik::GunModel shells = no_shells;
    // These two values are all that separates this model from the one that ejected nothing; the
    // vectors stored below give the ejection its starting pose and kick.
    tovik::gun_store_u32(shells, 0x404, 0x40);
    tovik::gun_store_u16(shells, 0x408, 2);
    // The ejection's rotation, point and kick.
    for (const std::size_t at : {0x220u, 0x170u, 0x230u})
        for (std::size_t k = 0; k < 4; ++k)
            tovik::gun_store_float(shells, at + 4 * k, at == 0x220u && k == 3 ? 1.0f : 0.0f);
    const std::uint32_t ejecting = library.add_model(shells, {});
    c.combat->apply_event(2, tovik::WeaponInventoryEvent{{3, 0, 1, 0, ejecting}});
    const tovik::WeaponDischargeHost second = c.combat->discharge_host(2, events);
    second.shell_eject(true);
    // A new shell is not drawn in the state the eject leaves it in; it takes one update before it
    // shows up in the list.
    EXPECT_EQ(tovik::shells_to_draw(c.combat->actor_weapon_block(2)).size(), 0u);
    tovik::update_shells(c.combat->actor_weapon_block(2), 1.0f / 30.0f);
    EXPECT_EQ(tovik::shells_to_draw(c.combat->actor_weapon_block(2)).size(), 1u);
    // The gun is still in the hand, but without the hand's frame there is no place to eject from,
    // so the same call that worked before now refuses.
    c.actors->set_attach_points(2, {}, 1);  // the hand frames are gone
    EXPECT_EQ(error_of([&] { second.shell_eject(true); }),
              "Combat world: the shell eject 00384a70 needs the hand's attach matrix (00385420) "
              "and the model's root matrix (not hosted)");
}

// The frame's shell step: each hand holding a model is tracked from its
// attach frame, so an eject takes the hand's motion; the ejected shell is
// counted live and flies; a held gun whose hand lost its frame is counted,
// not tracked; without weapon models nothing runs.
TEST(CombatWorld, TheShellStepTracksHeldHandsAndFliesTheShells) {
    {
        Combat c;
        c.construct();
        // No library was set, so the step returns zero counts without needing any hand frames.
        const tovik::CombatWorld::ShellStep none = c.combat->step_shells(1.0f / 30.0f);
        EXPECT_EQ(none.most_live, 0);
        EXPECT_EQ(none.hands_without_attach_point, 0u);
    }
    Combat c;
    tovik::WeaponModelLibrary library(&c.database, {}, std::vector<std::uint8_t>(64, 0xE7));
    c.combat->set_weapon_models(&library);
    c.combat->attached_model_lookup = [](std::int32_t) { return tovik::AttachedModel{0, 0}; };
    c.construct();
    tovik::GunModel shells;
    tovik::init_gun_model(shells, "PISTOL", 1, 0, 0, 0, 0, std::nullopt);
    tovik::gun_store_u32(shells, 0x404, 0x40);
    tovik::gun_store_u16(shells, 0x408, 2);
    for (const std::size_t at : {0x220u, 0x170u, 0x230u})
        for (std::size_t k = 0; k < 4; ++k)
            tovik::gun_store_float(shells, at + 4 * k, at == 0x220u && k == 3 ? 1.0f : 0.0f);
    // Actor 2 holds the gun on point 1 only, leaving hand 0 empty for the comparison below.
    c.combat->apply_event(2, tovik::WeaponInventoryEvent{{3, 0, 1, 0, library.add_model(shells, {})}});
    tovik::ActorWeaponBlock& block = c.combat->actor_weapon_block(2);
    // A hand that holds nothing is left alone.
    block.current_hands[0] = {7, 7, 7, 7};
    tovik::CombatWorld::ShellStep step = c.combat->step_shells(1.0f / 30.0f);
    EXPECT_EQ(step.most_live, 0);
    EXPECT_EQ(block.current_hands[0], (tovik::Float4{7, 7, 7, 7}));
    const tovik::Float4 tracked = block.current_hands[1];
    EXPECT_EQ(tracked[3], 1.0f);  // a frame's translation row
    std::vector<CombatEvent> events;
    // Ejecting after the first step matters: by then the hand has a tracked position for the shell
    // to start from.
    c.combat->discharge_host(2, events).shell_eject(true);
    step = c.combat->step_shells(1.0f / 30.0f);
    EXPECT_EQ(step.most_live, 1);
    // Each step moves the current hand position to previous before storing the new one, so the
    // first step's position is now the previous one. The pair is what gives the hand's motion.
    EXPECT_EQ(block.previous_hands[1], tracked);
    ASSERT_EQ(tovik::shells_to_draw(block).size(), 1u);
    const float z = block.shells[0].position[2];
    c.combat->step_shells(1.0f / 30.0f);
    EXPECT_GT(block.shells[0].position[2], z);  // the kick lifts it first
    // One eject and two steps have passed, and the shell has reached age 3.
    EXPECT_EQ(block.shells[0].age, 3);
    c.actors->set_attach_points(2, {}, 1);  // the hand frames are gone
    step = c.combat->step_shells(1.0f / 30.0f);
    EXPECT_EQ(step.hands_without_attach_point, 1u);
    // Losing the hand frame stops only the tracking. The shell already in the air is still stepped
    // and counted.
    EXPECT_EQ(step.most_live, 1);
}

TEST(CombatWorld, WeaponUpdateBuildsItsInputFromTheActors) {
    {
        // Unrated actors never ask for the frame rate, which is not hosted.
        Combat c;
        c.construct();
        std::vector<CombatEvent> events;
        c.combat->update_inventory(1, 0.1f, events);
        EXPECT_TRUE(events.empty());
        EXPECT_THROW(c.combat->update_inventory(3, 0.1f, events), std::out_of_range);
    }
    Combat c(0, [](ActorWorldCombatConfig& config) {
        // Actor 2 is the rated one at 5. Actor 1 at 128 goes through the same update without a
        // refusal, so 128 counts as unrated here.
        config.weapon_rating = [](std::uint64_t actor) { return actor == 2 ? 5 : 128; };
    });
    c.construct();
    std::vector<CombatEvent> events;
    c.combat->update_inventory(1, 0.1f, events);
    // Only the rated actor's update needs the measured frame rate, and nothing supplies it, so the
    // refusal names it instead of working with a made-up value.
    EXPECT_EQ(error_of([&] { c.combat->update_inventory(2, 0.1f, events); }),
              "Combat actors: the video object's +1e8 (005383d8, 0037a9f0's measured frame "
              "rate) is not hosted");
}

}  // namespace combat_world_test
