#pragma once
// The services the jump, hanging and air-state routines share: the hanging
// arithmetic check, the motion host, the named-motion installer with its
// list of installed motions, and the transform of a point by a pose.
//
// Error texts (std::runtime_error):
//   "Actor hanging: nonfinite arithmetic"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checked_arithmetic.h"
#include "ledge_motion.h"

namespace tovik {

// Non-finite values fail; subnormal ones become zeros of their sign.
extern const CheckedArithmetic kHangingArithmetic;

struct ActorHangMotionHost {
    std::function<ActorMotionRegistration(std::string_view)> register_slider;
    std::function<ActorMotionRegistration(std::string_view)> register_blend;
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> play_motion;
};

// (name, install mode) of each motion installed; an empty name is the
// retained motion.
using HangMotionList = std::vector<std::pair<std::string, std::int32_t>>;

MotionTiming blend_timing(float blend);

// Registers the name with `register_slider`; an unknown name installs
// nothing and drops the timed events.
void install_hang_motion(HangMotionList& list, const ActorHangMotionHost& host,
                         std::string_view name, MotionInstallMode mode, const MotionTiming& timing,
                         const MotionEventBindings& bindings, std::uint64_t actor,
                         std::vector<MotionPhaseHook> timed_events);

// The point (w exactly 1) or vector v rotated by `rotation` and moved by
// `translation`.
std::array<float, 4> transform_by_pose(const std::array<float, 4>& v,
                                       const std::array<float, 4>& rotation,
                                       const std::array<float, 4>& translation);

}  // namespace tovik
