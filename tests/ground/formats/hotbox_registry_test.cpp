/*
 * Exercises the hotbox registry from build to messages. Records and links made by record and to go
 * through build_hotbox_registry with the ids of host_ids; the result holds boxes addressed by
 * index, while links and messages carry ids. Each actor's own state, the boxes it is inside and
 * its cooldown, sits in a HotboxOccupancy passed to update_occupancy, interact and remove_box,
 * whereas the clamped count of entries sits on the shared box. update_occupancy has to run before
 * interact, because an interaction picks from the boxes the actor is inside.
 */
#include "hotbox_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Makes a record around the unit cube with value_a = 100 + low, so later checks can tell the value
// from the id: low 3 gives id 3 and value 103. low is not cut to 16 bits, which lets a test pass
// an oversized one.
PopulationHotbox record(std::uint32_t type, std::uint32_t low,
                        std::vector<PopulationReference> links = {}, std::uint32_t high = 0) {
    PopulationHotbox box;
    box.type = type;
    box.id_high = high;
    box.id_low = low;
    box.id = (high << 16) | low;
    box.value_a = 100 + low;
    box.bounds_a = {0, 0, 0};
    box.bounds_b = {1, 1, 1};
    box.links = std::move(links);
    return box;
}

// Arguments run low then high, the reverse of the order in the reference, so a plain id needs one
// argument.
PopulationReference to(std::uint32_t low, std::uint32_t high = 0) {
    return {high, low};
}

// Ids of the level: registered objects 500.., hosted actors 600, cameras
// 700, environments 800, world objects 900, type-3 targets 950.
HotboxHostIds host_ids() {
    HotboxHostIds ids;
    // 600 is both registered and a hosted actor; 500 and 501 are registered only, a difference the
    // link rules depend on.
    ids.registered_objects = {500, 501, 600};
    ids.hosted_actors = {600};
    ids.cameras = {700};
    ids.environments = {800};
    ids.world_objects = {900};
    ids.type3_targets = {950};
    return ids;
}

// Returns an empty string when the build succeeds, else the error text. The 1 becomes the armed
// value of the boxes.
std::string hotbox_registry_test_build_error(std::vector<PopulationHotbox> records) {
    return error_of([&] { build_hotbox_registry(records, 1, host_ids()); });
}

// ---- Building -------------------------------------------------------------------------

TEST(HotboxRegistry, ServedTypesAndKeys) {
    // Runs to 24 so that types above 18, the last one served, are refused too.
    for (std::uint32_t type = 0; type < 25; ++type) {
        const bool served = type != 0 && type != 2 && type != 4 && type != 10 && type <= 18;
        const std::string error =
            served ? ""
                   : "Hotbox type " + std::to_string(type) +
                         " is not hosted (only 1, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17 "
                         "and 18; 00172400 / 00171ed0 cases 2, 4, 10)";
        EXPECT_EQ(hotbox_registry_test_build_error({record(type, 1)}), error) << type;
    }
    // The largest 32-bit type has to print unsigned and not as -1; the first 27 characters end
    // just past the number.
    EXPECT_EQ(hotbox_registry_test_build_error({record(4294967295u, 1)}).substr(0, 27),
              "Hotbox type 4294967295 is n");
    // The key takes high 0..255 and low 0..65535. Each part is refused one past its limit, and
    // both at their limit pass.
    const std::string key = "Hotbox ID outside the registry key range of 0040c480";
    EXPECT_EQ(hotbox_registry_test_build_error({record(9, 1, {}, 256)}), key);
    EXPECT_EQ(hotbox_registry_test_build_error({record(9, 0x10000, {}, 0)}), key);
    EXPECT_EQ(hotbox_registry_test_build_error({record(9, 0xFFFF, {}, 255)}), "");

    PopulationHotbox bad_bounds = record(9, 1);
    bad_bounds.bounds_b.y = kInfinity;
    EXPECT_EQ(hotbox_registry_test_build_error({bad_bounds}), "Nonfinite hotbox bounds");
    bad_bounds.bounds_b.y = 1e-40f;  // subnormal bounds pass
    EXPECT_EQ(hotbox_registry_test_build_error({bad_bounds}), "");
    PopulationHotbox bad_transform = record(9, 1);
    // Entry 10 belongs to the translation, the last three of the twelve numbers, so the check
    // reaches past the rotation.
    bad_transform.transform[10] = kNan;
    EXPECT_EQ(hotbox_registry_test_build_error({bad_transform}), "Nonfinite hotbox transform");
    // The repeated id 1 is neither adjacent nor of the same type, so neither matters to the check.
    EXPECT_EQ(hotbox_registry_test_build_error({record(9, 1), record(13, 2), record(14, 1)}),
              "Duplicate hotbox ID");
}

TEST(HotboxRegistry, BoxFieldsFromRecords) {
    PopulationHotbox moved = record(9, 3, {}, 2);
    // The all-ones pair disables the box even with an ordinary pair before it.
    moved.associations = {{1, 2}, {0xFFFFFFFF, 0xFFFFFFFF}};
    moved.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
    PopulationHotbox plain = record(13, 4);
    // The 7 is handed on as the armed value, checked below.
    const HotboxRegistry registry = build_hotbox_registry(std::vector{moved, plain}, 7, host_ids());
    ASSERT_EQ(registry.boxes.size(), 2u);
    const Hotbox& a = registry.boxes[0];
    // The high part goes above the low 16 bits: 2 * 65536 + 3 = 131075.
    EXPECT_EQ(a.id, 2 * 65536 + 3);
    EXPECT_EQ(a.key_high, 2u);
    EXPECT_EQ(a.value, 103);
    EXPECT_EQ(a.enabled, 0);  // the all-ones association disables it
    EXPECT_EQ(a.armed, 7);
    EXPECT_EQ(a.priority, 10);
    EXPECT_EQ(a.spare_word, 0);
    EXPECT_EQ(a.has_world_matrix, 1);  // moved only, still placed
    // Each row of three gains a fourth number, and the translation 10, 20, 30 moves from entries
    // 9..11 to 12..14.
    EXPECT_EQ(a.world_matrix(),
              (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}));
    // Centre of the unit cube, 0.5 on each axis, moved by the translation.
    EXPECT_EQ(a.object_position(), (HotboxPoint{10.5f, 20.5f, 30.5f, 1}));
    EXPECT_TRUE(a.contains({10.5f, 20.5f, 30.5f, 1}));
    EXPECT_FALSE(a.contains({0.5f, 0.5f, 0.5f, 1}));
    const Hotbox& b = registry.boxes[1];
    EXPECT_EQ(b.enabled, 1);
    EXPECT_EQ(b.has_world_matrix, 0);
    // Without a matrix the position is the origin and not the centre of the bounds, which would be
    // 0.5 on each axis.
    EXPECT_EQ(b.object_position(), (HotboxPoint{0, 0, 0, 1}));
    EXPECT_EQ(b.world_matrix()[0], 1);
    EXPECT_FALSE(b.text_value.has_value());
}

TEST(HotboxRegistry, LinkRules) {
    struct Case {
        const char* name;
        std::vector<PopulationHotbox> records;
        std::string error;
    };
    // A link may name a box only if its record comes earlier, or an object in a host list that
    // suits the type. Type 5 wants an environment, 11 an earlier box or a camera, 3 an actor or
    // type-3 target, 6 and 7 an actor or world object, while 12 and 18 take registered objects.
    // Types 1 and 3 refuse boxes even when earlier. An unknown id gets its own message, apart from
    // a known object of the wrong kind. Pairs outside the key range are skipped, so the last row
    // is judged by 600 alone.
    const std::vector<Case> cases{
        {"type 5 environment", {record(5, 1, {to(800)})}, ""},
        {"type 5 other",
         {record(5, 1, {to(500)})},
         "Type-5 hotbox link to an object that is not an ENV environment (00172688 passes +60 "
         "entry 0 to 001781a0 unchecked)"},
        {"type 5 earlier box is not an environment",
         {record(9, 2), record(5, 1, {to(2)})},
         "Type-5 hotbox link to an object that is not an ENV environment (00172688 passes +60 "
         "entry 0 to 001781a0 unchecked)"},
        {"type 8 earlier box", {record(9, 2), record(8, 1, {to(2)})}, ""},
        {"type 1 earlier box",
         {record(9, 2), record(1, 1, {to(2)})},
         "Type-1 hotbox links to boxes (0021b790 / EnableMsg / DisableMsg) are not hosted"},
        {"type 3 earlier box",
         {record(9, 2), record(3, 1, {to(950), to(2)})},
         "Type-3 hotbox links to boxes (0021b790 / EnableMsg / DisableMsg) are not hosted"},
        {"type 11 camera", {record(11, 1, {to(700)})}, ""},
        {"type 11 other",
         {record(11, 1, {to(500)})},
         "Type-11 hotbox link to an object that is neither an earlier box nor a CAM: camera (its "
         "class byte +49, read by 00172878 / 0017230c, is not established)"},
        {"type 3 actor and target", {record(3, 1, {to(600), to(950)})}, ""},
        {"type 3 registered object",
         {record(3, 1, {to(500)})},
         "Type-3 hotbox link to a non-box object is not hosted"},
        {"type 3 unknown",
         {record(3, 1, {to(123)})},
         "Hotbox link to an object that is not an earlier hosted hotbox or a registered object"},
        {"type 6 world object", {record(6, 1, {to(900), to(600)})}, ""},
        {"type 7 registered object",
         {record(7, 1, {to(500)})},
         "Type-7 hotbox link to an object that is neither a hosted actor nor a hosted world object "
         "(EnableMsg/DisableMsg receiver)"},
        {"type 12 registered", {record(12, 1, {to(501)})}, ""},
        {"type 18 registered", {record(18, 1, {to(500)})}, ""},
        {"type 9 registered",
         {record(9, 1, {to(500)})},
         "Type-9 hotbox link to a non-box object is not hosted"},
        {"type 15 unknown",
         {record(15, 1, {to(4)})},
         "Hotbox link to an object that is not an earlier hosted hotbox or a registered object"},
        {"out-of-range pairs are skipped", {record(7, 1, {to(5, 256), to(0x10000), to(600)})}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hotbox_registry_test_build_error(c.records), c.error) << c.name;

    // Records come in the order id 2, 1, 3, 4, so indexes and ids differ: id 2 is box 0.
    const HotboxRegistry registry = build_hotbox_registry(
        std::vector{record(9, 2), record(8, 1, {to(500), to(2)}), record(11, 3, {to(700), to(2)}),
                    record(11, 4, {to(2), to(700)})},
        1, host_ids());
    // linked_boxes holds the index 0 for the linked box, while links holds its id 2 next to the
    // object 500.
    EXPECT_EQ(registry.boxes[1].linked_boxes, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(registry.boxes[1].links, (std::vector<std::int32_t>{500, 2}));
    // camera_first tells whether link 0 is the camera 700; the links themselves keep their record
    // order.
    EXPECT_EQ(registry.boxes[2].camera_first, 1);
    EXPECT_EQ(registry.boxes[3].camera_first, 0);
    EXPECT_EQ(registry.boxes[3].links, (std::vector<std::int32_t>{2, 700}));
}

TEST(HotboxRegistry, RunTimeBoxesAndRemoval) {
    HotboxRegistry registry =
        build_hotbox_registry(std::vector{record(9, 1), record(13, 2)}, 1, host_ids());
    HotboxOccupancy occupancy;
    // Each way of adding a box refuses an id already in use, with its own wording.
    EXPECT_EQ(error_of([&] { registry.add_runtime_box(1, 5, {}, {}); }),
              "Run-time hotbox ID already in the world: 1");
    EXPECT_EQ(error_of([&] { registry.add_network_npc_box(2, 5, {}, {}); }),
              "Network NPC hotbox ID already in the world: 2");
    EXPECT_EQ(error_of([&] { registry.add_object_box(1, 5, {}, {}); }),
              "Object hotbox ID already in the world: 1");
    // Id 9 is free, so here it is the bounds that fail.
    EXPECT_EQ(error_of([&] {
                  registry.add_object_box(9, 5, {0, 0, kNan, 0}, {});
              }),
              "Nonfinite hotbox bounds");
    // Failed adds leave no box behind.
    EXPECT_EQ(registry.boxes.size(), 2u);

    // Removal frees the id but keeps the slot: index 0 still answers as a box that is no longer
    // listed, while 9 was never an index and throws out_of_range.
    registry.remove_box(occupancy, 0);
    EXPECT_EQ(registry.find_box(1), std::nullopt);
    EXPECT_EQ(error_of([&] { registry.remove_box(occupancy, 0); }),
              "00170db0: the box is not in the global list");
    EXPECT_THROW(registry.remove_box(occupancy, 9), std::out_of_range);
    // The freed id 1 goes to a new slot, index 2, and not back to index 0. The fourth number of
    // the bounds, 9, is dropped.
    const std::uint64_t runtime = registry.add_runtime_box(1, 77, {-1, -2, -3, 9}, {1, 2, 3, 9});
    EXPECT_EQ(runtime, 2u);
    EXPECT_EQ(registry.find_box(1), 2u);
    const Hotbox& box = registry.boxes[runtime];
    // Run-time boxes are type 3 with value -1 and carry the given object as their single link.
    EXPECT_EQ(box.type, 3);
    EXPECT_EQ(box.spare_word, 3);
    EXPECT_EQ(box.value, -1);
    EXPECT_EQ(box.links, (std::vector<std::int32_t>{77}));
    EXPECT_EQ(box.bounds_min, (std::array<float, 3>{-1, -2, -3}));
    EXPECT_EQ(box.armed, 1);

    // 0x30004 splits into high 3 and low 4. Object boxes are type 18 and leave spare_word at 0,
    // where the other two kinds set 3.
    const std::uint64_t object = registry.add_object_box(0x30004, 5, {}, {1, 1, 1, 1});
    EXPECT_EQ(registry.boxes[object].type, 18);
    EXPECT_EQ(registry.boxes[object].key_high, 3u);
    EXPECT_EQ(registry.boxes[object].key_low, 4u);
    EXPECT_EQ(registry.boxes[object].spare_word, 0);
    const std::uint64_t npc = registry.add_network_npc_box(40, 6, {}, {1, 1, 1, 1});
    EXPECT_EQ(registry.boxes[npc].spare_word, 3);
    // Holds the run-time box alone; object and network boxes can be found by id but stay out of
    // this list.
    EXPECT_EQ(registry.runtime_list, (std::vector<std::uint64_t>{runtime}));
    EXPECT_EQ(registry.find_box(40), npc);
}

TEST(HotboxRegistry, FilteringDropsWhatCannotBeServed) {
    // Records are judged in order against those already kept, so one refusal carries over: record
    // 1 falls for its type, and record 6 then falls for linking to it. Record 5 stays because
    // record 2 was kept.
    const std::vector<PopulationHotbox> records{
        record(2, 1),                         // dropped: type
        record(9, 2, {to(123)}),              // kept without link checks
        record(5, 3, {to(800), to(9, 300)}),  // kept: the bad pair is out of range
        record(5, 4, {to(500)}),              // dropped
        record(11, 5, {to(2), to(700)}),      // kept: a retained record and a camera
        record(11, 6, {to(1)}),               // dropped: record 1 was not retained
        record(3, 7, {to(950), to(600)}),     // kept
        record(1, 8, {to(950)}),              // dropped: type-3 targets serve type 3 only
        record(6, 9, {to(900)}),              // kept
        record(8, 10, {to(7), to(501)}),      // kept
        record(18, 11, {to(999)}),            // dropped
        record(12, 12, {}),                   // kept
    };
    std::vector<std::uint32_t> kept;
    for (const PopulationHotbox& box : hostable_hotbox_records(records, host_ids()))
        kept.push_back(box.id_low);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{2, 3, 5, 7, 9, 10, 12}));
    // A kept record is returned unchanged, its out-of-range link included. Place 1 in the result
    // is the record with id 3, at place 2 in the input.
    EXPECT_EQ(hostable_hotbox_records(records, host_ids())[1], records[2]);
}

// ---- Containment ------------------------------------------------------------------------

TEST(HotboxGeometry, Containment) {
    // No matrix is set, so points are compared with the bounds directly, and both faces of an axis
    // count as inside.
    Hotbox box;
    box.bounds_min = {0, -1, -1};
    box.bounds_max = {2, 1, 1};
    EXPECT_TRUE(box.contains({2, 1, -1, 1}));  // on the faces
    EXPECT_TRUE(box.contains({0, 0, 0, 1}));
    EXPECT_FALSE(box.contains({-0.0f, 0, 0, 1}));  // +0 - -0 is +0 but -0 - +0 is -0
    EXPECT_FALSE(box.contains({2.0001f, 0, 0, 1}));
    EXPECT_TRUE(box.contains({1e-40f, 0, 0, 1}));
    // The fourth coordinate has no bounds to meet but still has to be finite.
    EXPECT_EQ(error_of([&] { box.contains({0, 0, 0, kNan}); }), "Nonfinite hotbox query point");

    // Rotated 90 degrees about the vertical axis and moved: local x runs
    // along world y.
    Hotbox rotated = box;
    rotated.has_world_matrix = 1;
    // Row 0 sends local x to world y, row 1 sends local y to minus world x, and the last row moves
    // by 5, 5. The point (5, 6.5) lies 1.5 along world y, so local x is 1.5, inside 0..2; (6.5, 5)
    // gives local y = -1.5, outside -1..1.
    rotated.matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1};
    EXPECT_TRUE(rotated.contains({5, 6.5f, 0, 1}));
    EXPECT_FALSE(rotated.contains({6.5f, 5, 0, 1}));
    EXPECT_TRUE(rotated.contains({5.5f, 5.5f, 0.5f, 1}));
    // Local x comes out as 4.5 - 5 = -0.5, below the minimum 0.
    EXPECT_FALSE(rotated.contains({5.5f, 4.5f, 0, 1}));

    // Built from a BOX record the same way.
    PopulationHotbox turned = record(9, 1);
    turned.bounds_a = {0, -1, -1};
    turned.bounds_b = {2, 1, 1};
    // The same turn written as nine rotation numbers and a zero translation.
    turned.transform = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};
    turned.oriented = true;
    const HotboxRegistry registry = build_hotbox_registry(std::vector{turned}, 1, host_ids());
    EXPECT_TRUE(registry.boxes[0].contains({0, 1.5f, 0, 1}));
    EXPECT_FALSE(registry.boxes[0].contains({1.5f, 0, 0, 1}));
    // The local centre (1, 0, 0) turns to world (0, 1, 0).
    EXPECT_EQ(registry.boxes[0].object_position(), (HotboxPoint{0, 1, 0, 1}));
}

TEST(HotboxGeometry, RunTimeBounds) {
    // The result is centred on the position, with half the model's size to each side but at least
    // 2.5 on x and y and 4 on z. Half the size is 0.5 here, so those minimums apply; the fourth
    // number has none and stays 0.5.
    const HotboxBounds narrow = runtime_hotbox_bounds({0, 0, 0, 0}, {-0.5f, -0.5f, -0.5f, -0.5f},
                                                      {0.5f, 0.5f, 0.5f, 0.5f}, false);
    EXPECT_EQ(narrow, (HotboxBounds{{-2.5f, -2.5f, -4, -0.5f}, {2.5f, 2.5f, 4, 0.5f}}));
    // With the flag set, x, y and the fourth number use the full size and z still the half: 10 - 8
    // = 2 on x, but 30 - 5 = 25 on z.
    const HotboxBounds wide =
        runtime_hotbox_bounds({10, 20, 30, 1}, {0, 0, 0, 0}, {8, 3, 10, 2}, true);
    EXPECT_EQ(wide, (HotboxBounds{{2, 17, 25, -1}, {18, 23, 35, 3}}));
    // With the flag clear, x uses half of 8 and spans 6..14. Half of 3 is below 2.5, so y falls
    // back to the minimum and spans 17.5..22.5.
    const HotboxBounds halved =
        runtime_hotbox_bounds({10, 20, 30, 1}, {0, 0, 0, 0}, {8, 3, 10, 2}, false);
    EXPECT_EQ(halved, (HotboxBounds{{6, 17.5f, 25, 0}, {14, 22.5f, 35, 2}}));
    // An infinity in the fourth number alone is enough to refuse.
    EXPECT_EQ(error_of([] {
                  runtime_hotbox_bounds({0, 0, 0, 0}, {0, 0, 0, kInfinity}, {}, false);
              }),
              "Run-time hotbox bounds from a non-finite actor transform or model bounds");
}

// ---- Occupancy ------------------------------------------------------------------------------

HotboxPoint at(float x, float y = 0.5f, float z = 0.5f) {
    // y and z default to 0.5, halfway through the boxes' 0..1, so x decides which boxes are met.
    return {x, y, z, 1};
}

// Boxes along x: box i spans [2i, 2i + 1] on every axis but x overlaps for
// boxes 0 and 1 through a wider box 0.
HotboxRegistry row_of_boxes(std::vector<std::uint32_t> types) {
    std::vector<PopulationHotbox> records;
    for (std::uint32_t i = 0; i < types.size(); ++i) {
        // Ids start at 1, so the box at index i has id i + 1.
        PopulationHotbox box = record(types[i], i + 1);
        box.bounds_a = {float(2 * i), 0, 0};
        box.bounds_b = {float(2 * i + 1), 1, 1};
        records.push_back(box);
    }
    return build_hotbox_registry(records, 1, host_ids());
}

TEST(HotboxOccupancy, EnterAndLeaveChanges) {
    HotboxRegistry registry = row_of_boxes({9, 5, 18});
    registry.boxes[0].bounds_max[0] = 3;  // box 0 also covers box 1's span
    HotboxOccupancy occupancy;
    // A change lists box index, event (0 for entering, 2 for leaving), type and box class.
    EXPECT_EQ(registry.update_occupancy(occupancy, at(2.5f), true),
              (std::vector<HotboxOccupancyChange>{{0, 0, 9, 2}, {1, 0, 5, 1}}));
    EXPECT_EQ(registry.boxes[0].occupancy, 1);
    // Staying inside the same boxes reports nothing.
    EXPECT_TRUE(registry.update_occupancy(occupancy, at(2.6f), true).empty());
    // One update can do both: the two leaves are listed before the new entry.
    EXPECT_EQ(registry.update_occupancy(occupancy, at(4.5f), true),
              (std::vector<HotboxOccupancyChange>{{0, 2, 9, 2}, {1, 2, 5, 1}, {2, 0, 18, 1}}));
    EXPECT_EQ(occupancy.inside, (std::vector<std::uint64_t>{2}));
    // A box that becomes unusable is left even while the point is inside.
    registry.boxes[2].suppressed = 1;
    // Counting is off for this update, so the leave is reported but the count keeps its 1.
    EXPECT_EQ(registry.update_occupancy(occupancy, at(4.5f), false),
              (std::vector<HotboxOccupancyChange>{{2, 2, 18, 1}}));
    EXPECT_EQ(registry.boxes[2].occupancy, 1);  // not counting
    registry.boxes[2].suppressed = 0;
    registry.boxes[2].enabled = 0;
    // A disabled box is unusable too, so a point within its bounds does not enter it.
    EXPECT_TRUE(registry.update_occupancy(occupancy, at(4.5f), true).empty());
    EXPECT_EQ(error_of([&] { registry.update_occupancy(occupancy, at(kInfinity), true); }),
              "Nonfinite hotbox query point");
}

TEST(HotboxOccupancy, RemovingABoxWhileInsideReportsOneLeave) {
    HotboxRegistry registry = row_of_boxes({9, 13});
    // Covers the same span as box 0, so one point enters both.
    const std::uint64_t runtime = registry.add_runtime_box(50, 1, {0, 0, 0, 0}, {1, 1, 1, 0});
    HotboxOccupancy occupancy;
    EXPECT_EQ(registry.update_occupancy(occupancy, at(0.5f), true).size(), 2u);
    EXPECT_EQ(registry.boxes[0].occupancy, 1);
    // Removal takes the box off the inside list at once but holds the leave back for the next
    // update, which also lowers the count.
    registry.remove_box(occupancy, 0);
    EXPECT_EQ(occupancy.inside, (std::vector<std::uint64_t>{runtime}));
    EXPECT_EQ(registry.update_occupancy(occupancy, at(0.5f), true),
              (std::vector<HotboxOccupancyChange>{{0, 2, 9, 2}}));
    EXPECT_EQ(registry.boxes[0].occupancy, 0);
    // The held leave is handed out once and not repeated.
    EXPECT_TRUE(registry.update_occupancy(occupancy, at(0.5f), true).empty());

    registry.remove_box(occupancy, runtime);
    EXPECT_TRUE(occupancy.inside.empty());
    // The slot of the removed box still supplies type and class for the late report, so removed
    // entries must stay in place.
    EXPECT_EQ(registry.update_occupancy(occupancy, at(0.5f), true),
              (std::vector<HotboxOccupancyChange>{{runtime, 2, 3, 2}}));
    EXPECT_EQ(registry.boxes[runtime].occupancy, 0);
}

// Several actors wander over a row of boxes that are removed, added and
// disabled at random; a plain model of the rules predicts every change and
// every count, and counts never leave 0..3.
TEST(HotboxOccupancy, RandomSequencesMatchAModel) {
    // A fixed seed lets a failing round and step be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; ++round) {
        HotboxRegistry registry = row_of_boxes({9, 13, 14, 8});
        std::vector<HotboxOccupancy> actors(5);
        // The model's own state: the boxes each actor is inside in order of entry, a count per box
        // index, and the leaves owed to an actor after a removal.
        std::vector<std::vector<std::uint64_t>> inside(actors.size());
        std::vector<std::int32_t> counts(registry.boxes.size(), 0);
        std::vector<std::vector<std::uint64_t>> departed(actors.size());
        for (int step = 0; step < 400; ++step) {
            // 0 removes a box, 1 adds one, 2 toggles enabled, and the other seven values update an
            // actor.
            const std::uint32_t event = rng() % 10;
            if (event == 0) {
                // Remove a live box; actors inside it are told on their next update.
                const std::uint64_t index = rng() % registry.boxes.size();
                // remove_box raises an error for a box already removed, so the step is skipped.
                if (registry.boxes[index].removed) continue;
                // Actor 0 removes it: it hears of the removal on its next
                // update; every other actor leaves it as an unusable box.
                registry.remove_box(actors[0], index);
                auto& list = inside[0];
                if (std::find(list.begin(), list.end(), index) != list.end()) {
                    list.erase(std::find(list.begin(), list.end(), index));
                    departed[0].push_back(index);
                }
                continue;
            }
            if (event == 1) {
                // 1000 + step is unused within a round, as the row has ids 1..4 and a step adds at
                // most one box. The minimum may exceed the maximum, such as 7 and 1; such a box
                // contains no point.
                const std::uint64_t index = registry.add_runtime_box(
                    1000 + step, 0, {float(rng() % 8), 0, 0, 0}, {float(rng() % 8 + 1), 1, 1, 0});
                // New boxes take the next index, which keeps counts lined up with the boxes.
                ASSERT_EQ(index, counts.size());
                counts.push_back(0);
                continue;
            }
            if (event == 2) {
                Hotbox& box = registry.boxes[rng() % registry.boxes.size()];
                box.enabled = box.enabled ? 0 : 1;
                continue;
            }
            const std::size_t a = rng() % actors.size();
            // x runs over 0..8 in halves and so lands on faces as well. y is 0, 0.5 or 1 and z
            // stays 0.5, within the boxes' 0..1, which leaves x to decide.
            const HotboxPoint point = at(float(rng() % 17) * 0.5f, float(rng() % 3) * 0.5f);
            // About one update in four goes uncounted, so counted entries and leaves need not
            // balance and the clamps come into play.
            const bool counting = rng() % 4 != 0;
            std::vector<HotboxOccupancyChange> expected;
            // Owed leaves come first, in order of removal, ahead of anything the new point causes.
            for (const std::uint64_t index : departed[a]) {
                // Stops at 0, because an uncounted entry followed by a counted leave would
                // otherwise give -1.
                if (counting) counts[index] = std::max(0, counts[index] - 1);
                expected.push_back({index, 2, registry.boxes[index].type, 0});
            }
            departed[a].clear();
            // Reads the bounds and usable() from the registry, so the model checks the bookkeeping
            // and takes usable() as given.
            const auto inside_now = [&](std::uint64_t index) {
                const Hotbox& box = registry.boxes[index];
                return box.usable() && box.bounds_min[0] <= point[0] &&
                       point[0] <= box.bounds_max[0] && point[1] <= 1.0f;
            };
            std::vector<std::uint64_t> kept;
            // Leaves follow the order in which the actor entered the boxes.
            for (const std::uint64_t index : inside[a]) {
                if (inside_now(index)) {
                    kept.push_back(index);
                } else {
                    if (counting) counts[index] = std::max(0, counts[index] - 1);
                    expected.push_back({index, 2, registry.boxes[index].type, 0});
                }
            }
            inside[a] = kept;
            // Entries follow the box index and go behind the kept boxes, which fixes the order of
            // later leaves.
            for (std::uint64_t index = 0; index < registry.boxes.size(); ++index) {
                if (!inside_now(index) || std::find(kept.begin(), kept.end(), index) != kept.end())
                    continue;
                // Stops at 3 although five actors may enter: five counted entries give 3, and five
                // counted leaves then give 2, 1, 0, 0, 0.
                if (counting) counts[index] = std::min(3, counts[index] + 1);
                inside[a].push_back(index);
                expected.push_back({index, 0, registry.boxes[index].type, 0});
            }
            auto changes = registry.update_occupancy(actors[a], point, counting);
            // The model does not predict the class, so it is blanked on the real side to match.
            for (auto& change : changes) change.box_class = 0;
            // Stops at the first difference, since later steps build on both states.
            ASSERT_EQ(changes, expected) << "round " << round << " step " << step;
            ASSERT_EQ(actors[a].inside, inside[a]);
            for (std::uint64_t index = 0; index < counts.size(); ++index) {
                ASSERT_EQ(registry.boxes[index].occupancy, counts[index]) << index;
                ASSERT_GE(registry.boxes[index].occupancy, 0);
                ASSERT_LE(registry.boxes[index].occupancy, 3);
            }
        }
    }
}

TEST(HotboxOccupancy, InteractionsAndCooldown) {
    // The four boxes share the unit cube, so one point enters them all, in index order.
    HotboxRegistry registry =
        build_hotbox_registry(std::vector{record(8, 1, {to(500), to(501)}), record(8, 2, {to(501)}),
                                          record(12, 3, {to(500)}), record(9, 4)},
                              1, host_ids());
    HotboxOccupancy occupancy;
    registry.update_occupancy(occupancy, at(0.5f), false);
    ASSERT_EQ(occupancy.inside.size(), 4u);
    // Equal priorities: the box entered first wins.
    EXPECT_EQ(registry.interaction_box(occupancy, 0), 0u);
    // A higher priority beats an earlier entry.
    registry.boxes[1].priority = 11;
    EXPECT_EQ(registry.interaction_box(occupancy, 0), 1u);
    EXPECT_EQ(registry.interaction_box(occupancy, 8), std::nullopt);  // type 12 ends the search
    registry.boxes[1].priority = 10;
    const HotboxInteraction first = registry.interact(occupancy, 0, true);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.box, 0u);
    EXPECT_FALSE(first.multiplayer);
    // One trigger for each link, in link order; after the 4 come the box's value 101 and its id 1.
    EXPECT_EQ(first.triggers,
              (std::vector<HotboxTrigger>{{0, 0, 500, 4, 101, 1}, {0, 1, 501, 4, 101, 1}}));
    // Using the box started a cooldown of 10. update_occupancy counts it down, and interact finds
    // nothing until it has run out.
    EXPECT_EQ(occupancy.cooldown, 10.0f);

    int updates = 0;
    while (!registry.interact(occupancy, 0, false).found) {
        registry.update_occupancy(occupancy, at(0.5f), false);
        ++updates;
        // Ends the test if the cooldown never runs out.
        ASSERT_LT(updates, 100);
    }
    // Fits a step of about 0.3 per update: 33 steps leave about 0.1 and the 34th ends it.
    EXPECT_EQ(updates, 34);

    occupancy.cooldown = 0.2f;
    registry.update_occupancy(occupancy, at(0.5f), false);
    // The last step stops at 0 and does not go negative.
    EXPECT_EQ(occupancy.cooldown, 0.0f);
    // With box 0 not armed and box 1 disabled, the choice falls to the type-12 box, which sets
    // multiplayer and returns no triggers although it has a link.
    registry.boxes[0].armed = 0;
    registry.boxes[1].enabled = 0;
    const HotboxInteraction special = registry.interact(occupancy, 0, true);
    EXPECT_EQ(special.box, 2u);
    EXPECT_TRUE(special.multiplayer);
    EXPECT_TRUE(special.triggers.empty());
}

// ---- Messages -------------------------------------------------------------------------------

TEST(HotboxMessages, LinksTriggersSwitchesAndEvents) {
    // Ids start at 7 and indexes at 0, so index 1 is id 8 with value 108. The calls below take the
    // index.
    HotboxRegistry registry = build_hotbox_registry(
        std::vector{record(9, 7), record(15, 8, {to(7)}), record(1, 9, {to(600), to(900)}),
                    record(7, 10, {to(600)}), record(3, 11, {to(950)}), record(5, 12, {to(800)}),
                    record(11, 13, {to(700)}), record(12, 14, {to(500)}), record(12, 15),
                    record(16, 16), record(6, 17, {to(900)})},
        1, host_ids());
    // Jump zones: entering names the linked box, leaving carries the value.
    EXPECT_EQ(registry.actor_event(1, 0), (HotboxActorEvent{15, 0, 7}));
    EXPECT_EQ(registry.actor_event(1, 2), (HotboxActorEvent{15, 2, 108}));
    // Index 9 is a type-16 box without links, and entering it needs link 0.
    EXPECT_EQ(error_of([&] { registry.actor_event(9, 0); }),
              "Jump-zone hotbox without a link (00172898 reads link 0 unchecked)");
    // A type-9 box needs no link, as it carries its own value 107 on entry.
    EXPECT_EQ(registry.actor_event(0, 0), (HotboxActorEvent{9, 0, 107}));
    // Payloads 1 and 4 give no event, while 3 below is an error.
    EXPECT_EQ(registry.actor_event(0, 1), std::nullopt);
    EXPECT_EQ(registry.actor_event(0, 4), std::nullopt);
    EXPECT_EQ(registry.actor_event(2, 0), std::nullopt);
    EXPECT_EQ(registry.actor_event(6, 2), std::nullopt);
    EXPECT_EQ(error_of([&] { registry.actor_event(0, 3); }),
              "Hotbox event payload 3 (virtual +0x114) is not hosted");
    // Set by hand because the builder refuses type 10; it is put back for the later checks.
    registry.boxes[0].type = 10;
    EXPECT_EQ(error_of([&] { registry.actor_event(0, 2); }),
              "Hotbox type 10 events are not hosted");
    registry.boxes[0].type = 9;
    EXPECT_THROW(registry.actor_event(99, 0), std::out_of_range);

    // The third number is 1 on entering and 0 on leaving. Type 1 sends both, to each of its links;
    // type 7 below sends only on leaving and type 6 only on entering.
    EXPECT_EQ(registry.link_messages(2, 0),
              (std::vector<HotboxLinkMessage>{{2, 600, 1, 0, 0}, {2, 900, 1, 0, 0}}));
    EXPECT_EQ(registry.link_messages(2, 2),
              (std::vector<HotboxLinkMessage>{{2, 600, 0, 0, 0}, {2, 900, 0, 0, 0}}));
    EXPECT_TRUE(registry.link_messages(3, 0).empty());
    EXPECT_EQ(registry.link_messages(3, 2), (std::vector<HotboxLinkMessage>{{3, 600, 0, 0, 0}}));
    EXPECT_EQ(registry.link_messages(10, 0), (std::vector<HotboxLinkMessage>{{10, 900, 1, 0, 0}}));
    EXPECT_TRUE(registry.link_messages(10, 2).empty());
    // The leave message seen above goes away once the box is disabled.
    registry.boxes[3].enabled = 0;
    EXPECT_TRUE(registry.link_messages(3, 2).empty());

    // The last number is the box's id 11, where the first is its index 4.
    EXPECT_EQ(registry.type3_triggers(4), (std::vector<HotboxType3Trigger>{{4, 950, 0, 0, 11}}));
    EXPECT_EQ(error_of([&] { registry.type3_triggers(5); }),
              "Type-3 enter triggers of a box of type 5");

    // Entering names the environment 800; leaving gives action 1 and no id.
    EXPECT_EQ(registry.environment_action(5, 0), (HotboxEnvironmentAction{0, 800}));
    EXPECT_EQ(registry.environment_action(5, 2), (HotboxEnvironmentAction{1, 0}));
    EXPECT_EQ(registry.environment_action(5, 1), std::nullopt);
    EXPECT_EQ(registry.environment_action(6, 0), std::nullopt);
    // Both directions name the camera 700, and the first number is 1 on entering and 0 on leaving.
    EXPECT_EQ(registry.camera_switch(6, 0), (HotboxCameraSwitch{1, 700}));
    EXPECT_EQ(registry.camera_switch(6, 2), (HotboxCameraSwitch{0, 700}));
    EXPECT_EQ(registry.camera_switch(5, 0), std::nullopt);

    // Link 0 of box 7 targets object 500, and the trigger carries the box's value 114 and id 14.
    EXPECT_EQ(apply_hotbox_link_action(registry, 7), (HotboxTrigger{7, 0, 500, 7, 114, 14}));
    // Box 8 has the right type but no link, while box 0 in the next check has the wrong type.
    EXPECT_EQ(error_of([&] { apply_hotbox_link_action(registry, 8); }),
              "Type-12 hotbox without a link (00171880 reads +68[0] unchecked)");
    EXPECT_EQ(error_of([&] { apply_hotbox_link_action(registry, 0); }),
              "Hotbox +0x114 by HotboxMsg action 3 for a box of type 9 is not hosted (only 12, "
              "00171880)");
    // The type-12 box accepted by apply_hotbox_link_action is refused here, as object_triggers
    // takes types 8 and 18 only.
    EXPECT_EQ(error_of([&] { registry.object_triggers(7); }),
              "Hotbox +0x114 (00171c90) for a box of type 12 (only 8 and 0x12)");
}

}  // namespace
}  // namespace tovik
