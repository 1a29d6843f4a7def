/*
 * Builds level lights from hand-made PNT and ENV sections and from models whose patch sets name
 * lights by id, then checks which patch sets end up linked to which light. Level gathers the
 * inputs: its constructor writes the sections, add_model() appends models with their records, and
 * build() hands everything over afresh, so a test may change the level between builds.
 */
#include "play_level_lights.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "error_text.h"

namespace tovik {
namespace play_level_lights_test {

using test::error_of;

// PNT records (80 bytes): group, number, link group, link number, ... range.
std::vector<std::uint8_t> pnt_section(std::span<const std::array<std::uint32_t, 4>> lights) {
    // Zero-filled, so the bytes not written below read as 0. Only the four ids at 0, the colour at
    // 32 and the range at 48 are set.
    std::vector<std::uint8_t> out(lights.size() * kPntRecordSize, 0);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        std::uint8_t* r = out.data() + i * kPntRecordSize;
        std::memcpy(r, lights[i].data(), 16);
        const float colour[3] = {1.0f, 0.5f, 0.25f};
        std::memcpy(r + 32, colour, 12);
        const float range = 10.0f;
        std::memcpy(r + 48, &range, 4);
    }
    return out;
}

struct Level {
    std::vector<std::uint8_t> pnt;
    std::vector<LightSectionBytes> sections;
    std::vector<ColourPatchModel> models;
    std::vector<PatchSetRecord> sets;

    explicit Level(std::vector<std::array<std::uint32_t, 4>> lights) : pnt(pnt_section(lights)) {
        // ENV is present but empty, which is accepted; leaving the section out altogether is an
        // error.
        sections = {{"PNT", pnt}, {"ENV", {}}};
    }
    // A model of one or more copies whose first copy's sets name `ids`.
    void add_model(const std::vector<std::uint32_t>& ids, std::size_t copies = 1) {
        ColourPatchModel m;
        for (std::size_t c = 0; c < copies; ++c) {
            // A copy is stored as the index of its first record in sets. Later copies get the id
            // 0xDEAD, which names no light here, so a read from the wrong copy would show up as a
            // missing link.
            m.copies.push_back(sets.size());
            for (std::uint32_t id : ids) sets.push_back({c == 0 ? id : 0xDEADu, {}});
        }
        m.patch_set_count = ids.size();
        models.push_back(m);
    }
    LevelLights build(std::uint8_t mission_scripts = 1) const {
        return make_play_level_lights({sections, mission_scripts, models, sets});
    }
};

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

TEST(PlayLevelLights, PatchSetsRegisterInTheirPntLights) {
    Level level({{1, 1, kNone, kNone}, {1, 2, kNone, kNone}});
    const std::uint32_t a = light_id(1, 1), b = light_id(1, 2);
    level.add_model({a, b, a});      // the second set naming a is not registered
    level.add_model({0x00630063u});  // names no light: nothing, no error
    level.add_model({}, 0);
    level.add_model({b}, 3);  // only the first copy's records are read
    const LevelLights lights = level.build();
    ASSERT_EQ(lights.spot_pool.size(), 2u);
    const LevelLight& la = lights.spot_pool[0];
    const LevelLight& lb = lights.spot_pool[1];
    // Links hold the model's number, counted from 1, and the set's index within that model,
    // counted from 0. Model 1 names a twice but gets one link; its set 1 and model 4's set 0 both
    // go to b.
    EXPECT_EQ(la.link_count, 1u);
    EXPECT_EQ(la.links[0], (LightLink{1, 0}));
    EXPECT_EQ(la.links[1], LightLink{});
    EXPECT_EQ(lb.link_count, 2u);
    EXPECT_EQ(lb.links[0], (LightLink{1, 1}));
    EXPECT_EQ(lb.links[1], (LightLink{4, 0}));

    const std::vector<ModelPatchLights> entries =
        model_patch_lights({level.sections, 1, level.models, level.sets});
    // A model without copies still has an entry, with no keys, so entry i stays model i + 1.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].model, 3u);
    EXPECT_TRUE(entries[2].keys.empty());
    EXPECT_EQ(entries[3].keys, (std::vector<std::uint32_t>{b}));
}

TEST(PlayLevelLights, SixteenModelsFillALight) {
    Level level({{2, 5, kNone, kNone}});
    // One model more than a light can hold: the seventeenth is dropped without an error and the
    // first sixteen keep their order.
    for (int i = 0; i < 17; ++i) level.add_model({light_id(2, 5)});
    const LevelLights lights = level.build();
    EXPECT_EQ(lights.spot_pool[0].link_count, 16u);
    EXPECT_EQ(lights.spot_pool[0].links[15], (LightLink{16, 0}));
}

TEST(PlayLevelLights, WithoutModelsAndTheMissionScriptsFlag) {
    // Light 3.1 is linked to 3.2: the link pass switches it off, and runs
    // only with the mission scripts.
    Level level({{3, 1, 3, 2}, {3, 2, kNone, kNone}});
    const LevelLights on = level.build(1);
    const LevelLights off = level.build(0);
    EXPECT_EQ(off.spot_pool.size(), 2u);
    EXPECT_EQ(on.spot_pool[0].enabled, 0);
    EXPECT_EQ(off.spot_pool[0].enabled, 1);
    EXPECT_EQ(on.spot_pool[1].enabled, 1);
    // Patch sets register even with the mission scripts flag at 0; the flag affects only the link
    // pass.
    level.add_model({light_id(3, 2)});
    EXPECT_EQ(level.build(0).spot_pool[1].link_count, 1u);
}

TEST(PlayLevelLights, Errors) {
    Level level({{1, 1, kNone, kNone}});
    ColourPatchModel past;
    // Starts at record 1 and claims 2 sets, so it ends at 1 + 2 = 3 while only 2 records exist.
    past.copies = {1};
    past.patch_set_count = 2;
    level.sets.resize(2);
    level.models.push_back(past);
    EXPECT_EQ(error_of([&] { level.build(); }),
              "level lights: model 1 lists patch sets 1..3 past the scene's 2 patch-set records");
    // The bad model has to go first, or its error could hide the one for the section removed next.
    level.models.clear();
    level.sections.pop_back();
    EXPECT_EQ(error_of([&] { level.build(); }),
              "level lights: ENV: section missing (001c12a0 reads its count past the end of the "
              "file)");
}

}  // namespace play_level_lights_test
}  // namespace tovik
