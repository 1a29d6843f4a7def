/*
 * Turns a water effect slot into textured quads: one square that widens as the splash timer falls,
 * and one quad per visible ripple that widens as its life falls. Both builders drop faint quads
 * before touching the shared frame map, then compute a size, fill four corners through
 * ripple_vertex and append to the caller's list. Arithmetic goes mostly through the flush-denormal
 * helpers, so swapping in plain operators could change results for tiny values.
 */
#include "water_draw_records.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "water_effects.h"

namespace tovik {
namespace {

constexpr float kVisible = 1.0f / 128.0f;
constexpr std::array<std::uint64_t, 4> kAlphaTable{0x8000000044ull, 0x8000000068ull,
                                                   0x8000000048ull, 0x8000000042ull};
// The order must match kSigns in splash_quad and the ripple's own corners; entries 1 and 3 are the
// ones with second coordinate 0.
constexpr std::array<std::array<float, 2>, 4> kCornerUv{{{0, 1}, {0, 0}, {1, 1}, {1, 0}}};

std::int32_t colour_of(float alpha) {
    const float a = mul_flush_denormal(alpha, 128.0f);
    if (std::isnan(a)) return 0;
    // The limits are tested first because casting an out-of-range float to an integer is
    // undefined. In range the cast truncates: alpha 0.7 gives 89.6, stored as 89.
    if (a >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (a <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(a);
}

std::uint32_t& frame_of(WaterTextureFrames& frames, std::int32_t texture) {
    // A texture not seen before is inserted with frame 0, and the map reference stays valid when
    // other textures are added later.
    return frames[static_cast<std::uint32_t>(texture)];
}

}  // namespace

WaterDrawVertex ripple_vertex(const std::array<float, 4>& position, float alpha, std::size_t i) {
    WaterDrawVertex v;
    v.position = position;
    v.colour = {128, 128, 128, colour_of(alpha)};
    v.texture = {kCornerUv[i][0] + 2048.0f, kCornerUv[i][1] + 2048.0f, 1.0f};
    return v;
}

void WaterEffect::splash_quad(const WaterEffectRecord& slot, WaterTextureFrames& frames,
                              std::vector<WaterDrawRecord>& list) {
    const float t = slot.splash_timer;
    if (t == 0.0f) return;
    const float a = mul_flush_denormal(0.14f, t);
    if (a <= kVisible) return;  // a NaN alpha still draws
    // The half-width is the start radius at timer 5 and grows from there: with growth 2 and start
    // radius 1, a timer of 2.5 gives 0.5 x 2 + 1 = 2.
    const float h = add_flush_denormal(
        mul_flush_denormal(div_flush_denormal(sub_flush_denormal(5.0f, t), 5.0f),
                           slot.splash_growth),
        slot.splash_start_radius);
    static constexpr std::array<std::array<float, 2>, 4> kSigns{{{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
    WaterDrawRecord r;
    r.texture = static_cast<std::uint32_t>(slot.splash_id);
    r.frame = static_cast<std::int32_t>(frame_of(frames, slot.splash_id));
    r.alpha_blend = kAlphaTable[0];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::array<float, 4>& c = slot.splash_centre;
        r.corners[i] = ripple_vertex(
            {add_flush_denormal(c[0], kSigns[i][0] * h), add_flush_denormal(c[1], kSigns[i][1] * h),
             c[2], add_flush_denormal(c[3], 1.0f)},
            a, i);
    }
    list.push_back(r);
}

void WaterEffect::ripple_quads(const WaterEffectRecord& slot, WaterTextureFrames& frames,
                               std::vector<WaterDrawRecord>& list) {
    for (const WaterRipple& ripple : slot.ripples) {
        const float life = ripple.life;
        float w = mul_flush_denormal(life, 0.16666666f);
        if (ripple.variant == 3) w = mul_flush_denormal(w, 0.7f);
        // Skipping here comes before the variant check, so a faint ripple with a bad variant
        // raises nothing. A NaN weight fails the comparison and is drawn.
        if (w <= kVisible) continue;
        std::uint32_t& stored = frame_of(frames, slot.ripple_id);
        const auto frame = static_cast<std::uint32_t>(ripple.frame);
        // The stored frame is shared by all ripples of the texture. With 4 frames and 2 stored, a
        // ripple asking for frame 5 is drawn with 2, and one asking for 3 changes it for those
        // after it.
        if (frame != stored && frame < slot.ripple_frames) stored = frame;
        const auto variant = static_cast<std::uint32_t>(ripple.variant);
        // The unsigned cast makes a negative variant fail here too. Quads appended for earlier
        // ripples stay in the list when this throws.
        if (variant > 3) {
            throw std::runtime_error("002b3264: ripple variant " + std::to_string(variant) +
                                     " indexes past the 004bc1b0 alpha table");
        }
        // A life of 1.2 gives the start radius and 0.6 adds half the growth, while the weight
        // falls from 0.2 to 0.1.
        const float s = add_flush_denormal(
            mul_flush_denormal(sub_flush_denormal(1.0f, div_flush_denormal(life, 1.2f)),
                               slot.ripple_growth),
            slot.ripple_start_radius);
        WaterDrawRecord r;
        r.texture = static_cast<std::uint32_t>(slot.ripple_id);
        r.frame = static_cast<std::int32_t>(stored);
        r.alpha_blend = kAlphaTable[variant];
        const float faded = mul_flush_denormal(w, ripple.sinking);
        for (std::size_t i = 0; i < 4; ++i) {
            std::array<float, 4> p{};
            for (std::size_t k = 0; k < 4; ++k)
                p[k] = add_flush_denormal(ripple.point[k],
                                          mul_flush_denormal(s, ripple.corners[i][k]));
            // Corners 1 and 3 keep the full weight and 0 and 2 take the one scaled by sinking, so
            // the quad fades along its second texture coordinate.
            r.corners[i] = ripple_vertex(p, i == 1 || i == 3 ? w : faded, i);
        }
        list.push_back(r);
    }
}

}  // namespace tovik
