#include "actor_context.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {
namespace {

float checked(float value) {
    if (!std::isfinite(value) || (value != 0.0f && !std::isnormal(value)))
        throw std::runtime_error("Actor context requires finite normal-or-zero arithmetic");
    return value;
}

// The local point times the node matrix, every step checked.
std::array<float, 4> node_point(const ActorModelContextNode& node) {
    if (node.use_origin)
        return {node.matrix[12], node.matrix[13], node.matrix[14], node.matrix[15]};
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        float s = checked(node.local_point[0] * node.matrix[c]);
        for (int r = 1; r < 4; ++r)
            s = checked(s + checked(node.local_point[r] * node.matrix[4 * r + c]));
        out[c] = s;
    }
    return out;
}

}  // namespace

void update_actor_context(ActorContextResult& result, int update,
                          const std::function<std::size_t()>& node_count,
                          const std::function<ActorModelContextNode(std::size_t)>& node_at) {
    if (!node_count || !node_at) throw std::runtime_error("Actor context host is incomplete");
    if (update == 0) return;
    const std::size_t count = node_count();
    if (count > kActorContextMaxNodes)
        throw std::runtime_error("Actor context node count exceeds bounded extent");

    ActorContextResult out{};
    for (int a = 0; a < 3; ++a) {
        out[a] = kActorContextFloatMax;
        out[4 + a] = -kActorContextFloatMax;
    }
    out[3] = 1.0f;
    out[7] = 1.0f;
    std::array<float, 4> sum{};
    float total = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const ActorModelContextNode node = node_at(i);
        if (node.in_bounds) {
            const std::array<float, 4> p = node_point(node);
            for (int a = 0; a < 3; ++a) {
                const float lo = node.radius > 0.0f ? checked(p[a] - node.radius) : p[a];
                const float hi = node.radius > 0.0f ? checked(p[a] + node.radius) : p[a];
                out[a] = std::min(out[a], lo);
                out[4 + a] = std::max(out[4 + a], hi);
            }
        }
        if (node.weight != 0.0f) {
            for (int a = 0; a < 4; ++a)
                sum[a] = checked(sum[a] + checked(node.weight * node.matrix[12 + a]));
            total = checked(total + node.weight);
        }
    }
    if (total != 0.0f) {
        const float inverse = checked(1.0f / total);
        for (float& s : sum) s = checked(s * inverse);
    }
    for (int a = 0; a < 3; ++a) out[8 + a] = sum[a];
    out[11] = 1.0f;
    result = out;
}

}  // namespace tovik
