/*
 * Turns each motion point into one cue aimed at a single target, so an empty point list yields no
 * cues.
 */
#include "motion_effect_cues.h"

namespace tovik {

std::vector<MotionEffectCue> ladder_mount_effect_cues(std::uint64_t target,
                                                      const std::vector<float>& points) {
    std::vector<MotionEffectCue> cues;
    cues.reserve(points.size());
    for (const float point : points) cues.push_back({point, point, kLadderMountEffect, target});
    return cues;
}

}  // namespace tovik
