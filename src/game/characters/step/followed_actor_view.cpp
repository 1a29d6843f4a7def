/*
 * Copies one actor's state from two raw byte records and a few typed getters into the camera's
 * record. The sizes of both byte records are checked before anything is read, so the fixed offsets
 * need no checks of their own. The kind in the status record decides which further root
 * attachments are read, and the mode flags decide which skeleton nodes are computed. Everything
 * gathers in a local record that is assigned last, so an exception on the way leaves the caller's
 * view as it was.
 */
#include "followed_actor_view.h"

#include <bit>
#include <stdexcept>

#include "animated_character.h"

namespace tovik {

namespace {

constexpr std::int32_t kHeadNode = 14;
constexpr std::int32_t kNeckNode = 15;

// Builds the word byte by byte, so neither alignment nor the host's byte order matters. The index
// is unchecked: offset + 3 must lie inside the span. Bytes 00 00 80 3f give 0x3f800000, which
// float_at turns into 1.0.
std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

float float_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<float>(word_at(bytes, offset));
}

Float4 float4_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return {float_at(bytes, offset), float_at(bytes, offset + 4), float_at(bytes, offset + 8),
            float_at(bytes, offset + 12)};
}

bool is_ladder_kind(std::int32_t kind) {
    return kind == 16;
}

bool has_second_root(std::int32_t kind) {
    return kind == 1 || kind == 7 || kind == 8 || kind == 16 || kind == 20;
}

}  // namespace

RigidPose AnimatedCharacterFollowPose::root_pose() const {
    const AnimationPlayerState& player = character_.model().player();
    return {player.root_rotation[0],    player.root_rotation[1],    player.root_rotation[2],
            player.root_rotation[3],    player.root_translation[0], player.root_translation[1],
            player.root_translation[2], player.root_translation[3]};
}

std::span<const Matrix16> AnimatedCharacterFollowPose::node_matrices() const {
    return character_.model().player().world_matrices;
}

void snapshot_followed_actor(const FollowedActorSimulation& actor,
                             const FollowedActorAnimation& animation, FollowedActorView& view,
                             std::uint8_t mode_flags) {
    const std::span<const std::uint8_t> physical = actor.physical_state();
    const std::span<const std::uint8_t> status = actor.status_record();
    // The furthest read below is the ground normal, ending at 0x354 + 16 = 0x364, exactly the size
    // demanded here.
    if (physical.size() < kFollowedPhysicalStateBytes) {
        throw std::runtime_error("Followed actor physical state is shorter than 0x364 bytes");
    }
    if (status.size() < kFollowedStatusRecordBytes) {
        throw std::runtime_error("Followed actor status record is shorter than 0x18 bytes");
    }

    FollowedActorView next;
    next.root = actor.root_matrix();
    next.state_kind = static_cast<std::int32_t>(word_at(status, 0x14));
    next.status_word = word_at(status, 0x0c);
    // Kind 16 passes this test and the next, so it fills both extra roots. For other kinds the
    // skipped fields hold a fresh record's defaults, not last frame's values.
    if (has_second_root(next.state_kind)) next.second_root = actor.second_root_matrix();
    if (is_ladder_kind(next.state_kind)) {
        next.third_root = actor.third_root_matrix();
        next.edge_ladder_value = actor.edge_ladder_value();
        next.ladder_value = actor.ladder_value();
    }

    next.valid = true;
    next.look_drop = float_at(physical, 0x100);
    next.pitch_vector_valid = physical[0x14c] != 0;
    next.pitch_vector = float4_at(physical, 0x4c);
    next.ground_valid = physical[0xb8] != 0;
    next.ground_normal = float4_at(physical, 0x354);

    // The byte at 0xa8 picks the base point: the record's own vector at 0x2c, or the simulation's
    // current position when it is zero.
    const Float4 base = physical[0xa8] != 0 ? float4_at(physical, 0x2c) : actor.current_position();
    const Float4 offset = float4_at(physical, 0xbc);
    for (int i = 0; i < 4; ++i) next.position[i] = base[i] + offset[i];

    // Flag 0x04 alone gives just the position; flag 0x08 gives both position and matrix.
    if ((mode_flags & 0x0c) != 0) {
        next.node14_position =
            model_node_offset(animation.root_pose(), animation.node_matrices(), kHeadNode);
    }
    if ((mode_flags & 0x08) != 0) {
        next.node14_matrix =
            model_node_matrix(animation.root_pose(), animation.node_matrices(), kHeadNode);
    }
    if ((mode_flags & 0x02) != 0) {
        next.node15_position =
            model_node_offset(animation.root_pose(), animation.node_matrices(), kNeckNode);
    }
    next.present = true;
    view = next;
}

}  // namespace tovik
