/*
 * Builds small shadow worlds and checks what a frame makes of them: which receivers are hidden,
 * the draw list, shadow slots, batches, fog and the light table. A test fills a list of receiver
 * instances, moves it with the level's lights into make_shadow_world, and then calls
 * build_shadow_scene with a camera and casters, often several times on one ShadowSceneFrame. The
 * world carries state from frame to frame, such as the walked marks and the caster cursor, while
 * the frame keeps its storage for the next build. Receivers are addressed by their index in the
 * list, so the order in which they are added matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "error_text.h"
#include "shadow_light_fixture.h"
#include "shadow_scene.h"
#include "shadow_vector.h"

namespace shadow_scene_test {
namespace {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::foggy_level;

// A slab 0.1 thick with its top at z 0, reaching from -20 to 20 in y. Tests that check surface
// counts rely on its 6 surfaces.
ShadowReceiverModel floor_model(float x0, float x1) {
    ShadowReceiverModel m;
    m.parts.push_back({0x30, {10}});
    m.bounds_min = {x0, -20, -0.1f, 1};
    m.bounds_max = {x1, 20, 0, 1};
    m.surface_count = 6;
    return m;
}

// A box 1 wide and 2 high around its own origin. Element 14 lifts it by 1, so it stands on the
// ground plane z = 0 and reaches up to z 2.
ShadowCasterInput character(float x, float y) {
    ShadowCasterInput c;
    c.transform = kConsoleIdentity;
    c.transform[12] = x;
    c.transform[13] = y;
    c.transform[14] = 1;
    c.bounds_min = {-0.5f, -0.5f, -1, 1};
    c.bounds_max = {0.5f, 0.5f, 1, 1};
    c.two_entries_a = 1;
    c.two_entries_b = 1;
    c.casts_shadow = 1;
    c.ground_plane = {0, 0, 1, 0};
    c.has_ground_plane = 1;
    return c;
}

// The camera at (0, -20, 3) looking along +y (the view's forward axis is y).
ConsoleMatrix camera_at_origin_side() {
    ConsoleMatrix m = kConsoleIdentity;
    m[13] = -20;
    m[14] = 3;
    return m;
}

TEST(ShadowScene, ReceiverFlagsFromTheModel) {
    struct Case {
        std::uint32_t model_flags;
        std::vector<ShadowReceiverModel::Part> parts;
        std::uint32_t flags;
    };
    // The flags are a union of parts. In the second row model flag 1 gives 0x400000, part value
    // 0x10 gives 0x20 and the 14 gives 0x1000. Model flags 3 give the same 0x400000 as 1, not the
    // 0x800000 of 2. Model flag 0x10 drops the bits of the part value: the last row has no 0x60,
    // unlike the row before it.
    const Case cases[] = {
        {0, {}, 0x200000},
        {1, {{0x10, {14}}}, 0x401020},
        {2, {{0x20, {10, 11}}}, 0x800C40},
        {3, {{0x30, {}}}, 0x400060},
        {0x10, {{0x30, {14}}}, 0x221000},
    };
    for (const Case& c : cases) {
        ShadowReceiverModel m;
        m.flags = c.model_flags;
        m.parts = c.parts;
        EXPECT_EQ(receiver_flags(m), c.flags);
    }
}

// The level load files a terrain piece after the surfaces before it and
// places an object as a moving instance; counts past 32 bits are refused.
TEST(ShadowScene, LevelLoadReceiversAndObjects) {
    std::vector<ShadowReceiverInstance> receivers;
    ShadowReceiverModel piece = floor_model(-20, 20);
    piece.flags = 1;
    piece.parts = {{0x10, {14}}};
    // The 12 stands for the surfaces merged before this piece. It becomes surface_count_a, and the
    // piece's own 6 become surface_count_b.
    add_shadow_receiver(receivers, piece, 12);
    ASSERT_EQ(receivers.size(), 1u);
    EXPECT_EQ(receivers[0].filed, 1);
    EXPECT_EQ(receivers[0].has_transform, 0);
    EXPECT_EQ(receivers[0].surface_count_a, 12u);
    EXPECT_EQ(receivers[0].surface_count_b, piece.surface_count);
    EXPECT_EQ(receivers[0].receiver_flags, 0x401020u);
    EXPECT_EQ(receivers[0].bounds_max, piece.bounds_max);

    ConsoleMatrix placement = kConsoleIdentity;
    placement[12] = 5.0f;
    // The object's geometry is merged into the level scene after the
    // piece's: its counts are its first surface there and its own.
    const std::uint64_t crate = add_shadow_object(receivers, floor_model(0, 1), placement,
                                                  12 + piece.surface_count);
    // The returned number is the object's index in the list, here 1 behind the terrain piece.
    EXPECT_EQ(crate, 1u);
    EXPECT_EQ(receivers[1].filed, 0);
    EXPECT_EQ(receivers[1].has_transform, 1);
    EXPECT_EQ(receivers[1].transform, placement);
    EXPECT_EQ(receivers[1].surface_count_a, 12u + piece.surface_count);
    EXPECT_EQ(receivers[1].surface_count_b, floor_model(0, 1).surface_count);

    // 0x100000000 is the first count that needs a 33rd bit, so it is refused even with a first
    // surface of 0.
    ShadowReceiverModel big = floor_model(0, 1);
    big.surface_count = 0x100000000ull;
    EXPECT_EQ(error_of([&] { add_shadow_object(receivers, big, placement, 0); }),
              "shadow scene: surface count out of range");
    // Its first surface and count must both fit in the 32-bit counts.
    EXPECT_EQ(error_of([&] { add_shadow_object(receivers, floor_model(0, 1), placement,
                                               0xFFFFFFFFull); }),
              "shadow scene: surface count out of range");
    // 0xFFFFFFFF fits by itself, but 6 more surfaces go past the 32-bit range. A terrain piece is
    // held to the same limit as an object.
    EXPECT_EQ(error_of([&] { add_shadow_receiver(receivers, floor_model(0, 1), 0xFFFFFFFFull); }),
              "shadow scene: surface count out of range");
    // A refused add must leave the list as it was, so the indices handed out earlier stay valid.
    EXPECT_EQ(receivers.size(), 2u);
}

// Instance 0 is filed and hidden or shown by the visibility bits; instance 1 is a moving one and
// depends on its walked mark. The setters for moving instances refuse a filed one.
TEST(ShadowScene, RegistryAndVisibility) {
    std::vector<ShadowReceiverInstance> receivers;
    add_filed_receiver(receivers, floor_model(-20, 20), floor_model(-20, 20));
    ShadowReceiverModel big = floor_model(0, 1);
    big.surface_count = 0xFFFFFFFFull;
    EXPECT_EQ(error_of([&] { add_filed_receiver(receivers, big, floor_model(0, 1)); }),
              "shadow scene: surface count out of range");
    const std::uint64_t door = add_receiver_instance(receivers, floor_model(0, 1), kConsoleIdentity, 3, 4);
    // The list is moved into the world, so from here on the instances are reached through
    // world.receivers. The index in door still holds there.
    ShadowWorld world = make_shadow_world(foggy_level(), std::move(receivers), ShadowParameters{});
    EXPECT_EQ(world.receivers[0].surface_count_a, 6u);
    EXPECT_EQ(world.receivers[door].world_space, 1);
    EXPECT_EQ(error_of([&] { set_receiver_walked(world, 0, 1); }),
              "shadow scene: set_receiver_walked on a filed instance");
    // Index 9 is past the two instances, and it is refused with the same text as a filed one.
    EXPECT_EQ(error_of([&] { set_receiver_transform(world, 9, kConsoleIdentity); }),
              "shadow scene: set_receiver_transform on a filed instance");

    ShadowSceneFrame scene;
    ShadowSceneInput input;
    input.camera = camera_at_origin_side();
    // Bit 0 is set for instance 0 and bit 1 is clear for instance 1.
    const std::uint32_t words[1] = {1};
    input.visibility = words;
    // The count is in instances, not words, and must equal the size of the table: 3 is refused for
    // two instances, 2 is accepted.
    input.visibility_count = 3;
    input.visibility_given = 1;
    EXPECT_EQ(error_of([&] { build_shadow_scene(world, scene, input); }),
              "shadow scene: receiver visibility does not match the table");
    // The count is checked before the frame is filled, so the failed build leaves no receivers
    // behind.
    EXPECT_TRUE(scene.input.receivers.empty());
    input.visibility_count = 2;
    build_shadow_scene(world, scene, input);
    EXPECT_EQ(scene.input.receivers[0].hidden, 0);
    EXPECT_EQ(scene.input.receivers[1].hidden, 1);  // not walked this frame
    // The walked mark alone brings the door back: its visibility bit is still clear.
    set_receiver_walked(world, door, 1);
    build_shadow_scene(world, scene, input);
    EXPECT_EQ(scene.input.receivers[1].hidden, 0);
    // A filed instance that is not cullable is always hidden.
    world.receivers[0].cullable = 0;
    build_shadow_scene(world, scene, input);
    EXPECT_EQ(scene.input.receivers[0].hidden, 1);
}

// x_scale must narrow the view used for culling without touching the clip matrix the frame hands
// on.
TEST(ShadowScene, CullingScalesOnlyTheCullingMatrix) {
    std::vector<ShadowReceiverInstance> receivers;
    // A strip to the right of the view's middle, 20 to 22 ahead.
    ShadowReceiverModel strip = floor_model(9, 10);
    strip.bounds_min[1] = 0;
    strip.bounds_max[1] = 2;
    // The strip is passed as the second model, whose box is the one culled. The first has no width
    // and lies in the middle of the view, where the doubled scale would not hide it.
    add_filed_receiver(receivers, floor_model(0, 0), strip);
    ShadowWorld world = make_shadow_world(foggy_level(), std::move(receivers), ShadowParameters{});
    ShadowSceneFrame scene;
    ShadowSceneInput input;
    input.camera = camera_at_origin_side();
    build_shadow_scene(world, scene, input);
    EXPECT_EQ(scene.input.receivers[0].hidden, 0);
    // A copy is needed, since the next build writes scene.clip again.
    const ConsoleMatrix clip = scene.clip;
    // Seen from the camera, the strip's sideways distance over its distance ahead runs from 9 /
    // 22, about 0.41, to 10 / 20 = 0.5. Doubling x moves that to between 0.82 and 1.0, which is
    // out of view.
    input.x_scale = 2.0f;
    build_shadow_scene(world, scene, input);
    EXPECT_EQ(scene.clip, clip);
    EXPECT_EQ(scene.input.receivers[0].hidden, 1);
    EXPECT_EQ(scene.view, invert_rigid_matrix(input.camera));
}

// One floor and two characters, without lights, give two reflection slots in a single batch. The
// finished frame then serves to check the fog functions and their errors.
TEST(ShadowScene, ReflectionsOfTwoCharactersOnTheFloor) {
    std::vector<ShadowReceiverInstance> receivers;
    add_filed_receiver(receivers, floor_model(-20, 20), floor_model(-20, 20));
    ShadowWorld world = make_shadow_world(foggy_level(), std::move(receivers), ShadowParameters{});
    ShadowSceneFrame scene;
    ShadowSceneInput input;
    input.camera = camera_at_origin_side();
    input.casters = {character(-2, 0), character(2, 0)};
    build_shadow_scene(world, scene, input);
    // The floor first, then the casters.
    ASSERT_EQ(scene.input.draw_list.size(), 3u);
    EXPECT_EQ(scene.input.draw_list[0].is_caster, 0);
    // The floor takes light shadows too, so the (empty) light pass moves the
    // cursor to each record in turn and each gets its own reflection.
    ASSERT_EQ(scene.shadows.records.size(), 2u);
    EXPECT_EQ(scene.shadows.records[0].entries.size(), 1u);
    EXPECT_EQ(scene.shadows.records[1].entries.size(), 1u);
    // The cursor stays on the last record it was moved to, index 1 of two, and it lives in the
    // world, not in the frame.
    EXPECT_EQ(world.caster_cursor, 1u);
    ASSERT_EQ(scene.shadows.slots.size(), 2u);
    EXPECT_EQ(scene.shadows.slots[0].type, ShadowSlot::kReflection);
    EXPECT_EQ(scene.shadows.projector_count, 0u);
    ASSERT_EQ(scene.receiver_batches.size(), 1u);
    ASSERT_EQ(scene.receiver_batches[0].batches.size(), 1u);
    EXPECT_EQ(scene.receiver_batches[0].batches[0].count, 2u);
    // The floor is in world space, so the batch record takes over the slot's clip matrix
    // unchanged.
    EXPECT_EQ(scene.receiver_batches[0].batches[0].records[1].clip, scene.shadows.slots[1].clip);
    EXPECT_EQ(error_of([&] { shadow_fog_casters(scene, scene.shadows.slots[0]); }),
              "Silhouette level: only type-1 slots have one (003d2f58)");
    // There is no light to make a light slot, so a copy of the first reflection is given that
    // type. It keeps its caster, the character at (-2, 0).
    ShadowSlot light = scene.shadows.slots[0];
    light.type = ShadowSlot::kLight;
    light.strength = 1.0f;
    // (-2, 0, 1) is the middle of the first character, and the fog for its silhouette is taken
    // there.
    const float fog = shadow_fog_terms(scene, {-2, 0, 1, 1});
    EXPECT_EQ(fog, depth_fog_level(scene.clip, scene.fog->a, scene.fog->b, {-2, 0, 1, 1}));
    EXPECT_EQ(shadow_fog_casters(scene, light), silhouette_level(1.0f, fog));
    // The frame has two casters, so index 5 is outside them.
    light.caster = 5;
    EXPECT_EQ(error_of([&] { shadow_fog_casters(scene, light); }), "Shadow fog: caster outside the frame's casters");
    // The fog terms are optional. They exist here because near and far differ, 10 and 200;
    // clearing them stands for an environment where they cannot be worked out.
    scene.fog.reset();
    EXPECT_EQ(error_of([&] { shadow_fog_terms(scene, {0, 0, 0, 1}); }),
              "Shadow fog: the environment's fog terms are undefined (001339b0: equal near and far, or overflow)");
}

// The frame's light table is rebuilt each frame into the storage the frame
// already holds, and equals the table built afresh for the camera.
TEST(ShadowScene, TheLightTableIsRebuiltInTheFramesOwnStorage) {
    LevelLights lights = foggy_level();
    for (int i = 0; i < 3; ++i) {
        LevelLight l;
        l.class_code = kPointLightClass;
        l.id = static_cast<std::uint32_t>(i + 1);
        l.enabled = 1;
        l.type = kPointLightTypeBit;
        l.value = 1.0f;
        l.range = 30.0f;
        l.inverse_intensity = 1.0f;
        // The three lights stand at x -4, 0 and 4, at a height of 6 over the floor.
        l.position = {-4.0f + 4.0f * static_cast<float>(i), 0.0f, 6.0f, 1.0f};
        lights.point_pool.push_back(l);
    }
    std::vector<ShadowReceiverInstance> receivers;
    add_filed_receiver(receivers, floor_model(-20, 20), floor_model(-20, 20));
    ShadowWorld world = make_shadow_world(std::move(lights), std::move(receivers), ShadowParameters{});
    ShadowSceneFrame scene;
    // 32 is far more than three lights need, so the vectors have no reason to grow. A changed
    // capacity or address would then mean that the storage was replaced.
    constexpr std::size_t kReserved = 32;
    scene.light_table.rows.reserve(kReserved);
    scene.light_table.entries.reserve(kReserved);
    scene.light_table.flat_lights.reserve(kReserved);
    scene.light_table.refs.reserve(kReserved);
    // Taken after the reserve, which may itself move the elements.
    const LightTableEntry* entries = scene.light_table.entries.data();
    ShadowSceneInput input;
    input.casters = {character(-2, 0), character(2, 0)};
    for (const float x : {0.0f, 3.0f, -3.0f}) {
        SCOPED_TRACE(x);
        input.camera = camera_at_origin_side();
        input.camera[12] = x;
        build_shadow_scene(world, scene, input);
        // The comparison table uses the same camera and half angle as the build, and starts from
        // empty storage.
        const LightTable fresh = light_table_for_camera(world, input.camera, input.half_angle);
        EXPECT_EQ(scene.light_table.rows, fresh.rows);
        EXPECT_EQ(scene.light_table.entries, fresh.entries);
        EXPECT_EQ(scene.light_table.flat_lights, fresh.flat_lights);
        EXPECT_EQ(scene.light_table.refs, fresh.refs);
        EXPECT_EQ(scene.input.light_entries, fresh.entries);
        EXPECT_EQ(scene.light_table.rows.size(), 3u);
        EXPECT_EQ(scene.light_table.entries.capacity(), kReserved);
        EXPECT_EQ(scene.light_table.refs.capacity(), kReserved);
        // Equal capacity alone would not show that the elements stayed in place, so the address is
        // compared too.
        EXPECT_EQ(scene.light_table.entries.data(), entries);
    }
}

// 9, 4, 1, 0 and 5 blood projectors on the five receivers of
// five_walked_receivers.
void blood_on_five_receivers(ShadowSceneFrame& frame) {
    const std::uint64_t counts[5] = {9, 4, 1, 0, 5};
    const BloodProjectorRecord blood{{0, 0, 0, 1}, {1, 0, 0, 0}, 1.0f, 1.0f, 3};
    for (std::uint64_t i = 0; i < 5; ++i) {
        // An entry is made even for the receiver that gets no projectors, so the frame ends up
        // with five batch lists and not four.
        find_or_add_receiver_entry(frame.shadows, frame.input.receivers[i], i);
        // ASSERT_TRUE needs a function returning void. On failure it leaves only this hook, and
        // the test that started the build carries on.
        for (std::uint64_t k = 0; k < counts[i]; ++k)
            ASSERT_TRUE(add_blood_projector(frame.shadows, 100, frame.input.receivers[i], i, blood,
                                            [&](const BloodProjectorRecord& r) {
                                                return shadow_fog_terms(frame, r.position);
                                            }));
    }
}

ShadowWorld five_walked_receivers() {
    std::vector<ShadowReceiverInstance> receivers;
    // The transform of instance 4 is replaced below while the list is still local, before
    // make_shadow_world takes it over.
    for (int i = 0; i < 5; ++i) add_receiver_instance(receivers, floor_model(0, 1), kConsoleIdentity, 1, 1);
    // Instance 4 turned 90 degrees about z.
    receivers[4].transform = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ShadowWorld world = make_shadow_world(foggy_level(), std::move(receivers), ShadowParameters{});
    // These are moving instances, which stay hidden until they are marked as walked.
    for (std::uint64_t i = 0; i < 5; ++i) set_receiver_walked(world, i, 1);
    return world;
}

// Where every list of a frame keeps its elements, in frame order.
std::vector<const void*> list_storage(const ShadowSceneFrame& scene) {
    // Comparing addresses shows whether a list was reused, which comparing contents could not. An
    // address is recorded for the lists of entries, slots and batches and for the records of a
    // batch, so two frames match only if they also have the same number of lists.
    std::vector<const void*> out;
    for (const CasterRecord& r : scene.shadows.records) out.push_back(r.entries.data());
    for (const ReceiverEntry& e : scene.shadows.receivers) out.push_back(e.slots.data());
    for (const ReceiverBatchList& l : scene.receiver_batches) {
        out.push_back(l.batches.data());
        for (const ReceiverBatch& b : l.batches) out.push_back(b.records.data());
    }
    return out;
}

// A frame like the one before gets back each list it used, in the same
// place: its shadow entries, receiver slots, batches and batch records.
TEST(ShadowScene, AFrameLikeTheLastReusesEveryList) {
    struct Case {
        const char* name;
        bool blood;
    };
    for (const Case c : {Case{"two characters on a floor", false}, Case{"blood on five receivers", true}}) {
        SCOPED_TRACE(c.name);
        // The blood case uses this world; the other case replaces it with a single floor below.
        ShadowWorld world = five_walked_receivers();
        ShadowSceneFrame scene;
        ShadowSceneInput input;
        input.camera = camera_at_origin_side();
        if (c.blood) {
            input.frame_hook = blood_on_five_receivers;
        } else {
            std::vector<ShadowReceiverInstance> floor;
            add_filed_receiver(floor, floor_model(-20, 20), floor_model(-20, 20));
            world = make_shadow_world(foggy_level(), std::move(floor), ShadowParameters{});
            input.casters = {character(-2, 0), character(2, 0)};
        }
        build_shadow_scene(world, scene, input);
        const std::vector<const void*> first = list_storage(scene);
        // The floor case has 2 entry lists, 1 slot list, 1 batch list and 1 record list, 5 in all.
        // The blood case has 5 slot lists, 5 batch lists and 3 + 1 + 1 + 0 + 2 = 7 record lists,
        // 17 in all. The lower bound keeps the comparison from passing on empty frames.
        ASSERT_GE(first.size(), c.blood ? 15u : 5u);
        for (int frame = 2; frame <= 3; ++frame) {
            SCOPED_TRACE(frame);
            // The cursor is carried over from the frame before. Setting it back gives the later
            // frames the same start as the first.
            world.caster_cursor = 0;
            build_shadow_scene(world, scene, input);
            EXPECT_EQ(list_storage(scene), first);
        }
    }
}

// A receiver's projectors are cut into batches of at most four, and first counts from the
// receiver's own first slot: 9 projectors become 0 to 3, 4 to 7 and a last batch with slot 8
// alone.
TEST(ShadowScene, BloodProjectorsAreBatchedFourAtATime) {
    ShadowWorld world = five_walked_receivers();
    ShadowSceneFrame scene;
    ShadowSceneInput input;
    input.camera = camera_at_origin_side();
    // Without the hook the walked receivers alone produce no slots and no projectors.
    build_shadow_scene(world, scene, input);
    EXPECT_TRUE(scene.shadows.slots.empty());
    EXPECT_EQ(scene.shadows.projector_count, 0u);

    input.frame_hook = blood_on_five_receivers;
    build_shadow_scene(world, scene, input);
    // 9 + 4 + 1 + 0 + 5 = 19.
    EXPECT_EQ(scene.shadows.projector_count, 19u);
    struct Batch {
        std::uint64_t first, count;
    };
    const std::vector<std::vector<Batch>> expected = {{{0, 4}, {4, 4}, {8, 1}}, {{0, 4}}, {{0, 1}}, {}, {{0, 4}, {4, 1}}};
    ASSERT_EQ(scene.receiver_batches.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The sizes must agree before the loop below indexes the batches, so this is an ASSERT and
        // not an EXPECT.
        ASSERT_EQ(scene.receiver_batches[i].batches.size(), expected[i].size());
        for (std::size_t b = 0; b < expected[i].size(); ++b) {
            EXPECT_EQ(scene.receiver_batches[i].batches[b].first, expected[i][b].first);
            EXPECT_EQ(scene.receiver_batches[i].batches[b].count, expected[i][b].count);
            EXPECT_EQ(scene.receiver_batches[i].batches[b].records.size(), expected[i][b].count);
        }
    }
    // World-space instances keep the slot's clip; the turned one has its
    // directions turned with it.
    const ShadowSlotRecord& plain = scene.receiver_batches[0].batches[0].records[0];
    // The blood record's direction is (1, 0, 0, 0); the batch record holds it negated.
    EXPECT_EQ(plain.direction, (ConsoleVector{-1, 0, 0, 0}));
    const ShadowSlotRecord& turned = scene.receiver_batches[4].batches[0].records[0];
    // The receivers before instance 4 use 9 + 4 + 1 + 0 = 14 slots, so its first slot is number
    // 14.
    EXPECT_EQ(turned.clip, scene.shadows.slots[14].clip);
    // The quarter turn takes x to y, so the negated direction goes from -x to -y.
    EXPECT_EQ(turned.direction, (ConsoleVector{0, -1, 0, 0}));
    // The tag is the last value of the blood record.
    EXPECT_EQ(scene.shadows.slots[0].tag, 3);
}

}  // namespace
}  // namespace shadow_scene_test

namespace shadow_scene_test {
namespace {

// Builds a caster input from node matrices and a root pose, then takes away the support and the
// option in turn. A shadow needs both an option and a supported actor.
TEST(ShadowScene, CharacterCasterFromItsActor) {
    // Two nodes: the root at the origin and node 14 (radius 1) at z 1.5.
    std::vector<NodeMatrix> nodes(21, NodeMatrix(kConsoleIdentity));
    // Element 14 is the z offset. Node 14 is raised further afterwards, so it is the one that sets
    // the top of the box.
    for (NodeMatrix& m : nodes) m[14] = 0.5f;
    nodes[14][14] = 1.5f;
    CharacterCasterActor actor;
    actor.node_matrices = nodes;
    actor.root_pose = {0, 0, 0, 1, 3, 4, 0, 1};  // no turn, at (3, 4, 0)
    actor.supported = 1;
    actor.ground_plane = {0, 0, 1, 0};
    CharacterCasterOptions options;
    options.option_b = 1;
    const ShadowCasterInput c = character_caster_input(options, actor);
    EXPECT_EQ(c.transform[12], 3.0f);
    EXPECT_EQ(c.transform[13], 4.0f);
    // The box does not include the root's position: 1.5 plus the radius 1 gives 2.5, while the 3
    // and 4 of the pose go into the transform.
    EXPECT_EQ(c.bounds_max[2], 2.5f);  // node 14 widened by its radius
    EXPECT_EQ(c.casts_shadow, 1);
    EXPECT_EQ(c.has_ground_plane, 1);
    EXPECT_EQ(c.two_entries_a, 1);
    // Unsupported (in the air): no shadow and no ground.
    actor.supported = 0;
    const ShadowCasterInput air = character_caster_input(options, actor);
    // The actor still holds its ground plane, but it must not be reported while the actor is
    // unsupported.
    EXPECT_EQ(air.casts_shadow, 0);
    EXPECT_EQ(air.has_ground_plane, 0);
    // Neither option: supported but no shadow.
    actor.supported = 1;
    options.option_b = 0;
    EXPECT_EQ(character_caster_input(options, actor).casts_shadow, 0);
}

}  // namespace
}  // namespace shadow_scene_test
