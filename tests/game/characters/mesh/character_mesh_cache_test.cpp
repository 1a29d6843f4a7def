/*
 * Builds a small disc image with mesh and texture archives and checks how character parts are
 * resolved from it. open_level opens the archives, and the tests then go through load_mesh_cache,
 * which relies on the resident parts and texture map filled beforehand, or load_actor_parts, which
 * fills both itself. Both use the CharacterArchives, which also owns the LOD-1 models that the
 * results point to. Each fixture mesh has its own first x and each texture its own seed, so a test
 * can tell which file was really loaded. The last test checks the raw member read that goes past a
 * short directory entry.
 */
#include "character_mesh_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "hog_member_full.h"
#include "mesh_fixtures.h"
#include "tdx_decoder.h"

namespace tovik {
namespace {

using mesh_test::Bytes;
using mesh_test::Members;
using test::error_of;

const HogPath kManSkm{"GAMEDATA", "COMMON", "MANSKM.HOG"};
const HogPath kManTex{"GAMEDATA", "COMMON", "MANTEX.HOG"};
const HogPath kNpcTex{"GAMEDATA", "M01", "NPCTEX.HOG"};
// Mesh keys are the archive path joined with slashes, followed by the member name; these prefixes
// spell out the first part.
const std::string kLevelSkm = "GAMEDATA/M01/NPCSKM.HOG/";
const std::string kCommonSkm = "GAMEDATA/COMMON/MANSKM.HOG/";

// A texture the NPCTEX.HOG directory lists 40 bytes short: the rest lies in
// the member after it.
const Bytes& short_texture() {
    // Kept in one static object so that the iterators taken from it in several places belong to
    // the same buffer.
    static const Bytes bytes = mesh_test::texture_file(8);
    return bytes;
}

// Bytes that decode_tdx rejects with an error, used for a texture that is present but cannot be
// decoded.
Bytes garbage_texture() {
    return Bytes(96, 0x5A);
}

// The second argument of skm_part_file ends up as the first x of the mesh. The same name may
// appear in two archives with different values, such as 2TORS_COAT__000 with 17 in MANSKM.HOG and
// 20 in NPCSKM.HOG, so that a wrong lookup order shows up as a wrong number.
std::vector<disc_test::FixtureFile> level_files() {
    Members morph = mesh_test::morph_members();
    // NPCSKM.HOG has a member of the same name with x 31, which lets a test see which of two
    // matches is taken.
    morph.emplace_back("2GLAS_SHADE_000.SKM", mesh_test::skm_part_file(1, 30.0f));
    const Members manskm = {
        {"2HAIR_BOB___000.SKM", mesh_test::skm_part_file(1, 10.0f)},
        {"2HAIR_BOB___001.SKM", mesh_test::skm_part_file(1, 11.0f)},
        {"2MOUT_LIPS__000.SKM", mesh_test::skm_part_file(1, 12.0f)},
        {"2MOUT_LIPS__001.SKM", mesh_test::skm_part_file(1, 13.0f)},
        {"2MOUT_TEETH_000.SKM", mesh_test::skm_part_file(1, 14.0f)},
        {"2MOUT_TEETH_001.SKM", mesh_test::skm_part_file(1, 15.0f)},
        {"2FEET_BOOTS_000.SKM", mesh_test::skm_part_file(2, 16.0f)},
        {"2TORS_COAT__000.SKM", mesh_test::skm_part_file(1, 17.0f)},
        {"2ARMS_EMPTY_000.SKM", {}},
    };
    // The pants exist only as the LOD-1 member 001, so a request for 2LEGS_PANTS_000 is recognised
    // but yields no mesh. README.TXT must be filtered out of the mesh list.
    const Members npcskm = {
        {"2TORS_COAT__000.SKM", mesh_test::skm_part_file(1, 20.0f)},
        {"2TORS_COAT__001.SKM", mesh_test::skm_part_file(1, 21.0f)},
        {"2LEGS_PANTS_001.SKM", mesh_test::skm_part_file(1, 22.0f)},
        {"2GLAS_SHADE_000.SKM", mesh_test::skm_part_file(1, 31.0f)},
        {"README.TXT", disc_test::bytes_of("not a mesh")},
    };
    const Members mantex = {
        {"2HAIR_BROWN_000.TDX", mesh_test::texture_file(1)},
        {"2HAIR_BROWN_001.TDX", mesh_test::texture_file(2)},
        {"2FEET_LEATH_000.TDX", mesh_test::texture_file(3)},
    };
    const Bytes& tex = short_texture();
    // The entry is cut 40 bytes early and those 40 bytes start the next member. The 64 zeros after
    // them keep ZZREST.BIN longer than what is missing, so reading on must stop at the texture's
    // real end.
    const std::size_t stated = tex.size() - 40;
    Bytes rest(tex.begin() + static_cast<std::ptrdiff_t>(stated), tex.end());
    rest.insert(rest.end(), 64, 0);
    // Order matters here: ZZREST.BIN has to follow 2FEET_SHORT_000.TDX directly, or reading past
    // the short entry would pick up other bytes.
    const Members npctex = {
        {"2TORS_KHAKI_000.TDX", mesh_test::texture_file(4)},
        {"2TORS_KHAKI_001.TDX", mesh_test::texture_file(5)},
        {"2LEGS_BROKE_000.TDX", garbage_texture()},
        {"2LEGS_BROKE_001.TDX", mesh_test::texture_file(6)},
        {"2GLAS_ONLY1_001.TDX", mesh_test::texture_file(7)},
        {"2FEET_SHORT_000.TDX",
         Bytes(tex.begin(), tex.begin() + static_cast<std::ptrdiff_t>(stated))},
        {"ZZREST.BIN", rest},
    };
    return {
        {"QRVM_518.30", mesh_test::morph_executable()},
        {"GAMEDATA/COMMON/MORPH.HOG", disc_test::make_hog(morph)},
        {"GAMEDATA/COMMON/MANSKM.HOG", disc_test::make_hog(manskm)},
        {"GAMEDATA/COMMON/MANTEX.HOG", disc_test::make_hog(mantex)},
        {"GAMEDATA/COMMON/ERROR.TDX", mesh_test::texture_file(99)},
        {"GAMEDATA/M01/NPCSKM.HOG", disc_test::make_hog(npcskm)},
        {"GAMEDATA/M01/NPCTEX.HOG", disc_test::make_hog(npctex)},
        // The same short member where the short-member rule does not apply.
        {"GAMEDATA/M02/MANTEX.HOG", disc_test::make_hog(npctex)},
    };
}

// The archives hold plain pointers to resources and tables in the same object, so a Level must not
// be copied or moved once opened. Members are destroyed in reverse order, which lets the archives
// go before the host and the disc they depend on.
struct Level {
    std::unique_ptr<mesh_test::MeshDisc> disc;
    std::unique_ptr<mesh_test::CountingHost> host;
    MorphResources resources;
    std::unique_ptr<MorphTableCache> tables;
    CharacterArchives archives;
};

// Returned through a unique_ptr so that the object stays at one address and the pointers set below
// remain valid.
std::unique_ptr<Level> open_level() {
    auto level = std::make_unique<Level>();
    level->disc = mesh_test::make_disc(level_files());
    level->host = mesh_test::disc_host(level->disc->opened->image);
    const CharacterMeshHost& host = level->host->host;
    level->resources = load_morph_resources(host, {"GAMEDATA", "COMMON", "MORPH.HOG"});
    level->tables =
        std::make_unique<MorphTableCache>(host, HogPath{"GAMEDATA", "COMMON", "MORPH.HOG"});
    level->archives = open_character_archives(host, "M01");
    level->archives.morph_resources = &level->resources;
    level->archives.morph_tables = level->tables.get();
    // Drops whatever opening the archives printed, so tests can compare the whole text with what
    // their own calls print.
    level->host->printed.clear();
    return level;
}

// Gives the decoded form of a fixture texture; tests compare its rgba with a loaded one to
// identify the source file by seed.
Texture texture_of(std::uint8_t seed) {
    return decode_tdx(mesh_test::texture_file(seed));
}

// Identifies a mesh by the x value its fixture was built with; at() throws if the model has no
// chunk or vertex.
float first_x(const SkmModel& model) {
    return model.chunks.at(0).vertices.at(0).position[0];
}

// The suffix test respects case and accepts a string equal to the suffix. The stem key is
// upper-cased and cut at the first dot, not the last, so a.b.c becomes A.
TEST(CharacterMeshStrings, EndsWithAndMemberStemKey) {
    EXPECT_TRUE(ends_with("2HAIR_BOB___000.SKM", ".SKM"));
    EXPECT_TRUE(ends_with(".SKM", ".SKM"));
    EXPECT_FALSE(ends_with("SKM", ".SKM"));
    EXPECT_FALSE(ends_with("2HAIR_BOB___000.skm", ".SKM"));
    EXPECT_EQ(member_stem_key("2hair_Brown_000.tdx"), "2HAIR_BROWN_000");
    EXPECT_EQ(member_stem_key("a.b.c"), "A");
    EXPECT_EQ(member_stem_key("noext"), "NOEXT");
    EXPECT_EQ(member_stem_key(""), "");
}

TEST(CharacterArchives, ListsTheLevelsMembers) {
    TOVIK_NEED_EXECUTABLE();
    auto level = open_level();
    const CharacterArchives& a = level->archives;
    std::vector<std::string> skm;
    for (const HogMemberRef& ref : a.skm_members) skm.push_back(ref.path[1] + "/" + ref.member);
    // The MORPH.HOG members come before the level's own, and this order decides which of two equal
    // names is the last match. 2GLAS_SHADE_000.SKM stands in both, and README.TXT is left out.
    EXPECT_EQ(skm,
              (std::vector<std::string>{"COMMON/2HEAD_FACEA_000.SKM", "COMMON/2HAND1GLOVE_000.SKM",
                                        "COMMON/1HAND2GLOVE_000.SKM", "COMMON/2HEAD_FACEB_000.SKM",
                                        "COMMON/2GLAS_SHADE_000.SKM", "M01/2TORS_COAT__000.SKM",
                                        "M01/2TORS_COAT__001.SKM", "M01/2LEGS_PANTS_001.SKM",
                                        "M01/2GLAS_SHADE_000.SKM"}));
    // Unlike the mesh list, this one is not filtered by extension: all seven members are kept,
    // ZZREST.BIN included.
    EXPECT_EQ(a.npctex_members.size(), 7u);
    EXPECT_EQ(a.npctex_members.back(), (HogMemberRef{kNpcTex, "ZZREST.BIN"}));
    // A member with no bytes is still listed; that it gives no mesh only shows when it is loaded.
    EXPECT_TRUE(a.manskm_members.contains("2ARMS_EMPTY_000.SKM"));
    EXPECT_TRUE(a.mantex_members.contains("2HAIR_BROWN_001.TDX"));
}

TEST(MeshCacheLoad, EntersKeysThatNoListServes) {
    TOVIK_NEED_EXECUTABLE();
    auto level = open_level();
    CharacterArchives& a = level->archives;
    // Served by the SKM member list (only its LOD-1 member matches): not entered.
    mesh_cache_load(a, {"2TORS_COAT__000", "2LEGS_PANTS_000"});
    EXPECT_TRUE(a.resident_parts.empty());
    // Four names give two records: the hair's 000 and 001 names share one record, and the boots
    // are asked for twice.
    mesh_cache_load(a, {"2HAIR_BOB___000", "2FEET_BOOTS_000"});
    mesh_cache_load(a, {"2HAIR_BOB___001", "2FEET_BOOTS_000"});
    ASSERT_EQ(a.resident_parts.size(), 2u);
    EXPECT_EQ(a.resident_parts[0].key.key, "2HAIR_BOB___000");
    EXPECT_EQ(a.resident_parts[0].member, "2HAIR_BOB___000.SKM");
    EXPECT_EQ(a.resident_parts[0].lod1_member, std::optional<std::string>("2HAIR_BOB___001.SKM"));
    // MANSKM.HOG has no 2FEET_BOOTS_001.SKM, so the record is entered without a LOD-1 member
    // instead of failing.
    EXPECT_EQ(a.resident_parts[1].lod1_member, std::nullopt);
    // The names are handled in order with no rollback: the lips are entered, the second name
    // throws, and the teeth are never reached, so two records become three.
    EXPECT_EQ(error_of([&] {
                  mesh_cache_load(a, {"2MOUT_LIPS__000", "2NONE_NONE__000", "2MOUT_TEETH_000"});
              }),
              "00390940: MeshCache_Load of 2NONE_NONE__000 absent from MANSKM.HOG (not hosted)");
    // Keys before the failing one stay entered.
    EXPECT_EQ(a.resident_parts.size(), 3u);
    // The name has 20 characters, five more than the limit, and is refused for its length before
    // any archive matters.
    EXPECT_EQ(error_of([&] { mesh_cache_load(a, {"2HAIR_BOB___000_LONG"}); }),
              "Character appearance: name longer than 15 characters");
}

TEST(LoadMeshCache, ResolvesEveryPairOfAPacking) {
    TOVIK_NEED_EXECUTABLE();
    auto level = open_level();
    CharacterArchives& a = level->archives;
    // These parts come from MANSKM.HOG, which load_mesh_cache reaches through the resident
    // records, so they have to be entered first.
    mesh_cache_load(a, {"2HAIR_BOB___000", "2MOUT_LIPS__000", "2MOUT_TEETH_000"});
    // Only mapped textures are found by load_mesh_cache. A key that is absent from the map gets
    // ERROR.TDX even if an archive has a member of that name.
    a.texture_map.emplace("2HAIR_BROWN_000", HogMemberRef{kManTex, "2HAIR_BROWN_000.TDX"});
    a.texture_map.emplace("2HAIR_BROWN_001", HogMemberRef{kManTex, "2HAIR_BROWN_001.TDX"});
    a.texture_map.emplace("2TORS_KHAKI_000", HogMemberRef{kNpcTex, "2TORS_KHAKI_000.TDX"});
    // The key deliberately points to a member with another name, to show that the map decides and
    // that the report prints the member, not the key.
    a.texture_map.emplace("2FACE_BLANK_000", HogMemberRef{kManTex, "2FEET_LEATH_000.TDX"});
    // A resident record of a part the SKM list serves is never consulted.
    a.resident_parts.push_back(
        {part_files_of_name("2TORS_COAT__000"), "2HAIR_BOB___000.SKM", std::nullopt});

    // Covers the outcomes side by side: pair 1 has a mesh but no mapped texture, pair 2 has no
    // LOD-0 mesh, pair 4 has a morph table, and pair 5 is the second mouth part.
    const AppearanceManifest manifest = mesh_test::manifest_of({
        {"2HAIR_BOB___000", "2HAIR_BROWN_000"},
        {"2MOUT_LIPS__000", "2LIPS_RED___000"},
        {"2LEGS_PANTS_000", "2LEGS_DENIM_000"},
        {"2TORS_COAT__000", "2TORS_KHAKI_000"},
        {"2HEAD_FACEA_000", "2FACE_BLANK_000"},
        {"2MOUT_TEETH_000", "2HEAD_MISSING00"},
    });
    const PartMeshCache cache = load_mesh_cache(a, manifest, 0);

    // A missing texture is noted just before the pair that uses ERROR.TDX. The pair without a mesh
    // stops there, so its texture 2LEGS_DENIM_000 is not mentioned at all.
    EXPECT_EQ(cache.report,
              " 2HAIR_BOB___000.SKM/2HAIR_BROWN_000.TDX"
              " 2LIPS_RED___000(ERROR.TDX) 2MOUT_LIPS__000.SKM/ERROR.TDX"
              " 2LEGS_PANTS_000(no mesh)"
              " 2TORS_COAT__000.SKM/2TORS_KHAKI_000.TDX"
              " 2HEAD_FACEA_000.SKM/2FEET_LEATH_000.TDX"
              " 2HEAD_MISSING00(ERROR.TDX) 2MOUT_TEETH_000.SKM/ERROR.TDX");
    ASSERT_EQ(cache.meshes.size(), 5u);
    // The values are positions in the manifest, not in the meshes. Pair 2 was dropped, so
    // meshes[2] belongs to pair 3; use this list to get back to the manifest.
    EXPECT_EQ(cache.part_indices, (std::vector<std::uint64_t>{0, 1, 3, 4, 5}));
    EXPECT_EQ(cache.part_names,
              (std::vector<std::string>{"2HAIR_BOB___000", "2MOUT_LIPS__000", "2TORS_COAT__000",
                                        "2HEAD_FACEA_000", "2MOUT_TEETH_000"}));
    EXPECT_EQ(cache.meshes[0].name, "2HAIR_BOB___000.SKM");
    EXPECT_EQ(first_x(cache.meshes[0].model), 10.0f);
    EXPECT_EQ(first_x(cache.meshes[2].model), 20.0f);  // from NPCSKM.HOG
    // Only the MORPH.HOG part is bound to its table.
    EXPECT_EQ(cache.meshes[3].morph_binding, 1);
    ASSERT_TRUE(cache.meshes[3].morph_data);
    EXPECT_EQ(cache.meshes[3].morph_data->shapes.size(), 3u);
    EXPECT_EQ(cache.meshes[0].morph_binding, 0);

    // LOD 1: the first mouth part never has one; the second is ordinary.
    ASSERT_EQ(cache.lod1_meshes.size(), 5u);
    ASSERT_NE(cache.lod1_meshes[0], nullptr);
    EXPECT_EQ(first_x(*cache.lod1_meshes[0]), 11.0f);
    EXPECT_EQ(cache.lod1_meshes[1], nullptr);
    ASSERT_NE(cache.lod1_meshes[2], nullptr);
    EXPECT_EQ(first_x(*cache.lod1_meshes[2]), 21.0f);
    EXPECT_EQ(cache.lod1_meshes[3], nullptr);
    ASSERT_NE(cache.lod1_meshes[4], nullptr);
    EXPECT_EQ(first_x(*cache.lod1_meshes[4]), 15.0f);
    // A true flag does not mean that a LOD-1 mesh exists: the head has none and is still true,
    // with its LOD-0 key repeated in lod1_mesh_keys. The lips are false and their key is empty.
    EXPECT_EQ(cache.lod1_fallback, (std::vector<bool>{true, false, true, true, true}));
    // The cache holds plain pointers while the archives own the models, so the archives must
    // outlive every cache made from them.
    EXPECT_EQ(a.lod1_models.size(), 3u);
    EXPECT_EQ(a.lod1_models[0].get(), cache.lod1_meshes[0]);

    EXPECT_EQ(
        cache.mesh_keys,
        (std::vector<std::string>{
            kCommonSkm + "2HAIR_BOB___000.SKM", kCommonSkm + "2MOUT_LIPS__000.SKM",
            kLevelSkm + "2TORS_COAT__000.SKM", "GAMEDATA/COMMON/MORPH.HOG/2HEAD_FACEA_000.SKM",
            kCommonSkm + "2MOUT_TEETH_000.SKM"}));
    EXPECT_EQ(
        cache.lod1_mesh_keys,
        (std::vector<std::string>{
            kCommonSkm + "2HAIR_BOB___001.SKM", "", kLevelSkm + "2TORS_COAT__001.SKM",
            "GAMEDATA/COMMON/MORPH.HOG/2HEAD_FACEA_000.SKM", kCommonSkm + "2MOUT_TEETH_001.SKM"}));

    const Texture error_image = texture_of(99);
    ASSERT_EQ(cache.textures.size(), 5u);
    EXPECT_EQ(cache.textures[0].rgba, texture_of(1).rgba);
    EXPECT_EQ(cache.textures[1].rgba, error_image.rgba);
    EXPECT_EQ(cache.textures[2].rgba, texture_of(4).rgba);
    EXPECT_EQ(cache.textures[3].rgba, texture_of(3).rgba);  // a blank key found by its name
    EXPECT_EQ(cache.textures[4].rgba, error_image.rgba);
    // A part that fell back to ERROR.TDX counts as textured too.
    EXPECT_EQ(cache.textured, (std::vector<bool>(5, true)));
    // LOD-1 textures: only keys of 15 characters whose '1' variant is mapped.
    ASSERT_EQ(cache.lod1_textures.size(), 5u);
    ASSERT_TRUE(cache.lod1_textures[0]);
    EXPECT_EQ(cache.lod1_textures[0]->rgba, texture_of(2).rgba);
    // 2TORS_KHAKI_001 exists in NPCTEX.HOG but was not mapped, so the coat gets no LOD-1 texture
    // either.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(cache.lod1_textures[i]) << i;
    EXPECT_EQ(level->host->printed, "");
}

TEST(LoadMeshCache, FirstResidentRecordWinsAndShapeTablesOnlyForMorphParts) {
    TOVIK_NEED_EXECUTABLE();
    auto level = open_level();
    CharacterArchives& a = level->archives;
    const AppearancePartFiles bob = part_files_of_name("2HAIR_BOB___000");
    // Two records share one key, and the first names the boots on purpose. The result has the
    // boots' name and their two chunks, which proves that the search stops at the first match.
    a.resident_parts.push_back({bob, "2FEET_BOOTS_000.SKM", std::nullopt});
    a.resident_parts.push_back({bob, "2HAIR_BOB___000.SKM", std::string("2HAIR_BOB___001.SKM")});
    const PartMeshCache cache =
        load_mesh_cache(a, mesh_test::manifest_of({{"2HAIR_BOB___000", "2HAIR_BROWN_000"}}), 2);
    ASSERT_EQ(cache.meshes.size(), 1u);
    EXPECT_EQ(cache.meshes[0].name, "2FEET_BOOTS_000.SKM");
    EXPECT_EQ(cache.meshes[0].model.chunks.size(), 2u);
    EXPECT_EQ(cache.lod1_meshes[0], nullptr);
    // Without a LOD-1 member the key falls back to the LOD-0 mesh's key and is not left empty.
    EXPECT_EQ(cache.lod1_mesh_keys[0], kCommonSkm + "2FEET_BOOTS_000.SKM");
    // 2HAIR_BROWN_000.TDX is in MANTEX.HOG, yet nothing mapped it here, so ERROR.TDX is used.
    EXPECT_EQ(cache.report, " 2HAIR_BROWN_000(ERROR.TDX) 2FEET_BOOTS_000.SKM/ERROR.TDX");

    // Shape table 2 fails only where a table is attached: the MORPH.HOG face.
    const auto face = mesh_test::manifest_of({{"2HEAD_FACEA_000", "2HAIR_BROWN_000"}});
    EXPECT_EQ(error_of([&] { (void)load_mesh_cache(a, face, 2); }),
              "Morph part 2HEAD_FACEA_000.SKM with shape table +2c0c 2 (004067e0 found no '1' / "
              "'2' head pair; "
              "0038c920 reads past 005712f0 / 005712f8): not hosted");
    // Without a shape index no table is attached.
    EXPECT_EQ(load_mesh_cache(a, face, std::nullopt).meshes.at(0).morph_binding, 0);
    // An empty packing resolves to an empty cache.
    EXPECT_TRUE(load_mesh_cache(a, mesh_test::manifest_of({}), 0).meshes.empty());
}

TEST(LoadActorParts, BuildsAFiguresPartsFromTheLevelsArchives) {
    TOVIK_NEED_EXECUTABLE();
    auto level = open_level();
    CharacterArchives& a = level->archives;
    // Nine pairs, of which two give no mesh: the pants at 2 exist only as LOD 1, and the arms at 6
    // have an empty member. The others cover a blank, an undecodable, a short, a LOD-1-only and a
    // missing texture.
    const AppearanceManifest manifest = mesh_test::manifest_of({
        {"2HEAD_FACEA_000", "2FACE_BLANK_000"},
        {"2TORS_COAT__000", "2TORS_KHAKI_000"},
        {"2LEGS_PANTS_000", "2LEGS_DENIM_000"},
        {"2HAIR_BOB___000", "2HAIR_BROWN_000"},
        {"2MOUT_LIPS__000", "2LEGS_BROKE_000"},
        {"2FEET_BOOTS_000", "2FEET_SHORT_000"},
        {"2ARMS_EMPTY_000", "2HAIR_BROWN_000"},
        {"2GLAS_SHADE_000", "2GLAS_ONLY1_000"},
        {"2HAND1GLOVE_000", "2NONE_NONE__000"},
    });
    const LoadedActorParts parts = load_actor_parts(a, manifest, "Guard");
    // Takes the message from the decoder itself, so the expected text below follows its wording;
    // the check after it makes sure that decoding did fail.
    const std::string broken = error_of([] { (void)decode_tdx(garbage_texture()); });
    ASSERT_NE(broken, "");
    EXPECT_EQ(
        level->host->printed,
        "  Guard part 2HEAD_FACEA_000: blank texture 2FACE_BLANK_000 (texture-cache entry 0, drawn "
        "untextured)\n"
        "  Guard texture NPCTEX.HOG/2LEGS_BROKE_000.TDX: " +
            broken + " (drawn untextured)\n");
    // Pairs 2 and 6 are gone, so from here on index 2 in the results is the hair, 5 the glasses
    // and 6 the glove.
    EXPECT_EQ(parts.part_indices, (std::vector<std::uint64_t>{0, 1, 3, 4, 5, 7, 8}));
    ASSERT_EQ(parts.meshes.size(), 7u);
    EXPECT_EQ(parts.meshes[0].name, "2HEAD_FACEA_000");
    EXPECT_EQ(parts.meshes[0].morph_binding, 1);
    EXPECT_EQ(parts.meshes[5].name, "2GLAS_SHADE_000");
    EXPECT_EQ(first_x(parts.meshes[5].model), 31.0f);  // the last match: NPCSKM.HOG, no table
    EXPECT_EQ(parts.meshes[5].morph_binding, 0);
    EXPECT_EQ(parts.meshes[6].morph_binding, 3);  // hand 1 of the female tables
    ASSERT_TRUE(parts.meshes[6].morph_data);
    EXPECT_EQ(parts.meshes[6].morph_data->shapes.size(), 2u);
    EXPECT_EQ(a.face_binding_count, 1u);
    EXPECT_EQ(a.hand_binding_count, 1u);
    EXPECT_EQ(a.blank_texture_count, 1u);
    EXPECT_EQ(a.undecoded_texture_count, 1u);

    // Entry 0 has the blank texture and entry 3 the one that did not decode; both stay untextured.
    // The missing texture of entry 6 becomes ERROR.TDX and counts as textured.
    EXPECT_EQ(parts.textured, (std::vector<bool>{false, true, true, false, true, true, true}));
    EXPECT_TRUE(parts.textures[0].rgba.empty());
    EXPECT_EQ(parts.textures[1].rgba, texture_of(4).rgba);
    EXPECT_EQ(parts.textures[2].rgba, texture_of(1).rgba);
    EXPECT_TRUE(parts.textures[3].rgba.empty());
    EXPECT_EQ(parts.textures[4].rgba, decode_tdx(short_texture()).rgba);  // read on past its entry
    EXPECT_EQ(parts.textures[5].rgba, texture_of(7).rgba);                // the LOD-1 candidate
    EXPECT_EQ(parts.textures[6].rgba, texture_of(99).rgba);               // ERROR.TDX, silently
    // Turns each LOD-1 texture into a number: 0 for none, the seed for a known file, and -1 for an
    // image that matches none of the listed seeds.
    std::vector<int> lod1_seeds;
    for (const auto& t : parts.lod1_textures) {
        int seed = -1;
        for (int s : {2, 5, 6, 7}) {
            if (t && t->rgba == texture_of(static_cast<std::uint8_t>(s)).rgba) seed = s;
        }
        lod1_seeds.push_back(t ? seed : 0);
    }
    // Only the coat and the hair get one. 2LEGS_BROKE_001 decodes, but its LOD-0 texture failed,
    // and the glasses already use their 001 file as the main texture.
    EXPECT_EQ(lod1_seeds, (std::vector<int>{0, 5, 2, 0, 0, 0, 0}));

    // LOD-1 meshes: the mouth is an ordinary part here.
    std::vector<float> lod1_x;
    // Uses -1 for a missing mesh, a value that no fixture mesh has as its first x.
    for (const SkmModel* m : parts.lod1_meshes) lod1_x.push_back(m ? first_x(*m) : -1.0f);
    EXPECT_EQ(lod1_x, (std::vector<float>{-1, 21, 11, 13, -1, -1, -1}));
    EXPECT_EQ(parts.mesh_keys[1], kLevelSkm + "2TORS_COAT__000.SKM");
    EXPECT_EQ(parts.lod1_mesh_keys[1], kLevelSkm + "2TORS_COAT__001.SKM");
    EXPECT_EQ(parts.lod1_mesh_keys[2], kCommonSkm + "2HAIR_BOB___001.SKM");
    // The boots have no LOD-1 member, so their LOD-0 key is repeated, as in load_mesh_cache.
    EXPECT_EQ(parts.lod1_mesh_keys[4], kCommonSkm + "2FEET_BOOTS_000.SKM");

    // The textures it loaded are mapped for later body switches.
    std::vector<std::string> mapped;
    for (const auto& [key, ref] : a.texture_map)
        mapped.push_back(key + "=" + ref.path.back() + "/" + ref.member);
    // Blank, missing and undecodable textures are not entered, and neither is ERROR.TDX. The
    // glasses are mapped under the 001 name that was found, not under the 000 name that was asked
    // for.
    EXPECT_EQ(mapped, (std::vector<std::string>{"2FEET_SHORT_000=NPCTEX.HOG/2FEET_SHORT_000.TDX",
                                                "2GLAS_ONLY1_001=NPCTEX.HOG/2GLAS_ONLY1_001.TDX",
                                                "2HAIR_BROWN_000=MANTEX.HOG/2HAIR_BROWN_000.TDX",
                                                "2HAIR_BROWN_001=MANTEX.HOG/2HAIR_BROWN_001.TDX",
                                                "2TORS_KHAKI_000=NPCTEX.HOG/2TORS_KHAKI_000.TDX",
                                                "2TORS_KHAKI_001=NPCTEX.HOG/2TORS_KHAKI_001.TDX"}));

    // MANSKM.HOG parts are resident once, however many figures use them.
    (void)load_actor_parts(a, manifest, "Guard 2");
    std::vector<std::string> resident;
    for (const ResidentPart& r : a.resident_parts)
        resident.push_back(r.member + "|" + r.lod1_member.value_or("-"));
    EXPECT_EQ(resident, (std::vector<std::string>{"2HAIR_BOB___000.SKM|2HAIR_BOB___001.SKM",
                                                  "2MOUT_LIPS__000.SKM|2MOUT_LIPS__001.SKM",
                                                  "2FEET_BOOTS_000.SKM|-"}));
    // A resident record keeps member names, not mesh data, so the member is read again for each
    // figure: two figures, two reads.
    EXPECT_EQ(level->host->member_reads["2HAIR_BOB___000.SKM"], 2);
    // The morph table is decoded once for both figures.
    EXPECT_EQ(level->host->member_reads["2HEAD_FACEA_000.SKF"], 1);
    // The counters run on over all figures loaded from the same archives: one bound face each
    // makes two.
    EXPECT_EQ(a.face_binding_count, 2u);
    // LOD-1 models are not shared between figures. The coat, hair and mouth add three per call, so
    // two calls give six, and those of the first figure stay alive.
    EXPECT_EQ(a.lod1_models.size(), 6u);
}

TEST(LoadActorParts, ShapeTableTwoFailsOnlyForPartsWithATable) {
    TOVIK_NEED_EXECUTABLE();
    auto level = open_level();
    CharacterArchives& a = level->archives;
    // The first pair's key names no sex: the packing's shape table is 2.
    const auto plain = mesh_test::manifest_of(
        {{"0BODY_SUIT__000", "0BODY_SUIT__000"}, {"2HEAD_FACEB_000", "2HAIR_BROWN_000"}});
    // Guards the setup: if the sex were not 2, the calls below would pass or fail for another
    // reason.
    ASSERT_EQ(manifest_sex(plain.packing), 2);
    // The body suit has no mesh in any archive and is dropped, which leaves the face. That face
    // has no morph table, so shape table 2 is never looked up.
    EXPECT_EQ(load_actor_parts(a, plain, "Crowd").meshes.size(), 1u);
    const auto bound = mesh_test::manifest_of(
        {{"0BODY_SUIT__000", "0BODY_SUIT__000"}, {"2HEAD_FACEA_000", "2HAIR_BROWN_000"}});
    EXPECT_EQ(error_of([&] { (void)load_actor_parts(a, bound, "Crowd"); }),
              "Morph part 2HEAD_FACEA_000.SKM with shape table +2c0c 2 (004067e0 found no '1' / "
              "'2' head pair; "
              "0038c920 reads past 005712f0 / 005712f8): not hosted");
}

TEST(LoadActorParts, NamesTheServicesItLacks) {
    CharacterArchives none;
    // Nothing to resolve: nothing is asked of the host.
    EXPECT_TRUE(load_actor_parts(none, mesh_test::manifest_of({}), "Nobody").meshes.empty());
    const auto manifest = mesh_test::manifest_of({{"2HAIR_BOB___000", "2HAIR_BROWN_000"}});
    EXPECT_EQ(error_of([&] { (void)load_actor_parts(none, manifest, "Nobody"); }),
              "Character meshes: the host has no disc service (the archives were never opened).");

    // Starts with just four services set, so the first call that needs another one names it in its
    // error.
    CharacterMeshHost host;
    host.read_member = [](const HogPath&, std::string_view) {
        return mesh_test::skm_part_file(1, 0.0f);
    };
    host.read_file = [](const HogPath&) { return mesh_test::texture_file(0); };
    host.decode_tdx = [](std::span<const std::uint8_t> bytes) { return decode_tdx(bytes); };
    std::string printed;
    host.print = [&printed](std::string_view text) { printed += text; };
    CharacterArchives a;
    // The archives keep a pointer, so a service added to host later is seen by the next call
    // without opening anything again.
    a.host = &host;
    // The member lists are filled by hand, which is enough for both names to resolve without a
    // disc.
    a.manskm_members = {"2HAIR_BOB___000.SKM"};
    a.mantex_members = {"2HAIR_BROWN_000.TDX"};
    // The texture's read is the seam of the play session's short-member rule:
    // without it the part is drawn untextured; the replacement keys are a
    // seam of the mods.
    EXPECT_EQ(error_of([&] { (void)load_actor_parts(a, manifest, "Nobody"); }),
              "Character meshes: the host has no member_key service (the mods' replacement keys).");
    EXPECT_EQ(printed,
              "  Nobody texture MANTEX.HOG/2HAIR_BROWN_000.TDX: Character meshes: the host has no "
              "read_member_full service (the play session's NPCTEX.HOG short-member read). (drawn "
              "untextured)\n");
    // The two missing services behave differently: the failed texture read is caught, printed and
    // counted, and loading goes on, while the missing member_key ends the call.
    EXPECT_EQ(a.undecoded_texture_count, 1u);
    // Returns the bare member name, which is why the mesh key below has no archive path in front.
    host.member_key = [](const HogPath&, std::string_view member) { return std::string(member); };
    const LoadedActorParts parts = load_actor_parts(a, manifest, "Nobody");
    EXPECT_EQ(parts.textured, std::vector<bool>{false});
    EXPECT_EQ(parts.mesh_keys, std::vector<std::string>{"2HAIR_BOB___000.SKM"});
    // The texture read fails again in this call and adds to the count left by the call that threw.
    EXPECT_EQ(a.undecoded_texture_count, 2u);
}

TEST(ReadHogMemberFull, ReadsOnOnlyPastShortNpcTexMembers) {
    TOVIK_NEED_EXECUTABLE();
    auto level = open_level();
    DiscImage& image = level->disc->opened->image;
    const Bytes& tex = short_texture();
    // The bytes as the directory states them, 40 fewer than the full texture.
    const Bytes listed(tex.begin(), tex.end() - 40);
    struct Case {
        HogPath archive;
        std::string member;
        Bytes expected;
    };
    // The short member is completed from NPCTEX.HOG, but the same archive content under the name
    // MANTEX.HOG gives just the listed bytes. A complete texture and one that cannot be decoded
    // both come back exactly as listed.
    const std::vector<Case> cases = {
        {kNpcTex, "2FEET_SHORT_000.TDX", tex},
        {{"GAMEDATA", "M02", "MANTEX.HOG"}, "2FEET_SHORT_000.TDX", listed},
        {kNpcTex, "2TORS_KHAKI_000.TDX", mesh_test::texture_file(4)},
        {kNpcTex, "2LEGS_BROKE_000.TDX", garbage_texture()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_hog_member_full(image, c.archive, c.member), c.expected)
            << c.archive[1] << "/" << c.member;
    }
    EXPECT_EQ(error_of([&] { (void)read_hog_member_full(image, kNpcTex, "NONE.TDX"); }),
              "HOG member not found: NONE.TDX");
}

}  // namespace
}  // namespace tovik
