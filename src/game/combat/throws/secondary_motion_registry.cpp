/*
 * Builds three lookups over an animation graph and its clip bank: motion name to ID, ID to entry,
 * and ID to flattened key words. An ID is simply the node's index in the graph. The callbacks
 * share one cache, which lives as long as any copy of the registry. The graph and the bank are
 * held by plain pointer, so both must outlive every copy.
 */
#include "secondary_motion_registry.h"

#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "animation_graph.h"

namespace tovik {

namespace {

[[noreturn]] void registry_fail(const std::string& message) {
    throw std::runtime_error("Combat throws: " + message);
}

// Stores bit patterns, so the playback gets back exactly the floats the clip holds.
void append_words(std::vector<std::uint32_t>& out, const Float4& value) {
    for (const float f : value) out.push_back(std::bit_cast<std::uint32_t>(f));
}

// What every copy of one registry shares: the entries handed out (their
// addresses must stay put while the playback holds them) and the keys.
struct RegistryCache {
    const AnimationGraph* graph = nullptr;
    const AnimationClipBank* clips = nullptr;
    // Adding to a std::map does not move the elements already in it, which is why motion_entry can
    // hand out plain pointers.
    std::map<std::int32_t, MotionRegistryEntry> entries;
    std::map<std::int32_t, std::shared_ptr<const SecondaryClipKeys>> keys;

    // The sign is tested first, since a negative ID cast to an unsigned size would become a huge
    // index. Callers treat null as an unknown motion.
    const AnimationGraphNode* node(std::int32_t id) const {
        if (id < 0 || static_cast<std::size_t>(id) >= graph->nodes().size()) return nullptr;
        return &graph->nodes()[static_cast<std::size_t>(id)];
    }
    const AnimationClip* clip_of(const AnimationGraphNode& n) const {
        const auto found = clips->find(n.leaf.key);
        return found == clips->end() ? nullptr : &found->second;
    }
};

// The scan goes on after a match in order to catch a second node of the same name, so each call
// walks the whole graph unless it throws.
std::int32_t resolve_motion(const RegistryCache& cache, std::string_view name) {
    std::optional<std::int32_t> match;
    const auto& nodes = cache.graph->nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name != name) continue;
        if (match)
            registry_fail("the motion name \"" + std::string(name) + "\" names two graph nodes");
        match = static_cast<std::int32_t>(i);
    }
    // Index 0 is a real node here, so a failed lookup cannot be reported as 0 and throws instead.
    if (!match)
        registry_fail("the upper-body motion \"" + std::string(name) +
                      "\" is not a node of the character's graph (0018a670 would answer registry "
                      "ID 0; every name the playback installs must resolve)");
    return *match;
}

// An unknown ID gives null, and a node whose kind is not 0 gives an entry without a clip. A kind 0
// node must have its clip in the bank, or this throws.
const MotionRegistryEntry* motion_entry(RegistryCache& cache, std::int32_t id) {
    const AnimationGraphNode* n = cache.node(id);
    if (n == nullptr) return nullptr;
    MotionRegistryEntry entry;
    entry.node_kind = n->kind;
    if (n->kind == 0) {
        const AnimationClip* clip = cache.clip_of(*n);
        if (clip == nullptr)
            registry_fail("the clip \"" + n->leaf.key + "\" of motion node " + std::to_string(id) +
                          " is not in the clip bank");
        entry.clip_version = clip->version;
        entry.clip = {id, static_cast<std::int32_t>(clip->intervals),
                      static_cast<std::int32_t>(clip->stride), clip->period, clip->loops};
        entry.has_clip = true;
    }
    // Asking again rewrites the same map slot, so pointers handed out earlier stay valid and see
    // the refreshed entry.
    return &(cache.entries[id] = entry);
}

// A missing clip gives null here, where motion_entry throws. Null results are not cached. The
// caller shares ownership, so the keys can outlive the registry.
std::shared_ptr<const SecondaryClipKeys> motion_clip_keys(RegistryCache& cache, std::int32_t id) {
    if (const auto cached = cache.keys.find(id); cached != cache.keys.end()) return cached->second;
    const AnimationGraphNode* n = cache.node(id);
    if (n == nullptr || n->kind != 0) return nullptr;
    const AnimationClip* clip = cache.clip_of(*n);
    if (clip == nullptr) return nullptr;
    auto keys = std::make_shared<SecondaryClipKeys>();
    keys->header = {clip->header_word<20>(), clip->header_word<24>(), clip->header_word<28>(),
                    clip->header_word<32>()};
    // The order of the words is the layout the reader relies on: frame by frame, bone by bone,
    // rotation before translation. A first bone with everything gives rotation, yaw, translation.
    // Without a translation on that bone the yaw is not written.
    for (const ClipFrame& frame : clip->frames) {
        for (std::size_t b = 0; b < frame.keys.size(); ++b) {
            const ClipBoneKey& bone = frame.keys[b];
            if (bone.has_rotation) append_words(keys->keys, bone.rotation);
            if (!bone.has_translation) continue;
            // The root's words ride in front of the first bone's translation.
            if (b == 0 && frame.has_yaw) append_words(keys->keys, frame.yaw);
            append_words(keys->keys, bone.translation);
        }
    }
    // The stride counts 32-bit words per frame, so 10 frames of stride 24 must give 240 words.
    // Only the total is compared, not each frame.
    if (keys->keys.size() != static_cast<std::uint64_t>(clip->frames.size()) * clip->stride)
        registry_fail("the key words of clip \"" + n->leaf.key + "\" do not match its stride");
    // Cached only after the check has passed, so a clip that fails it throws again on the next
    // call.
    std::shared_ptr<const SecondaryClipKeys> shared = std::move(keys);
    cache.keys[id] = shared;
    return shared;
}

}  // namespace

SecondaryMotionRegistry make_secondary_motion_registry(const AnimationGraph& graph,
                                                       const AnimationClipBank& clips) {
    auto cache = std::make_shared<RegistryCache>();
    cache->graph = &graph;
    cache->clips = &clips;
    SecondaryMotionRegistry registry;
    // Each lambda holds its own shared_ptr, so even a single callback copied out of the registry
    // keeps the cache alive.
    registry.resolve = [cache](std::string_view name) { return resolve_motion(*cache, name); };
    registry.entry = [cache](std::int32_t id) { return motion_entry(*cache, id); };
    registry.clip_keys = [cache](std::int32_t id) { return motion_clip_keys(*cache, id); };
    return registry;
}

}  // namespace tovik
