#pragma once
// The records of the player's pad movement: what a movement routine reads
// from the pad, what it keeps between frames and what it asks of the body.

#include <array>
#include <cstdint>

namespace tovik {

struct PadMoveInput {
    float stick_x = 0.0f;
    float stick_y = 0.0f;  // positive forward
    float strafe_positive = 0.0f;
    float strafe_negative = 0.0f;
    float elapsed = 0.0f;
    std::uint8_t pivot = 0;
};

struct PadMoveState {
    std::uint8_t reversed = 0;
    std::array<std::uint8_t, 3> carried{};
    float turn = 0.0f;
    float previous_move_x = 0.0f;
    float quick_turn_timer = 0.0f;
    std::uint8_t quick_turn_armed = 0;
};

struct PadMoveRequest {
    std::array<float, 4> move{};
    float speed = 0.0f;
    float turn_rate = 0.0f;
    std::uint8_t flag = 0;
    std::array<std::uint8_t, 2> pair{};
    std::uint8_t single = 0;
    std::uint32_t selector = 0;  // an action code, -1 for none, or a camera yaw's bits
};

}  // namespace tovik
