/*
 * Keeps running lip-sync statistics that become one log line when speech stops, and resolves graph
 * nodes to the four-byte anchor keys of their clips. The two key lookups differ in how they find
 * the node, by a unique name or by index, and then share one helper that reads the clip table. The
 * tally carries state between calls and expects one call per step, while the lookups keep none.
 */
#include "character_animation_parts.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {

std::optional<std::string> LipSyncTally::after_step(bool active_before, const MorphHostState& state,
                                                    std::optional<std::uint32_t> clock_ms) {
    // A step that began without speech is not counted, so the step where speech starts is left out
    // and the one where it ends is included.
    if (!active_before) return std::nullopt;
    ++steps_;
    slots_ = std::max(slots_, state.active_count);
    // The minimum also keeps the index inside the array. With 12 of 16 slots active, only the
    // first 8 are weighed, while slots_ still records 12.
    const std::size_t peak_slots =
        std::min<std::size_t>({state.active_count, kLipSyncPeakSlots, state.active.size()});
    for (std::size_t i = 0; i < peak_slots; ++i) peak_ = std::max(peak_, state.active[i].weight);
    if (state.speech_active) return std::nullopt;
    std::string line = "Lip sync ended (003915b0 cleared +2d68) at " +
                       std::to_string(clock_ms.value_or(0)) + " ms after " +
                       std::to_string(steps_) + " steps: up to " +
                       std::to_string(static_cast<unsigned>(slots_)) + " face slots, peak weight " +
                       std::to_string(peak_) + "\n";
    // Cleared only after the line has been built from them, so the next run starts from zero.
    steps_ = 0;
    slots_ = 0;
    peak_ = 0.0f;
    return line;
}

std::optional<std::uint32_t> graph_node_index(const AnimationGraph& graph, std::string_view name) {
    const auto& nodes = graph.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

namespace {

std::optional<AnchorKeyBytes> clip_anchor_key(const AnimationGraphNode& node,
                                              const AnimationClipLibrary& clips) {
    const auto kind = static_cast<AnimationGraphNodeKind>(node.kind);
    // The kind is tested before node.leaf is read; other kinds give an empty result, not an error.
    if (kind != AnimationGraphNodeKind::leaf && kind != AnimationGraphNodeKind::controlled_leaf)
        return std::nullopt;
    const auto clip = clips.find(node.leaf.key);
    if (clip == clips.end()) throw std::runtime_error("Motion anchor key: clip is unresolved");
    // The key is the four header bytes the clip's root anchor is named by.
    const std::uint32_t word = clip->second.root_anchor_key();
    // Lowest byte first: 0x44332211 becomes 11 22 33 44.
    return AnchorKeyBytes{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                          static_cast<std::uint8_t>(word >> 16),
                          static_cast<std::uint8_t>(word >> 24)};
}

}  // namespace

std::optional<AnchorKeyBytes> motion_anchor_key(const AnimationGraph& graph,
                                                const AnimationClipLibrary& clips,
                                                std::string_view name) {
    const auto& nodes = graph.nodes();
    const AnimationGraphNode* found = nullptr;
    for (const AnimationGraphNode& node : nodes) {
        if (node.name != name) continue;
        // The scan goes on after a match so that a second node of the same name is noticed.
        if (found) throw std::runtime_error("Ambiguous actor motion registry key");
        found = &node;
    }
    if (!found)
        throw std::runtime_error(
            "Motion anchor key of an unknown motion (0018c5a0 index-0 fallback): " +
            std::string(name));
    return clip_anchor_key(*found, clips);
}

std::optional<AnchorKeyBytes> node_anchor_key(const AnimationGraph& graph,
                                              const AnimationClipLibrary& clips,
                                              std::uint64_t index) {
    // Compared at full 64-bit width before the unchecked subscript below.
    if (index >= graph.nodes().size())
        throw std::runtime_error(
            "Motion anchor key: node id outside the model (0018c6b0 unchecked read)");
    return clip_anchor_key(graph.nodes()[index], clips);
}

}  // namespace tovik
