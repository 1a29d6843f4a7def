#pragma once
// The parts of a figure's animation adapter that stand on their own: the
// lip-sync statistics its step keeps, and the lookups of graph nodes and of
// the anchor keys of their clips.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "animation_channel.h"
#include "animation_graph.h"
#include "animation_player.h"
#include "morph_host.h"

namespace tovik {

// Statistics of one lip-sync run, kept across steps: the steps taken while
// speech was active, the largest number of face slots and the peak weight
// among the first eight slots.
class LipSyncTally {
public:
    // Called after each step with whether speech was active before it and the
    // face state after it. Returns the line to print when speech ended in
    // this step (the statistics then restart from zero). `clock_ms` is the
    // play session's clock, absent without one (reported as 0 ms).
    std::optional<std::string> after_step(bool active_before, const MorphHostState& state,
                                          std::optional<std::uint32_t> clock_ms);

    std::uint64_t steps() const { return steps_; }
    std::uint8_t slots() const { return slots_; }
    float peak() const { return peak_; }

private:
    std::uint64_t steps_ = 0;
    std::uint8_t slots_ = 0;
    float peak_ = 0.0f;
};

inline constexpr std::size_t kLipSyncPeakSlots = 8;

// The index of the first graph node with that name.
std::optional<std::uint32_t> graph_node_index(const AnimationGraph& graph, std::string_view name);

// The anchor key of the clip of the one node named `name`: empty for a node
// that is not a leaf. Two nodes of that name, none, or a clip missing from
// the table throw.
std::optional<AnchorKeyBytes> motion_anchor_key(const AnimationGraph& graph,
                                                const AnimationClipLibrary& clips,
                                                std::string_view name);
// The same for the node at `index`.
std::optional<AnchorKeyBytes> node_anchor_key(const AnimationGraph& graph,
                                              const AnimationClipLibrary& clips,
                                              std::uint64_t index);

}  // namespace tovik
