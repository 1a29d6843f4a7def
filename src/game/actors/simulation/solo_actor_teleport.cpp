// Teleport: scripts, respawns, co-op catch-up, input scripts and the network
// move an actor at once. Everything that carries a position or orientation of
// the actor moves together; the work is done on copies and committed at the
// end so a failing step leaves nothing half-moved.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "checked_arithmetic.h"
#include "hang_actions.h"
#include "ladder_exits.h"
#include "pose_matrix.h"
#include "rigid_placements.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "zh_math.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_teleport_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Translation flushes subnormal values to zero; rotation refuses them.
constexpr CheckedArithmetic kMove{"Actor teleport: unsupported nonfinite translation", true};
constexpr CheckedArithmetic kTurn{"Actor teleport: unsupported nonfinite/subnormal arithmetic"};

// Index 0, the floor anchor, is required whenever there is a model and is the only one that turns.
// The other two are optional and only translate.
constexpr std::array<std::string_view, 3> kAnchorCodes{
    std::string_view("flor", 4), std::string_view("edge", 4), std::string_view("ladd", 4)};

constexpr std::uint32_t kLandingBit = 0x400;
// Two bits, 0x80 and 0x100; either one is enough to make the teleport drop the actor from its
// hang.
constexpr std::uint32_t kHangBits = 0x180;
// Two bits tested together against kOnLadder: a mask with 0x10000 alone cancels the ladder, one
// with the full 0x18000 does not.
constexpr std::uint32_t kLadderBits = 0x18000;
constexpr std::uint32_t kOnLadder = 0x10000;

// Modes 0 and 2 move the floor root to the target, mode 3 moves by the target's row 3 as an
// offset. Modes 1 and 2 set the rotation, mode 4 turns relative to the present one; 2 is the only
// mode in both lists.
bool translating(std::uint8_t mode) { return mode == 0 || mode == 2 || mode == 3; }
bool rotating(std::uint8_t mode) { return mode == 1 || mode == 2 || mode == 4; }

// x, y and z moved; w kept.
Float4 moved3(const Float4& p, const Float4& offset) {
    return {kMove.add(p[0], offset[0]), kMove.add(p[1], offset[1]), kMove.add(p[2], offset[2]),
            p[3]};
}

// Both positions take the same offset, so the distance between them is unchanged.
void move_placement(RootAnimationState& state, const Float4& offset) {
    state.position = kMove.add(state.position, offset);
    state.world_position = kMove.add(state.world_position, offset);
}

// The rotation becomes `rotation`; the second placement turns by the same
// change (new x old^-1).
void reorient(RootAnimationState& state, const Float4& rotation) {
    // The change has to be taken while state.rotation still holds the old value. The conjugate
    // stands for the inverse, which holds for unit quaternions. About one axis, going from 30 to
    // 90 degrees gives a change of 60, so a second placement at 45 ends at 105.
    const Float4 change = kTurn.product(rotation, kTurn.conjugate(state.rotation));
    state.world_rotation = kTurn.product(change, state.world_rotation);
    state.rotation = rotation;
}

// Copies only the 3x3 part. The target's position and fourth column are left out, so the placement
// made from these rows has no translation.
Matrix16 rotation_rows(const ActorTeleportTarget& target) {
    Matrix16 m{};
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            m[4 * row + column] = kTurn(target[row][column]);
    m[15] = 1.0f;
    return m;
}

// A working copy of one model anchor, with the copy to restore on failure.
struct AnchorCopy {
    bool present = false;
    RootAnimationState saved;
    RootAnimationState working;
};

}  // namespace

TeleportPlacement teleport_placement(const Matrix16& m) {
    TeleportPlacement out;
    out.placement = placement_from_matrix(m);
    // Yaw is read from whichever of the first two rows has the smaller z, so a row pointing
    // straight up, whose x and y vanish, is never used. For a plain quarter turn m[2] and m[6] are
    // both 0, the second row is taken, and with m[4] = -1 and m[5] = 0 the result is atan2(1, 0),
    // about 1.571.
    out.yaw = m[6] > m[2] ? zh_math::atan2f(m[1], m[0]) : zh_math::atan2f(-m[4], m[5]);
    return out;
}

// Returns 0 with no offset when the move is refused, 1 when it ran; bad input or a missing
// precondition throws. The work is staged: checks, working copies, one guarded commit, then the
// plain fields and the action states that the move ends.
SoloActorTeleportResult SoloActorSimulation::Impl::teleport(std::uint32_t mode_argument,
                                                            const ActorTeleportTarget& target) {
    // 1. Mode.
    const auto mode = static_cast<std::uint8_t>(mode_argument & 0xffu);
    // Only the low byte counts, so an argument of 0x102 is mode 2 and passes, while 5 throws.
    if (mode > 4)
        solo_actor_teleport_fail("Actor teleport: mode " + std::to_string(mode) +
                                 " does not exist");
    // Not const for the sake of its neighbour: rotate can still be switched off below by a zero
    // weight, and later steps go by these two flags and not by the mode.
    bool translate = translating(mode);
    bool rotate = rotating(mode);

    // 2. Refused while a root hangs under another actor's root.
    for (const std::uint64_t index : root_indexes)
        if (roots.is_bound(index)) return {0, std::nullopt};

    // 3. The landing that follows needs the model's retained motion and
    // default duration; check them before anything changes.
    const std::uint32_t action_mask = receiver_state.action_mask;
    // Taken here together with the mask because the closing steps use these entry values, even
    // after land() has run.
    const std::int32_t life_state = health.life_state(receiver_state.top_action);
    if ((action_mask & kLandingBit) != 0 && life_state != 2 && life_state != 3) {
        if (animation == nullptr)
            solo_actor_teleport_fail(
                "Solo actor: the teleport's landing 001a0b30(actor, 0) needs an animation model");
        if (!animation->default_root().has_node)
            solo_actor_teleport_fail(
                "Solo actor: the teleport's landing: retained motion (+326c) does not resolve");
        if (!animation->default_duration())
            solo_actor_teleport_fail(
                "Solo actor: the teleport's landing needs the model's default duration "
                "(0018a410)");
    }

    // 4. Working copies.
    std::array<RootAnimationState, 3> entries{};
    // The placements of all three roots are copied by value; the table itself is not written until
    // step 7.
    for (std::size_t i = 0; i < 3; ++i) entries[i] = roots.entry(root_indexes[i]).placement;
    std::array<AnchorCopy, 3> anchors{};
    if (animation != nullptr) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (i != 0 && !animation->has_anchor(kAnchorCodes[i])) continue;
            // A missing floor anchor is fatal, while a missing edge or ladder anchor just leaves
            // present false and is skipped from then on. Without a model all three stay absent and
            // only the roots move.
            if (i == 0 && !animation->has_anchor(kAnchorCodes[0]))
                solo_actor_teleport_fail(
                    "Solo actor: the teleport needs the model's \"flor\" anchor");
            anchors[i].present = true;
            anchors[i].saved = animation->anchor_state(kAnchorCodes[i]);
            anchors[i].working = anchors[i].saved;
        }
    }
    Float4 new_position = position;
    Float4 new_carried_position = carried_position;
    Float4 new_carried_rotation = carried_rotation;
    Float4 new_published = published_position;
    ActorPhysicalPrediction prediction = movement_state.prediction;
    ActorResponseView response = movement_state.response;
    ActorHeadingStack new_heading = heading;

    // 5. Translation.
    Float4 offset{};
    if (translate) {
        const Float4 row3 = kMove.check(
            Float4{target[3][0], target[3][1], target[3][2], target[3][3]});
        // With the floor root at (10, 0, 2) and row 3 at (4, 0, 2), modes 0 and 2 give an offset
        // of (-6, 0, 0) and end at (4, 0, 2); mode 3 uses the row as it is and ends at (14, 0, 4).
        if (mode == 3) {
            offset = row3;
        } else {
            const Float4 floor = kMove.check(roots.world_transform(root_indexes[0]).position);
            offset = kMove.sub(row3, floor);
        }
        // From here on everything takes the same offset, so the roots, anchors and predicted
        // positions keep their distances from one another.
        for (auto& entry : entries) move_placement(entry, offset);
        for (auto& anchor : anchors)
            if (anchor.present) move_placement(anchor.working, offset);
        new_position = moved3(new_position, offset);
        if (carried != 0) new_carried_position = moved3(new_carried_position, offset);
        // The published position stays behind in one case only: inside a frame that has no
        // published position yet.
        if (has_published_position != 0 || inside_frame == 0)
            new_published = moved3(new_published, offset);
        prediction.position = kMove.add(prediction.position, offset);
        prediction.previous_position = kMove.add(prediction.previous_position, offset);
        response.position_copy = kMove.add(response.position_copy, offset);
        response.previous_position_copy = kMove.add(response.previous_position_copy, offset);
        response.contact_a.point = kMove.add(response.contact_a.point, offset);
    }

    // 6. Rotation.
    if (rotate) {
        // The model's floor anchor value replaces the stored root weight when there is one. A
        // weight of zero cancels the turn, heading included, but not the translation of mode 2,
        // and the call still reports success.
        float weight = root_weights[0];
        if (animation != nullptr)
            if (const auto value = animation->anchor_value(kAnchorCodes[0]))
                weight = static_cast<float>(*value);
        if (weight == 0.0f) rotate = false;
    }
    if (rotate) {
        Matrix16 rows = rotation_rows(target);
        Float4 rotation = teleport_placement(rows).placement.rotation;
        // The given rotation is applied on top of the floor root's current one. The product goes
        // back through a matrix so that the rotation and the yaw below both describe the combined
        // turn: 45 degrees on top of 30 gives 75.
        if (mode == 4) {
            const Float4 current = kTurn.check(entries[0].rotation);
            const Float4 turned = kTurn.product(current, rotation);
            rows = pose_matrix({turned[0], turned[1], turned[2], turned[3], 0.0f, 0.0f, 0.0f,
                                1.0f});
            rotation = teleport_placement(rows).placement.rotation;
        }
        rotation = kTurn.check(rotation);
        const float yaw = kTurn(teleport_placement(rows).yaw);
        // Still ahead of the commit, so an empty history throws with only working copies changed.
        if (new_heading.headings.empty())
            solo_actor_teleport_fail("Solo actor: teleport heading needs a history entry");
        // Two commands run in order on the copied heading: kind 0 carries the new yaw at the
        // current stamp, then kind 1 follows with index and angle left at zero.
        ActorHeadingCommand set{};
        set.kind = 0;
        set.index = new_heading.stamp;
        set.angle = yaw;
        set.blend = -1.0f;
        ActorHeadingStack::apply_command(new_heading, set);
        ActorHeadingCommand retarget{};
        retarget.kind = 1;
        retarget.blend = -1.0f;
        ActorHeadingStack::apply_command(new_heading, retarget);
        // Only the floor root and the floor anchor turn. This must come before the carried
        // rotation is set, which copies the result from entries[0].
        reorient(entries[0], rotation);
        if (anchors[0].present) reorient(anchors[0].working, rotation);
        if (carried != 0) new_carried_rotation = entries[0].rotation;
    }

    // 7. Commit the anchors and the root table as one unit.
    const ActorRootAttachments saved_roots = roots;
    try {
        // present is set only when a model exists, so no null test is needed here or in the
        // handler.
        for (std::size_t i = 0; i < 3; ++i)
            if (anchors[i].present) animation->set_anchor_state(kAnchorCodes[i], anchors[i].working);
        for (std::size_t i = 0; i < 3; ++i) roots.assign(root_indexes[i], entries[i]);
    } catch (...) {
        // Every present anchor is put back, including those not yet written, then the table as a
        // whole. The exception goes on to the caller, and none of the positions or the heading
        // have been assigned yet.
        for (std::size_t i = 0; i < 3; ++i)
            if (anchors[i].present) animation->set_anchor_state(kAnchorCodes[i], anchors[i].saved);
        roots = saved_roots;
        throw;
    }

    // 8. The positions and the heading.
    position = new_position;
    carried_position = new_carried_position;
    carried_rotation = new_carried_rotation;
    published_position = new_published;
    movement_state.prediction = prediction;
    movement_state.response = response;
    heading = std::move(new_heading);

    // The skeleton keeps its last pose until the model steps again; its
    // centre goes with the move meanwhile, so that an actor stepping before
    // this one does not meet it where it stood.
    if (translate && animation != nullptr)
        teleported_node0 = moved3(teleported_node0 ? *teleported_node0 : animation->node_position(0), offset);

    // 9 and 10.
    if (translate || rotate) refresh_bounds();
    SoloActorTeleportResult result{1, std::nullopt};
    // Only an actor without an AI controller reports an offset, in the result and in the frame
    // record. A pure turn reports a zero offset; an AI actor's result keeps it empty.
    if (controller.ai == nullptr) {
        result.offset = translate ? offset : Float4{};
        if (current_frame != nullptr) current_frame->teleports.push_back({*result.offset});
    }

    // 11. The next physical frame starts again from the moved roots.
    movement_state.reset_requested = 1;

    // 12 to 14: the states a teleport ends.
    if ((action_mask & kLandingBit) != 0) land();
    // This and the ladder test use the mask from entry, so what land() does to the receiver state
    // cannot hide a hang or a ladder that was active when the teleport began.
    if ((action_mask & kHangBits) != 0) {
        if (current_frame != nullptr) current_frame->note_codes.push_back(19);
        const ActorStatusView status{static_cast<std::uint8_t>(life_state),
                                     receiver_state.controlled, 0, handle};
        drop_from_hang(receiver_state, status, [this] { run_drop_hang(); });
    }
    if ((action_mask & kLadderBits) == kOnLadder) {
        if (current_frame != nullptr) current_frame->note_codes.push_back(36);
        cancel_ladder();
    }

    // 15. Settle: no motion carried over, the fall timer reset.
    movement_state.prediction.previous_position = movement_state.prediction.position;
    movement_state.prediction.velocity = {};
    movement_state.prediction.acceleration = {};
    movement_state.prediction.force = {};
    jump.air_time = 0.0f;
    // The lowest finite float, so no real height lies below it.
    jump.fall_start_height = -3.4028235e38f;
    jump.fall_distance = 0.0f;
    return result;
}

// Without a model both callbacks stay empty and the cancel still runs on the receiver state.
void SoloActorSimulation::Impl::cancel_ladder() {
    ActorLadderCancelHost host;
    if (animation != nullptr) {
        host.retained_motion = [this] { return animation->default_root(); };
        host.play_motion = [this](const MotionRequest& request, MotionInstallMode mode) {
            animation->play(request, mode);
        };
    }
    cancel_actor_ladder(receiver_state, motion_priority(), host);
}

SoloActorTeleportResult SoloActorSimulation::teleport(std::uint32_t mode,
                                                      const ActorTeleportTarget& target) {
    return impl_->teleport(mode, target);
}

}  // namespace tovik
