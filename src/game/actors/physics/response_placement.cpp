#include "response_placement.h"

#include <cmath>
#include <stdexcept>

namespace tovik {
namespace {

float valid(float v) {
    if (!std::isfinite(v) || (v != 0.0f && !std::isnormal(v)))
        throw std::runtime_error(
            "Actor response placement requires finite normal-or-zero arithmetic");
    return v;
}

}  // namespace

void place_actor_response(ActorResponsePlacementState& state, ActorRootAttachments& roots,
                          const ActorResponsePlacementInput& input) {
    ActorRootAttachments work = roots;
    float h = state.floor_height;
    Float4 p = input.position;
    float lift = 0.0f;
    const RootAttachmentNode& node = work.entry(input.root);
    const bool linked = node.linked;
    if (input.raise && !input.raise_blocked) {
        h = valid(input.floor_height);
        lift = linked ? valid(-node.placement.position[2]) : valid(h - valid(p[2]));
        if (lift < 0.0f)
            lift = 0.0f;
        else if (!linked)
            p[2] = valid(p[2] + lift);
    }
    if (!linked) {
        if ((input.flags & 8) == 0) {
            work.set_world_position(input.root, p);
        } else {
            if (!input.has_secondary_root)
                throw std::runtime_error("Actor response placement needs its secondary root");
            work.set_world_transform(input.root, work.world_transform(input.secondary_root), true);
        }
    }
    RootParentTransform offset;
    offset.position = {0, 0, valid(-lift), 1};
    work.set_children_transform(input.root, offset);
    roots = std::move(work);
    state.floor_height = h;
    state.lift = lift;
}

}  // namespace tovik
