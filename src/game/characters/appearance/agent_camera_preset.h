#pragma once
// A figure camera of the agent screens, read from a MANSORT2 record (48
// bytes, twelve floats). The screens glide a figure camera toward the preset
// of the figure's pair (AgentPartCache::approach_camera) and build its
// matrices from it (agent_camera.h).

#include <array>

namespace tovik {

struct AgentCameraPreset {
    std::array<float, 4> carried{};  // taken over only when a glide ends
    float carried_too = 0.0f;
    float half_fov = 0.0f;  // radians
    float eye_x = 0.0f;     // the projection uses (eye_x, -eye_y, eye_z)
    float eye_y = 0.0f;
    float eye_z = 0.0f;
    float angle_x = 0.0f;  // rotations of the view (radians)
    float angle_y = 0.0f;
    float angle_z = 0.0f;

    bool operator==(const AgentCameraPreset&) const = default;
};
static_assert(sizeof(AgentCameraPreset) == 48);

}  // namespace tovik
