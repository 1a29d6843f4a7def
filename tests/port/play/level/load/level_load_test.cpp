/*
 * Runs the level load against small ISO images generated by the tests and checks the containers,
 * report lines and error texts it leaves. The early tests call single steps in load order:
 * population, containers, terrain, then sky or objects. A later step needs what the earlier ones
 * put into the shared containers, because handles, surfaces and group indices continue from there.
 * LevelDisc builds and opens an image; FullLevel adds options, runs the whole load_level and
 * collects its text. The last tests take such a loaded level on into mission scripts and combat.
 */
#include "level_load.h"
#include "agent_data.h"
#include "combat_throws.h"
#include "level_combat.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_dumps.h"
#include "level_load_steps.h"
#include "level_npc_services.h"
#include "npc_death_routines.h"
#include "level_sky.h"
#include "npc_node_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "appearance_fixtures.h"
#include "col5_fixture.h"
#include "error_text.h"
#include "hog_archive.h"
#include "iso_fixture.h"
#include "level_disc_fixture.h"
#include "mesh_fixtures.h"
#include "player_fixture.h"
#include "population_fixture.h"
#include "sha256.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "temp_dir.h"
#include "terrain_aggregate.h"
#include "weapon_fixture.h"
#include "wxm_fixture.h"

namespace level_load_test {
namespace {

namespace fs = std::filesystem;
using namespace tovik::play;
using tovik::disc_test::bytes_of;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;
using namespace tovik::level_disc_fixture;

// As long as a SHA-256 digest in hex. The manifests name it and the load is given it as the
// image's digest, so the two agree without the generated image being hashed.
const std::string kDiscDigest(64, 'd');

// Gives a manifest with one idle node that plays IDLE.SKA and one root. The source, the disc
// digest and the set digest vary between cases; the digest between them is a fixed run of b's. The
// tests break provenance by passing a wrong argument here, so the rest of the text has to stay
// parseable.
std::string manifest_text(const std::string& source, const std::string& disc_digest,
                          const std::string& set_digest) {
    return "TOVIK_GRAPH_MANIFEST 1\nCOMPLETE 1\nSOURCE \"" + source +
           "\"\nDEFAULT_CROSSFADE 0.25\nPROVENANCE \"" + disc_digest + "\" \"" +
           std::string(64, 'b') + "\" \"" + set_digest +
           "\"\nANCHORS 1\nANCHOR 102 108 111 114\nBUILDERS 17 17\nCHANNELS 0\nSELECTORS 0\nNODES "
           "1\nNODE 0 0 \"idle\" 0 0 0 1\nLEAF \"IDLE.SKA\" 0 0 0 0 1 0 1 1 0 0 1 "
           "0\nENDNODE\nROOTS 1\nROOT \"idle\" 0 0 4294967295\nEND_MANIFEST\n";
}

// Makes an event record standing still at (4, 5, 6) without rotation: the rotation tracks have no
// keys. The NIE model test relies on this when it expects an identity matrix with 4, 5, 6 in its
// last row.
tovik::PopulationEventObject event_object(std::uint32_t id, std::uint32_t kind,
                                          const std::string& group, const std::string& asset) {
    tovik::PopulationEventObject record;
    record.name = group;
    record.id = id;
    record.kind = kind;
    record.label_b = asset;
    record.position_track = {10, 0, {0, 4, 5, 6, 0, 0, 0, 0, 0, 0}};  // one key at (4, 5, 6)
    record.rotation_tracks = {tovik::PopulationTrack{4, 0, {}}, tovik::PopulationTrack{4, 0, {}},
                              tovik::PopulationTrack{4, 0, {}}};
    record.switch_track = {2, 0, {}};
    return record;
}

// A level disc: SKAS.HOG with both motion sets, TRAINING's population and
// its archive with the ground piece (and any other members).
struct LevelDisc {
    // Declared before open so that it is destroyed after it: the image is closed before the
    // directory that holds its file goes.
    tovik::test::TempDir dir;
    fs::path iso;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    tovik::Population population;

    explicit LevelDisc(bool with_terrain = true, bool bad_population = false)
        : LevelDisc(level_population(with_terrain), {}, {}, bad_population) {}

    // `skeletons` are the members of the level's SKL.HOG.
    LevelDisc(tovik::Population level, const std::vector<tovik::test::SectionBytes>& extra,
              std::vector<std::pair<std::string, Bytes>> members, bool bad_population = false,
              const std::vector<std::pair<std::string, Bytes>>& skeletons = default_skeletons()) {
        LevelDiscSpec spec;
        spec.population = std::move(level);
        spec.extra = extra;
        spec.members = std::move(members);
        spec.bad_population = bad_population;
        spec.skeletons = skeletons;
        iso = tovik::disc_test::make_iso(dir.path(), "level", level_disc_files(spec));
        // Taken back only after the files were made from it. The tests compare the population read
        // from the disc with this one.
        population = std::move(spec.population);
        open = std::make_unique<tovik::disc_test::OpenImage>(iso);
    }
    tovik::DiscImage& disc() { return open->image; }

    fs::path manifest(const std::string& name, const std::string& text) {
        const fs::path path = dir.path() / name;
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its path is returned. Writing a name a second time replaces the earlier text, which the
        // loops over cases use.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Has to be the digest of the bytes the disc holds as MALE.SKAS; with other bytes the valid
// manifests would fail their animation-set check. The same goes for the female set and
// FEMALE.SKAS.
std::string male_set() {
    return tovik::sha256_hex(bytes_of("male motion set"));
}
std::string female_set() {
    return tovik::sha256_hex(bytes_of("female motion set"));
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and let the test go on.
#define SKIP_WITHOUT_ISO_TOOLS() \
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing"

TEST(LevelLoadProvenance, ManifestsFromTheSupportedDiscPassAndOthersFailBeforeThePopulation) {
    SKIP_WITHOUT_ISO_TOOLS();
    // The population is damaged: any check that reads it first fails otherwise.
    LevelDisc level(true, true);
    const fs::path male =
        level.manifest("male", manifest_text("MALE.SKAS", kDiscDigest, male_set()));
    const fs::path female =
        level.manifest("female", manifest_text("FEMALE.SKAS", kDiscDigest, female_set()));
    struct Case {
        std::string male, female, error;
    };
    // An empty female text stands for a load without a female graph. The fourth case hands over a
    // manifest that would pass as the male one, so its source name is what gives it away. The last
    // case fails while being parsed, before any digest can be compared.
    const Case cases[] = {
        {manifest_text("MALE.SKAS", std::string(64, 'e'), male_set()), "",
         "Graph and ISO provenance differ"},
        {manifest_text("MALE.SKAS", kDiscDigest, female_set()), "",
         "Graph animation-set provenance differs"},
        {manifest_text("MALE.SKAS", kDiscDigest, male_set()),
         manifest_text("FEMALE.SKAS", std::string(64, 'e'), female_set()),
         "Female graph and ISO provenance differ"},
        {manifest_text("MALE.SKAS", kDiscDigest, male_set()),
         manifest_text("MALE.SKAS", kDiscDigest, male_set()),
         "--female-graph is not a FEMALE.SKAS manifest"},
        {manifest_text("MALE.SKAS", kDiscDigest, male_set()),
         manifest_text("FEMALE.SKAS", kDiscDigest, male_set()),
         "Female graph animation-set provenance differs"},
        {"TOVIK_GRAPH_MANIFEST 2\n", "", "Animation graph manifest: unsupported version"},
    };
    for (const Case& c : cases) {
        const fs::path m = level.manifest("case_male", c.male);
        const fs::path f = c.female.empty() ? fs::path() : level.manifest("case_female", c.female);
        EXPECT_EQ(error_of([&] { check_graph_provenance(level.disc(), m, f, kDiscDigest); }),
                  c.error);
    }
    // The valid pair passes although the population is damaged, which shows that the check does
    // not read it. The next expectation proves that the damage is real.
    EXPECT_EQ(error_of([&] { check_graph_provenance(level.disc(), male, female, kDiscDigest); }),
              "");
    EXPECT_NE(error_of([&] { read_level_population(level.disc(), "TRAINING"); }), "");
}

TEST(LevelLoadTerrain, TheGroundPieceLandsInEveryContainer) {
    SKIP_WITHOUT_ISO_TOOLS();
    LevelDisc level;
    const LevelPopulation pop = read_level_population(level.disc(), "TRAINING");
    EXPECT_EQ(pop.population, level.population);

    // The order matters: the containers are sized from the population, the terrain is loaded into
    // them, and the referenced keys are collected last. The object tests below continue from this
    // state.
    LevelContainers containers;
    create_level_containers(containers, pop.population);
    load_terrain_pieces(level.disc(), "TRAINING", pop.population, containers);
    collect_referenced_object_keys(pop.population, containers);

    // The piece alone, parsed and merged as the aggregate merges it.
    tovik::WxmModel expected_scene;
    tovik::ColMesh expected_collision;
    const Bytes wxm = ground_wxm();
    const Bytes col = ground_col();
    tovik::build_terrain_aggregate(expected_scene, expected_collision, tovik::parse_wxm_model(wxm),
                                   tovik::parse_wxm_collision(col));
    EXPECT_EQ(containers.scene.meshes, expected_scene.meshes);
    EXPECT_EQ(containers.scene.textures, (std::vector<std::string>{"grass", "mud"}));
    EXPECT_EQ(containers.terrain_collision.triangles, expected_collision.triangles);

    ASSERT_EQ(containers.texture_groups.size(), 1u);
    const tovik::SceneTextureBinding& group = containers.texture_groups[0];
    EXPECT_EQ(group.archive, "TEX.HOG");
    // The group covers surfaces 0 and 1, one for each of the piece's two textures. Later groups
    // begin where this one ends, so the first placed object starts at surface 2.
    EXPECT_EQ(group.first_surface, 0u);
    EXPECT_EQ(group.surface_count, 2u);
    EXPECT_EQ(group.texture_count, 2u);
    ASSERT_EQ(containers.draw_records.size(), 1u);
    EXPECT_EQ(containers.draw_records[0].light_mode, 0x6130);
    EXPECT_EQ(containers.draw_records[0].surface_count, 2u);

    ASSERT_EQ(containers.collision.geometry_count(), 1u);
    // Handles count from 1, so the first piece is 1 and not 0. Its bytes are stored as they came
    // from the archive, and it has no placement matrix because terrain stands where its vertices
    // put it.
    const auto stored = containers.collision.geometry_bytes(1);
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), col);
    EXPECT_EQ(containers.collision.geometry(1), std::nullopt);

    // The piece is filed as a static receiver after no surfaces; its model
    // word's light flags (2) put it past the reflective lists.
    ASSERT_EQ(containers.shadow_receivers.size(), 1u);
    const tovik::ShadowReceiverInstance& ground = containers.shadow_receivers[0];
    EXPECT_EQ(ground.filed, 1);
    EXPECT_EQ(ground.surface_count_a, 0u);
    EXPECT_EQ(ground.surface_count_b, 2u);
    EXPECT_EQ(ground.model_flags, 2u);
    EXPECT_EQ(ground.receiver_flags & 0xE00000u, 0x800000u);

    EXPECT_EQ(containers.objects.size(), pop.population.objects.size());
    // The second key is 0x000cffff. Keys carry a kind in their upper 16 bits and a number in the
    // lower 16.
    EXPECT_EQ(containers.referenced_object_keys,
              (std::set<std::uint32_t>{0x00010002u, 0x000c0000u | 0xffffu}));
}

TEST(LevelLoadTerrain, ALevelWithoutTerrainLeavesTheContainersEmpty) {
    SKIP_WITHOUT_ISO_TOOLS();
    LevelDisc level(false);
    const LevelPopulation pop = read_level_population(level.disc(), "TRAINING");
    LevelContainers containers;
    create_level_containers(containers, pop.population);
    load_terrain_pieces(level.disc(), "TRAINING", pop.population, containers);
    EXPECT_TRUE(containers.scene.meshes.empty());
    EXPECT_EQ(containers.collision.geometry_count(), 0u);
    EXPECT_TRUE(containers.texture_groups.empty());
}

TEST(LevelLoadTerrain, MissingMembersAndShortNamesStopTheLoad) {
    SKIP_WITHOUT_ISO_TOOLS();
    LevelDisc level;
    struct Case {
        std::string name, error;
    };
    // A piece name is checked for its extension first; then the extension gives way to .HOG and
    // the name is upper-cased, so cave.wxm is looked for as CAVE.HOG. The name x has no room for a
    // four-character extension and fails before the disc is searched.
    for (const Case& c : {Case{"x", "Level model name 'x' has no four-character extension"},
                          Case{"cave.wxm", "HOG member not found: CAVE.HOG"}}) {
        tovik::Population p;
        p.terrain_pieces = {{1, c.name}};
        LevelContainers containers;
        EXPECT_EQ(error_of([&] { load_terrain_pieces(level.disc(), "TRAINING", p, containers); }),
                  c.error)
            << c.name;
    }
    EXPECT_EQ(error_of([&] { read_level_population(level.disc(), "TORONTO1"); }).empty(), false);
}

// Takes the ordinary level with its terrain, empties the lights and environments, and adds one
// environment per category in the order given. An empty list thus yields a level with no
// environment at all, which the lights refuse.
tovik::Population sky_population(std::vector<std::uint32_t> categories) {
    tovik::Population p = level_population(true);
    p.point_lights.clear();
    p.directional_lights.clear();
    p.environments.clear();
    for (std::uint32_t category : categories) {
        tovik::PopulationEnvironment env;
        env.value_a = category;
        env.words = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        p.environments.push_back(env);
    }
    return p;
}

// What one sky load left behind. The text is kept even when the load failed, so a test can show
// that nothing was printed; sky stays default-made in that case.
struct SkyRun {
    std::string error;
    std::string out;
    LevelSky sky;
};

// Runs the load from the population to the sky and catches an error from any of these steps. The
// disc, the containers and the stream are local and end here, so callers look only at what SkyRun
// holds.
SkyRun load_sky(tovik::Population population, const tovik::test::SectionBytes& sky) {
    LevelDisc level(std::move(population), {sky}, {{"CLOUDS.HOG", cloud_hog()}});
    SkyRun run;
    std::ostringstream out;
    run.error = error_of([&] {
        const LevelPopulation pop = read_level_population(level.disc(), "TRAINING");
        LevelContainers containers;
        create_level_containers(containers, pop.population);
        load_terrain_pieces(level.disc(), "TRAINING", pop.population, containers);
        run.sky = load_level_sky(level.disc(), "TRAINING", pop, false, containers, out);
    });
    run.out = out.str();
    return run;
}

TEST(LevelSky, EnvironmentsOfOneCategoryShareTheirSky) {
    SKIP_WITHOUT_ISO_TOOLS();
    // The last argument is the record count the section declares. Record {1, 7} gets key 0x10007,
    // its first number in the upper half, and {0, 3} gets key 0x3.
    const SkyRun run = load_sky(sky_population({3, 3, 9}),
                                sky_section({{0, 3, "clouds.wxm", 1}, {1, 7, "clouds.wxm", 1}}, 2));
    ASSERT_EQ(run.error, "");
    const std::string head =
        "Skybox (001c1b60): 2 sky object(s) from 2 SKY: records; key 0x3 (1 layers) key 0x10007 "
        "(1 layers)\n";
    ASSERT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_EQ(
        run.out.substr(head.size()).rfind("Skybox: key 0x3 present with environment category 3", 0),
        0u)
        << run.out;
    // Two lines in all: the summary of both sky objects and the sky that is drawn. The sky of
    // category 7 matches no environment, so it gets no line and no drawable.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    ASSERT_EQ(run.sky.drawables.size(), 1u);
    // The two environments of category 3 point to drawable 0 instead of loading the sky twice;
    // category 9 has no sky, so its place stays empty but is kept, which leaves the list parallel
    // to the environments.
    EXPECT_EQ(run.sky.environment_drawables,
              (std::vector<std::optional<std::size_t>>{0, 0, std::nullopt}));
    EXPECT_EQ(run.sky.drawn, std::optional<std::size_t>(0));
}

TEST(LevelSky, NoSkyOfTheCurrentCategoryAndNoSkyRecords) {
    SKIP_WITHOUT_ISO_TOOLS();
    const SkyRun none = load_sky(sky_population({9}), sky_section({{0, 3, "clouds.wxm", 1}}, 1));
    ASSERT_EQ(none.error, "");
    EXPECT_EQ(none.out,
              "Skybox (001c1b60): 1 sky object(s) from 1 SKY: records; key 0x3 (1 layers)\n"
              "Skybox: no sky of environment category 9: none drawn\n");
    const SkyRun no_environment =
        load_sky(sky_population({}), sky_section({{0, 3, "clouds.wxm", 1}}, 1));
    // Without an ENV section the lights cannot be built; nothing is reported.
    EXPECT_EQ(
        no_environment.error,
        "level lights: ENV: section missing (001c12a0 reads its count past the end of the file)");
    EXPECT_EQ(no_environment.out, "");
    // The section still carries a record but declares a count of 0. The count decides: no sky is
    // loaded and, unlike a category without a match, nothing is reported.
    const SkyRun empty = load_sky(sky_population({3}), sky_section({{0, 3, "clouds.wxm", 1}}, 0));
    EXPECT_EQ(empty.error, "");
    EXPECT_EQ(empty.out, "");
    EXPECT_TRUE(empty.sky.skies.empty());
}

TEST(LevelSky, BadSectionsStopTheLoadWithNothingPrinted) {
    SKIP_WITHOUT_ISO_TOOLS();
    const SkyRun truncated =
        load_sky(sky_population({3}), sky_section({{0, 3, "clouds.wxm", 1}}, 2));
    EXPECT_EQ(truncated.error, "Skybox: SKY: record past the section end");
    EXPECT_EQ(truncated.out, "");
    const SkyRun no_layer =
        load_sky(sky_population({3}), sky_section({{0, 3, "nolayer.wxm", 1}}, 1));
    EXPECT_EQ(no_layer.error, "HOG member not found: NOLAYER.HOG");

    // A section table entry that runs past the file's bytes.
    LevelPopulation pop;
    pop.bytes = Bytes(40, 0);
    pop.population.sections = {{"SKY", 20, 48, 1, false}};
    LevelContainers containers;
    std::ostringstream out;
    LevelDisc level;
    EXPECT_EQ(
        error_of([&] { load_level_sky(level.disc(), "TRAINING", pop, false, containers, out); }),
        "SKY: section bounds");
    pop.population.sections = {{"SKY", 20, 24, 1, false}};
    EXPECT_EQ(
        error_of([&] { load_level_sky(level.disc(), "TRAINING", pop, false, containers, out); }),
        "SKY: section bounds");
    EXPECT_EQ(out.str(), "");
}

TEST(LevelObjects, PlacedObjectsJoinTheSceneTheCollisionWorldAndTheirRecords) {
    SKIP_WITHOUT_ISO_TOOLS();
    LevelDisc level(objects_population(), {}, {});
    const LevelPopulation pop = read_level_population(level.disc(), "TRAINING");
    LevelContainers containers;
    create_level_containers(containers, pop.population);
    load_terrain_pieces(level.disc(), "TRAINING", pop.population, containers);
    collect_referenced_object_keys(pop.population, containers);
    // Has to follow the terrain and the collected keys: surfaces and handles continue after the
    // ground's, and the referenced keys decide which objects are kept whole.
    load_level_objects(level.disc(), "TRAINING", pop.population, containers);

    ASSERT_EQ(containers.objects.size(), 3u);
    // Object 0 has no model to load. It keeps its slot with loaded false, so indices into objects
    // stay equal to indices into the population.
    EXPECT_FALSE(containers.objects[0].loaded);
    ASSERT_TRUE(containers.objects[1].loaded);
    EXPECT_EQ(containers.objects[1].first_surface, 2u);  // after the ground's two
    EXPECT_EQ(containers.objects[1].surface_count, 1u);
    const Bytes crate_col = tovik::test::write_col5(four_vertex_col()).bytes;
    const std::uint64_t vertices = tovik::test::write_col5(four_vertex_col()).layout.vertex_table;
    // The block is 64 bytes, room for four vertices of 16 bytes, copied from the COL's vertex
    // table. The offset is taken from the written layout, so a change in the writer moves the
    // comparison along.
    EXPECT_TRUE(std::equal(containers.objects[1].vertex_block.begin(),
                           containers.objects[1].vertex_block.end(),
                           crate_col.begin() + static_cast<std::ptrdiff_t>(vertices)));
    // The lift's COL has eight vertices: no vertex block.
    EXPECT_EQ(containers.objects[2].vertex_block, (std::array<std::uint8_t, 64>{}));

    ASSERT_EQ(containers.collision.geometry_count(), 3u);
    // Handle 1 is the ground, so the crate and the lift get 2 and 3. The owner is 0xB0000000 plus
    // the object's population index: 1 for the crate and 2 for the lift.
    EXPECT_EQ(containers.collision.geometry_owner(2), 0xB0000001u);
    EXPECT_EQ(containers.collision.geometry_owner(3), 0xB0000002u);
    EXPECT_EQ(
        containers.collision.geometry(2),
        (std::optional<std::array<float, 16>>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}}));
    // The two maps are inverse to each other: key 0x00020011 leads to handle 3, and handle 2 leads
    // back to key 0x00020010.
    EXPECT_EQ(containers.handle_of_key.at(0x00020011u), 3u);
    EXPECT_EQ(containers.key_of_handle.at(2), 0x00020010u);
    // The lift and the crate it refers to are kept whole.
    EXPECT_EQ(containers.object_scenes.size(), 2u);
    EXPECT_EQ(containers.lit_handle_of_key.size(), 2u);

    ASSERT_EQ(containers.lit_objects.size(), 1u);
    EXPECT_EQ(containers.lit_objects[0].population_index, 1u);
    EXPECT_EQ(containers.lit_objects[0].first_texture, "wood");
    EXPECT_EQ(containers.lit_objects[0].texture_group, -1);
    ASSERT_EQ(containers.draw_records.size(), 3u);
    EXPECT_EQ(containers.draw_records[1].light_mode, 0x20F0);
    // The stored mode is a signed 16-bit value. 0x8150 does not fit into one as a positive number,
    // so without the cast 33104 would be compared with -32432 and the check would fail.
    EXPECT_EQ(containers.draw_records[2].light_mode, static_cast<std::int16_t>(0x8150));
    EXPECT_EQ(containers.draw_placements[0], std::nullopt);
    EXPECT_EQ(containers.texture_groups[1].archive, "CRATE.HOG");
    EXPECT_EQ(containers.texture_groups[2].archive, "LIFT.HOG");
    EXPECT_EQ(containers.object_archives.find_either("lift.hog"), 2u);  // its texture group
    // Textures are appended in load order, the ground's two first. Indices already handed out
    // therefore stay valid as objects are added.
    EXPECT_EQ(containers.scene.textures,
              (std::vector<std::string>{"grass", "mud", "wood", "steel"}));

    // After the ground, each placed object is a moving receiver at its
    // placement, with its own (untransformed) box.
    ASSERT_EQ(containers.shadow_receivers.size(), 3u);
    const tovik::ShadowReceiverInstance& crate = containers.shadow_receivers[1];
    EXPECT_EQ(crate.filed, 0);
    EXPECT_EQ(crate.has_transform, 1);
    EXPECT_EQ(crate.transform, *containers.object_placements[1]);
    EXPECT_EQ(crate.surface_count_b, 1u);
    // The receiver keeps the model's own box, which its transform places;
    // so does the draw record, whose placement moves it by 10 along x (the
    // scene mesh holds the geometry already moved), and it names the
    // receiver.
    EXPECT_EQ(crate.bounds_min, (tovik::ConsoleVector{1, 1, 2, 1}));
    EXPECT_EQ(crate.bounds_max, (tovik::ConsoleVector{5, 2, 2, 1}));
    EXPECT_EQ(containers.draw_records[1].min_corner, (std::array<float, 4>{1, 1, 2, 1}));
    EXPECT_EQ(containers.draw_records[1].max_corner, (std::array<float, 4>{5, 2, 2, 1}));
    EXPECT_EQ(containers.draw_placements[1], containers.object_placements[1]);
    // Parallel to draw_records: the ground names no receiver, and the crate and the lift name
    // receivers 1 and 2. Terrain comes first in both lists, which the lighting's receiver check
    // also depends on.
    EXPECT_EQ(containers.draw_receivers,
              (std::vector<std::optional<std::uint64_t>>{std::nullopt, 1, 2}));
    EXPECT_EQ(containers.shadow_receivers[2].transform, *containers.object_placements[2]);
}

// What the shadow scene reads of a model: its light flags, a part per
// material with the material's flags and its surfaces' kinds.
TEST(LevelShadowReceivers, AModelsPartsSurfacesAndBox) {
    tovik::WxmModel model;
    model.model_word = 0x1209;  // light flags 9: bits 0 and 3
    model.materials.resize(2);
    model.materials[0].flags = 0x10;
    model.materials[0].shader = 14;
    model.materials[1].flags = 0x22;
    model.materials[1].shader = 13;
    // The first number of each mesh is its material. Materials 1, 0, 1 give part 0 one surface and
    // part 1 two, so parts follow the material order and not the order of the meshes.
    model.meshes = {{1, 0, 3, 0}, {0, 3, 3, 0}, {1, 6, 3, 0}};
    model.declared_min = {-1, -2, -3};
    model.declared_max = {1, 2, 3};
    model.declared_max_w = 0.5f;
    const tovik::ShadowReceiverModel receiver = shadow_receiver_model(model);
    EXPECT_EQ(receiver.flags, 9u);
    ASSERT_EQ(receiver.parts.size(), 2u);
    EXPECT_EQ(receiver.parts[0].flags, 0x10u);
    EXPECT_EQ(receiver.parts[0].surface_kinds, (std::vector<std::uint32_t>{14}));
    EXPECT_EQ(receiver.parts[1].flags, 0x22u);
    EXPECT_EQ(receiver.parts[1].surface_kinds, (std::vector<std::uint32_t>{13, 13}));
    EXPECT_EQ(receiver.surface_count, 3u);
    // The lower corner gets 1 as its fourth component, while the upper corner takes the model's
    // declared 0.5; the two are not interchangeable.
    EXPECT_EQ(receiver.bounds_min, (tovik::ConsoleVector{-1, -2, -3, 1}));
    EXPECT_EQ(receiver.bounds_max, (tovik::ConsoleVector{1, 2, 3, 0.5f}));
    EXPECT_EQ(tovik::receiver_flags(receiver), 0x400000u | 0x20 | 0x1000 | 0x40);

    // Material 2 is one past the last of two materials. The surface is refused before it could
    // index outside the parts.
    model.meshes.push_back({2, 9, 3, 0});
    EXPECT_EQ(error_of([&] { shadow_receiver_model(model); }),
              "Shadow receiver: a surface names material 2 of 2");
}

// The containers are filled in place and may be half filled when error is not empty, so a test
// checks the error before it looks into them.
struct NieRun {
    std::string error;
    std::string text;
    LevelContainers containers;
};

// Places the records in the population with the three objects and loads up to the NIE models. The
// objects have to be loaded first, since the models take the handles and groups after theirs. The
// steps before the objects run outside error_of: an error there is thrown out of the helper and is
// not mistaken for a result.
NieRun load_nies(const std::vector<tovik::PopulationEventObject>& records) {
    tovik::Population population = objects_population();
    population.event_objects = records;
    LevelDisc level(population, {}, {});
    const LevelPopulation pop = read_level_population(level.disc(), "TRAINING");
    NieRun run;
    create_level_containers(run.containers, pop.population);
    load_terrain_pieces(level.disc(), "TRAINING", pop.population, run.containers);
    collect_referenced_object_keys(pop.population, run.containers);
    std::ostringstream out;
    run.error = error_of([&] {
        load_level_objects(level.disc(), "TRAINING", pop.population, run.containers);
        load_nie_models(level.disc(), "TRAINING", pop.population, run.containers, out);
    });
    run.text = out.str();
    return run;
}

TEST(LevelNieModels, KindsOneThreeAndSixLoadFromTheirGroupsOnce) {
    SKIP_WITHOUT_ISO_TOOLS();
    // Kinds 1, 6 and 3 load a model; kinds 2 and 0 do not, and the kind-2 record's .skm asset
    // causes no error. Group doors and group Doors are one archive, so three models come from two
    // containers.
    const NieRun run = load_nies({event_object(0x000c0010u, 1, "doors", "gate.wxm"),
                                  event_object(0x000c0011u, 2, "doors", "camera.skm"),
                                  event_object(0x000c0012u, 6, "Doors", "Beam.WXM"),
                                  event_object(0x000c0013u, 3, "lamps", "lamp.wxm"),
                                  event_object(0x000c0014u, 0, "", "")});
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.text,
              "NIE models: 3 kind-1 / kind-3 / kind-6 (0023c3c0) from 2 <group>.HOG containers; 1 "
              "kind-6 beams\n"
              "NIE model COLs (003951b0 -> 003c17a0): 1 in the collision world, 1 without vertices "
              "(+1c 0), 1 without a <name>.COL member\n"
              "  NIE 786448 (record 0) COL GATE.COL (resource 4)\n");
    // The ground and two objects hold handles 1 to 3, so the gate's collision is 4. The report
    // prints the record's identity in decimal: 0x000c0010 is 786448.
    const LevelContainers& c = run.containers;
    EXPECT_EQ(c.collision.geometry_owner(4), nie_console_address(0));
    EXPECT_EQ(
        c.collision.geometry(4),
        (std::optional<std::array<float, 16>>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}}));
    EXPECT_EQ(c.nie_headers.size(), 3u);
    EXPECT_EQ(c.nie_scenes.count(0x000c0012u), 1u);
    // Each group's HOG is registered once for the texture binding.
    EXPECT_EQ(c.object_archives.find_either("doors.hog"), 3u);
    EXPECT_EQ(c.object_archives.find_either("LAMPS.HOG"), 5u);
    EXPECT_EQ(c.texture_groups.size(), 6u);
    EXPECT_EQ(c.draw_records.size(), 6u);
    // The ground, two objects and the three models, each at its frame.
    ASSERT_EQ(c.shadow_receivers.size(), 6u);
    EXPECT_EQ(c.shadow_receivers[3].transform,
              (tovik::ConsoleMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
}

TEST(LevelNieModels, BadAssetsAndShortCollisionStopTheLoadBeforeTheReport) {
    SKIP_WITHOUT_ISO_TOOLS();
    struct Case {
        tovik::PopulationEventObject record;
        std::string error;
    };
    // The asset wxm consists of the right letters but has no dot, so it is no .wxm name. The short
    // collision fails after its model was found, and the vault group has no archive on the disc.
    const Case cases[] = {
        {event_object(0x000c0010u, 1, "doors", "gate.skm"),
         "0023c3c0: NIE 786448 asset gate.skm is not a .wxm"},
        {event_object(0x000c0010u, 3, "doors", "wxm"),
         "0023c3c0: NIE 786448 asset wxm is not a .wxm"},
        {event_object(0x000c0010u, 6, "lamps", "short.wxm"),
         "003c17a0: LAMPS.HOG SHORT.COL is shorter than its header"},
        {event_object(0x000c0010u, 1, "vault", "gate.wxm"), "HOG member not found: VAULT.HOG"},
    };
    for (const Case& c : cases) {
        const NieRun run = load_nies({c.record});
        EXPECT_EQ(run.error, c.error) << c.record.label_b;
        // The report is printed after the models are loaded, so a failure leaves no partial list
        // behind.
        EXPECT_EQ(run.text, "") << c.record.label_b;
    }
}

TEST(LevelDumps, NodesAndObjectsOfTheGeneratedLevel) {
    SKIP_WITHOUT_ISO_TOOLS();
    tovik::Population p = level_population(true);
    // Links node 0 to the node at index 1. The dump prints that node's identity, 0x00060002 or
    // 393218 in decimal, and not its index.
    p.nodes[0].references_a = {{1, 1}};
    p.generators[0].id = p.npcs[1].id;  // a generator sharing the guard's identity
    LevelDisc level(p, {}, {});
    const LevelPopulation pop = read_level_population(level.disc(), "TRAINING");
    const tovik::NpcNodeGraph graph = tovik::build_node_graph(pop.population.nodes);

    std::ostringstream out;
    // Asked for 5, 0x00060002, 0x00060001. The unknown identity is reported first, and the known
    // nodes follow in graph order, not in the order they were asked for.
    print_node_dump(graph, {5, 0x00060002u, 0x00060001u}, out);
    EXPECT_EQ(out.str(),
              "Node dump: no node 5\n"
              "Node dump: 393217 index 0 at 7 8 9 bits 0x16 +7c 1 links 393218/1\n"
              "Node dump: 393218 index 1 at 7 8 9 bits 0x16 +7c 0 links\n");
    out.str("");
    // A 0 in the list asks for the whole graph, while an empty list, used next, prints nothing.
    print_node_dump(graph, {0}, out);
    EXPECT_EQ(out.str(),
              "Node dump: 393217 index 0 at 7 8 9 bits 0x16 +7c 1 links 393218/1\n"
              "Node dump: 393218 index 1 at 7 8 9 bits 0x16 +7c 0 links\n");
    out.str("");
    print_node_dump(graph, {}, out);
    print_object_dump(pop.population, {}, out);
    EXPECT_EQ(out.str(), "");

    // One identity of each sort, printed in decimal: 0x00010002 is box 65538, 0x00020004 is object
    // 131076. Identity 0x00070002 belongs to an NPC and to the generator, so one request gives two
    // lines.
    print_object_dump(pop.population, {99, 0x00010002u, 0x00020004u, 0x00070002u, 0x000c0001u},
                      out);
    EXPECT_EQ(
        out.str(),
        "Object dump: no object 99\n"
        "Object dump: box 65538 type 3 parameter 5 world -1 -1 -1 .. 1 1 1 translation 5 0 0\n"
        "Object dump: 131076 kind 3 asset 'no_wxm' script '' at 0 0 0\n"
        "Object dump: npc 458754 model 'guard.skm' at 1 2 3\n"
        "Object dump: generator 458754 'gen one' health 1 alive cap 4 total 5 interval 6.5 "
        "enabled 7 spawn nodes 393217 393218\n"
        "Object dump: nie 786433 kind 2 asset 'beam' group 'intro_cam' children\n");

    // The all form: objects, boxes, NPCs and NIE records, in that order; the
    // generator shows only under the guard's identity.
    out.str("");
    print_object_dump(pop.population, {0}, out);
    const std::string all = out.str();
    // Four objects, two boxes, three lines for the NPCs and two NIE records, eleven in all. The
    // three are two NPCs and the generator that shares the guard's identity.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4 + 2 + 3 + 2);
    EXPECT_EQ(all.rfind("Object dump: 131073 kind 1 asset 'no_wxm' script 'crate pile'", 0), 0u);
    EXPECT_NE(all.find("Object dump: box 65539 type 3 parameter 5 local -1 -1 -1 .. 1 1 1 "
                       "translation 0 0 0\n"),
              std::string::npos);
    const std::string last = "Object dump: nie 786434 kind 0 asset '' group '' children\n";
    EXPECT_EQ(all.substr(all.size() - last.size()), last);
}

// The whole generated level: terrain, objects, a sky, two NPC records after
// the player's, path nodes and a generator.
struct FullLevel {
    // Holds the temporary directory in which the manifests named by the options are written, so a
    // FullLevel has to live as long as the load reads them. The stream out gathers the text of
    // each run until a test empties it.
    LevelDisc level;
    PlayOptions options;
    tovik::ActorAnimationTuning tuning;
    std::ostringstream out;
    // A LAN game's local key, and the partners' start-node searches.
    std::optional<std::uint32_t> lan_key;
    CoopStartSearch search;

    // The first three parameters and the population shape the disc image and cannot be changed
    // afterwards; the options set below can. The sky section holds one record, so a sky_count of 2
    // makes it truncated.
    explicit FullLevel(
        bool bad_population = false, std::uint32_t sky_count = 1,
        const std::vector<std::pair<std::string, Bytes>>& skeletons = default_skeletons(),
        tovik::Population population = full_population())
        : level(std::move(population), {sky_section({{0, 3, "clouds.wxm", 1}}, sky_count)},
                {{"CLOUDS.HOG", cloud_hog()}}, bad_population, skeletons) {
        options.mission = "TRAINING";
        options.graph =
            level.manifest("male", manifest_text("MALE.SKAS", kDiscDigest, male_set())).wstring();
        options.objects = true;
        options.textured = true;
        options.combat = true;
        options.parts = {{"MANSKM.HOG", "1HEAD_FAC_AAAA0.SKM"},
                         {"MORPH.HOG", "1HAND2GLOVE_000.SKM"}};
        options.textures = {"1HEAD_FAC_AAAA0.TDX"};
        options.hard_mesh = "1HARD_BOD_DEFA0.SKM";
        options.motion = "idle";
        // A value of its own, so that a test can recognise it in the player actor and know that
        // the request's tuning got there.
        tuning.duration = 0.5f;
    }
    // --activate-all with the --navigation-tuning the option checks ask for.
    void activate_all() {
        options.activate_all = true;
        options.navigation_tuning =
            level.manifest("level.tuning", "TOVIK_NAVIGATION_TUNING 1\n0.5 1.5 2.5\n").wstring();
    }
    // Returns the error text, empty on success. The load is handed over only when load_level
    // returned, so *result stays as it was after an error, and callers check the text or the
    // pointer before using it.
    std::string run(std::unique_ptr<LevelLoad>* result = nullptr) {
        return error_of([&] {
            auto load = load_level({level.disc(), options, kDiscDigest, false, false, nullptr,
                                    nullptr, out, 1, search, lan_key, tuning});
            if (result) *result = std::move(load);
        });
    }
};

TEST(LevelLoadSteps, TheGeneratedLevelLoadsWithItsReportLines) {
    SKIP_WITHOUT_ISO_TOOLS();
    FullLevel full;
    full.options.start = std::array<float, 4>{1, 2, 3, 45};
    full.options.node_dump = {0x00060002u};
    full.options.object_dump = {0x00070003u};
    std::unique_ptr<LevelLoad> load;
    ASSERT_EQ(full.run(&load), "");
    // The mud texture cannot be decoded, and the report quotes the first 60 characters of the
    // reason. Taking them from the decoder itself keeps the expected text right when its wording
    // changes.
    const std::string mud_error =
        error_of([] { tovik::decode_tdx(bytes_of("not a texture")); }).substr(0, 60);
    // The lines stand in the order the steps print them, so this text also pins that order: sky,
    // textures, player body, weapons and combat, start, roster, dumps, AI rate, material packets.
    // The counts come from the generated fixtures; for example, 12 + 4 + 4 triangles make up the
    // 20 of the class lines.
    const std::string golden =
        "Skybox (001c1b60): 1 sky object(s) from 1 SKY: records; key 0x3 (1 layers)\n"
        "Skybox: key 0x3 present with environment category 3 (00178630 +a4): CLOUDS flags 0x11 "
        "extent 2.06155 speed 0.00931695 (1 surfaces)\n"
        "Texture binding (00377570): 5 texman entries (3 from TEX.HOG, 1 from object HOGs), 0 "
        "reused by name, 1 names bound to ERROR.TDX, 1 undecodable\n"
        "WXM texture gate (00377920): 0 empty models skipped\n"
        "WXM templates (003951b0): 4 independent bindings, 0 instances share texture handles "
        "without acquiring references\n"
        "  ERROR.TDX for LIFT.HOG:steel\n"
        "Multipass materials drawn with all passes: 0\n"
        // The crate's texture-frame and the lift's UV-scroll materials.
        "  material class passes 1 shader 2 flags 0: 12 of 20 triangles\n"
        "  material class passes 1 shader 2 flags 2: 4 of 20 triangles\n"
        "  material class passes 1 shader 2 flags 4: 4 of 20 triangles\n"
        "Textures: 5 distinct, 2 absent/undecodable; materials drawn untextured: 2 of 4; colour "
        "patch sets: 0 (the PNT lights toggle them, 003767e0).\n"
        "  1 x " +
        mud_error +
        "\n"
        "  e.g. mud.TDX\n"
        "Player model (001b3460): skeleton MALE.SKEL, +3260 2 (MALE.SKAS, 001ae7d0), hard mesh "
        "1HARD_BOD_DEFA0.SKM\n"
        "Morph expressions (00404060 / 0038b530): grip curve 4 keys, EMO_SHOT 4 keys, BLINK 5 "
        "keys; "
        "FEMALE.BIN 3 shapes (EMO_SHOT 1, BLINK 2), hands 3 / 2 grips 0 1 2 0 0 0 0 0 0 0 0 0 0 0 "
        "0 "
        "0 0 0 0 0 0 0 0 0 | 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1; MALE.BIN 2 shapes "
        "(EMO_SHOT 0, BLINK 1), hands 2 / 4 grips 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
        "| "
        "3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2\n"
        "Player morph parts (00385d40): 0 face, 1 hand, shape table 1\n"
        "Weapon models: not loaded (no --weapon-models or --loadout): record +13c stays 0, so no "
        "actor (player or NPC) attaches or draws a held gun\n"
        "Combat: 130 weapon records; player model 2 parts, hard mesh 1HARD_BOD_DEFA0.SKM with 4 "
        "attach slots written\n"
        "Diagnostic start override: (1, 2, 3) yaw 45\n"
        "NPC roster: 3 records, 2 AI (1 on Path nodes), all AI inactive at load; actor serial "
        "counter 0 (fresh-boot counter assumed)\n"
        "Node dump: 393218 index 1 at 7 8 9 bits 0x8 +7c 0 links\n"
        "Object dump: npc 458755 model 'guard.skm' at 1 2 3\n"
        "NPC AI (port-only): one AI logic frame per 1 world step(s) (the original's 30 Hz)\n"
        "Material animators (00376ad0): 1 UV scroll, 1 texture frame\n"
        "Shared WXM material packets: 0 duplicate animator registrations avoided\n";
    EXPECT_EQ(full.out.str(), golden);

    // The level collision moved into the actor world, whose actor 0 is the
    // player animated by the body's animation with the request's tuning.
    EXPECT_EQ(load->containers.collision.geometry_count(), 0u);
    EXPECT_EQ(load->actors->world->collision_world().geometry_count(), 3u);
    // The roster has two AI records, but without hosted AI they do not become actors; the player
    // is alone.
    EXPECT_EQ(load->actors->world->size(), 1u);
    EXPECT_EQ(load->actors->player, 0u);
    // Without an animation the player's node matrices would throw.
    const auto nodes = load->actors->world->actor(0).node_matrices();
    // Compares addresses, not values: the actor reads the matrices of the body's own animation.
    // The load keeps that animation alive, and a copy would stop following it.
    EXPECT_EQ(nodes.data(), load->body.animation->node_matrices().data());
    EXPECT_EQ(load->player_actor.animation, load->body.animation.get());
    ASSERT_TRUE(load->player_actor.tuning.has_value());
    EXPECT_EQ(load->player_actor.tuning->duration, 0.5f);
    EXPECT_EQ(load->sky.drawn, std::optional<std::size_t>(0));
    EXPECT_EQ(load->start.step, 0.0333667f);
    EXPECT_EQ(load->roster.serial_after, 2);
    EXPECT_EQ(load->nodes.own_count, 2);
    EXPECT_EQ(load->partner_only_node, -1);
    // The player's body: the male clip, both parts, the head's LOD 1 mesh
    // and texture from their own members, the body's own mesh at LOD 1.
    EXPECT_EQ(load->player.clips.count("IDLE.SKA"), 1u);
    const std::vector<tovik::CharacterPart>& parts = load->body.character->parts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].binding, 2);  // the glove's hand-0 table
    ASSERT_TRUE(load->body.animation);
    EXPECT_EQ(load->player.textured, (std::vector<bool>{true, false}));
    // Just the head has a mesh of its own at LOD 1. The list of pointers still covers both parts:
    // the head's points to the loaded mesh and the glove's back to its ordinary one, so drawing at
    // LOD 1 finds a mesh for each.
    ASSERT_EQ(load->lod1.loaded.size(), 1u);
    EXPECT_EQ(load->lod1.meshes[0], load->lod1.loaded[0].get());
    EXPECT_EQ(load->lod1.meshes[1], &parts[1].mesh);
    EXPECT_TRUE(load->lod1.textures[0].has_value());
    // The LOD 1 member is named by raising the last digit of the head's member from 0 to 1.
    EXPECT_EQ(load->lod1.lod1_keys[0], "GAMEDATA/COMMON/MANSKM.HOG/1HEAD_FAC_AAAA1.SKM");
    ASSERT_TRUE(load->weapons.has_value());
    // The combat records are loaded without the weapon models, so code that draws guns has to
    // expect a null here.
    EXPECT_EQ(load->weapons->models, nullptr);
    EXPECT_EQ(load->start.health_flag,
              tovik::skeleton_code("MALE.SKEL"));  // from the player's skeleton
}

// The surveys end the load after the hotbox registry: the first asked for
// runs, and without one the load goes on. Of the generated level's two
// boxes, the one linked to an object the level lacks is not hosted.
TEST(LevelLoadSteps, ASurveyEndsTheLoadAfterTheHotboxes) {
    SKIP_WITHOUT_ISO_TOOLS();
    tovik::test::TempDir dir;
    const fs::path dump = dir.path() / "level.col";
    struct Case {
        bool hotbox_survey;
        bool collision_dump;
        LevelSurvey survey;
        std::string from;
        std::string tail;
    };
    // With both options set, the hotbox survey is the one that runs. The third case asks for
    // neither, and its tail shows the steps that a survey leaves out.
    const Case cases[] = {
        {true, true, LevelSurvey::hotboxes, "Hotboxes: ",
         "Hotboxes: 2 records, 1 hosted (types 1/3/6/7 unlinked, 8/12 resolved, 9, 13, 15, 16, 17)\n"
         "type 3 id 1:3 transformed min (-1, -1, -1) max (1, 1, 1) translation (0, 0, 0) links 0 "
         "parameter 5\n"
         "unhosted type 3 id 1:2 disabled parameter 5 min (-1, -1, -1) max (1, 1, 1) links 8:9\n"},
        {false, true, LevelSurvey::collision, "Collision dump: ", "Collision dump: 5 triangles, 3 resources\n"},
        {false, false, LevelSurvey::none, "NPC AI (port-only): ",
         "NPC AI (port-only): one AI logic frame per 1 world step(s) (the original's 30 Hz)\n"
         "Material animators (00376ad0): 1 UV scroll, 1 texture frame\n"
         "Shared WXM material packets: 0 duplicate animator registrations avoided\n"},
    };
    for (const Case& c : cases) {
        FullLevel full;
        full.options.hotbox_survey = c.hotbox_survey;
        if (c.collision_dump) full.options.collision_dump = dump.wstring();
        std::unique_ptr<LevelLoad> load;
        ASSERT_EQ(full.run(&load), "");
        EXPECT_EQ(load->survey, c.survey);
        const std::string text = full.out.str();
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << text;
        // Compares everything from the survey's first line to the end of the text, so a line from
        // any later step would make it fail.
        EXPECT_EQ(text.substr(at), c.tail);
        EXPECT_EQ(load->start.hotbox_records, load->hotboxes.hosted_records);
    }
    // The level's three collision resources, and its triangles at 52 bytes each.
    EXPECT_EQ(tovik::test::read_file_bytes(dump).size(), 5u * 52u);
    // The companion file has the dump's path with .names added. Each line begins with its handle
    // and a space, counted from 1 as in the collision world.
    std::ifstream names(fs::path(dump).concat(".names"));
    std::string line;
    int count = 0;
    while (std::getline(names, line)) EXPECT_EQ(line.rfind(std::to_string(++count) + " ", 0), 0u);
    EXPECT_EQ(count, 3);
}

// Each pass loads the level afresh: its archives are registered anew, so a
// second pass over the same image reads what the first read, once each, and
// prints the same lines. Within a pass the second crate of one model is
// served from the HOG the first crate read.
TEST(LevelLoadSteps, ASecondPassReadsEachArchiveOnceAgain) {
    SKIP_WITHOUT_ISO_TOOLS();
    // What one load leaves that a second can be compared with. Everything is copied out, because
    // the LevelLoad it comes from ends with the pass.
    struct Pass {
        std::uint64_t reads = 0;
        std::string text;
        std::vector<std::string> archives;
        std::map<std::uint64_t, std::uint64_t> templates;
    };
    // Both passes use one FullLevel and so one open image, which is the point: state left in the
    // image by the first pass would show in the second. The text is emptied before each pass, and
    // the read counter, which keeps growing, is taken as a difference.
    const auto load_twice = [](tovik::Population population) {
        FullLevel full(false, 1, default_skeletons(), std::move(population));
        std::vector<Pass> passes;
        for (int pass = 0; pass < 2; ++pass) {
            full.out.str("");
            const std::uint64_t before = full.level.disc().reads;
            std::unique_ptr<LevelLoad> load;
            EXPECT_EQ(full.run(&load), "") << "pass " << pass;
            // The list comes back short after a failed load. The size checks below then stop the
            // test before it indexes a missing pass.
            if (!load) return passes;
            Pass p{full.level.disc().reads - before, full.out.str(), {},
                   load->containers.group_templates};
            for (const tovik::LevelArchiveRegistry::Entry& entry :
                 load->containers.object_archives.entries()) {
                p.archives.push_back(std::to_string(entry.index) + " " + entry.name);
            }
            passes.push_back(std::move(p));
        }
        return passes;
    };
    tovik::Population two_crates = full_population();
    // The crate is taken by position, so this guards against a changed fixture: copying another
    // object would test nothing about sharing.
    ASSERT_EQ(two_crates.objects[1].model, "crate.wxm");
    // The copy keeps the model name and gets its own identity and place. Two objects of one
    // identity could not be told apart in the maps from key to handle.
    tovik::PopulationObject second = two_crates.objects[1];
    second.id = 0x00020077u;
    second.position = {12, 0, 0};
    two_crates.objects.push_back(second);

    const std::vector<Pass> one = load_twice(full_population());
    const std::vector<Pass> two = load_twice(two_crates);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 2u);
    for (const std::vector<Pass>* passes : {&one, &two}) {
        const Pass& first = (*passes)[0];
        const Pass& again = (*passes)[1];
        EXPECT_GT(first.reads, 0u);
        EXPECT_EQ(again.reads, first.reads);
        EXPECT_EQ(again.text, first.text);
        EXPECT_EQ(again.archives, first.archives);
        EXPECT_EQ(again.templates, first.templates);
    }
    // The second crate adds no archive and no read of the disc: its group
    // takes the first crate's as its template.
    EXPECT_EQ(two[0].archives, one[0].archives);
    EXPECT_EQ(two[0].reads, one[0].reads);
    // One crate has nothing to share with. The second gives the map a single entry and raises the
    // count in the report from 0 to 1.
    EXPECT_EQ(one[0].templates.size(), 0u);
    ASSERT_EQ(two[0].templates.size(), 1u);
    EXPECT_NE(two[0].text.find(" 1 instances share texture handles"), std::string::npos)
        << two[0].text;
}

TEST(LevelLoadSteps, EachErrorStopsTheLoadAtItsStep) {
    SKIP_WITHOUT_ISO_TOOLS();
    struct Case {
        const char* name;
        // Changes options on a FullLevel whose disc is already built. Faults of the disc itself
        // cannot be made here, which is why the next two members go to the constructor.
        std::function<void(FullLevel&)> change;
        bool bad_population;
        std::uint32_t sky_count;
        std::string error;
        std::string printed;
    };
    // The last line of the steps before the failing one ("" for none).
    const std::string combat_line =
        "Combat: 130 weapon records; player model 2 parts, hard mesh 1HARD_BOD_DEFA0.SKM with 4 "
        "attach slots written\n";
    // The first case has a wrong manifest and a damaged population, and the manifest's error must
    // win, as it is checked first. The sky case leaves no text even though it fails in a later
    // step, since the sky prints the first line of a load.
    const Case cases[] = {
        {"another image's manifest",
         [](FullLevel& f) {
             f.options.graph =
                 f.level
                     .manifest("other",
                               manifest_text("MALE.SKAS", std::string(64, '0'), male_set()))
                     .wstring();
         },
         true, 1, "Graph and ISO provenance differ", ""},
        {"truncated SKY", [](FullLevel&) {}, false, 2,
         "Level load of TRAINING: Skybox: SKY: record past the section end (reading "
         "GAMEDATA/TRAINING/DATA.POP)",
         ""},
        {"a third skeleton", [](FullLevel& f) { f.options.skeleton = "DOG.SKEL"; }, false, 1,
         "Player skeleton DOG.SKEL: 001b3460 sets +3260 only for MALE.SKEL / FEMALE.SKEL (not "
         "hosted)",
         "  e.g. mud.TDX\n"},
        {"--dt 0", [](FullLevel& f) { f.options.dt = 0.0f; }, false, 1, "--dt must be positive",
         combat_line},
        {"--dt with --dt-trace",
         [](FullLevel& f) {
             f.options.dt = 0.02f;
             f.options.dt_trace = f.level.manifest("trace", "3c888889\n").wstring();
         },
         false, 1, "--dt and --dt-trace exclude each other", combat_line},
    };
    for (const Case& c : cases) {
        FullLevel full(c.bad_population, c.sky_count);
        c.change(full);
        EXPECT_EQ(full.run(), c.error) << c.name;
        // Nothing after the step that failed.
        const std::string text = full.out.str();
        // An empty text has to be tested on its own: every string ends in an empty one, so the
        // comparison below would pass whatever had been printed.
        if (c.printed.empty()) {
            EXPECT_EQ(text, "") << c.name;
        } else {
            ASSERT_GE(text.size(), c.printed.size()) << c.name;
            EXPECT_EQ(text.substr(text.size() - c.printed.size()), c.printed) << c.name;
        }
    }
}

TEST(LevelNpcServices, TheAiFrameDivisorFollowsAnUntracedStepTime) {
    struct Case {
        float dt;
        bool traced;
        bool measured;
        std::int32_t divisor;
    };
    // The divisor is the number of whole steps in an AI frame of about 1/30 second: a step of 1/60
    // gives 2, and 0.01 gives 3.3, cut to 3. A step longer than the AI frame still gives 1, never
    // 0. A traced or measured step time gives 1 whatever its length.
    for (const Case& c : {Case{1.0f / 60.0f, false, false, 2}, Case{0.01f, false, false, 3},
                          Case{0.0333667f, false, false, 1}, Case{0.5f, false, false, 1},
                          Case{1.0f / 60.0f, true, false, 1}, Case{0.01f, false, true, 1}}) {
        StepTime step;
        step.dt = c.dt;
        // A trace is in force as soon as it has an entry. The same 1/60 that gives 2 untraced then
        // gives 1.
        if (c.traced) step.trace = {c.dt};
        EXPECT_EQ(ai_frame_divisor(step, c.measured), c.divisor) << c.dt;
    }
}

TEST(LevelNpcServices, AiIsHostedByActivateAllOrByScriptsWithTuning) {
    struct Case {
        bool scripts;
        bool tuning;
        bool activate_all;
        bool script_npcs;
        bool ai;
    };
    // Script NPCs need scripts and tuning, and give way when activate_all is set as well. AI is
    // hosted for either of the two, so the third case has AI but no script NPCs. Tuning alone
    // hosts nothing.
    for (const Case& c :
         {Case{false, false, false, false, false}, Case{true, false, false, false, false},
          Case{true, true, false, true, true}, Case{true, true, true, false, true},
          Case{false, false, true, false, true}, Case{false, true, false, false, false}}) {
        PlayOptions options;
        options.mission_scripts = c.scripts;
        options.activate_all = c.activate_all;
        // Having a path is enough for the decision; the file is not opened here, and no test
        // creates it.
        if (c.tuning) options.navigation_tuning = L"local/nav.bin";
        EXPECT_EQ(script_npcs_hosted(options), c.script_npcs)
            << c.scripts << c.tuning << c.activate_all;
        EXPECT_EQ(ai_hosted(options), c.ai) << c.scripts << c.tuning << c.activate_all;
    }
}

TEST(LevelNpcServices, TheHostedLevelPacksItsDisguisesInArchiveOrder) {
    SKIP_WITHOUT_ISO_TOOLS();
    // The order of the members matters. The women's list is F, then G, and its last entry fills
    // the remaining places up to four; the men's list is M four times. GUARD stands between them
    // to show that other skeletons are passed over.
    FullLevel full(false, 1,
                   {{"DISGUISE_F.SKL", female_look()},
                    {"GUARD.SKL", male_look()},
                    {"DISGUISE_M.SKL", male_look()},
                    {"DISGUISE_G.SKL", female_look()}});
    full.activate_all();
    // A step of 0.01 makes the AI run once every three steps, as the first line of the expected
    // tail says.
    full.options.dt = 0.01f;
    std::unique_ptr<LevelLoad> load;
    ASSERT_EQ(full.run(&load), "");
    const std::string golden_tail =
        "NPC AI (port-only): one AI logic frame per 3 world step(s) (the original's 30 Hz)\n"
        "Disguise table (00407830, checkpoint 134dg1): 0055de94 = 3; +f8 (FindSex 0) "
        "DISGUISE_F.SKL DISGUISE_G.SKL DISGUISE_G.SKL DISGUISE_G.SKL; +108 (FindSex 1) "
        "DISGUISE_M.SKL DISGUISE_M.SKL DISGUISE_M.SKL DISGUISE_M.SKL\n"
        // The guards' look names a part the disc lacks: neither is drawn, and
        // neither becomes an actor.
        "  NPC record 1 (guard.skm): no parts, not drawn\n"
        "  NPC record 2 (guard.skm): no parts, not drawn\n"
        "--activate-all (diagnostic): 0 AI NPCs loaded with 0 parts (0 with the blank texture "
        "and 0 with an undecoded image drawn untextured); 0 parts with their own LOD 1 mesh\n"
        "NPC morph parts (00404060 / 00385d40): 0 face part(s) bound to their SKF, 0 hand "
        "part(s) bound to their SKF (grips 0038c5e0 / 0038b530)\n"
        "Material animators (00376ad0): 1 UV scroll, 1 texture frame\n"
        "Shared WXM material packets: 0 duplicate animator registrations avoided\n";
    const std::string text = full.out.str();
    ASSERT_GE(text.size(), golden_tail.size());
    EXPECT_EQ(text.substr(text.size() - golden_tail.size()), golden_tail) << text;

    const LevelNpcServices& npc = load->npc;
    EXPECT_EQ(npc.ai->ai_frame_divisor, 3);
    EXPECT_EQ(npc.ai->network_game, 0);
    ASSERT_TRUE(npc.ai->network_game_check);
    EXPECT_FALSE(npc.ai->network_game_check());
    EXPECT_FALSE(npc.ai->net_sender);
    // The three services are wired to each other and to the level's nodes.
    EXPECT_EQ(npc.ai->routes, npc.routes.get());
    EXPECT_EQ(npc.ai->los, npc.los.get());
    EXPECT_EQ(npc.ai->actors, npc.actors.get());
    EXPECT_NE(npc.actors, nullptr);
    // A death and its backpack run the combat world's routines.
    using DeathRoutine = void (*)(tovik::NpcDeathCall&);
    using DropRoutine = void (*)(tovik::NpcDropCall&);
    // target() gives null unless the stored callable has exactly the type asked for. A lambda
    // around the same routine would fail here, so the routine itself has to be assigned.
    ASSERT_NE(npc.ai->death_routine.target<DeathRoutine>(), nullptr);
    EXPECT_EQ(*npc.ai->death_routine.target<DeathRoutine>(), &tovik::run_npc_death_notice);
    ASSERT_NE(npc.ai->dead_state_drop_routine.target<DropRoutine>(), nullptr);
    EXPECT_EQ(*npc.ai->dead_state_drop_routine.target<DropRoutine>(), &tovik::run_dead_state_drop);
    EXPECT_EQ(npc.routes->los, npc.los.get());
    // The route manager holds the address of the AI's radius, not its value, so a later change of
    // search_radius reaches the searches without a further step.
    EXPECT_EQ(npc.routes->global_radius, &npc.ai->search_radius);
    EXPECT_EQ(npc.routes->nodes, &load->nodes.graph);
    EXPECT_EQ(npc.routes->regions, npc.regions.get());
    EXPECT_FALSE(npc.routes->trace);  // no --npc-trace
    EXPECT_EQ(npc.disguise_members, 3);
    ASSERT_TRUE(npc.disguises.has_value());
    // All four skeletons are listed and packed in archive order, GUARD included, while the
    // disguise count above is 3.
    EXPECT_EQ(npc.skeleton_member_keys,
              (std::vector<std::string>{"DISGUISE_F", "GUARD", "DISGUISE_M", "DISGUISE_G"}));
    EXPECT_EQ(npc.skeleton_member_packings.size(), 4u);

    // The AI's view of the level: the player's position, and the far
    // distance of the level's environment as how far its NPCs see and wake.
    const LevelActorWorld& actors = *load->actors;
    ASSERT_TRUE(npc.ai->player_position);
    EXPECT_EQ(npc.ai->player_position(), actors.world->actor(0).position());
    EXPECT_EQ(npc.ai->search_radius, 123.0f);
    // The tuning reached the player's actor.
    ASSERT_TRUE(actors.navigation.has_value());
    // The first and the last number of the tuning file, so the order in which its values are read
    // is checked as well.
    EXPECT_EQ(actors.navigation->ladder_height_offset, 0.5f);
    EXPECT_EQ(actors.navigation->speed_distance, 2.5f);
    // Neither AI record has a figure, so no actor joined the player.
    EXPECT_TRUE(load->npc_figures.empty());
    EXPECT_EQ(load->ai_actor_count, 0u);
    EXPECT_EQ(actors.world->size(), 1u);
}

// A LAN game whose mission scripts host the NPC AI fills the level's part
// cache from the morph, NPC mesh and NPC texture archives and takes record
// 0's packing from the level's appearance blocks; a record 0 the blocks
// lack stops the load.
TEST(LevelNpcParts, ALanGameFillsThePartCacheWithRecordZerosPacking) {
    SKIP_WITHOUT_ISO_TOOLS();
    struct Case {
        std::vector<std::pair<std::string, Bytes>> skeletons;
        std::string packing;  // empty: no cache line
        std::string error;
    };
    const Case cases[] = {
        {{{"AGENT.SKL", male_look()}, {"GUARD.SKL", male_look()}}, "record 0's", ""},
        {{{"GUARD.SKL", male_look()}},
         "",
         "Character appearance: manifest AGENT is not in the mission registry (COMMON/SKL.HOG "
         "fallback not supported)"},
    };
    for (const Case& c : cases) {
        FullLevel full(false, 1, c.skeletons);
        // Called for the tuning file it writes. Its own switch is turned off again, so that the
        // mission scripts are what hosts the AI.
        full.activate_all();
        full.options.activate_all = false;
        full.options.mission_scripts = true;
        full.lan_key = 0x01000000u;
        // A LAN game searches start nodes for the partners. This search finds none, which the load
        // has to accept, and it keeps the test independent of the path nodes.
        full.search.first = [](const tovik::NpcNodeGraph&, const std::array<float, 4>&, float,
                               float) -> std::optional<std::int32_t> { return std::nullopt; };
        EXPECT_EQ(full.run(), c.error);
        const std::string text = full.out.str();
        const std::size_t at = text.find("LAN (132ln5h6)");
        if (c.packing.empty()) {
            // The cache line is printed after the packing was found, so a load that stops at
            // record 0 must not contain it.
            EXPECT_EQ(at, std::string::npos);
            continue;
        }
        ASSERT_NE(at, std::string::npos) << text;
        // MORPH.HOG's members, NPCTEX.HOG's one texture, NPCSKM.HOG's meshes
        // and its bone preset, the two morph lists' shapes.
        EXPECT_EQ(text.substr(at, text.find('\n', at) + 1 - at),
                  "LAN (132ln5h6): the level's part cache 0055dda0 for 004073c0 / 00406ec0: 5 "
                  "meshes (+c8 5), 1 textures (+d0 1), 1 bone presets, morph lists 3 / 2; the "
                  "player's packing " +
                      c.packing + "\n");
    }
}

// The hosted AI stops at an unreadable tuning; the mission scripts' NPCs
// get their service over the actor world (none without script NPCs, as
// with --activate-all), holding no NPC when no AI record has a figure.
TEST(LevelNpcServices, HostedAiStopsAtItsMissingInputsAndMakesTheScriptNpcs) {
    SKIP_WITHOUT_ISO_TOOLS();
    struct Case {
        bool mission_scripts;
        bool readable;
        std::string error;
    };
    for (const Case& c : {Case{false, false, "Cannot read navigation tuning"},
                          Case{false, true, ""}, Case{true, true, ""}}) {
        FullLevel full;
        full.activate_all();
        if (c.mission_scripts) {
            full.options.activate_all = false;
            full.options.mission_scripts = true;
        }
        // An absent file stops the load with an error; it is not treated like a missing option,
        // which would just leave the AI out.
        if (!c.readable) full.options.navigation_tuning = L"missing/level.tuning";
        std::unique_ptr<LevelLoad> load;
        EXPECT_EQ(full.run(&load), c.error);
        if (!c.error.empty()) continue;
        // The pointer tells whether scripts have NPCs to steer. Under activate_all it is null
        // although the AI is hosted, so users of it have to test it.
        EXPECT_EQ(load->script_npcs != nullptr, c.mission_scripts);
        if (load->script_npcs) {
            EXPECT_EQ(load->script_npcs->size(), 0u);
        }
    }
}

TEST(LevelNpcServices, WithoutHostedAiTheSkeletonsAreCountedButNotRead) {
    SKIP_WITHOUT_ISO_TOOLS();
    // An empty member cannot be packed: reading it would stop the load.
    const std::vector<std::pair<std::string, Bytes>> skeletons = {
        {"DISGUISE_F.SKL", Bytes{}}, {"DISGUISE_M.SKL", male_look()}, {"DISGUIS.SKL", male_look()}};
    {
        FullLevel full(false, 1, skeletons);
        // The members are counted by name alone, so the empty one does no harm; the table and the
        // packings stay unmade.
        full.options.mission_scripts = true;  // no --navigation-tuning: AI not hosted
        std::unique_ptr<LevelLoad> load;
        ASSERT_EQ(full.run(&load), "");
        const std::string text = full.out.str();
        EXPECT_EQ(text.find("Disguise table"), std::string::npos);
        // The actor world's step then says the scripts' AI is deferred.
        const std::string last_line =
            "Shared WXM material packets: 0 duplicate animator registrations avoided\n"
            "Mission script NPCs not hosted (no --navigation-tuning): the AI natives are deferred\n";
        EXPECT_EQ(text.substr(text.size() - last_line.size()), last_line);
        EXPECT_EQ(load->npc.disguise_members, 2);
        EXPECT_FALSE(load->npc.disguises.has_value());
        EXPECT_TRUE(load->npc.skeleton_member_packings.empty());
    }
    {
        // The same skeletons with the AI hosted: now they are read, and the empty member stops the
        // load before the disguise line.
        FullLevel full(false, 1, skeletons);
        full.activate_all();
        EXPECT_EQ(full.run(), "Appearance pair table depends on unknown destination bytes");
        EXPECT_EQ(full.out.str().find("Disguise table"), std::string::npos);
    }
    {
        // No DISGUISE member: the hosted load prints no disguise line.
        FullLevel full;
        full.activate_all();
        std::unique_ptr<LevelLoad> load;
        ASSERT_EQ(full.run(&load), "");
        EXPECT_EQ(full.out.str().find("Disguise table"), std::string::npos);
        // Present but with a count of 0. That differs from the load without AI above, where the
        // table does not exist at all.
        ASSERT_TRUE(load->npc.disguises.has_value());
        EXPECT_EQ(load->npc.disguises->count, 0);
        // The hosted load lists the part archives.
        // The morph archive's four meshes, then the level's NPC mesh.
        EXPECT_EQ(load->npc_parts.mesh_parts.size(), 5u);
        EXPECT_EQ(load->npc_parts.mesh_parts.back().second, "2TORS_COAT__000.SKM");
        EXPECT_EQ(load->npc_parts.bone_presets, (std::set<std::string>{"TALL.BON"}));
        EXPECT_EQ(load->npc_parts.texture_parts.size(), 1u);
        // The names the player's look may need, the head's LOD 1 mesh among them. They are kept as
        // a set, so a mesh used by several looks is listed once.
        EXPECT_EQ(load->npc_parts.player_meshes,
                  (std::set<std::string>{"1BODY_AGT_AAAA0.SKM", "1BODY_TOR_AAAA0.SKM", "1HARD_BOD_DEFA0.SKM",
                                         "1HEAD_FAC_AAAA0.SKM", "1HEAD_FAC_AAAA1.SKM",
                                         "1TORS_COAT__000.SKM"}));
        // The head's two, the agent's body, its brick-red uniform and the
        // khaki torso.
        EXPECT_EQ(load->npc_parts.player_textures.size(), 5u);
    }
}

// The table's count must equal the number of disguise members counted in the archive; a difference
// stops the load, as one of the two would miss a skeleton.
TEST(LevelNpcServices, DisagreeingDisguiseCountsStopTheLoad) {
    tovik::DisguiseTable table;
    table.count = 2;
    EXPECT_EQ(error_of([&] { check_disguise_count(table, 2); }), "");
    EXPECT_EQ(error_of([&] { check_disguise_count(table, 3); }),
              "00407830: the disguise counts disagree");
}

TEST(LevelNpcServices, TheRouteTracePrintsEachRequestWithTheTraceFrame) {
    SKIP_WITHOUT_ISO_TOOLS();
    FullLevel full;
    full.options.npc_trace = true;
    std::unique_ptr<LevelLoad> load;
    ASSERT_EQ(full.run(&load), "");
    // The load has printed its report into the same stream. Remembering the length lets the test
    // look at the trace line alone.
    const std::size_t printed = full.out.str().size();
    LevelNpcServices& npc = load->npc;
    ASSERT_TRUE(npc.routes->trace);
    *npc.route_trace_frame = 17;

    tovik::NpcRouteRequest request;  // without a client the actor prints as 0
    request.client_id = 9;
    // Index 1 is the second node, printed with its identity 393218. Index 5 has no node, so the
    // trace prints -1 for its identity and does not read past the table.
    request.start_node = 1;
    request.second_start_node = -1;
    request.start_region = 2;
    request.destination_node = 5;  // past the node table: its id prints as -1
    request.destination_region = 3;
    request.state = 4;
    request.open_count = 6;
    request.closed_count = 7;
    request.saved_entry_count = 8;
    // Belongs to the manager and not to the request: the trace prints 11 as the counter next to
    // the request's own saved 8.
    npc.routes->entry_count = 11;
    npc.routes->trace(request, "route found");
    EXPECT_EQ(
        full.out.str().substr(printed),
        "Route trace (route found) for actor 0 at frame 17: start 1 (393218) previous -1 "
        "region 2 -> node 5 (-1) region 3, state 4 open 6 closed 7, pool base 8 counter 11\n");
}

TEST(HogMemberSpan, FindsTheMemberInsideAnArchiveInMemory) {
    const Bytes hog =
        tovik::disc_test::make_hog({{"A.WXM", bytes_of("abc")}, {"B.COL", bytes_of("de")}});
    // A view into hog, not a copy, so hog has to stay alive and unchanged while the span is used.
    const auto span = tovik::hog_member_span(hog, "B.COL");
    EXPECT_EQ(Bytes(span.begin(), span.end()), bytes_of("de"));
    EXPECT_NE(error_of([&] { tovik::hog_member_span(hog, "C.COL"); }), "");
    // One byte less cuts into the last member. The index still names B.COL, so the error has to
    // come from checking where the member ends.
    const Bytes cut(hog.begin(), hog.end() - 1);
    EXPECT_NE(error_of([&] { tovik::hog_member_span(cut, "B.COL"); }), "");
}

// The mission level loaded with its scripts, as the combat set-up takes it.
std::unique_ptr<tovik::play::MissionScriptLevel> load_scripted_level(FullLevel& full,
                                                                      std::unique_ptr<LevelLoad>& load) {
    full.activate_all();
    full.options.activate_all = false;
    full.options.mission_scripts = true;
    const std::string error = full.run(&load);
    // Throws because the ASSERT macros cannot be used in a function that returns a value. The
    // exception ends the calling test with the load's own error.
    if (!error.empty() || !load) throw std::runtime_error("the level did not load: " + error);
    return tovik::play::set_up_mission_scripts(
        {full.level.disc(), full.options, load->population.population, *load->actors->world,
         load->actors->player, 21, load->script_npcs.get()},
        full.out);
}

// With --combat the loaded level's actors, their figures and the mission's
// gear pack make the combat session; with --npc-perception the session's
// perception link is made over the level's AI and route manager. The blast
// targets hang on the mission host.
TEST(LevelCombatSetUp, TheLoadedLevelMakesTheCombatSession) {
    SKIP_WITHOUT_ISO_TOOLS();
    for (const bool perceive : {false, true}) {
        SCOPED_TRACE(perceive);
        FullLevel full;
        full.options.npc_perception = perceive;
        std::unique_ptr<LevelLoad> load;
        const auto mission = load_scripted_level(full, load);
        std::ostringstream out;
        const auto combat = tovik::play::set_up_mission_combat(*load, *mission, full.level.disc(),
                                                               full.options, out);
        const std::uint64_t actors = load->actors->world->size();
        ASSERT_EQ(combat->stage.actor_ids.size(), actors);
        // The expected text is put together from the functions and counts the set-up uses, so it
        // checks which lines appear and in what order. The perception line comes first and only
        // with the option on.
        EXPECT_EQ(out.str(),
                  std::string(perceive ? tovik::play::kNpcPerceptionLinkedLine : "") +
                      tovik::play::combat_session_line(
                          actors, combat->session->target_registrations().size(), false) +
                      "Fire zones: " + std::to_string(load->population.population.fire_zones.size()) +
                      " FIR: zones registered (00261df0 while present and enabled)\n");
        // The level's fire zone is the throws' now, switched off until its
        // terrain zone shows it.
        ASSERT_FALSE(load->population.population.fire_zones.empty());
        // Looked up by the population's identity, not by index. The pointer may be null, so it is
        // checked before on is read.
        const tovik::FireZone* fire =
            combat->session->combat_throws()->fire_zone(load->population.population.fire_zones[0].id);
        ASSERT_NE(fire, nullptr);
        EXPECT_EQ(fire->on, 0);
        // The session keeps the link the loaded NPCs and the spawned ones get.
        EXPECT_EQ(combat->perception.has_value(), perceive);
        // The player by its roster record, as the scripts and sounds know it.
        EXPECT_EQ(combat->stage.actor_ids[0],
                  static_cast<std::int32_t>(tovik::play::roster_player_object(
                      load->roster.entries, load->population.population)));
        EXPECT_EQ(combat->gear_pack, "GEARPACK.HOG");
        ASSERT_NE(combat->blasts, nullptr);
        // A blast asks a GOB's presence of the level's terrain zones.
        ASSERT_NE(combat->gob_presence, nullptr);
        tovik::BlastRequest blast;
        blast.centre = tovik::BlastVector{10, 0, 0, 1};
        blast.damage = 10;
        blast.inner_radius = 1.0f;
        blast.outer_radius = 2.0f;
        // Setting off a real blast shows that the callbacks it uses are connected; an error from
        // one of them would come back as text.
        EXPECT_EQ(error_of([&] { combat->blasts->explosions.blast(blast, false); }), "");
    }
}

// A level the front end handed off plays the front end's agent: the combat
// names the player by that record; without the front end the record is
// not read.
TEST(LevelCombatSetUp, AHandedOffLevelsCombatPlaysTheFrontEndsAgentRecord) {
    SKIP_WITHOUT_ISO_TOOLS();
    tovik::AgentData agent;
    const std::string name = "KERR";
    // Writes just the letters of the name at its place in the record. The rest stays as a new
    // AgentData has it.
    std::copy(name.begin(), name.end(), agent.record.begin() + tovik::play::kAgentNameOffset);
    for (const bool frontend : {true, false}) {
        SCOPED_TRACE(frontend);
        FullLevel full;
        full.options.frontend = frontend;
        std::unique_ptr<LevelLoad> load;
        const auto mission = load_scripted_level(full, load);
        std::ostringstream out;
        // The agent is passed in both rounds. Without the front end its name must stay empty even
        // so, which shows that the option decides and not the pointer.
        const auto combat = tovik::play::set_up_mission_combat(*load, *mission, full.level.disc(), full.options,
                                                               out, nullptr, nullptr, &agent);
        EXPECT_EQ(combat->agent_name, frontend ? "KERR" : "");
    }
}

}  // namespace
}  // namespace level_load_test
