// The level lights' colour patch sets in play: the level start switches the
// light objects as they stand and runs the walks that queues, a switch later
// in the level runs at its frame through the renderer's updater, and a walk
// the model's table does not have ends the level with one sentence.

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "error_text.h"
#include "level_colour_patches.h"
#include "level_lights.h"
#include "light_table.h"
#include "wxm_model.h"

namespace level_colour_patches_test {
namespace {

using tovik::play::LevelColourPatches;

constexpr std::uint32_t kLamp = 0x00030005u;

// Six scene vertices at a quarter brightness (32 of 128); the model's one
// patch set raises vertices 2..4 by 64, 32 and 16 in each channel; a spot
// light, the lamp, switches it through its link to model 1.
struct Level {
    tovik::WxmModel scene;
    tovik::ColourPatchRegistry registry;
    tovik::LevelLights lights;

    explicit Level(std::uint32_t link_set = 0) {
        scene.vertices.resize(6);
        for (tovik::WxmVertex& v : scene.vertices) v.red = v.green = v.blue = 0.25f;
        scene.colour_patches = {{kLamp, {{0, 2, {0x404040u, 0x202020u, 0x101010u}}}}};
        registry.sets = {{0, "CRATE", {0}, 1, true, 0xFFFFFFFFu}};
        tovik::LevelLight lamp;
        lamp.class_code = tovik::kSpotLightClass;
        lamp.id = kLamp;
        lamp.enabled = 1;
        lamp.links[0] = {1, link_set};
        lamp.link_count = 1;
        lights.spot_pool = {lamp};
        lights.light_objects = {{kLamp, tovik::kSpotPool, 0}};
    }
};

std::vector<float> reds(const LevelColourPatches& level) {
    std::vector<float> out;
    for (const tovik::MeshVertex& v : level.patches.mesh->vertices) out.push_back(v.r);
    return out;
}

TEST(LevelColourPatches, ALightOnAtTheStartIsAppliedAndASwitchLaterRunsAtItsFrame) {
    Level level;
    std::unique_ptr<LevelColourPatches> patches =
        tovik::play::make_level_colour_patches(level.registry, level.scene, level.lights, nullptr, nullptr);
    ASSERT_NE(patches, nullptr);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uploads;
    patches->updater = [&uploads](std::uint32_t first, std::uint32_t count) { uploads.push_back({first, count}); };

    std::ostringstream out;
    tovik::play::start_level_light_objects(*patches, out);
    EXPECT_EQ(out.str(),
              "Light objects (00224330 / 00224180) at level start: 1 requests, 1 colour patch walks queued\n"
              "Colour patch (003767e0) at level start: light 0x30005 model CRATE set 0 on: 3 vertex colours "
              "changed over 1 copies (3 written, the rest relit by the terrain light pass; 0 local colours "
              "synchronized), bits 0x1\n");
    EXPECT_EQ(reds(*patches), (std::vector<float>{0.25f, 0.25f, 0.75f, 0.5f, 0.375f, 0.25f}));
    EXPECT_EQ(uploads, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 3}}));
    EXPECT_TRUE(level.lights.colour_patch_walks.empty());

    // A frame without a switch runs nothing; the lamp switched off runs at
    // its frame and takes the set off again.
    out.str("");
    tovik::play::run_frame_colour_patch_walks(*patches, 9, out);
    EXPECT_EQ(out.str(), "");
    tovik::switch_off(level.lights, kLamp);
    tovik::play::run_frame_colour_patch_walks(*patches, 10, out);
    EXPECT_EQ(out.str(),
              "Colour patch (003767e0) at frame 10: light 0x30005 model CRATE set 0 off: 3 vertex colours "
              "changed over 1 copies (3 written, the rest relit by the terrain light pass; 0 local colours "
              "synchronized), bits 0x0\n");
    EXPECT_EQ(reds(*patches), std::vector<float>(6, 0.25f));
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_EQ(patches->models.at(0).patch_bits, 0u);
}

TEST(LevelColourPatches, WhatTheLevelStartDoesWithoutModelsLightsOrAValidWalk) {
    // No colour patch models: nothing is made, nothing reported.
    {
        Level level;
        level.registry.sets.clear();
        EXPECT_EQ(tovik::play::make_level_colour_patches(level.registry, level.scene, level.lights, nullptr, nullptr),
                  nullptr);
    }
    // A lamp off at the start queues nothing: its set stays off.
    {
        Level level;
        level.lights.spot_pool[0].enabled = 0;
        auto patches =
            tovik::play::make_level_colour_patches(level.registry, level.scene, level.lights, nullptr, nullptr);
        std::ostringstream out;
        tovik::play::start_level_light_objects(*patches, out);
        EXPECT_EQ(out.str(), "Light objects (00224330 / 00224180) at level start: 1 requests, 0 colour patch walks queued\n");
        EXPECT_EQ(reds(*patches), std::vector<float>(6, 0.25f));
    }
    // A link to a set past the model's table ends the level naming it.
    {
        Level level(1);
        auto patches =
            tovik::play::make_level_colour_patches(level.registry, level.scene, level.lights, nullptr, nullptr);
        std::ostringstream out;
        EXPECT_EQ(tovik::test::error_of([&] { tovik::play::start_level_light_objects(*patches, out); }),
                  "003767e0: patch set 1 past model CRATE's table");
    }
}

}  // namespace
}  // namespace level_colour_patches_test
