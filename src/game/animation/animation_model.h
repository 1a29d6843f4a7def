#pragma once
// The animation run time of one character: its motion controller, animation
// player state, scalar channels and named motions, with the operations
// through which the game plays motions, drives channels and selectors, steers
// root anchors, writes bone transforms and advances the character by a frame.
//
// Every mutating operation refuses re-entry from the receivers and callbacks
// it runs ("Recursive animation model mutation is unsupported"); a `play`
// from a receiver during `step` is ignored. Operations that change several
// members work on copies that replace the members only when everything
// succeeded, so a failure leaves the model as it was. `step` is the
// exception: it leaves the model as far as it got; an owner that needs a
// whole frame to be transactional steps a clone and moves it back.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "animation_channel.h"
#include "animation_player.h"
#include "graph_manifest.h"
#include "motion_controller.h"

namespace tovik {

struct AnimationChannelCommand {
    // 0 set (a), 1 move toward a by at most b (flag: wrap), 2 transition
    // (a, b, c, flag), 3 set selector `index` to the integral a.
    std::int32_t kind = 0;
    std::uint64_t index = 0;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    bool flag = false;
};

// Rows 0 to 2 of node i's local matrix, for entry i of a write list.
struct NodeLocalWrite {
    std::array<float, 12> rows{};
    bool present = false;
};

class AnimationModel {
public:
    AnimationModel(const SkeletonDefinition& skeleton, const AnimationGraphManifest& manifest);
    AnimationModel(const AnimationModel& other);
    AnimationModel(AnimationModel&& other) = default;
    AnimationModel& operator=(const AnimationModel&) = delete;
    AnimationModel& operator=(AnimationModel&& other) = default;
    ~AnimationModel() = default;
    // Becomes a copy of `other` as the copy constructor makes one, in the
    // storage this model already has (a frame's working copy made again
    // every frame then allocates nothing once its lists have grown).
    void copy_from(const AnimationModel& other);

    void step(const AnimationGraph& graph, const SkeletonDefinition& skeleton,
              const AnimationClipLibrary& clips, float elapsed,
              const RootMotionConstraint& constraint);
    void play(const MotionRequest& request, MotionInstallMode mode);
    void play(std::string_view name, MotionInstallMode mode,
              std::optional<float> crossfade = std::nullopt);
    void apply_commands(std::span<const AnimationChannelCommand> commands);
    AnimationChannel& channel(std::uint64_t index);
    const AnimationChannel& channel(std::uint64_t index) const;
    void set_delivery_hooks(MotionDeliveryHooks&& hooks);
    void set_playback_rate(float rate);

    // Root anchors, addressed by key. None of these may run while an
    // operation of the model runs.
    void set_root_constraint(std::uint32_t key, const std::optional<RootMotionConstraint>& c);
    void set_root_reference(std::uint32_t key, const std::optional<RootTransform>& reference);
    void set_root_state(std::uint32_t key, const RootAnimationState& state);
    void set_root_rotation(std::uint32_t key, const Float4& rotation, bool restart);
    void set_root_transform(std::uint32_t key, const Float4& rotation, const Float4& position,
                            bool restart);
    // `restart` also restarts the anchor's step count (its pending value).
    void set_root_position(std::uint32_t key, const Float4& position, bool restart = false);

    // Advances the actor's rotation and position curves against the anchor
    // whose key is `anchor_key` read as a little-endian u32.
    void update_actor_curves(AnimationRotationCurveState& rotation_curve,
                             ActorCurveUpdateState& update, const AnchorKeyBytes& anchor_key,
                             bool position_enabled, float elapsed, ActorAttachmentDraft* draft);
    // Overwrites local node transforms and recomputes the world matrices.
    void write_node_locals(const SkeletonDefinition& skeleton,
                           std::span<const NodeLocalWrite> writes,
                           const std::optional<Float4>& root_translation);

    float default_crossfade() const { return default_crossfade_; }
    const std::vector<GraphManifestRoot>& named_motions() const;
    const std::vector<AnimationChannel>& channels() const { return channels_; }
    const AnimationController& controller() const { return controller_; }
    const AnimationPlayerState& player() const { return player_; }
    const std::vector<std::uint64_t>& finished_channels() const { return finished_channels_; }
    bool busy() const { return busy_; }
    bool delivering() const { return delivering_; }

private:
    class Guard;

    // The model, or an error while one of its operations runs.
    static const AnimationModel& cloneable(const AnimationModel& model);

    template <int Frames>
    void step_frame(const AnimationGraph& graph, const SkeletonDefinition& skeleton,
                    const AnimationClipLibrary& clips, float elapsed,
                    const RootMotionConstraint& constraint);
    template <typename Operation>
    void controller_operation(const Operation& operation);
    AnimationRootAnchor& anchor(std::uint32_t key);

    float default_crossfade_ = 0.0f;
    // Fixed at construction and shared by every copy: the frame copies the
    // model every step, and the names need not be copied with it.
    std::shared_ptr<const std::vector<GraphManifestRoot>> named_motions_;
    std::vector<AnimationChannel> channels_;
    AnimationController controller_;
    AnimationPlayerState player_;
    std::vector<std::uint64_t> finished_channels_;
    MotionDeliveryHooks delivery_hooks_;
    // apply_commands' states to put back (not part of the model: never copied).
    struct SavedChannel {
        std::uint64_t index = 0;
        AnimationChannel channel;
    };
    struct SavedSelector {
        std::uint64_t index = 0;
        SelectorChannel selector;
    };
    std::vector<SavedChannel> saved_channels_;
    std::vector<SavedSelector> saved_selectors_;
    bool busy_ = false;
    bool delivering_ = false;
};

}  // namespace tovik
