/*
 * Turns the frame's light table into the lighting of one reference point, keeping the result in a
 * ModelLightGather that its callers share. A caller sets the point with set_gather_reference, then
 * calls gather_lights_cached, which picks and ranks the lights and derives a colour sum and four
 * direction and colour slots from them only when its cached state is out of date.
 * update_actor_light_levels does this for a list of actors and hands each sum to the darkness
 * callback, while light_colour_at does it for a single point. Input the code cannot handle raises
 * std::runtime_error.
 */
#include "model_light_gather.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "ranked_indices.h"

namespace tovik {

namespace {

[[noreturn]] void model_light_gather_fail(const std::string& text) {
    throw std::runtime_error("model light gather: " + text);
}

// Wraps single operations rather than whole expressions, so a partial result is checked and
// flushed before the next step uses it.
float gc(float v) {
    if (!std::isfinite(v)) model_light_gather_fail("value not finite");
    return flush_denormal(v);
}

float gdiv(float a, float b, const char* what) {
    if (b == 0.0f) model_light_gather_fail(std::string("division by zero (") + what + ")");
    return gc(a / b);
}

void check_vector(const ConsoleVector& v, const char* what) {
    for (float c : v)
        if (!std::isfinite(c)) model_light_gather_fail(std::string(what) + " not finite");
}

// sqrt(|z*z + (y*y + x*x)|) of a difference already checked.
float length_of(float x, float y, float z) {
    // Float addition is not associative, so the grouping (y with x first, then z) is part of the
    // result. The other squared lengths and dot products here use the same grouping.
    const float s = gc(gc(z * z) + gc(gc(y * y) + gc(x * x)));
    return gc(std::sqrt(std::fabs(s)));
}

// Scales x, y and z to unit length and passes the fourth component through. Very short vectors
// count as zero length too: a lone component of 1e-20 squares to a denormal, which is flushed to 0
// and refused.
ConsoleVector normalise(const ConsoleVector& v, const char* what) {
    const float s = gc(gc(v[2] * v[2]) + gc(gc(v[1] * v[1]) + gc(v[0] * v[0])));
    if (s == 0.0f) model_light_gather_fail(std::string("zero-length vector (") + what + ")");
    const float k = gc(1.0f / std::sqrt(std::fabs(s)));
    return {gc(v[0] * k), gc(v[1] * k), gc(v[2] * k), v[3]};
}

const ConsoleVector& direction_of(const LevelLight& l, std::uint8_t pool) {
    if (pool != kDirectionalPool && pool != kSpotPool)
        model_light_gather_fail("light +0x40 read past the pool stride");
    return l.direction;
}

void require_cone(std::uint8_t pool) {
    if (pool != kSpotPool) model_light_gather_fail("light +0x50/+0x54 read past the pool stride");
}

// Returns the factor from 0 to 1 by which a light's colour is scaled at the reference. When out is
// given, it receives a directional light's stored direction, or the unit vector from the reference
// towards a point or spot light.
float light_intensity(const ModelLightGather& g, const GatheredLight& gl, const LevelLight& l,
                      ConsoleVector* out) {
    if (l.type == kDirectionalLightType) {
        if (out) *out = direction_of(l, gl.pool);
        return 1.0f;
    }
    if (l.type != kPointLightTypeBit && l.type != kSpotLightType) return 1.0f;
    const float dx = gc(l.position[0] - g.reference[0]);
    const float dy = gc(l.position[1] - g.reference[1]);
    const float dz = gc(l.position[2] - g.reference[2]);
    (void)gc(l.position[3] - g.reference[3]);
    const float f = length_of(dx, dy, dz);
    ConsoleVector u{};
    const bool spot = l.type == kSpotLightType;
    // Only a spot light or a caller wanting the direction needs the unit vector. A point light
    // exactly at the reference therefore works in a sum-only gather but throws when slots are
    // filled.
    if (spot || out) {
        u = {gdiv(dx, f, "light at the reference"), gdiv(dy, f, "light at the reference"),
             gdiv(dz, f, "light at the reference"), 0.0f};
        if (out) *out = u;
    }
    // Full strength up to attenuation_start, then a linear fall to 0 at range. With start 10,
    // range 30 and distance 15, m is 5, o is 20 and r is 0.75. Requiring o > m gives 0 at or
    // beyond the range and also keeps a zero span out of the division.
    const float m = std::max(gc(f - l.attenuation_start), 0.0f);
    const float o = gc(l.range - l.attenuation_start);
    float r = o > m ? gc(1.0f - gdiv(m, o, "attenuation span")) : 0.0f;
    if (spot) {
        require_cone(gl.pool);
        if (l.cosine_inner != 1.0f) {
            const ConsoleVector& dir = direction_of(l, gl.pool);
            const float c = gc(gc(u[2] * dir[2]) + gc(gc(u[1] * dir[1]) + gc(u[0] * dir[0])));
            if (c <= l.cosine_outer) return 0.0f;
            // Between the two cosines the light fades linearly in cosine, on top of the distance
            // falloff. With outer 0.5, inner 0.9 and c 0.7, inner becomes 0.1, spread 0.4, and the
            // factor is 1 - 0.2 / 0.4 = 0.5.
            if (c < l.cosine_inner) {
                const float inner = gc(1.0f - l.cosine_inner);
                const float spread = gc(gc(1.0f - l.cosine_outer) - inner);
                r = gc(gc(1.0f - gdiv(gc(gc(1.0f - c) - inner), spread, "cone span")) * r);
            }
        }
    }
    return std::clamp(r, 0.0f, 1.0f);
}

// Rebuilds the list of lights that match the mask and reach the reference, then puts it in ranked
// order. Rows and entries are read by the same index, so they must have equal length, which
// gather_lights_cached checks first.
void gather_model_lights(ModelLightGather& g, const LevelLights& lights, const LightTable& table,
                         std::uint32_t mask) {
    g.gathered.clear();
    if (table.entries.size() > 256)
        model_light_gather_fail("light table larger than the scratchpad copy (256 entries)");
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const LightTableEntry& e = table.entries[i];
        if (!(e.type & mask)) continue;
        const VisibleLight& row = table.rows[i];
        // Without a reference there is no distance to test, so only directional lights can be
        // accepted.
        if (!g.has_reference) {
            if (e.type != kDirectionalLightType)
                model_light_gather_fail(
                    "bounds test 00373590 for a non-directional table entry (WX status flag) is "
                    "not hosted");
            g.gathered.push_back({row.pool, row.slot, 0.0f});
            continue;
        }
        if (e.type & (kPointLightTypeBit | kSpotLightType)) {
            const float dx = gc(g.reference[0] - e.position[0]);
            const float dy = gc(g.reference[1] - e.position[1]);
            const float dz = gc(g.reference[2] - e.position[2]);
            (void)gc(g.reference[3] - e.position[3]);
            const float s = gc(gc(dz * dz) + gc(gc(dy * dy) + gc(dx * dx)));
            // Compares squares to avoid a root. The test is strict, so a light exactly at its
            // range is left out: range 30 and distance 30 give 900 < 900.
            if (!(s < gc(e.range * e.range))) continue;
            // The score grows with squared distance and shrinks with intensity: distance 10 and
            // inverse intensity 0.5 give 50. Directional lights get 0.
            const float score = gc(e.inverse_intensity * s);
            if (e.type & kSpotLightType) {
                const LevelLight& l = light_pool(lights, row.pool).at(row.slot);
                require_cone(row.pool);
                if (l.cosine_inner != 1.0f) {
                    const ConsoleVector v = normalise(
                        {gc(e.position[0] - g.reference[0]), gc(e.position[1] - g.reference[1]),
                         gc(e.position[2] - g.reference[2]), gc(e.position[3] - g.reference[3])},
                        "spot light at the reference");
                    const ConsoleVector& dir = direction_of(l, row.pool);
                    const float c =
                        gc(gc(v[2] * dir[2]) + gc(gc(v[1] * dir[1]) + gc(v[0] * dir[0])));
                    // Keeps the light when c is at least cosine_outer, written through the
                    // differences from 1. An inner cosine of exactly 1 skips this cone test, as it
                    // does in light_intensity.
                    if (!(gc(1.0f - l.cosine_outer) >= gc(1.0f - c))) continue;
                }
            }
            g.gathered.push_back({row.pool, row.slot, score});
        } else if (e.type == kDirectionalLightType) {
            g.gathered.push_back({row.pool, row.slot, 0.0f});
        }
    }
    // Scratch lists kept per thread so that repeated gathers reuse their storage. The swap below
    // hands the old gathered buffer to sorted for the next call.
    thread_local std::vector<float> scores;
    thread_local std::vector<std::uint64_t> order;
    thread_local std::vector<GatheredLight> sorted;
    scores.clear();
    for (const GatheredLight& l : g.gathered) scores.push_back(l.score);
    ranked_indices(scores, order);
    sorted.clear();
    for (const std::uint64_t i : order) sorted.push_back(g.gathered[i]);
    g.gathered.swap(sorted);
    // Reached only when the gather succeeded. An exception earlier in this function leaves
    // needs_gather set, so the next call starts over.
    g.needs_gather = false;
    g.mask = mask;
}

// Derives the outputs chosen by flags from the ranked list. Since the list is walked in order and
// both the slots and the sum stop at four lights, the ranking decides which lights count.
void compute_results(ModelLightGather& g, const LevelLights& lights, std::uint32_t mask,
                     std::uint32_t flags) {
    const bool slots = flags & kGatherLightSlots, sum = flags & kGatherLightSum;
    if (slots) g.direction_count = 0;
    if (sum) g.light_sum = {};
    int k = 0;
    for (const GatheredLight& gl : g.gathered) {
        const LevelLight& l = light_pool(lights, gl.pool).at(gl.slot);
        if (!(l.type & mask)) continue;
        const ConsoleVector* written = nullptr;
        if (slots && g.direction_count < 4) {
            const int n = g.direction_count;
            const float f = light_intensity(g, gl, l, &g.directions[n]);
            g.colours[n] = {gc(l.colour[0] * f), gc(l.colour[1] * f), gc(l.colour[2] * f), 0.0f};
            written = &g.colours[n];
            ++g.direction_count;
        }
        if (!sum || !g.sum_mode || k == 4) continue;
        ConsoleVector add;
        // A light that has just filled a slot reuses that colour, so its intensity is computed
        // once. The other branch serves sum-only calls.
        if (written) {
            add = *written;
        } else {
            const float f = light_intensity(g, gl, l, nullptr);
            add = {gc(l.colour[0] * f), gc(l.colour[1] * f), gc(l.colour[2] * f), 0.0f};
        }
        for (int c = 0; c < 3; ++c) g.light_sum[c] = gc(g.light_sum[c] + add[c]);
        ++k;
    }
    if (slots)
        for (int n = g.direction_count; n < 4; ++n) {
            // Clears unused slots so that lights from an earlier gather cannot reach the matrices.
            g.directions[n] = {};
            g.colours[n] = {};
        }
    if (!sum) return;
    if (g.sum_mode) {
        // The sum is scaled by a fixed sixth, whatever the number of lights. Two white lights at
        // full strength give 2 / 6 * 128, about 42.7 per channel.
        for (float& c : g.light_sum) c = gc(c * 0.16666667f);
    } else {
        // With sum_mode off, gathered lights add nothing to the sum; the enabled ambient lights
        // are added instead, without the sixth.
        for (const LevelLight& a : lights.ambient_pool)
            if (a.enabled)
                for (int c = 0; c < 3; ++c) g.light_sum[c] = gc(g.light_sum[c] + a.colour[c]);
    }
    for (float& c : g.light_sum) c = gc(c * 128.0f);
    g.light_sum[3] = 128.0f;
}

void gather(ModelLightGather& g, const LevelLights& lights, const LightTable& table,
            std::uint32_t mask, std::uint32_t flags) {
    gather_model_lights(g, lights, table, mask);
    compute_results(g, lights, mask, flags);
}

// Compares bit patterns, so 0 and -0 count as different, unlike with ==.
bool same_bits(const ConsoleVector& a, const ConsoleVector& b) {
    for (int i = 0; i < 4; ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    return true;
}

}  // namespace

ModelLightGather make_model_light_gather(std::size_t actor_count, std::uint32_t lit_threshold,
                                         std::uint32_t dark_threshold) {
    ModelLightGather g;
    g.lit_threshold = lit_threshold;
    g.dark_threshold = dark_threshold;
    g.levels.assign(actor_count, 0);
    return g;
}

// Call this whenever an actor is appended, because update_actor_light_levels refuses a list whose
// length differs from levels.
void add_light_gather_slot(ModelLightGather& gather) {
    gather.levels.push_back(0);
}

// Resets the stored level to 0; an index out of range throws std::out_of_range.
void clear_light_level_entry(ModelLightGather& gather, std::size_t actor) {
    gather.levels.at(actor) = 0;
}

std::uint32_t actor_light_level(const ModelLightGather& gather, std::size_t actor) {
    if (actor >= gather.levels.size()) model_light_gather_fail("actor outside the stealth host");
    return gather.levels[actor];
}

// Marks the cache out of date only if some component differs. All four are checked before anything
// is stored, so a refused point leaves the old reference in place.
void set_gather_reference(ModelLightGather& g, const ConsoleVector& p) {
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(p[i]) || !std::isfinite(g.reference[i]))
            model_light_gather_fail("reference not finite");
        const float d = g.reference[i] - p[i];
        if (std::fpclassify(d) == FP_SUBNORMAL)
            model_light_gather_fail("denormal reference difference (WX zero flag not established)");
        // Arises when the stored component is -0 and the new one is +0; equal values subtract to
        // +0.
        if (d == 0.0f && std::signbit(d))
            model_light_gather_fail("-0 reference difference (WX sign flag not established)");
        if (d != 0.0f) changed = true;
    }
    if (!changed) return;
    g.reference = p;
    g.has_reference = true;
    g.reference_changed = true;
}

// Brings the outputs named by flags up to date. A new gather needs a moved reference, a different
// mask or needs_gather; changed lights or different flags alone do not cause one. The two callers
// here use masks 23 and 22, so switching between them gathers again.
void gather_lights_cached(ModelLightGather& g, const LevelLights& lights, const LightTable& table,
                          std::uint32_t mask, std::uint32_t flags,
                          const std::optional<ConsoleMatrix>& model_transform) {
    if (flags & kGatherLightList)
        model_light_gather_fail("flags bit 4 (00371cf0, the +0x2130 light list) is not hosted");
    if (table.rows.size() != table.entries.size())
        model_light_gather_fail("light table rows and entries differ");
    check_vector(g.reference, "reference");
    // The request is used up by this call even if a full gather makes the comparison unnecessary.
    const bool verify = g.verify_next;
    g.verify_next = false;
    if (g.reference_changed) {
        g.reference_changed = false;
        g.needs_gather = true;
    }
    if (g.needs_gather || mask != g.mask) {
        g.needs_gather = true;
        gather(g, lights, table, mask, flags);
    } else if (verify) {
        // Recomputes into a copy, so the cached state stays untouched, and compares only the
        // outputs the flags ask for.
        ModelLightGather copy = g;
        gather(copy, lights, table, mask, flags);
        bool same = true;
        if (flags & kGatherLightSum) same = same_bits(copy.light_sum, g.light_sum);
        if (flags & kGatherLightSlots) {
            same = same && copy.direction_count == g.direction_count;
            for (int i = 0; i < 4; ++i)
                same = same && same_bits(copy.directions[i], g.directions[i]) &&
                       same_bits(copy.colours[i], g.colours[i]);
        }
        if (!same)
            model_light_gather_fail(
                "00373320's cached path: the cached gather (same reference and mask, no light "
                "change "
                "seen) differs from a recompute, and unhosted code (the renderer's model lighting, "
                "light setters) may have used the manager since the last native call");
    }
    if (!(flags & kGatherLightSlots)) return;
    // Runs on the cached path too, so a different model_transform takes effect without a new
    // gather.
    g.world_directions = g.directions;
    std::array<ConsoleVector, 4> model = g.directions;
    if (model_transform) {
        for (int r = 0; r < 4; ++r)
            check_vector({(*model_transform)[4 * r], (*model_transform)[4 * r + 1],
                          (*model_transform)[4 * r + 2], (*model_transform)[4 * r + 3]},
                         "model transform");
        const ConsoleMatrix inverse = invert_rigid_matrix(*model_transform);
        for (ConsoleVector& d : model) {
            d = transform_vector_flushed(inverse, d);
            check_vector(d, "model-space direction");
        }
    }
    // Stores the directions transposed: each group of four holds one component of all four
    // directions. Element 6, for example, is the y of direction 2.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.direction_matrix[4 * r + c] = model[c][r];
    for (int n = 0; n < 4; ++n)
        g.colour_matrix[n] = {gc(g.colours[n][0] * 128.0f), gc(g.colours[n][1] * 128.0f),
                              gc(g.colours[n][2] * 128.0f), g.colours[n][3]};
}

void update_actor_light_levels(ModelLightGather& g, const LevelLights& lights,
                               const LightTable& table, std::span<StealthActorLight> actors,
                               const DarknessLevelFn& darkness_level) {
    if (actors.size() != g.levels.size())
        model_light_gather_fail("actor count differs from the stealth host's");
    if (!darkness_level) model_light_gather_fail("darkness_level (00133d70, combat) is not hosted");
    // Skipped actors keep their level from the previous pass, because it is copied in here and
    // written back at the end.
    for (std::size_t i = 0; i < actors.size(); ++i) actors[i].level = g.levels[i];
    g.verify_next = true;
    for (StealthActorLight& a : actors) {
        if (!a.active || !a.present || a.excluded) continue;
        // The reference must be set before the gather, which reads it from g. Actors at the same
        // position in succession share one gather.
        set_gather_reference(g, a.position);
        gather_lights_cached(g, lights, table, 23, kGatherLightSum | kGatherLightSlots,
                             a.model_transform);
        a.level = darkness_level(g.light_sum[0], g.light_sum[1], g.light_sum[2], a.threshold_choice,
                                 a.zero_level, g.lit_threshold, g.dark_threshold);
    }
    for (std::size_t i = 0; i < actors.size(); ++i) g.levels[i] = actors[i].level;
}

// Moves the shared reference and mask, so a later actor pass gathers again. Slots and matrices
// keep their earlier contents because only the sum is requested.
ConsoleVector light_colour_at(ModelLightGather& g, const LevelLights& lights,
                              const LightTable& table, const ConsoleVector& point) {
    set_gather_reference(g, point);
    gather_lights_cached(g, lights, table, 22, kGatherLightSum, std::nullopt);
    return g.light_sum;
}

}  // namespace tovik
