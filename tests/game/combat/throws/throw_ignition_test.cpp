/*
 * Covers setting actors alight through the throws: by an incendiary area, by a command from the
 * network and by the actor's own ignite(). The outcome is read from fire_state(), the actor's
 * health bytes, the effect slots and the frame's effect calls, which must all tell the same story.
 * Putting a fire out has to undo what lighting it did, and destroying the throws has to unhook the
 * actors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "real_combat_level.h"

namespace throw_ignition_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::RealLevel;

std::vector<std::string> texts(const std::vector<EffectCall>& calls) {
    std::vector<std::string> out;
    for (const EffectCall& call : calls) out.push_back(call.text);
    return out;
}

// Either health byte is enough to refuse the fire. Both are copied to block_a and block_b, so the
// stored state shows why nothing burns.
TEST(ThrowIgnition, AnIncendiaryAreaSetsAnActorAlightUnlessItsHealthBytesBlock) {
    struct Case {
        std::uint8_t invulnerable;
        std::uint8_t fire_immune;
        bool burns;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.invulnerable) << int(c.fire_immune));
        RealLevel level;
        auto throws = level.make();
        level.w.world.actor(1).health().invulnerable = c.invulnerable;
        level.w.world.actor(1).health().fire_immune = c.fire_immune;
        throws->area_world().ignite_actor(0x100001, 0x100000);
        const FireState& fire = throws->fire_state(1);
        EXPECT_EQ(fire.burning, c.burns ? 1 : 0);
        EXPECT_EQ(fire.block_a, c.invulnerable);
        EXPECT_EQ(fire.block_b, c.fire_immune);
        // A burning actor is itself marked against a further ignition; the byte returns to 0 when
        // the fire is put out, as the next test checks.
        EXPECT_EQ(level.w.world.actor(1).health().no_ignition, c.burns ? 1 : 0);
        const CombatThrowFrame frame = throws->take_frame();
        if (c.burns) {
            EXPECT_EQ(fire.source, 0x100000u);
            EXPECT_EQ(fire.source_key, 100);  // the setter's object ID
            EXPECT_EQ(fire.value, 1);
            EXPECT_EQ(fire.timer, -1.0f);
            EXPECT_EQ(texts(frame.effect_calls),
                      (std::vector<std::string>{"create", "light", "register", "on", "create",
                                                "register", "on", "fire_sound:G_TASER_BODY"}));
        } else {
            // Refused as "off": the empty slots are released and the sound
            // stopped.
            EXPECT_EQ(fire.source, 0u);
            EXPECT_EQ(texts(frame.effect_calls),
                      (std::vector<std::string>{"stop_sound:G_TASER_BODY",
                                                "fire_sound_stop:G_TASER_BODY"}));
        }
        // A refused ignition is reported as well, so the frame holds one entry for the actor in
        // every case, equal to the state kept.
        ASSERT_EQ(frame.fire_states.size(), 1u);
        EXPECT_EQ(frame.fire_states[0].state, fire);
    }
}

TEST(ThrowIgnition, OnlyLocalIgnitionsAreReplicatedAndOnlyWhenConfigured) {
    RealLevel level;
    std::vector<std::string> replicated;
    level.adjust_config = [&](CombatThrowConfig& c) {
        c.ignition_replication = [&](std::uint64_t a, std::uint64_t source, bool burning) {
            // Gives "1 1048576 1" for the area's ignition: actor index 1, source handle 0x100000
            // in decimal, and burning.
            replicated.push_back(std::to_string(a) + " " + std::to_string(source) + " " +
                                 std::to_string(burning));
        };
    };
    auto throws = level.make();
    throws->area_world().ignite_actor(0x100001, 0x100000);
    throws->ignite(0, 0x100001, true);  // from the network: not sent back
    EXPECT_EQ(throws->fire_state(0).burning, 1);
    // Putting out through ignite() is not replicated either, which is why the list below still has
    // a single entry.
    throws->ignite(1, 0, false);
    EXPECT_EQ(replicated, (std::vector<std::string>{"1 1048576 1"}));
    EXPECT_EQ(throws->fire_state(1).burning, 0);
    EXPECT_EQ(level.w.world.actor(1).health().no_ignition, 0);
    // Putting the fire out released the flames, their light and the smoke.
    EXPECT_EQ(throws->effect_slots(1).slots[0].key, 0u);
    EXPECT_EQ(throws->effect_slots(1).fire_light, 0u);
    EXPECT_EQ(throws->effect_slots(1).slots[1].key, 0u);
}

// An actor added after make() must ignite like the first ones. The world, the adapter, the combat
// inventories and the throws are each extended by one, so that index 2 means the same actor in all
// of them.
TEST(ThrowIgnition, AnAppendedActorIsHookedAndTheHooksGoWithTheThrows) {
    RealLevel level;
    test::HandAnimation animation;
    test::RecordingController controller;
    auto throws = level.make();
    level.w.world.add_ai_actor(test::npc_config(), &animation, {}, SoloActorController{&controller},
                               true, {});
    level.adapter->append_actor(102, ActorHitModel{});
    level.combat->append_inventory(false);
    throws->append_actor(102, std::nullopt);
    level.w.world.actor(2).ignite();
    EXPECT_EQ(throws->fire_state(2).burning, 1);
    // The actor lit itself with no setter named, so there is no object ID to keep and the key is
    // -1.
    EXPECT_EQ(throws->fire_state(2).source_key, -1);
    // A hook left on an actor would call into the destroyed throws; instead ignite() must answer
    // as it does with no host at all.
    throws.reset();
    EXPECT_EQ(error_of([&] { level.w.world.actor(0).ignite(); }),
              "unhosted(0x00186360): Solo actor: the ignition (SetOnFire 0014b350) is not hosted");
}

}  // namespace throw_ignition_test
