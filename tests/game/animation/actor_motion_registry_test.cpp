/*
 * Tests how named animation motions are looked up, added and loaded, using a three-node graph that
 * most cases share. A manifest becomes a registry, and a descriptor is then resolved to a node by
 * key, by number or by a ready-made registration. Loading a clip ties the parts together: it adds
 * a leaf to the graph and the registry of each hosted model and puts the clip in a shared bank.
 * Graph index and registry ID must stay in step for this, so several cases push them apart on
 * purpose and check the refusal. Failures are compared by their full message, where an empty
 * string means that nothing was thrown.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "actor_motion_registry.h"
#include "animation_fixture.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

// The clip key is the same for each leaf, so tests can tell leaves apart only by name, index and
// group. A group of -1 means the leaf is in no numbered group, which is what lets it carry a
// selector identity later.
AnimationGraphNode registry_leaf(std::string name, std::int32_t group = -1) {
    AnimationGraphNode node;
    node.name = std::move(name);
    node.leaf.key = "CLIP.SKA";
    node.leaf.group = group;
    return node;
}

// Node 0 a slider over leaves 1 (group 3) and 2 (no group).
AnimationGraphManifest registry_manifest(std::uint64_t builders = 17) {
    AnimationGraphNode slider;
    slider.kind = 2;
    slider.name = "blend";
    // Children are named by their index in the node list built below, so reordering that list
    // would change what the slider blends. The two ranges meet at 0.5 and together cover 0 to 1.
    slider.children = {{1, 0.0f, 0.5f}, {2, 0.5f, 1.0f}};
    AnimationGraphManifest manifest{
        AnimationGraph({slider, registry_leaf("walk", 3), registry_leaf("idle")}),
        {},
        {},
        0.0f,
        {},
        0,
        0,
        0,
        0,
        {}};
    // Both counts get the same value, so passing 16 gives a manifest that agrees with itself and
    // is still refused. Equal counts alone are therefore not enough for the registry.
    manifest.builders_declared = builders;
    manifest.builders_completed = builders;
    // The two roots differ in whether their descriptor can be resolved: "main" gives a node, while
    // "lost" is refused as an unresolved pointer identity.
    manifest.roots = {{"main", 0, 0, 0xFFFFFFFFu}, {"lost", 1, 1, 0}};
    return manifest;
}

// Form 0 selects lookup by name; by_id uses form 1, and form 2 hands over a finished registration.
MotionDescriptor by_key(std::string key) {
    MotionDescriptor d;
    d.form = 0;
    d.key = std::move(key);
    return d;
}

// The ID is signed, so a test can pass -1 and see it refused instead of wrapping to a large index.
MotionDescriptor by_id(std::int64_t id) {
    MotionDescriptor d;
    d.form = 1;
    d.id = id;
    return d;
}

TEST(ActorMotionRegistry, BuildsFromManifest) {
    const auto registry = make_actor_motion_registry(registry_manifest());
    ASSERT_EQ(registry.nodes.size(), 3u);
    EXPECT_EQ(registry.nodes[1].group, 3);
    EXPECT_EQ(registry.ids.at("idle"), 2u);
    EXPECT_EQ(error_of([] { make_actor_motion_registry(registry_manifest(16)); }),
              "Actor motion registry requires complete verified extraction");

    auto duplicate = registry_manifest();
    // The graph is built outside error_of, so it has to accept two nodes of one name; the refusal
    // comes from the registry, whose names map to single IDs.
    duplicate.graph = AnimationGraph({registry_leaf("a"), registry_leaf("a")});
    EXPECT_EQ(error_of([&] { make_actor_motion_registry(duplicate); }),
              "Duplicate extracted motion node name");
    auto long_name = registry_manifest();
    // 48 characters is the first length refused; the load tests below show that 47 still fits.
    long_name.graph = AnimationGraph({registry_leaf(std::string(48, 'n'))});
    EXPECT_EQ(error_of([&] { make_actor_motion_registry(long_name); }),
              "Actor motion node name exceeds fixed-key domain");
    auto control = registry_manifest();
    // A tab is ASCII but lies below the printable range, so this shows that control bytes are
    // refused too.
    control.graph = AnimationGraph({registry_leaf("a\tb")});
    EXPECT_EQ(error_of([&] { make_actor_motion_registry(control); }),
              "Actor motion name outside bounded ASCII domain");
}

TEST(ActorMotionRegistry, ResolvesKeysIdsAndRegistrations) {
    auto registry = make_actor_motion_registry(registry_manifest());
    // The expected node also serves as the expected selector identity. Only leaves without a group
    // get one: "walk" is in group 3 and "blend" is a slider, so both resolve to a node without it.
    struct Case {
        MotionDescriptor descriptor;
        std::uint64_t node;
        bool has_node;
        bool has_identity;
        std::int32_t group;
    } cases[] = {
        {by_key("walk"), 1, true, false, 3},
        {by_key("idle"), 2, true, true, -1},
        {by_key("blend"), 0, true, false, -1},
        {by_key("unknown"), 0, true, false, -1},  // unknown keys are motion 0
        {by_id(2), 2, true, true, -1},
        {MotionDescriptor{}, 0, false, false, -1},
    };
    for (const auto& c : cases) {
        const auto got = registry.resolve(c.descriptor);
        EXPECT_EQ(got.node, c.node) << c.descriptor.key;
        EXPECT_EQ(got.has_node, c.has_node) << c.descriptor.key;
        EXPECT_EQ(got.has_selector_identity, c.has_identity) << c.descriptor.key;
        if (c.has_identity) {
            EXPECT_EQ(got.selector_identity, c.node);
        }
        EXPECT_EQ(got.group, c.group) << c.descriptor.key;
    }
    const std::string lookup =
        "Original unchecked numeric motion lookup is outside admitted registry";
    // The registry holds IDs 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(error_of([&] { registry.resolve(by_id(3)); }), lookup);
    EXPECT_EQ(error_of([&] { registry.resolve(by_id(-1)); }), lookup);
    // An unknown key falls back to motion 0, and an empty registry has no motion 0, so even a
    // lookup by name ends in the numeric lookup error.
    EXPECT_EQ(error_of([] { ActorMotionRegistry{}.resolve(by_key("walk")); }), lookup);

    // An unbound entry is not an error: the result still reports number 2 but says that there is
    // no node behind it.
    registry.entries[2].bound = false;
    const auto unbound = registry.resolve(by_id(2));
    EXPECT_FALSE(unbound.has_node);
    EXPECT_EQ(unbound.node, 2u);

    // Each row gives node, has_node, identity, has_identity and group. Identity 1 conflicts
    // because that leaf is in group 3, and identity 2 conflicts because the row itself gives group
    // 4. Identity 3 is past the graph and identity 0 is the slider, so neither is a leaf. The last
    // row passes without a node, since identity 2 is a leaf with no group.
    struct GivenCase {
        ActorMotionRegistration given;
        std::string error;
    } given_cases[] = {
        {{5, true, 0, false, -1}, "Actor motion descriptor node outside graph"},
        {{1, true, 0, false, -2}, "Actor motion descriptor group outside bounded domain"},
        {{1, true, 1, true, -1}, "Actor motion selector conflicts with numbered group"},
        {{1, true, 2, true, 4}, "Actor motion selector conflicts with numbered group"},
        {{1, true, 3, true, -1}, "Actor motion selector identity must resolve to a leaf"},
        {{0, false, 0, true, -1}, "Actor motion selector identity must resolve to a leaf"},
        {{0, false, 2, true, -1}, ""},
    };
    for (const auto& c : given_cases) {
        MotionDescriptor d;
        d.form = 2;
        d.registration = c.given;
        EXPECT_EQ(error_of([&] { registry.resolve(d); }), c.error);
    }
}

TEST(ActorMotionRegistry, AppendRootsAndTiming) {
    auto registry = make_actor_motion_registry(registry_manifest());
    // The new ID is the old node count, 3. Adding the same name again reports false and leaves
    // four nodes.
    EXPECT_EQ(registry.append("run"), (std::pair<std::uint64_t, bool>{3, true}));
    EXPECT_FALSE(registry.append("run").second);
    EXPECT_EQ(registry.nodes.size(), 4u);
    EXPECT_TRUE(registry.resolve(by_key("run")).has_selector_identity);

    const auto manifest = registry_manifest();
    // Root descriptors are resolved by the free function, without a registry.
    const auto main = resolve_motion_descriptor(manifest.root("main"));
    EXPECT_TRUE(main.has_node);
    EXPECT_EQ(main.group, -1);
    EXPECT_EQ(error_of([&] { resolve_motion_descriptor(manifest.root("lost")); }),
              "Unresolved original descriptor pointer identity");

    // Zero of either sign gives the largest finite float as its reciprocal, so no infinity enters
    // later arithmetic.
    EXPECT_EQ(make_motion_timing(0.0f).reciprocal, std::numeric_limits<float>::max());
    EXPECT_EQ(make_motion_timing(-0.0f).reciprocal_again, std::numeric_limits<float>::max());
    EXPECT_EQ(make_motion_timing(0.25f).reciprocal, 4.0f);
    const std::string timing = "Actor motion requires finite normal-or-zero timing";
    // 1e-40 is below the smallest normal float, about 1.18e-38.
    EXPECT_EQ(error_of([] { make_motion_timing(1e-40f); }), timing);
    // 1e38 is itself a normal float, but its reciprocal, 1e-38, is not, so long durations are
    // bounded as well.
    EXPECT_EQ(error_of([] { make_motion_timing(1e38f); }), timing);
    EXPECT_EQ(error_of([] { make_motion_timing(-1.0f); }),
              "Negative actor default transition duration");
    // Engaging checks the stored fields again: one subnormal value among four is enough for a
    // refusal, even if the timing was filled in by hand.
    EXPECT_EQ(error_of([] { engage_motion_timing({1.0f, 1.0f, 1e-40f, 1.0f}); }), timing);
    EXPECT_TRUE(engage_motion_timing(make_motion_timing(0.5f)).has_value());
}

// Owns the graph and registry that a HostedMotionModel merely points to, so a pair must outlive
// the models made from it.
struct HostedPair {
    AnimationGraph graph;
    ActorMotionRegistry registry;
};

// Graph and registry come from one manifest, so node indices and motion IDs agree at the start,
// which LoadAnimation requires.
HostedPair hosted_pair() {
    auto manifest = registry_manifest();
    auto registry = make_actor_motion_registry(manifest);
    return {manifest.graph, registry};
}

AnimationClipLoader clip_loader(int& calls) {
    return [&calls](const std::string&) {
        ++calls;
        test::ClipSpec spec;
        spec.intervals = 12;
        spec.loops = true;
        spec.period = 0.125f;
        spec.rotation_mask = 1;
        return read_animation_clip(test::write_clip(spec, 1), 1);
    };
}

TEST(LoadAnimation, AppendsToEveryModelOnce) {
    HostedPair first = hosted_pair();
    HostedPair second = hosted_pair();
    std::vector<HostedMotionModel> models{{&first.graph, &first.registry},
                                          {&second.graph, &second.registry}};
    AnimationClipBank bank;
    int calls = 0;
    const auto loaded = game::LoadAnimation("Walk_Fast", models, bank, clip_loader(calls));
    EXPECT_EQ(loaded.key, "walk_fast");
    EXPECT_EQ(loaded.clip_file, "WALK_FAST.SKA");
    EXPECT_FALSE(loaded.already_present);
    EXPECT_EQ(loaded.motion_id, std::optional<std::uint64_t>(3));
    ASSERT_EQ(first.graph.nodes().size(), 4u);
    const auto& leaf = second.graph.nodes()[3];
    EXPECT_EQ(leaf.name, "walk_fast");
    EXPECT_EQ(leaf.leaf.key, "WALK_FAST.SKA");
    EXPECT_EQ(leaf.leaf.duration, 1.5f);
    EXPECT_TRUE(leaf.leaf.loop);
    EXPECT_TRUE(bank.contains("WALK_FAST.SKA"));
    EXPECT_EQ(second.registry.ids.at("walk_fast"), 3u);

    // The names differ only in case and both become "walk_fast", so the second call finds the
    // motion and returns no ID. The counter stays at 1: one read serves both models, and the
    // repeat reads nothing.
    const auto again = game::LoadAnimation("WALK_FAST", models, bank, clip_loader(calls));
    EXPECT_TRUE(again.already_present);
    EXPECT_FALSE(again.motion_id.has_value());
    EXPECT_EQ(calls, 1);
}

TEST(LoadAnimation, NameChecksAndDisagreements) {
    HostedPair pair = hosted_pair();
    std::vector<HostedMotionModel> models{{&pair.graph, &pair.registry}};
    AnimationClipBank bank;
    int calls = 0;
    // The bank, the counter and the models are shared by these calls, so a load that succeeds
    // leaves its mark on the later ones.
    auto load = [&](std::string_view name, const std::vector<HostedMotionModel>& list) {
        return error_of([&] { game::LoadAnimation(name, list, bank, clip_loader(calls)); });
    };
    // This load succeeds, so pair now has a fourth node in both graph and registry.
    EXPECT_EQ(load(std::string(47, 'A'), models), "");
    EXPECT_EQ(load(std::string(48, 'A'), models),
              "game::LoadAnimation name over 47 bytes (the original's 48-byte key truncates it): " +
                  std::string(48, 'a'));
    EXPECT_EQ(load("", models),
              "game::LoadAnimation of an empty name (the original looks up \".ska\" and does "
              "nothing)");
    EXPECT_EQ(load("a\x7f", models),
              "game::LoadAnimation name with a byte outside printable ASCII (the registry's key "
              "domain)");
    EXPECT_EQ(load("run", {}), "game::LoadAnimation without hosted models");
    EXPECT_EQ(load("run", {{&pair.graph, nullptr}}),
              "game::LoadAnimation: model without a graph or registry");

    HostedPair other = hosted_pair();
    // Only the registry grows here, to four nodes against three in the graph.
    other.registry.append("run");
    EXPECT_EQ(load("run", {{&pair.graph, &pair.registry}, {&other.graph, &other.registry}}),
              "game::LoadAnimation: model registry and graph differ in node count");
    HostedPair lacking = hosted_pair();
    std::vector<AnimationGraphNode> nodes = lacking.graph.nodes();
    // "run" goes into both graph and registry, so the node counts agree and the call gets as far
    // as comparing which models already know the name.
    append_graph_leaf(nodes, registry_leaf("run"));
    lacking.graph = AnimationGraph(nodes);
    lacking.registry.append("run");
    EXPECT_EQ(load("Run", {{&pair.graph, &pair.registry}, {&lacking.graph, &lacking.registry}}),
              "game::LoadAnimation: the hosted models disagree on having run (the original "
              "appends to the lacking ones only)");
    // No model knows "jump", yet its clip file is already in the bank. The load is refused rather
    // than replacing or reusing that clip.
    bank.emplace("JUMP.SKA", AnimationClip{});
    EXPECT_EQ(load("jump", models), "game::LoadAnimation: clip bank already holds JUMP.SKA");
}

TEST(LoadAnimation, FailureOnSecondModelChangesNothing) {
    HostedPair first = hosted_pair();
    HostedPair second = hosted_pair();
    // The second graph already has a node named like the new key, though its
    // registry does not know it: its append fails after the first succeeded.
    std::vector<AnimationGraphNode> nodes = second.graph.nodes();
    // Renaming keeps the count at three, so the comparison of node counts passes and the clash
    // appears only when the leaf is appended.
    nodes[2].name = "sprint";
    second.graph = AnimationGraph(nodes);
    const auto first_nodes = first.graph.nodes().size();
    const auto first_ids = first.registry.ids;
    const auto second_ids = second.registry.ids;
    std::vector<HostedMotionModel> models{{&first.graph, &first.registry},
                                          {&second.graph, &second.registry}};
    AnimationClipBank bank;
    int calls = 0;
    EXPECT_EQ(error_of([&] { game::LoadAnimation("Sprint", models, bank, clip_loader(calls)); }),
              "Animation graph append of an existing node name: sprint");
    EXPECT_EQ(first.graph.nodes().size(), first_nodes);
    EXPECT_EQ(second.graph.nodes().size(), first_nodes);
    EXPECT_EQ(first.registry.ids, first_ids);
    EXPECT_EQ(second.registry.ids, second_ids);
    EXPECT_EQ(first.registry.nodes.size(), first_nodes);
    EXPECT_TRUE(bank.empty());

    // A registry out of step with its graph fails the same way.
    HostedPair third = hosted_pair();
    // Only entries grows, so node counts still match the graph and the comparison of new IDs is
    // what stops the load.
    third.registry.entries.push_back({0, false});  // next ID is 4, not 3
    EXPECT_EQ(error_of([&] {
                  game::LoadAnimation(
                      "Sprint", {{&first.graph, &first.registry}, {&third.graph, &third.registry}},
                      bank, clip_loader(calls));
              }),
              "game::LoadAnimation: the hosted models assign different IDs to sprint");
    EXPECT_EQ(first.registry.ids, first_ids);
    EXPECT_TRUE(bank.empty());
}

}  // namespace
}  // namespace tovik
