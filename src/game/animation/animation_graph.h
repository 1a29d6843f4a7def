#pragma once
// The blend graph of one character's clips and its per-character state.
//
// Nodes refer to each other by index and form an acyclic graph (a node may be
// shared). Leaves name clips; sliders cross-fade their children by a scalar
// channel; selectors show one entry at a time and move between entries through
// timed transitions; a controlled leaf turns by a scalar channel. The graph is
// immutable once built: channel values, selections and running transitions
// live in an AnimationGraphContext, changed only when a whole call succeeds.
//
// Every float the graph reads must be zero or a normal number; anything else is
// a std::runtime_error, as is every broken limit. Nothing is clamped.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "animation_float.h"

namespace tovik {

enum class AnimationGraphNodeKind : std::uint8_t {
    leaf = 0,
    controlled_leaf = 1,
    slider = 2,
    selector = 3,
};

struct GraphLeaf {
    std::string key;
    std::uint32_t leaf_code = 0;
    bool reverse = false;
    bool mirror = false;
    float range_start = 0.0f;
    float range_end = 1.0f;
    float phase_offset = 0.0f;
    float rate = 1.0f;
    float duration = 0.0f;
    std::int32_t group = -1;
    std::uint8_t leaf_byte = 0;
    bool loop = false;
    bool leaf_flag = false;
};

struct GraphSliderChild {
    std::uint64_t node = 0;
    float threshold_start = 0.0f;
    float threshold_end = 0.0f;
};

struct GraphWaypoint {
    std::uint64_t node = 0;
    float start = 0.0f;
    float end = 0.0f;
};

struct GraphSelectorRule {
    std::vector<GraphWaypoint> waypoints;
    float min_duration = 0.0f;
    float max_duration = 0.0f;
    std::int32_t duration_channel = -1;
    bool reversible = false;
    bool smooth = false;
    std::int32_t redirect = -1;
};

struct GraphSelectorEntry {
    std::uint64_t node = 0;
    std::vector<GraphSelectorRule> rules;
};

struct AnimationGraphNode {
    std::uint8_t kind = 0;
    std::string name;
    Float4 rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    GraphLeaf leaf;
    std::uint64_t channel = 0;
    float min_angle = 0.0f;
    float max_angle = 0.0f;
    std::array<float, 3> axis = {0.0f, 0.0f, 0.0f};
    bool smooth = false;
    std::uint8_t slider_byte = 0;
    std::vector<GraphSliderChild> children;
    std::vector<GraphSelectorEntry> entries;
};

struct SelectorChannel {
    std::uint64_t selected = 0;
    std::uint64_t previous = 0;
};

struct SelectorState {
    std::uint64_t node = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    float elapsed = 0.0f;
    float blend = 0.0f;
    bool reversing = false;
    bool blending = false;
    bool resolved = false;
    std::uint64_t from_node = 0;
    std::uint64_t to_node = 0;
};

struct AnimationGraphContext {
    std::vector<float> scalar_channels;
    std::vector<SelectorChannel> selector_channels;
    std::vector<SelectorState> selector_states;
};

struct GraphLeafContribution {
    std::uint64_t node = 0;
    float weight = 0.0f;
    Float4 rotation = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct SliderWeight {
    std::uint64_t node = 0;  // the child's ordinal in its slider
    float weight = 0.0f;
};

inline constexpr std::size_t kAnimationGraphMaxNodes = 4096;
inline constexpr std::size_t kAnimationGraphMaxDepth = 128;
inline constexpr std::size_t kAnimationGraphMaxContext = 4096;

// Working storage an evaluation reuses; it means nothing between calls.
struct AnimationGraphScratch {
    std::vector<SelectorState> states;
    std::vector<SliderWeight> weights;
};

class AnimationGraph {
public:
    explicit AnimationGraph(std::vector<AnimationGraphNode> nodes);
    // A copy, or a graph given other nodes by an assignment, is another
    // graph: it takes a serial of its own.
    AnimationGraph(const AnimationGraph& other);
    AnimationGraph(AnimationGraph&& other) noexcept;
    AnimationGraph& operator=(const AnimationGraph& other);
    AnimationGraph& operator=(AnimationGraph&& other) noexcept;

    const std::vector<AnimationGraphNode>& nodes() const { return nodes_; }
    // Unique to this graph and these nodes for the process' life, so what
    // is worked out once from a graph (its leaves' clips) knows it still
    // holds when it meets the graph again.
    std::uint64_t serial() const { return serial_; }

    std::vector<GraphLeafContribution> evaluate(std::uint64_t root, float weight,
                                                const Float4& rotation,
                                                AnimationGraphContext& context) const;
    // The same into `out`, with `scratch` for working storage, so that a
    // caller evaluating every frame allocates nothing once they have grown.
    void evaluate_into(std::uint64_t root, float weight, const Float4& rotation,
                       AnimationGraphContext& context, std::vector<GraphLeafContribution>& out,
                       AnimationGraphScratch& scratch) const;
    void update_selectors(AnimationGraphContext& context, float dt) const;
    void update_selectors(AnimationGraphContext& context, float dt,
                          AnimationGraphScratch& scratch) const;
    void settle_selectors(AnimationGraphContext& context) const;
    void validate_context(const AnimationGraphContext& context) const;

private:
    std::vector<AnimationGraphNode> nodes_;
    std::uint64_t serial_ = 0;
};

// A serial no graph or clip library had before (never 0).
std::uint64_t next_animation_serial();

std::uint64_t append_graph_leaf(std::vector<AnimationGraphNode>& nodes, AnimationGraphNode node);
void validate_graph_leaf(const GraphLeaf& leaf);
void check_graph_rotation(const Float4& rotation);

// thresholds: `count` pairs of (threshold_start, threshold_end).
std::vector<SliderWeight> slider_weights(const GraphSliderChild* children, std::size_t count,
                                         float value, float weight, bool smooth);
// The same appended to `out`.
void append_slider_weights(const GraphSliderChild* children, std::size_t count, float value,
                           float weight, bool smooth, std::vector<SliderWeight>& out);
Float4 quaternion_product(const Float4& a, const Float4& b);

}  // namespace tovik
