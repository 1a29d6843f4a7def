/*
 * Checks what an object action must satisfy before it becomes a message, and what that message
 * carries. The full form, object_action, validates and queues in one call; the compact form goes
 * through make_typed_object_action, which returns the message with the object's key and resolver
 * kept beside the action. The checks are split by time: object links, finite numbers and the
 * resolver are tested when the message is made, the animation model on delivery.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_object_actions_test {

using tovik::SoloActorSimulation;
using tovik::test::error_of;
using ObjectAction = SoloActorSimulation::ObjectAction;
using TypedObjectAction = SoloActorSimulation::TypedObjectAction;
using ResolvedObjectAction = SoloActorSimulation::ResolvedObjectAction;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ObjectActionQueueing, RefusedActionsQueueNothing) {
    struct Case {
        const char* name;
        void (*setup)(ObjectAction&);
        const char* message;
    };
    // The three refused keys share one message, so the row name is what tells them apart in a
    // failure. The two rows that give a node or a push key but leave object_key unset fail as
    // links without an object.
    const Case cases[] = {
        {"key 0", [](ObjectAction& a) { a.object_key = 0; },
         "Solo actor: object action without a hosted interact object"},
        {"own handle", [](ObjectAction& a) { a.object_key = 0x100000; },
         "Solo actor: object action without a hosted interact object"},
        {"second handle", [](ObjectAction& a) { a.object_key = 0x200000; },
         "Solo actor: object action without a hosted interact object"},
        {"node without object", [](ObjectAction& a) { a.has_node = 1; },
         "Solo actor: object links without an object"},
        {"push without object", [](ObjectAction& a) { a.push_key = 9; },
         "Solo actor: object links without an object"},
        // The yaw is tested before the position.
        {"nan yaw and position",
         [](ObjectAction& a) {
             a.object_key = 40;
             a.has_node = 1;
             a.node_yaw = kNaN;
             a.node_position[1] = kNaN;
         },
         "Solo actor: nonfinite object node yaw"},
        {"infinite position",
         [](ObjectAction& a) {
             a.object_key = 40;
             a.has_node = 1;
             // Infinity is refused as well as NaN, so the rule is that the value must be finite.
             a.node_position[2] = INFINITY;
         },
         "Solo actor: nonfinite object node position"},
    };
    for (const Case& c : cases) {
        // A fresh actor for each row makes the count of zero below speak for that row alone.
        auto actor = tovik::test::lone_actor();
        ObjectAction action;
        action.action = 0x25;
        c.setup(action);
        EXPECT_EQ(error_of([&] { actor->object_action(action); }), c.message) << c.name;
        EXPECT_EQ(actor->queued_messages(), 0u) << c.name;
    }
}

TEST(ObjectActionQueueing, AnActionTravelsAsAKindSevenMessageDeliveredOverTheModel) {
    auto actor = tovik::test::lone_actor();
    ObjectAction action;
    action.action = 0x26;
    action.object_key = 40;
    action.has_node = 1;
    action.node_position = {1, 2, 3};
    action.node_yaw = 0.5f;
    // A yaw left unused without a node is not checked.
    ObjectAction plain;
    plain.action = 0x25;
    plain.node_yaw = kNaN;
    actor->object_action(action);
    actor->object_action(plain);
    ASSERT_EQ(actor->queued_messages(), 2u);
    // This reference is delivered twice below, so nothing may be queued in between that could move
    // the element.
    const auto& queued = actor->impl().message_queue[0];
    EXPECT_EQ(queued.kind, 7u);
    EXPECT_EQ(queued.object_action.object_key, std::optional<std::uint32_t>{40});
    EXPECT_EQ(queued.object_action.node_position[2], 3.0f);
    // Neither this value nor the motion id was set above, so -1 is what an action carries when it
    // names none.
    EXPECT_EQ(queued.object_action.value, -1.0f);
    EXPECT_EQ(queued.object_action.motion_id, -1);
    EXPECT_LT(queued.sequence, actor->impl().message_queue[1].sequence);
    EXPECT_EQ(error_of([&] {
                  actor->impl().deliver_queued_message(queued, 0, nullptr, true);
              }),
              "Solo actor: object actions need an animation model");
    // A mission script that bound the actor takes it before delivery.
    actor->set_script_query([] { return true; });
    // The same call that just failed now has to return without throwing: the script query is
    // answered before a model is needed.
    actor->impl().deliver_queued_message(queued, 0, nullptr, true);
}

TEST(TypedObjectAction, TheCompactFormIsCheckedAndCarriesItsResolver) {
    struct Case {
        std::uint8_t action;
        std::uint8_t kind;
        std::int32_t key;
        bool resolver;
        const char* message;  // null: queued
    };
    // Each refused row breaks one rule: kind 6 instead of 7, an action that is not hosted in this
    // form, or key 12 for 0x31 without a resolver. Action 0x25 with key -1 passes without one.
    const Case cases[] = {
        {0x25, 6, -1, false, "Solo actor: typed object action kind is not 7"},
        {0x28, 7, -1, false, "Solo actor: unhosted typed object action"},
        {0x30, 7, -1, false, "Solo actor: unhosted typed object action"},
        {0x39, 7, -1, false, "Solo actor: unhosted typed object action"},
        {0x31, 7, 12, false, "Solo actor: typed object action needs a pump-time object resolver"},
        {0x27, 7, 12, true, nullptr},
        {0x25, 7, -1, false, nullptr},
        // The buddy-climb cancels name no object, so need no resolver.
        {0x32, 7, 12, false, nullptr},
        {0x36, 7, 12, false, nullptr},
        {0x38, 7, 12, true, nullptr},
    };
    for (const Case& c : cases) {
        auto actor = tovik::test::lone_actor();
        TypedObjectAction typed;
        typed.action = c.action;
        typed.kind = c.kind;
        typed.typed_key = c.key;
        typed.motion_id = 17;
        typed.value = 2.5f;
        typed.flag = 1;
        SoloActorSimulation::ObjectActionResolver resolver;
        // It resolves to nothing, yet making the message succeeds: the resolver is carried along
        // here, to be used at pump time.
        if (c.resolver) resolver = [](std::uint32_t) { return std::optional<ResolvedObjectAction>{}; };
        if (c.message != nullptr) {
            EXPECT_EQ(error_of([&] { actor->impl().make_typed_object_action(typed, resolver); }),
                      c.message)
                << int(c.action);
            continue;
        }
        const auto queued = actor->impl().make_typed_object_action(typed, resolver);
        EXPECT_EQ(queued.kind, 7u);
        EXPECT_EQ(queued.object_action.action, c.action);
        // The key stays apart in typed_key and does not fill object_key. A key of -1 is kept too,
        // cast to 4294967295, rather than turned into an empty optional.
        EXPECT_FALSE(queued.object_action.object_key.has_value());
        EXPECT_EQ(queued.object_action.motion_id, 17);
        EXPECT_EQ(queued.object_action.value, 2.5f);
        EXPECT_EQ(queued.object_action.flag, 1);
        EXPECT_EQ(queued.typed_key, std::optional<std::uint32_t>{static_cast<std::uint32_t>(c.key)});
        EXPECT_EQ(static_cast<bool>(queued.typed_resolver), c.resolver);
    }
}

}  // namespace solo_actor_object_actions_test
