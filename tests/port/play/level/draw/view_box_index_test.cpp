// The index of a level's scene object records by their world boxes: what a
// frame's view may see, so a pass clips only those. It must never rule out a
// record the exact clip test finds inside the view, and should rule out most
// of a level spread around the camera.

#include "view_box_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "player_camera_step.h"
#include "scene_draw_order.h"

namespace view_box_index_test {
namespace {

using namespace tovik::play;

// A box turned by `angle` about z (and tipped about x by `tip`) and placed
// at `at`.
SceneObjectRecord placed_box(const std::array<float, 3>& at, const std::array<float, 3>& half,
                             float angle, float tip) {
    SceneObjectRecord record;
    record.list_id = 0x20f0;
    record.bounds_min = {-half[0], -half[1], -half[2]};
    record.bounds_max = {half[0], half[1], half[2]};
    const float c = std::cos(angle), s = std::sin(angle), ct = std::cos(tip), st = std::sin(tip);
    record.placement = std::array<float, 16>{c,      s,       0,  0, -s * ct, c * ct, st,    0,
                                             s * st, -c * st, ct, 0, at[0],   at[1],  at[2], 1};
    return record;
}

// A camera at `eye` looking along heading `yaw` and pitch `pitch`, z up.
FrameViewPlanes planes_at(const std::array<float, 3>& eye, float yaw, float pitch, float fov,
                          std::uint32_t width = 640, std::uint32_t height = 480) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    CameraFrame frame;
    const std::array<float, 4> forward{-sy * cp, cy * cp, sp, 0};
    const std::array<float, 4> right{cy, sy, 0, 0};
    const std::array<float, 4> up{sy * sp, -cy * sp, cp, 0};
    frame.view = {{right, forward, up, {eye[0], eye[1], eye[2], 1}}};
    frame.fov = fov;
    return frame_view_planes(frame, width, height);
}

struct Level {
    std::vector<SceneObjectRecord> records;
    std::vector<std::uint64_t> objects;  // one item per record, in a shuffled order
};

// Boxes spread over a field around the origin, some with no placement, some
// thin, some huge; every item names a record, a few name the same one.
Level spread_level(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> field(-300.0f, 300.0f);
    std::uniform_real_distribution<float> height(-20.0f, 40.0f);
    std::uniform_real_distribution<float> size(0.01f, 3.0f);
    std::uniform_real_distribution<float> turn(-3.2f, 3.2f);
    Level level;
    for (std::size_t i = 0; i < count; ++i) {
        const float big = i % 97 == 0 ? 60.0f : 1.0f;
        SceneObjectRecord record =
            placed_box({field(random), field(random), height(random)},
                       {big * size(random), big * size(random), size(random)}, turn(random),
                       i % 5 == 0 ? turn(random) : 0.0f);
        if (i % 41 == 0) record.placement.reset();
        level.records.push_back(record);
        level.objects.push_back(i % 13 == 0 && i != 0 ? i - 1 : i);
    }
    std::shuffle(level.objects.begin(), level.objects.end(), random);
    return level;
}

// The items the exact test finds inside `view`.
std::vector<std::uint32_t> inside_items(const Level& level, const tovik::ConsoleMatrix& view) {
    std::vector<std::uint32_t> inside;
    for (std::size_t i = 0; i < level.objects.size(); ++i) {
        if (level.objects[i] >= level.records.size()) continue;
        if (clip_scene_record(level.records[level.objects[i]], view).code != 0x80)
            inside.push_back(static_cast<std::uint32_t>(i));
    }
    return inside;
}

// Over many views of a level, the candidates hold every item the exact test
// finds inside, in item order, and far fewer than all the items.
TEST(ViewBoxIndex, CandidatesHoldEveryItemTheClipFindsInsideAndFewOthers) {
    const struct Case {
        std::uint32_t seed;
        std::size_t records;
        float fov;
        std::uint32_t width, height;
    } cases[] = {{1, 2000, 1.0f, 640, 480},
                 {2, 500, 1.6f, 1280, 720},
                 {3, 3000, 0.4f, 480, 640},
                 {4, 9, 1.0f, 640, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const Level level = spread_level(c.seed, c.records);
        const ViewBoxIndex index(level.objects, level.records, {});
        EXPECT_EQ(index.size(), level.objects.size());
        EXPECT_EQ(index.filed(), level.objects.size());
        std::mt19937 random(c.seed * 7u);
        std::uniform_real_distribution<float> place(-320.0f, 320.0f);
        std::uniform_real_distribution<float> angle(-3.14f, 3.14f);
        std::uniform_real_distribution<float> pitch(-1.5f, 1.5f);
        std::size_t handed = 0;
        std::size_t inside_total = 0;
        std::vector<std::uint32_t> candidates;
        for (int view = 0; view < 60; ++view) {
            const std::array<float, 3> eye{place(random), place(random),
                                           view % 3 == 0 ? 500.0f : 2.0f};
            const FrameViewPlanes planes =
                planes_at(eye, angle(random), pitch(random), c.fov, c.width, c.height);
            for (const tovik::ConsoleMatrix* m : {&planes.wide, &planes.four_three}) {
                index.candidates(*m, candidates);
                ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
                ASSERT_EQ(std::adjacent_find(candidates.begin(), candidates.end()),
                          candidates.end());
                const std::vector<std::uint32_t> inside = inside_items(level, *m);
                for (const std::uint32_t item : inside)
                    ASSERT_TRUE(std::binary_search(candidates.begin(), candidates.end(), item))
                        << "item " << item << " inside view " << view << " was ruled out";
                handed += candidates.size();
                inside_total += inside.size();
            }
        }
        if (c.records >= 500) {
            // The views see a small part of the field: the index hands out
            // not many more than the exact test keeps.
            EXPECT_LT(handed, 120 * level.objects.size() / 4);
            EXPECT_LT(handed, inside_total + inside_total / 5 + 120 * 8);
        }
    }
}

// Records that move, records past the scene's and boxes the tree cannot
// bound are handed out in every view; a view that is not finite rules
// nothing out.
TEST(ViewBoxIndex, MovingUnboundedAndMissingRecordsAreHandedOutEveryFrame) {
    std::vector<SceneObjectRecord> records;
    for (int i = 0; i < 40; ++i)
        records.push_back(placed_box({0, -100.0f - i, 0}, {1, 1, 1}, 0, 0));
    records[3].placement->at(0) = std::numeric_limits<float>::quiet_NaN();
    records[4].bounds_max[1] = std::numeric_limits<float>::infinity();
    records[5].placement->at(3) = 0.5f;  // not a turn and a move
    records[6].bounds_min[2] = -1e30f;
    std::vector<std::uint64_t> objects;
    for (std::uint64_t i = 0; i < records.size(); ++i) objects.push_back(i);
    objects.push_back(999);
    std::vector<bool> moving(records.size(), false);
    moving[10] = moving[20] = true;
    const ViewBoxIndex index(objects, records, moving);
    EXPECT_EQ(index.filed(), records.size() - 6);

    // The camera looks along +y: every box lies behind it.
    const FrameViewPlanes planes = planes_at({0, 0, 0}, 0, 0, 1.0f);
    std::vector<std::uint32_t> candidates;
    index.candidates(planes.wide, candidates);
    EXPECT_EQ(candidates, (std::vector<std::uint32_t>{3, 4, 5, 6, 10, 20, 40}));

    tovik::ConsoleMatrix broken = planes.wide;
    broken[5] = std::numeric_limits<float>::infinity();
    index.candidates(broken, candidates);
    EXPECT_EQ(candidates.size(), objects.size());

    // Turned round, the camera sees them, the moved ones too.
    for (int i = 0; i < 40; ++i) {
        if (i >= 3 && i <= 6) continue;
        records[i].placement->at(13) = 100.0f + i;
    }
    const ViewBoxIndex ahead(objects, records, {});
    ahead.candidates(planes.wide, candidates);
    for (const std::uint32_t item : inside_items({records, objects}, planes.wide))
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), item)) << item;
    EXPECT_GT(candidates.size(), 20u);
}

// Boxes at a plane, a little inside it and a little beyond by less than the
// exact test's rounding could move them, at near and far distances: the
// index leaves every one the exact test keeps; one well beyond is ruled out.
TEST(ViewBoxIndex, BoxesAtAPlaneAreLeftToTheExactTest) {
    const FrameViewPlanes planes = planes_at({0, 0, 0}, 0.0f, 0.0f, 1.0f);
    std::vector<SceneObjectRecord> records;
    for (const float distance : {1.0f, 10.0f, 137.0f, 900.0f}) {
        // The right plane at `distance` along the view; the boxes have no
        // depth, so each touches the plane along one edge.
        const float edge = distance * std::tan(0.5f) * 4.0f / 3.0f;
        for (int k = -100; k <= 100; ++k) {
            const float gap = static_cast<float>(k) * 4e-8f * distance;
            const float half = 0.25f + 0.001f * static_cast<float>(k + 100);
            records.push_back(
                placed_box({edge + half + gap, distance, 0}, {half, 0.0f, 0.001f}, 0, 0));
        }
    }
    records.push_back(placed_box({-1000, -1000, 0}, {1, 1, 1}, 0, 0));
    Level level{records, {}};
    for (std::uint64_t i = 0; i < records.size(); ++i) level.objects.push_back(i);
    const ViewBoxIndex index(level.objects, records, {});
    std::vector<std::uint32_t> candidates;
    index.candidates(planes.wide, candidates);
    const std::vector<std::uint32_t> inside = inside_items(level, planes.wide);
    EXPECT_GT(inside.size(), 10u) << inside.size() << " " << candidates.size();
    EXPECT_LT(inside.size(), records.size() - 10);
    for (const std::uint32_t item : inside)
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), item)) << item;
    EXPECT_FALSE(std::binary_search(candidates.begin(), candidates.end(),
                                    static_cast<std::uint32_t>(records.size() - 1)));
}

}  // namespace
}  // namespace view_box_index_test
