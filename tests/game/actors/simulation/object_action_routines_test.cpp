/*
 * Runs the object action and buddy climb routines against a logging host, then delivers the same
 * kind of action through a complete actor, and last checks how a script's request is built. A
 * routine takes the actor's state, a message, a node and a host; it asks the host for motions and
 * anchors, installs motions through it and writes back to the actor's state. The tests therefore
 * compare four things: the result, the motion requests, the order of host calls and the state left
 * behind. Input that a routine does not accept must raise an error, and its exact text is part of
 * the check.
 */
#include "object_action_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace object_action_routines_test {

using namespace tovik;
using test::error_of;

// The two anchors that run_object_action accepts; the refusal test uses 'ladd' as one that it does
// not.
constexpr AnchorKeyBytes kFlor{'f', 'l', 'o', 'r'};
constexpr AnchorKeyBytes kEdge{'e', 'd', 'g', 'e'};

// A host over a model that knows every motion; every call is logged.
struct Recorder {
    // The log keeps calls in order, so a test can check which came last. Only some callbacks write
    // to it: lookups by id and anchor questions leave no trace.
    std::vector<std::string> calls;
    std::vector<MotionRequest> requests;
    // Empty means that the motion names no anchor, in which case the generic action falls back to
    // 'edge'.
    std::optional<AnchorKeyBytes> anchor;
    // These two switches make a registration come back without a node: retained_node for the
    // retained motion, known for a lookup by name.
    bool retained_node = true;
    bool known = true;
    std::optional<RootParentTransform> edge;
    // The callbacks hold a pointer to this Recorder, so it must outlive the host and stay where it
    // is. In return, a field changed after host() was called still takes effect.
    ObjectActionHost host() {
        ObjectActionHost h;
        h.anchor_by_name = [this](std::string_view) { return anchor; };
        h.anchor_by_id = [this](std::uint32_t) { return anchor; };
        h.set_edge_root = [this](const RootParentTransform& t) {
            edge = t;
            calls.push_back("edge");
        };
        // The nines are a marker: an edge root at 9, 9, 9 must have come from the floor and not
        // from a node.
        h.floor_root = [] {
            RootParentTransform t;
            t.position = {9.0f, 9.0f, 9.0f, 1.0f};
            return t;
        };
        // Copied into the callbacks, since this local is gone by the time they run.
        const auto registration = [this](bool found) {
            ActorMotionRegistration r;
            r.node = 5;
            r.has_node = found;
            return r;
        };
        h.registration_by_name = [this, registration](std::string_view name) {
            calls.push_back("look " + std::string(name));
            return registration(known);
        };
        h.registration_by_id = [registration](std::uint32_t) { return registration(true); };
        h.retained_registration = [this, registration] { return registration(retained_node); };
        h.install_motion = [this](const MotionRequest& request, MotionInstallMode mode) {
            requests.push_back(request);
            calls.push_back("install " + std::to_string(static_cast<int>(mode)));
        };
        h.object_notice = [this](std::uint64_t key) {
            calls.push_back("notice " + std::to_string(key));
        };
        h.no_ai_controller = [] { return true; };
        h.push_object = [this](std::uint64_t key) {
            calls.push_back("push " + std::to_string(key));
        };
        return h;
    }
};

// The view refers to the two members above it, which is why tests pass view and then read
// receivers and state. A copy of an Actor would have a view that still works on the original's
// members.
struct Actor {
    ActorAnimationReceiverState receivers;
    ObjectActionActorState state;
    ObjectActionActor view{receivers, state, std::uint64_t{0x100004}};
};

ObjectActionMessage message(std::uint32_t action, std::uint64_t target = 0) {
    ObjectActionMessage m;
    // Target 0 stands for no target, so message(0x37) leaves has_target at 0 while message(0x25,
    // 40) sets it.
    m.action = action;
    m.target = target;
    m.has_target = target != 0 ? 1 : 0;
    return m;
}

std::vector<std::int32_t> slots(const MotionRequest& request) {
    std::vector<std::int32_t> values;
    for (const MotionCallbackSlot& slot : request.callbacks) values.push_back(slot.value);
    return values;
}

TEST(ObjectActionRoutines, GenericActionMotionsAnchorsAndTags) {
    // The cases cover the three ways to place the action: no anchor and no node, 'edge' at a node,
    // and 'flor' without a node. A motion id of -1 leads to a motion chosen by name, while 7 is
    // reported as "#7". The tags differ in the first two slots and agree in the other five.
    const struct Case {
        const char* name;
        std::uint32_t action;
        std::int32_t motion_id;
        std::optional<AnchorKeyBytes> anchor;
        bool node;
        std::string motion;
        std::vector<std::int32_t> tags;
        bool edge_set;
    } cases[] = {
        {"pulse",
         0x27,
         -1,
         std::nullopt,
         false,
         "dataCheckBodyForPulse",
         {'d', 'e', 'h', 'i', 'j', -1, -1},
         true},
        {"button",
         0x26,
         -1,
         kEdge,
         true,
         "DATA_ID_PushElevatorButton",
         {'c', 'f', 'h', 'i', 'j', -1, -1},
         true},
        {"by id", 0x25, 7, kFlor, false, "#7", {'c', 'e', 'h', 'i', 'j', -1, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.anchor = c.anchor;
        Actor actor;
        ObjectActionMessage m = message(c.action, 40);
        m.motion_id = c.motion_id;
        m.value = 3.9f;
        m.flag = 1;
        ObjectNodeView node;
        node.has_node = c.node ? 1 : 0;
        node.position = {1.0f, 2.0f, 3.0f};
        node.yaw = 0.5f;
        // Two motions are installed for one action. The second has no name and is recognised by
        // its duration of -1.
        const ObjectActionResult result = run_object_action(actor.view, m, node, recorder.host());
        EXPECT_EQ(result.ok, 1);
        EXPECT_EQ(result.done, 0);
        EXPECT_EQ(result.motions, (std::vector<std::string>{c.motion, ""}));
        EXPECT_EQ(result.anchor, c.anchor.value_or(kEdge));
        ASSERT_EQ(recorder.requests.size(), 2u);
        EXPECT_EQ(slots(recorder.requests[0]), c.tags);
        // The callbacks are addressed to the actor itself, by the key in its view, and not to
        // object 40.
        EXPECT_EQ(recorder.requests[0].callbacks[0].target, 0x100004u);
        EXPECT_EQ(recorder.requests[0].duration, 3.0f);  // the value, truncated
        EXPECT_EQ(recorder.requests[0].fade_in, 0.5f);
        EXPECT_EQ(recorder.requests[0].fade_out_rate, 2.0f);
        ASSERT_EQ(recorder.requests[0].phase_hooks.size(), 1u);
        EXPECT_EQ(recorder.requests[0].phase_hooks[0].value, 'g');
        EXPECT_EQ(recorder.requests[1].duration, -1.0f);
        EXPECT_EQ(recorder.calls.back(), "install 0");
        // With the 'flor' anchor set_edge_root must not be called at all. With 'edge', named or as
        // the fallback, it is called once the root is known.
        EXPECT_EQ(recorder.edge.has_value(), c.edge_set);
        if (c.node) {
            // With a node the root takes the node's position, filled up with a fourth component of
            // 1.
            EXPECT_EQ(recorder.edge->position, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
            // The yaw becomes a quaternion about the third axis, which holds the sine of half the
            // angle: 0.5 gives sin(0.25), about 0.247.
            EXPECT_NEAR(recorder.edge->rotation[2], std::sin(0.25f), 1e-6f);
        } else if (c.edge_set) {
            EXPECT_EQ(recorder.edge->position, (Float4{9.0f, 9.0f, 9.0f, 1.0f}));
        }
        EXPECT_NE(actor.receivers.action_mask & (1u << 20), 0u);
        EXPECT_EQ(actor.state.target, std::optional<std::uint64_t>{40});
    }
}

// The action's hold bit goes to bit 0 of the event flags, which the
// action's end clears; the actor's base action (bit 0 of the priority mask)
// stays, so once the action's bit 20 is released the actor still has a
// priority action.
TEST(ObjectActionRoutines, TheHoldBitIsAnEventFlagAndTheBaseActionStays) {
    for (const std::uint8_t hold : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(hold));
        Recorder recorder;
        Actor actor;
        actor.receivers.set_action_priority(0, true);
        // Bit 0 starts as the opposite of the hold value, so the action has to write it in both
        // rounds: 0x41 becomes 0x40 for hold 0, and 0x40 becomes 0x41 for hold 1. Bit 0x40 stands
        // for the flags that must survive.
        actor.receivers.event_flags = 0x40u | (hold != 0 ? 0u : 1u);
        ObjectActionMessage m = message(0x27, 40);
        m.kind = 7;
        m.value = 1.0f;
        m.flag = hold;
        ASSERT_EQ(run_object_action(actor.view, m, ObjectNodeView{}, recorder.host()).ok, 1);
        // Bit 20 is added beside bit 0, giving 0x100001; overwriting the mask would lose the base
        // action.
        EXPECT_EQ(actor.receivers.action_mask, (1u << 20) | 1u);
        EXPECT_EQ(actor.receivers.event_flags, 0x40u | hold);
        actor.receivers.set_action_priority(20, false);
        // With bit 20 released the top action falls back to 0, the base action set at the start.
        EXPECT_EQ(actor.receivers.top_action, 0);
    }
}

TEST(ObjectActionRoutines, BusyActorsOnlyAcknowledge) {
    for (const std::uint32_t action : {0x25u, 0x31u, 0x32u}) {
        Recorder recorder;
        Actor actor;
        actor.receivers.action_mask = 1u << 31;  // dead
        const ObjectActionHost host = recorder.host();
        ObjectActionResult result;
        // Each routine is given an action that it accepts, so the early return comes from the
        // actor's state and not from a refused action number.
        if (action == 0x25) result = run_object_action(actor.view, message(action, 40), {}, host);
        if (action == 0x31) result = run_buddy_climb(actor.view, message(action, 40), {}, host);
        if (action == 0x32) result = run_buddy_climb_cancel(actor.view, message(action, 40), host);
        EXPECT_EQ(result.ok, 1);
        // Done is 1 here, whereas an action that starts its motions reports 0. The message counts
        // as handled although nothing was installed.
        EXPECT_EQ(result.done, 1);
        EXPECT_TRUE(recorder.requests.empty());
        // The generic action and the climb still send the notice to object 40; the cancel stays
        // silent.
        EXPECT_EQ(recorder.calls, action == 0x32 ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"notice 40"});
    }
}

TEST(ObjectActionRoutines, BuddyClimbMotions) {
    // The slots are written relative to their last value to show the run of four that ends there.
    // For 0x33 the values are 61, 62, -1, 63, -1, 64, 65, and for 0x34 the run goes on with 66 to
    // 69, so the two share only the leading '='.
    const struct Case {
        std::uint32_t action;
        std::vector<std::string> motions;
        std::vector<std::int32_t> first_slots;
    } cases[] = {
        {0x33,
         {"buddyclimb_secondguyup", "DATA_ID_JumpGrabLedge", "sliderHang"},
         {'=', 'A' - 3, -1, 'A' - 2, -1, 'A' - 1, 'A'}},
        {0x34, {"buddyclimb_firstguyup", ""}, {'=', 'E' - 3, -1, 'E' - 2, -1, 'E' - 1, 'E'}},
        {0x31, {"animBuddyClimbIdle"}, {'k', 'p' - 3, -1, 'p' - 2, -1, 'p' - 1, 'p'}},
        {0x35, {"animBuddyClimbIdle_SecondHalf"}, {'l', 'p' - 3, -1, 'p' - 2, -1, 'p' - 1, 'p'}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        Actor actor;
        ObjectNodeView node;
        node.has_node = 1;
        const ObjectActionResult result =
            run_buddy_climb(actor.view, message(c.action, 40), node, recorder.host());
        // Names are compared in install order; the empty one of 0x34 is a second motion without a
        // name.
        EXPECT_EQ(result.motions, c.motions) << c.action;
        EXPECT_EQ(slots(recorder.requests.at(0)), c.first_slots);
        EXPECT_EQ(result.anchor, kEdge);
        EXPECT_EQ(result.target_code, (c.action == 0x31 || c.action == 0x35)
                                          ? std::optional<std::int32_t>{5}
                                          : std::nullopt);
    }
    Recorder ledge;
    Actor actor;
    run_buddy_climb(actor.view, message(0x37), {}, ledge.host());
    // Action 0x37 installs at least three motions. The tags of the second and third count on from
    // 20 to 24 and from 25 to 28, so no tag other than the filler -1 is used twice and a callback
    // can be told apart by its number.
    EXPECT_EQ(slots(ledge.requests.at(1)), (std::vector<std::int32_t>{20, 21, -1, 22, -1, 23, 24}));
    EXPECT_EQ(slots(ledge.requests.at(2)), (std::vector<std::int32_t>{25, -1, -1, 26, -1, 27, 28}));
    // An unknown name installs nothing.
    Recorder unknown;
    // The lookup by name now returns a registration without a node, and the routine ends with an
    // empty motion list instead of an error.
    unknown.known = false;
    EXPECT_TRUE(run_buddy_climb(actor.view, message(0x33), {}, unknown.host()).motions.empty());
}

TEST(ObjectActionRoutines, PushAndRefusals) {
    Recorder recorder;
    Actor actor;
    // With can_push set and a push key on the node, the action pushes object 77. The push is noted
    // in the result and in the actor's state, and it is the last host call.
    actor.state.can_push = 1;
    ObjectNodeView node;
    node.push_key = 77;
    const ObjectActionResult pushed =
        run_object_action(actor.view, message(0x25, 40), node, recorder.host());
    EXPECT_EQ(pushed.pushed, 1);
    EXPECT_EQ(actor.state.pushed, 1);
    EXPECT_EQ(recorder.calls.back(), "push 77");

    // Builds a valid setup from scratch, lets change spoil part of it, runs the routine and
    // returns the error text. The host is made before the change, but its callbacks look at r when
    // called, so setting r.anchor or r.retained_node still counts.
    const auto refusal = [](auto&& change, auto&& run) {
        Recorder r;
        Actor a;
        ObjectActionHost host = r.host();
        ObjectActionMessage m = message(0x25, 40);
        ObjectNodeView n;
        change(r, a, host, m, n);
        return error_of([&] { run(a, m, n, host); });
    };
    const auto generic = [](Actor& a, const ObjectActionMessage& m, const ObjectNodeView& n,
                            const ObjectActionHost& h) { run_object_action(a.view, m, n, h); };
    const auto climb = [](Actor& a, ObjectActionMessage m, const ObjectNodeView& n,
                          const ObjectActionHost& h) {
        // The shared setup uses 0x25, which the climb does not take, so it is swapped for 0x33. An
        // action number that change picked itself is passed on untouched, which lets a case test a
        // wrong one. The cancel below does the same with 0x36.
        m.action = m.action == 0x25 ? 0x33 : m.action;
        run_buddy_climb(a.view, m, n, h);
    };
    const auto cancel = [](Actor& a, ObjectActionMessage m, const ObjectNodeView&,
                           const ObjectActionHost& h) {
        m.action = m.action == 0x25 ? 0x36 : m.action;
        run_buddy_climb_cancel(a.view, m, h);
    };
    using C = ObjectActionMessage;
    EXPECT_EQ(refusal([](Recorder&, Actor&, ObjectActionHost&, C& m,
                         ObjectNodeView&) { m.action = 0x28; },
                      generic),
              "Actor object action: action is not 0x25/0x26/0x27");
    EXPECT_EQ(refusal([](Recorder&, Actor&, ObjectActionHost& h, C&,
                         ObjectNodeView&) { h.floor_root = nullptr; },
                      generic),
              "Actor object action: complete host required");
    EXPECT_EQ(
        refusal([](Recorder&, Actor&, ObjectActionHost&, C& m, ObjectNodeView&) { m.kind = 6; },
                generic),
        "Actor object action: message kind is not 5/7");
    // A motion id of -1 means that none is given, so -2 is the nearest value that must be refused.
    EXPECT_EQ(refusal([](Recorder&, Actor&, ObjectActionHost&, C& m,
                         ObjectNodeView&) { m.motion_id = -2; },
                      generic),
              "Actor object action: negative motion id");
    // A lookup by id that is not provided has an error of its own, apart from the one for an
    // incomplete host, and it is reached here by a message with an explicit id.
    EXPECT_EQ(refusal(
                  [](Recorder&, Actor&, ObjectActionHost& h, C& m, ObjectNodeView&) {
                      m.motion_id = 3;
                      h.registration_by_id = nullptr;
                  },
                  generic),
              "Actor object action: motion id hosting (0018c6b0 / tag 1) required");
    EXPECT_EQ(refusal(
                  [](Recorder& r, Actor&, ObjectActionHost&, C&, ObjectNodeView&) {
                      r.anchor = AnchorKeyBytes{'l', 'a', 'd', 'd'};
                  },
                  generic),
              "Actor object action: motion anchor other than 'flor'/'edge' is not hosted");
    // Only the combination is refused: 'flor' without a node and 'edge' with a node both run in
    // the first test.
    EXPECT_EQ(refusal(
                  [](Recorder& r, Actor&, ObjectActionHost&, C&, ObjectNodeView& n) {
                      r.anchor = kFlor;
                      n.has_node = 1;
                  },
                  generic),
              "Actor object action: 'flor' anchor at a node (00192fe0) is not hosted");
    // The push callback is missing while can_push and a push key call for it, so the routine
    // raises an error and does not drop the push.
    EXPECT_EQ(refusal(
                  [](Recorder&, Actor& a, ObjectActionHost& h, C&, ObjectNodeView& n) {
                      a.state.can_push = 1;
                      n.push_key = 5;
                      h.push_object = nullptr;
                  },
                  generic),
              "Actor object action: world object push hosting is unresolved");
    // The message value feeds the motion's duration, so a NaN has to be stopped before it gets
    // into a request.
    EXPECT_EQ(refusal(
                  [](Recorder&, Actor&, ObjectActionHost&, C& m, ObjectNodeView& n) {
                      m.value = NAN;
                      n.has_node = 0;
                  },
                  generic),
              "Actor object action: nonfinite arithmetic");
    EXPECT_EQ(refusal([](Recorder&, Actor&, ObjectActionHost&, C& m,
                         ObjectNodeView&) { m.action = 0x32; },
                      climb),
              "Actor buddy climb: action is not 0x31/0x33/0x34/0x35/0x37/0x38");
    EXPECT_EQ(refusal([](Recorder&, Actor&, ObjectActionHost&, C& m,
                         ObjectNodeView&) { m.motion_id = 4; },
                      climb),
              "Actor buddy climb: an explicit motion id (not sent by 00216230) is not hosted");
    // Action 0x34 depends on the node of the retained motion, so a missing one is an error here.
    // An unknown motion name, by contrast, just installs nothing.
    EXPECT_EQ(
        refusal(
            [](Recorder& r, Actor&, ObjectActionHost&, C& m, ObjectNodeView&) {
                m.action = 0x34;
                r.retained_node = false;
            },
            climb),
        "Actor buddy climb: the retained motion +326c has no node (read unchecked at 0018fc2c)");
    EXPECT_EQ(refusal([](Recorder& r, Actor&, ObjectActionHost&, C&,
                         ObjectNodeView&) { r.retained_node = false; },
                      cancel),
              "Actor buddy climb cancel: the retained motion +326c has no node (read unchecked at "
              "001ad410)");
    // The actor's own key is optional in the view, but the cancel counts it as part of a complete
    // host.
    EXPECT_EQ(refusal([](Recorder&, Actor& a, ObjectActionHost&, C&,
                         ObjectNodeView&) { a.view.key.reset(); },
                      cancel),
              "Actor buddy climb cancel: complete host required");
    EXPECT_EQ(refusal([](Recorder&, Actor&, ObjectActionHost&, C& m,
                         ObjectNodeView&) { m.action = 0x31; },
                      cancel),
              "Actor buddy climb cancel: action is not 0x32/0x36");
}

TEST(ObjectActionDelivery, ThroughTheActor) {
    test::RecordingAnimation animation;
    animation.retained.has_node = true;
    auto actor = test::lone_actor(&animation);
    SoloActorSimulation::Impl& s = actor->impl();
    SoloActorFrame frame;
    // Delivery writes its results into the frame that current_frame points to. The frame is a
    // local of this test, so the pointer is cleared again at the end, before the frame goes out of
    // scope ahead of the actor.
    s.current_frame = &frame;
    SoloActorSimulation::ObjectAction action;
    action.action = 0x27;
    action.object_key = 40;
    s.deliver_object_action(action);
    EXPECT_EQ(s.touched_objects, (std::vector<std::uint64_t>{40}));
    ASSERT_TRUE(frame.object_action_result.has_value());
    EXPECT_EQ(frame.object_action_motions, (std::vector<std::string>{"dataCheckBodyForPulse", ""}));
    s.deliver_object_action(action);
    // Delivering the same action twice lists object 40 once, while the motions are appended: two
    // from each delivery make four.
    EXPECT_EQ(s.touched_objects.size(), 1u);
    EXPECT_EQ(frame.object_action_motions.size(), 4u);

    // Named actions: only 0x25..0x27; an empty name goes on without an id.
    SoloActorSimulation::ObjectAction named;
    named.action = 0x28;
    named.named = 1;
    EXPECT_EQ(error_of([&] { s.deliver_object_action(named); }),
              "Solo actor: named object action outside actions 0x25..0x27");
    named.action = 0x25;
    // The name flag shows up in the frame as object_action_byte. The word 0xffffffff is -1 read as
    // unsigned, the value for no motion id.
    named.name_flag = 1;
    s.deliver_object_action(named);
    EXPECT_EQ(frame.object_action_word, 0xffffffffu);
    EXPECT_EQ(frame.object_action_byte, 1);
    // A name the figure's motions lack does nothing and says so once: the
    // frame keeps the last action's word and motions, no object is touched.
    std::vector<std::string> lines;
    actor->set_log_sink([&lines](std::string_view line) { lines.emplace_back(line); });
    named.motion_name = {'w', 'a', 'v', 'e'};
    // Key 41 and flag 0 differ from what the frame and the actor hold. If the unknown name got any
    // further, 41 would join touched_objects or the byte would drop to 0.
    named.object_key = 41;
    named.name_flag = 0;
    const std::size_t motions_before = frame.object_action_motions.size();
    // The empty text shows that an unknown name is no refusal here: it is reported through the log
    // sink and the call returns normally.
    EXPECT_EQ(error_of([&] { s.deliver_object_action(named); }), "");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Actor object action: the figure has no motion named wave; the action does nothing"}));
    EXPECT_EQ(frame.object_action_word, 0xffffffffu);
    EXPECT_EQ(frame.object_action_byte, 1);
    EXPECT_EQ(frame.object_action_motions.size(), motions_before);
    EXPECT_EQ(s.touched_objects, (std::vector<std::uint64_t>{40}));
    named.object_key.reset();

    // A dead actor only notifies its target: the notice triggers the object.
    s.receiver_state.action_mask = 1u << 31;
    s.deliver_object_action(action);
    EXPECT_EQ(frame.object_action_list, (std::vector<std::uint64_t>{40, 13}));
    // The notice arrives as a single queued trigger message aimed at object 40.
    ASSERT_EQ(s.message_queue.size(), 1u);
    EXPECT_EQ(s.message_queue[0].kind, 4u);
    EXPECT_EQ(s.message_queue[0].trigger.target, 40);
    EXPECT_EQ(s.message_queue[0].trigger.message, 3);
    // The key 2 to the power of 33 needs more than 32 bits. Cut down to 32 bits it would turn into
    // 0, another object's key, so it must be refused and not narrowed.
    EXPECT_EQ(error_of([&] { s.deliver_object_notice(std::uint64_t{1} << 33, 15); }),
              "Solo actor: interact object key outside the population range");

    // A typed action whose resolver answers another key.
    SoloActorSimulation::TypedObjectAction typed;
    typed.action = 0x25;
    typed.kind = 7;
    // The resolver below answers with key 13 for typed key 12. The mismatch is an error, so an
    // action cannot land on a different object from the one it was typed for.
    typed.typed_key = 12;
    EXPECT_EQ(error_of([&] {
                  actor->perform_typed_object_action(typed, [](std::uint32_t) {
                      SoloActorSimulation::ResolvedObjectAction resolved;
                      resolved.object_key = 13;
                      return std::optional<SoloActorSimulation::ResolvedObjectAction>(resolved);
                  });
              }),
              "Solo actor: typed object action resolution does not match +2c");
    s.current_frame = nullptr;
}

TEST(ScriptObjectActionRequest, NamedOrPlain) {
    ScriptObjectNameRecord record;
    // The name has 12 + 60 = 72 characters, too many for the request's 48 bytes. It is cut to 47
    // characters, the 12 and 35 of the x's, which leaves the last byte for the terminator, and it
    // is turned to lower case on the way.
    record.name = std::string("Wave_AT_Door") + std::string(60, 'X');
    record.node_argument[3] = 9;
    const ScriptObjectActionRequest named = make_script_object_action(0x27, record, -1.0f);
    ASSERT_TRUE(named.named());
    const auto& request = std::get<NamedObjectActionRequest>(named.form);
    EXPECT_EQ(request.action, 0x25u);  // a named request is always action 0x25
    EXPECT_EQ(std::string(request.name.data()), "wave_at_door" + std::string(35, 'x'));
    EXPECT_EQ(request.name[47], '\0');
    EXPECT_EQ(request.node_argument[3], 9);
    // A named request carries a negative value unchanged, while the plain form further down
    // replaces it.
    EXPECT_EQ(request.value, -1.0f);

    // The explicit length of 5 keeps the zero byte inside the string. Read as a C string the
    // stored name ends at that byte, which leaves "ab".
    record.name = std::string("ab\0cd", 5);
    EXPECT_EQ(std::string(std::get<NamedObjectActionRequest>(
                              make_script_object_action(0x25, record, 1.0f).form)
                              .name.data()),
              "ab");

    // A record with default fields gives the plain form, which keeps the action it was asked for,
    // here 0x26, where the named form turned 0x27 into 0x25.
    const ScriptObjectActionRequest plain = make_script_object_action(0x26, {}, -2.0f);
    ASSERT_FALSE(plain.named());
    const auto& message = std::get<ObjectActionMessage>(plain.form);
    EXPECT_EQ(message.action, 0x26u);
    // Kind 7 is one of the two kinds that run_object_action accepts, and motion id -1 leaves the
    // choice of motion to the action.
    EXPECT_EQ(message.kind, 7u);
    EXPECT_EQ(message.has_target, 0);
    EXPECT_EQ(message.motion_id, -1);
    // The value -2 was replaced by the largest finite float, so a plain request with this negative
    // value gets a duration that practically does not end yet still passes as finite.
    EXPECT_EQ(message.value, 3.4028235e38f);
}

}  // namespace object_action_routines_test
