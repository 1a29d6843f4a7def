/*
 * Picks the point lights that matter to a terrain batch and adds their light to baked vertex
 * colours. select_terrain_lights filters the frame's table by bounds, ranks the survivors and
 * copies out the best few; terrain_bounds_sphere and terrain_reach_mask then tell which of those
 * touch a smaller piece, and relight_terrain_span recomputes its colours. Selection and relighting
 * work in per-thread scratch buffers, while the memo switch is shared by all threads.
 */
#include "terrain_lights.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "ranked_indices.h"

namespace tovik {

namespace {

constexpr float kMax = 3.4028235e38f;

// Relaxed access is enough because no other data is published through this flag.
std::atomic<bool> memo_switch{false};

[[noreturn]] void terrain_lights_fail(const char* text) {
    throw std::runtime_error(std::string("terrain point lights: ") + text);
}

// One vector-unit value: a NaN is refused, an infinity saturates (the
// overflow flag, which nothing here reads), a denormal is a signed zero.
float check(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t exponent = b & 0x7F800000u;
    if (exponent == 0x7F800000u) {
        if (b & 0x007FFFFFu) terrain_lights_fail("WX value not a number");
        return std::signbit(v) ? -kMax : kMax;
    }
    // A zero exponent covers both zeros and denormals; keeping only the top bit preserves the
    // sign, which reaches() depends on.
    if (exponent == 0) return std::bit_cast<float>(b & 0x80000000u);
    return v;
}

float terrain_lights_sub(float a, float b) {
    return check(a - b);
}
float terrain_lights_mul(float a, float b) {
    return check(a * b);
}
float terrain_lights_add(float a, float b) {
    return check(a + b);
}

// sqrt(|dz^2 + (dy^2 + dx^2)|) of the differences a - b.
float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = terrain_lights_sub(a[0], b[0]), dy = terrain_lights_sub(a[1], b[1]),
                dz = terrain_lights_sub(a[2], b[2]);
    // Float addition depends on grouping, so z is added last to the sum of y and x. Regrouping
    // could change the last bits and with them which lights are chosen.
    const float s = terrain_lights_add(
        terrain_lights_mul(dz, dz),
        terrain_lights_add(terrain_lights_mul(dy, dy), terrain_lights_mul(dx, dx)));
    return check(std::sqrt(std::fabs(s)));
}

bool reaches(const TerrainSphere& sphere, const TerrainLight& light) {
    const float e = terrain_lights_add(sphere.radius, light.reach);
    // Touching counts as reaching: radius 5 and reach 10 meet a light at distance 15. Testing the
    // sign bit instead of "< 0" also rejects a tiny negative gap that check() has turned into
    // minus zero.
    return !std::signbit(terrain_lights_sub(e, distance(light.position, sphere.centre)));
}

struct Candidate {
    std::uint8_t pool = 0;
    std::uint64_t slot = 0;
};

// The calling thread's scratch, kept from call to call.
struct Scratch {
    std::vector<Candidate> candidates;
    std::vector<float> scores;
    std::vector<std::uint64_t> order;
    std::vector<std::uint8_t> colours;
    std::vector<std::array<float, 3>> positions;
};

// Each caller on a thread gets the same object, so its contents last only until the next selection
// or relight there.
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Caps at 255, drops the fraction and keeps the low 8 bits: 300 gives 255, 99.9 gives 99 and -1
// gives 255. The range tests come before the cast because converting an out-of-range float to an
// integer is undefined in C++.
std::uint8_t to_byte(float w) {
    const float capped = std::min(w, 255.0f);
    std::int32_t i;
    if (capped >= 2147483648.0f)
        i = std::numeric_limits<std::int32_t>::max();
    else if (capped <= -2147483648.0f)
        i = std::numeric_limits<std::int32_t>::min();
    else
        i = static_cast<std::int32_t>(capped);
    return static_cast<std::uint8_t>(i);
}

void relight_terrain_vertices(std::span<const TerrainLight> lights, const TerrainSphere& sphere,
                              std::span<const std::array<float, 3>> positions,
                              std::span<std::uint8_t> colours) {
    // Read once, so a switch made during a relight takes effect from the next one.
    const bool memo = memo_switch.load(std::memory_order_relaxed);
    for (const TerrainLight& q : lights) {
        if (!reaches(sphere, q)) continue;
        const float e = terrain_lights_sub(q.reach, q.attenuation_start);
        // Slope of the fall-off from full light at attenuation_start to none at reach. With start
        // 10 and reach 30 it is about 0.05, so a vertex at distance 20 gets half the light. Equal
        // distances would divide by zero and take the largest float instead.
        const float k = e != 0.0f ? check(1.0f / e) : (std::signbit(e) ? -kMax : kMax);
        double bound = std::numeric_limits<double>::infinity();
        // Needs a positive slope, since with a negative one the light grows with distance and far
        // vertices cannot be skipped.
        if (memo && e > 0.0f) {
            const double start = q.attenuation_start, reach = q.reach;
            // Slightly wider than the reach, to leave room for rounding in the float path: start
            // 10 and reach 30 give about 30.007. Vertices near the edge therefore still go through
            // the exact calculation.
            const double b =
                ((std::fabs(start) + std::fabs(reach)) * 0.0001 + reach + 1e-30) / 0.9999;
            if (b > 0.0) bound = b * b;
        }
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const std::array<float, 3>& v = positions[i];
            const double dx = static_cast<double>(q.position[0]) - v[0];
            const double dy = static_cast<double>(q.position[1]) - v[1];
            const double dz = static_cast<double>(q.position[2]) - v[2];
            // Written as a negated "less than" so that a NaN distance is skipped too. With the
            // memo off the bound is infinity and finite positions pass.
            if (!(dy * dy + dx * dx + dz * dz < bound)) continue;
            const float d = distance(q.position, v);
            float t = 1.0f - terrain_lights_mul(terrain_lights_sub(d, q.attenuation_start), k);
            if (std::isnan(t)) terrain_lights_fail("WX value not a number");
            if (std::isinf(t)) continue;
            t = check(t);
            if (!(t > 0.0f)) continue;
            // Closer than attenuation_start t exceeds 1, and the cap keeps the light at full
            // strength.
            const float s = std::min(t, 1.0f);
            std::uint8_t* c = &colours[3 * i];
            // Each light is added to the byte the previous one left, with its own truncation and
            // cap, so the order of lights can affect the result. Byte 100 with colour 64 at half
            // strength becomes 132.
            for (int j = 0; j < 3; ++j)
                c[j] = to_byte(terrain_lights_add(terrain_lights_mul(q.colour[j], s),
                                                  static_cast<float>(c[j])));
        }
    }
}

}  // namespace

void set_terrain_light_memo(bool on) {
    memo_switch.store(on, std::memory_order_relaxed);
}

bool terrain_light_memo() {
    return memo_switch.load(std::memory_order_relaxed);
}

void select_terrain_lights(const LevelLights& lights, const LightTable& table,
                           const std::array<float, 4>& box_min, const std::array<float, 4>& box_max,
                           std::uint32_t mask, std::vector<TerrainLight>& out) {
    // Cleared before the checks, so a rejected call does not leave the previous batch's lights
    // behind.
    out.clear();
    if (mask != kTerrainLightMask) terrain_lights_fail("only the terrain mask 4 is hosted");
    // Row i names the pool and slot of the light that entry i describes, so the two lists must run
    // in step.
    if (table.rows.size() != table.entries.size())
        terrain_lights_fail("light table rows and entries differ");
    if (table.entries.size() > 256)
        terrain_lights_fail("light table larger than the scratchpad copy (256 entries)");
    // The fourth lane must be finite too, though only x, y and z shape the sphere.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(box_min[i]) || !std::isfinite(box_max[i]))
            terrain_lights_fail("bounds not finite");
    std::array<float, 3> c;
    for (int i = 0; i < 3; ++i)
        c[i] = terrain_lights_mul(terrain_lights_add(box_min[i], box_max[i]), 0.5f);
    // From centre to high corner, so the sphere encloses the whole box.
    const float radius = distance({box_max[0], box_max[1], box_max[2]}, c);

    Scratch& s = scratch();
    s.candidates.clear();
    s.scores.clear();
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const LightTableEntry& entry = table.entries[i];
        if (!(entry.type & 4)) continue;
        if (!std::isfinite(entry.range) || !std::isfinite(entry.inverse_intensity) ||
            !std::isfinite(entry.position[0]) || !std::isfinite(entry.position[1]) ||
            !std::isfinite(entry.position[2]))
            terrain_lights_fail("light table entry not finite");
        const float dx = terrain_lights_sub(entry.position[0], c[0]),
                    dy = terrain_lights_sub(entry.position[1], c[1]),
                    dz = terrain_lights_sub(entry.position[2], c[2]);
        const float b = terrain_lights_add(
            terrain_lights_mul(dz, dz),
            terrain_lights_add(terrain_lights_mul(dy, dy), terrain_lights_mul(dx, dx)));
        const float reach = terrain_lights_add(entry.range, radius);
        // Comparing squares avoids a root: squared distance 100 against reach 12 gives -44 and is
        // kept, while reach 10 gives 0 and is dropped. Unlike reaches(), mere touching is not
        // enough here.
        const float d_raw = b - terrain_lights_mul(reach, reach);
        if (std::fpclassify(d_raw) == FP_SUBNORMAL)
            terrain_lights_fail("denormal bounds difference (WX sign flag not established)");
        const float d = check(d_raw);
        if (d < 0.0f) {
            s.candidates.push_back({table.rows[i].pool, table.rows[i].slot});
            // Lower is better, as the ranking is ascending. Squared distance 100 with inverse
            // intensity 0.5 scores 50 and beats 64 with inverse intensity 1.
            s.scores.push_back(terrain_lights_mul(entry.inverse_intensity, b));
        }
    }
    if (s.candidates.empty()) return;
    ranked_indices(s.scores, s.order);
    for (const std::uint64_t index : s.order) {
        if (out.size() >= kTerrainLightsPerBatch) break;
        const Candidate& candidate = s.candidates[index];
        const LevelLight& l = light_pool(lights, candidate.pool).at(candidate.slot);
        // The light itself is tested again, not just its table entry. One skipped here uses up no
        // place among the best, and the next candidate gets its chance.
        if (!(l.type & mask)) continue;
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(l.position[i]) || !std::isfinite(l.colour[i]))
                terrain_lights_fail("light not finite");
        TerrainLight t;
        for (int i = 0; i < 3; ++i) {
            const float scaled = l.colour[i] * 128.0f;
            // Must precede check(), which would turn an infinity into the largest float and hide
            // it.
            if (!std::isfinite(scaled)) terrain_lights_fail("value not finite");
            t.colour[i] = check(scaled);
            t.position[i] = l.position[i];
        }
        const std::optional<float> reach = light_reach_radius(lights, l);
        if (!reach) terrain_lights_fail("listed light with an unsupported range method");
        if (!std::isfinite(*reach) || !std::isfinite(l.attenuation_start))
            terrain_lights_fail("light range not finite");
        t.reach = *reach;
        t.attenuation_start = l.attenuation_start;
        out.push_back(t);
    }
}

std::uint32_t terrain_reach_mask(std::span<const TerrainLight> lights,
                                 const TerrainSphere& sphere) {
    // Each light owns one bit, and shifting a 32-bit value by 32 or more is undefined. Lights 0
    // and 2 reaching gives mask 5.
    if (lights.size() > 32) terrain_lights_fail("more than 32 lights for a reach mask");
    // Comes before the failed test, so a failed sphere is an error only when there are lights to
    // compare with it.
    if (lights.empty()) return 0;
    if (sphere.failed) terrain_lights_fail("WX value not a number");
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < lights.size(); ++i)
        if (reaches(sphere, lights[i])) mask |= 1u << i;
    return mask;
}

TerrainSphere terrain_bounds_sphere(const std::array<float, 3>& minimum,
                                    const std::array<float, 3>& maximum) {
    // The error is kept as a flag instead of thrown, which puts it off until a light needs the
    // sphere.
    try {
        TerrainSphere s;
        for (int i = 0; i < 3; ++i)
            s.centre[i] =
                terrain_lights_add(terrain_lights_add(terrain_lights_mul(maximum[i], 0.5f),
                                                      terrain_lights_mul(minimum[i], 0.5f)),
                                   0.0f);
        // Uses the rounded centre just computed, not half the box's diagonal.
        s.radius = distance(s.centre, maximum);
        return s;
    } catch (const std::runtime_error&) {
        TerrainSphere failed;
        failed.failed = true;
        return failed;
    }
}

void relight_terrain_span(std::span<const TerrainLight> lights, const TerrainSphere& sphere,
                          std::uint64_t vertex_count, std::span<const std::uint8_t> base_colours,
                          std::span<TerrainVertex> vertices) {
    if (base_colours.size() != 3 * vertex_count || vertices.size() != vertex_count)
        terrain_lights_fail("relight spans differ from the batch");
    Scratch& s = scratch();
    // Starting from the base colours each time keeps repeated relights from piling up, and with no
    // lights the vertices simply return to their base.
    s.colours.assign(base_colours.begin(), base_colours.end());
    if (!lights.empty()) {
        s.positions.clear();
        for (const TerrainVertex& v : vertices) s.positions.push_back({v[0], v[1], v[2]});
        if (s.positions.size() != vertex_count || s.colours.size() != 3 * vertex_count)
            terrain_lights_fail("vertex spans differ from the batch");
        if (sphere.failed) terrain_lights_fail("WX value not a number");
        relight_terrain_vertices(lights, sphere, s.positions, s.colours);
    }
    // Runs with or without lights. Byte 128 becomes 1.0 and 255 about 1.99; the other floats of
    // the vertex stay as they were.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        for (int j = 0; j < 3; ++j)
            vertices[i][8 + j] = static_cast<float>(s.colours[3 * i + j]) / 128.0f;
}

}  // namespace tovik
