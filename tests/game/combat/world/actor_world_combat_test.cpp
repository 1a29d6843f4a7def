/*
 * Checks the combat side of an actor world: what it reads from the actors, what it asks of
 * installed services, and what it queues. The tests take the fixture's config, edit it where
 * needed and construct ActorWorldCombat on the fixture's world, which both sides then share, so
 * later changes to an actor show in later answers. Per-step work runs through the combat receiver
 * that attach_secondary_update puts on the actors, and the tests call that receiver directly.
 * Damage results, hit locations, torch commands and secondary steps collect until a take_ call
 * empties their queue.
 */
#include "actor_world_combat.h"

#include <gtest/gtest.h>

#include "combat_world_fixture.h"
#include "aim_actions.h"
#include "error_text.h"
#include "hit_scene.h"
#include "level_lights.h"
#include "solo_actor_impl.h"

namespace actor_world_combat_test {

using tovik::ActorHitModel;
using tovik::ActorWorldCombat;
using tovik::ActorWorldCombatConfig;
using tovik::CombatPoint;
using tovik::TorchLightCommand;
using tovik::test::CombatActorsWorld;
using tovik::test::error_of;
using tovik::test::hand_model;

// The ID list and the model list must both match the world's actor count. An actor without a mesh
// still needs an entry, an empty model, as actors 0 and 2 have here.
TEST(ActorWorldCombat, ConstructionNeedsOneIdAndOneModelPerActor) {
    CombatActorsWorld w;
    // The first pass leaves one ID too few and the second one model too many, so each list is
    // wrong on its own while the other still fits; both give the same text.
    for (int which = 0; which < 2; ++which) {
        // The config is moved into the constructor, so each pass needs a fresh one.
        ActorWorldCombatConfig c = w.config();
        if (which == 0)
            c.object_ids.pop_back();
        else
            c.models.push_back({});
        EXPECT_EQ(error_of([&] { ActorWorldCombat combat(w.world, std::move(c)); }),
                  "Combat actors: one object ID and one model entry per world actor");
    }
    ActorWorldCombatConfig c = w.config();
    c.models[1] = hand_model();
    // Gore storage is sized from the model's parts: three parts give three arrays, while actor 0
    // with its empty model gets none.
    c.models[1].parts.resize(3);
    ActorWorldCombat combat(w.world, std::move(c));
    EXPECT_EQ(combat.gore(1).arrays.size(), 3u);
    EXPECT_TRUE(combat.gore(0).arrays.empty());
    EXPECT_EQ(combat.gore_state(2), 2);
    // The remaining checks pin starting values: -1 stands for no aim object, and a secondary state
    // begins with a duration of 0.4.
    EXPECT_EQ(combat.actor_attach_record(0).aim_object_id, -1);
    EXPECT_FLOAT_EQ(combat.secondary_state(0).duration, 0.4f);
}

// Most of these answers are read from the actors when asked and not copied at construction, which
// is why armour and invulnerability are written after the combat object exists.
TEST(ActorWorldCombat, ActorFactsComeFromTheActorWorld) {
    CombatActorsWorld w;
    // The 7 in the middle of this view is the value ai_flag(1) gives back below; the first
    // controller serves actor 1, since actor 0 is the player.
    w.controllers[0]->view = {0, 7, 0};
    ActorWorldCombatConfig c = w.config();
    // An override of 0 means no override: actor 1 keeps its configured 101, while actor 2 takes
    // 555.
    c.object_id_override = [](std::uint64_t actor) { return actor == 2 ? 555u : 0u; };
    ActorWorldCombat combat(w.world, std::move(c));
    EXPECT_EQ(combat.actor_count(), 3u);
    // A handle is the actor's index on top of 0x100000, so index 2 gives 0x100002.
    EXPECT_EQ(combat.actor_handle(2), 0x100002u);
    EXPECT_EQ(combat.object_id(1), 101u);
    EXPECT_EQ(combat.object_id(2), 555u);
    EXPECT_TRUE(combat.is_player(0));
    EXPECT_FALSE(combat.is_player(1));
    EXPECT_EQ(combat.ai_flag(1), 7);
    EXPECT_TRUE(combat.has_actor(2));
    w.world.actor(1).health().armour = 44;
    w.world.actor(1).health().invulnerable = 1;
    EXPECT_EQ(combat.combat_word(1), 44u);
    EXPECT_EQ(combat.invulnerable(1), 1);
    EXPECT_EQ(combat.life_state(1), 0);
    // Past the world's end every actor operation fails before answering.
    EXPECT_THROW(combat.has_actor(3), std::out_of_range);
    EXPECT_THROW(combat.object_id(3), std::out_of_range);
}

TEST(ActorWorldCombat, NodePositionPicksTheNodeOfAnEnabledActor) {
    CombatActorsWorld w;
    ActorWorldCombat combat(w.world, w.config());
    // The node is used for an enabled actor alone, so the flag is set first to make the table
    // below apply.
    w.world.actor(1).set_enabled(1);
    struct Case {
        std::int32_t which;
        float x;
    };
    // Node n of the fixture's skeleton sits at x = n, so x names the node picked: selector 0 takes
    // node 14, 1 takes node 6 and 2 takes node 4. Both -1 and 7 fall outside these and end at node
    // 5, so an unknown selector gives a default and no error.
    for (const Case& c : {Case{-1, 5}, Case{0, 14}, Case{1, 6}, Case{2, 4}, Case{7, 5}}) {
        SCOPED_TRACE(c.which);
        EXPECT_EQ(combat.node_position(1, c.which), (CombatPoint{c.x, 0, 0, 1}));
    }
    // Disabled, the actor answers with its position, although selector 0 gave node 14 a moment
    // ago.
    w.world.actor(1).set_enabled(0);
    EXPECT_EQ(combat.node_position(1, 0), w.world.actor(1).position());
}

// With the plain fixture config no optional service is installed. Calls that cannot give a
// meaningful answer throw a text naming what is absent; those with a harmless default return it.
// The texts are compared in full, so rewording one breaks this test.
TEST(ActorWorldCombat, MissingServicesFailWithTheirTextsOrAnswerNeutrally) {
    CombatActorsWorld w;
    ActorWorldCombat combat(w.world, w.config());
    std::int32_t penetration = 0;
    const tovik::BulletStaticHit hit;
    EXPECT_EQ(error_of([&] { combat.effect_id(7); }),
              "Combat actors: the effect table *00236f20(7) is not hosted");
    EXPECT_EQ(error_of([&] { combat.effect_service_ready(); }),
              "Combat actors: the effect service 003ebfb0(0x18) is not hosted");
    EXPECT_EQ(error_of([&] { combat.bullet_static_collision({}, std::nullopt, 0); }),
              "Combat actors: bullet static collision (00148290 -> 003c3a60) is not hosted");
    EXPECT_EQ(error_of([&] { combat.static_object_generation(0xB0000001); }),
              "Combat actors: a static object's +c (weak handle generation) is not modelled");
    EXPECT_EQ(error_of([&] { combat.damage_static_object(1, 2, 3, 4.0f); }),
              "Combat actors: a static object's damage virtual +100 (003ccb00 on terrain "
              "objects) is not hosted");
    EXPECT_EQ(error_of([&] { combat.video_frame_rate(); }),
              "Combat actors: the video object's +1e8 (005383d8, 0037a9f0's measured frame "
              "rate) is not hosted");
    // The hold class picks the text: class 7 has a path of its own and so its own message, while
    // class 1 reports the ordinary throw motion.
    EXPECT_EQ(error_of([&] { combat.throw_motion(0, 1, nullptr); }),
              "Combat world: the throw motion (00197560) is not hosted");
    EXPECT_EQ(error_of([&] { combat.throw_motion(0, 7, nullptr); }),
              "Combat world: the hold-class-7 path (00197140) is not hosted");
    EXPECT_EQ(error_of([&] { combat.melee_attack(0); }),
              "Combat world: the melee attack (001414d0 / 00196480) is not hosted");
    EXPECT_EQ(error_of([&] { combat.fire_state(0); }),
              "Combat actors: the agent-data unlock 0 (00332f90) is not supplied");
    // The last argument chooses the source of the frame. With true the camera is required and its
    // absence is reported; with false the hand is used, so the same actor fails on its absent
    // model data instead.
    EXPECT_EQ(error_of([&] { combat.aim_view_shot_frame(0, 0, true); }),
              "Combat actors: the aim-view shot frame 00176400 needs the camera +50 transform "
              "(not supplied)");
    EXPECT_EQ(error_of([&] { combat.aim_view_shot_frame(0, 0, false); }),
              "Combat actors: actor 0 has no model data (part meshes, inverse binds, attach "
              "points)");
    EXPECT_EQ(error_of([&] { combat.hit_location(1, {}, {}, 0, 0.0f); }),
              "Combat actors: actor 1 has no model data (part meshes, inverse binds, attach "
              "points)");
    // From here on the neutral answers: a rating of 128, null pointers and an empty optional,
    // which callers must be ready to receive.
    EXPECT_EQ(combat.weapon_rating(0), 128);
    EXPECT_EQ(combat.static_material(hit), nullptr);
    EXPECT_EQ(combat.torch_host(0), nullptr);
    EXPECT_FALSE(combat.attach_point_frame(0, 0).has_value());
    (void)penetration;

    ActorWorldCombatConfig optional = w.config();
    // This switch softens the two effect calls that threw above: the lookup gives -1 and the
    // service reports not ready.
    optional.effects_optional = 1;
    ActorWorldCombat lenient(w.world, std::move(optional));
    EXPECT_EQ(lenient.effect_id(7), -1);
    EXPECT_FALSE(lenient.effect_service_ready());
}

TEST(ActorWorldCombat, InstalledServicesAnswer) {
    CombatActorsWorld w;
    ActorWorldCombatConfig c = w.config();
    std::vector<std::string> calls;
    // The table alone is enough for effect_service_ready to answer true; no separate effect
    // service is installed here.
    c.effect_table = [](std::int32_t n) { return n * 10; };
    // The actor index takes part in the result, so 2 + 3 = 5 also shows that the right actor was
    // passed on.
    c.weapon_rating = [](std::uint64_t actor) { return static_cast<std::int32_t>(actor) + 3; };
    c.video_frame_rate = [] { return 50.0f; };
    // The hook gets the whole handle: 0xB0000012 masked with 0xFF leaves 0x12.
    c.static_object_generation = [](std::uint64_t handle) {
        return static_cast<std::int32_t>(handle & 0xFF);
    };
    // The helper hands its arguments back as a hit, the ray's point as the normal and the third
    // argument as the object, so the checks below show that both arrive unchanged.
    c.bullet_static_collision = tovik::test::echo_static_collision;
    c.agent_unlock_0 = 9;
    ActorWorldCombat combat(w.world, std::move(c));
    EXPECT_EQ(combat.effect_id(7), 70);
    EXPECT_TRUE(combat.effect_service_ready());
    EXPECT_EQ(combat.weapon_rating(2), 5);
    EXPECT_EQ(combat.video_frame_rate(), 50.0f);
    EXPECT_EQ(combat.static_object_generation(0xB0000012), 0x12);
    tovik::BulletStaticHit ray;
    ray.point = {0, 0, 1, 0};
    const auto hit = combat.bullet_static_collision({1, 2, 3, 1}, ray, 0x100001);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->normal, (CombatPoint{0, 0, 1, 0}));
    EXPECT_EQ(hit->object, 0x100001u);

    std::vector<std::int32_t> thrown;
    // Actor and hold class are packed into one number, 2 * 100 + 7 = 207, so a swapped pair would
    // show.
    combat.set_throw_motion(
        [&](std::uint64_t actor, std::int32_t hold_class, const tovik::WeaponFireInput*) {
            thrown.push_back(static_cast<std::int32_t>(actor) * 100 + hold_class);
        });
    // An installed motion receives class 7 too, the class that has its own error text when nothing
    // is installed.
    combat.throw_motion(2, 7, nullptr);
    EXPECT_EQ(thrown, (std::vector<std::int32_t>{207}));
    // An empty function uninstalls the motion, and the same call throws again.
    combat.set_throw_motion({});
    EXPECT_THROW(combat.throw_motion(2, 7, nullptr), std::runtime_error);

    // The fire state: status words, the throw and melee bytes, the backpack pair.
    tovik::ActorAnimationReceiverState& status = w.world.actor(1).status_record();
    status.action_mask = 0x11;
    status.motion_flags = 0x33;
    status.throw_blocked = 1;
    // The second hold entry is what fire_state reports as melee_blocked.
    status.hold[1] = 1;
    combat.secondary_state(1).current = 4;
    combat.secondary_state(1).next = 5;
    const tovik::ActorFireState state = combat.fire_state(1);
    EXPECT_EQ(state.status_word_1, 0x11);
    EXPECT_EQ(state.status_word_3, 0x33);
    EXPECT_EQ(state.throw_blocked, 1);
    EXPECT_EQ(state.melee_blocked, 1);
    EXPECT_EQ(state.agent_unlock_0, 9);
    // The secondary pair is filled in for an actor with a backpack and left empty otherwise, so
    // the check compares with the actor itself instead of a fixed answer.
    EXPECT_EQ(state.secondary.has_value(), w.world.actor(1).has_backpack() != 0);
}

// Frames are built from the attach point, its node and the actor's root pose, so expected
// positions are written relative to the root. In these frames row 3 is the position, row 1 points
// forward and z is up.
TEST(ActorWorldCombat, AttachFramesFollowTheNodeAndTheRootPose) {
    CombatActorsWorld w;
    ActorWorldCombatConfig c = w.config();
    c.models[1] = hand_model();
    // An unturned camera at (5, 6, 7), so that a step along its forward row changes y and nothing
    // else.
    c.aim_view_camera = [](std::uint64_t) {
        tovik::CombatMatrix m{};
        m[0] = {1, 0, 0, 0};
        m[1] = {0, 1, 0, 0};
        m[2] = {0, 0, 1, 0};
        m[3] = {5, 6, 7, 1};
        return m;
    };
    ActorWorldCombat combat(w.world, std::move(c));
    // Elements 4 to 6 of the root pose hold the root's position; the 1 makes it a point that can
    // be compared with a matrix's row 3.
    const CombatPoint root = {w.world.actor(1).root_pose()[4], w.world.actor(1).root_pose()[5],
                              w.world.actor(1).root_pose()[6], 1};
    // Point 7 sits on node 7 (x = 7) one unit up.
    const auto frames = combat.attach_point_frame(1, 7);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->point[3], (CombatPoint{root[0] + 7, root[1], root[2] + 1, 1}));
    EXPECT_EQ(frames->model_root[3], root);
    // The node frame leaves out the attach point's own offset: same x + 7, but without the one
    // unit up.
    const auto node = combat.attach_node_frame(1, 7);
    ASSERT_TRUE(node);
    EXPECT_EQ((*node)[3], (CombatPoint{root[0] + 7, root[1], root[2], 1}));
    // Points never written, past 9, or of an actor without a model: no frame.
    EXPECT_FALSE(combat.attach_point_frame(1, 2));
    EXPECT_FALSE(combat.attach_point_frame(1, 10));
    EXPECT_FALSE(combat.attach_point_frame(0, 7));
    // The second hand's shot frame is its attach frame; the aim view moves
    // the camera one unit forward.
    EXPECT_EQ(combat.aim_view_shot_frame(1, 1, false)[3],
              (CombatPoint{root[0] + 4, root[1], root[2] + 1, 1}));
    // The camera's (5, 6, 7) plus its forward row (0, 1, 0) gives (5, 7, 7); the actor's root has
    // no part in it.
    EXPECT_EQ(combat.aim_view_shot_frame(1, 0, true)[3], (CombatPoint{5, 7, 7, 1}));

    // Attach points of an actor without a model, an unbuilt set, an unwritten hand.
    EXPECT_EQ(error_of([&] { combat.set_attach_points(0, {}, 1); }),
              "0038e100: attach points of an actor without a hit model");
    EXPECT_EQ(error_of([&] { combat.body_switch(0, {}); }),
              "0038c920: body switch on an actor without a hit model");
    // A copy to alter and install again. First hand 1 is marked as not written, while the set as a
    // whole still counts as built.
    tovik::AttachSet points = hand_model().attach_points;
    points[1].present = 0;
    combat.set_attach_points(1, points, 1);
    EXPECT_EQ(error_of([&] { combat.aim_view_shot_frame(1, 1, false); }),
              "Combat actors: the hand attach point was not written by 0038e100");
    // A last argument of 0 marks the whole set as not built: attach_points then gives null, and a
    // shot frame fails even for hand 0, whose entry is still present.
    combat.set_attach_points(1, points, 0);
    EXPECT_EQ(combat.attach_points(1), nullptr);
    EXPECT_EQ(error_of([&] { combat.aim_view_shot_frame(1, 0, false); }),
              "Combat actors: attach points of 0038e100 are not built (characters without a "
              "hard mesh use default frames that are not ported)");
    // Node 40 is accepted when the set is installed and rejected when a frame is asked for, so a
    // wrong node shows up only on use.
    points[0].node_word = 40;
    combat.set_attach_points(1, points, 1);
    EXPECT_EQ(error_of([&] { combat.aim_view_shot_frame(1, 0, false); }),
              "Combat actors: attach point node outside the skeleton");
}

// Bounds and frames are asked for again and again; each answer follows the
// actor's node matrices and root pose as they are at the time of asking.
TEST(ActorWorldCombat, BoundsAndFramesFollowTheActorBetweenQuestions) {
    CombatActorsWorld w;
    ActorWorldCombatConfig c = w.config();
    c.models[1] = hand_model();
    ActorWorldCombat combat(w.world, std::move(c));
    const tovik::CombatBounds before = combat.bounds(1);
    // Asked twice with nothing changed, the bounds must come out identical; the later checks show
    // that a repeated answer does not outlive a change.
    EXPECT_EQ(combat.bounds(1), before);
    EXPECT_EQ(combat.bounds(2), before);  // the same skeleton in the same place
    // Element 13 is the y translation of a node matrix. Elements 1 and 5 of the bounds are the y
    // values of its two corners, so moving all nodes by 3 must move both by 3.
    for (tovik::Matrix16& node : w.animations[1]->nodes) node[13] += 3.0f;
    const tovik::CombatBounds moved = combat.bounds(1);
    EXPECT_EQ(moved[1], before[1] + 3.0f);
    EXPECT_EQ(moved[5], before[5] + 3.0f);
    // Actor 2 has its own node matrices, so moving actor 1's leaves its bounds alone.
    EXPECT_EQ(combat.bounds(2), before);

    const auto frame_before = combat.attach_frame(1, 7);
    ASSERT_TRUE(frame_before);
    // An unturned target at (40, 50, 60). This time the nodes stay put and the root moves, the
    // other input of a frame.
    tovik::ActorTeleportTarget target{};
    target[0] = {1, 0, 0, 0};
    target[1] = {0, 1, 0, 0};
    target[2] = {0, 0, 1, 0};
    target[3] = {40, 50, 60, 1};
    w.world.actor(1).teleport(0, target);
    // Read after the teleport, because the expected frame is relative to the new root.
    const tovik::SoloActorSimulation::Pose pose = w.world.actor(1).root_pose();
    const auto frame_after = combat.attach_frame(1, 7);
    ASSERT_TRUE(frame_after);
    EXPECT_NE((*frame_after)[3], (*frame_before)[3]);
    // Node 7 gives x + 7, the earlier shift of the nodes is still in force and gives y + 3, and
    // the attach point gives z + 1.
    EXPECT_EQ((*frame_after)[3], (CombatPoint{pose[4] + 7, pose[5] + 3, pose[6] + 1, 1}));
}

TEST(ActorWorldCombat, TheHandOffsetMovesOnlyTheHandFrames) {
    CombatActorsWorld w;
    ActorWorldCombatConfig c = w.config();
    c.models[1] = hand_model();
    // An empty optional means no offset for that hand. Hand 1 is moved two units along y, so an
    // offset applied to the wrong hand would show.
    c.attach_offset = [](std::uint64_t, std::uint8_t hand) -> std::optional<CombatPoint> {
        if (hand == 0) return std::nullopt;
        return CombatPoint{0, 2, 0, 0};
    };
    ActorWorldCombat combat(w.world, std::move(c));
    const auto pose = w.world.actor(1).root_pose();
    // Hand 1 without its offset would be at (+4, 0, +1) from the root; the hook makes that (+4,
    // +2, +1).
    EXPECT_EQ(combat.aim_view_shot_frame(1, 1, false)[3],
              (CombatPoint{pose[4] + 4, pose[5] + 2, pose[6] + 1, 1}));
    EXPECT_EQ(combat.aim_view_shot_frame(1, 0, false)[3],
              (CombatPoint{pose[4] + 3, pose[5], pose[6] + 1, 1}));
    // The attach frame of the same point carries no hand offset.
    EXPECT_EQ((*combat.attach_frame(1, 1))[3], (CombatPoint{pose[4] + 4, pose[5], pose[6] + 1, 1}));
}

// Each actor has its own torch host, but handles and the command queue are shared, so commands
// keep the order of the calls across hosts.
TEST(ActorWorldCombat, TorchHostsQueueCommandsWithSharedHandles) {
    CombatActorsWorld w;
    tovik::LevelLights lights;
    ActorWorldCombatConfig c = w.config();
    c.models[1] = hand_model();
    c.effect_table = [](std::int32_t n) { return n + 1000; };
    ActorWorldCombat combat(w.world, std::move(c));
    // There is no host until a light manager is set, even for an actor with a model.
    EXPECT_EQ(combat.torch_host(1), nullptr);
    combat.set_light_manager(&lights);
    const tovik::TorchLightHost* first = combat.torch_host(1);
    ASSERT_NE(first, nullptr);
    // Asking again gives the same host, and creating one queues no command by itself.
    EXPECT_EQ(combat.torch_host(1), first);
    EXPECT_TRUE(combat.take_torch_commands().empty());
    const tovik::TorchLightHost* second = combat.torch_host(2);
    // Fetched again after actor 2's host was created, so the test does not count on the earlier
    // pointer staying valid.
    first = combat.torch_host(1);
    EXPECT_EQ(first->light_manager, &lights);
    EXPECT_EQ(first->effect_id(7), 1007);

    // Create returns its handle at once, before the queue is taken. The numbering runs on across
    // actors: 1 for actor 1, then 2 for actor 2.
    EXPECT_EQ(first->flicker_create(1007), 1u);
    EXPECT_EQ(second->flicker_create(5), 2u);
    first->flicker_start(1);
    first->emitter_attach(1, 1007);
    first->flicker_intensity(1, 0.5f);
    first->flicker_position(1, {1, 2, 3, 1});
    second->emitter_release(2);
    second->flicker_stop(2);
    second->flicker_release(2, 0.1f);
    // The second number is the command: 0 create, 1 start, 2 attach emitter, 3 release emitter, 4
    // intensity, 5 position, 6 stop, 7 release. The effect ID is -1 where a command has none, and
    // value and position stay zero where unused.
    const std::vector<TorchLightCommand> expected = {
        {1, 0, 1, 1007, 0.0f, {}}, {2, 0, 2, 5, 0.0f, {}},  {1, 1, 1, -1, 0.0f, {}},
        {1, 2, 1, 1007, 0.0f, {}}, {1, 4, 1, -1, 0.5f, {}}, {1, 5, 1, -1, 0.0f, {1, 2, 3, 1}},
        {2, 3, 2, -1, 0.0f, {}},   {2, 6, 2, -1, 0.0f, {}}, {2, 7, 2, -1, 0.1f, {}},
    };
    EXPECT_EQ(combat.take_torch_commands(), expected);
    EXPECT_TRUE(combat.take_torch_commands().empty());

    // The hand position is the hand's attach frame; actor 2 has no model.
    const CombatPoint hand = first->hand_position();
    // Hand 0 hangs on the node at x = 3, hence root x + 3.
    EXPECT_EQ(hand[0], w.world.actor(1).root_pose()[4] + 3);
    // Actor 2 could get a host and queue commands without a model; the model is needed only once
    // the hand position is asked for.
    EXPECT_EQ(error_of([&] { second->hand_position(); }),
              "Combat actors: actor 2 has no model data (part meshes, inverse binds, attach "
              "points)");
    EXPECT_EQ(first->actor_enabled(), w.world.actor(1).enabled());
}

TEST(ActorWorldCombat, HitEffectsApplyDamageAndQueueTheResult) {
    CombatActorsWorld w;
    ActorWorldCombat combat(w.world, w.config());
    const float before = w.world.actor(1).health().hit_points;
    std::int32_t penetration = 3;
    // Two calls for actor 1 with one for actor 2 in between: the results must come out in call
    // order, 1, 2, 1, and not grouped by actor.
    combat.queue_hit_effect(1, 0, 1, 0, penetration, 10.0f);
    combat.apply_actor_hit_effect(2, std::nullopt, 1, 0, 20);
    combat.queue_object_hit_effect(1, 9, tovik::ShooterValue{}, 1, 0, penetration, 5.0f);
    const auto results = combat.take_damage_results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].first, 1u);
    EXPECT_EQ(results[1].first, 2u);
    EXPECT_EQ(results[2].first, 1u);
    // Index 3 is past the three actors. The call throws, and the empty queue at the end shows that
    // it left no result behind.
    EXPECT_THROW(combat.queue_hit_effect(3, std::nullopt, 1, 0, penetration, 1.0f),
                 std::out_of_range);
    EXPECT_LT(w.world.actor(1).health().hit_points + w.world.actor(1).health().armour, before + 30);
    EXPECT_TRUE(combat.take_damage_results().empty());
}

TEST(ActorWorldCombat, HitLocationsAreQueuedWithTheSessionsCursor) {
    CombatActorsWorld w;
    tovik::test::HitScene scene;
    // Two parts, one three units further along y than the other, so that a shot along y can pass
    // through the actor and leave both an entry and an exit.
    scene.add_part({{0, 0, 0}}, 8);
    scene.add_part({{0, 3, 0}}, 4);
    ActorWorldCombatConfig c = w.config();
    c.models[1].parts = scene.parts;
    c.models[1].inverse_binds = tovik::test::identities();
    c.models[1].present = 1;
    ActorWorldCombat combat(w.world, std::move(c));
    std::uint64_t stamps = 0;
    // The session supplies the cursor. This one counts its calls, so the numbers on the queued
    // locations show the order in which they were stamped.
    combat.set_hit_effect_cursor([&] {
        ++stamps;
        return tovik::ActorHitEffect::Cursor{{stamps, 0}};
    });
    const CombatPoint root = {w.world.actor(1).root_pose()[4], w.world.actor(1).root_pose()[5],
                              w.world.actor(1).root_pose()[6], 1};
    // The shot starts ten units behind the root on the y axis and flies forward through it.
    const tovik::BulletHitVolumes volumes =
        combat.hit_location(1, {root[0], root[1] - 10, root[2], 1}, {0, 1, 0, 0}, 1, 1.0f);
    EXPECT_EQ(volumes.flags, 0x100u);
    EXPECT_EQ(combat.hit_mark(1), 1);
    const std::vector<tovik::ActorHitLocation> locations = combat.take_hit_locations();
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[0].actor, 1u);
    EXPECT_EQ(locations[0].kind, 1);  // entry
    // The entry's direction is the reverse of the shot: flying (0, 1, 0) gives (0, -1, 0), back
    // towards the shooter.
    EXPECT_EQ(locations[0].direction, (CombatPoint{0, -1, 0, 0}));
    EXPECT_EQ(locations[0].cursor.words[0], 1u);
    EXPECT_EQ(locations[1].kind, 0);  // exit
    EXPECT_EQ(locations[1].cursor.words[0], 2u);
    EXPECT_TRUE(combat.take_hit_locations().empty());
}

TEST(ActorWorldCombat, SecondaryRequestsGoToTheRequestPair) {
    CombatActorsWorld w;
    ActorWorldCombat combat(w.world, w.config());
    tovik::SecondaryModeInput request;
    // The expected answer is worked out by the same selection function, so the test checks where
    // it is stored and not which mode is chosen.
    const std::uint16_t answer = tovik::select_secondary_mode(request);
    EXPECT_EQ(combat.apply_secondary_request(1, request), answer);
    // The high byte of the 16-bit answer is the request, and normally both request bytes take it.
    EXPECT_EQ(combat.secondary_state(1).request, answer >> 8);
    EXPECT_EQ(combat.secondary_state(1).request2, answer >> 8);
    // A one-shot state in the first byte stays; the second byte takes the answer.
    combat.secondary_state(2).request = 21;
    combat.apply_secondary_request(2, request);
    EXPECT_EQ(combat.secondary_state(2).request, 21);
    EXPECT_EQ(combat.secondary_state(2).request2, answer >> 8);
}

TEST(ActorWorldCombat, ActorsJoinAndResetInStep) {
    CombatActorsWorld w;
    ActorWorldCombat combat(w.world, w.config());
    // The world still has three actors, all known to the combat side, so there is none to append.
    EXPECT_EQ(error_of([&] { combat.append_actor(7, {}); }),
              "Combat actors: append one actor right after the world appends it");
    EXPECT_EQ(error_of([&] { combat.reset_actor(3, {}); }),
              "Combat actors: reset of an unknown actor");
    // Attached before the new actor exists, so the receiver found on actor 3 below must have been
    // put there by append_actor.
    combat.attach_secondary_update();
    // The world has to grow first; append_actor then adds the ID, model and state for that one new
    // actor.
    w.add_npc();
    ActorHitModel model = hand_model();
    model.parts.resize(2);
    combat.append_actor(777, std::move(model));
    EXPECT_EQ(combat.object_id(3), 777u);
    EXPECT_EQ(combat.gore(3).arrays.size(), 2u);
    EXPECT_EQ(combat.gore_state(3), 2);
    EXPECT_TRUE(static_cast<bool>(w.world.actor(3).impl().receivers.combat_receiver));

    // Leave marks in the secondary state, the aim record and the gore, so that the reset has
    // something to clear in each.
    combat.secondary_state(3).current = 9;
    combat.actor_attach_record(3).aim_set = 1;
    // Switching to a body of four parts resizes the gore arrays from two to four.
    combat.body_switch(3, std::vector<tovik::HitPart>(4));
    EXPECT_EQ(combat.gore(3).arrays.size(), 4u);
    // The reset also replaces the model, here with an empty one: the gore arrays go, and
    // attach_points throws for want of a model instead of giving null as it does for a set not
    // built.
    combat.reset_actor(3, {});
    EXPECT_EQ(combat.secondary_state(3).current, 0);
    EXPECT_EQ(combat.actor_attach_record(3).aim_set, 0);
    EXPECT_TRUE(combat.gore(3).arrays.empty());
    EXPECT_EQ(error_of([&] { combat.attach_points(3); }),
              "Combat actors: actor 3 has no model data (part meshes, inverse binds, attach "
              "points)");
}

TEST(ActorWorldCombat, TheActorStepRunsTheSecondaryUpdate) {
    CombatActorsWorld w;
    ActorWorldCombat combat(w.world, w.config());
    std::vector<std::pair<std::uint64_t, bool>> played;
    combat.attach_secondary_update();
    EXPECT_TRUE(combat.secondary_attached());
    // Calls the receiver as one actor step of a thirtieth of a second, without running the rest of
    // the world.
    auto step = [&](std::uint64_t actor) {
        w.world.actor(actor).impl().receivers.combat_receiver(1.0f / 30.0f);
    };
    // Without a playback the step is still made and queued.
    step(0);
    EXPECT_EQ(combat.take_secondary_steps().size(), 1u);
    combat.set_secondary_playback([&](std::uint64_t actor, const tovik::SecondaryStep&,
                                      bool settled,
                                      float) { played.emplace_back(actor, settled); });
    // Actor 1 has different current and next states and plays as not settled. Actor 2 has only its
    // current state written and plays as settled.
    combat.secondary_state(1).current = 3;
    combat.secondary_state(1).next = 4;
    step(1);
    combat.secondary_state(2).current = 3;
    step(2);
    EXPECT_EQ(played, (std::vector<std::pair<std::uint64_t, bool>>{{1, false}, {2, true}}));
    // The step of actor 0 was taken earlier, so two remain: a playback gets the steps in addition
    // to the queue, not in its place.
    const auto steps = combat.take_secondary_steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].first, 1u);
    EXPECT_EQ(combat.secondary_pitch(1), combat.secondary_result(1).heading);
}

// The player's aim record takes its target and the target's eye (the aim
// actions the player's targeting sends for a shown target, 0x3E and 0x39
// kind 11); in an aiming secondary state the aim solve points at that eye,
// and while the session holds the gun at the aim, the hand's shot frame
// turns at it from the muzzle. Without the hold, with the target cleared
// (0x3F: the aim ahead at no target), or in a state that does not aim, the
// shot frame is the hand's own.
TEST(ActorWorldCombat, AGunHeldAtTheAimTurnsTheShotFrameAtTheTargetsEye) {
    CombatActorsWorld w;
    ActorWorldCombatConfig c = w.config();
    c.models[0] = hand_model();
    ActorWorldCombat combat(w.world, std::move(c));
    combat.attach_secondary_update();
    const auto pose = w.world.actor(0).root_pose();
    // Four units to the side, nine ahead and slightly up, so that a turned frame clearly differs
    // from the hand's own.
    const CombatPoint eye{pose[4] + 4, pose[5] + 9, pose[6] + 0.4f, 1};
    tovik::ActorAimHost host;
    host.active = 1;
    host.secondary_mode = [](std::uint8_t) {};
    // Object ID 101 and object 0x51 stand for each other in both lookups; other IDs find nothing.
    host.find_object = [](std::int32_t id) { return id == 101 ? std::uint64_t{0x51} : 0; };
    host.object_id = [](std::uint64_t object) { return object == 0x51 ? 101 : -1; };
    // The check on the node shows that the -1 of the action reaches the eye lookup unchanged.
    host.eye_c0 = [&eye](std::uint64_t, std::int32_t node) {
        EXPECT_EQ(node, -1);
        return eye;
    };
    const auto act = [&](std::uint8_t opcode, std::uint8_t kind, std::int32_t first, std::int32_t second) {
        // A failed ASSERT_TRUE in here leaves the lambda and not the test, so the later checks
        // would still run.
        tovik::AimAction action;
        action.opcode = opcode;
        action.kind = kind;
        action.first = first;
        action.second = second;
        action.node = -1;
        ASSERT_TRUE(tovik::apply_aim_action(combat.actor_attach_record(0), action, host));
    };
    const auto step = [&](std::uint8_t state) {
        // Current, next and request all get the same state, so the step stays in it and does not
        // begin a change. The queued steps are dropped because this test does not look at them.
        combat.secondary_state(0).current = combat.secondary_state(0).next = state;
        combat.secondary_state(0).request = state;
        w.world.actor(0).impl().receivers.combat_receiver(1.0f / 30.0f);
        combat.take_secondary_steps();
    };
    // The reference for the checks below: the hand's frame as built from the attach point, before
    // any aim is set.
    const tovik::CombatMatrix hand = combat.hand_attach_frame(0, 0, hand_model().attach_points[0]);
    // The target is named first and its eye second; the later clearing undoes the naming.
    act(0x3E, 5, 101, 0);
    act(0x39, 11, 0, 101);
    EXPECT_EQ(combat.actor_attach_record(0).aim_point, eye);
    step(3);
    ASSERT_TRUE(combat.aimed_point(0));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((*combat.aimed_point(0))[i], eye[i], 1e-4f) << i;
    EXPECT_EQ(combat.aim_view_shot_frame(0, 0, false), hand) << "not held at the aim";
    combat.hold_gun_at_aim(0, true);
    const tovik::CombatMatrix held = combat.aim_view_shot_frame(0, 0, false);
    // Holding the gun turns the frame about the muzzle, so the position stays. The forward row
    // becomes the unit vector from the muzzle, not from the root, to the eye.
    EXPECT_EQ(held[3], hand[3]);
    const float dx = eye[0] - hand[3][0], dy = eye[1] - hand[3][1], dz = eye[2] - hand[3][2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(held[1][0], dx / d, 1e-4f);
    EXPECT_NEAR(held[1][1], dy / d, 1e-4f);
    EXPECT_NEAR(held[1][2], dz / d, 1e-4f);
    // A state that does not aim, then the target cleared.
    step(1);
    EXPECT_FALSE(combat.aimed_point(0));
    EXPECT_EQ(combat.aim_view_shot_frame(0, 0, false), hand);
    act(0x3F, 0, 0, 0);
    // Back in aiming state 3 with the hold still on, so it is the cleared target, and not the
    // state, that now leaves the frame unturned.
    step(3);
    EXPECT_FALSE(combat.aimed_point(0));
    EXPECT_EQ(combat.aim_view_shot_frame(0, 0, false), hand);
}

// An NPC's AI aims its upper body at a point of its own (0x39 kind 4: where
// its target was last known, which follows a target it does not see), with
// no aim object named. In an aiming state its shot frame turns at that point
// from the muzzle, with no hold by the session: its rounds follow its aim,
// not the facing its body kept. Out of the aiming states, or with its target
// named (seen, its body turning to face it), the frame is the hand's own.
// The player's point aim without a named target stays the hand's (the test
// above).
TEST(ActorWorldCombat, AnNpcsShotFrameFollowsItsAimPointWithoutANamedTarget) {
    CombatActorsWorld w;
    ActorWorldCombatConfig c = w.config();
    c.models[0] = hand_model();
    c.models[1] = hand_model();
    ActorWorldCombat combat(w.world, std::move(c));
    combat.attach_secondary_update();
    tovik::ActorAimHost host;
    host.active = 1;
    host.secondary_mode = [](std::uint8_t) {};
    // No find_object or eye lookup is installed: a kind 4 aim brings its own point, and the target
    // named later is passed as an object directly.
    host.object_id = [](std::uint64_t object) { return object == 0x51 ? 101 : -1; };
    const auto step = [&](std::uint64_t actor, std::uint8_t state) {
        combat.secondary_state(actor).current = combat.secondary_state(actor).next = state;
        combat.secondary_state(actor).request = state;
        w.world.actor(actor).impl().receivers.combat_receiver(1.0f / 30.0f);
        combat.take_secondary_steps();
    };
    // Both actors get the same model, point and state. Actor 0 is the player and serves as the
    // counterexample.
    for (const std::uint64_t actor : {std::uint64_t{0}, std::uint64_t{1}}) {
        SCOPED_TRACE(actor);
        const auto pose = w.world.actor(actor).root_pose();
        // Beside the actor, to its left, where its body does not face.
        const CombatPoint point{pose[4] - 3, pose[5] + 0.5f, pose[6] + 0.6f, 1};
        tovik::AimAction action;
        action.opcode = 0x39;
        action.kind = 4;
        action.point = point;
        ASSERT_TRUE(tovik::apply_aim_action(combat.actor_attach_record(actor), action, host));
        // Taken per actor before the step, as the frame to compare both the turned and the
        // unturned answers with.
        const tovik::CombatMatrix hand = combat.hand_attach_frame(actor, 0, hand_model().attach_points[0]);
        step(actor, 3);
        const tovik::CombatMatrix frame = combat.aim_view_shot_frame(actor, 0, false);
        if (actor == 0) {
            EXPECT_FALSE(combat.aimed_point(actor));
            EXPECT_EQ(frame, hand) << "the player names no target";
            continue;
        }
        ASSERT_TRUE(combat.aimed_point(actor));
        EXPECT_EQ(frame[3], hand[3]);
        const float dx = point[0] - hand[3][0], dy = point[1] - hand[3][1], dz = point[2] - hand[3][2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(frame[1][0], dx / d, 1e-4f);
        EXPECT_NEAR(frame[1][1], dy / d, 1e-4f);
        EXPECT_NEAR(frame[1][2], dz / d, 1e-4f);
        // The aim point is still in the record; leaving the aiming state is enough to bring back
        // the hand's own frame.
        step(actor, 1);
        EXPECT_FALSE(combat.aimed_point(actor));
        EXPECT_EQ(combat.aim_view_shot_frame(actor, 0, false), hand) << "a state that does not aim";
        // The target named (0x3E: the AI sees it, and its body turns to it).
        tovik::set_aim_object(combat.actor_attach_record(actor), host, 0x51);
        // State 3 again, which aimed before the target was named, so the name alone makes the
        // difference here.
        step(actor, 3);
        EXPECT_FALSE(combat.aimed_point(actor));
        EXPECT_EQ(combat.aim_view_shot_frame(actor, 0, false), hand) << "a named target";
    }
}

// The value the secondary states resolve an aim request by (the secondary
// step's records call it the aim pitch) is the secondary aim solve's first
// result as the solve works it out, its heading: the turn of the aim about
// the up axis of node 0 from node 0's forward, positive to the left. With node 0 upright,
// an aim 20 degrees right of the actor resolves request 2 to state 4 and
// one 14 right to 3; an aim as far up or down as it is aside does not turn
// the heading, so it resolves as straight ahead.
TEST(ActorWorldCombat, TheSecondaryStatesResolveTheAimByTheSolvesHeading) {
    struct Case {
        const char* name;
        float left;  // degrees about the up axis, positive to the left
        float up;    // degrees above the level
        std::uint8_t resolved;
    };
    const float degree = 3.14159265f / 180.0f;
    // The two sides have different limits: to the right the answer changes from 3 to 4 between 14
    // and 20 degrees, to the left between 40 and 80. A test with equal angles on both sides would
    // miss a swapped sign.
    for (const Case& c : {Case{"14 right", -14, 0, 3}, Case{"20 right", -20, 0, 4}, Case{"40 left", 40, 0, 3},
                          Case{"80 left", 80, 0, 4}, Case{"30 up", 0, 30, 3}, Case{"30 down", 0, -30, 3}}) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that no state or aim is carried over from the one before.
        CombatActorsWorld w;
        ActorWorldCombat combat(w.world, w.config());
        combat.attach_secondary_update();
        const CombatPoint from = combat.node_position(0, 0);  // node 14, the aim's anchor
        tovik::ActorAimState& aim = combat.actor_attach_record(0);
        // The record is written directly, without an aim action or a named target; the heading is
        // solved all the same.
        aim.aim_set = 1;
        const float l = c.left * degree, u = c.up * degree;
        // A point ten units from the anchor. The minus on x makes left positive: 20 degrees right
        // has l = -20 and gives x + 3.42, y + 9.40. For 30 up, x stays, y is + 8.66 and z + 5, so
        // the heading is 0.
        aim.aim_point = {from[0] - 10 * std::sin(l) * std::cos(u), from[1] + 10 * std::cos(l) * std::cos(u),
                         from[2] + 10 * std::sin(u), 1};
        tovik::ActorSecondaryState& layer = combat.secondary_state(0);
        layer.current = layer.next = 3;  // an aiming state: the solve aims at the record's point
        // Request 2 is the one that depends on the aim: the step turns it into 3 or 4, read back
        // from the layer afterwards.
        layer.request = 2;
        w.world.actor(0).impl().receivers.combat_receiver(1.0f / 30.0f);
        EXPECT_NEAR(combat.secondary_result(0).heading, c.left * degree, 1e-3f);
        EXPECT_EQ(combat.secondary_pitch(0), combat.secondary_result(0).heading);
        EXPECT_EQ(layer.resolved, c.resolved);
    }
}

// The world outlives the combat object here. A receiver left behind would call into an object that
// no longer exists, so the destructor has to take it off all actors.
TEST(ActorWorldCombat, TheActorsForgetTheUpdateWhenTheCombatSideGoes) {
    CombatActorsWorld w;
    {
        ActorWorldCombat combat(w.world, w.config());
        combat.attach_secondary_update();
        EXPECT_TRUE(static_cast<bool>(w.world.actor(2).impl().receivers.combat_receiver));
    }
    // The loop covers the whole world, since the receiver was put on more than one actor.
    for (std::uint64_t i = 0; i < w.world.size(); ++i)
        EXPECT_FALSE(static_cast<bool>(w.world.actor(i).impl().receivers.combat_receiver)) << i;
}

TEST(ActorWorldCombat, PendingGoreNeedsAModel) {
    CombatActorsWorld w;
    ActorWorldCombatConfig c = w.config();
    c.models[1] = hand_model();
    ActorWorldCombat combat(w.world, std::move(c));
    combat.attach_secondary_update();
    auto step = [&](std::uint64_t actor) {
        w.world.actor(actor).impl().receivers.combat_receiver(1.0f / 30.0f);
    };
    // Gore growing on a modelled actor advances and is counted.
    const_cast<tovik::ActorGore&>(combat.gore(1)).counter = 1;
    step(1);
    // Gore advances on even frames only, so the expected count follows the world's frame number:
    // one update on an even frame, none on an odd one.
    EXPECT_EQ(combat.gore_updates(), w.world.frame_count() % 2 == 0 ? 1u : 0u);
    // Without pending gore an actor with no model steps without error; the same step fails once
    // its counter is set.
    step(2);
    const_cast<tovik::ActorGore&>(combat.gore(2)).counter = 1;
    EXPECT_EQ(error_of([&] { step(2); }), "0038a118: gore state on an actor without a model");
}

}  // namespace actor_world_combat_test
