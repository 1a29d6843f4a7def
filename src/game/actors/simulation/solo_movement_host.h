#pragma once
// The movement host of an actor alone: it answers every question of the
// actor's movement routines about another actor as if no other actor
// existed, from three places of the actor's own state.

#include <cstdint>

#include "actor_movement_world_host.h"
#include "animation_float.h"

namespace tovik {

struct ActorPhysicalFrameState;

class SoloMovementHost final : public ActorMovementWorldHost {
public:
    // The addresses are the actor's own; the actor's hosts fill them when
    // they are built, and an unlinked host answers from zeros.
    void link(const ActorPhysicalFrameState* movement_state, const Float4* position,
              const std::uint8_t* movement_flag);

    bool status_bit(Handle actor) override;
    std::uint8_t life_state(Handle actor) override;
    std::optional<bool> agent_friendly(Handle actor) override;
    std::optional<bool> agent_hostile(Handle actor) override;
    std::optional<std::uint8_t> default_team() override;
    std::uint32_t movement_mode(Handle actor) override;
    bool movement_host_flag(Handle actor) override;
    std::array<float, 6> body_shape(Handle actor) override;
    std::array<float, 16> root_transform(Handle actor) override;
    bool root_enabled(Handle actor) override;
    bool root_present(Handle actor) override;
    bool root_retired(Handle actor) override;
    std::uint8_t controlled(Handle actor) override;
    std::uint8_t handle_kind(Handle actor) override;
    std::array<float, 4> position(Handle actor) override;
    bool same_relation_root(Handle first, Handle second) override;
    std::uint64_t reserved_zero() override;
    std::uint64_t link_query() override;
    Handle next_handle(Handle handle) override;
    std::optional<Handle> movement_list_entry(std::uint64_t position) override;
    std::optional<Handle> checked_handle(Handle actor) override;
    std::optional<Handle> agent_handle(std::uint64_t slot) override;
    float edge_anchor_value(Handle actor) override;
    float ladder_anchor_value(Handle actor) override;
    void send_action(Handle sender, Handle target, std::uint32_t action) override;

private:
    const ActorPhysicalFrameState* movement_state_ = nullptr;
    const Float4* position_ = nullptr;
    const std::uint8_t* movement_flag_ = nullptr;
};

}  // namespace tovik
