/*
 * Moves scalar channels along timed paths, and carries root placements between a draft, a model
 * candidate and the table that owns them. A command writes a channel's target and timing; advance
 * derives the path, the shown value and the velocity from them, and that velocity shapes the start
 * of the next path. A draft copies a table, publication pulls the candidate's entries into the
 * draft, moves the root and writes the result back, and commit stores the draft if the table's
 * revision still matches. New state is built in locals or copies and stored last, so a failed
 * check leaves the caller's data alone.
 */
#include "animation_channel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console_float.h"

namespace tovik {

namespace {

constexpr std::string_view kAnimationChannelFinite = "Animation channel requires finite values";

[[noreturn]] void animation_channel_fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

// Returns its argument so that a check can wrap each step of an expression. Overflow is then
// caught where it happens, before a later clamp or max could hide it.
float animation_channel_finite(float v) {
    if (!std::isfinite(v)) animation_channel_fail(kAnimationChannelFinite);
    return v;
}

// Every channel advances every frame, so its twelve values are tested as
// bits in one pass (an exponent of all ones is an infinity or a NaN), which
// the compiler runs in vector lanes; the answer is the per-value test's.
void animation_channel_check_all(const AnimationChannel& c) {
    const float values[12] = {c.previous_value, c.value,         c.velocity,
                              c.target,         c.damping,       c.start_value,
                              c.start_tangent,  c.end_value,     c.end_tangent,
                              c.duration,       c.inverse_duration, c.remaining};
    std::uint32_t bits[12];
    std::memcpy(bits, values, sizeof bits);
    // The flags are gathered without an early exit, which keeps the loop free of branches. The
    // mask selects the exponent bits, so the sign and the fraction play no part, and subnormal
    // values pass.
    std::uint32_t nonfinite = 0;
    for (std::uint32_t b : bits) nonfinite |= (b & 0x7F800000u) == 0x7F800000u ? 1u : 0u;
    if (nonfinite != 0) animation_channel_fail(kAnimationChannelFinite);
}

}  // namespace

float wrap_channel_difference(float x) {
    const float r = std::fmod(animation_channel_finite(x), 1.0f);
    if (r < -0.5f) return r + 1.0f;
    if (r > 0.5f) return r - 1.0f;
    return r;
}

// Places the channel without motion. The duration, the remaining time and the stored path are left
// as they are, so a transition that is under way is not ended by this call.
void AnimationChannel::set(float x) {
    animation_channel_finite(x);
    previous_value = x;
    value = x;
    target = x;
    velocity = 0.0f;
}

// Takes one limited step and rests there, so the caller repeats the call until x is reached. With
// wrapping the shorter way round is taken: from 0.9 toward 0.1 the difference -0.8 becomes 0.2, a
// maximum step of 0.15 gives 1.05, and the stored value is 0.05. The single corrections by 1
// assume that value and x both lie in 0..1.
void AnimationChannel::move_toward(float x, float maximum_step, bool wrapping) {
    animation_channel_finite(x);
    animation_channel_finite(maximum_step);
    // std::clamp below needs its lower bound not to exceed its upper one, which a negative step
    // would violate.
    if (maximum_step < 0.0f) animation_channel_fail("Animation channel maximum step is negative");
    float d = animation_channel_finite(x - value);
    if (wrapping) {
        if (d < -0.5f) {
            d += 1.0f;
        } else if (d > 0.5f) {
            d -= 1.0f;
        }
    }
    d = std::clamp(d, -maximum_step, maximum_step);
    float n = animation_channel_finite(value + d);
    if (wrapping) {
        if (n < 0.0f) {
            n += 1.0f;
        } else if (n > 1.0f) {
            n -= 1.0f;
        }
    }
    n = flush_denormal(animation_channel_finite(n));
    // The target becomes the point reached, not x, so a later advance does not carry on toward x
    // by itself. previous_value is overwritten too, so the step leaves no difference between the
    // two values.
    previous_value = n;
    value = n;
    target = n;
    velocity = 0.0f;
}

void AnimationChannel::set_target(float target_value, float seconds, float damping_rate,
                                  bool wrapping) {
    animation_channel_finite(target_value);
    animation_channel_finite(seconds);
    animation_channel_finite(damping_rate);
    AnimationChannel next = *this;
    // A negative time skips the timing but still stores the new target, damping and wrap. A
    // running path then bends toward the new target, because advance copies the target into
    // end_value on each step with time remaining.
    if (seconds >= 0.0f) {
        // Tangents are velocity times duration, so a new duration scales them by new over old to
        // keep the same velocity. Going from 2 s to 1 s gives 0.5 * 1 = 0.5 and halves them.
        const float scale = animation_channel_finite(inverse_duration * seconds);
        next.start_tangent = animation_channel_finite(start_tangent * scale);
        next.end_tangent = animation_channel_finite(end_tangent * scale);
        next.duration = seconds;
        // A zero time has no inverse, so 0 is stored. advance then finds no time remaining and
        // lands on the target in its next step.
        next.inverse_duration = seconds == 0.0f ? 0.0f : animation_channel_finite(1.0f / seconds);
        // Equal remaining and duration is the sign by which advance recognises a transition that
        // has not started, so the two must be written together.
        next.remaining = seconds;
    }
    next.target = target_value;
    next.damping = damping_rate;
    next.wrap = wrapping;
    animation_channel_check_all(next);
    *this = next;
}

bool AnimationChannel::advance(float dt) {
    if (!std::isfinite(dt) || !(dt > 0.0f))
        animation_channel_fail("Animation channel elapsed time must be positive");
    // Besides turning a distance into a velocity, this refuses a step so short that its inverse
    // overflows.
    const float per_second = animation_channel_finite(1.0f / dt);
    // Most channels of a standing figure are at rest: the transition done,
    // the value on its target. Such a channel steps to itself when the
    // difference it moves is +0 (a wrapping one's too: the remainder of +0
    // is +0) and its velocity comes out as it stands; the copy, the wrap and
    // the transition's arithmetic are left out, every check kept.
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    // Bits are compared because == takes +0 and -0 for equal, and skipping the step would then
    // keep a sign that the full step changes. previous_value must match as well, since the full
    // step would overwrite it with value.
    if (bits(remaining) == 0 && bits(previous_value) == bits(value) &&
        bits(flush_denormal(target)) == bits(value)) {
        // A subnormal target flushes to zero and passes the test above, yet its difference from
        // value is not zero. Such a channel goes on to the full step.
        const float moved = animation_channel_finite(target - value);
        if (bits(moved) == 0) {
            const float keep = std::max(
                animation_channel_finite(1.0f - animation_channel_finite(dt * damping)), 0.0f);
            const float still =
                animation_channel_finite(animation_channel_finite(moved * per_second) * keep);
            // With moved at +0 the computed velocity is +0, so a channel that still holds a
            // velocity takes one more full step to clear it.
            if (bits(still) == bits(velocity)) {
                animation_channel_check_all(*this);
                return false;
            }
        }
    }
    AnimationChannel next = *this;
    // The start of the path is captured on the first advance, not in set_target, so it uses the
    // value and velocity the channel has when time begins to run.
    const bool fresh = remaining == duration && duration > 0.0f;
    if (fresh) {
        // The target is moved to within half a turn of the value so that the path takes the
        // shorter way: value 0.9 and target 0.1 give a target of 1.1, and the path rises through
        // 1.
        if (wrap)
            next.target = animation_channel_finite(wrap_channel_difference(target - value) + value);
        next.inverse_duration = animation_channel_finite(1.0f / duration);
        next.start_tangent = animation_channel_finite(duration * velocity);
        next.start_value = value;
    } else if (remaining != 0.0f && wrap) {
        // Later steps measure from the path's current end instead of the value, so a target
        // changed midway stays on the same turn: with an end of 1.1, a new target of 0.2 becomes
        // 1.2.
        next.target =
            animation_channel_finite(wrap_channel_difference(target - end_value) + end_value);
    }
    if (fresh || remaining != 0.0f) {
        // The product is zero for a finite duration, so the path levels out at its end.
        // Multiplying still lets the check refuse an infinite duration.
        next.end_tangent = animation_channel_finite(duration * 0.0f);
        next.end_value = next.target;
    }
    // A step longer than the time left ends at zero, and the surplus is dropped. Arrival is
    // reported only on the step that uses up the time, not while the channel rests afterwards.
    const float left = std::max(animation_channel_finite(remaining - dt), 0.0f);
    const bool arrived = remaining > 0.0f && left == 0.0f;

    float shown = 0.0f;
    float moved = 0.0f;
    // With no time left the target is shown directly, so rounding in the cubic cannot leave the
    // channel beside it. For a wrapping channel a whole turn is taken out of the distance: from
    // 0.05 to 1.1 counts as 0.05.
    if (left == 0.0f) {
        shown = next.target;
        moved = animation_channel_finite(next.target - value);
        if (wrap) moved = wrap_channel_difference(moved);
    } else {
        // The fraction of the path covered: with a duration of 2 and 0.5 left it is 1.5 * 0.5 =
        // 0.75.
        const float t =
            next.duration == 0.0f
                ? 1.0f
                : animation_channel_finite(animation_channel_finite(next.duration - left) *
                                           next.inverse_duration);
        const auto [h00, h01, h10, h11] = hermite_bases(t, animation_channel_finite);
        // The two end values are summed first, then the start tangent, then the end tangent. Float
        // addition is not associative, so regrouping the terms can change the last bits of the
        // path.
        const float u = animation_channel_finite(
            animation_channel_finite(h11 * next.end_tangent) +
            animation_channel_finite(
                animation_channel_finite(h10 * next.start_tangent) +
                animation_channel_finite(animation_channel_finite(h01 * next.end_value) +
                                         animation_channel_finite(h00 * next.start_value))));
        // The path may run past 1 or below 0, so it is folded back before it is shown. From a
        // value of 0.98 to 1.03 on the path, 0.03 is shown, and the difference -0.95 is wrapped to
        // a movement of 0.05.
        if (wrap) {
            shown = std::fmod(u, 1.0f);
            if (shown < 0.0f) shown += 1.0f;
            moved = wrap_channel_difference(shown - value);
        } else {
            shown = std::clamp(u, 0.0f, 1.0f);
            moved = animation_channel_finite(shown - value);
        }
    }
    // Damping is applied as one linear factor: 2 per second over 0.1 s keeps 0.8 of the velocity.
    // The lower bound of 0 stops a long step or strong damping from reversing it.
    const float keep =
        std::max(animation_channel_finite(1.0f - animation_channel_finite(dt * damping)), 0.0f);
    // Velocity comes from the distance really shown, after clamping and wrapping, and not from the
    // slope of the cubic.
    next.velocity = animation_channel_finite(animation_channel_finite(moved * per_second) * keep);
    next.previous_value = value;
    // The console's FPU flushes a subnormal result to zero; a path that ends
    // near zero would otherwise show values the animation graph refuses.
    next.value = flush_denormal(shown);
    next.remaining = left;
    animation_channel_check_all(next);
    *this = next;
    return arrived;
}

// The draft keeps a pointer to the table, so the table must stay at its address until the commit.
// The revision is recorded so that commit can tell whether the table has changed since this copy.
ActorAttachmentDraft ActorAttachmentDraft::of(RevisedRootAttachments& table) {
    ActorAttachmentDraft draft;
    draft.owner = &table;
    draft.base_revision = table.revision;
    draft.attachments = table.attachments;
    return draft;
}

std::uint64_t find_attachment_key(const std::map<RootKey, std::uint64_t>& keys,
                                  const RootKey& key) {
    const auto found = keys.find(key);
    if (found == keys.end()) animation_channel_fail("Actor attachment root key unresolved");
    return found->second;
}

// The scan goes on after a match so that a second node with the same key is refused instead of
// silently ignored. nodes.size() stands for not found, which makes an empty list fail as absent.
std::size_t find_candidate_node(std::span<const LiveCandidateNode> nodes, const RootKey& key) {
    std::size_t found = nodes.size();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].key != key) continue;
        if (found != nodes.size()) animation_channel_fail("Duplicate candidate root key");
        found = i;
    }
    if (found == nodes.size())
        animation_channel_fail("Actor attachment root absent from candidate model");
    return found;
}

namespace {

// No tolerance is applied: parent placements in the nodes are written from the same snapshots, so
// they are expected to match exactly.
bool same_placement(const RootParentTransform& a, const RootParentTransform& b) {
    return a.rotation == b.rotation && a.position == b.position;
}

// The root's parents from the topmost down, then its descendants breadth
// first, each entry once over all roots of one resolution.
std::vector<std::uint64_t> closure_order(const ActorRootAttachments& attachments,
                                         std::uint64_t root, std::vector<bool>& visited) {
    std::vector<std::uint64_t> chain{root};
    for (std::uint64_t cur = root; attachments.entry(cur).linked;) {
        cur = attachments.entry(cur).parent;
        attachments.entry(cur);
        // A chain without repeats has at most one element per entry. Once it is longer than the
        // table, some entry has come up twice.
        if (chain.size() > attachments.size())
            animation_channel_fail("Root attachment parents form a loop");
        chain.push_back(cur);
    }
    std::vector<std::uint64_t> order;
    auto visit = [&](std::uint64_t e) {
        if (visited[e]) return false;
        visited[e] = true;
        order.push_back(e);
        return true;
    };
    // Parents come first because resolve_attachment_closure compares an entry with its parent's
    // world placement, which must already have been taken from the candidate.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) visit(*it);
    std::vector<std::uint64_t> walk = attachments.entry(root).children;
    // The list grows while it is read, so it is walked by index and the child is copied out; an
    // iterator would not survive the insert. Skipping visited entries also ends the walk when
    // children form a loop.
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const std::uint64_t child = walk[i];
        const RootAttachmentNode& node = attachments.entry(child);
        if (!visit(child)) continue;
        walk.insert(walk.end(), node.children.begin(), node.children.end());
    }
    return order;
}

// Searches the map backwards, from entry to key. If several keys name one entry, the first in key
// order is taken; null means the entry has no key.
const RootKey* first_key_of(const std::map<RootKey, std::uint64_t>& keys, std::uint64_t entry) {
    for (const auto& [key, index] : keys) {
        if (index == entry) return &key;
    }
    return nullptr;
}

}  // namespace

std::vector<ResolvedAttachment> resolve_attachment_closure(
    ActorRootAttachments& attachments, const std::map<RootKey, std::uint64_t>& keys,
    std::span<const LiveCandidateNode> nodes, std::span<const std::uint64_t> roots,
    bool keep_flags) {
    ActorRootAttachments work = attachments;
    std::vector<bool> visited(work.size(), false);
    std::vector<ResolvedAttachment> resolved;
    for (const std::uint64_t root : roots) {
        for (const std::uint64_t e : closure_order(work, root, visited)) {
            const RootKey* key = first_key_of(keys, e);
            // Candidate nodes are found by key, so an entry without one keeps its present state
            // and is not listed.
            if (key == nullptr) continue;
            const LiveCandidateNode& node = nodes[find_candidate_node(nodes, *key)];
            const RootAttachmentNode& entry = work.entry(e);
            if (entry.linked != node.has_parent) {
                animation_channel_fail("Actor attachment candidate parent relationship differs");
            }
            if (entry.linked &&
                !same_placement(work.snapshot(entry.parent).world, node.parent_placement)) {
                animation_channel_fail("Actor attachment resolved parent placement differs");
            }
            if (keep_flags) {
                work.restore(e, node.entry);
            } else {
                work.assign(e, node.entry);
            }
            resolved.emplace_back(e, *key);
        }
    }
    // keys may be the map inside attachments, as publish_root_position passes it, so it must not
    // be read after this assignment. The result holds copies of the keys for that reason.
    attachments = std::move(work);
    return resolved;
}

void apply_attachments_to_candidate(ActorRootAttachments& attachments,
                                    std::vector<LiveCandidateNode>& nodes,
                                    std::span<const ResolvedAttachment> resolved) {
    ActorRootAttachments work = attachments;
    std::vector<LiveCandidateNode> updated = nodes;
    // Parent placements are filled in a first pass and the entries' own placements in a second,
    // both from the attachment table and not from other nodes.
    for (const auto& [e, key] : resolved) {
        LiveCandidateNode& node = updated[find_candidate_node(updated, key)];
        const RootAttachmentNode& entry = work.entry(e);
        if (entry.linked) {
            node.parent_placement = work.snapshot(entry.parent).world;
            node.has_parent = true;
        } else {
            node.parent_placement = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
            node.has_parent = false;
        }
    }
    for (const auto& [e, key] : resolved) {
        updated[find_candidate_node(updated, key)].entry = work.entry(e).placement;
    }
    attachments = std::move(work);
    nodes = std::move(updated);
}

void ActorAttachmentDraft::publish_root_position(const RootKey& key, const Float4& position,
                                                 LiveModelCandidate* candidate) {
    if (owner == nullptr || consumed) animation_channel_fail("Attachment draft is inactive");
    if (candidate == nullptr)
        animation_channel_fail("Attachment position publication requires live model candidate");
    const std::uint64_t root = find_attachment_key(attachments.keys, key);
    // The order matters: resolving replaces the root with the candidate's entry, so the position
    // has to be set afterwards or it would be overwritten. Writing back then also reaches the
    // descendants, since the resolved list covers the root's closure.
    ActorRootAttachments work = attachments;
    std::vector<LiveCandidateNode> nodes = candidate->nodes;
    const std::vector<ResolvedAttachment> resolved =
        resolve_attachment_closure(work, work.keys, nodes, std::span(&root, 1), true);
    work.set_world_position(root, position);
    apply_attachments_to_candidate(work, nodes, resolved);
    work.keys = attachments.keys;
    attachments = std::move(work);
    candidate->nodes = std::move(nodes);
}

std::vector<AttachmentHandoff> ActorAttachmentDraft::commit(RevisedRootAttachments& target) {
    // A draft commits once, to the table it was taken from. Of two drafts taken at revision 7, the
    // first commit raises the table to 8 and the second is refused.
    if (consumed || owner != &target || target.revision != base_revision) {
        animation_channel_fail("Stale or wrong-owner attachment draft");
    }
    // Wrapping round to 0 would let an old draft match the revision again.
    if (target.revision == std::numeric_limits<std::uint64_t>::max()) {
        animation_channel_fail("Attachment revision exhausted");
    }
    // The table keeps its own key map; only the rest of the attachments comes from the draft. The
    // copies are made before the first store.
    std::map<RootKey, std::uint64_t> keys = target.attachments.keys;
    ActorRootAttachments committed = attachments;
    committed.keys = std::move(keys);
    std::vector<AttachmentHandoff> handed = std::move(handoff);
    handoff.clear();
    target.attachments = std::move(committed);
    ++target.revision;
    consumed = true;
    return handed;
}

void update_actor_root_curve(AnimationRotationCurveState& rotation_curve,
                             ActorCurveUpdateState& update, float elapsed,
                             const ActorRootCurveBindings& bindings) {
    AnimationRotationCurveState rotation = rotation_curve;
    ActorCurveUpdateState position = update;
    AngleCurve::advance(rotation, elapsed);

    // Bindings are checked where they are needed, so root publication may be left unset while the
    // weight stays below 0.98, and the root bindings may be unset while the position is disabled.
    if (!bindings.position_enabled)
        animation_channel_fail("Actor position enable binding is absent");
    if (bindings.position_enabled()) {
        if (!bindings.root_weight) animation_channel_fail("Actor root weight binding is absent");
        const float weight = bindings.root_weight();
        if (!is_normal_or_zero_float(weight))
            animation_channel_fail("Actor root weight must be finite normal or zero");
        const bool full = weight >= 0.98f;
        if (!full) position.curve.retime(0.2f);
        if (!bindings.root_world_position)
            animation_channel_fail("Actor root world-position binding is absent");
        const Float4 root = bindings.root_world_position();
        if (full) {
            position.curve.set_keeping_velocity(root);
            position.curve.advance(elapsed);
            if (!bindings.publish_root)
                animation_channel_fail("Actor root publication binding is absent");
            // The callback runs before the curves are stored, so an exception from it leaves both
            // as they were.
            bindings.publish_root(position.curve.value);
        } else {
            position.curve.set(root);
            position.curve.advance(elapsed);
        }
    }
    // Drops the first word and appends 0, so {1, 2, 3} becomes {2, 3, 0}. This happens with the
    // position disabled as well.
    position.pending = {position.pending[1], position.pending[2], 0};
    rotation_curve = rotation;
    update = position;
}

}  // namespace tovik
