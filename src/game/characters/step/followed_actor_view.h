#pragma once
// What the player camera needs of the actor it follows, copied once a frame
// after the actor simulation has stepped and before the camera is updated:
// the transforms of the actor's root attachments, the state words that pick
// the camera's behaviour, the actor's reference point, and, when the camera's
// mode asks for them, skeleton nodes 14 and 15 of the actor's animated model.
//
// The actor simulation and the animation adapter that drive the actor are
// reached through the two small interfaces below, so the camera's record does
// not depend on how either is built.

#include <cstdint>
#include <optional>
#include <span>

#include "animation_float.h"
#include "pose_matrix.h"
#include "root_animation.h"

namespace tovik {

class AnimatedCharacter;

struct FollowedActorView {
    // Current, second and third selected root attachments.
    RootTransform root;
    RootTransform second_root;       // state kinds 1, 7, 8, 16 and 20
    RootTransform third_root;        // state kind 16
    float edge_ladder_value = 0.0f;  // "edgeladd", state kind 16
    float ladder_value = 0.0f;       // "ladd", state kind 16
    bool valid = false;
    // The physical state's word at 0x100; the camera lowers its look point
    // by it, so it is kept as the float it holds.
    float look_drop = 0.0f;
    bool pitch_vector_valid = false;        // byte 0x14c
    Float4 pitch_vector{};                  // bytes 0x4c..0x5b
    bool ground_valid = false;              // byte 0xb8
    Float4 ground_normal{};                 // bytes 0x354..0x363
    Float4 position{};                      // the actor's reference point plus its offset
    std::int32_t state_kind = 0;            // status record word 0x14
    std::uint32_t status_word = 0;          // status record word 0x0c
    std::optional<Float4> node14_position;  // mode flag bit 2 or 3
    std::optional<Matrix16> node14_matrix;  // mode flag bit 3
    std::optional<Float4> node15_position;  // mode flag bit 1
    // The record was built this frame.
    bool present = false;
};

// The camera code calls the same record by its own name.
using PlayerCameraFollowView = FollowedActorView;

// The reads of the actor simulation that the snapshot makes.
class FollowedActorSimulation {
public:
    virtual ~FollowedActorSimulation() = default;
    virtual RootTransform root_matrix() const = 0;
    virtual RootTransform second_root_matrix() const = 0;
    virtual RootTransform third_root_matrix() const = 0;
    // The console records, as bytes (little-endian words).
    virtual std::span<const std::uint8_t> physical_state() const = 0;
    virtual std::span<const std::uint8_t> status_record() const = 0;
    virtual Float4 current_position() const = 0;
    virtual float edge_ladder_value() const = 0;
    virtual float ladder_value() const = 0;
};

// The animated model that the actor's animation adapter drives.
class FollowedActorAnimation {
public:
    virtual ~FollowedActorAnimation() = default;
    // Rotation quaternion, then position.
    virtual RigidPose root_pose() const = 0;
    virtual std::span<const Matrix16> node_matrices() const = 0;
};

// The pose of an animated character, for adapters that drive one.
class AnimatedCharacterFollowPose final : public FollowedActorAnimation {
public:
    explicit AnimatedCharacterFollowPose(const AnimatedCharacter& character)
        : character_(character) {}
    RigidPose root_pose() const override;
    std::span<const Matrix16> node_matrices() const override;

private:
    const AnimatedCharacter& character_;
};

inline constexpr std::size_t kFollowedPhysicalStateBytes = 0x364;
inline constexpr std::size_t kFollowedStatusRecordBytes = 0x18;

// Fills `view` from the actor; `mode_flags` are the low 8 bits of the player
// camera's mode flags. On failure `view` is left as it was.
void snapshot_followed_actor(const FollowedActorSimulation& actor,
                             const FollowedActorAnimation& animation, FollowedActorView& view,
                             std::uint8_t mode_flags);

}  // namespace tovik
