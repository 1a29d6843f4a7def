#pragma once
// After the physical response an actor's floor root is moved to where the
// actor stands: at a world position, raised onto the floor when asked, or at
// the edge root's world transform. The routine records how far it raised the
// root.

#include <cstdint>

#include "actor_root_attachments.h"

namespace tovik {

struct ActorResponsePlacementInput {
    std::uint64_t root = 0;
    std::uint64_t secondary_root = 0;
    bool has_secondary_root = false;
    Float4 position{};
    bool raise = false;
    bool raise_blocked = false;
    float floor_height = 0.0f;
    std::uint32_t flags = 0;  // bit 3: take the secondary root's world transform
};

struct ActorResponsePlacementState {
    float floor_height = 0.0f;
    float lift = 0.0f;
};

// All or nothing: a failure leaves the table and the state as they were.
void place_actor_response(ActorResponsePlacementState& state, ActorRootAttachments& roots,
                          const ActorResponsePlacementInput& input);

}  // namespace tovik
