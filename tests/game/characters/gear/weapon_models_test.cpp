/*
 * Runs draw_weapon_models over a prepared GearScene and checks what it leaves behind: draw
 * records, appended parts, vertex positions, counters, failure texts and the printed line. A scene
 * is armed through its tables of records, part meshes and attach points, and a test then alters
 * one condition before drawing. Most tests use the fixture's recording frame; the last one puts a
 * GearMeshFrame over a real mesh with stub services. The gear's part cache, counters and last line
 * persist between calls, so tests that draw several times are checking that carried state.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "gear_fixtures.h"
#include "gear_mesh_frame.h"
#include "gun_model_draw.h"

namespace tovik::gear_test {
namespace {

// Model 1: parts 0 (texture slot 0) and 1 (slot 9, past the four textures)
// drawn at its point, holster part 3 (slot 2).
void armed_player(GearScene& s) {
    s.records[1] = gun_record();
    s.part_meshes[{1, 0}] = plain_part(0);
    s.part_meshes[{1, 1}] = plain_part(9);
    s.part_meshes[{1, 3}] = plain_part(2);
    s.point_parts[1] = {0, 1};
    s.holster_parts[1] = 3;
    s.attached[0][0] = 1;
}

TEST(WeaponModels, GunAtPointZeroWithItsHolster) {
    GearScene s;
    armed_player(s);
    draw_weapon_models(s.gear, s.frame);

    // Every plain part adds two vertices, so first vertices run 0, 2, 4. Gun and holster parts
    // both carry thermal class 1 in the fifth value.
    const std::vector<GearDrawRecord> records = {
        {0, 2, 0, 1, 1, 0}, {2, 2, 1, 1, 1, 0}, {4, 2, 2, 1, 1, 0}};
    EXPECT_EQ(s.gear.records, records);
    ASSERT_EQ(s.frame.parts.size(), 3u);
    EXPECT_EQ(s.frame.parts[0].kind, "gun");
    EXPECT_EQ(s.frame.parts[0].texture_id, 100u);
    EXPECT_TRUE(s.frame.parts[0].textured);
    // Slot 9 is past the scene's textures, so the part is still drawn but with texture 0 and
    // marked untextured. It counts in parts_drawn and in parts_without_texture alike.
    EXPECT_EQ(s.frame.parts[1].texture_id, 0u);
    EXPECT_FALSE(s.frame.parts[1].textured);
    EXPECT_EQ(s.frame.parts[2].kind, "holster");
    EXPECT_EQ(s.frame.parts[2].texture_id, 102u);
    // The gun sits at point 0; the holster at point 3, offset by the model's
    // holster floats since nothing is drawn at point 3.
    EXPECT_EQ(s.frame.positions[0], (std::array<float, 3>{0, 0, 0}));
    // Point 3 supplies x = 3 and the holster offset the other 100. Index 4 is the holster's first
    // vertex, after four gun vertices.
    EXPECT_EQ(s.frame.positions[4], (std::array<float, 3>{103, 0, 0}));
    EXPECT_EQ(s.gear.stats.parts_drawn, 2u);
    EXPECT_EQ(s.gear.stats.parts_without_texture, 1u);
    EXPECT_EQ(s.gear.stats.holster_draws, 1u);
    EXPECT_EQ(s.lines, std::vector<std::string>{
                           "Weapon models drawn (003870c0): actor 0 point 0 model 1 (LOD 0, 2 "
                           "parts) actor 0 holster 0 model 1 part 3\n"});
}

// The gear takes the list's gun textures alone: the list's replaced gun
// parts' and thermal images follow them, and a slot past the gun textures
// would name one of those (slot 9 here a thermal image) or none at all.
TEST(WeaponModels, TheGearTakesTheListsGunTexturesAlone) {
    // The gear keeps pointers into sources, so sources has to stay alive for as long as the gear
    // draws.
    GearScene s;
    armed_player(s);
    DrawTextureSources sources;
    sources.decoded_gun_textures.resize(3);
    // Slots 0 and 2 become 50 and 52. Slot 9 would be 59, beyond the three gun textures at 50 to
    // 52, and therefore gets no texture.
    sources.gun_texture_base = 50;
    sources.thermal_base = 55;  // after two replaced parts' images
    take_gear_textures(s.gear, sources);
    EXPECT_EQ(s.gear.texture_count, 3u);
    EXPECT_EQ(s.gear.overrides, &sources.gun_model_overrides);
    EXPECT_EQ(s.gear.replacement_textures, &sources.replacement_part_textures);
    draw_weapon_models(s.gear, s.frame);

    ASSERT_EQ(s.frame.parts.size(), 3u);
    EXPECT_EQ(s.frame.parts[0].texture_id, 50u);
    EXPECT_TRUE(s.frame.parts[0].textured);
    EXPECT_FALSE(s.frame.parts[1].textured);
    EXPECT_EQ(s.frame.parts[2].texture_id, 52u);
    EXPECT_TRUE(s.frame.parts[2].textured);
    EXPECT_EQ(s.gear.stats.parts_without_texture, 1u);
}

TEST(WeaponModels, HolsterNeedsItsGunDrawnUnlessThermalVisionIsOn) {
    struct Case {
        std::uint8_t gun_hidden;
        std::int32_t thermal;
        bool holster_drawn;
    };
    // The middle case hides the gun and skips the holster; the last hides it too, but thermal
    // vision lets the holster through.
    for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "hidden " << int{c.gun_hidden} << " thermal " << c.thermal);
        GearScene s;
        armed_player(s);
        s.hidden[0][0] = c.gun_hidden;
        s.vision.thermal = c.thermal;
        draw_weapon_models(s.gear, s.frame);
        const bool drawn = !s.frame.parts.empty() && s.frame.parts.back().kind == "holster";
        EXPECT_EQ(drawn, c.holster_drawn);
        EXPECT_EQ(s.gear.stats.holster_draws, c.holster_drawn ? 1u : 0u);
        // A skipped holster is counted, so the two counters add up to one in every case.
        EXPECT_EQ(s.gear.stats.holsters_skipped_slot_texture, c.holster_drawn ? 0u : 1u);
    }
}

TEST(WeaponModels, HolsterKeepsTheMatrixOfAPointCarryingADrawableModel) {
    struct Case {
        std::uint32_t carried;
        std::uint8_t carried_hidden;
        std::uint8_t carried_held_back;  // byte 1047 of the carried model
        float holster_x;
    };
    // The offset is dropped when point 3 carries a model that is neither hidden nor held back.
    // Model 2 shown there gives x = 3; hiding it or setting byte 1047 brings back 3 + 100 = 103.
    for (const Case c :
         {Case{0, 0, 0, 103}, Case{2, 0, 0, 3}, Case{2, 1, 0, 103}, Case{2, 0, 1, 103}}) {
        SCOPED_TRACE(testing::Message()
                     << "carried " << c.carried << " hidden " << int{c.carried_hidden}
                     << " held back " << int{c.carried_held_back});
        GearScene s;
        armed_player(s);
        s.records[2] = gun_record();
        set_byte(s.records[2], 1047, c.carried_held_back);
        // Model 2 gets no parts of its own at its point, which keeps the holster as the last part
        // in the frame.
        s.point_parts[2] = {};
        s.attached[0][3] = c.carried;
        s.hidden[0][3] = c.carried_hidden;
        draw_weapon_models(s.gear, s.frame);
        ASSERT_EQ(s.frame.parts.back().kind, "holster");
        EXPECT_EQ(s.frame.positions.at(s.gear.records.back().first_vertex)[0], c.holster_x);
    }
}

// Part 2 has no mesh and fails to decode, while part 4 decodes but is not drawn. Both are cached
// after the first frame, so three frames still mean one decode each.
TEST(WeaponModels, APartThatFailsToDecodeIsListedOnceAndNeverDecodedAgain) {
    GearScene s;
    armed_player(s);
    s.point_parts[1] = {0, 2, 4};
    s.part_meshes[{1, 4}] = GunPartMesh{{GunPartChunk{8, 2, false}}, 0};  // two groups
    for (int frame = 0; frame < 3; ++frame) draw_weapon_models(s.gear, s.frame);

    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((s.decodes[{1, 2}]), 1);
    EXPECT_EQ((s.decodes[{1, 4}]), 1);
    EXPECT_EQ(s.gear.stats.failures,
              std::set<std::string>{"gun part 2: descriptors run past the HOG"});
    // A failed decode is stored as a null entry. That entry is what stops a retry, so a missing
    // key and a null value must be told apart.
    EXPECT_EQ(s.gear.part_cache.at(GunPartKey{0, 2, 1}), nullptr);
    // The decode runs once but these counters rise on each frame: three frames give 3 undecoded, 3
    // undrawn and 3 drawn for part 0.
    EXPECT_EQ(s.gear.stats.parts_not_decoded, 3u);
    EXPECT_EQ(s.gear.stats.parts_not_drawn, 3u);
    EXPECT_EQ(s.gear.stats.parts_drawn, 3u);
}

TEST(WeaponModels, MissingShellsModelCountsOncePerCharacterPerFrame) {
    struct Case {
        std::uint32_t shells_model;
        std::uint8_t defined;
    };
    // The shells model can be missing in two ways: its table entry is 0, or the entry names model
    // 5 but the library says that no shells model is defined.
    for (const Case c : {Case{0, 1}, Case{5, 0}}) {
        SCOPED_TRACE(testing::Message() << "model " << c.shells_model);
        GearScene s(2);
        s.records[5] = gun_record();
        s.table[5] = c.shells_model;
        s.library.shells_defined = c.defined;
        // Uneven shell counts show that the counter follows characters. Two characters add 2 per
        // frame; counting shells would add 5.
        s.shells[0].assign(3, LiveShell{});
        s.shells[1].assign(2, LiveShell{});
        s.gear.figures = {GearFigure{1, true, 0}};
        draw_weapon_models(s.gear, s.frame);
        EXPECT_EQ(s.gear.stats.shells_not_drawn, 2u);
        draw_weapon_models(s.gear, s.frame);
        EXPECT_EQ(s.gear.stats.shells_not_drawn, 4u);
        EXPECT_TRUE(s.gear.records.empty());
    }
}

// A live shell is paired with a part record by its word and its byte. The first shell has 0xabc
// and 7, as in the record at 704 + 16, and draws part 1; the second has 8, matches nothing and is
// reported.
TEST(WeaponModels, ShellsAreMatchedToThePartRecordsOfTheShellsModel) {
    GearScene s;
    s.table[5] = 5;
    // The library's slot wins over the mesh's own: the mesh is built with slot 1, yet the shell is
    // drawn with texture 100 + 3.
    s.library.shells_texture_slot = 3;
    GunModel shells = gun_record();
    set_byte(shells, 2092, 1);
    set_byte(shells, 1036, 2);
    set_word(shells, 704 + 16, 0xabc);
    shells.bytes[704 + 16 + 4] = 7;
    shells.bytes[704 + 16 + 5] = 0;
    s.records[5] = shells;
    s.part_meshes[{5, 1}] = plain_part(1);
    s.shells[0] = {LiveShell{0xabc, 7, translation_matrix(5, 6, 7)}, LiveShell{0xabc, 8, {}}};
    draw_weapon_models(s.gear, s.frame);

    // Shells get thermal class 3, where gun and holster parts get 1.
    EXPECT_EQ(s.gear.records, (std::vector<GearDrawRecord>{{0, 2, 0, 1, 3, 0}}));
    // The position comes from the shell's own matrix, not from an attach point.
    EXPECT_EQ(s.frame.positions[0], (std::array<float, 3>{5, 6, 7}));
    EXPECT_EQ(s.frame.parts[0].kind, "shell");
    EXPECT_EQ(s.frame.parts[0].texture_id, 103u);
    EXPECT_EQ(s.gear.stats.shell_draws, 1u);
    EXPECT_EQ(s.gear.stats.shells_not_drawn, 1u);
    EXPECT_EQ(
        s.gear.stats.failures,
        std::set<std::string>{"shell chunk +27f8 is no LOD 0 part record of the shells model"});
}

// Two separate facts meet here: the mesh is all flare, which sets the record's last value, and the
// gun record names part 0 as its flare part, which gives class 4. An all-flare mesh that the
// record does not name keeps class 1, as the mesh frame test shows.
TEST(WeaponModels, AllFlarePartsGetTheirColourAndFlagByte) {
    GearScene s;
    armed_player(s);
    s.part_meshes[{1, 0}] = flare_part(0);
    set_byte(s.records[1], 1041, 0);  // part 0 is the record's flare-class part
    set_byte(s.records[1], 2098, 1);
    set_byte(s.records[1], 1042, 1);  // part 1 is its light part
    s.holster_parts.clear();
    draw_weapon_models(s.gear, s.frame);

    EXPECT_EQ(s.gear.records,
              (std::vector<GearDrawRecord>{{0, 1, 0, 1, 4, 1}, {1, 2, 1, 1, 1, 0}}));
    // 0.9921875 is 127 / 128, so the flare is just short of full white and can be told from the
    // plain part's 1.
    const std::array<float, 4> flare{0.9921875f, 0.9921875f, 0.9921875f, 0.9921875f};
    EXPECT_EQ(s.frame.colours[0], flare);
    EXPECT_EQ(s.frame.colours[1], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(s.frame.parts[0].flag, 1);
    EXPECT_EQ(s.frame.parts[1].flag, 0);
    EXPECT_EQ(s.gear.stats.flare_parts, 1u);
    EXPECT_EQ(s.gear.stats.light_parts, 1u);
}

TEST(WeaponModels, DrawsThePlayerUnlessHiddenAndEnabledFigures) {
    struct Case {
        bool player_hidden;
        bool npc_enabled;
        bool activate_all;
        std::string text;
    };
    const std::string player = " actor 0 point 0 model 1 (LOD 0, 2 parts)";
    const std::string npc = " actor 1 point 0 model 1 (LOD 1, 2 parts)";
    // The four cases are the player alone, an enabled NPC with the player hidden, a disabled NPC
    // drawn because activate_all is set, and nobody.
    for (const Case& c : {Case{false, false, false, player}, Case{true, true, false, npc},
                          Case{false, false, true, player + npc}, Case{true, false, false, ""}}) {
        GearScene s(2);
        armed_player(s);
        s.holster_parts.clear();
        s.attached[1][0] = 1;
        s.gear.player_hidden = c.player_hidden;
        // The figure gives the actor, whether it is enabled and its LOD, hence "LOD 1" in the
        // NPC's text against the player's "LOD 0".
        s.gear.figures = {GearFigure{1, c.npc_enabled, 1}};
        s.gear.activate_all = c.activate_all;
        draw_weapon_models(s.gear, s.frame);
        EXPECT_EQ(s.gear.weapon_text, c.text);
    }
}

TEST(WeaponModels, LineIsPrintedOncePerChangeAndNoneWhenEmpty) {
    GearScene s;
    armed_player(s);
    s.holster_parts.clear();
    draw_weapon_models(s.gear, s.frame);
    // Drawing again with nothing changed prints nothing. Emptying the point changes the text once,
    // so four draws give two lines.
    draw_weapon_models(s.gear, s.frame);
    s.attached[0][0] = 0;
    draw_weapon_models(s.gear, s.frame);
    draw_weapon_models(s.gear, s.frame);
    EXPECT_EQ(s.lines,
              (std::vector<std::string>{
                  "Weapon models drawn (003870c0): actor 0 point 0 model 1 (LOD 0, 2 parts)\n",
                  "Weapon models drawn (003870c0): none\n"}));
}

TEST(WeaponModels, NothingWithoutLibraryOrCombatSession) {
    for (const bool library : {false, true}) {
        GearScene s;
        armed_player(s);
        // A leftover record is planted so that the test proves the list is emptied even when
        // drawing stops early. Without that, records from an earlier frame could pass for current
        // ones.
        s.gear.records.push_back(GearDrawRecord{});
        if (library) {
            s.gear.combat = nullptr;
        } else {
            s.gear.library = nullptr;
        }
        draw_weapon_models(s.gear, s.frame);
        EXPECT_TRUE(s.gear.records.empty());
        EXPECT_TRUE(s.frame.parts.empty());
        // Not even the "none" line is printed on this path, unlike a normal draw that finds no
        // models.
        EXPECT_TRUE(s.lines.empty());
    }
}

TEST(WeaponModels, AttachPointsNotWrittenAndHolsterFailuresAreCounted) {
    GearScene s;
    armed_player(s);
    // Without a matrix at point 0 the gun is counted and not drawn. Its holster still appears
    // because thermal vision removes the need for the gun.
    s.attach_matrices[0][0].reset();
    s.vision.thermal = 1;  // the holster does not wait for its gun
    s.records[6] = gun_record();
    s.attached[0][1] = 6;
    // Model 6 on point 1 supplies the failing holster. The failure is counted and its text kept,
    // and model 1's holster is still drawn, so one bad model does not end the pass.
    s.holster_failures[6] = "holster part 9 outside 0..7 (the record and texture areas)";
    draw_weapon_models(s.gear, s.frame);
    EXPECT_EQ(s.gear.stats.attach_points_not_written, 1u);
    EXPECT_EQ(s.gear.stats.holsters_failed, 1u);
    EXPECT_EQ(s.gear.stats.holster_draws, 1u);
    EXPECT_EQ(s.gear.stats.failures,
              std::set<std::string>{"holster part 9 outside 0..7 (the record and texture areas)"});
}

TEST(GearPartMesh, ReplacementPartsGoToTheGpuOnlyWhenEveryRuleAllows) {
    struct Case {
        bool threads;
        bool device;
        bool skinnable;
        bool allowed;
        bool in_overrides;
        bool replacement_path;
        bool gpu;
    };
    // One case passes every rule and the others each break one. Without worker threads the part
    // leaves the replacement path altogether; breaking any other rule keeps that path and skins
    // without the GPU.
    const Case cases[] = {
        {false, true, true, true, true, false, false}, {true, true, true, true, true, true, true},
        {true, false, true, true, true, true, false},  {true, true, false, true, true, true, false},
        {true, true, true, false, true, true, false},  {true, true, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.threads << c.device << c.skinnable << c.allowed << c.in_overrides);
        GearScene s;
        const auto part = std::make_shared<const GunReplacementPart>();
        const auto stranger = std::make_shared<const GunReplacementPart>();
        auto replaced = std::make_shared<GunPartReplacements>();
        // The overrides are compared by pointer: stranger is an equal but separate object in the
        // same place, and it is enough to deny the GPU.
        replaced->parts[1][5] = c.in_overrides ? part : stranger;
        const GunOverrides overrides{{1, replaced}};
        const ReplacementPartTextures textures{{part, 55}};
        s.gear.overrides = &overrides;
        s.gear.replacement_textures = &textures;
        s.frame.threads = c.threads;
        s.frame.gpu = c.device;
        s.gear.routines.gpu_skinnable = [&](const GunReplacementPart&, std::size_t size) {
            EXPECT_EQ(size, 11u);
            return c.skinnable;
        };
        GunPalette palette;
        // One translation fills the whole palette, so the first vertex lands at (1, 2, 3)
        // whichever bones it uses and whichever path was taken.
        palette.fill(translation_matrix(1, 2, 3));
        gear_part_mesh(s.gear, s.frame, "gun", plain_part(), palette, false, 7, 1, part, c.allowed);
        ASSERT_EQ(s.frame.parts.size(), 1u);
        EXPECT_EQ(s.frame.parts[0].replacement, c.replacement_path);
        EXPECT_EQ(s.frame.parts[0].gpu, c.gpu);
        // The part's own image replaces the gun texture.
        EXPECT_EQ(s.frame.parts[0].texture_id, 55u);
        EXPECT_TRUE(s.frame.parts[0].textured);
        EXPECT_EQ(s.frame.positions[0], (std::array<float, 3>{1, 2, 3}));
    }
}

TEST(GearPartMesh, UnbuiltRoutinesAreRefusedByName) {
    GearScene s;
    armed_player(s);
    // A host may leave a routine unset. Drawing then ends with an error naming the service, where
    // calling the empty function would not tell which one was absent.
    s.gear.routines.check_gun_part_chunks = nullptr;
    EXPECT_EQ(test::error_of([&] { draw_weapon_models(s.gear, s.frame); }),
              "Weapon model drawing: the host has no gun part skinning service.");
}

}  // namespace
}  // namespace tovik::gear_test

namespace tovik::gear_test {
namespace {

TEST(GearMeshFrame, FlarePartsAreColouredAndFlaggedOnTheMesh) {
    GearScene s;
    armed_player(s);
    s.holster_parts.clear();
    s.part_meshes[{1, 1}] = flare_part(0);
    TestMesh mesh;
    // Content already in the mesh makes the offsets visible: the first gear record starts at
    // vertex 2 and its third value is 1, not 0 for both.
    mesh.vertices.resize(2);  // a character drawn before the gear
    mesh.part_entries.resize(1);
    mesh.surfaces.resize(1);
    GearMeshServices<TestMesh> services;
    services.worker_threads = [] { return false; };
    services.gpu_skinning = [] { return false; };
    // The stub writes colour 1 and flag 0 for every part, so the flare colour and flag found
    // afterwards must have been applied after the append.
    services.append_part = [](TestMesh& m, const SkinnedPart& part, std::uint32_t texture, bool) {
        for (const auto& v : part.mesh.vertices) {
            Vertex w;
            w.x = v[0];
            w.r = w.g = w.b = w.a = 1;
            m.vertices.push_back(w);
        }
        m.part_entries.push_back(PartEntry{static_cast<std::int32_t>(texture), 0});
        m.surfaces.push_back(
            Surface{static_cast<std::uint32_t>(m.part_entries.size() - 1), 0, 0, 0});
    };
    GearMeshFrame<TestMesh> frame(mesh, services);
    draw_weapon_models(s.gear, frame);

    EXPECT_EQ(s.gear.records,
              (std::vector<GearDrawRecord>{{2, 2, 1, 1, 1, 0}, {4, 1, 2, 1, 1, 1}}));
    ASSERT_EQ(mesh.vertices.size(), 5u);
    // Vertices 2 and 3 belong to the plain part and vertex 4 to the flare, so these lines check
    // both sides of the boundary between them.
    EXPECT_EQ(mesh.vertices[3].a, 1.0f);
    EXPECT_EQ(mesh.vertices[4].a, 0.9921875f);
    EXPECT_EQ(mesh.part_entries[1].vertex_lighting_only, 0);
    EXPECT_EQ(mesh.part_entries[2].vertex_lighting_only, 1);
    EXPECT_EQ(mesh.part_entries[2].texture_index, 100);

    // The service is removed before a second frame object is built, and that frame is expected to
    // refuse drawing by name.
    services.append_part = nullptr;
    GearMeshFrame<TestMesh> unwired(mesh, services);
    EXPECT_EQ(test::error_of([&] { draw_weapon_models(s.gear, unwired); }),
              "Weapon model drawing: the host has no part append service.");
}

}  // namespace
}  // namespace tovik::gear_test
