#pragma once
// The upper-body motion registry of one character: its animation graph's
// nodes by name, the clip facts of a node and the clip keys the upper-body
// pass reads, built once per node and shared by every copy of the registry.
// The graph and the clip bank must outlive the registry.
//
// Error texts (std::runtime_error), each starting "Combat throws: ":
//   "the motion name \"{name}\" names two graph nodes"
//   "the upper-body motion \"{name}\" is not a node of the character's graph (0018a670 would
//    answer registry ID 0; every name the playback installs must resolve)"
//   "the clip \"{clip}\" of motion node {ID} is not in the clip bank"
//   "the key words of clip \"{clip}\" do not match its stride"

#include "actor_motion_registry.h"
#include "secondary_playback.h"

namespace tovik {

class AnimationGraph;

SecondaryMotionRegistry make_secondary_motion_registry(const AnimationGraph& graph,
                                                       const AnimationClipBank& clips);

}  // namespace tovik
