// Step events, foot placement, footstep surfaces and effect frames.

#include "footsteps.h"

#include <cmath>

#include "console_float.h"
#include "host_slot.h"
#include "npc_vector_math.h"

namespace tovik {

// Shifts the sample by 0.325, wraps it into one cycle and compares it with the previous phase x.
// From x = 0.4, a sample of 0.2 gives 0.525, which crosses 0.5: kind 2. From x = 0.95, a sample of
// 0.7 gives 1.025, wrapped to 0.025: kind 1.
StepEvent footstep_phase_step(float x, const GaitSample& s, bool enabled, bool allowed) {
    // The empty event also carries phase 0, not the previous phase.
    if (!s.value || !enabled || !allowed) return {};
    float p = *s.value + 0.325f;
    if (p >= 1.0f)
        p -= 1.0f;
    else if (p < 0.0f)
        p += 1.0f;
    StepEvent event;
    if (x < 0.5f && 0.5f <= p)
        event.kind = 2;
    else if (p < x)
        event.kind = 1;  // the cycle wrapped
    event.loud = event.kind != 0 && s.metric > 0.5f;
    event.phase = p;
    return event;
}

// Works on the raw sample value, without the shift used for walking, and reports at most one step
// per call: moving from 0.25 to 0.5 passes both 0.3 and 0.46 but gives one event.
StepEvent shimmy_phase_step(float x, const GaitSample& s) {
    if (!s.value) return {};
    const float value = *s.value;
    StepEvent event;
    for (const float mark : {0.11f, 0.3f, 0.46f, 0.66f, 0.8f})
        if (x < mark && mark <= value) {
            event.kind = 1;
            break;
        }
    // No mark can match when the value has dropped, so the wrap to a new cycle is tested
    // separately.
    if (event.kind == 0 && value < x) event.kind = 1;
    event.loud = event.kind != 0 && s.metric > 0.25f;
    event.phase = value;
    return event;
}

FootPlaneContact foot_plane_contact(bool on_support, std::uint32_t foot, const FootstepVector& P,
                                    float limit, const FootQuery& query) {
    FootPlaneContact contact;
    if (!on_support || foot == 0) return contact;
    const FootPosition f = host_slot(query, "FootPlaneContact", "foot_query")(foot == 1 ? 7 : 11);
    float z = 0.0f;
    // Solves ax + by + cz + d = 0 for z at the foot's x and y. Plane (0, 0, 1, -2) gives z = 2. A
    // vertical plane has no single height, so z stays 0 rather than dividing by zero.
    if (P[2] != 0.0f) z = -(f.x * P[0] + f.y * P[1] + 0.0f * P[2] + 1.0f * P[3]) / P[2];
    contact.point = {f.x, f.y, z, 1.0f};
    // The comparison is strict and one-sided: a foot below the plane gives a negative gap and
    // counts as near for any limit of zero or more.
    contact.near = limit > f.height - z;
    return contact;
}

FootstepSurface select_footstep_surface(const MaterialRow& row, std::uint32_t flags,
                                        std::uint32_t posture, bool loud) {
    // Either of two flag bits or posture 21 makes the step loud, whatever the caller passed.
    loud = loud || (flags & 0x6u) != 0 || posture == 21;
    const bool quiet_gear = (flags & 0x10u) != 0;
    const MaterialProperty& property = row.properties[quiet_gear ? 4 : 1];
    const bool named = loud || quiet_gear;
    FootstepSurface surface;
    if (property.sound_value == -1) {
        surface.kind = 1;
        surface.sound_id = loud ? 0 : 1;
        surface.sound_name = loud ? "F_CONCRETE_M" : "F_SNEAK";
    } else if (property.sound_value == -2) {
        // A "none" sound silences even a loud step, but the effect below is still filled in.
        surface.kind = 0;
    } else {
        surface.kind = 2;
        // A step that is neither loud nor flagged with 0x10 replaces the row's own sound with the
        // sneak sound, yet stays kind 2.
        surface.sound_id = named ? property.sound_value : 1;
        surface.sound_name = named ? property.sound_name : "F_SNEAK";
    }
    surface.effect = property.effect;
    surface.effect_pending = property.effect == -1 && !property.effect_name.empty();
    return surface;
}

FootstepVector cross_product(const FootstepVector& a, const FootstepVector& b) {
    auto term = [](float p, float q, float r, float s) {
        return sub_flush_denormal(mul_flush_denormal(p, q), mul_flush_denormal(r, s));
    };
    return {term(a[1], b[2], a[2], b[1]), term(a[2], b[0], a[0], b[2]),
            term(a[0], b[1], a[1], b[0]), 0.0f};
}

// Subnormal components count as zero, and the fourth component is ignored.
bool is_zero_vector3(const FootstepVector& v) {
    return flush_denormal(v[0]) == 0.0f && flush_denormal(v[1]) == 0.0f &&
           flush_denormal(v[2]) == 0.0f;
}

EffectFrame effect_frame_from_normal(const FootstepVector& n, const FootstepVector& p) {
    constexpr FootstepVector kUp{0, 0, 1, 0};
    const FootstepVector c = cross_product(n, kUp);
    FootstepVector side{1, 0, 0, 0}, normal{0, 1, 0, 0}, third{0, 0, 1, 0};
    if (!is_zero_vector3(c)) {
        normal = normalize3_checked(n);
        side = normalize3_checked(c);
        // Side and normal are perpendicular unit vectors here, so their cross product needs no
        // normalizing.
        third = cross_product(side, normal);
    } else if (!is_zero_vector3(n)) {
        // The normal is parallel to the up axis, so another reference is needed. For (0, 0, 1) the
        // x axis is used, giving side (0, 1, 0) and third (1, 0, 0). A zero normal reaches neither
        // branch and keeps the default axes.
        const FootstepVector reference =
            std::fabs(n[2]) < 0.707f ? kUp : FootstepVector{1, 0, 0, 0};
        normal = normalize3_checked(n);
        side = normalize3_checked(cross_product(n, reference));
        third = cross_product(side, normal);
    }
    EffectFrame frame{};
    for (int i = 0; i < 4; ++i) {
        frame[i] = side[i];
        frame[4 + i] = normal[i];
        frame[8 + i] = third[i];
        frame[12 + i] = p[i];
    }
    return frame;
}

// Chooses d so that the plane equation is zero at p: normal (0, 0, 1) through (5, 3, 2) gives d =
// -2. The normal is used at the length it has.
FootstepVector plane_from_normal_and_point(const FootstepVector& n, const FootstepVector& p) {
    return {n[0], n[1], n[2], -((n[0] * p[0] + n[1] * p[1]) + n[2] * p[2])};
}

}  // namespace tovik
