/*
 * Turns object and buddy-climb actions into motions installed through the host's callbacks, and
 * reports what was installed. Each run function checks the action and the host callbacks first,
 * then lets a busy actor answer with a bare acknowledgement. Otherwise the object and climb
 * actions install their own motion as a crossfade, may queue others behind it, place the edge
 * root, and end in a shared step that records the target and performs a push. Cancelling only
 * crossfades back to the retained motion. The functions at the end build requests from script
 * values and run nothing themselves.
 */
#include "object_action_routines.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_slot.h"
#include "ledge_motion.h"
#include "zh_math.h"

namespace tovik {

namespace {

[[noreturn]] void object_action_routines_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr const char* kHost = "ObjectActionHost";
constexpr AnchorKeyBytes kFloorAnchor{'f', 'l', 'o', 'r'};
constexpr AnchorKeyBytes kEdgeAnchor{'e', 'd', 'g', 'e'};

// Any one of bits 23, 27 and 31 is enough, which makes the combined mask 0x88800000.
bool busy(const ActorAnimationReceiverState& receivers) {
    return (receivers.action_mask & ((1u << 23) | (1u << 27) | (1u << 31))) != 0;
}

// The busy actor only acknowledges.
ObjectActionResult acknowledged() {
    // With `done` set a caller can tell this answer from a real run, which sets `ok` alone. The
    // motions stay empty and the anchor zero.
    ObjectActionResult result;
    result.ok = 1;
    result.done = 1;
    return result;
}

// With the current timing this gives 0.5 for both blend times and 2.0 for both rates.
MotionTiming transition() {
    const ObjectActionTiming t = object_action_timing();
    return {t.time, t.time, t.rate, t.rate};
}

// The node's place as a root transform, when the message has a target and
// the node view a node.
std::optional<RootParentTransform> node_transform(const ObjectActionMessage& message,
                                                  const ObjectNodeView& node) {
    // Callers treat an empty result differently: the object action falls back to the floor root,
    // while the buddy climb leaves the edge root as it is.
    if (message.has_target == 0 || node.has_node == 0) return std::nullopt;
    RootParentTransform transform;
    // Every coordinate goes through the finite check, so a NaN or infinity throws here, before the
    // caller has changed the actor or installed anything.
    transform.rotation = matrix_quaternion(heading_rotation(object_action_finite(node.yaw)));
    transform.position = {object_action_finite(node.position[0]),
                          object_action_finite(node.position[1]),
                          object_action_finite(node.position[2]), 1.0f};
    return transform;
}

bool wants_push(const ObjectActionActor& actor, const ObjectActionMessage& message,
                const ObjectNodeView& node) {
    // A push key of 0 means there is no object to push. Once `pushed` is set on the actor, further
    // actions do not push again while it stays set.
    return message.has_target != 0 && node.push_key != 0 && actor.state.can_push != 0 &&
           actor.state.pushed == 0;
}

void finish(ObjectActionActor& actor, const ObjectActionMessage& message,
            const ObjectNodeView& node, const ObjectActionHost& host, bool push,
            ObjectActionResult& result) {
    // The previous target is always replaced, so an action without a target clears it.
    actor.state.target =
        message.has_target != 0 ? std::optional<std::uint64_t>(message.target) : std::nullopt;
    // The controller question is asked only when a push is wanted. If the answer is no, the action
    // still succeeds, just without the push.
    if (push && host_slot(host.no_ai_controller, kHost, "no_ai_controller")()) {
        host_slot(host.push_object, kHost, "push_object")(node.push_key);
        actor.state.pushed = 1;
        result.pushed = 1;
    }
    result.ok = 1;
}

// A request of the registration with the transition time for both blends.
MotionRequest request_of(const ActorMotionRegistration& registration,
                         const std::optional<MotionEventBindings>& bindings, std::uint64_t key) {
    return build_ledge_motion_request(registration, transition(), bindings, key);
}

// Installs the named motion with its group entries; a name the animation
// does not know installs nothing.
void install_named(const ObjectActionHost& host, std::string_view name,
                   const MotionEventBindings& entries, MotionInstallMode mode, std::uint64_t key,
                   ObjectActionResult& result) {
    const ActorMotionRegistration registration =
        host_slot(host.registration_by_name, kHost, "registration_by_name")(name);
    // The name is left out of the result too, so result.motions lists only what was really
    // installed.
    if (!registration.has_node) return;
    host_slot(host.install_motion, kHost, "install_motion")(request_of(registration, entries, key),
                                                            mode);
    result.motions.emplace_back(name);
}

// The retained motion back over the transition; the caller has checked it.
void install_retained(const ObjectActionHost& host, const ActorMotionRegistration& registration,
                      MotionInstallMode mode, std::uint64_t key, ObjectActionResult& result) {
    host_slot(host.install_motion, kHost, "install_motion")(
        request_of(registration, std::nullopt, key), mode);
    // The empty entry keeps one element per installed motion, in install order.
    result.motions.emplace_back();
}

// Converting an out-of-range float to an integer is undefined in C++, so both ends are clamped
// first. The upper bound is 2^31 because 2147483647 has no exact float. Values in range are cut
// toward zero: 2.9 gives 2, and the message default of -1.0 gives -1.
std::int32_t saturated_word(float value) {
    const float v = object_action_finite(value);
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

}  // namespace

// Throws on NaN and infinity, and flushes subnormals to a zero of the same sign: -1e-40 becomes
// -0.0. Normal values pass unchanged.
float object_action_finite(float value) {
    if (!std::isfinite(value))
        object_action_routines_fail("Actor object action: nonfinite arithmetic");
    if (std::fpclassify(value) == FP_SUBNORMAL) return std::signbit(value) ? -0.0f : 0.0f;
    return value;
}

// The rate is the reciprocal of the time: 0.5 gives 2.0.
ObjectActionTiming object_action_timing() {
    ObjectActionTiming timing;
    timing.time = 0.5f;
    // A zero time would give the largest float instead of a reciprocal.
    timing.rate = timing.time == 0.0f ? 3.4028235e38f : object_action_finite(1.0f / timing.time);
    return timing;
}

ObjectActionResult run_object_action(ObjectActionActor& actor, const ObjectActionMessage& message,
                                     const ObjectNodeView& node, const ObjectActionHost& host) {
    if (message.action < 0x25 || message.action > 0x27)
        object_action_routines_fail("Actor object action: action is not 0x25/0x26/0x27");
    // The callbacks are called directly further down, so a missing one has to be caught here,
    // before the actor is touched, even if this action would not reach it.
    if (!host.anchor_by_name || !host.set_edge_root || !host.floor_root ||
        !host.registration_by_name || !host.retained_registration || !host.install_motion ||
        !host.object_notice || !actor.key)
        object_action_routines_fail("Actor object action: complete host required");
    // Comes before the checks on kind and motion id, so a busy actor acknowledges even a message
    // that would throw below. Its target, if it has one, is still notified.
    if (busy(actor.receivers)) {
        if (message.has_target != 0) host.object_notice(message.target);
        return acknowledged();
    }
    if (message.kind != 5 && message.kind != 7)
        object_action_routines_fail("Actor object action: message kind is not 5/7");
    if (message.motion_id < -1)
        object_action_routines_fail("Actor object action: negative motion id");
    // -1 means that the action itself picks the motion. The two id callbacks are needed only for
    // an explicit id.
    const bool by_id = message.motion_id != -1;
    if (by_id && (!host.anchor_by_id || !host.registration_by_id))
        object_action_routines_fail(
            "Actor object action: motion id hosting (0018c6b0 / tag 1) required");

    // Only kind 7 carries a duration and a hold flag. Kind 5 keeps these defaults, whatever its
    // value and flag fields contain.
    std::int32_t duration = -1;
    std::uint8_t hold = 0;
    if (message.kind == 7) {
        duration = saturated_word(message.value);
        hold = message.flag;
    }
    const auto id = static_cast<std::uint32_t>(message.motion_id);
    std::string name;
    if (by_id) {
        // For an explicit id this text is only a label in the result, such as "#12"; the lookups
        // use the id.
        name = "#" + std::to_string(message.motion_id);
    } else {
        name = message.action == 0x27 ? "dataCheckBodyForPulse" : "DATA_ID_PushElevatorButton";
    }
    const std::optional<AnchorKeyBytes> answered =
        by_id ? host.anchor_by_id(id) : host.anchor_by_name(name);
    // A motion for which the host has no anchor counts as an edge motion.
    const AnchorKeyBytes anchor = answered.value_or(kEdgeAnchor);
    if (anchor != kFloorAnchor && anchor != kEdgeAnchor)
        object_action_routines_fail(
            "Actor object action: motion anchor other than 'flor'/'edge' is not hosted");
    if (anchor == kFloorAnchor && message.has_target != 0 && node.has_node != 0)
        object_action_routines_fail(
            "Actor object action: 'flor' anchor at a node (00192fe0) is not hosted");
    // Settled before any state changes, so that a push without its callbacks throws while the
    // actor is still untouched.
    const bool push = wants_push(actor, message, node);
    if (push && (!host.no_ai_controller || !host.push_object))
        object_action_routines_fail("Actor object action: world object push hosting is unresolved");
    const std::optional<RootParentTransform> at_node = node_transform(message, node);

    // The actor changes from here on. The checks on the message, anchor, push and node place are
    // all behind us.
    actor.receivers.set_action_priority(20, true);
    // The hold bit lives in bit 0 of the event flags (the word the action's
    // end clears with it, and the alternate pad test reads), not in the
    // priority mask: there bit 0 is the actor's own base action, and losing
    // it left an actor whose action ended with no priority action at all.
    actor.receivers.event_flags = (actor.receivers.event_flags & ~1u) | (hold != 0 ? 1u : 0u);
    // The two tags tell the three cases apart: floor anchor gives 'c' and 'e', edge at a node
    // gives 'c' and 'f', and edge without a node gives 'd' and 'e'.
    std::int32_t first_tag = 'c';
    std::int32_t second_tag = 'e';
    if (anchor == kEdgeAnchor) {
        if (at_node) {
            host.set_edge_root(*at_node);
            second_tag = 'f';
        } else {
            // Without a node the edge root is put at the floor root, so the edge-anchored motion
            // does not start from a place left by an earlier action.
            host.set_edge_root(host.floor_root());
            first_tag = 'd';
        }
    }
    ObjectActionResult result;
    result.anchor = anchor;

    const std::uint64_t key = *actor.key;
    const ActorMotionRegistration registration =
        by_id ? host.registration_by_id(id) : host.registration_by_name(name);
    // An unknown motion is not an error: nothing is installed for it, but the retained motion, the
    // target and a push are still handled and the result is ok.
    if (registration.has_node) {
        MotionRequest request = request_of(
            registration, MotionEventBindings{first_tag, second_tag, 'h', 'i', 'j', -1, -1}, key);
        // Replaces whatever duration the request builder chose. Kind 5 and the default value both
        // arrive here as -1.
        request.duration = static_cast<float>(duration);
        const ObjectActionTiming t = object_action_timing();
        // Adds tag 'g' at the transition time of 0.5, beside the tags already bound in the
        // request.
        request.phase_hooks.push_back({t.time, t.time, 'g', key});
        host.install_motion(request, MotionInstallMode::crossfade);
        result.motions.push_back(name);
    }
    const ActorMotionRegistration retained = host.retained_registration();
    // Queued after the crossfade so that it follows the action's motion. It is optional here,
    // whereas the climb leader and the cancel throw without it.
    if (retained.has_node) install_retained(host, retained, MotionInstallMode::queue, key, result);
    finish(actor, message, node, host, push, result);
    return result;
}

ObjectActionResult run_buddy_climb(ObjectActionActor& actor, const ObjectActionMessage& message,
                                   const ObjectNodeView& node, const ObjectActionHost& host) {
    struct Row {
        std::uint32_t action;
        const char* motion;
        char group;
        char tag;
        bool idle;
        bool leader;
    };
    // `group` is the highest of four consecutive tags used for the motion, so the letters must
    // stay at least four apart. 'A' covers 62 to 65, 'E' covers 66 to 69 and 'p' covers 109 to
    // 112, while the separate tags '=' (61), 'k' (107) and 'l' (108) fall outside those ranges.
    static constexpr Row kRows[] = {
        {0x31, "animBuddyClimbIdle", 'p', 'k', true, false},
        {0x33, "buddyclimb_secondguyup", 'A', '=', false, false},
        {0x34, "buddyclimb_firstguyup", 'E', '=', false, true},
        {0x35, "animBuddyClimbIdle_SecondHalf", 'p', 'l', true, false},
        {0x37, "animBuddyClimbFollower_SecondHalf", 'A', '=', false, false},
        {0x38, "animBuddyClimbLeader_SecondHalf", 'E', '=', false, true},
    };
    const Row* row = nullptr;
    for (const Row& r : kRows)
        if (r.action == message.action) row = &r;
    if (row == nullptr)
        object_action_routines_fail(
            "Actor buddy climb: action is not 0x31/0x33/0x34/0x35/0x37/0x38");
    if (!host.set_edge_root || !host.registration_by_name || !host.retained_registration ||
        !host.install_motion || !host.object_notice || !actor.key)
        object_action_routines_fail("Actor buddy climb: complete host required");
    if (busy(actor.receivers)) {
        if (message.has_target != 0) host.object_notice(message.target);
        return acknowledged();
    }
    // The kind is checked but makes no other difference here: a climb reads neither the value nor
    // the flag of the message.
    if (message.kind != 5 && message.kind != 7)
        object_action_routines_fail("Actor buddy climb: message kind is not 5/7");
    if (message.motion_id != -1)
        object_action_routines_fail(
            "Actor buddy climb: an explicit motion id (not sent by 00216230) is not hosted");
    const bool push = wants_push(actor, message, node);
    if (push && (!host.no_ai_controller || !host.push_object))
        object_action_routines_fail("Actor buddy climb: world object push hosting is unresolved");
    const std::optional<RootParentTransform> at_node = node_transform(message, node);

    const std::uint64_t key = *actor.key;
    const std::int32_t g = row->group;
    ObjectActionResult result;
    // For 'p' the group entries become 'm', 'n', 'o' and 'p'; -1 fills the two places between
    // them.
    install_named(host, row->motion, {row->tag, g - 3, -1, g - 2, -1, g - 1, g},
                  MotionInstallMode::crossfade, key, result);
    // The leader goes back to the retained motion after climbing. The follower goes on to grab the
    // ledge and hang, and an idle row queues nothing.
    if (row->leader) {
        const ActorMotionRegistration retained = host.retained_registration();
        if (!retained.has_node)
            object_action_routines_fail(
                "Actor buddy climb: the retained motion +326c has no node (read unchecked at "
                "0018fc2c)");
        install_retained(host, retained, MotionInstallMode::queue, key, result);
    } else if (!row->idle) {
        // Tags 20 to 24 here and 25 to 28 below do not overlap, so the events of the two queued
        // motions stay distinct.
        install_named(host, "DATA_ID_JumpGrabLedge", {20, 21, -1, 22, -1, 23, 24},
                      MotionInstallMode::queue, key, result);
        install_named(host, "sliderHang", {25, -1, -1, 26, -1, 27, 28}, MotionInstallMode::queue,
                      key, result);
    }
    // The edge root moves only when there is a node; otherwise both it and the reported anchor are
    // left alone. Only the idle rows send the target a code.
    if (at_node) {
        host.set_edge_root(*at_node);
        result.anchor = kEdgeAnchor;
        if (row->idle && message.has_target != 0) result.target_code = 5;
    }
    finish(actor, message, node, host, push, result);
    return result;
}

ObjectActionResult run_buddy_climb_cancel(ObjectActionActor& actor,
                                          const ObjectActionMessage& message,
                                          const ObjectActionHost& host) {
    if (message.action != 0x32 && message.action != 0x36)
        object_action_routines_fail("Actor buddy climb cancel: action is not 0x32/0x36");
    if (!host.retained_registration || !host.install_motion || !actor.key)
        object_action_routines_fail("Actor buddy climb cancel: complete host required");
    // Unlike the other two routines, a busy actor here does not notify the message's target.
    if (busy(actor.receivers)) return acknowledged();
    const ActorMotionRegistration retained = host.retained_registration();
    if (!retained.has_node)
        object_action_routines_fail(
            "Actor buddy climb cancel: the retained motion +326c has no node (read unchecked at "
            "001ad410)");
    ObjectActionResult result;
    // A crossfade rather than a queue entry, because cancelling must not wait for the climb motion
    // to end. Target, roots and push state are left untouched.
    install_retained(host, retained, MotionInstallMode::crossfade, *actor.key, result);
    result.ok = 1;
    return result;
}

// ---- The mission scripts' object-action requests ----

namespace {

// -2 is the scripts' marker for the largest float. If the resulting message is run, saturated_word
// clamps that to 2147483647, the longest duration it can return. Other values, -1 included, pass
// through.
float script_value(float value) {
    return value == -2.0f ? 3.4028235e38f : value;
}

}  // namespace

// Copies at most 47 characters, stops early at a null, and lowers ASCII capitals only: "Door_A"
// becomes "door_a". Bytes outside A to Z are copied as they are.
NamedObjectActionRequest make_named_object_action(const std::array<std::uint8_t, 16>& node_argument,
                                                  std::string_view name, float value) {
    NamedObjectActionRequest request;
    request.node_argument = node_argument;
    std::size_t length = 0;
    while (length < name.size() && length < 47 && name[length] != '\0') {
        const char c = name[length];
        request.name[length] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        ++length;
    }
    request.value = script_value(value);
    request.flag = 0;
    return request;
}

ScriptObjectActionRequest make_script_object_action(std::uint32_t action,
                                                    const ScriptObjectNameRecord& record,
                                                    float value) {
    // A record with a name takes precedence, and `action` is then ignored. A name that starts with
    // a null counts as empty.
    if (!record.name.empty() && record.name[0] != '\0')
        return {make_named_object_action(record.node_argument, record.name, value)};
    // No target is set, so running this message notifies no object, uses no node and pushes
    // nothing.
    ObjectActionMessage message;
    message.action = action;
    message.kind = 7;
    message.motion_id = -1;
    message.value = script_value(value);
    message.flag = 0;
    return {message};
}

}  // namespace tovik
