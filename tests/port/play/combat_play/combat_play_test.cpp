#include "combat_play.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "combat_world_fixture.h"
#include "actor_fire.h"
#include "solo_actor_impl.h"
#include "error_text.h"

namespace combat_play_test {

using tovik::CombatActorAction;
using tovik::CombatPlayConfig;
using tovik::CombatPlayFrame;
using tovik::CombatPlayFrameInput;
using tovik::CombatPlaySession;
using tovik::WeaponDatabase;
using tovik::test::error_of;
namespace field = tovik::weapon_field;

constexpr std::int32_t kGun = 0;
constexpr std::int32_t kHip = 106;
constexpr std::int32_t kMelee = 129;
constexpr std::int32_t kGoggles = 73;

// Weapon 0 a gun with a clip of 5 whose shots kick by 3, 106 a hip gun
// (class 3, clip 15), 129 a melee item (class 9).
WeaponDatabase level_weapons() {
    WeaponDatabase database = tovik::test::combat_weapons(5);
    database.records.resize(130);
    tovik::set_weapon_record_u8(database.records[kGun], field::kKick, 150);
    tovik::set_weapon_record_u8(database.records[kGun], field::kClass, 3);
    tovik::set_weapon_record_u32(database.records[kGun], field::kClips, 4);
    tovik::WeaponRecord& hip = database.records[kHip];
    tovik::set_weapon_record_u8(hip, field::kClass, 3);
    tovik::set_weapon_record_u32(hip, field::kClip, 15);
    tovik::set_weapon_record_u32(hip, field::kClips, 3);
    tovik::set_weapon_record_u8(database.records[kMelee], field::kClass, 9);
    tovik::set_weapon_record_u8(database.records[kGoggles], field::kClass, 6);
    return database;
}

// The combat world's small actor world, with an animation tuning that the
// actors' own steps accept.
struct SteppedWorld {
    tovik::ActorWorld world = tovik::test::empty_world();
    std::vector<std::unique_ptr<tovik::test::NodeAnimation>> animations;
    std::vector<std::unique_ptr<tovik::test::RecordingController>> controllers;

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
    explicit SteppedWorld(std::size_t npcs) {
        animation();
        world.add_player(tovik::test::npc_config(), animations.back().get(), tuning(), {}, true);
        for (std::size_t i = 0; i < npcs; ++i) {
            animation();
            controllers.push_back(std::make_unique<tovik::test::RecordingController>());
            world.add_ai_actor(tovik::test::npc_config(), animations.back().get(), tuning(),
                               tovik::SoloActorController{controllers.back().get()}, true, {});
        }
    }
};

// A player (actor 0, object 100) and two NPCs (101, 102); the player starts
// with the gun; bullets fly through empty space.
// Hands written, no hit parts, one inverse bind per skeleton node.
tovik::ActorHitModel hit_model() {
    tovik::ActorHitModel model = tovik::test::hand_model();
    model.inverse_binds.assign(21, tovik::kConsoleIdentity);
    return model;
}

struct Level {
    SteppedWorld w{2};
    WeaponDatabase database = level_weapons();
    tovik::TeamTable teams{};
    std::uint64_t blocked = 0;  // the target whose line of sight is blocked

    Level() {
        tovik::default_team_table(teams);
        // The level's actors come with their inventory views.
        for (std::uint64_t i = 0; i < w.world.size(); ++i)
            w.world.actor(i).status_record().inventory_view = 1;
    }

    CombatPlayConfig config() {
        CombatPlayConfig c;
        c.player = 0;
        for (std::uint64_t i = 0; i < w.world.size(); ++i) {
            c.object_ids.push_back(static_cast<std::uint32_t>(100 + i));
            c.models.push_back(hit_model());
            c.inventory_flags.push_back(i == 0);
            c.loadouts.push_back({i == 0 ? kGun : -1, -1, static_cast<std::uint8_t>(i == 0)});
        }
        c.frame_counter_start = 50;
        c.increased_ammo_unlock = false;
        c.neck_snap_unlock = true;
        c.agent_statistics = tovik::AgentStatistics{};
        c.effect_id = [](std::int32_t n) { return n; };
        c.static_object_generation = [](std::uint64_t handle) {
            return static_cast<std::int32_t>(handle & 0xFF);
        };
        c.bullet_static_hit = [](const tovik::CombatPoint&,
                                 const std::optional<tovik::BulletStaticHit>&, std::uint64_t) {
            return std::optional<tovik::BulletStaticHit>();
        };
        c.team_of = [](std::uint64_t actor) { return actor == 0 ? 0 : 4; };
        c.team_matrix = &teams;
        c.target_blocker = [this](std::uint64_t target, std::int32_t, bool) {
            return target == blocked ? std::uint64_t{0xb0000009} : std::uint64_t{0};
        };
        c.aim_view_camera = [] { return tovik::combat_matrix(tovik::kConsoleIdentity); };
        return c;
    }
};

struct Session {
    Level level;
    CombatPlaySession session;
    std::vector<tovik::SoloActorFrameInput> inputs;

    explicit Session(const std::function<void(CombatPlayConfig&)>& adjust = {})
        : session(level.w.world, level.database, adjusted(level, adjust)) {
        tovik::test::install_quiet_tracers(session.combat_world().effect_services);
        // The player is up, claimed and aims with both hands.
        tovik::SoloActorSimulation& player = level.w.world.actor(0);
        player.set_activation_hook([] { return std::uint8_t{0}; });
        player.activate(false);
        player.set_controlled(1);
        ready_to_fire();
    }
    // Both of the player's hands aim (secondary state 2); the actors' own
    // steps move the state on, so a test sets it before each shot.
    void ready_to_fire() {
        session.combat_actors().secondary_state(0).current = 2;
        session.combat_actors().secondary_state(0).next = 2;
    }
    static CombatPlayConfig adjusted(Level& level,
                                     const std::function<void(CombatPlayConfig&)>& adjust) {
        CombatPlayConfig c = level.config();
        if (adjust) adjust(c);
        return c;
    }
    // One frame of the real loop: the actor world's step opens the combat
    // frame from its message pump, the actors' steps run the session's hooks.
    CombatPlayFrame frame(CombatPlayFrameInput input = {}) {
        if (input.dt == 0.0f) input.dt = 1.0f / 60.0f;
        inputs.resize(level.w.world.size());
        level.w.world.step_staged(
            inputs,
            [&](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
                ready_to_fire();
                session.begin_frame(input);
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
        return session.end_frame();
    }
    CombatActorAction player_fire(std::uint8_t aim_view = 0) const {
        CombatActorAction action;
        action.actor = 0;
        action.kind = CombatActorAction::kPlayerFire;
        action.fire.aim_view = aim_view;
        return action;
    }
};

// What the session's construction registers (its three enabled actors), in
// the first frame's report.
std::vector<std::string> registered_lines(std::vector<std::string> then = {}) {
    std::vector<std::string> lines = {"0022c650 registered actor 0", "0022c650 registered actor 1",
                                      "0022c650 registered actor 2"};
    lines.insert(lines.end(), then.begin(), then.end());
    return lines;
}

std::size_t weapon_events(const CombatPlayFrame& frame, std::int32_t kind) {
    std::size_t n = 0;
    for (const tovik::CombatEvent& e : frame.events) n += e.weapon && e.weapon->kind == kind;
    return n;
}

TEST(CombatPlaySession, ConstructionChecks) {
    struct Case {
        const char* name;
        std::function<void(CombatPlayConfig&)> adjust;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"npc as player", [](CombatPlayConfig& c) { c.player = 1; },
         "Combat play: the player index does not name a player actor"},
        {"player past the actors", [](CombatPlayConfig& c) { c.player = 3; },
         "Combat play: the player index does not name a player actor"},
        {"one loadout short", [](CombatPlayConfig& c) { c.loadouts.pop_back(); },
         "Combat play: one object ID, model, inventory flag and record entry per actor"},
        {"one model too many", [](CombatPlayConfig& c) { c.models.emplace_back(); },
         "Combat play: one object ID, model, inventory flag and record entry per actor"},
        {"default frame counter", [](CombatPlayConfig& c) { c.frame_counter_start = -1; },
         "Combat play: the start value of the frame counter 0055a818 must be at least 50"},
        {"frame counter 49", [](CombatPlayConfig& c) { c.frame_counter_start = 49; },
         "Combat play: the start value of the frame counter 0055a818 must be at least 50"},
        {"no IncreasedAmmo", [](CombatPlayConfig& c) { c.increased_ammo_unlock.reset(); },
         "Combat play: IncreasedAmmo (agent-data unlock 5) is not supplied"},
    };
    for (const Case& c : cases) {
        Level level;
        CombatPlayConfig config = level.config();
        c.adjust(config);
        EXPECT_EQ(error_of([&] { CombatPlaySession s(level.w.world, level.database, config); }),
                  c.error)
            << c.name;
    }
    // A built and destroyed session leaves no weapon-state hook behind.
    Level level;
    {
        CombatPlaySession s(level.w.world, level.database, level.config());
        EXPECT_EQ(s.frame_counter(), 50);
        EXPECT_EQ(s.combat_world().inventory(0).slots[0].weapon_id, kGun);
        EXPECT_EQ(s.combat_world().inventory(0).active_slot, 0);
        EXPECT_EQ(s.combat_world().inventory(1).active_slot, tovik::kNoSlot);
    }
    std::vector<tovik::SoloActorFrameInput> inputs(level.w.world.size());
    EXPECT_NO_THROW(level.w.world.step_staged(
        inputs,
        [](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
            pump.deliver_through(UINT64_MAX);
            advance();
        },
        {}));
}

TEST(CombatPlaySession, LookupsAndHexText) {
    Session s;
    CombatPlaySession& c = s.session;
    EXPECT_EQ(c.object_id(0x100001), 101);
    EXPECT_EQ(c.actor_of(102), 0x100002u);
    EXPECT_EQ(c.actor_of(999), 0u);
    EXPECT_TRUE(c.has_actor(100));
    EXPECT_FALSE(c.object_has_id(0, 100));
    EXPECT_TRUE(c.object_has_id(0x100002, 102));
    EXPECT_FALSE(c.object_has_id(0x100002, 101));
    const std::string missing = error_of([&] { c.object_id(0xb0000001); });
    EXPECT_EQ(missing.rfind("Combat play: object 0xb0000001 is not an actor of the world (combat_play:", 0),
              0u)
        << missing;
    EXPECT_EQ(missing.back(), ')');
    EXPECT_EQ(error_of([&] { c.object_point(0xb0000001); }),
              "Combat play: the virtual +c0 of an object that is neither an actor nor a hosted "
              "object");

    c.set_listed_object_lookup([](std::uint64_t h) -> std::optional<tovik::ListedObject> {
        if (h != 0xb0000001) return std::nullopt;
        return tovik::ListedObject{7, {1, 2, 3, 1}, std::nullopt};
    });
    EXPECT_EQ(c.object_id(0xb0000001), 7);
    EXPECT_EQ(c.object_point(0xb0000001), (tovik::CombatPoint{1, 2, 3, 1}));
    EXPECT_TRUE(c.object_has_id(0xb0000001, 7));
    // Actor handles never go to the listed-object lookup.
    EXPECT_EQ(c.object_id(0x100000), 100);

    c.set_object_lookup([](std::int32_t id) { return id == 555 ? 0x100001u : 0u; });
    EXPECT_EQ(c.actor_of(555), 0x100001u);
    EXPECT_EQ(c.actor_of(101), 0x100001u);

    // The actor lookup overrides IDs and refreshes the registrations; 0 keeps the table's.
    ASSERT_EQ(c.target_registrations().size(), 3u);  // every enabled actor
    c.set_actor_lookup([](std::uint64_t actor) { return actor == 0 ? 900 : 0; });
    EXPECT_EQ(c.target_registrations()[0].object_id, 900);
    EXPECT_EQ(c.object_id(0x100000), 900);
    EXPECT_EQ(c.object_id(0x100002), 102);
    c.set_actor_lookup([](std::uint64_t) { return 0; });
    EXPECT_EQ(c.target_registrations()[0].object_id, 100);

    EXPECT_EQ(CombatPlaySession::hex_text(0), "0");
    EXPECT_EQ(CombatPlaySession::hex_text(0xF0000002), "f0000002");
    EXPECT_EQ(CombatPlaySession::hex_text(0x1ABCDEF012ull), "1abcdef012");
    EXPECT_EQ(CombatPlaySession::hex8_text(0x1f), "0000001f");
}

TEST(CombatPlaySession, FrameBracketErrors) {
    Session s;
    CombatPlaySession& c = s.session;
    EXPECT_EQ(error_of([&] { c.end_frame(); }), "Combat play: end_frame without begin_frame");
    EXPECT_EQ(error_of([&] { c.frame_events(); }),
              "Combat play: frame_events outside begin_frame / end_frame");
    EXPECT_EQ(error_of([&] { c.fire_object_bullet({}, {}); }),
              "Combat play: fire_object_bullet outside begin_frame / end_frame");
    for (const float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        CombatPlayFrameInput in;
        in.dt = dt;
        EXPECT_EQ(error_of([&] { c.begin_frame(in); }), "Combat play: dt must be positive");
    }
    CombatPlayFrameInput in;
    in.dt = 0.5f;
    c.begin_frame(in);
    EXPECT_EQ(error_of([&] { c.begin_frame(in); }), "Combat play: begin_frame twice");
    EXPECT_EQ(c.frame_events().count, 0u);
    const CombatPlayFrame frame = c.end_frame();
    EXPECT_TRUE(frame.events.empty());
    EXPECT_EQ(frame.lines, registered_lines());
    EXPECT_EQ(frame.shot_count, 0u);
    EXPECT_EQ(c.frame_counter(), 51);

    // An object's bullet lands in the open frame; the frame is handed out whole.
    tovik::ShotRequest shot;
    shot.frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    shot.speed = 100;
    shot.range = 50;
    shot.shooter = 0xB0000007;
    c.begin_frame(in);
    EXPECT_NE(c.fire_object_bullet(tovik::BulletObjectShooter{}, shot), 0u);
    const CombatPlaySession::EventView view = c.frame_events();
    ASSERT_GT(view.count, 0u);
    const tovik::CombatEvent* first = view.data;
    const CombatPlayFrame fired = c.end_frame();
    ASSERT_GE(fired.events.size(), view.count);
    EXPECT_EQ(fired.events.data(), first);  // moved, not copied
    c.begin_frame(in);
    EXPECT_EQ(c.frame_events().count, 0u);
    c.end_frame();
}

TEST(CombatPlaySession, SixtyFramesOfQueuedFireStatisticsAndDeaths) {
    Session s;
    CombatPlaySession& c = s.session;
    std::vector<std::size_t> shots_per_frame;
    std::uint32_t deaths_before = 0;
    for (int f = 0; f < 60; ++f) {
        tovik::SoloActorSimulation& player = s.level.w.world.actor(0);
        if (f == 10 || f == 40) {
            player.count_player_death();
            player.count_player_death();
        }
        CombatPlayFrameInput in;
        in.dt = 1.0f / 60.0f;
        in.clock_ms = 1000 + f * 16;
        s.inputs.resize(s.level.w.world.size());
        s.level.w.world.step_staged(
            s.inputs,
            [&](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
                s.ready_to_fire();
                c.begin_frame(in);
                // Queued in this frame: runs at the next begin_frame.
                if (f == 5) c.queue_actor_action(s.player_fire(0));
                if (f == 20) c.queue_actor_action(s.player_fire(1));
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
        const CombatPlayFrame frame = c.end_frame();
        shots_per_frame.push_back(weapon_events(frame, 13));

        if (f == 9) deaths_before = c.agent_statistics()->value(8);
        if (f == 10 || f == 39) {
            EXPECT_EQ(c.agent_statistics()->value(8), 2u) << f;
        }
    }
    for (int f = 0; f < 60; ++f)
        EXPECT_EQ(shots_per_frame[f], (f == 6 || f == 21) ? 1u : 0u) << f;
    const tovik::AgentStatistics& stats = *c.agent_statistics();
    EXPECT_EQ(stats.value(9), 2u);   // two shots of the player
    EXPECT_EQ(stats.value(11), 1u);  // one flagged as a hit
    EXPECT_EQ(deaths_before, 0u);
    EXPECT_EQ(stats.value(8), 4u);   // 0 -> 2 -> 4, one count per death
    EXPECT_EQ(c.frame_counter(), 110);
    EXPECT_EQ(c.combat_world().inventory(0).slots[0].loaded, 3);

    EXPECT_EQ(s.level.w.world.actor(0).player_deaths_counter(), 4u);
}

// A shot of the player's that is looked at while the frame goes on (an
// object's bullet notes the frame's events so far) still counts once, and
// only in its own frame.
// Each actor's combat update queues its secondary step every frame; the
// frame takes them with the other queues, so a long level keeps none.
TEST(CombatPlaySession, EachFrameTakesItsSecondaryStepsAndLeavesNoneQueued) {
    Session s;
    for (int i = 0; i < 3; ++i) {
        const CombatPlayFrame frame = s.frame();
        EXPECT_FALSE(frame.secondary_steps.empty()) << "frame " << i;
        EXPECT_LE(frame.secondary_steps.size(), s.level.w.world.size()) << "frame " << i;
        EXPECT_TRUE(s.session.combat_actors().take_secondary_steps().empty()) << "frame " << i;
    }
}

TEST(CombatPlaySession, AShotSeenWhileTheFrameGoesOnCountsOnce) {
    Session s;
    CombatPlaySession& c = s.session;
    tovik::CombatEvent hit;
    hit.actor = 0;
    hit.weapon.emplace();
    hit.weapon->kind = 13;
    hit.weapon->flag = 1;
    tovik::ShotRequest shot;
    shot.frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    shot.speed = 100;
    shot.range = 50;
    shot.shooter = 0xB0000007;
    CombatPlayFrameInput in;
    in.dt = 1.0f / 60.0f;
    c.begin_frame(in);
    c.add_frame_events({hit});
    EXPECT_NE(c.fire_object_bullet(tovik::BulletObjectShooter{}, shot), 0u);
    EXPECT_NE(c.fire_object_bullet(tovik::BulletObjectShooter{}, shot), 0u);
    tovik::CombatEvent miss = hit;
    miss.weapon->flag = 0;
    c.add_frame_events({miss});
    c.end_frame();
    EXPECT_EQ(c.agent_statistics()->value(9), 2u);
    EXPECT_EQ(c.agent_statistics()->value(11), 1u);
    c.begin_frame(in);
    EXPECT_NE(c.fire_object_bullet(tovik::BulletObjectShooter{}, shot), 0u);
    c.end_frame();
    EXPECT_EQ(c.agent_statistics()->value(9), 2u);
    EXPECT_EQ(c.agent_statistics()->value(11), 1u);
}

TEST(CombatPlaySession, ShotsWithoutStatisticsAndAimPenalty) {
    {
        Session s([](CombatPlayConfig& c) { c.agent_statistics.reset(); });
        s.frame();  // a frame without statistic events passes
        s.session.queue_actor_action(s.player_fire());
        EXPECT_EQ(error_of([&] { s.frame(); }),
                  "Combat play: the player statistic 00333f10 (0013fefc) has no agent statistics "
                  "(CombatPlayConfig::agent_statistics)");
    }
    Session s;
    // One shot kicks by 3; two more of 2 each clamp the penalty at 5.
    s.session.queue_actor_action(s.player_fire());
    CombatPlayFrameInput in;
    in.dt = 1e-6f;
    s.ready_to_fire();
    s.session.begin_frame(in);
    EXPECT_FLOAT_EQ(s.session.aim_penalty(0), 3.0f);
    // The aiming player's aim layer takes the kick, for its next solve.
    EXPECT_GT(s.session.combat_actors().aim_layer(0).kick_strength, 0.0f);
    EXPECT_EQ(s.session.combat_actors().aim_layer(1).kick_strength, 0.0f);
    s.session.end_frame();
    tovik::set_weapon_record_u8(s.level.database.records[kGun], field::kKick, 100);
    s.session.queue_actor_action(s.player_fire());
    s.session.queue_actor_action(s.player_fire());
    s.ready_to_fire();
    s.session.begin_frame(in);
    EXPECT_FLOAT_EQ(s.session.aim_penalty(0), 5.0f);
    s.session.end_frame();
    // Half a second of the player's combat update takes 2.5 off.
    in.dt = 0.5f;
    s.level.w.world.set_step(0.5f);
    s.frame(in);
    EXPECT_FLOAT_EQ(s.session.aim_penalty(0), 2.5f);
}

TEST(CombatPlaySession, WeaponSwitchFrameByFrame) {
    Session s;
    CombatPlaySession& c = s.session;
    std::int32_t lock_mode = 0;
    std::uint32_t word_0 = 0, flags = 0;
    std::int32_t word_1 = 0;
    const tovik::PadCombatFields pad{&lock_mode, &word_0, &word_1, &flags};
    int menus = 0;
    // Frames 16 ms apart; the switch value per frame.
    const auto run = [&](const std::vector<int>& pressed, std::int32_t start_ms) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < pressed.size(); ++i) {
            CombatPlayFrameInput in;
            in.dt = 1.0f / 60.0f;
            in.clock_ms = start_ms + static_cast<std::int32_t>(i) * 16;
            in.switch_value = pressed[i] ? 1.0f : 0.0f;
            in.choose_menu = [&] { ++menus; };
            c.begin_frame(in);
            c.weapon_switch_stage(pad);
            for (std::string& l : c.end_frame().lines) lines.push_back(l);
        }
        return lines;
    };
    ASSERT_EQ(c.combat_world().inventory(0).active_slot, 0);
    // A press released within 200 ms cycles once, on release.
    // The gun in slot 0, the inventory's own item 103 in slot 5.
    EXPECT_EQ(run({1, 1, 1, 0, 0}, 1000),
              registered_lines(
                  {"weapon switch (0x0024cd0c 00143a60(+3524, 1)): slot 0 -> 5 item 103"}));
    EXPECT_EQ(menus, 0);
    // Held 200 ms (13 frames) opens the menu once; the release still cycles,
    // here past the last weapon to slot 6, whose weapon ID is written too.
    std::vector<int> held(16, 1);
    held.push_back(0);
    EXPECT_EQ(run(held, 2000), (std::vector<std::string>{
                                   "weapon switch (0x0024cd0c 00143a60(+3524, 1)): slot 5 -> 6 "
                                   "item -1"}));
    EXPECT_EQ(menus, 1);
    // Lock mode 6: neither the menu nor a cycle.
    lock_mode = 6;
    menus = 0;
    EXPECT_TRUE(run(held, 3000).empty());
    EXPECT_EQ(menus, 0);
    // The switch-blocked bit lets go of a held button: the release cycles.
    lock_mode = 0;
    std::vector<int> press(3, 1);
    EXPECT_TRUE(run(press, 4000).empty());
    word_0 = 1u << 11;
    EXPECT_EQ(run({1}, 4100), (std::vector<std::string>{
                                  "weapon switch (0x0024cd0c 00143a60(+3524, 1)): slot 6 -> 0 "
                                  "item 0"}));
}

TEST(CombatPlaySession, ManualReloadQueuesAReloadForTheNextFrame) {
    Session s;
    CombatPlaySession& c = s.session;
    CombatPlayFrameInput in;
    in.dt = 1.0f / 60.0f;
    in.reload_value = 1.0f;
    // A full clip queues nothing.
    c.begin_frame(in);
    c.manual_reload();
    EXPECT_EQ(c.end_frame().lines, registered_lines());
    c.combat_world().inventory(0).slots[0].loaded = 1;
    c.combat_actors().write_inventory_view(0, c.combat_world());
    c.begin_frame(in);
    c.manual_reload();
    EXPECT_EQ(c.end_frame().lines,
              (std::vector<std::string>{"manual reload (R3, 0x0024cde4 0024aa70): action 0x3c queued"}));
    // The queued reload runs at the next begin_frame; the gun's item kind 0
    // has no reload (result 256), and the record says so.
    in.reload_value = 0.0f;
    c.begin_frame(in);
    const CombatPlayFrame next = c.end_frame();
    ASSERT_EQ(next.reload_records.size(), 1u);
    EXPECT_EQ(next.reload_records[0].actor, 0u);
    EXPECT_EQ(next.reload_records[0].result, 256u);
    // A rifle (kind 1) reaches the one-shot, which needs the throw session.
    tovik::set_weapon_record_u8(s.level.database.records[kGun], field::kItemKind, 1);
    EXPECT_EQ(error_of([&] { c.reload(0); }),
              "Combat play: the reload's one-shot (001cae20) completes only through the secondary "
              "playback 001cb160 (CombatPlayConfig::throws)");
}

TEST(CombatPlaySession, TargetPicksSkipReusedSlotsAndDyingEnemies) {
    Session s;
    CombatPlaySession& c = s.session;
    EXPECT_TRUE(c.enemy(0x100000, 0x100001));
    EXPECT_FALSE(c.enemy(0x100001, 0x100002));
    EXPECT_EQ(c.kind_c4(0x100001), 2);
    {
        Session bare([](CombatPlayConfig& cfg) { cfg.team_matrix = nullptr; });
        EXPECT_EQ(error_of([&] { bare.session.enemy(0x100000, 0x100001); }),
                  "Combat play: teams and the team matrix (*004ee620) are not supplied");
        Session far([](CombatPlayConfig& cfg) {
            cfg.team_of = [](std::uint64_t) { return 16; };
        });
        EXPECT_FALSE(far.session.enemy(0x100000, 0x100001));
    }
    // The candidates as recorded: actor 2's slot was since given object 77.
    c.set_target_candidates({{0x100001, 101}, {0x100002, 77}});
    tovik::TargetPickHost host = c.pick_host(0);
    EXPECT_TRUE(tovik::target_pickable(host, 0x100001));
    EXPECT_EQ(tovik::pick_auto_target(host, 0), 0x100001u);
    // Only the reused slot: nothing to pick; with its present ID it is picked.
    c.set_target_candidates({{0x100002, 77}});
    EXPECT_EQ(tovik::pick_auto_target(c.pick_host(0), 0), 0u);
    c.set_target_candidates({{0x100002, 102}});
    EXPECT_EQ(tovik::pick_auto_target(c.pick_host(0), 0), 0x100002u);
    // The camera's look-at host answers for actors only.
    const tovik::PlayerCameraLookAtHost look = c.camera_look_at_host();
    EXPECT_EQ(look.object_id(0x100002), 102);
    EXPECT_TRUE(look.resolve(0x100002));
    EXPECT_EQ(look.root(0x100002), s.level.w.world.actor(2).root());
    EXPECT_EQ(look.point(0x100002, 255), c.combat_actors().node_position(2, 255));
    EXPECT_EQ(error_of([&] { look.resolve(0x1234); }).rfind(
                  "Combat play: object 0x1234 is not an actor of the world (combat_play:", 0),
              0u);
    // Actor byte +346c keeps a candidate out of the lock pick only.
    std::vector<tovik::TargetRef> cycle;
    EXPECT_EQ(tovik::pick_lock_target(c.pick_host(0), 0, cycle), 0x100002u);
    s.level.w.world.actor(2).set_flag_346c(1);
    cycle.clear();
    EXPECT_EQ(tovik::pick_lock_target(c.pick_host(0), 0, cycle), 0u);
    EXPECT_EQ(tovik::pick_auto_target(c.pick_host(0), 0), 0x100002u);
    s.level.w.world.actor(2).set_flag_346c(0);
    // A blocked line of sight keeps a candidate out.
    s.level.blocked = 0x100002;
    EXPECT_EQ(tovik::pick_auto_target(c.pick_host(0), 0), 0u);
    s.level.blocked = 0;
    c.set_target_candidates({{0x100001, 101}, {0x100002, 102}});
    // A dying enemy drops out at once.
    s.level.w.world.actor(1).status_record().top_action = 27;
    EXPECT_EQ(c.kind_c4(0x100001), 0);
    EXPECT_FALSE(tovik::target_pickable(c.pick_host(0), 0x100001));
}


TEST(CombatPlaySession, LoadoutAndAddedItemsReportTheSummary) {
    Session s;
    CombatPlaySession& c = s.session;
    // Outside a frame the line waits for the next frame's report.
    EXPECT_EQ(c.apply_equipment_loadout(tovik::parse_loadout_option("default")),
              "slot 0 item 106 15/45, slot 5 item 129 0/0; holding slot 0");
    EXPECT_EQ(s.level.w.world.actor(0).status_record().selection, 0);
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    c.begin_frame(in);
    EXPECT_EQ(c.add_player_item(kGoggles),
              "slot 0 item 106 15/45, slot 5 item 129 0/0, slot 6 item 73 0/0; holding slot 0");
    EXPECT_EQ(c.end_frame().lines,
              registered_lines({
                  "Loadout accept (002bcb50): slot 0 item 106 15/45, slot 5 item 129 0/0; holding "
                  "slot 0",
                  "Add item 73 (00143df0): slot 0 item 106 15/45, slot 5 item 129 0/0, slot 6 item "
                  "73 0/0; holding slot 0"}));
    EXPECT_EQ(error_of([&] { c.apply_equipment_loadout(tovik::parse_loadout_option("hip=129")); }),
              "--loadout: item 129 has class 9, not the hip point 3 (002bf090 lists items by class)");
}

TEST(CombatPlaySession, AppendAndResetActors) {
    Session s;
    CombatPlaySession& c = s.session;
    EXPECT_EQ(error_of([&] { c.append_actor(200, std::nullopt, false, {}, std::nullopt); }),
              "Combat play: append one actor right after the world appends it");
    s.level.w.world.add_ai_actor(tovik::test::npc_config(), s.level.w.animation(),
                                 SteppedWorld::tuning(),
                                 tovik::SoloActorController{s.level.w.controllers[0].get()}, true,
                                 {});
    s.level.w.world.actor(3).status_record().inventory_view = 1;
    c.append_actor(200, hit_model(), false, {kGun, -1, 1}, std::nullopt);
    EXPECT_EQ(c.object_id(0x100003), 200);
    EXPECT_EQ(c.combat_world().inventory(3).slots[0].weapon_id, kGun);
    EXPECT_EQ(c.aim_penalty(3), 0.0f);
    EXPECT_EQ(s.level.w.world.actor(3).status_record().selection, 0);
    EXPECT_EQ(error_of([&] { c.append_actor(201, std::nullopt, false, {}, std::nullopt); }),
              "Combat play: append one actor right after the world appends it");

    EXPECT_EQ(error_of([&] { c.reset_actor(4, std::nullopt, {}, std::nullopt); }),
              "Combat play: reset of an unknown actor");
    EXPECT_EQ(error_of([&] { c.reset_actor(0, std::nullopt, {}, std::nullopt); }),
              "Combat play: a reset actor is an AI actor");
    c.reset_actor(3, hit_model(), {}, std::nullopt);
    EXPECT_EQ(c.object_id(0x100003), 200);
    EXPECT_EQ(c.combat_world().inventory(3).slots[0].weapon_id, -1);
    // Frames run with the new actor hooked.
    s.frame();
}

TEST(CombatPlaySession, ActionsNoticesAndFollowUps) {
    Session s;
    CombatPlaySession& c = s.session;
    // An AI fire at an object ID that names nothing fires with no target.
    s.level.w.world.actor(1).set_activation_hook([] { return std::uint8_t{0}; });
    s.level.w.world.actor(1).activate(false);
    c.combat_world().inventory(1).slots[0] = {1, kGun, 1, 0};
    c.combat_world().inventory(1).active_slot = 0;
    c.combat_actors().write_inventory_view(1, c.combat_world());
    std::vector<std::string> notices;
    c.set_fire_notice(1, [&](std::uint64_t object, bool flag) {
        notices.push_back(std::to_string(object) + (flag ? " set" : " clear"));
    });
    CombatActorAction fire;
    fire.actor = 1;
    fire.kind = CombatActorAction::kAiFire;
    fire.fire.target_id = 999;
    c.queue_actor_action(fire);
    s.session.combat_actors().secondary_state(1).current = 2;
    s.session.combat_actors().secondary_state(1).next = 2;
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    c.begin_frame(in);
    // The last round leaves an empty clip without reserve: no reload queued.
    EXPECT_EQ(c.combat_world().inventory(1).slots[0].loaded, 0);
    const CombatPlayFrame frame = c.end_frame();
    EXPECT_EQ(weapon_events(frame, 13), 1u);
    for (const tovik::CombatEvent& e : frame.events) {
        if (e.weapon && e.weapon->kind == 6) {
            EXPECT_EQ(e.weapon->shot->target, 0u);
        }
    }
    // A shot of an NPC counts in no statistic.
    EXPECT_EQ(c.agent_statistics()->value(9), 0u);

    // A queued aim action: the NPC takes the player (object ID 100) as its
    // aim object at the next begin_frame; a message the handler does not take fails.
    CombatActorAction aim;
    aim.actor = 1;
    aim.kind = CombatActorAction::kAim;
    aim.aim.opcode = 0x3e;
    aim.aim.first = 100;
    c.queue_actor_action(aim);
    c.begin_frame(in);
    c.end_frame();
    EXPECT_EQ(c.combat_actors().actor_attach_record(1).aim_object, 0x100000u);
    EXPECT_EQ(c.combat_actors().actor_attach_record(1).aim_object_id, 100);
    aim.aim.opcode = 0x3f;
    c.run_actor_action(aim);
    EXPECT_EQ(c.combat_actors().actor_attach_record(1).aim_object, 0u);
    EXPECT_EQ(c.combat_actors().actor_attach_record(1).aim_object_id, -1);
    aim.aim.opcode = 0x40;
    c.queue_actor_action(aim);
    EXPECT_EQ(error_of([&] { c.begin_frame(in); }),
              "Combat play: an AI action the aim handler does not take");
}

TEST(CombatPlaySession, TheWeaponStageSendsFireForTheNextFrame) {
    Session s;
    CombatPlaySession& c = s.session;
    std::int32_t lock_mode = 0;
    std::uint32_t word_0 = 0, flags = 0;
    std::int32_t word_1 = 0;
    tovik::PadCombatFields pad{&lock_mode, &word_0, &word_1, &flags, 0, 0};
    CombatPlayFrameInput in;
    in.dt = 1.0f / 60.0f;
    in.fire_value = 1.0f;
    c.begin_frame(in);
    c.weapon_stage(pad);
    CombatPlayFrame pressed = c.end_frame();
    ASSERT_EQ(pressed.fire_requests.size(), 1u);
    EXPECT_EQ(pressed.fire_requests[0].target, 0u);
    EXPECT_EQ(weapon_events(pressed, 13), 0u);  // not fired yet
    EXPECT_EQ(pressed.shot_count, 1u);
    // The queued fire runs at the next begin_frame.
    in.fire_value = 0.0f;
    s.ready_to_fire();
    c.begin_frame(in);
    c.weapon_stage(pad);
    const CombatPlayFrame next = c.end_frame();
    EXPECT_EQ(weapon_events(next, 13), 1u);
    EXPECT_TRUE(next.fire_requests.empty());
    EXPECT_EQ(c.combat_world().inventory(0).slots[0].loaded, 4);
    EXPECT_EQ(c.agent_statistics()->value(9), 1u);
    EXPECT_EQ(error_of([&] { c.weapon_stage(pad); }),
              "Combat play: the weapon stage outside begin_frame / end_frame");
}

// The player's pad frame runs the targeting and weapon stages: a frame with
// the fire trigger held sends fire that the next frame's begin_frame runs;
// an actor step without pad input runs neither stage.
TEST(CombatPlaySession, ThePlayersPadFrameRunsTheTargetingAndWeaponStages) {
    Session s;
    CombatPlaySession& c = s.session;
    s.inputs.assign(s.level.w.world.size(), {});
    const CombatPlayFrame idle = s.frame();
    EXPECT_TRUE(idle.visible_target_counts.empty());
    EXPECT_TRUE(idle.fire_requests.empty());

    s.inputs[0].has_pad = 1;
    CombatPlayFrameInput in;
    in.fire_value = 1.0f;
    const CombatPlayFrame pressed = s.frame(in);
    EXPECT_EQ(pressed.visible_target_counts.size(), 1u);
    ASSERT_EQ(pressed.fire_requests.size(), 1u);
    EXPECT_EQ(pressed.shot_count, 1u);
    EXPECT_EQ(weapon_events(pressed, 13), 0u);
    const CombatPlayFrame next = s.frame();
    EXPECT_EQ(weapon_events(next, 13), 1u);
    EXPECT_EQ(c.combat_world().inventory(0).slots[0].loaded, 4);
    EXPECT_EQ(c.agent_statistics()->value(9), 1u);
}

// The hooks go into the player only and leave with the session; the zoom
// only when the session zooms the player's weapon.
TEST(CombatPlaySession, ThePadHooksLiveWithTheSession) {
    for (const bool zoom : {false, true}) {
        SCOPED_TRACE(zoom ? "weapon zoom" : "no weapon zoom");
        Level level;
        CombatPlayConfig config = level.config();
        config.weapon_zoom = zoom;
        auto session =
            std::make_unique<CombatPlaySession>(level.w.world, level.database, std::move(config));
        const tovik::PadCombatHooks& player = level.w.world.actor(0).pad_combat_hooks();
        const std::vector<std::pair<const char*, bool>> installed = {
            {"targeting reset", static_cast<bool>(player.targeting_reset)},
            {"targeting clear", static_cast<bool>(player.targeting_clear)},
            {"targeting stage", static_cast<bool>(player.targeting_stage)},
            {"weapon stage", static_cast<bool>(player.weapon_stage)},
            {"crosshair state", static_cast<bool>(player.crosshair_state)},
            {"camera lock", static_cast<bool>(player.camera_lock)},
            {"lock valid", static_cast<bool>(player.lock_valid)},
            {"hold class", static_cast<bool>(player.hold_class)},
            {"aim layer point", static_cast<bool>(player.aim_layer_point)},
            {"menu open", static_cast<bool>(player.menu_open)},
            {"cursor up", static_cast<bool>(player.cursor_up)},
            {"cursor down", static_cast<bool>(player.cursor_down)},
            {"cycle back", static_cast<bool>(player.cycle_back)},
            {"cycle forward", static_cast<bool>(player.cycle_forward)},
            {"take", static_cast<bool>(player.take)},
            {"close menu", static_cast<bool>(player.close_menu)},
            {"confirm sound", static_cast<bool>(player.confirm_sound)},
            {"object gone", static_cast<bool>(player.object_gone)},
        };
        for (const auto& [name, set] : installed) EXPECT_TRUE(set) << name;
        EXPECT_EQ(static_cast<bool>(player.weapon_zoom), zoom);
        EXPECT_FALSE(level.w.world.actor(1).pad_combat_hooks().targeting_stage);
        session.reset();
        EXPECT_FALSE(player.targeting_stage);
        EXPECT_FALSE(player.crosshair_state);
        EXPECT_FALSE(player.weapon_zoom);
        EXPECT_FALSE(player.menu_open);
    }
}

// The crosshair state goes into the player's status byte: the level's
// crosshair answers from the pad's two bytes, the held item's facts and,
// while the reticle cycles, the reticle weapon's index; without it the
// held-item cycle answers from the held record itself.
TEST(CombatPlaySession, TheCrosshairStateOfThePadFrame) {
    struct Asked {
        bool a = false, b = false;
        std::optional<tovik::HudCrosshairRecord> held;
        std::optional<std::int32_t> cycle;
    };
    std::vector<Asked> asked;
    Session s([&](CombatPlayConfig& c) {
        c.crosshair = [&](bool a, bool b, const std::optional<tovik::HudCrosshairRecord>& held,
                          const std::optional<std::int32_t>& cycle) {
            asked.push_back({a, b, held, cycle});
            return std::int8_t{42};
        };
    });
    tovik::set_weapon_record_u32(s.level.database.records[kHip], field::kReticleIndex, 7);
    const tovik::PadCombatHooks& hooks = s.level.w.world.actor(0).pad_combat_hooks();
    tovik::ActorAnimationReceiverState& status = s.level.w.world.actor(0).status_record();
    tovik::PadCombatFields pad;
    pad.pad_byte_a = 1;
    hooks.crosshair_state(pad);
    EXPECT_EQ(status.crosshair_state, 42);
    // The reticle weapon counts only while the reticle cycles.
    s.session.combat_world().inventory(0).reticle_weapon = kHip;
    hooks.crosshair_state(pad);
    status.reticle_cycling = 1;
    hooks.crosshair_state(pad);
    ASSERT_EQ(asked.size(), 3u);
    const tovik::HudCrosshairRecord gun =
        tovik::held_item_facts(&s.level.database.records[kGun]);
    for (const Asked& a : asked) {
        EXPECT_TRUE(a.a);
        EXPECT_FALSE(a.b);
        EXPECT_EQ(a.held, gun);
    }
    EXPECT_EQ(asked[0].cycle, std::nullopt);
    EXPECT_EQ(asked[1].cycle, std::nullopt);
    EXPECT_EQ(asked[2].cycle, 7);

    Session plain;
    tovik::ActorAnimationReceiverState& plain_status =
        plain.level.w.world.actor(0).status_record();
    plain_status.crosshair_state = 9;
    plain.level.w.world.actor(0).pad_combat_hooks().crosshair_state(pad);
    EXPECT_EQ(plain_status.crosshair_state,
              tovik::next_held_mode(1, 0, &plain.level.database.records[kGun], std::nullopt));
}

// The vision HUD step, the last of each actor's combat update, reads the
// goggles' mode the IR switch left (else the crosshair state): a change of
// the player's (its view byte and controlled byte set) asks for the vision
// mode, the HUD's colours and the particles' night flag through the
// configuration's vision HUD, and mode 2 starts the thermal hum; an
// unchanged mode says nothing, and taking the mode away stops the hum.
TEST(CombatPlaySession, TheVisionHudStepTurnsTheGogglesModeIntoVisionCommands) {
    std::vector<std::pair<std::uint64_t, tovik::GogglesEvent>> heard;
    Session s([&](CombatPlayConfig& c) {
        c.vision_hud = [&](std::uint64_t actor, const tovik::GogglesEvent& e) { heard.emplace_back(actor, e); };
    });
    EXPECT_TRUE(s.frame().vision_events.empty());
    s.session.combat_world().item_trigger_state(0).goggle_mode_override = 2;
    const CombatPlayFrame on = s.frame();
    const auto command = [](std::uint32_t kind, std::uint32_t value) {
        return std::pair<std::uint64_t, tovik::GogglesEvent>{0, tovik::GogglesEvent{kind, value}};
    };
    EXPECT_EQ(on.vision_events, (std::vector<std::pair<std::uint64_t, tovik::GogglesEvent>>{
                                    command(3, 2), command(4, 0), command(5, 0), command(6, 0x4F1FD0)}));
    EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, tovik::GogglesEvent>>{command(3, 2), command(4, 0),
                                                                                command(5, 0)}));
    EXPECT_TRUE(s.frame().vision_events.empty());
    s.session.combat_world().item_trigger_state(0).goggle_mode_override = 0;
    EXPECT_EQ(s.frame().vision_events, (std::vector<std::pair<std::uint64_t, tovik::GogglesEvent>>{
                                           command(3, 0), command(4, 0), command(5, 0), command(7, 0x4F1FD0)}));

    Session plain;
    plain.session.combat_world().item_trigger_state(0).goggle_mode_override = 1;
    EXPECT_EQ(error_of([&] { plain.frame(); }),
              "Combat play: the vision HUD calls 002609e0 / 00241e30 and 0053b540 of 001b31b0 need "
              "CombatPlayConfig::vision_hud");
}

// The aim view through the head turns by the aim layer's rotation; the zoom
// runs the weapon's field of view on the player's weapon block, and each zoom
// sound goes into the frame with the block's zoom level.
TEST(CombatPlaySession, TheAimLayerPointAndTheWeaponZoom) {
    Session s([](CombatPlayConfig& c) { c.weapon_zoom = true; });
    const tovik::PadCombatHooks& hooks = s.level.w.world.actor(0).pad_combat_hooks();
    EXPECT_EQ(hooks.aim_layer_point(), (tovik::Float4{0, 0, 0, 1}));
    s.session.combat_actors().aim_layer(0).smoothed_rotation = {0.0f, 0.0f, 0.6f, 0.8f};
    EXPECT_EQ(hooks.aim_layer_point(), (tovik::Float4{0.0f, 0.0f, 0.6f, 0.8f}));

    tovik::WeaponRecord& gun = s.level.database.records[kGun];
    tovik::set_weapon_record_u32(gun, field::kZoomMin, std::bit_cast<std::uint32_t>(1.0f));
    tovik::set_weapon_record_u32(gun, field::kZoomMax, std::bit_cast<std::uint32_t>(4.0f));
    tovik::set_weapon_record_u32(gun, field::kSmoothZoom, 1);
    tovik::set_weapon_record_u32(gun, field::kZoomSweepTime, std::bit_cast<std::uint32_t>(1.0f));
    tovik::WeaponFieldOfViewInput in;
    in.zoom_held = 1;
    in.direction = 1;
    in.current_fov = 1.2f;
    in.elapsed = 0.1f;
    tovik::WeaponInventory expected = s.session.combat_world().inventory(0);
    std::vector<bool> expected_sounds;
    tovik::WeaponFieldOfViewInput reference = in;
    reference.zoom_sound = [&](bool start) { expected_sounds.push_back(start); };
    const float expected_fov = tovik::weapon_field_of_view(expected, s.level.database, reference);
    ASSERT_EQ(expected_sounds, std::vector<bool>{true});

    CombatPlayFrameInput frame_in;
    frame_in.dt = 0.1f;
    s.session.begin_frame(frame_in);
    EXPECT_EQ(hooks.weapon_zoom(in), expected_fov);
    const CombatPlayFrame frame = s.session.end_frame();
    EXPECT_EQ(frame.zoom_sounds, (std::vector<tovik::ZoomSound>{{0, true, expected.zoom}}));
    EXPECT_EQ(s.session.combat_world().inventory(0).zoom, expected.zoom);
}

// The camera's lock and the lock movement's pick hold while the recorded
// object ID still names the actor; the reset forgets both targets.
TEST(CombatPlaySession, TheCameraLockFollowsTheRecordedTarget) {
    Session s;
    CombatPlaySession& c = s.session;
    const tovik::PadCombatHooks& hooks = s.level.w.world.actor(0).pad_combat_hooks();
    const std::uint64_t npc = s.level.w.world.actor(1).handle();
    tovik::TargetingState& focus = c.target_focus();
    focus.subtarget = 3;
    tovik::PadCombatHooks::CameraLock none = hooks.camera_lock();
    EXPECT_FALSE(none.present);
    EXPECT_EQ(none.handle, 0u);
    EXPECT_EQ(none.subtarget, 3);

    focus.target = {npc, 101};
    const tovik::PadCombatHooks::CameraLock lock = hooks.camera_lock();
    EXPECT_TRUE(lock.present);
    EXPECT_EQ(lock.handle, npc);
    EXPECT_EQ(lock.object_id, 101);
    focus.target = {npc, 102};  // the slot names another object now
    EXPECT_FALSE(hooks.camera_lock().present);
    EXPECT_EQ(hooks.camera_lock().handle, 0u);

    c.lock_state().lock = {npc, 101};
    EXPECT_TRUE(hooks.lock_valid());
    c.lock_state().lock = {npc, 7};
    EXPECT_FALSE(hooks.lock_valid());
    c.lock_state().lock = {npc, 101};
    focus.target = {npc, 101};
    hooks.targeting_reset();
    EXPECT_EQ(c.lock_state().lock, (tovik::TargetRef{0, -1}));
    EXPECT_EQ(focus.target, (tovik::TargetRef{0, -1}));
    EXPECT_FALSE(hooks.lock_valid());

    focus.no_target_timer = 0.5f;
    focus.retrigger_timer = 0.25f;
    hooks.targeting_clear();
    EXPECT_EQ(focus.no_target_timer, 0.0f);
    EXPECT_EQ(focus.retrigger_timer, 0.0f);
    EXPECT_EQ(hooks.hold_class(), tovik::current_hold_class(c.combat_world().inventory(0),
                                                           s.level.database));
}

TEST(CombatPlaySession, WithTheThrowSession) {
    Session s([](CombatPlayConfig& c) {
        c.throws = tovik::CombatThrowConfig{};
        c.throws->motion_registry.resize(c.object_ids.size());
        c.throws->projectile_tuning = tovik::ThrownProjectileTuning{0.5f, 0.2f};
        c.throws->gravity = tovik::CombatPoint{0, 0, -20.0f, 0};
        c.throws->none_word = 0xFFFFFFFFu;
        c.throws->explosion = [](const tovik::BlastRequest&) {};
        c.throws->first_identity = 0x500;
        c.throws->first_launch_number = 1;
    });
    CombatPlaySession& c = s.session;
    ASSERT_NE(c.combat_throws(), nullptr);
    const CombatPlayFrame frame = s.frame();
    EXPECT_TRUE(frame.throws_frame.has_value());
    s.level.w.world.add_ai_actor(tovik::test::npc_config(), s.level.w.animation(),
                                 SteppedWorld::tuning(),
                                 tovik::SoloActorController{s.level.w.controllers[0].get()}, true,
                                 {});
    EXPECT_EQ(error_of([&] { c.append_actor(200, std::nullopt, false, {}, std::nullopt); }),
              "Combat play: an appended actor needs its motion registry for the throw flow");
    EXPECT_EQ(error_of([&] { c.reset_actor(1, std::nullopt, {}, std::nullopt); }),
              "Combat play: a reset actor needs its motion registry for the throw flow");
    // Releasing effect slots goes to the throw session (slots 0 to 2).
    EXPECT_EQ(error_of([&] { s.level.w.world.actor(2).deactivate(true); }), "");
}

// The death of an actor that holds an item reads the actor's secondary mode
// input through the session's hook, and the held item's secondary value the
// death hands back goes to the actor's secondary record by the guarded write:
// a request byte holding a one-shot state (21, 22, 24) keeps it.
TEST(CombatPlaySession, AnActorsDeathReadsItsHeldItemAndWritesTheSecondaryByte) {
    Session s;
    CombatPlaySession& c = s.session;
    tovik::SoloActorSimulation& npc = s.level.w.world.actor(1);
    const tovik::ActorDeathHost host = npc.impl().death_host();
    ASSERT_TRUE(host.describe_held_item);
    tovik::SecondaryModeInput held;
    held.request = 9;
    host.describe_held_item(held);
    EXPECT_EQ(held.request, 0);  // mode 0
    EXPECT_EQ(held.current_slot, c.combat_world().inventory(1).active_slot);
    struct Case {
        std::uint8_t request;
        std::uint8_t value;
        std::uint8_t request_after;
    };
    for (const Case k : {Case{0, 3, 3}, Case{21, 4, 21}, Case{22, 5, 22}, Case{24, 6, 24},
                         Case{23, 7, 7}}) {
        tovik::ActorSecondaryState& state = c.combat_actors().secondary_state(1);
        state.request = k.request;
        host.set_secondary_component(k.value);
        EXPECT_EQ(state.request, k.request_after) << int(k.request);
        EXPECT_EQ(state.request2, k.value) << int(k.request);
    }
}

// An actor that comes back starts its upper-body layer afresh: the session's
// activation hook clears the secondary record (one-shots with it) and the AI's
// reload byte of the weapon block, then sets the secondary mode that a fresh
// mode-0 input asks for. Without it a deactivated NPC could not come back.
// The activation callback (a LAN level's authored NPC entering the network)
// is no part of the session's: it stays, and runs after the session's hook,
// only on an activation that asks for it.
TEST(CombatPlaySession, AReactivatedActorStartsItsSecondaryLayerAfresh) {
    Session s;
    CombatPlaySession& c = s.session;
    tovik::ActorWorld& world = s.level.w.world;
    world.add_ai_actor(tovik::test::npc_config(), s.level.w.animation(), SteppedWorld::tuning(),
                       tovik::SoloActorController{s.level.w.controllers[0].get()}, true, {});
    std::vector<std::uint8_t> callback_saw_current;
    world.actor(3).set_activation_callback([&] {
        callback_saw_current.push_back(c.combat_actors().secondary_state(3).current);
    });
    world.actor(3).status_record().inventory_view = 1;
    c.append_actor(200, hit_model(), false, {kGun, -1, 1}, std::nullopt);
    for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{3}}) {
        SCOPED_TRACE(n);
        tovik::SoloActorSimulation& npc = world.actor(n);
        tovik::ActorSecondaryState& state = c.combat_actors().secondary_state(n);
        state.current = 7;
        state.next = 7;
        state.request = 21;
        state.one_shots[0].clip_set = 1;
        c.combat_world().inventory(n).ai_reloading = 1;
        npc.deactivate(false);
        ASSERT_EQ(error_of([&] { npc.activate(false); }), "");
        tovik::SecondaryModeInput fresh;
        npc.impl().death_host().describe_held_item(fresh);
        const auto mode = static_cast<std::uint8_t>(tovik::select_secondary_mode(fresh) >> 8);
        EXPECT_EQ(state.current, 0);
        EXPECT_EQ(state.next, 0);
        EXPECT_EQ(state.request, mode);
        EXPECT_EQ(state.request2, mode);
        EXPECT_EQ(state.one_shots[0].clip_set, 0);
        EXPECT_EQ(c.combat_world().inventory(n).ai_reloading, 0);
        EXPECT_EQ(npc.impl().activation_byte, mode);
    }
    EXPECT_TRUE(callback_saw_current.empty());
    // An activation that asks for the callback runs it after the reset; a
    // reset of the actor's combat state keeps it.
    c.reset_actor(3, hit_model(), {}, std::nullopt);
    for (int round = 0; round < 2; ++round) {
        c.combat_actors().secondary_state(3).current = 7;
        world.actor(3).deactivate(false);
        world.actor(3).activate(true);
    }
    EXPECT_EQ(callback_saw_current, (std::vector<std::uint8_t>{0, 0}));
}

TEST(CombatPlaySession, SkippedActionsAndDeactivationLine) {
    Session s([](CombatPlayConfig& c) {
        c.skip_queued_action = [](std::uint64_t actor) { return actor == 0; };
    });
    CombatPlaySession& c = s.session;
    c.queue_actor_action(s.player_fire());
    const CombatPlayFrame frame = s.frame();
    EXPECT_EQ(weapon_events(frame, 13), 0u);
    EXPECT_EQ(c.combat_world().inventory(0).slots[0].loaded, 5);
    // Releasing an actor's effect slots without the throw session writes a line.
    s.level.w.world.actor(2).deactivate(true);
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    c.begin_frame(in);
    // The deactivation also takes the actor out of the registry.
    EXPECT_EQ(c.end_frame().lines,
              (std::vector<std::string>{"0022c720 unregistered actor 2",
                                        "00185d40 actor 2: slots off, sound stop G_TASER_BODY"}));
}

}  // namespace combat_play_test
