#include "response_placement.h"

#include <cmath>
#include <utility>
#include <stdexcept>

namespace tovik {
namespace {

float valid(float v) {
    if (!std::isfinite(v) || (v != 0.0f && !std::isnormal(v)))
        throw std::runtime_error(
            "Actor response placement requires finite normal-or-zero arithmetic");
    return v;
}

// Places the root in `work`; answers the floor height and the lift.
std::pair<float, float> place_response_root(const ActorResponsePlacementState& state,
                                            ActorRootAttachments& work,
                                            const ActorResponsePlacementInput& input) {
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
    return {h, lift};
}

}  // namespace

void place_actor_response(ActorResponsePlacementState& state, ActorRootAttachments& roots,
                          const ActorResponsePlacementInput& input) {
    // A root with children is placed on a copy of the table, so that a
    // child that cannot follow leaves the table as it was. Without children
    // each change is whole or nothing, and only one is made.
    std::pair<float, float> placed;
    if (roots.entry(input.root).children.empty()) {
        placed = place_response_root(state, roots, input);
    } else {
        ActorRootAttachments work = roots;
        placed = place_response_root(state, work, input);
        roots = std::move(work);
    }
    state.floor_height = placed.first;
    state.lift = placed.second;
}

}  // namespace tovik
