#include "actor_context.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "host_slot.h"
#include "ordinary_lanes.h"

namespace tovik {
namespace {

[[noreturn, gnu::noinline]] void context_value_fail() {
    throw std::runtime_error("Actor context requires finite normal-or-zero arithmetic");
}

// Inline: a figure's bounds make some four hundred of these a frame.
[[gnu::always_inline]] inline float checked(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u || (exponent == 0 && (bits & 0x007FFFFFu) != 0)) [[unlikely]]
        context_value_fail();
    return value;
}

float checked_product(float a, float b) {
    return checked(checked(a) * checked(b));
}

std::uint64_t checked_count(const ActorContextHost& host) {
    const std::uint64_t count = host_slot(host.node_count, "ActorContextHost", "node_count")();
    if (count > kActorContextMaxNodes)
        throw std::runtime_error("Actor context node count exceeds bounded extent");
    return count;
}

}  // namespace

std::array<float, 4> actor_context_node_point(const ActorModelContextNode& node) {
    if (node.use_origin)
        return {checked(node.matrix[12]), checked(node.matrix[13]), checked(node.matrix[14]),
                checked(node.matrix[15])};
    // Operands that keep every product and sum zero or normal (a figure's
    // nodes and points) take the four sums at once in the lanes, in the
    // checked order; each step's check could not fail, so the bits are the
    // checked loop's.
    using Lanes = FastLanes;
    const Lanes::V r0 = Lanes::load(node.matrix.data());
    const Lanes::V r1 = Lanes::load(node.matrix.data() + 4);
    const Lanes::V r2 = Lanes::load(node.matrix.data() + 8);
    const Lanes::V r3 = Lanes::load(node.matrix.data() + 12);
    const Lanes::V point = Lanes::load(node.local_point.data());
    const Lanes::I outside = Lanes::or_i(
        Lanes::or_i(outside_ordinary_signs<Lanes>(r0), outside_ordinary_signs<Lanes>(r1)),
        Lanes::or_i(Lanes::or_i(outside_ordinary_signs<Lanes>(r2), outside_ordinary_signs<Lanes>(r3)),
                    outside_ordinary_signs<Lanes>(point)));
    std::array<float, 4> out{};
    if (!any_outside_ordinary<Lanes>(outside)) [[likely]] {
        Lanes::V s = Lanes::mul(r0, Lanes::splat(node.local_point[0]));
        s = Lanes::add(s, Lanes::mul(r1, Lanes::splat(node.local_point[1])));
        s = Lanes::add(s, Lanes::mul(r2, Lanes::splat(node.local_point[2])));
        s = Lanes::add(s, Lanes::mul(r3, Lanes::splat(node.local_point[3])));
        Lanes::store(out.data(), s);
        return out;
    }
    for (int c = 0; c < 4; ++c) {
        float s = checked_product(node.matrix[c], node.local_point[0]);
        for (int r = 1; r < 4; ++r)
            s = checked(s + checked_product(node.matrix[4 * r + c], node.local_point[r]));
        out[c] = s;
    }
    return out;
}

ActorModelContextNode actor_context_node(const ActorContextHost& host, std::uint64_t index,
                                         ActorContextResult& building) {
    const auto& node = host_slot(host.node, "ActorContextHost", "node");
    ActorModelContextNode answer = node(index);
    if (!answer.dirty) return answer;
    if (!host.refresh) throw std::runtime_error("Actor context dirty node has no refresh host");
    host_slot(host.refresh, "ActorContextHost", "refresh")(index, building);
    return node(index);  // used as it comes, even if still marked dirty
}

namespace {

// Widens the box corners `lo` and `hi` (x, y, z) by a node's point `p` and
// radius `r`. A point and radius of zero or a magnitude from 2^-51 up to
// 2^62 (a figure's) keep p - r and p + r zero or normal, so no check could
// fail, and the lanes' minimum and maximum keep the corner on equal values as
// the comparisons below do: the same bits four lanes at a time.
void widen_box(float* lo, float* hi, const std::array<float, 4>& p, float r) {
    using Lanes = FastLanes;
    const Lanes::V point = Lanes::load(p.data());
    const Lanes::V reach = Lanes::set(r, r, r, 0.0f);
    if (!any_outside_ordinary<Lanes>(Lanes::or_i(outside_ordinary_signs<Lanes>(point),
                                                  outside_ordinary_signs<Lanes>(reach))))
        [[likely]] {
        const Lanes::V low = r > 0.0f ? Lanes::sub(point, reach) : point;
        const Lanes::V high = r > 0.0f ? Lanes::add(point, reach) : point;
        float l[4], h[4];
        Lanes::store(l, Lanes::min(low, Lanes::load3(lo)));
        Lanes::store(h, Lanes::max(high, Lanes::load3(hi)));
        for (int a = 0; a < 3; ++a) {
            lo[a] = l[a];
            hi[a] = h[a];
        }
        return;
    }
    checked(r);
    std::array<float, 4> low = p, high = p;
    if (r > 0.0f) {
        for (int a = 0; a < 4; ++a) low[a] = checked(p[a] - (a < 3 ? r : 0.0f));
        for (int a = 0; a < 4; ++a) high[a] = checked(p[a] + (a < 3 ? r : 0.0f));
    }
    // Equal values keep the corner as it is.
    for (int a = 0; a < 3; ++a) {
        if (low[a] < lo[a]) lo[a] = low[a];
        if (high[a] > hi[a]) hi[a] = high[a];
    }
}

// The box of the nodes in bounds and the weighted centre of all, over
// `count()` nodes that `node(i, building)` gives, written only at the end.
template <typename Count, typename Node>
void extent_over(ActorContextResult& result, const Count& count_of, const Node& node_at) {
    ActorContextResult out{};
    for (int a = 0; a < 3; ++a) {
        out[a] = kActorContextFloatMax;
        out[4 + a] = -kActorContextFloatMax;
    }
    out[3] = 1.0f;
    out[7] = 1.0f;

    std::uint64_t count = count_of();
    for (std::uint64_t i = 0; i < count; ++i) {
        const ActorModelContextNode& node = node_at(i, out);
        if (!node.in_bounds) continue;
        widen_box(out.data(), out.data() + 4, actor_context_node_point(node), node.radius);
    }

    count = count_of();
    std::array<float, 4> accumulator{};
    float sum = 0.0f;
    for (std::uint64_t i = 0; i < count; ++i) {
        const ActorModelContextNode& node = node_at(i, out);
        const float weight = checked(node.weight);
        if (weight == 0.0f) continue;
        for (int a = 0; a < 4; ++a)
            accumulator[a] = checked(accumulator[a] + checked_product(node.matrix[12 + a], weight));
        sum = checked(sum + weight);
    }
    std::array<float, 4> centre{0, 0, 0, 1};
    if (sum != 0.0f) {
        const float d = checked(1.0f / sum);
        for (int a = 0; a < 3; ++a) centre[a] = checked_product(accumulator[a], d);
        checked_product(accumulator[3], d);  // formed and tested; the centre's w stays 1
    }
    for (int a = 0; a < 4; ++a) out[8 + a] = centre[a];
    result = out;
}

}  // namespace

void actor_context_extent(ActorContextResult& result, bool enabled, const ActorContextHost& host) {
    if (!enabled) return;
    if (!host.node_count || !host.node)
        throw std::runtime_error("Actor context host is incomplete");
    ActorModelContextNode current;
    extent_over(
        result, [&] { return checked_count(host); },
        [&](std::uint64_t i, ActorContextResult& building) -> const ActorModelContextNode& {
            current = actor_context_node(host, i, building);
            return current;
        });
}

void actor_context_extent(ActorContextResult& result, std::span<const ActorModelContextNode> nodes) {
    if (nodes.size() > kActorContextMaxNodes)
        throw std::runtime_error("Actor context node count exceeds bounded extent");
    extent_over(
        result, [&] { return std::uint64_t(nodes.size()); },
        [&](std::uint64_t i, ActorContextResult&) -> const ActorModelContextNode& {
            // A list has no one to bring a dirty node up to date.
            if (nodes[i].dirty)
                throw std::runtime_error("Actor context dirty node has no refresh host");
            return nodes[i];
        });
}

}  // namespace tovik
