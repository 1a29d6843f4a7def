#pragma once
// The player camera's rotation arithmetic: the look-at toward a locked
// object, the pick look-at with its hold bands, and the conversions between
// rotation rows, quaternions and angle triples. Rows are the images of the
// x, y and z axes (row vectors); quaternions are (x, y, z, w); z is up and a
// yaw of 0 looks along +y. Every value read and every intermediate result
// must be finite ("Player camera requires finite arithmetic"); a zero
// divisor raises "Player camera division by zero".

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "animation_float.h"
#include "followed_actor_view.h"

namespace tovik {

using CameraRows3 = std::array<Float4, 3>;
using CameraRows4 = std::array<Float4, 4>;

// The combat session's view of the objects the camera can lock on.
struct PlayerCameraLookAtHost {
    std::function<std::int32_t(std::uint64_t object)> object_id;
    std::function<bool(std::uint64_t object)> resolve;
    std::function<std::array<std::uint8_t, 3>(std::uint64_t object)> root;
    // The selected point of the object in world space.
    std::function<Float4(std::uint64_t object, std::int32_t selector)> point;
};

struct CameraLookAt {
    float pitch = 0.0f;
    float roll = 0.0f;  // always 0
    float yaw = 0.0f;
    float fourth = 0.0f;  // always 0
    bool established = false;
};

// The pitch and yaw from `reference` toward the locked object's point; not
// established for object 0, a changed identity, an unresolved object or root
// bytes other than (non-zero, non-zero, zero).
CameraLookAt look_at_angles(std::uint64_t object, std::int32_t id, std::int32_t selector,
                            const std::optional<Float4>& reference,
                            const PlayerCameraLookAtHost* host);

// Turns `rotation` toward the locked object unless the difference from the
// previous camera's view lies inside the hold bands (which the call updates).
Float4 pick_look_at(const Float4& rotation, bool& pitch_hold, bool& yaw_hold, std::uint64_t object,
                    std::int32_t id, std::int32_t selector, const std::optional<Float4>& reference,
                    const CameraRows4& previous_rows, const PlayerCameraLookAtHost* host);

// (pitch, roll, yaw, 0) of camera rows.
Float4 player_camera_view(const CameraRows3& rows);
// (a, b, c, 0), the angles about x, y and z that euler_zyx_quaternion turns
// back into the rows (for |b| below 90 degrees).
Float4 euler_zyx_angles(const CameraRows3& rows);
// The rotation Rz(c) Ry(b) Rx(a), through its rows.
Float4 euler_zyx_quaternion(float a, float b, float c);
// qz(yaw) qx(pitch) qy(roll), with the console's sine and cosine.
Float4 view_quaternion(float pitch, float roll, float yaw);
// The same with the platform's sine and cosine.
Float4 view_quaternion_platform(float pitch, float roll, float yaw);
// The turn about x by `angle`.
Float4 pitch_quaternion(float angle);
// The turn about the unit axis by `angle` (platform sine and cosine).
Float4 axis_angle_quaternion(const Float4& axis, float angle);
// The quaternion of rotation rows; with `positive_zeros` a zero sum or
// difference of two elements is taken as +0.
Float4 quaternion_from_rows(const CameraRows3& rows, bool positive_zeros);
Float4 quaternion_from_rows_signed(const CameraRows3& rows);
// The rotation quaternion of 3 x 4 rotation rows, as the actor's object
// actions turn a node's heading into a root rotation.
Float4 matrix_quaternion(const CameraRows3& rows);
// The aim offset of the second stick: (-y * 1.0471976, 0, -x * 2.7925267, 0),
// the first product negated when `flip_first` is set, the second when
// `flip_second` is.
Float4 camera_aim_vector(float x, float y, std::uint8_t flip_first, std::uint8_t flip_second);
// "Player camera target quaternion is zero" for a zero quaternion.
Float4 normalize_camera_quaternion(const Float4& q);
// Rows 0 to 2 turned by q in the rows' own frame; row 3 kept.
CameraRows4 rotate_camera_rows(const CameraRows4& rows, const Float4& q);
// A node's origin moved a quarter unit along its z row.
Float4 node_look_point(const Matrix16& node);
// A times B for 3 x 4 rows (B's fourth column kept as a column).
CameraRows3 multiply_rows(const CameraRows3& a, const CameraRows3& b);
// The orbit pitch tilted with the ground under the followed actor: downhill
// views tilt down by 80 % of the slope, uphill ones up by 50 %.
float slope_pitch(float rest, const Float4& rotation, const PlayerCameraFollowView& view);
// The angle brought into [-pi, pi] by whole turns.
float wrap_angle(float angle);

}  // namespace tovik
