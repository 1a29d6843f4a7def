/*
 * Checks two pieces: a tally that turns a run of speech steps into one printed line, and lookups
 * that map a motion name or node index to the four-byte anchor key of its clip. The tally is
 * driven by hand-made face states, so it needs no character. The lookup tests share one scene
 * whose node order matters, because the cases address nodes by index.
 */
#include "character_animation_parts.h"

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>
#include <vector>
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

// The weights fill the slots from 0 up and are independent of the count, so a case can claim more
// slots than it gives weights. The list must fit the state's active array.
MorphHostState face(bool speaking, std::uint8_t count, std::vector<float> weights) {
    MorphHostState state;
    state.speech_active = speaking;
    state.active_count = count;
    for (std::size_t i = 0; i < weights.size(); ++i) state.active[i].weight = weights[i];
    return state;
}

TEST(LipSyncTally, LineOnceWhenSpeechEndsThenRestarts) {
    LipSyncTally tally;
    // Not speaking before the step: nothing counted.
    EXPECT_EQ(tally.after_step(false, face(true, 3, {0.9f}), 10u), std::nullopt);
    EXPECT_EQ(tally.steps(), 0u);

    EXPECT_EQ(tally.after_step(true, face(true, 2, {0.25f, 0.5f}), 100u), std::nullopt);
    // Slot 8 lies beyond the first eight and never raises the peak.
    EXPECT_EQ(
        tally.after_step(
            true, face(true, 9, {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.1f, 0.1f, 0.1f, 0.99f}), 116u),
        std::nullopt);
    // Traced over the three steps at 100, 116 and 133: slots are max(2, 9, 1) = 9 and the peak is
    // max(0.5, 0.6, 0.0) = 0.6. The step that ends the speech counts too, since speech was active
    // before it.
    EXPECT_EQ(tally.after_step(true, face(false, 1, {0.0f}), 133u),
              "Lip sync ended (003915b0 cleared +2d68) at 133 ms after 3 steps: up to 9 face "
              "slots, peak weight "
              "0.600000\n");
    EXPECT_EQ(tally.steps(), 0u);
    EXPECT_EQ(tally.slots(), 0u);
    EXPECT_EQ(tally.peak(), 0.0f);
    // The next step after the end is not speech: no second line.
    EXPECT_EQ(tally.after_step(false, face(false, 0, {}), 150u), std::nullopt);

    // A fresh run without a clock reports 0 ms.
    EXPECT_EQ(tally.after_step(true, face(false, 1, {0.5f}), std::nullopt),
              "Lip sync ended (003915b0 cleared +2d68) at 0 ms after 1 steps: up to 1 face slots, "
              "peak weight "
              "0.500000\n");
}

AnimationGraphNode leaf(std::string name, std::string clip) {
    AnimationGraphNode node;
    node.kind = static_cast<std::uint8_t>(AnimationGraphNodeKind::leaf);
    node.name = std::move(name);
    node.leaf.key = std::move(clip);
    return node;
}

struct AnchorScene {
    // Indexes follow the push order: 0 is walk, 1 and 2 are the twins, 3 is lost and 4 is blend.
    AnimationGraph graph{[] {
        std::vector<AnimationGraphNode> nodes = {leaf("walk", "WALK"), leaf("twin", "WALK"),
                                                 leaf("twin", "WALK"), leaf("lost", "NOCLIP")};
        AnimationGraphNode blend;
        blend.kind = static_cast<std::uint8_t>(AnimationGraphNodeKind::slider);
        blend.name = "blend";
        blend.children = {GraphSliderChild{0, 0.0f}};
        nodes.push_back(blend);
        return nodes;
    }()};
    AnimationClipLibrary clips = [] {
        AnimationClipLibrary out;
        AnimationClip clip;
        // The lookups return these four header bytes, 36 to 39, as the anchor key.
        clip.header[36] = 'f';
        clip.header[37] = 'l';
        clip.header[38] = 'o';
        clip.header[39] = 'r';
        out.emplace("WALK", clip);
        return out;
    }();
};

TEST(MotionAnchorKeys, ByNameAndByIndex) {
    const AnchorScene scene;
    const AnchorKeyBytes flor = {'f', 'l', 'o', 'r'};
    EXPECT_EQ(motion_anchor_key(scene.graph, scene.clips, "walk"), flor);
    EXPECT_EQ(node_anchor_key(scene.graph, scene.clips, 2), flor);
    // A slider has no clip of its own, so it yields no key even though its child, node 0, has one.
    EXPECT_EQ(motion_anchor_key(scene.graph, scene.clips, "blend"), std::nullopt);
    EXPECT_EQ(node_anchor_key(scene.graph, scene.clips, 4), std::nullopt);
    // The index lookup settles a doubled name by taking the first node, whereas the key lookup
    // refuses the same name.
    EXPECT_EQ(graph_node_index(scene.graph, "twin"), 1u);
    EXPECT_EQ(graph_node_index(scene.graph, "run"), std::nullopt);
}

TEST(MotionAnchorKeys, Refusals) {
    const AnchorScene scene;
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // Index 5 is one past the last node. The lost leaf names a clip that the library does not
    // hold, so it fails by name and by index alike.
    const std::vector<Case> cases = {
        // Both nodes are leaves of the same clip and still refused.
        {[&] { motion_anchor_key(scene.graph, scene.clips, "twin"); },
         "Ambiguous actor motion registry key"},
        {[&] { motion_anchor_key(scene.graph, scene.clips, "run"); },
         "Motion anchor key of an unknown motion (0018c5a0 index-0 fallback): run"},
        {[&] { motion_anchor_key(scene.graph, scene.clips, "lost"); },
         "Motion anchor key: clip is unresolved"},
        {[&] { node_anchor_key(scene.graph, scene.clips, 3); },
         "Motion anchor key: clip is unresolved"},
        {[&] { node_anchor_key(scene.graph, scene.clips, 5); },
         "Motion anchor key: node id outside the model (0018c6b0 unchecked read)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);
}

}  // namespace
}  // namespace tovik
