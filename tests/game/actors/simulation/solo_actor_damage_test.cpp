/*
 * Sends hits to single actors and checks who may damage them, how cheats, partner shields and
 * network play change the result, and what death and revival leave behind. Most tests build a
 * request with hit(), pass it to apply_damage, and read the health, the message queue and the
 * returned outcome. Inside an actor's step, events go to the frame that current_frame points at;
 * outside it, they go to the frame in the outcome. The later tests call hit_direction, the death
 * host and revive directly, with a frame opened by hand.
 */
#include <gtest/gtest.h>

#include <bit>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_damage_test {

using tovik::ActorHitRequest;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::lone_actor;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// The source is placed at x = 5. The type is 0 unless a test gives another; below, 4 is used for
// fire and 7 for the instant kill.
ActorHitRequest hit(std::uint64_t source, float amount, std::uint8_t type = 0) {
    ActorHitRequest request;
    request.source = source;
    request.source_view = {1, 0, 0, 1};
    request.damage_type = type;
    request.amount = amount;
    request.source_position = std::array<float, 4>{5.0f, 0.0f, 0.0f, 1.0f};
    return request;
}

// The cheats that are on; the partner table holds no one.
tovik::SoloActorDamageRules cheats(std::vector<std::int32_t> on) {
    tovik::SoloActorDamageRules rules;
    // The list is captured by copy, because the actor keeps the rules after this function's
    // parameter is gone. Index 0 is infinite health, 1 infinite armour and 4 super agent in the
    // tests below.
    rules.cheat_on = [on](std::int32_t index) -> std::uint8_t {
        return std::find(on.begin(), on.end(), index) != on.end() ? 1 : 0;
    };
    return rules;
}

TEST(ActorDamageAdmission, OnlyTheVictimItselfDamagesItDuringItsOwnStep) {
    auto actor = lone_actor();
    const std::uint64_t self = actor->handle();
    // No step is running; setting the byte and the frame by hand puts the actor in the state that
    // apply_damage would find during one.
    actor->impl().in_step = 1;
    SoloActorFrame frame;
    actor->impl().current_frame = &frame;
    EXPECT_EQ(error_of([&] { actor->apply_damage(hit(self + 1, 5.0f)); }),
              "Solo actor: apply_damage from another actor during this actor's own step");
    const tovik::ActorDamageOutcome inside = actor->apply_damage(hit(self, 5.0f));
    EXPECT_TRUE(inside.frame.damage_events.empty());  // the step's own record took them
    EXPECT_FALSE(frame.damage_events.empty());
    // The call must leave the step's frame in place, since the rest of the step goes on writing to
    // it.
    EXPECT_EQ(actor->impl().current_frame, &frame);

    actor->impl().in_step = 0;
    actor->impl().current_frame = nullptr;
    ActorHitRequest own = hit(self, 5.0f);
    // The request claims to come from the actor's own update while in_step is 0. The two
    // contradict each other, so it is refused even though the source is the victim itself.
    own.own_update = 1;
    EXPECT_EQ(error_of([&] { actor->apply_damage(own); }),
              "Solo actor: an own-update damage outside this actor's step");
}

TEST(ActorDamageAdmission, DamageOutsideTheStepFillsTheOutcomeFrameOnly) {
    auto actor = lone_actor();
    const tovik::ActorDamageOutcome outcome = actor->apply_damage(hit(0x100005, 20.0f));
    EXPECT_FALSE(outcome.frame.damage_events.empty());
    // A pointer left behind here would lead into a frame that belongs to the finished call.
    EXPECT_EQ(actor->impl().current_frame, nullptr);
    // Only a loss is required; how the 20 is split between armour and hit points is left open.
    EXPECT_LT(actor->health().hit_points, 100.0f);
    EXPECT_FALSE(outcome.result.killed);
    // The damage report becomes an AI notification queued to the victim.
    ASSERT_FALSE(actor->impl().message_queue.empty());
    const auto& report = actor->impl().message_queue.front();
    EXPECT_EQ(report.kind, 9u);
    EXPECT_EQ(report.ai_notification.key, 0x5716f0u);
    EXPECT_EQ(report.ai_notification.sender, 0x100005u);
}

TEST(ActorDamageCheats, InfiniteHealthAndArmourKeepThePlayerOnly) {
    struct Case {
        const char* name;
        bool npc;
        std::vector<std::int32_t> on;
        bool hit_points_kept;
    };
    // The last two rows differ only in who is hit: the same cheat keeps the player at 100 and does
    // nothing for an NPC.
    const Case cases[] = {
        {"player, no cheat", false, {}, false},
        {"player, infinite health", false, {0}, true},
        {"npc, infinite health", true, {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingController controller;
        // The controller makes the actor an NPC; without one it counts as the player.
        auto actor = lone_actor(nullptr, c.npc ? &controller : nullptr);
        actor->set_damage_rules(cheats(c.on));
        // With no armour in the way the hit has to reach the hit points, so a kept 100 can only
        // come from the cheat.
        actor->set_armour(0, 0);
        actor->apply_damage(hit(0x100009, 30.0f));
        EXPECT_EQ(actor->health().hit_points == 100.0f, c.hit_points_kept);
        EXPECT_EQ(actor->health().invulnerable, 0);  // restored after the call
    }

    auto armoured = lone_actor();
    armoured->set_damage_rules(cheats({1}));
    const std::int32_t armour = armoured->health().armour;
    // Without armour to lose, the comparison at the end would hold by itself as 0 == 0.
    ASSERT_GT(armour, 0);
    ActorHitRequest request = hit(0x100009, 30.0f);
    request.armour_mode = 3;
    armoured->apply_damage(request);
    EXPECT_EQ(armoured->health().armour, armour);
}

TEST(ActorDamageCheats, SuperAgentRaisesAPlayersHitOnAnNpc) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        RecordingController controller;
        RecordingAnimation animation;
        auto npc = lone_actor(&animation, &controller);
        npc->set_armour(0, 0);
        npc->set_damage_rules(
            cheats(on ? std::vector<std::int32_t>{4} : std::vector<std::int32_t>{}));
        npc->apply_damage(hit(0x100009, 50.0f));
        // The same hit of 50 leaves the NPC alive without the cheat and brings it to 0 or below
        // with it.
        EXPECT_EQ(npc->health().hit_points <= 0.0f, on);
    }
}

TEST(ActorDamagePartner, AFriendsInstantKillIsTurnedIntoPlainDamageWhileFriendlyFireIsOff) {
    for (const std::uint8_t friendly_fire : {0, 1}) {
        SCOPED_TRACE(friendly_fire);
        auto partner = lone_actor();
        tovik::SoloActorDamageRules rules;
        // Answers with the same shield for any handle. The second part of the shield decides who
        // is a friend, here only 0x100007, the source of both hits.
        rules.partner_entry = [&](std::uint64_t) {
            return std::optional<tovik::SoloActorPartnerShield>(
                {friendly_fire, [](std::uint64_t key) { return key == 0x100007; }});
        };
        partner->set_damage_rules(rules);
        if (friendly_fire == 0) {
            const tovik::ActorDamageOutcome outcome = partner->apply_damage(hit(0x100007, 5.0f, 7));
            // The same hit of type 7 no longer knocks the partner out; it is handled as plain
            // damage.
            EXPECT_EQ(partner->health().knocked_out, 0);
            EXPECT_EQ(outcome.frame.damage_byte, 1);
        } else {
            // The instant kill goes through and knocks the player partner out.
            EXPECT_EQ(error_of([&] { partner->apply_damage(hit(0x100007, 5.0f, 7)); }),
                      "Solo actor: the unconscious message 004ff2c0 to the player actor is not "
                      "hosted");
            // The knock-out is stored before the message raises, so the state can still be checked
            // after the error.
            EXPECT_EQ(partner->health().knocked_out, 1);
        }
    }
}

TEST(ActorDamageEvents, FireDamageIgnitesThroughTheThrowsCallback) {
    auto actor = lone_actor();
    actor->set_fire_heat(30);
    // The fire hit reaches the ignition, and with no callback set that is an error instead of a
    // silent skip.
    EXPECT_EQ(error_of([&] { actor->apply_damage(hit(0x100009, 5.0f, 4)); }),
              "Solo actor: the ignition 00186360 from the fire damage +33b0 (00187ac8) is not "
              "hosted");
    int ignited = 0;
    tovik::SoloActorBurningCallbacks callbacks;
    callbacks.ignite = [&] { ++ignited; };
    actor->set_burning_callbacks(callbacks);
    // Sets the heat again so that this hit starts from the same 30 as the refused one; only the
    // callback differs.
    actor->set_fire_heat(30);
    actor->apply_damage(hit(0x100009, 5.0f, 4));
    EXPECT_EQ(ignited, 1);
}

TEST(ActorDamageEvents, NetworkDamageReportsGoThroughTheNetworkReceiver) {
    auto actor = lone_actor();
    // The network flag is on but no receiver is given, so the damage report has nowhere to go and
    // raises.
    actor->set_network_binding(true, false, {});
    EXPECT_EQ(error_of([&] { actor->apply_damage(hit(0x100009, 5.0f)); }),
              "Solo actor: a network DamageMsg (003ccb00 +20 2 / the replica 00187b58) outside a "
              "network game");
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take);
        auto client = lone_actor();
        int asked = 0;
        // The return value decides whether the victim also gets the local AI notification: true
        // queues it, false holds it back.
        client->set_network_binding(true, false, [&](const tovik::ActorDamageEvent& event) {
            ++asked;
            EXPECT_EQ(event.kind, 0);
            return take;
        });
        client->apply_damage(hit(0x100009, 5.0f));
        // Makes sure that the receiver was asked in both runs; otherwise a missing report in the
        // false run would prove nothing.
        EXPECT_GT(asked, 0);
        std::size_t reports = 0;
        for (const auto& message : client->impl().message_queue)
            if (message.kind == 9 && message.ai_notification.key == 0x5716f0) ++reports;
        EXPECT_EQ(reports > 0, take);
    }
}

TEST(ActorDamageEvents, ObjectPositionKnowsOnlyGivenPositions) {
    auto actor = lone_actor();
    tovik::ActorDamageInput input;
    input.source = 0x100003;
    const auto host = actor->impl().damage_host(input, std::nullopt, std::nullopt);
    // No position was passed when the host was made, and the lookup raises instead of falling back
    // to some default point.
    EXPECT_EQ(error_of([&] { host.object_position(0x100004); }),
              "Solo actor: the damage source's position (+e4) is not known");
    const auto given =
        actor->impl().damage_host(input, std::array<float, 4>{1, 2, 3, 1}, std::nullopt);
    // The host returns the given position although 0x100004 is not the input's source, 0x100003:
    // the handle is not matched against it.
    EXPECT_EQ(given.object_position(0x100004), (std::array<float, 4>{1, 2, 3, 1}));
}

TEST(ActorDamageEvents, AHitFromTheSideTurnsTheActorTowardIt) {
    auto actor = lone_actor();
    SoloActorFrame frame;
    actor->impl().current_frame = &frame;
    // A source straight ahead along y adds no turn, while the one at x = 10 below adds exactly
    // one.
    const std::int32_t front = actor->impl().hit_direction({0.0f, 10.0f, 0.0f, 1.0f}, 4);
    EXPECT_TRUE(frame.hit_turns.empty());
    const std::int32_t side = actor->impl().hit_direction({10.0f, 0.0f, 0.0f, 1.0f}, 4);
    ASSERT_EQ(frame.hit_turns.size(), 1u);
    // The frame keeps the new heading as raw bits, so they are turned back into a float before the
    // comparison with the newest history entry.
    EXPECT_EQ(std::bit_cast<float>(frame.hit_turns[0]), actor->impl().heading.headings.back());
    EXPECT_NE(actor->impl().heading.headings.back(), 0.0f);
    EXPECT_TRUE(front == 4 || front == 5);
    EXPECT_TRUE(side == 4 || side == 5);

    // The turn starts from the last heading. With an empty history there is none to read, so the
    // call has to raise.
    actor->impl().heading.headings.clear();
    EXPECT_EQ(error_of([&] {
                  actor->impl().hit_direction({10.0f, 0.0f, 0.0f, 1.0f}, 4);
              }),
              "Solo actor: the hit-direction turn needs a heading history entry");
}

TEST(ActorDeath, TheDeathHostRefusesUnexpectedArgumentsAndNeedsAModel) {
    auto bare = lone_actor();
    // The death host checks for the model as soon as it is built, unlike the carry host, which
    // raises only when a motion is looked up.
    EXPECT_EQ(error_of([&] { bare->impl().death_host(); }),
              "Solo actor: the death action needs an animation model");
    RecordingAnimation animation;
    auto actor = lone_actor(&animation);
    const tovik::ActorDeathHost host = actor->impl().death_host();
    // These callbacks accept only the arguments that a death passes; anything else is reported and
    // not carried out.
    EXPECT_EQ(error_of([&] { host.self_action(35); }), "Solo actor: unexpected death self action");
    EXPECT_EQ(error_of([&] { host.landing_effect(1, 1); }),
              "Solo actor: unexpected landing effect arguments");
}

TEST(ActorDeath, TheDeathHostsVoiceEffectAndSecondaryMembersReachThePlaySession) {
    RecordingAnimation animation;
    auto actor = lone_actor(&animation);
    SoloActorFrame frame;
    actor->impl().current_frame = &frame;
    std::vector<std::int32_t> voices;
    std::vector<std::string> effects;
    std::vector<std::uint8_t> secondary;
    actor->set_voice_host([&](std::int32_t value) { voices.push_back(value); });
    actor->set_effect_host([&](std::int32_t kind, std::string name, tovik::Float4, bool flag) {
        EXPECT_EQ(kind, 1);
        EXPECT_FALSE(flag);
        effects.push_back(name);
    });
    actor->set_secondary_mode_hooks([] { return tovik::SecondaryModeInput{}; },
                                    [&](std::uint8_t value) { secondary.push_back(value); });
    // Each member does two things: it calls the hook set above and notes the same value in the
    // open frame. The checks below compare both sides.
    const tovik::ActorDeathHost host = actor->impl().death_host();
    host.play_voice(9);
    host.play_landing_sound("F_BODYFALL");
    host.set_secondary_component(3);
    ASSERT_TRUE(host.describe_held_item);
    EXPECT_EQ(voices, (std::vector<std::int32_t>{9}));
    EXPECT_EQ(effects, (std::vector<std::string>{"F_BODYFALL"}));
    EXPECT_EQ(secondary, (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(frame.death_list, (std::vector<std::uint64_t>{9}));
    EXPECT_EQ(frame.death_sounds, (std::vector<std::string>{"F_BODYFALL"}));
    EXPECT_EQ(frame.secondary_components, (std::vector<std::uint8_t>{3}));

    // The network death state only counts in a network game.
    host.note_death_code(4);
    EXPECT_EQ(actor->health().hit_points, 100.0f);
    // The host was made before this binding, and its next call already follows it, so it reads the
    // network state when called. The same code 4 now takes the hit points from 100 to 0.
    actor->set_network_binding(true, true, {});
    host.note_death_code(4);
    EXPECT_EQ(actor->health().hit_points, 0.0f);
    EXPECT_EQ(actor->impl().network_death, 4);
}

TEST(ActorDeath, AKillPlaysTheDeathAndAReviveBringsTheActorBack) {
    RecordingAnimation animation;
    animation.retained.has_node = true;
    animation.duration = 0.5f;
    animation.retained.has_node = true;
    auto actor = lone_actor(&animation);
    SoloActorFrame frame;
    actor->impl().current_frame = &frame;
    actor->impl().death_action(0);
    EXPECT_NE(std::find(animation.calls.begin(), animation.calls.end(), "play"),
              animation.calls.end());
    ASSERT_TRUE(frame.death_output.has_value());
    // The shift binds tighter than the &, so this tests bit 27 alone.
    EXPECT_EQ(actor->impl().receiver_state.action_mask >> 27 & 1u, 1u);  // dying

    // death_action only plays the death here; the killed byte and the hit points are set by hand
    // to give the full dead state, life state 3, that revive starts from.
    actor->set_killed(1);
    actor->set_health(0.0f);
    EXPECT_EQ(actor->life_state(), 3);
    // Cleared so that the first call seen afterwards belongs to the revive and not to the death.
    animation.calls.clear();
    actor->impl().revive();
    EXPECT_EQ(actor->life_state(), 0);
    EXPECT_EQ(actor->health().hit_points, 100.0f);
    EXPECT_EQ(actor->health().invulnerable, 1);  // the player's protection
    // The whole mask is compared: the dying bit 27 must be gone and only bit 0 left, the bit that
    // a fresh actor also has set.
    EXPECT_EQ(actor->impl().receiver_state.action_mask, 1u);
    // Death and revive write to the same frame, so the last entry is the one that the revive
    // added.
    EXPECT_EQ(frame.note_codes.back(), 10);
    EXPECT_EQ(frame.revive_bytes, (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(frame.notes.back(), "retained");
    EXPECT_EQ(animation.calls.front(), "play");
    // The dead state's controller message 16, the revive notice and the
    // controller message 17.
    EXPECT_EQ(actor->queued_messages(), 3u);
}

}  // namespace solo_actor_damage_test
