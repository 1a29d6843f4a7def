#include "level_object_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace level_object_callbacks_test {
using namespace tovik;
using tovik::test::error_of;

// An NIE record standing still at the origin; `on` is its switch at time 0.
PopulationEventObject nie(std::uint32_t id, bool on) {
    PopulationEventObject o;
    o.id = id;
    o.kind = 1;
    o.position_track = PopulationTrack{10, 0.0f, {0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (auto& r : o.rotation_tracks) r = PopulationTrack{4, 0.0f, {0, 0, 0, 0}};
    o.switch_track = PopulationTrack{2, 0.0f, {0.0f, on ? 1.0f : 0.0f}};
    return o;
}

TEST(LevelObjectCallbacks, NiObjectCollision) {
    Population p;
    // 0: no collision world; 1: an established world; 2: a world not
    // established yet; 3: switched off with a world not established.
    p.event_objects = {nie(0x10001, true), nie(0x10002, true), nie(0x10003, true),
                       nie(0x10004, false)};
    NiEventWorld world(p, NiEventWorldHost{});
    for (const auto& o : p.event_objects) world.set_present(o.id, true);
    const std::vector<NiCollisionEntry> entries = {{false, 0}, {true, 1}, {true, 0}, {true, 0}};
    const std::vector<NiCollisionWorld> worlds = {{false}, {true}};
    const NiCollisionState collision{entries, worlds};

    EXPECT_TRUE(ni_object_collides(p, world, collision, 0xA0000000u));
    EXPECT_TRUE(ni_object_collides(p, world, collision, 0xA0000001u));
    EXPECT_EQ(error_of([&] { ni_object_collides(p, world, collision, 0xA0000002u); }),
              "001815e0: NIE 65539 collides before its +50 world is established: " +
                  world.node_reason(0x10003));
    // A switched-off object never collides, whatever its world.
    EXPECT_FALSE(ni_object_collides(p, world, collision, 0xA0000003u));
    EXPECT_EQ(error_of([&] { ni_object_collides(p, world, collision, 0xA0000004u); }),
              "001830d0: an NIE game object past the NIE records");
    EXPECT_EQ(error_of([&] { ni_object_collides(p, world, collision, 0x9FFFFFFFu); }),
              "001830d0: an NIE game object past the NIE records");

    // Not collidable (disabled) or not present: no collision, no failure.
    world.set_enabled(0x10003, false);
    EXPECT_FALSE(ni_object_collides(p, world, collision, 0xA0000002u));
    world.set_present(0x10001, false);
    EXPECT_FALSE(ni_object_collides(p, world, collision, 0xA0000000u));
}

}  // namespace level_object_callbacks_test
