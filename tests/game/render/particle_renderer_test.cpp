/*
 * Checks the sprite side of ParticleRenderer on a recording device: the states it creates, batches
 * turned into draws, heat haze, buffer growth, texture registration and recovery from a lost
 * device. Batches go through draw, which builds a list from them, while some tests hand a
 * ready-made ParticleDrawList to draw_prepared to reach checks that a built list would not
 * trigger. Heat-haze sprites depend on copy_screen_fx_buffer having run first. The history is not
 * cleared during set-up, because one test reads the creation calls made by the constructor; the
 * others clear it where their counting starts.
 */
#include "particle_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"

namespace particle_renderer_test {
using namespace tovik;
using particle::ParticleSprite;
using particle::ParticleSpriteBatch;
using test::error_of;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;

// Invented addresses used only as keys that tell two definitions apart. They must not be
// dereferenced.
const auto* const kDefinitionA = reinterpret_cast<const particle::ParticleDefinition*>(0x10);
const auto* const kDefinitionB = reinterpret_cast<const particle::ParticleDefinition*>(0x20);

Texture image(std::uint32_t side, std::uint8_t value = 0xFF) {
    Texture t;
    t.width = side;
    t.height = side;
    t.rgba.assign(std::size_t{side} * side * 4, value);
    return t;
}

// Corners are in sixteenths of a pixel, so 160 means pixel 10. The texture runs from 0 to 1 across
// the sprite.
ParticleSprite sprite(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    ParticleSprite s;
    s.xy0 = {x0, y0};
    s.xy1 = {x1, y1};
    s.stq0 = {0.0f, 0.0f, 1.0f};
    s.stq1 = {1.0f, 1.0f, 1.0f};
    s.colour = {0x80, 0x80, 0x80, 0x80};
    return s;
}

ParticleSpriteBatch batch(const particle::ParticleDefinition* definition, std::uint64_t blend,
                          std::size_t sprites, std::uint32_t program = 0x5E0) {
    ParticleSpriteBatch b;
    b.definition = definition;
    b.program = program;
    b.blend = blend;
    // Every sprite covers pixels 160 to 480 by 120 to 360, the middle half of the 640 x 480 target
    // in each direction. The left edge is then at 160 / 640 * 2 - 1 = -0.5 in clip space, a value
    // one of the tests reads back.
    b.sprites.assign(sprites, sprite(160 * 16, 120 * 16, 480 * 16, 360 * 16));
    return b;
}

// Sets up a scene and a renderer with no textures registered, so each test registers what it
// draws.
class ParticleRendererTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        scene = test::recording_scene(kWidth, kHeight, mesh, collision, textures, device);
        particles = std::make_unique<ParticleRenderer>(*scene);
    }

    // The label is part of the recorded string, so creations of different buffers or textures are
    // counted apart.
    std::size_t count_calls(const std::string& call) const {
        return static_cast<std::size_t>(
            std::count(device->calls().begin(), device->calls().end(), call));
    }

    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene;
    // Built on the scene and declared after it, so it is destroyed first.
    std::unique_ptr<ParticleRenderer> particles;
};

TEST_F(ParticleRendererTest, PreparesItsProgramsAndCreatesItsStatesInOrder) {
    for (std::uint8_t program : {4, 5, 6, 7}) EXPECT_TRUE(device->prepared(program));
    std::vector<std::string> created;
    // The scene creates states of its own before the renderer does. Collecting starts at the
    // renderer's first prepared program, so those are left out.
    bool after = false;
    for (const auto& call : device->calls()) {
        if (call == "prepare 4") after = true;
        // rfind with position 0 can only match at the start, which makes this a test for the
        // prefix.
        if (after && call.rfind("create_", 0) == 0) created.push_back(call);
    }
    // The comparison covers order as well as content, so adding, removing or moving a state in the
    // renderer means changing this list.
    const std::vector<std::string> expected = {
        "create_blend_state Create particle blend state",
        "create_blend_state Create particle blend state",
        "create_blend_state Create particle blend state",
        "create_blend_state Create particle blend state",
        "create_blend_state Create shatter blend state",
        "create_blend_state Create heat-haze blend state",
        "create_raster_state Create particle rasterizer state",
        "create_depth_state Create particle depth state",
        "create_depth_state Create ScreenFxBuf depth state",
        "create_sampler_state Create particle sampler",
        "create_sampler_state Create bullet tracer sampler"};
    EXPECT_EQ(created, expected);
}

TEST_F(ParticleRendererTest, EachRunDrawsOnceWithTheBlendOfItsEquation) {
    particles->set_definition_texture(kDefinitionA, image(4));
    particles->set_definition_texture(kDefinitionB, image(2));
    struct Case {
        std::uint64_t alpha_1;
        const particle::ParticleDefinition* definition;
        std::size_t sprites;
        std::uint8_t source, destination, operation;
    };
    // Neighbouring cases differ in both blend and definition, so no two runs could be merged and
    // each must give its own draw. The last one subtracts the source from the target, and 0x46
    // uses no source colour at all, only the source alpha to darken.
    const Case cases[] = {
        {0x8000000044, kDefinitionA, 2, gfx::blend_src_alpha, gfx::blend_inv_src_alpha,
         gfx::blend_op_add},
        {0x8000000068, kDefinitionB, 1, gfx::blend_one, gfx::blend_one, gfx::blend_op_add},
        {0x8000000048, kDefinitionA, 3, gfx::blend_src_alpha, gfx::blend_one, gfx::blend_op_add},
        {0x8000000046, kDefinitionB, 1, gfx::blend_zero, gfx::blend_inv_src_alpha,
         gfx::blend_op_add},
        {0x8000000042, kDefinitionA, 1, gfx::blend_src_alpha, gfx::blend_one,
         gfx::blend_op_reverse_subtract},
    };
    std::vector<ParticleSpriteBatch> batches;
    for (const Case& c : cases) batches.push_back(batch(c.definition, c.alpha_1, c.sprites));
    batches.push_back(batch(kDefinitionA, 0x8000000044, 0));  // no sprites, no run
    device->forget_history();
    // Sprites are counted, not vertices: 2 + 1 + 3 + 1 + 1, and 0 for the empty batch.
    EXPECT_EQ(particles->draw(batches), 8u);
    ASSERT_EQ(device->draws().size(), std::size(cases));
    // Runs lie end to end in one buffer. With six vertices a sprite they start at 0, 12, 18, 36
    // and 42.
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const gfx::RecordedDraw& draw = device->draws()[i];
        EXPECT_EQ(draw.count, 6 * c.sprites) << i;
        EXPECT_EQ(draw.first, first) << i;
        first += draw.count;
        EXPECT_EQ(draw.state.program, std::optional<std::uint8_t>{4}) << i;
        EXPECT_EQ(draw.state.vertex_stride, 36u) << i;
        EXPECT_EQ(draw.state.textures[0], particles->definition_texture(c.definition)) << i;
        // Slots past the first are for heat haze and stay empty for plain sprites.
        EXPECT_EQ(draw.state.textures[1], nullptr) << i;
        EXPECT_EQ(draw.state.target_count, 1u) << i;
        EXPECT_EQ(draw.state.targets[0], scene->back_buffer()) << i;
        EXPECT_EQ(draw.state.depth_target, scene->depth_buffer()) << i;
        ASSERT_TRUE(draw.state.viewport.has_value());
        EXPECT_EQ(*draw.state.viewport, (std::array<float, 4>{0, 0, kWidth, kHeight}));
        const auto* depth = dynamic_cast<const gfx::RecordingDepthState*>(draw.state.depth);
        ASSERT_NE(depth, nullptr);
        // Sprites are hidden by nearer scene geometry but write no depth, so they do not hide one
        // another.
        EXPECT_TRUE(depth->desc.test);
        EXPECT_FALSE(depth->desc.write);
        EXPECT_EQ(depth->desc.compare, gfx::compare_less_equal);
        const auto* sampler =
            dynamic_cast<const gfx::RecordingSamplerState*>(draw.state.samplers[0]);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->desc.filter, gfx::filter_linear);
        EXPECT_TRUE(sampler->desc.clamp);
        const auto* blend = dynamic_cast<const gfx::RecordingBlendState*>(draw.state.blend);
        ASSERT_NE(blend, nullptr) << i;
        const gfx::BlendTargetDesc& t = blend->desc.targets[0];
        EXPECT_TRUE(t.enable) << i;
        EXPECT_EQ(t.src_color, c.source) << i;
        EXPECT_EQ(t.dst_color, c.destination) << i;
        EXPECT_EQ(t.color_op, c.operation) << i;
        // The frame's alpha is kept under every sprite.
        EXPECT_EQ(t.src_alpha, gfx::blend_zero) << i;
        EXPECT_EQ(t.dst_alpha, gfx::blend_one) << i;
        // All four channels are written. The target's alpha survives because of the factors, 0 x
        // source + 1 x target, and not through the mask.
        EXPECT_EQ(t.write_mask, 0x0F) << i;
    }
    // The buffer holds what the draw list built, and the textures are unbound
    // at the end.
    const auto* buffer =
        dynamic_cast<const gfx::RecordingBuffer*>(device->draws()[0].state.vertex_buffer);
    ASSERT_NE(buffer, nullptr);
    // Eight sprites need far less than the minimum size, so the buffer is made at that minimum.
    EXPECT_EQ(buffer->desc().size, ParticleRenderer::kParticleBufferMinimum);
    float x0 = 0.0f;
    // The position comes first in a vertex, so the first float is the left edge of the first
    // sprite. It is copied out because the contents are raw bytes.
    std::memcpy(&x0, buffer->contents.data(), sizeof(float));
    EXPECT_EQ(x0, -0.5f);
    EXPECT_EQ(device->state().textures[0], nullptr);
}

TEST_F(ParticleRendererTest, BuildFaultsRaiseAndLeaveNothingRecorded) {
    particles->set_definition_texture(kDefinitionA, image(4));
    struct Case {
        const char* name;
        ParticleSpriteBatch batch;
        std::string message;
    };
    // Each batch is well formed but for one thing: a blend key with no matching state, a
    // definition with no texture, or a heat-haze program before the screen copy exists.
    const std::vector<Case> cases = {
        {"unhosted equation", batch(kDefinitionA, 0x8000000064, 1),
         "particle draw: RQ ALPHA_1 0000008000000064 (def+d0) is not hosted"},
        {"no texture", batch(kDefinitionB, 0x8000000044, 1),
         "particle draw: no texture for the batch's definition"},
        {"heat haze before the ScreenFxBuf copy",
         batch(kDefinitionA, 0, 1, particle::kHeatHazeProgram),
         "heat-haze draw: ScreenFxBuf (0037bd40) was not copied"},
    };
    for (const Case& c : cases) {
        // Registering the texture, and any earlier case, may have left history behind; each case
        // has to be judged alone.
        device->forget_history();
        EXPECT_EQ(error_of([&] { particles->draw({c.batch}); }), c.message) << c.name;
        EXPECT_TRUE(device->executed().empty()) << c.name;
    }
    // The renderer still draws afterwards.
    EXPECT_EQ(particles->draw({batch(kDefinitionA, 0x8000000044, 2)}), 2u);
}

TEST_F(ParticleRendererTest, HeatHazeRunsOfAPreparedList) {
    particles->set_definition_texture(kDefinitionA, image(4));
    // Filled in by hand, so the targets, size and frame-alpha target that heat haze needs must all
    // be set here. The renderer's own list building is not involved.
    ParticleDrawList list;
    list.has_targets = true;
    list.colour_target = scene->back_buffer();
    list.depth_target = scene->depth_buffer();
    list.frame_alpha_target = scene->frame_alpha_target();
    list.width = kWidth;
    list.height = kHeight;
    // Six vertices make one sprite, and each heat-haze sprite has one copy box to go with it.
    list.heat_haze_vertices.assign(6 * kHeatHazeVertexFloats, 0.0f);
    // The box reads as left, top, front, right, bottom, back. Left and right are both 640 here, so
    // it encloses no pixels.
    list.copy_boxes.push_back({kWidth, 0, 0, kWidth, 0, 1});  // a sprite off the target
    list.runs.push_back({0, 6, particles->definition_texture(kDefinitionA), kHeatHazeBlend});

    device->forget_history();
    // The sprite is counted although it gives no draw; its vertices are uploaded all the same.
    EXPECT_EQ(particles->draw_prepared(list), 1u);
    EXPECT_TRUE(device->draws().empty());
    EXPECT_EQ(count_calls("update_buffer Heat-haze vertex buffer"), 1u);
    // Heat haze leaves the targets as the particles found them.
    EXPECT_EQ(device->state().target_count, 1u);
    EXPECT_EQ(device->state().targets[0], scene->back_buffer());

    // A sprite on the target needs the frame copy that the ScreenFxBuf pass makes.
    list.copy_boxes[0] = {10, 10, 0, 20, 20, 1};
    device->forget_history();
    EXPECT_EQ(error_of([&] { particles->draw_prepared(list); }),
              "heat-haze draw: no frame copy for Cd (0037bd40)");
    EXPECT_TRUE(device->executed().empty());

    // The box still asks for a frame copy that does not exist, yet the error names the frame-alpha
    // target, so that check comes first.
    list.frame_alpha_target = nullptr;
    EXPECT_EQ(error_of([&] { particles->draw_prepared(list); }),
              "0037d3d8: the scene has no frame-alpha target for sprite A");
}

TEST_F(ParticleRendererTest, ScreenFxBufCopyLetsHeatHazeSpritesDraw) {
    particles->set_definition_texture(kDefinitionA, image(4));
    // Not ready until the copy has run; draw raises an error for heat-haze batches in that state.
    EXPECT_FALSE(particles->screen_fx_ready());
    device->forget_history();
    particles->copy_screen_fx_buffer();
    ASSERT_TRUE(particles->screen_fx_ready());
    ASSERT_TRUE(particles->frame_copy_ready());
    // Two textures are made: a copy of the frame at its full width, and the 256 x 256 buffer that
    // is filled from it.
    EXPECT_EQ(count_calls("create_texture Create ScreenFxBuf frame copy"), 1u);
    EXPECT_EQ(count_calls("create_texture Create ScreenFxBuf"), 1u);
    EXPECT_EQ(count_calls("execute"), 2u);
    // The downsampling pass: one quad into the 256 x 256 target with program 7.
    ASSERT_EQ(device->draws().size(), 1u);
    const gfx::RecordedDraw& copy = device->draws()[0];
    EXPECT_EQ(copy.count, 6u);
    EXPECT_EQ(copy.state.program, std::optional<std::uint8_t>{7});
    EXPECT_EQ(copy.state.targets[0]->desc().width, 256u);
    EXPECT_EQ(copy.state.targets[0]->desc().height, 256u);
    EXPECT_EQ(copy.state.textures[0]->desc().width, kWidth);
    // The target is 256 x 256 and the scene's depth buffer is not, so the pass has to run with no
    // depth target.
    EXPECT_EQ(copy.state.depth_target, nullptr);
    const auto* quad = dynamic_cast<const gfx::RecordingBuffer*>(copy.state.vertex_buffer);
    ASSERT_NE(quad, nullptr);
    // Six vertices of 36 bytes.
    ASSERT_EQ(quad->contents.size(), 216u);
    float uv[2] = {};
    // Skips five vertices to reach the last one, then three floats to reach its texture
    // coordinates.
    std::memcpy(uv, quad->contents.data() + 5 * 36 + 3 * sizeof(float), sizeof(uv));
    // Half a texel in from the edge of a 256-texel image: 1 - 0.5 / 256 = 511 / 512.
    EXPECT_EQ(uv[0], 511.0f / 512.0f);
    EXPECT_EQ(uv[1], 511.0f / 512.0f);

    // Unchanged target: the textures are reused.
    particles->copy_screen_fx_buffer();
    EXPECT_EQ(count_calls("create_texture Create ScreenFxBuf frame copy"), 1u);

    // One heat-haze sprite on the target (pixels 10..20) and one wholly off it.
    ParticleSpriteBatch haze = batch(kDefinitionA, 0, 2, particle::kHeatHazeProgram);
    // 160 / 16 and 320 / 16 give pixels 10 and 20.
    haze.sprites[0] = sprite(160, 160, 320, 320);
    // The left edge is at 640 + 32 / 16 = pixel 642, beyond the last column, so the whole sprite
    // is off the target.
    haze.sprites[1] = sprite(kWidth * 16 + 32, 0, kWidth * 16 + 64, 32);
    device->forget_history();
    // The result counts all three sprites, the one off the target included, but only two draws are
    // recorded.
    EXPECT_EQ(particles->draw({haze, batch(kDefinitionA, 0x8000000068, 1)}), 3u);
    ASSERT_EQ(device->draws().size(), 2u);
    const gfx::RecordedDraw& sprite_a = device->draws()[0];
    EXPECT_EQ(sprite_a.count, 6u);
    EXPECT_EQ(sprite_a.first, 0u);
    EXPECT_EQ(sprite_a.state.program, std::optional<std::uint8_t>{6});
    // Heat-haze vertices are 44 bytes against 36 for plain sprites, so they live in a buffer of
    // their own and their runs start again at vertex 0.
    EXPECT_EQ(sprite_a.state.vertex_stride, 44u);
    EXPECT_EQ(sprite_a.state.target_count, 2u);
    // Heat haze writes to two targets at once, the second being the scene's frame alpha.
    EXPECT_EQ(sprite_a.state.targets[1], scene->frame_alpha_target());
    // Slot 1 holds the 256-wide buffer and slot 2 the full-width frame copy. Slot 0 is left to the
    // sprite's own texture.
    EXPECT_EQ(sprite_a.state.textures[1]->desc().width, 256u);
    EXPECT_EQ(sprite_a.state.textures[2]->desc().width, kWidth);
    // The particle after it draws on the colour target alone again.
    const gfx::RecordedDraw& after = device->draws()[1];
    EXPECT_EQ(after.state.program, std::optional<std::uint8_t>{4});
    // The second target has to be dropped again after heat haze, or the plain sprite would also be
    // bound to the frame alpha.
    EXPECT_EQ(after.state.target_count, 1u);
    EXPECT_EQ(after.state.textures[1], nullptr);
    // The frame copy is brought up to date only for the sprite that touches the target, so two
    // haze sprites give one region copy.
    std::size_t copies = 0;
    for (const auto& command : device->executed().back().commands) {
        if (command.kind == gfx::CommandKind::copy_region) ++copies;
    }
    EXPECT_EQ(copies, 1u);
}

// draw_prepared takes runs from its caller, so it has to check the blend index and the vertex
// range itself. Every case must raise an error with nothing executed.
TEST_F(ParticleRendererTest, PreparedListsAreCheckedBeforeRecording) {
    particles->set_definition_texture(kDefinitionA, image(4));
    gfx::Texture* texture = particles->definition_texture(kDefinitionA);
    struct Case {
        const char* name;
        ParticleRun run;
        std::string message;
    };
    // A run is first vertex, vertex count, texture and blend index. The lists below hold 12
    // vertices, so a run of 12 from vertex 6 would end at 18. The heat-haze run fits its vertices,
    // but 12 of them are two sprites and there is only one copy box.
    const Case cases[] = {
        {"blend 5",
         {0, 6, texture, 5},
         "particle draw: a run has blend index 5, not one of the sprite blends"},
        {"blend -2",
         {0, 6, texture, -2},
         "particle draw: a run has blend index -2, not one of the sprite blends"},
        {"past the end",
         {6, 12, texture, 0},
         "particle draw: a run reaches past the list's vertices"},
        {"negative first",
         {-6, 6, texture, 0},
         "particle draw: a run reaches past the list's vertices"},
        {"haze past its copy boxes",
         {0, 12, texture, kHeatHazeBlend},
         "particle draw: a run reaches past the list's vertices"},
    };
    for (const Case& c : cases) {
        // Both vertex arrays are filled in every case, so a range error comes from the run itself
        // and not from an empty array.
        ParticleDrawList list;
        list.particle_vertices.assign(12 * kParticleVertexFloats, 0.0f);
        list.heat_haze_vertices.assign(12 * kHeatHazeVertexFloats, 0.0f);
        list.copy_boxes.resize(1);
        list.runs = {c.run};
        device->forget_history();
        EXPECT_EQ(error_of([&] { particles->draw_prepared(list); }), c.message) << c.name;
        EXPECT_TRUE(device->executed().empty()) << c.name;
    }
}

TEST_F(ParticleRendererTest, VertexBuffersGrowOnlyPastTheirCapacity) {
    particles->set_definition_texture(kDefinitionA, image(4));
    device->forget_history();
    // 0x1b000 bytes hold 512 sprites of 216 bytes.
    particles->draw({batch(kDefinitionA, 0x8000000044, 512)});
    particles->draw({batch(kDefinitionA, 0x8000000044, 3)});
    EXPECT_EQ(count_calls("create_buffer Particle vertex buffer"), 1u);
    // One sprite more than fits. The new buffer is made to the size needed, 513 x 216 = 110808
    // bytes, with no rounding up.
    particles->draw({batch(kDefinitionA, 0x8000000044, 513)});
    EXPECT_EQ(count_calls("create_buffer Particle vertex buffer"), 2u);
    EXPECT_EQ(device->draws().back().state.vertex_buffer->desc().size, 513u * 216u);
    // Every draw uploads its vertices, even when the buffer is reused.
    EXPECT_EQ(count_calls("update_buffer Particle vertex buffer"), 3u);
    // The heat-haze buffer is not created as long as no heat-haze sprite is drawn.
    EXPECT_EQ(count_calls("create_buffer Heat-haze vertex buffer"), 0u);
}

TEST_F(ParticleRendererTest, TextureImagesAreCheckedAndHandlesDefaultToWhite) {
    Texture short_image = image(4);
    // A 4 x 4 image needs 64 bytes, and this one has 63.
    short_image.rgba.pop_back();
    EXPECT_EQ(error_of([&] { particles->set_definition_texture(kDefinitionA, short_image); }),
              "Invalid particle texture image");
    // An empty image has no size and is refused like a short one.
    EXPECT_EQ(error_of([&] { particles->set_definition_texture(kDefinitionA, Texture{}); }),
              "Invalid particle texture image");
    // A refused image registers nothing, so the definition still has no texture.
    EXPECT_EQ(particles->definition_texture(kDefinitionA), nullptr);

    // A null image is allowed for a handle and gives a 1 x 1 texture, so the handle can still be
    // drawn with.
    gfx::Texture* white = particles->texture_for_handle(3, nullptr);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->desc().width, 1u);
    const Texture eight = image(8);
    EXPECT_EQ(particles->texture_for_handle(4, &eight)->desc().width, 8u);

    // A replacement image is drawn in the original's place.
    Texture original = image(4);
    // The replacement is a shared pointer to another image; its size of 16 on the created texture
    // shows which of the two was used.
    original.replacement = std::make_shared<const Texture>(image(16));
    particles->set_definition_texture(kDefinitionB, original);
    EXPECT_EQ(particles->definition_texture(kDefinitionB)->desc().width, 16u);
}

TEST_F(ParticleRendererTest, ALossWhileDrawingReturnsNoSprites) {
    particles->set_definition_texture(kDefinitionA, image(4));
    arm_device_loss_injection(0, "particle test");
    // The two sprites are not counted once the device is lost, and the loss does not come out as
    // an exception.
    EXPECT_EQ(particles->draw({batch(kDefinitionA, 0x8000000044, 2)}), 0u);
    // The loss is marked both globally and in the renderer, which the next check reads.
    EXPECT_TRUE(device_loss_marked());
    EXPECT_TRUE(particles->device_lost());
    const std::size_t executes = device->executed().size();
    // A draw after the loss returns at once: the number of executions stays as it was.
    EXPECT_EQ(particles->draw({batch(kDefinitionA, 0x8000000044, 2)}), 0u);
    EXPECT_EQ(device->executed().size(), executes);
}

TEST_F(ParticleRendererTest, WhileLostImagesAreKeptAndResetRemakesEverything) {
    particles->set_definition_texture(kDefinitionA, image(4));
    const Texture eight = image(8);
    // The renderer has to keep its own copy of the pixels or a share in them, because the reset
    // further down makes this texture again without being handed the image.
    particles->texture_for_handle(4, &eight);
    particles->texture_for_handle(5, nullptr);
    particles->draw({batch(kDefinitionA, 0x8000000044, 2)});

    // Marks the loss directly, without a failing draw, so what follows tests the checks made
    // before any work.
    mark_device_lost("particle test");
    const std::size_t executes = device->executed().size();
    EXPECT_EQ(particles->draw({batch(kDefinitionA, 0x8000000044, 2)}), 0u);
    EXPECT_EQ(device->executed().size(), executes);
    // While lost, registration only records the image.
    particles->set_definition_texture(kDefinitionB, image(2));
    EXPECT_EQ(particles->definition_texture(kDefinitionB), nullptr);
    // No texture can be made now, but handle 6 is remembered and is one of the three made by the
    // reset.
    EXPECT_EQ(particles->texture_for_handle(6, nullptr), nullptr);

    // The mark is taken away before the reset, and the history is cleared so that the counts below
    // cover only what the reset and the draw after it create.
    clear_device_loss();
    device->forget_history();
    particles->reset_device();
    EXPECT_FALSE(particles->device_lost());
    // Two definitions and three handles, from the kept images.
    EXPECT_EQ(count_calls("create_texture Create particle texture"), 5u);
    EXPECT_EQ(count_calls("create_blend_state Create particle blend state"), 4u);
    EXPECT_EQ(count_calls("create_sampler_state Create bullet tracer sampler"), 1u);
    // Registered during the loss, so its texture exists for the first time now, at the 2 x 2 size
    // of the kept image.
    ASSERT_NE(particles->definition_texture(kDefinitionB), nullptr);
    EXPECT_EQ(particles->definition_texture(kDefinitionB)->desc().width, 2u);
    EXPECT_EQ(particles->draw(
                  {batch(kDefinitionA, 0x8000000044, 2), batch(kDefinitionB, 0x8000000068, 1)}),
              3u);
    // The vertex buffer was dropped with the device and is made again.
    EXPECT_EQ(count_calls("create_buffer Particle vertex buffer"), 1u);
    EXPECT_EQ(device->draws().size(), 2u);
}

TEST_F(ParticleRendererTest, ParticleFrameProjectsThroughTheScene) {
    std::array<float, 16> world{};
    // Elements 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 4; ++i) world[i * 5] = 1.0f;
    world[12] = 2.0f;  // a translation along x
    const ParticleFrame frame = particles->particle_frame(world);
    const auto& view = scene->view();
    const auto& p = scene->projection();
    std::array<float, 16> wv{};
    std::array<float, 16> c{};
    // World times view first, then the projection. Joining view and projection beforehand would
    // round differently, and the matrices are compared for exact equality.
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += world[r * 4 + k] * view[k * 4 + col];
            wv[r * 4 + col] = sum;
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += wv[r * 4 + k] * p[k * 4 + col];
            c[r * 4 + col] = sum;
        }
        // Maps depth from 0..w to -w..w: z = 0 becomes -w and z = w stays w. It reads column 3, so
        // it has to wait until the inner loop has filled the row.
        c[r * 4 + 2] = 2.0f * c[r * 4 + 2] - c[r * 4 + 3];
    }
    EXPECT_EQ(frame.clip, c);
    EXPECT_EQ(frame.clip_copy, c);
    // In sixteenths of a pixel, half the width is 640 x 16 / 2 = 5120 and half the height is 3840.
    // The height is negated because y points up in clip space and down on the screen.
    EXPECT_EQ(frame.viewport_scale, (std::array<float, 4>{5120.0f, -3840.0f, 8388608.0f, 0.0f}));
    // Added after the scale, this puts x = -1 at 0 and x = 1 at 10240, the full width in
    // sixteenths. For y = 1 the result is 0, the top row.
    EXPECT_EQ(frame.viewport_offset, (std::array<float, 4>{5120.0f, 3840.0f, 8388608.0f, 0.0f}));
    EXPECT_EQ(frame.projection_terms, (std::array<float, 4>{p[0] / 2, p[5] / 3, p[10], p[15]}));
    EXPECT_EQ(frame.half_extent, (std::array<float, 4>{0.5f, -0.5f, 1.0f, 1.0f}));
    // The last two terms undo that scale: 10240 is 640 x 16 and 7680 is 480 x 16.
    EXPECT_EQ(frame.texel_terms,
              (std::array<float, 4>{0.5f, 0.5f, 1.0f / 10240.0f, 1.0f / 7680.0f}));
    // A point at the world origin lands where the translated one projects.
    EXPECT_NE(frame.clip[12], 0.0f);
}

}  // namespace particle_renderer_test
