/*
 * Builds a registry from a graph manifest, resolves motion requests against it and adds motions
 * for clips loaded later. The registry holds three tables that grow together: nodes mirrors the
 * kind and group of the graph's nodes, entries maps a motion ID to a node, and ids maps a name to
 * a motion ID. resolve reads them, append extends them by one leaf, and LoadAnimation keeps
 * graphs, registries and the clip bank in step. Input outside the accepted ranges throws.
 */
#include "actor_motion_registry.h"

#include <bit>
#include <limits>
#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

// An empty key passes; LoadAnimation has its own test for that.
void check_key(std::string_view key) {
    if (key.size() >= 48) fail("Actor motion node name exceeds fixed-key domain");
    for (char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) fail("Actor motion name outside bounded ASCII domain");
    }
}

bool is_leaf_kind(std::uint8_t kind) {
    return kind == 0 || kind == 1;
}

}  // namespace

bool motion_scalar_unsupported(float value) {
    return !is_normal_or_zero_float(value);
}

ActorMotionRegistry make_actor_motion_registry(const AnimationGraphManifest& manifest) {
    if (manifest.builders_declared != 17 || manifest.builders_completed != 17) {
        fail("Actor motion registry requires complete verified extraction");
    }
    ActorMotionRegistry registry;
    const auto& nodes = manifest.graph.nodes();
    for (std::uint64_t i = 0; i < nodes.size(); ++i) {
        // Entry, name and node all get the same number i, which is what lets a motion ID serve as
        // a node index.
        registry.entries.push_back({i, true});
        if (!registry.ids.emplace(nodes[i].name, i).second) {
            fail("Duplicate extracted motion node name");
        }
        registry.nodes.push_back({nodes[i].kind, nodes[i].leaf.group});
    }
    if (registry.nodes.size() > kActorMotionMaxExtent ||
        registry.entries.size() > kActorMotionMaxExtent ||
        registry.ids.size() > kActorMotionMaxExtent) {
        fail("Actor motion registry exceeds bounded extent");
    }
    for (const auto& entry : registry.entries) {
        if (entry.bound && entry.node >= registry.nodes.size()) {
            fail("Actor motion registry node outside graph");
        }
    }
    for (const auto& [key, id] : registry.ids) {
        check_key(key);
        if (id >= registry.entries.size()) fail("Actor motion name ID outside registry");
    }
    return registry;
}

ActorMotionRegistration ActorMotionRegistry::resolve(const MotionDescriptor& descriptor) const {
    if (descriptor.form == 2) {
        const auto& given = descriptor.registration;
        if (given.has_node && given.node >= nodes.size()) {
            fail("Actor motion descriptor node outside graph");
        }
        if (given.group < -1) fail("Actor motion descriptor group outside bounded domain");
        // A selector identity names a leaf that belongs to no numbered group, so both the leaf's
        // group and the given one must be -1. The registration is then returned as it came,
        // without filling in missing parts.
        if (given.has_selector_identity) {
            if (given.selector_identity >= nodes.size() ||
                !is_leaf_kind(nodes[given.selector_identity].kind)) {
                fail("Actor motion selector identity must resolve to a leaf");
            }
            if (given.group != -1 || nodes[given.selector_identity].group != -1) {
                fail("Actor motion selector conflicts with numbered group");
            }
        }
        return given;
    }
    if (descriptor.form >= 3) return {};
    std::int64_t id = descriptor.id;
    if (descriptor.form == 0) {
        check_key(descriptor.key);
        const auto found = ids.find(descriptor.key);
        // An unknown key is motion 0, as the game has it.
        id = found == ids.end() ? 0 : static_cast<std::int64_t>(found->second);
    }
    // The sign is tested first, since -1 cast to unsigned would be a huge index. In an empty
    // registry an unknown key fails here too, because motion 0 does not exist.
    if (id < 0 || static_cast<std::uint64_t>(id) >= entries.size()) {
        fail("Original unchecked numeric motion lookup is outside admitted registry");
    }
    const auto& entry = entries[static_cast<std::size_t>(id)];
    ActorMotionRegistration out;
    out.node = entry.node;
    // An unbound entry still reports its node number, but has_node stays false, so callers have to
    // look at has_node before using node.
    if (!entry.bound) return out;
    if (entry.node >= nodes.size()) fail("Actor motion descriptor node outside graph");
    out.has_node = true;
    const auto& node = nodes[entry.node];
    if (is_leaf_kind(node.kind)) {
        if (node.group < -1) fail("Actor motion descriptor group outside bounded domain");
        // An ungrouped leaf identifies itself: node 12 with group -1 gives selector identity 12.
        // With group 3 it gives group 3 and no selector identity. Other kinds of node get neither.
        if (node.group == -1) {
            out.selector_identity = entry.node;
            out.has_selector_identity = true;
        } else {
            out.group = node.group;
        }
    }
    return out;
}

std::pair<std::uint64_t, bool> ActorMotionRegistry::append(const std::string& key) {
    check_key(key);
    // Looked up before the size limit, so a key already held is still found in a full registry.
    if (const auto found = ids.find(key); found != ids.end()) return {found->second, false};
    if (nodes.size() >= kActorMotionMaxExtent || entries.size() >= kActorMotionMaxExtent) {
        fail("Actor motion registry exceeds bounded extent");
    }
    // The node goes in first because the entry refers to it as nodes.size() - 1. The new node is
    // an ungrouped leaf, which resolve will report as its own selector identity.
    nodes.push_back({0, -1});
    entries.push_back({nodes.size() - 1, true});
    const std::uint64_t id = entries.size() - 1;
    ids.emplace(key, id);
    return {id, true};
}

ActorMotionRegistration resolve_motion_descriptor(const GraphManifestRoot& root) {
    if (root.unresolved != 0) fail("Unresolved original descriptor pointer identity");
    ActorMotionRegistration out;
    out.node = root.node;
    out.has_node = true;
    // Keeps the bits and reads them as signed, so 0xffffffff becomes -1, the value for no group.
    // The node number is not compared with a graph here; resolve does that for a form 2
    // descriptor.
    out.group = std::bit_cast<std::int32_t>(root.group);
    return out;
}

MotionTiming make_motion_timing(float duration) {
    constexpr std::string_view kTiming = "Actor motion requires finite normal-or-zero timing";
    if (motion_scalar_unsupported(duration)) fail(kTiming);
    if (duration < 0.0f) fail("Negative actor default transition duration");
    // A duration of 0.25 gives 4. Zero, negative zero included, gets the largest float in place of
    // an infinity, which the next check would refuse.
    const float reciprocal = duration == 0.0f ? std::numeric_limits<float>::max() : 1.0f / duration;
    // Catches very long durations: 1e38 is itself a normal float, but its reciprocal 1e-38 is
    // subnormal.
    if (motion_scalar_unsupported(reciprocal)) fail(kTiming);
    return {duration, duration, reciprocal, reciprocal};
}

std::optional<MotionTiming> engage_motion_timing(const MotionTiming& timing) {
    // Each of the four values is checked by itself; whether the reciprocals match the durations is
    // not compared. The returned optional is never empty, since a bad value throws.
    for (float v :
         {timing.duration, timing.duration_again, timing.reciprocal, timing.reciprocal_again}) {
        if (motion_scalar_unsupported(v)) {
            fail("Actor motion requires finite normal-or-zero timing");
        }
    }
    return timing;
}

namespace game {

LoadedAnimation LoadAnimation(std::string_view name, const std::vector<HostedMotionModel>& models,
                              AnimationClipBank& clip_bank, const AnimationClipLoader& loader) {
    LoadedAnimation result;
    // Only ASCII letters change case, whatever the locale. "Run_01" gives the key "run_01" and the
    // clip file "RUN_01.SKA".
    for (char c : name) result.key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    if (result.key.empty()) {
        fail(
            "game::LoadAnimation of an empty name (the original looks up \".ska\" and does "
            "nothing)");
    }
    if (result.key.size() > 47) {
        throw std::runtime_error(
            "game::LoadAnimation name over 47 bytes (the original's 48-byte key truncates it): " +
            result.key);
    }
    for (char c : result.key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) {
            fail(
                "game::LoadAnimation name with a byte outside printable ASCII (the registry's "
                "key domain)");
        }
    }
    if (models.empty()) fail("game::LoadAnimation without hosted models");
    for (char c : result.key) {
        result.clip_file.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
    result.clip_file += ".SKA";

    std::size_t holding = 0;
    for (const auto& model : models) {
        if (model.graph == nullptr || model.registry == nullptr) {
            fail("game::LoadAnimation: model without a graph or registry");
        }
        // The new leaf's index in the graph and in the registry can only agree if both start with
        // the same number of nodes.
        if (model.graph->nodes().size() != model.registry->nodes.size()) {
            fail("game::LoadAnimation: model registry and graph differ in node count");
        }
        if (model.registry->ids.contains(result.key)) ++holding;
    }
    // Nothing is loaded in this case, and motion_id stays empty; a caller that needs the ID has to
    // look the key up in a registry.
    if (holding == models.size()) {
        result.already_present = true;
        return result;
    }
    if (holding != 0) {
        throw std::runtime_error("game::LoadAnimation: the hosted models disagree on having " +
                                 result.key + " (the original appends to the lacking ones only)");
    }
    // emplace below keeps an entry that exists, so without this test the new leaves could refer to
    // a different clip than the one just loaded.
    if (clip_bank.contains(result.clip_file)) {
        throw std::runtime_error("game::LoadAnimation: clip bank already holds " +
                                 result.clip_file);
    }
    // Called at most once per LoadAnimation, after the checks on names and models and before
    // anything is changed, so a loader that throws leaves all as it was.
    AnimationClip clip = loader(result.clip_file);

    AnimationGraphNode leaf;
    leaf.name = result.key;
    leaf.leaf.key = result.clip_file;
    leaf.leaf.duration = static_cast<float>(clip.intervals) * clip.period;
    leaf.leaf.loop = clip.loops;

    // Every model is changed on a copy; the copies, and the clip, are stored
    // only once all models took the leaf, so a failure leaves no model with a
    // leaf whose clip never reached the bank.
    std::vector<AnimationGraph> graphs;
    std::vector<ActorMotionRegistry> registries;
    for (const auto& model : models) {
        std::vector<AnimationGraphNode> nodes = model.graph->nodes();
        const std::uint64_t index = append_graph_leaf(nodes, leaf);
        graphs.emplace_back(std::move(nodes));
        ActorMotionRegistry registry = *model.registry;
        const auto [id, appended] = registry.append(result.key);
        if (!appended || registry.nodes.size() != index + 1) {
            fail("game::LoadAnimation: registry append out of step with the graph");
        }
        // The result carries a single ID for all models. If one registry has 40 entries and
        // another 41, the key would become 40 in the first and 41 in the second, and the call is
        // refused.
        if (result.motion_id.has_value() && *result.motion_id != id) {
            throw std::runtime_error(
                "game::LoadAnimation: the hosted models assign different IDs to " + result.key);
        }
        result.motion_id = id;
        registries.push_back(std::move(registry));
    }
    // The insertion may still fail for lack of memory, so it comes before the models are
    // overwritten by move.
    clip_bank.emplace(result.clip_file, std::move(clip));
    for (std::size_t i = 0; i < models.size(); ++i) {
        *models[i].graph = std::move(graphs[i]);
        *models[i].registry = std::move(registries[i]);
    }
    return result;
}

}  // namespace game

}  // namespace tovik
