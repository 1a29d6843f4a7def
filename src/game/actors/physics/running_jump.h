#pragma once
// Where an actor not driven by a player takes the running jump of a jump
// zone it runs into: the zone's box is reduced to a segment along its longest
// axis, and the actor's movement line crossing that segment ahead of it is
// the take-off point.
//
// Error texts (std::runtime_error):
//   "Actor running jump: nonfinite arithmetic"
//   "Actor action 0x17: jump-zone side other than 1/2 (the original sends an uninitialized action)"

#include <array>
#include <cstdint>

namespace tovik {

struct JumpZoneMessage {
    std::uint8_t zone_kind = 0;  // 6 for a jump zone
    std::uint32_t trigger = 0;
    std::int32_t side = 0;  // 1 or 2
};

struct JumpZoneGeometry {
    std::array<float, 3> box_min{};
    std::array<float, 3> box_max{};
    std::array<std::array<float, 4>, 4> placement{};  // row vectors, translation in row 3
    std::uint8_t has_placement = 0;
    std::uint8_t found = 0;
};

struct RunningJumpInput {
    std::uint8_t override_player = 0;  // the receiver state's override: not player driven
    std::uint8_t player_driven = 0;
    std::uint32_t previous_frame_flags = 0;  // bit 1 required
    std::int32_t action = 0;
    std::array<float, 4> move_input{};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 4> position{};
};

struct RunningJumpAnswer {
    std::uint32_t jump_action = 0;  // 21 side 1, 22 side 2
    std::array<float, 3> take_off{};
    float heading = 0;  // side 2: the segment's heading; side 1: 1.0
    std::uint8_t valid = 0;
};

RunningJumpAnswer find_running_jump(const JumpZoneMessage& message, const RunningJumpInput& input,
                                    const JumpZoneGeometry& geometry);

}  // namespace tovik
