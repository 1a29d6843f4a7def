/*
 * Drives an actor world through adding, rebuilding, removing and deleting actors by index, then
 * reads back keys, handles, step times, callbacks and error texts. Each test builds its own world,
 * so no state passes from one test to the next. Most refusals are compared by their full message,
 * which pins the order in which the world makes its checks as well as the checks themselves. A
 * helper struct in the world's own namespace writes its internal arrays and step state, so that a
 * nearly full world and a rebuild in the middle of a step can be set up directly.
 */
#include "actor_world.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace actor_world_test {

using tovik::ActorWorld;
using tovik::SoloActorConfig;
using tovik::SoloActorFrame;
using tovik::SoloActorFrameInput;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// The world is handed the addresses of these two members, so an object of this type must stay
// where it is once its actor has been added. Copying or moving it would leave the actor pointing
// at the old place.
struct NpcParts {
    RecordingAnimation animation;
    RecordingController controller;
    // Points at this object's own controller, which is how a test can later recognise whose
    // controller an actor holds.
    tovik::SoloActorController description() { return {&controller}; }
};

// Returns the new actor's index, which the tests use for later calls and for working out its
// handles.
std::uint64_t add_npc(ActorWorld& world, NpcParts& parts) {
    return world.add_ai_actor(npc_config(), &parts.animation, {}, parts.description(), true, {});
}

TEST(ActorWorld, HandlesAndKeysFollowTheSlotAndItsRebuilds) {
    ActorWorld world = tovik::test::empty_world();
    // Held by pointer because the vector reallocates as it grows, and the actors already added
    // keep the addresses of their parts.
    std::vector<std::unique_ptr<NpcParts>> parts;
    for (int i = 0; i < 6; ++i) {
        parts.push_back(std::make_unique<NpcParts>());
        add_npc(world, *parts.back());
    }
    NpcParts rebuilt_a, rebuilt_b;
    // The last argument picks the kind of rebuild: true replaces the object in the slot, false
    // exchanges its state and keeps the object. Both kinds raise the slot's generation, so slot 5
    // goes from 1 to 3 over these two calls.
    world.rebuild(5, npc_config(), &rebuilt_a.animation, {}, rebuilt_a.description(), true, {},
                  true);
    world.rebuild(5, npc_config(), &rebuilt_b.animation, {}, rebuilt_b.description(), true, {},
                  false);

    // A key holds the slot's generation in its upper 32 bits and index + 1 in its lower 32. Slot 5
    // after two rebuilds gives high 3 and low 6, while the untouched slot 4 gives 1 and 5.
    struct Case {
        std::uint64_t index;
        std::uint32_t high;
        std::uint32_t low;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{4, 1, 5}, Case{5, 3, 6}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(world.key(c.index) >> 32, c.high);
        EXPECT_EQ(world.key(c.index) & 0xFFFFFFFFu, c.low);
        // Handles depend on the index alone, so slot 5 still answers 0x100005 and 0x200005 after
        // its rebuilds. Only the key tells the generations apart.
        EXPECT_EQ(world.actor(c.index).handle(), c.index + 0x100000);
        EXPECT_EQ(world.actor(c.index).second_handle(), c.index + 0x200000);
    }
    // Replace put the new object in the slot; exchange kept the object and
    // gave it the newest state, whose controller is the last one's.
    EXPECT_EQ(world.actor(5).ai_controller(), &rebuilt_b.controller);
    EXPECT_EQ(world.size(), 6u);
    // Six actors occupy indexes 0 to 5, so 6 is the first index past the end.
    EXPECT_THROW(world.key(6), std::out_of_range);
    EXPECT_THROW(world.actor(6), std::out_of_range);
}

// The level gives its cheats and partner table once; the actors added and
// rebuilt after obey them as the first ones do.
TEST(ActorWorld, DamageRulesReachEveryActorAddedOrRebuiltAfter) {
    ActorWorld world = tovik::test::empty_world();
    NpcParts before;
    add_npc(world, before);
    tovik::SoloActorDamageRules rules;
    rules.cheat_on = [](std::int32_t cheat) -> std::uint8_t { return cheat == 0 ? 1 : 0; };
    // Answers for one key only: 0x100001 is the first handle of index 1, which the player gets
    // because the NPC already holds index 0.
    rules.partner_entry = [](std::uint64_t key) -> std::optional<tovik::SoloActorPartnerShield> {
        if (key != 0x100001) return std::nullopt;
        return tovik::SoloActorPartnerShield{1, [](std::uint64_t) { return true; }};
    };
    // Set between the first add and the two calls that follow, so the player tests the path
    // through adding and slot 0 tests the path through rebuilding.
    world.set_damage_rules(rules);
    const std::uint64_t player = world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    NpcParts rebuilt;
    // A replacing rebuild, so the rules read from slot 0 below belong to a new object and not to
    // the one that was there when the rules were set.
    world.rebuild(0, npc_config(), &rebuilt.animation, {}, rebuilt.description(), true, {}, true);
    for (const std::uint64_t index : {std::uint64_t{0}, player}) {
        SCOPED_TRACE(index);
        const tovik::SoloActorDamageRules& held = world.actor(index).impl().damage_rules;
        // Stops the test if either callback is missing, since the next lines call both.
        ASSERT_TRUE(held.cheat_on && held.partner_entry);
        EXPECT_EQ(held.cheat_on(0), 1);
        EXPECT_EQ(held.cheat_on(1), 0);
        // Index 0 asks with 0x100000 and gets nothing; the player asks with 0x100001 and gets the
        // shield entry.
        EXPECT_EQ(held.partner_entry(index + 0x100000).has_value(), index == player);
    }
    // Infinite Health keeps the player's hit points through a hit.
    SoloActorSimulation& actor = world.actor(player);
    tovik::ActorHitRequest hit;
    // The first handle of the actor in slot 0, so the hit comes from the NPC.
    hit.source = 0x100000;
    hit.source_view = {1, 0, 0, 1};
    hit.amount = 30.0f;
    hit.source_position = std::array<float, 4>{5.0f, 0.0f, 0.0f, 1.0f};
    // With no armour left, unchanged hit points cannot be explained by armour having taken the
    // damage.
    actor.set_armour(0, 0);
    const float hit_points = actor.health().hit_points;
    actor.apply_damage(hit);
    EXPECT_EQ(actor.health().hit_points, hit_points);
}

TEST(ActorWorld, FirstActorWithoutControllerIsAgentSlotZero) {
    ActorWorld world = tovik::test::empty_world();
    NpcParts a, b;
    add_npc(world, a);
    add_npc(world, b);
    // Two actors exist by now, but both have an AI controller, so neither takes slot 0.
    EXPECT_FALSE(world.agent_slot(0));
    const auto player = world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    const auto second = world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    EXPECT_EQ(player, 2u);
    EXPECT_EQ(world.agent_slot(0), 2u);
    // Holding slot 0 does not make the first player an agent; the query is true for actors put in
    // slots 1 to 3.
    EXPECT_FALSE(world.is_agent(player));

    struct Case {
        int slot;
        std::optional<std::uint64_t> index;
        std::string error;
    };
    // The rows run in order against one world. Index 9 is unknown because only 0 to 3 exist, and
    // the last row really assigns slot 3, which the checks after the loop depend on.
    const Case cases[] = {
        {0, second, "Actor world: agent slots are 1..3 (slot 0 is the first player)"},
        {4, second, "Actor world: agent slots are 1..3 (slot 0 is the first player)"},
        {2, player, "Actor world: the first player is slot 0"},
        {1, 9, "Actor world: an agent slot names an unknown actor"},
        {3, second, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(error_of([&] { world.set_agent_slot(c.slot, c.index); }), c.error);
    }
    EXPECT_TRUE(world.is_agent(second));
    // An empty index clears the slot, and its former holder stops being an agent.
    world.set_agent_slot(3, std::nullopt);
    EXPECT_FALSE(world.is_agent(second));
}

TEST(ActorWorld, LifecycleChecksComeInOrder) {
    ActorWorld world = tovik::test::empty_world();
    NpcParts npc;
    const auto player = world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    const auto body = add_npc(world, npc);

    // The world holds indexes 0 and 1, so 2 fails on being unknown before its removal state
    // matters.
    EXPECT_EQ(error_of([&] { world.delete_actor(2); }), "Actor world: deletion of an unknown actor");
    EXPECT_EQ(error_of([&] { world.delete_actor(body); }),
              "Actor world: 0040bf50 deletes only an actor whose removal was requested");
    // The request is made first so that the refusal below is about the player and not about a
    // missing request.
    world.remove(player);
    EXPECT_EQ(error_of([&] { world.delete_actor(player); }),
              "Actor world: the player's deletion is not hosted");
    world.remove(body);
    EXPECT_TRUE(world.removal_pending(body));
    // A pending removal does not yet take the actor out of traversal.
    EXPECT_TRUE(world.traversable(body));
    world.delete_actor(body);
    EXPECT_EQ(error_of([&] { world.delete_actor(body); }), "Actor world: an actor deleted twice");
    EXPECT_TRUE(world.deleted(body));
    EXPECT_TRUE(world.actor(body).detached());
    // Deletion keeps the slot, so the size stays at 2 and the indexes and handles of other actors
    // do not shift.
    EXPECT_EQ(world.size(), 2u);
    EXPECT_EQ(error_of([&] { world.remove(5); }), "Actor world: removal of an unknown actor");
    EXPECT_EQ(error_of([&] { world.removal_requested(5); }),
              "Actor world: removal query of an unknown actor");
    EXPECT_EQ(error_of([&] { world.traversable(5); }),
              "Actor world: traversal query of an unknown actor");

    NpcParts fresh;
    // The player also has a removal pending here, yet the message is the player's: that check
    // comes before the one for removed or deleted actors.
    EXPECT_EQ(error_of([&] {
                  world.rebuild(player, npc_config(), &fresh.animation, {}, fresh.description(),
                                true, {}, true);
              }),
              "Actor world: the player's rebuild is not hosted");
    EXPECT_EQ(error_of([&] {
                  world.rebuild(body, npc_config(), &fresh.animation, {}, fresh.description(),
                                true, {}, true);
              }),
              "Actor world: rebuild of a removed or deleted actor");
    // This actor is already deleted, but the null animation model is what gets reported, so the
    // parts are checked before the slot's state.
    EXPECT_EQ(error_of([&] {
                  world.rebuild(body, npc_config(), nullptr, {}, fresh.description(), true, {},
                                true);
              }),
              "Actor world: an AI actor needs its AI controller and animation model");
    EXPECT_EQ(error_of([&] {
                  world.add_ai_actor(npc_config(), &fresh.animation, {}, {}, true, {});
              }),
              "Actor world: an AI actor needs its AI controller");
    EXPECT_EQ(error_of([&] {
                  world.add_ai_actor(npc_config(), nullptr, {}, fresh.description(), true, {});
              }),
              "Actor world: an AI actor needs an animation model");
}

}  // namespace actor_world_test

namespace tovik {
// Writes the world's internals directly, so the world must be left as consistent as its own calls
// would leave it.
struct ActorWorldTesting {
    // Empty slots up to `count`, as if that many actors had been added.
    static void fill(ActorWorld& world, std::uint64_t count) {
        // The arrays share one index and must grow together. Existing entries keep their values,
        // and new slots hold no actor but start at generation 1, as an added actor would.
        world.actors_.resize(count);
        world.generations_.resize(count, 1);
        // One word covers 32 slots, rounded up. A count of 0xFFFFF (1048575) gives 32768 words,
        // which also have room for one more actor.
        const std::uint64_t words = (count + 31) / 32;
        world.removal_requested_bits_.resize(words);
        world.removed_bits_.resize(words);
        world.deleted_bits_.resize(words);
    }

    // The world as the staged step leaves it while its traversal runs.
    static void enter_step(ActorWorld& world, std::vector<SoloActorSimulation*>* traversal,
                           std::vector<std::uint64_t>* indexes,
                           std::vector<SoloActorFrame>* frames,
                           std::vector<SoloActorFrameInput>* inputs) {
        // Nothing is stepped here. The world only borrows the four vectors, so the caller must
        // keep them alive and must not resize them while the world uses them.
        world.stepping_ = true;
        world.step_context_ = {traversal, indexes, frames, inputs};
    }
    // Counts the replaced actors that are kept alive until the step ends.
    static std::size_t retired(const ActorWorld& world) { return world.retired_.size(); }
    // Counts the shared resources handed over through retain during a step.
    static std::size_t retained(const ActorWorld& world) { return world.retained_.size(); }
};
}  // namespace tovik

namespace actor_world_test {

TEST(ActorWorld, HandleLimitRefusedBeforeTheActorIsBuilt) {
    ActorWorld world = tovik::test::empty_world();
    const std::uint64_t limit = ActorWorld::kMaxActors;
    world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, false);
    // Leaves room for exactly one more actor. Slot 0 stays real, since the fill only appends empty
    // slots behind it.
    tovik::ActorWorldTesting::fill(world, limit - 1);
    const auto last = world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, false);
    EXPECT_EQ(last, 0xFFFFFu);
    // Index 0xFFFFF + 0x100000 is 0x1FFFFF, the last value below 0x200000. One more actor would
    // get a first handle equal to the second handle of index 0, which is why the limit sits here.
    EXPECT_EQ(world.actor(last).handle(), 0x1FFFFFu);
    RecordingAnimation animation;  // building the actor would install its sink
    EXPECT_EQ(error_of([&] {
                  world.add_player(tovik::test::npc_config(), &animation,
                                   tovik::ActorAnimationTuning{}, {}, true);
              }),
              "Actor world: too many actors for the handle ranges");
    EXPECT_FALSE(animation.sink_installed);
    // The refused actor took no slot either.
    EXPECT_EQ(world.size(), limit);
}

TEST(ActorWorld, StepAndGeometryVelocity) {
    ActorWorld world = tovik::test::empty_world();
    EXPECT_EQ(error_of([&] { world.set_step(0.0f); }), "Simulation step must be positive");
    // NaN compares false with everything, so a test for zero or less would let it through; it has
    // to be refused as well.
    EXPECT_EQ(error_of([&] { world.set_step(std::nanf("")); }), "Simulation step must be positive");
    // With no actor added and both values refused, the world still has no step.
    EXPECT_FALSE(world.world_step());
    world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    // The first actor's configured step becomes the world's.
    EXPECT_EQ(world.world_step(), 1.0f / 60.0f);
    world.set_step(0.5f);
    // An explicit step also reaches the actors that are already there.
    EXPECT_EQ(world.actor(0).step(), 0.5f);
    EXPECT_EQ(error_of([&] { world.set_step(-1.0f); }), "Simulation step must be positive");
    // The refused value left the earlier step in place.
    EXPECT_EQ(world.world_step(), 0.5f);
    // A later actor takes the explicit step.
    world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    EXPECT_EQ(world.actor(1).step(), 0.5f);
}

TEST(ActorWorld, RebuildInsideAStepTakesTheTraversalSlot) {
    ActorWorld world = tovik::test::empty_world();
    NpcParts first, second, fresh;
    add_npc(world, first);
    add_npc(world, second);
    // These vectors run in parallel: position 1 in each belongs to the same actor, and a rebuild
    // has to keep them matching.
    std::vector<tovik::SoloActorSimulation*> traversal{&world.actor(0), &world.actor(1)};
    std::vector<std::uint64_t> indexes{0, 1};
    std::vector<tovik::SoloActorFrame> frames(2);
    std::vector<tovik::SoloActorFrameInput> inputs(2);
    inputs[1].held = 1;
    // A leftover mark that the successful rebuild below must clear from the reused frame.
    frames[1].notes = {"stale"};

    // A step is running but there is no traversal to put a new actor into, so the rebuild is
    // refused.
    tovik::ActorWorldTesting::enter_step(world, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(error_of([&] {
                  world.rebuild(1, npc_config(), &fresh.animation, {}, fresh.description(), true,
                                {}, true);
              }),
              "Actor world: a rebuild during a step outside the traversal");
    tovik::ActorWorldTesting::enter_step(world, &traversal, &indexes, &frames, &inputs);
    // This reference stays usable after the replacement, because the world keeps the old object
    // until the step ends.
    auto& old = world.actor(1);
    EXPECT_EQ(error_of([&] {
                  world.rebuild(1, npc_config(), &fresh.animation, {}, fresh.description(), true,
                                {}, true);
              }),
              "Actor world: the rebuilt actor's frame is not its traversal slot");
    // Links the actor to its frame so that the next attempt gets past the previous refusal and
    // reaches the check for its own phase.
    old.impl().current_frame = &frames[1];
    old.impl().in_step = 1;
    EXPECT_EQ(error_of([&] {
                  world.rebuild(1, npc_config(), &fresh.animation, {}, fresh.description(), true,
                                {}, true);
              }),
              "Actor world: an actor rebuilt during its own phase (001b8130 from its own "
              "handler) is not hosted");
    // Leaves the actor's own phase again, so that the differing step below is what gets refused.
    old.impl().in_step = 0;
    SoloActorConfig slow = npc_config();
    slow.step = 0.5f;
    EXPECT_EQ(error_of([&] {
                  world.rebuild(1, slow, &fresh.animation, {}, fresh.description(), true, {},
                                true);
              }),
              "Actor world: every actor steps with the world's elapsed time");
    // The refused attempts changed neither the object in the slot nor its generation.
    EXPECT_EQ(&world.actor(1), &old);
    EXPECT_EQ(world.key(1) >> 32, 1u);

    auto resource = std::make_shared<int>(1);
    // Inside a step the world holds on to the resource; outside one it lets go at once, as a later
    // test shows.
    world.retain(resource);
    EXPECT_EQ(tovik::ActorWorldTesting::retained(world), 1u);

    world.rebuild(1, npc_config(), &fresh.animation, {}, fresh.description(), true, {}, true);
    auto& replacement = world.actor(1);
    EXPECT_NE(&replacement, &old);
    // The traversal's pointer is swapped too, otherwise the running step would go on to visit the
    // detached old actor.
    EXPECT_EQ(traversal[1], &replacement);
    EXPECT_EQ(replacement.impl().current_frame, &frames[1]);
    EXPECT_TRUE(frames[1].notes.empty());
    EXPECT_EQ(replacement.impl().last_foot, 1);
    // The old actor lives on, detached, until the step ends.
    EXPECT_EQ(tovik::ActorWorldTesting::retired(world), 1u);
    EXPECT_TRUE(old.detached());
    // The replacement now owns this frame, so the old actor must no longer point at it.
    EXPECT_EQ(old.impl().current_frame, nullptr);
    EXPECT_EQ(world.key(1) >> 32, 2u);

    // An actor appended in this step is not in the index list.
    NpcParts late;
    // Gets index 2, while the step's index list still holds only 0 and 1.
    add_npc(world, late);
    EXPECT_EQ(error_of([&] {
                  world.rebuild(2, npc_config(), &fresh.animation, {}, fresh.description(), true,
                                {}, true);
              }),
              "Actor world: an actor appended in this step rebuilt in it (not hosted)");
}

TEST(ActorWorld, MovedGeometryCarriesItsVelocityForOneStep) {
    tovik::SoloCollisionWorld level;
    // An identity transform; elements 12 to 14 hold the translation.
    tovik::CollisionTransform at{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto lift = level.add_geometry({}, "lift", at);
    // The level moves into the world, but the id taken before still names the same geometry there.
    ActorWorld world(std::move(level));
    auto moved = at;
    moved[12] = 0.5f;
    // A velocity needs a step to divide by, and there is no actor to supply one, so only the
    // transform is stored.
    world.move_geometry(lift, moved);  // no world step yet
    EXPECT_FALSE(world.collision_world().geometry_velocity(lift));
    EXPECT_EQ(world.collision_world().geometry(lift), moved);

    SoloActorConfig slow;
    slow.step = 0.25f;
    world.add_player(slow, nullptr, std::nullopt, {}, true);
    moved[14] = -1.0f;
    // Only z changes from the last stored transform: 0 to -1 over a step of 0.25 gives -4. The x
    // offset of 0.5 was already stored, so it adds nothing.
    world.move_geometry(lift, moved);
    EXPECT_EQ(world.collision_world().geometry_velocity(lift),
              (tovik::CollisionVelocity{0.0f, 0.0f, -4.0f, 0.0f}));
    world.move_geometry(lift, moved);  // the same translation: no velocity
    EXPECT_FALSE(world.collision_world().geometry_velocity(lift));
}

// A sink that records what reaches it.
class RecordingSink final : public tovik::WaterEffectSink {
public:
    // The values differ from the world's default style, so a test can see which of the two is
    // answering.
    tovik::WaterEffectStyle style() const override { return {7, 8, 9}; }
    void deliver(const tovik::WaterEffectRequest& request) override {
        delivered.push_back(request);
    }
    void splash(std::int32_t kind, const tovik::WaterVector&, const tovik::WaterVector&) override {
        splashes.push_back(kind);
    }
    std::vector<tovik::WaterEffectRequest> delivered;
    std::vector<std::int32_t> splashes;
};

TEST(ActorWorld, WaterServicesNameActorsByFirstHandle) {
    ActorWorld world = tovik::test::empty_world();
    NpcParts npc;
    SoloActorConfig at;
    at.position = {1.0f, 2.0f, 3.0f, 1.0f};
    world.add_player(at, nullptr, std::nullopt, {}, true);
    add_npc(world, npc);
    NpcParts fresh;
    // An exchange, which keeps the object but still moves the generation to 2, as the cases below
    // expect.
    world.rebuild(1, npc_config(), &fresh.animation, {}, fresh.description(), true, {}, false);
    auto& actors = world.water_actors();

    struct Case {
        std::uint32_t key;
        std::optional<std::int32_t> generation;
    };
    // A key is a first handle, so index = key - 0x100000. 0x0FFFFF lies just below that range and
    // 0x100002 is one past the two actors.
    for (const Case& c : {Case{0x100000, 1}, Case{0x100001, 2}, Case{0x0FFFFF, std::nullopt},
                          Case{0x100002, std::nullopt}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(actors.generation(c.key), c.generation);
    }
    EXPECT_EQ(actors.position(0x100000), at.position);
    EXPECT_EQ(actors.ripple_position(0x100000), at.position);
    EXPECT_TRUE(actors.may_ripple(0x100001));
    EXPECT_EQ(actors.water_state(0x100001), 2);
    EXPECT_EQ(actors.bounds(0x100001).max[2], 6.0f);
    world.remove(1);
    world.delete_actor(1);
    // For a deleted actor the generation is simply empty, so a caller can ask whether a key is
    // still good. Reading the position of the same key throws instead.
    EXPECT_EQ(actors.generation(0x100001), std::nullopt);
    for (const std::uint32_t key : {0x100001u, 0x0FFFFFu, 0x100002u})
        EXPECT_EQ(error_of([&] { actors.position(key); }),
                  "Actor world: a water-effect read of an unknown or deleted actor");

    // The world's sink answers the default style and drops requests until
    // the play session gives it a target.
    RecordingSink target;
    // The actor's pointer is taken before a target is set and used again afterwards: the world's
    // sink forwards to the target, so actors need no new pointer.
    auto* sink = world.actor(0).impl().water_sink;
    EXPECT_EQ(sink->style().splash_id, 40);
    sink->deliver({});
    world.set_water_sink_target(&target);
    EXPECT_EQ(sink->style().splash_id, 7);
    sink->deliver({});
    sink->splash(17, {}, {});
    // Two requests were delivered, but the first came before the target was set and was dropped.
    EXPECT_EQ(target.delivered.size(), 1u);
    EXPECT_EQ(target.splashes, std::vector<std::int32_t>{17});
    // The actor points at the world's own water effects and random state, so these are shared and
    // not kept per actor.
    EXPECT_EQ(world.actor(0).impl().water_effects, &world.water_effects());
    EXPECT_EQ(world.actor(0).impl().random_state, world.random_state());
}

TEST(ActorWorld, RetainOutsideAStepKeepsNothing) {
    ActorWorld world = tovik::test::empty_world();
    auto resource = std::make_shared<int>(7);
    std::weak_ptr<int> watch = resource;
    // The move gives up the test's own share, so the weak pointer expires only if the world kept
    // none.
    world.retain(std::move(resource));
    EXPECT_TRUE(watch.expired());
}

TEST(ActorWorld, StateReportNamesTheSlotInANetworkGame) {
    ActorWorld world = tovik::test::empty_world();
    world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    std::vector<std::array<std::uint64_t, 3>> reports;
    world.set_state_report([&](std::uint64_t index, std::uint8_t kind, std::uint8_t value) {
        reports.push_back({index, kind, value});
    });
    world.actor(1).set_script_flag(1, 9, false);  // not a network game: nobody told
    // From here on, local flag changes on this actor are reported.
    world.actor(1).set_network_binding(true, false, nullptr);
    world.actor(1).set_script_flag(1, 9, true);  // from the network: not echoed
    world.actor(1).set_script_flag(3, 9, false);  // no such flag
    world.actor(1).set_script_flag(2, 4, false);
    // Of the four calls only the last is reported. The size is asserted first because the next
    // line reads the first element.
    ASSERT_EQ(reports.size(), 1u);
    // A report holds the actor's index, the flag number and the new value.
    EXPECT_EQ(reports[0], (std::array<std::uint64_t, 3>{1, 2, 4}));
    EXPECT_EQ(world.actor(1).script_flag_1(), 9);
    EXPECT_EQ(world.actor(1).script_flag_2(), 4);
}

TEST(ActorWorld, ScriptMessageSetsTheFlagAndReportsUnlessSuppressed) {
    struct Case {
        const char* name;
        std::uint8_t type;
        // Suppressing stops the report only; the flag itself is still set.
        std::uint8_t suppress;
        std::array<std::uint8_t, 3> flags;  // script flag 0, 1, 2 afterwards
        bool reported;
    };
    const Case cases[] = {
        {"flag 0", 0, 0, {5, 0, 0}, true},
        {"gas flag", 1, 0, {0, 5, 0}, true},
        {"flag 2", 2, 0, {0, 0, 5}, true},
        {"suppressed", 1, 1, {0, 5, 0}, false},
        {"no such type", 3, 0, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so the flags start at zero and no report carries over.
        ActorWorld world = tovik::test::empty_world();
        world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
        std::vector<std::array<std::uint64_t, 3>> reports;
        world.set_state_report([&](std::uint64_t index, std::uint8_t kind, std::uint8_t value) {
            reports.push_back({index, kind, value});
        });
        world.actor(0).set_network_binding(true, false, nullptr);
        // The type picks which of the three flags takes the value 5. Type 3 matches none, so
        // nothing is set or reported.
        world.actor(0).post_script_message(c.type, 5, c.suppress);
        const SoloActorSimulation& sim = world.actor(0);
        EXPECT_EQ((std::array<std::uint8_t, 3>{sim.script_flag_0(), sim.script_flag_1(),
                                               sim.script_flag_2()}),
                  c.flags);
        if (c.reported) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], (std::array<std::uint64_t, 3>{0, c.type, 5}));
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

}  // namespace actor_world_test
