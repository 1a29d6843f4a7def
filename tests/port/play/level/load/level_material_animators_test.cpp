#include "level_material_animators.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"

namespace level_material_animators_test {
namespace {

using namespace tovik;
using namespace tovik::play;
using tovik::test::error_of;

WxmMaterial material(std::uint32_t texture, std::uint32_t flags,
                     std::array<std::uint32_t, 2> animation = {}) {
    WxmMaterial m;
    m.texture = texture;
    m.flags = flags;
    m.shader = 2;
    m.passes = {WxmMaterialPass{texture, 2, std::nullopt}};
    m.animation = animation;
    return m;
}

// Materials: 0 scrolls, 1 is plain, 2 steps texture 1's frames (mode 5, the
// random one) twice a second. The crate's two surfaces (0 scrolling, 1 plain) are placed
// twice; the lamp's one surface steps frames.
struct Level {
    WxmModel scene;
    std::vector<SceneTextureBinding> groups;
    std::map<std::uint64_t, std::uint64_t> templates;
    std::vector<Texture> textures;

    Level() {
        scene.materials = {
            material(0, 0x02, {std::bit_cast<std::uint32_t>(0.25f), std::bit_cast<std::uint32_t>(0.5f)}),
            material(0, 0),
            material(1, 0x04, {5, std::bit_cast<std::uint32_t>(2.0f)})};
        for (std::uint32_t m : {0u, 1u, 0u, 1u, 2u}) scene.meshes.push_back({m, 0, 3, 0});
        groups = {{0, 1, "CRATE.HOG", nullptr, 0, 2, 2},
                  {0, 1, "CRATE.HOG", nullptr, 2, 2, 2},
                  {1, 1, "LAMP.HOG", nullptr, 4, 1, 1},
                  {1, 0, "EMPTY.HOG", nullptr, 5, 0, 0}};
        templates = {{1, 0}};
        textures.resize(2);
        textures[1].frames.resize(2);  // three frames
    }
};

TEST(LevelMaterialAnimators, APlacementOfATemplateSharesItsPacketsAndAnimators) {
    Level level;
    std::ostringstream out;
    int draws = 0;
    const std::unique_ptr<LevelMaterialAnimation> built = build_level_material_animation(
        level.scene, level.groups, level.templates, level.textures,
        [&draws] { return ++draws; }, out);
    LevelMaterialAnimation& made = *built;
    EXPECT_EQ(out.str(),
              "Material animators (00376ad0): 1 UV scroll, 1 texture frame\n"
              "Shared WXM material packets: 1 duplicate animator registrations avoided\n");
    EXPECT_EQ(made.texman, (std::vector<TexmanEntry>{{0, 1, 1, 1}, {0, 3, 1, 1}}));
    EXPECT_EQ(made.ranges, (std::vector<AnimatorRange>{{0, 1}, {0, 1}, {1, 1}, {2, 0}}));
    // The empty group has no surfaces and keeps no range.
    EXPECT_EQ(made.model_ranges,
              (std::map<std::uint64_t, AnimatorRange>{{0, {0, 1}}, {1, {0, 1}}, {2, {1, 1}}}));
    // The second crate's surfaces draw with the first crate's packets.
    EXPECT_EQ(made.sources, (std::vector<std::uint64_t>{0, 1, 0, 1, 4}));
    ASSERT_EQ(made.packets.size(), 10u);
    EXPECT_EQ(made.packets[0].flags, 0x02u);
    EXPECT_EQ(made.packets[4].flags, 0u);  // never stamped: it uses mesh 0's
    EXPECT_EQ(made.packets[8].flags, 0x04u);

    // One step past the frame period: the scroll moves the shared packets and
    // the random mode draws from the given source.
    made.animators.update(0.75f);
    EXPECT_EQ(made.packets[0].u_offset, 0.1875f);
    EXPECT_EQ(draws, 1);
}

// The level load keeps what it built, as the frame loop steps it, and the
// texture-frame animators go on finding their texman entries there: the
// lamp's texture steps through its three frames, one each half second.
TEST(LevelMaterialAnimators, TheKeptAnimationStepsItsTexmanFrames) {
    Level level;
    level.scene.materials[2].animation = {2, std::bit_cast<std::uint32_t>(2.0f)};  // round and round
    std::ostringstream out;
    std::unique_ptr<LevelMaterialAnimation> kept;
    kept = build_level_material_animation(level.scene, level.groups, level.templates, level.textures, {}, out);
    // A frame lasts 0.5 of the timer, which keeps what passed it: the
    // frames change at 0.6, 1.3 and 1.6 (after the third the first again).
    const std::vector<std::pair<float, std::uint32_t>> steps = {
        {0.3f, 0}, {0.3f, 1}, {0.3f, 1}, {0.4f, 2}, {0.3f, 0}};
    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(step);
        kept->animators.update(steps[step].first);
        EXPECT_EQ(kept->texman[1].current_frame, steps[step].second);
    }
}

TEST(LevelMaterialAnimators, MalformedPlacementsAreRefused) {
    struct Case {
        std::uint64_t instance;
        std::uint64_t templ;
        std::uint64_t surfaces;
        std::string error;
    };
    const Case cases[] = {
        {1, 1, 2, "Material animators (00376ad0): a template placement after its instance"},
        {0, 1, 2, "Material animators (00376ad0): a template placement after its instance"},
        {1, 0, 1,
         "Material animators (00376ad0): a placement's surfaces differ from its template's"},
    };
    for (const Case& c : cases) {
        Level level;
        level.templates = {{c.instance, c.templ}};
        level.groups[c.instance].surface_count = c.surfaces;
        std::ostringstream out;
        EXPECT_EQ(error_of([&] {
                      build_level_material_animation(level.scene, level.groups, level.templates,
                                                     level.textures, {}, out);
                  }),
                  c.error)
            << c.instance << " " << c.templ;
        EXPECT_EQ(out.str(), "");
    }
    // A placement whose materials differ from its template's.
    Level level;
    level.scene.meshes[3].material = 0;
    std::ostringstream out;
    EXPECT_EQ(error_of([&] {
                  build_level_material_animation(level.scene, level.groups, level.templates,
                                                 level.textures, {}, out);
              }),
              "shared WXM packets: template material/texture binding differs");
}

}  // namespace
}  // namespace level_material_animators_test
