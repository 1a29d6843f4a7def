/*
 * Checks the hooks that turn a level's loaded data into what play needs: reference keys, model
 * bounds, an overlay element, the camera frame and animation clips. Each test builds its input in
 * memory, down to archives and a small disc image, so no game data is needed. Bad input is checked
 * through error_of, which gives back the text of a raised error, or an empty string when nothing
 * was raised. Lambdas stand in for the archive reader and the camera sources, which lets a test
 * count reads or leave a source out.
 */
#include "level_object_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "gun_hog_fixture.h"
#include "animation_fixture.h"
#include "interact_triggers.h"
#include "ie_screen.h"
#include "iso_fixture.h"
#include "npc_ai_component.h"
#include "temp_dir.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "play_gui_overlay.h"
#include "world_hooks_level.h"

namespace level_object_hooks_test {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::PopulationObject;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// Builds just enough of a model header for the bounds reader: three floats from 0x30 for the
// minimum, three from 0x40 for the maximum, all else zero. Each axis adds its index, so a swapped
// axis shows up: low -1 and high 1 give minimum (-1, 0, 1) and maximum (1, 2, 3).
std::vector<std::uint8_t> wxm_header(float low, float high) {
    std::vector<std::uint8_t> bytes(0x68, 0);
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t lo = std::bit_cast<std::uint32_t>(low + static_cast<float>(i));
        const std::uint32_t hi = std::bit_cast<std::uint32_t>(high + static_cast<float>(i));
        std::memcpy(&bytes[0x30 + 4 * i], &lo, 4);
        std::memcpy(&bytes[0x40 + 4 * i], &hi, 4);
    }
    return bytes;
}

TEST(LevelObjectHooks, APathedObjectsReferencesAreLevelKeysAndABadPairIsRefused) {
    PopulationObject linked;
    linked.id = 0x00020007;
    linked.kind = 2;
    linked.references_a = {{2, 5}, {0xff, 0xffff}};
    // A key is the first number shifted up 16 bits, joined with the second: {2, 5} gives
    // 0x00020005. The second pair holds the largest value each half accepts.
    EXPECT_EQ(pathed_reference_keys(linked), (std::vector<std::uint32_t>{0x00020005, 0x00ffffff}));
    linked.references_a.clear();
    EXPECT_TRUE(pathed_reference_keys(linked).empty());
    struct Case {
        std::uint32_t first;
        std::uint32_t second;
    };
    // Each case is one past the limit of one half. A valid pair comes first, so the check has to
    // reach beyond the first reference.
    for (const Case c : {Case{0x100, 1}, Case{1, 0x10000}}) {
        linked.references_a = {{2, 5}, {c.first, c.second}};
        EXPECT_EQ(error_of([&] { pathed_reference_keys(linked); }),
                  "Pathed object 131079: a reference that is not a 0040c480 key")
            << c.first << ' ' << c.second;
    }
}

TEST(LevelObjectHooks, WxmBoundsAreReadOncePerModelName) {
    Lines reads;
    // Logs every archive the cache asks for; the list is compared at the end to prove what was
    // read and in which order.
    WxmBoundsCache cache([&](const std::string& member) {
        reads.push_back(member);
        if (member == "CRATE_A.HOG") {
            return tovik::test::make_gun_hog({{"CRATE_A.WXM", wxm_header(-1.0f, 1.0f)}});
        }
        return tovik::test::make_gun_hog({{"BOX.WXM", wxm_header(5.0f, 6.0f)}});
    });
    std::vector<PopulationObject> records(4);
    records[0].model = "crate_a.wxm";
    records[1].model = "crate_a.wxm";
    records[2].model = "no_wxm";
    records[3].model = "box";  // shorter than four: used whole
    const auto first = cache.population_wxm_bounds(records, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->min[0], -1.0f);
    EXPECT_EQ(first->max[2], 3.0f);
    // The header leaves the word after the three minimum floats zero, so this 1 is not copied from
    // there.
    EXPECT_EQ(first->min[3], 1.0f);
    EXPECT_EQ(cache.population_wxm_bounds(records, 1), first);
    EXPECT_FALSE(cache.population_wxm_bounds(records, 2).has_value());
    EXPECT_EQ(cache.population_wxm_bounds(records, 3)->min[1], 6.0f);
    // Four lookups cause two reads: the repeated model is answered from the cache, and "no_wxm"
    // gives no bounds without opening an archive. The archive name is the model name in upper
    // case, its last four characters replaced by .HOG.
    EXPECT_EQ(reads, (Lines{"CRATE_A.HOG", "BOX.HOG"}));
    // Index 4 is one past the last record and must raise an error.
    EXPECT_FALSE(error_of([&] { cache.population_wxm_bounds(records, 4); }).empty());
}

TEST(LevelObjectHooks, InnermostSingleChildOfTheOverlaysTree) {
    // root -> frame -> panel, whose two children end the walk; a single
    // child with items of its own ends it too.
    tovik::IeFile file;
    file.root.name = "root";
    tovik::IeFileNode frame;
    frame.name = "frame";
    tovik::IeFileNode panel;
    panel.name = "panel";
    panel.children.resize(2);
    frame.children.push_back(panel);
    file.root.children.push_back(frame);
    tovik::IeScreen screen(file, 0, nullptr);
    // The tree is flattened with parents before children: root 0, frame 1, panel 2, then the
    // panel's two children.
    ASSERT_EQ(screen.nodes.size(), 5u);
    EXPECT_EQ(innermost_single_child(screen), 2);
    screen.nodes[1].elements.push_back(0);
    EXPECT_EQ(innermost_single_child(screen), 1) << "an element with items is where it stops";
    // Items are cleared again so that the next answer depends on the child links alone.
    screen.nodes[1].elements.clear();
    screen.nodes[2].children = {3};
    EXPECT_EQ(innermost_single_child(screen), 3);
    // A malformed tree: a leaf alone stays the answer, a link back or past the end is refused.
    screen.nodes[0].children = {1};
    // A child must have a higher index than its parent. Without that rule the walk would circle
    // between elements 0 and 1 for ever.
    screen.nodes[1].children = {0};
    EXPECT_EQ(error_of([&] { innermost_single_child(screen); }),
              "Innermost single child: element 1 names element 0 as its child, which does not "
              "follow it");
    screen.nodes[1].children = {9};
    EXPECT_EQ(error_of([&] { innermost_single_child(screen); }), "IE screen node: null node");
}

// The x position and field of view differ per caller, so a comparison tells which source supplied
// the frame.
CameraFrame frame_at(float x, float fov) {
    CameraFrame frame;
    frame.view[3] = {x, 0, 0, 1};
    frame.fov = fov;
    return frame;
}

TEST(LevelObjectHooks, CameraFrameOverrides) {
    tovik::Population population;
    // Slot 0 a security camera (kind 5), slot 1 a model.
    population.event_objects = {tovik::test::ni_object(0x00010005, 5, {1, 2, 3}),
                                tovik::test::ni_object(0x00010006, 1)};
    tovik::NiEventWorld ni(population, tovik::NiEventWorldHost{});
    tovik::PopulationCamera record;
    record.id = 0x00090001;
    record.position = {4, 5, 6};
    record.basis = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const std::vector<tovik::PopulationCamera> cameras{record};
    // An NI event camera's key on the camera stack is its population ID.
    constexpr std::uint64_t kNiCamera = 0x00010005;

    struct Case {
        const char* name;
        std::uint64_t handle;
        bool takedown;
        CameraFrame want;
    };
    const CameraFrame player = frame_at(7, 0.9f);
    const CameraFrame takedown = frame_at(8, 1.1f);
    tovik::ZhMatrix record_view{};
    record_view[0] = {0, 1, 0, 0};
    record_view[1] = {-1, 0, 0, 0};
    record_view[2] = {0, 0, 1, 0};
    record_view[3] = {4, 5, 6, 1};
    tovik::ZhMatrix ni_view{};
    ni_view[0] = {1, 0, 0, 0};
    ni_view[1] = {0, 1, 0, 0};
    ni_view[2] = {-0.0f, -0.0f, -1, 0};
    ni_view[3] = {1, 2, 3, 1};
    // The order of precedence: a handle that names an NI camera or a camera record wins, even over
    // a takedown. Otherwise the takedown override is used if there is one, and the player camera
    // last.
    const Case cases[] = {
        {"player camera", 0, false, player},
        {"takedown", 0, true, takedown},
        {"camera record", 0x00090001, true, {record_view, fixed_camera_fov()}},
        {"NI camera", kNiCamera, false, {ni_view, fixed_camera_fov()}},
        // Neither an NI camera (0x00010006 is a model) nor a record.
        {"unknown handle", 0x00010006, true, takedown},
        // The NI world's own handle of the camera is no key of the stack.
        {"NI world handle", 0x200000000ull, false, player},
        {"unknown record", 0x00090002, false, player},
    };
    ni.update_world(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFrameSources sources;
        sources.player_camera = [&] { return player; };
        // Without a takedown the function stays empty, so the hook must cope with an unset
        // override.
        if (c.takedown) sources.camera_override = [&] { return std::optional(takedown); };
        sources.camera_handle = [&] { return c.handle; };
        sources.ni_world = &ni;
        sources.cameras = &cameras;
        EXPECT_EQ(ni_event_camera_frame(sources), c.want);
    }
    // Compared by bits, so even a last-place rounding change fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fixed_camera_fov()), 0x3f11361eu);

    // A camera under a billboard has no established transform: it raises.
    tovik::Population hung = population;
    hung.event_objects[1] =
        tovik::test::with_children(tovik::test::ni_object(0x00010006, 3), {0x00010005});
    tovik::NiEventWorld fresh(hung, tovik::NiEventWorldHost{});
    CameraFrameSources sources;
    sources.player_camera = [&] { return player; };
    sources.camera_handle = [] { return kNiCamera; };
    sources.ni_world = &fresh;
    // The player camera is available here, yet the hook raises instead of falling back to it.
    EXPECT_EQ(error_of([&] { ni_event_camera_frame(sources); }),
              "NI event camera +50 transform has unestablished rows");
}

TEST(LevelObjectHooks, LevelClipsComeFromTheDisc) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    tovik::test::ClipSpec spec;
    spec.intervals = 2;
    spec.rotation_mask = 0x3;
    const std::vector<std::uint8_t> clip = tovik::test::write_clip(spec, 3);
    // Declared before the open image, so it is destroyed after it and the directory outlasts the
    // reader.
    tovik::test::TempDir dir;
    const auto iso = tovik::disc_test::make_iso(
        dir.path(), "hooks",
        {{"GAMEDATA/COMMON/SKALEVEL.HOG", tovik::disc_test::make_hog({{"WAVE.SKA", clip}})}});
    tovik::disc_test::OpenImage open(iso);

    // The caller passes the bone count, here the same 3 the clip was written with.
    const tovik::AnimationClip wave = read_level_animation_clip(open.image, "WAVE.SKA", 3);
    EXPECT_EQ(wave.intervals, 2u);
    EXPECT_EQ(wave.bones, 3u);
    // A missing member is the archive's error, passed through.
    EXPECT_FALSE(error_of([&] { read_level_animation_clip(open.image, "RUN.SKA", 3); }).empty());
}

}  // namespace level_object_hooks_test
