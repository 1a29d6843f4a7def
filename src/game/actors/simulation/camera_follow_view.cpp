#include "camera_follow_view.h"

#include <array>
#include <bit>
#include <cstring>

#include "solo_actor_simulation.h"

namespace tovik {
namespace {

void put_word(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_float4(std::span<std::uint8_t> bytes, std::size_t offset, const Float4& value) {
    for (int i = 0; i < 4; ++i)
        put_word(bytes, offset + 4 * i, std::bit_cast<std::uint32_t>(value[i]));
}

// The actor seen as the console's records: the physical state's words that
// the camera reads sit at their console offsets (the prediction's position at
// 0x2c and velocity at 0x4c, the position-valid byte at 0xa8, the floor-seen
// byte at 0xb8 and the probe offset at 0xbc, the vertical offset at 0x100,
// the free byte at 0x14c, the floor plane at 0x354); the status record's
// motion flags at 0x0c and its top action at 0x14.
class SoloActorFollowSource final : public FollowedActorSimulation, public FollowedActorAnimation {
public:
    explicit SoloActorFollowSource(SoloActorSimulation& actor) : actor_(actor) {
        const ActorPhysicalFrameState& state = actor.physical_state();
        put_float4(physical_, 0x2c, state.prediction.position);
        put_float4(physical_, 0x4c, state.prediction.velocity);
        physical_[0xa8] = state.position_valid;
        physical_[0xb8] = state.response.floor_seen;
        put_float4(physical_, 0xbc, state.response.probe_offset);
        put_word(physical_, 0x100, std::bit_cast<std::uint32_t>(state.response.vertical_offset));
        physical_[0x14c] = state.response.free;
        put_float4(physical_, 0x354, state.floor_plane);
        const ActorAnimationReceiverState& status = actor.status_record();
        put_word(status_, 0x0c, status.motion_flags);
        put_word(status_, 0x14, static_cast<std::uint32_t>(status.top_action));
        root_ = actor.root_matrix();
        second_ = actor.edge_root_matrix();
        third_ = actor.ladder_root_matrix();
    }

    RootTransform root_matrix() const override { return root_; }
    RootTransform second_root_matrix() const override { return second_; }
    RootTransform third_root_matrix() const override { return third_; }
    std::span<const std::uint8_t> physical_state() const override { return physical_; }
    std::span<const std::uint8_t> status_record() const override { return status_; }
    Float4 current_position() const override { return actor_.current_position(); }
    float edge_ladder_value() const override { return actor_.anchor_value(1); }
    float ladder_value() const override { return actor_.anchor_value(2); }
    RigidPose root_pose() const override { return actor_.root_pose(); }
    std::span<const Matrix16> node_matrices() const override { return actor_.node_matrices(); }

private:
    SoloActorSimulation& actor_;
    std::array<std::uint8_t, kFollowedPhysicalStateBytes> physical_{};
    std::array<std::uint8_t, kFollowedStatusRecordBytes> status_{};
    RootTransform root_, second_, third_;
};

}  // namespace

PlayerCameraFollowView build_camera_follow_view(SoloActorSimulation& actor,
                                                std::uint8_t mode_flags) {
    const SoloActorFollowSource source(actor);
    PlayerCameraFollowView view;
    snapshot_followed_actor(source, source, view, mode_flags);
    return view;
}

}  // namespace tovik
