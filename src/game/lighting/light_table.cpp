/*
 * Turns the light pools and the current environment into the values one view needs. Lights are
 * tested against the lens's clip volume, the point, spot and directional pools are flattened into
 * one list, and each row that passed is joined to its flat record by pool start plus slot. The fog
 * functions solve depth terms and a scaled colour; take_frame_snapshot stores them in LevelLights,
 * and while a snapshot is taken the reader functions return the stored values instead of
 * computing. Unusable input, such as a non-finite camera value, throws std::runtime_error. Colour
 * patch sets live apart, in a registry the caller passes in.
 */
#include "light_table.h"

#include <cmath>
#include <stdexcept>

#include "console_address.h"
#include "console_float.h"
#include "zh_math.h"

namespace tovik {

namespace {

// The exception type matters: environment_fog and take_frame_snapshot catch std::runtime_error and
// go on without new fog terms.
[[noreturn]] void light_table_fail(const std::string& text) {
    throw std::runtime_error("level lights: " + text);
}

bool finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Applies the denormal flush alone; s below also turns an infinity into a signed 3.4028235e38. The
// two are not interchangeable.
float light_table_f(float v) {
    return flush_denormal(v);
}

// One console step of the fog arithmetic.
float s(float v) {
    return saturate_console_float(v);
}
// In these four helpers both operands are flushed before the operation and the result is saturated
// after it, so a chain of them passes no infinity from step to step.
float add(float a, float b) {
    return s(light_table_f(a) + light_table_f(b));
}
float sub(float a, float b) {
    return s(light_table_f(a) - light_table_f(b));
}
float mul(float a, float b) {
    return s(light_table_f(a) * light_table_f(b));
}
float div(float a, float b) {
    return s(light_divide(light_table_f(a), light_table_f(b)));
}

// Every intermediate is flushed, in the order difference, product, sum. From 10 to 20 at t 0.25:
// 10, 2.5, 12.5.
float light_table_blend(float from, float to, float t) {
    return light_table_f(light_table_f(light_table_f(to - from) * t) + from);
}

// The slot is not range checked, and the pointer holds only until the pool's vector reallocates.
const LevelLight* record_of(const LevelLights& lights, std::uint8_t pool, std::uint64_t slot) {
    return &light_pool(lights, pool)[slot];
}

}  // namespace

// An orthographic lens: camera_projection reads just the ortho fields, while half_angle still
// matters because place_level_lights divides by its cosine.
CameraLens default_figure_lens(float half_angle) {
    CameraLens lens;
    lens.half_angle = half_angle;
    lens.near = std::nextafter(1.0f, 2.0f);
    lens.far = 40.0f;
    lens.aspect = 640.0f / 480.0f;
    lens.orthographic = true;
    lens.ortho_width = 640.0f;
    lens.ortho_height = 480.0f;
    lens.ortho_near = 0.0f;
    lens.ortho_far = 1000.0f;
    lens.ortho_scale_x = 1.0f;
    lens.ortho_scale_y = 1.0f;
    return lens;
}

// Gives nothing for a class outside the list, a released light among them; the caller decides
// whether that is an error. The default-range class ignores the record's own range and takes the
// set's, initially 8.
std::optional<float> light_reach_radius(const LevelLights& lights, const LevelLight& light) {
    switch (light.class_code) {
        case kPointLightClass:
        case kPlainLightClass:
        case kAmbientLightClass:
        case kDirectionalLightClass:
        case kSpotLightClass:
            return light.range;
        case kDefaultRangeLightClass:
            return lights.default_range;
    }
    return std::nullopt;
}

ConsoleMatrix camera_projection(const CameraLens& lens) {
    ConsoleMatrix m{};
    if (lens.orthographic) {
        if (!finite({lens.ortho_width, lens.ortho_height, lens.ortho_near, lens.ortho_far,
                     lens.ortho_scale_x, lens.ortho_scale_y}))
            light_table_fail("camera values not finite");
        // These cases must be refused here, since light_divide does not fail on a zero divisor but
        // returns 3.4028235e38, which would go into the matrix as an ordinary number.
        if (lens.ortho_width == 0.0f || lens.ortho_height == 0.0f ||
            lens.ortho_far == lens.ortho_near)
            light_table_fail("degenerate orthographic projection");
        // Maps the box to -1..1 on each axis. With width 640, scale 1 and depths 0 to 1000, m[0]
        // is 0.003125, so x 320 gives 1; m[10] is 0.002 and m[14] is -1, so depth 0 gives -1 and
        // depth 1000 gives 1.
        const float depth = light_table_f(lens.ortho_far - lens.ortho_near);
        m[0] = light_divide(light_table_f(lens.ortho_scale_x * 2.0f), lens.ortho_width);
        m[5] = light_divide(light_table_f(lens.ortho_scale_y * 2.0f), lens.ortho_height);
        m[10] = light_divide(2.0f, depth);
        m[14] = light_divide(-light_table_f(lens.ortho_far + lens.ortho_near), depth);
        m[15] = 1.0f;
        return m;
    }
    if (!finite({lens.half_angle, lens.near, lens.far, lens.aspect}))
        light_table_fail("camera values not finite");
    const float t = zh_math::tanf(lens.half_angle);
    if (t == 0.0f || lens.aspect == 0.0f || lens.far == lens.near)
        light_table_fail("degenerate camera projection");
    // With m[11] 1 and m[15] 0, w becomes the depth. For near 1 and far 40, m[10] is 41/39 and
    // m[14] is -80/39: depth 1 gives z -1 with w 1, and depth 40 gives z 40 with w 40, the two
    // ends of the clip range.
    const float depth = light_table_f(lens.far - lens.near);
    m[0] = light_divide(1.0f, t);
    m[5] = light_divide(1.0f, light_table_f(light_divide(1.0f, lens.aspect) * t));
    m[10] = light_divide(light_table_f(lens.far + lens.near), depth);
    m[11] = 1.0f;
    m[14] = light_divide(-light_table_f(lens.near * light_table_f(lens.far * 2.0f)), depth);
    m[15] = 0.0f;
    return m;
}

std::vector<VisibleLight> place_level_lights(const LevelLights& lights, const ConsoleMatrix& view,
                                             const CameraLens& lens) {
    std::vector<VisibleLight> out;
    place_level_lights(lights, view, lens, out);
    return out;
}

// Each row ends in how the light got in: 1 directional, 2 its reach touches the view's sphere, 3
// its position lies in the clip volume. Rows come out in the order point, spot, directional, by
// slot within a pool; ambient lights are not considered.
void place_level_lights(const LevelLights& lights, const ConsoleMatrix& view,
                        const CameraLens& lens, std::vector<VisibleLight>& out) {
    out.clear();
    const ConsoleMatrix projection = camera_projection(lens);
    // In view space y is the depth axis, as the sphere centre below also assumes, while the
    // perspective matrix expects depth in z; hence the swap. The orthographic lens goes without
    // it.
    ConsoleMatrix clip =
        lens.orthographic ? projection : multiply_matrices_flushed(projection, yz_swap_matrix());
    clip = multiply_matrices_flushed(clip, kConsoleIdentity);
    // camera_projection checks the half angle only for a perspective lens, but the sphere needs it
    // for both.
    if (!std::isfinite(lens.half_angle)) light_table_fail("camera half angle not finite");
    // The coarse test uses a sphere centred halfway to the far distance, at (0, d, 0) in view
    // space, with radius d / cos(half angle).
    const float d = light_table_f((lens.orthographic ? lens.ortho_far : lens.far) * 0.5f);
    const float sphere = light_divide(d, zh_math::cosf(lens.half_angle));
    for (const std::uint8_t pool : {kPointPool, kSpotPool, kDirectionalPool}) {
        const std::vector<LevelLight>& records = light_pool(lights, pool);
        for (std::uint64_t slot = 0; slot < records.size(); ++slot) {
            const LevelLight& l = records[slot];
            if (!l.enabled) continue;
            // Decided by the record's type, not its pool. A directional light has no place to
            // test, so it is accepted before its position is even checked.
            if (l.type == kDirectionalLightType) {
                out.push_back({pool, slot, 1});
                continue;
            }
            if (!finite({l.position[0], l.position[1], l.position[2], l.position[3]}))
                light_table_fail("light position not finite");
            const ConsoleVector v = transform_vector_flushed(view, l.position);
            const ConsoleVector c = transform_vector_flushed(clip, v);
            const float w = std::fabs(c[3]);
            // Compares against w instead of dividing by it, so a zero w needs no special case.
            // With w 10, x, y and z must each lie in -10..10, bounds included.
            if (-w <= c[0] && c[0] <= w && -w <= c[1] && c[1] <= w && -w <= c[2] && c[2] <= w) {
                out.push_back({pool, slot, 3});
                continue;
            }
            // Asked only for lights outside the clip volume, so an unsupported class throws here
            // and not while the light is inside.
            const std::optional<float> reach = light_reach_radius(lights, l);
            if (!reach)
                light_table_fail("enabled light with an unsupported range method (vtable " +
                                 hex8(l.class_code) + ")");
            // Half the reach is added to the sphere radius. With far 40, half angle 0 and reach 8,
            // extent is 4 + 20 = 24: a light 23 from the centre is kept, one at exactly 24 is
            // dropped.
            const float extent = light_table_f(light_table_f(*reach * 0.5f) + sphere);
            const float dz = light_table_f(v[2] - 0.0f), dy = light_table_f(v[1] - d),
                        dx = light_table_f(v[0] - 0.0f);
            // The squares are summed z, y, then x; rounding after each step makes the order part
            // of the result.
            const float length = std::sqrt(
                light_table_f(light_table_f(light_table_f(dz * dz) + light_table_f(dy * dy)) +
                              light_table_f(dx * dx)));
            if (extent > length) out.push_back({pool, slot, 2});
        }
    }
}

// Appends without clearing, so a reused table must go through clear_light_table first. Disabled
// lights are copied too: leaving one out would break the rule that a light's flat index is its
// pool's start plus its slot. The entries of refs run parallel to flat_lights.
FlatPoolStarts flatten_light_pools(const LevelLights& lights, LightTable& table) {
    // Tells whether any record exists in these pools, enabled or not; ambient lights do not count.
    table.has_lights =
        !lights.directional_pool.empty() || !lights.point_pool.empty() || !lights.spot_pool.empty();
    const std::size_t added =
        lights.point_pool.size() + lights.spot_pool.size() + lights.directional_pool.size();
    table.flat_lights.reserve(table.flat_lights.size() + added);
    table.refs.reserve(table.refs.size() + added);
    FlatPoolStarts starts;
    for (const std::uint8_t pool : {kPointPool, kSpotPool, kDirectionalPool}) {
        const std::uint64_t first = table.flat_lights.size();
        if (pool == kPointPool)
            starts.point = first;
        else if (pool == kSpotPool)
            starts.spot = first;
        else
            starts.directional = first;
        const std::vector<LevelLight>& records = light_pool(lights, pool);
        for (std::uint64_t slot = 0; slot < records.size(); ++slot) {
            const LevelLight& l = records[slot];
            table.flat_lights.push_back({l.type, l.value, l.attenuation_start, l.range,
                                         l.inverse_intensity, l.position, l.direction,
                                         l.cosine_outer, l.cosine_inner});
            table.refs.push_back({pool, slot});
        }
    }
    return starts;
}

LightTable build_light_table(const LevelLights& lights, const ConsoleMatrix& view,
                             const CameraLens& lens) {
    LightTable table;
    build_light_table(lights, view, lens, table);
    return table;
}

// Clearing the vectors keeps their capacity, so a table reused from frame to frame need not
// allocate again.
void clear_light_table(LightTable& table) {
    table.rows.clear();
    table.has_lights = false;
    table.flat_lights.clear();
    table.entries.clear();
    table.refs.clear();
    table.present = false;
}

void build_light_table(const LevelLights& lights, const ConsoleMatrix& view,
                       const CameraLens& lens, LightTable& table) {
    clear_light_table(table);
    place_level_lights(lights, view, lens, table.rows);
    const FlatPoolStarts starts = flatten_light_pools(lights, table);
    // Every row's type is checked against its pool before the first entry is written.
    for (const VisibleLight& row : table.rows) {
        const LevelLight& l = *record_of(lights, row.pool, row.slot);
        if (l.type == kSpotLightType && row.pool != kSpotPool)
            light_table_fail("spot-typed light outside the spot pool in the table");
        if (l.type == kDirectionalLightType && row.pool == kPointPool)
            light_table_fail("directional light in the point pool in the table");
    }
    table.entries.reserve(table.rows.size());
    for (const VisibleLight& row : table.rows) {
        // With 24 point and 3 spot records, spots start at 24 and directionals at 27, so spot slot
        // 1 is flat light 25. Entries match rows one for one, in the same order.
        const std::uint64_t first = row.pool == kPointPool  ? starts.point
                                    : row.pool == kSpotPool ? starts.spot
                                                            : starts.directional;
        const std::uint64_t i = first + row.slot;
        if (i >= table.flat_lights.size())
            throw std::runtime_error("shadow: light index out of range");
        const FlatLight& flat = table.flat_lights[i];
        table.entries.push_back({flat.type, i, flat.range, flat.inverse_intensity, flat.position});
    }
}

// Holds every point, spot and directional light without a view, so no rows or entries are
// produced.
LightTable build_full_light_table(const LevelLights& lights) {
    LightTable table;
    flatten_light_pools(lights, table);
    return table;
}

// Here a and b are the near and far distances, start and end the fog values there. For a 1, b 3,
// start 0, end 1: l is 255 and u 0, giving t.a -127.5 and t.b 382.5, so depth 1 yields 255 and
// depth 3 yields 0.
FogTerms apply_environment_fog(float a, float b, float start, float end) {
    if (!finite({a, b, start, end})) light_table_fail("fog values not finite");
    const float l = mul(sub(1.0f, start), 255.0f);
    const float u = mul(sub(1.0f, end), 255.0f);
    // Equal distances make this zero; div then yields a signed 3.4028235e38 instead of failing.
    const float span = sub(b, a);
    FogTerms t;
    t.a = div(add(div(mul(add(b, a), sub(u, l)), span), add(l, u)), 2.0f);
    t.b = div(mul(sub(l, u), mul(a, b)), span);
    if (!finite({t.a, t.b})) light_table_fail("fog terms not finite");
    // 8388608 is 2^23, from where floats are spaced one apart, so fixed_a + fixed_b / z carries
    // sixteen times the fog value in its low mantissa bits. In the example above, depth 1 gives
    // 8386568 + 6120 = 8388608 + 4080, and 4080 is 255 * 16.
    t.fixed_a = add(mul(t.a, 16.0f), 8388608.0f);
    t.unit_a =
        sub(div(add(div(mul(add(b, a), sub(end, start)), span), add(start, end)), 2.0f), 1.0f);
    t.unit_b = div(mul(sub(start, end), mul(a, b)), span);
    t.fixed_b = mul(t.b, 16.0f);
    return t;
}

FogTerms environment_fog_terms(const LevelLights& lights) {
    // The near distance and both fog values blend; the far distance never does.
    const std::array<float, 4> v = fog_values(lights);
    // fog_values puts the fog values first and the distances after them, the reverse of the
    // parameter order here.
    return apply_environment_fog(v[2], v[3], v[0], v[1]);
}

// While a snapshot is taken its terms are returned as they are, which may be none if no
// computation has succeeded yet.
std::optional<FogTerms> environment_fog(const LevelLights& lights) {
    if (lights.snapshot.taken) return lights.snapshot.fog_terms;
    try {
        return environment_fog_terms(lights);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

FogColourRecord fog_colour_record(const LevelLights& lights) {
    const EnvRecord* e = lights.current();
    if (!e) light_table_fail("no current environment for the fog colour");
    std::array<float, 3> colour = e->fog_colour;
    const EnvironmentTransition& tr = lights.transition;
    // While blending, both ends come from the transition's sides and the current record's colour
    // is unused, though a current environment is still required.
    if (tr.blending)
        for (int i = 0; i < 3; ++i)
            colour[i] = light_table_blend(tr.from.fog_colour[i], tr.to.fog_colour[i], tr.t);
    FogColourRecord r;
    for (int i = 0; i < 3; ++i) {
        const float scaled = light_table_f(colour[i] * 256.0f);
        if (std::isnan(scaled)) light_table_fail("fog colour NaN (00133420 cvt.w.s)");
        // The cast truncates toward zero and is undefined outside the int32 range, so larger
        // values are clamped and NaN is refused beforehand. A component of 0.5 gives 128.
        r.words[i] = scaled >= 2147483648.0f    ? 2147483647
                     : scaled <= -2147483648.0f ? -2147483647 - 1
                                                : static_cast<std::int32_t>(scaled);
        r.floats[i] = scaled;
    }
    r.words[3] = 128;
    r.floats[3] = 256.0f;
    return r;
}

FogColourRecord environment_fog_colour(const LevelLights& lights) {
    return lights.snapshot.taken ? lights.snapshot.fog_colour : fog_colour_record(lights);
}

float snapshot_near_distance(const LevelLights& lights) {
    return lights.snapshot.taken ? lights.snapshot.near_distance : near_distance(lights);
}

// Uses the computing functions, not environment_fog, environment_fog_colour or
// snapshot_near_distance: with taken still set from the last frame, those would hand back the old
// values.
void take_frame_snapshot(LevelLights& lights) {
    const float near = near_distance(lights);
    const std::array<float, 4> values = fog_values(lights);
    const FogColourRecord colour = fog_colour_record(lights);
    // Stored only after all three are computed, so a throw above leaves the previous snapshot
    // whole.
    lights.snapshot.near_distance = near;
    lights.snapshot.fog_values = values;
    lights.snapshot.fog_colour = colour;
    lights.snapshot.taken = true;
    try {
        lights.snapshot.fog_terms = environment_fog_terms(lights);
    } catch (const std::runtime_error&) {
        // The previous frame's terms stay.
    }
}

// Takes the low eight bits of r, g and b; the constant fourth word is left out.
std::array<std::uint8_t, 3> pack_colour_bytes(const FogColourRecord& record) {
    return {static_cast<std::uint8_t>(record.words[0]), static_cast<std::uint8_t>(record.words[1]),
            static_cast<std::uint8_t>(record.words[2])};
}

// Registers one placement of a shared model. Its keys are taken to run from start to the end of
// patch_keys, so the call belongs right after they are appended: with 10 keys and start 6, the
// model has 4. Earlier keys must keep their offsets, because the first placement's start is used
// to read them again.
void apply_colour_patches(ColourPatchRegistry& registry, std::uint64_t model_key,
                          const std::string& model_name, std::span<const std::uint32_t> patch_keys,
                          std::uint64_t start, bool flag, std::uint64_t count_a,
                          std::uint64_t count_b) {
    if (count_a == 0 || count_b == 0) return;
    if (start > patch_keys.size())
        light_table_fail("00377920 colour patch range outside the scene table");
    const std::uint64_t n = patch_keys.size() - start;
    for (ColourPatchSet& set : registry.sets) {
        if (set.key != model_key) continue;
        // Later placements must repeat the first one's count and keys exactly. Both checks come
        // before the set is touched, so a mismatch leaves it unchanged.
        if (n != set.count)
            light_table_fail("00377920 shared model " + model_name +
                             " decoded with different colour patch counts");
        for (std::uint64_t i = 0; i < n; ++i)
            if (patch_keys[start + i] != patch_keys[set.starts.front() + i])
                light_table_fail("00377920 shared model " + model_name +
                                 " decoded with different colour patch keys");
        set.starts.push_back(start);
        // Once marked by any placement, the set stays marked.
        set.marked = set.marked || flag;
        return;
    }
    // A model without keys gets no set, so every set added here has a count above zero.
    if (n > 0) registry.sets.push_back({model_key, model_name, {start}, n, flag, 0xFFFFFFFFu});
}

}  // namespace tovik
