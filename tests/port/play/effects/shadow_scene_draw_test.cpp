/*
 * Builds small shadow scenes and checks the draw lists that shadow_draw_frame makes from them.
 * Data runs from a ShadowWorld and a ShadowSceneInput through build_shadow_scene into a
 * ShadowSceneFrame, and from there, together with ShadowDrawSources, into a ShadowDrawFrame. Light
 * and reflection slots each get a layer, which the receiver passes name by number; blood slots get
 * none and use a texture supplied by the host. Blood projectors are added in the frame hook, which
 * runs during the build, so they exist before drawing. The sources point into the world, which
 * must outlive them.
 */
#include "shadow_scene_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"
#include "shadow_light_fixture.h"
#include "shadow_scene.h"

namespace shadow_scene_draw_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

LevelLights lit_level() {
    LevelLights lights = test::foggy_level();
    lights.point_pool.push_back(test::level_point_light(1, {0.0f, 0.0f, 8.0f, 1.0f}, 1.0f, 30.0f));
    return lights;
}

// A thin slab 40 units wide with its top at z = 0, the plane the characters stand on. Only the
// surface count varies, as it decides which scene surfaces the receiver's draws cover.
ShadowReceiverModel floor_model(std::uint64_t surfaces) {
    ShadowReceiverModel m;
    m.parts.push_back({0x30, {10}});
    m.bounds_min = {-20, -20, -0.1f, 1};
    m.bounds_max = {20, 20, 0, 1};
    m.surface_count = surfaces;
    return m;
}

// Elements 12 to 14 of the matrix hold the translation. With the origin at z = 1 and bounds from
// -1 to 1, the feet rest at z = 0, on the given ground plane.
ShadowCasterInput character(float x) {
    ShadowCasterInput c;
    c.transform = kConsoleIdentity;
    c.transform[12] = x;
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

// Two characters over a floor (scene surfaces 3 and 4 after 3 others) under
// one point light, seen from the side; a blood projector of tag 7 on the floor.
struct LitScene {
    ShadowWorld world;
    ShadowSceneFrame scene;
    ShadowDrawSources sources;
    LitScene() {
        std::vector<ShadowReceiverInstance> receivers;
        add_filed_receiver(receivers, floor_model(3), floor_model(2));
        world = make_shadow_world(lit_level(), std::move(receivers), ShadowParameters{});
        ShadowSceneInput input;
        input.camera = kConsoleIdentity;
        // The camera sits at (0, -20, 3), so it looks at the two characters, which are apart along
        // x, from the side.
        input.camera[13] = -20;
        input.camera[14] = 3;
        input.casters = {character(-2), character(2)};
        // Receiver 0 is the floor. Since the hook adds its projector after the characters' slots,
        // the blood slot ends up last in the slot list.
        input.frame_hook = [](ShadowSceneFrame& f) {
            BloodProjectorRecord blood;
            blood.position = {0, 3, 0, 1};
            blood.direction = {0, 0, 1, 0};
            blood.size = 1.0f;
            blood.strength_factor = 1.0f;
            blood.tag = 7;
            add_blood_projector(
                f.shadows, 4, f.input.receivers[0], 0, blood,
                [&f](const BloodProjectorRecord& r) { return shadow_fog_terms(f, r.position); });
        };
        build_shadow_scene(world, scene, input);
        // First overlay surface and count for each caster: character 0 has surfaces 0 to 4,
        // character 1 has 5 to 10.
        sources.casters = {{0, 5}, {5, 6}};
        // This points at a member of the same object, so a LitScene must stay where it was built;
        // in a copy the pointer would still lead to the first one's world.
        sources.receivers = &world.receivers;
        // Only tag 7 has a texture, number 2, so a pass showing 2 proves that the record's tag was
        // looked up.
        sources.blood_texture = [](std::int16_t tag) { return tag == 7 ? 2 : -1; };
    }
};

TEST(ShadowSceneDraw, LayersPerLightAndReflectionSlotAndPassesPerBatch) {
    LitScene lit;
    const CharacterShadows& shadows = lit.scene.shadows;
    ASSERT_EQ(shadows.slots.back().type, ShadowSlot::kBlood);
    std::size_t lights = 0;
    std::size_t reflections = 0;
    for (const ShadowSlot& s : shadows.slots) {
        // Each comparison adds 0 or 1, which makes these plain counts.
        lights += s.type == ShadowSlot::kLight;
        reflections += s.type == ShadowSlot::kReflection;
    }
    // Without at least one slot of each kind, the checks in the loops below would pass without
    // testing anything.
    ASSERT_GT(lights, 0u);
    ASSERT_GT(reflections, 0u);

    ShadowDrawFrame out;
    // The leftover nine entries must be replaced, not appended to, so the size checked next has to
    // match this frame's slots exactly.
    out.slots.resize(9);  // what a previous frame left
    shadow_draw_frame(lit.scene, lit.sources, out);
    ASSERT_EQ(out.slots.size(), lights + reflections);
    std::size_t layer = 0;
    // The value 99 marks slots that get no layer, so a pass that wrongly named a blood slot's
    // layer would stand out.
    std::vector<std::uint64_t> layer_of(shadows.slots.size(), 99);
    for (std::size_t s = 0; s < shadows.slots.size(); ++s) {
        const ShadowSlot& slot = shadows.slots[s];
        // Blood slots use up no layer number, so from the first one on, slot index and layer would
        // differ; layer_of keeps the mapping for the pass checks.
        if (slot.type == ShadowSlot::kBlood) continue;
        const ShadowSlotDraw& d = out.slots[layer];
        layer_of[s] = layer++;
        EXPECT_EQ(d.clip, slot.clip);
        EXPECT_EQ(d.scale, slot.texture_scale);
        EXPECT_EQ(d.offset, slot.texture_offset);
        EXPECT_EQ(d.first_caster, slot.caster == 0 ? 0u : 5u);
        EXPECT_EQ(d.caster_count, slot.caster == 0 ? 5u : 6u);
        if (slot.type == ShadowSlot::kLight) {
            EXPECT_EQ(d.type, ShadowSlotDraw::kSilhouette);
            // The silhouette's grey comes from the fog at the caster, and in this foggy level it
            // must stay below full white.
            EXPECT_EQ(d.silhouette_colour, float(shadow_fog_casters(lit.scene, slot)));
            EXPECT_LT(d.silhouette_colour, 255.0f);
        } else {
            EXPECT_EQ(d.type, ShadowSlotDraw::kCharacter);
        }
    }

    // The floor's record: its surfaces, then one pass list per batch of four.
    ASSERT_EQ(out.receivers.size(), 1u);
    const ShadowReceiverDraw& floor = out.receivers[0];
    // The floor starts at surface 3 because three other surfaces come first in the scene.
    EXPECT_EQ(floor.first_surface, 3u);
    EXPECT_EQ(floor.count, 2u);
    const ReceiverBatchList& list = lit.scene.receiver_batches[0];
    const ReceiverEntry& entry = shadows.receivers[list.entry];
    ASSERT_EQ(floor.pass_lists.size(), list.batches.size());
    std::size_t blood_passes = 0;
    for (std::size_t b = 0; b < list.batches.size(); ++b) {
        const ReceiverBatch& batch = list.batches[b];
        ASSERT_EQ(floor.pass_lists[b].size(), batch.count);
        for (std::size_t i = 0; i < batch.count; ++i) {
            const ShadowPassDraw& p = floor.pass_lists[b][i];
            // A pass reaches its layer in steps: batch.first + i indexes the entry's slot list,
            // that gives a slot of the scene, and layer_of turns the slot into its layer.
            const std::uint64_t s = entry.slots[batch.first + i];
            EXPECT_EQ(p.clip, batch.records[i].clip);
            // The floor has no placement of its own, so the facing is the record's direction
            // unchanged.
            EXPECT_EQ(p.facing, batch.records[i].direction);
            switch (shadows.slots[s].type) {
                case ShadowSlot::kLight:
                    EXPECT_EQ(p.type, ShadowPassDraw::kSilhouetteShadow);
                    EXPECT_EQ(p.slot, layer_of[s]);
                    break;
                case ShadowSlot::kReflection:
                    EXPECT_EQ(p.type, ShadowPassDraw::kCharacterShadow);
                    EXPECT_EQ(p.slot, layer_of[s]);
                    break;
                default:
                    EXPECT_EQ(p.type, ShadowPassDraw::kTextureProjector);
                    // The texture number comes from the host's lookup for tag 7; such a pass
                    // refers to no layer.
                    EXPECT_EQ(p.projector_texture, 2);
                    ++blood_passes;
            }
        }
    }
    // The one blood record must reach the floor exactly once, whichever batch it falls in.
    EXPECT_EQ(blood_passes, 1u);

    // Under --shadow-debug every silhouette is full white.
    lit.sources.shadow_debug = true;
    // Drawing again into the same frame also shows that the debug setting is read on each call.
    shadow_draw_frame(lit.scene, lit.sources, out);
    for (const ShadowSlotDraw& d : out.slots) {
        if (d.type == ShadowSlotDraw::kSilhouette) {
            EXPECT_EQ(d.silhouette_colour, 255.0f);
        }
    }
}

// A blood projector on a placed object turned a half turn about (0, -1, 1):
// the record's direction is turned by the placement, which is the facing of
// normals the placement left alone; surfaces merged with their normals
// already placed face the slot's own world direction instead. Either way the
// object's passes draw its own surfaces (5 and 6, after the floor's).
TEST(ShadowSceneDraw, APlacedObjectsPassesFaceTheWayItsSurfacesNormalsWereTurned) {
    std::vector<ShadowReceiverInstance> receivers;
    add_filed_receiver(receivers, floor_model(3), floor_model(2));
    ConsoleMatrix placement = kConsoleIdentity;
    // The rows send x to -x, y to -z and z to -y, and the last one moves the object to (0, 6, 1).
    // The turn is its own inverse, so applying it twice gives the starting direction back.
    placement[0] = -1;
    placement[5] = 0, placement[6] = -1;
    placement[9] = -1, placement[10] = 0;
    placement[12] = 0, placement[13] = 6, placement[14] = 1;
    ShadowReceiverModel panel = floor_model(2);
    panel.bounds_min = {-1, -1, -1, 1};
    panel.bounds_max = {1, 1, 1, 1};
    // Returns the object's index among the receivers; the 5 is its first scene surface, after the
    // floor's 3 and 4.
    const std::uint64_t object = add_shadow_object(receivers, panel, placement, 5);
    ShadowWorld world = make_shadow_world(lit_level(), std::move(receivers), ShadowParameters{});
    set_receiver_walked(world, object, 1);
    ShadowSceneInput input;
    input.camera = kConsoleIdentity;
    input.camera[13] = -20;
    input.camera[14] = 3;
    input.frame_hook = [object](ShadowSceneFrame& f) {
        BloodProjectorRecord blood;
        // The panel reaches from y = 5 to y = 7 once placed, so this point lies on the face turned
        // to the camera at y = -20.
        blood.position = {0, 5, 1, 1};
        blood.direction = {0, -1, 0, 0};  // the splash's normal, back towards the camera
        blood.size = 1.0f;
        blood.strength_factor = 1.0f;
        blood.tag = 7;
        // A failed ASSERT leaves only this lambda, not the test, so the checks after the build
        // would still run.
        ASSERT_TRUE(add_blood_projector(
            f.shadows, 4, f.input.receivers[object], object, blood,
            [&f](const BloodProjectorRecord& r) { return shadow_fog_terms(f, r.position); }));
    };
    ShadowSceneFrame scene;
    build_shadow_scene(world, scene, input);
    ShadowDrawSources sources;
    sources.receivers = &world.receivers;
    sources.blood_texture = [](std::int16_t tag) { return tag == 7 ? 2 : -1; };
    const ConsoleVector world_facing = scene.shadows.slots.back().direction;
    // The slot stores the reverse of the blood record's direction: (0, -1, 0) becomes (0, 1, 0).
    EXPECT_EQ(world_facing, (ConsoleVector{0, 1, 0, 0}));
    struct Case {
        const char* name;
        std::vector<bool> placed_normals;
        ConsoleVector facing;
    };
    // The placement turns the world direction (0, 1, 0) into (0, 0, -1), the facing expected for
    // untouched normals. The flags are indexed by receiver, floor first and object second; an
    // empty list means that no normals were placed.
    const Case cases[] = {
        {"normals of the model", {}, {0, 0, -1, 0}},
        {"normals placed", {false, true}, world_facing},
    };
    for (const Case& c : cases) {
        sources.placed_normals = c.placed_normals;
        ShadowDrawFrame out;
        shadow_draw_frame(scene, sources, out);
        ASSERT_EQ(out.receivers.size(), scene.receiver_batches.size()) << c.name;
        std::size_t at = 0;
        // Drawn receivers run parallel to the scene's batch lists, so the position found here
        // serves for both. If the object is missing, the index ends at the size and the ASSERT
        // below stops before it is used.
        while (at < scene.receiver_batches.size() && scene.receiver_batches[at].receiver != object)
            ++at;
        ASSERT_LT(at, out.receivers.size()) << c.name;
        const ShadowReceiverDraw& drawn = out.receivers[at];
        EXPECT_EQ(drawn.first_surface, 5u) << c.name;
        EXPECT_EQ(drawn.count, 2u) << c.name;
        ASSERT_EQ(drawn.pass_lists.size(), 1u) << c.name;
        ASSERT_EQ(drawn.pass_lists[0].size(), 1u) << c.name;
        const ShadowPassDraw& pass = drawn.pass_lists[0][0];
        EXPECT_EQ(pass.type, ShadowPassDraw::kTextureProjector) << c.name;
        EXPECT_EQ(pass.facing, c.facing) << c.name;
    }
}

TEST(ShadowSceneDraw, MissingSourcesAreNamed) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*spoil)(ShadowDrawSources&);
        const char* error;
    };
    const Case cases[] = {
        {"casters", [](ShadowDrawSources& s) { s.casters.resize(1); },
         "shadow scene: caster without overlay surfaces"},
        {"receivers", [](ShadowDrawSources& s) { s.receivers = nullptr; },
         "shadow scene: receiver instance out of range"},
        {"blood", [](ShadowDrawSources& s) { s.blood_texture = nullptr; },
         "ShadowDrawSources: the host has no blood_texture service (no projector textures for the "
         "blood records)."},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case, since every spoiler changes the sources and a second fault would
        // hide which one raised the error.
        LitScene lit;
        // Cutting the caster list to one entry leaves character 1 without a surface range, while
        // the null receivers and the empty texture callback fail where they are first needed.
        c.spoil(lit.sources);
        ShadowDrawFrame out;
        EXPECT_EQ(error_of([&] { shadow_draw_frame(lit.scene, lit.sources, out); }), c.error)
            << c.name;
    }
    // The fog terms missing: the silhouette grey cannot be had.
    LitScene lit;
    // Here the sources are complete and the scene itself lacks a part: the light slots need the
    // fog terms for their grey, so drawing must fail rather than pick a default colour.
    lit.scene.fog.reset();
    ShadowDrawFrame out;
    EXPECT_EQ(error_of([&] { shadow_draw_frame(lit.scene, lit.sources, out); }),
              "Shadow fog: the environment's fog terms are undefined (001339b0: equal near and "
              "far, or overflow)");
}

}  // namespace
}  // namespace shadow_scene_draw_test
