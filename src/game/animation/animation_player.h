#pragma once
// The animation player: the per-model state it keeps from frame to frame and
// the frame step that turns the playing motions (hosts) into a blended pose,
// root motion per anchor and the skeleton's world matrices.
//
// The state's first three members are the graph's evaluation context (scalar
// channels, selector channels, selector states), so the state is handed to the
// graph as it is. The player's own arithmetic follows the console's rule: a
// subnormal operand or result becomes a zero of the same sign, and NaN or
// infinity raises "Animation player nonfinite value".

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "animation_clip.h"
#include "animation_float.h"
#include "animation_graph.h"
#include "clip_playback.h"
#include "clip_sampling.h"
#include "root_animation.h"
#include "root_clip.h"
#include "skeleton_definition.h"

namespace tovik {

inline constexpr std::size_t kAnimationPlayerMaxAnchors = 256;
inline constexpr std::size_t kAnimationPlayerMaxHosts = 256;
inline constexpr std::size_t kAnimationPlayerMaxGroups = 4096;
inline constexpr std::size_t kAnimationPlayerMaxLeaves = 10000;

struct AnimationRootAnchor {
    std::uint32_t key = 0;
    RootAnimationState root_state;
    RootTransform reference;
    bool has_reference = false;
    RootMotionConstraint constraint;
    bool has_constraint = false;
    float weight = 0.0f;  // the anchor's root weight in the last frame

    const RootTransform* reference_or_null() const { return has_reference ? &reference : nullptr; }
};

struct AnimationPlayerContribution {
    std::uint64_t node = 0;
    float weight = 0.0f;
    bool single = false;  // `rotation` is one leaf's unweighted rotation
    Float4 rotation{};
};

struct AnimationPlayerGroup {
    std::uint64_t host_key = 0;
    std::int32_t group_id = -1;  // -1: a singleton holding exactly one leaf
    AnimationGroupPhase clock;
    bool active = false;
    bool frozen = false;
    float weight = 0.0f;
    float weighted_duration = 0.0f;
    std::vector<AnimationPlayerContribution> contributions;
};

// A group's host and its place in the state's groups.
struct AnimationPlayerHostGroup {
    std::uint64_t host_key = 0;
    std::uint32_t index = 0;
};

// The clips a model plays, by the names its graph's leaves give. Besides the
// map's own calls it keeps a serial that a copy, an assignment or a removal
// renews, so what is looked up in it once (a graph's leaves' clips) knows
// whether it still holds: while the serial and the size stay, every clip
// found in it is where it was (a map's entries stay put as others are added).
class AnimationClipLibrary : public std::map<std::string, AnimationClip> {
public:
    using Map = std::map<std::string, AnimationClip>;
    using Map::Map;
    AnimationClipLibrary() = default;
    AnimationClipLibrary(const AnimationClipLibrary& other) : Map(other) {}
    AnimationClipLibrary(AnimationClipLibrary&& other) noexcept : Map(std::move(other)) {
        other.serial_ = next_animation_serial();
    }
    AnimationClipLibrary& operator=(const AnimationClipLibrary& other) {
        Map::operator=(other);
        serial_ = next_animation_serial();
        return *this;
    }
    AnimationClipLibrary& operator=(AnimationClipLibrary&& other) noexcept {
        Map::operator=(std::move(other));
        serial_ = next_animation_serial();
        other.serial_ = next_animation_serial();
        return *this;
    }
    AnimationClipLibrary& operator=(std::initializer_list<value_type> clips) {
        Map::operator=(clips);
        serial_ = next_animation_serial();
        return *this;
    }

    void clear() noexcept {
        Map::clear();
        serial_ = next_animation_serial();
    }
    template <typename... Args>
    auto erase(Args&&... args) {
        serial_ = next_animation_serial();
        return Map::erase(std::forward<Args>(args)...);
    }
    template <typename... Args>
    auto extract(Args&&... args) {
        serial_ = next_animation_serial();
        return Map::extract(std::forward<Args>(args)...);
    }
    void swap(AnimationClipLibrary& other) noexcept {
        Map::swap(other);
        serial_ = next_animation_serial();
        other.serial_ = next_animation_serial();
    }

    std::uint64_t serial() const { return serial_; }

private:
    std::uint64_t serial_ = next_animation_serial();
};

// Each node's clip of one graph in one library, found by name once when the
// model first plays that graph with that library, and by the node's index in
// every frame after; a graph or library of another serial, or a library of
// another size, is looked up afresh. A node whose clip the library lacks
// holds none (the frame raises the unresolved clip when it plays it).
class AnimationClipBinding {
public:
    void bind(const AnimationGraph& graph, const AnimationClipLibrary& clips);
    // The bound graph's node `node`'s clip, or null (none, or no such node).
    const AnimationClip* clip(std::uint64_t node) const {
        return node < by_node_.size() ? by_node_[node] : nullptr;
    }
    // How many times the binding looked its clips up by name.
    std::uint64_t lookups() const { return lookups_; }

private:
    std::uint64_t graph_ = 0;
    std::uint64_t library_ = 0;
    std::size_t library_size_ = 0;
    std::vector<const AnimationClip*> by_node_;
    std::uint64_t lookups_ = 0;
};

// Working storage the frame step reuses, so that a steady frame allocates
// nothing; it means nothing from one frame to the next, so a copy of the
// state starts with storage of its own and an assignment keeps the target's
// (the character's frame copy is assigned from its model every frame, and
// copying the scratch matrices there was work thrown away).
struct AnimationPlayerScratch {
    AnimationPlayerScratch() = default;
    AnimationPlayerScratch(const AnimationPlayerScratch&) {}
    AnimationPlayerScratch(AnimationPlayerScratch&&) = default;
    AnimationPlayerScratch& operator=(const AnimationPlayerScratch&) { return *this; }
    AnimationPlayerScratch& operator=(AnimationPlayerScratch&&) = default;

    std::vector<AnimationPlayerHostGroup> host_groups;
    std::vector<std::uint32_t> created_groups;
    std::vector<std::uint64_t> host_keys;
    std::vector<GraphLeafContribution> leaves;
    AnimationGraphScratch graph;
    std::vector<RootClipContribution> roots;
    std::vector<RootAnchorReference> references;
    RootAccumulation accumulation;
    std::vector<Matrix16> locals;
    std::vector<Matrix16> world;
    // The last pose this storage walked: its locals, the parents they were
    // walked with (its world matrices are `world`), so that a pose that
    // holds still is not walked again.
    bool posed = false;
    std::vector<Matrix16> posed_locals;
    std::vector<std::int32_t> posed_parents;
    AnimationClipBinding clips;
};

struct AnimationPlayerState : AnimationGraphContext {
    AnimationPlayerState(const SkeletonDefinition& skeleton,
                         std::span<const std::uint32_t> anchor_keys, std::uint64_t channel_count,
                         std::uint64_t selector_count);

    float playback_rate = 1.0f;
    std::vector<AnimationPlayerGroup> groups;
    std::vector<BonePose> bone_poses;
    Matrix16 root_local = kIdentityMatrix16;
    std::vector<AnimationRootAnchor> anchors;
    Float4 root_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 root_translation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 weighted_anchor_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 weighted_anchor_translation{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<Matrix16> world_matrices;
    Float4 facing{};
    AnimationPlayerScratch scratch;

    // The anchor with `key`, or null.
    AnimationRootAnchor* find_anchor(std::uint32_t key);
    const AnimationRootAnchor* find_anchor(std::uint32_t key) const;
};

// The player's guarded arithmetic.
namespace player_math {
float flush(float v);  // checks v, then flushes a subnormal to a signed zero
float add(float a, float b);
float mul(float a, float b);
Float4 sum(const Float4& a, const Float4& b);
Float4 scale(const Float4& v, float k);
float dot(const Float4& a, const Float4& b);
// A += v, with v negated first when it points away from `reference`.
void aligned_accumulate(Float4& accumulator, const Float4& v, const Float4& reference);
// Contribution rotations: the reciprocal length in double precision.
Float4 normalize_precise(const Float4& q);
// The frame's root accumulators: single precision.
Float4 normalize_single(const Float4& q);
// Merges leaf `incoming` into the contribution of the same node.
void merge_contribution(AnimationPlayerContribution& into,
                        const AnimationPlayerContribution& incoming);
}  // namespace player_math

struct AnimationPlayerHost {
    std::uint64_t key = 0;
    std::uint64_t root = 0;
    float weight = 0.0f;
    float initial_phase = 0.0f;
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool frozen = false;
    bool active = false;
};

// Given the frame's groups (which it may change) and the state, returns the
// host keys whose groups stay, in the order the groups are to take.
using AnimationSurvivors = std::function<std::vector<std::uint64_t>(
    std::vector<AnimationPlayerGroup>&, AnimationPlayerState&)>;

struct AnimationPlayer {
    static void step(AnimationPlayerState& state, const AnimationGraph& graph,
                     const SkeletonDefinition& skeleton, const AnimationClipLibrary& clips,
                     std::span<const AnimationPlayerHost> hosts, float elapsed,
                     const RootMotionConstraint& constraint, const AnimationSurvivors& survivors);
};

// A graph leaf's playback controls.
ClipPlaybackControls leaf_playback_controls(const GraphLeaf& leaf);

}  // namespace tovik
