#include "script_world_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "combat_pilot_fixture.h"
#include "combat_throws.h"
#include "decals.h"
#include "effect_objects.h"
#include "error_text.h"
#include "hud_test_services.h"
#include "play_particle_state.h"
#include "simulation_script_world.h"
#include "sound_objects.h"

namespace script_world_handlers_test {
namespace {

using tovik::play::SimulationScriptWorld;
using tovik::test::error_of;

// The pilot level's combat session (the player holds the gun, weapon 0),
// with or without its throws, and the script world over its player with the
// handlers installed at frame 12.
struct ScriptCombat {
    tovik::test::PilotLevel level;
    std::unique_ptr<tovik::CombatPlaySession> session;
    std::ostringstream out;
    std::unique_ptr<SimulationScriptWorld> world;

    explicit ScriptCombat(bool with_throws) {
        tovik::CombatPlayConfig c = level.config();
        if (with_throws) c.throws = tovik::test::quiet_throw_config(level.world.size());
        session = std::make_unique<tovik::CombatPlaySession>(level.world, level.database,
                                                             std::move(c));
        tovik::test::install_quiet_tracers(session->combat_world().effect_services);
        world = std::make_unique<SimulationScriptWorld>(level.world.actor(0),
                                                        *level.world.random_state(), out);
        world->frame = 12;
        tovik::play::install_combat_script_handlers(*world, *session, out);
    }
    std::string lines() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

// Each slot's weapon and rounds.
std::string slot_text(const tovik::WeaponInventory& inventory) {
    std::string text;
    for (const tovik::WeaponSlot& slot : inventory.slots)
        text += std::to_string(slot.weapon_id) + "/" + std::to_string(slot.loaded) + "/" +
                std::to_string(slot.reserve) + " ";
    return text;
}

TEST(ScriptCombatHandlers, ThePlayersWeaponsGoThroughTheSession) {
    ScriptCombat c(false);
    SimulationScriptWorld& world = *c.world;
    ASSERT_EQ(c.session->player_inventory().held_weapon_id(), tovik::test::kGun);
    EXPECT_EQ(world.player_active_weapon(), std::optional<std::uint32_t>(tovik::test::kGun));
    // The holster empties the hand, and a second holster finds nothing held.
    EXPECT_TRUE(world.force_player_holster());
    EXPECT_EQ(c.session->player_inventory().held_weapon_id(), -1);
    EXPECT_EQ(world.player_active_weapon(), std::optional<std::uint32_t>(0xFFFFFFFFu));
    EXPECT_TRUE(world.force_player_holster());
    // Adding and removing answer what the session answers.
    tovik::test::PilotLevel twin_level;
    tovik::CombatPlaySession twin(twin_level.world, twin_level.database, twin_level.config());
    tovik::test::install_quiet_tracers(twin.combat_world().effect_services);
    for (const std::int32_t weapon : {1, 1, 3}) {
        SCOPED_TRACE(weapon);
        EXPECT_EQ(world.add_player_weapon(weapon), twin.add_player_weapon(weapon));
    }
    EXPECT_EQ(world.remove_player_weapon(3), twin.remove_player_weapon(3));
    EXPECT_EQ(world.remove_player_weapon(3), twin.remove_player_weapon(3));
    EXPECT_EQ(world.set_player_weapons(2, -1), twin.set_player_weapons(2, -1));
    EXPECT_EQ(slot_text(c.session->player_inventory()), slot_text(twin.player_inventory()));

    // Taken off again, the world answers its defaults.
    tovik::play::remove_combat_script_handlers(world);
    EXPECT_EQ(world.player_active_weapon(), std::nullopt);
    EXPECT_FALSE(world.force_player_holster());
    EXPECT_FALSE(world.add_player_weapon(1));
    EXPECT_FALSE(world.set_fire_enabled(1, true));
    EXPECT_FALSE(world.shock_to_death(std::nullopt));
}

TEST(ScriptCombatHandlers, RadarBlipsSayWhenNothingChanged) {
    ScriptCombat c(false);
    std::string lines;
    for (const bool on : {true, true, false, false}) {
        EXPECT_TRUE(c.world->set_radar_blip(101, on));
        lines += c.lines();
    }
    EXPECT_EQ(lines,
              "Radar blip set for 101\n"
              "Radar blip set for 101 (no change)\n"
              "Radar blip cleared for 101\n"
              "Radar blip cleared for 101 (no change)\n");
}

TEST(ScriptCombatHandlers, FireZonesSwitchByTheirIdAndAnUnknownOneStopsTheLevel) {
    ScriptCombat c(true);
    tovik::CombatThrows& throws = *c.session->combat_throws();
    throws.register_fir_zone(tovik::make_fir_zone(0xE00000, {0, 0, 0, 1}, {4, 2, 2, 1}, 1.5f));
    EXPECT_TRUE(c.world->set_fire_enabled(0xE00000, false));
    EXPECT_EQ(throws.fire_zone(0xE00000)->active, 0);
    EXPECT_TRUE(c.world->set_fire_enabled(0xE00000, true));
    EXPECT_EQ(throws.fire_zone(0xE00000)->active, 1);
    EXPECT_EQ(c.lines(),
              "FireObj e00000 disabled (+2c = 0) at frame 12\n"
              "FireObj e00000 enabled (+2c = 1) at frame 12\n");
    EXPECT_EQ(error_of([&] { c.world->set_fire_enabled(77, true); }),
              "Enable/Disable(FireObj) on fire 77 the combat session does not host");
    // A session without its throws hosts no fire zone at all.
    ScriptCombat bare(false);
    EXPECT_EQ(error_of([&] { bare.world->set_fire_enabled(0xE00000, true); }),
              "Enable/Disable(FireObj) on fire 14680064 the combat session does not host");
    EXPECT_EQ(c.lines() + bare.lines(), "");
}

TEST(ScriptCombatHandlers, ShockToDeathStunsOnceAndNeedsTheNpcHostingForAnNpc) {
    ScriptCombat c(true);
    EXPECT_TRUE(c.world->shock_to_death(std::nullopt));
    // Already stunned: the line says so and the native still goes on.
    EXPECT_TRUE(c.world->shock_to_death(std::nullopt));
    EXPECT_EQ(c.lines(),
              "ShockToDeath: actor 0, lethal stun 00184ce0 started at frame 12\n"
              "ShockToDeath: actor 0, no stun (dying, dead or stunned) at frame 12\n");
    EXPECT_EQ(error_of([&] { c.world->shock_to_death(4u); }),
              "game::ShockToDeath on an NPC without the NPC hosting");
    // Script NPC 4 is the level's NPC actor; NPC 5 has none.
    c.world->npc_actor_key = [](std::uint32_t npc) -> std::optional<std::uint64_t> {
        if (npc == 4) return tovik::test::kNpc;
        return std::nullopt;
    };
    EXPECT_TRUE(c.world->shock_to_death(4u));
    EXPECT_EQ(c.lines(), "ShockToDeath: actor 1, lethal stun 00184ce0 started at frame 12\n");
    EXPECT_EQ(error_of([&] { c.world->shock_to_death(5u); }),
              "game::ShockToDeath on NPC 5, which has no actor");
    ScriptCombat bare(false);
    EXPECT_EQ(error_of([&] { bare.world->shock_to_death(std::nullopt); }),
              "game::ShockToDeath needs the combat session's throws");
}

// game::SetHardpointVis hides and shows the weapon hung at an inventory slot
// of the player or of a script NPC: the slot's flag and the hidden byte of
// its attach point (slot 2 hangs at point 2, slot 7 at point 7), which the
// weapon model draw reads. A slot past the eight is refused by the combat
// world, an NPC without the NPC hosting by the native.
TEST(ScriptCombatHandlers, SetHardpointVisHidesAndShowsTheWeaponAtASlot) {
    ScriptCombat c(false);
    tovik::CombatWorld& combat = c.session->combat_world();
    c.world->npc_actor_key = [](std::uint32_t npc) -> std::optional<std::uint64_t> {
        if (npc == 4) return tovik::test::kNpc;
        return std::nullopt;
    };
    struct Case {
        std::optional<std::uint32_t> npc;
        std::uint8_t slot;
        bool visible;
        std::uint64_t actor;
        std::uint8_t point;
        std::string line;
    };
    for (const Case& k : {Case{std::nullopt, 7, false, 0, 7, "SetHardpointVis: actor 0 slot 7 hidden (00142e40) at frame 12\n"},
                          Case{std::nullopt, 7, true, 0, 7, "SetHardpointVis: actor 0 slot 7 shown (00142e40) at frame 12\n"},
                          Case{4u, 2, false, tovik::test::kNpc, 2, "SetHardpointVis: actor 1 slot 2 hidden (00142e40) at frame 12\n"}}) {
        SCOPED_TRACE(k.line);
        EXPECT_TRUE(c.world->set_hardpoint_visible(k.npc, k.slot, k.visible));
        EXPECT_EQ(combat.hidden_byte(k.actor, k.point), k.visible ? 0 : 1);
        EXPECT_EQ(combat.inventory(k.actor).slots[k.slot].flag, k.visible ? 1 : 0);
        EXPECT_EQ(c.lines(), k.line);
    }
    // The player's other points are untouched.
    EXPECT_EQ(combat.hidden_byte(0, 2), 0);
    EXPECT_EQ(error_of([&] { c.world->set_hardpoint_visible(std::nullopt, 8, false); }),
              "00142e40: slot outside 0..7 (00489d70 has 8 points)");
    EXPECT_EQ(error_of([&] { c.world->set_hardpoint_visible(5u, 1, false); }),
              "game::SetHardpointVis on NPC 5, which has no actor");
    c.world->npc_actor_key = {};
    EXPECT_EQ(error_of([&] { c.world->set_hardpoint_visible(4u, 1, false); }),
              "game::SetHardpointVis on an NPC without the NPC hosting");
    tovik::play::remove_combat_script_handlers(*c.world);
    EXPECT_FALSE(c.world->set_hardpoint_visible(std::nullopt, 7, false));
}

// A script world over a lone player, at frame 30.
// game::ResetLevel is the session's and the HUD's: without the HUD it
// answers false and changes nothing; with it the agent's level statistics
// (only what this level added: earlier levels' totals stay),
// the PDA list, the ticker and the decals of the store go back, and its
// line counts the decals killed (none without a store). RemoveAllBackpacks
// answers the session's removal, false without its backpack world; both
// leave with the combat handlers.
TEST(ScriptCombatHandlers, ResetLevelClearsTheLevelsStateAndNeedsTheHud) {
    ScriptCombat combat(true);
    // Career totals from earlier levels: four shots and a kill, none of them
    // in this level's bank.
    combat.session->agent_statistics()->words[0] = 4;
    combat.session->agent_statistics()->words[14] = 1;
    EXPECT_FALSE(combat.world->reset_level());  // not installed yet
    tovik::test::FixtureHudServices services;
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    tovik::DecalLists decals;
    tovik::init_decal_lists(decals, 4, 4);
    decals.marks.count = 2;
    decals.blood.count = 1;
    const auto dirty = [&] {
        combat.session->agent_statistics()->add(0, 3);
        tovik::HudObject::PdaRecord message;
        message.text = "At the gate";
        hud.pda_messages.push_back(message);
        hud.set_ticker_text("OBJ_EXIT", {}, 1, false);
        for (tovik::Decal& decal : decals.marks.decals) decal.age = 1.0f;
    };
    struct Case {
        bool with_hud;
        bool with_decals;
        bool answer;
        std::string line;
    };
    for (const Case& c :
         {Case{false, true, false, ""},
          Case{true, false, true,
               "game::ResetLevel at frame 12 (0012f700): pickup menu closed, backpacks reset, "
               "areas finished, level statistics reset, PDA and ticker cleared, 0 decals killed\n"},
          Case{true, true, true,
               "game::ResetLevel at frame 12 (0012f700): pickup menu closed, backpacks reset, "
               "areas finished, level statistics reset, PDA and ticker cleared, 3 decals "
               "killed\n"}}) {
        SCOPED_TRACE(c.line);
        dirty();
        tovik::play::install_level_reset_handler(
            *combat.world, *combat.session, c.with_hud ? &hud : nullptr,
            [&]() -> tovik::DecalLists* { return c.with_decals ? &decals : nullptr; }, combat.out);
        EXPECT_EQ(combat.world->reset_level(), c.answer);
        EXPECT_EQ(combat.lines(), c.line);
        const bool reset = c.with_hud;
        EXPECT_EQ(combat.session->agent_statistics()->value(0), reset ? 4u : 7u);
        EXPECT_EQ(combat.session->agent_statistics()->value(18), reset ? 0u : 3u);
        EXPECT_EQ(combat.session->agent_statistics()->value(14), 1u);
        EXPECT_EQ(hud.pda_messages.empty(), reset);
        EXPECT_EQ(std::none_of(hud.ticker_slots.begin(), hud.ticker_slots.end(),
                               [](const auto& slot) { return slot.in_use; }),
                  reset);
        EXPECT_EQ(decals.marks.decals[0].age == tovik::kDeadDecal, reset && c.with_decals);
        EXPECT_EQ(decals.marks.decals[1].age == tovik::kDeadDecal, reset && c.with_decals);
        // Past the listed count nothing is touched.
        EXPECT_EQ(decals.marks.decals[2].age, 1.0f);
        combat.session->reset_agent_statistics();
        hud.pda_messages.clear();
        hud.clear_ticker();
    }
    EXPECT_FALSE(combat.world->remove_all_backpacks());
    tovik::play::remove_combat_script_handlers(*combat.world);
    dirty();
    EXPECT_FALSE(combat.world->reset_level());
    EXPECT_FALSE(hud.pda_messages.empty());
    EXPECT_EQ(combat.lines(), "");
}

struct LoneWorld {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    SimulationScriptWorld world{actors.actor(player), *actors.random_state(), out};
    LoneWorld() { world.frame = 30; }
};

TEST(ParticleObjectHandlers, ActOnTheFirstPlacementOfTheIdAndRefuseAnUnloadedOne) {
    LoneWorld w;
    tovik::play::PlayParticleState particles({});
    for (const std::uint32_t id : {7u, 9u, 7u}) {
        tovik::play::PlrParticleRecord placement;
        placement.id = id;
        placement.asset = tovik::ParticleObject(-1, id);
        particles.plr.push_back(std::move(placement));
    }
    tovik::play::install_particle_object_handlers(w.world, particles);
    EXPECT_TRUE(w.world.set_particle_object_enabled(7, false));
    EXPECT_TRUE(w.world.scale_particle_object(7, 2.5f));
    EXPECT_FALSE(particles.plr[0].asset.enabled);
    EXPECT_EQ(particles.plr[0].asset.scale, 2.5f);
    // The second placement of ID 7 and the other ID are left alone.
    EXPECT_TRUE(particles.plr[2].asset.enabled);
    EXPECT_EQ(particles.plr[2].asset.scale, 1.0f);
    EXPECT_TRUE(particles.plr[1].asset.enabled);
    EXPECT_TRUE(w.world.set_particle_object_enabled(7, true));
    EXPECT_TRUE(particles.plr[0].asset.enabled);
    EXPECT_EQ(error_of([&] { w.world.set_particle_object_enabled(8, true); }),
              "Enable/Disable(PARTICLE_GOBJ) on 8: not a loaded PLR: placement");
    EXPECT_EQ(error_of([&] { w.world.scale_particle_object(8, 1.0f); }),
              "ScaleBBox(PARTICLE_GOBJ) on 8: not a loaded PLR: placement");
    tovik::play::remove_particle_object_handlers(w.world);
    EXPECT_FALSE(w.world.set_particle_object_enabled(7, false));
    EXPECT_FALSE(w.world.scale_particle_object(7, 3.0f));
    EXPECT_TRUE(particles.plr[0].asset.enabled);
}

TEST(SoundObjectHandler, PrintsItsLineBeforeTheSoundStartsOrStops) {
    LoneWorld w;
    tovik::PopulationSoundObject record;
    record.id = 131200;
    tovik::SoundGOBJHost host;
    host.start = [&](const tovik::PopulationSoundObject& r, std::uint32_t) {
        w.out << "start " << r.id << "\n";
    };
    host.stop = [&](const tovik::PopulationSoundObject& r, std::uint32_t) {
        w.out << "stop " << r.id << "\n";
    };
    host.stop_query = [] { return true; };
    tovik::SoundGOBJ sounds({record}, host);
    w.out.str("");  // the set stops its sounds as it is made
    tovik::play::install_sound_object_handler(w.world, sounds, w.out);
    EXPECT_TRUE(w.world.sound_object(131200, true));
    EXPECT_TRUE(sounds.state(131200).playing);
    EXPECT_TRUE(w.world.sound_object(131200, false));
    EXPECT_FALSE(sounds.state(131200).playing);
    EXPECT_EQ(w.out.str(),
              "Trigger(SoundGOBJ 131200) (00210940) at frame 30\n"
              "start 131200\n"
              "KillSnd(SoundGOBJ 131200) (00210890) at frame 30\n"
              "stop 131200\n");
    // An object the set does not hold: its line, then the set's own error.
    EXPECT_NE(error_of([&] { w.world.sound_object(5, true); }), "");
}

}  // namespace
}  // namespace script_world_handlers_test

