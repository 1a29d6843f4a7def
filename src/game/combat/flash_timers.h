#pragma once
// The two flash timers of an actor's senses (how long it stays blind, how
// long its flash exposure lasts): each running timer falls with the frame
// time and stops at 0.

namespace tovik {

void step_flash_timers(float& blindness, float& exposure, float dt);

}  // namespace tovik
