/*
 * Turns one bullet strike into an ImpactDecal: the sound, effect and decal of the struck material,
 * and the matrix the decal lies in. make_impact_decal picks one property entry by item kind, then
 * lets sound, effect and decal fall back to entry 0 independently, so one strike can mix two
 * entries. The matrix comes from impact_decal_frame, whose checked arithmetic throws on infinity
 * or NaN. No state is kept between calls.
 */
#include "impact_decal.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "guarded_float.h"

namespace tovik {

namespace {

constexpr float kLift = 0.08f;
constexpr float kSteepNormal = 0.707f;
constexpr std::uint8_t kBlendTable[3] = {8, 16, 4};
// Only -1 and -2 are special: state_of takes another negative number, such as -3, as a given
// value.
constexpr std::int32_t kDefault = -1;
constexpr std::int32_t kNone = -2;

float frame_value(float v) {
    if (!std::isfinite(v))
        throw std::runtime_error("Bullet impact: a decal frame value outside the finite domain");
    return flush_denormal(v);
}
using Frame = GuardedFloat<frame_value>;
constexpr auto impact_decal_add = Frame::add;
constexpr auto impact_decal_sub = Frame::sub;
constexpr auto impact_decal_mul = Frame::mul;

CombatPoint impact_decal_cross(const CombatPoint& u, const CombatPoint& v) {
    return {impact_decal_sub(impact_decal_mul(u[1], v[2]), impact_decal_mul(u[2], v[1])),
            impact_decal_sub(impact_decal_mul(u[2], v[0]), impact_decal_mul(u[0], v[2])),
            impact_decal_sub(impact_decal_mul(u[0], v[1]), impact_decal_mul(u[1], v[0])), 0.0f};
}

// All four components over the length of x, y and z.
CombatPoint impact_decal_normalised(const CombatPoint& v) {
    // A zero vector has no direction: its length is 0, the inverse infinite, and frame_value
    // throws. Very short vectors end the same way, since a component of 1e-20 squares to a
    // subnormal 1e-40 that is flushed to 0.
    const float length = frame_value(std::sqrt(impact_decal_add(
        impact_decal_add(impact_decal_mul(v[0], v[0]), impact_decal_mul(v[1], v[1])),
        impact_decal_mul(v[2], v[2]))));
    const float inverse = frame_value(1.0f / length);
    return {impact_decal_mul(v[0], inverse), impact_decal_mul(v[1], inverse),
            impact_decal_mul(v[2], inverse), impact_decal_mul(v[3], inverse)};
}

// The state of one of the entry's values: 1 default, 0 none, 2 given.
std::uint8_t state_of(std::int32_t value) {
    if (value == kDefault) return 1;
    if (value == kNone) return 0;
    return 2;
}

}  // namespace

CombatMatrix impact_decal_frame(const CombatPoint& normal, const CombatPoint& direction,
                                const CombatPoint& point) {
    CombatPoint n = normal;
    // Only the sign counts, so the direction needs no unit length. A normal of (0,0,1) struck
    // along (0,0,1) becomes (0,0,-1); a dot of 0 leaves it alone.
    const float dot = impact_decal_add(impact_decal_add(impact_decal_mul(n[0], direction[0]),
                                                        impact_decal_mul(n[1], direction[1])),
                                       impact_decal_mul(n[2], direction[2]));
    if (dot > 0.0f)
        for (float& c : n) c = -c;
    // The helper axis must not be parallel to the normal, or the cross product is zero and
    // normalising it throws. A floor's (0,0,1) therefore takes the x axis.
    const CombatPoint up =
        std::fabs(n[2]) < kSteepNormal ? CombatPoint{0, 0, 1, 0} : CombatPoint{1, 0, 0, 0};
    CombatMatrix frame{};
    // A wall with n = (1,0,0) gives rows (0,-1,0), (1,0,0) and (0,0,1). The third needs no
    // normalising, being the product of two perpendicular unit vectors.
    frame[0] = impact_decal_normalised(impact_decal_cross(n, up));
    frame[1] = impact_decal_normalised(n);
    frame[2] = impact_decal_cross(frame[0], frame[1]);
    for (int i = 0; i < 4; ++i)
        frame[3][i] = impact_decal_add(point[i], impact_decal_mul(kLift, n[i]));
    return frame;
}

CombatPoint subtract_flushed(const CombatPoint& a, const CombatPoint& b) {
    CombatPoint d{};
    for (int i = 0; i < 4; ++i) {
        d[i] = sub_flush_denormal(a[i], b[i]);
        if (!std::isfinite(d[i]))
            throw std::runtime_error(
                "Bullet impact: a direction difference outside the finite domain");
    }
    return d;
}

ImpactDecal make_impact_decal(const MaterialRow& row, std::uint8_t item_kind,
                              const CombatPoint& normal, const CombatPoint& direction,
                              const CombatPoint& point) {
    const std::size_t k = item_kind == 4 || item_kind == 6 ? 3 : item_kind == 2 ? 2 : 0;
    const MaterialProperty& entry = row.properties[k];
    ImpactDecal decal;

    // The whole entry is swapped, so value and name stay a pair. A -2 does not fall back: it means
    // no sound.
    const MaterialProperty& sound_entry =
        entry.sound_value == kDefault && k != 0 ? row.properties[0] : entry;
    decal.sound_state = state_of(sound_entry.sound_value);
    if (decal.sound_state == 2) {
        decal.sound_kind = sound_entry.sound_value;
        decal.sound_name = sound_entry.sound_name;
    }

    decal.frame = impact_decal_frame(normal, direction, point);

    const std::int32_t effect =
        entry.effect == kDefault && k != 0 ? row.properties[0].effect : entry.effect;
    decal.effect_state = state_of(effect);
    if (decal.effect_state == 2) decal.effect = effect;

    // Texture, size and blend come from the same entry; `property` records that entry, which the
    // sound and effect need not share. Item kind 2 with a texture of -1 stores 0.
    const std::size_t j = entry.decal_texture == kDefault ? 0 : k;
    const MaterialProperty& decal_entry = row.properties[j];
    decal.decal_state = state_of(decal_entry.decal_texture);
    if (decal.decal_state == 1) {
        decal.size = kDefaultDecalSize;
        decal.blend = kDefaultDecalBlend;
    } else if (decal.decal_state == 2) {
        if (decal_entry.decal_blend_mode >= 3)
            throw std::runtime_error(
                "Bullet impact: a decal blend outside 0048b350 reads the stack");
        decal.texture = decal_entry.decal_texture;
        decal.size = decal_entry.decal_scale;
        decal.blend = kBlendTable[decal_entry.decal_blend_mode];
    }
    decal.property = static_cast<std::uint8_t>(j);
    return decal;
}

}  // namespace tovik
