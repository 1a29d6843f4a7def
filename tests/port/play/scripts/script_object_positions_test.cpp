// Where the scripts' distance natives find a population object: at the
// centre of its model's bounds under its placement, a pathed object's as it
// has moved; an ID the level has no object for has no position.

#include "script_object_positions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gun_hog_fixture.h"
#include "path_world.h"

namespace script_object_positions_test {
namespace {

using tovik::PopulationObject;
using tovik::play::ScriptObjectPlaces;
using Position = tovik::MissionScriptWorld::Position;

// A WXM header whose box runs from `low` to `high` on every axis.
std::vector<std::uint8_t> box_header(float low, float high) {
    std::vector<std::uint8_t> bytes(0x68, 0);
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t lo = std::bit_cast<std::uint32_t>(low);
        const std::uint32_t hi = std::bit_cast<std::uint32_t>(high);
        std::memcpy(&bytes[0x30 + 4 * i], &lo, 4);
        std::memcpy(&bytes[0x40 + 4 * i], &hi, 4);
    }
    return bytes;
}

PopulationObject placed(std::uint32_t kind, std::uint32_t id, const std::string& model,
                        tovik::PopulationVec3 at) {
    PopulationObject record;
    record.kind = kind;
    record.id = id;
    record.model = model;
    record.position = at;
    record.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return record;
}

struct Case {
    const char* what;
    std::uint32_t object;
    std::optional<Position> expected;
};

TEST(ScriptObjectPositions, ObjectsStandAtTheirBoundsCentreWhereTheyAre) {
    std::vector<PopulationObject> records{
        placed(5, 0x00030001, "crate.wxm", {2, 3, 4}),  // a box from 0 to 2 around (1, 1, 1)
        placed(5, 0x00030002, "no_wxm", {-1, 5, 0}),
        placed(2, 0x00020001, "no_wxm", {3, -3, 0}),
    };
    records[2].path_mode = 1;
    records[2].path_speed = 1.0f;
    records[2].path_points = {{3, -3, 0}, {3, -1, 0}};
    records[2].path_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    // A crate rotated a quarter turn: its bounds' centre turns with it.
    records.push_back(placed(5, 0x00030003, "crate.wxm", {0, 0, 0}));
    records[3].basis = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    tovik::PathWorld paths{tovik::PathWorld::kLevelQueueLimit};
    paths.register_receiver(records[2]);
    // Carried to its far waypoint.
    paths.receiver(0x00020001).set_root_pose({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -1, 0, 1});
    tovik::play::WxmBoundsCache bounds([](const std::string& member) {
        EXPECT_EQ(member, "CRATE.HOG");
        return tovik::test::make_gun_hog({{"CRATE.WXM", box_header(0.0f, 2.0f)}});
    });
    const ScriptObjectPlaces places{&records, &paths, nullptr, nullptr, &bounds};
    const Case cases[] = {
        {"a crate", 0x00030001, Position{3, 4, 5, 1}},
        {"an object without a model", 0x00030002, Position{-1, 5, 0, 1}},
        {"a pathed object at its far waypoint", 0x00020001, Position{3, -1, 0, 1}},
        {"a turned crate", 0x00030003, Position{-1, 1, 1, 1}},
        {"an ID no object has", 0x00030009, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Position> at = script_object_position(places, c.object);
        ASSERT_EQ(at.has_value(), c.expected.has_value()) << c.what;
        if (!at) continue;
        EXPECT_EQ(at->x, c.expected->x) << c.what;
        EXPECT_EQ(at->y, c.expected->y) << c.what;
        EXPECT_EQ(at->z, c.expected->z) << c.what;
        EXPECT_EQ(at->w, c.expected->w) << c.what;
    }
    // Without the path world a pathed object stands where it was placed.
    const ScriptObjectPlaces unmoved{&records, nullptr, nullptr, nullptr, &bounds};
    EXPECT_EQ(script_object_position(unmoved, 0x00020001)->y, -3.0f);
}

}  // namespace
}  // namespace script_object_positions_test
