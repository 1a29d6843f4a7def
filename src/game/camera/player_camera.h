#pragma once
// The player camera: once a frame it decides where the camera looks from and
// which way it faces, and hands that to the camera rig. It follows one actor
// in one of three ways chosen by the mode word the actor's logic produces:
// orbit (bit 2 clear) behind the actor on a boom, turning with the actor and
// pitching with the ground, turning toward a locked object with bit 1; aim
// (bit 2) with its own yaw and pitch from the turn rates and a look-at toward
// a locked object; aim through the head (bits 2 and 3) with no boom and the
// camera turned by the actor's head rotation.
//
// The update works on a copy that replaces the record at the end. Non-finite
// values raise "Player camera requires finite arithmetic".

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "animation_float.h"
#include "camera_rig.h"
#include "camera_view.h"
#include "followed_actor_view.h"

namespace tovik {

inline constexpr std::uint32_t kPlayerCameraPick = 0x2;     // orbit with pick look-at
inline constexpr std::uint32_t kPlayerCameraAim = 0x4;      // aim view
inline constexpr std::uint32_t kPlayerCameraHead = 0x8;     // with aim: through the head
inline constexpr std::uint32_t kPlayerCameraNear = 0x400;   // boom 5
inline constexpr std::uint32_t kPlayerCameraClose = 0x800;  // boom 2, over bit 10

struct PlayerCamera {
    CameraRig rig{0.0f};
    std::uint32_t previous_mode = 0;
    std::uint32_t mode = 0;
    std::uint64_t lock_object = 0;  // 0: no lock
    std::int32_t lock_id = -1;      // the identity the locked object must still report
    std::int32_t lock_point = -1;
    float lock_timer = 0.0f;  // seconds the lock survives without renewal
    // 0 the actor's root pose, 1 its second attachment, 2 a blend of the
    // second and third.
    std::int32_t follow_state = 0;
    float look_height = 0.0f;
    float pitch = -0.0645771846f;
    float roll = 0.0f;
    float yaw = 0.0f;  // within [-pi, pi]
    Float4 aim_quaternion{};
    bool pitch_hold = false;
    bool yaw_hold = false;
    CameraRows4 rig_matrix{};
    // Rows 0 to 2 the camera's x, y (view) and z axes, row 3 its position.
    CameraRows4 camera_matrix{};
    // The heading of the previous frame's view direction.
    float view_heading = 0.0f;

    PlayerCamera() = default;
    bool operator==(const PlayerCamera&) const = default;
};

struct PlayerCameraLock {
    std::uint64_t object = 0;
    std::int32_t id = 0;
};

struct PlayerCameraInput {
    std::uint32_t mode = 0;
    float look_height_base = 4.73f;
    float boom_length = 13.0f;
    float shoulder_offset = 0.5f;
    float rest_pitch = -0.0645771846f;
    Float4 look_offset{};    // x pitch offset, z yaw offset (radians)
    Float4 turn_rates{};     // x pitch rate, z yaw rate (radians per second)
    float fov = 1.1344640f;  // 65 degrees
    std::optional<PlayerCameraLock> lock;
    std::int32_t lock_point = -1;
    const PlayerCameraLookAtHost* look_at_host = nullptr;
    std::optional<Float4> aim_quaternion;
};

// One frame; elapsed must be positive. The host pointers go to the rig.
void update_player_camera(PlayerCamera& camera, const PlayerCameraInput& input,
                          const PlayerCameraFollowView& view, float elapsed,
                          const CameraCollisionHost* collision, const CameraZoomHost* zoom,
                          const CameraRandom* random);

// The turn of one frame: yaw and pitch moved by the rates, yaw wrapped once,
// pitch held within 70 degrees (88 with the aim bit). Answers (yaw, pitch).
std::array<float, 2> player_camera_turn(float yaw, float pitch, const Float4& turn_rates,
                                        float elapsed, std::uint32_t mode);

// The player's controls as camera control fields.
// Mode bits of the aim: 0 unless aiming (0x100); then 4, or 12 (through the
// head) unless the held class is 1.
std::uint32_t player_camera_flags(std::uint32_t control,
                                  const std::function<std::uint8_t()>& held_class);
// Bit 5 of the control word as mode bit 1.
std::uint32_t player_camera_pick_bit(std::uint32_t control);
// The head view's rotation: q followed by 35 % of q again.
Float4 player_camera_actor_step(const Float4& q);

}  // namespace tovik
