#include "flashlight_beam.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

#include "bullet_scan.h"
#include "guarded_float.h"

namespace tovik {

namespace {

using F = GuardedFloat<flashlight_flush>;

std::uint32_t flashlight_magnitude2(float v) {
    return std::bit_cast<std::uint32_t>(v) << 1;
}
bool flashlight_zero_bits(float v) {
    return flashlight_magnitude2(v) == 0;
}
bool flashlight_not_denormal(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    return (bits & 0x7F800000u) != 0 || (bits << 1) == 0;
}
// Finite, and normal (a product or quotient that the control bits cannot
// have touched) or at least 2^-100 (a sum that they cannot have touched).
bool flashlight_normal(float v) {
    return flashlight_magnitude2(v) - (0x00800000u << 1) < ((0x7F800000u - 0x00800000u) << 1);
}
bool flashlight_large_sum(float v) {
    return flashlight_magnitude2(v) - (0x0D800000u << 1) < ((0x7F800000u - 0x0D800000u) << 1);
}

// The rest of each operation, out of line so that the common cases below
// inline into the update as a few instructions.
[[gnu::noinline]] float flashlight_exact_add(float a, float b) {
    return F::add(a, b);
}
[[gnu::noinline]] float flashlight_exact_sub(float a, float b) {
    return F::sub(a, b);
}
[[gnu::noinline]] float flashlight_exact_mul(float a, float b) {
    return F::mul(a, b);
}
[[gnu::noinline]] float flashlight_exact_div(float a, float b) {
    return F::div(a, b);
}

// The console's operations through the flashlight's guard. A finite result
// that the control bits cannot have touched is the hardware's, and so are
// the exact zeros a settled beam forms every frame (zero differences,
// squares, speeds and glare; the axis rows' w): a zero sum or difference of
// operands that are not denormal is exact (a sum of two floats is a whole
// number of denormal units, so a tiny one was flushed with its own sign, as
// the console flushes it), and a product or quotient with an exact zero
// dividend or factor is that zero signed by the operands. Anything else
// takes the console helpers' exact path and the guard.
[[gnu::always_inline]] inline float flashlight_beam_add(float a, float b) {
    const float sum = a + b;
    if (flashlight_large_sum(sum)) [[likely]]
        return sum;
    if (flashlight_zero_bits(sum) && flashlight_not_denormal(a) && flashlight_not_denormal(b))
        return sum;
    return flashlight_exact_add(a, b);
}
[[gnu::always_inline]] inline float flashlight_beam_sub(float a, float b) {
    const float difference = a - b;
    if (flashlight_large_sum(difference)) [[likely]]
        return difference;
    if (flashlight_zero_bits(difference) && flashlight_not_denormal(a) &&
        flashlight_not_denormal(b))
        return difference;
    return flashlight_exact_sub(a, b);
}
[[gnu::always_inline]] inline float mul(float a, float b) {
    const float product = a * b;
    if (flashlight_normal(product)) [[likely]]
        return product;
    if (flashlight_zero_bits(product) && (flashlight_zero_bits(a) || flashlight_zero_bits(b)))
        return product;
    return flashlight_exact_mul(a, b);
}

float divide(float a, float b) {
    if (b == 0.0f) raise_flashlight_error("division by zero");
    const float quotient = a / b;
    if (flashlight_normal(quotient)) [[likely]]
        return quotient;
    if (flashlight_zero_bits(quotient) && flashlight_zero_bits(a) &&
        (std::bit_cast<std::uint32_t>(b) & 0x7F800000u) != 0)
        return quotient;
    return flashlight_exact_div(a, b);
}

float square_sum(float x, float y, float z) {
    return flashlight_beam_add(flashlight_beam_add(mul(x, x), mul(y, y)), mul(z, z));
}

// x, y and z scaled to unit length, w kept.
CombatPoint normalised(const CombatPoint& v, std::string_view name) {
    const float squared = square_sum(v[0], v[1], v[2]);
    if (squared == 0.0f)
        raise_flashlight_error("zero-length " + std::string(name) +
                               " (the WX reciprocal square root of 0)");
    const float inverse = divide(1.0f, flashlight_flush(std::sqrt(squared)));
    return {mul(v[0], inverse), mul(v[1], inverse), mul(v[2], inverse), v[3]};
}

// The point (0, t, 0, 1) through the frame: row 3 + t x row 1. The zero
// terms of the full product could only change the sign of a zero result,
// and a light's move counts a zero difference as none either way.
[[gnu::always_inline]] inline CombatPoint along_axis(const CombatMatrix& m, float t) {
    CombatPoint out{};
    for (int c = 0; c < 4; ++c) out[c] = flashlight_beam_add(mul(t, m[1][c]), m[3][c]);
    return out;
}

// Whether any of the 16 values is an infinity or a NaN, in one test.
bool any_not_finite(const CombatMatrix& m) {
    std::uint32_t all_ones = 0;
    for (const CombatPoint& row : m)
        for (float v : row) {
            const std::uint32_t exponent = std::bit_cast<std::uint32_t>(v) & 0x7F800000u;
            all_ones |= static_cast<std::uint32_t>(exponent == 0x7F800000u);
        }
    return all_ones != 0;
}

float glare_of(const FlashlightTuning& tuning, const FlashlightUpdateInput& input) {
    if (!input.camera_position)
        raise_flashlight_error("no camera position for the glare (list 004ffc14)");
    CombatPoint c{};
    for (int i = 0; i < 4; ++i)
        c[i] = flashlight_beam_sub(input.attach[3][i], (*input.camera_position)[i]);
    c = normalised(c, "camera-to-attach vector");
    const CombatPoint b = normalised(input.attach[1], "beam axis");
    const float d =
        flashlight_beam_add(flashlight_beam_add(mul(b[0], c[0]), mul(b[1], c[1])), mul(b[2], c[2]));
    const float facing = d <= 0.0f ? -d : 0.0f;
    if (facing < tuning.glare_threshold) return 0.0f;
    float intensity = divide(flashlight_beam_sub(facing, tuning.glare_threshold),
                             flashlight_beam_sub(1.0f, tuning.glare_threshold));
    for (int i = 0; i < 4; ++i) intensity = mul(intensity, intensity);
    return intensity;
}

// The squared distance of the lit test, which runs for every thinking NPC.
// Plain arithmetic gives the guarded result whenever the sum is finite and
// not tiny: a term the guard would flush is then below half a unit of the
// sum. Anything else takes the guarded steps, which also fail on a value
// that is not finite.
float lit_distance_squared(const CombatPoint& p, const CombatPoint& e) {
    const float dx = p[0] - e[0];
    const float dy = p[1] - e[1];
    const float dz = p[2] - e[2];
    const float sum = (dx * dx + dy * dy) + dz * dz;
    // From 2^-100 up to the largest finite value, in one unsigned compare.
    constexpr std::uint32_t kLow = 0x0D800000u;
    if (std::bit_cast<std::uint32_t>(sum) - kLow < 0x7F800000u - kLow) return sum;
    return square_sum(flashlight_beam_sub(p[0], e[0]), flashlight_beam_sub(p[1], e[1]),
                      flashlight_beam_sub(p[2], e[2]));
}

void smooth(FlashlightState& state, float target, const FlashlightTuning& tuning, float dt) {
    float& length = state.beam_length;
    float& speed = state.beam_length_speed;
    if (length <= 0.0f) {
        speed = 0.0f;
        length = target;
        return;
    }
    const float diff = flashlight_beam_sub(target, length);
    const float gain = mul(tuning.smoothing_gain, dt);
    const float limit = mul(tuning.smoothing_limit, dt);
    speed = flashlight_beam_add(
        speed, std::min(limit, flashlight_beam_sub(mul(mul(diff, diff), gain), speed)));
    length = flashlight_beam_add(length, std::min(speed, std::max(-speed, diff)));
}

}  // namespace

void update_flashlight(FlashlightUpdateResult& result, FlashlightState& state, LevelLights& pool,
                       const FlashlightTuning& tuning, const FlashlightUpdateInput& input) {
    // Cleared in place: the lit list keeps its storage from frame to frame.
    result.request.reset();
    result.distance = 0.0f;
    result.target = 0.0f;
    result.beam_end = {};
    result.lit.clear();
    if (!state.beam_light.claimed) return;
    if (state.owner == 0)
        raise_flashlight_error(
            "update without an owner actor (0045ae70 reads +3524 / +3204 through it)");
    if (!std::isfinite(input.dt)) raise_flashlight_error("time step not finite");
    if (any_not_finite(input.attach)) raise_flashlight_error("attach matrix not finite");

    if (state.glare_light.claimed) {
        state.glare_intensity = glare_of(tuning, input);
        LevelLight& glare = point_light(pool, state.glare_light.index, kFlashlightPrefix);
        move_point_light(pool, glare, input.attach[3], LightMoveRule::kFlashlight,
                         kFlashlightPrefix);
    }

    const CombatPoint origin = along_axis(input.attach, -1.5f);
    FlashlightProbeRequest& request = result.request.emplace();
    request.owner = state.owner;
    request.frame = {input.attach[0], input.attach[1], input.attach[2], origin};
    request.range = input.restricted != 0 ? tuning.restricted_range : tuning.beam_range;
    request.radius = tuning.probe_radius;
    if (!input.beam_probe) raise_flashlight_error("no beam probe (0022a8c0)");
    const float distance = flashlight_flush(input.beam_probe(request).distance);
    result.distance = distance;
    const float target =
        std::min(tuning.beam_range, std::max(0.0f, flashlight_beam_sub(distance, tuning.near_cut)));
    result.target = target;

    smooth(state, target, tuning, input.dt);
    const CombatPoint end = along_axis(input.attach, state.beam_length);
    result.beam_end = end;
    state.beam_end = end;

    const float a = divide(target, tuning.beam_range);
    const float rest = flashlight_beam_sub(1.0f, a);
    const float inner = flashlight_beam_add(
        tuning.inner_radius_near,
        mul(flashlight_beam_sub(tuning.inner_radius_far, tuning.inner_radius_near), a));
    const float outer = flashlight_beam_add(
        tuning.outer_radius_near,
        mul(flashlight_beam_sub(tuning.outer_radius_far, tuning.outer_radius_near), a));
    const float red_green = flashlight_beam_add(
        mul(flashlight_beam_sub(1.0f, tuning.red_green_floor), rest), tuning.red_green_floor);
    const float blue = flashlight_beam_add(mul(flashlight_beam_sub(1.0f, tuning.blue_floor), rest),
                                           tuning.blue_floor);

    LevelLight& spot = point_light(pool, state.beam_light.index, kFlashlightPrefix);
    move_point_light(pool, spot, end, LightMoveRule::kFlashlight, kFlashlightPrefix);
    set_light_colour(spot, {red_green, red_green, blue, 0.0f});
    spot.inverse_intensity = divide(
        1.0f, flashlight_beam_add(flashlight_beam_add(mul(blue, blue), mul(red_green, red_green)),
                                  mul(red_green, red_green)));
    set_light_inner_radius(spot, inner);
    set_light_outer_radius(spot, outer);

    const float reach = mul(outer, outer);
    const std::span<const FlashlightThinkEntry> thinkers = input.think_list;
    const std::uint64_t owner = state.owner;
    for (std::size_t i = 0; i < thinkers.size(); ++i) {
        const FlashlightThinkEntry& npc = thinkers[i];
        if (npc.object_present == 0)
            raise_flashlight_error(
                "think-list entry with a stale handle (0045b530 calls through a null object)");
        if (lit_distance_squared(npc.position, end) < reach && npc.eligible != 0)
            result.lit.push_back({i, npc.handle, owner, 6});
    }
}

FlashlightProbeResult probe_flashlight_beam(const FlashlightProbeRequest& request,
                                            const FlashlightProbeHost& host) {
    if (!host.line_of_sight)
        raise_flashlight_error(
            "no LOS service for the beam probe (the world LOS service is not native)");
    if (!host.candidate_scan)
        raise_flashlight_error("no candidate scan (0022ba30) for the beam probe");
    const CombatPoint& origin = request.frame[3];
    FlashlightLosRequest los;
    los.start = origin;
    for (int i = 0; i < 4; ++i) los.delta[i] = mul(request.range, request.frame[1][i]);
    los.owner = request.owner;
    los.word = request.word;
    const FlashlightLosHit hit = host.line_of_sight(los);
    float distance = request.range;
    if (hit.hit)
        distance =
            flashlight_flush(std::sqrt(square_sum(flashlight_beam_sub(hit.point[0], origin[0]),
                                                  flashlight_beam_sub(hit.point[1], origin[1]),
                                                  flashlight_beam_sub(hit.point[2], origin[2]))));

    BulletHitRequest scan = probe_scan_request(request.owner, request.frame, distance,
                                               host.held_record, request.radius);
    host.candidate_scan(scan);
    if (scan.hit_code != 0)
        return {scan.hit_distance, static_cast<std::uint32_t>(scan.hit_code), scan.victim};
    return {distance, 0, scan.victim};
}

std::function<void(BulletHitRequest&)> flashlight_candidate_scan(const BulletPoolHost& host,
                                                                 std::vector<BulletEvent>& events) {
    return [&host, &events](BulletHitRequest& request) { scan_bullet(request, 0, host, events); };
}

}  // namespace tovik
