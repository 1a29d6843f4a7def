#pragma once
// Maps actors' motion requests (by name, by numeric motion ID or by a ready
// registration) onto nodes of an animation graph. Every graph node's motion ID
// is its index and its name is a fixed-domain key: printable ASCII, at most 47
// bytes (a 48-byte key field with its terminator). game::LoadAnimation appends
// leaves for clips loaded at run time to every hosted graph and registry.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "animation_clip.h"
#include "animation_graph.h"
#include "graph_manifest.h"

namespace tovik {

struct ActorMotionRegistration {
    std::uint64_t node = 0;
    bool has_node = false;
    std::uint64_t selector_identity = 0;
    bool has_selector_identity = false;
    std::int32_t group = -1;
};

struct MotionDescriptor {
    std::uint8_t form = 3;  // 0 by key, 1 by motion ID, 2 a given registration, 3+ none
    std::string key;
    std::int64_t id = 0;
    ActorMotionRegistration registration;
};

struct ActorMotionNode {
    std::uint8_t kind = 0;
    std::int32_t group = -1;
};

struct ActorMotionEntry {
    std::uint64_t node = 0;
    bool bound = false;
};

struct ActorMotionRegistry {
    std::vector<ActorMotionNode> nodes;
    std::vector<ActorMotionEntry> entries;
    std::map<std::string, std::uint64_t> ids;

    ActorMotionRegistration resolve(const MotionDescriptor& descriptor) const;
    // Returns (motion ID, appended); a key already held changes nothing.
    std::pair<std::uint64_t, bool> append(const std::string& key);
};

inline constexpr std::size_t kActorMotionMaxExtent = 65536;

struct MotionTiming {
    float duration = 0.0f;
    float duration_again = 0.0f;
    float reciprocal = 0.0f;
    float reciprocal_again = 0.0f;
};

ActorMotionRegistry make_actor_motion_registry(const AnimationGraphManifest& manifest);
ActorMotionRegistration resolve_motion_descriptor(const GraphManifestRoot& root);
MotionTiming make_motion_timing(float duration);
std::optional<MotionTiming> engage_motion_timing(const MotionTiming& timing);
bool motion_scalar_unsupported(float value);

struct LoadedAnimation {
    std::string key;
    std::string clip_file;
    bool already_present = false;
    std::optional<std::uint64_t> motion_id;
};

// One animated model of the play session: its graph and its motion registry.
struct HostedMotionModel {
    AnimationGraph* graph = nullptr;
    ActorMotionRegistry* registry = nullptr;
};

using AnimationClipBank = std::map<std::string, AnimationClip>;
using AnimationClipLoader = std::function<AnimationClip(const std::string& clip_file)>;

namespace game {

// Loads the clip named `name` once for all hosted models: every graph gains a
// leaf named by the lower-case key, every registry the key, the clip bank the
// clip. Either all of that happens or, on any failure, none of it.
LoadedAnimation LoadAnimation(std::string_view name, const std::vector<HostedMotionModel>& models,
                              AnimationClipBank& clip_bank, const AnimationClipLoader& loader);

}  // namespace game

}  // namespace tovik
