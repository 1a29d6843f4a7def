#pragma once
// The scalar animation channels of a character, which drive the graph's
// controlled leaves, sliders and rule durations: a command sets a channel,
// moves it by a limited step or gives it a target and a time to reach it, and
// each frame the model advances every channel along a cubic path with a
// damped velocity. A wrapping channel lives on the circle 0..1.
//
// Also the actor root curve, which follows the actor's root world position
// with a vector curve and publishes the smoothed position back when the root
// is fully weighted, and the attachment draft: while a character is being
// animated, changes to its root attachments are made on a draft copy,
// published into the model's live candidate and committed to the real table
// at the end of the frame only if nobody changed the table meanwhile.
//
// Channel values are checked for NaN and infinity only ("Animation channel
// requires finite values"); a failed operation leaves the channel unchanged,
// and a failed curve update, publication or commit leaves curves, draft,
// candidate and table as they were.

#include <array>
#include <cstdint>
#include <functional>

#include <map>
#include <span>
#include <utility>
#include <vector>

#include "actor_root_attachments.h"
#include "angle_curve.h"
#include "animation_float.h"
#include "vector_curve.h"

namespace tovik {

struct AnimationChannel {
    float previous_value = 0.0f;
    float value = 0.0f;
    float velocity = 0.0f;  // per second, damped
    // The value to reach; for a wrapping channel it may lie outside 0..1,
    // near the value.
    float target = 0.0f;
    float damping = 0.0f;  // per second
    float start_value = 0.0f;
    float start_tangent = 0.0f;  // velocity x duration
    float end_value = 0.0f;
    float end_tangent = 0.0f;
    float duration = 0.0f;
    float inverse_duration = 0.0f;  // 0 for duration 0
    float remaining = 0.0f;         // seconds left until the target is reached
    bool wrap = false;

    void set(float x);
    void move_toward(float x, float maximum_step, bool wrapping);
    // Starts a timed transition toward `target_value` over `seconds` (a
    // negative time keeps the timing) with `damping_rate`.
    void set_target(float target_value, float seconds, float damping_rate, bool wrapping);
    // Returns true when the channel arrived in this step.
    bool advance(float dt);

    bool operator==(const AnimationChannel&) const = default;
};

// x reduced to -0.5..0.5 on the circle of circumference 1.
float wrap_channel_difference(float x);

// The actor's rotation curve, advanced with the angle curve's own step.
using AnimationRotationCurveState = AngleCurve;

struct ActorCurveUpdateState {
    VectorCurve curve;  // follows the root position
    std::array<std::uint32_t, 3> pending{};
};

struct ActorRootCurveBindings {
    std::function<bool()> position_enabled;
    std::function<float()> root_weight;
    std::function<Float4()> root_world_position;
    std::function<void(const Float4&)> publish_root;
};

using AnchorKeyBytes = RootKey;

// One root of the model as the attachment code sees it while the model is
// being updated: the root's placement, and the placement of its parent.
struct LiveCandidateNode {
    RootKey key{};
    RootPlacement entry;
    RootParentTransform parent_placement{{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    bool has_parent = false;
};

struct LiveModelCandidate {
    std::vector<LiveCandidateNode> nodes;
};

// What the animation model hands the attachment table's owner at commit.
using AttachmentHandoff = std::array<std::uint32_t, 3>;

using ResolvedAttachment = std::pair<std::uint64_t, RootKey>;

struct ActorAttachmentDraft {
    RevisedRootAttachments* owner = nullptr;  // null: inactive
    std::uint64_t base_revision = 0;
    ActorRootAttachments attachments;  // the owner's entries and key map when copied
    std::vector<AttachmentHandoff> handoff;
    bool consumed = false;

    // A draft of `table` as it stands.
    static ActorAttachmentDraft of(RevisedRootAttachments& table);

    // Places the root with `key` at `position` in the draft and writes the
    // root's closure into the candidate.
    void publish_root_position(const RootKey& key, const Float4& position,
                               LiveModelCandidate* candidate);
    // Replaces the table's entries with the draft's and returns the handoff.
    std::vector<AttachmentHandoff> commit(RevisedRootAttachments& target);
};

// The entry stored under `key`; "Actor attachment root key unresolved".
std::uint64_t find_attachment_key(const std::map<RootKey, std::uint64_t>& keys, const RootKey& key);
// The only candidate node with `key`.
std::size_t find_candidate_node(std::span<const LiveCandidateNode> nodes, const RootKey& key);

// For each root, its parents from the top down and then its descendants
// breadth first: each entry with a key is replaced from the candidate node of
// that key (keeping the node's own change flags with `keep_flags`) and listed.
std::vector<ResolvedAttachment> resolve_attachment_closure(
    ActorRootAttachments& attachments, const std::map<RootKey, std::uint64_t>& keys,
    std::span<const LiveCandidateNode> nodes, std::span<const std::uint64_t> roots,
    bool keep_flags);
// Writes the resolved entries and their parents' placements into the nodes.
void apply_attachments_to_candidate(ActorRootAttachments& attachments,
                                    std::vector<LiveCandidateNode>& nodes,
                                    std::span<const ResolvedAttachment> resolved);

// Advances the rotation curve, then follows the root position: below a root
// weight of 0.98 the position curve is retimed to 0.2 s, placed at the root
// and advanced; at 0.98 or above it is placed keeping its velocity, advanced
// and its value published. The pending words shift on every update. Nothing
// is stored when a step fails.
void update_actor_root_curve(AnimationRotationCurveState& rotation_curve,
                             ActorCurveUpdateState& update, float elapsed,
                             const ActorRootCurveBindings& bindings);

}  // namespace tovik
