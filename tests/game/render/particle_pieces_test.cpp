/*
 * Drives the shatter, bullet tracer and weather draws of ParticleRenderer against a recording
 * device, then checks what reached it. The fixture builds a scene and a renderer, registers
 * textures for handles 4 and 5 and clears the device history, so calls counted in a test come from
 * that test. Small builders make triangles, tracers and weather primitives; the tests pass them in
 * and read back draws, bound state and vertex bytes. Expected clip positions are worked out again
 * by the matrix helpers here, with the additions in a fixed order, so they are compared for exact
 * equality. Faults and device loss are checked by what was not recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "particle_renderer.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"
#include "weather_field.h"

namespace particle_pieces_test {
using namespace tovik;
using test::error_of;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Texture image(std::uint32_t side) {
    Texture t;
    t.width = side;
    t.height = side;
    // Four bytes a texel, all 0xFF, so opaque white. The braces widen side to size_t before the
    // multiplication, which is then done in the wider type.
    t.rgba.assign(std::size_t{side} * side * 4, 0xFF);
    return t;
}

// Texture coordinates are stored with 2048 added, and the draw takes it off again: u = 1 goes in
// as 2049 and must come out as 1. The four colour values differ from each other, so a swapped
// channel shows up in a comparison.
PieceVertex piece(float x, float y, float z, float u, float v) {
    PieceVertex p;
    p.position = {x, y, z, 1.0f};
    p.colour = {0.5f, 0.25f, 1.0f, 0.75f};
    p.u = u + 2048.0f;
    p.v = v + 2048.0f;
    return p;
}

// Gives three vertices a triangle, the same triangle each time in the plane z = 5. A count of 0
// gives an empty list, and vertex 1 is at (1, 0, 5).
std::vector<PieceVertex> triangles(std::size_t count) {
    std::vector<PieceVertex> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(piece(0.0f, 0.0f, 5.0f, 0.0f, 0.0f));
        out.push_back(piece(1.0f, 0.0f, 5.0f, 1.0f, 0.0f));
        out.push_back(piece(0.0f, 1.0f, 5.0f, 0.0f, 1.0f));
    }
    return out;
}

// Row vector x matrix, summed in the renderer's order.
std::array<float, 16> product(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            // Float addition is not associative, so changing the order of k could alter the last
            // bit and break the exact comparisons made with this result.
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
    return out;
}

// Row vector times matrix, so a translation sits in elements 12 to 14 and takes effect because w
// is 1. It adds in the same order as product.
std::array<float, 4> transform(const std::array<float, 4>& p, const std::array<float, 16>& m) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += p[k] * m[k * 4 + c];
        out[c] = sum;
    }
    return out;
}

BulletTracerMesh tracer(std::int32_t handle) {
    BulletTracerMesh mesh;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner of a box: bit 0 is x, bit 1 is y and bit 2 moves z from 4
        // to 5. Corner 5 (binary 101) is therefore (1, 0, 5).
        mesh.positions[i] = {float(i & 1), float((i >> 1) & 1), 4.0f + float(i >> 2), 1.0f};
        // Thirds have no exact binary form unless i is a multiple of 3, which lets a test see the
        // rounding of the coordinate; corner 5 has u = 5/3.
        mesh.texture_coordinates[i] = {float(i) / 3.0f, 0.1f, 7.0f, 9.0f};
        mesh.colours[i] = {1.0f, 1.0f, 1.0f, float(i) / 8.0f};
    }
    // Steps of 5 modulo 8 give 0, 5, 2, 7, 4, 1, 6, 3 and repeat. Every corner is used and no
    // index passes 7, and an index differs from its position early on, so a draw that ignored the
    // indices would be noticed.
    for (int i = 0; i < 36; ++i) mesh.indices[i] = static_cast<std::uint16_t>((i * 5) % 8);
    mesh.texture = static_cast<std::uint32_t>(handle);
    mesh.state = {0x48, 0x80};  // RQ ALPHA_1 0000008000000048
    return mesh;
}

// Shared set-up for the tests below. Handle 4 has a 4 x 4 image and handle 5 is registered with no
// image, so the two textures can be told apart by pointer.
class ParticlePiecesTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        // This call fills in device, so it has to come before any use of device, and the renderer
        // can only be made once the scene exists.
        scene = test::recording_scene(kWidth, kHeight, mesh, collision, textures, device);
        particles = std::make_unique<ParticleRenderer>(*scene);
        four_texture = particles->texture_for_handle(4, &four);
        white_texture = particles->texture_for_handle(5, nullptr);
        // Building the scene and renderer records calls of its own. Without this, the tests that
        // expect an empty call list would fail.
        device->forget_history();
    }

    // Compares whole strings, so the label after the call name has to match as well.
    std::size_t count_calls(const std::string& call) const {
        return static_cast<std::size_t>(
            std::count(device->calls().begin(), device->calls().end(), call));
    }

    // Points at one vertex in the buffer of the first recorded draw. A vertex is 10 floats, or 40
    // bytes: clip position at 0 to 3, texture coordinates at 4 and 5, colour at 6 to 9. The index
    // counts from the start of the buffer, not from the draw's first vertex.
    const float* vertex(std::size_t index) const {
        const auto* buffer =
            dynamic_cast<const gfx::RecordingBuffer*>(device->draws().at(0).state.vertex_buffer);
        EXPECT_NE(buffer, nullptr);
        return reinterpret_cast<const float*>(buffer->contents.data()) + index * 10;
    }

    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene;
    // Declared after scene so that it is destroyed before it; the renderer is built on the scene.
    std::unique_ptr<ParticleRenderer> particles;
    Texture four = image(4);
    // Borrowed pointers, taken during set-up. A reset makes the textures again, so they are for
    // tests that do not reset.
    gfx::Texture* four_texture = nullptr;
    gfx::Texture* white_texture = nullptr;
};

// A released handle's texture goes with its image: a reset does not make it
// again (its image may be gone), and a draw that names it fails by name.
TEST_F(ParticlePiecesTest, AReleasedHandleIsNotMadeAgainByAReset) {
    particles->release_handle_texture(4);
    // Releasing an unknown handle does nothing and raises no error.
    particles->release_handle_texture(9);  // never registered
    EXPECT_FALSE(particles->has_handle_texture(4));
    EXPECT_TRUE(particles->has_handle_texture(5));
    particles->reset_device();
    // Two handles were registered and one was released, so only handle 5 is made again.
    EXPECT_EQ(count_calls("create_texture Create particle texture"), 1u);
    EXPECT_FALSE(particles->has_handle_texture(4));
    EXPECT_EQ(error_of([&] { particles->draw_shatter({{4, 0x8000000044, triangles(1)}}, kIdentity); }),
              "shatter draw: no texture for the em+170 slot");
    EXPECT_EQ(particles->draw_shatter({{5, 0x8000000044, triangles(1)}}, kIdentity), 1u);
}

TEST_F(ParticlePiecesTest, ShatterBatchesAreTransformedOnTheProcessorAndDrawnInOrder) {
    std::array<float, 16> model = kIdentity;
    // Elements 12 to 14 are the translation row, so this moves the pieces by +2 in x and the next
    // assignment by -1 in z.
    model[12] = 2.0f;  // a translation along x
    model[14] = -1.0f;
    std::vector<ShatterPieceBatch> batches = {{4, 0x8000000044, triangles(2)},
                                              {5, 0x8000000042, {}},  // no run
                                              {5, 0x8000000042, triangles(1)}};
    // Vertex 1 gets a u of its own, 0.25 once the 2048 is taken off, so the check on it further
    // down cannot pass by reading a neighbour.
    batches[0].pieces[1].u = 0.25f + 2048.0f;
    // The result counts triangles: 2 + 0 + 1.
    EXPECT_EQ(particles->draw_shatter(batches, model), 3u);

    ASSERT_EQ(device->draws().size(), 2u);
    // The empty batch takes no draw and leaves no gap: the two triangles fill vertices 0 to 5 and
    // the next run starts at 6. Key 0x44 blends over the target, while 0x42 subtracts the source
    // from it.
    const struct {
        std::uint32_t first, count;
        std::int32_t handle;
        std::uint8_t destination, operation;
    } expected[] = {{0, 6, 4, gfx::blend_inv_src_alpha, gfx::blend_op_add},
                    {6, 3, 5, gfx::blend_one, gfx::blend_op_reverse_subtract}};
    for (std::size_t i = 0; i < 2; ++i) {
        const gfx::RecordedDraw& draw = device->draws()[i];
        EXPECT_EQ(draw.first, expected[i].first) << i;
        EXPECT_EQ(draw.count, expected[i].count) << i;
        EXPECT_EQ(draw.state.program, std::optional<std::uint8_t>{5}) << i;
        EXPECT_EQ(draw.state.vertex_stride, 40u) << i;
        EXPECT_EQ(draw.state.targets[0], scene->back_buffer()) << i;
        EXPECT_EQ(draw.state.depth_target, scene->depth_buffer()) << i;
        EXPECT_EQ(*draw.state.viewport, (std::array<float, 4>{0, 0, kWidth, kHeight})) << i;
        const auto* blend = dynamic_cast<const gfx::RecordingBlendState*>(draw.state.blend);
        ASSERT_NE(blend, nullptr) << i;
        EXPECT_EQ(blend->desc.targets[0].src_color, gfx::blend_src_alpha) << i;
        EXPECT_EQ(blend->desc.targets[0].dst_color, expected[i].destination) << i;
        EXPECT_EQ(blend->desc.targets[0].color_op, expected[i].operation) << i;
        const auto* sampler =
            dynamic_cast<const gfx::RecordingSamplerState*>(draw.state.samplers[0]);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->desc.filter, gfx::filter_linear) << i;
        EXPECT_EQ(draw.state.textures[0], expected[i].handle == 4 ? four_texture : white_texture)
            << i;
    }
    // The texture slot is cleared when the pass ends, so no particle texture stays bound for later
    // work.
    EXPECT_EQ(device->state().textures[0], nullptr);
    // Both runs share one buffer and one upload, and differ only in their first vertex.
    EXPECT_EQ(count_calls("create_buffer Create shatter vertex buffer"), 1u);
    EXPECT_EQ(count_calls("update_buffer Map shatter vertices"), 1u);

    // Model, then view, then projection; texture fields lose their 2048.
    const std::array<float, 16> m = product(product(model, scene->view()), scene->projection());
    const float* second = vertex(1);
    const std::array<float, 4> clip = transform({1.0f, 0.0f, 5.0f, 1.0f}, m);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(second[c], clip[c]) << c;
    EXPECT_EQ(second[4], 0.25f);
    EXPECT_EQ(second[5], 0.0f);
    EXPECT_EQ(second[6], 0.5f);
    EXPECT_EQ(second[7], 0.25f);
    EXPECT_EQ(second[8], 1.0f);
    EXPECT_EQ(second[9], 0.75f);
    // Leaving out the model matrix has to change the result; otherwise the comparison above would
    // pass even if the model were ignored.
    EXPECT_NE(clip[0],
              transform({1.0f, 0.0f, 5.0f, 1.0f}, product(scene->view(), scene->projection()))[0]);
}

// In several cases a valid batch or tracer comes before the bad one. The whole list therefore has
// to be checked before the first command, as a check made while drawing would leave work recorded.
TEST_F(ParticlePiecesTest, FaultsRaiseBeforeAnythingIsRecorded) {
    BulletTracerMesh filtered = tracer(4);
    filtered.texture_filter = 1;
    BulletTracerMesh outside = tracer(4);
    // A tracer has eight vertices, 0 to 7, so 8 is the first index outside. It is put in the last
    // of the 36 places, which a check that stopped early would not reach.
    outside.indices[35] = 8;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"partial triangle",
         [&] {
             // Four vertices make one triangle and leave one over; the first batch is whole.
             particles->draw_shatter(
                 {{4, 0x8000000044, triangles(1)}, {4, 0x8000000044, std::vector<PieceVertex>(4)}},
                 kIdentity);
         },
         "shatter draw: a flush that is not whole triangles"},
        {"equation only sprites have",
         [&] {
             // The sprite blends include 0x46, but the piece draws refuse it, and the message
             // carries the full 64-bit key.
             particles->draw_shatter({{4, 0x8000000046, triangles(1)}}, kIdentity);
         },
         "shatter draw: RQ ALPHA_1 0000008000000046 (0x4bc1b0) is not hosted"},
        {"unknown equation",
         [&] {
             particles->draw_shatter({{4, 0x1, triangles(1)}}, kIdentity);
         },
         "shatter draw: RQ ALPHA_1 0000000000000001 (0x4bc1b0) is not hosted"},
        {"unloaded slot",
         [&] {
             particles->draw_shatter({{9, 0x8000000044, triangles(1)}}, kIdentity);
         },
         "shatter draw: no texture for the em+170 slot"},
        {"tracer filter",
         [&] {
             particles->draw_bullet_tracers({tracer(4), filtered});
         },
         "bullet tracer draw: unsupported texture filter"},
        {"tracer index", [&] { particles->draw_bullet_tracers({outside}); },
         "bullet tracer draw: vertex index outside the mesh"},
        {"tracer texture",
         [&] {
             particles->draw_bullet_tracers({tracer(4), tracer(77)});
         },
         "bullet tracer draw: effect 0x1a texture handle is not loaded"},
        {"tracer equation",
         [&] {
             BulletTracerMesh subtracting = tracer(4);
             // The two words join into one key, the second as the high half: 0x80 and 0x46 give
             // 0x8000000046, as the message shows.
             subtracting.state = {0x46, 0x80};
             particles->draw_bullet_tracers({subtracting});
         },
         "bullet tracer draw: RQ ALPHA_1 0000008000000046 (0x4bc1b0) is not hosted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.call), c.message) << c.name;
    }
    // Checked once after all the cases, since nothing clears the history between them. The call
    // list is empty too, so not even a buffer was created.
    EXPECT_TRUE(device->executed().empty());
    EXPECT_TRUE(device->calls().empty());
}

TEST_F(ParticlePiecesTest, TracersDrawTheirIndexedVerticesWithThePointSampler) {
    // Each tracer has 36 indices, or 12 triangles. The indices are expanded into plain vertices,
    // so the second tracer starts at vertex 36.
    EXPECT_EQ(particles->draw_bullet_tracers({tracer(4), tracer(5)}), 24u);
    ASSERT_EQ(device->draws().size(), 2u);
    EXPECT_EQ(device->draws()[1].first, 36u);
    EXPECT_EQ(device->draws()[1].count, 36u);
    const auto* sampler =
        dynamic_cast<const gfx::RecordingSamplerState*>(device->draws()[0].state.samplers[0]);
    ASSERT_NE(sampler, nullptr);
    // Shatter pieces use the linear filter; tracers have a point sampler of their own.
    EXPECT_EQ(sampler->desc.filter, gfx::filter_point);
    const auto* blend =
        dynamic_cast<const gfx::RecordingBlendState*>(device->draws()[0].state.blend);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->desc.targets[0].dst_color, gfx::blend_one);

    // World space: no model matrix. Index 1 of the mesh is vertex 5.
    const std::array<float, 16> m = product(scene->view(), scene->projection());
    const float* drawn = vertex(1);
    const std::array<float, 4> clip = transform({1.0f, 0.0f, 5.0f, 1.0f}, m);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(drawn[c], clip[c]) << c;
    // 5/3 rides on 2048 in single precision: it comes back on the 1/4096 grid.
    const float u = drawn[4];
    // Between 2048 and 4096 a float moves in steps of 1/4096. 5/3 is 6826.67 such steps and is
    // rounded to 6827, so u comes back as 6827/4096, near 5/3 but not equal to it.
    EXPECT_NE(u, 5.0f / 3.0f);
    EXPECT_EQ(u * 4096.0f, std::floor(u * 4096.0f));
    EXPECT_NEAR(u, 5.0f / 3.0f, 1.0f / 4096.0f);
    // The alpha of corner i is i/8, which confirms that corner 5 was fetched.
    EXPECT_EQ(drawn[9], 5.0f / 8.0f);
}

// The frame's tracers as the HUD's tracer code builds them from the bullet
// pool go straight to the tracer draw: each live tracer bullet is one prism
// of twelve triangles, under the blend of its state (ALPHA 0x44, FIX 0x80).
TEST_F(ParticlePiecesTest, TheBulletPoolsTracerFrameDrawsOnePrismABullet) {
    std::vector<BulletTracerInput> pool(3);
    for (std::size_t i = 0; i < pool.size(); ++i) {
        BulletTracerInput& bullet = pool[i];
        bullet.active = bullet.visible = 1;
        bullet.tracer = i != 1;  // the middle bullet has its tracer off
        bullet.texture = 4;
        // Sets the diagonal to make an identity frame. Row 3 is then replaced whole by the
        // position, so its w has to be given again as 1.
        for (int r = 0; r < 4; ++r) bullet.frame[r][r] = 1.0f;
        bullet.frame[3] = {float(i), 0.0f, 6.0f, 1.0f};
    }
    const std::vector<BulletTracerMesh> meshes = bullet_tracer_frame(pool);
    // Bullets 0 and 2 give meshes; the one with its tracer off is left out and does not become an
    // empty mesh.
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(particles->draw_bullet_tracers(meshes), 24u);
    ASSERT_EQ(device->draws().size(), 2u);
    const auto* blend =
        dynamic_cast<const gfx::RecordingBlendState*>(device->draws()[0].state.blend);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->desc.targets[0].src_color, gfx::blend_src_alpha);
    EXPECT_EQ(blend->desc.targets[0].dst_color, gfx::blend_inv_src_alpha);
}

TEST_F(ParticlePiecesTest, ThePieceBufferOnlyGrowsAndNothingDrawnRecordsNothing) {
    EXPECT_EQ(particles->draw_shatter({}, kIdentity), 0u);
    // A batch without pieces counts as nothing to draw, so no buffer is made for it.
    EXPECT_EQ(particles->draw_shatter({{4, 0x8000000044, {}}}, kIdentity), 0u);
    EXPECT_TRUE(device->calls().empty());

    struct Case {
        std::size_t triangles;
        std::size_t buffers;
        std::uint64_t size;
    };
    // The cases run in order on one renderer, so the buffer carries over. The first size is 1536
    // vertices, or 512 triangles, of 40 bytes. 513 triangles need 1539 vertices and force a larger
    // buffer, which the last case still uses for its two triangles.
    const Case cases[] = {
        {1, 1, 1536 * 40}, {512, 1, 1536 * 40}, {513, 2, 1539 * 40}, {2, 2, 1539 * 40}};
    for (const Case& c : cases) {
        // Makes draws()[0] below the draw of this case.
        device->forget_history();
        EXPECT_EQ(particles->draw_shatter({{5, 0x8000000068, triangles(c.triangles)}}, kIdentity),
                  c.triangles);
        ASSERT_EQ(device->draws().size(), 1u);
        const auto* buffer =
            dynamic_cast<const gfx::RecordingBuffer*>(device->draws()[0].state.vertex_buffer);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->desc().size, c.size) << c.triangles;
    }
}

TEST_F(ParticlePiecesTest, ALossEndsThePassWithNoTriangles) {
    arm_device_loss_injection(0, "piece test");
    // The loss is reported by a result of 0 and the device_lost flag, not by an exception.
    EXPECT_EQ(particles->draw_shatter({{4, 0x8000000044, triangles(1)}}, kIdentity), 0u);
    EXPECT_TRUE(particles->device_lost());
    // The loss holds for later draws of another kind as well, until the device is reset.
    EXPECT_EQ(particles->draw_bullet_tracers({tracer(4)}), 0u);
    EXPECT_TRUE(device->draws().empty());

    EXPECT_TRUE(device->executed().empty());
}

// Made-up addresses that serve only as distinct keys for textures and primitives; they must not be
// dereferenced. They are const and not constexpr because a constant expression may not contain a
// reinterpret_cast.
const auto* const kRain = reinterpret_cast<const particle::ParticleDefinition*>(0x30);
const auto* const kShards = reinterpret_cast<const particle::ParticleDefinition*>(0x40);

// Each piece stands for one sprite here, not for a corner of a triangle, because sprite_field is
// set. The drops are spaced 0.1 apart in x.
WeatherPrimitive rain(std::size_t drops) {
    WeatherPrimitive primitive;
    primitive.definition = kRain;
    primitive.alpha_1 = 0x8000000048;
    primitive.sprite_field = true;
    for (std::size_t i = 0; i < drops; ++i) {
        PieceVertex drop = piece(0.1f * float(i), 0.05f, -5.0f, 0.0f, 0.0f);
        drop.position[3] = 0.2f;  // the drop's size
        primitive.pieces.push_back(drop);
    }
    return primitive;
}

// Leaves sprite_field as it is by default, so the pieces are drawn as triangles, three vertices
// each.
WeatherPrimitive shards(std::size_t count) {
    WeatherPrimitive primitive;
    primitive.definition = kShards;
    primitive.alpha_1 = 0x8000000042;
    primitive.pieces = triangles(count);
    return primitive;
}

TEST_F(ParticlePiecesTest, WeatherDrawsSpriteFieldsAndPiecesInListOrder) {
    particles->set_definition_texture(kRain, image(2));
    particles->set_definition_texture(kShards, image(8));
    device->forget_history();
    std::array<float, 16> model = kIdentity;
    model[13] = 0.25f;
    const std::vector<WeatherPrimitive> list = {rain(3), shards(2), shards(1), rain(2), shards(1)};

    // What the sprite program makes of the drops under this frame.
    const ParticleFrame frame = particles->particle_frame(model);
    WeatherFrameConstants constants{};
    // The sprite program's constants are the part of the frame after its first 64 bytes, the size
    // of one 4 x 4 float matrix. A change to the layout of ParticleFrame has to keep this offset
    // in step.
    std::memcpy(constants.data(), reinterpret_cast<const std::uint8_t*>(&frame) + 64,
                sizeof constants);
    const std::size_t first_sprites = weather_sprite_batch(list[0], constants).sprites.size();
    const std::size_t second_sprites = weather_sprite_batch(list[3], constants).sprites.size();
    // No drop may be culled, since the vertex counts expected below, 18 and 12, are six for each
    // of 3 and 2 sprites.
    ASSERT_EQ(first_sprites, 3u);
    ASSERT_EQ(second_sprites, 2u);

    // Starts above zero to show that the draw adds to the counter and does not overwrite it: 5 + 3
    // + 2 gives 10.
    std::uint64_t sprites = 5;
    // The result counts only the shard triangles, 2 + 1 + 1; sprites are reported through the
    // counter.
    EXPECT_EQ(particles->draw_weather(list, model, &sprites), 4u);
    EXPECT_EQ(sprites, 5 + first_sprites + second_sprites);
    // Sprites, the two shard primitives together, sprites, shards.
    std::vector<std::uint8_t> programs;
    std::vector<std::uint32_t> counts;
    for (const auto& draw : device->draws()) {
        programs.push_back(draw.state.program.value_or(0));
        counts.push_back(draw.count);
    }
    // Program 4 draws sprites and 5 draws pieces. The neighbouring shard primitives share program
    // and texture but stay two draws, of 6 and 3 vertices.
    EXPECT_EQ(programs, (std::vector<std::uint8_t>{4, 5, 5, 4, 5}));
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{18, 6, 3, 12, 3}));
    EXPECT_EQ(device->draws()[1].state.textures[0], particles->definition_texture(kShards));
    EXPECT_EQ(device->draws()[0].state.textures[0], particles->definition_texture(kRain));

    // Without a counter the same list draws the same triangles.
    EXPECT_EQ(particles->draw_weather({shards(3)}, model), 3u);
}

TEST_F(ParticlePiecesTest, WeatherFaultsRaiseBeforeAnythingIsDrawn) {
    particles->set_definition_texture(kRain, image(2));
    device->forget_history();
    // The rain could be drawn, but the shards have no texture yet, so the whole list is refused.
    EXPECT_EQ(error_of([&] {
                  particles->draw_weather({rain(2), shards(1)}, kIdentity);
              }),
              "weather draw: no texture for the def+74 bind (003820e0)");
    // With this texture registered, the cases that follow get past the texture check and reach
    // their own faults.
    particles->set_definition_texture(kShards, image(2));
    WeatherPrimitive partial = shards(1);
    partial.pieces.pop_back();
    EXPECT_EQ(error_of([&] { particles->draw_weather({partial}, kIdentity); }),
              "weather draw: a flush that is not whole triangles");
    WeatherPrimitive subtracting = shards(1);
    subtracting.alpha_1 = 0x8000000046;
    EXPECT_EQ(error_of([&] { particles->draw_weather({subtracting}, kIdentity); }),
              "weather draw: RQ ALPHA_1 0000008000000046 (0x4bc1b0) is not hosted");
    // Only the draws are checked, because registering the shard texture above has itself recorded
    // calls.
    EXPECT_TRUE(device->draws().empty());
}

}  // namespace particle_pieces_test
