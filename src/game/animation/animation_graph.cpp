/*
 * Turns a graph of rotations, sliders and selectors into a list of leaves, each with a weight and
 * a composed rotation. The constructor checks indices, ranges and cycles, which lets evaluation
 * index nodes directly. Evaluation walks down from a root, splitting the weight at sliders and at
 * selectors in transition, and records a pending state where a selector's choice has changed.
 * update_selectors must resolve that state before the selector is evaluated again, and
 * settle_selectors marks the selected entries as the current ones. Both evaluation and update work
 * on a scratch copy of the states and swap it into the context on success.
 */
#include "animation_graph.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace tovik {

namespace {

constexpr std::string_view kAnimationGraphArithmetic =
    "Animation graph requires finite normal or zero arithmetic";
constexpr std::string_view kSliderArithmetic =
    "Animation slider requires finite normal or zero arithmetic";

[[noreturn]] void animation_graph_fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

// Refuses infinities, NaNs and subnormal values, and returns the value so that each step of a
// calculation can be wrapped. The text lets slider arithmetic report its own message.
float animation_graph_checked(float v, std::string_view text = kAnimationGraphArithmetic) {
    if (!is_normal_or_zero_float(v)) animation_graph_fail(text);
    return v;
}

// Looks at the scalar part alone. That is enough for a unit quaternion, whose other parts must be
// zero when w is 1; a quaternion of another length would be misread.
bool is_identity(const Float4& q) {
    return q[3] == 1.0f;
}

// Skipping the product for an identity returns the other operand bit for bit, with no rounding.
// The incoming rotation stays on the left, as the product depends on the order.
Float4 animation_graph_compose(const Float4& incoming, const Float4& own) {
    if (is_identity(own)) return incoming;
    if (is_identity(incoming)) return own;
    return quaternion_product(incoming, own);
}

// Computes 3v^2 - 2v^3, which is flat at 0 and 1: 0.25 gives 0.1875 - 0.03125 = 0.15625. The
// intermediate results are checked too, so a v so small that its square is subnormal is refused.
float smoothstep(float v, std::string_view text) {
    const float square = animation_graph_checked(v * v, text);
    const float triple = animation_graph_checked(square * 3.0f, text);
    const float cube = animation_graph_checked(square * v, text);
    const float twice = animation_graph_checked(cube * 2.0f, text);
    return animation_graph_checked(triple - twice, text);
}

void check_leaf_floats(const GraphLeaf& leaf) {
    animation_graph_checked(leaf.range_start);
    animation_graph_checked(leaf.range_end);
    animation_graph_checked(leaf.phase_offset);
    animation_graph_checked(leaf.rate);
    animation_graph_checked(leaf.duration);
}

// Checks one node against the node count alone, so nodes may refer to others that come later in
// the list. Channel numbers are not tested against an upper bound here, because the number of
// channels belongs to the context.
void validate_node(const AnimationGraphNode& node, std::size_t count) {
    check_graph_rotation(node.rotation);
    switch (static_cast<AnimationGraphNodeKind>(node.kind)) {
        case AnimationGraphNodeKind::leaf:
            validate_graph_leaf(node.leaf);
            return;
        case AnimationGraphNodeKind::controlled_leaf:
            animation_graph_checked(node.min_angle);
            animation_graph_checked(node.max_angle);
            for (float v : node.axis) animation_graph_checked(v);
            validate_graph_leaf(node.leaf);
            return;
        case AnimationGraphNodeKind::slider: {
            for (const auto& child : node.children) {
                if (child.node >= count)
                    animation_graph_fail("Animation graph child index is invalid");
            }
            if (node.children.empty() || node.children.size() > 256) {
                animation_graph_fail("Animation graph slider count is unsupported");
            }
            // The last child's end is not compared with anything, since append_slider_weights
            // gives the last child the full weight from its start onward. Its start is still held
            // against the end of the child before it.
            for (std::size_t j = 0; j < node.children.size(); ++j) {
                const auto& child = node.children[j];
                animation_graph_checked(child.threshold_start);
                animation_graph_checked(child.threshold_end);
                if (j + 1 < node.children.size()) {
                    if (child.threshold_start > child.threshold_end ||
                        child.threshold_end > node.children[j + 1].threshold_start) {
                        animation_graph_fail("Animation graph slider thresholds are unordered");
                    }
                }
            }
            return;
        }
        case AnimationGraphNodeKind::selector: {
            const std::size_t entries = node.entries.size();
            if (entries == 0 || entries > 256)
                animation_graph_fail("Animation graph selector count is unsupported");
            for (const auto& entry : node.entries) {
                if (entry.node >= count)
                    animation_graph_fail("Animation graph child index is invalid");
                // Rules form a square table, read as entries[from].rules[to], so each entry needs
                // one rule per entry. update_selectors relies on this when it indexes with the two
                // entries of a state.
                if (entry.rules.size() != entries) {
                    animation_graph_fail("Animation graph selector rule matrix is incomplete");
                }
                for (const auto& rule : entry.rules) {
                    animation_graph_checked(rule.min_duration);
                    animation_graph_checked(rule.max_duration);
                    // For the duration channel and the redirect, -1 means none. The maximum
                    // duration may be smaller than the minimum; the duration then falls as the
                    // channel rises.
                    if (rule.min_duration < 0.0f || rule.max_duration < 0.0f ||
                        rule.duration_channel < -1 || rule.redirect < -1 ||
                        (rule.redirect != -1 &&
                         static_cast<std::size_t>(rule.redirect) >= entries) ||
                        rule.waypoints.size() > 256) {
                        animation_graph_fail("Animation graph selector rule is unsupported");
                    }
                    // Each waypoint must start no earlier than the previous one ends, within 0..1,
                    // and touching is allowed: 0.2 to 0.4 followed by 0.4 to 0.7 passes. The
                    // search in update_selectors needs this order.
                    float bound = 0.0f;
                    for (const auto& waypoint : rule.waypoints) {
                        if (waypoint.node >= count)
                            animation_graph_fail("Animation graph child index is invalid");
                        animation_graph_checked(waypoint.start);
                        animation_graph_checked(waypoint.end);
                        if (bound > waypoint.start || waypoint.start > waypoint.end ||
                            waypoint.end > 1.0f) {
                            animation_graph_fail(
                                "Animation graph selector waypoint bounds are unordered");
                        }
                        bound = waypoint.end;
                    }
                }
            }
            return;
        }
    }
    animation_graph_fail("Animation graph node kind is unsupported");
}

// in_progress marks the nodes on the path being walked, so meeting one again means a cycle. A
// finished node met again is merely shared between parents.
enum class Mark : std::uint8_t { unvisited, in_progress, finished };

// Depth-first walk with an explicit stack, so a deep graph cannot exhaust the
// native stack; every successor is still tested against the depth limit even
// when it was finished along another path.
void walk_graph(const std::vector<AnimationGraphNode>& nodes) {
    std::vector<Mark> marks(nodes.size(), Mark::unvisited);
    struct Frame {
        std::uint64_t node;
        std::vector<std::uint64_t> next;
        std::size_t at;
    };
    // Waypoint nodes count as successors too, because a transition can visit them. Leaves of both
    // kinds yield an empty list.
    auto successors = [&](std::uint64_t n) {
        std::vector<std::uint64_t> out;
        const auto& node = nodes[n];
        if (node.kind == static_cast<std::uint8_t>(AnimationGraphNodeKind::slider)) {
            for (const auto& child : node.children) out.push_back(child.node);
        } else if (node.kind == static_cast<std::uint8_t>(AnimationGraphNodeKind::selector)) {
            for (const auto& entry : node.entries) {
                out.push_back(entry.node);
                for (const auto& rule : entry.rules) {
                    for (const auto& waypoint : rule.waypoints) out.push_back(waypoint.node);
                }
            }
        }
        return out;
    };
    for (std::uint64_t start = 0; start < nodes.size(); ++start) {
        if (marks[start] == Mark::finished) continue;
        std::vector<Frame> stack;
        marks[start] = Mark::in_progress;
        stack.push_back({start, successors(start), 0});
        while (!stack.empty()) {
            // The reference holds only until the push at the end of the loop, which may move the
            // frames, so it is taken afresh on each pass.
            Frame& top = stack.back();
            if (top.at == top.next.size()) {
                marks[top.node] = Mark::finished;
                stack.pop_back();
                continue;
            }
            const std::uint64_t child = top.next[top.at++];
            // The child's depth is the number of frames plus one, and it is tested before the
            // marks so that a finished child is covered too.
            if (stack.size() + 1 > kAnimationGraphMaxDepth) {
                animation_graph_fail("Animation graph depth exceeds supported limit");
            }
            if (marks[child] == Mark::in_progress)
                animation_graph_fail("Animation graph contains a cycle");
            if (marks[child] == Mark::finished) continue;
            marks[child] = Mark::in_progress;
            stack.push_back({child, successors(child), 0});
        }
    }
}

// Holds references for one walk, so the buffers must outlive it. The states are the scratch copy,
// which grows during the walk as changed selectors are met.
struct Evaluation {
    const std::vector<AnimationGraphNode>& nodes;
    const AnimationGraphContext& context;
    std::vector<SelectorState>& states;
    std::vector<GraphLeafContribution>& result;
    // The weights of the sliders on the current path, each slider's after
    // its parent's.
    std::vector<SliderWeight>& weights;
    std::size_t visits = 0;

    SelectorState* state_of(std::uint64_t n) {
        for (auto& state : states) {
            if (state.node == n) return &state;
        }
        return nullptr;
    }

    // A node reached along several paths is visited once for each, and sharing at many levels
    // multiplies the visits, hence the budget of 10000. The level is tested here as well because
    // walk_graph does not descend again into a finished node that it meets on a longer path.
    void visit(std::uint64_t n, float w, const Float4& r, std::size_t level) {
        if (++visits > 10000 || level > kAnimationGraphMaxDepth) {
            animation_graph_fail("Animation graph evaluation exceeds supported traversal budget");
        }
        const auto& node = nodes[n];
        const auto kind = static_cast<AnimationGraphNodeKind>(node.kind);
        if (kind == AnimationGraphNodeKind::controlled_leaf) {
            // The channel sets the angle between the limits: with 0.2 and 1.0, a channel of 0.5
            // gives 0.8 * 0.5 + 0.2 = 0.6. The quaternion takes half the angle, and the axis is
            // used as given, without normalising.
            const float span = animation_graph_checked(node.max_angle - node.min_angle);
            if (node.channel >= context.scalar_channels.size()) {
                animation_graph_fail("Animation graph scalar channel is absent");
            }
            const float scaled =
                animation_graph_checked(span * context.scalar_channels[node.channel]);
            const float angle = animation_graph_checked(scaled + node.min_angle);
            const float half = animation_graph_checked(angle * 0.5f);
            const float c = animation_graph_checked(std::cos(half));
            const float s = animation_graph_checked(std::sin(half));
            Float4 q = {animation_graph_checked(node.axis[0] * s),
                        animation_graph_checked(node.axis[1] * s),
                        animation_graph_checked(node.axis[2] * s), c};
            // The controlled rotation sits between the incoming one and the node's own, so the two
            // cannot be composed beforehand as they are for the other kinds.
            if (!is_identity(r)) q = quaternion_product(r, q);
            if (!is_identity(node.rotation)) q = quaternion_product(q, node.rotation);
            result.push_back({n, w, q});
            return;
        }
        const Float4 own = animation_graph_compose(r, node.rotation);
        if (kind == AnimationGraphNodeKind::leaf) {
            result.push_back({n, w, own});
            return;
        }
        if (kind == AnimationGraphNodeKind::slider) {
            if (node.channel >= context.scalar_channels.size()) {
                animation_graph_fail("Animation graph scalar channel is absent");
            }
            // The weight list serves as a stack shared by nested sliders. This slider owns
            // first..end; sliders below append past end and cut the list back, and the resize at
            // the end does the same for this one.
            const std::size_t first = weights.size();
            append_slider_weights(node.children.data(), node.children.size(),
                                  context.scalar_channels[node.channel], w, node.smooth, weights);
            const std::size_t end = weights.size();
            for (std::size_t i = first; i < end; ++i) {
                // The pair is copied because a nested slider may make the vector grow and move.
                // Its node field is an index into the children, not a node number.
                const SliderWeight pair = weights[i];
                visit(node.children[pair.node].node, pair.weight, own, level + 1);
            }
            weights.resize(first);
            return;
        }
        // selector
        if (node.channel >= context.selector_channels.size()) {
            animation_graph_fail("Animation graph selector channel is absent");
        }
        const SelectorChannel channel = context.selector_channels[node.channel];
        // Both indices come from the context and are tested here, against this selector's own
        // entries, because validate_context leaves them out.
        if (channel.selected >= node.entries.size() || channel.previous >= node.entries.size()) {
            animation_graph_fail("Animation graph selected child is invalid");
        }
        if (const SelectorState* found = state_of(n)) {
            if (!found->resolved) {
                animation_graph_fail(
                    "Animation graph pending selector requires update before evaluation");
            }
            // The nodes are copied out before the recursion: a selector further down may add a
            // state, which can move the vector and leave found dangling.
            const std::uint64_t from_node = found->from_node;
            const std::uint64_t to_node = found->to_node;
            // The old side gets what the new side leaves, so the two add up to w: 0.8 with a blend
            // of 0.25 gives 0.2 and 0.6. A side with zero weight is visited all the same, unlike a
            // slider's child.
            const float to_weight = animation_graph_checked(w * found->blend);
            const float from_weight = std::max(animation_graph_checked(w - to_weight), 0.0f);
            visit(from_node, from_weight, own, level + 1);
            visit(to_node, to_weight, own, level + 1);
        } else {
            // Without a transition the previous entry is shown, even when another one has just
            // been selected. The change appears once update_selectors has resolved the state
            // recorded below.
            visit(node.entries[channel.previous].node, w, own, level + 1);
        }
        // A selector has at most one state. A choice that changes during a transition adds none
        // here; update_selectors picks it up from the channel.
        if (channel.selected == channel.previous || state_of(n) != nullptr) return;
        if (states.size() >= kAnimationGraphMaxContext) {
            animation_graph_fail("Animation graph selector transition budget exceeded");
        }
        // Only the selector and its two entries are recorded. The nodes to show and the blend are
        // worked out by update_selectors, which then marks the state as resolved.
        SelectorState state;
        state.node = n;
        state.from = channel.previous;
        state.to = channel.selected;
        states.push_back(state);
    }
};

}  // namespace

void check_graph_rotation(const Float4& rotation) {
    for (float v : rotation) animation_graph_checked(v);
}

// A key has 1 to 255 bytes and no embedded zero byte. The floats are checked before the signs
// because a NaN would pass both comparisons with zero.
void validate_graph_leaf(const GraphLeaf& leaf) {
    if (leaf.key.empty() || leaf.key.size() > 255 || leaf.key.find('\0') != std::string::npos) {
        animation_graph_fail("Animation graph leaf key is unsupported");
    }
    check_leaf_floats(leaf);
    if (leaf.duration < 0.0f || leaf.rate < 0.0f) {
        animation_graph_fail("Animation graph duration or rate is negative");
    }
}

// Uniqueness is all that is asked of the counter, so relaxed ordering is enough across threads.
// The first serial is 1, so 0 does not denote a graph until the counter wraps.
std::uint64_t next_animation_serial() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

AnimationGraph::AnimationGraph(std::vector<AnimationGraphNode> nodes)
    : nodes_(std::move(nodes)), serial_(next_animation_serial()) {
    if (nodes_.empty() || nodes_.size() > kAnimationGraphMaxNodes) {
        animation_graph_fail("Animation graph node count is unsupported");
    }
    // Nodes are validated before the walk because the walk indexes with child numbers and does not
    // test them itself.
    for (const auto& node : nodes_) validate_node(node, nodes_.size());
    walk_graph(nodes_);
}

// A copy gets a serial of its own although its nodes are equal, so a serial names one graph object
// and not its content. The nodes were validated when the source was built and are not checked
// again.
AnimationGraph::AnimationGraph(const AnimationGraph& other)
    : nodes_(other.nodes_), serial_(next_animation_serial()) {}

AnimationGraph::AnimationGraph(AnimationGraph&& other) noexcept
    : nodes_(std::move(other.nodes_)), serial_(next_animation_serial()) {
    // The source has lost its nodes, so its old serial must not go on standing for them.
    other.serial_ = next_animation_serial();
}

AnimationGraph& AnimationGraph::operator=(const AnimationGraph& other) {
    if (this != &other) {
        // The nodes are copied before the serial changes, so if the copy runs out of memory the
        // old serial is kept. Self-assignment changes nothing and keeps the serial as well.
        nodes_ = other.nodes_;
        serial_ = next_animation_serial();
    }
    return *this;
}

AnimationGraph& AnimationGraph::operator=(AnimationGraph&& other) noexcept {
    if (this != &other) {
        nodes_ = std::move(other.nodes_);
        serial_ = next_animation_serial();
        other.serial_ = next_animation_serial();
    }
    return *this;
}

// Takes leaves only, since they refer to no other node and so cannot introduce a bad index or a
// cycle. The checks come before the push, so a refused leaf leaves the list as it was. The result
// is the new node's index; existing indices stay valid.
std::uint64_t append_graph_leaf(std::vector<AnimationGraphNode>& nodes, AnimationGraphNode node) {
    if (node.kind != static_cast<std::uint8_t>(AnimationGraphNodeKind::leaf)) {
        animation_graph_fail("Animation graph append takes a leaf");
    }
    check_graph_rotation(node.rotation);
    validate_graph_leaf(node.leaf);
    if (nodes.size() >= kAnimationGraphMaxNodes)
        animation_graph_fail("Animation graph node count is unsupported");
    for (const auto& existing : nodes) {
        if (existing.name == node.name) {
            throw std::runtime_error("Animation graph append of an existing node name: " +
                                     node.name);
        }
    }
    nodes.push_back(std::move(node));
    return nodes.size() - 1;
}

// Components are stored as x, y, z, w. The order of the operands matters: (1,0,0,0) times
// (0,1,0,0) gives (0,0,1,0), and swapping them gives (0,0,-1,0).
Float4 quaternion_product(const Float4& a, const Float4& b) {
    auto m = [](float x, float y) { return animation_graph_checked(x * y); };
    auto add = [](float x, float y) { return animation_graph_checked(x + y); };
    auto sub = [](float x, float y) { return animation_graph_checked(x - y); };
    // a.w b.xyz + b.w a.xyz + a.xyz x b.xyz
    const float x = add(add(m(a[3], b[0]), m(b[3], a[0])), sub(m(a[1], b[2]), m(a[2], b[1])));
    const float y = add(add(m(a[3], b[1]), m(b[3], a[1])), sub(m(a[2], b[0]), m(a[0], b[2])));
    const float z = add(add(m(a[3], b[2]), m(b[3], a[2])), sub(m(a[0], b[1]), m(a[1], b[0])));
    // The subtractions run in the order z, y, x. Another grouping could round differently and
    // change the last bits.
    const float w = sub(sub(sub(m(a[3], b[3]), m(a[2], b[2])), m(a[1], b[1])), m(a[0], b[0]));
    return {x, y, z, w};
}

void append_slider_weights(const GraphSliderChild* children, std::size_t count, float value,
                           float weight, bool smooth, std::vector<SliderWeight>& out) {
    animation_graph_checked(value, kSliderArithmetic);
    animation_graph_checked(weight, kSliderArithmetic);
    if (weight < 0.0f || count < 1 || count > 256) {
        animation_graph_fail("Animation slider weight or child count is unsupported");
    }
    // The thresholds are tested here again because the function takes a plain array, which need
    // not come from a validated graph.
    for (std::size_t j = 0; j < count; ++j) {
        animation_graph_checked(children[j].threshold_start, kSliderArithmetic);
        animation_graph_checked(children[j].threshold_end, kSliderArithmetic);
        if (j + 1 < count) {
            animation_graph_checked(children[j + 1].threshold_start, kSliderArithmetic);
            if (children[j].threshold_start > children[j].threshold_end ||
                children[j].threshold_end > children[j + 1].threshold_start) {
                animation_graph_fail("Animation slider thresholds are not ordered");
            }
        }
    }
    float carry = 0.0f;
    for (std::size_t j = 0; j < count; ++j) {
        const bool last = j + 1 == count;
        const float next = last ? 1.0f : children[j + 1].threshold_start;
        // Takes what the previous child left over. The assignment below cannot overwrite a real
        // share: a share is left only when the value lies below this child's start.
        float own = carry;
        carry = 0.0f;
        // The upper bound is open, so a value exactly on the next start belongs to the next child.
        // The last child has no upper bound, and the 1.0 given as its next start does not limit
        // it.
        if (value >= children[j].threshold_start && (value < next || last)) {
            own = weight;
            if (value > children[j].threshold_end && !last) {
                const float above = animation_graph_checked(next - value, kSliderArithmetic);
                // The span cannot be zero here, since the value lies above the end and below the
                // next start.
                const float span =
                    animation_graph_checked(next - children[j].threshold_end, kSliderArithmetic);
                float ramp = animation_graph_checked(above / span, kSliderArithmetic);
                if (smooth) ramp = smoothstep(ramp, kSliderArithmetic);
                const float scaled = animation_graph_checked(ramp * weight, kSliderArithmetic);
                // The cap keeps the remainder from going below zero if the ramp comes out above 1.
                own = std::min(scaled, weight);
                carry = animation_graph_checked(weight - own, kSliderArithmetic);
            }
        }
        if (own != 0.0f) out.push_back({j, own});
    }
}

// Gives the weights in a fresh vector, for callers that keep no buffer of their own.
std::vector<SliderWeight> slider_weights(const GraphSliderChild* children, std::size_t count,
                                         float value, float weight, bool smooth) {
    std::vector<SliderWeight> out;
    append_slider_weights(children, count, value, weight, smooth, out);
    return out;
}

// The buffers in out and scratch are reused between calls to save allocations. On failure the
// context keeps its states, but out has been cleared and may hold part of the result.
void AnimationGraph::evaluate_into(std::uint64_t root, float weight, const Float4& rotation,
                                   AnimationGraphContext& context,
                                   std::vector<GraphLeafContribution>& out,
                                   AnimationGraphScratch& scratch) const {
    animation_graph_checked(weight);
    check_graph_rotation(rotation);
    if (weight < 0.0f || root >= nodes_.size())
        animation_graph_fail("Animation graph root or weight is invalid");
    validate_context(context);
    scratch.states = context.selector_states;
    scratch.weights.clear();
    out.clear();
    Evaluation evaluation{nodes_, context, scratch.states, out, scratch.weights, 0};
    // The root counts as level 1, matching the depth that walk_graph counts from its starting
    // node.
    evaluation.visit(root, weight, rotation, 1);
    // Swapping leaves the old state buffer in scratch, where its storage serves the next call.
    context.selector_states.swap(scratch.states);
}

std::vector<GraphLeafContribution> AnimationGraph::evaluate(std::uint64_t root, float weight,
                                                            const Float4& rotation,
                                                            AnimationGraphContext& context) const {
    std::vector<GraphLeafContribution> out;
    AnimationGraphScratch scratch;
    evaluate_into(root, weight, rotation, context, out, scratch);
    return out;
}

void AnimationGraph::update_selectors(AnimationGraphContext& context, float dt) const {
    AnimationGraphScratch scratch;
    update_selectors(context, dt, scratch);
}

// Moves each transition on by dt and decides which two nodes it shows and how they blend. The
// whole list is processed before it reaches the context, so one failing state leaves all
// transitions where they were.
void AnimationGraph::update_selectors(AnimationGraphContext& context, float dt,
                                      AnimationGraphScratch& scratch) const {
    animation_graph_checked(dt);
    if (dt < 0.0f) animation_graph_fail("Animation graph selector time is negative");
    validate_context(context);
    std::vector<SelectorState>& states = scratch.states;
    states = context.selector_states;
    std::size_t position = 0;
    // The position moves on only past a state that is kept; after an erase the next state has slid
    // into the same place.
    while (position < states.size()) {
        SelectorState& state = states[position];
        const auto& node = nodes_[state.node];
        // The channel's previous entry is taken as the one now wanted, and it may differ from the
        // state's destination when the choice changed during the transition.
        const std::uint64_t p = context.selector_channels[node.channel].previous;
        if (p >= node.entries.size())
            animation_graph_fail("Animation graph previous selector index is invalid");

        std::array<bool, 256> seen{};  // a selector has at most 256 entries
        const GraphSelectorRule* rule = nullptr;
        // Follows redirects with the starting entry held fixed: from 0 to 2 with a redirect to 1,
        // the rule for 0 to 1 is used next. The new destination is stored in the state. Meeting a
        // destination twice would loop forever, so it is refused.
        for (;;) {
            if (seen[state.to]) animation_graph_fail("Animation graph selector redirect cycle");
            seen[state.to] = true;
            rule = &node.entries[state.from].rules[state.to];
            if (rule->redirect == -1) break;
            state.to = static_cast<std::uint64_t>(rule->redirect);
        }

        // The channel scales between the two durations: 0.2 and 0.6 with a channel of 0.5 give
        // 0.4. A channel outside 0..1 can push the result below zero, which is tested afterwards.
        float duration = rule->min_duration;
        if (rule->duration_channel != -1) {
            const auto channel = static_cast<std::size_t>(rule->duration_channel);
            if (channel >= context.scalar_channels.size()) {
                animation_graph_fail("Animation graph rule duration channel is absent");
            }
            const float span = animation_graph_checked(rule->max_duration - rule->min_duration);
            const float scaled = animation_graph_checked(span * context.scalar_channels[channel]);
            duration = animation_graph_checked(scaled + rule->min_duration);
        }
        if (duration < 0.0f)
            animation_graph_fail("Animation graph computed selector duration is negative");
        // A zero duration means an immediate change: the state is dropped and evaluation shows the
        // channel's previous entry. It also keeps zero out of the division for the progress.
        if (duration == 0.0f) {
            states.erase(states.begin() + static_cast<std::ptrdiff_t>(position));
            continue;
        }

        // Wanting the starting entry again turns the motion round at the point it has reached, and
        // wanting the destination turns it forward once more. A rule that is not reversible runs
        // to its end first.
        if (rule->reversible) {
            if (!state.reversing && p == state.from) {
                state.reversing = true;
            } else if (state.reversing && p == state.to) {
                state.reversing = false;
            }
        }
        bool removed = false;
        if (!state.reversing) {
            state.elapsed = animation_graph_checked(state.elapsed + dt);
            // On arrival the destination becomes the new start. If another entry is wanted by now,
            // a second leg begins: a move from 0 to 1 with 2 wanted continues as 1 to 2. Time past
            // the end of the first leg is not carried over.
            if (state.elapsed >= duration) {
                state.from = state.to;
                state.elapsed = 0.0f;
                state.to = p;
                removed = state.from == p;
            }
        } else {
            state.elapsed = animation_graph_checked(state.elapsed - dt);
            // Back at the start, the state ends if that entry is the wanted one; otherwise it sets
            // out from there toward the wanted entry.
            if (state.elapsed <= 0.0f) {
                state.reversing = false;
                state.elapsed = 0.0f;
                state.to = p;
                removed = state.from == p;
            }
        }
        if (removed) {
            states.erase(states.begin() + static_cast<std::ptrdiff_t>(position));
            continue;
        }

        // Reversing can exceed 1 when the duration channel has shortened the duration since the
        // last update, hence the limit. A leg that has just begun has progress 0 and shows its
        // start in full, so using the finished leg's rule makes no difference.
        const float progress = std::min(animation_graph_checked(state.elapsed / duration), 1.0f);
        std::uint64_t held = node.entries[state.from].node;
        float hold_end = 0.0f;
        // The destination is treated as one more stop, starting at 1. As progress is at most 1,
        // the search always ends at a stop and sets both nodes.
        const std::size_t stops = rule->waypoints.size() + 1;
        for (std::size_t k = 0; k < stops; ++k) {
            const bool end = k + 1 == stops;
            const float start = end ? 1.0f : rule->waypoints[k].start;
            const std::uint64_t target =
                end ? node.entries[state.to].node : rule->waypoints[k].node;
            // Finds the first stop not yet passed. With one waypoint from 0.4 to 0.6, progress 0.2
            // blends the start into the waypoint by 0.5, progress 0.5 holds the waypoint, and
            // progress 0.8 blends it into the destination by (0.8 - 0.6) / (1 - 0.6) = 0.5.
            if (start >= progress) {
                state.from_node = held;
                if (hold_end >= progress) {
                    // While a node is held, both sides name it and the blend is 1, so evaluation
                    // puts the whole weight on one visit and zero on the other.
                    state.to_node = held;
                    state.blend = 1.0f;
                    state.blending = false;
                } else {
                    state.to_node = target;
                    const float into = animation_graph_checked(progress - hold_end);
                    // The stop starts at or after the progress and the hold ended before it, so
                    // the span is above zero.
                    const float span = animation_graph_checked(start - hold_end);
                    float v = animation_graph_checked(into / span);
                    if (rule->smooth) v = smoothstep(v, kAnimationGraphArithmetic);
                    // validate_context refuses a blend outside 0..1 on the next call, so rounding
                    // must not carry it over the edge.
                    state.blend = std::clamp(v, 0.0f, 1.0f);
                    state.blending = true;
                }
                break;
            }
            held = target;
            hold_end = end ? 1.0f : rule->waypoints[k].end;
        }
        state.resolved = true;
        ++position;
    }
    context.selector_states.swap(states);
}

// Makes the selected entries the current ones. It belongs after the evaluation that records a
// change: run earlier, it would remove the difference by which the change is noticed. Until it has
// run, update_selectors still takes the old entry as the wanted one, and a reversible transition
// turns back at once.
void AnimationGraph::settle_selectors(AnimationGraphContext& context) const {
    validate_context(context);
    for (auto& channel : context.selector_channels) channel.previous = channel.selected;
}

// Checks a context against this graph at the start of each operation, since contexts are kept
// outside and could have been filled for another graph. Later code indexes with the states'
// numbers and relies on these tests.
void AnimationGraph::validate_context(const AnimationGraphContext& context) const {
    if (context.scalar_channels.size() > kAnimationGraphMaxContext ||
        context.selector_channels.size() > kAnimationGraphMaxContext ||
        context.selector_states.size() > kAnimationGraphMaxContext) {
        animation_graph_fail("Animation graph context count exceeds supported limit");
    }
    for (float v : context.scalar_channels) animation_graph_checked(v);
    for (std::size_t i = 0; i < context.selector_states.size(); ++i) {
        const auto& state = context.selector_states[i];
        bool bad = state.node >= nodes_.size();
        // Two states for one selector are refused because the lookup during evaluation returns the
        // first match and would ignore the second. The node index is tested first, before it is
        // used to fetch the node.
        for (std::size_t j = 0; j < i && !bad; ++j) {
            bad = context.selector_states[j].node == state.node;
        }
        if (bad) animation_graph_fail("Animation graph selector state is invalid or duplicated");
        const auto& node = nodes_[state.node];
        if (node.kind != static_cast<std::uint8_t>(AnimationGraphNodeKind::selector) ||
            state.from >= node.entries.size() || state.to >= node.entries.size() ||
            node.channel >= context.selector_channels.size()) {
            animation_graph_fail("Animation graph selector state has invalid indices");
        }
        animation_graph_checked(state.elapsed);
        animation_graph_checked(state.blend);
        // The two nodes are tested only in a resolved state, as a pending one has not been given
        // them yet.
        if (state.elapsed < 0.0f || state.blend < 0.0f || state.blend > 1.0f ||
            (state.resolved &&
             (state.from_node >= nodes_.size() || state.to_node >= nodes_.size()))) {
            animation_graph_fail("Animation graph selector state has unsupported values");
        }
    }
}

}  // namespace tovik
