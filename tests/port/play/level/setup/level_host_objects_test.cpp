#include "level_host_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "combat_pilot_fixture.h"
#include "error_text.h"

namespace level_host_objects_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kGob = 0xB0000000;

PopulationObject placed(std::uint32_t id, PopulationVec3 at) {
    PopulationObject record;
    record.kind = 1;
    record.id = id;
    record.model = "no_wxm";
    record.position = at;
    record.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return record;
}

// The pilot's combat over a level with two placed objects: 501 with 25
// health in the zone the player sees, 502 switched off by the scripts and
// out of view.
struct HostLevel {
    test::PilotLevel pilot;
    Population population;
    std::map<std::uint32_t, float> hit_points{{501, 25.0f}};
    std::map<std::uint32_t, std::uint8_t> interact_states{{502, 0}};
    std::unique_ptr<CombatPlaySession> session =
        std::make_unique<CombatPlaySession>(pilot.world, pilot.database, pilot.config());
    std::unique_ptr<play::LevelHostObjects> host_objects;

    HostLevel() {
        test::install_quiet_tracers(session->combat_world().effect_services);
        population.objects = {placed(501, {3, 4, 5}), placed(502, {-1, 0, 2})};
        play::LevelHostObjectInputs in{population};
        in.hit_points = &hit_points;
        in.interact_states = &interact_states;
        in.gob_present = [](std::uint32_t id) { return id == 501; };
        host_objects = std::make_unique<play::LevelHostObjects>(*session, std::move(in));
    }
};

// A placed object is a host object of the combat while the level's host
// objects last: the session registers it, aims at its point and reads its
// bytes and health from the level; afterwards it is nothing the session
// knows.
TEST(LevelHostObjects, ThePlacedObjectsAreTheCombatsHostObjects) {
    HostLevel level;
    CombatPlaySession& s = *level.session;
    EXPECT_EQ(s.object_point(kGob), (CombatPoint{3, 4, 5, 1}));
    EXPECT_EQ(s.object_id(kGob + 1), 502);
    ASSERT_TRUE(s.register_host_object(kGob));
    EXPECT_FALSE(s.register_host_object(kGob));
    EXPECT_NE(std::find(s.target_registrations().begin(), s.target_registrations().end(),
                        AreaObjectEntry{kGob, 501}),
              s.target_registrations().end());
    EXPECT_EQ(error_of([&] { s.register_host_object(kGob + 2); }),
              "Combat play: 0022c650 for an object that is neither an actor nor a hosted object");

    struct Case {
        std::uint64_t key;
        RootBytes root;
        float health;
    };
    for (const Case& c : {Case{kGob, {1, 1, 0}, 25.0f}, Case{kGob + 1, {0, 0, 0}, 0.0f}}) {
        SCOPED_TRACE(c.key);
        const std::optional<play::CombatHostObject> object = play::combat_host_object(level.host_objects->world(), c.key);
        ASSERT_TRUE(object.has_value());
        const ListedObject listed = play::listed_host_object(*object);
        EXPECT_EQ(listed.root, c.root);
        EXPECT_EQ(listed.health, c.health);
        EXPECT_FALSE(listed.bounds.has_value());  // "no_wxm" has no model
    }

    // By ID, as a received method names an object: the first family that
    // holds the ID gives its key.
    EXPECT_EQ(level.host_objects->key_of_id(502), kGob + 1);
    EXPECT_EQ(level.host_objects->key_of_id(999), 0u);

    level.host_objects.reset();
    EXPECT_EQ(error_of([&] { s.register_host_object(kGob + 1); }),
              "Combat play: 0022c650 for an object that is neither an actor nor a hosted object");
}

}  // namespace
}  // namespace level_host_objects_test
