#pragma once
// A small animated scene for the player, controller and model tests: a
// 3-bone chain, a few clips and graphs built from leaves, sliders and
// selectors.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "animation_graph.h"
#include "animation_player.h"

namespace tovik::test {

inline constexpr std::uint32_t kSceneAnchor = 0x726f6f66;  // the clip writer's anchor key

inline AnimationGraphNode scene_leaf(std::string clip, float duration = 1.0f, bool loop = true,
                                     std::int32_t group = -1) {
    AnimationGraphNode node;
    node.name = clip;
    node.leaf.key = std::move(clip);
    node.leaf.duration = duration;
    node.leaf.loop = loop;
    node.leaf.group = group;
    return node;
}

// A slider over `children` with thresholds (0, 0.25) and (0.75, 1) read
// from scalar channel `channel`: value 0.5 shares the weight evenly.
inline AnimationGraphNode scene_slider(std::uint64_t first, std::uint64_t second,
                                       std::uint64_t channel = 0) {
    AnimationGraphNode node;
    node.kind = static_cast<std::uint8_t>(AnimationGraphNodeKind::slider);
    node.name = "slider";
    node.channel = channel;
    node.children = {{first, 0.0f, 0.25f}, {second, 0.75f, 1.0f}};
    return node;
}

inline AnimationGraphNode scene_selector(const std::vector<std::uint64_t>& entries, float duration,
                                         std::uint64_t channel = 0) {
    AnimationGraphNode node;
    node.kind = static_cast<std::uint8_t>(AnimationGraphNodeKind::selector);
    node.name = "selector";
    node.channel = channel;
    GraphSelectorRule rule;
    rule.min_duration = duration;
    for (std::uint64_t n : entries) {
        node.entries.push_back({n, std::vector<GraphSelectorRule>(entries.size(), rule)});
    }
    return node;
}

// A looping clip of 4 intervals for 3 bones whose root moves 2 units along x
// per interval (a delta axis) without turning and whose two bones turn about z
// frame by frame.
inline AnimationClip scene_clip(float turn = 0.1f, bool loops = true) {
    ClipSpec spec;
    spec.intervals = 4;
    spec.loops = loops;
    spec.translation_mask = 0b111;
    spec.rotation_mask = 0b111;
    spec.delta_axes = {1, 0, 0};
    ClipKeys keys;
    const std::uint32_t frames = loops ? 4 : 5;
    for (std::uint32_t f = 0; f < frames; ++f) {
        keys.translations.push_back({{2.0f, 0.0f, 0.0f, 1.0f},
                                     {1.0f, 0.25f * static_cast<float>(f), 0.0f, 1.0f},
                                     {1.0f, 0.0f, -0.125f * static_cast<float>(f), 1.0f}});
        std::vector<Float4> rotations(3, Float4{0.0f, 0.0f, 0.0f, 1.0f});
        for (std::uint32_t b = 1; b < 3; ++b) {
            const float half = turn * static_cast<float>(f * b);
            rotations[b] = {0.0f, 0.0f, std::sin(half), std::cos(half)};
        }
        keys.rotations.push_back(rotations);
    }
    return read_animation_clip(write_clip(spec, 3, keys), 3);
}

struct PlayerScene {
    SkeletonDefinition skeleton = chain_skeleton(3);
    AnimationClipLibrary clips;
    std::vector<std::uint32_t> anchors{kSceneAnchor};

    PlayerScene() {
        clips.emplace("walk", scene_clip(0.1f));
        clips.emplace("run", scene_clip(0.3f));
        clips.emplace("stop", scene_clip(0.2f, false));
    }

    AnimationPlayerState state(std::uint64_t channels = 2, std::uint64_t selectors = 2) const {
        return AnimationPlayerState(skeleton, anchors, channels, selectors);
    }
};

}  // namespace tovik::test
