/*
 * Presents an animated character to the actor simulation through the SoloActorAnimation interface.
 * The object borrows the character and its data and owns only what must last between steps: the
 * morph input, the lip-sync tally and the default root resolved at construction. The clock and
 * callbacks are public and may stay unset, in which case step() skips them. Queries read the
 * player's state afresh on each call, so their answers change as steps and writes are made.
 */
#pragma once
// The play session's animation adapter of one figure: the actor simulation's
// view (SoloActorAnimation) of an animated character, its motion set and the
// level's clips. Apart from the per-frame step, which also drives the face
// morph callbacks and reports the end of each lip-sync run, every operation
// forwards to the character, its model, the graph or the motion registry.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "animated_character.h"
#include "character_animation_parts.h"
#include "solo_actor_animation.h"

namespace tovik {

using MorphHostFunction =
    std::function<void(MorphHostState&, MorphHostInput&, AnimatedCharacterResourceInput&)>;
using MorphObserver = std::function<void(const MorphHostState&)>;

// The character, manifest, clips and registry are held by pointer and must stay alive for as long
// as this object is used.
class CharacterAnimation final : public SoloActorAnimation {
public:
    // Resolves the graph root `default_root` once ("Animation graph manifest:
    // named root is absent" when the manifest lacks it).
    CharacterAnimation(AnimatedCharacter& character, const AnimationGraphManifest& manifest,
                       const AnimationClipLibrary& clips, const ActorMotionRegistry& registry,
                       std::string_view default_root);
    ~CharacterAnimation() override;

    // Set by the play session after construction.
    const std::uint32_t* clock = nullptr;  // milliseconds
    // Called at the start of a step with a copy of the morph state, the lasting morph input and
    // that step's empty resource input; the edited state is stored before the character advances.
    MorphHostFunction morph_host;
    // Called after the character has advanced, with read-only access to the new morph state.
    MorphObserver morph_observer;

    // After a completed step the frame number has already been raised for the next one.
    const MorphHostInput& morph_input() const { return morph_input_; }
    const LipSyncTally& lip_sync() const { return lip_sync_; }

    std::size_t channel_count() const override;
    const AnimationChannel& channel(std::uint64_t index) const override;
    // Fills both spans by channel index, up to the shortest of the channel list and the two spans.
    void read_channels(std::span<float> values, std::span<float> targets) const override;
    void apply_commands(std::span<const AnimationChannelCommand> commands) override;
    // Covers phase group 0; gait_sample() gives the metric of a chosen group.
    float navigation_metric() const override;
    void set_playback_rate(float rate) override;
    void set_anchor_position(std::string_view code, const Float4& position,
                             bool clear_pending) override;
    void set_anchor_rotation(std::string_view code, const Float4& rotation) override;
    void set_anchor_pose(std::string_view code, const RootTransform& pose,
                         bool clear_pending) override;
    void set_anchor_state(std::string_view code, const RootAnimationState& state) override;
    void set_anchor_reference(std::string_view code,
                              const std::optional<RootTransform>& reference) override;
    void set_anchor_constraint(std::string_view code, const AnchorConstraint& constraint) override;
    // Advances the character by `elapsed`, while the morph input takes its time from `clock`, so
    // the two can run at different speeds.
    void step(float elapsed) override;
    // Throws for an unknown code; call has_anchor() first where the anchor may be absent.
    RootAnimationState anchor_state(std::string_view code) const override;
    ActorMotionRegistration resolve_motion(std::string_view name) const override;
    // Looks among the manifest's named roots, whereas resolve_motion() hands the name straight to
    // the registry.
    ActorMotionRegistration graph_root(std::string_view name) const override;
    bool has_graph_root(std::string_view name) const override;
    std::optional<std::uint32_t> node_index(std::string_view name) const override;
    ActorMotionRegistration resolve_motion_id(std::uint32_t id) const override;
    ActorMotionRegistration default_root() const override;
    void play(const MotionRequest& request, MotionInstallMode mode) override;
    // Replaces both delivery hooks of the character, including the one that rejects queued
    // effects.
    void set_motion_sink(MotionSink sink) override;
    std::optional<float> anchor_value(std::string_view code) const override;
    bool has_anchor(std::string_view code) const override;
    Float4 node_position(std::int32_t node) const override;
    Matrix16 node_matrix(std::int32_t node) const override;
    std::span<const Matrix16> node_matrices() const override;
    bool has_node_collection() const override;
    std::optional<RootTransform> root_frame() const override;
    RootTransform base_aggregate() const override;
    Float4 node0_rotation() const override;
    // Throws unless the skeleton has enough nodes and the player's bone poses follow node order
    // from bone 1.
    UpperBodyNodes upper_body_nodes() const override;
    void apply_upper_body(std::span<const NodeLocalWrite> records,
                          const std::optional<Float4>& node0_translation) override;
    // Empty when the name is unknown, is not a leaf or has no loaded clip; a duplicate name or
    // malformed clip throws.
    std::optional<MotionEndpointPlacement> motion_end_placement(
        std::string_view name) const override;
    std::optional<MotionEndpointPlacement> motion_start_placement(
        std::string_view name) const override;
    std::optional<float> default_duration() const override;
    std::optional<AnchorKeyBytes> motion_anchor_key(std::string_view name) const override;
    std::optional<AnchorKeyBytes> node_anchor_key(std::uint64_t index) const override;
    GaitSample gait_sample(std::int32_t group) const override;
    bool has_gait_group(std::int32_t group) const override;

private:
    // Fetches the player through the character on each call, so no reference to it is stored here.
    const AnimationPlayerState& base() const { return character_->model().player(); }

    AnimatedCharacter* character_;
    // Used for named roots and the default crossfade.
    const AnimationGraphManifest* root_graph_;
    // Used for stepping, node indexes, group queries, endpoint placements and anchor keys. Node
    // indexes in the player's groups are looked up in this graph, so it must be the one the
    // character is advanced with.
    const AnimationGraphManifest* step_graph_;
    const AnimationClipLibrary* clips_;
    // Kept between steps because the frame number accumulates and the host callback may leave
    // settings in it.
    MorphHostInput morph_input_;
    const ActorMotionRegistry* registry_;
    // Resolved once, so default_root() returns it without another lookup.
    ActorMotionRegistration default_root_;
    LipSyncTally lip_sync_;
};

}  // namespace tovik
