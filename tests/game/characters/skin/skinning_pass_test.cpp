/*
 * Tests the pass that skins a frame's characters into one mesh, along with the steps it relies on:
 * gore arrays, replacement parts, figure slots and the choice of LOD. Most tests build a
 * SkinScene, run the pass with a given number of workers and examine the mesh, placements,
 * counters and log. The run without workers serves as the reference, and runs with workers must
 * match it byte for byte. Several expected counts follow from the fixed scene: six slots of four
 * parts, with slot 2 not enabled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"
#include "figure_builder.h"
#include "mesh_fixture.h"
#include "skin_scene.h"
#include "worker_pool.h"

namespace tovik {
namespace {

using test::error_of;
using test::same_bytes;
using test::SkinScene;
using test::SkinSceneOptions;

// Copies of what the pass produced, kept because the pass and its pool end with run_pass.
struct PassRun {
    Mesh frame;
    std::vector<CharacterPlacement> placements;
    GoreTotals gore;
    std::vector<gfx::GpuReplacementDraw> gpu_draws;
    std::uint64_t gpu_count = 0;
    std::uint64_t cpu_count = 0;
    std::vector<std::string> log;
    std::vector<std::string> order_faults;
};

// Filled by position in the tests below, so the order of the fields matters: {false, true, true}
// means processor skinning is asked for although a device is available.
struct PassSettings {
    bool activate_all = false;
    bool mods_cpu_skinning = false;
    bool device_skins = false;
};

// Two frames of the pass over the scene; the draw-order hook reverses each
// character's surfaces, checking it is called right after that character.
PassRun run_pass(SkinScene& scene, std::uint32_t workers, const PassSettings& settings) {
    WorkerPool pool(workers);
    PassRun run;
    SkinPassHost host;
    host.gpu_skinning = [&] { return settings.device_skins; };
    // The line arrives as a view, so its text is copied into a string before the call returns.
    host.log_line = [&](std::string_view line) { run.log.emplace_back(line); };
    CharacterSkinningPass pass(pool, host);
    pass.characters = scene.characters();
    pass.combat_gore = &scene.gore;
    pass.activate_all = settings.activate_all;
    pass.mods_cpu_skinning = settings.mods_cpu_skinning;
    pass.draw_order = [&](Mesh& frame, std::span<const CharacterPlacement> placed) {
        const CharacterPlacement& last = placed.back();
        // The newest character must have exactly its four surfaces at the end of the mesh. A later
        // call would find more, and the fault is recorded by actor instead of failing inside the
        // hook.
        if (frame.surfaces.size() - last.first_surface != 4)
            run.order_faults.push_back("actor " + std::to_string(last.actor));
        // Changes only this character's range. Since surfaces are part of same_bytes, a run that
        // skipped or repeated the reordering would no longer match.
        std::reverse(frame.surfaces.begin() + static_cast<std::ptrdiff_t>(last.first_surface),
                     frame.surfaces.end());
    };
    // The same mesh is used for both frames, which shows what starts afresh and what adds up: the
    // part entries stay at 24, while the gore totals count both frames.
    for (int f = 0; f < 2; ++f) {
        skin_character_parts(pass, run.frame);
    }
    run.placements = pass.placements;
    run.gore = pass.gore_totals;
    run.gpu_draws = pass.gpu_draws;
    run.gpu_count = pass.gpu_count;
    run.cpu_count = pass.cpu_count;
    return run;
}

// Parts are compared as shared pointers, so both runs must name the very same model object. That
// works because the runs share one scene.
bool same_draws(const std::vector<gfx::GpuReplacementDraw>& a,
                const std::vector<gfx::GpuReplacementDraw>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].part != b[i].part || a[i].bone_palette != b[i].bone_palette ||
            a[i].colour != b[i].colour)
            return false;
    return true;
}

TEST(SkinningPass, SerialAndParallelWaysGiveTheSameFrame) {
    struct Case {
        const char* name;
        SkinSceneOptions scene;
        PassSettings settings;
    };
    // No case lets a part reach the GPU: either the device is missing, or the third case's
    // processor setting overrides it. This is why gpu_count must be 0 below.
    const Case cases[] = {
        {"plain", {}, {}},
        {"activate all", {}, {true, false, false}},
        {"cpu replacement parts", {true, false}, {false, true, true}},
        {"no skinning device", {true, true}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SkinScene scene(c.scene);
        const PassRun serial = run_pass(scene, 0, c.settings);
        EXPECT_TRUE(serial.order_faults.empty()) << c.name;
        for (std::uint32_t workers : {1u, 3u}) {
            const PassRun parallel = run_pass(scene, workers, c.settings);
            EXPECT_TRUE(same_bytes(serial.frame, parallel.frame)) << c.name << ", " << workers;
            EXPECT_EQ(serial.placements, parallel.placements) << c.name;
            EXPECT_EQ(serial.gore, parallel.gore) << c.name;
            EXPECT_TRUE(parallel.order_faults.empty()) << c.name;
            EXPECT_EQ(parallel.gpu_count, 0u) << c.name;
        }
        // What the scene draws: the inactive NPC only with --activate-all,
        // gore on the player and actor 5 in both frames.
        const std::size_t drawn = c.settings.activate_all ? 6 : 5;
        // An ASSERT, because the lines below index the list and would read past a short one.
        ASSERT_EQ(serial.placements.size(), drawn) << c.name;
        // Six slots of four parts, drawn or not: a character that is left out still takes up its
        // entries, so entry numbers do not shift. Surfaces exist only for drawn characters, 20 or
        // 24 of them.
        EXPECT_EQ(serial.frame.part_entries.size(), 24u) << c.name;
        EXPECT_EQ(serial.frame.surfaces.size(), 4 * drawn) << c.name;
        // Two characters with gore in each of two frames, as the totals add up over the frames.
        EXPECT_EQ(serial.gore.characters, 4u) << c.name;
        EXPECT_GT(serial.gore.vertices, 0u) << c.name;
        // The vertex ranges adjoin: the player's starts at 0 and ends where the next character's
        // starts, and the last one ends with the mesh.
        EXPECT_EQ(serial.placements[0],
                  (CharacterPlacement{0, 0, serial.placements[1].first_vertex, 0}));
        EXPECT_EQ(serial.placements.back().vertex_end, serial.frame.vertices.size());
    }
}

// Runs with one and with three workers and a device available, so the replaced parts are split
// between GPU and processor. The split and the order of the draws must not depend on the number of
// workers.
TEST(SkinningPass, ReplacementPartsGoToTheGpuOnlyWhereTheyFit) {
    SkinScene scene({true, true});
    const PassSettings settings{false, false, true};
    const PassRun one = run_pass(scene, 1, settings);
    const PassRun three = run_pass(scene, 3, settings);
    EXPECT_TRUE(same_bytes(one.frame, three.frame));
    EXPECT_EQ(one.placements, three.placements);
    EXPECT_TRUE(same_draws(one.gpu_draws, three.gpu_draws));
    // Player and actor 5 at LOD 0: the hand on the GPU, the body (morph
    // shapes) on the processor; actor 6 at LOD 1: its face on the GPU.
    EXPECT_EQ(one.gpu_count, 3u);
    EXPECT_EQ(one.cpu_count, 2u);
    ASSERT_EQ(one.gpu_draws.size(), 3u);
    // Draws follow the order of the characters: first the player's hand, then actor 5's hand, last
    // actor 6's face.
    EXPECT_EQ(one.gpu_draws[0].part, scene.people[0].overrides.lods[0][3]);
    EXPECT_EQ(one.gpu_draws[2].part, scene.people[4].overrides.lods[1][1]);
    // The hand (index 3) lies past the textured flags; actor 6's face is textured.
    EXPECT_EQ(one.gpu_draws[0].colour, (std::array<float, 4>{0.85f, 0.62f, 0.38f, 1.0f}));
    EXPECT_EQ(one.gpu_draws[2].colour, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(one.gpu_draws[0].bone_palette, scene.people[0].scene->character.world_palette());
    // A surface names its GPU draw by a number counted from 1, and 0 means it has none. The index
    // range is relative to the part's own model: three triangles make 9 indices starting at 0.
    std::vector<std::uint32_t> numbers;
    for (const MeshSurface& s : one.frame.surfaces)
        if (s.gpu_draw != 0) {
            numbers.push_back(s.gpu_draw);
            EXPECT_EQ(s.first_index, 0u);
            EXPECT_EQ(s.index_count, 9u);
        }
    // The draw-order hook reversed each character's surfaces, so the numbers need not come in
    // rising order. Sorted, they must be 1 to 3 with no gap or repeat.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3}));
    // One line for two frames, since the second frame's counts equal the first's.
    EXPECT_EQ(one.log, (std::vector<std::string>{
                           "Mods: replacement parts skinned (port-only, 132md8, MODDING.md "
                           "\"Speed\"): 3 on the GPU, 2 on the CPU"}));

    // With --mods-cpu-skinning every replaced part is counted on the CPU.
    const PassRun cpu = run_pass(scene, 2, {false, true, true});
    EXPECT_EQ(cpu.gpu_count, 0u);
    EXPECT_EQ(cpu.cpu_count, 5u);
    EXPECT_TRUE(cpu.gpu_draws.empty());
}

// Runs a single pass object over six frames, because it must remember the last counts to tell
// whether they changed.
TEST(SkinningPass, SummaryLinePrintedOnChangeAndOnceBackAtZero) {
    SkinScene scene({true, false});
    WorkerPool pool(2);
    std::vector<std::string> log;
    SkinPassHost host;
    host.log_line = [&](std::string_view line) { log.emplace_back(line); };
    CharacterSkinningPass pass(pool, host);
    pass.combat_gore = &scene.gore;
    Mesh frame;
    // Only the NPCs are replaced here: actor 5's body and hand and actor 6's face make the 3 parts
    // in the log. The host offers no device, so they are all counted on the CPU.
    const auto with = scene.characters();
    auto without = with;
    for (auto& who : without) who.replacement = nullptr;
    // The counts run 0, 3, 3, 0, 0, 3, so lines are due at the second, fourth and sixth frame. The
    // zeros of the first frame print nothing, as nothing was counted before them.
    const std::vector<const std::vector<SkinCharacter>*> frames = {&without, &with,    &with,
                                                                   &without, &without, &with};
    for (auto* characters : frames) {
        pass.characters = *characters;
        skin_character_parts(pass, frame);
    }
    const std::string head =
        "Mods: replacement parts skinned (port-only, 132md8, MODDING.md \"Speed\"): ";
    EXPECT_EQ(log, (std::vector<std::string>{head + "0 on the GPU, 3 on the CPU",
                                             head + "0 on the GPU, 0 on the CPU",
                                             head + "0 on the GPU, 3 on the CPU"}));

    // Without a worker thread the counts never change: no line at all.
    WorkerPool serial_pool(0);
    std::vector<std::string> serial_log;
    SkinPassHost serial_host;
    serial_host.log_line = [&](std::string_view line) { serial_log.emplace_back(line); };
    CharacterSkinningPass serial(serial_pool, serial_host);
    serial.characters = with;
    skin_character_parts(serial, frame);
    EXPECT_EQ(serial.cpu_count, 0u);
    EXPECT_TRUE(serial_log.empty());
}

TEST(SkinningPass, InactiveNpcKeepsPlaceholderEntriesAndGearFollows) {
    SkinScene scene;
    for (std::uint32_t workers : {0u, 2u}) {
        WorkerPool pool(workers);
        CharacterSkinningPass pass(pool, {});
        pass.characters = scene.characters();
        std::size_t entries_before_gear = 0;
        // The hook notes how many entries exist when it is called. Finding 24 proves that it runs
        // after all six characters, so gear entries are appended behind theirs and leave their
        // numbers alone.
        pass.gear = [&](Mesh& frame, CharacterSkinningPass& p) {
            entries_before_gear = frame.part_entries.size();
            append_placeholder_parts(frame, 1, true);
            p.cpu_count += 0;
        };
        Mesh frame;
        skin_character_parts(pass, frame);
        EXPECT_EQ(entries_before_gear, 24u);
        EXPECT_EQ(frame.part_entries.size(), 25u);
        // Slot 2 (actor 4) has entries 8..11 and no surface or range.
        for (const MeshSurface& s : frame.surfaces)
            EXPECT_TRUE(s.part_entry < 8 || s.part_entry >= 12);
        for (const CharacterPlacement& p : pass.placements) EXPECT_NE(p.actor, 4u);
        // A placeholder entry uses its own position as its texture index.
        EXPECT_EQ(frame.part_entries[9].texture_index, 9);
        // Slot 1 at LOD 1 carries its two texture ids, then its positions.
        EXPECT_EQ(frame.part_entries[4].texture_index, 101);
        EXPECT_EQ(frame.part_entries[5].texture_index, 200);
        EXPECT_EQ(frame.part_entries[6].texture_index, 6);
    }
}

TEST(SkinningPass, GoreArraysMustMatchTheDrawnParts) {
    SkinScene scene;
    // Leaves three arrays for four parts.
    scene.gore[0].arrays.pop_back();
    GoreArrays out;
    GoreTotals totals;
    EXPECT_EQ(error_of([&] {
                  character_gore_arrays(&scene.gore, scene.people[0].scene->character, 0, out,
                                        totals);
              }),
              "Character gore: gore arrays differ from the drawn parts");
    // No combat session, an actor past the list or without gore: none.
    EXPECT_EQ(character_gore_arrays(nullptr, scene.people[0].scene->character, 0, out, totals),
              nullptr);
    // The list holds actors 0 to 7, so 9 is past its end; actor 3 below is inside it but has the
    // default state without gore.
    EXPECT_EQ(character_gore_arrays(&scene.gore, scene.people[0].scene->character, 9, out, totals),
              nullptr);
    EXPECT_EQ(character_gore_arrays(&scene.gore, scene.people[0].scene->character, 3, out, totals),
              nullptr);
    // Neither the failed call nor the ones returning null have counted anything.
    EXPECT_EQ(totals, GoreTotals{});
    const GoreArrays* words =
        character_gore_arrays(&scene.gore, scene.people[3].scene->character, 5, out, totals);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->size(), 4u);
    // The scene did fill bytes for this part, so its emptiness comes from the flag alone. The list
    // still has four arrays, which keeps array and part numbers equal.
    EXPECT_TRUE((*words)[2].empty());  // not present
    EXPECT_EQ(totals.characters, 1u);
}

TEST(SkinningPass, ReplacedPartsTakeTheCopyAndDropTheirGore) {
    SkinScene scene({false, true});
    AnimatedCharacter& character = scene.people[0].scene->character;
    const auto& geometry = character.skinned_parts();
    std::vector<AnimatedCharacterGeometry> copy;
    // Without overrides the function hands back the very list it was given, and nothing is copied.
    EXPECT_EQ(&apply_replacement_parts(character, nullptr, false, geometry, copy, nullptr),
              &geometry);
    // Every part starts with gore words, so the ones cleared show which parts were replaced: 0 and
    // 3 have a level-0 model, part 1 does not. Words made for the original vertices would not fit
    // another model's.
    GoreArrays gore(4, std::vector<CharacterGoreSubtract>(3, 0x0101));
    const auto& drawn = apply_replacement_parts(character, &scene.people[0].overrides, false,
                                                geometry, copy, &gore);
    EXPECT_EQ(&drawn, &copy);
    EXPECT_TRUE(gore[0].empty());
    EXPECT_FALSE(gore[1].empty());
    EXPECT_TRUE(gore[3].empty());
    ASSERT_EQ(copy.size(), 4u);
    EXPECT_EQ(copy[3].mesh.vertices.size(), 6u);
    EXPECT_EQ(copy[3].mesh.triangles.size(), 3u);
    // As soon as one part is replaced the whole list comes from the copy, so parts without a
    // replacement must be carried over unchanged.
    EXPECT_EQ(copy[1].mesh.vertices, geometry[1].mesh.vertices);
    // Placed by the palette, as the processor source of the same part is.
    gfx::ReplacementDraw draw;
    draw.model = scene.people[0].overrides.lods[0][3].get();
    draw.palette = character.world_palette();
    MeshVertex produced[6];
    replacement_source(draw).producer(0, 6, produced);
    // In the packed vertex, element 0 is x and element 6 is the z of the normal. Both ways must
    // agree exactly, not just closely.
    EXPECT_EQ(copy[3].mesh.vertices[5][0], produced[5].x);
    EXPECT_EQ(copy[3].mesh.vertices[5][6], produced[5].nz);

    // A level-0 face part whose model's shapes are mapped moves by the
    // character's face weights; without a map it is drawn as it stands.
    mods::CharacterModelOverrides morphing;
    auto face = test::replacement_part(3, 2);
    // The shape moves only vertex 0, by 0.5 in x, and leaves its normal alone, so vertex 0 is the
    // one to watch.
    face->shapes[0] = {"OPEN", {0}, {{0.5f, 0, 0}}, {{0, 0, 0}}};
    morphing.lods[0] = {nullptr, face};
    ASSERT_EQ(character.parts()[1].binding, 1);
    // Kept by value: the returned reference can lead into copy, which is passed to the next call
    // again.
    const auto still = apply_replacement_parts(character, &morphing, false, geometry, copy, nullptr)[1]
                           .mesh.vertices[0];
    // Outer index is the part, inner index the character's shape. For part 1, shape 0 maps to
    // nothing (-1) and shape 1 to the model's shape 0, so activating shape 1 below drives OPEN.
    morphing.shape_maps = {{}, {-1, 0}};
    MorphHostState speaking = character.morph_state();
    speaking.active[0] = {1, 1.0f};
    speaking.active_count = 1;
    character.set_morph_state(speaking);
    const auto moved = apply_replacement_parts(character, &morphing, false, geometry, copy, nullptr)[1]
                           .mesh.vertices[0];
    EXPECT_NE(moved[0], still[0]);
    // With the weight back at 0 the vertex must return to exactly where it stood, so no offset may
    // be left from the call before.
    speaking.active[0].weight = 0.0f;
    character.set_morph_state(speaking);
    EXPECT_EQ(apply_replacement_parts(character, &morphing, false, geometry, copy, nullptr)[1]
                  .mesh.vertices[0][0],
              still[0]);
}

TEST(SkinningPass, NpcFigureSlotsCarryTheFiguresParts) {
    SkinScene scene;
    NpcFigure figure;
    // Moves the character out of the scene, so the scene's own slot 3 must not be skinned
    // afterwards; it is overwritten with the figure's slot before the pass runs.
    figure.character =
        std::make_unique<AnimatedCharacter>(std::move(scene.people[3].scene->character));
    figure.textured = {false, true};
    figure.lod1_parts = scene.people[3].lod1_parts;
    auto model = std::make_shared<CharacterReplacementModel>();
    model->lods[1] = {nullptr, test::replacement_part(9, 0)};
    figure.replacement_model = model;
    const std::vector<std::uint32_t> ids = {5};
    const SkinCharacter who = figure_skin_character(figure, 12, 1, true, &ids);
    // Addresses are compared, not contents: the slot only points into the figure, the ids and the
    // model, so all of them must outlive it.
    EXPECT_EQ(who.character, figure.character.get());
    EXPECT_EQ(who.actor_index, 12u);
    EXPECT_EQ(who.textured, &figure.textured);
    EXPECT_EQ(who.lod1_parts.data(), figure.lod1_parts.data());
    EXPECT_EQ(who.lod1_texture_ids, &ids);
    EXPECT_EQ(who.replacement, model.get());

    WorkerPool pool(2);
    CharacterSkinningPass pass(pool, {});
    pass.characters = scene.characters();
    pass.characters[3] = who;
    Mesh frame;
    skin_character_parts(pass, frame);
    // The figure is drawn at LOD 1, where its model replaces one part; nobody else in this scene
    // has overrides.
    EXPECT_EQ(pass.cpu_count, 1u);
    // Slot 2 is not enabled and gets no placement, so the figure in slot 3 has the third one.
    EXPECT_EQ(pass.placements[2].actor, 12u);
    // Slot 4 is enabled, so a missing character is an error naming the slot instead of a silent
    // skip.
    pass.characters[4].character = nullptr;
    EXPECT_EQ(error_of([&] { skin_character_parts(pass, frame); }),
              "skin_character_parts: slot 4 has no animated character");
}

TEST(CharacterLod, ChoosesByDistanceAndKeepsGoreAtLod0) {
    struct Case {
        float x, y, z, scale;
        std::int32_t gore;
        std::uint8_t force;
        bool valid;
        std::int32_t lod;
    };
    // The level is distance times scale divided by 12; below 1 gives LOD 0, anything from 1 up
    // gives LOD 1. The case at 1e30 has a square beyond the range of a float, and the choice must
    // still be LOD 1. A forced choice measures nothing, so it has no distance and is not marked
    // valid.
    const Case cases[] = {
        {3, 4, 0, 2.0f, 0, 0, true, 0},      // 5 x 2 / 12 = 0.83
        {12, 0, 0, 1.5f, 0, 0, true, 1},     // level 1.5 -> 1
        {0, 0, 24, 1.0f, 0, 0, true, 1},     // level 2 -> 1
        {1e30f, 0, 0, 1.0f, 0, 0, true, 1},  // saturates
        {3, 4, 0, -40.0f, 0, 0, true, 0},    // a negative level draws in full
        {0, 0, 0, 1.0f, 0, 1, false, 1},     // forced
    };
    for (const Case& c : cases) {
        const CharacterLodChoice choice =
            choose_character_lod(c.x, c.y, c.z, c.scale, c.gore, c.force);
        EXPECT_EQ(choice.valid, c.valid) << c.x;
        EXPECT_EQ(choice.lod, c.lod) << c.x << " " << c.scale;
        EXPECT_EQ(choice.distance.has_value(), c.valid);
    }
    // The 3-4-5 triangle gives an exact root, so the distance can be compared without a tolerance.
    EXPECT_EQ(*choose_character_lod(3, 4, 0, 1.0f, 0, 0).distance, 5.0f);
    // While gore grows or has settled: LOD 0 at every distance.
    for (std::int32_t gore : {1, 7, -1})
        for (float d = 1.0f; d < 1e6f; d *= 3.0f)
            EXPECT_EQ(choose_character_lod(d, 0, 0, 1.0f, gore, 0).lod, 0) << d;
}

}  // namespace
}  // namespace tovik
