#pragma once
// What an actor's simulation may ask of and do to the animated body it moves:
// motions, channels, root anchors, skeleton node matrices, the input of the
// upper-body pass and the per-frame step. The play session implements it
// over a figure's animated character (CharacterAnimation).
//
// Anchor codes are the first four characters of a name, a shorter name padded
// with zero bytes ("flor", "edge", "ladd", "laddF_WATERDEEP_M" is "ladd").

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "actor_motion_registry.h"
#include "animation_channel.h"
#include "animation_model.h"
#include "motion_controller.h"
#include "root_animation.h"
#include "upper_body_layers.h"

namespace tovik {

// The node data of the upper-body pass: the first 21 nodes of the skeleton.
struct UpperBodyNodes {
    std::array<std::uint8_t, kUpperBodyNodeCount> parents{};  // 255: no parent
    // Rotation, translation, zero output rotation and the skeleton offset of
    // each node from its parent.
    std::array<UpperBodyPose, kUpperBodyNodeCount> node_records{};
    std::uint32_t node_count = 0;  // the skeleton's full node count
    std::array<Float4, kUpperBodyNodeCount> extras{};
};

struct AnchorConstraint {
    std::int32_t kind = 0;  // 0, 1 or 2 when enabled
    std::array<float, 3> axis{};
    float value = 0.0f;
    bool enabled = false;
};

// Where the root stands and how it is turned at one end of a motion.
struct MotionEndpointPlacement {
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 translation{0.0f, 0.0f, 0.0f, 1.0f};
};

struct GaitSample {
    std::optional<float> value;  // the current motion's phase in the group
    float metric = 0.0f;         // the navigation metric of the group
};

using MotionSink = std::function<void(const MotionEffect&, const MotionDeliveryView&)>;

class SoloActorAnimation {
public:
    virtual ~SoloActorAnimation() = default;

    virtual std::size_t channel_count() const = 0;
    virtual const AnimationChannel& channel(std::uint64_t index) const = 0;
    // The values and targets of the first channels, as many as both spans
    // and the model hold (the rest of the spans as they were): what the
    // actor's animation input reads of every channel each time it looks.
    virtual void read_channels(std::span<float> values, std::span<float> targets) const {
        const std::size_t count = std::min({channel_count(), values.size(), targets.size()});
        for (std::size_t i = 0; i < count; ++i) {
            const AnimationChannel& c = channel(i);
            values[i] = c.value;
            targets[i] = c.target;
        }
    }
    virtual void apply_commands(std::span<const AnimationChannelCommand> commands) = 0;
    virtual float navigation_metric() const = 0;
    virtual void set_playback_rate(float rate) = 0;
    virtual void set_anchor_position(std::string_view code, const Float4& position,
                                     bool clear_pending) = 0;
    virtual void set_anchor_rotation(std::string_view code, const Float4& rotation) = 0;
    virtual void set_anchor_pose(std::string_view code, const RootTransform& pose,
                                 bool clear_pending) = 0;
    virtual void set_anchor_state(std::string_view code, const RootAnimationState& state) = 0;
    virtual void set_anchor_reference(std::string_view code,
                                      const std::optional<RootTransform>& reference) = 0;
    virtual void set_anchor_constraint(std::string_view code,
                                       const AnchorConstraint& constraint) = 0;
    virtual void step(float elapsed) = 0;
    virtual RootAnimationState anchor_state(std::string_view code) const = 0;
    virtual ActorMotionRegistration resolve_motion(std::string_view name) const = 0;
    virtual ActorMotionRegistration graph_root(std::string_view name) const = 0;
    // Whether the root graph has a root of that name (graph_root of one it
    // lacks fails), so that a motion a button starts can be left out.
    virtual bool has_graph_root(std::string_view name) const = 0;
    virtual std::optional<std::uint32_t> node_index(std::string_view name) const = 0;
    virtual ActorMotionRegistration resolve_motion_id(std::uint32_t id) const = 0;
    virtual ActorMotionRegistration default_root() const = 0;
    virtual void play(const MotionRequest& request, MotionInstallMode mode) = 0;
    virtual void set_motion_sink(MotionSink sink) = 0;
    // The root weight of the base model's anchor with that code (what the
    // actor-curve update reads): the actor's weight of the root that anchor
    // places; empty for a code the model lacks.
    virtual std::optional<float> anchor_value(std::string_view code) const = 0;
    virtual bool has_anchor(std::string_view code) const = 0;
    virtual Float4 node_position(std::int32_t node) const = 0;
    virtual Matrix16 node_matrix(std::int32_t node) const = 0;
    virtual std::span<const Matrix16> node_matrices() const = 0;
    virtual bool has_node_collection() const = 0;
    virtual std::optional<RootTransform> root_frame() const = 0;
    virtual RootTransform base_aggregate() const = 0;
    virtual Float4 node0_rotation() const = 0;
    virtual UpperBodyNodes upper_body_nodes() const = 0;
    virtual void apply_upper_body(std::span<const NodeLocalWrite> records,
                                  const std::optional<Float4>& node0_translation) = 0;
    virtual std::optional<MotionEndpointPlacement> motion_end_placement(
        std::string_view name) const = 0;
    virtual std::optional<MotionEndpointPlacement> motion_start_placement(
        std::string_view name) const = 0;
    virtual std::optional<float> default_duration() const = 0;
    virtual std::optional<AnchorKeyBytes> motion_anchor_key(std::string_view name) const = 0;
    virtual std::optional<AnchorKeyBytes> node_anchor_key(std::uint64_t index) const = 0;
    virtual GaitSample gait_sample(std::int32_t group) const = 0;
    // Whether the model's graph has motions of that phase group at all (the
    // walk cycles of group 0, the shimmy of group 5): what decides whether an
    // actor of the model takes footsteps.
    virtual bool has_gait_group(std::int32_t group) const = 0;
};

// The 32-bit key of an anchor code (its four bytes, little-endian).
std::uint32_t anchor_code_key(std::string_view code);

}  // namespace tovik
