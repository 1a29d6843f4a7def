/*
 * Computes the box for gathering collision geometry and runs the water step of an actor. The box
 * is built relative to the root, stretched by the sweep and moved to the base last. The water step
 * classifies the surface once, and that one result drives both the report to the AI and the water
 * effect.
 */
#include "water_support.h"

#include <algorithm>
#include <stdexcept>

#include "checked_arithmetic.h"

namespace tovik {
namespace {

constexpr CheckedArithmetic G{"Actor gather bounds: unsupported nonfinite/subnormal arithmetic"};

}  // namespace

std::array<float, 6> gather_bounds(const GatherBoundsInput& input, const GatherReach& reach) {
    const bool mode_9 = input.movement_mode == 9;
    // The first set flag wins, so slot 4 hides slot 3 and the raised reach. Movement mode 9 later
    // replaces whichever top was chosen with 14.
    const float r = input.slot_4_flag    ? reach.slot_4
                    : input.slot_3_flag  ? reach.slot_3
                    : input.raised_reach ? G.add(reach.raised, 8.0f)
                                         : 8.0f;
    const bool any = std::any_of(input.slot_flags.begin(), input.slot_flags.end(),
                                 [](std::uint8_t f) { return f != 0; });
    const float h = any ? 3.0f : 2.0f;
    const float b = input.slot_1_flag || mode_9 ? -8.0f : -3.5f;
    const float t = mode_9 ? 14.0f : r;
    // A margin of 1 goes on every side: with no flags and another mode than 9 the box runs from
    // (-3,-3,-4.5) to (3,3,9).
    const std::array<float, 3> low{G.sub(G(-h), 1.0f), G.sub(G(-h), 1.0f), G.sub(b, 1.0f)};
    const std::array<float, 3> high{G.add(h, 1.0f), G.add(h, 1.0f), G.add(t, 1.0f)};
    const Float4 s{G.sub(input.sweep_end[0], input.sweep_start[0]),
                   G.sub(input.sweep_end[1], input.sweep_start[1]),
                   G.sub(input.sweep_end[2], input.sweep_start[2]),
                   G.sub(input.sweep_end[3], input.sweep_start[3])};
    std::array<float, 6> out{};
    for (std::size_t a = 0; a < 3; ++a) {
        const float low_swept = G.add(low[a], s[a]), high_swept = G.add(high[a], s[a]);
        // Taking both swept ends covers movement in either direction. For x from -3 to 3, a sweep
        // of 4 gives -3 to 7, and a sweep of -10 gives -13 to 3.
        out[a] = G.add(std::min({low[a], low_swept, high_swept}), input.base[a]);
        out[3 + a] = G.add(std::max({high[a], low_swept, high_swept}), input.base[a]);
    }
    return out;
}

WaterSupportResult update_water_support(float previous_surface, float height, float none,
                                        float normal_z, std::uint32_t actor,
                                        const WaterSupportHost& host, WaterEffectSet& effects,
                                        const WaterEffectActorHost& actors, WaterEffectSink& sink) {
    // All four callbacks are required up front, even those this call may not reach, so a failure
    // comes before any effect changes.
    if (!host.water_enabled || !host.ai_in_water_a || !host.ai_in_water_b || !host.set_in_water)
        throw std::runtime_error("Water support: complete actor host required");
    WaterSupportResult out;
    out.surface = classify_water_surface(previous_surface, height, none, normal_z);
    if (host.water_enabled()) {
        std::optional<bool> answer = host.ai_in_water_a();
        // The second query runs when the first has no answer or says no; one yes is enough.
        if (!(answer && *answer)) answer = host.ai_in_water_b();
        if (answer && *answer) {
            // Leaving the water is reported too, as false, so reported = 1 means the call was
            // made, not that the actor is in water.
            host.set_in_water(out.surface.has_surface != 0);
            out.reported = 1;
        }
    }
    if (out.surface.has_surface) {
        // consider runs before set_surface, and a changed surface raises the result from 1 to 2.
        // Without a surface, the effect is stopped only when the surface was just lost.
        effects.consider(out.surface.surface, actor, actors, sink);
        out.effect = 1;
        if (out.surface.surface_changed) {
            effects.set_surface(out.surface.surface, actor, actors);
            out.effect = 2;
        }
    } else if (out.surface.surface_lost) {
        effects.stop(actor, actors, sink);
        out.effect = 3;
    }
    return out;
}

}  // namespace tovik
