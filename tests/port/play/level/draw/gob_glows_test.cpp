// The frame's GOB glows: which of a level's kind-4 and kind-6 objects glow in
// a frame (filed, inside the wide view), the texture each glow is drawn with,
// and what the corona passes make of the glow draws.

#include "gob_glows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "corona_renderer.h"
#include "level_load.h"
#include "level_textures.h"
#include "player_camera_step.h"
#include "scene_draw_order.h"

namespace gob_glows_test {
namespace {

using namespace tovik::play;

// The camera at the origin looking along +y with z up, on a 4:3 output.
FrameViewPlanes glow_planes() {
    CameraFrame frame;
    frame.view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    frame.fov = 1.0f;
    return frame_view_planes(frame, 640, 480);
}

// A unit box placed at (x, y, 0).
SceneObjectRecord placed_box(float x, float y) {
    SceneObjectRecord record;
    record.list_id = 0x20f0;
    record.bounds_min = {-0.5f, -0.5f, -0.5f};
    record.bounds_max = {0.5f, 0.5f, 0.5f};
    record.placement = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    return record;
}

GobGlowRecord glow_of(std::uint64_t object, std::uint32_t kind, std::uint64_t textures, std::int32_t id,
                      bool read) {
    GobGlowRecord record;
    record.scene_object = object;
    record.pass_kind = kind;
    record.texture_count = textures;
    record.texture_reference = id >= 0 ? 0 : -1;
    record.texture_id = id;
    record.texture_read = read;
    return record;
}

// Object 0 ahead, 1 behind the camera, 2 ahead but not filed, 3 ahead.
std::vector<SceneObjectRecord> glow_scene() {
    std::vector<SceneObjectRecord> objects{placed_box(0, 10), placed_box(0, -10), placed_box(1, 10),
                                           placed_box(-1, 8)};
    objects[2].not_filed = 1;
    return objects;
}

// Only a filed object inside the view glows; a kind-4 object in every mode
// and with its own texture when that was read (else the flare's), a kind-6
// object only in the goggle views and always with the flare's.
TEST(GobGlows, OnlyFiledObjectsInViewGlowKindSixOnlyInTheGoggleViews) {
    const std::vector<SceneObjectRecord> objects = glow_scene();
    const std::vector<GobGlowRecord> records{glow_of(0, 4, 2, 7, true), glow_of(1, 4, 2, 7, true),
                                             glow_of(2, 4, 2, 7, true), glow_of(3, 6, 1, 9, true),
                                             glow_of(99, 4, 2, 7, true)};
    const FrameViewPlanes planes = glow_planes();
    const struct Case {
        std::int32_t mode;
        std::size_t pass1;
        std::uint32_t goggle;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const GobGlowFrame frame = build_gob_glows(records, objects, planes.wide, c.mode, 27);
        EXPECT_EQ(frame.pass0_entries, 1u);
        EXPECT_EQ(frame.pass1_entries, 1u);
        ASSERT_EQ(frame.pass0.size(), 1u);
        EXPECT_EQ(frame.pass0[0].position, (std::array<float, 4>{0, 10, 0, 1}));
        EXPECT_EQ(frame.pass0[0].tag, 7);
        EXPECT_EQ(frame.pass0[0].tagged, 1);
        EXPECT_EQ(frame.pass0[0].goggle, c.goggle);
        EXPECT_EQ(frame.pass0[0].size, 2.5f);
        ASSERT_EQ(frame.pass1.size(), c.pass1);
        if (c.pass1 != 0) {
            EXPECT_EQ(frame.pass1[0].position, (std::array<float, 4>{-1, 8, 0, 1}));
            EXPECT_EQ(frame.pass1[0].tag, 27);
            EXPECT_EQ(frame.pass1[0].tagged, 0);
        }
    }
}

// A glow whose texture was not read takes the flare's texture and counts as
// unread; a kind-4 object whose model has no textures (the console read
// texman slot -1 for it) is left out and counted, and the frame plays on.
TEST(GobGlows, AnUnreadTextureTakesTheFlareAndAModelWithoutTexturesIsLeftOut) {
    const std::vector<SceneObjectRecord> objects = glow_scene();
    const FrameViewPlanes planes = glow_planes();
    const GobGlowFrame unread = build_gob_glows(std::vector{glow_of(0, 4, 2, -1, false)}, objects, planes.wide, 0, 27);
    ASSERT_EQ(unread.pass0.size(), 1u);
    EXPECT_EQ(unread.unread, 1u);
    EXPECT_EQ(unread.pass0[0].tag, 27);
    EXPECT_EQ(unread.pass0[0].tagged, 0);
    EXPECT_EQ(gob_glow_report_text(unread, 0),
              "mode 0, list 20f0 1 filed -> 1 00378170 calls (0 with the model's PSMCT32 texture, 1 PSM unread "
              "without --textured), list 3100 0 filed -> 0 calls (0025f230), glare 0");

    LevelGobGlows glows;
    glows.records = {glow_of(0, 4, 0, -1, false), glow_of(3, 4, 1, 5, true)};
    glows.flare = 27;
    std::ostringstream out;
    for (std::uint32_t frame = 1; frame <= 2; ++frame)
        step_gob_glows(glows, objects, planes.wide, 1, frame, true, out);
    EXPECT_EQ(glows.frame.without_textures, 1u);
    EXPECT_EQ(out.str(),
              "0025f388: GOB glow pass 0 on a model with no textures reads texman slot -1; that object does not "
              "glow\n"
              "GOB glow 0025f270 at frame 1: mode 1, list 20f0 1 filed -> 1 00378170 calls (1 with the model's "
              "PSMCT32 texture, 0 PSM unread without --textured), list 3100 0 filed -> 0 calls (0025f230), glare 1; "
              "flare handle 27; e.g. centre (-1, 8, 0) half 2.5 texture 5 (drawn by the corona draw 003781b0)\n");
}

// The glows through the index of the records' objects are the glows of
// every record clipped, over views all around a field of boxes, some of
// them moving and some not filed.
TEST(GobGlows, GlowsThroughTheIndexAreThoseOfEveryRecordClipped) {
    std::vector<SceneObjectRecord> objects;
    std::vector<GobGlowRecord> records;
    for (int i = 0; i < 400; ++i) {
        objects.push_back(placed_box(static_cast<float>(i % 20) * 7.0f - 70.0f,
                                     static_cast<float>(i / 20) * 7.0f - 70.0f));
        if (i % 17 == 0) objects.back().not_filed = 1;
        records.push_back(glow_of(static_cast<std::uint64_t>(i), i % 3 == 0 ? 6 : 4, 1, i, i % 2 == 0));
    }
    records.push_back(glow_of(4000, 4, 1, 1, true));
    std::vector<bool> moving(objects.size(), false);
    moving[21] = moving[300] = true;
    LevelGobGlows glows;
    glows.records = records;
    index_gob_glows(glows, objects, moving);
    for (int view = 0; view < 24; ++view) {
        SCOPED_TRACE(view);
        // The moving boxes go somewhere else after the index was made.
        objects[21].placement->at(12) = static_cast<float>(view) * 3.0f;
        objects[300].placement->at(13) = -static_cast<float>(view) * 3.0f;
        const float yaw = static_cast<float>(view) * 0.27f;
        CameraFrame camera;
        camera.view = {{{std::cos(yaw), std::sin(yaw), 0, 0},
                        {-std::sin(yaw), std::cos(yaw), 0, 0},
                        {0, 0, 1, 0},
                        {static_cast<float>(view % 5) * 9.0f - 20.0f, 5.0f, 1.0f, 1}}};
        camera.fov = 0.8f + 0.05f * static_cast<float>(view % 4);
        const FrameViewPlanes planes = frame_view_planes(camera, 640, 480);
        for (const std::int32_t mode : {0, 1}) {
            const GobGlowFrame all = build_gob_glows(records, objects, planes.wide, mode, 27);
            const GobGlowFrame indexed =
                build_gob_glows(records, objects, planes.wide, mode, 27, &*glows.index, &glows.seen);
            EXPECT_GT(all.pass0_entries, 0u);
            EXPECT_LT(glows.seen.size(), records.size() / 2);
            EXPECT_EQ(indexed.pass0_entries, all.pass0_entries);
            EXPECT_EQ(indexed.pass1_entries, all.pass1_entries);
            EXPECT_EQ(indexed.unread, all.unread);
            EXPECT_EQ(gob_glow_report_text(indexed, mode), gob_glow_report_text(all, mode));
            ASSERT_EQ(indexed.pass0.size(), all.pass0.size());
            ASSERT_EQ(indexed.pass1.size(), all.pass1.size());
            for (std::size_t k = 0; k < all.pass0.size(); ++k) {
                EXPECT_EQ(indexed.pass0[k].position, all.pass0[k].position);
                EXPECT_EQ(indexed.pass0[k].tag, all.pass0[k].tag);
            }
            for (std::size_t k = 0; k < all.pass1.size(); ++k)
                EXPECT_EQ(indexed.pass1[k].position, all.pass1[k].position);
        }
    }
}

// A level whose glows come into and out of view every frame: the report
// prints its first changes as they come, then says once that it is bounded
// and prints at most one line in each quiet span, with the changes it stands
// for; the state the glows settle in is printed within one span.
TEST(GobGlows, AReportThatChangesEveryFrameIsBounded) {
    std::vector<SceneObjectRecord> objects = glow_scene();
    const FrameViewPlanes planes = glow_planes();
    LevelGobGlows glows;
    glows.records = {glow_of(0, 4, 2, 7, true), glow_of(3, 4, 1, 5, true)};
    index_gob_glows(glows, objects, {});
    std::ostringstream out;
    std::uint32_t frame = 1;
    const std::uint32_t flipping = 3000;
    for (; frame <= flipping; ++frame) {
        objects[3].not_filed = frame % 2;
        step_gob_glows(glows, objects, planes.wide, 0, frame, true, out);
    }
    // Settled with object 3 not filed, unlike the last printed line.
    objects[3].not_filed = 1;
    for (; frame <= flipping + kGobGlowQuietFrames; ++frame)
        step_gob_glows(glows, objects, planes.wide, 0, frame, true, out);

    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::uint64_t spans = flipping / kGobGlowQuietFrames + 1;
    ASSERT_GE(lines.size(), kGobGlowFreeLines + 2);
    EXPECT_LE(lines.size(), kGobGlowFreeLines + 1 + spans + 1);
    EXPECT_LT(out.str().size(), 64u * 1024);
    // The free lines: one a frame, as the change came.
    for (std::uint32_t f = 1; f <= kGobGlowFreeLines; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(lines[f - 1].rfind("GOB glow 0025f270 at frame " + std::to_string(f) + ": mode 0, list 20f0 " +
                                         (f % 2 == 0 ? "2" : "1") + " filed -> ",
                                     0),
                  0u);
        EXPECT_EQ(lines[f - 1].find("changes since"), std::string::npos);
    }
    EXPECT_EQ(lines[kGobGlowFreeLines], "GOB glow 0025f270 at frame 33: the report changes often; from here at "
                                        "most one line every 600 frames");
    // One line a span, counting the changes since the line before.
    EXPECT_EQ(lines[kGobGlowFreeLines + 1].rfind("GOB glow 0025f270 at frame 633: mode 0, list 20f0 1 filed -> 1 "
                                                 "00378170 calls",
                                                 0),
              0u)
        << lines[kGobGlowFreeLines + 1];
    EXPECT_NE(lines[kGobGlowFreeLines + 1].find("glare 0 (601 changes since frame 32); flare handle 0"),
              std::string::npos)
        << lines[kGobGlowFreeLines + 1];
    EXPECT_EQ(lines.back().rfind("GOB glow 0025f270 at frame 3036: mode 0, list 20f0 1 filed", 0), 0u)
        << lines.back();
}

// However long the report keeps changing, its lines stay a few dozen: after
// the span lines it falls silent with one line, counts the changes, and the
// level's end says how many went unprinted; a report that never fell silent
// adds nothing at the end.
TEST(GobGlows, AReportThatNeverSettlesFallsSilentAndCountsItsChanges) {
    const struct Case {
        std::uint32_t frames;
        bool silent;
    } cases[] = {{3000, false},
                 {static_cast<std::uint32_t>(kGobGlowSpanLines + 1) * kGobGlowQuietFrames + 40, false},
                 {static_cast<std::uint32_t>(kGobGlowSpanLines + 2) * kGobGlowQuietFrames + 40, true},
                 {static_cast<std::uint32_t>(kGobGlowSpanLines + 30) * kGobGlowQuietFrames, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<SceneObjectRecord> objects = glow_scene();
        const FrameViewPlanes planes = glow_planes();
        LevelGobGlows glows;
        glows.records = {glow_of(0, 4, 2, 7, true), glow_of(3, 4, 1, 5, true)};
        index_gob_glows(glows, objects, {});
        std::ostringstream out;
        for (std::uint32_t frame = 1; frame <= c.frames; ++frame) {
            objects[3].not_filed = frame % 2;
            step_gob_glows(glows, objects, planes.wide, 0, frame, true, out);
        }
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_LE(lines.size(), kGobGlowFreeLines + 1 + kGobGlowSpanLines + 1);
        const auto silence = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("the report still changes often") != std::string::npos;
        });
        EXPECT_EQ(silence != lines.end(), c.silent);
        EXPECT_EQ(glows.silent, c.silent);
        std::ostringstream end;
        report_gob_glow_changes(glows, end);
        if (!c.silent) {
            EXPECT_EQ(end.str(), "");
            continue;
        }
        ASSERT_NE(silence, lines.end());
        EXPECT_EQ(silence + 1, lines.end()) << "a line after the silence: " << lines.back();
        // Every frame changed the report: those after the last printed line
        // went unprinted.
        const std::string& last = *(silence - 1);
        const std::string head = "GOB glow 0025f270 at frame ";
        ASSERT_EQ(last.rfind(head, 0), 0u) << last;
        const std::uint32_t printed = static_cast<std::uint32_t>(std::stoul(last.substr(head.size())));
        EXPECT_EQ(end.str(), "GOB glow 0025f270: " + std::to_string(c.frames - printed) +
                                 " changes of the report after frame " + std::to_string(printed) +
                                 " not printed\n");
    }
}

// The level's records: each lit object's, its texture the group's first
// when the level is textured and that texture decoded; a ranged glow is half
// its extents' span wide.
TEST(GobGlows, LevelRecordsTakeTheGroupsFirstTextureAndARangedGlowItsSpan) {
    LevelTextures textures;
    textures.group_ids = {{3, 4}, {5}};
    textures.first_textures = {{3, 0x0102, "CRATE", std::size_t{0}}, {5, 0, "LAMP", std::size_t{1}}};
    textures.decoded.resize(2);
    textures.decoded[0].width = 4;  // the lamp's texture did not decode
    const std::vector<LitObject> lit{{1, 0, 0, "crate", 4, 3, 2}, {2, 0, 1, "lamp", 6, 5, 1},
                                     {3, 0, -1, "", 4, 6, 0}};
    const std::vector<GobGlowRecord> records = level_gob_glow_records(lit, &textures);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].scene_object, 3u);
    EXPECT_EQ(records[0].texture_id, 3);
    EXPECT_TRUE(records[0].texture_read);
    EXPECT_EQ(records[1].pass_kind, 6u);
    EXPECT_EQ(records[1].texture_id, 5);
    EXPECT_FALSE(records[1].texture_read);
    EXPECT_EQ(records[2].texture_reference, -1);
    EXPECT_FALSE(records[2].texture_read);
    for (const GobGlowRecord& record : level_gob_glow_records(lit, nullptr)) EXPECT_FALSE(record.texture_read);

    const std::vector<CoronaGobTexture> list = level_gob_textures(textures);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].flags, 0x0102);
    EXPECT_TRUE(list[0].image.has_value());
    EXPECT_FALSE(list[1].image.has_value());

    GobGlowRecord ranged = glow_of(0, 4, 1, 3, true);
    ranged.parameters = {std::bit_cast<std::uint32_t>(4.0f), std::bit_cast<std::uint32_t>(1.0f)};
    const GobGlowFrame frame = build_gob_glows(std::vector{ranged}, glow_scene(), glow_planes().wide, 0, 27);
    ASSERT_EQ(frame.pass0.size(), 1u);
    EXPECT_EQ(frame.pass0[0].size, 1.5f);
}

// A glow draw becomes a corona record of one element: the model's texture
// as a GOB texture handle (2^32 + its id), the glow's colour as the element's
// data and its half size as the record's size.
TEST(GobGlows, AGlowDrawFilesAsAGobTextureCoronaOfItsHalfSize) {
    tovik::GlowItem draw;
    draw.position = {1, 2, 3, 1};
    draw.colour = {0.6f, 0.6f, 0.6f, 0.77f};
    draw.tag = 7;
    draw.tagged = 1;
    draw.goggle = 1;
    draw.size = 2.5f;
    const CoronaGlow glow = corona_glow(draw);
    EXPECT_EQ(glow.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(glow.texture, 7u);
    EXPECT_EQ(glow.texture_kind, 1);
    EXPECT_EQ(glow.flag, 1);
    EXPECT_EQ(std::bit_cast<float>(glow.value), 2.5f);
    std::array<float, 4> colour{};
    std::memcpy(colour.data(), glow.element_words.data(), sizeof colour);
    EXPECT_EQ(colour, draw.colour);
}

}  // namespace
}  // namespace gob_glows_test
