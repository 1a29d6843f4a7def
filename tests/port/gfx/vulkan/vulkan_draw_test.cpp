// Built-in programs drawing small scenes on a real device, checked pixel
// for pixel against a CPU model of each program's formula.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "command_recording.h"
#include "vulkan_draw_fixture.h"
#include "vulkan_pipelines.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan {
namespace {

using namespace draw_fixture;

// Draws small scenes with the programs numbered 0 to 12 and compares the result with the same
// formula worked out on the CPU. A test builds vertices in the layout its program reads, calls
// prepare(), records target, viewport, program, bindings and draw into a CommandList and runs it
// with execute(); expect_pixels() then compares the read-back. Single-float targets are read
// through a staging copy instead. prepare() has to come before the list that selects the program.
// Some tests also watch the core's counters and bindings to see when passes, pipelines and draws
// happen.
std::uint8_t unorm(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Compares all 64 pixels in all four channels without tolerance, so the inputs of a test must keep
// clear of rounding doubts. got must hold side x side pixels row by row, so (3, 2) is element 19;
// the model is called with x first, then y. Mismatches are expectations, not assertions, so one
// run lists every wrong pixel.
void expect_pixels(const std::vector<Rgba>& got, const std::function<Rgba(std::uint32_t, std::uint32_t)>& model,
                   const char* what) {
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const Rgba want = model(x, y);
            const Rgba have = got[y * side + x];
            EXPECT_TRUE(have.r == want.r && have.g == want.g && have.b == want.b && have.a == want.a)
                << what << " at (" << x << ", " << y << "): got " << int(have.r) << " " << int(have.g)
                << " " << int(have.b) << " " << int(have.a) << ", want " << int(want.r) << " "
                << int(want.g) << " " << int(want.b) << " " << int(want.a);
        }
    }
}

// Vertex of program 3: ten floats, 40 bytes, with z and w behind the colour. The order of the
// fields is the input layout the program reads, so it cannot be changed here alone.
struct GuiVertex {
    float x, y, u, v;
    float colour[4];
    float z, w;
};

// Vertex of program 5. It is also 40 bytes but has a four-part position in front, so a mix-up with
// GuiVertex would not show in the stride.
struct ClipVertex {
    float x, y, z, w, u, v;
    float colour[4];
};

TEST_F(DrawTest, GuiProgramMultipliesTheTexelByTheVertexColour) {
    const float colour[4] = {0.25f, 1.0f, 0.75f, 0.6f};  // no result falls on a rounding tie
    const auto vertices = full_screen<GuiVertex>([&](float x, float y, float u, float v) {
        // Program 3 takes positions in its own units: 320 and 224 from the centre reach the edges
        // of the target, so the corners at -1 and 1 are scaled by these.
        return GuiVertex{x * 320.0f, y * 224.0f, u, v, {colour[0], colour[1], colour[2], colour[3]}, 0.5f, 1.0f};
    });
    auto vb = vertices_of(vertices.data(), vertices.size() * sizeof(GuiVertex));
    auto texture = texture_of(texels);
    draw(3, *vb, sizeof(GuiVertex), 6, texture.get());
    expect_pixels(pixels(),
                  [&](std::uint32_t x, std::uint32_t y) {
                      // The top left quarter shows texel {12, 200, 36, 255}: 12 x 0.25 = 3, 200 x
                      // 1 = 200, 36 x 0.75 = 27 and 255 x 0.6 = 153.
                      const Rgba t = texels[texel_at(x, y)];
                      return Rgba{unorm(t.r / 255.0f * colour[0]), unorm(t.g / 255.0f * colour[1]),
                                  unorm(t.b / 255.0f * colour[2]), unorm(t.a / 255.0f * colour[3])};
                  },
                  "program 3");
}

TEST_F(DrawTest, ParticleProgramsDropTexelsBelowTheAlphaCutOff) {
    // cover = texel alpha x 255 x vertex alpha; below 2 the pixel keeps the
    // clear colour.
    struct Case {
        std::uint8_t program;
        float alpha;
    };
    // The texel alphas are 255, 2, 1 and 0. At vertex alpha 1 the covers are the same numbers, so
    // the first two quarters are drawn; at 0.4 they are 102, 0.8, 0.4 and 0, and only the first
    // is.
    const Case cases[] = {{4, 1.0f}, {5, 1.0f}, {4, 0.4f}};
    auto texture = texture_of(texels);
    for (const Case& c : cases) {
        const float colour[4] = {1.0f, 0.5f, 1.0f, c.alpha};
        std::shared_ptr<Buffer> vb;
        std::uint32_t stride = 0;
        if (c.program == 4) {
            const auto v = full_screen<ParticleVertex>([&](float x, float y, float u, float w) {
                return ParticleVertex{x, y, 0.5f, u, w, {colour[0], colour[1], colour[2], colour[3]}};
            });
            vb = vertices_of(v.data(), v.size() * sizeof(ParticleVertex));
            stride = sizeof(ParticleVertex);
        } else {
            // Clip-space positions with w = 2 cover the same pixels.
            const auto v = full_screen<ClipVertex>([&](float x, float y, float u, float w) {
                // The depth works out the same as for program 4 too: 1 / 2 = 0.5.
                return ClipVertex{x * 2.0f, y * 2.0f, 1.0f, 2.0f, u, w, {colour[0], colour[1], colour[2], colour[3]}};
            });
            vb = vertices_of(v.data(), v.size() * sizeof(ClipVertex));
            stride = sizeof(ClipVertex);
        }
        const Rgba clear{0, 0, 255, 255};
        draw(c.program, *vb, stride, 6, texture.get(), clear);
        expect_pixels(pixels(),
                      [&](std::uint32_t x, std::uint32_t y) {
                          const Rgba t = texels[texel_at(x, y)];
                          const float cover = (t.a / 255.0f) * 255.0f * c.alpha;
                          // Strictly below: a cover of exactly 2, the second texel at vertex alpha
                          // 1, is still drawn.
                          if (cover < 2.0f) return clear;
                          return Rgba{unorm(t.r / 255.0f * colour[0]), unorm(t.g / 255.0f * colour[1]),
                                      unorm(t.b / 255.0f * colour[2]), unorm(t.a / 255.0f * colour[3])};
                      },
                      c.program == 4 ? "program 4" : "program 5");
    }
}

TEST_F(DrawTest, CopyProgramTakesColourAndMakesAlphaOpaque) {
    const auto v = full_screen<ParticleVertex>([](float x, float y, float u, float w) {
        // A vertex colour the program must ignore; if it were multiplied in, the 200 of the first
        // texel would come out as 20.
        return ParticleVertex{x, y, 0.0f, u, w, {0.1f, 0.1f, 0.1f, 0.1f}};
    });
    auto vb = vertices_of(v.data(), v.size() * sizeof(ParticleVertex));
    auto texture = texture_of(texels);
    draw(7, *vb, sizeof(ParticleVertex), 6, texture.get());
    expect_pixels(pixels(),
                  [&](std::uint32_t x, std::uint32_t y) {
                      const Rgba t = texels[texel_at(x, y)];
                      // Alpha is 255 for all four texels, also the one whose own alpha is 0, so
                      // this program has no alpha cut-off.
                      return Rgba{t.r, t.g, t.b, 255};
                  },
                  "program 7");
}

TEST_F(DrawTest, DrawsWithoutWhatTheyNeedAreSkipped) {
    auto vb = white_particle_quad();
    auto texture = texture_of(texels);
    device->prepare(7);
    const std::uint64_t draws = core().counters.draws;
    struct Case {
        const char* what;
        float width;
        bool program;
        bool vertices;
    };
    const Case cases[] = {
        {"zero-width viewport", 0.0f, true, true},
        {"no program", 8.0f, false, true},
        {"no vertex buffer", 8.0f, true, false},
    };
    for (const Case& c : cases) {
        CommandList list;
        // The core keeps its bindings between lists. Without this reset the second case could draw
        // with the program the first one set, and the third with the vertex buffer of the second.
        record_clear_state(list);
        record_single_target(list, *target);
        record_set_viewport(list, 0, 0, c.width, 8);
        if (c.program) record_set_program(list, 7);
        if (c.vertices) record_set_vertex_buffer(list, vb.get(), sizeof(ParticleVertex));
        record_draw(list, 6);
        EXPECT_NO_THROW(device->execute(list)) << c.what;
        EXPECT_EQ(core().counters.draws, draws) << c.what;
    }
    CommandList unprepared;
    record_set_program(unprepared, 9);
    try {
        device->execute(unprepared);
        FAIL() << "selected an unprepared program";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "gfx vulkan: a program used before prepare()");
    }
    try {
        // The other tests use the numbers 0 to 12; 13 is refused by prepare() itself, before a
        // list is involved.
        device->prepare(13);
        FAIL() << "prepared a program that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "gfx vulkan: no such shader program");
    }
}

TEST_F(DrawTest, BlendStatesMakePipelinesOnlyWithoutDynamicBlend) {
    auto vb = white_particle_quad();
    auto texture = texture_of(texels);
    BlendDesc additive;
    additive.targets[0] = {true, blend_one, blend_one, blend_op_add, blend_one, blend_one, blend_op_add, 0xF};
    auto blend_a = device->create_blend_state({}, "Opaque");
    auto blend_b = device->create_blend_state(additive, "Additive");
    const bool dynamic = core().dynamic_blend;
    for (bool use_dynamic : {true, false}) {
        if (use_dynamic && !dynamic) continue;
        core().dynamic_blend = use_dynamic;
        // Read before prepare(), so a pipeline built there counts as well.
        const std::uint64_t created = core().counters.pipelines_created;
        device->prepare(7);
        CommandList list;
        record_single_target(list, *target);
        record_set_viewport(list, 0, 0, 8, 8);
        record_set_program(list, 7);
        record_set_vertex_buffer(list, vb.get(), sizeof(ParticleVertex));
        // The draws go a, b, a, b: four draws over two states, so a pipeline made per switch would
        // give 4 and one per state gives 2.
        for (int i = 0; i < 4; ++i) {
            record_set_blend(list, (i % 2) ? blend_b.get() : blend_a.get());
            record_draw(list, 6);
        }
        device->execute(list);
        // Vulkan forbids destroying a pipeline that submitted commands still use, and the loop
        // below destroys them all.
        device->wait_idle();
        const std::uint64_t made = core().counters.pipelines_created - created;
        // A pipeline per blend state without dynamic blend; with it one only.
        // Earlier rounds may have made the pipeline already.
        if (use_dynamic) {
            EXPECT_LE(made, 1u);
        } else {
            EXPECT_EQ(made, 2u);
        }
        // Each round counts its own pipelines.
        for (auto& [key, pipeline] : core().pipelines) {
            core().fn.vkDestroyPipeline(core().device, pipeline, nullptr);
        }
        // The handles are dead now. Left in the map, they could be bound by the next round or
        // destroyed a second time.
        core().pipelines.clear();
    }
    core().dynamic_blend = dynamic;
}

// A full-screen copy of `source` into the bound target with program 7.
void record_copy_draw(CommandList& list, Texture& target, Texture* source, Buffer& vertices,
                      SamplerState* sampler) {
    // The caller must have prepared program 7 and passes six ParticleVertex vertices and an 8 x 8
    // target, because size and count are fixed below.
    Texture* textures[] = {source};
    record_set_textures(list, 0, textures);
    record_set_sampler(list, 0, sampler);
    // Bound after the texture, so when source and target are the same image the slot is already
    // filled when the target arrives.
    record_single_target(list, target);
    record_set_viewport(list, 0, 0, float(side), float(side));
    record_set_program(list, 7);
    record_set_vertex_buffer(list, &vertices, sizeof(ParticleVertex));
    record_draw(list, 6);
}

TEST_F(DrawTest, ClearsOfTheOpenPassStayInItAndOthersEndIt) {
    auto vb = white_particle_quad();
    auto texture = texture_of(texels);
    TextureDesc other_desc = target->desc();
    auto other = device->create_texture(other_desc, nullptr, {"Other target"});
    device->prepare(7);
    CommandList list;
    record_copy_draw(list, *target, texture.get(), *vb, sampler.get());
    device->execute(list);
    // An assertion, because the rest of the test means nothing unless execute() leaves the pass
    // open.
    ASSERT_TRUE(core().bindings.pass_open);
    const std::uint64_t passes = core().counters.passes;
    record_clear_color(list, *target, 0, {1, 0, 0, 1});
    record_clear_color(list, *target, 0, {0, 1, 0, 1});
    device->execute(list);
    EXPECT_TRUE(core().bindings.pass_open);
    // Two clears of the bound target ran without starting a pass; the later one, green, is what
    // the pixels must show.
    EXPECT_EQ(core().counters.passes, passes);
    record_clear_color(list, *other, 0, {0, 0, 1, 1});
    device->execute(list);
    EXPECT_FALSE(core().bindings.pass_open);
    expect_pixels(pixels(), [](std::uint32_t, std::uint32_t) { return Rgba{0, 255, 0, 255}; },
                  "cleared inside the pass");
}

TEST_F(DrawTest, RectangleClearsAreClampedAndNoneClearsTheWholeTarget) {
    struct Case {
        const char* what;
        std::vector<ClearRect> rects;
        bool (*inside)(std::uint32_t, std::uint32_t);
    };
    // Rectangles are left, top, right, bottom with the last two exclusive. {-2, -2, 3, 3} becomes
    // columns and rows 0 to 2, 9 pixels, and {6, 5, 20, 20} becomes columns 6 and 7 in rows 5 to
    // 7, 6 pixels. {9, 0, 12, 4} lies right of the target and clears nothing, which is not the
    // same as passing no rectangles.
    const Case cases[] = {
        {"no rectangles", {}, [](std::uint32_t, std::uint32_t) { return true; }},
        {"clamped rectangles",
         {{-2, -2, 3, 3}, {6, 5, 20, 20}},
         [](std::uint32_t x, std::uint32_t y) { return (x < 3 && y < 3) || (x >= 6 && y >= 5); }},
        {"empty after clamping", {{9, 0, 12, 4}}, [](std::uint32_t, std::uint32_t) { return false; }},
    };
    for (const Case& c : cases) {
        CommandList list;
        // Black first, so a white pixel can only come from the rectangle clear and not from the
        // case before.
        record_clear_color(list, *target, 0, {0, 0, 0, 1});
        record_clear_rects(list, *target, {1, 1, 1, 1}, c.rects);
        device->execute(list);
        expect_pixels(pixels(),
                      [&](std::uint32_t x, std::uint32_t y) {
                          return c.inside(x, y) ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
                      },
                      c.what);
    }
}

TEST_F(DrawTest, ATargetBoundAsATextureSamplesTheDefaultTextureInstead) {
    auto vb = white_particle_quad();
    device->prepare(7);
    CommandList list;
    // A colour the test would recognise: had the target been sampled, the pixels would be 51, 102,
    // 153.
    record_clear_color(list, *target, 0, {0.2f, 0.4f, 0.6f, 1});
    record_copy_draw(list, *target, target.get(), *vb, sampler.get());
    device->execute(list);
    EXPECT_EQ(core().bindings.textures[0], nullptr);
    // The copy program over transparent black: black, made opaque.
    expect_pixels(pixels(), [](std::uint32_t, std::uint32_t) { return Rgba{0, 0, 0, 255}; },
                  "target sampled as a texture");
}

TEST_F(DrawTest, EachColourTargetFormatHasItsOwnPipeline) {
    auto vb = white_particle_quad();
    auto texture = texture_of(texels);
    TextureDesc bgra_desc = target->desc();
    bgra_desc.format = format_bgra8;
    auto bgra = device->create_texture(bgra_desc, nullptr, {"BGRA target"});
    device->prepare(7);
    // Read after prepare(), so the two pipelines counted are those the draws ask for.
    const std::uint64_t created = core().counters.pipelines_created;
    CommandList list;
    record_copy_draw(list, *target, texture.get(), *vb, sampler.get());
    record_copy_draw(list, *bgra, texture.get(), *vb, sampler.get());
    // Goes back to the first format, whose pipeline must be found again: three draws, two
    // pipelines.
    record_copy_draw(list, *target, texture.get(), *vb, sampler.get());
    device->execute(list);
    EXPECT_EQ(core().counters.pipelines_created - created, 2u);
    expect_pixels(pixels(),
                  [&](std::uint32_t x, std::uint32_t y) {
                      const Rgba t = texels[texel_at(x, y)];
                      return Rgba{t.r, t.g, t.b, 255};
                  },
                  "copy into RGBA8 after BGRA8");
}

// Vertex of programs 8, 9 and 10: fourteen floats, 56 bytes. params travels with the vertex, and
// the tests give all six vertices the same values so that it is constant over the quad.
struct CoronaVertex {
    float x, y, z, w, u, v;
    float colour[4];
    float params[4];
};

// Draws program 8 or 9 over a 2 x 2 single-float target and returns its
// four values.
std::vector<float> draw_corona(Device& device, std::uint8_t program, Texture* image,
                               SamplerState* sampler, const float colour[4], const float params[4]) {
    // One float per pixel, so results are compared as computed and not as rounded bytes. The quad
    // covers all four pixels, which is why nothing is cleared first.
    TextureDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.format = format_r32f;
    desc.bind = bind_render_target;
    auto target = device.create_texture(desc, nullptr, {"Corona target"});
    const auto v = full_screen<CoronaVertex>([&](float x, float y, float u, float w) {
        return CoronaVertex{x, y, 0.0f, 1.0f, u, w,
                            {colour[0], colour[1], colour[2], colour[3]},
                            {params[0], params[1], params[2], params[3]}};
    });
    auto vb = device.create_buffer({v.size() * sizeof(CoronaVertex), usage_immutable, bind_vertex},
                                   v.data(), "Corona vertices");
    device.prepare(program);
    CommandList list;
    record_single_target(list, *target);
    record_set_viewport(list, 0, 0, 2, 2);
    record_set_program(list, program);
    Texture* textures[] = {image};
    record_set_textures(list, 0, textures);
    record_set_sampler(list, 0, sampler);
    record_set_vertex_buffer(list, vb.get(), sizeof(CoronaVertex));
    record_draw(list, 6);
    TextureDesc staging_desc = desc;
    staging_desc.usage = usage_staging;
    staging_desc.bind = 0;
    auto staging = device.create_texture(staging_desc, nullptr, {"Corona staging"});
    record_copy_texture(list, *staging, *target);
    device.execute(list);
    std::vector<float> values;
    // Rows lie pitch bytes apart, which can be more than the 8 bytes of two floats, so they are
    // copied one at a time. values ends up as the first row, then the second.
    device.read_texture(*staging, 0,
                        [&](const std::uint8_t* rows, std::uint32_t pitch) {
                            for (int r = 0; r < 2; ++r) {
                                float pair[2];
                                std::memcpy(pair, rows + r * pitch, sizeof pair);
                                values.insert(values.end(), pair, pair + 2);
                            }
                        },
                        "Read the corona target");
    return values;
}

TEST_F(DrawTest, ProbeProgramWritesTheVertexAlpha) {
    // 0.3125 is 5 / 16 and exact in a float, so the values can be compared with ==; the other
    // channels differ from it and would show a mix-up.
    const float colour[4] = {0.9f, 0.8f, 0.7f, 0.3125f};
    const float params[4] = {0, 0, 0, 0};
    const std::vector<float> values = draw_corona(*device, 8, nullptr, sampler.get(), colour, params);
    EXPECT_EQ(values, std::vector<float>(4, 0.3125f));
}

TEST_F(DrawTest, ReductionProgramAveragesItsBlockWithTruncatingSteps) {
    // A 32 x 32 byte image whose reduction truncates at every level.
    TextureDesc desc;
    desc.width = 32;
    desc.height = 32;
    desc.format = format_r8;
    desc.bind = bind_sampled;
    std::vector<std::uint8_t> bytes(32 * 32);
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            // For example x = 3, y = 2 gives 111 + 22 + 6 = 139.
            bytes[y * 32 + x] = static_cast<std::uint8_t>((x * 37 + y * 11 + (x * y) % 7) % 256);
        }
    }
    const SubresourceData data{bytes.data(), 32};
    auto image = device->create_texture(desc, &data, {"Probe image"});

    // The model: 2 x 2 cells in Morton order, each level the truncated mean
    // of four.
    std::uint32_t s2 = 0;
    // Five nested levels cover 4 to the power 5 = 1024 texels. In each index bit 0 picks the
    // column and bit 1 the row of a 2 x 2 group, and each sum is divided by 4 before it goes one
    // level up.
    for (std::uint32_t a = 0; a < 4; ++a) {
        std::uint32_t s4 = 0;
        for (std::uint32_t b = 0; b < 4; ++b) {
            std::uint32_t s8 = 0;
            for (std::uint32_t c = 0; c < 4; ++c) {
                std::uint32_t s16 = 0;
                for (std::uint32_t d = 0; d < 4; ++d) {
                    // The four indices form a cell position from 0 to 15, outermost bit first. a =
                    // 1, b = 2, c = 3, d = 0 gives x = 10 and y = 6, the cell of texels 20 and 21
                    // in rows 12 and 13.
                    const std::uint32_t x = (((a & 1) * 2 + (b & 1)) * 2 + (c & 1)) * 2 + (d & 1);
                    const std::uint32_t y = (((a >> 1) * 2 + (b >> 1)) * 2 + (c >> 1)) * 2 + (d >> 1);
                    std::uint32_t s32 = 0;
                    for (std::uint32_t e = 0; e < 4; ++e) {
                        s32 += bytes[(2 * y + (e >> 1)) * 32 + 2 * x + (e & 1)];
                    }
                    // Integer division drops the rest already at the innermost level: bytes adding
                    // up to 7 pass on 1, not 1.75.
                    s16 += s32 / 4;
                }
                s8 += s16 / 4;
            }
            s4 += s8 / 4;
        }
        s2 += s4 / 4;
    }
    const float expected = static_cast<float>(s2 / 4);
    // Texel centres: params.xy is the first, params.zw the step.
    const float params[4] = {0.5f / 32, 0.5f / 32, 1.0f / 32, 1.0f / 32};
    const float colour[4] = {1, 1, 1, 1};
    const std::vector<float> values = draw_corona(*device, 9, image.get(), sampler.get(), colour, params);
    EXPECT_EQ(values, std::vector<float>(4, expected));
    // A plain average would differ: the truncation is what the test sees.
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    // Guards the test image: were the two results equal, a program that averages without the steps
    // would pass too.
    EXPECT_NE(static_cast<float>(sum / 1024), expected);
}

// Vertex of programs 0, 1 and 2: fifteen floats, 60 bytes.
struct ShadowBufferVertex {
    float x, y, z;
    float normal[3];  // unused by the program; layout 0 carries it
    float u, v;
    float colour[4];
    float extra[3];
};

TEST_F(DrawTest, ShadowBufferProgramWritesSilhouettesAndHalvedAlpha) {
    // Constant buffer b1: projector matrix (identity), lookup scale and
    // offset that map (x, y) to (x, -y), facing, params.
    struct Shadow {
        // 32 floats, 128 bytes, each member a multiple of 16 bytes, so the constant buffer needs
        // no padding. The two other shadow tests declare the same layout again, so a change has to
        // be made in all three.
        float projector[16];
        float scale[4];
        float offset[4];
        float facing[4];
        float params[4];
    };
    struct Case {
        const char* what;
        float params[4];
        float colour[4];
        Rgba expected;
    };
    // params[1] chooses: 1 paints the grey in params[0], 2 takes the vertex colour. 0.25 x 255 =
    // 63.75 gives 64, and alpha 1 halved is 127.5, stored as 128. In the second row 0.2 gives 51,
    // 1.5 and -1 clamp to 255 and 0, and 0.6 halved is 76.5, stored as 77.
    const Case cases[] = {
        {"silhouette", {0.25f, 1.0f, 0.0f, 0.0f}, {1, 1, 1, 1}, {64, 64, 64, 128}},
        {"vertex colour", {0.0f, 2.0f, 0.0f, 0.0f}, {0.2f, 1.5f, -1.0f, 0.6f}, {51, 255, 0, 77}},
    };
    // The lookup flips y, so the triangles turn around: no culling.
    auto raster = device->create_raster_state({false}, "No culling");
    for (const Case& c : cases) {
        Shadow shadow{};
        for (int i = 0; i < 4; ++i) shadow.projector[i * 5] = 1.0f;
        shadow.scale[0] = shadow.scale[1] = 0.5f;
        shadow.offset[0] = shadow.offset[1] = 0.5f;
        std::copy(c.params, c.params + 4, shadow.params);
        auto cb = device->create_buffer({sizeof shadow, usage_dynamic, bind_constant}, &shadow, "Shadow");
        const auto v = full_screen<ShadowBufferVertex>([&](float x, float y, float u, float w) {
            return ShadowBufferVertex{x, y, 0.0f, {0, 0, 1}, u, w,
                                      {c.colour[0], c.colour[1], c.colour[2], c.colour[3]}, {0, 0, 0}};
        });
        auto vb = vertices_of(v.data(), v.size() * sizeof(ShadowBufferVertex));
        device->prepare(1);
        CommandList list;
        record_single_target(list, *target);
        record_clear_color(list, *target, 0, {0, 0, 1, 1});
        record_set_viewport(list, 0, 0, float(side), float(side));
        record_set_raster(list, raster.get());
        record_set_program(list, 1);
        Buffer* buffers[] = {cb.get()};
        record_set_constant_buffers(list, 1, buffers, stage_vertex | stage_pixel);
        record_set_vertex_buffer(list, vb.get(), sizeof(ShadowBufferVertex));
        record_draw(list, 6);
        device->execute(list);
        expect_pixels(pixels(), [&](std::uint32_t, std::uint32_t) { return c.expected; }, c.what);
    }
}

TEST_F(DrawTest, ShadowPassDropsUncoveredPixelsAndShadesCoveredOnes) {
    struct Scene {
        float mvp[16];
        float options[4], eye[4], up[4];
    };
    struct Shadow {
        float projector[16];
        float scale[4];
        float offset[4];
        float facing[4];
        float params[4];
    };
    Scene scene{};
    Shadow shadow{};
    for (int i = 0; i < 4; ++i) scene.mvp[i * 5] = shadow.projector[i * 5] = 1.0f;
    shadow.scale[0] = shadow.scale[1] = 0.5f;
    shadow.offset[0] = shadow.offset[1] = 0.5f;
    shadow.offset[2] = 100.0f;  // intensity
    shadow.facing[2] = 1.0f;    // towards the receiver's back
    shadow.params[2] = 1.0f;    // buffer layer 1
    auto b0 = device->create_buffer({sizeof scene, usage_dynamic, bind_constant}, &scene, "Scene");
    auto b1 = device->create_buffer({sizeof shadow, usage_dynamic, bind_constant}, &shadow, "Shadow");
    const auto v = full_screen<ShadowBufferVertex>([](float x, float y, float u, float w) {
        // Scaled by 0.7, the quad spans 1.2 to 6.8 in pixels: (-0.7 + 1) / 2 x 8 = 1.2. The pixel
        // centres 1.5 to 6.5 are inside, which leaves a border of one pixel in the clear colour.
        return ShadowBufferVertex{x * 0.7f, y * 0.7f, 0.5f, {0, 0, -1}, u, w, {1, 1, 1, 1}, {0, 0, 0}};
    });
    auto vb = vertices_of(v.data(), v.size() * sizeof(ShadowBufferVertex));

    TextureDesc buffers_desc;
    buffers_desc.width = 4;
    buffers_desc.height = 4;
    // Two layers, because params[2] above selects layer 1, the one the test clears to a colour.
    buffers_desc.array_layers = 2;
    buffers_desc.bind = bind_render_target | bind_sampled;
    auto shadow_buffers = device->create_texture(buffers_desc, nullptr, {"Shadow buffers"});
    device->prepare(2);

    struct Case {
        const char* what;
        Texture* buffers;  // slot 1; none samples the two-layer default
        bool covered;
    };
    // Layer 1 of the default texture is all zero, so without a shadow buffer the looked-up alpha
    // is 0 and the pixels are dropped.
    const Case cases[] = {{"nothing in slot 1", nullptr, false}, {"a shadow buffer", shadow_buffers.get(), true}};
    for (const Case& c : cases) {
        CommandList list;
        // Layer 1, not 0. The values are chosen as bytes: 200 x 100 / 128 = 156.25 gives 156, 100
        // gives 78 and 50 gives 39.
        record_clear_color(list, *shadow_buffers, 1, {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 128 / 255.0f});
        record_single_target(list, *target);
        record_clear_color(list, *target, 0, {0, 0, 1, 1});
        record_set_viewport(list, 0, 0, float(side), float(side));
        record_set_program(list, 2);
        Buffer* buffers[] = {b0.get(), b1.get()};
        record_set_constant_buffers(list, 0, buffers, stage_vertex | stage_geometry | stage_pixel);
        Texture* textures[] = {nullptr, c.buffers};
        record_set_textures(list, 0, textures);
        record_set_sampler(list, 1, sampler.get());
        record_set_vertex_buffer(list, vb.get(), sizeof(ShadowBufferVertex));
        record_draw(list, 6);
        device->execute(list);
        // The triangles cover pixels 1 to 6. Covered: floor(texel x 100 /
        // 128) per channel, alpha 0; dropped pixels keep the clear colour.
        expect_pixels(pixels(),
                      [&](std::uint32_t x, std::uint32_t y) {
                          const bool inside = x >= 1 && x < 7 && y >= 1 && y < 7;
                          return c.covered && inside ? Rgba{156, 78, 39, 0} : Rgba{0, 0, 255, 255};
                      },
                      c.what);
    }
}

TEST_F(DrawTest, ElementProgramScalesTheTexelByTheReducedVisibility) {
    TextureDesc vis_desc;
    vis_desc.width = 4;
    vis_desc.height = 1;
    vis_desc.format = format_r32f;
    vis_desc.bind = bind_sampled;
    // The program picks one of these by params[0], 2 here, which is 100. The neighbours are far
    // enough apart that a wrong index changes the result.
    const float visibility[4] = {0.0f, 7.0f, 100.0f, 255.0f};
    const SubresourceData vis_data{visibility, sizeof visibility};
    auto vis = device->create_texture(vis_desc, &vis_data, {"Visibility"});
    auto texture = texture_of(texels);
    // Colours are byte scales where 128 keeps a channel.
    const float colour[4] = {128.0f, 64.0f, 255.0f, 200.0f};
    const float params[4] = {2.0f, 0.0f, 0.0f, 0.0f};
    const auto v = full_screen<CoronaVertex>([&](float x, float y, float u, float w) {
        return CoronaVertex{x, y, 0.0f, 1.0f, u, w, {colour[0], colour[1], colour[2], colour[3]},
                            {params[0], params[1], params[2], params[3]}};
    });
    auto vb = vertices_of(v.data(), v.size() * sizeof(CoronaVertex));
    device->prepare(10);
    CommandList list;
    record_single_target(list, *target);
    record_set_viewport(list, 0, 0, float(side), float(side));
    record_set_program(list, 10);
    Texture* textures[] = {texture.get(), vis.get()};
    record_set_textures(list, 0, textures);
    record_set_sampler(list, 0, sampler.get());
    record_set_vertex_buffer(list, vb.get(), sizeof(CoronaVertex));
    record_draw(list, 6);
    device->execute(list);
    // 100 x 200 / 128 = 156.25, so the factor is 156; a product above 255 would be held there.
    const auto scaled = static_cast<std::uint32_t>(std::min(std::floor(100.0f * colour[3] / 128.0f), 255.0f));
    expect_pixels(pixels(),
                  [&](std::uint32_t x, std::uint32_t y) {
                      const Rgba t = texels[texel_at(x, y)];
                      // Two truncating steps, in this order. Top left: green 200 x 64 / 128 = 100,
                      // then 100 x 156 / 128 = 121; blue 36 x 255 / 128 = 71, then 86. Truncating
                      // only once at the end would make that blue 87. The last texel's blue clamps
                      // twice: 400 to 255, then 310 to 255.
                      const auto channel = [&](std::uint8_t byte, float scale) {
                          const auto cs = static_cast<std::uint32_t>(
                              std::min(std::floor(byte * scale / 128.0f), 255.0f));
                          // Values above one clamp when the target stores them.
                          return static_cast<std::uint8_t>(std::min<std::uint32_t>(cs * scaled / 128, 255));
                      };
                      return Rgba{channel(t.r, colour[0]), channel(t.g, colour[1]),
                                  channel(t.b, colour[2]), 0};
                  },
                  "program 10");
}

// Vertex of program 6: eleven floats, 44 bytes, with a second pair of coordinates, s and t, in
// front of the colour.
struct HazeVertex {
    float x, y, z, u, v, s, t;
    float colour[4];
};

TEST_F(DrawTest, HazeProgramMixesTheScreenCopyIntoTheFrameAndWritesItsAlpha) {
    // Alphas whose halves are clear of whole numbers.
    const std::array<Rgba, 4> sprite{{{0, 0, 0, 255}, {0, 0, 0, 101}, {0, 0, 0, 51}, {0, 0, 0, 0}}};
    auto image = texture_of(sprite);
    TextureDesc one;
    one.width = 1;
    one.height = 1;
    one.bind = bind_sampled;
    // A single texel, so the coordinates at which the program looks up the screen copy do not
    // affect the result.
    const Rgba screen_texel{200, 40, 120, 255};
    const SubresourceData screen_data{&screen_texel, 4};
    auto screen = device->create_texture(one, &screen_data, {"Screen copy"});
    TextureDesc frame_desc;
    frame_desc.width = side;
    frame_desc.height = side;
    frame_desc.bind = bind_sampled;
    const std::vector<Rgba> frame_texels(side * side, Rgba{60, 90, 240, 255});
    const SubresourceData frame_data{frame_texels.data(), side * 4};
    auto frame = device->create_texture(frame_desc, &frame_data, {"Frame copy"});
    TextureDesc alpha_desc;
    alpha_desc.width = side;
    alpha_desc.height = side;
    alpha_desc.format = format_r32f;
    alpha_desc.bind = bind_render_target;
    auto alpha_target = device->create_texture(alpha_desc, nullptr, {"Frame alpha"});

    const float colour[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    const auto v = full_screen<HazeVertex>([&](float x, float y, float u, float w) {
        return HazeVertex{x, y, 0.0f, u, w, 0.5f, 0.5f, {colour[0], colour[1], colour[2], colour[3]}};
    });
    auto vb = vertices_of(v.data(), v.size() * sizeof(HazeVertex));
    device->prepare(6);
    CommandList list;
    // The program writes two targets in one draw: the colour into the first, the frame alpha as a
    // float into the second.
    Texture* targets[] = {target.get(), alpha_target.get()};
    const std::uint32_t layers[] = {0, 0};
    record_set_targets(list, targets, layers, nullptr);
    record_set_viewport(list, 0, 0, float(side), float(side));
    record_set_program(list, 6);
    Texture* textures[] = {image.get(), screen.get(), frame.get()};
    record_set_textures(list, 0, textures);
    record_set_sampler(list, 0, sampler.get());
    record_set_vertex_buffer(list, vb.get(), sizeof(HazeVertex));
    record_draw(list, 6);
    TextureDesc staging_desc = alpha_desc;
    staging_desc.usage = usage_staging;
    staging_desc.bind = 0;
    auto staging = device->create_texture(staging_desc, nullptr, {"Alpha staging"});
    record_copy_texture(list, *staging, *alpha_target);
    device->execute(list);

    // The sprite alphas 255, 101, 51 and 0 give 127.5, 50.5, 25.5 and 0, floored to 127, 50, 25
    // and 0.
    const auto ad_of = [&](std::uint32_t x, std::uint32_t y) {
        return std::min(std::floor(sprite[texel_at(x, y)].a / 2.0f * colour[3]), 255.0f);
    };
    expect_pixels(pixels(),
                  [&](std::uint32_t x, std::uint32_t y) {
                      const float ad = ad_of(x, y);
                      const Rgba cd = frame_texels[0];
                      // cover = 255 / 255 x 128 x 1: the screen copy mixes in.
                      const auto mix = [&](std::uint8_t screen_byte, float scale, std::uint8_t frame_byte) {
                          // The small addend of 1 / 512 keeps a product that falls just short of a
                          // whole number from being floored one too low.
                          const float cs = std::min(std::floor(screen_byte * scale + 1.0f / 512.0f), 255.0f);
                          // floor rounds towards minus infinity, which matters where the screen is
                          // darker than the frame. Top left, red: cs = 100, 40 x 127 / 128 = 39.7,
                          // so 39 + 60 = 99. Green: cs = 40, -50 x 127 / 128 = -49.6, so -50 + 90
                          // = 40. With ad = 0 the frame colour comes through unchanged.
                          const float out = std::floor((cs - frame_byte) * ad / 128.0f) + frame_byte;
                          return static_cast<std::uint8_t>(std::clamp(out, 0.0f, 255.0f));
                      };
                      return Rgba{mix(screen_texel.r, colour[0], cd.r), mix(screen_texel.g, colour[1], cd.g),
                                  mix(screen_texel.b, colour[2], cd.b), 0};
                  },
                  "program 6 colour");
    device->read_texture(*staging, 0,
                         [&](const std::uint8_t* rows, std::uint32_t pitch) {
                             for (std::uint32_t y = 0; y < side; ++y) {
                                 for (std::uint32_t x = 0; x < side; ++x) {
                                     float value = 0;
                                     std::memcpy(&value, rows + y * pitch + x * 4, 4);
                                     EXPECT_FLOAT_EQ(value, ad_of(x, y) / 255.0f) << x << ", " << y;
                                 }
                             }
                         },
                         "Read the frame alpha");
}

// Vertex of programs 11 and 12: 72 bytes, with up to eight bones as byte indices and their
// weights. It has no colour; that comes from SkinConstants.
struct SkinnedVertex {
    float x, y, z;
    float normal[3];
    float u, v;
    std::uint8_t bones0[4], bones1[4];
    float weights0[4], weights1[4];
};

// Constant buffer b0 of the model programs, 176 bytes; the first 112 are laid out like Scene in
// the shadow pass test.
struct SceneConstants {
    float mvp[16];
    float options[4], eye[4], up[4], alpha_test[4], uv_offset[4], fog_colour[4], fog_terms[4];
};

// Constant buffer b2, 12352 bytes: 64 bytes of settings, then two palettes of 128 bones. A bone is
// 3 rows of 4 floats, so its diagonal is at 0, 5 and 10.
struct SkinConstants {
    float colour[4], flags[4], thermal_u[4], thermal_v[4];
    float positions[128][12];
    float normals[128][12];
};

// The model programs with vertex lighting only, no texture, the raw alpha
// test against 64 and vertex fog halfway to red: the left half of the
// target draws with alpha 0.2 (dropped), the right half with 0.6.
TEST_F(DrawTest, ModelProgramsTestAlphaAndFogTheirColour) {
    SceneConstants scene{};
    for (int i = 0; i < 4; ++i) scene.mvp[i * 5] = 1.0f;
    scene.options[2] = 1.0f;       // vertex light only
    scene.alpha_test[0] = 64.0f;   // reference
    scene.alpha_test[2] = 1.0f;    // raw alpha
    scene.fog_colour[0] = 1.0f;
    scene.fog_colour[3] = 1.0f;    // fogged
    scene.fog_terms[0] = 128.0f;   // fog byte 128 everywhere
    auto b0 = device->create_buffer({sizeof scene, usage_dynamic, bind_constant}, &scene, "Scene");
    // make_unique zeroes the whole struct; only bone 0 gets an identity matrix below, and the
    // vertices give no other bone any weight.
    auto skin = std::make_unique<SkinConstants>();
    skin->positions[0][0] = skin->positions[0][5] = skin->positions[0][10] = 1.0f;
    skin->normals[0][0] = skin->normals[0][5] = skin->normals[0][10] = 1.0f;
    auto b2 = device->create_buffer({sizeof(SkinConstants), usage_dynamic, bind_constant}, skin.get(), "Skin");
    const float rgb[3] = {0.5f, 0.25f, 1.0f};
    // 0.2 x 255 = 51 fails the test against 64, 0.6 x 255 = 153 passes.
    const float alphas[2] = {0.2f, 0.6f};

    for (std::uint8_t program : {std::uint8_t{0}, std::uint8_t{11}}) {
        device->prepare(program);
        CommandList list;
        record_single_target(list, *target);
        record_clear_color(list, *target, 0, {0, 0, 0, 1});
        record_set_viewport(list, 0, 0, float(side), float(side));
        record_set_program(list, program);
        Buffer* buffers[] = {b0.get(), nullptr, b2.get()};
        record_set_constant_buffers(list, 0, buffers, stage_vertex | stage_pixel);
        // The list is given raw pointers, so the vertex buffers must stay alive until execute()
        // has run.
        std::vector<std::shared_ptr<Buffer>> keep;
        for (int half = 0; half < 2; ++half) {
            const float left = half == 0 ? -1.0f : 0.0f;
            // Halves the width of the quad: for the left half -1 and 1 become -1 and 0, for the
            // right half 0 and 1.
            const auto squeeze = [&](float x) { return left + (x + 1.0f) / 2.0f; };
            const float colour[4] = {rgb[0], rgb[1], rgb[2], alphas[half]};
            if (program == 0) {
                const auto v = full_screen<ShadowBufferVertex>([&](float x, float y, float u, float w) {
                    return ShadowBufferVertex{squeeze(x), y, 0.5f, {0, 0, 0}, u, w,
                                              {colour[0], colour[1], colour[2], colour[3]}, {0, 0, 0}};
                });
                keep.push_back(vertices_of(v.data(), v.size() * sizeof(ShadowBufferVertex)));
                record_set_vertex_buffer(list, keep.back().get(), sizeof(ShadowBufferVertex));
            } else {
                // Both halves share b2, so the colour is written between the draws, in list order;
                // each draw then sees its own alpha.
                std::copy(colour, colour + 4, skin->colour);
                // A write at an offset keeps the bone palette behind it.
                record_update_buffer(list, *b2,
                                     {reinterpret_cast<const std::uint8_t*>(skin->colour), sizeof colour},
                                     true, 0);
                const auto v = full_screen<SkinnedVertex>([&](float x, float y, float u, float w) {
                    return SkinnedVertex{squeeze(x), y, 0.5f, {0, 0, 0}, u, w, {0, 0, 0, 0}, {0, 0, 0, 0},
                                         {1, 0, 0, 0}, {0, 0, 0, 0}};
                });
                keep.push_back(vertices_of(v.data(), v.size() * sizeof(SkinnedVertex)));
                record_set_vertex_buffer(list, keep.back().get(), sizeof(SkinnedVertex));
            }
            record_draw(list, 6);
        }
        device->execute(list);

        // The model, in the program's own order of steps.
        const float f = 128.0f / 255.0f;
        // Alpha is scaled so that 128 counts as one: 153 / 128 = 1.195. It multiplies the colour
        // unclamped and is only clamped when stored, as 255.
        const float a = alphas[1] * 255.0f / 128.0f;
        // The clamp comes before the fog, and the factor a after it. Red: 1 + (0.5 - 1) x 0.502 =
        // 0.749, times 1.195 = 0.895, stored as 228. Green ends at 0.15, stored as 38, and blue at
        // 0.6, stored as 153.
        const auto fogged = [&](float c, float fog) { return fog + (std::clamp(c, 0.0f, 1.0f) - fog) * f; };
        const Rgba kept{unorm(fogged(rgb[0], 1.0f) * a), unorm(fogged(rgb[1], 0.0f) * a),
                        unorm(fogged(rgb[2], 0.0f) * a), unorm(a)};
        expect_pixels(pixels(),
                      [&](std::uint32_t x, std::uint32_t) { return x < side / 2 ? Rgba{0, 0, 0, 255} : kept; },
                      program == 0 ? "program 0" : "program 11");
    }
}

TEST_F(DrawTest, SkinnedShadowBufferProgramTakesTheSkinColour) {
    struct Shadow {
        float projector[16];
        float scale[4], offset[4], facing[4], params[4];
    };
    Shadow shadow{};
    for (int i = 0; i < 4; ++i) shadow.projector[i * 5] = 1.0f;
    shadow.scale[0] = shadow.scale[1] = 0.5f;
    shadow.offset[0] = shadow.offset[1] = 0.5f;
    shadow.params[1] = 2.0f;  // vertex colour, untextured
    auto b1 = device->create_buffer({sizeof shadow, usage_dynamic, bind_constant}, &shadow, "Shadow");
    auto skin = std::make_unique<SkinConstants>();
    const float colour[4] = {0.2f, 1.5f, -1.0f, 0.6f};
    std::copy(colour, colour + 4, skin->colour);
    // Bone 3 moves nothing; indices 200 read the last bone, which is zero.
    skin->positions[3][0] = skin->positions[3][5] = skin->positions[3][10] = 1.0f;
    auto b2 = device->create_buffer({sizeof(SkinConstants), usage_dynamic, bind_constant}, skin.get(), "Skin");
    const auto v = full_screen<SkinnedVertex>([](float x, float y, float u, float w) {
        // Each position is bone 3 at weight 1 plus a zero bone at weight 0.5, so it comes out
        // unchanged. The weights add up to 1.5, and dividing by that sum would shrink the quad and
        // leave border pixels blue.
        return SkinnedVertex{x, y, 0.0f, {0, 0, 1}, u, w, {3, 200, 0, 0}, {0, 0, 0, 0},
                             {1, 0.5f, 0, 0}, {0, 0, 0, 0}};
    });
    auto vb = vertices_of(v.data(), v.size() * sizeof(SkinnedVertex));
    auto raster = device->create_raster_state({false}, "No culling");
    device->prepare(12);
    CommandList list;
    record_single_target(list, *target);
    record_clear_color(list, *target, 0, {0, 0, 1, 1});
    record_set_viewport(list, 0, 0, float(side), float(side));
    record_set_raster(list, raster.get());
    record_set_program(list, 12);
    Buffer* buffers[] = {b1.get(), b2.get()};
    record_set_constant_buffers(list, 1, buffers, stage_vertex | stage_pixel);
    record_set_vertex_buffer(list, vb.get(), sizeof(SkinnedVertex));
    record_draw(list, 6);
    device->execute(list);
    expect_pixels(pixels(), [](std::uint32_t, std::uint32_t) { return Rgba{51, 255, 0, 77}; },
                  "program 12");
}

}  // namespace
}  // namespace tovik::gfx::vulkan
