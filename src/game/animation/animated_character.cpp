/*
 * Advances one character by building the next frame on the side and swapping it in at the end. The
 * stepped model yields a root pose and node matrices, these become a skin palette, and the palette
 * together with the morph state turns the mesh parts into skinned meshes. Work that can fail runs
 * on copies or in the spare buffer, so a frame that throws before its attachment commit leaves the
 * visible model, morph state and skin alone. A record of the last skinned pose lets a motionless
 * character skip skinning, so code that remakes the skin or moves the pose outside a frame must
 * clear it.
 */
#include "animated_character.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "ordinary_lanes.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

constexpr const char* kFrameActive = "Animated character frame already active";

// Relaxed ordering is enough because the flag publishes no other data. A frame reads it once at
// its start, so a switch made meanwhile takes effect from the next frame.
std::atomic<bool> g_deferred_skinning{false};

[[noreturn]] void animated_character_fail(const char* message) {
    throw std::runtime_error(message);
}

// E x R in the row-vector reading: the entry applies first, then the root.
// A result row is the entry row's four elements times the root's rows, added
// in the order ((e0 r0 + e1 r1) + e2 r2) + e3 r3; the results are checked
// once (finite results mean every step was finite), and a failure leaves the
// entry as it was.
void place_in_world(float* entry, const Matrix16& root) {
    if (!finite_row_products<FastLanes>(entry, root.data(), entry))
        animated_character_fail("Character world palette arithmetic overflow");
}

Matrix16 root_placement(const AnimationPlayerState& player) {
    const RigidPose pose = {player.root_rotation[0],    player.root_rotation[1],
                            player.root_rotation[2],    player.root_rotation[3],
                            player.root_translation[0], player.root_translation[1],
                            player.root_translation[2], player.root_translation[3]};
    return pose_matrix(pose);
}

// Differs from == in two cases: 0.0f and -0.0f count as different, and a NaN equals another NaN
// with the same bits.
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Whether skinning would read anything different from the two states.
bool skinning_differs(const MorphHostState& a, const MorphHostState& b) {
    if (a.active_count != b.active_count) return true;
    // The count is clamped to the array's capacity so that a larger active_count cannot index past
    // `active`. Entries beyond the count are ignored, so leftovers there do not force a new skin.
    const std::size_t count = std::min<std::size_t>(a.active_count, kMorphActiveTargets);
    for (std::size_t i = 0; i < count; ++i) {
        if (a.active[i].shape != b.active[i].shape ||
            !same_bits(a.active[i].weight, b.active[i].weight)) {
            return true;
        }
    }
    for (std::size_t h = 0; h < 2; ++h) {
        const MorphHand& x = a.hands[h];
        const MorphHand& y = b.hands[h];
        if (x.shape_a != y.shape_a || x.shape_b != y.shape_b ||
            !same_bits(x.weight_a, y.weight_a) || !same_bits(x.weight_b, y.weight_b)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void set_deferred_skinning(bool on) {
    g_deferred_skinning.store(on, std::memory_order_relaxed);
}

bool deferred_skinning() {
    return g_deferred_skinning.load(std::memory_order_relaxed);
}

// The match is exact and case-sensitive: "On" or an empty word throws. The exception is
// std::invalid_argument, while failures of the character itself are std::runtime_error.
bool parse_deferred_skinning(std::string_view word) {
    if (word == "on") return true;
    if (word == "off") return false;
    throw std::invalid_argument("Deferred skinning takes \"on\" or \"off\"");
}

void validate_character_parts(std::size_t node_count, std::span<const CharacterPart> parts) {
    if (parts.empty() || parts.size() > kCharacterMaxParts)
        animated_character_fail("Invalid animated character part count");
    std::uint64_t vertices = 0;
    for (const CharacterPart& part : parts) {
        if (part.mesh.bone_count != node_count)
            animated_character_fail("Character part skeleton count differs");
        if (part.binding < 0 || part.binding > 3)
            animated_character_fail("Unknown character morph binding");
        // Binding 0 must come without morph data and bindings 1 to 3 must come with it; skin_into
        // relies on this when it dereferences the morph of a bound part.
        if ((part.morph != nullptr) != (part.binding != 0))
            animated_character_fail("Character morph resource/binding mismatch");
        // Face binding 1 takes data of kind 0, and both hand bindings take kind 1. A part with
        // binding 3 and kind 0 is refused here.
        if (part.morph && part.morph->kind != (part.binding == 1 ? 0u : 1u))
            animated_character_fail("Character morph kind differs from binding");
    }
    // Vertices are summed only after every part has passed its own checks, so a bad binding in the
    // last part is reported ahead of the vertex limit. A total exactly at the limit passes.
    for (const CharacterPart& part : parts) {
        for (const SkmChunk& chunk : part.mesh.chunks) vertices += chunk.vertices.size();
    }
    if (vertices > kCharacterMaxVertices)
        animated_character_fail("Animated character vertex limit");
}

// Points the character at the frame's working model for as long as it lives.
class AnimatedCharacter::FrameScope {
public:
    FrameScope(AnimatedCharacter& character, AnimationModel& model) : character_(character) {
        character_.active_frame_model_ = &model;
    }
    // Runs on a throw as well, so a failed frame does not leave the character refusing later
    // changes.
    ~FrameScope() { character_.active_frame_model_ = nullptr; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    AnimatedCharacter& character_;
};

// The model is built from the member skeleton_, not from the parameter, which has already been
// moved from. This needs skeleton_ to stay declared before model_. Validation comes after the
// moves, so a refused part list has still consumed the caller's arguments.
AnimatedCharacter::AnimatedCharacter(SkeletonDefinition&& skeleton,
                                     const AnimationGraphManifest& manifest,
                                     std::vector<CharacterPart>&& parts,
                                     CharacterMorphCurves&& morph_curves,
                                     std::vector<Matrix16>&& node_adjustments)
    : skeleton_(std::move(skeleton)),
      parts_(std::move(parts)),
      morph_curves_(std::move(morph_curves)),
      node_adjustments_(std::move(node_adjustments)),
      model_(skeleton_, manifest) {
    validate_character_parts(skeleton_.nodes.size(), parts_);
    for (const SkeletonBindBone& bone : skeleton_bind_pose(skeleton_))
        bind_matrices_.push_back(bone.inverse_bind);
    // Gives readers a skin before the first frame. It is not recorded in skin_source_, so the
    // first frame without deferral skins in full.
    skin_into(parts_, model_.player(), morph_state_, skinned_parts_, morph_scratch_);
}

// Each entry holds two 4x4 matrices of 16 floats. The first is placed with the whole root, the
// second with its rotation alone. If the arithmetic overflows midway the palette is left partly
// placed, which does no harm in the scratch palette because the next call rebuilds it.
void AnimatedCharacter::palette_into(const AnimationPlayerState& player,
                                     std::vector<SkmPaletteEntry>& palette) const {
    build_skm_palette_into(player.world_matrices, bind_matrices_, node_adjustments_, palette);
    const Matrix16 root = root_placement(player);
    Matrix16 rotation_only = root;
    // In the row-vector layout the translation sits in elements 12 to 14. A root moved by (5, 0,
    // 2) has the last row 5, 0, 2, 1, which becomes 0, 0, 0, 1 here.
    rotation_only[12] = 0.0f;
    rotation_only[13] = 0.0f;
    rotation_only[14] = 0.0f;
    rotation_only[15] = 1.0f;
    for (SkmPaletteEntry& entry : palette) {
        place_in_world(entry.data(), root);
        place_in_world(entry.data() + 16, rotation_only);
    }
}

std::vector<SkmPaletteEntry> AnimatedCharacter::world_palette() const {
    std::vector<SkmPaletteEntry> palette;
    palette_into(model_.player(), palette);
    return palette;
}

// A throw can leave `out` with some parts new and others old. Callers therefore pass the spare
// buffer or a local one and put it in place only after this returns; the constructor can skin
// straight into the member because a throw there leaves no object.
void AnimatedCharacter::skin_into(const std::vector<CharacterPart>& parts,
                                  const AnimationPlayerState& player, const MorphHostState& morph,
                                  std::vector<SkinnedPart>& out, std::vector<SkmModel>& scratch) {
    std::vector<SkmPaletteEntry>& palette = palette_scratch_;
    palette_into(player, palette);
    // The context points into the palette's storage, so the palette must hold at least one entry
    // and must not be resized before the loop ends.
    const SkinContext skin{palette.front().data(), static_cast<std::uint32_t>(palette.size())};
    out.resize(parts.size());
    // The scratch list only grows, so `out` can match a shorter part list while scratch keeps its
    // further slots.
    if (scratch.size() < parts.size()) scratch.resize(parts.size());
    bool targets_ready = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const CharacterPart& part = parts[i];
        out[i].name = part.name;
        if (part.binding == 0) {
            read_skm_meshes(part.mesh, skin, MorphContext{0}, out[i].mesh);
            continue;
        }
        // The target lists are members that still hold the previous pass's values, so the first
        // bound part refills them from `morph`. Later parts share the result, and a character
        // without bound parts skips the work.
        if (!targets_ready) {
            morph.active_targets(face_targets_);
            morph.hand_shapes(0, hand_targets_[0]);
            morph.hand_shapes(1, hand_targets_[1]);
            targets_ready = true;
        }
        // Validation leaves only 1, 2 and 3 possible here: 1 reads the face targets, 2 reads hand
        // 0, and 3 falls through to hand 1.
        const MorphTargets& targets =
            part.binding == 1 ? face_targets_ : hand_targets_[part.binding == 2 ? 0 : 1];
        read_skm_meshes_morphed(part.mesh, skin, *part.morph, targets, scratch[i], out[i].mesh);
    }
}

// Compares with the morph recorded at skinning time, not with morph_state_, which set_expression
// and others change without skinning again. Parts are not compared because replace_parts clears
// the record.
bool AnimatedCharacter::skin_made_from(const AnimationPlayerState& player,
                                       const MorphHostState& morph) const {
    // Bits, not values: a zero of the other sign or another NaN would skin
    // to other bytes.
    const SkinSource& s = skin_source_;
    const auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    return s.valid && same(s.world_matrices, player.world_matrices) &&
           same(s.root_rotation, player.root_rotation) &&
           same(s.root_translation, player.root_translation) && !skinning_differs(s.morph, morph);
}

void AnimatedCharacter::note_skin_made_from(const AnimationPlayerState& player,
                                            const MorphHostState& morph) {
    // The pose is copied because the model it comes from is overwritten as a later frame's working
    // copy. assign reuses the vector's storage when the node count has not grown.
    skin_source_.world_matrices.assign(player.world_matrices.begin(), player.world_matrices.end());
    skin_source_.root_rotation = player.root_rotation;
    skin_source_.root_translation = player.root_translation;
    skin_source_.morph = morph;
    skin_source_.valid = true;
}

// If skinning throws, the old skinned parts stay in place and a stale mark stays set, so the
// refresh can be tried again. The record is left cleared, which costs the next undeferred frame
// one full skinning.
void AnimatedCharacter::refresh_skin() {
    skin_source_.valid = false;
    skin_into(parts_, model_.player(), morph_state_, spare_skinned_parts_, morph_scratch_);
    std::swap(spare_skinned_parts_, skinned_parts_);
    skin_stale_ = false;
}

// The new parts are skinned into locals first and installed by moves, so a list that fails
// validation or skinning leaves the old parts with their old skin.
void AnimatedCharacter::replace_parts(std::vector<CharacterPart> parts) {
    refuse_in_frame();
    validate_character_parts(skeleton_.nodes.size(), parts);
    skin_source_.valid = false;
    std::vector<SkinnedPart> skinned;
    std::vector<SkmModel> scratch;
    skin_into(parts, model_.player(), morph_state_, skinned, scratch);
    parts_ = std::move(parts);
    skinned_parts_ = std::move(skinned);
    morph_scratch_ = std::move(scratch);
    spare_skinned_parts_.clear();
    skin_stale_ = false;
}

// Bound parts are skinned without their morphs here. The palette comes from model_ directly, so
// the result follows the current pose even when the character's own skin is stale.
void AnimatedCharacter::skin_parts(std::span<const SkmModel* const> meshes,
                                   std::vector<SkinnedPart>& out) const {
    if (meshes.size() != parts_.size())
        animated_character_fail("AnimatedCharacter::skin_parts: one mesh per part");
    std::vector<SkmPaletteEntry>& palette = palette_scratch_;
    palette_into(model_.player(), palette);
    const SkinContext skin{palette.front().data(), static_cast<std::uint32_t>(palette.size())};
    out.resize(parts_.size());
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        out[i].name = parts_[i].name;
        if (meshes[i] != nullptr) {
            read_skm_meshes(*meshes[i], skin, MorphContext{0}, out[i].mesh);
        } else {
            // `out` may be reused from an earlier call, so the old mesh has to be cleared
            // explicitly.
            out[i].mesh = SkmMesh{};
        }
    }
}

// The order is commands, actor curves, model step, grip and gaze, morph step, skinning, attachment
// commit, swap. Grip and gaze fill the morph input, and gaze needs the stepped pose, so the morph
// step cannot move ahead of the model step.
std::optional<AttachmentResult> AnimatedCharacter::advance_frame(
    const AnimationGraph& graph, const AnimationClipLibrary& clips,
    std::span<const AnimationChannelCommand> commands, const MorphHostInput& drive, float elapsed,
    const RootMotionConstraint& constraint, const AnimatedCharacterResourceInput& settings,
    ActorAttachmentDraft* draft, RevisedRootAttachments* owner, const ActorCurveRequest* curves) {
    refuse_in_frame();
    const bool deferred = deferred_skinning();
    if (frame_model_) {
        frame_model_->copy_from(model_);
    } else {
        frame_model_.emplace(model_);
    }
    AnimationModel& clone = *frame_model_;
    MorphHostState morph = morph_state_;
    // Must follow the copy above, since the scope stores the address of the model held in
    // frame_model_.
    FrameScope scope(*this, clone);

    // The draft changes only with the whole frame.
    std::optional<ActorAttachmentDraft> working_draft;
    if (draft != nullptr) working_draft = *draft;

    clone.apply_commands(commands);
    std::optional<AnimationRotationCurveState> rotation_curve;
    std::optional<ActorCurveUpdateState> curve_update;
    if (curves != nullptr) {
        if (curves->rotation == nullptr || curves->update == nullptr)
            animated_character_fail("Actor curve request without its curve states");
        // The curve states are advanced as copies and handed back after the swap, so a failed
        // frame does not advance the caller's curves.
        rotation_curve = *curves->rotation;
        curve_update = *curves->update;
        clone.update_actor_curves(*rotation_curve, *curve_update, curves->anchor_key,
                                  curves->position_enabled, elapsed,
                                  working_draft ? &*working_draft : nullptr);
    }
    clone.step(graph, skeleton_, clips, elapsed, constraint);

    MorphHostInput input = drive;
    const GripRequest& request = settings.grip_request;
    // Without a map, a request for either hand fails even when `animate` is off. With a map but no
    // animation, the hand fields from `drive` pass through unchanged.
    if (!settings.grip_map_present) {
        if (request.hand0_enabled != 0 || request.hand1_enabled != 0)
            animated_character_fail("Character equipment requires a grip map");
    } else if (input.animate) {
        // The lookup overrides both hands from `drive`. If it finds shape 5 for hand 0 and nothing
        // for hand 1, hand 0 becomes enabled with 5 and hand 1 disabled with 0.
        const GripShapes shapes = grip_lookup(morph, settings.grip_map, request);
        input.hand0_enabled = shapes.hand0.has_value();
        input.hand0_shape = shapes.hand0.value_or(0);
        input.hand1_enabled = shapes.hand1.has_value();
        input.hand1_shape = shapes.hand1.value_or(0);
    }
    if (settings.gaze_enabled && input.animate) {
        if (drive.gaze_present)
            animated_character_fail("Character gaze supplied in both local and world space");
        // A fallback whose fourth element is 0 counts as absent. With no target, (1, 2, 3, 0)
        // turns the gaze off, while (1, 2, 3, 1) goes on to gaze_point.
        if (!settings.gaze_target && settings.gaze_fallback[3] == 0.0f) {
            input.gaze_present = false;
        } else {
            // The pose is read from the stepped working model, so the gaze is worked out against
            // this frame's head and root instead of the last frame's.
            const AnimationPlayerState& player = clone.player();
            std::optional<Matrix16> parent;
            if (settings.gaze_parent_node14) {
                if (player.world_matrices.size() < 15)
                    animated_character_fail("Character gaze requires model node14");
                parent = player.world_matrices[14];
            }
            const GazePoint gaze = gaze_point(root_placement(player), parent, settings.gaze_target,
                                              settings.gaze_fallback);
            input.gaze = gaze.point;
            input.gaze_present = gaze.valid;
        }
    }
    step_morph_host(morph, morph_curves_, input);
    // A pose and morph that stand as they were skinned last frame keep that
    // skin: skinning them again would make the same bytes.
    const bool skin_kept = !deferred && skin_made_from(clone.player(), morph);
    // Skinning comes before the commit because it can throw, and the commit reaches the owner's
    // table, which this function does not roll back.
    if (!deferred && !skin_kept)
        skin_into(parts_, clone.player(), morph, spare_skinned_parts_, morph_scratch_);
    std::optional<AttachmentResult> result;
    if (draft != nullptr) {
        // An owner is required only along with a draft. Failing here still leaves the character
        // unchanged, since nothing has been swapped yet.
        if (owner == nullptr) animated_character_fail("Stale or wrong-owner attachment draft");
        result = working_draft->commit(*owner);
        *draft = std::move(*working_draft);
    }

    // Swapping hands the old model's storage to the next frame's copy. From here on `clone` names
    // the old model, so the new pose must be read through model_.
    std::swap(model_, clone);
    morph_state_ = std::move(morph);
    // A kept skin needs no branch: whatever marks the skin stale also clears the record, so a skin
    // that matched the record is already current.
    if (deferred) {
        skin_stale_ = true;
        skin_source_.valid = false;
    } else if (!skin_kept) {
        std::swap(spare_skinned_parts_, skinned_parts_);
        skin_stale_ = false;
        note_skin_made_from(model_.player(), morph_state_);
    }
    if (curves != nullptr) {
        *curves->rotation = std::move(*rotation_curve);
        *curves->update = std::move(*curve_update);
    }
    return result;
}

void AnimatedCharacter::advance_frame(const AnimationGraph& graph,
                                      const AnimationClipLibrary& clips,
                                      std::span<const AnimationChannelCommand> commands,
                                      const MorphHostInput& drive, float elapsed,
                                      const RootMotionConstraint& constraint,
                                      const AnimatedCharacterResourceInput& settings,
                                      const ActorCurveRequest* curves) {
    advance_frame(graph, clips, commands, drive, elapsed, constraint, settings, nullptr, nullptr,
                  curves);
}

// Changes made while a frame runs must reach the working model, because model_ is swapped out at
// the end and anything written to it would be lost.
AnimationModel& AnimatedCharacter::target_model() {
    return active_frame_model_ != nullptr ? *active_frame_model_ : model_;
}

void AnimatedCharacter::refuse_in_frame() const {
    if (active_frame_model_ != nullptr) animated_character_fail(kFrameActive);
}

// A stale skin is still owed for the morph state of its frame. Skinning it before that state
// changes gives the same parts as undeferred skinning, where a morph change shows only at a later
// skinning.
void AnimatedCharacter::refresh_if_stale() {
    if (skin_stale_) refresh_skin();
}

void AnimatedCharacter::apply_commands(std::span<const AnimationChannelCommand> commands) {
    target_model().apply_commands(commands);
}

void AnimatedCharacter::play(const MotionRequest& request, MotionInstallMode mode) {
    target_model().play(request, mode);
}

void AnimatedCharacter::play(std::string_view name, MotionInstallMode mode,
                             std::optional<float> crossfade) {
    target_model().play(name, mode, crossfade);
}

void AnimatedCharacter::set_delivery_hooks(MotionDeliveryHooks&& hooks) {
    target_model().set_delivery_hooks(std::move(hooks));
}

void AnimatedCharacter::set_root_constraint(std::uint32_t key,
                                            const std::optional<RootMotionConstraint>& c) {
    target_model().set_root_constraint(key, c);
}

void AnimatedCharacter::set_root_reference(std::uint32_t key,
                                           const std::optional<RootTransform>& reference) {
    target_model().set_root_reference(key, reference);
}

void AnimatedCharacter::set_root_transform(std::uint32_t key, const Float4& rotation,
                                           const Float4& position, bool restart) {
    target_model().set_root_transform(key, rotation, position, restart);
}

void AnimatedCharacter::set_root_position(std::uint32_t key, const Float4& position, bool restart) {
    target_model().set_root_position(key, position, restart);
}

void AnimatedCharacter::set_root_rotation(std::uint32_t key, const Float4& rotation, bool restart) {
    target_model().set_root_rotation(key, rotation, restart);
}

void AnimatedCharacter::set_root_state(std::uint32_t key, const RootAnimationState& state) {
    target_model().set_root_state(key, state);
}

void AnimatedCharacter::set_playback_rate(float rate) {
    target_model().set_playback_rate(rate);
}

void AnimatedCharacter::set_expression(std::uint8_t shape, bool enabled) {
    refuse_in_frame();
    refresh_if_stale();
    morph_state_.set_base_shape(shape, enabled);
}

void AnimatedCharacter::start_speech(const SpeechChannels& channels, std::int32_t start_time) {
    refuse_in_frame();
    refresh_if_stale();
    // The qualifier is needed because the member of the same name hides the namespace function.
    tovik::start_speech(morph_state_, channels, start_time);
}

void AnimatedCharacter::stop_speech() {
    refuse_in_frame();
    refresh_if_stale();
    morph_state_.speech_active = false;
}

void AnimatedCharacter::set_morph_state(const MorphHostState& state) {
    refuse_in_frame();
    MorphHostState next = state;
    // When the two states would skin alike, the refresh can wait, as a later one yields the same
    // bytes.
    if (skin_stale_ && skinning_differs(morph_state_, next)) refresh_skin();
    morph_state_ = std::move(next);
}

void AnimatedCharacter::write_node_locals(std::span<const NodeLocalWrite> writes,
                                          const std::optional<Float4>& root_translation) {
    refuse_in_frame();
    // Cleared ahead of both branches, since each changes the pose without recording a new source.
    skin_source_.valid = false;
    if (deferred_skinning()) {
        model_.write_node_locals(skeleton_, writes, root_translation);
        skin_stale_ = true;
        return;
    }
    // Writing and skinning use a copy, so a failure in either leaves the model and its visible
    // skin matching each other.
    AnimationModel clone(model_);
    clone.write_node_locals(skeleton_, writes, root_translation);
    skin_into(parts_, clone.player(), morph_state_, spare_skinned_parts_, morph_scratch_);
    model_ = std::move(clone);
    std::swap(spare_skinned_parts_, skinned_parts_);
    skin_stale_ = false;
}

}  // namespace tovik
