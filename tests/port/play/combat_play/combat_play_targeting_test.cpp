#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "linked_level.h"
#include "solo_actor_impl.h"
#include "physics_levels.h"
#include "solo_los_world.h"

namespace combat_play_targeting_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::linked_level::Linked;

// The player (y = 10, facing +y) and two NPCs ten units ahead: A to the left,
// B to the right; a wall across y = 15 right of x = 1 hides B from the
// player's eye but not A.
struct Range {
    SoloCollisionWorld collision;
    std::unique_ptr<Linked> level;
    std::int32_t lock_mode = 0;
    std::uint32_t word_0 = 0, flags = 0;
    std::int32_t word_1 = 0;
    std::uint8_t lock_byte = 0;
    std::int32_t lock_held = 0, held_lock_id = -1;
    std::int32_t clock = 0;

    explicit Range(bool wall, const std::function<void(CombatPlayConfig&)>& adjust = {}) {
        test::LevelMesh mesh;
        if (wall) {
            mesh.quad({1, 15, -5}, {10, 15, -5}, {10, 15, 5}, {1, 15, 5}, 0x02);
            collision.add_geometry(test::level_col5(mesh), "wall", std::nullopt);
        }
        level = std::make_unique<Linked>(2, adjust,
                                         std::vector<Float4>{{-4, 20, 0, 1}, {4, 20, 0, 1}});
        if (wall) level->los = solo_los_world(collision);
    }
    CombatPlaySession& session() { return *level->session; }
    std::uint64_t npc(std::uint64_t n) const { return level->world.actor(n).handle(); }

    PadCombatFields pad() {
        PadCombatFields p;
        p.lock_mode = &lock_mode;
        p.word_0 = &word_0;
        p.word_1 = &word_1;
        p.flags = &flags;
        p.lock_byte = &lock_byte;
        p.lock_held = &lock_held;
        p.held_lock_id = &held_lock_id;
        return p;
    }

    CombatPlayFrameInput input() const {
        CombatPlayFrameInput in;
        in.dt = 0.1f;
        return in;
    }

    // One frame of the targeting stage with the lock button held or not.
    CombatPlayFrame frame(bool lock_button, float flashlight = 0.0f) {
        CombatPlayFrameInput in;
        in.dt = 0.1f;
        clock += 100;
        in.clock_ms = clock;
        in.lock_button = lock_button ? 1 : 0;
        in.flashlight_value = flashlight;
        session().begin_frame(in);
        PadCombatFields fields = pad();
        session().targeting_stage(fields);
        return session().end_frame();
    }
};

// The weapon stage's two pad bytes are the aim mode and the aim view's
// near-and-still byte (as the pad frame hands them). Through the aim view a
// thrown item (fire mode 1) aims freely: released, it goes at no target to
// the point the view's thrown point stored, not to a point the weapon block
// makes of its own. An aimed throw (mode 7) aims freely only through a view
// that is near and still: then at the view's aim range along the aim view's
// frame; otherwise 200 ahead and 4 up of the thrower.
TEST(CombatPlayTargeting, AThrowFromTheAimViewAimsWhereTheViewAims) {
    const auto camera = [] {
        CombatMatrix m = combat_matrix(kConsoleIdentity);
        m[3] = {0.0f, 0.0f, 1.5f, 1.0f};
        return m;
    };
    struct Case {
        const char* name;
        std::uint8_t hold_class;
        std::uint8_t near_and_still;
        std::uint8_t free_aim;
        CombatPoint aim_point;
    };
    for (const Case& c : {Case{"thrown item", 1, 0, 1, {0, 31.5f, 1.5f, 1}},
                          Case{"aimed throw, near and still", 7, 1, 1, {0, 31, 1.5f, 1}},
                          Case{"aimed throw, moving", 7, 0, 0, {0, 210, 4, 1}}}) {
        SCOPED_TRACE(c.name);
        Range r(false, [&](CombatPlayConfig& config) {
            config.aim_view_camera = camera;
            config.aim_point_camera = camera;
            CombatThrowConfig& t = config.throws.emplace();
            t.motion_registry.resize(config.object_ids.size());
            t.projectile_tuning = ThrownProjectileTuning{0.5f, 0.2f};
            t.gravity = CombatPoint{0, 0, -20.0f, 0};
            t.none_word = 0xFFFFFFFFu;
            t.explosion = [](const BlastRequest&) {};
            t.first_identity = 0x500;
            t.first_launch_number = 1;
        });
        WeaponRecord& held = r.level->database.records[test::linked_level::kGun];
        set_weapon_record_u8(held, weapon_field::kHoldClass, c.hold_class);
        set_weapon_record_u32(held, weapon_field::kRangeFar, 30);
        r.lock_mode = kLockModeAimView;
        std::vector<ActorFireRequest> sent;
        for (const float trigger : {1.0f, 0.0f}) {
            CombatPlayFrameInput in = r.input();
            in.fire_value = trigger;
            r.session().begin_frame(in);
            PadCombatFields fields = r.pad();
            fields.pad_byte_a = 1;  // the aim mode
            fields.pad_byte_b = c.near_and_still;
            r.session().targeting_stage(fields);
            r.session().weapon_stage(fields);
            const CombatPlayFrame frame = r.session().end_frame();
            sent.insert(sent.end(), frame.fire_requests.begin(), frame.fire_requests.end());
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].free_aim, c.free_aim);
        EXPECT_EQ(sent[0].target, 0u);
        EXPECT_EQ(sent[0].aim_point, c.aim_point);
    }
}

// The player's aimed throw (a grenade held, looking through the aim view
// with the aim flag set, the trigger down) previews its arc from the hand
// toward where the item would land, with the item's maximum speed under the
// throw session's gravity; without the aim flag nothing is previewed, and
// without the throw session the preview names what it needs.
TEST(CombatPlayTargeting, AnAimedThrowPreviewsItsArcFromTheHand) {
    const auto camera = [] {
        CombatMatrix m = combat_matrix(kConsoleIdentity);
        m[3] = {0.0f, 0.0f, 1.5f, 1.0f};
        return m;
    };
    const auto range = [&](bool with_throws) {
        auto r = std::make_unique<Range>(false, [&](CombatPlayConfig& c) {
            c.aim_view_camera = camera;
            c.aim_point_camera = camera;
            if (!with_throws) return;
            CombatThrowConfig& t = c.throws.emplace();
            t.motion_registry.resize(c.object_ids.size());
            t.projectile_tuning = ThrownProjectileTuning{0.5f, 0.2f};
            t.gravity = CombatPoint{0, 0, -20.0f, 0};
            t.none_word = 0xFFFFFFFFu;
            t.explosion = [](const BlastRequest&) {};
            t.first_identity = 0x500;
            t.first_launch_number = 1;
        });
        WeaponRecord& grenade = r->level->database.records[test::linked_level::kGun];
        set_weapon_record_u8(grenade, weapon_field::kHoldClass, 1);
        set_weapon_record_u32(grenade, weapon_field::kPower, 30);
        r->lock_mode = kLockModeAimView;
        return r;
    };
    const auto throw_frame = [](Range& r, std::uint8_t aim_flag) {
        CombatPlayFrameInput in = r.input();
        in.fire_value = 1.0f;
        r.session().begin_frame(in);
        PadCombatFields fields = r.pad();
        fields.pad_byte_a = aim_flag;
        r.session().targeting_stage(fields);
        r.session().weapon_stage(fields);
        return r.session().end_frame();
    };

    const auto r = range(true);
    EXPECT_FALSE(throw_frame(*r, 0).throw_arc.has_value());
    const CombatPlayFrame aimed = throw_frame(*r, 1);
    ASSERT_TRUE(aimed.throw_arc.has_value());
    const ThrowArc& arc = *aimed.throw_arc;
    ASSERT_GE(arc.points.size(), 2u);
    // The start stands level with the hand, 1.0 to the side of the line to
    // the landing point (a horizontal side five half widths long); the arc
    // ends on its way down.
    const auto hand = r->level->world.actor(0).node_position(20);
    EXPECT_EQ(arc.points.front()[2], hand[2]);
    EXPECT_EQ(arc.half_width[2], 0.0f);
    EXPECT_FLOAT_EQ(arc.points.front()[0], hand[0] + arc.half_width[0] * 5.0f);
    EXPECT_FLOAT_EQ(arc.points.front()[1], hand[1] + arc.half_width[1] * 5.0f);
    EXPECT_LT(arc.points.back()[2], arc.points[arc.points.size() - 2][2]);
    EXPECT_FALSE(throw_frame(*r, 0).throw_arc.has_value());

    const auto without = range(false);
    EXPECT_EQ(error_of([&] { throw_frame(*without, 1); }),
              "Combat play: the arc preview 0025cdc0 without the throw session (the gravity "
              "004f5430 / *004f5438, *004f7fe0)");
}

// The lock button picks an enemy in view and the player's aim action takes
// it as the aim object; an enemy behind the wall is never picked, and the
// same enemy is picked once the wall is gone.
TEST(CombatPlayTargeting, LockPicksAnEnemyInViewNeverOneBehindAWall) {
    struct Case {
        bool wall;
        std::uint64_t candidate;  // NPC actor index
        bool picked;
    };
    for (const Case& c : {Case{true, 1, true}, Case{true, 2, false}, Case{false, 2, true}}) {
        SCOPED_TRACE("wall " + std::to_string(c.wall) + " npc " + std::to_string(c.candidate));
        Range r(c.wall);
        const std::uint64_t target = r.npc(c.candidate);
        r.session().set_target_candidates(
            {{target, r.session().object_id(target)}});
        std::vector<TargetingEvent> events;
        for (int k = 0; k < 4; ++k) {
            const CombatPlayFrame f = r.frame(true);
            events.insert(events.end(), f.targeting_events.begin(), f.targeting_events.end());
            ASSERT_EQ(f.visible_target_counts.size(), 1u);
        }
        const ActorAimRecord& aim = r.session().combat_actors().actor_attach_record(0);
        if (c.picked) {
            EXPECT_EQ(r.session().lock_state().lock.object, target);
            EXPECT_EQ(r.lock_held, 1);
            EXPECT_EQ(r.held_lock_id, r.session().object_id(target));
            EXPECT_EQ(aim.aim_object, target);
            EXPECT_EQ(aim.aim_object_id, r.session().object_id(target));
        } else {
            EXPECT_EQ(r.session().lock_state().lock.object, 0u);
            EXPECT_EQ(r.lock_held, 0);
            EXPECT_NE(aim.aim_object, target);
        }
        bool aim_event = false;
        for (const TargetingEvent& e : events)
            aim_event = aim_event || e.kind == TargetingEventKind::aim_action;
        EXPECT_TRUE(aim_event);
    }
}

// The target the player's aim shows holds the gun at its eye, whether the
// lock holds it or the automatic pick found it (NPC A, 22 degrees left of
// where the player faces, with the lock button up): its aim record names
// it, the aim solve points at its eye, and the hand's shot frame turns at
// that point from the muzzle. With no target the aim ahead leaves the gun
// as the hand holds it.
TEST(CombatPlayTargeting, TheShownTargetLockedOrAutomaticHoldsTheGunAtIt) {
    struct Case {
        const char* name;
        bool candidate;
        bool lock_button;
    };
    for (const Case& c : {Case{"automatic target", true, false}, Case{"locked target", true, true},
                          Case{"no target", false, false}}) {
        SCOPED_TRACE(c.name);
        Range r(false);
        const std::uint64_t target = r.npc(1);
        std::vector<TargetRef> candidates;
        if (c.candidate) candidates.push_back({target, r.session().object_id(target)});
        r.session().set_target_candidates(candidates);
        ActorWorldCombat& actors = r.session().combat_actors();
        for (int k = 0; k < 4; ++k) {
            r.frame(c.lock_button);
            // The gun is up: both hands in an aiming secondary state.
            actors.secondary_state(0).current = actors.secondary_state(0).next = 3;
            r.level->world.actor(0).impl().receivers.combat_receiver(0.1f);
            actors.take_secondary_steps();
        }
        const CombatMatrix hand =
            actors.hand_attach_frame(0, 0, test::linked_level::link_hit_model().attach_points[0]);
        const CombatMatrix shot = actors.aim_view_shot_frame(0, 0, false);
        if (!c.candidate) {
            EXPECT_EQ(r.session().target_focus().target.object, 0u);
            EXPECT_EQ(shot, hand);
            continue;
        }
        EXPECT_EQ(r.session().target_focus().target.object, target);
        EXPECT_EQ(r.session().lock_state().lock.object, c.lock_button ? target : 0u);
        ASSERT_TRUE(actors.aimed_point(0));
        const CombatPoint& eye = *actors.aimed_point(0);
        EXPECT_LT(eye[0], -3.0f) << "the aim is at A, off to the left";
        EXPECT_EQ(shot[3], hand[3]);
        const float dx = eye[0] - hand[3][0], dy = eye[1] - hand[3][1], dz = eye[2] - hand[3][2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(shot[1][0], dx / d, 1e-4f);
        EXPECT_NEAR(shot[1][1], dy / d, 1e-4f);
        EXPECT_NEAR(shot[1][2], dz / d, 1e-4f);
        EXPECT_GT(std::fabs(shot[1][0] - hand[1][0]), 0.2f) << "turned off the hand's own line";
    }
}

// Without a list of its own the HUD tracks the actors registered with the
// target manager and the lock picks among the enemies it tracks: an NPC that
// left the level (its presence gone, so unregistered) is neither tracked nor
// locked, the one still there is both.
TEST(CombatPlayTargeting, TheRegisteredActorsAreTheHudsTargetsAndTheLocksCandidates) {
    struct Case {
        std::uint64_t leaves;  // the NPC that leaves before the frames
        std::uint64_t locked;  // the NPC the lock holds
    };
    for (const Case& c : {Case{1, 2}, Case{2, 1}}) {
        SCOPED_TRACE("npc " + std::to_string(c.leaves) + " leaves");
        Range r(false);
        r.level->world.actor(c.leaves).deactivate(false);
        const std::uint64_t target = r.npc(c.locked);
        r.frame(false);
        for (int k = 0; k < 3; ++k) r.frame(true);
        EXPECT_EQ(r.session().lock_state().lock.object, target);
        EXPECT_EQ(r.held_lock_id, r.session().object_id(target));
        std::vector<std::int32_t> tracked;
        for (const TrackedTarget& entry : r.session().hud_targets().entries) tracked.push_back(entry.id);
        EXPECT_EQ(tracked, std::vector<std::int32_t>{r.session().object_id(target)});
    }
}

// The target manager lists lit spots, script-targeted nodes and tank bodies
// beside the actors, and the HUD asks each of them for its ID, target kind
// and lifecycle bytes while it tracks the actors: a lit spot and a node
// answer their own IDs, a tank body kind 1 while its health lasts and 0
// once it truncates to nothing, and its own bytes. Only the NPCs are tracked.
TEST(CombatPlayTargeting, TheTargetManagersOtherEntriesAnswerTheHud) {
    constexpr std::uint64_t kBody = 0xA0000004;
    constexpr std::uint64_t kNode = 0xE0000002;
    struct Case {
        float health;
        std::uint8_t kind;
    };
    for (const Case& c : {Case{40.0f, 1}, Case{0.5f, 0}}) {
        SCOPED_TRACE("health " + std::to_string(c.health));
        LevelLights pools;
        pools.point_pool.resize(4);
        Range r(false, [&](CombatPlayConfig& config) { config.lights = &pools; });
        CombatPlaySession& s = r.session();
        s.npc_perception_link(r.level->perception());
        s.set_listed_object_lookup([&](std::uint64_t h) -> std::optional<ListedObject> {
            if (h != kBody) return std::nullopt;
            ListedObject body{-77, {0, 14, 0, 1}, std::nullopt};
            body.root = {1, 1, 0};
            body.health = c.health;
            return body;
        });
        ASSERT_TRUE(s.register_host_object(kBody));
        s.register_script_target(kNode);
        s.combat_world().inventory(0).slots[7].weapon_id = 4;
        s.begin_frame(r.input());
        s.flashlight_toggle(0, false);
        s.end_frame();
        ASSERT_EQ(s.target_registrations().size(), 6u);  // three actors, body, node, lit spot
        for (int k = 0; k < 3; ++k) r.frame(false);
        EXPECT_EQ(s.object_id(kLitSpotIdBase), s.flashlight_object_id(0));
        EXPECT_EQ(s.object_id(kNode), s.hud_host().object_id(kNode));
        EXPECT_EQ(s.kind_c4(kBody), c.kind);
        EXPECT_EQ(s.root(kBody), (RootBytes{1, 1, 0}));
        std::vector<std::int32_t> tracked;
        for (const TrackedTarget& entry : s.hud_targets().entries) tracked.push_back(entry.id);
        EXPECT_EQ(tracked, (std::vector<std::int32_t>{s.object_id(r.npc(1)), s.object_id(r.npc(2))}));
    }
}

// The NPC AI asks the session's visibility through its perception host: the
// wall is the blocking object between the player and the NPC behind it, and
// nothing blocks the NPC beside it; without the wall nothing blocks either.
TEST(CombatPlayTargeting, ThePerceptionHostsVisibilityNamesTheWall) {
    struct Case {
        bool wall;
        std::uint64_t npc;
        bool blocked;
    };
    for (const Case& c : {Case{true, 1, false}, Case{true, 2, true}, Case{false, 2, false}}) {
        SCOPED_TRACE("wall " + std::to_string(c.wall) + " npc " + std::to_string(c.npc));
        Range r(c.wall);
        const NpcPerceptionLink link = r.session().npc_perception_link(r.level->perception());
        SoloActorSimulation& actor = r.level->world.actor(c.npc);
        const NpcPerceptionHost host = link.host(actor);
        ASSERT_NE(host.visibility, nullptr);
        ASSERT_TRUE(host.visibility->blocking_object);
        r.frame(false);  // the registry holds the actors from the first frame on
        const std::uint64_t player = r.level->world.actor(0).handle();
        const std::uint64_t blocker = host.visibility->blocking_object(actor.handle(), player);
        EXPECT_EQ(blocker != 0, c.blocked);
        EXPECT_EQ(blocker, r.session().target_visibility(actor.handle(), player, 0, false));
    }
}

// The frame's end brings the HUD's targets up to date: an NPC in sight whose
// aim at the player has settled three quarters of the way is the HUD's meter;
// one behind the wall is still a hostile target but no threat, and so is one
// whose target slot no longer holds the player.
TEST(CombatPlayTargeting, TheFramesEndAnswersTheClosestThreatInSight) {
    struct Case {
        bool wall;
        std::uint64_t npc;
        std::int32_t target_id;  // the player is 100
        float meter;
    };
    for (const Case& c : {Case{true, 1, 100, 0.75f}, Case{true, 2, 100, 0.0f},
                          Case{false, 2, 100, 0.75f}, Case{false, 2, 77, 0.0f}}) {
        SCOPED_TRACE("wall " + std::to_string(c.wall) + " npc " + std::to_string(c.npc) +
                     " target " + std::to_string(c.target_id));
        Range r(c.wall);
        CombatPlaySession& s = r.session();
        const std::int32_t id = s.object_id(r.npc(c.npc));
        // The HUD tracks this NPC alone (not every registered actor).
        s.set_target_candidates({{r.npc(c.npc), id}});
        ASSERT_TRUE(s.hud_targets().add(id, false, s.hud_host()));
        EXPECT_EQ(r.frame(false).hud_targets_result, 0.0f);  // not aiming at anyone yet
        ActorCombatState& aim = s.combat_world().actor_combat_state(c.npc);
        aim.target = r.level->world.actor(0).handle();
        aim.target_id = c.target_id;
        aim.aim = 0.75f;
        EXPECT_EQ(r.frame(false).hud_targets_result, c.meter);
        ASSERT_EQ(s.hud_targets().hostile.size(), 1u);
        EXPECT_EQ(s.hud_targets().hostile[0].id, id);
    }
}

// A pad that lets go of the lock drops the held target; with nothing held
// the aim view of targeting reports kind 1, which the aim-view HUD receives as a kind-2
// event; a frame that asks for the drop menu names the missing menu.
TEST(CombatPlayTargeting, PadReleaseNothingHeldAndTheDropMenu) {
    std::vector<AimViewHudEvent> hud;
    std::vector<TargetingEvent> sunk;
    Range r(true, [&](CombatPlayConfig& c) {
        c.aim_view_hud_sink = [&](const AimViewHudEvent& e) { hud.push_back(e); };
        c.targeting_event_sink = [&](const TargetingEvent& e) { sunk.push_back(e); };
    });
    const std::uint64_t a = r.npc(1);
    r.session().set_target_candidates({{a, r.session().object_id(a)}});
    r.frame(true);
    ASSERT_EQ(r.session().lock_state().lock.object, a);
    ASSERT_EQ(r.lock_held, 1);
    r.lock_held = 0;
    r.held_lock_id = 555;
    r.frame(false);
    EXPECT_EQ(r.session().lock_state().lock.object, 0u);
    EXPECT_EQ(r.lock_held, 0);
    for (const TargetingEvent& e : sunk) {
        const auto kind = static_cast<int>(e.kind);
        EXPECT_TRUE(kind >= 2 && kind <= 5) << kind;
    }

    WeaponInventory& weapons = r.session().combat_world().inventory(0);
    weapons.active_slot = kNoSlot;
    r.session().combat_actors().write_inventory_view(0, r.session().combat_world());
    hud.clear();
    r.lock_mode = kLockModeAimView;  // the aim view with nothing held
    const CombatPlayFrame f = r.frame(false);
    bool no_item = false;
    for (const TargetingEvent& e : f.targeting_events)
        no_item = no_item || e.kind == TargetingEventKind::no_current_item;
    ASSERT_TRUE(no_item);
    ASSERT_FALSE(hud.empty());
    EXPECT_EQ(hud.back().kind, 2);
    EXPECT_EQ(hud.back().id, -1);

    CombatPlayFrameInput in = r.input();
    in.drop_value = 1.0f;
    r.session().begin_frame(in);
    // The stage runs the pickup menu's drop stage, which with nothing held
    // opens no menu.
    PadCombatFields fields = r.pad();
    r.session().targeting_stage(fields);
    EXPECT_FALSE(r.session().pickup_menu_open());
    r.session().end_frame();
}

// The gun's aim: 80 % accuracy in every band, settling in one to two seconds.
void tune_gun(Range& r) {
    namespace field = tovik::weapon_field;
    WeaponRecord& gun = r.level->database.records[test::linked_level::kGun];
    set_weapon_record_u32(gun, field::kRangeNear, 5);
    set_weapon_record_u32(gun, field::kRangeMid, 50);
    for (const auto f : {field::kAccuracyNear, field::kAccuracyMid, field::kAccuracyFar})
        set_weapon_record_u32(gun, f, 80);
    set_weapon_record_u32(gun, field::kAimTimeNear, std::bit_cast<std::uint32_t>(1.0f));
    set_weapon_record_u32(gun, field::kAimTimeFar, std::bit_cast<std::uint32_t>(2.0f));
}

// NPC 1 aims its gun at the player for three frames with an aim key (a
// notice needs key 0); the accuracy it settles on.
float npc_aim_accuracy(Range& r, std::int32_t key = 3) {
    CombatPlaySession& s = r.session();
    const NpcCombatLink link = s.npc_combat_link(1);
    SoloActorSimulation& player = r.level->world.actor(0);
    std::array<float, 2> block{};
    for (int k = 0; k < 3; ++k) {
        CombatPlayFrameInput in = r.input();
        in.clock_ms = 100 * (k + 1);
        s.begin_frame(in);
        link.aim(player.handle(), test::linked_level::kGun, key, 1.0f);
        block = link.aim_block();
        s.end_frame();
    }
    return block[1];
}

// An NPC's weapon aim at the player reads the player's motion: a player
// moving across the line of fire lowers the accuracy the aim settles on by
// the moving-target factor; a hidden player shows no motion.
TEST(CombatPlayTargeting, AimUpdateReadsTheTargetsMotion) {
    const auto accuracy = [](bool moving, std::uint8_t hidden) {
        // No near-distance boost, which would saturate the accuracy at 1.
        Range r(false, [](CombatPlayConfig& c) { c.to_hit.npc_near_dist = 0.0f; });
        tune_gun(r);
        SoloActorSimulation& player = r.level->world.actor(0);
        if (moving) player.physical_state().prediction.velocity = {15.0f, 0.0f, 0.0f, 0.0f};
        player.set_hidden(hidden);
        return npc_aim_accuracy(r);
    };
    const float still = accuracy(false, 0);
    EXPECT_FLOAT_EQ(still, 0.8f);
    EXPECT_FLOAT_EQ(accuracy(true, 0), still * (1.0f - 0.3f * 0.6f));
    EXPECT_FLOAT_EQ(accuracy(true, 1), still);
}

// A settled aim's notice reaches the aimed player, which takes it, and the
// configuration hears the player's object ID; a hidden player gets none.
TEST(CombatPlayTargeting, TheAimedPlayerTakesTheAimNotice) {
    for (const std::uint8_t hidden : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(hidden));
        std::vector<std::int32_t> heard;
        Range r(false, [&](CombatPlayConfig& c) {
            c.to_hit.npc_near_dist = 0.0f;
            c.aim_notice = [&](std::int32_t id) { heard.push_back(id); };
        });
        tune_gun(r);
        SoloActorSimulation& player = r.level->world.actor(0);
        player.set_enabled(1);
        player.set_controlled(1);
        player.set_hidden(hidden);
        npc_aim_accuracy(r, 0);
        if (hidden != 0) {
            EXPECT_TRUE(heard.empty());
            EXPECT_EQ(player.last_aim_notice(), std::nullopt);
        } else {
            ASSERT_FALSE(heard.empty());
            for (const std::int32_t id : heard) EXPECT_EQ(id, 100);
            EXPECT_TRUE(player.last_aim_notice());
        }
    }
}

// Lifecycle bytes and target kinds of what is not an actor: a path node and
// a lit flashlight record are enabled and never targets; a dying actor is no
// target either.
TEST(CombatPlayTargeting, RootAndKindOfNodesLitSpotsAndActors) {
    LevelLights pools;
    pools.point_pool.resize(4);
    Range r(true, [&](CombatPlayConfig& c) { c.lights = &pools; });
    CombatPlaySession& s = r.session();
    s.npc_perception_link(r.level->perception());
    EXPECT_EQ(s.root(0xE0000001), (RootBytes{1, 0, 0}));
    EXPECT_EQ(s.kind_c4(0xE0000001), 0);
    EXPECT_EQ(s.kind_c4(kLitSpotIdBase), 0);  // switched off: still no target
    // While switched off the record is no object the session answers for.
    EXPECT_TRUE(error_of([&] { s.root(kLitSpotIdBase); })
                    .starts_with("Combat play: object 0xf0000000 is not an actor of the world "
                                 "(combat_play:"));
    s.combat_world().inventory(0).slots[7].weapon_id = 4;
    r.frame(false, 1.0f);
    r.frame(false, 0.0f);
    ASSERT_EQ(s.flashlight(0)->on, 1);
    EXPECT_EQ(s.root(kLitSpotIdBase), (RootBytes{1, 0, 0}));
    EXPECT_EQ(s.kind_c4(r.npc(1)), 2);
}

// The aim view of a held gun probes along the aim-view camera (here at
// x = 7, facing +y): the sight rests on the wall five units ahead (four from
// the muzzle, one unit ahead of the camera) or, with no
// wall, reaches the gun's far range (500); the lock writes that range into
// the player's inventory and reports its HUD events (kinds 1 and 2). The aim
// point's camera must be supplied.
TEST(CombatPlayTargeting, AimViewProbesAlongTheCamera) {
    const auto camera = [] {
        CombatMatrix m = combat_matrix(kConsoleIdentity);
        m[3] = {7.0f, 10.0f, 1.5f, 1.0f};
        return m;
    };
    for (const bool wall : {true, false}) {
        SCOPED_TRACE(wall ? "wall" : "open");
        std::vector<AimViewHudEvent> hud;
        Range r(wall, [&](CombatPlayConfig& c) {
            c.aim_view_camera = camera;
            c.aim_point_camera = camera;
            c.aim_view_hud_sink = [&](const AimViewHudEvent& e) { hud.push_back(e); };
        });
        r.lock_mode = kLockModeAimView;
        const CombatPlayFrame f = r.frame(false);
        const WeaponInventory& weapons = r.session().combat_world().inventory(0);
        EXPECT_EQ(weapons.aim_view_range_set, 1);
        EXPECT_EQ(weapons.aim_view_range, wall ? 4.0f : 500.0f);
        EXPECT_EQ(r.session().target_focus().target.object, 0u);
        ASSERT_EQ(f.aim_view_events.size(), 2u);
        EXPECT_EQ(f.aim_view_events[0].kind, 1);
        EXPECT_EQ(f.aim_view_events[1].kind, 2);
        EXPECT_EQ(hud, f.aim_view_events);
        EXPECT_FALSE(f.beam_probe_bullet_events.empty());
    }
    Range blind(false, [&](CombatPlayConfig& c) { c.aim_view_camera = camera; });
    blind.lock_mode = kLockModeAimView;
    blind.session().begin_frame(blind.input());
    PadCombatFields fields = blind.pad();
    EXPECT_EQ(error_of([&] { blind.session().targeting_stage(fields); }),
              "Combat play: the camera +da0 of the aim point (00249670) is not supplied");
    blind.session().end_frame();
}

// The flashlight stage runs its beam through the session's beam probe: a
// short press of the button switches it on at the release, and the lit spot
// stops at the wall ahead of the flashlight (attach point 7 at x = 7) or, with
// no wall, lies farther on; the probe's bullet scan reports its events.
TEST(CombatPlayTargeting, FlashlightStageProbesTheBeam) {
    for (const bool wall : {true, false}) {
        SCOPED_TRACE(wall ? "wall" : "open");
        LevelLights pools;
        pools.point_pool.resize(4);
        Range r(wall, [&](CombatPlayConfig& c) { c.lights = &pools; });
        CombatPlaySession& s = r.session();
        s.combat_world().inventory(0).slots[7].weapon_id = 4;
        s.begin_frame(r.input());
        s.flashlight_update_stage(0, 0.1f);  // switched off: nothing to do
        EXPECT_TRUE(s.end_frame().flashlight_bullet_events.empty());
        r.frame(false, 1.0f);
        EXPECT_EQ(s.flashlight(0)->on, 0);
        r.frame(false, 0.0f);
        ASSERT_EQ(s.flashlight(0)->on, 1);
        s.begin_frame(r.input());
        s.flashlight_update_stage(0, 0.1f);
        const CombatPlayFrame f = s.end_frame();
        EXPECT_EQ(f.flashlight_bullet_events.size(), 1u);
        // The actor's frame-time hook runs the same stage.
        const CombatPlayFrame stepped = r.level->frame();
        EXPECT_EQ(stepped.flashlight_bullet_events.size(), 1u);
        const CombatPoint end = s.flashlight(0)->beam_end;
        EXPECT_EQ(end[0], 7.0f);
        if (wall)
            EXPECT_LT(end[1], 16.0f);
        else
            EXPECT_GT(end[1], 16.0f);
    }
    // Bit 0x10 of the holder's stealth word 4 cuts the beam's probe short.
    const auto open_beam_end = [](std::uint32_t word_4) {
        LevelLights pools;
        pools.point_pool.resize(4);
        Range r(false, [&](CombatPlayConfig& c) { c.lights = &pools; });
        r.session().combat_world().inventory(0).slots[7].weapon_id = 4;
        r.frame(false, 1.0f);
        r.frame(false, 0.0f);
        r.level->world.actor(0).set_stealth_word_4(word_4);
        r.level->frame();
        return r.session().flashlight(0)->beam_end[1];
    };
    EXPECT_LT(open_beam_end(0x10), open_beam_end(0xEF));
    // A press while the pad blocks the button does nothing; the next one switches.
    LevelLights pools;
    pools.point_pool.resize(4);
    Range r(true, [&](CombatPlayConfig& c) { c.lights = &pools; });
    r.session().combat_world().inventory(0).slots[7].weapon_id = 4;
    r.word_0 = 0x80;
    r.frame(false, 1.0f);
    r.frame(false, 0.0f);
    EXPECT_EQ(r.session().flashlight(0)->on, 0);
    r.word_0 = 0;
    r.frame(false, 1.0f);
    r.frame(false, 0.0f);
    EXPECT_EQ(r.session().flashlight(0)->on, 1);
}

// The flashlight button: short press, long press, exactly half a second, blocked.
TEST(CombatPlayTargeting, FlashlightButtonPresses) {
    struct Case {
        std::vector<int> downs;  // one per frame
        float dt;
        bool blocked;
        std::vector<std::uint8_t> answers;
    };
    const std::vector<Case> cases = {
        {{1, 0}, 0.25f, false, {0, 1}},
        {{1, 1, 1, 1, 0}, 0.3f, false, {0, 0, 2, 0, 0}},
        {{1, 1, 1, 1, 0}, 0.25f, false, {0, 0, 0, 0, 0}},  // held exactly 0.5 s: neither
        {{1, 0}, 0.25f, true, {0, 0}},
    };
    for (const Case& c : cases) {
        FlashlightButtonState state;
        std::vector<std::uint8_t> got;
        for (const int down : c.downs)
            got.push_back(flashlight_button(state, down != 0, c.dt, c.blocked));
        EXPECT_EQ(got, c.answers);
        EXPECT_EQ(state.pressed, c.downs.back());
    }
}

}  // namespace combat_play_targeting_test
