#pragma once
// The player camera's view of the actor it follows, built once a step after
// the actor world has stepped: the actor's state is laid out as the console
// records the camera snapshot reads (the physical state and the status
// record) and read through the character step's snapshot.

#include <cstdint>

#include "player_camera.h"

namespace tovik {

class SoloActorSimulation;

// `mode_flags`: the low 8 bits of the camera's mode word; with bits 1 to 3
// the actor must have an animation model (its skeleton nodes 14 and 15).
PlayerCameraFollowView build_camera_follow_view(SoloActorSimulation& actor,
                                                std::uint8_t mode_flags);

}  // namespace tovik
