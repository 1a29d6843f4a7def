/*
 * Answers the movement routines with constants, apart from the movement mode, the host flag and
 * the position, which are read through three borrowed pointers. link() supplies those pointers,
 * and because they are read on each call the answers follow the actor's present state. The handle
 * is ignored throughout, so the same answer comes back whichever actor is asked about. Nothing is
 * written back, and a sent action is dropped.
 */
#include "solo_movement_host.h"

#include "physical_state.h"

namespace tovik {

// The host does not own these addresses: they must stay valid while it is in use, or be linked
// again. Each may be null, since each reader tests its own pointer.
void SoloMovementHost::link(const ActorPhysicalFrameState* movement_state, const Float4* position,
                            const std::uint8_t* movement_flag) {
    movement_state_ = movement_state;
    position_ = position;
    movement_flag_ = movement_flag;
}

bool SoloMovementHost::status_bit(Handle) { return false; }
std::uint8_t SoloMovementHost::life_state(Handle) { return 0; }
// Empty means that there is no answer, which a caller can tell apart from a plain false.
std::optional<bool> SoloMovementHost::agent_friendly(Handle) { return std::nullopt; }
std::optional<bool> SoloMovementHost::agent_hostile(Handle) { return std::nullopt; }
std::optional<std::uint8_t> SoloMovementHost::default_team() { return std::nullopt; }

std::uint32_t SoloMovementHost::movement_mode(Handle) {
    return movement_state_ ? movement_state_->mode : 0;
}

bool SoloMovementHost::movement_host_flag(Handle) {
    return movement_flag_ && *movement_flag_ != 0;
}

std::array<float, 6> SoloMovementHost::body_shape(Handle) {
    return {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 6.0f};
}

std::array<float, 16> SoloMovementHost::root_transform(Handle) {
    // Only the position is real; the rotation part is the identity whatever way the actor faces. A
    // position of (3, 4, 5) gives a last row of 3, 4, 5, 1, and an unlinked host reports the
    // origin.
    const Float4 p = position_ ? *position_ : Float4{0.0f, 0.0f, 0.0f, 1.0f};
    return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f, 0.0f, p[0], p[1], p[2], 1.0f};
}

bool SoloMovementHost::root_enabled(Handle) { return false; }
bool SoloMovementHost::root_present(Handle) { return false; }
bool SoloMovementHost::root_retired(Handle) { return false; }
std::uint8_t SoloMovementHost::controlled(Handle) { return 1; }
std::uint8_t SoloMovementHost::handle_kind(Handle) { return 2; }

std::array<float, 4> SoloMovementHost::position(Handle) {
    // Returns w as stored, whereas root_transform() always writes 1 there.
    return position_ ? *position_ : Float4{0.0f, 0.0f, 0.0f, 1.0f};
}

bool SoloMovementHost::same_relation_root(Handle, Handle) { return false; }
std::uint64_t SoloMovementHost::reserved_zero() { return 0; }
std::uint64_t SoloMovementHost::link_query() { return 0; }
SoloMovementHost::Handle SoloMovementHost::next_handle(Handle) { return 0; }

// Empty for every list position, so a walk over the list meets no other actor.
std::optional<SoloMovementHost::Handle> SoloMovementHost::movement_list_entry(std::uint64_t) {
    return std::nullopt;
}

std::optional<SoloMovementHost::Handle> SoloMovementHost::checked_handle(Handle) {
    return std::nullopt;
}

std::optional<SoloMovementHost::Handle> SoloMovementHost::agent_handle(std::uint64_t) {
    return std::nullopt;
}

float SoloMovementHost::edge_anchor_value(Handle) { return 0.0f; }
float SoloMovementHost::ladder_anchor_value(Handle) { return 0.0f; }
void SoloMovementHost::send_action(Handle, Handle, std::uint32_t) {}

}  // namespace tovik
