#include "wx1_particle_programs.h"

#include "wx1_operations.h"

namespace tovik::particle {
namespace {

using namespace wx1;

constexpr std::uint32_t kOne = kWx1One;
// Draws lie in [1, 2), so taking 1.5 off centres them on zero: 1.0 gives -0.5 and 1.75 gives 0.25.
constexpr std::uint32_t kHalfPlusOne = 0x3FC00000u;  // 1.5
constexpr std::uint32_t k255 = 0x437F0000u;
constexpr std::uint32_t k5 = 0x40A00000u;
constexpr std::uint32_t kByteScale = 0x3B7F9724u;  // 0.0039
constexpr std::uint32_t kSmallest = 0x38D1B717u;   // 0.0001

// Sets the pair an error reports, so it has to run before the operation it stands for.
void at(std::uint32_t pair) {
    set_current_pair(pair);
}

// The console pairs of the steps the type-0 and shard programs share.
struct Pairs {
    std::uint32_t start, seed1, seed2, scale1, scale2, byte_scale, seed3, doubling1, doubling2,
        fade_seed, conversion1, conversion2, reseed1, reseed2, place;
};
constexpr Pairs kType0Pairs = {0x170, 0x176, 0x177, 0x17e, 0x17f, 0x184, 0x185, 0x186,
                               0x187, 0x188, 0x189, 0x18a, 0x1a2, 0x1a3, 0x1cb};
constexpr Pairs kShardPairs = {0x208, 0x20e, 0x20f, 0x217, 0x218, 0x21d, 0x21e, 0x21f,
                               0x220, 0x221, 0x222, 0x223, 0x238, 0x239, 0x260};

// The random draws after the seed step; `shard` changes the order of the
// third.
void random_draws(Wx1Machine& m, bool shard) {
    auto& v = m.vf;
    // Each component of vf27 is mixed into R before the last draw of its group overwrites it. RGET
    // doesn't advance R, hence the RNEXT between draws; without it two registers would get the
    // same value.
    rxor(m, v[27][x]);
    rget(m, 30, x), rnext(m), rget(m, 29, x), rnext(m), rget(m, 28, x), rnext(m), rget(m, 27, x);
    rxor(m, v[27][y]);
    rget(m, 29, y), rnext(m), rget(m, 28, y), rnext(m), rget(m, 30, y), rnext(m), rget(m, 27, y);
    rxor(m, v[27][z]);
    if (shard) {
        rget(m, 29, z), rnext(m), rget(m, 28, z), rnext(m), rget(m, 30, z), rnext(m),
            rget(m, 27, z);
    } else {
        rget(m, 28, z), rnext(m), rget(m, 30, z), rnext(m), rget(m, 29, z), rnext(m),
            rget(m, 27, z);
    }
    rxor(m, v[27][w]);
    rget(m, 30, w), rnext(m), rget(m, 29, w), rnext(m), rget(m, 28, w), rnext(m), rget(m, 27, w);
    rnext(m), rget(m, 26, w);
}

// Works in place: the positions start on the seed quad at b + 12, so the seed must be in vf27
// before the loop stores anything.
std::uint32_t run_type0_family(Wx1Machine& m, std::uint32_t b, bool shard) {
    require_vf0(m);
    const Pairs& p = shard ? kShardPairs : kType0Pairs;
    auto& v = m.vf;
    const Wx1Quad one = splat(kOne);

    // Setup.
    at(p.start);
    max(m, 31, kXYZW, v[0], bc(v[0], w));
    m.vi[11] = static_cast<std::int16_t>((b & 0x3FFu) + 11);
    lq(m, 27, b + 12);
    m.vi[10] = low16(m.quad(b + 11)[0]);
    // The order of the next_quad calls is the memory layout. Type 0 reads quadwords 16 to 28; the
    // shard program has an extra quad for vf15 at 20, which moves the later ones up by one, to 29.
    std::uint32_t index = 16;
    auto next_quad = [&](int d) { lq(m, d, index++); };
    next_quad(1);
    at(p.seed1);
    add(m, 29, kXYZW, v[27], one);
    next_quad(2);
    at(p.seed2);
    add(m, 30, kXYZW, v[27], one);
    next_quad(4);
    next_quad(24);
    if (shard) next_quad(15);
    itof0(m, 1, kXYZ, v[1]);
    next_quad(5);
    next_quad(6);
    next_quad(7);
    next_quad(8);
    m.i = k255;
    at(p.scale1);
    // vf1.xyz ends as c x (255 - vf1.w) x 0.0039, the fixed part of the type-0 colour: c = 100 and
    // w = 55 give 100 x 200 x 0.0039 = 78.
    mula(m, kXYZ, v[1], splat(m.i));
    next_quad(9);
    at(p.scale2);
    msub(m, 1, kXYZ, v[1], bc(v[1], w));
    next_quad(11);
    next_quad(18);
    next_quad(19);
    next_quad(3);
    m.i = kByteScale;
    at(p.byte_scale);
    mul(m, 1, kXYZ, v[1], splat(m.i));
    m.vi[2] = static_cast<std::int16_t>(m.vi[11] + 1);
    at(p.seed3);
    add(m, 27, kXYZW, v[27], one);
    at(p.doubling1);
    m.vi[8] = 0x7FFF;
    // Doubling vf6, and vf8 below, makes up for the centred draws reaching only half a unit: a
    // stored 3 becomes 6, and 6 x [-0.5, 0.5) covers [-3, 3).
    add(m, 6, kXYZW, v[6], v[6]);
    m.vi[1] = static_cast<std::int16_t>(m.vi[10] & m.vi[8]);
    at(p.doubling2);
    add(m, 8, kXYZW, v[8], v[8]);
    // Colours follow the positions: for b = 100 and n = 8, vi2 is 112 and vi3 is 120.
    m.vi[3] = static_cast<std::int16_t>(m.vi[2] + m.vi[1]);
    at(p.fade_seed);
    // vf27 has already gained 1, so vf26.w starts as the seed's w plus 2; the first pass takes 1
    // off again.
    add(m, 26, kW, v[27], bc(v[0], w));
    m.i = kHalfPlusOne;
    at(p.conversion1);
    ftoi0(m, 19, kW, v[19]);
    move(m, 28, kXYZW, v[27]);
    at(p.conversion2);
    ftoi0(m, 24, kW, v[24]);
    rinit(m, v[27][x]);

    // Per particle.
    do {
        // The count is tested after the body, so a count of 0 still makes one pass. The first pass
        // works on the seed plus 1, later ones on what the previous pass drew.
        const Wx1Quad half = splat(m.i);  // 1.5 on entry to every pass
        if (!shard) {
            at(0x18c);
            m.vi[1] = static_cast<std::int16_t>(m.vi[1] - 1);
            sub(m, 29, kXYZW, v[29], half);
            at(0x18d);
            m.vi[4] = low16(v[19][w]);
            sub(m, 10, kXYZ, v[30], half);
            at(0x18e);
            m.vi[5] = low16(v[24][w]);
            sub(m, 28, kXYZW, v[28], half);
            at(0x18f);
            // vf21 = vf5 + doubled vf6 x centred draw. Further down x acts as the cosine of the
            // spread angle, y as a factor on the direction, z as the life span and w as the start
            // time.
            mula(m, kXYZW, v[6], v[29]);
            at(0x190);
            madd(m, 21, kXYZW, v[5], one);
            at(0x191);
            adda(m, kX, v[0], one);
            at(0x192);
            sub(m, 26, kW, v[26], bc(v[0], w));
            at(0x193);
            // 1 - cos² here and the SQRT below give the sine: a cosine of 0.6 leaves 0.64, then
            // 0.8.
            msub(m, 22, kX, v[21], v[21]);
            at(0x194);
            opmula(m, v[2], v[10]);
            at(0x195);
            opmsub(m, 10, v[10], v[2]);  // the cross product vf2 x vf10
            at(0x196);
            mul(m, 20, kXYZW, v[8], v[28]);
            wx1::sqrt(m, v[22][x]);
            at(0x197);
            mul(m, 15, kXYZ, v[10], v[10]);
            at(0x198);
            mul(m, 22, kW, v[18], bc(v[30], w));
            at(0x199);
            mul(m, 23, kW, v[26], bc(v[7], w));
            at(0x19a);
            mul(m, 22, kW, v[22], bc(v[1], w));
            at(0x19b);
            // Squared length of the cross product. It is zero when the draw is parallel to vf2,
            // and the RSQRT below then raises its error.
            adda(m, kX, v[15], bc(v[15], y));
            at(0x19c);
            madd(m, 15, kX, v[31], bc(v[15], z));
            at(0x19d);
            // The sine has to leave Q here, before RSQRT replaces it with 1 / length.
            add(m, 22, kX, v[0], splat(m.q));
            at(0x19e);
            add(m, 20, kXY, v[20], v[7]);
            at(0x19f);
            rsqrt(m, v[0][w], v[15][x]);
            mr32(m, 27, kXYZW, v[27]);
        } else {
            at(0x225);
            m.vi[1] = static_cast<std::int16_t>(m.vi[1] - 1);
            sub(m, 29, kXYZW, v[29], half);
            at(0x227);
            m.vi[4] = low16(v[19][w]);
            m.vi[5] = low16(v[24][w]);
            sub(m, 23, kXYZ, v[30], half);
            at(0x228);
            m.vi[5] = low16(v[24][w]);
            sub(m, 28, kXYZW, v[28], half);
            at(0x229);
            mula(m, kXYZW, v[6], v[29]);
            at(0x22a);
            madd(m, 21, kXYZW, v[5], one);
            at(0x22b);
            adda(m, kX, v[15], bc(v[15], y));
            at(0x22c);
            madd(m, 22, kX, v[0], bc(v[15], z));
            at(0x22d);
            wx1::div(m, v[0][w], v[22][x]);
            at(0x22e);
            // The centred draw scaled by vf15 is the shard's offset, which the placement adds with
            // weight 1.
            mul(m, 23, kXYZ, v[23], v[15]);
            at(0x230);
            mul(m, 10, kXYZ, v[23], splat(m.q));
            at(0x231);
            sub(m, 26, kW, v[26], bc(v[0], w));
            at(0x232);
            mul(m, 20, kXYZW, v[28], v[8]);
            at(0x233);
            mul(m, 22, kW, v[18], bc(v[30], w));
            at(0x234);
            mul(m, 22, kW, v[22], bc(v[1], w));
            at(0x235);
            add(m, 20, kXY, v[20], v[7]);
            mr32(m, 27, kXYZW, v[27]);
        }

        // The seed step and the draws.
        m.i = k5;
        at(p.reseed1);
        // vf27 = 5 x vf27 + 1 on the components just rotated: 1.2 becomes 7. The draws bring vf27
        // back into [1, 2), so it can't grow from pass to pass.
        mula(m, kXYZW, v[27], splat(m.i));
        at(p.reseed2);
        madd(m, 27, kXYZW, v[31], one);
        m.i = kHalfPlusOne;
        random_draws(m, shard);

        if (!shard) {
            at(0x1bc);
            // vf10 becomes vf2 x cosine + unit perpendicular x sine, a direction on a cone around
            // a unit vf2. vf23 keeps the perpendicular for the placement.
            mula(m, kXYZ, v[2], bc(v[21], x));
            at(0x1bd);
            mul(m, 10, kXYZ, v[10], splat(m.q));
            at(0x1be);
            m.i = kSmallest;
            add(m, 23, kW, v[23], bc(v[7], z));
            at(0x1bf);
            // Q now holds 1 / life span and must stay untouched until vf12 is scaled by it.
            wx1::div(m, v[0][w], v[21][z]);
            at(0x1c1);
            add(m, 23, kXYZ, v[10], bc(v[0], x));
            at(0x1c2);
            madd(m, 10, kXYZ, v[10], bc(v[22], x));
            at(0x1c3);
            mul(m, 20, kY, v[20], bc(v[4], y));
            at(0x1c5);
            mul(m, 10, kXYZ, v[10], bc(v[21], y));
            at(0x1c6);
            mul(m, 25, kXYZ, v[24], bc(v[20], y));
            at(0x1c7);
            add(m, 10, kXYZ, v[10], v[25]);
            // vf25 was scratch for the vf24 term, so quad 15 has to be loaded anew in every pass.
            lq(m, 25, 15);
        } else {
            at(0x253);
            m.i = kSmallest;
            wx1::div(m, v[0][w], v[21][z]);
            at(0x255);
            mul(m, 20, kY, v[20], bc(v[4], y));
            at(0x257);
            // Blends from vf10 to vf2 by vf21.x: 0 keeps vf10, 1 gives vf2.
            mula(m, kXYZ, v[2], bc(v[21], x));
            at(0x258);
            madda(m, kXYZ, v[10], one);
            at(0x259);
            msub(m, 10, kXYZ, v[10], bc(v[21], x));
            at(0x25a);
            mul(m, 10, kXYZ, v[10], bc(v[21], y));
            at(0x25b);
            mul(m, 25, kXYZ, v[24], bc(v[20], y));
            at(0x25c);
            add(m, 10, kXYZ, v[10], v[25]);
            lq(m, 25, 15);
        }

        // Placement, life fraction, alpha, size and colour: the same
        // operations in both programs from here, at pairs shifted together.
        const std::uint32_t s = p.place - 0x1cb;
        // s is 0 for type 0 and 0x260 - 0x1cb = 0x95 for shards, so step 0x1ee is reported as
        // 0x283.
        auto step = [&](std::uint32_t pair) { at(pair + s); };
        step(0x1cb);
        mula(m, kXYZ, v[10], bc(v[20], x));
        step(0x1cc);
        madda(m, kXYZ, v[23], shard ? one : bc(v[23], w));
        step(0x1cd);
        madd(m, 10, kXYZ, v[25], one);
        step(0x1ce);
        sub(m, 12, kX, v[4], bc(v[21], w));
        step(0x1cf);
        max(m, 12, kX, v[12], splat(m.i));
        step(0x1d0);
        mini(m, 12, kX, v[12], bc(v[21], z));
        step(0x1d1);
        add(m, 12, kZ, v[0], bc(v[12], x));
        step(0x1d3);
        mul(m, 12, kXZ, v[12], splat(m.q));
        step(0x1d4);
        sub(m, 12, kYW, v[31], bc(v[12], x));
        step(0x1d5);
        // Alpha is a = min(vf3.w, vf9.x x t), then the smaller of a and a x vf9.y x (1 - t). With
        // 0.8, 4 and 2 for the three constants, t = 0.1 gives 0.4 while fading in and t = 0.75
        // gives 0.4 while fading out.
        mul(m, 14, kXY, v[9], v[12]);
        step(0x1d6);
        mini(m, 14, kW, v[3], bc(v[14], x));
        step(0x1d7);
        mul(m, 14, kY, v[14], bc(v[14], w));
        step(0x1d8);
        mini(m, 14, kW, v[14], bc(v[14], y));
        step(0x1d9);
        mula(m, kW, v[14], bc(v[20], z));
        step(0x1da);
        madd(m, 14, kW, v[14], one);
        step(0x1db);
        m.i = k255;
        mula(m, kW, v[14], splat(m.i));
        step(0x1dc);
        msub(m, 13, kW, v[14], bc(v[4], z));
        step(0x1dd);
        mul(m, 17, kXYZW, v[11], v[12]);
        step(0x1de);
        mini(m, 17, kXYZW, v[17], one);
        step(0x1df);
        // Size blends from vf9.z to quad 15's w by vf17.z, then from vf9.w to that result by
        // vf17.w. With vf9.z = 1, quad 15 w = 3, vf17.z = 0.5 and vf17.w = 1 it is 2.
        mula(m, kZW, v[9], one);
        step(0x1e0);
        msub(m, 16, kZW, v[9], v[17]);
        step(0x1e1);
        mula(m, kZ, v[16], one);
        step(0x1e2);
        madd(m, 16, kZ, v[17], bc(v[25], w));
        step(0x1e3);
        mula(m, kW, v[16], bc(v[0], w));
        step(0x1e4);
        madd(m, 10, kW, v[17], bc(v[16], z));
        step(0x1e5);
        mula(m, kW, v[10], bc(v[20], w));
        step(0x1e6);
        madd(m, 10, kW, v[10], bc(v[0], w));
        step(0x1e7);
        mula(m, kW, v[10], bc(v[0], w));
        step(0x1e8);
        msub(m, 10, kW, v[10], bc(v[4], w));
        step(0x1e9);
        // Colour blends from vf18 to vf3 by vf17.x; the second blend moves it to vf19 as vf17.y
        // drops to 0.
        mula(m, kXYZ, v[3], bc(v[17], x));
        step(0x1ea);
        madda(m, kXYZ, v[18], one);
        step(0x1eb);
        msub(m, 13, kXYZ, v[18], bc(v[17], x));
        step(0x1ec);
        mula(m, kXYZ, v[13], bc(v[17], y));
        step(0x1ed);
        madda(m, kXYZ, v[19], one);
        step(0x1ee);
        msub(m, 13, kXYZ, v[19], bc(v[17], y));

        if (!shard) {
            at(0x1ef);
            mula(m, kXYZ, v[13], bc(v[1], w));
            at(0x1f0);
            msuba(m, kXYZ, v[13], bc(v[22], w));
            at(0x1f1);
            madd(m, 13, kXYZ, v[1], one);
            at(0x1f2);
            mul(m, 10, kXYZW, v[10], bc(v[2], w));
            at(0x1f3);
            ftoi0(m, 13, kXYZW, v[13]);
            m.i = kHalfPlusOne;
            at(0x1f7);
        } else {
            at(0x284);
            mula(m, kXYZ, v[13], bc(v[1], w));
            at(0x285);
            msub(m, 13, kXYZ, v[13], bc(v[22], w));
            at(0x286);
            mul(m, 10, kXYZW, v[10], bc(v[2], w));
            at(0x287);
            ftoi0(m, 13, kXYZW, v[13]);
            at(0x28b);
            m.i = kHalfPlusOne;
        }
        sq(m, v[10], static_cast<std::uint16_t>(m.vi[2]));
        m.vi[2] = static_cast<std::int16_t>(m.vi[2] + 1);
        sq(m, v[13], static_cast<std::uint16_t>(m.vi[3]));
        m.vi[3] = static_cast<std::int16_t>(m.vi[3] + 1);
    } while (m.vi[1] > 0);

    return drawing_program(m, shard ? kShardHeatHazeProgram : kHeatHazeProgram);
}

}  // namespace

std::uint32_t run_particle_microprogram(Wx1Machine& machine, std::uint32_t base) {
    return run_type0_family(machine, base, false);
}

std::uint32_t run_shard_microprogram(Wx1Machine& machine, std::uint32_t base) {
    return run_type0_family(machine, base, true);
}

}  // namespace tovik::particle
