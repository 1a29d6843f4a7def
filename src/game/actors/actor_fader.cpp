/*
 * Fades, the respawn timer and the poll meet in one rule: a fader duration of 0 means no fade
 * runs. The result of tick goes into advance, which sets the fade in itself, arms the timer for
 * its second stage and then tests that duration; the poll tests the same field. The fader has to
 * be stepped in between, or both keep waiting. Nonfinite times throw.
 */
#include "actor_fader.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace tovik {
namespace {

constexpr float kMaxFadeStep = 0.05f;
constexpr float kPollInterval = 15.0f;

void check_finite(std::initializer_list<float> values) {
    for (const float v : values)
        if (!std::isfinite(v)) throw std::runtime_error("Actor fader: nonfinite value");
}

// The bounds come first because converting a float outside the int32 range is undefined in C++.
std::int32_t saturating_truncation(float value) {
    if (value >= 2147483648.0f) return 2147483647;
    if (value < -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void ActorFader::start(std::uint8_t kind, float seconds) {
    check_finite({seconds});
    if (seconds <= 0.0f) return;
    if (kind == kFadeIn) {
        // A fade in counts down from the full duration, so alpha falls from 255 to 0; a fade out
        // counts up.
        elapsed = seconds;
        rate = -1.0f;
    } else if (kind == kFadeOut) {
        elapsed = 0.0f;
        rate = 1.0f;
    }
    duration = seconds;
    held = 0;
}

void ActorFader::step(float seconds) {
    check_finite({seconds, elapsed, duration, rate});
    if (held || duration <= 0.0f) return;
    // A long frame moves the fade by at most 0.05, so a 1 second fade takes at least about 20
    // steps.
    elapsed += std::clamp(seconds, 0.0f, kMaxFadeStep) * rate;
    // Both tests are strict: landing exactly on an end keeps the fade running until a later step
    // passes it.
    if (elapsed < 0.0f || elapsed > duration) {
        elapsed = 0.0f;
        duration = 0.0f;  // over; the rate tells how it ended
    }
}

std::int32_t ActorFader::alpha() const {
    check_finite({elapsed, duration, rate});
    if (duration > 0.0f && !held) return saturating_truncation(elapsed / duration * 255.0f);
    if (held) return 0;
    return rate == 1.0f ? 255 : 0;
}

void ActorRespawnTimer::start(float delay, std::uint8_t next_stage) {
    check_finite({delay});
    if (delay < 0.0f) throw std::runtime_error("Actor respawn timer: negative delay");
    remaining = delay;
    stage = next_stage;
    armed = 1;
}

bool ActorRespawnTimer::tick(float delta) {
    check_finite({delta, remaining});
    if (delta < 0.0f) throw std::runtime_error("Actor respawn timer: negative script-clock delta");
    if (!armed) return false;
    remaining -= delta;
    if (remaining > 0.0f) return false;
    // Disarming makes the timer fire once per start; time past zero is dropped.
    armed = 0;
    remaining = 0.0f;
    return true;
}

std::uint32_t ActorRespawnTimer::advance(bool fired, bool fade_allowed, ActorFader& fader,
                                         std::uint8_t& invulnerable, std::uint8_t& shown) {
    check_finite({fader.elapsed, fader.duration, fader.rate});
    if (!fired) return 0;
    switch (stage) {
        case 0:
            invulnerable = 1;
            if (!fade_allowed) {
                // Asks again in 1000 ms, still in stage 0 and already invulnerable.
                start(1000.0f, 0);
                return 0;
            }
            fader.elapsed = 1.0f;
            fader.duration = 1.0f;
            fader.rate = -1.0f;
            fader.held = 0;
            shown = 0;
            start(3000.0f, 1);
            return kRespawnShown | kRespawnPutOutFire;
        case 1:
            // Protection lasts as long as the fade does: while one runs, this stage repeats every
            // 1000 ms.
            if (fader.duration == 0.0f) {
                invulnerable = 0;
                return kRespawnProtectionOver;
            }
            start(1000.0f, 1);
            return 0;
        default:
            throw std::runtime_error("Actor respawn timer: stage " + std::to_string(stage) +
                                     " does not exist");
    }
}

void ActorRespawnPoll::arm() {
    remaining = kPollInterval;
    armed = 1;
}

bool ActorRespawnPoll::poll(float delta, const ActorFader& fader) {
    check_finite({delta, remaining, fader.duration});
    if (delta < 0.0f) throw std::runtime_error("Actor respawn poll: negative script-clock delta");
    if (!armed) return false;
    remaining -= delta;
    if (remaining > 0.0f) return false;
    if (fader.duration != 0.0f) {
        remaining = kPollInterval;  // a fade still runs: wait another interval
        return false;
    }
    armed = 0;
    remaining = 0.0f;
    return true;
}

}  // namespace tovik
