/*
 * Drives one character's animation: its scalar channels, the motion controller and the player
 * state that holds root anchors and bone poses. A step advances the channels, copies their values
 * into the player's scalar_channels, and then runs the controller, whose delivery receivers can
 * write back to the channels through wrapped callbacks. Starting a motion or updating actor curves
 * works on copies that are moved in at the end, while the root setters check their input or edit a
 * local copy before they touch an anchor. The flag busy_ ties these together: an operation holds
 * it through a Guard, and setters, cloning and nested operations are refused while it is set.
 */
#include "animation_model.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr std::string_view kRecursive = "Recursive animation model mutation is unsupported";

[[noreturn]] void animation_model_fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

// The smallest normal float is about 1.18e-38, so 1e-40 gives true while zero gives false. NaN and
// infinity also give false, so a caller has to test for those separately.
bool is_subnormal(float v) {
    return v != 0.0f && std::fabs(v) < std::numeric_limits<float>::min();
}

// Wraps both receivers so that the view they get drives `channels` and the
// channel values of `channel_state`.
MotionDeliveryHooks channel_hooks(const MotionDeliveryHooks& hooks,
                                  std::vector<AnimationChannel>& channels,
                                  AnimationPlayerState& channel_state) {
    auto wrap = [&](const MotionReceiver& receiver) -> MotionReceiver {
        // An unset receiver stays unset instead of becoming a wrapper with nothing to call.
        if (!receiver) return {};
        // The receiver is captured by reference, so the hooks passed in must outlive the wrapped
        // ones. Here they are the model's delivery_hooks_, which set_delivery_hooks refuses to
        // replace while an operation runs.
        return [&receiver, &channels, &channel_state](const MotionEffect& effect,
                                                      const MotionDeliveryView& view) {
            MotionDeliveryView bound = view;
            bound.channel_state = &channel_state;
            bound.value_callback = [&channels](std::uint64_t index, float value) {
                if (index >= channels.size())
                    animation_model_fail("Animation callback channel index outside array");
                channels[index].set(value);
                // Returns the value read back after set, so the receiver sees what the channel
                // holds, not what it asked for.
                return channels[index].value;
            };
            bound.target_callback = [&channels](std::uint64_t index, float a, float b, float c,
                                                std::uint8_t flag) {
                if (index >= channels.size())
                    animation_model_fail("Animation callback target index outside array");
                channels[index].set_target(a, b, c, flag != 0);
            };
            receiver(effect, bound);
        };
    };
    return {wrap(hooks.odd_route), wrap(hooks.even_route)};
}

}  // namespace

// Marks the model busy for one scope and clears both flags on every exit, exceptions included. A
// nested Guard throws before it writes anything, and since it was never constructed its destructor
// does not run, so the outer operation's flags stay as they were.
class AnimationModel::Guard {
public:
    Guard(AnimationModel& model, bool delivering) : model_(model) {
        if (model.busy_) animation_model_fail(kRecursive);
        model.busy_ = true;
        model.delivering_ = delivering;
    }
    ~Guard() {
        model_.busy_ = false;
        model_.delivering_ = false;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    AnimationModel& model_;
};

// The manifest's roots are copied once into a shared constant list, which copies of the model then
// share. The crossfade may be zero; NaN, infinity and negative values make construction fail.
AnimationModel::AnimationModel(const SkeletonDefinition& skeleton,
                               const AnimationGraphManifest& manifest)
    : default_crossfade_(manifest.default_crossfade),
      named_motions_(std::make_shared<const std::vector<GraphManifestRoot>>(manifest.roots)),
      channels_(manifest.channel_count),
      player_(skeleton, manifest.anchors, manifest.channel_count, manifest.selector_count) {
    if (!std::isfinite(default_crossfade_) || default_crossfade_ < 0.0f) {
        animation_model_fail("Animation model default crossfade is invalid");
    }
}

// Returns its argument so that the check fits inside an initializer list. A busy model may be half
// way through changing its state: step, for one, advances the channels in place before the
// controller runs.
const AnimationModel& AnimationModel::cloneable(const AnimationModel& model) {
    if (model.busy_) animation_model_fail("Animation model cannot be cloned during an operation");
    return model;
}

AnimationModel::AnimationModel(const AnimationModel& other)
    : default_crossfade_(cloneable(other).default_crossfade_),
      named_motions_(other.named_motions_),
      channels_(other.channels_),
      controller_(other.controller_),
      player_(other.player_),
      finished_channels_(other.finished_channels_),
      delivery_hooks_(other.delivery_hooks_) {}

// The check on the source runs within the first statement, so a busy source throws before this
// model has changed.
void AnimationModel::copy_from(const AnimationModel& other) {
    default_crossfade_ = cloneable(other).default_crossfade_;
    named_motions_ = other.named_motions_;
    channels_ = other.channels_;
    controller_ = other.controller_;
    player_ = other.player_;
    finished_channels_ = other.finished_channels_;
    delivery_hooks_ = other.delivery_hooks_;
    busy_ = false;
    delivering_ = false;
}

void AnimationModel::step(const AnimationGraph& graph, const SkeletonDefinition& skeleton,
                          const AnimationClipLibrary& clips, float elapsed,
                          const RootMotionConstraint& constraint) {
    step_frame<1>(graph, skeleton, clips, elapsed, constraint);
}

template <int Frames>
void AnimationModel::step_frame(const AnimationGraph& graph, const SkeletonDefinition& skeleton,
                                const AnimationClipLibrary& clips, float elapsed,
                                const RootMotionConstraint& constraint) {
    static_assert(Frames == 1, "the model steps one frame at a time");
    // Passing true sets delivering_, which makes a play call from a receiver during this step
    // return without effect instead of throwing.
    Guard guard(*this, true);
    // Checked before finished_channels_ is cleared, so a rejected step keeps the previous step's
    // list.
    if (!std::isfinite(elapsed) || !(elapsed > 0.0f)) {
        animation_model_fail("Animation model elapsed time must be finite and positive");
    }
    finished_channels_.clear();
    // Channels move before the controller runs, so it reads this frame's values from
    // scalar_channels. The indices whose advance returned true are collected in ascending order
    // and last until the next accepted step.
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i].advance(elapsed)) finished_channels_.push_back(i);
        player_.scalar_channels.at(i) = channels_[i].value;
    }
    // These hooks are bound to the live members, unlike those in controller_operation, so what a
    // receiver sets during a step takes effect at once.
    const MotionDeliveryHooks hooks = channel_hooks(delivery_hooks_, channels_, player_);
    update_controller_frame(controller_, player_, graph, skeleton, clips, elapsed, constraint,
                            hooks);
}

// Runs an operation on copies of the channels, player and controller and installs them only once
// it returns, so a throw leaves the model as it was. The hooks are bound to the same copies, so
// channel changes made by receivers are dropped with the rest. A receiver must use its view for
// this: channel() still reaches the old channels_, and a write made there is lost when the copies
// move in.
template <typename Operation>
void AnimationModel::controller_operation(const Operation& operation) {
    std::vector<AnimationChannel> channels = channels_;
    AnimationPlayerState player = player_;
    AnimationController controller = controller_;
    const MotionDeliveryHooks hooks = channel_hooks(delivery_hooks_, channels, player);
    operation(controller, hooks);
    channels_ = std::move(channels);
    player_ = std::move(player);
    controller_ = std::move(controller);
}

void AnimationModel::play(const MotionRequest& request, MotionInstallMode mode) {
    // This has to come before the Guard, which would throw. The request is dropped, not queued.
    // Inside another play delivering_ is false, so a nested call there does reach the Guard and
    // throws.
    if (delivering_) return;
    Guard guard(*this, false);
    controller_operation([&](AnimationController& controller, const MotionDeliveryHooks& hooks) {
        controller.install(request, mode, hooks);
    });
}

void AnimationModel::play(std::string_view name, MotionInstallMode mode,
                          std::optional<float> crossfade) {
    if (delivering_) return;
    Guard guard(*this, false);
    const GraphManifestRoot* motion = nullptr;
    // Names are compared exactly and the first match wins, so a later root with the same name
    // cannot be reached by name.
    for (const GraphManifestRoot& root : named_motions()) {
        if (root.name == name) {
            motion = &root;
            break;
        }
    }
    if (motion == nullptr) animation_model_fail("Animation model named motion is unavailable");
    if (motion->unresolved != 0) {
        animation_model_fail("Named motion contains an unresolved original node identity");
    }
    MotionRequest request(motion->node, crossfade.value_or(default_crossfade_));
    // 0xFFFFFFFF becomes -1, the value a GraphLeaf's group has by default. Other values up to
    // 2147483647 keep their number, so 7 stays 7.
    request.group = motion->group == 0xFFFFFFFFu ? -1 : static_cast<std::int32_t>(motion->group);
    controller_operation([&](AnimationController& controller, const MotionDeliveryHooks& hooks) {
        controller.install(request, mode, hooks);
    });
}

// Kind 3 indexes the player's selector channels and the other kinds index channels_, so the same
// index can mean two different things in one batch. Commands run in order, and a later one sees
// the result of an earlier one.
void AnimationModel::apply_commands(std::span<const AnimationChannelCommand> commands) {
    Guard guard(*this, false);
    // Worked in place, each channel's and selector's state kept aside before
    // a command changes it, so a failing command puts back what the earlier
    // ones changed and changes nothing. A character takes a few commands a
    // frame, several times a frame: its eighteen channels are not copied
    // each time for them. The lists keep their storage from call to call.
    std::vector<SavedChannel>& saved = saved_channels_;
    std::vector<SavedSelector>& saved_selectors = saved_selectors_;
    // Entries left from the last call must go first, or a failure now would restore states from
    // back then.
    saved.clear();
    saved_selectors.clear();
    std::vector<SelectorChannel>& selectors = player_.selector_channels;
    const auto put_back_selectors = [&] {
        // Undo runs backwards because one index may be saved twice. If selector 2 goes from 1 to 5
        // to 9, the list holds 1 and then 5; restoring in reverse writes 5 and ends on 1, while
        // forward order would end on 5.
        for (auto it = saved_selectors.rbegin(); it != saved_selectors.rend(); ++it)
            selectors[it->index] = it->selector;
    };
    try {
        for (const AnimationChannelCommand& command : commands) {
            if (command.kind == 3) {
                const float a = command.a;
                // The bound is 2 to the power 64; converting a float that large to uint64 is
                // undefined, so the range test must precede the cast. trunc refuses fractions: 3.0
                // selects 3 and 2.5 fails. Whether a selector has such an entry is not checked
                // here.
                if (command.index >= selectors.size() || !std::isfinite(a) || a < 0.0f ||
                    a >= 18446744073709551616.0f || std::trunc(a) != a) {
                    animation_model_fail("Animation selector command outside integer domain");
                }
                saved_selectors.push_back({command.index, selectors[command.index]});
                selectors[command.index].selected = static_cast<std::uint64_t>(a);
                continue;
            }
            if (command.index >= channels_.size())
                animation_model_fail("Animation channel command index");
            AnimationChannel& channel = channels_[command.index];
            // Saved before the switch, so a throw from the channel's own method or from the
            // default case can still be undone.
            saved.push_back({command.index, channel});
            switch (command.kind) {
                case 0:
                    channel.set(command.a);
                    break;
                case 1:
                    channel.move_toward(command.a, command.b, command.flag);
                    break;
                case 2:
                    channel.set_target(command.a, command.b, command.c, command.flag);
                    break;
                default:
                    animation_model_fail("Unknown animation channel command");
            }
        }
    } catch (...) {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) channels_[it->index] = it->channel;
        put_back_selectors();
        throw;
    }
    // Values past the end of the player's channels leave the selectors as
    // they were, as they did when the channels were swapped in first.
    try {
        // Copies every channel's value, not just those the commands named, so even an empty batch
        // brings the player up to date with writes made through channel().
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            player_.scalar_channels.at(i) = channels_[i].value;
        }
    } catch (...) {
        put_back_selectors();
        throw;
    }
}

const std::vector<GraphManifestRoot>& AnimationModel::named_motions() const {
    // A model moved from has none, as its vector had.
    static const std::vector<GraphManifestRoot> none;
    return named_motions_ ? *named_motions_ : none;
}

// The reference lasts only until the next play, which replaces the storage of channels_. A value
// written through it reaches the player's scalar_channels at the next step or apply_commands.
AnimationChannel& AnimationModel::channel(std::uint64_t index) {
    if (index >= channels_.size())
        animation_model_fail("Animation model channel index outside array");
    return channels_[index];
}

const AnimationChannel& AnimationModel::channel(std::uint64_t index) const {
    // Casting away const only reuses the bounds check; the other overload changes nothing itself.
    return const_cast<AnimationModel*>(this)->channel(index);
}

void AnimationModel::set_delivery_hooks(MotionDeliveryHooks&& hooks) {
    if (busy_)
        animation_model_fail("Animation delivery hook mutation during operation is unsupported");
    delivery_hooks_ = std::move(hooks);
}

void AnimationModel::set_playback_rate(float rate) {
    // play and update_actor_curves replace player_ with a copy taken at their start, so a rate set
    // in between would be lost.
    if (busy_)
        animation_model_fail("Animation playback rate mutation during operation is unsupported");
    if (!std::isfinite(rate) || rate < 0.0f || is_subnormal(rate)) {
        animation_model_fail("Animation playback rate must be finite and nonnegative");
    }
    player_.playback_rate = rate;
}

// The root setters below all fetch their anchor here, so they share the busy check and the error
// for an unknown key. Don't keep the reference: play and update_actor_curves replace the player
// that owns it.
AnimationRootAnchor& AnimationModel::anchor(std::uint32_t key) {
    if (busy_)
        animation_model_fail("Animation anchor mutation during receiver delivery is unsupported");
    AnimationRootAnchor* found = player_.find_anchor(key);
    if (found == nullptr) animation_model_fail("Animation model root anchor is unavailable");
    return *found;
}

void AnimationModel::set_root_constraint(std::uint32_t key,
                                         const std::optional<RootMotionConstraint>& c) {
    AnimationRootAnchor& target = anchor(key);
    // Everything is checked before the first write, so a bad constraint leaves the old one in
    // force. Passing no constraint skips the checks, resets the stored one to its defaults and
    // clears the flag.
    if (c) {
        if (c->kind < 0 || c->kind > 2)
            animation_model_fail("Animation model root constraint kind");
        for (float v : {c->axis[0], c->axis[1], c->axis[2], c->value}) {
            if (!std::isfinite(v)) animation_model_fail("Animation model root constraint axis");
        }
    }
    target.constraint = c.value_or(RootMotionConstraint{});
    target.has_constraint = c.has_value();
}

void AnimationModel::set_root_reference(std::uint32_t key,
                                        const std::optional<RootTransform>& reference) {
    AnimationRootAnchor& target = anchor(key);
    const RootTransform* given = reference ? &*reference : nullptr;
    // Called for its checks alone and its result dropped: the anchor's current placement has to
    // combine with the new reference before that reference is stored.
    make_root_pose(RootTransform{target.root_state.rotation, target.root_state.position}, given);
    target.reference = reference.value_or(RootTransform{});
    target.has_reference = reference.has_value();
}

void AnimationModel::set_root_state(std::uint32_t key, const RootAnimationState& state) {
    AnimationRootAnchor& target = anchor(key);
    const RootTransform* reference = target.reference_or_null();
    // Both the local and the world placement must form a pose with the reference the anchor
    // already has, so set the reference first when both are to change.
    make_root_pose(RootTransform{state.rotation, state.position}, reference);
    make_root_pose(RootTransform{state.world_rotation, state.world_position}, reference);
    for (const Float4* v : {&state.displacement, &state.world_rotation, &state.world_position}) {
        for (float c : *v) {
            if (!is_normal_or_zero_float(c)) {
                animation_model_fail(
                    "Animation model root state contains invalid retained arithmetic");
            }
        }
    }
    // pose_rotation is checked only when its flag says it is in use; otherwise its contents don't
    // matter here.
    if (state.pose_rotation_set) {
        for (float c : state.pose_rotation) {
            if (!is_normal_or_zero_float(c)) {
                animation_model_fail(
                    "Animation model root state contains an invalid sign reference");
            }
        }
    }
    // The fourth component must be exactly 1, as for a point under an affine transform; no
    // tolerance is applied.
    if (state.position[3] != 1.0f || state.world_position[3] != 1.0f) {
        animation_model_fail("Animation model root state placement is not affine");
    }
    target.root_state = state;
}

void AnimationModel::set_root_rotation(std::uint32_t key, const Float4& rotation, bool restart) {
    AnimationRootAnchor& target = anchor(key);
    // The placement is worked out on a copy and assigned last, so a throw leaves the anchor
    // untouched. The two setters below follow the same pattern, and restart zeroes the step count
    // in each.
    RootAnimationState copy = target.root_state;
    place_root_rotation(copy, rotation,
                        target.has_reference ? &target.reference.rotation : nullptr);
    if (restart) copy.steps = 0;
    target.root_state = copy;
}

void AnimationModel::set_root_transform(std::uint32_t key, const Float4& rotation,
                                        const Float4& position, bool restart) {
    AnimationRootAnchor& target = anchor(key);
    RootAnimationState copy = target.root_state;
    place_root_transform(copy, RootTransform{rotation, position}, target.reference_or_null());
    if (restart) copy.steps = 0;
    target.root_state = copy;
}

void AnimationModel::set_root_position(std::uint32_t key, const Float4& position, bool restart) {
    AnimationRootAnchor& target = anchor(key);
    RootAnimationState copy = target.root_state;
    place_root_position(copy, position, target.reference_or_null());
    if (restart) copy.steps = 0;
    target.root_state = copy;
}

void AnimationModel::update_actor_curves(AnimationRotationCurveState& rotation_curve,
                                         ActorCurveUpdateState& update,
                                         const AnchorKeyBytes& anchor_key, bool position_enabled,
                                         float elapsed, ActorAttachmentDraft* draft) {
    Guard guard(*this, false);
    AnimationPlayerState copy = player_;
    // The first byte is the lowest, so bytes 1, 2, 0, 0 give 0x0201, or 513. The candidate nodes
    // below split their keys in the same order, and the two must agree for keys to match.
    const std::uint32_t key = static_cast<std::uint32_t>(anchor_key[0]) |
                              static_cast<std::uint32_t>(anchor_key[1]) << 8 |
                              static_cast<std::uint32_t>(anchor_key[2]) << 16 |
                              static_cast<std::uint32_t>(anchor_key[3]) << 24;
    // Looks in the copy, not in player_, so readings and placements in this update stay together
    // until the commit. An unknown key throws only when a callback asks for the anchor.
    auto find = [&]() -> AnimationRootAnchor& {
        AnimationRootAnchor* found = copy.find_anchor(key);
        if (found == nullptr) animation_model_fail("Actor curve root anchor is unavailable");
        return *found;
    };
    ActorRootCurveBindings bindings;
    bindings.position_enabled = [position_enabled] { return position_enabled; };
    bindings.root_weight = [&] { return find().weight; };
    bindings.root_world_position = [&] {
        const AnimationRootAnchor& a = find();
        return make_root_pose(RootTransform{a.root_state.rotation, a.root_state.position},
                              a.reference_or_null())
            .position;
    };
    // With a draft, the model's roots are offered to it as the live candidate
    // and whatever it places there comes back into the anchors.
    LiveModelCandidate candidate;
    std::optional<ActorAttachmentDraft> working_draft;
    if (draft != nullptr) {
        // The draft is changed through this copy and moved back only after the curve update
        // returns, so a throw leaves the caller's draft alone.
        working_draft = *draft;
        // One node is added per anchor in anchor order; the copy back below pairs them by index
        // and does not look at keys.
        for (const AnimationRootAnchor& a : copy.anchors) {
            LiveCandidateNode node;
            node.key = {static_cast<std::uint8_t>(a.key), static_cast<std::uint8_t>(a.key >> 8),
                        static_cast<std::uint8_t>(a.key >> 16),
                        static_cast<std::uint8_t>(a.key >> 24)};
            node.entry = a.root_state;
            if (a.has_reference) node.parent_placement = a.reference;
            node.has_parent = a.has_reference;
            candidate.nodes.push_back(node);
        }
    }
    bindings.publish_root = [&](const Float4& position) {
        if (draft != nullptr) {
            working_draft->publish_root_position(anchor_key, position, &candidate);
            return;
        }
        // Without a draft the anchor in the copy is placed directly, relative to its reference if
        // it has one.
        AnimationRootAnchor& a = find();
        place_root_position(a.root_state, position, a.reference_or_null());
    };
    update_actor_root_curve(rotation_curve, update, elapsed, bindings);
    if (draft != nullptr) {
        *draft = std::move(*working_draft);
        for (std::size_t i = 0; i < copy.anchors.size(); ++i) {
            const LiveCandidateNode& node = candidate.nodes[i];
            AnimationRootAnchor& a = copy.anchors[i];
            a.root_state = node.entry;
            a.has_reference = node.has_parent;
            if (node.has_parent) a.reference = node.parent_placement;
        }
    }
    player_ = std::move(copy);
}

void AnimationModel::write_node_locals(const SkeletonDefinition& skeleton,
                                       std::span<const NodeLocalWrite> writes,
                                       const std::optional<Float4>& root_translation) {
    Guard guard(*this, false);
    const std::size_t count = skeleton.nodes.size();
    // Node 0 is the root, kept in root_local, and node i is bone_poses[i - 1], so a skeleton of 20
    // nodes needs 19 poses. There may be fewer writes than nodes; the rest keep their locals.
    if (player_.bone_poses.size() + 1 != count || writes.size() > count) {
        animation_model_fail("Node local write outside the model's skeleton");
    }
    std::vector<Matrix16> locals;
    locals.reserve(count);
    locals.push_back(player_.root_local);
    for (const BonePose& pose : player_.bone_poses) locals.push_back(pose.local);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (!writes[i].present) continue;
        for (float v : writes[i].rows) {
            if (!std::isfinite(v)) animation_model_fail("Nonfinite node local rows");
        }
        // Only written nodes are checked: a write to node 3 needs bone_poses[2] to belong to bone
        // 3, or the matrix would land on another bone.
        if (i > 0 && player_.bone_poses[i - 1].bone != i) {
            animation_model_fail("Node local write: pose bone order differs from the skeleton");
        }
        std::copy(writes[i].rows.begin(), writes[i].rows.end(), locals[i].begin());
    }
    if (root_translation) {
        for (float v : *root_translation) {
            if (!std::isfinite(v)) animation_model_fail("Nonfinite node 0 translation");
        }
        // Replaces elements 12 to 15 of node 0's matrix. It comes after the writes, so it wins
        // over a translation given in writes[0].
        std::copy(root_translation->begin(), root_translation->end(), locals[0].begin() + 12);
    }
    // World matrices are computed from the local list before the player changes, so a throw here
    // leaves locals and world matrices matching each other.
    std::vector<Matrix16> world = skeleton_world_pose(skeleton, locals);
    player_.root_local = locals[0];
    for (std::size_t i = 0; i < player_.bone_poses.size(); ++i) {
        player_.bone_poses[i].local = locals[i + 1];
    }
    player_.world_matrices = std::move(world);
}

}  // namespace tovik
