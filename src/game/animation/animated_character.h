#pragma once
// One drawable, animated character: its skeleton, mesh parts with their morph
// bindings, animation model, morph host state and the skinned result of every
// part, with the frame that advances it all as one transaction.
//
// Skinning is double-buffered: a frame or a refresh skins into the spare
// buffer and swaps, so a reader of the skinned parts always sees a complete
// result. With deferred skinning on (one process-wide setting) frames and node
// writes only mark the skin stale, and owners call `refresh_skin` before they
// read it.
//
// While `advance_frame` runs, the operations that would change the character
// fail with "Animated character frame already active"; the forwarding
// operations reach the frame's working model instead.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "animation_model.h"
#include "morph_host.h"
#include "skm_skinning.h"

namespace tovik {

// The process-wide deferred skinning mode (off by default).
void set_deferred_skinning(bool on);
bool deferred_skinning();
// "on" or "off", the words of the --deferred-skinning option.
bool parse_deferred_skinning(std::string_view word);

inline constexpr std::size_t kCharacterMaxParts = 64;
inline constexpr std::uint64_t kCharacterMaxVertices = 2'000'000;

enum class CharacterMorphBinding : std::int32_t {
    none = 0,
    face = 1,   // driven by the active face targets
    hand0 = 2,  // hand morph of hand 0
    hand1 = 3,  // hand morph of hand 1
};

struct CharacterPart {
    std::string name;
    SkmModel mesh;
    std::shared_ptr<const MorphData> morph;  // present exactly when bound
    std::int32_t binding = 0;                // a CharacterMorphBinding
};

struct SkinnedPart {
    std::string name;
    SkmMesh mesh;
};

// Checks a part list against a skeleton of `node_count` nodes, stopping at
// the first failure.
void validate_character_parts(std::size_t node_count, std::span<const CharacterPart> parts);

struct ActorCurveRequest {
    AnimationRotationCurveState* rotation = nullptr;
    ActorCurveUpdateState* update = nullptr;
    AnchorKeyBytes anchor_key{};
    bool position_enabled = false;
};

struct AnimatedCharacterResourceInput {
    GripMap grip_map;
    bool grip_map_present = false;
    GripRequest grip_request;
    bool gaze_parent_node14 = false;
    std::optional<Float4> gaze_target;
    Float4 gaze_fallback{};
    bool gaze_enabled = false;
};

// What a frame with an attachment draft hands its caller: the draft's
// handoff, once the draft is committed into the owner's root table.
using AttachmentResult = std::vector<AttachmentHandoff>;

class AnimatedCharacter {
public:
    AnimatedCharacter(SkeletonDefinition&& skeleton, const AnimationGraphManifest& manifest,
                      std::vector<CharacterPart>&& parts, CharacterMorphCurves&& morph_curves,
                      std::vector<Matrix16>&& node_adjustments);
    AnimatedCharacter(const AnimatedCharacter&) = delete;
    AnimatedCharacter& operator=(const AnimatedCharacter&) = delete;
    // Owners may move an idle character (never from inside its own frame).
    AnimatedCharacter(AnimatedCharacter&&) = default;
    AnimatedCharacter& operator=(AnimatedCharacter&&) = default;

    // The world skin palette of the model's current pose.
    std::vector<SkmPaletteEntry> world_palette() const;
    void refresh_skin();
    void replace_parts(std::vector<CharacterPart> parts);
    // Skins caller-supplied meshes (null: that part's mesh stays empty) with
    // the current palette.
    void skin_parts(std::span<const SkmModel* const> meshes, std::vector<SkinnedPart>& out) const;

    std::optional<AttachmentResult> advance_frame(
        const AnimationGraph& graph, const AnimationClipLibrary& clips,
        std::span<const AnimationChannelCommand> commands, const MorphHostInput& drive,
        float elapsed, const RootMotionConstraint& constraint,
        const AnimatedCharacterResourceInput& settings, ActorAttachmentDraft* draft,
        RevisedRootAttachments* owner, const ActorCurveRequest* curves);
    void advance_frame(const AnimationGraph& graph, const AnimationClipLibrary& clips,
                       std::span<const AnimationChannelCommand> commands,
                       const MorphHostInput& drive, float elapsed,
                       const RootMotionConstraint& constraint,
                       const AnimatedCharacterResourceInput& settings,
                       const ActorCurveRequest* curves);

    // Forwarded to the frame's working model while a frame runs, else to the
    // character's own.
    void apply_commands(std::span<const AnimationChannelCommand> commands);
    void play(const MotionRequest& request, MotionInstallMode mode);
    void play(std::string_view name, MotionInstallMode mode,
              std::optional<float> crossfade = std::nullopt);
    void set_delivery_hooks(MotionDeliveryHooks&& hooks);
    void set_root_constraint(std::uint32_t key, const std::optional<RootMotionConstraint>& c);
    void set_root_reference(std::uint32_t key, const std::optional<RootTransform>& reference);
    void set_root_transform(std::uint32_t key, const Float4& rotation, const Float4& position,
                            bool restart);
    void set_root_position(std::uint32_t key, const Float4& position, bool restart);
    void set_root_rotation(std::uint32_t key, const Float4& rotation, bool restart);
    void set_root_state(std::uint32_t key, const RootAnimationState& state);
    void set_playback_rate(float rate);

    // Morph operations: a stale skin is refreshed first.
    void set_expression(std::uint8_t shape, bool enabled);
    void start_speech(const SpeechChannels& channels, std::int32_t start_time);
    void stop_speech();
    void set_morph_state(const MorphHostState& state);

    void write_node_locals(std::span<const NodeLocalWrite> writes,
                           const std::optional<Float4>& root_translation);

    const SkeletonDefinition& skeleton() const { return skeleton_; }
    const std::vector<CharacterPart>& parts() const { return parts_; }
    const AnimationModel& model() const { return model_; }
    const MorphHostState& morph_state() const { return morph_state_; }
    const std::vector<SkinnedPart>& skinned_parts() const { return skinned_parts_; }
    bool skin_stale() const { return skin_stale_; }
    bool frame_active() const { return active_frame_model_ != nullptr; }

private:
    class FrameScope;

    AnimationModel& target_model();
    void refuse_in_frame() const;
    void refresh_if_stale();
    // The world skin palette of `player`'s pose into `palette`, reusing its
    // storage.
    void palette_into(const AnimationPlayerState& player,
                      std::vector<SkmPaletteEntry>& palette) const;
    // Skins `parts` from `player` and `morph` into `out`, growing `scratch`.
    void skin_into(const std::vector<CharacterPart>& parts, const AnimationPlayerState& player,
                   const MorphHostState& morph, std::vector<SkinnedPart>& out,
                   std::vector<SkmModel>& scratch);
    // Whether the skinned parts were made from exactly this pose and morph,
    // so that skinning them again would give the same bytes.
    bool skin_made_from(const AnimationPlayerState& player, const MorphHostState& morph) const;
    void note_skin_made_from(const AnimationPlayerState& player, const MorphHostState& morph);

    SkeletonDefinition skeleton_;
    std::vector<CharacterPart> parts_;
    CharacterMorphCurves morph_curves_;
    std::vector<Matrix16> bind_matrices_;
    std::vector<Matrix16> node_adjustments_;
    AnimationModel model_;
    // A frame's working copy of the model, kept between frames so that its
    // storage serves the next frame's copy; it means nothing between frames.
    std::optional<AnimationModel> frame_model_;
    MorphHostState morph_state_;
    std::vector<SkinnedPart> skinned_parts_;
    bool skin_stale_ = false;
    // What the skinned parts were made from in the last frame that skinned
    // them (a standing figure's pose often holds still for many frames);
    // cleared by anything else that makes or drops them.
    struct SkinSource {
        bool valid = false;
        std::vector<Matrix16> world_matrices;
        Float4 root_rotation{};
        Float4 root_translation{};
        MorphHostState morph;
    };
    SkinSource skin_source_;
    std::vector<SkinnedPart> spare_skinned_parts_;
    std::vector<SkmModel> morph_scratch_;
    // The palette a skinning call works with, kept so that skinning every
    // frame allocates none; it means nothing between calls (and one
    // character is never skinned by two threads at once).
    mutable std::vector<SkmPaletteEntry> palette_scratch_;
    AnimationModel* active_frame_model_ = nullptr;
    // Reused target lists of one skinning pass.
    MorphTargets face_targets_;
    std::array<MorphTargets, 2> hand_targets_;
};

}  // namespace tovik
