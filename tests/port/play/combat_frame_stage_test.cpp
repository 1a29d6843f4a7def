/*
 * Fires a gun at an NPC, one shot per step, until it dies, then checks the printed report, the
 * queued sounds and what a listening NPC learned. Each step opens a combat frame, runs the fire
 * action, delivers the messages and lets the actors advance; the frame stage then writes its lines
 * to a stream, queues sounds and leaves sense events on itself. The test takes those events off
 * the stage and delivers them before the next step, so hearing lags a shot by one step. Actor
 * indices tie the parts together: actor 0 is the player with ID 100, actor 1 the target with ID
 * 101.
 */
#include "combat_frame_stage.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "combat_play.h"
#include "combat_world_fixture.h"
#include "error_text.h"
#include "game_sound_fake_host.h"
#include "hit_scene.h"
#include "npc_host_services.h"
#include "npc_test_fight.h"
#include "sound_descriptors.h"

namespace combat_frame_stage_test {

using tovik::CombatActorAction;
using tovik::CombatPlayConfig;
using tovik::CombatPlayFrame;
using tovik::CombatPlaySession;
using tovik::GameSoundMessage;
using tovik::play::CombatFrameStage;
using tovik::play::PlaySenseEvent;
using tovik::test::error_of;
namespace field = tovik::weapon_field;

constexpr std::int32_t kGun = 0;
// The index of the second actor added to the world; object IDs are 100 plus the index, so the
// report shows this one as 101.
constexpr std::uint64_t kNpc = 1;

// Weapon 0: a gun whose fire sound is "G", a clip of 40, 30 damage at any
// range and a noise heard 25 away.
tovik::WeaponDatabase pilot_weapons() {
    tovik::WeaponDatabase database = tovik::test::combat_weapons(40);
    tovik::WeaponRecord& gun = database.records[kGun];
    tovik::set_weapon_record_u8(gun, field::kClass, 3);
    tovik::set_weapon_record_u32(gun, field::kClips, 4);
    // Near and mid range are equal and the three damage values match, so the expected 30 does not
    // hang on which distance band the shot falls in.
    tovik::set_weapon_record_u32(gun, field::kRangeNear, 500);
    tovik::set_weapon_record_u32(gun, field::kRangeMid, 500);
    tovik::set_weapon_record_u32(gun, field::kDamageNear, 30);
    tovik::set_weapon_record_u32(gun, field::kDamageMid, 30);
    tovik::set_weapon_record_u32(gun, field::kDamageFar, 30);
    // The setter takes a 32-bit integer, so the float goes in as its bit pattern; a plain
    // conversion would store the integer 25 instead. The same 25.0f comes back as the radius in
    // each sense event.
    tovik::set_weapon_record_u32(gun, field::kNoiseRadius, std::bit_cast<std::uint32_t>(25.0f));
    return database;
}

// The player (object 100) and one NPC (object 101) at the origin; the NPC's
// body is one hit part from its feet to 3 up.
struct PilotLevel {
    tovik::ActorWorld world = tovik::test::empty_world();
    // Held through pointers because the world is given raw addresses, which must stay valid when
    // this vector grows.
    std::vector<std::unique_ptr<tovik::test::NodeAnimation>> animations;
    std::unique_ptr<tovik::test::RecordingController> npc_controller =
        std::make_unique<tovik::test::RecordingController>();
    tovik::test::HitScene body;
    tovik::WeaponDatabase database = pilot_weapons();
    tovik::TeamTable teams{};

    static tovik::ActorAnimationTuning tuning() {
        tovik::ActorAnimationTuning t;
        t.duration = 1.0f;
        return t;
    }
    tovik::test::NodeAnimation* animation() {
        animations.push_back(std::make_unique<tovik::test::NodeAnimation>());
        animations.back()->blend.node = 1;
        animations.back()->blend.has_node = true;
        return animations.back().get();
    }
    // The order of the two adds matters: the player must get index 0, which the configuration
    // names as the player, and the NPC index kNpc.
    PilotLevel() {
        world.add_player(tovik::test::npc_config(), animation(), tuning(), {}, true);
        world.add_ai_actor(tovik::test::npc_config(0), animation(), tuning(),
                           tovik::SoloActorController{npc_controller.get()}, true, {});
        for (std::uint64_t i = 0; i < world.size(); ++i)
            world.actor(i).status_record().inventory_view = 1;
        body.add_part({{0, 0, 0}, {0, 0.5f, 3}}, 8);
        tovik::default_team_table(teams);
    }

    // Only the model built with a body gets the scene's hit parts; config() asks for that for the
    // NPC alone.
    tovik::ActorHitModel model(bool with_body) const {
        tovik::ActorHitModel m = tovik::test::hand_model();
        m.inverse_binds.assign(21, tovik::kConsoleIdentity);
        if (with_body) m.parts = body.parts;
        return m;
    }

    // The result points at this level's team table, so the level must outlive any session built
    // from it. The lists filled in the loop run in parallel by actor index: actor 0 gets ID 100,
    // the inventory flag and the gun, actor 1 gets ID 101 and -1 for its weapons.
    CombatPlayConfig config() {
        CombatPlayConfig c;
        c.player = 0;
        for (std::uint64_t i = 0; i < world.size(); ++i) {
            c.object_ids.push_back(static_cast<std::uint32_t>(100 + i));
            c.models.push_back(model(i == kNpc));
            c.inventory_flags.push_back(i == 0);
            c.loadouts.push_back({i == 0 ? kGun : -1, -1, static_cast<std::uint8_t>(i == 0)});
        }
        c.frame_counter_start = 50;
        c.increased_ammo_unlock = false;
        c.neck_snap_unlock = false;
        c.agent_statistics = tovik::AgentStatistics{};
        c.effect_id = [](std::int32_t n) { return n; };
        c.static_object_generation = [](std::uint64_t) { return 0; };
        // Returns no static hit for any bullet, so no level geometry takes the shot before the
        // NPC.
        c.bullet_static_hit = [](const tovik::CombatPoint&,
                                 const std::optional<tovik::BulletStaticHit>&, std::uint64_t) {
            return std::optional<tovik::BulletStaticHit>();
        };
        c.team_of = [](std::uint64_t actor) { return actor == 0 ? 0 : 4; };
        c.team_matrix = &teams;
        c.target_blocker = [](std::uint64_t, std::int32_t, bool) { return std::uint64_t{0}; };
        // The aim view looks along +y from 10 behind the NPC, at its feet.
        c.aim_view_camera = [] {
            // The last row is the position and the second row the view direction. The report gives
            // the shot's origin as (0, -9, 0), one unit ahead of this position along +y.
            tovik::CombatMatrix m{};
            m[0] = {1, 0, 0, 0};
            m[1] = {0, 1, 0, 0};
            m[2] = {0, 0, 1, 0};
            m[3] = {0, -10, 0, 1};
            return m;
        };
        return c;
    }
};

// A listening NPC of the NPC AI, 10 from the player: its hearing adds what it
// heard to its awareness.
struct Listener {
    tovik::test::Fight fight;
    std::vector<std::uint64_t> heard;
    Listener() {
        fight.sense.self = 0x100009;
        // Keyed by the handle under which the test later looks for the player in the perception
        // entries; object_of has to turn ID 100 into that handle.
        fight.objects[0x100000] = sense_object(100);
    }
    static tovik::NpcSenseObject sense_object(std::int32_t id) {
        tovik::NpcSenseObject o;
        o.id = id;
        o.enabled = o.present = 1;
        o.is_actor = 1;
        o.controller_kind = 1;
        o.team = 0;
        return o;
    }
    // The callbacks keep a reference to the actors and a pointer to this listener, so both must
    // outlive the returned value and the listener must stay where it is.
    tovik::NpcSoundWorld world(const tovik::ActorWorld& actors) {
        tovik::NpcSoundWorld w;
        w.object_of = [&actors](std::int32_t id) -> std::uint64_t {
            // An ID below 100 wraps to a huge unsigned index: 99 becomes 2^64 - 1, fails the size
            // test and yields 0, just as 102 does with two actors.
            const auto index = static_cast<std::uint64_t>(id - 100);
            return index < actors.size() ? actors.actor(index).handle() : 0;
        };
        // Every source counts as being at the origin, so the listener at x = 10 is well within the
        // gun's 25.
        w.position_of = [](std::uint64_t) { return std::array<float, 3>{0, 0, 0}; };
        w.listeners = [this] {
            tovik::NpcSoundListener l;
            l.object = fight.sense.self;
            l.id = 109;
            l.position = {10, 0, 0};
            l.heard = [this](std::uint8_t cause, std::uint64_t source, float distance) {
                heard.push_back(source);
                fight.npc->hear_landed_projectile(*fight.actor, cause, source, distance);
            };
            return std::vector<tovik::NpcSoundListener>{l};
        };
        return w;
    }
};

// Member order matters: the session refers to the level's world, database and teams, and the sound
// manager to its host, so each must be built before its user and destroyed after it.
struct Pilot {
    PilotLevel level;
    CombatPlaySession session{level.world, level.database, level.config()};
    tovik::gsm_test::FakeGameSoundHost sound_host;
    tovik::GameSoundManager sounds{&sound_host};
    CombatFrameStage stage;
    std::vector<tovik::SoloActorFrameInput> inputs;
    std::ostringstream out;

    Pilot() {
        tovik::test::install_quiet_tracers(session.combat_world().effect_services);
        tovik::SoloActorSimulation& player = level.world.actor(0);
        player.set_activation_hook([] { return std::uint8_t{0}; });
        player.activate(false);
        player.set_controlled(1);
        stage.session = &session;
        stage.sounds = &sounds;
        // Listed by actor index, and must agree with the object_ids given to the session.
        stage.actor_ids = {100, 101};
    }
    // The level has no floor: the NPC is put back on its feet at the origin
    // before each step, where hits and the fall would have moved it.
    void stand_npc() {
        level.world.actor(kNpc).teleport(
            0, tovik::ActorTeleportTarget{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    }
    // One step: the world step opens the combat frame, the stage closes it.
    void step(std::uint32_t frame, bool fire) {
        stand_npc();
        inputs.resize(level.world.size());
        level.world.step_staged(
            inputs,
            [&](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
                // Written afresh before the fire action, so a shot does not depend on the state
                // the last step left.
                session.combat_actors().secondary_state(0).current = 2;
                session.combat_actors().secondary_state(0).next = 2;
                tovik::CombatPlayFrameInput in;
                in.dt = 1.0f / 60.0f;
                session.begin_frame(in);
                if (fire) {
                    CombatActorAction action;
                    action.actor = 0;
                    action.kind = CombatActorAction::kPlayerFire;
                    action.fire.aim_view = 1;
                    session.run_actor_action(action);
                }
                // The bound is the largest possible, so the shot's messages are not held back to a
                // later step; its hit and damage are reported under the shot's own frame.
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
        // Must follow the world step, since it closes the frame that begin_frame opened there.
        tovik::play::run_combat_frame_stage(stage, level.world, frame, out);
    }
};

TEST(CombatFrameStage, APilotFiresUntilTheNpcDiesAndTheNpcHearsEachShotNextStep) {
    Pilot p;
    Listener listener;
    const tovik::NpcSoundWorld hearing = listener.world(p.level.world);
    std::uint32_t frame = 0;
    std::size_t shots = 0;
    // The frame limit ends the loop if the NPC never dies; it also matches the clip of 40, so the
    // gun cannot run dry first.
    while (p.level.world.actor(kNpc).life_state() == 0 && frame < 40) {
        // What the last step made audible is heard before this step's combat.
        const std::size_t heard_before = listener.heard.size();
        // The exchange empties the stage's list, so the size check after the step counts only the
        // new shot's event. On the first pass nothing is pending.
        const std::vector<PlaySenseEvent> pending = std::exchange(p.stage.sense_events, {});
        tovik::play::deliver_sense_events(pending, hearing);
        EXPECT_EQ(listener.heard.size() - heard_before, pending.size()) << frame;
        p.step(++frame, true);
        ++shots;
        // Each shot leaves one sense event: heard at its source, 25 far.
        ASSERT_EQ(p.stage.sense_events.size(), 1u) << frame;
        EXPECT_EQ(p.stage.sense_events[0],
                  (PlaySenseEvent{0, 4, 25.0f, 100, 0, {0, 0, 0, 0}}));
    }
    ASSERT_NE(p.level.world.actor(kNpc).life_state(), 0) << p.out.str();
    // Four shots of 30 on 100 hit points; one kill line.
    std::string golden;
    for (int f = 1; f <= 4; ++f) {
        const std::string at = " at frame " + std::to_string(f);
        golden += "Fire" + at + " by 100: fired\n";
        golden += "Shot" + at +
                  " by 100: origin (0, -9, 0) forward (0, 1, 0) range 500, no designated target, "
                  "aim view (aim +20 0, +24 0)\n";
        golden += "Hit" + at + ": 101 category 1 type 0 amount 30\n";
        // Health runs 70, 40, 10 and then 0, where 100 - 120 = -20 is clamped.
        golden += "Damage" + at + ": 101 health " + std::to_string(100 - 30 * f > 0 ? 100 - 30 * f : 0) +
                  " armor 0\n";
    }
    golden += "Kill at frame 4: 101 (life state 2)\n";
    EXPECT_EQ(p.out.str(), golden);
    // One fire sound per shot, in the order fired, on the shooter.
    ASSERT_EQ(p.sounds.queue().size(), shots);
    for (const GameSoundMessage& m : p.sounds.queue()) {
        EXPECT_EQ(m.kind, GameSoundMessage::kPlay);
        EXPECT_EQ(std::string(m.request.name.data()), "G");
        EXPECT_EQ(m.request.owner, 100u);
    }
    // The listener heard the player and knows of it.
    tovik::play::deliver_sense_events(p.stage.sense_events, hearing);
    // The loop ended before the last shot's event could be delivered; this delivery brings the
    // count level with the shots.
    EXPECT_EQ(listener.heard.size(), shots);
    // An index equal to the entry count would mean that no entry was found.
    EXPECT_NE(listener.fight.npc->perception.find_entry(0x100000),
              listener.fight.npc->perception.entries.size());
}

}  // namespace combat_frame_stage_test
