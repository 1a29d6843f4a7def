// The frame's corona passes on a recorded scene: glows and lights filed
// with their textures, each pass drawing its range once, nothing at all
// when coronas are off (by option or by the Tesk mode).

#include "corona_passes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "device_loss_reset.h"
#include "error_text.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"
#include "tdx_fixture.h"
#include "tesk_rendering_mode.h"

namespace corona_passes_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

Texture white_square() {
    Texture t;
    t.width = 4;
    t.height = 4;
    // 4 x 4 pixels at four bytes each make 64 bytes; 0xFF in all of them is opaque white.
    t.rgba.assign(64, 0xFF);
    return t;
}

play::CoronaGlow glow(float x, std::uint32_t texture, std::uint8_t kind) {
    play::CoronaGlow g;
    g.position = {x, 0.0f, -10.0f};
    // Each 64-bit word carries two floats by their bits, and value carries one float in an integer
    // the same way. Filing unpacks them: the record shows the colour 1, 0.5, 0.25, 1 and a size
    // scale of 2.
    g.element_words = {std::bit_cast<std::uint64_t>(std::array<float, 2>{1.0f, 0.5f}),
                       std::bit_cast<std::uint64_t>(std::array<float, 2>{0.25f, 1.0f})};
    g.texture = texture;
    g.texture_kind = kind;
    g.flag = 1;
    g.value = std::bit_cast<std::int32_t>(2.0f);
    return g;
}

// Joins a recorded scene, a corona renderer and a CoronaPasses that points at the fixture's own
// tables. Members are destroyed in reverse order of declaration, so passes and renderer go before
// the scene, and the scene before the mesh, collision and textures it was built from.
class CoronaPassesTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        // This call also fills in device, whose executed lists the tests count, and the renderer
        // needs the finished scene, so it has to come first.
        scene = test::recording_scene(448, 448, mesh, collision, textures, device);
        renderer = std::make_unique<CoronaRenderer>(*scene);
        // GOB textures are looked up by handle, not by position: 5 is usable, 6 has no decoded
        // image and 7 is inactive.
        gob = {{5, "lamp", white_square(), 0, true}, {6, "dark", std::nullopt, 0, true}, {7, "gone", white_square(), 0, false}};
        passes.renderer = renderer.get();
        passes.effect_textures = &effect_names;
        passes.gob_textures = &gob;
        // Counting the reads per member shows whether a texture was fetched again. SHORT.TDX gets
        // just 11 bytes, which makes its header check fail.
        passes.read_effect_texture = [this](const std::string& member) {
            ++reads[member];
            if (member == "SHORT.TDX") return std::vector<std::uint8_t>(11, 0);
            return test::true_colour_tdx(3);
        };
        passes.fog = CoronaCamera{0.5f, 100.0f, false, 0.0f, 0.0f, 0.0f};
    }

    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<CoronaRenderer> renderer;
    // An effect handle is an index into this list, so 0 and 1 are valid and 2 is the first one out
    // of range.
    std::vector<std::string> effect_names{"GLOW.TDX", "SHORT.TDX"};
    std::vector<play::CoronaGobTexture> gob;
    std::map<std::string, int> reads;
    play::CoronaPasses passes;
};

TEST_F(CoronaPassesTest, GlowsAndLightsAreFiledThenEachPassDrawsItsRange) {
    const play::CoronaGlow pass1[] = {glow(0.0f, 0, 0)};
    const play::CoronaGlow pass0[] = {glow(1.0f, 5, 1), glow(-1.0f, 5, 1)};
    CoronaSpriteCall light;
    light.position = {0.0f, 1.0f, -20.0f};
    light.element_count = 2;
    // Effect and GOB textures share one key space. The offset keeps them apart: GOB handle 5
    // becomes key 0x100000005, while effect handle 0 stays 0.
    light.texture_keys = {0, static_cast<std::int64_t>(play::kGobCoronaTexture + 5)};
    light.colours[0] = light.colours[1] = {1.0f, 1.0f, 1.0f, 1.0f};
    light.sizes = {1.0f, 0.5f};
    light.size_scale = 1.0f;
    const std::string light_labels[] = {"point light 3 (0025f4c0)"};
    passes.begin_frame();
    passes.file_frame(pass1, pass0, std::span(&light, 1), light_labels);
    // Neighbouring bounds enclose one group each, in filing order: record 0 is the pass 1 glow,
    // records 1 and 2 are the pass 0 glows, and record 3 is the light.
    EXPECT_EQ(passes.bounds, (std::array<std::uint64_t, 4>{0, 1, 3, 4}));
    EXPECT_EQ(passes.labels, (std::vector<std::string>{"GOB glow pass 1 (0025f230)", "GOB glow pass 0 (0025f270)",
                                                        "GOB glow pass 0 (0025f270)", "point light 3 (0025f4c0)"}));
    // The pass 1 glow and the light's first element both use effect texture 0, yet it is read
    // once; GOB textures are already decoded and need no read.
    EXPECT_EQ(reads, (std::map<std::string, int>{{"GLOW.TDX", 1}}));
    const CoronaSpriteCall& filed = passes.records[1];
    EXPECT_EQ(filed.texture_keys[0], std::int64_t{0x100000005});
    EXPECT_EQ(filed.colours[0], (std::array<float, 4>{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(filed.element_count, 1u);
    EXPECT_EQ(filed.sizes[0], 1.0f);
    EXPECT_TRUE(filed.glare);
    EXPECT_TRUE(filed.glare_band);
    EXPECT_EQ(filed.size_scale, 2.0f);

    // The count is taken again before each pass, so every one of the three must add lists of its
    // own.
    for (int pass = 0; pass < 3; ++pass) {
        const std::size_t lists = device->executed().size();
        passes.draw_corona_pass(pass);
        EXPECT_GT(device->executed().size(), lists) << pass;
    }
    ASSERT_EQ(passes.results.size(), 4u);
    EXPECT_EQ(passes.results[0].status, "");
    EXPECT_EQ(passes.results[3].status, "");

    // The next frame finds the textures registered and reads nothing.
    passes.begin_frame();
    passes.file_frame(pass1, pass0, {}, {});
    EXPECT_EQ(reads, (std::map<std::string, int>{{"GLOW.TDX", 1}}));
    // An empty light pass draws nothing and leaves its results alone.
    const std::size_t lists = device->executed().size();
    passes.draw_corona_pass(2);
    EXPECT_EQ(device->executed().size(), lists);
    // The four results of the previous frame are gone after begin_frame, and drawing an empty
    // range adds none.
    EXPECT_TRUE(passes.results.empty());
}

TEST_F(CoronaPassesTest, TexturesThatCannotBeFound) {
    struct Case {
        const char* name;
        play::CoronaGlow glow;
        std::string message;
    };
    // Handle 7 is in the table but inactive, so it fails with the same message as a handle that is
    // absent. The message prints handles as signed, which turns 0xFFFFFFFF into -1.
    const Case cases[] = {
        {"an effect handle equal to the name count", glow(0, 2, 0), "003781b0: effect texture handle 2 is not loaded"},
        {"an effect texture without its header", glow(0, 1, 0), "003781b0: SHORT.TDX has no TDX header"},
        {"a GOB texture not decoded", glow(0, 6, 1), "003781b0: GOB texture dark has no decoded image"},
        {"an inactive GOB texture", glow(0, 7, 1), "003781b0: GOB texture handle 7 is no model's first texture"},
        {"no GOB texture", glow(0, 0xFFFFFFFF, 1), "003781b0: GOB texture handle -1 is no model's first texture"},
    };
    for (const Case& c : cases) {
        passes.begin_frame();
        EXPECT_EQ(error_of([&] { passes.file_gob_glow(c.glow, "x"); }), c.message) << c.name;
        // A glow whose texture fails must leave no record behind, or a later pass would try to
        // draw it.
        EXPECT_TRUE(passes.records.empty()) << c.name;
    }
}

TEST_F(CoronaPassesTest, CoronasOffFileAndDrawNothing) {
    struct Case {
        const char* name;
        TeskRenderingInputs inputs;
        bool key_toggle;
        bool on;
        bool shadows;
        bool heat_haze_off;
    };
    // The first input is optional: no value means no Tesk mode, true is performance and false is
    // Tesk standard. Only performance also turns off shadows and heat haze; the option and the key
    // toggle affect coronas alone.
    const Case cases[] = {
        {"standard", {std::nullopt, true, true, true}, false, true, true, false},
        {"--no-coronas", {std::nullopt, true, false, true}, false, false, true, false},
        {"Tesk performance", {true, true, true, true}, false, false, false, true},
        {"Tesk standard with --no-coronas", {false, true, false, true}, false, false, true, false},
        {"the key toggle", {false, true, true, true}, true, false, true, false},
    };
    const play::CoronaGlow pass1[] = {glow(0.0f, 5, 1)};
    for (const Case& c : cases) {
        // The Tesk mode is shared state outside the fixture, so without this reset a case would
        // start from the mode the previous one applied.
        reset_tesk_rendering_mode();
        std::ostringstream log;
        apply_tesk_rendering_mode(c.inputs, log);
        // The pass is off once the Tesk mode turned the coronas off, and
        // while the frame hides them.
        passes.on = !tesk_coronas_off() && !c.key_toggle;
        EXPECT_EQ(passes.on, c.on) << c.name;
        EXPECT_EQ(tesk_shadows_and_blood_on(), c.shadows) << c.name;
        EXPECT_EQ(tesk_heat_haze_off(), c.heat_haze_off) << c.name;
        passes.begin_frame();
        // The on flag must be set before this call because it gates filing as well as drawing:
        // when off, the glow leaves no record.
        passes.file_frame(pass1, {}, {}, {});
        const std::size_t lists = device->executed().size();
        // Only one group holds a glow, so the lists are compared after all three passes and not
        // after each.
        for (int pass = 0; pass < 3; ++pass) passes.draw_corona_pass(pass);
        EXPECT_EQ(passes.records.size(), c.on ? 1u : 0u) << c.name;
        EXPECT_EQ(device->executed().size() > lists, c.on) << c.name;
    }
    // The checks above are all EXPECT, which do not end the test, so a failing case still reaches
    // this reset and later tests start from the default mode.
    reset_tesk_rendering_mode();
}

}  // namespace
}  // namespace corona_passes_test
