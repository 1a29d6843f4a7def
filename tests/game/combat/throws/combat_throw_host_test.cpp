/*
 * Runs the throws over a real combat level: a launch takes its item from the combat world's
 * inventory, a throw start arms the trigger state and a clip on the secondary channels, and an
 * area effect arrives as damage on an actor. RealLevel::make builds the throws, and a callback
 * given to it can replace parts of their host. Results are read back from the combat world, the
 * adapter, the status records and the frame that take_frame hands over. The level must outlive its
 * throws, so it is declared before them.
 */
#include "combat_throw_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actor_world_combat.h"
#include "combat_world.h"
#include "error_text.h"
#include "port_cheats.h"
#include "real_combat_level.h"

namespace combat_throw_host_test {

using namespace tovik;
using tovik::test::error_of;

using test::RealLevel;

// The all-ones id means that the throw has no target object, so the aim is taken as it stands: 10
// units along the second axis. The launches that use this state need no object lookup.
ActorAnimationReceiverState aimed_ahead() {
    ActorAnimationReceiverState state;
    state.projectile_id = 0xFFFFFFFF;
    state.projectile_aim = {0, 10, 0, 1};
    return state;
}

// A launch that spends a round carries a note of kind 3. The tests compare this with the
// inventory's reserve, so that the reported launch and the stored count cannot drift apart
// unnoticed.
bool uses_ammunition(const ThrowLaunch& launch) {
    for (const ThrowLaunchNote& note : launch.notes)
        if (note.kind == 3) return true;
    return false;
}

TEST(CombatThrowHost, InfiniteAmmoLaunchKeepsThePlayersGrenadeInTheCombatInventory) {
    for (const bool cheat : {true, false}) {
        SCOPED_TRACE(cheat);
        RealLevel level;
        auto throws = level.make();
        // The cheat is set through a free function and outlasts the level. It goes off again
        // before the checks, because a failing ASSERT leaves the test at once and would carry it
        // into later ones.
        set_port_cheat(PortCheat::InfiniteAmmo, cheat);
        throws->launch(0, 0.3f, aimed_ahead());
        throws->launch(1, 0.3f, aimed_ahead());  // an NPC is never a player
        set_port_cheat(PortCheat::InfiniteAmmo, false);
        // One launch costs one round: the reserve goes from 5 to 4 without the cheat and stays at
        // 5 with it. Actor 1 drops to 4 in both passes.
        EXPECT_EQ(level.combat->inventory(0).slots[0].reserve, cheat ? 5 : 4);
        // The unlimited byte has to read 0 after the launch even with the cheat on. If it stayed
        // set, the actor would keep endless ammunition once the cheat is off.
        EXPECT_EQ(level.combat->inventory(0).unlimited_ammo, 0);
        EXPECT_EQ(level.combat->inventory(1).slots[0].reserve, 4);
        const CombatThrowFrame frame = throws->take_frame();
        ASSERT_EQ(frame.launches.size(), 2u);
        EXPECT_EQ(uses_ammunition(frame.launches[0].launch), !cheat);
        EXPECT_TRUE(uses_ammunition(frame.launches[1].launch));
        EXPECT_EQ(throws->throw_world().items().size(), 2u);
    }
}

TEST(CombatThrowHost, TheSnapshotIsWrittenBackWhenTheLaunchFails) {
    RealLevel level;
    // No maximum speed: the launch solver refuses after the snapshot.
    set_weapon_record_u32(level.database.records[test::kRealGrenade], weapon_field::kPower, 0);
    auto throws = level.make();
    // Starting from a known 0 makes a byte left behind by the failing launch visible in the check
    // below.
    level.combat->inventory(0).unlimited_ammo = 0;
    set_port_cheat(PortCheat::InfiniteAmmo, true);
    const std::string error = error_of([&] { throws->launch(0, 0.3f, aimed_ahead()); });
    set_port_cheat(PortCheat::InfiniteAmmo, false);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(level.combat->inventory(0).unlimited_ammo, 0);
    EXPECT_EQ(level.combat->inventory(0).slots[0].reserve, 5);
    // A refused launch must leave no half-made item in the throw world, just as it must leave the
    // round in the reserve.
    EXPECT_TRUE(throws->throw_world().items().empty());
}

WeaponFireInput fire_input(std::uint64_t target, std::int32_t id, const CombatPoint& aim,
                           float value) {
    WeaponFireInput input;
    input.target = target;
    input.target_id = id;
    input.target_node = 4;
    input.aim_view = 1;
    // The point fills bytes 3 to 18 of the passed-through block and the value bytes 19 to 22;
    // bytes 0 to 2 are left alone. Neither offset is a multiple of four, so the floats are copied
    // as bytes and not written through a float pointer.
    std::memcpy(input.passed_through.data() + 3, aim.data(), sizeof aim);
    std::memcpy(input.passed_through.data() + 19, &value, sizeof value);
    return input;
}

TEST(CombatThrowHost, TheAdaptersHooksReachTheThrowsUntilTheyGo) {
    RealLevel level;
    // The routine below writes to this vector by reference, so it is declared before the throws
    // that hold the routine.
    std::vector<ActorFireRequest> routine;
    auto throws = level.make([&](CombatThrowCombatHost& host) {
        // The test answers for the throw-start routine, to see the request
        // the adapter's hook hands on.
        host.throw_start_routine = [&](std::uint64_t, std::int32_t, const ActorFireRequest& r,
                                       bool) {
            routine.push_back(r);
            return ThrowStartResult{0x0100, 1};
        };
    });
    const WeaponFireInput input = fire_input(0x100001, 101, {1, 2, 3, 1}, 0.75f);
    level.adapter->throw_motion(0, 1, &input);
    ASSERT_EQ(routine.size(), 1u);
    // The two copied floats groups and the plain fields must come out as one request: target, id,
    // node 4 as the subtarget, aim view 1 as free aim, then the point and the value.
    EXPECT_EQ(routine[0], (ActorFireRequest{0x100001, 101, 4, 1, {1, 2, 3, 1}, 0.75f}));
    // The routine's answer, not the request, goes into the frame: actor 0 with word 0x0100 and
    // byte 1.
    EXPECT_EQ(throws->take_frame().throw_starts, (std::vector<ActorThrowStart>{{0, 0x0100, 1}}));

    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The first call has a good input and a hold class that is no throw; the second has a throw
    // class and no input. Each message therefore belongs to one cause.
    const Case cases[] = {
        {[&] { level.adapter->throw_motion(1, 3, &input); },
         "Combat throws: the throw start of hold class 3 is not hosted"},
        {[&] { level.adapter->throw_motion(1, 7, nullptr); },
         "Combat throws: the fire request hook needs the queued fire request"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);

    // Destroying the throws must also take their hooks off the adapter, which lives on. Afterwards
    // the adapter answers with its own error instead of calling into an object that is gone.
    throws.reset();
    EXPECT_EQ(error_of([&] { level.adapter->throw_motion(0, 1, &input); }),
              "Combat world: the throw motion (00197560) is not hosted");
    EXPECT_EQ(error_of([&] { level.adapter->melee_attack(0); }),
              "Combat world: the melee attack (001414d0 / 00196480) is not hosted");
}

// Reads the name up to its first zero byte, so an unset, zero-filled name compares equal to "".
std::string clip_of(const SecondaryClipName& name) { return std::string(name.data()); }

TEST(CombatThrowHost, ThrowStartsRunOverTheCombatWorldsThrowEntry) {
    struct Case {
        const char* name;
        std::int32_t hold;
        std::function<void(RealLevel&)> prepare;
        ThrowStartResult result;
        const char* clip;  // the one-shot of channel 3, "" for none
    };
    // In the answer word the high byte tells that the clip began: 0x0101 starts a throw, while
    // 0x0001 comes back with no clip when a state is already requested. The masks are single bits,
    // 0x1000000 being 1 << 24 and 0x1000200 adding 1 << 9. Bit 24 alone does not stop a throw;
    // with the throw lock or bit 9 it does. The answer's byte follows the star thrower's
    // controlled flag.
    const Case cases[] = {
        {"a grenade", 1, [](RealLevel&) {}, {0x0101, 0}, "throw_grenade_forward_stand"},
        {"a grenade while action 24 is armed", 1,
         [](RealLevel& l) { l.w.world.actor(0).status_record().action_mask = 0x1000000; },
         {0x0101, 0}, "throw_grenade_forward_stand"},
        {"a grenade while action 24 is armed and the throw lock is set", 1,
         [](RealLevel& l) {
             l.w.world.actor(0).status_record().action_mask = 0x1000000;
             l.w.world.actor(0).status_record().throw_blocked = 1;
         },
         {0, 0}, ""},
        {"a grenade while actions 24 and 9 are armed", 1,
         [](RealLevel& l) { l.w.world.actor(0).status_record().action_mask = 0x1000200; },
         {0, 0}, ""},
        {"a grenade with nothing held", 1,
         [](RealLevel& l) { l.combat->inventory(0).active_slot = 6; }, {0, 0}, ""},
        {"a grenade without the combat entry", 1,
         [](RealLevel& l) { l.w.world.actor(0).deactivate(false); }, {0, 0}, ""},
        {"a grenade while state 22 is requested", 1,
         [](RealLevel& l) { l.adapter->secondary_state(0).request = kSecondaryOneShotB; },
         {0x0001, 0}, ""},
        {"a star of an actor whose actions are not replicated", 7,
         [](RealLevel& l) { l.w.world.actor(0).status_record().controlled = 0; }, {0x0101, 0},
         "throw_chinese_star"},
        {"a star of an actor whose actions are replicated", 7,
         [](RealLevel& l) { l.w.world.actor(0).status_record().controlled = 1; }, {0x0101, 1},
         "throw_chinese_star"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealLevel level;
        auto throws = level.make();
        // The preparation changes live state after the throws exist, so the start has to read the
        // actor and the inventory at the time of the call.
        c.prepare(level);
        const ThrowStartResult result =
            c.hold == 1 ? throws->start_grenade_throw(0, 101, {1, 2, 3, 1}, 0.75f)
                        : throws->start_star_throw(0, 101, {1, 2, 3, 1});
        EXPECT_EQ(result, c.result);
        // A refused start is listed too, with its answer of 0, so a reader of the frame must look
        // at the word before treating an entry as a throw.
        EXPECT_EQ(throws->take_frame().throw_starts,
                  (std::vector<ActorThrowStart>{{0, c.result.word, c.result.byte}}));
        const ItemTriggerState& entry = level.combat->item_trigger_state(0);
        const ActorSecondaryState& secondary = level.adapter->secondary_state(0);
        // What the launch at the clip's release aims at: the started throw's
        // target, which a throw that did not start leaves as it was.
        const ActorAnimationReceiverState& status = level.w.world.actor(0).status_record();
        EXPECT_EQ(status.projectile_id, c.clip[0] == '\0' ? 0u : 101u);
        EXPECT_EQ(status.projectile_aim,
                  (c.clip[0] == '\0' ? std::array<float, 4>{} : std::array<float, 4>{1, 2, 3, 1}));
        // An empty clip name marks the rows whose throw did not start. For them the trigger state
        // must still be idle and the channel empty, and the remaining checks do not apply.
        if (c.clip[0] == '\0') {
            EXPECT_EQ(entry.throw_state, 0);
            EXPECT_EQ(clip_of(secondary.one_shots[1].clip_name), "");
            continue;
        }
        EXPECT_EQ(entry.throw_state, 1);
        EXPECT_EQ(entry.thrown_item, 101);
        ThrowTarget target{};
        const CombatPoint point{1, 2, 3, 1};
        // size() counts elements, so this copies the whole point as long as ThrowTarget is an
        // array of bytes.
        std::memcpy(target.data(), point.data(), target.size());
        EXPECT_EQ(entry.throw_target, target);
        // A star start takes no charge, so its release value is 0, while the grenade keeps the
        // 0.75 it was started with.
        EXPECT_EQ(entry.release_param, c.hold == 1 ? 0.75f : 0.0f);
        EXPECT_EQ(secondary.request, kSecondaryOneShotB);
        EXPECT_EQ(clip_of(secondary.one_shots[1].clip_name), c.clip);
        EXPECT_EQ(secondary.one_shots[1].owner, 0x100000u);  // told when the clip ends
        EXPECT_EQ(clip_of(secondary.one_shots[0].clip_name), "");
    }

    RealLevel level;
    // Calling the start directly with hold class 3 reaches the combat world's own refusal, whose
    // text differs from the one the throws give for the same class.
    EXPECT_EQ(error_of([&] {
                  start_actor_throw(*level.combat, *level.adapter, 0, 3, ActorFireRequest{},
                                    true);
              }),
              "Combat world: the throw start of hold class 3 is not a throw");
}

// A player's fire request reaches the throw start through the fire
// routine's input: its aim point and value come back as they went in, so a
// thrown grenade flies at the aimed point with the aimed value.
TEST(CombatThrowHost, AFireRequestKeepsItsAimPointAndValueThroughTheFireInput) {
    ActorFireRequest request;
    request.target = 0x100001;
    request.target_id = 77;
    request.subtarget = 4;
    request.free_aim = 1;
    request.aim_point = {1.5f, 9.25f, -0.5f, 1.0f};
    request.charge = 0.625f;
    const WeaponFireInput input = fire_input_of(request);
    EXPECT_EQ(input.target, request.target);
    EXPECT_EQ(input.target_id, 77);
    EXPECT_EQ(input.target_node, 4);
    EXPECT_EQ(input.aim_view, 1);
    EXPECT_EQ(fire_request_of(input), request);
    // The three bytes behind the aim byte stay clear, as the console's
    // request leaves its padding.
    EXPECT_EQ(input.passed_through[0] | input.passed_through[1] | input.passed_through[2], 0);
}

TEST(CombatThrowHost, ItemTriggersReadTheStatusRecordsIrByteAndTheClipPhase) {
    RealLevel level;
    auto throws = level.make();
    // Idle triggers ask for no clip.
    EXPECT_EQ(throws->item_triggers(0), 0u);
    // A goggle switch underway passes the status record's byte 272 on as
    // the switch's on byte once its clip reaches the switch point; without
    // the host's phase the throws read it off the actor's secondary
    // channels, where no clip plays yet.
    level.combat->inventory(0).slots[6] = {0, test::kRealGrenade, 0, 0};
    level.w.world.actor(0).status_record().ir_mode = 1;
    level.combat->item_trigger_state(0).goggle_state = 1;
    EXPECT_EQ(throws->item_triggers(0), 0u);
    EXPECT_EQ(level.combat->item_trigger_state(0).goggle_state, 1);
    EXPECT_EQ(level.combat->render_byte(0, kSlotAttachPoint[6]), 0);
    // The first host goes before the second is made, since a host that goes takes its adapter
    // hooks with it. The level keeps the goggle state of 1, so the second host continues the same
    // switch.
    throws.reset();
    auto answered = level.make([](CombatThrowCombatHost& host) {
        host.clip_phase = [](std::uint64_t, std::string_view clip) {
            return clip == "switch_on_ir" ? 0.5f : -1.0f;
        };
    });
    // With the clip at phase 0.5 the switch happens: the answer has bit 16 set, and the slot's
    // render byte takes the 1 from ir_mode.
    EXPECT_EQ(answered->item_triggers(0), 0x00010000u);
    EXPECT_EQ(level.combat->render_byte(0, kSlotAttachPoint[6]), 1);
}

TEST(CombatThrowHost, TheIrSwitchRunsOverTheCombatWorldsTriggerState) {
    RealLevel level;
    auto throws = level.make();
    level.combat->inventory(1).slots[6] = {0, test::kRealGrenade, 0, 0};
    level.combat->item_trigger_state(1).goggle_state = 1;
    throws->switch_ir(1, 1);
    // Goggles in slot 6 raise the slot's flag at its attach point.
    EXPECT_EQ(level.combat->render_byte(1, kSlotAttachPoint[6]), 1);
    // With goggles in slot 6 the switch gives two events.
    EXPECT_EQ(throws->take_frame().ir_events.size(), 2u);
    throws->switch_ir(1, 0);
    EXPECT_EQ(level.combat->render_byte(1, kSlotAttachPoint[6]), 0);
    // A reset inventory starts its triggers over.
    level.combat->reset_inventory(1, false);
    EXPECT_EQ(level.combat->item_trigger_state(1).goggle_state, 0);
}

TEST(CombatThrowHost, AreaEffectsReachTheActorsEffectReception) {
    RealLevel level;
    auto throws = level.make();
    const auto before = level.w.world.actor(1).health().hit_points;
    // The arguments are the target, the source, the armour mode, the damage type and the amount.
    // Handles are 0x100000 plus the actor's index, so actor 0 hurts actor 1 here.
    throws->area_world().queue_effect(0x100001, 0x100000, 0, 0, 10.0f);
    const auto results = level.adapter->take_damage_results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, 1u);
    EXPECT_LT(level.w.world.actor(1).health().hit_points, before);
    // The source's facts are its controller view, as a bullet's source.
    const auto view = level.adapter->controller_view(0);
    EXPECT_EQ(throws->take_frame().queued_effects,
              (std::vector<QueuedEffect>{{1, 0x100000, 0, 0, 10.0f}}));
    // The facts pack the first two view bytes into one word, low byte first, and keep the third as
    // it is.
    EXPECT_EQ(controller_combat_facts(view),
              (ActorCombatFacts{static_cast<std::uint16_t>(view[0] | (view[1] << 8)), view[2]}));
}

TEST(CombatThrowHost, EffectRecordsAsDamageInputs) {
    const ActorHitRequest actor_source = effect_hit_request(ActorEffectRecord{
        0x100000, ActorCombatFacts{0x0201, 3}, 3, 4, 2.5f, CombatPoint{1, 2, 3, 1}});
    EXPECT_EQ(actor_source.source, 0x100000u);
    // This is the packing in reverse: 0x0201 splits into 1 and 2, and the 3 follows. The last byte
    // is 1 for this source with facts and 0 for the object source below without them.
    EXPECT_EQ(actor_source.source_view, (ActorControllerView{1, 2, 3, 1}));
    EXPECT_EQ(actor_source.armour_mode, 3);
    EXPECT_EQ(actor_source.damage_type, 4);
    EXPECT_EQ(actor_source.amount, 2.5f);
    EXPECT_EQ(actor_source.source_position, (std::array<float, 4>{1, 2, 3, 1}));
    const ActorHitRequest object_source =
        effect_hit_request(ActorEffectRecord{0xE00001, {}, 3, 4, 1.0f, {}});
    EXPECT_EQ(object_source.source, 0xE00001u);
    EXPECT_EQ(object_source.source_view, (ActorControllerView{0, 0, 0, 0}));
    // A record without a source position must give an empty optional, not a point at the origin,
    // which would look like a real place.
    EXPECT_FALSE(object_source.source_position);
    EXPECT_EQ(object_source.own_update, 0);
    ActorEffectRecord burn{0x100000, {}, 1, 4, 0.4f, {}};
    burn.own_update = 1;  // the actor's own burning step
    EXPECT_EQ(effect_hit_request(burn).own_update, 1);
}

}  // namespace combat_throw_host_test
