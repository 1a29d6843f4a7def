/*
 * Turns a list of timed shake sources into one camera-shake amount and an optional pad-rumble
 * value per sampling. The adders append records; the sampler ages each one, weighs it by time left
 * and distance, sums and clamps, and draws a random number only for a positive sum. Arithmetic
 * runs through small checked helpers, so a bad intermediate value ends the computation by
 * exception.
 */
#include "tremors.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "console_int_float.h"

namespace tovik {
namespace {

// A step result under the tremor rule.
float tremor_step(float value) {
    if (!std::isfinite(value)) raise_tremor_error("non-finite arithmetic");
    return flush_denormal(value);
}

float tremor_add(float a, float b) { return tremor_step(a + b); }
float tremor_sub(float a, float b) { return tremor_step(a - b); }
float tremor_mul(float a, float b) { return tremor_step(a * b); }
float tremor_div(float a, float b) {
    // Tested before dividing, so 5 / 0 and 0 / 0 report this text instead of the non-finite one.
    if (b == 0.0f) raise_tremor_error("division by zero");
    return tremor_step(a / b);
}

}  // namespace

void raise_tremor_error(const std::string& text) { throw std::runtime_error("Tremor: " + text); }

void add_tremor(std::vector<Tremor>& list, const std::array<float, 4>& position, float duration,
                float strength, float inner, float outer) {
    list.push_back(Tremor{duration, 0.0f, inner, outer, strength, position});
}

void add_tremor_with_radius(std::vector<Tremor>& list, const std::array<float, 4>& position,
                            float duration, float strength, float radius) {
    add_tremor(list, position, duration, strength, tremor_div(radius, 3.0f), radius);
}

TremorSample sample_tremors(std::vector<Tremor>& list, float dt, const std::array<float, 4>& camera,
                            const TremorSettings& settings, const GameRandomSource& random) {
    float total = 0.0f;
    // Survivors go to a second list, so an error inside the loop leaves `list` and its elapsed
    // times untouched; an error after the move finds them already advanced.
    std::vector<Tremor> alive;
    alive.reserve(list.size());
    for (const Tremor& tremor : list) {
        const float elapsed = tremor_add(tremor.elapsed, dt);
        if (elapsed > tremor.duration) continue;
        const float dx = tremor_sub(camera[0], tremor.position[0]);
        const float dy = tremor_sub(camera[1], tremor.position[1]);
        const float dz = tremor_sub(camera[2], tremor.position[2]);
        (void)tremor_sub(camera[3], tremor.position[3]);
        const float squares =
            tremor_add(tremor_mul(dz, dz), tremor_add(tremor_mul(dy, dy), tremor_mul(dx, dx)));
        const float distance = tremor_step(std::sqrt(std::fabs(squares)));
        float s = tremor.strength;

        const float third = tremor_div(tremor.duration, 3.0f);
        const float remaining = tremor_sub(tremor.duration, elapsed);
        // Fades over the last third: duration 3 at elapsed 2.5 has third 1 and remaining 0.5, so
        // the strength is halved.
        if (third > remaining) s = tremor_mul(s, tremor_div(remaining, third));

        if (!(distance < tremor.inner)) {
            // The fade factor is formed before the outer test, so equal radii
            // fail here even out of reach.
            const float fade =
                tremor_div(tremor_sub(tremor.outer, distance), tremor_sub(tremor.outer, tremor.inner));
            // Radii 10 and 30 at distance 15 give 15 / 20, so 0.75 of the strength.
            s = distance < tremor.outer ? tremor_mul(s, fade) : 0.0f;
        }
        total = tremor_add(total, s);
        Tremor kept = tremor;
        kept.elapsed = elapsed;
        alive.push_back(kept);
    }
    list = std::move(alive);

    TremorSample sample;
    const float f = total < 1.0f ? total : 1.0f;
    sample.total = f;
    sample.camera = tremor_mul(f, settings.camera_factor);
    if (!(f > 0.0f)) return sample;

    if (!random) raise_tremor_error("002722b0: the game random 00127dd0 is not hosted");
    // A non-negative draw can only lower f, by at most u. For f 1, fraction 0.5 and a draw of
    // 2^30, taken is -0.25 and g 0.75; limits 40 and 255 then give 201.25, stored as 201.
    const float u = tremor_mul(f, settings.random_fraction);
    const float r = int_to_float_truncated(random());
    const float taken = tremor_sub(tremor_mul(tremor_div(r, 2147483648.0f), u), u);
    const float g = tremor_add(f, taken);
    // Unsigned subtraction wraps, where signed overflow would be undefined.
    const auto span = static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.max_rumble) -
                                                static_cast<std::uint32_t>(settings.min_rumble));
    const float v = tremor_add(tremor_mul(g, int_to_float_truncated(span)),
                               int_to_float_truncated(settings.min_rumble));
    if (std::fabs(v) >= 2147483648.0f) raise_tremor_error("cvt.w.s outside the integer range");
    sample.rumble = static_cast<std::int32_t>(v);
    sample.rumbling = 1;
    return sample;
}

void set_camera_shake(CameraShake& shake, float amplitude, float period) {
    shake.amplitude = amplitude;
    if (period < 0.0f) return;
    // Needs the old inverse, so it comes before the stores below. Phase 1 of period 2 becomes
    // phase 2 of period 4.
    const float c = tremor_mul(period, shake.inverse_period);
    shake.phase[0] = tremor_mul(shake.phase[0], c);
    shake.phase[1] = tremor_mul(shake.phase[1], c);
    shake.period = period;
    shake.period_copy = period;
    shake.inverse_period = period == 0.0f ? 0.0f : tremor_div(1.0f, period);
}

}  // namespace tovik
