/*
 * Builds sky layers from small archives made in memory and checks what they add to a level's
 * scene, the log line they leave and the errors that stop them. Level holds the scene, which
 * build_skybox grows in place, and supplies a reader that serves archive bytes from a map and a
 * replacement hook. A test therefore takes the scene's sizes before it calls build, then compares
 * the returned Skybox with the grown scene. The last test calls the replacement hook by itself,
 * against an installed mod set.
 */
#include "skybox.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "error_text.h"
#include "gltf_fixture.h"
#include "hog_fixture.h"
#include "mod_set.h"
#include "temp_dir.h"
#include "wxm_fixture.h"

namespace tovik {
namespace skybox_test {

using test::error_of;

// A layer model: `meshes` meshes of one strip each, two textures, `patches`
// colour patch sets, the given light flags and a declared box of half size
// `half` (w 1 at both corners).
std::vector<std::uint8_t> layer_wxm(std::uint32_t meshes, std::uint32_t light_flags, float half,
                                    std::vector<std::uint32_t> patches = {}) {
    test::WxmModelDesc desc;
    desc.model_word = light_flags;
    desc.textures = {"sky_a", "sky_b"};
    for (std::uint32_t m = 0; m < meshes; ++m) {
        test::WxmStripDesc strip;
        strip.halves = {test::zigzag_batch(4), test::zigzag_batch(4, 1024)};
        desc.meshes.push_back({0, {strip}});
    }
    desc.declared_min = std::array<float, 3>{-half, -half, -half};
    desc.declared_max = std::array<float, 3>{half, half, half};
    // Each key becomes a patch set of its own, so {7, 9} gives two sets while the default empty
    // list gives none.
    for (std::uint32_t key : patches) desc.patches.push_back({key, {{0, 1, std::nullopt, {0x010203}}}});
    return test::write_wxm(desc).bytes;
}

std::vector<std::uint8_t> layer_hog(const std::string& base, const std::vector<std::uint8_t>& wxm) {
    // The model is the second member, behind a text file, so it has to be found by name, as base
    // plus .WXM.
    return mods_test::make_hog({{"README.TXT", {1, 2, 3}}, {base + ".WXM", wxm}}, 4);
}

SkyLayer layer(const std::string& file, std::uint32_t flags, float drift_x = 0, float drift_y = 0) {
    SkyLayer l;
    l.name = file;
    l.flags = flags;
    l.drift = {drift_x, drift_y, 0, 0};
    return l;
}

// The level's scene with one level model already in it, and the level
// archive's members by "folder/member".
struct Level {
    WxmModel mesh;
    ColMesh collision;
    ColourPatchRegistry patches;
    std::vector<SceneTextureBinding> bindings;
    std::vector<LitModelRecord> lit_models;
    std::map<std::string, std::vector<std::uint8_t>> members;
    std::vector<std::string> reads;
    std::vector<Sky> entries;
    // Does nothing by default, which leaves the model read from the archive in place; a test
    // assigns its own before build, which passes on the current one.
    SkyModelReplacer replace = [](const std::vector<std::string>&, const std::string&, WxmModel&) {};
    std::ostringstream summary;

    Level() {
        mesh = parse_wxm_model(layer_wxm(2, 0, 50.0f, {0x00010001u}));
        bindings.resize(3);
    }
    Skybox build(std::size_t index, std::int32_t category) {
        SkyboxSources sources{
            entries,
            [this](const std::vector<std::string>& archive, std::string_view name) {
                std::string path;
                for (const std::string& part : archive) path += part + "/";
                path += name;
                reads.push_back(path);
                const auto found = members.find(path);
                if (found == members.end()) throw std::runtime_error("HOG member not found: " + std::string(name));
                return found->second;
            },
            "LEVEL7",
            replace,
            {mesh, collision, patches, bindings, lit_models},
            &summary};
        Skybox result;
        build_skybox(result, sources, index, category);
        return result;
    }
};

TEST(Skybox, LayersLandInTheSceneAndAreLaidOutOverTheBoxLayer) {
    Level level;
    // Only the last extension is cut from a layer's file name and the rest is put in upper case:
    // Dome.box.wxm gives DOME.BOX, read from DOME.BOX.HOG.
    level.members["GAMEDATA/LEVEL7/DATA.HOG/DOME.BOX.HOG"] = layer_hog("DOME.BOX", layer_wxm(1, 0x01, 10.0f));
    level.members["GAMEDATA/LEVEL7/DATA.HOG/CLOUDS.HOG"] = layer_hog("CLOUDS", layer_wxm(2, 0x08, 9.0f, {7, 9}));
    // Entry 0 is a decoy: other.wxm has no archive in members, so building it would throw, and
    // index 1 has to pick the second entry.
    level.entries = {{0x10002, {layer("other.wxm", 0x10)}},
                     {0xFFFF0003u, {layer("Dome.box.wxm", 0x10), layer("clouds.wxm", 0x04, 6.0f, 8.0f)}}};
    const std::uint64_t vertices0 = level.mesh.vertices.size();
    const std::uint64_t materials0 = level.mesh.materials.size();
    const std::uint64_t surfaces0 = level.mesh.meshes.size();
    const std::uint64_t textures0 = level.mesh.textures.size();

    const Skybox sky = level.build(1, 3);
    EXPECT_EQ(level.reads, (std::vector<std::string>{"GAMEDATA/LEVEL7/DATA.HOG/DOME.BOX.HOG",
                                                     "GAMEDATA/LEVEL7/DATA.HOG/CLOUDS.HOG"}));
    // 0xFFFF0003 read as a signed 32-bit number: 3 - 65536 = -65533. The summary prints the same
    // key in hexadecimal.
    EXPECT_EQ(sky.key, -65533);
    EXPECT_EQ(sky.layer_names, (std::vector<std::string>{"DOME.BOX", "CLOUDS"}));
    ASSERT_EQ(sky.layer_models.size(), 2u);
    const std::uint64_t dome_vertices = sky.layer_models[0].vertices.size();
    ASSERT_GT(dome_vertices, 0u);
    EXPECT_EQ(sky.vertex_starts, (std::vector<std::uint64_t>{vertices0, vertices0 + dome_vertices}));
    EXPECT_EQ(sky.material_starts, (std::vector<std::uint64_t>{materials0, materials0 + 1}));
    EXPECT_EQ(sky.surface_starts, (std::vector<std::uint64_t>{surfaces0, surfaces0 + 1}));
    EXPECT_EQ(sky.surface_counts, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(level.mesh.vertices.size(),
              vertices0 + dome_vertices + sky.layer_models[1].vertices.size());
    EXPECT_EQ(level.mesh.meshes.size(), surfaces0 + 3);

    // One binding and one lit model record per layer, after those already there.
    ASSERT_EQ(level.bindings.size(), 5u);
    const SceneTextureBinding& clouds = level.bindings[4];
    EXPECT_EQ(clouds.first_texture, textures0 + 2);
    EXPECT_EQ(clouds.texture_count, 2u);
    EXPECT_EQ(clouds.archive, "TEX.HOG");
    EXPECT_EQ(clouds.shared, nullptr);
    EXPECT_EQ(clouds.first_surface, surfaces0 + 1);
    EXPECT_EQ(clouds.surface_count, 2u);
    EXPECT_EQ(clouds.material_count, 1u);
    ASSERT_EQ(level.lit_models.size(), 2u);
    EXPECT_EQ(level.lit_models[0].light_mode, 0x5120);
    EXPECT_EQ(level.lit_models[1].light_mode, 0x4110);
    EXPECT_EQ(level.lit_models[1].first_surface, surfaces0 + 1);
    EXPECT_EQ(level.lit_models[1].surface_count, 2u);
    EXPECT_EQ(level.lit_models[1].min_corner, (std::array<float, 4>{-9, -9, -9, 1}));
    EXPECT_EQ(level.lit_models[1].max_corner, (std::array<float, 4>{9, 9, 9, 1}));
    EXPECT_EQ(level.lit_models[1].last_flag, 1);

    // The clouds' two patch sets follow the level model's one in the scene
    // table and register under the binding count before the layer.
    ASSERT_EQ(level.patches.sets.size(), 1u);
    // Bindings before the clouds: the level's 3 and the dome's 1, so the key is 4. The dome has no
    // patch sets and registers nothing, which is why there is one entry here. Its start is 1
    // because the level model's single set takes place 0.
    EXPECT_EQ(level.patches.sets[0].key, 4u);
    EXPECT_EQ(level.patches.sets[0].name, "CLOUDS");
    EXPECT_EQ(level.patches.sets[0].starts, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(level.patches.sets[0].count, 2u);
    EXPECT_TRUE(level.patches.sets[0].marked);

    // Laid out over the dome's box (20 on a side): extent half its diagonal;
    // the clouds drift (6, 8) a second.
    ASSERT_EQ(sky.layers.size(), 2u);
    EXPECT_EQ(sky.layers[1].flags, 0x04);
    // The extent of both layers is the dome's: half of sqrt(3) * 20 is 17.3205, where the clouds'
    // own box, 18 on a side, would give 15.5885. The drift (6, 8) has length 10, and the printed
    // speed is 10 / 60 = 0.166667.
    EXPECT_EQ(level.summary.str(),
              "Skybox: key 0xffff0003 present with environment category 3 (00178630 +a4):"
              " DOME.BOX flags 0x10 extent 17.3205 speed 0 (1 surfaces)"
              " CLOUDS flags 0x4 extent 17.3205 speed 0.166667 (2 surfaces)\n");
}

TEST(Skybox, AnEntryWithoutLayersHasOnlyItsKey) {
    Level level;
    // An empty layer list is taken although it has no layer flagged 0x10; that refusal needs at
    // least one layer, as in the "no box layer" case.
    level.entries = {{0x2A0001, {}}};
    const Skybox sky = level.build(0, -1);
    EXPECT_EQ(sky.key, 0x2A0001);
    EXPECT_TRUE(sky.layers.empty());
    EXPECT_TRUE(sky.layer_names.empty());
    EXPECT_TRUE(sky.surface_counts.empty());
    EXPECT_TRUE(level.reads.empty());
    EXPECT_EQ(level.bindings.size(), 3u);
    EXPECT_EQ(level.summary.str(),
              "Skybox: key 0x2a0001 present with environment category -1 (00178630 +a4):\n");
}

TEST(Skybox, AReplacedModelIsWhatTheSceneAndTheCountsFollow) {
    Level level;
    level.members["GAMEDATA/LEVEL7/DATA.HOG/DOME.HOG"] = layer_hog("DOME", layer_wxm(1, 0, 10.0f));
    level.entries = {{1, {layer("dome.wxm", 0x10)}}};
    const WxmModel replacement = parse_wxm_model(layer_wxm(3, 0x02, 30.0f));
    std::vector<std::string> offered;
    // The archive path arrives in parts and the member apart from it, both in upper case. The
    // model comes by reference and already read, so assigning to it is all a replacement takes.
    level.replace = [&](const std::vector<std::string>& path, const std::string& member, WxmModel& model) {
        for (const std::string& part : path) offered.push_back(part);
        offered.push_back(member);
        model = replacement;
    };
    const std::uint64_t surfaces0 = level.mesh.meshes.size();
    const Skybox sky = level.build(0, 0);
    EXPECT_EQ(offered, (std::vector<std::string>{"GAMEDATA", "LEVEL7", "DATA.HOG", "DOME.HOG", "DOME.WXM"}));
    EXPECT_EQ(sky.surface_counts, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(level.mesh.meshes.size(), surfaces0 + 3);
    EXPECT_EQ(sky.layer_models[0].meshes.size(), 3u);
    EXPECT_EQ(level.lit_models[0].light_mode, 0x6130);
    EXPECT_EQ(level.lit_models[0].max_corner, (std::array<float, 4>{30, 30, 30, 1}));
    // The layout measures the replacement's box (60 on a side), not the disc's.
    EXPECT_FLOAT_EQ(sky.layers[0].wrap_limit, 51.961524f);
}

TEST(Skybox, RefusalsAbortWithTheirMessages) {
    struct Case {
        const char* what;
        std::vector<SkyLayer> layers;
        std::size_t index;
        std::string error;
    };
    // The two member errors read alike but come from different places: RAIN.HOG is thrown by
    // Level's reader, while BARE.HOG is served by it and the model inside is what cannot be found.
    const std::vector<Case> cases = {
        {"no extension", {layer("dome", 0x10)}, 0, "003bbdc0: sky layer dome has no extension (00129088)"},
        {"no box layer", {layer("dome.wxm", 0x04)}, 0,
         "Skybox: 003bbdc0: no layer flagged 0x10 (the ZH reads the box through a null layer)"},
        {"no archive", {layer("dome.wxm", 0x10), layer("rain.wxm", 0)}, 0, "HOG member not found: RAIN.HOG"},
        {"no model in the archive", {layer("bare.wxm", 0x10)}, 0, "HOG member not found: BARE.WXM"},
        {"entry index past the list", {layer("dome.wxm", 0x10)}, 1, "003bbdc0: skybox entry 1 outside the level's 1 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level level;
        level.members["GAMEDATA/LEVEL7/DATA.HOG/DOME.HOG"] = layer_hog("DOME", layer_wxm(1, 0, 10.0f));
        // The archive is named BARE but holds DOME.WXM, so it opens and only the lookup of
        // BARE.WXM fails.
        level.members["GAMEDATA/LEVEL7/DATA.HOG/BARE.HOG"] = layer_hog("DOME", layer_wxm(1, 0, 10.0f));
        level.entries = {{5, c.layers}};
        EXPECT_EQ(error_of([&] { level.build(c.index, 0); }), c.error);
        // Nothing is written on failure, not even for the rain case, whose first layer is good:
        // the line has to wait until the whole build has succeeded.
        EXPECT_EQ(level.summary.str(), "");
    }
}

// The hook asks the installed mods by the member's key and keeps what it
// replaced with the scene's material count.
class ReplaceSkyModel : public ::testing::Test {
protected:
    // The installed mod set outlives a test body, so it is taken out here. This runs before dir is
    // destroyed, so no installed set is left naming files in a directory that is gone.
    void TearDown() override { mods::install_mod_set(nullptr); }
    test::TempDir dir;
};

TEST_F(ReplaceSkyModel, TakesTheModsModelAndKeepsItsRecord) {
    const std::vector<std::string> path = {"GAMEDATA", "LEVEL7", "DATA.HOG", "DOME.HOG"};
    WxmModel model = parse_wxm_model(layer_wxm(1, 0, 10.0f));
    const WxmModel disc = model;
    std::vector<StaticReplacementRecord> kept;
    replace_sky_model(path, "DOME.WXM", model, 9, &kept);  // no mods installed
    EXPECT_EQ(model.vertices, disc.vertices);
    EXPECT_TRUE(kept.empty());

    // A flat square: four corners at y 0 and six indices for two triangles, the figures that the
    // vertex, index and log checks expect.
    mods_test::GltfWriter writer;
    const auto pos = writer.floats({0, 0, 0, 1, 0, 0, 0, 0, -1, 1, 0, -1}, "VEC3");
    const auto idx = writer.u16s({0, 1, 2, 1, 3, 2}, "SCALAR");
    const std::string gltf = writer.json("\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
                                         "{\"POSITION\":" + std::to_string(pos) + "},\"indices\":" +
                                             std::to_string(idx) + ",\"material\":0}]}],"
                                             "\"materials\":[{\"name\":\"material_00\"}]",
                                         true);
    auto set = std::make_shared<mods::ModSet>();
    set->mods.push_back(mods::Mod{"Skies", dir.path(), {}, {}});
    mods_test::write_file(dir.path() / "dome.gltf", mods_test::bytes_of(gltf));
    // The key is the archive path and the member joined with slashes, in upper case; the later
    // call with dome.wxm has to find it as well.
    const std::string key = "GAMEDATA/LEVEL7/DATA.HOG/DOME.HOG/DOME.WXM";
    // The entry points at the element inside set->mods, so adding mods after this could move that
    // element and leave the pointer dangling.
    set->model_entries[key] = mods::FileEntry{dir.path() / "dome.gltf", &set->mods[0], {}};
    std::mutex mutex;
    std::vector<std::string> lines;
    mods::install_mod_set(set, [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });

    replace_sky_model(path, "DOME.WXM", model, 9, nullptr);  // replaced, nothing kept
    EXPECT_EQ(model.vertices.size(), 4u);
    model = disc;
    replace_sky_model(path, "dome.wxm", model, 9, &kept);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].material_count, 9u);
    EXPECT_EQ(kept[0].key, key);
    ASSERT_NE(kept[0].replacement, nullptr);
    EXPECT_EQ(model.vertices, kept[0].replacement->mesh.vertices);
    EXPECT_EQ(model.indices.size(), 6u);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("models/" + key + " <- Skies (static, 4 vertices, 2 triangles"), std::string::npos)
        << lines[0];
}

}  // namespace skybox_test
}  // namespace tovik
