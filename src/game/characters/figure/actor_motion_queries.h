#pragma once
// Questions an actor asks of its body's motions: how strongly the motions of
// a group are blended in (the navigation metric), where the current motion is
// in its cycle (the gait sample that drives footsteps) and where the root
// stands at either end of a motion (placing a climb, a ledge move or a
// takedown).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "animation_graph.h"
#include "animation_player.h"
#include "motion_controller.h"
#include "solo_actor_animation.h"

namespace tovik {

struct NavigationQuery {
    std::uint64_t node = 0;
    bool by_node = false;
    std::int32_t group = 0;
};

inline constexpr std::size_t kNavigationMaxMotions = 256;
inline constexpr std::size_t kNavigationMaxGroups = 4096;

// The summed weight of the first matching group of each active motion.
float navigation_metric(std::span<const ControllerRecord> active,
                        std::span<const AnimationPlayerGroup> groups, const AnimationGraph& graph,
                        const NavigationQuery& query);

// The phase of the first group of the current (last) motion that matches
// `group`, with the navigation metric of that group.
GaitSample gait_sample(std::span<const ControllerRecord> active,
                       std::span<const AnimationPlayerGroup> groups, const AnimationGraph& graph,
                       std::int32_t group);

// Whether a leaf of the graph belongs to phase group `group`, so that the
// model has a gait sample of that group to give while such a leaf plays.
bool has_gait_group(const AnimationGraph& graph, std::int32_t group);

// The root placement at the end (`end` true) or start of the motion `name`:
// empty unless exactly one graph node has that name and it is a leaf whose
// clip is loaded. The leaf's range picks the clip position (its end for the
// end of a forward leaf); the root key there is interpolated between frames.
std::optional<MotionEndpointPlacement> motion_endpoint_placement(const AnimationGraph& graph,
                                                                 const AnimationClipLibrary& clips,
                                                                 std::string_view name, bool end);

}  // namespace tovik
