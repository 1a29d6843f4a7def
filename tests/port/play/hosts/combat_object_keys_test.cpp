/*
 * Checks how object IDs from a level's lists become the keys used by scripts, sounds, hotboxes and
 * tanks, and how the lookups choose when an ID occurs in more than one list. A small population
 * with deliberate overlaps feeds the key functions; a pilot level adds an actor whose ID collides
 * with a placed object. Plain misses are expected to come back as nullopt, while a null
 * event-object list and a player slot out of range are expected to raise an error with a fixed
 * text.
 */
#include "combat_object_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat_pilot_fixture.h"
#include "error_text.h"
#include "hotbox_registry.h"
#include "level_npc_figures.h"
#include "npc_test_fight.h"

namespace combat_object_keys_test {

using tovik::test::error_of;

// Population objects 0x30 and 0x31, NI event objects 0x31 and 0x32, sound
// objects 0x33 and 0x30.
tovik::Population keyed_population() {
    tovik::Population p;
    p.objects.resize(2);
    p.objects[0].id = 0x30;
    p.objects[1].id = 0x31;
    p.event_objects.resize(2);
    p.event_objects[0].id = 0x31;
    p.event_objects[1].id = 0x32;
    p.sound_objects.resize(2);
    p.sound_objects[0].id = 0x33;
    p.sound_objects[1].id = 0x30;
    return p;
}

TEST(CombatObjectKeys, KeysByTheirFamilysRange) {
    const tovik::Population p = keyed_population();
    struct Case {
        std::uint32_t id;
        bool event_objects;
        std::optional<std::uint64_t> script, sound;
    };
    // Each key is a family base plus the index in that family's list: 0x32 is event object 1,
    // hence 0xa0000001, and 0x33 is sound object 0, hence 0x100000000. ID 0x31 is in both the
    // population and the event list, and the population's 0xb0000001 wins. ID 0x30 has a script
    // key and a sound key at once, since the two lookups are independent.
    const std::vector<Case> cases = {
        {0x30, true, 0xb0000000, 0x100000001},  // a population object before any other
        {0x31, true, 0xb0000001, std::nullopt},
        {0x32, true, 0xa0000001, std::nullopt},
        {0x32, false, std::nullopt, std::nullopt},  // no NIE list
        {0x33, true, std::nullopt, 0x100000000},
        {0x99, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::play::script_object_key(p, c.id, c.event_objects), c.script) << c.id;
        EXPECT_EQ(tovik::play::sound_object_key(p, c.id, true), c.sound) << c.id;
        EXPECT_EQ(tovik::play::sound_object_key(p, c.id, false), std::nullopt) << c.id;
    }
    tovik::HotboxRegistry hotboxes;
    hotboxes.add_object_box(0x40, 0, {0, 0, 0}, {1, 1, 1});
    hotboxes.add_object_box(0x41, 0, {0, 0, 0}, {1, 1, 1});
    // Box 0x41 was added second, so its key carries index 1, not its object ID.
    EXPECT_EQ(tovik::play::hotbox_key(hotboxes, 0x41), 0xf0000001u);
    EXPECT_EQ(tovik::play::hotbox_key(hotboxes, 0x30), std::nullopt);
}

TEST(CombatObjectKeys, TankTargetsPreferAnActorThenAGobThenAnNie) {
    tovik::test::PilotLevel level;
    tovik::Population p = keyed_population();
    p.objects[0].id = 101;  // the NPC's object ID too
    const tovik::CombatPlaySession session(level.world, level.database, level.config());
    // Object 0 of the population now has ID 101 as well, so a lookup that tried placed objects
    // first would answer 0xb0000000 instead of the actor's key.
    EXPECT_EQ(tovik::play::tank_target(session, p, 101, true), (tovik::TankObjectRef{0x100001, 101}));
    EXPECT_EQ(tovik::play::tank_target(session, p, 0x31, true),
              (tovik::TankObjectRef{0xb0000001, 0x31}));
    EXPECT_EQ(tovik::play::tank_target(session, p, 0x32, true),
              (tovik::TankObjectRef{0xa0000001, 0x32}));
    EXPECT_EQ(tovik::play::tank_target(session, p, 0x32, false), std::nullopt);
    EXPECT_EQ(error_of([] { tovik::play::tank_event_objects(nullptr); }),
              "Tank: the NI event objects are not hosted (--objects --mission-scripts)");
}

TEST(CombatObjectKeys, ActorsControllersAndPlayerRegions) {
    tovik::test::CombatActorsWorld actors{2};
    std::vector<std::int32_t> ids{100, 7, 7};
    EXPECT_EQ(tovik::play::object_actor_index(actors.world, ids, 7), 1u);
    // The ID list still holds 7 at index 1 after this, so the search has to ask the world whether
    // the actor is live and move on to index 2.
    actors.world.remove(1);
    actors.world.delete_actor(1);
    EXPECT_EQ(tovik::play::object_actor_index(actors.world, ids, 7), 2u);  // the live one
    EXPECT_EQ(tovik::play::object_actor_index(actors.world, ids, 8), std::nullopt);
    EXPECT_EQ(tovik::play::object_actor_index(actors.world, {}, 7), std::nullopt);

    const std::array<std::int32_t, 4> regions{5, 6, 7, 8};
    for (std::int32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(tovik::play::player_region_slot(regions, slot), slot + 5);
    // Four regions leave 0 to 3 as valid slots; 4 and -1 test the bounds just past either end.
    for (const std::int32_t slot : {4, -1})
        EXPECT_EQ(error_of([&] { tovik::play::player_region_slot(regions, slot); }),
                  "NPC perception: player region slot outside 004ed9c0");

}

}  // namespace combat_object_keys_test
