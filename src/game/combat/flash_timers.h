#pragma once
// The two flash timers of an actor's senses (how long it stays blind, how
// long its flash exposure lasts): each running timer falls with the frame
// time and stops at 0. Their values pass the area effects' float test.
//
// Error text (std::runtime_error): "Area effect: nonfinite arithmetic".

namespace tovik {

// A non-finite value raises; a subnormal one becomes a zero of its sign.
float area_effect_float(float value);

void step_flash_timers(float& blindness, float& exposure, float dt);

}  // namespace tovik
