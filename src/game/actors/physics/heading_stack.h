#pragma once
// The actor's heading stack: heading entries pushed, updated and released by
// the heading movement modes (5 and 8); the newest entry is the target of the
// actor's heading curve. Commands from translated routines set an entry or
// retarget the curve.

#include <array>
#include <cstdint>
#include <vector>

#include "actor_heading.h"
#include "angle_curve.h"

namespace tovik {

struct ActorHeadingStack {
    std::vector<float> headings;    // the last one is the curve's target
    AngleCurve curve;               // the actor's heading curve
    std::vector<std::uint8_t> live; // 1 while the entry's owner holds it
    // The entry of the actor's own heading, which the heading step and the
    // teleport and hit turns write: the base entry, below whatever a lock or
    // aim pushed on top, so those writes never overwrite the lock's heading.
    // Cleared when the actor is built; nothing moves it.
    std::uint64_t stamp = 0;

    // Kind 0 stores `angle` at `index`; kind 1 retargets the curve to the
    // newest entry with `blend` as the segment duration. Other kinds answer
    // false and are left to the actor simulation.
    static bool apply_command(ActorHeadingStack& stack, const ActorHeadingCommand& command);

    // Once per frame with the movement modes of the previous and the current
    // frame; `own_index` is the actor's own entry, -1 when it holds none.
    // Works on a copy: a failure leaves the stack and the index as they were.
    static void track_mode(ActorHeadingStack& stack, std::int32_t& own_index,
                           std::int32_t mode_before, std::int32_t mode_now, bool has_heading,
                           float heading);

    bool operator==(const ActorHeadingStack&) const = default;
};

}  // namespace tovik
