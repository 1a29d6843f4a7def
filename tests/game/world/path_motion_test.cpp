/*
 * Steps a PathMotion by hand and compares its notices, waypoint, segment parameter and pose with
 * values worked out beforehand. A motion is started by resume, set_position or set_stop_target and
 * then advanced by step. After each of these calls notices() holds only what that call raised, so
 * it has to be read before the next one. Later tests replace the storage that holds the motion's
 * record words and check that the waypoint, stop target and progress follow it. Refused input is
 * recognised by its exact error text, which error_of returns.
 */
#include "path_motion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "error_text.h"
#include "path_fixtures.h"

namespace tovik {
namespace {

using test::error_of;
using test::pathed_object;

// Builds an expected list in order, since the comparison is of whole sequences. A notice without a
// waypoint to report, such as pose, carries -1.
std::vector<PathNotice> notices(std::initializer_list<std::pair<const char*, int>> list) {
    std::vector<PathNotice> result;
    for (const auto& [name, value] : list) result.push_back({name, value});
    return result;
}

// Comparing bits is stricter than comparing floats: 0.0f == -0.0f holds although their bits
// differ. It is used where the sign of a zero or the last bit of a result matters.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The straight path of four waypoints 4 apart, speed 2 (file speed 1).
PathMotion four_waypoints(std::uint32_t mode, float end_delay = 0.0f) {
    // The motion runs at twice the file speed, so a step of 1.0f covers 2 units, half of the 4
    // between two waypoints.
    return PathMotion(
        pathed_object({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {12, 0, 0}}, mode, 1.0f, end_delay));
}

// The parameter grows by time * speed / distance, here 1 * 2 / 4 = 0.5 a step, so each segment
// takes two steps. A step that completes an inner segment raises only its waypoint; the one that
// ends the path adds stopped and then pose.
TEST(PathMotion, ModeOneTravelsToTheEndAndStops) {
    PathMotion motion = four_waypoints(1);
    // One distance is kept per waypoint, measured to the next one. The last waypoint has no
    // successor, hence the 0.
    EXPECT_EQ(motion.segment_distances(), (std::vector<float>{4, 4, 4, 0}));
    EXPECT_EQ(motion.speed(), 2.0f);
    motion.resume();
    EXPECT_EQ(motion.notices(), notices({{"moving", -1}}));

    motion.step(1.0f);
    EXPECT_EQ(motion.segment_parameter(), 0.5f);
    EXPECT_EQ(motion.notices(), notices({{"pose", -1}}));
    EXPECT_EQ(motion.position(), (PathPoint{2, 0, 0}));

    const std::vector<std::vector<PathNotice>> expected = {
        notices({{"waypoint", 1}}), notices({{"pose", -1}}), notices({{"waypoint", 2}}),
        notices({{"pose", -1}}), notices({{"waypoint", 3}, {"stopped", 3}, {"pose", -1}})};
    for (const auto& want : expected) {
        motion.step(1.0f);
        EXPECT_EQ(motion.notices(), want);
    }
    EXPECT_TRUE(motion.stopped());
    // Even in mode 1 the direction flips on arrival. A further step on the stopped motion raises
    // nothing.
    EXPECT_EQ(motion.direction(), -1);
    EXPECT_EQ(motion.current_waypoint(), 3);
    EXPECT_EQ(motion.position(), (PathPoint{12, 0, 0}));
    motion.step(1.0f);
    EXPECT_TRUE(motion.notices().empty());

    // Time left over when a segment completes is not carried on.
    PathMotion long_step = four_waypoints(1);
    long_step.resume();
    // This is 3.5 * 2 / 4 = 1.75 segments, yet only waypoint 1 is reported and the parameter
    // restarts at 0, not 0.75. The next step counts from there: 0.5 * 2 / 4 = 0.25.
    long_step.step(3.5f);
    EXPECT_EQ(long_step.notices(), notices({{"waypoint", 1}}));
    EXPECT_EQ(long_step.segment_parameter(), 0.0f);
    long_step.step(0.5f);
    EXPECT_EQ(long_step.segment_parameter(), 0.25f);
}

TEST(PathMotion, ModeThreeWaitsAndComesBack) {
    PathMotion motion = four_waypoints(3, 1.5f);
    motion.resume();
    std::vector<PathNotice> all;
    // Six half segments reach waypoint 3. Mode 3 raises no stopped there: the motion turns round
    // and starts its wait, and the arriving step uses up none of the 1.5.
    for (int i = 0; i < 6; ++i) {
        motion.step(1.0f);
        all.insert(all.end(), motion.notices().begin(), motion.notices().end());
    }
    EXPECT_EQ(all, notices({{"pose", -1},
                            {"waypoint", 1},
                            {"pose", -1},
                            {"waypoint", 2},
                            {"pose", -1},
                            {"waypoint", 3}}));
    EXPECT_FALSE(motion.stopped());
    EXPECT_EQ(motion.delay_remaining(), 1.5f);
    EXPECT_EQ(motion.direction(), -1);

    motion.step(1.0f);  // half the delay
    EXPECT_TRUE(motion.notices().empty());
    // The delay had 0.5 left, but the move still uses the whole step: 1 * 2 / 4 is half a segment,
    // from 12 back to 10. The unused 0.5 alone would have reached only 11.
    motion.step(1.0f);  // the rest, then the first half of the way back
    EXPECT_EQ(motion.notices(), notices({{"delay_end", -1}, {"pose", -1}}));
    EXPECT_EQ(motion.position(), (PathPoint{10, 0, 0}));
    all.clear();
    // Half of the first segment back is already done, so five steps finish the return. On this
    // last arrival pose comes before stopped, the reverse of the order at the end of a mode 1
    // path.
    for (int i = 0; i < 5; ++i) {
        motion.step(1.0f);
        all.insert(all.end(), motion.notices().begin(), motion.notices().end());
    }
    EXPECT_EQ(all, notices({{"waypoint", 2},
                            {"pose", -1},
                            {"waypoint", 1},
                            {"pose", -1},
                            {"waypoint", 0},
                            {"pose", -1},
                            {"stopped", 0}}));
    EXPECT_TRUE(motion.stopped());
    EXPECT_EQ(motion.direction(), 1);
    EXPECT_EQ(motion.segment_parameter(), 1.0f);
}

TEST(PathMotion, ZeroSegmentsTargetsAndSpeeds) {
    // Two identical points: the segment counts as length 1. A zero distance
    // (the last waypoint's) completes in one step of any length.
    PathMotion repeated(test::pathed_object({{1, 1, 1}, {1, 1, 1}}, 1, 0.0f));
    EXPECT_EQ(repeated.segment_distances(), (std::vector<float>{1, 0}));
    PathMotion single(test::pathed_object({{1, 2, 3}}, 1, 0.0f));
    EXPECT_EQ(single.segment_distances(), (std::vector<float>{0}));
    single.resume();
    // The zero distance completes the segment although both time and speed are 0. The notice names
    // waypoint 1, which this path does not have, while current_waypoint stays 0, so the number in
    // a notice need not be a valid index.
    single.step(0.0f);
    EXPECT_EQ(single.notices(), notices({{"waypoint", 1}, {"stopped", 1}, {"pose", -1}}));
    EXPECT_EQ(single.current_waypoint(), 0);

    PathMotion motion = four_waypoints(1);
    motion.set_position(0);  // the current waypoint
    EXPECT_TRUE(motion.notices().empty());
    EXPECT_TRUE(motion.stopped());
    motion.set_position(4);  // outside the path
    EXPECT_TRUE(motion.notices().empty());
    // An index outside the path is ignored by set_position, but set_stop_target still starts the
    // motion and raises moving with 0. A valid target, such as 2 below, first raises moving with
    // its own index.
    motion.set_stop_target(9);
    EXPECT_FALSE(motion.stopped());
    EXPECT_EQ(motion.notices(), notices({{"moving", 0}}));

    PathMotion target = four_waypoints(1);
    target.set_stop_target(2);
    EXPECT_EQ(target.notices(), notices({{"moving", 2}, {"moving", 0}}));
    EXPECT_EQ(target.stop_target(), 2);
    // Each step covers one segment, 2 * 2 / 4 = 1. The first passes waypoint 1; the second reaches
    // the target, which stops the motion short of the path's end and puts the target back to -1.
    target.step(2.0f);
    target.step(2.0f);
    EXPECT_EQ(target.notices(), notices({{"waypoint", 2}, {"pose", -1}, {"stopped", 2}}));
    EXPECT_EQ(target.stop_target(), -1);

    // A refused value must leave the motion as it was, which is why the speed is still 2 after the
    // loop.
    for (float bad : {-1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        EXPECT_EQ(error_of([&] { motion.set_speed(bad); }), "Unsupported motion script speed");
        EXPECT_EQ(error_of([&] { motion.step(bad); }), "Unsupported motion timestep");
    }
    EXPECT_EQ(motion.speed(), 2.0f);
    // Negative zero is not below zero, so it is accepted, and its sign bit is kept.
    motion.set_speed(-0.0f);
    EXPECT_EQ(bits(motion.speed()), 0x80000000u);
}

// The expected values repeat the motion's float arithmetic in the same order, because regrouping
// float operations can change the last bit and bits are compared. The segment is about 4.69 long,
// so t is about 0.3 * 1.4 / 4.69 = 0.09. Keep the terms that look useless, such as 0.0f * t: they
// stand for the zero components of the quaternions.
TEST(PathMotion, PosesAreWorkedOutInSinglePrecision) {
    const float half_turn = 0.70710677f;
    PathMotion motion(test::pathed_object({{0.1f, 0.2f, 0.3f}, {3.7f, -1.3f, 2.9f}}, 1, 0.7f, 0.0f,
                                          {{0, 0, 0, 1}, {0, 0, half_turn, half_turn}}));
    motion.resume();
    motion.step(0.3f);
    // The segment's length and the step's parameter, in single precision.
    const float dx = 3.7f - 0.1f, dy = -1.3f - 0.2f, dz = 2.9f - 0.3f;
    const float length = std::sqrt((dy * dy + dx * dx) + dz * dz);
    EXPECT_EQ(bits(motion.segment_distances()[0]), bits(length));
    const float t = 0.3f * (0.7f * 2.0f) / length + 0.0f;
    EXPECT_EQ(bits(motion.segment_parameter()), bits(t));
    const PathPoint want{(3.7f - 0.1f) * t + 0.1f, (-1.3f - 0.2f) * t + 0.2f,
                         (2.9f - 0.3f) * t + 0.3f};
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(bits(motion.position()[c]), bits(want[c])) << c;

    // The blend from no turn toward a quarter turn about z, normalised.
    const float z = t * half_turn + 0.0f - 0.0f * t;
    const float w = (t * half_turn + 1.0f) - 1.0f * t;
    const float norm = std::sqrt(((0.0f + 0.0f) + z * z) + w * w);
    const float qz = z / norm, qw = w / norm;
    const PathBasis basis = motion.basis();
    // Elements 0 to 2 are the turned x axis, (cos, sin, 0) for a turn about z. Elements 1 and 3
    // therefore have opposite signs, and a transposed basis would fail here.
    EXPECT_EQ(bits(basis[0]), bits((1.0f - 0.0f) - 2.0f * qz * qz));
    EXPECT_EQ(bits(basis[1]), bits(2.0f * qw * qz + 0.0f));
    EXPECT_EQ(bits(basis[3]), bits(0.0f - 2.0f * qw * qz));
    EXPECT_EQ(bits(basis[8]), bits(1.0f));

    // Opposite quaternions blend the shorter way: no turn at all.
    PathMotion opposite(
        test::pathed_object({{0, 0, 0}, {1, 0, 0}}, 1, 0.25f, 0.0f, {{0, 0, 0, 1}, {0, 0, 0, -1}}));
    opposite.resume();
    // Here t is 1 * 0.5 / 1 = 0.5. Blended as given, the two w parts would cancel, 0.5 - 0.5 = 0,
    // and leave nothing to normalise, so one endpoint has to be negated first.
    opposite.step(1.0f);
    EXPECT_EQ(opposite.basis(), (PathBasis{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // A waypoint transform moves every waypoint through the matrix of index 3i.
    PathMotion moved = four_waypoints(1);
    std::vector<std::size_t> asked;
    moved.set_waypoint_transform([&asked](std::size_t index) {
        asked.push_back(index);
        return PathMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 200, 300, 1};
    });
    // The translation sits in elements 12 to 14, so (8, 0, 0) becomes (108, 200, 300). Only the
    // matrix of the requested waypoint is fetched, index 3 * 2 = 6.
    EXPECT_EQ(moved.waypoint_position(2), (PathPoint{108, 200, 300}));
    EXPECT_EQ(asked, (std::vector<std::size_t>{6}));
}

TEST(PathMotion, RecordWordsGoThroughTheAccessor) {
    PathMotion motion = four_waypoints(1);
    // The local block starts as (0, 1, -1); bad offsets are refused.
    const auto& local = motion.local_accessor();
    EXPECT_EQ(local.read(0), 0u);
    EXPECT_EQ(local.read(4), 1u);
    EXPECT_EQ(local.read(8), 0xFFFFFFFFu);
    // The block holds three 32-bit words at 0, 4 and 8. Offset 12 lies past the end, and 2 and 7
    // are not multiples of 4.
    for (std::uint32_t offset : {12u, 2u, 7u}) {
        EXPECT_EQ(error_of([&] { local.read(offset); }), "Pathed local block: invalid word offset")
            << offset;
    }

    std::map<std::uint32_t, std::int32_t> record{{0, 0}, {4, 1}, {8, -1}};
    std::vector<std::pair<std::uint32_t, std::int32_t>> writes;
    PathedStorageAccessor recording;
    // map::at throws for a missing key, so a read at any offset but 0, 4 or 8 would show up as an
    // error.
    recording.read = [&record](std::uint32_t offset) {
        return static_cast<std::uint32_t>(record.at(offset));
    };
    recording.write = [&](std::uint32_t offset, std::int32_t value) {
        writes.push_back({offset, value});
        record[offset] = value;
    };
    motion.set_storage(recording);
    // Word 8 is the stop target and goes from -1 to 2. Word 0, the current waypoint, changes on
    // arrival. Progress within a segment is not in the record, so the halfway step below writes
    // nothing.
    motion.set_position(2);
    EXPECT_EQ(
        writes,
        (std::vector<std::pair<std::uint32_t, std::int32_t>>{{8, 2}}));  // only the changed word
    writes.clear();
    motion.step(1.0f);  // halfway: nothing changes
    EXPECT_TRUE(writes.empty());
    motion.step(1.0f);  // waypoint 1
    EXPECT_EQ(writes, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{0, 1}}));

    PathedStorageAccessor half;
    half.read = recording.read;
    EXPECT_EQ(error_of([&] { motion.set_storage(half); }),
              "PathedGOBJ incomplete storage accessor");
    // The recording accessor is still installed after the refused one, so there is no local block
    // attached to release.
    EXPECT_EQ(error_of([&] { motion.release_local_attachment(); }),
              "PathedGOBJ local release without a local attachment");
    motion.set_storage(std::nullopt);
    EXPECT_EQ(error_of([&] { motion.sync(); }),
              "unhosted(0x00216c60): PathedGOBJ dereferences null +d0");
    EXPECT_EQ(error_of([&] { motion.write_back(); }), "PathedGOBJ write through null +d0");

    PathMotion released = four_waypoints(1);
    // This copy outlives the release and can still be called, so it has to raise an error rather
    // than return old words.
    const PathedStorageAccessor kept = released.local_accessor();
    released.release_local_attachment();
    EXPECT_EQ(error_of([&] { kept.read(0); }), "Pathed local block already released");
}

// The network code's view of a motion: the storage it reads through (the
// local block's until another is installed), the local motion flag a new
// motion starts with, and the segment sync that restarts the progress only
// when the record's current waypoint moved.
TEST(PathMotion, StorageLocalFlagAndSegmentSync) {
    PathMotion motion = four_waypoints(1);
    ASSERT_TRUE(motion.storage().has_value());
    EXPECT_TRUE(motion.storage()->local);
    EXPECT_EQ(motion.storage()->read(8), 0xFFFFFFFFu);
    EXPECT_TRUE(motion.local_motion());
    motion.clear_local_motion();
    EXPECT_FALSE(motion.local_motion());
    EXPECT_TRUE(four_waypoints(1).local_motion()) << "each motion starts with its own flag";

    std::map<std::uint32_t, std::int32_t> record{{0, 0}, {4, 1}, {8, -1}};
    PathedStorageAccessor network;
    network.read = [&record](std::uint32_t offset) {
        return static_cast<std::uint32_t>(record.at(offset));
    };
    network.write = [&record](std::uint32_t offset, std::int32_t value) { record[offset] = value; };
    motion.set_storage(network);
    EXPECT_FALSE(motion.storage()->local);
    motion.set_position(3);
    motion.step(1.0f);  // half way toward waypoint 1
    // The progress is 1 * 2 / 4 = 0.5. It must not be 0, or keeping it and restarting it would
    // look alike in the cases below.
    const float halfway = motion.segment_parameter();
    ASSERT_GT(halfway, 0.0f);
    ASSERT_LT(halfway, 1.0f);

    struct Case {
        const char* name;
        std::int32_t current;  // the record's word 0
        float progress;        // the segment parameter after the sync
    };
    const Case cases[] = {
        {"the same waypoint keeps the progress", 0, halfway},
        {"a moved waypoint restarts it", 2, 0.0f},
        {"and then keeps it", 2, 0.0f},
    };
    // The cases share one motion and depend on their order: the second moves the record from
    // waypoint 0 to 2, and the third finds 2 again, so nothing has moved since the last sync.
    for (const Case& c : cases) {
        record[0] = c.current;
        EXPECT_EQ(motion.sync_segment(), c.current) << c.name;
        EXPECT_EQ(motion.current_waypoint(), c.current) << c.name;
        EXPECT_EQ(motion.segment_parameter(), c.progress) << c.name;
    }

    motion.set_storage(std::nullopt);
    EXPECT_FALSE(motion.storage().has_value());
    EXPECT_EQ(error_of([&] { motion.sync_segment(); }),
              "unhosted(0x00216c60): PathedGOBJ dereferences null +d0");
}

TEST(PathMotion, ConstructionChecks) {
    struct Case {
        const char* what;
        PopulationObject object;
        const char* error;
    };
    // Starts from an object that builds and changes one thing in it, so an error can be traced to
    // that change.
    auto with = [](auto change) {
        PopulationObject object = test::pathed_object({{0, 0, 0}, {1, 0, 0}}, 1, 1.0f);
        change(object);
        return object;
    };
    const float nan = std::nanf("");
    // Two cases use finite input that overflows: the file speed 3e38 doubles to 6e38, and the
    // distance from -3e38 to 3e38 is also 6e38, beyond the float maximum of about 3.4e38.
    const Case cases[] = {
        {"position", with([&](PopulationObject& o) { o.position.y = nan; }),
         "Nonfinite stored object position"},
        {"basis", with([&](PopulationObject& o) { o.basis[7] = INFINITY; }),
         "Nonfinite stored object basis"},
        {"kind", with([](PopulationObject& o) { o.kind = 3; }),
         "Only kind-2 paths in mode 1 or 3 (00216c60) with matching point/rotation arrays are "
         "supported"},
        {"mode", with([](PopulationObject& o) { o.path_mode = 2; }),
         "Only kind-2 paths in mode 1 or 3 (00216c60) with matching point/rotation arrays are "
         "supported"},
        {"rotations", with([](PopulationObject& o) { o.path_rotations.pop_back(); }),
         "Only kind-2 paths in mode 1 or 3 (00216c60) with matching point/rotation arrays are "
         "supported"},
        {"delay",
         with([&](PopulationObject& o) { o.path_delay = std::bit_cast<std::uint32_t>(nan); }),
         "Nonfinite path delay word (+c4)"},
        {"speed", with([](PopulationObject& o) { o.path_speed = -0.5f; }),
         "Unsupported motion file speed"},
        {"huge speed", with([](PopulationObject& o) { o.path_speed = 3e38f; }),
         "Unsupported motion file speed"},
        {"quaternion", with([&](PopulationObject& o) { o.path_rotations[1].z = nan; }),
         "Nonfinite path quaternion"},
        {"squared length 1.002", with([](PopulationObject& o) {
             o.path_rotations[1] = {0, 0, 0, std::sqrt(1.002f)};
         }),
         "Non-unit endpoint quaternion is unsupported"},
        {"point", with([&](PopulationObject& o) { o.path_points[0].x = nan; }),
         "Nonfinite path point"},
        {"distance",
         with([](PopulationObject& o) { o.path_points[1].x = 3e38f, o.path_points[0].x = -3e38f; }),
         "Nonfinite path distance"},
        {"nearly unit", with([](PopulationObject& o) {
             o.path_rotations[1] = {0, 0, 0, std::sqrt(1.0009f)};
         }),
         ""},
        {"negative zero speed", with([](PopulationObject& o) { o.path_speed = -0.0f; }), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { PathMotion motion(c.object); }), c.error) << c.what;
    // The case is picked by position: 13 is the last entry, the negative zero speed. Inserting a
    // case before it shifts the index.
    PathMotion negative_zero(cases[13].object);
    EXPECT_EQ(bits(negative_zero.speed()), 0x80000000u);

    PathMotion carried = four_waypoints(1);
    PathMatrix root{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    carried.set_root_pose(root);
    EXPECT_EQ(carried.position(), (PathPoint{5, 6, 7}));
    EXPECT_EQ(carried.notices(), notices({{"pose", -1}}));
    root[3] = nan;  // the fourth column is otherwise ignored
    EXPECT_EQ(error_of([&] { carried.set_root_pose(root); }), "Nonfinite carried object root");
}

TEST(PathMotion, ConstructionEdgeCases) {
    // Squared lengths within 0.001 of 1 build; 1.002 is refused.
    const float near = std::sqrt(1.0009f);
    // The limit is on the distance from 1: 0.0009 passes and 0.002 does not. The accepted value is
    // on the first waypoint's w and the refused one on the second's y, so both endpoints and more
    // than one component are covered.
    const float far = std::sqrt(1.002f);
    PathMotion accepted(test::pathed_object({{0, 0, 0}, {1, 0, 0}}, 1, 1.0f, 0.0f,
                                            {{0, 0, 0, near}, {0, 0, 0, 1}}));
    EXPECT_EQ(accepted.waypoint_count(), 2u);
    EXPECT_EQ(error_of([&] {
                  PathMotion refused(test::pathed_object({{0, 0, 0}, {1, 0, 0}}, 1, 1.0f, 0.0f,
                                                         {{0, 0, 0, 1}, {0, far, 0, 0}}));
              }),
              "Non-unit endpoint quaternion is unsupported");
    // A file speed of -0.0 is not negative and stays -0.0.
    PathMotion still(test::pathed_object({{0, 0, 0}, {1, 0, 0}}, 3, -0.0f));
    EXPECT_EQ(bits(still.speed()), bits(-0.0f));
    // A NaN in the otherwise ignored fourth column still refuses the pose.
    PathMatrix root{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    root[7] = std::nanf("");
    EXPECT_EQ(error_of([&] { still.set_root_pose(root); }), "Nonfinite carried object root");
}

}  // namespace
}  // namespace tovik
