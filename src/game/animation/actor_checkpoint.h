#pragma once
// The checkpoint each actor keeps: the place and values it returns to, and
// an optional label announcing a newly reached checkpoint for a few seconds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "animation_float.h"

namespace tovik {

struct ActorCheckpoint {
    Matrix16 transform{};  // rotation rows, then the position with 1
    std::int32_t health = 0;
    std::int32_t value_b = 0;
    std::int32_t value_c = 0;          // 100 when built from a spawn transform
    std::optional<float> label_timer;  // seconds of label display left
    std::optional<std::string> label;
};

struct ActorCheckpointLabel {
    std::string text;
    std::uint8_t style = 0;
    Float4 tint{};
};

// Refuses an infinite or NaN element ("Actor checkpoint: nonfinite spawn
// transform"); subnormal values pass.
ActorCheckpoint checkpoint_from_spawn(const Matrix16& transform, std::int32_t health,
                                      std::int32_t value_b);

// Places the checkpoint at a node turned by `yaw` about the vertical axis
// (the console's cosine and sine), with a label shown for five seconds.
// A failing call changes nothing.
void set_checkpoint_at_node(ActorCheckpoint& cp, const std::array<float, 3>& position, float yaw,
                            std::int32_t health, std::int32_t value_b, std::string&& name);

// Once per actor step: the label to draw, if any, fading over its last
// second; the timer runs down by `elapsed`.
std::optional<ActorCheckpointLabel> step_checkpoint_label(ActorCheckpoint& cp, float elapsed,
                                                          std::uint8_t style);

// The horizontal offset that centres a label `width` wide: -(width / 2),
// rounded toward zero.
std::int32_t label_centre_offset(std::int32_t width);

}  // namespace tovik
