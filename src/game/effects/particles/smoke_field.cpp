/*
 * Keeps smoke puffs around a moving camera. Each update takes a heading from the movement since
 * last_camera, refades or drops the old puffs, fills an empty field, adds a ring ahead, then
 * advances the puffs and stores the camera position. The order matters: ring points are tested for
 * crowding against the puffs that survived and those just spawned. draw then reports the puff list
 * without changing it.
 */
#include "smoke_field.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "host_slot.h"
#include "zh_math.h"

namespace tovik {
namespace {

using particle::Quad;
using particle::QuadMatrix;
namespace fl = particle::flushed;

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRandomScale = 4.656612873077393e-10f;  // 2^-31
const std::string kPrefix = "Smoke field: ";

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error(kPrefix + text);
}

template <class Slot>
const Slot& slot(const Slot& callable, const char* name) {
    return host_slot(callable, "SmokeFieldHost", name);
}

}  // namespace

SmokeField::SmokeField(std::int8_t type_in, float a, float b, float c, float d)
    : type(type_in), spacing(a), fade(fl::add(a, b)), disc(fl::add(a, c)), strength(d) {
    // The step is the angle of a chord of length a on a circle of radius c. With a = 10 and c = 50
    // it is about 0.2003; a quarter turn holds 7.84 of them, so 8.34 goes into the conversion. At
    // disc = 60, neighbours in a level ring stand 12 apart, more than the spacing.
    step = fl::mul(2.0f, zh_math::asinf(particle::console_divide(a, fl::mul(2.0f, c))));
    ring_points =
        particle::word_conversion(fl::add(particle::console_divide(kHalfPi, step), 0.5f), kPrefix);
}

// Full strength up to fade, then a straight fall to zero at disc: strength 100, fade 20 and disc
// 60 give 75 at distance 30. The division is reached only with fade < d < disc, so its divisor is
// positive.
float SmokeField::fade_strength(float d) const {
    if (!(disc > d)) return 0.0f;
    if (fade >= d) return strength;
    return fl::mul(strength,
                   fl::sub(1.0f, particle::console_divide(fl::sub(d, fade), fl::sub(disc, fade))));
}

void SmokeField::update(float seconds, const SmokeFieldHost& host) {
    const std::optional<std::int32_t> handle = slot(host.effect_for_type, "effect_for_type")(type);
    // Without an effect or a camera the puffs and last_camera stay as they were, so the next full
    // update measures travel across the whole gap.
    if (!handle || *handle < 0) return;
    const auto& camera = slot(host.camera, "camera");
    const std::optional<QuadMatrix> cam = camera();
    if (!cam) return;
    const Quad p = (*cam)[3];

    const Quad delta = particle::vec4_sub(p, last_camera);
    float hx = 0.0f;
    float hy = 0.0f;
    // A camera that has not moved has no direction of travel and a zero length to divide by, so
    // its second axis supplies the heading.
    if (delta[0] == 0.0f && delta[1] == 0.0f && delta[2] == 0.0f) {
        const std::optional<QuadMatrix> again = camera();
        if (!again) fail("camera vanished (00234dbc)");
        hx = (*again)[1][0];
        hy = (*again)[1][1];
    } else {
        const float inverse = particle::console_divide(1.0f, particle::field_length(delta));
        hx = fl::mul(delta[0], inverse);
        hy = fl::mul(delta[1], inverse);
    }
    // The angle t for which (-sin t, cos t) points along the travel, matching the arc below:
    // moving along +x gives -pi/2, which maps back to (1, 0).
    const float heading = zh_math::atan2f(-hx, hy);

    const auto& set_strength = slot(host.set_puff_strength, "set_puff_strength");
    // The margin of 10 past disc keeps ring puffs, which start at disc, from being released as
    // soon as the camera shifts slightly.
    const float reach = fl::add(disc, 10.0f);
    for (auto it = puffs.begin(); it != puffs.end();) {
        const float d = particle::field_length(particle::vec4_sub(it->position, p));
        if (reach >= d) {
            set_strength(it->handle, fade_strength(d));
            ++it;
        } else {
            // The handle is copied first because erase destroys the entry it is read from.
            const std::uint64_t gone = it->handle;
            it = puffs.erase(it);
            if (gone != 0) slot(host.release_puff, "release_puff")(gone);
        }
    }

    const auto& spawn = slot(host.spawn_puff, "spawn_puff");
    if (puffs.empty()) {
        const auto& random = slot(host.random, "random");
        // Disc 60 and spacing 10 ask for 30 puffs.
        const std::int32_t n = particle::word_conversion(
            particle::console_divide(fl::mul(disc, 5.0f), spacing), kPrefix);
        for (std::int32_t k = 0; k < n; ++k) {
            const float r1 = fl::mul(static_cast<float>(random()), kRandomScale);
            const float r2 = fl::mul(static_cast<float>(random()), kRandomScale);
            const float angle = fl::mul(kTwoPi, r2);
            const float c = zh_math::cosf(angle);
            const float s = zh_math::sinf(angle);
            // The square root spreads puffs evenly by area: a quarter of the samples, those below
            // 0.25, land within half the radius. The absolute value keeps the root real for a
            // negative sample.
            const float radius = fl::mul(std::sqrt(std::fabs(r1)), disc);
            const Quad offset{fl::mul(radius, c), fl::mul(radius, s), fl::mul(radius, 0.0f),
                              fl::mul(radius, 0.0f)};
            const std::optional<QuadMatrix> now = camera();
            if (!now) fail("camera vanished (00235254)");
            const Quad position = particle::vec4_add((*now)[3], offset);
            const std::uint64_t puff = spawn(*handle, particle::identity_at(position));
            set_strength(puff,
                         fade_strength(particle::field_length(particle::vec4_sub(p, position))));
            puffs.push_back({puff, position});
        }
    }

    const float l = fl::sub(p[2], last_camera[2]);
    const float u = fl::sub(1.0f, std::fabs(l));
    for (std::int32_t i = 0; i < ring_points; ++i) {
        float t = fl::add(heading, fl::mul(step, static_cast<float>(i - (ring_points >> 1))));
        // An infinite angle would never leave the wrapping loops below, since adding a turn does
        // not change it.
        if (!std::isfinite(t)) fail("nonfinite ring angle (002354e8)");
        while (t > kPi) t = fl::add(t, -kTwoPi);
        while (t < -kPi) t = fl::add(t, kTwoPi);
        const Quad arc{fl::mul(disc, fl::mul(-u, zh_math::sinf(t))),
                       fl::mul(disc, fl::mul(zh_math::cosf(t), u)), fl::mul(disc, l),
                       fl::mul(disc, 0.0f)};
        const Quad candidate = particle::vec4_add(p, arc);
        bool crowded = false;
        for (const SmokePuff& puff : puffs) {
            // Puffs added earlier in this same ring count too. One exactly at the spacing does not
            // crowd the candidate.
            if (spacing > particle::field_length(particle::vec4_sub(puff.position, candidate))) {
                crowded = true;
                break;
            }
        }
        if (crowded) continue;
        const std::uint64_t puff = spawn(*handle, particle::identity_at(candidate));
        // A ring puff starts invisible, the value fade_strength gives at disc, and gains strength
        // in later updates as the camera nears it.
        set_strength(puff, 0.0f);
        puffs.push_back({puff, candidate});
    }

    const auto& advance = slot(host.advance_puff, "advance_puff");
    for (const SmokePuff& puff : puffs)
        advance(puff.handle, particle::identity_at(puff.position), seconds);
    last_camera = p;
}

void SmokeField::draw(
    const std::function<void(std::uint64_t, std::int32_t, const QuadMatrix&)>& callback) const {
    for (const SmokePuff& puff : puffs)
        if (puff.handle != 0) callback(puff.handle, alpha, particle::identity_at(puff.position));
}

}  // namespace tovik
