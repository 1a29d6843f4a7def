/*
 * Turns particle positions and colours into quadwords for plain, rotating or heat-haze sprites,
 * and tests a bounding box against the view volume. A sprite's centre is projected, divided by w
 * through Q and widened into two opposite corners. These routines work in the machine from
 * particle_program_state() and overwrite its registers, so values a caller left there don't
 * survive. They take their zeros and ones from vf0, which must be (0, 0, 0, 1). The last three
 * functions build constants in plain float arithmetic.
 */
#include "wx1_sprite_programs.h"

#include <stdexcept>

#include "wx1_operations.h"

namespace tovik::particle {
namespace {

using namespace wx1;

constexpr std::uint32_t kWx1SpriteProgramsOne = kWx1One;
constexpr std::uint32_t kMinusOne = 0xBF800000u;
constexpr std::uint32_t kHazeRegisterListWord = 0x4A824824u;  // 4269074.0, the integer 0x00412412
constexpr std::uint32_t kFrameCopyStep = 0x3C800000u;         // 0.015625
constexpr std::uint32_t kEndOfPacket = 0x00008001u;

void wx1_sprite_programs_at(std::uint32_t pair) {
    set_current_pair(pair);
}

// ACC = vf1 x p.x + vf2 x p.y + vf3 x p.z; vf`d` = ACC + vf4.
void project(Wx1Machine& m, int d, const Wx1Quad& p) {
    auto& v = m.vf;
    // p.w is left out because it carries the sprite size. ACC is overwritten, so a caller can't
    // keep a sum in it across this call.
    mula(m, kXYZW, v[1], splat(p[0]));
    madda(m, kXYZW, v[2], splat(p[1]));
    madda(m, kXYZW, v[3], splat(p[2]));
    madd(m, d, kXYZW, v[4], splat(kWx1SpriteProgramsOne));
}

}  // namespace

// Writes six quads a sprite, hidden ones included. The output is emptied before the arguments are
// checked, so a rejected program or count leaves it empty.
void run_sprite_microprogram(std::vector<Wx1Quad>& output, std::uint32_t program,
                             const std::vector<Wx1Quad>& positions,
                             const std::vector<Wx1Quad>& colours,
                             const SpriteConstants& constants) {
    output.clear();
    if (program != 0x5e0 && program != 0x8a0) {
        // Programs are named by byte address and errors by pair, eight bytes to a pair: 0x5e0 is
        // pair 0xbc.
        raise_microprogram_error(program / 8, "a sprite program other than 0x5e0 / 0x8a0");
    }
    if (positions.size() != colours.size()) {
        throw std::runtime_error("WX1 sprite program: position/colour counts differ");
    }
    const bool rotating = program == 0x8a0;
    output.reserve(6 * positions.size());
    Wx1Machine& m = particle_program_state();
    auto& v = m.vf;
    for (int k = 0; k < 6; ++k) v[1 + k] = constants[k];

    wx1_sprite_programs_at(rotating ? 0x116 : 0xbe);
    sub(m, 30, kXYZW, v[0], v[0]);
    sub(m, 11, kXYZW, v[0], v[0]);
    sub(m, 12, kXYZW, v[0], v[0]);
    v[8][0] = constants[6][0];
    v[8][1] = constants[6][1];
    if (!rotating) {
        wx1_sprite_programs_at(0xc4);
        // The plain texture corners become vf11 = (0, 0, 1, 0) and vf12 = (1, 1, 1, 0).
        add(m, 11, kZ, v[11], bc(v[0], w));
        wx1_sprite_programs_at(0xc5);
        add(m, 12, kXYZ, v[12], bc(v[0], w));
        wx1_sprite_programs_at(0xc6);
    } else {
        wx1_sprite_programs_at(0x11c);
        add(m, 11, kXYZW, v[11], bc(v[0], w));
        wx1_sprite_programs_at(0x11d);
        add(m, 12, kXYZW, v[12], bc(v[0], w));
        wx1_sprite_programs_at(0x11e);
    }
    mul(m, 8, kXY, v[8], v[5]);
    sub(m, 8, kZ, v[0], v[0]);
    if (rotating) {
        wx1_sprite_programs_at(0x120);
        // Leaves vf11 = (0, 0, 1, 1) and vf12 = (1, 1, 0, 0), patterns that mr32 can turn from
        // sprite to sprite.
        sub(m, 11, kXY, v[11], bc(v[0], w));
        wx1_sprite_programs_at(0x121);
        sub(m, 12, kZW, v[12], bc(v[0], w));
    }
    m.i = kMinusOne;
    wx1_sprite_programs_at(rotating ? 0x123 : 0xc9);
    mul(m, 8, kY, v[8], splat(m.i));

    for (std::size_t s = 0; s < positions.size(); ++s) {
        wx1_sprite_programs_at(rotating ? 0x128 : 0xce);
        v[15] = positions[s];
        v[23] = colours[s];
        // Half-extent = vf8 x size / w: vf8.x = 320, size 2 and w 4 give 160, so a centre at 2048
        // spans 1888 to 2208.
        mul(m, 9, kXYZ, v[8], bc(v[15], w));
        project(m, 16, v[15]);
        add(m, 10, kXYZ, v[9], v[0]);
        // The centre alone is tested: once it leaves the volume the whole sprite is hidden, even
        // if a corner would still show.
        const std::uint32_t flag = clip_bits(v[16]) != 0 ? kSpriteHidden : kSpriteShown;
        // A w of zero raises nothing here; Q becomes the largest magnitude with the sign of w.
        wx1::div(m, v[0][w], v[16][w]);
        mul(m, 17, kXYZ, v[16], v[5]);
        adda(m, kXYZ, v[6], v[0]);
        madd(m, 18, kXYZ, v[17], splat(m.q));
        mul(m, 10, kXY, v[10], splat(m.q));
        if (!rotating) {
            // The texture corners are scaled by 1 / w, with 1 / w itself in z, for
            // perspective-correct mapping.
            mul(m, 25, kXYZW, v[11], splat(m.q));
            mul(m, 26, kXYZW, v[12], splat(m.q));
        } else {
            wx1_sprite_programs_at(0x138);
            v[13][2] = kWx1SpriteProgramsOne;
            v[14][2] = kWx1SpriteProgramsOne;
            add(m, 13, kXY, v[11], v[30]);
            add(m, 14, kXY, v[12], v[30]);
            // vf25 comes from vf14 here, so the first sprite starts at texture corner (1, 1), not
            // (0, 0) as in the plain program.
            mul(m, 26, kXYZW, v[13], splat(m.q));
            mul(m, 25, kXYZW, v[14], splat(m.q));
        }
        sub(m, 19, kXYZ, v[18], v[10]);
        add(m, 20, kXYZ, v[18], v[10]);
        ftoi0(m, 21, kXYZ, v[19]);
        ftoi0(m, 22, kXYZ, v[20]);
        v[21][3] = flag;
        v[22][3] = flag;
        output.insert(output.end(), {v[25], v[23], v[21], v[26], v[23], v[22]});
        if (rotating) {
            // vf11.xy goes through (0, 0), (0, 1), (1, 1), (1, 0) and repeats after four sprites;
            // vf12.xy stays at the opposite corner.
            mr32(m, 11, kXYZW, v[11]);
            wx1_sprite_programs_at(0x144);
            mr32(m, 12, kXYZW, v[12]);
        }
    }
}

std::vector<Wx1Quad> sprite_microprogram_batch(std::uint32_t program,
                                               const std::vector<Wx1Quad>& positions,
                                               const std::vector<Wx1Quad>& colours,
                                               const SpriteConstants& constants) {
    std::vector<Wx1Quad> output;
    run_sprite_microprogram(output, program, positions, colours, constants);
    return output;
}

// Emits 14 quads a sprite: a tag and six quads with the full 0 to 1 texture range, then a second
// tag and six quads over the same screen corners, with texture coordinates derived from the
// projected position.
void run_heat_haze_microprogram(std::vector<Wx1Quad>& output, const std::vector<Wx1Quad>& positions,
                                const std::vector<Wx1Quad>& colours,
                                const HeatHazeConstants& constants, const Wx1Quad& tags) {
    output.clear();
    if (positions.size() != colours.size()) {
        throw std::runtime_error("WX1 heat-haze program: position/colour counts differ");
    }
    output.reserve(14 * positions.size());
    Wx1Machine& m = particle_program_state();
    auto& v = m.vf;
    for (int k = 0; k < 6; ++k) v[1 + k] = constants[k];
    wx1_sprite_programs_at(0x39e);
    sub(m, 27, kXYZW, v[0], v[0]);
    v[10] = constants[7];
    wx1_sprite_programs_at(0x39f);
    sub(m, 28, kXYZW, v[0], v[0]);
    v[11] = constants[8];
    wx1_sprite_programs_at(0x3a0);
    add(m, 31, kXYZ, v[0], bc(v[0], w));
    v[8][0] = constants[6][0];
    v[8][1] = constants[6][1];
    wx1_sprite_programs_at(0x3a2);
    add(m, 27, kX, v[27], bc(v[10], z));
    wx1_sprite_programs_at(0x3a3);
    add(m, 27, kY, v[27], bc(v[10], w));
    wx1_sprite_programs_at(0x3a4);
    add(m, 28, kX, v[28], bc(v[11], z));
    wx1_sprite_programs_at(0x3a5);
    add(m, 28, kY, v[28], bc(v[11], w));
    wx1_sprite_programs_at(0x3a6);
    mul(m, 8, kXY, v[8], v[5]);
    v[26][2] = kWx1SpriteProgramsOne;
    v[26][3] = 0;
    wx1_sprite_programs_at(0x3a7);
    mul(m, 27, kXY, v[27], v[8]);
    v[25][2] = kWx1SpriteProgramsOne;
    v[25][3] = 0;
    wx1_sprite_programs_at(0x3a8);
    // Both half-extents must be finished before the loop, which reuses vf8 as scratch.
    mul(m, 28, kXY, v[28], v[8]);
    wx1_sprite_programs_at(0x3a9);
    sub(m, 7, kXYZW, v[0], v[0]);
    wx1_sprite_programs_at(0x3aa);
    v[29] = tags;
    sub(m, 12, kXYZW, v[0], v[0]);
    m.i = kHazeRegisterListWord;
    wx1_sprite_programs_at(0x3ab);
    sub(m, 24, kXYZW, v[0], v[0]);
    wx1_sprite_programs_at(0x3ad);
    add(m, 7, kZ, v[7], splat(m.i));
    // Copied before vf29.zw are overwritten. After the second rotation vf30 starts with tags.z and
    // tags.w, while vf29 keeps tags.x and tags.y.
    mr32(m, 30, kXYZW, v[29]);
    wx1_sprite_programs_at(0x3af);
    add(m, 12, kZ, v[12], bc(v[0], w));
    wx1_sprite_programs_at(0x3b0);
    add(m, 24, kXYZ, v[24], bc(v[0], w));
    wx1_sprite_programs_at(0x3b1);
    ftoi0(m, 29, kZW, v[7]);
    mr32(m, 30, kXYZW, v[30]);
    wx1_sprite_programs_at(0x3b2);
    ftoi0(m, 30, kZW, v[7]);
    m.i = kFrameCopyStep;
    std::uint32_t flags = 0;

    for (std::size_t s = 0; s < positions.size(); ++s) {
        v[15] = positions[s];
        v[23] = colours[s];
        wx1_sprite_programs_at(0x3b7);
        project(m, 16, v[15]);
        wx1_sprite_programs_at(0x3bb);
        mul(m, 7, kXY, v[27], bc(v[15], w));
        wx1_sprite_programs_at(0x3bc);
        mul(m, 8, kXY, v[28], bc(v[15], w));
        wx1_sprite_programs_at(0x3bf);
        // The flag word carries over, so sprite order matters: if sprite 5 is outside, 6 and 7 are
        // hidden too. It starts at 0, so sprite 0 is judged alone.
        flags = clip(flags, v[16]);
        wx1::div(m, v[0][w], v[16][w]);
        wx1_sprite_programs_at(0x3c0);
        mul(m, 17, kXYZ, v[16], v[5]);
        wx1_sprite_programs_at(0x3c1);
        mul(m, 13, kXY, v[10], v[16]);
        wx1_sprite_programs_at(0x3c5);
        adda(m, kXYZ, v[6], v[0]);
        wx1_sprite_programs_at(0x3c6);
        madd(m, 18, kXYZ, v[17], splat(m.q));
        wx1_sprite_programs_at(0x3c7);
        adda(m, kXY, v[11], v[0]);
        wx1_sprite_programs_at(0x3c8);
        // Centre of the second texture area, vf11 + vf10 x position / w. It has to read vf13
        // before that register is reused for a texture corner below.
        madd(m, 14, kXY, v[13], splat(m.q));
        wx1_sprite_programs_at(0x3c9);
        mul(m, 7, kXY, v[7], splat(m.q));
        wx1_sprite_programs_at(0x3ca);
        mula(m, kXY, v[8], splat(m.q));
        wx1_sprite_programs_at(0x3cb);
        madd(m, 8, kXY, v[31], splat(m.i));
        wx1_sprite_programs_at(0x3cc);
        mul(m, 9, kXYZW, v[12], splat(m.q));
        v[19][2] = v[18][2];
        wx1_sprite_programs_at(0x3cd);
        mul(m, 13, kXYZW, v[24], splat(m.q));
        v[20][2] = v[18][2];
        wx1_sprite_programs_at(0x3ce);
        sub(m, 19, kXY, v[18], v[7]);
        wx1_sprite_programs_at(0x3cf);
        add(m, 20, kXY, v[18], v[7]);
        wx1_sprite_programs_at(0x3d0);
        sub(m, 25, kXY, v[14], v[8]);
        wx1_sprite_programs_at(0x3d1);
        add(m, 26, kXY, v[14], v[8]);
        wx1_sprite_programs_at(0x3d2);
        ftoi0(m, 21, kXYZ, v[19]);
        wx1_sprite_programs_at(0x3d3);
        ftoi0(m, 22, kXYZ, v[20]);
        // This sprite or one of the two before it outside.
        const std::uint32_t flag = (flags & 0x3FFFFu) != 0 ? kSpriteHidden : kSpriteShown;
        v[21][3] = flag;
        v[22][3] = flag;
        output.insert(output.end(), {v[29], v[9], v[23], v[21], v[13], v[23], v[22], v[30], v[25],
                                     v[23], v[21], v[26], v[23], v[22]});
    }
    // The second tag is the eighth quad of a group of 14, so size - 7 finds the last sprite's:
    // index 21 for two sprites. An empty batch has no tag to mark.
    if (!output.empty()) output[output.size() - 7][0] = kEndOfPacket;
}

// Returns 0 when the eight corners are outside one common plane or upper x is 0xFFFFFFFF, 3 when a
// corner is below -|w| in z, 2 when a corner is outside some other plane, and 1 when the box is
// wholly inside.
int test_box_visibility(const Wx1Quad& lower, const Wx1Quad& upper,
                        const std::array<Wx1Quad, 4>& matrix) {
    if (upper[0] == 0xFFFFFFFFu) return 0;
    Wx1Machine& m = particle_program_state();
    auto& v = m.vf;
    for (int k = 0; k < 4; ++k) v[1 + k] = matrix[k];
    v[10] = lower;
    v[11] = upper;
    // Which corner each of x, y and z comes from, for corners 0 to 7.
    static constexpr int kFrom[8][3] = {{10, 10, 10}, {11, 11, 11}, {10, 10, 11}, {10, 11, 10},
                                        {10, 11, 11}, {11, 10, 10}, {11, 10, 11}, {11, 11, 10}};
    // `all` keeps the planes the corners share, `any` the planes at least one is outside. Corners
    // on both the left and the right give all = 0 and any = 3, so such a box is not rejected.
    std::uint32_t all = 0x3F;
    std::uint32_t any = 0;
    int near = 0;
    for (int k = 0; k < 8; ++k) {
        wx1_sprite_programs_at(0x3b + 5 * static_cast<std::uint32_t>(k));
        const Wx1Quad corner = {v[kFrom[k][0]][0], v[kFrom[k][1]][1], v[kFrom[k][2]][2], 0};
        mula(m, kXYZW, v[1], splat(corner[0]));
        madda(m, kXYZW, v[2], splat(corner[1]));
        madda(m, kXYZW, v[3], splat(corner[2]));
        Wx1Quad p{};
        for (int c = 0; c < 4; ++c) {
            p[c] = Wx1Arithmetic::add(m.acc[c], Wx1Arithmetic::mul(v[4][c], kWx1SpriteProgramsOne));
        }
        const std::uint32_t bits = clip_bits(p);
        all &= bits;
        any |= bits;
        near += (bits >> 5) & 1u;
    }
    if ((all & 0x3F) != 0) return 0;
    // Must come before the test of `any`, where the same corner also sets a bit and would give 2.
    if (near != 0) return 3;
    if ((any & 0x3F) != 0) return 2;
    return 1;
}

// For 640 and 448 the result is (320, -224, 1, 1); the negative factor flips y.
std::array<float, 4> viewport_half_scale(float a, float b) {
    return {a * 0.5f, b * -0.5f, 1.0f, 1.0f};
}

// A width of 64 gives 1 / 1024 as the third value. The product with 16 is formed in int before the
// conversion.
std::array<float, 4> texel_scale_constant(std::int32_t w, std::int32_t h) {
    return {0.5f, 0.5f, 1.0f / static_cast<float>(16 * w), 1.0f / static_cast<float>(16 * h)};
}

// Takes the diagonal elements 0, 5, 10 and 15 and scales the first two. The reciprocal is rounded
// before the product, so dividing m[0] by a directly could change the last bit.
std::array<float, 4> projection_diagonal_constant(const std::array<float, 16>& m, float a,
                                                  float b) {
    return {(1.0f / a) * m[0], (1.0f / b) * m[5], m[10], m[15]};
}

}  // namespace tovik::particle
