/*
 * Builds a whole small level for the disguise tests: a disc image with made-up archives, a
 * registry of looks, a dressed player and, on request, NPCs. level_files supplies the disc,
 * level_registry the looks, and the LookLevel constructor opens the first, loads the second and
 * wires both into the builder and the session. Figures are made by the game's own
 * build_npc_figure, so the tests start from a look that was really loaded. Builder and session
 * point into the LookLevel itself, which must stay in place while they are used.
 */
#include "look_fixtures.h"

#include <algorithm>
#include <cmath>

#include "animation_fixture.h"
#include "appearance_fixtures.h"
#include "figure_files.h"
#include "morph_resources.h"
#include "player_scene.h"

namespace tovik::look_test {

namespace {

using mesh_test::Bytes;
using mesh_test::Members;

const std::uint32_t kFlor = anchor_code_key("flor");

using figure_test::hard_part_file;
using figure_test::skeleton_file;

std::vector<disc_test::FixtureFile> level_files() {
    const Members morph = {{"FEMALE.BIN", mesh_test::shape_names_file({"NEUTRAL", "SHAPE_BASE"})},
                           {"MALE.BIN", mesh_test::shape_names_file({"NEUTRAL", "SHAPE_BASE"})},
                           {"1HEAD_FACEA_000.SKM", figure_test::face_part_file()},
                           {"1HEAD_FACEA_000.SKF", mesh_test::face_table_file(2, 1)}};
    const Members skel = {{"MALE.SKEL", skeleton_file()}, {"FEMALE.SKEL", skeleton_file()}};
    // Each mesh gets its own number so that the files differ. 1SHIR_UNI_GUAR1 is the one LOD-1
    // mesh, and the two hard meshes differ by 1.0, the shift the tests expect in slot 2.
    const Members manskm = {
        {"1HEAD_FAC_PLAI0.SKM", mesh_test::skm_part_file(1, 1.0f)},
        {"1SHIR_TEE_BLUE0.SKM", mesh_test::skm_part_file(1, 2.0f)},
        {"1LEGS_JEA_BLUE0.SKM", mesh_test::skm_part_file(1, 3.0f)},
        {"1SHIR_UNI_GUAR0.SKM", mesh_test::skm_part_file(1, 4.0f)},
        {"1SHIR_UNI_GUAR1.SKM", mesh_test::skm_part_file(1, 5.0f)},
        {"1SHIR_COS_REDD0.SKM", mesh_test::skm_part_file(2, 6.0f)},
        {"1HARD_BOD_DEFA0.SKM", hard_part_file(0.0f)},
        {"1HARD_VES_GUAR0.SKM", hard_part_file(1.0f)},
    };
    // The hard meshes have no texture here, which is why a look of three parts counts four meshes
    // but three textures.
    const Members mantex = {
        {"1HEAD_FAC_PLAI0.TDX", mesh_test::texture_file(1)},
        {"1SHIR_TEE_BLUE0.TDX", mesh_test::texture_file(2)},
        {"1LEGS_JEA_BLUE0.TDX", mesh_test::texture_file(3)},
        {"1SHIR_UNI_GUAR0.TDX", mesh_test::texture_file(4)},
        {"1SHIR_UNI_GUAR1.TDX", mesh_test::texture_file(5)},
        {"1SHIR_COS_REDD0.TDX", mesh_test::texture_file(6)},
    };
    // The level's own archives must open but hold no parts, so the looks have to come from the
    // COMMON archives.
    const Members placeholder = {{"README.TXT", disc_test::bytes_of("-")}};
    // In MANSORT2.TXT the first number after a prefix is the class. 4, 2, 3 is not in line order,
    // so a test can tell a class from a position.
    return {
        {"GAMEDATA/COMMON/MORPH.HOG", disc_test::make_hog(morph)},
        {"GAMEDATA/COMMON/SKEL.HOG", disc_test::make_hog(skel)},
        {"GAMEDATA/COMMON/MANSKM.HOG", disc_test::make_hog(manskm)},
        {"GAMEDATA/COMMON/MANTEX.HOG", disc_test::make_hog(mantex)},
        {"GAMEDATA/M01/NPCSKM.HOG", disc_test::make_hog(placeholder)},
        {"GAMEDATA/M01/NPCTEX.HOG", disc_test::make_hog(placeholder)},
        {"GAMEDATA/FRONTEND/MANSORT2.TXT",
         disc_test::bytes_of("1HEAD_ 4 0 0 0 0 0 0 0\r\n1SHIR_ 2 0 0 0 0 0 0 0\r\n"
                             "1LEGS_ 3 0 0 0 0 0 0 0\r\n")},
    };
}

AnimationClip idle_clip() {
    test::ClipSpec spec;
    spec.intervals = 2;
    spec.loops = true;
    // The low 21 bits set, one for each of the 21 that write_clip and read_animation_clip are
    // given below; the three numbers must change together.
    spec.rotation_mask = (1u << 21) - 1u;
    spec.anchor = kFlor;
    return read_animation_clip(test::write_clip(spec, 21), 21);
}

}  // namespace

// Goes through the text form and the packer, so a look made here has the same written-byte marks
// as a packed one. The list has a fixed order: scale word, shape, hard mesh, skeleton.
AppearancePacking male_look(const std::string& hard_mesh, const Pairs& pairs,
                            const std::string& shape) {
    return test::pack_text(
        test::look_description(pairs, "", {"BONENOSCALE", shape, hard_mesh, "MALE.SKEL"}));
}

// The order counts: the two DISGUISE_ entries become table columns 0 and 1 in this order, and the
// tests reach DISGUISE_GUARD as registry[1]. A disguise lists just the pairs it replaces.
std::vector<RegistryMember> level_registry() {
    return {
        {"COSTUME", male_look("1HARD_BOD_DEFA0", {{"1SHIR_COS_REDD0", "1SHIR_COS_REDD0"}})},
        {"DISGUISE_GUARD", male_look("1HARD_VES_GUAR0", {{"1SHIR_UNI_GUAR0", "1SHIR_UNI_GUAR0"}})},
        {"DISGUISE_SAME", male_look("1HARD_BOD_DEFA0", {{"1LEGS_JEA_BLUE0", "1LEGS_JEA_BLUE0"}})},
        {"FACE_BASE", male_look("1HARD_VES_GUAR0", {{"1HEAD_FACEA_000", "1HEAD_FAC_PLAI0"}})},
        {"FACE_NEUTRAL",
         male_look("1HARD_VES_GUAR0", {{"1HEAD_FACEA_000", "1HEAD_FAC_PLAI0"}}, "NEUTRAL")},
        {"PLAYER", male_look("1HARD_BOD_DEFA0", kPlayerPairs)},
    };
}

// Members are initialised in the order of their declaration, whatever the order here, so disc must
// be declared before host and male before male_registry.
LookLevel::LookLevel()
    : disc(mesh_test::make_disc(level_files())),
      host(mesh_test::disc_host(disc->opened->image)),
      male(figure_test::motion_set("MALE.SKAS")),
      male_registry(make_actor_motion_registry(male)) {
    const HogPath morph_hog{"GAMEDATA", "COMMON", "MORPH.HOG"};
    const CharacterMeshHost& h = host->host;
    morph.shape_names[0] = read_shape_names(h.read_member(morph_hog, "FEMALE.BIN"));
    morph.shape_names[1] = read_shape_names(h.read_member(morph_hog, "MALE.BIN"));
    morph.skf_names = {"1HEAD_FACEA_000.SKF"};
    tables = std::make_unique<MorphTableCache>(h, morph_hog);
    archives = open_character_archives(h, "M01");
    // Set after the archives are opened, because that assignment replaces the whole object and
    // would wipe pointers set earlier.
    archives.morph_resources = &morph;
    archives.morph_tables = tables.get();
    clips.emplace("idle", idle_clip());

    // These are addresses of this object's own members, so a copied or moved LookLevel would still
    // refer to the old one.
    builder.host = &h;
    builder.archives = &archives;
    builder.male_graph = &male;
    builder.male_registry = &male_registry;
    builder.bon_archive = {"GAMEDATA", "COMMON", "SKEL.HOG"};
    builder.morph = &morph;
    builder.attach_models = true;
    builder.resident_hard_meshes = {"1HARD_BOD_DEFA0.SKM", "1HARD_VES_GUAR0.SKM"};
    builder.hard_mesh_archive = {"GAMEDATA", "COMMON", "MANSKM.HOG"};
    builder.finish = {"Idle", &clips, 0.05f};

    session.archives = &archives;
    session.registry = level_registry();
    // Two parallel lists: keys[i] names packings[i], so both are filled in the same pass.
    std::vector<std::string> keys;
    std::vector<AppearancePacking> packings;
    for (const RegistryMember& member : session.registry) {
        keys.push_back(member.key);
        packings.push_back(member.packing);
    }
    session.disguise_table = build_disguise_table(keys, packings);
    session.morph = &morph;
    // Looks the actor up at call time, so a test can add to deleted_actors after construction.
    session.actors.deleted = [this](std::uint64_t actor) {
        return std::find(deleted_actors.begin(), deleted_actors.end(), actor) !=
               deleted_actors.end();
    };
    session.actors.traversable = [](std::uint64_t) { return true; };

    player_cache.manifest =
        load_appearance_manifest("PLAYER", -1, session.registry.data(), session.registry.size());
    // Lets the update use this manifest as it is. The sources get just the cache and the part
    // indices here, not what a new computation needs.
    player_cache.computed = true;
    session.player_sources.cache = &player_cache;
    session.player_sources.part_indices = &player_part_indices;

    player = build_figure(player_cache.manifest, "Player");
    PlayerLook& look = session.player;
    // A plain pointer: the figure stays owned by the player member, which must outlive its use in
    // the session.
    look.character = player.character.get();
    look.part_indices = player.part_pair_indexes;
    look.textures = player.textures;
    look.textured = player.textured;
    look.lod1_meshes = player.lod1_parts;
    look.lod1_textures = player.lod1_textures;
    look.attach_model = player.attach_model;
    look.hard_mesh_name = "1HARD_BOD_DEFA0.SKM";
    // The value the male disguises resolve to; with 0 the update throws because the shape table
    // would change.
    look.shape_table = 1;
    // Throws away what loading printed, so that a test's first report starts with its own call.
    take_printed();
}

// Hands over the text and leaves the buffer empty, so two calls in a row never return the same
// lines.
std::string LookLevel::take_printed() {
    return std::exchange(host->printed, std::string());
}

NpcFigure LookLevel::build_figure(const AppearanceManifest& manifest, const std::string& name) {
    std::optional<NpcFigure> figure =
        build_npc_figure(builder, manifest, manifest.key, name, {0, 0, 0}, 0.0f, {});
    // Stops at once with a clear message; reading the empty optional below would be undefined
    // behaviour.
    if (!figure) throw std::runtime_error("the fixture's look resolves no parts");
    return std::move(*figure);
}

// The look must be a key of the level's registry. The returned pointer shares the figure with
// session.figures, so a change made through it is seen by the session.
std::shared_ptr<PlayFigure> LookLevel::add_costume_npc(const std::string& look,
                                                       std::uint32_t costume_id,
                                                       std::uint64_t actor) {
    auto npc = std::make_shared<PlayFigure>();
    const AppearanceManifest manifest =
        load_appearance_manifest(look, -1, session.registry.data(), session.registry.size());
    npc->figure = build_figure(manifest, look);
    npc->costume_id = costume_id;
    npc->actor_index = actor;
    // The packing is stored on the NPC as well as in the built figure, and gobj_written marks it
    // as filled in.
    npc->gobj_packing = manifest.packing;
    npc->gobj_written = true;
    npc->shape_table = 1;
    session.figures.push_back(npc);
    take_printed();
    return npc;
}

}  // namespace tovik::look_test
