// The built-in programs' arithmetic, run on the CPU from the very SPIR-V
// modules the Vulkan back end carries (the Direct3D 11 back end compiles the
// same HLSL text).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "spirv_interpreter.h"
#include "spirv_programs.h"

namespace tovik::gfx {
namespace {

using test::Invocation;
using test::Outcome;
using test::TestTexture;

// A constant buffer of `size` bytes with floats placed at byte offsets.
class Constants {
public:
    explicit Constants(std::size_t size) : bytes_(size) {}
    // Writes the floats as raw bytes and returns the object so that calls can be chained; a later
    // put over the same bytes wins. There is no bounds check: offset + 4 * count must stay within
    // the size given at construction.
    Constants& put(std::size_t offset, std::vector<float> values) {
        std::memcpy(bytes_.data() + offset, values.data(), values.size() * 4);
        return *this;
    }
    Constants& put_identity(std::size_t offset) {
        // Writes just the diagonal, at byte offsets 0, 20, 40 and 60 from the start. The other
        // elements are 0 because the vector starts zeroed.
        for (int i = 0; i < 4; ++i) put(offset + (i * 4 + i) * 4, {1.0f});
        return *this;
    }
    // Returns a reference into the object, so on a temporary, as in scene().put(...).bytes(), it
    // must be used before the full expression ends.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

Outcome run(const SpirvStage& stage, const Invocation& invocation) {
    return test::run_spirv({stage.words, stage.word_count}, invocation);
}

// With the same texel everywhere, the result of a sample does not depend on coordinates or
// filtering, which leaves the arithmetic as the thing under test.
TestTexture solid(std::array<float, 4> texel, std::uint32_t width = 1, std::uint32_t height = 1) {
    TestTexture texture;
    texture.width = width;
    texture.height = height;
    texture.texels.assign(std::size_t{width} * height, texel);
    return texture;
}

// Scene constants of the model source: mvp 0, options 64, eye 80, up 96,
// alphaTest 112, uvOffset 128, fogColour 144, fogTerms 160.
Constants scene() {
    // The last constant starts at 160 and is 16 bytes long, hence 176. The identity matrix lets
    // model positions reach clip space unchanged.
    Constants c(176);
    c.put_identity(0);
    return c;
}

TEST(ModelProgram, PixelAlphaTestAndFog) {
    struct Case {
        const char* name;
        float vertex_alpha;
        // By the cases of this test and the next, x turns the texture on, y selects the collision
        // colour and z leaves out the lighting.
        std::array<float, 4> options;
        // In order: the reference, a flag that keeps the failing pixels instead, the raw alpha
        // flag, and the fade byte plus one for character draws, so 65 scales alpha by 64 / 128. A
        // reference of -1 means no test. An ordinary draw must exceed the reference, while a
        // character draw may equal it.
        std::array<float, 4> alpha_test;
        std::array<float, 4> fog_colour;
        float fog;  // the interpolated fog byte
        bool discarded;
        std::array<float, 4> colour;
    };
    // Alpha 0.5 is 127.5 on the 255 scale. Divided by 128 it gives about 0.996, which becomes the
    // output alpha and also multiplies the colour.
    const float raw_a = 0.5f * 255.0f / 128.0f;
    const Case cases[] = {
        {"no alpha test never discards", 0.0f, {0, 0, 1, 0}, {-1, 0, 0, 0}, {}, 255, false, {0.5f, 0.25f, 1.0f, 0.0f}},
        {"byte 64 against reference 64 fails", 0.5f, {0, 0, 1, 0}, {64, 0, 0, 0}, {}, 255, true, {}},
        {"byte 65 against reference 64 passes", 0.51f, {0, 0, 1, 0}, {64, 0, 0, 0}, {}, 255, false, {0.5f, 0.25f, 1.0f, 0.51f}},
        {"keeping the failing pixels drops a pass", 0.51f, {0, 0, 1, 0}, {64, 1, 0, 0}, {}, 255, true, {}},
        {"keeping the failing pixels keeps a fail", 0.5f, {0, 0, 1, 0}, {64, 1, 0, 0}, {}, 255, false, {0.5f, 0.25f, 1.0f, 0.5f}},
        {"raw alpha is a byte with 0x80 = 1 and premultiplies", 0.5f, {0, 0, 1, 0}, {64, 0, 1, 0}, {}, 255, false,
         {0.5f * raw_a, 0.25f * raw_a, 1.0f * raw_a, raw_a}},
        {"character draw scales by the fade byte", 1.0f, {0, 0, 1, 0}, {0, 0, 0, 65}, {}, 255, false, {0.5f, 0.25f, 1.0f, 0.5f}},
        {"character draw below the reference", 0.25f, {0, 0, 1, 0}, {33, 0, 0, 129}, {}, 255, true, {}},
        {"character draw at the reference", 0.25f, {0, 0, 1, 0}, {32, 0, 0, 129}, {}, 255, false, {0.5f, 0.25f, 1.0f, 0.25f}},
        {"collision colour", 0.0f, {0, 1, 1, 0}, {64, 0, 0, 0}, {}, 255, false, {1.0f, 0.35f, 0.05f, 1.0f}},
        {"full fog takes the fog colour", 1.0f, {0, 0, 1, 0}, {-1, 0, 0, 0}, {0.125f, 0.5f, 0.75f, 1.0f}, 0, false,
         {0.125f, 0.5f, 0.75f, 1.0f}},
        {"no fog at byte 255", 1.0f, {0, 0, 1, 0}, {-1, 0, 0, 0}, {0.125f, 0.5f, 0.75f, 1.0f}, 255, false,
         {0.5f, 0.25f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation in;
        in.uniforms[0] = scene()
                             .put(64, {c.options.begin(), c.options.end()})
                             .put(112, {c.alpha_test.begin(), c.alpha_test.end()})
                             .put(144, {c.fog_colour.begin(), c.fog_colour.end()})
                             .bytes();
        // Inputs are pairs of location and values: normal, texture coordinates, colour, gore and
        // fog. The normal can be zero because these cases are unlit.
        in.inputs = {{0, {0, 0, 0}}, {1, {0.5f, 0.5f}}, {2, {0.5f, 0.25f, 1.0f, c.vertex_alpha}},
                     {3, {0, 0, 0}}, {4, {c.fog}}};
        const Outcome out = run(spirv_program(0).pixel, in);
        EXPECT_EQ(out.discarded, c.discarded);
        // A discarded pixel has no colour to compare. Testing both flags also keeps at(0) from
        // being reached when the outcome differs from the case, which the check above has already
        // reported.
        if (!c.discarded && !out.discarded) {
            const std::vector<float> expected(c.colour.begin(), c.colour.end());
            EXPECT_EQ(out.outputs.at(0), expected);
        }
    }
}

TEST(ModelProgram, PixelShadingAndGore) {
    // A normal along the light gives the full 0.28 + 0.72 term; gore
    // subtracts from the lit vertex colour and multiplies by the texel.
    Invocation in;
    in.uniforms[0] = scene().put(64, {1, 0, 0, 0}).put(112, {-1, 0, 0, 0}).bytes();
    in.textures[16] = solid({0.5f, 1.0f, 1.0f, 1.0f});
    // The normal has length 2 on purpose: without normalisation in the shader the facing term
    // would double.
    in.inputs = {{0, {0, 0, 2}}, {1, {0.5f, 0.5f}}, {2, {1.0f, 1.0f, 0.5f, 1.0f}}, {3, {0, 0, 0}}, {4, {255}}};
    const Outcome lit = run(spirv_program(0).pixel, in);
    ASSERT_FALSE(lit.discarded);
    const auto& shaded = lit.outputs.at(0);
    // |dot((0,0,1), normalize(-0.35, 0.5, 0.8))| = 0.8 / |(-0.35, 0.5, 0.8)|.
    const float facing = 0.8f / std::sqrt(0.35f * 0.35f + 0.5f * 0.5f + 0.8f * 0.8f);
    // facing is about 0.795, so the light term is 0.28 + 0.72 * 0.795 = 0.852 and the result about
    // 0.426. Red gets its factor 0.5 from the texel and blue from the vertex colour. The square
    // root makes an exact comparison unsuitable.
    EXPECT_NEAR(shaded[0], 0.5f * (0.28f + 0.72f * facing), 1e-6f);
    EXPECT_NEAR(shaded[2], 0.5f * (0.28f + 0.72f * facing), 1e-6f);

    in.inputs[3] = {0.25f, 0, 0};
    // Setting z removes the light, so the remaining arithmetic is exact: red is (1 - 0.25) * 0.5 =
    // 0.375.
    in.uniforms[0] = scene().put(64, {1, 0, 1, 0}).put(112, {-1, 0, 0, 0}).bytes();
    const Outcome gored = run(spirv_program(0).pixel, in);
    const std::vector<float> expected = {(1.0f - 0.25f) * 0.5f, 1.0f, 0.5f, 1.0f};
    EXPECT_EQ(gored.outputs.at(0), expected);
}

TEST(ModelProgram, VertexFogAndTextureCoordinates) {
    // mvp: identity with clip w taken from the model's z.
    struct Case {
        const char* name;
        float z;  // becomes clip w
        std::array<float, 2> fog_terms;
        // Goes into the w of the fog colour; 0 turns fog off and the vertex then carries byte 255.
        float fogged;
        float pass_mode;
        float fog;
        // The input is (1, 0.5) and the offset (0.25, 0.25), which is subtracted to give (0.75,
        // 0.25). Pass mode 3 subtracts 1/64 and leaves the offset out.
        std::array<float, 2> uv;
    };
    const Case cases[] = {
        {"w 0 with a negative slope gives 0", 0.0f, {10, -1}, 1, 0, 0.0f, {0.75f, 0.25f}},
        {"w 0 with a positive slope gives 255", 0.0f, {10, 1}, 1, 0, 255.0f, {0.75f, 0.25f}},
        {"base plus slope over w", 2.0f, {10, 100}, 1, 0, 60.0f, {0.75f, 0.25f}},
        {"clamped below", 2.0f, {-300, 100}, 1, 0, 0.0f, {0.75f, 0.25f}},
        {"unfogged draws carry 255", 2.0f, {10, 100}, 0, 0, 255.0f, {0.75f, 0.25f}},
        {"pass mode 3 shifts by 1/64", 2.0f, {10, 100}, 0, 3, 255.0f, {1.0f - 1.0f / 64.0f, 0.5f - 1.0f / 64.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation in;
        // The two matrix writes clear float 15 and set float 11, so clip w becomes the model's z.
        // Fog is then base + slope / w clamped to 0 and 255: 10 + 100 / 2 = 60, and -300 + 50 ends
        // at 0. At w 0 the quotient is infinite and its sign picks the end of the range.
        in.uniforms[0] = scene()
                             .put((3 * 4 + 3) * 4, {0.0f})
                             .put((2 * 4 + 3) * 4, {1.0f})
                             .put(64, {0, 0, 0, c.pass_mode})
                             .put(128, {0.25f, 0.25f})
                             .put(144, {0, 0, 0, c.fogged})
                             .put(160, {c.fog_terms[0], c.fog_terms[1]})
                             .bytes();
        in.inputs = {{0, {1, 2, c.z}}, {1, {0, 0, 1}}, {2, {1.0f, 0.5f}}, {3, {1, 1, 1, 1}}, {4, {0, 0, 0}}};
        const Outcome out = run(spirv_program(0).vertex, in);
        EXPECT_EQ(out.position[3], c.z);
        EXPECT_EQ(out.outputs.at(4), std::vector<float>{c.fog});
        EXPECT_EQ(out.outputs.at(1), std::vector<float>(c.uv.begin(), c.uv.end()));
    }
}

// Skin constants: colour 0, flags 16, thermalU 32, thermalV 48, bone
// position rows from 64 (48 bytes a bone), bone normal rows from 6,208.
Constants skin_with_bones() {
    // 64 + 128 * 48 = 6208 is where the normal rows begin, and another 128 * 48 = 6144 bytes bring
    // the total to 12352.
    Constants c(12352);
    for (int bone = 0; bone < 128; ++bone) {
        for (int row = 0; row < 3; ++row) {
            // A bone is three rows of four floats. This sets the diagonal, and the fourth float of
            // a row, at byte 12, is its translation, left at 0 here.
            c.put(64 + bone * 48 + row * 16 + row * 4, {1.0f});
            c.put(6208 + bone * 48 + row * 16 + row * 4, {1.0f});
        }
    }
    return c;
}

TEST(SkinnedModelProgram, BlendsBonesAndClampsThePalette) {
    struct Case {
        const char* name;
        std::array<float, 4> bones0;
        std::array<float, 4> weights0;
        // For the halved case bone 3 gives (11, 2, 3) and bone 5, which stays identity, gives (1,
        // 2, 3); the mean is (6, 2, 3). Index 200 is clamped to 127 and so picks up the shift of
        // 20 in y.
        std::array<float, 3> position;
    };
    // Bone 3 moves by (10, 0, 0), bone 127 by (0, 20, 0).
    const Case cases[] = {
        {"one bone", {3, 0, 0, 0}, {1, 0, 0, 0}, {11, 2, 3}},
        {"two bones halved", {3, 5, 0, 0}, {0.5f, 0.5f, 0, 0}, {6, 2, 3}},
        {"an index past the palette reads its last bone", {200, 0, 0, 0}, {1, 0, 0, 0}, {1, 22, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation in;
        in.uniforms[0] = scene().bytes();
        in.uniforms[2] = skin_with_bones()
                             .put(0, {0.25f, 0.5f, 0.75f, 1.0f})
                             .put(64 + 3 * 48 + 12, {10.0f})
                             .put(64 + 127 * 48 + 16 + 12, {20.0f})
                             .bytes();
        // Skinned vertices have a different layout: bone indices at locations 3 and 4, weights at
        // 5 and 6. The second group of four stays at weight 0.
        in.inputs = {{0, {1, 2, 3}},
                     {1, {0, 0, 1}},
                     {2, {0.5f, 0.5f}},
                     {3, {c.bones0.begin(), c.bones0.end()}},
                     {4, {0, 0, 0, 0}},
                     {5, {c.weights0.begin(), c.weights0.end()}},
                     {6, {0, 0, 0, 0}}};
        const Outcome out = run(spirv_program(11).vertex, in);
        EXPECT_EQ(out.position[0], c.position[0]);
        EXPECT_EQ(out.position[1], c.position[1]);
        EXPECT_EQ(out.position[2], c.position[2]);
        // The vertex carries no colour in this layout, so the output must equal the colour at
        // offset 0 of the skin constants.
        EXPECT_EQ(out.outputs.at(2), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
        EXPECT_EQ(out.outputs.at(3), (std::vector<float>{0, 0, 0}));  // no gore
    }
}

TEST(SkinnedModelProgram, ThermalDrawMapsTheUnrenormalisedNormal) {
    Invocation in;
    in.uniforms[0] = scene().bytes();
    // The x of the flags at offset 16 switches on the thermal mapping. The next two writes are the
    // axes that the blended normal is projected on.
    in.uniforms[2] = skin_with_bones()
                         .put(16, {1, 0, 0, 0})
                         .put(32, {0.5f, 0, 0, 0})
                         .put(48, {0, 0, 1, 0})
                         .bytes();
    // Two bones with weight 0.75 each: the normal (1, 0, 1) grows to 1.5.
    in.inputs = {{0, {0, 0, 0}}, {1, {1, 0, 1}}, {2, {0.1f, 0.2f}}, {3, {0, 1, 0, 0}},
                 {4, {0, 0, 0, 0}}, {5, {0.75f, 0.75f, 0, 0}}, {6, {0, 0, 0, 0}}};
    const Outcome out = run(spirv_program(11).vertex, in);
    EXPECT_EQ(out.outputs.at(0), (std::vector<float>{1.5f, 0, 1.5f}));
    // Each coordinate is 0.5 + 0.5 * dot(axis, normal): 0.5 * 1.5 = 0.75 gives 0.875, and 1 * 1.5
    // gives 1.25. The second lies above 1, so a renormalised or clamped value would fail.
    EXPECT_EQ(out.outputs.at(1), (std::vector<float>{0.5f + 0.5f * 0.75f, 0.5f + 0.5f * 1.5f}));
    // White replaces the skin colour, which is all zeros in this buffer.
    EXPECT_EQ(out.outputs.at(2), (std::vector<float>{1, 1, 1, 1}));
}

// Shadow constants (binding 1): clip 0, scale 64, offset 80, facing 96,
// params 112.
Constants shadow() {
    // Ends 16 bytes after params at 112. This block goes to uniforms[1], beside the scene block at
    // 0 and the skin block at 2.
    Constants c(128);
    c.put_identity(0);
    return c;
}

TEST(ModelProgram, ReflectionFrameAroundTheModelsZAxis) {
    // normal (0, 0, 1), up (1, 0, 0): T = up x -n = (0, 1, 0), B = -n x T =
    // (1, 0, 0); V = (0, 0.6, 0.8) gives uv = 0.5 + 0.5 (0.6, 0).
    Invocation in;
    // An options w of 1 selects the reflection coordinates. The vertex is at the origin, so the
    // view direction is the eye (0, 3, 4) over its length 5, which is the V above.
    in.uniforms[0] = scene().put(64, {0, 0, 0, 1}).put(80, {0, 3, 4, 0}).put(96, {1, 0, 0, 0}).bytes();
    in.inputs = {{0, {0, 0, 0}}, {1, {0, 0, 1}}, {2, {0.1f, 0.2f}}, {3, {1, 1, 1, 1}}, {4, {0, 0, 0}}};
    const Outcome out = run(spirv_program(0).vertex, in);
    // Stops the test before the two elements are indexed if the shader wrote a different number.
    ASSERT_EQ(out.outputs.at(1).size(), 2u);
    // The vertex's own coordinates (0.1, 0.2) must not show up: u is 0.5 + 0.5 * 0.6 = 0.8 and v
    // is 0.5.
    EXPECT_FLOAT_EQ(out.outputs.at(1)[0], 0.8f);
    EXPECT_FLOAT_EQ(out.outputs.at(1)[1], 0.5f);
}

TEST(ShadowBufferProgram, CastersLandWhereTheReceiverLooksThemUp) {
    // offset (0.25, 0.5), scale (0.5, 0.25): the receiver reads texel
    // (u, v) = offset + scale * X / X.w, which the caster pass puts at
    // (2u - 1, 1 - 2v) after the divide by w.
    struct Case {
        std::array<float, 3> position;
        std::array<float, 2> ndc;
    };
    // Traced for (1, 1, 0): u = 0.25 + 0.5 = 0.75 and v = 0.5 + 0.25 = 0.75, which land at (0.5,
    // -0.5). The third case lies outside the clip range, so the position must not be clamped.
    const Case cases[] = {{{0, 0, 0}, {-0.5f, 0.0f}}, {{1, 1, 0}, {0.5f, -0.5f}}, {{-1, 2, 0}, {-1.5f, -1.0f}}};
    for (const Case& c : cases) {
        Invocation in;
        in.uniforms[1] = shadow().put(64, {0.5f, 0.25f, 0, 0}).put(80, {0.25f, 0.5f, 0, 0}).bytes();
        in.inputs = {{0, {c.position.begin(), c.position.end()}}, {2, {0.5f, 0.5f}}, {3, {1, 1, 1, 1}}};
        const Outcome out = run(spirv_program(1).vertex, in);
        EXPECT_EQ(out.position[0] / out.position[3], c.ndc[0]);
        EXPECT_EQ(out.position[1] / out.position[3], c.ndc[1]);
        // Depth is half of w, so after the divide the casters share the depth 0.5 whatever their
        // distance.
        EXPECT_EQ(out.position[2], 0.5f * out.position[3]);
    }
}

TEST(ShadowBufferProgram, SilhouettesAndColouredCastersOnTheByteScale) {
    struct Case {
        const char* name;
        // x is the silhouette's grey level, y the caster type (1 silhouette, 2 coloured) and w
        // turns the texture on.
        std::array<float, 4> params;
        std::array<float, 4> vertex_colour;
        // Alpha 1 maps to 128 / 255, not to 1. The vertex red of 2.0 is clamped to 1 in the
        // untextured case, and the textured case multiplies alpha by the texel's 0.5 before the
        // scaling.
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {"silhouette", {0.25f, 1, 0, 0}, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 128.0f / 255.0f}},
        {"coloured, untextured", {0, 2, 0, 0}, {2.0f, 0.5f, 0.25f, 0.5f}, {1.0f, 0.5f, 0.25f, 0.5f * 128.0f / 255.0f}},
        {"coloured, textured", {0, 2, 0, 1}, {1.0f, 0.5f, 0.25f, 1.0f}, {0.5f, 0.25f, 0.125f, 0.5f * 128.0f / 255.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation in;
        in.uniforms[1] = shadow().put(112, {c.params.begin(), c.params.end()}).bytes();
        // Bound in the untextured cases as well, so a shader that sampled it by mistake would give
        // halved values.
        in.textures[16] = solid({0.5f, 0.5f, 0.5f, 0.5f});
        in.inputs = {{0, {0.5f, 0.5f}}, {1, {c.vertex_colour.begin(), c.vertex_colour.end()}}};
        const Outcome out = run(spirv_program(1).pixel, in);
        EXPECT_EQ(out.outputs.at(0), std::vector<float>(c.expected.begin(), c.expected.end()));
    }
}

TEST(ShadowPassProgram, VertexIntensityTruncatesTowardsZero) {
    struct Case {
        float type;
        std::array<float, 3> position;
        // Type 1 gives 10.9 - 4 = 6.9, cut to 6. Type 2 gives 10.9 - 14 = -3.1, cut to -3 where a
        // floor would give -4. Type 3 ignores z, which would otherwise lead to a negative result.
        float expected;
    };
    // offset.z 10.9, scale.z -4: type 3 keeps trunc(10.9); the others
    // trunc(10.9 - 4 * z / w).
    const Case cases[] = {{3, {0, 0, 5}, 10.0f}, {1, {0, 0, 1}, 6.0f}, {2, {0, 0, 3.5f}, -3.0f}};
    for (const Case& c : cases) {
        Invocation in;
        in.uniforms[0] = scene().bytes();
        in.uniforms[1] = shadow().put(64, {0, 0, -4, 0}).put(80, {0, 0, 10.9f, 0}).put(112, {0, c.type, 0, 0}).bytes();
        in.inputs = {{0, {c.position.begin(), c.position.end()}}, {1, {0, 0, 1}}};
        const Outcome out = run(spirv_program(2).vertex, in);
        // The cases have no name, so the type is added to the failure text.
        EXPECT_EQ(out.outputs.at(1), std::vector<float>{c.expected}) << c.type;
    }
}

TEST(ShadowPassProgram, GeometryDropsTrianglesByTheThirdNormalAndTheFrustum) {
    struct Case {
        const char* name;
        std::array<std::array<float, 3>, 3> normals;
        float third_x;  // projected x of the third vertex
        // A triangle goes through when the dot product of its third normal with the facing vector
        // is below 0 and its vertices lie in the projector's box. An edge-on normal gives exactly
        // 0 and is dropped.
        bool emitted;
    };
    const Case cases[] = {
        {"all facing away from the projector", {{{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}}, 0.5f, true},
        {"third facing the projector", {{{0, 0, -1}, {0, 0, -1}, {0, 0, 1}}}, 0.5f, false},
        {"third edge-on counts as facing", {{{0, 0, -1}, {0, 0, -1}, {1, 0, 0}}}, 0.5f, false},
        {"only the third decides", {{{0, 0, 1}, {0, 0, 1}, {0, 0, -1}}}, 0.5f, true},
        {"a vertex outside the projector's box", {{{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}}, 1.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation in;
        in.uniforms[1] = shadow().put(96, {0, 0, 1, 0}).bytes();
        for (int v = 0; v < 3; ++v) {
            // The third vertex alone moves, so the value 1.5 tests that one vertex outside the box
            // is enough to drop the triangle.
            const float x = v == 2 ? c.third_x : 0.25f;
            in.vertices.push_back({{0, {x, 0.25f, 0.5f, 1.0f}},
                                   {1, {100.0f}},
                                   {2, {c.normals[v].begin(), c.normals[v].end()}}});
            in.vertex_positions.push_back({x, 0, 0, 1});
        }
        const Outcome out = run(spirv_program(2).geometry, in);
        EXPECT_EQ(out.emitted.size(), c.emitted ? 3u : 0u);
        // The size is tested again because the check above does not stop the test, and indexing a
        // shorter list would be out of range.
        if (c.emitted && out.emitted.size() == 3) {
            EXPECT_EQ(out.emitted[2].outputs.at(2), (std::vector<float>(c.normals[2].begin(), c.normals[2].end())));
        }
    }
}

TEST(ShadowPassProgram, ReceiverBytesTruncateLikeTheConsole) {
    struct Case {
        const char* name;
        float type;
        // Set to 1 it uses the texel's alpha byte without halving: 100 stays 100, and 255 * 100 /
        // 128 = 199.2 is cut to 199.
        float raw;  // params.w
        // For decals the byte is normally halved, and 1 becomes 0, which discards the pixel. Byte
        // 255 counts as 128 and not 127: at intensity 128 the colour comes back unchanged, where
        // 127 would darken it.
        std::array<float, 4> texel_bytes;
        // The fraction is cut before use: 100.7 acts as 100, and 0.5 acts as 0 and discards the
        // pixel.
        float intensity;
        bool discarded;
        std::array<float, 4> bytes;  // expected output, rgb as bytes, alpha as is
    };
    const Case cases[] = {
        // Type 1: alpha = floor(128 * 100 / 128) = 100; rgb = floor(rgb * 100 / 128).
        {"silhouette", 1, 0, {200, 100, 50, 128}, 100.7f, false, {156, 78, 39, 0}},
        {"silhouette at intensity 0", 1, 0, {200, 100, 50, 128}, 0.5f, true, {}},
        // Type 2: rgb passes; alpha = min(floor(a * I / 128) / 128, 1).
        {"coloured shadow", 2, 0, {200, 100, 50, 64}, 255, false, {200, 100, 50, 127.0f / 128.0f}},
        // Type 3: A = floor(t.a / 2) = 50; a3 = floor(50 * 200 / 128) = 78.
        {"decal", 3, 0, {255, 128, 2, 100}, 200, false, {155, 78, 1, 0}},
        {"decal with an opaque byte", 3, 0, {255, 128, 2, 255}, 128, false, {255, 128, 2, 0}},
        {"decal with a raw alpha byte", 3, 1, {255, 128, 2, 100}, 128, false, {199, 100, 1, 0}},
        {"decal fading out", 3, 0, {255, 128, 2, 1}, 200, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation in;
        in.uniforms[1] = shadow().put(64, {1, 1, 0, 0}).put(80, {0, 0, 0, 0}).put(112, {0, c.type, 0, c.raw}).bytes();
        std::array<float, 4> texel;
        for (int i = 0; i < 4; ++i) texel[i] = c.texel_bytes[i] / 255.0f;
        // Both bindings get the same texel, so the cases do not depend on which of the two a
        // shadow type samples.
        in.textures[17] = solid(texel, 2, 2);
        in.textures[18] = solid(texel, 2, 2);
        in.inputs = {{0, {0.25f, 0.25f, 0.0f, 1.0f}}, {1, {c.intensity}}, {2, {0, 0, -1}}};
        const Outcome out = run(spirv_program(2).pixel, in);
        EXPECT_EQ(out.discarded, c.discarded);
        if (c.discarded || out.discarded) continue;
        const auto& colour = out.outputs.at(0);
        // Colour is compared exactly after dividing by 255, so the shader has to truncate in
        // bytes; a rounding error of one byte fails. Alpha is checked separately because the table
        // holds it in output units.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(colour[i], c.bytes[i] / 255.0f) << i;
        EXPECT_EQ(colour[3], c.bytes[3]);
    }
}

TEST(CoronaProgram, ReduceIsATruncatedQuadTreeAverage) {
    struct Case {
        const char* name;
        // Gives the red byte of the probe at (x, y), so a case can describe the 32 x 32 pattern as
        // a rule.
        std::function<float(std::uint32_t, std::uint32_t)> byte;
        // Five levels take 32 x 32 down to one value, with truncation at each. A lone 255 goes 63,
        // 15, 3, 0. Three quadrants of 8 and one of 0 give 24 / 4 = 6, while a single quadrant of
        // 3 gives 0.75, which is cut to 0.
        float expected;
    };
    const Case cases[] = {
        {"all 255", [](std::uint32_t, std::uint32_t) { return 255.0f; }, 255.0f},
        // Each 2 x 2 cell sums 6 and truncates to 1; the mean would be 1.5.
        {"1, 2, 1, 2, ...", [](std::uint32_t x, std::uint32_t) { return x % 2 ? 2.0f : 1.0f; }, 1.0f},
        // One bright texel vanishes in its cell's truncation chain.
        {"a single 255", [](std::uint32_t x, std::uint32_t y) { return x == 5 && y == 9 ? 255.0f : 0.0f; }, 0.0f},
        // 3 in every cell of one 16 x 16 quadrant, 0 elsewhere: 3 then 0 at the top.
        {"one bright quadrant", [](std::uint32_t x, std::uint32_t y) { return x < 16 && y < 16 ? 3.0f : 0.0f; }, 0.0f},
        {"three bright quadrants", [](std::uint32_t x, std::uint32_t y) { return x < 16 && y < 16 ? 0.0f : 8.0f; }, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTexture probe;
        probe.width = probe.height = 32;
        // y is the outer loop because texels are stored row by row.
        for (std::uint32_t y = 0; y < 32; ++y) {
            for (std::uint32_t x = 0; x < 32; ++x) probe.texels.push_back({c.byte(x, y) / 255.0f, 0, 0, 0});
        }
        Invocation in;
        in.textures[16] = probe;
        // The last input holds the centre of the first texel and the distance between texels, both
        // in texture coordinates, from which the shader can reach all 32 x 32 samples.
        in.inputs = {{0, {0, 0}}, {1, {1, 1, 1, 1}}, {2, {0.5f / 32, 0.5f / 32, 1.0f / 32, 1.0f / 32}}};
        const Outcome out = run(spirv_program(9).pixel, in);
        // The result stays on the byte scale: full visibility is 255 and not 1. The element test
        // below stores its visibility of 200 in the same way.
        EXPECT_EQ(out.outputs.at(0), std::vector<float>{c.expected});
    }
}

TEST(CoronaProgram, ElementScalesByTheReducedVisibility) {
    Invocation in;
    in.textures[16] = solid({1.0f, 0.5f, 0.0f, 1.0f});
    TestTexture visibility;
    visibility.width = 4;
    // One texel is lit, at index 2. The element passes 2.9, which must be cut to 2; rounding to 3
    // would read 0 and make the output black.
    visibility.texels = {{0, 0, 0, 0}, {0, 0, 0, 0}, {200, 0, 0, 0}, {0, 0, 0, 0}};
    in.textures[17] = visibility;
    // t = (255, 128, 0); cs = floor(t * 128 / 128); as = floor(200 * 64 / 128) = 100.
    in.inputs = {{0, {0.5f, 0.5f}}, {1, {128, 128, 128, 64}}, {2, {2.9f, 0, 0, 0}}};
    const Outcome out = run(spirv_program(10).pixel, in);
    // Red is floor(255 * 100 / 128) = 199 and green floor(128 * 100 / 128) = 100. Texel 0.5 has to
    // round up to 128 first, as 127 would give 99.
    EXPECT_EQ(out.outputs.at(0), (std::vector<float>{199.0f / 255.0f, 100.0f / 255.0f, 0.0f, 0.0f}));
}

TEST(ParticleProgram, HazeBlendsTowardsTheScreenCopyInBytes) {
    struct Case {
        const char* name;
        float colour_alpha;
        float screen_alpha;
        std::array<float, 4> colour;
        // The strength ad over 255, written to the second output. It stays at 127 when a low
        // screen alpha keeps the pixel, but is 0 when the particle itself is too faint.
        float frame_alpha;
    };
    // ad = min(floor(255 / 2 * a), 255) = 127 at full strength; cd = (100,
    // 50, 200); cs = min(floor(fx * 255 * colour + 1/512), 255) = (40, 240, 0);
    // out = clamp(floor((cs - cd) * ad / 128) + cd, 0, 255): 40 - 59.53 -> 40,
    // 50 + 188.5 -> 238, 200 - 198.4 -> 1 (truncating towards minus infinity).
    const Case cases[] = {
        {"full strength", 1.0f, 1.0f, {40.0f / 255.0f, 238.0f / 255.0f, 1.0f / 255.0f, 0.0f}, 127.0f / 255.0f},
        {"too faint keeps the pixel", 0.001f, 1.0f, {100.0f / 255.0f, 50.0f / 255.0f, 200.0f / 255.0f, 0.0f}, 0.0f},
        {"screen copy alpha too low", 1.0f, 0.5f / 128.0f, {100.0f / 255.0f, 50.0f / 255.0f, 200.0f / 255.0f, 0.0f},
         127.0f / 255.0f},
        {"half strength", 0.5f, 1.0f,
         {(std::floor((40.0f - 100.0f) * 63.0f / 128.0f) + 100.0f) / 255.0f,
          (std::floor((240.0f - 50.0f) * 63.0f / 128.0f) + 50.0f) / 255.0f,
          (std::floor((0.0f - 200.0f) * 63.0f / 128.0f) + 200.0f) / 255.0f, 0.0f},
         63.0f / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation in;
        in.textures[16] = solid({0, 0, 0, 1.0f});
        // Binding 17 supplies cs together with the screen alpha, and binding 18 supplies cd, the
        // pixel already in place. At half strength ad is floor(63.75) = 63 and the bytes come to
        // 70, 143 and 101.
        in.textures[17] = solid({40.0f / 255.0f, 240.0f / 255.0f, 0.0f, c.screen_alpha});
        in.textures[18] = solid({100.0f / 255.0f, 50.0f / 255.0f, 200.0f / 255.0f, 1.0f}, 4, 4);
        // The pixel centre (2.5, 1.5) lies inside the 4 x 4 texture at binding 18.
        in.frag_coord = {2.5f, 1.5f, 0.5f, 1.0f};
        in.inputs = {{0, {0.5f, 0.5f}}, {1, {0.5f, 0.5f}}, {2, {1, 1, 1, c.colour_alpha}}};
        const Outcome out = run(spirv_program(6).pixel, in);
        // Unlike the plain particle program below, haze that has no effect still writes the
        // pixel's existing colour.
        ASSERT_FALSE(out.discarded);
        EXPECT_EQ(out.outputs.at(0), std::vector<float>(c.colour.begin(), c.colour.end()));
        EXPECT_EQ(out.outputs.at(1), std::vector<float>{c.frame_alpha});
    }
}

TEST(ParticleProgram, FaintTexelsAreDiscarded) {
    struct Case {
        float texel_alpha;
        float colour_alpha;
        bool discarded;
    };
    // What counts is the product of texel and colour alpha. 2 / 255 is about 0.00784 and stays,
    // 0.007 goes, so the cases hold the limit between these two values from both factors.
    const Case cases[] = {{2.0f / 255.0f, 1.0f, false}, {1.0f / 255.0f, 1.0f, true}, {1.0f, 0.007f, true}, {1.0f, 0.008f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.texel_alpha) + " x " + std::to_string(c.colour_alpha));
        Invocation in;
        in.textures[16] = solid({1, 1, 1, c.texel_alpha});
        in.inputs = {{0, {0.5f, 0.5f}}, {1, {1, 1, 1, c.colour_alpha}}};
        EXPECT_EQ(run(spirv_program(4).pixel, in).discarded, c.discarded);
    }
}

TEST(GuiProgram, MapsConsoleScreenUnitsToClipSpace) {
    Invocation in;
    // The last input supplies clip z and w directly, here 0.5 and 2.
    in.inputs = {{0, {160, -112}}, {1, {0.25f, 0.75f}}, {2, {1, 1, 1, 1}}, {3, {0.5f, 2.0f}}};
    const Outcome out = run(spirv_program(3).vertex, in);
    // x 160 gives 0.5 and y -112 gives -0.5, so y keeps its sign.
    EXPECT_EQ(out.position, (std::array<float, 4>{0.5f, -0.5f, 0.5f, 2.0f}));
    EXPECT_EQ(out.outputs.at(0), (std::vector<float>{0.25f, 0.75f}));
}

}  // namespace
}  // namespace tovik::gfx
