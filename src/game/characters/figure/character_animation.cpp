/*
 * Translates the simulation's calls into operations on the animated character. Anchor codes become
 * integer keys, motion names and ids become descriptors for the registry, and node queries combine
 * the player's root pose with its world matrices. Reads look at the current player state, so they
 * reflect whatever the last step or write left there. step() carries the morph input from frame to
 * frame, runs the optional callbacks around the character's advance and feeds the lip-sync tally.
 */
#include "character_animation.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "actor_motion_queries.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

[[noreturn]] void character_animation_fail(const char* message) {
    throw std::runtime_error(message);
}

// Packs rotation first, then translation, four components each, in the order the node offset and
// matrix helpers receive it.
RigidPose root_pose(const AnimationPlayerState& player) {
    return {player.root_rotation[0],    player.root_rotation[1],    player.root_rotation[2],
            player.root_rotation[3],    player.root_translation[0], player.root_translation[1],
            player.root_translation[2], player.root_translation[3]};
}

}  // namespace

// The first character goes into the lowest byte, so "AB" gives 0x4241. Characters after the fourth
// are ignored, which means longer codes with the same first four share a key. The cast through
// uint8_t keeps characters above 0x7F from sign-extending into the other bytes.
std::uint32_t anchor_code_key(std::string_view code) {
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < 4 && i < code.size(); ++i)
        key |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[i])) << (8 * i);
    return key;
}

// Stores only the addresses of the character, manifest, clips and registry, so all four must
// outlive this object. Both graph pointers start at the same manifest.
CharacterAnimation::CharacterAnimation(AnimatedCharacter& character,
                                       const AnimationGraphManifest& manifest,
                                       const AnimationClipLibrary& clips,
                                       const ActorMotionRegistry& registry,
                                       std::string_view default_root)
    : character_(&character),
      root_graph_(&manifest),
      step_graph_(&manifest),
      clips_(&clips),
      registry_(&registry),
      default_root_(resolve_motion_descriptor(manifest.root(default_root))) {}

CharacterAnimation::~CharacterAnimation() = default;

std::size_t CharacterAnimation::channel_count() const {
    return character_->model().channels().size();
}

const AnimationChannel& CharacterAnimation::channel(std::uint64_t index) const {
    return character_->model().channel(index);
}

void CharacterAnimation::read_channels(std::span<float> values, std::span<float> targets) const {
    const std::vector<AnimationChannel>& channels = character_->model().channels();
    // The shortest of the three lengths wins, so surplus output slots keep their old contents and
    // surplus channels are not reported.
    const std::size_t count = std::min({channels.size(), values.size(), targets.size()});
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = channels[i].value;
        targets[i] = channels[i].target;
    }
}

void CharacterAnimation::apply_commands(std::span<const AnimationChannelCommand> commands) {
    character_->apply_commands(commands);
}

float CharacterAnimation::navigation_metric() const {
    // The default query asks for group 0, not for a node. The `tovik::` prefix is needed because
    // the member function of the same name hides the free one.
    return tovik::navigation_metric(character_->model().controller().active, base().groups,
                                    step_graph_->graph, NavigationQuery{});
}

void CharacterAnimation::set_playback_rate(float rate) {
    character_->set_playback_rate(rate);
}

void CharacterAnimation::set_anchor_position(std::string_view code, const Float4& position,
                                             bool clear_pending) {
    character_->set_root_position(anchor_code_key(code), position, clear_pending);
}

void CharacterAnimation::set_anchor_rotation(std::string_view code, const Float4& rotation) {
    character_->set_root_rotation(anchor_code_key(code), rotation, false);
}

void CharacterAnimation::set_anchor_pose(std::string_view code, const RootTransform& pose,
                                         bool clear_pending) {
    character_->set_root_transform(anchor_code_key(code), pose.rotation, pose.position,
                                   clear_pending);
}

void CharacterAnimation::set_anchor_state(std::string_view code, const RootAnimationState& state) {
    character_->set_root_state(anchor_code_key(code), state);
}

void CharacterAnimation::set_anchor_reference(std::string_view code,
                                              const std::optional<RootTransform>& reference) {
    character_->set_root_reference(anchor_code_key(code), reference);
}

void CharacterAnimation::set_anchor_constraint(std::string_view code,
                                               const AnchorConstraint& constraint) {
    // A disabled constraint is still sent on, as an empty optional, and its kind, axis and value
    // are dropped.
    std::optional<RootMotionConstraint> stored;
    if (constraint.enabled)
        stored = RootMotionConstraint{constraint.kind, constraint.axis, constraint.value};
    character_->set_root_constraint(anchor_code_key(code), stored);
}

// The order matters: time and the old speech flag are taken first, the host may then change the
// morph state, the character advances, and only after that do the observer and the tally see the
// result.
void CharacterAnimation::step(float elapsed) {
    std::optional<std::uint32_t> clock_ms;
    // Without a clock the tally gets no time, and `now` and `relative_time` stay as they were.
    if (clock != nullptr) {
        clock_ms = *clock;
        morph_input_.now = static_cast<std::int32_t>(*clock);
        morph_input_.relative_time = true;
    }
    // Must be read before the host callback and the advance, since either may change the flag; the
    // tally needs the values from both sides of the step.
    const bool speaking_before = character_->morph_state().speech_active;
    AnimatedCharacterResourceInput resources;
    // The host edits a copy, which is written back so that the advance below works with it. Its
    // changes to `morph_input_` last into later steps, whereas `resources` starts fresh each time.
    if (morph_host) {
        MorphHostState state = character_->morph_state();
        morph_host(state, morph_input_, resources);
        character_->set_morph_state(state);
    }
    character_->advance_frame(step_graph_->graph, *clips_, {}, morph_input_, elapsed,
                              RootMotionConstraint{}, resources, nullptr);
    // Raised after the advance, so the character sees the number before the increment; an
    // exception in the advance leaves it unchanged.
    ++morph_input_.frame;
    if (morph_observer) morph_observer(character_->morph_state());
    if (const auto line =
            lip_sync_.after_step(speaking_before, character_->morph_state(), clock_ms))
        std::cout << *line << std::flush;
}

// An unknown anchor throws here, while anchor_value() returns empty and has_anchor() returns
// false.
RootAnimationState CharacterAnimation::anchor_state(std::string_view code) const {
    const AnimationRootAnchor* anchor = base().find_anchor(anchor_code_key(code));
    if (anchor == nullptr) character_animation_fail("Character has no such root anchor");
    return anchor->root_state;
}

// Form 0 selects lookup by key, form 1 in resolve_motion_id() lookup by number; the descriptor
// field that is not used keeps its default.
ActorMotionRegistration CharacterAnimation::resolve_motion(std::string_view name) const {
    MotionDescriptor descriptor;
    descriptor.form = 0;
    descriptor.key = std::string(name);
    return registry_->resolve(descriptor);
}

ActorMotionRegistration CharacterAnimation::graph_root(std::string_view name) const {
    return resolve_motion_descriptor(root_graph_->root(name));
}

// Lets a caller test for a root without resolving it.
bool CharacterAnimation::has_graph_root(std::string_view name) const {
    for (const GraphManifestRoot& root : root_graph_->roots)
        if (root.name == name) return true;
    return false;
}

std::optional<std::uint32_t> CharacterAnimation::node_index(std::string_view name) const {
    return graph_node_index(step_graph_->graph, name);
}

ActorMotionRegistration CharacterAnimation::resolve_motion_id(std::uint32_t id) const {
    MotionDescriptor descriptor;
    descriptor.form = 1;
    descriptor.id = id;
    return registry_->resolve(descriptor);
}

ActorMotionRegistration CharacterAnimation::default_root() const {
    return default_root_;
}

void CharacterAnimation::play(const MotionRequest& request, MotionInstallMode mode) {
    character_->play(request, mode);
}

void CharacterAnimation::set_motion_sink(MotionSink sink) {
    // The sink takes the deliveries. The second hook throws whenever it is called, so a queued
    // effect surfaces as an error and is not silently dropped.
    character_->set_delivery_hooks(MotionDeliveryHooks{
        std::move(sink), [](const MotionEffect&, const MotionDeliveryView&) {
            character_animation_fail("Queued animation effects are not hosted by the sandbox");
        }});
}

// The value reported is the anchor's weight.
std::optional<float> CharacterAnimation::anchor_value(std::string_view code) const {
    const AnimationRootAnchor* anchor = base().find_anchor(anchor_code_key(code));
    if (anchor == nullptr) return std::nullopt;
    return anchor->weight;
}

bool CharacterAnimation::has_anchor(std::string_view code) const {
    return base().find_anchor(anchor_code_key(code)) != nullptr;
}

Float4 CharacterAnimation::node_position(std::int32_t node) const {
    return model_node_offset(root_pose(base()), base().world_matrices, node);
}

Matrix16 CharacterAnimation::node_matrix(std::int32_t node) const {
    return model_node_matrix(root_pose(base()), base().world_matrices, node);
}

// The span borrows the player's own matrices; copy them if they must outlast a change to the
// player.
std::span<const Matrix16> CharacterAnimation::node_matrices() const {
    return base().world_matrices;
}

bool CharacterAnimation::has_node_collection() const {
    return true;
}

// The optional is always filled here.
std::optional<RootTransform> CharacterAnimation::root_frame() const {
    return RootTransform{base().root_rotation, base().root_translation};
}

// Gives the weighted anchor transform, which the player keeps separately from the root transform
// returned by root_frame().
RootTransform CharacterAnimation::base_aggregate() const {
    return RootTransform{base().weighted_anchor_rotation, base().weighted_anchor_translation};
}

Float4 CharacterAnimation::node0_rotation() const {
    return base().facing;
}

// Gathers the skeleton's fixed data and the player's current pose into one record per upper-body
// node; apply_upper_body() takes the resulting writes back to the character.
UpperBodyNodes CharacterAnimation::upper_body_nodes() const {
    const SkeletonDefinition& skeleton = character_->skeleton();
    const AnimationPlayerState& player = base();
    const std::size_t count = skeleton.nodes.size();
    // Node 0 has no bone pose, so a skeleton of 25 nodes needs 24 poses, with pose 0 for bone 1,
    // pose 1 for bone 2 and so on. The size test comes first and keeps the loop's indexes in
    // range.
    bool whole = count >= kUpperBodyNodeCount && player.bone_poses.size() + 1 == count;
    for (std::size_t i = 1; whole && i < kUpperBodyNodeCount; ++i)
        whole = player.bone_poses[i - 1].bone == i;
    if (!whole)
        character_animation_fail("The upper-body pass needs a skeleton of at least 21 nodes");

    UpperBodyNodes nodes;
    // Reports the whole skeleton's size, although only the first kUpperBodyNodeCount nodes are
    // copied.
    nodes.node_count = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) {
        const SkeletonNode& node = skeleton.nodes[i];
        // A negative parent, meaning none, is stored as 255 because the field is an unsigned byte.
        nodes.parents[i] = node.parent < 0 ? 255 : static_cast<std::uint8_t>(node.parent);
        UpperBodyPose& record = nodes.node_records[i];
        record.output_rotation = {};
        record.offset = node.offset;
        // Node 0 is built from the player's facing and root translation. Its record gets a fourth
        // component of 1, while `extras[0]` keeps the player's own.
        if (i == 0) {
            record.rotation = player.facing;
            record.translation = {player.root_translation[0], player.root_translation[1],
                                  player.root_translation[2], 1.0f};
            nodes.extras[0] = player.root_translation;
            continue;
        }
        const BonePose& pose = player.bone_poses[i - 1];
        record.rotation = pose.rotation;
        record.translation = pose.translation;
        // For the other nodes the extra vector is the bind offset, not the current translation.
        nodes.extras[i] = {pose.bind_offset[0], pose.bind_offset[1], pose.bind_offset[2], 1.0f};
    }
    return nodes;
}

void CharacterAnimation::apply_upper_body(std::span<const NodeLocalWrite> records,
                                          const std::optional<Float4>& node0_translation) {
    character_->write_node_locals(records, node0_translation);
}

std::optional<MotionEndpointPlacement> CharacterAnimation::motion_end_placement(
    std::string_view name) const {
    // `true` asks for the end of the motion; motion_start_placement() passes `false` to the same
    // search.
    return motion_endpoint_placement(step_graph_->graph, *clips_, name, true);
}

std::optional<MotionEndpointPlacement> CharacterAnimation::motion_start_placement(
    std::string_view name) const {
    return motion_endpoint_placement(step_graph_->graph, *clips_, name, false);
}

// Returns the manifest's default crossfade as the duration.
std::optional<float> CharacterAnimation::default_duration() const {
    return root_graph_->default_crossfade;
}

std::optional<AnchorKeyBytes> CharacterAnimation::motion_anchor_key(std::string_view name) const {
    return tovik::motion_anchor_key(step_graph_->graph, *clips_, name);
}

std::optional<AnchorKeyBytes> CharacterAnimation::node_anchor_key(std::uint64_t index) const {
    return tovik::node_anchor_key(step_graph_->graph, *clips_, index);
}

GaitSample CharacterAnimation::gait_sample(std::int32_t group) const {
    // Phase and weight come from one player state and the step graph, so both describe the same
    // moment.
    return tovik::gait_sample(character_->model().controller().active, base().groups,
                              step_graph_->graph, group);
}

bool CharacterAnimation::has_gait_group(std::int32_t group) const {
    return tovik::has_gait_group(step_graph_->graph, group);
}

}  // namespace tovik
