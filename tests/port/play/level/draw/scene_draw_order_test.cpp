// The frame's scene draw order: the entries of the filed objects, the player,
// the overlay parts after it, the drawn NPCs and the particle objects, laid
// out by the vision mode's step sequence into draw items with the hooked
// routines in their places; and the level's scene object records.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "level_object_hooks.h"
#include "scene_draw_order.h"
#include "skybox.h"

namespace scene_draw_order_test {
namespace {

using tovik::DrawPlanItem;
using tovik::LitModelRecord;
using namespace tovik::play;

// The camera at the origin looking along +y with z up, on a 4:3 output.
CameraFrame order_camera() {
    CameraFrame frame;
    frame.view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    frame.fov = 1.0f;
    return frame;
}

// A unit box `depth` ahead of the camera on surfaces first .. first+count-1.
SceneObjectRecord box_at(std::uint16_t list, float depth, std::uint64_t first,
                         std::uint64_t count) {
    SceneObjectRecord record;
    record.list_id = list;
    record.bounds_min = {-0.5f, depth - 0.5f, -0.5f};
    record.bounds_max = {0.5f, depth + 0.5f, 0.5f};
    record.first_surface = first;
    record.surface_count = count;
    return record;
}

// Items as "s0+2" (scene span), "o0+3" (overlay span) or "h25f930" (hook).
std::string items_text(const std::vector<DrawPlanItem>& items) {
    std::ostringstream text;
    for (const DrawPlanItem& item : items) {
        if (!text.str().empty()) text << " ";
        if (item.kind == DrawPlanItem::kHook) {
            text << "h" << std::hex << item.first << std::dec;
        } else {
            text << (item.kind == DrawPlanItem::kScene ? "s" : "o") << item.first << "+"
                 << item.count << (item.no_depth ? "!" : "");
        }
    }
    return text.str();
}

struct OrderScene {
    FrameViewPlanes planes = frame_view_planes(order_camera(), 640, 480);
    // Terrain (0x8150), a lit object (0x4110), two depth-sorted models
    // (0x5120) listed near first, and a translucent one (0x6130).
    std::vector<SceneObjectRecord> records{box_at(0x8150, 5, 0, 2), box_at(0x4110, 6, 2, 1),
                                           box_at(0x5120, 4, 3, 1), box_at(0x5120, 30, 4, 1),
                                           box_at(0x6130, 8, 5, 1)};
    // The player on overlay surfaces 0..1, a part after it (2), a hidden NPC
    // (3, inside the span up to the first drawn NPC) and a drawn one (4..5).
    std::vector<CharacterSpan> characters{
        {true, true, 0, 2, 3.0f}, {false, false, 3, 1, 9.0f}, {false, true, 4, 2, 7.0f}};
    SceneDrawOrderInputs inputs() const {
        SceneDrawOrderInputs in;
        in.records = records;
        in.planes = &planes;
        in.characters = characters;
        in.overlay_surfaces = 6;
        return in;
    }
};

TEST(SceneDrawOrder, TheLevelsObjectsCharactersAndHooksFollowTheModesStepSequence) {
    OrderScene scene;
    struct Case {
        const char* name;
        int mode;
        std::int16_t player_value;
        const char* items;
        const char* report;
    };
    // Mode 0: 0x8150 and the NPC, the player with the part after it, 0x6130,
    // the heat-haze copy, 0x4110, the sorted models far first, the water,
    // decals and effects, the pass-0 glows, the lights' coronas, the vision
    // layers. Mode 2 draws the player after the depth clear; mode 1 adds the
    // pass-1 glows. Mode 3 is walked as mode 0. A translucent player walks
    // with 0x10e0, after the pass-0 glows.
    const Case cases[] = {
        {"mode 0", 0, 128,
         "s0+2 o4+2 o0+2 o2+2 s5+1 h37bd40 s2+1 s4+1 s3+1 h2b1cb0 h278650 h3ec300 h25f270 "
         "h25f4c0 h25f930",
         "4110=1 5120=2 6130=1 7140=2 8150=2; 0 past 0x400, 1 sorted walk(s) in list order (no "
         "NPC distance)"},
        {"mode 3", 3, 128,
         "s0+2 o4+2 o0+2 o2+2 s5+1 h37bd40 s2+1 s4+1 s3+1 h2b1cb0 h278650 h3ec300 h25f270 "
         "h25f4c0 h25f930",
         "4110=1 5120=2 6130=1 7140=2 8150=2; 0 past 0x400, 1 sorted walk(s) in list order (no "
         "NPC distance)"},
        {"mode 1", 1, 128,
         "s0+2 o4+2 o0+2 o2+2 s5+1 h37bd40 s2+1 s4+1 s3+1 h2b1cb0 h278650 h3ec300 h25f230 "
         "h25f270 h25f4c0 h25f930",
         "4110=1 5120=2 6130=1 7140=2 8150=2; 0 past 0x400, 1 sorted walk(s) in list order (no "
         "NPC distance)"},
        {"mode 2", 2, 128,
         "s0+2 o4+2 s5+1 h37bd40 s2+1 s4+1 s3+1 h2b1cb0 h278650 h3ec300 h25f230 h25f270 h25f4c0 "
         "h25f930 h37a1e0 o0+2 o2+2",
         "4110=1 5120=2 6130=1 7140=2 8150=2; 0 past 0x400, 1 sorted walk(s) in list order (no "
         "NPC distance)"},
        {"translucent player", 0, 40,
         "s0+2 o4+2 o2+2 s5+1 h37bd40 s2+1 s4+1 s3+1 h2b1cb0 h278650 h3ec300 h25f270 o0+2 "
         "h25f4c0 h25f930",
         "10e0=1 4110=1 5120=2 6130=1 7140=1 8150=2; 0 past 0x400, 1 sorted walk(s) in list "
         "order (no NPC distance)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneDrawOrderInputs in = scene.inputs();
        in.vision_mode = c.mode;
        in.player_draw_value = c.player_value;
        const SceneDrawOrderFrame frame = build_scene_draw_order(in);
        EXPECT_EQ(items_text(frame.items), c.items);
        EXPECT_EQ(scene_draw_order_text(frame), c.report);
    }
}

TEST(SceneDrawOrder, SkyItemsOpenTheFrameAndParticleObjectsAreSortedWithTheModels) {
    OrderScene scene;
    const std::vector<DrawPlanItem> sky{{DrawPlanItem::kScene, 6, 1, true}};
    const float keys[] = {-1.0e9f, 1.0e9f};
    SceneDrawOrderInputs in = scene.inputs();
    in.sky = sky;
    in.particle_keys = keys;
    const SceneDrawOrderFrame frame = build_scene_draw_order(in);
    // The first particle object's key is below every model's, the second's
    // above.
    EXPECT_EQ(items_text(frame.items),
              "s6+1! s0+2 o4+2 o0+2 o2+2 s5+1 h37bd40 s2+1 hf0000000 s4+1 s3+1 hf0000001 h2b1cb0 "
              "h278650 h3ec300 h25f270 h25f4c0 h25f930");
}

TEST(SceneDrawOrder, UnfiledAndEmptyObjectsAndAbsentCharactersAddNoItems) {
    OrderScene scene;
    scene.records[1].not_filed = 1;
    scene.records[4].surface_count = 0;
    scene.characters.clear();
    SceneDrawOrderInputs in = scene.inputs();
    in.overlay_surfaces = 0;
    const SceneDrawOrderFrame frame = build_scene_draw_order(in);
    EXPECT_EQ(items_text(frame.items),
              "s0+2 h37bd40 s4+1 s3+1 h2b1cb0 h278650 h3ec300 h25f270 h25f4c0 h25f930");
    // The player's entry stays; with no overlay no part follows it.
    EXPECT_EQ(scene_draw_order_text(frame),
              "5120=2 6130=1 7140=1 8150=1; 0 past 0x400, 0 sorted walk(s) in list order (no NPC "
              "distance)");
}

TEST(SceneDrawOrder, ANearRecordSortsAfterAFarOneInTheFourThreeView) {
    const FrameViewPlanes planes = frame_view_planes(order_camera(), 1280, 480);
    const RecordClip near_clip = clip_scene_record(box_at(0x5120, 4, 0, 1), planes.four_three);
    const RecordClip far_clip = clip_scene_record(box_at(0x5120, 30, 0, 1), planes.four_three);
    EXPECT_NE(near_clip.code, 0x80u);
    EXPECT_NE(far_clip.code, 0x80u);
    // Keys are negated depths: the far box's is the more negative.
    float near_key = 0, far_key = 0;
    std::memcpy(&near_key, &near_clip.sort_key, 4);
    std::memcpy(&far_key, &far_clip.sort_key, 4);
    EXPECT_LT(far_key, near_key);
    // A box at the wide view's side is inside it and outside the 4:3 view.
    const SceneObjectRecord side = box_at(0x8150, 10, 0, 1);
    SceneObjectRecord moved = side;
    moved.placement = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 14, 0, 0, 1};
    EXPECT_NE(clip_scene_record(moved, planes.wide).code, 0x80u);
    EXPECT_EQ(clip_scene_record(moved, planes.four_three).code, 0x80u);
    EXPECT_EQ(clip_scene_record(box_at(0x8150, -10, 0, 1), planes.wide).code, 0x80u);
}

// The records whose receivers the walk gives this frame's slot: filed and
// placed, in a list mode 0 walks, inside the wide view.
TEST(SceneDrawOrder, TheWalkReachesPlacedFiledRecordsOfWalkedListsInTheWideView) {
    const FrameViewPlanes planes = frame_view_planes(order_camera(), 1280, 480);
    const std::array<float, 16> at_origin{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::array<float, 16> at_side{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 14, 0, 0, 1};
    struct Case {
        const char* what;
        std::uint16_t list;
        float depth;
        std::optional<std::array<float, 16>> placement;
        std::uint8_t not_filed;
        bool walked;
    };
    const Case cases[] = {
        {"a placed model ahead", 0x8150, 10, at_origin, 0, true},
        {"each list mode 0 walks", 0x4110, 10, at_origin, 0, true},
        {"the sorted list", 0x5120, 10, at_origin, 0, true},
        {"the translucent list", 0x6130, 10, at_origin, 0, true},
        {"at the wide view's side", 0x8150, 10, at_side, 0, true},
        {"terrain has no placement", 0x8150, 10, std::nullopt, 0, false},
        {"not filed this frame", 0x8150, 10, at_origin, 1, false},
        {"behind the camera", 0x8150, -10, at_origin, 0, false},
        // Pass 0's GOB glows are a routine's call, not a walk.
        {"the glow list 20f0", 0x20F0, 10, at_origin, 0, false},
    };
    std::vector<SceneObjectRecord> records;
    for (const Case& c : cases) {
        SceneObjectRecord record = box_at(c.list, c.depth, 0, 1);
        record.placement = c.placement;
        record.not_filed = c.not_filed;
        records.push_back(record);
    }
    const std::vector<bool> walked = walked_scene_records(records, planes);
    ASSERT_EQ(walked.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(walked[i], cases[i].walked) << cases[i].what;
}

TEST(SceneDrawOrder, BadInputsAreRefusedByName) {
    OrderScene scene;
    SceneDrawOrderInputs in = scene.inputs();
    in.planes = nullptr;
    EXPECT_EQ(tovik::test::error_of([&] { build_scene_draw_order(in); }),
              "Scene draw order: the frame has no view planes");
    in = scene.inputs();
    in.overlay_surfaces = 5;
    EXPECT_EQ(tovik::test::error_of([&] { build_scene_draw_order(in); }),
              "Scene draw order: a character's surfaces lie outside the overlay");
}

TEST(LevelSceneObjects, EachDrawRecordBecomesAFiledRecordWithItsPlacement) {
    std::vector<LitModelRecord> records(2);
    records[0] = {0, 2, static_cast<std::int16_t>(0x8150), {-1, -2, -3, 1}, {1, 2, 3, 1}, 1};
    records[1] = {2, 4, 0x20F0, {0, 0, 0, 1}, {1, 1, 1, 1}, 1};
    std::vector<std::optional<std::array<float, 16>>> placements(2);
    placements[1] = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const std::vector<SceneObjectRecord> objects = level_scene_objects(records, placements);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].list_id, 0x8150);
    EXPECT_EQ(objects[0].bounds_min, (std::array<float, 3>{-1, -2, -3}));
    EXPECT_EQ(objects[0].bounds_max, (std::array<float, 3>{1, 2, 3}));
    EXPECT_FALSE(objects[0].placement);
    EXPECT_EQ(objects[1].list_id, 0x20F0);
    EXPECT_EQ(objects[1].first_surface, 2u);
    EXPECT_EQ(objects[1].surface_count, 4u);
    EXPECT_EQ((*objects[1].placement)[12], 5.0f);
    EXPECT_EQ(objects[1].not_filed, 0);
    // A sky layer's record after the models' is not a scene object.
    records.push_back({6, 1, 0x10E0, {}, {}, 1});
    EXPECT_EQ(level_scene_objects(records, placements).size(), 2u);
    records.resize(1);
    EXPECT_EQ(tovik::test::error_of([&] { level_scene_objects(records, placements); }),
              "Scene objects: 1 draw records but 2 placements");
}

}  // namespace
}  // namespace scene_draw_order_test
