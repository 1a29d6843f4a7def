#pragma once
// The shells an actor's guns throw out: where its two hands were on the last
// two frames, and up to sixteen shells that fly with the hand's motion and a
// small random kick, slow, fall, and die below a floor or when too old.
// Every failure is "Shell eject: ..." and leaves the block as it was.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "animation_float.h"
#include "gun_model.h"

namespace tovik {

struct ShellRecord {
    Float4 position{};
    Float4 orientation{};  // rotation quaternion
    Float4 velocity{};
    float fall_speed = 0;
    float floor_height = 0;
    std::uint32_t mesh_data_offset = 0;
    std::uint16_t mesh_block_count = 0;
    std::uint16_t age = 0;  // frames; 0 = free
};

struct ActorWeaponBlock {
    std::array<Float4, 2> previous_hands{};
    std::array<Float4, 2> current_hands{};
    std::array<ShellRecord, 16> shells{};
    std::int8_t live_count = 0;  // as counted by the last update_shells
};

// The 16 written bytes at `offset` as four floats.
Float4 gun_model_vec4(const GunModel& model, std::size_t offset);

void eject_shell(ActorWeaponBlock& block, const GunModel& model, std::uint64_t hand,
                 const Matrix16& attach, const Matrix16& root,
                 const std::function<std::uint32_t()>& random);
void update_shells(ActorWeaponBlock& block, float elapsed_seconds);
void track_hand(ActorWeaponBlock& block, std::uint64_t hand, const Matrix16& matrix);
// The live shells' indexes, no more than the last update counted.
std::vector<std::uint64_t> shells_to_draw(const ActorWeaponBlock& block);
Matrix16 shell_matrix(const ShellRecord& shell);

}  // namespace tovik
