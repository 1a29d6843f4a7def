#pragma once
// The body query of a hanging actor: the queried position is first corrected
// against the actor's two specialized roots (ladder and edge frames), each
// weighted by the animation, then the query is built around it.

#include <array>
#include <cstdint>
#include <functional>

#include "body_query.h"

namespace tovik {

enum class ActorSpecializedRoot : std::uint8_t { Ladder = 0, Edge = 1 };

struct SpecializedRootHost {
    std::function<float(ActorSpecializedRoot)> root_weight;
    std::function<RootParentTransform(ActorSpecializedRoot)> root_placement;
};

ActorBodyQuerySetup specialized_body_query(const ActorBodyQueryInput& input,
                                           const SpecializedRootHost& host);
Float4 correct_specialized_position(const Float4& point, const Float4& motion, float radius,
                                    const SpecializedRootHost& host);
RootParentTransform inverse_placement(const RootParentTransform& transform);
Float4 rotate_placement_vector(const Float4& q, const Float4& v);

}  // namespace tovik
