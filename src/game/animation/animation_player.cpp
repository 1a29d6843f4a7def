/*
 * Advances one character's animation by a frame and turns weighted graph leaves into bone poses,
 * root motion and world matrices. AnimationPlayer::step updates the selectors, gathers each active
 * host's leaves into groups that share a clock, lets a callback prune and order those groups, then
 * advances the clocks and samples the clips. Bone samples go to a blender, while root samples are
 * summed per anchor and become the character's root rotation and translation. Groups, anchors and
 * poses persist in AnimationPlayerState between frames, and its scratch buffers are reused. The
 * player_math helpers underneath throw on nonfinite values and flush subnormals.
 */
#include "animation_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "aim_arithmetic.h"
#include "pose_matrix.h"
#include "root_clip.h"

namespace tovik {

namespace {

constexpr std::string_view kNonfinite = "Animation player nonfinite value";

[[noreturn]] void animation_player_fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

// 16777215 x 2^105: lifts a quaternion whose squared length underflowed.
constexpr double kUnderflowScale = 16777215.0 * 40564819207303340847894502572032.0;

bool all_zero(const Float4& q) {
    return q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f;
}


}  // namespace

namespace player_math {

// Gatekeeper for the arithmetic below: NaN and infinity throw, and a subnormal becomes a zero of
// the same sign, so 1e-40 turns into 0 and -1e-40 into -0.
float flush(float v) {
    if (!std::isfinite(v)) animation_player_fail(kNonfinite);
    if (v != 0.0f && std::fabs(v) < std::numeric_limits<float>::min())
        return std::copysign(0.0f, v);
    return v;
}

float add(float a, float b) {
    // Inputs and result are both flushed, so two finite values whose sum overflows float throw
    // here instead of passing infinity on.
    return flush(flush(a) + flush(b));
}

float mul(float a, float b) {
    return flush(flush(a) * flush(b));
}

Float4 sum(const Float4& a, const Float4& b) {
    return {add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2]), add(a[3], b[3])};
}

Float4 scale(const Float4& v, float k) {
    return {mul(v[0], k), mul(v[1], k), mul(v[2], k), mul(v[3], k)};
}

float dot(const Float4& a, const Float4& b) {
    float d = mul(a[0], b[0]);
    // The products are added strictly from first to last, with a flush after each step; another
    // order could round differently and change which side of zero a near-orthogonal pair lands on.
    for (int i = 1; i < 4; ++i) d = add(d, mul(a[i], b[i]));
    return d;
}

// Adds v or -v, whichever lies on the reference's side. Both stand for the same rotation, but
// mixed signs would cancel in a sum. With reference (0,0,0,1) and accumulator (0,0,0,0.5), adding
// (0,0,0,-0.5) gives w = 1 rather than 0. An all-zero reference gives a dot product of 0 and flips
// nothing.
void aligned_accumulate(Float4& accumulator, const Float4& v, const Float4& reference) {
    Float4 addend = v;
    if (dot(v, reference) < 0.0f) {
        for (float& c : addend) c = -c;
    }
    accumulator = sum(accumulator, addend);
}

namespace {

template <bool Precise>
Float4 normalize(const Float4& q) {
    Float4 f{};
    for (int i = 0; i < 4; ++i) f[i] = flush(q[i]);
    // A zero quaternion has no direction to keep, so the identity rotation stands in for it.
    if (all_zero(f)) return {0.0f, 0.0f, 0.0f, 1.0f};
    const float squared = dot(f, f);
    Float4 out{};
    // The components are nonzero but too small to square: 1e-20 squares to 1e-40, which mul
    // flushes to 0, so there is no length to divide by. The lift turns it into about 6.8e18. It is
    // done in double because the factor itself is beyond the float range.
    if (squared == 0.0f) {
        for (int i = 0; i < 4; ++i) {
            out[i] = flush(static_cast<float>(static_cast<double>(f[i]) * kUnderflowScale));
        }
        return out;
    }
    // The precise form keeps the inverse length in double and rounds once per component; the other
    // rounds the factor to float first. Results can differ in the last bits, so the two are not
    // interchangeable where exact results matter.
    if constexpr (Precise) {
        const double k = 1.0 / std::sqrt(static_cast<double>(squared));
        if (!std::isfinite(k)) animation_player_fail(kNonfinite);
        for (int i = 0; i < 4; ++i) {
            out[i] = flush(static_cast<float>(static_cast<double>(f[i]) * k));
        }
    } else {
        const float k = flush(1.0f / std::sqrt(std::fabs(squared)));
        for (int i = 0; i < 4; ++i) out[i] = mul(f[i], k);
    }
    return out;
}

}  // namespace

Float4 normalize_precise(const Float4& q) {
    return normalize<true>(q);
}

Float4 normalize_single(const Float4& q) {
    return normalize<false>(q);
}

// Folds another arrival of the same node into its contribution. While `single` is set the rotation
// is stored unweighted; after a merge it is a weighted sum that the reader must normalize. The
// incoming rotation is taken as unweighted.
void merge_contribution(AnimationPlayerContribution& into,
                        const AnimationPlayerContribution& incoming) {
    if (!std::isfinite(into.weight)) animation_player_fail(kNonfinite);
    // Weight zero marks an empty slot, such as a singleton reset for the new frame, so the arrival
    // replaces it outright and stays unweighted.
    if (into.weight == 0.0f) {
        into.node = incoming.node;
        into.weight = incoming.weight;
        into.rotation = incoming.rotation;
        into.single = true;
        return;
    }
    const Float4 arriving = scale(incoming.rotation, incoming.weight);
    // Only the first merge has to weight what is already there. With weights 0.25 and 0.75 the sum
    // becomes 0.25 a + 0.75 b; a third arrival then adds only its own scaled rotation, since
    // scaling the sum again would count the weights twice.
    const Float4 existing = into.single ? scale(into.rotation, into.weight) : into.rotation;
    into.rotation = sum(existing, arriving);
    into.weight = add(into.weight, incoming.weight);
    into.single = false;
}

}  // namespace player_math

namespace {

// The skeleton's world matrices from the root's and the bones' local ones;
// the state's matrices change only when the whole pose succeeds.
// Whether `locals` walked over `skeleton` is the pose `scratch` walked last,
// bit for bit, parents included: the walk would make the same matrices.
bool walked_pose(const AnimationPlayerScratch& scratch, const SkeletonDefinition& skeleton,
                 const std::vector<Matrix16>& locals) {
    const std::size_t bytes = locals.size() * sizeof(Matrix16);
    // The comparison is on bytes, so 0 and -0 count as different and merely cost another walk. A
    // cleared `posed` rules out reuse whatever the buffers hold.
    if (!scratch.posed || scratch.posed_locals.size() != locals.size() ||
        scratch.posed_parents.size() != skeleton.nodes.size() ||
        std::memcmp(scratch.posed_locals.data(), locals.data(), bytes) != 0)
        return false;
    for (std::size_t i = 0; i < skeleton.nodes.size(); ++i) {
        if (scratch.posed_parents[i] != skeleton.nodes[i].parent) return false;
    }
    return true;
}

void update_world_matrices(AnimationPlayerState& state, const SkeletonDefinition& skeleton) {
    AnimationPlayerScratch& scratch = state.scratch;
    std::vector<Matrix16>& locals = scratch.locals;
    locals.clear();
    // The root goes first, so bone pose i is entry i + 1 of the list handed to the walk.
    locals.push_back(state.root_local);
    for (const BonePose& pose : state.bone_poses) locals.push_back(pose.local);
    if (!walked_pose(scratch, skeleton, locals)) {
        // Cleared before the walk writes into scratch.world: if the walk throws, the next call
        // must not take partly written matrices for a finished pose.
        scratch.posed = false;
        skeleton_world_pose_into(skeleton, locals, scratch.world);
        // Swapping keeps this pose for the next comparison without copying it, and leaves the
        // older buffer's storage for the next frame's locals.
        scratch.posed_locals.swap(locals);
        const std::size_t count = skeleton.nodes.size();
        scratch.posed_parents.resize(count);
        for (std::size_t i = 0; i < count; ++i) scratch.posed_parents[i] = skeleton.nodes[i].parent;
        scratch.posed = true;
    }
    state.world_matrices.assign(scratch.world.begin(), scratch.world.end());
}

}  // namespace

AnimationPlayerState::AnimationPlayerState(const SkeletonDefinition& skeleton,
                                           std::span<const std::uint32_t> anchor_keys,
                                           std::uint64_t channel_count,
                                           std::uint64_t selector_count) {
    // At least one anchor is required, and the extents are checked before anything is sized from
    // them.
    if (anchor_keys.empty() || anchor_keys.size() > kAnimationPlayerMaxAnchors ||
        channel_count > kAnimationGraphMaxContext || selector_count > kAnimationGraphMaxContext) {
        animation_player_fail("Animation player registry extent");
    }
    bone_poses = make_bone_poses(skeleton);
    // Elements 12 to 14 hold the translation of a local matrix, so the root starts at its skeleton
    // offset.
    const auto& offset = skeleton.nodes[0].offset;
    root_local[12] = offset[0];
    root_local[13] = offset[1];
    root_local[14] = offset[2];
    scalar_channels.assign(channel_count, 0.0f);
    selector_channels.assign(selector_count, SelectorChannel{});
    anchors.reserve(anchor_keys.size());
    for (std::uint32_t key : anchor_keys) {
        // Searches only the anchors added so far, which is enough to catch any repeat. Keys must
        // be unique because find_anchor returns the first match.
        if (find_anchor(key) != nullptr) animation_player_fail("Animation player duplicate anchor");
        AnimationRootAnchor anchor;
        anchor.key = key;
        anchors.push_back(anchor);
    }
    // Comes last because it reads both root_local and bone_poses.
    update_world_matrices(*this, skeleton);
}

AnimationRootAnchor* AnimationPlayerState::find_anchor(std::uint32_t key) {
    for (AnimationRootAnchor& anchor : anchors) {
        if (anchor.key == key) return &anchor;
    }
    return nullptr;
}

const AnimationRootAnchor* AnimationPlayerState::find_anchor(std::uint32_t key) const {
    return const_cast<AnimationPlayerState*>(this)->find_anchor(key);
}

ClipPlaybackControls leaf_playback_controls(const GraphLeaf& leaf) {
    ClipPlaybackControls controls;
    controls.reverse = leaf.reverse;
    controls.mirror = leaf.mirror;
    controls.loop = leaf.loop;
    controls.range_start = leaf.range_start;
    controls.range_end = leaf.range_end;
    controls.phase_offset = leaf.phase_offset;
    return controls;
}

namespace {

bool contains(const std::vector<std::uint64_t>& keys, std::uint64_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Group id -1 means a leaf plays on its own clock, so its group is recognised by its one node. Any
// other id is shared: on one host, nodes 4 and 7 with id 3 join one group, while with id -1 they
// get two.
bool leaf_group_matches(const AnimationPlayerGroup& group, std::uint64_t node,
                        std::int32_t group_id) {
    if (group_id == -1) {
        return group.group_id == -1 && group.contributions.size() == 1 &&
               group.contributions[0].node == node;
    }
    return group.group_id == group_id;
}

// The first of the host's groups, in the groups' order, that takes the leaf:
// `existing` are the host's groups from before this frame, `created` those
// made for it since (all after them in the list).
AnimationPlayerGroup* find_leaf_group(std::vector<AnimationPlayerGroup>& groups,
                                      std::span<const AnimationPlayerHostGroup> existing,
                                      std::span<const std::uint32_t> created, std::uint64_t node,
                                      std::int32_t group_id) {
    for (const AnimationPlayerHostGroup& entry : existing) {
        if (leaf_group_matches(groups[entry.index], node, group_id)) return &groups[entry.index];
    }
    for (std::uint32_t index : created) {
        if (leaf_group_matches(groups[index], node, group_id)) return &groups[index];
    }
    return nullptr;
}

// Steps 4 to 7: checks the hosts, drops stale groups, resets the rest and
// gathers this frame's leaves into them.
void gather_groups(AnimationPlayerState& state, const AnimationGraph& graph,
                   std::span<const AnimationPlayerHost> hosts) {
    // Inactive hosts are checked and listed too. They gather no leaves this frame, but being
    // listed lets their groups outlast the purge below.
    std::vector<std::uint64_t>& keys = state.scratch.host_keys;
    keys.clear();
    for (const AnimationPlayerHost& host : hosts) {
        if (contains(keys, host.key)) animation_player_fail("Animation player duplicate host");
        if (!std::isfinite(host.initial_phase)) animation_player_fail(kNonfinite);
        if (host.initial_phase < 0.0f || host.initial_phase > 1.0f) {
            animation_player_fail("Animation player initial phase");
        }
        keys.push_back(host.key);
    }

    // `active` still holds last frame's value here. A group that gets no leaf in frame 10 is
    // therefore kept through that frame and dropped in frame 11, unless it is a shared looping
    // group, which keeps its clock running for as long as its host is listed.
    std::erase_if(state.groups, [&](const AnimationPlayerGroup& group) {
        const bool listed = contains(keys, group.host_key);
        const bool kept_looping = group.group_id != -1 && group.clock.loop;
        return !(listed && (group.active || kept_looping));
    });

    for (AnimationPlayerGroup& group : state.groups) {
        // A singleton must keep its contribution, because leaf_group_matches identifies it by that
        // node. Zeroing the weight makes merge_contribution overwrite the old values when the leaf
        // arrives again.
        if (group.group_id == -1) {
            if (group.contributions.size() != 1)
                animation_player_fail("Animation player singleton group corrupt");
            AnimationPlayerContribution& only = group.contributions[0];
            only.weight = 0.0f;
            only.single = false;
            only.rotation = {};
        } else {
            group.contributions.clear();
        }
        group.active = false;
        group.weight = 0.0f;
        group.weighted_duration = 0.0f;
    }

    // The groups by host, each host's in the groups' order: a leaf looks only
    // among its own host's.
    std::vector<AnimationPlayerHostGroup>& by_host = state.scratch.host_groups;
    // Built after the purge, since the entries are positions in the compacted list. Groups created
    // below need not be added: host keys are unique, so only the host creating them could look for
    // them, and it has created_groups.
    by_host.clear();
    for (std::size_t i = 0; i < state.groups.size(); ++i) {
        by_host.push_back({state.groups[i].host_key, static_cast<std::uint32_t>(i)});
    }
    const auto by_key_then_index = [](const AnimationPlayerHostGroup& a,
                                      const AnimationPlayerHostGroup& b) {
        // std::sort is not stable, so the index breaks ties and keeps each host's groups in list
        // order.
        return a.host_key != b.host_key ? a.host_key < b.host_key : a.index < b.index;
    };
    std::sort(by_host.begin(), by_host.end(), by_key_then_index);

    std::size_t leaves = 0;
    for (const AnimationPlayerHost& host : hosts) {
        if (!host.active) continue;
        const auto first = std::lower_bound(
            by_host.begin(), by_host.end(), host.key,
            [](const AnimationPlayerHostGroup& g, std::uint64_t key) { return g.host_key < key; });
        auto last = first;
        while (last != by_host.end() && last->host_key == host.key) ++last;
        const std::span<const AnimationPlayerHostGroup> existing(first, last);
        std::vector<std::uint32_t>& created_groups = state.scratch.created_groups;
        created_groups.clear();
        std::vector<GraphLeafContribution>& contributions = state.scratch.leaves;
        graph.evaluate_into(host.root, host.weight, host.rotation, state, contributions,
                            state.scratch.graph);
        // The limit applies to the leaves of all active hosts together, not to each host.
        leaves += contributions.size();
        if (leaves > kAnimationPlayerMaxLeaves)
            animation_player_fail("Animation player contribution limit");
        for (const GraphLeafContribution& leaf : contributions) {
            const GraphLeaf& node = graph.nodes().at(leaf.node).leaf;
            AnimationPlayerGroup* group =
                find_leaf_group(state.groups, existing, created_groups, leaf.node, node.group);
            if (group == nullptr) {
                if (state.groups.size() >= kAnimationPlayerMaxGroups) {
                    animation_player_fail("Animation player group limit");
                }
                AnimationPlayerGroup created;
                created.host_key = host.key;
                created.group_id = node.group;
                // Both phases start at the host's initial phase, so a new clock has no earlier
                // position that differs from its current one.
                created.clock.previous_phase = host.initial_phase;
                created.clock.phase = host.initial_phase;
                // Positions are stored rather than pointers because push_back may move the groups.
                // The size before the push is the new group's index.
                created_groups.push_back(static_cast<std::uint32_t>(state.groups.size()));
                state.groups.push_back(std::move(created));
                group = &state.groups.back();
            }
            group->active = true;
            group->frozen = host.frozen;
            group->weight = player_math::add(group->weight, leaf.weight);
            // The clock receives this sum along with the total weight. Leaves of 1 s at weight
            // 0.25 and 2 s at 0.75 give 1.75 over a weight of 1.
            group->weighted_duration = player_math::add(
                group->weighted_duration, player_math::mul(node.duration, leaf.weight));
            const AnimationPlayerContribution incoming{leaf.node, leaf.weight, true, leaf.rotation};
            auto same = std::find_if(
                group->contributions.begin(), group->contributions.end(),
                [&](const AnimationPlayerContribution& c) { return c.node == leaf.node; });
            if (same != group->contributions.end()) {
                player_math::merge_contribution(*same, incoming);
            } else {
                group->contributions.push_back(incoming);
                // One leaf that does not loop stops the whole group's clock from looping, and
                // gathering never turns it back on. The purge reads this flag, so such a group is
                // not kept once it has gone a frame without leaves.
                if (!node.loop) group->clock.loop = false;
            }
        }
    }
}

void keep_survivors(AnimationPlayerState& state, const AnimationSurvivors& survivors) {
    // Without a callback all groups stay, in their present order.
    if (!survivors) return;
    const std::vector<std::uint64_t> keys = survivors(state.groups, state);
    // Checked again because the callback has run since gather_groups enforced its own limit.
    if (state.groups.size() > kAnimationPlayerMaxGroups) {
        animation_player_fail("Animation player callback group limit");
    }
    if (keys.size() > kAnimationPlayerMaxHosts)
        animation_player_fail("Animation player surviving host limit");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Looks for the key only among those before it; finding it there means a repeat, which
        // would make the host's place in the order ambiguous.
        if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys[i]) !=
            keys.begin() + static_cast<std::ptrdiff_t>(i)) {
            animation_player_fail("Animation player duplicate surviving host");
        }
    }
    // Has to precede the sort, so that each remaining group's host has a position in the key list.
    std::erase_if(state.groups, [&](const AnimationPlayerGroup& group) {
        return !contains(keys, group.host_key);
    });
    auto position = [&](std::uint64_t key) {
        return std::find(keys.begin(), keys.end(), key) - keys.begin();
    };
    // The callback's key order becomes the processing order: keys 9, 4 put host 9's groups before
    // host 4's. The stable sort preserves the order within a host.
    std::stable_sort(state.groups.begin(), state.groups.end(),
                     [&](const AnimationPlayerGroup& a, const AnimationPlayerGroup& b) {
                         return position(a.host_key) < position(b.host_key);
                     });
}

}  // namespace

// Resolves each node's clip once, so a frame needs no lookup by string key. The pointers refer
// into the library, and a change in either serial or in the library's size rebuilds the table.
void AnimationClipBinding::bind(const AnimationGraph& graph, const AnimationClipLibrary& clips) {
    if (graph_ == graph.serial() && library_ == clips.serial() && library_size_ == clips.size()) return;
    const std::vector<AnimationGraphNode>& nodes = graph.nodes();
    by_node_.assign(nodes.size(), nullptr);
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const auto found = clips.find(nodes[n].leaf.key);
        // A node without a clip stays null and is no error here; step throws only if that node
        // contributes with nonzero weight.
        if (found != clips.end()) by_node_[n] = &found->second;
    }
    graph_ = graph.serial();
    library_ = clips.serial();
    library_size_ = clips.size();
    ++lookups_;
}

void AnimationPlayer::step(AnimationPlayerState& state, const AnimationGraph& graph,
                           const SkeletonDefinition& skeleton, const AnimationClipLibrary& clips,
                           std::span<const AnimationPlayerHost> hosts, float elapsed,
                           const RootMotionConstraint& constraint,
                           const AnimationSurvivors& survivors) {
    if (!std::isfinite(elapsed)) animation_player_fail(kNonfinite);
    if (elapsed < 0.0f || hosts.size() > kAnimationPlayerMaxHosts ||
        state.groups.size() > kAnimationPlayerMaxGroups) {
        animation_player_fail("Animation player frame extent or time");
    }
    // Runs before the leaves are gathered, because evaluating the graph reads the state.
    // settle_selectors closes the same frame at the end.
    graph.update_selectors(state, elapsed, state.scratch.graph);
    // Zeroed early so that neither graph evaluation nor the survivors callback sees last frame's
    // anchor weights; the new ones are stored after the root clips are summed.
    for (AnimationRootAnchor& anchor : state.anchors) anchor.weight = 0.0f;

    gather_groups(state, graph, hosts);
    // Pruning comes before any clock moves, so a dropped group neither advances nor adds to the
    // pose.
    keep_survivors(state, survivors);

    if (!std::isfinite(state.playback_rate)) animation_player_fail(kNonfinite);
    if (state.playback_rate < 0.0f)
        animation_player_fail("Animation player negative playback rate");
    // All clocks share this scaled time: a rate of 0.5 and 0.04 s elapsed advance them by 0.02 s.
    // Selectors were given the unscaled time.
    const float step = player_math::mul(state.playback_rate, elapsed);

    AnimationClipBinding& binding = state.scratch.clips;
    binding.bind(graph, clips);
    PoseBlender blend;
    blend.begin(state.bone_poses);
    std::vector<RootClipContribution>& roots = state.scratch.roots;
    roots.clear();
    for (AnimationPlayerGroup& group : state.groups) {
        // Called for inactive groups as well, ahead of the skip below, so kept shared groups go
        // through their clock update. A frozen group receives zero time but is still sampled at
        // its phase.
        group.clock.advance(group.active, group.weight, group.weighted_duration,
                            group.frozen ? 0.0f : step);
        if (!group.active) continue;
        for (const AnimationPlayerContribution& contribution : group.contributions) {
            // A lone rotation is used exactly as it arrived; only a merged one is a weighted sum
            // that needs normalizing.
            const Float4 rotation = contribution.single
                                        ? contribution.rotation
                                        : player_math::normalize_precise(contribution.rotation);
            if (!std::isfinite(contribution.weight)) animation_player_fail(kNonfinite);
            // Tested before the clip is looked up, so a leaf that has faded out may lack a clip
            // without failing the frame.
            if (contribution.weight == 0.0f) continue;
            const GraphLeaf& leaf = graph.nodes().at(contribution.node).leaf;
            const AnimationClip* clip = binding.clip(contribution.node);
            if (clip == nullptr)
                animation_player_fail("Animation player unresolved clip: " + leaf.key);
            const ClipPlaybackControls controls = leaf_playback_controls(leaf);
            // The frames chosen for the bones are passed on to the root sampler, which keeps the
            // body and its root motion on the same part of the clip.
            const ClipFrameSelection frames =
                blend.add_clip(contribution.weight, *clip, skeleton, group.clock.phase, controls);
            RootClipContribution root;
            root.weight = contribution.weight;
            root.sample = sample_root_clip_selected(*clip, skeleton, frames, group.clock.step,
                                                    controls, rotation);
            root.bucket = leaf.leaf_byte;
            root.sign_reference = leaf.leaf_flag;
            roots.push_back(std::move(root));
        }
    }

    // The bone poses are written once, after every group has contributed; update_world_matrices
    // later reads them.
    blend.finish(state.bone_poses);

    std::vector<RootAnchorReference>& references = state.scratch.references;
    // Listed in the order of state.anchors, because the accumulated sums are matched to anchors by
    // index from here on. The pose rotations are taken before evaluate_root_animation receives the
    // root states.
    references.clear();
    for (const AnimationRootAnchor& anchor : state.anchors) {
        references.push_back(
            {anchor.key, anchor.root_state.pose_rotation, anchor.root_state.pose_rotation_set});
    }
    RootAccumulation& accumulation = state.scratch.accumulation;
    accumulate_root_clips_into(references, roots, accumulation);
    for (std::size_t i = 0; i < state.anchors.size(); ++i) {
        state.anchors[i].weight = accumulation.anchors.at(i).sums.weight;
    }

    // Root translation from clips is carried by the anchors' sums, so the root matrix must not
    // hold an offset as well. The rotation part is reset likewise when a clip rotates the root.
    if (accumulation.any_translation) {
        state.root_local[12] = 0.0f;
        state.root_local[13] = 0.0f;
        state.root_local[14] = 0.0f;
        state.root_local[15] = 1.0f;
    }
    if (accumulation.any_rotation) {
        for (int i = 0; i < 12; ++i) state.root_local[i] = kIdentityMatrix16[i];
    }

    // An all-zero facing means none has been established. It is then seeded from the root's
    // inverse bind matrix, unless this frame's clips supply a rotation; otherwise the previous
    // facing is carried on.
    if (accumulation.any_rotation || !all_zero(state.facing)) {
        state.facing = accumulate_rotation(accumulation.rotation_total, state.facing, Matrix16{});
    } else {
        state.facing =
            accumulate_rotation(Float4{}, Float4{}, skeleton_bind_pose(skeleton)[0].inverse_bind);
    }

    // Saved before the fields are cleared, as the sums below align their signs to last frame's
    // result and so do not depend on which anchor comes first.
    const Float4 last_root_rotation = state.root_rotation;
    const Float4 last_anchor_rotation = state.weighted_anchor_rotation;
    state.root_rotation = {};
    state.root_translation = {};
    state.weighted_anchor_rotation = {};
    state.weighted_anchor_translation = {};
    for (std::size_t i = 0; i < state.anchors.size(); ++i) {
        AnimationRootAnchor& anchor = state.anchors[i];
        const RootTransform* reference = anchor.reference_or_null();
        // An anchor's own constraint replaces the one passed to step; the two are not combined.
        const RootMotionConstraint& bound = anchor.has_constraint ? anchor.constraint : constraint;
        const RootAnimationResult result = evaluate_root_animation(
            anchor.root_state, accumulation.anchors[i].sums, bound, reference);
        // An anchor whose result was not applied adds nothing to the root motion, yet its
        // placement can still count in the weighted sums below.
        if (result.applied) {
            player_math::aligned_accumulate(state.root_rotation, result.rotation,
                                            last_root_rotation);
            state.root_translation = player_math::sum(state.root_translation, result.position);
        }
        const float weight = player_math::flush(accumulation.anchors[i].sums.weight);
        if (weight > 0.0f) {
            // Uses the root state as evaluate_root_animation leaves it, so it must follow that
            // call. Anchors at x = 2 and x = 6 with weights 0.25 and 0.75 give a weighted x of 5.
            const RootTransform placement = make_root_pose(
                RootTransform{anchor.root_state.rotation, anchor.root_state.position}, reference);
            player_math::aligned_accumulate(state.weighted_anchor_rotation,
                                            player_math::scale(placement.rotation, weight),
                                            last_anchor_rotation);
            state.weighted_anchor_translation = player_math::sum(
                state.weighted_anchor_translation, player_math::scale(placement.position, weight));
        }
    }
    // The sums are not unit length. If no anchor contributed they are all zero, and
    // normalize_single supplies the identity.
    state.root_rotation = settled_rotation(player_math::normalize_single(state.root_rotation));
    state.weighted_anchor_rotation =
        settled_rotation(player_math::normalize_single(state.weighted_anchor_rotation));
    // Summing positions also sums their fourth components, so w is set back to 1 once the loop is
    // done.
    state.root_translation[3] = 1.0f;
    state.weighted_anchor_translation[3] = 1.0f;

    // Needs the finished bone poses and the root matrix as reset above, so it cannot move ahead of
    // either.
    update_world_matrices(state, skeleton);
    graph.settle_selectors(state);
}

}  // namespace tovik
