#pragma once
// The effect cues a motion request carries: points of the motion at which a
// motion effect is raised for an actor. The ladder mounts raise effect 92,
// one of the three effects (83, 88, 92) the actor's animation receiver turns
// into its "F_LADDER_M" sound, at the points the ledge action chose.

#include <cstdint>
#include <vector>

namespace tovik {

inline constexpr std::uint32_t kLadderMountEffect = 92;

struct MotionEffectCue {
    float from = 0;
    float to = 0;  // the ladder mounts hold `from` here too
    std::uint32_t effect = kLadderMountEffect;
    std::uint64_t target = 0;  // the handle of the actor the effect reaches
    friend bool operator==(const MotionEffectCue&, const MotionEffectCue&) = default;
};

// One cue per point, in the points' order: both points the point, effect 92,
// the mounting actor's handle as target. The points pass unchanged; the
// motion request refuses non-finite ones when it is validated.
std::vector<MotionEffectCue> ladder_mount_effect_cues(std::uint64_t target,
                                                      const std::vector<float>& points);

}  // namespace tovik
