/*
 * Calls CombatActors through RecordingCombatActors and checks both what a slot answers and what
 * the recorder logs. The first test walks a table with one call per slot, comparing the error
 * text, the slot number, the operation name and the logged arguments. The other two cover what a
 * single call per slot cannot show: error texts that depend on an argument, and callables that
 * replace a slot's default answer. Each test builds its own recorder, and the first builds one per
 * slot, because the call log grows with every call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "combat_actors.h"
#include "error_text.h"
#include "recording_combat_actors.h"

namespace combat_actors_test {

using tovik::CombatActors;
using tovik::CombatActorsSlot;
using tovik::test::error_of;
using tovik::test::RecordingCombatActors;

// One row of the slot table. The call takes the base class by reference, so it goes through the
// same interface that other users of CombatActors have.
struct Case {
    CombatActorsSlot slot;
    std::function<void(CombatActors&)> call;
    std::string call_text;  // as the recorder logs it
    std::string error;      // "" for a slot that answers
};

// Rows must follow the order of CombatActorsSlot, starting at value 1, because the test checks
// each row's index against its slot. A new slot therefore needs its row at the matching place, not
// at the end by habit.
std::vector<Case> every_slot() {
    // The rows capture these values by copy, since the callables are run after this function has
    // returned.
    const tovik::CombatPoint point{1, 2, 3, 1};
    const tovik::BulletStaticHit hit{};
    const tovik::ShooterValue value{};
    // Builds the message shared by the slots that name only themselves; the rows that spell out
    // their text have wording of their own.
    const auto fact = [](const std::string& name) {
        return "Combat actors: " + name + " is not hosted";
    };
    using S = CombatActorsSlot;
    return {
        {S::actor_count, [](CombatActors& a) { a.actor_count(); }, "actor_count()",
         fact("actor_count")},
        {S::actor_handle, [](CombatActors& a) { a.actor_handle(4); }, "actor_handle(4)",
         fact("actor_handle")},
        {S::object_id, [](CombatActors& a) { a.object_id(4); }, "object_id(4)", fact("object_id")},
        {S::is_player, [](CombatActors& a) { a.is_player(4); }, "is_player(4)", fact("is_player")},
        {S::ai_flag, [](CombatActors& a) { a.ai_flag(4); }, "ai_flag(4)", fact("ai_flag")},
        {S::is_agent, [](CombatActors& a) { a.is_agent(4); }, "is_agent(4)", fact("is_agent")},
        {S::controlled, [](CombatActors& a) { a.controlled(4); }, "controlled(4)",
         fact("controlled")},
        {S::has_actor, [](CombatActors& a) { a.has_actor(4); }, "has_actor(4)", fact("has_actor")},
        {S::fire_state, [](CombatActors& a) { a.fire_state(4); }, "fire_state(4)",
         fact("fire_state")},
        {S::aim_view_shot_frame, [](CombatActors& a) { a.aim_view_shot_frame(4, 1, true); },
         "aim_view_shot_frame(4, 1, true)", fact("aim_view_shot_frame")},
        {S::position, [](CombatActors& a) { a.position(4); }, "position(4)", fact("position")},
        {S::node_position, [](CombatActors& a) { a.node_position(4, -1); }, "node_position(4, -1)",
         fact("node_position")},
        {S::bounds, [](CombatActors& a) { a.bounds(4); }, "bounds(4)", fact("bounds")},
        {S::stealth_word, [](CombatActors& a) { a.stealth_word(4); }, "stealth_word(4)",
         fact("stealth_word")},
        {S::combat_word, [](CombatActors& a) { a.combat_word(4); }, "combat_word(4)",
         fact("combat_word")},
        {S::invulnerable, [](CombatActors& a) { a.invulnerable(4); }, "invulnerable(4)",
         fact("invulnerable")},
        {S::life_state, [](CombatActors& a) { a.life_state(4); }, "life_state(4)",
         fact("life_state")},
        {S::hit_location, [point](CombatActors& a) { a.hit_location(4, point, point, 2, 0.5f); },
         "hit_location(4, {...}, {...}, 2, 0.5)", fact("hit_location")},
        {S::queue_hit_effect,
         [](CombatActors& a) {
             // The slot takes the penetration by reference, so it needs a variable. The log shows
             // the value at the time of the call, 3, and prints 25.0f as 25.
             std::int32_t penetration = 3;
             a.queue_hit_effect(4, std::uint64_t{9}, 1, 2, penetration, 25.0f);
         },
         "queue_hit_effect(4, 9, 1, 2, 3, 25)", fact("queue_hit_effect")},
        {S::queue_object_hit_effect,
         [value](CombatActors& a) {
             // Again a variable for the by-reference penetration; the ShooterValue argument is
             // logged as {...} rather than by its contents.
             std::int32_t penetration = 3;
             a.queue_object_hit_effect(4, 7, value, 1, 2, penetration, 25.0f);
         },
         "queue_object_hit_effect(4, 7, {...}, 1, 2, 3, 25)", fact("queue_object_hit_effect")},
        {S::bullet_static_collision,
         [point](CombatActors& a) { a.bullet_static_collision(point, std::nullopt, 6); },
         "bullet_static_collision({...}, none, 6)",
         "Combat actors: bullet static collision (00148290 -> 003c3a60) is not hosted"},
        {S::static_object_generation, [](CombatActors& a) { a.static_object_generation(0x500); },
         "static_object_generation(1280)",
         "Combat actors: a static object's +c (weak handle generation) is not modelled"},
        {S::damage_static_object, [](CombatActors& a) { a.damage_static_object(5, 6, 1, 2.5f); },
         "damage_static_object(5, 6, 1, 2.5)",
         "Combat actors: a static object's damage virtual +100 (003ccb00 on terrain objects) is "
         "not "
         "hosted"},
        {S::effect_id, [](CombatActors& a) { a.effect_id(7); }, "effect_id(7)",
         "Combat actors: the effect table *00236f20(7) is not hosted"},
        {S::effect_service_ready, [](CombatActors& a) { a.effect_service_ready(); },
         "effect_service_ready()",
         "Combat actors: the effect service 003ebfb0(0x18) is not hosted"},
        {S::static_material, [hit](CombatActors& a) { EXPECT_EQ(a.static_material(hit), nullptr); },
         "static_material({...})", ""},
        {S::weapon_rating, [](CombatActors& a) { EXPECT_EQ(a.weapon_rating(4), 128); },
         "weapon_rating(4)", ""},
        {S::video_frame_rate, [](CombatActors& a) { a.video_frame_rate(); }, "video_frame_rate()",
         "Combat actors: the video object's +1e8 (005383d8, 0037a9f0's measured frame rate) is not "
         "hosted"},
        {S::throw_motion, [](CombatActors& a) { a.throw_motion(4, 1, nullptr); },
         "throw_motion(4, 1, {...})", "Combat world: the throw motion (00197560) is not hosted"},
        {S::melee_attack, [](CombatActors& a) { a.melee_attack(4); }, "melee_attack(4)",
         "Combat world: the melee attack (001414d0 / 00196480) is not hosted"},
        {S::torch_host, [](CombatActors& a) { EXPECT_EQ(a.torch_host(4), nullptr); },
         "torch_host(4)", ""},
        {S::attach_point_frame, [](CombatActors& a) { a.attach_point_frame(4, 0); },
         "attach_point_frame(4, 0)", fact("attach_point_frame")},
    };
}

TEST(CombatActors, EverySlotWithoutItsServiceAndThroughTheRecorder) {
    const std::vector<Case> cases = every_slot();
    // The one extra is slot value 0, which has no row. This also fails when a slot is added
    // without a row, and it stops the test before the loop indexes the name table.
    ASSERT_EQ(cases.size() + 1, CombatActors::kSlotCount);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto slot = static_cast<std::size_t>(c.slot);
        // Row 0 is slot 1, hence the offset.
        EXPECT_EQ(slot, i + 1) << "the table lists the slots in order";
        // A new recorder per row, so exactly one logged call is expected below whatever the
        // earlier rows did.
        RecordingCombatActors actors;
        // Rows whose slot answers a default check that value inside their own call, so here only
        // the error text is compared.
        EXPECT_EQ(error_of([&] { c.call(actors); }), c.error)
            << tovik::kCombatActorsSlotNames[slot];
        // Holds for the slots that raise an error too, so the recorder has to log a call before
        // passing it on to the default. The ASSERT also guards the calls[0] accesses that follow.
        ASSERT_EQ(actors.calls.size(), 1u) << tovik::kCombatActorsSlotNames[slot];
        EXPECT_EQ(actors.calls[0].slot, static_cast<int>(slot));
        EXPECT_EQ(actors.calls[0].operation, tovik::kCombatActorsSlotNames[slot]);
        EXPECT_EQ(actors.call_texts(), std::vector<std::string>{c.call_text});
    }
}

TEST(CombatActors, ThrowMotionNamesThePathByHoldClass) {
    RecordingCombatActors actors;
    struct Hold {
        std::int32_t hold_class;
        std::string error;
    };
    // Class 0 gives the same message as class 7, while class 1 gives the throw motion's. The table
    // test only passes class 1, so the other branch is covered here.
    for (const Hold& h :
         std::vector<Hold>{{1, "Combat world: the throw motion (00197560) is not hosted"},
                           {7, "Combat world: the hold-class-7 path (00197140) is not hosted"},
                           {0, "Combat world: the hold-class-7 path (00197140) is not hosted"}}) {
        EXPECT_EQ(error_of([&] { actors.throw_motion(2, h.hold_class, nullptr); }), h.error)
            << h.hold_class;
    }
    // A negative id shows that the argument is printed as a signed number.
    EXPECT_EQ(error_of([&] { actors.effect_id(-3); }),
              "Combat actors: the effect table *00236f20(-3) is not hosted");
}

TEST(CombatActors, RecorderAnswersThroughItsCallablesInCallOrder) {
    RecordingCombatActors actors;
    // Ten times the actor number, so actor 3 gives 30, which cannot be mistaken for the default
    // 128.
    actors.on_weapon_rating = [](std::uint64_t actor) {
        return static_cast<std::int32_t>(actor) * 10;
    };
    // Writes through the reference and depends on whether a source was given, so one call shows
    // that both the empty optional and the penetration pass through the recorder.
    actors.on_queue_hit_effect = [](std::uint64_t, std::optional<std::uint64_t> source,
                                    std::uint8_t, std::uint8_t, std::int32_t& penetration,
                                    float) { penetration = source ? 1 : 0; };
    actors.on_attach_point_frame =
        [](std::uint64_t, std::uint8_t point) -> std::optional<tovik::CombatAttachFrames> {
        // Points from 10 up have no frame; the test asks for 10 itself, the first one refused.
        if (point >= 10) return std::nullopt;
        tovik::CombatAttachFrames frames;
        // The point number goes into the x of the last row, so the caller can tell which point was
        // asked for.
        frames.point[3] = {static_cast<float>(point), 0, 0, 1};
        return frames;
    };
    EXPECT_EQ(actors.weapon_rating(3), 30);
    // Starts at 5 so that the 0 written back is a visible change. The log further down still shows
    // 5, as the arguments are recorded before the callable runs.
    std::int32_t penetration = 5;
    actors.queue_hit_effect(1, std::nullopt, 2, 0, penetration, 10.0f);
    EXPECT_EQ(penetration, 0) << "the slot writes the penetration back";
    EXPECT_FALSE(actors.attach_point_frame(0, 10).has_value());
    // Checked before the next line dereferences a result. That line calls the slot again, which is
    // why attach_point_frame(0, 2) appears twice in the log.
    ASSERT_TRUE(actors.attach_point_frame(0, 2).has_value());
    EXPECT_EQ(actors.attach_point_frame(0, 2)->point[3][0], 2.0f);
    // A slot left alone still answers its default.
    EXPECT_EQ(actors.torch_host(0), nullptr);
    // Having callables on other slots does not affect this one: life_state still raises its error,
    // and the call is still logged as the last entry.
    EXPECT_EQ(error_of([&] { actors.life_state(0); }), "Combat actors: life_state is not hosted");
    EXPECT_EQ(
        actors.call_texts(),
        (std::vector<std::string>{"weapon_rating(3)", "queue_hit_effect(1, none, 2, 0, 5, 10)",
                                  "attach_point_frame(0, 10)", "attach_point_frame(0, 2)",
                                  "attach_point_frame(0, 2)", "torch_host(0)", "life_state(0)"}));
    // Counts by operation name: one call for point 10 and two for point 2, whether or not a frame
    // came back.
    EXPECT_EQ(actors.calls_of("attach_point_frame").size(), 3u);
}

}  // namespace combat_actors_test
