/*
 * Builds whole figures from a small disc image and checks what ends up in them: parts,
 * lower-detail meshes, ground anchor, face shape, bone scales and attach model. FigureLevel packs
 * hand-made archives into the image and fills a builder whose pointers lead back into the level.
 * build_npc_figure then turns an appearance into a figure, and build_animated_character does the
 * same from a part list. Read counts and printed text are cleared at the end of the level's setup,
 * so later checks see only the build's own. The last tests cover single steps without a disc.
 */
#include "figure_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "character_mod_hooks.h"
#include "character_replacements.h"
#include "binary_writer.h"
#include "bone_scale_preset.h"
#include "error_text.h"
#include "figure_files.h"
#include "mesh_fixtures.h"
#include "mod_set.h"
#include "morph_resources.h"
#include "player_scene.h"
#include "pose_matrix.h"
#include "skinned_fixture.h"
#include "solo_actor_animation.h"

namespace tovik {
namespace {

using figure_test::face_part_file;
using figure_test::hard_part_file;
using figure_test::motion_set;
using figure_test::skeleton_file;
using mesh_test::Bytes;
using mesh_test::Members;
using test::error_of;

// The idle clip is written with this anchor and the figure tests look it up again, so both sides
// have to use the same key.
const std::uint32_t kFlor = anchor_code_key("flor");

// Scales of (s, s, s) for every node, then a value word.
Bytes bon_file(float s) {
    Bytes bytes;
    // A record takes 16 bytes, three floats and a little-endian word, so node i starts at 16 * i
    // and the whole member has 336 bytes.
    for (int i = 0; i < 21; ++i) {
        for (int a = 0; a < 3; ++a) append_f32(bytes, s);
        bytes.insert(bytes.end(), {7, 0, 0, 0});
    }
    return bytes;
}

std::vector<disc_test::FixtureFile> figure_files() {
    // A shape's index is its place in the name list. For the female table NEUTRAL is 0, EMO_SHOT
    // is 1 and SHAPE_BASE is 2, and the expected lines and shape maps below depend on that order.
    const Members morph = {
        {"FEMALE.BIN", mesh_test::shape_names_file({"NEUTRAL", "EMO_SHOT", "SHAPE_BASE"})},
        {"MALE.BIN", mesh_test::shape_names_file({"NEUTRAL", "BLINK"})},
        {"2HEAD_FACEA_000.SKM", face_part_file()},
        {"2HEAD_FACEA_000.SKF", mesh_test::face_table_file(3, 1)},
    };
    // The two presets scale by different amounts on purpose. If BONENOSCALE.BON were applied after
    // all, its factor of 3 would show in the palette when compared with a build that has no
    // preset.
    const Members skel = {{"MALE.SKEL", skeleton_file()},
                          {"FEMALE.SKEL", skeleton_file()},
                          {"TALL.BON", bon_file(2.0f)},
                          {"BONENOSCALE.BON", bon_file(3.0f)}};
    // The float given to each part file marks its vertices, so a test can tell which member was
    // loaded: 11 means the second hair mesh. The hair and the mouth have a 001 member, and the
    // coat has none.
    const Members manskm = {
        {"2HAIR_BOB___000.SKM", mesh_test::skm_part_file(1, 10.0f)},
        {"2HAIR_BOB___001.SKM", mesh_test::skm_part_file(1, 11.0f)},
        {"2MOUT_LIPS__000.SKM", mesh_test::skm_part_file(1, 12.0f)},
        {"2MOUT_LIPS__001.SKM", mesh_test::skm_part_file(1, 13.0f)},
        {"2TORS_COAT__000.SKM", mesh_test::skm_part_file(2, 17.0f)},
        {"1HARD_VEST__000.SKM", hard_part_file()},
    };
    const Members mantex = {{"2HAIR_BROWN_000.TDX", mesh_test::texture_file(1)},
                            {"2MOUT_RED___000.TDX", mesh_test::texture_file(2)},
                            {"2TORS_KHAKI_000.TDX", mesh_test::texture_file(3)}};
    // The M01 archives hold nothing but a text file, so the parts of a figure have to come from
    // the COMMON archives.
    return {
        {"GAMEDATA/COMMON/MORPH.HOG", disc_test::make_hog(morph)},
        {"GAMEDATA/COMMON/SKEL.HOG", disc_test::make_hog(skel)},
        {"GAMEDATA/COMMON/MANSKM.HOG", disc_test::make_hog(manskm)},
        {"GAMEDATA/COMMON/MANTEX.HOG", disc_test::make_hog(mantex)},
        {"GAMEDATA/M01/NPCSKM.HOG",
         disc_test::make_hog({{"README.TXT", disc_test::bytes_of("-")}})},
        {"GAMEDATA/M01/NPCTEX.HOG",
         disc_test::make_hog({{"README.TXT", disc_test::bytes_of("-")}})},
    };
}

// A clip that turns every bone but the root, which keeps the identity, so
// the root stays where the figure's placement put it.
AnimationClip idle_clip() {
    test::ClipSpec spec;
    spec.intervals = 4;
    spec.loops = true;
    // This sets bits 0 to 20, one for each of the 21 bones.
    spec.rotation_mask = (1u << 21) - 1u;
    spec.anchor = kFlor;
    test::ClipKeys keys;
    for (std::uint32_t f = 0; f < 4; ++f) {
        std::vector<Float4> rotations(21);
        for (std::uint32_t b = 0; b < 21; ++b) {
            // The angle grows with the frame and differs between neighbouring bones. In frame 0
            // bone 1 gets 0.05 * 1 * 2 = 0.1 and bone 2 gets 0.15, while bone 0 stays at 0 and so
            // keeps the identity.
            const float half = b == 0 ? 0.0f : 0.05f * static_cast<float>((f + 1) * (b % 3 + 1));
            rotations[b] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
        }
        keys.rotations.push_back(rotations);
    }
    return read_animation_clip(test::write_clip(spec, 21, keys), 21);
}

CharacterMorphCurves morph_curves() {
    CharacterMorphCurves curves;
    curves.grip_curve = {{0, 0.0f}, {8, 1.0f}};
    curves.sequence_curve = {{0, 0.0f}, {36, 1.0f}, {73, 0.0f}};
    curves.periodic_curve = {{0, 0.0f}, {700, 0.5f}, {1400, 0.0f}};
    return curves;
}

// A level over a disc image made by xorriso, with both motion sets.
struct FigureLevel {
    // The members build on one another in this order: disc before host, motion sets before their
    // registries. The builder and the figures it makes hold plain pointers into the level, so a
    // level has to outlive its figures and stay where it is.
    std::unique_ptr<mesh_test::MeshDisc> disc = mesh_test::make_disc(figure_files());
    std::unique_ptr<mesh_test::CountingHost> host = mesh_test::disc_host(disc->opened->image);
    MorphResources morph;
    std::unique_ptr<MorphTableCache> tables;
    CharacterArchives archives;
    AnimationGraphManifest male = motion_set("MALE.SKAS");
    AnimationGraphManifest female = motion_set("FEMALE.SKAS");
    ActorMotionRegistry male_registry = make_actor_motion_registry(male);
    ActorMotionRegistry female_registry = make_actor_motion_registry(female);
    AnimationClipLibrary clips;
    NpcFigureBuilder npc;

    FigureLevel() {
        const HogPath morph_hog{"GAMEDATA", "COMMON", "MORPH.HOG"};
        const CharacterMeshHost& h = host->host;
        // The morph set curves live in the console executable; the tests give
        // their own and read the shape tables from the disc.
        morph.shape_names[0] = read_shape_names(h.read_member(morph_hog, "FEMALE.BIN"));
        morph.shape_names[1] = read_shape_names(h.read_member(morph_hog, "MALE.BIN"));
        morph.skf_names = {"2HEAD_FACEA_000.SKF"};
        morph.morph_sets = {morph_curves(), morph_curves()};
        tables = std::make_unique<MorphTableCache>(h, morph_hog);
        archives = open_character_archives(h, "M01");
        // These two pointers are set after the archives are opened, because the assignment above
        // replaces the whole structure and would wipe out earlier values.
        archives.morph_resources = &morph;
        archives.morph_tables = tables.get();
        clips.emplace("idle", idle_clip());

        npc.host = &h;
        npc.archives = &archives;
        npc.male_graph = &male;
        npc.male_registry = &male_registry;
        npc.female_graph = &female;
        npc.female_registry = &female_registry;
        // Only presets named here count as available. "SHORT" is left out, and one test uses it as
        // the missing preset.
        npc.resident_bon_names = {"TALL.BON", "BONENOSCALE.BON"};
        npc.bon_archive = {"GAMEDATA", "COMMON", "SKEL.HOG"};
        npc.morph = &morph;
        npc.finish = {"Idle", &clips, 0.05f};
        // Opening the archives and shape tables has already read members. Clearing the counts last
        // lets a test expect exact numbers, such as one read of TALL.BON.
        host->member_reads.clear();
        host->printed.clear();
    }
};

AppearanceManifest npc_manifest(const std::vector<std::pair<std::string, std::string>>& pairs,
                                std::string skeleton = "FEMALE.SKEL",
                                std::optional<std::uint8_t> code = 1) {
    // The defaults describe a female guard with scaled bones and a face shape that deforms. Tests
    // overwrite single fields of the result to vary one thing at a time.
    AppearanceManifest manifest = mesh_test::manifest_of(pairs);
    manifest.key = "GUARD";
    manifest.skeleton_name = std::move(skeleton);
    manifest.skeleton_code = code;
    manifest.bone_preset = "TALL";
    manifest.shape_morph = "EMO_SHOT";
    return manifest;
}

// The order sets the part indexes used in the checks: 0 is the face, 1 the mouth, 2 the hair and 3
// the coat.
const std::vector<std::pair<std::string, std::string>> kFacePairs = {
    {"2HEAD_FACEA_000", "2HAIR_BROWN_000"},
    {"2MOUT_LIPS__000", "2MOUT_RED___000"},
    {"2HAIR_BOB___000", "2HAIR_BROWN_000"},
    {"2TORS_COAT__000", "2TORS_KHAKI_000"},
};

FigurePlacementRecord turned_placement(float half, std::array<float, 3> at) {
    // `half` is half the turn about the z axis, as the quaternion needs it, so 0.3 stands for a
    // turn of 0.6 radians. The word is an arbitrary mark that should arrive in the figure
    // unchanged.
    FigurePlacementRecord placement;
    placement.matrix =
        pose_matrix({0.0f, 0.0f, std::sin(half), std::cos(half), at[0], at[1], at[2], 1.0f});
    placement.word = 9;
    placement.has_matrix = true;
    return placement;
}

void expect_quaternion(const Float4& actual, const Float4& expected) {
    // The small tolerance allows for rounding on the way through a matrix and back. Signs are not
    // evened out, so a quaternion and its negative count as different here.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 2e-6f) << i;
}

TEST(BuildNpcFigure, FemaleFigureFromTheDisc) {
    TOVIK_NEED_DISC_TOOLS();
    FigureLevel level;
    const AppearanceManifest manifest = npc_manifest(kFacePairs);
    // The placement differs from the position and heading passed to the build, so the checks can
    // tell which of the two reached the anchor.
    const FigurePlacementRecord placement = turned_placement(0.3f, {4.0f, 5.0f, 6.0f});
    std::optional<NpcFigure> built = build_npc_figure(level.npc, manifest, "GUARD", "Guard 1",
                                                      {1.0f, 2.0f, 3.0f}, 1.5f, placement);
    ASSERT_TRUE(built);
    NpcFigure& figure = *built;

    EXPECT_EQ(level.host->printed,
              "  Guard 1 faces (00385d40): 1 part(s), shape table 0 (FEMALE.BIN), base shape "
              "'EMO_SHOT' index 1 deformed\n");
    EXPECT_EQ(figure.name, "Guard 1");
    EXPECT_EQ(figure.graph, &level.female);
    EXPECT_EQ(figure.registry, &level.female_registry);
    // The manifest's code 1 becomes 0x101 in the figure, and code 2 becomes 0x102 in the male case
    // further down.
    EXPECT_EQ(figure.skeleton_code, 0x101);
    EXPECT_EQ(level.npc.parts_built, 4u);
    EXPECT_EQ(level.host->member_reads["TALL.BON"], 1);
    EXPECT_EQ(level.host->member_reads["FEMALE.SKEL"], 1);

    // The face shape, deformed, is the pinned first face target.
    const MorphHostState& face = figure.character->morph_state();
    EXPECT_TRUE(face.base_shape_enabled);
    ASSERT_GE(face.active_count, 1);
    // Slot 0 holds shape 1, the index of EMO_SHOT in the female name list.
    EXPECT_EQ(face.active[0].shape, 1u);

    // The mouth's part has no LOD-1 form; the others keep the archive's or
    // point into the figure's own character.
    const std::vector<CharacterPart>& parts = figure.character->parts();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(figure.part_pair_indexes, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    // Three outcomes meet here. The face and the coat have no 001 member and reuse their own mesh.
    // The mouth gets no lower form although its 001 member exists. The hair loads its 001 member,
    // recognised by the 11 in its first vertex.
    EXPECT_EQ(figure.lod1_parts[0], &parts[0].mesh);
    EXPECT_EQ(figure.lod1_parts[1], nullptr);
    EXPECT_EQ(figure.lod1_names[1], "");
    ASSERT_NE(figure.lod1_parts[2], nullptr);
    EXPECT_NE(figure.lod1_parts[2], &parts[2].mesh);
    EXPECT_EQ(figure.lod1_parts[2]->chunks.at(0).vertices.at(0).position[0], 11.0f);
    EXPECT_NE(figure.lod1_names[2], "");
    EXPECT_EQ(figure.lod1_parts[3], &parts[3].mesh);
    EXPECT_EQ(figure.textured, (std::vector<bool>{true, true, true, true}));

    // The placement's matrix, not the heading, turns the ground anchor; the
    // heading is still kept in degrees.
    const AnimationRootAnchor* flor = figure.character->model().player().find_anchor(kFlor);
    ASSERT_NE(flor, nullptr);
    expect_quaternion(flor->root_state.rotation, {0.0f, 0.0f, std::sin(0.3f), std::cos(0.3f)});
    EXPECT_EQ(flor->root_state.position, (Float4{4.0f, 5.0f, 6.0f, 1.0f}));
    // The heading is passed in radians and stored in degrees, so 1.5 becomes about 85.9. The
    // requested position is kept as well, even though the anchor stands at the placement's.
    EXPECT_FLOAT_EQ(figure.heading, 1.5f * 180.0f / 3.1415927f);
    EXPECT_EQ(figure.position, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(figure.placement.word, 9u);
    EXPECT_EQ(figure.equipment.steps, 1u);
    EXPECT_FALSE(figure.equipment.flag);
    EXPECT_EQ(figure.step_value, 0.05f);

    // The default commands and the first motion reached the model.
    const AnimationModel& model = figure.character->model();
    // These three samples match the table in DefaultChannelCommands: 1.0 at index 21, 0.5 at index
    // 9 and 0.0 at index 2.
    EXPECT_EQ(model.channel(21).value, 1.0f);
    EXPECT_EQ(model.channel(9).value, 0.5f);
    EXPECT_EQ(model.channel(2).value, 0.0f);
    ASSERT_EQ(model.controller().active.size(), 1u);
    EXPECT_EQ(model.controller().active[0].request.node, 0u);
    EXPECT_TRUE(figure.appearance_at_build);
    EXPECT_EQ(figure.appearance.block.bytes, manifest.packing.block.bytes);
    EXPECT_FALSE(figure.attach_model);
    EXPECT_EQ(figure.human, 0);
}

// A disc character whose face a mod replaces with a model whose targets are
// named by shape and by name@index: the face is built from the model and its
// shapes move with the face weights, logged once; a refused model logs its
// reason once and the disc's face stays.
TEST(BuildNpcFigure, ModReplacesTheFaceWithAMorphingModel) {
    TOVIK_NEED_DISC_TOOLS();
    FigureLevel level;
    const CharacterModHooks real = mods::character_mod_hooks();
    std::vector<std::string> keys;
    // The wrapper notes the mesh keys of the latest build and then passes the request on to the
    // real hook, so the test learns the key of the face without spelling it out.
    level.npc.mods.model_overrides = [&](const CharacterOverrideRequest& request) {
        keys.assign(request.mesh_keys.begin(), request.mesh_keys.end());
        return real.model_overrides(request);
    };
    level.npc.mods.apply_replacements = real.apply_replacements;
    const AppearanceManifest manifest = npc_manifest(kFacePairs);
    auto build = [&] {
        auto figure = build_npc_figure(level.npc, manifest, "GUARD", "G", {0, 0, 0}, 0.0f, {});
        EXPECT_TRUE(figure);
        return std::move(*figure);
    };
    // This first build has to run before a mod set is installed. It supplies the keys, the part
    // order and the skeleton from which the replacement models are made.
    const NpcFigure plain = build();
    EXPECT_EQ(plain.replacement_model, nullptr);  // no mods
    const std::vector<CharacterPart>& parts = plain.character->parts();
    // The face is the part with binding 1. Its index serves for the keys, the overrides and the
    // geometry alike, as all of them follow the part order.
    const auto face = static_cast<std::size_t>(
        std::find_if(parts.begin(), parts.end(), [](const CharacterPart& p) { return p.binding == 1; }) -
        parts.begin());
    ASSERT_LT(face, keys.size());

    mods_test::TempDir dir;
    auto install = [&](const Bytes& model, std::vector<std::string>& lines) {
        {
            // The inner scope closes the stream, so the model is completely written before a mod
            // set refers to it.
            std::ofstream out(dir.path() / "face.glb", std::ios::binary);
            out.write(reinterpret_cast<const char*>(model.data()), static_cast<std::streamsize>(model.size()));
        }
        auto set = std::make_shared<mods::ModSet>();
        set->mods.push_back(mods::Mod{"Faces", dir.path(), {}, {}});
        // The entry points at the first element of the set's own list of mods. The list must not
        // grow after this, because a reallocation would leave the pointer dangling.
        set->model_entries[keys[face]] = mods::FileEntry{dir.path() / "face.glb", &set->mods[0], {}};
        // The log callback holds a reference to the caller's vector, which therefore has to live
        // as long as this set is installed.
        mods::install_mod_set(set, [&lines](const std::string& line) { lines.push_back(line); });
    };
    std::vector<std::string> lines;
    install(mods_test::rigged_glb(plain.character->skeleton(), {"EMO_SHOT", "NEUTRAL@0"}), lines);
    NpcFigure figure = build();
    ASSERT_NE(figure.replacement_model, nullptr);
    const mods::CharacterModelOverrides& overrides = *figure.replacement_model;
    ASSERT_NE(overrides.lods[0][face], nullptr);
    // The map goes from shape index to model target. NEUTRAL, shape 0, is target 1; EMO_SHOT,
    // shape 1, is target 0; SHAPE_BASE has no target and gets -1.
    EXPECT_EQ(overrides.shape_maps[face], (std::vector<std::int16_t>{1, 0, -1}));
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (i != face) {
            EXPECT_EQ(overrides.lods[0][i], nullptr);
        }

    // Drawn from the model: three vertices, moved by the pinned face shape.
    std::vector<AnimatedCharacterGeometry> geometry(parts.size());
    mods::submit_replacement_draw(overrides, 0, *figure.character, geometry);
    // The second draw is there for the log: the count of one line further down only means
    // something if more than one draw could have written it.
    mods::submit_replacement_draw(overrides, 0, *figure.character, geometry);
    ASSERT_EQ(geometry[face].mesh.vertices.size(), 3u);
    const auto position = [&] {
        const auto& v = geometry[face].mesh.vertices[0];
        return std::array<float, 3>{v[0], v[1], v[2]};
    };
    const std::array<float, 3> moved = position();
    MorphHostState silent = figure.character->morph_state();
    // Setting each weight to zero takes away the pull of the face shape. A vertex that then lies
    // elsewhere shows that the shape had moved it before.
    for (auto& target : silent.active) target.weight = 0.0f;
    figure.character->set_morph_state(silent);
    mods::submit_replacement_draw(overrides, 0, *figure.character, geometry);
    EXPECT_NE(position(), moved);
    const auto drawn_lines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(": shapes drawn (first weighted: EMO_SHOT ") != std::string::npos;
    });
    EXPECT_EQ(drawn_lines, 1);

    // A model off the bind pose: refused once, the disc's face drawn.
    std::vector<std::string> refused;
    // The offset (1, 0, 0) places bone_00 a distance of 1 from where the skeleton has it, well
    // beyond the tolerance of 0.0565 named in the message.
    install(mods_test::rigged_glb(plain.character->skeleton(), {}, {1, 0, 0}), refused);
    EXPECT_EQ(build().replacement_model, nullptr);
    EXPECT_EQ(build().replacement_model, nullptr);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], "Mods (port-only): models/" + keys[face] +
                              " from Faces rejected for FEMALE.SKEL (bind pose: bone_00 rests 1 from the "
                              "skeleton's (tolerance 0.0565)); the disc's model is drawn");
    // The installed set is shared state and its callback refers to a vector local to this test, so
    // it is taken out before the test returns.
    mods::install_mod_set(nullptr);
}

TEST(BuildNpcFigure, BonePresetsAndTheNoScaleName) {
    TOVIK_NEED_DISC_TOOLS();
    struct Case {
        const char* preset;
        int reads;
    };
    std::vector<std::vector<SkmPaletteEntry>> palettes;
    // TALL is available and read once. BONENOSCALE is available too, but the name itself means no
    // scaling, so its member is not read. SHORT is not among the available names and is not looked
    // for on the disc.
    for (const Case& c : {Case{"TALL", 1}, Case{"BONENOSCALE", 0}, Case{"SHORT", 0}}) {
        SCOPED_TRACE(c.preset);
        FigureLevel level;
        AppearanceManifest manifest = npc_manifest({{"2HAIR_BOB___000", "2HAIR_BROWN_000"}});
        manifest.bone_preset = c.preset;
        const auto figure =
            build_npc_figure(level.npc, manifest, "GUARD", "G", {0, 0, 0}, 0.0f, {});
        ASSERT_TRUE(figure);
        EXPECT_EQ(level.host->member_reads[std::string(c.preset) + ".BON"], c.reads);
        // Without face parts no shape is set and nothing is printed.
        EXPECT_EQ(level.host->printed, "");
        EXPECT_FALSE(figure->character->morph_state().base_shape_enabled);
        palettes.push_back(figure->character->world_palette());
    }
    // Scaled bones skin differently; "BONENOSCALE" and a missing preset alike.
    EXPECT_NE(palettes[0], palettes[1]);
    EXPECT_EQ(palettes[1], palettes[2]);
}

TEST(BuildNpcFigure, BaseShapeLines) {
    TOVIK_NEED_DISC_TOOLS();
    struct Case {
        const char* shape;
        const char* line;
        std::uint64_t index;
        bool enabled;
    };
    // Index 0 alone does not say whether a name was found: NO_SUCH falls back to it and stays off,
    // while NEUTRAL really is shape 0 and deforms. SHAPE_BASE is found at index 2 and still stays
    // off.
    for (const Case& c : {Case{"SHAPE_BASE", "base shape 'SHAPE_BASE' index 2 off\n", 2, false},
                          Case{"NO_SUCH", "base shape 'NO_SUCH' index 0 off\n", 0, false},
                          Case{"NEUTRAL", "base shape 'NEUTRAL' index 0 deformed\n", 0, true}}) {
        SCOPED_TRACE(c.shape);
        FigureLevel level;
        AppearanceManifest manifest = npc_manifest(kFacePairs);
        manifest.shape_morph = c.shape;
        const auto figure =
            build_npc_figure(level.npc, manifest, "GUARD", "Guard 1", {0, 0, 0}, 0.0f, {});
        ASSERT_TRUE(figure);
        EXPECT_EQ(
            level.host->printed,
            std::string("  Guard 1 faces (00385d40): 1 part(s), shape table 0 (FEMALE.BIN), ") +
                c.line);
        EXPECT_EQ(figure->character->morph_state().base_shape_enabled, c.enabled);
    }
}

TEST(BuildNpcFigure, MotionSetChoiceAndRefusals) {
    TOVIK_NEED_DISC_TOOLS();
    struct Case {
        std::string skeleton;
        std::optional<std::uint8_t> code;
        bool female_set;
        std::string error;
    };
    const auto pairs =
        std::vector<std::pair<std::string, std::string>>{{"2HAIR_BOB___000", "2HAIR_BROWN_000"}};
    // The skeleton code picks the motion set: 2 takes the male one and 1 the female one. The first
    // case also shows that a male figure can do without the female set. A code that is absent or 3
    // has no set and is refused.
    for (const Case& c : {
             Case{"MALE.SKEL", 2, false, ""},
             Case{"FEMALE.SKEL", 1, false,
                  "NPC GUARD: 001ae7d0 selects FEMALE.SKAS (+3260 1); pass --female-graph"},
             Case{"OTHER.SKEL", std::nullopt, true,
                  "NPC GUARD: 001ae7d0 has no motion set for its skeleton OTHER.SKEL (not "
                  "hosted)"},
             Case{"ODD.SKEL", 3, true,
                  "NPC GUARD: 001ae7d0 has no motion set for its skeleton ODD.SKEL (not hosted)"},
         }) {
        SCOPED_TRACE(c.skeleton);
        FigureLevel level;
        if (!c.female_set) level.npc.female_graph = nullptr;
        const AppearanceManifest manifest = npc_manifest(pairs, c.skeleton, c.code);
        if (!c.error.empty()) {
            EXPECT_EQ(
                error_of([&] {
                    (void)build_npc_figure(level.npc, manifest, "GUARD", "G", {0, 0, 0}, 0.0f, {});
                }),
                c.error);
            // The refusal comes before the parts are built, so the count stays at zero.
            EXPECT_EQ(level.npc.parts_built, 0u);
            continue;
        }
        const auto figure =
            build_npc_figure(level.npc, manifest, "GUARD", "G", {0, 0, 0}, 0.0f, {});
        ASSERT_TRUE(figure);
        EXPECT_EQ(figure->graph, &level.male);
        EXPECT_EQ(figure->skeleton_code, 0x102);
    }
    FigureLevel level;
    // Nothing to draw is an ordinary outcome: the build returns an empty result and does not
    // throw.
    EXPECT_FALSE(build_npc_figure(level.npc, npc_manifest({}), "GUARD", "G", {0, 0, 0}, 0.0f, {}));
    // A look none of whose parts is on the disc has nothing to draw either.
    EXPECT_FALSE(build_npc_figure(level.npc, npc_manifest({{"2HAIR_NONE__000", "2HAIR_NONE__000"}}),
                                  "GUARD", "G", {0, 0, 0}, 0.0f, {}));
    EXPECT_EQ(level.npc.parts_built, 0u);
}

TEST(BuildNpcFigure, AttachModelWithTheResidentHardMesh) {
    TOVIK_NEED_DISC_TOOLS();
    FigureLevel level;
    // The attach model is built on request. Without this flag, as in the first test, the figure
    // has none.
    level.npc.attach_models = true;
    level.npc.resident_hard_meshes = {"1HARD_VEST__000.SKM"};
    level.npc.hard_mesh_archive = {"GAMEDATA", "COMMON", "MANSKM.HOG"};
    AppearanceManifest manifest = npc_manifest(kFacePairs);
    manifest.hard_mesh = part_files_of_name("1HARD_VEST__000");
    const auto figure = build_npc_figure(level.npc, manifest, "GUARD", "G", {0, 0, 0}, 0.0f, {});
    ASSERT_TRUE(figure && figure->attach_model);
    const ActorAttachModel& attach = *figure->attach_model;
    EXPECT_TRUE(attach.slots_present);
    // The vest fills slot 2 and leaves its neighbour, slot 3, empty.
    EXPECT_EQ(attach.slots[2].present, 1);
    EXPECT_EQ(attach.slots[3].present, 0);
    EXPECT_EQ(level.npc.loaded_hard_meshes.size(), 1u);
    EXPECT_EQ(attach.node_matrices.size(), 21u);
    ASSERT_EQ(attach.parts.size(), 4u);
    EXPECT_EQ(attach.parts[1].lod1, nullptr);  // the mouth
    EXPECT_EQ(attach.parts[0].lod0, &figure->character->parts()[0].mesh);
    EXPECT_EQ(attach.parts[0].gore_class, part_hit_class("2HEAD_FACEA_000"));

    // A hard part that is not resident gives no hard mesh.
    FigureLevel other;
    // The manifest still names the vest, but this builder lists no resident hard meshes. The
    // attach model is made all the same, with slots_present telling that it carries no hard part.
    other.npc.attach_models = true;
    const auto plain = build_npc_figure(other.npc, manifest, "GUARD", "G", {0, 0, 0}, 0.0f, {});
    ASSERT_TRUE(plain && plain->attach_model);
    EXPECT_FALSE(plain->attach_model->slots_present);
    EXPECT_TRUE(other.npc.loaded_hard_meshes.empty());
}

TEST(BuildAnimatedCharacter, HumanFigureFromThePartList) {
    TOVIK_NEED_DISC_TOOLS();
    FigureLevel level;
    DiscImage& image = level.disc->opened->image;
    HumanFigureBuilder human;
    // The reader refers to the image inside the level, so the level has to outlive the builder's
    // last use.
    human.read_member = [&image](const HogPath& path, std::string_view member) {
        return image.read_hog_member(path, member);
    };
    human.graph = &level.male;
    human.registry = &level.male_registry;
    // The part list, the textures, their flags and both lower-detail lists run in parallel: entry
    // i of each belongs to part i, and so each has two entries.
    human.part_list = {{"MANSKM.HOG", "2HAIR_BOB___000.SKM"},
                       {"MANSKM.HOG", "2TORS_COAT__000.SKM"}};
    human.skeleton = read_skeleton_definition(skeleton_file());
    human.textures = {Texture{}, Texture{}};
    human.textured = {true, false};
    human.lod1_textures = {std::nullopt, Texture{}};
    // The builder and the figures keep the address of this model and do not own it, so it has to
    // outlive them.
    const SkmModel archive_lod1 = read_skm_model(mesh_test::skm_part_file(1, 11.0f), 21);
    human.lod1_parts = {nullptr, &archive_lod1};
    human.morph = &level.morph;
    // Index 1 selects the shape names read from MALE.BIN, in keeping with the male motion set
    // above.
    human.sex_index = 1;
    human.skeleton_code = 0x102;
    human.finish = {"Idle", &level.clips, 0.05f};

    const NpcFigure first = build_animated_character(human, "Agent", {1, 2, 3}, 0.8f, {});
    EXPECT_EQ(first.human, 1);
    EXPECT_EQ(first.lod1_parts, (std::vector<const SkmModel*>{nullptr, &archive_lod1}));
    EXPECT_EQ(human.parts_built, 2u);
    // Without a placement matrix the heading turns the ground anchor.
    const AnimationRootAnchor* flor = first.character->model().player().find_anchor(kFlor);
    ASSERT_NE(flor, nullptr);
    // The heading of 0.8 is halved for the quaternion about z, which gives sin 0.4 and cos 0.4.
    expect_quaternion(flor->root_state.rotation, {0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)});
    EXPECT_EQ(flor->root_state.position, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));

    // A pointer into the template character ends up in the new character.
    human.template_character = first.character.get();
    human.lod1_parts = {&first.character->parts()[0].mesh, &archive_lod1};
    const NpcFigure second = build_animated_character(human, "Partner", {0, 0, 0}, 0.0f, {});
    EXPECT_EQ(second.lod1_parts[0], &second.character->parts()[0].mesh);
    EXPECT_EQ(second.lod1_parts[1], &archive_lod1);
    // The counter runs on across builds with the same builder: two parts from the first and two
    // from the second.
    EXPECT_EQ(human.parts_built, 4u);
    EXPECT_EQ(second.skeleton_code, 0x102);

    // A part list naming an absent member makes the build throw, unlike an appearance, whose
    // absent parts are left out.
    human.part_list.push_back({"MANSKM.HOG", "2NONE_NONE__000.SKM"});
    EXPECT_EQ(error_of([&] {
                  (void)build_animated_character(human, "X", {0, 0, 0}, 0.0f, {});
              }),
              "HOG member not found: 2NONE_NONE__000.SKM");
}

TEST(FigureParts, DefaultChannelCommands) {
    const auto commands = default_channel_commands();
    // One value for each channel index from 0 to 22. Index 21 is the only one at 1.0.
    const std::array<float, kDefaultChannelCommands> values = {
        0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].kind, 0);
        EXPECT_EQ(commands[i].index, i);
        EXPECT_EQ(commands[i].a, values[i]) << i;
        EXPECT_EQ(commands[i].b, 0.0f);
        EXPECT_EQ(commands[i].c, 0.0f);
        EXPECT_FALSE(commands[i].flag);
    }
}

TEST(FigureParts, GroundPoseFromMatrixOrHeading) {
    // Rotations about each axis and a general one: the matrix gives back its
    // quaternion (up to sign).
    const std::vector<Float4> rotations = {
        {0.0f, 0.0f, std::sin(1.2f), std::cos(1.2f)},
        {std::sin(1.4f), 0.0f, 0.0f, std::cos(1.4f)},
        {0.0f, std::sin(-1.5f), 0.0f, std::cos(-1.5f)},
        {0.36f, 0.48f, 0.64f, 0.48f},
    };
    // In all four rotations w is below 0.5, so the matrix trace, 4w² - 1, is negative: for w =
    // 0.48 it is about -0.08. The quaternion then has to be recovered from its largest component,
    // which is z, x, y and z in turn.
    for (const Float4& q : rotations) {
        FigurePlacementRecord placement;
        placement.has_matrix = true;
        placement.matrix = pose_matrix({q[0], q[1], q[2], q[3], 7.0f, 8.0f, 9.0f, 1.0f});
        // The position and heading passed here differ from the matrix and must have no effect,
        // since the placement carries a matrix.
        const RootTransform pose = placement_ground_pose({1, 2, 3}, 2.0f, placement);
        // A quaternion and its negative describe the same turn, and a matrix cannot tell them
        // apart. The sign is matched on w, which is not zero in any of the four cases.
        const float sign = pose.rotation[3] * q[3] < 0.0f ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * pose.rotation[i], q[i], 2e-6f);
        EXPECT_EQ(pose.position, (Float4{7.0f, 8.0f, 9.0f, 1.0f}));
    }
    // An empty placement has no matrix, so the heading decides: 2.0 halves to 1.0 for the
    // quaternion, and the passed position is used.
    const RootTransform turned = placement_ground_pose({1, 2, 3}, 2.0f, {});
    EXPECT_EQ(turned.rotation, (Float4{0.0f, 0.0f, std::sin(1.0f), std::cos(1.0f)}));
    EXPECT_EQ(turned.position, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
}

TEST(FigureParts, FaceShapeOfAnUndeterminedSexNamesTheNpc) {
    MorphResources morph;
    EXPECT_EQ(error_of([&] { (void)choose_face_shape(morph, 2, "NEUTRAL", "GUARD"); }),
              "NPC GUARD: face parts need the shape table of a sex, and sex 2 has none");
    // The message was compared above, and this second call checks the exception type.
    EXPECT_THROW((void)choose_face_shape(morph, 2, "NEUTRAL", "GUARD"), std::out_of_range);
}

TEST(BoneScalePreset, RecordsAndMatrices) {
    Bytes member = bon_file(2.0f);
    // Node 1's record starts at byte 16 and its y scale is the second float, 4 bytes in. It alone
    // becomes 0.5, which puts 2, 0.5, 2 and 1 on the diagonal of matrix 1.
    test::put_f32(member, 16 + 4, 0.5f);  // node 1's y scale
    member.resize(member.size() + 5);     // a longer member is fine
    const BoneScalePreset preset = bone_scale_preset(member, 21);
    // The preset records the full length, 336 + 5 = 341 bytes, not just the part that held
    // records.
    EXPECT_EQ(preset.member_size, member.size());
    ASSERT_EQ(preset.scales.size(), 21u);
    EXPECT_EQ(preset.values[3], 7u);
    const std::vector<Matrix16> matrices = bone_scale_matrices(preset);
    EXPECT_EQ(matrices[1], (Matrix16{2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));

    struct Case {
        std::size_t size;
        std::size_t count;
    };
    // The cases are one byte too few for 21 records, a node count of zero, a count of 22 although
    // the bytes would suffice, and a member above the size limit although one record would fit.
    for (const Case& c : {Case{21 * 16 - 1, 21}, Case{16, 0}, Case{22 * 16, 22},
                          Case{kBoneScaleMaxMemberSize + 16, 1}}) {
        const Bytes bytes(c.size, 0);
        EXPECT_EQ(error_of([&] { (void)bone_scale_preset(bytes, c.count); }),
                  "Bone scale preset extent");
    }
    Bytes bad = bon_file(1.0f);
    // Byte 32 is the x scale of node 2, so one bad number in the middle is enough to refuse the
    // whole preset.
    test::put_f32(bad, 32, std::nanf(""));
    EXPECT_EQ(error_of([&] { (void)bone_scale_preset(bad, 21); }), "Nonfinite bone scale");
    // A preset without scales is refused, so the result is not an empty list of matrices.
    EXPECT_EQ(error_of([] { (void)bone_scale_matrices(BoneScalePreset{}); }),
              "Bone scale matrix count");
}

}  // namespace
}  // namespace tovik
