/*
 * Checks how morph tables are loaded from a level's archive and the executable, and how a part
 * gets its own table. Each disc test puts the linked executable and one or more archives on an
 * image, opens a host over it and calls load_morph_resources. The later tests go on to
 * MorphTableCache and attach_part_morph_table with those resources. Tests skip themselves when the
 * tools that make their fixtures are missing.
 */
#include "morph_part_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elf_image.h"
#include "error_text.h"
#include "mesh_fixtures.h"

namespace tovik {
namespace {

using mesh_test::Bytes;
using mesh_test::Members;
using test::error_of;

const HogPath kMorphPath{"GAMEDATA", "COMMON", "MORPH.HOG"};

// The executable goes in once, beside any number of archives, so one image can serve many cases.
std::vector<disc_test::FixtureFile> morph_disc(
    const std::vector<std::pair<std::string, Members>>& archives) {
    std::vector<disc_test::FixtureFile> files{{"QRVM_518.30", mesh_test::morph_executable()}};
    for (const auto& [path, members] : archives)
        files.push_back({path, disc_test::make_hog(members)});
    return files;
}

// Works on its own copy, so the caller's list stays whole. A name that is not there changes
// nothing.
Members without(Members members, const std::string& name) {
    std::erase_if(members, [&](const auto& m) { return m.first == name; });
    return members;
}

// Appends and never replaces. To swap a member's bytes, remove it with `without` first, as the
// BADNAMES case does.
Members with(Members members, const std::string& name, Bytes bytes) {
    members.emplace_back(name, std::move(bytes));
    return members;
}

TEST(MorphResources, ExecutableTablesLieAtTheirConsoleAddresses) {
    TOVIK_NEED_EXECUTABLE_ONLY();
    // readelf's view of the linked executable: name, type, address, offset, size.
    const std::vector<std::string>& rows = mesh_test::morph_executable_sections();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].find(".curves"), std::string::npos);
    EXPECT_NE(rows[0].find("00493360"), std::string::npos);
    EXPECT_NE(rows[0].find(" 000068"), std::string::npos);  // 32 + 32 + 40 bytes
    EXPECT_NE(rows[1].find("00493af0"), std::string::npos);
    EXPECT_NE(rows[1].find(" 0000a8"), std::string::npos);  // 24 names of 7 bytes
    EXPECT_NE(rows[2].find("004bc3f0"), std::string::npos);
    // Read back by console address as the morph loader reads them.
    const derived::ElfImage elf(mesh_test::morph_executable());
    // A key takes 8 bytes, so 40 bytes give five keys and the two 32-byte curves give four each.
    EXPECT_EQ(read_morph_curve(elf.bytes_at(kSecondExpressionCurveAddress, 40)).size(), 5u);
    // Index 23 is the last of the 24 names. "PISTOL" and its zero byte fill the 7-byte stride
    // exactly.
    EXPECT_EQ(elf.registration_name(kGripKeyNamesAddress + kGripKeyNameStride * 23), "PISTOL");
    EXPECT_EQ(elf.registration_name(kSecondExpressionNameAddress), "BLINK");
}

TEST(MorphResources, LoadsTheArchiveAndTheExecutableTables) {
    TOVIK_NEED_EXECUTABLE();
    auto disc = mesh_test::make_disc(
        morph_disc({{"GAMEDATA/COMMON/MORPH.HOG", mesh_test::morph_members()}}));
    auto host = mesh_test::disc_host(disc->opened->image);
    const MorphResources res = load_morph_resources(host->host, kMorphPath);

    // Each run of 24 numbers gives, for every grip name in the executable, its shape index in that
    // hand's table, or 0 when the table lacks it. In 1HAND1.BIN (OPEN, GRIP22, PISTOL, GRIP00)
    // GRIP00 is shape 3, GRIP22 shape 1 and PISTOL shape 2, hence the last run "3 0 ... 1 2".
    EXPECT_EQ(
        host->printed,
        "Morph expressions (00404060 / 0038b530): grip curve 4 keys, EMO_SHOT 4 keys, BLINK 5 keys;"
        " FEMALE.BIN 3 shapes (EMO_SHOT 1, BLINK 2), hands 3 / 2 grips"
        " 0 1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 |"
        " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1;"
        " MALE.BIN 2 shapes (EMO_SHOT 0, BLINK 1), hands 2 / 4 grips"
        " 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 |"
        " 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2\n");
    ASSERT_EQ(res.shape_names[0].size(), 3u);
    // The first index is the sex and the second the hand: [1][1] is 1HAND1.BIN with its four
    // names.
    ASSERT_EQ(res.hand_tables[1][1].size(), 4u);
    // The curves come from the executable and not from the archive, so both sexes must hold the
    // same keys.
    for (int sex = 0; sex < 2; ++sex) {
        const CharacterMorphCurves& set = res.morph_sets[sex];
        ASSERT_EQ(set.grip_curve.size(), 4u);
        EXPECT_EQ(set.grip_curve[1].frame, 4);
        EXPECT_EQ(set.grip_curve[2].value, 0.5f);
        ASSERT_EQ(set.sequence_curve.size(), 4u);
        EXPECT_EQ(set.sequence_curve[3].frame, 9);
        ASSERT_EQ(set.periodic_curve.size(), 5u);
        EXPECT_EQ(set.periodic_curve[1].value, 0.75f);
    }
    EXPECT_EQ(res.morph_sets[0].sequence_shape, 1);
    EXPECT_EQ(res.morph_sets[1].sequence_shape, 0);  // absent from MALE.BIN
    // BLINK is shape 2 in FEMALE.BIN but 1 here, so the index has to be looked up for each sex.
    EXPECT_EQ(res.morph_sets[1].periodic_shape, 1);
    EXPECT_EQ(res.grip_maps[1].shape_counts, (std::array<std::uint16_t, 2>{2, 4}));
    // Exact names only: the lower-case extension is no morph table.
    EXPECT_EQ(res.skf_names, (std::set<std::string>{"1HAND2GLOVE_000.SKF", "2HAND1GLOVE_000.SKF",
                                                    "2HEAD_FACEA_000.SKF"}));
}

TEST(MorphResources, RefusesArchivesWithoutTheirHandTables) {
    TOVIK_NEED_EXECUTABLE();
    const Members good = mesh_test::morph_members();
    struct Case {
        std::string folder;
        Members members;
        std::string error;
    };
    // Each case spoils the good archive in one way. Byte 0 of a hand table's name picks the table
    // ('2' is 0, '1' is 1) and byte 5 the hand in the same manner, so 2HAND2B.BIN claims the slot
    // of 2HAND2.BIN. The 24 bytes of BADNAMES are one and a half 16-byte entries.
    const std::vector<Case> cases = {
        {"NOF0", without(good, "2HAND2.BIN"),
         "00404060: MORPH.HOG has no hand table for table 0 hand 0"},
        {"NOMALE1", without(good, "1HAND1.BIN"),
         "00404060: MORPH.HOG has no hand table for table 1 hand 1"},
        {"THIRDSEX", with(good, "3HAND1.BIN", mesh_test::shape_names_file({"OPEN"})),
         "00404060: hand table 3HAND1.BIN with a byte 0 / 5 other than '1' / '2' (not hosted)"},
        {"HAND3", with(good, "1HAND3.BIN", mesh_test::shape_names_file({"OPEN"})),
         "00404060: hand table 1HAND3.BIN with a byte 0 / 5 other than '1' / '2' (not hosted)"},
        {"TWICE", with(good, "2HAND2B.BIN", mesh_test::shape_names_file({"OPEN"})),
         "00404060: two hand tables for +571500 slot 2HAND2B.BIN"},
        {"NOMALE", without(good, "MALE.BIN"), "HOG member not found: MALE.BIN"},
        {"BADNAMES", with(without(good, "2HAND1.BIN"), "2HAND1.BIN", Bytes(24, 'A')),
         "Invalid shape-name extent"},
    };
    std::vector<std::pair<std::string, Members>> archives;
    // The folder keeps the archives apart, as they all have the same file name.
    for (const Case& c : cases)
        archives.emplace_back("GAMEDATA/" + c.folder + "/MORPH.HOG", c.members);
    auto disc = mesh_test::make_disc(morph_disc(archives));
    auto host = mesh_test::disc_host(disc->opened->image);
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] {
                      (void)load_morph_resources(host->host, {"GAMEDATA", c.folder, "MORPH.HOG"});
                  }),
                  c.error)
            << c.folder;
    }
    // The summary line belongs to a finished load, so none of the refused ones may print it.
    EXPECT_EQ(host->printed, "");
}

TEST(MorphResources, NamesTheMissingHostService) {
    CharacterMeshHost host;
    EXPECT_EQ(error_of([&] { (void)load_morph_resources(host, kMorphPath); }),
              "Character meshes: the host has no read_file service.");
    // Empty bytes are enough here, since the load stops at the missing open_executable before
    // anything can parse them.
    host.read_file = [](const HogPath&) { return Bytes{}; };
    EXPECT_EQ(error_of([&] { (void)load_morph_resources(host, kMorphPath); }),
              "Character meshes: the host has no open_executable service.");
}

// The order of the members matters: the host refers to the disc's image, so the disc is declared
// first and destroyed last. Moving the fixture is fine, as both objects stay in place on the heap.
struct MorphFixture {
    std::unique_ptr<mesh_test::MeshDisc> disc;
    std::unique_ptr<mesh_test::CountingHost> host;
    MorphResources resources;
};

// The caller must run TOVIK_NEED_EXECUTABLE first, because a skip only returns from the function
// it stands in.
MorphFixture morph_fixture() {
    MorphFixture f;
    f.disc = mesh_test::make_disc(
        morph_disc({{"GAMEDATA/COMMON/MORPH.HOG", mesh_test::morph_members()}}));
    f.host = mesh_test::disc_host(f.disc->opened->image);
    f.resources = load_morph_resources(f.host->host, kMorphPath);
    return f;
}

// Sets just the name and the number of chunks; the chunks themselves stay empty.
CharacterPartMesh part_mesh(const std::string& name, std::size_t chunks) {
    CharacterPartMesh mesh;
    mesh.name = name;
    mesh.model.chunks.resize(chunks);
    return mesh;
}

TEST(MorphTableCache, DecodesEachKeyOnce) {
    TOVIK_NEED_EXECUTABLE();
    MorphFixture f = morph_fixture();
    MorphTableCache cache(f.host->host, kMorphPath);
    // Four 48-byte blocks: two shapes of two chunks, or four of one.
    const auto first = cache.get("2HAND1GLOVE_000.SKF", 1, 2, 2);
    // Comparing the pointers shows that the same decoded table comes back, and the read count
    // below that the disc was not asked again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.get("2HAND1GLOVE_000.SKF", 1, 2, 2), first);
    EXPECT_EQ(f.host->member_reads["2HAND1GLOVE_000.SKF"], 1);
    ASSERT_EQ(first->shapes.size(), 2u);
    // Blocks are ordered by shape, then chunk: shape 1, chunk 1 is block 1 * 2 + 1 = 3, filled
    // with 0x70 + 3.
    EXPECT_EQ(first->shapes[1][1]->at(0), 0x73);
    // The counts are part of the key. The same member cut as four shapes of one chunk is a
    // separate entry and costs a second read.
    const auto other = cache.get("2HAND1GLOVE_000.SKF", 1, 4, 1);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->shapes.size(), 4u);
    EXPECT_EQ(f.host->member_reads["2HAND1GLOVE_000.SKF"], 2);
    // Three shapes of two chunks need 6 * 48 = 288 bytes, but the member has 192.
    EXPECT_EQ(error_of([&] { (void)cache.get("2HAND1GLOVE_000.SKF", 1, 3, 2); }),
              "Truncated morph payload");
}

TEST(MorphTableCache, AttachesTheTableBesideThePart) {
    TOVIK_NEED_EXECUTABLE();
    MorphFixture f = morph_fixture();
    MorphTableCache cache(f.host->host, kMorphPath);
    struct Case {
        std::string part;
        unsigned sex;
        std::size_t chunks;
        int binding;  // -1: fails
        std::size_t shapes;
        std::string error;
    };
    // The binding is 0 for no table, 1 for a face, and 2 or 3 for hand 0 or 1. The shape count
    // comes from the sex passed in, not from the part's first digit: 2HAND1GLOVE takes 4 shapes
    // from 1HAND1.BIN for sex 1 and 2 from 2HAND1.BIN for sex 0. The face table fails for sex 1
    // because a header for two shapes would end at 16, while its first offset is 32.
    const std::vector<Case> cases = {
        // A face part takes as many shapes as its sex's shape-name table.
        {"2HEAD_FACEA_000.SKM", 0, 1, 1, 3, ""},
        {"2HEAD_FACEA_000.SKM", 1, 1, -1, 0, "Noncontiguous sparse morph offset"},
        // Character 5 picks the hand, of the character's sex's tables.
        {"2HAND1GLOVE_000.SKM", 1, 1, 3, 4, ""},
        {"2HAND1GLOVE_000.SKM", 0, 2, 3, 2, ""},
        {"1HAND2GLOVE_000.SKM", 1, 1, 2, 2, ""},
        // No exact ".SKF" member: nothing happens, whatever the sex.
        {"2HEAD_FACEB_000.SKM", 2, 1, 0, 0, ""},
        {"2HEAD_FACEA_000.skm", 2, 1, 0, 0, ""},
        {"2HAND2.SKM", 2, 1, 0, 0, ""},
        {"FACE.SKM", 0, 1, 0, 0, ""},
        {"2HEAD_FACEA_000.SKM", 2, 1, -1, 0,
         "Morph part 2HEAD_FACEA_000.SKM with shape table +2c0c 2 (004067e0 found no '1' / '2' "
         "head pair; "
         "0038c920 reads past 005712f0 / 005712f8): not hosted"},
    };
    for (const Case& c : cases) {
        CharacterPartMesh mesh = part_mesh(c.part, c.chunks);
        const std::string error =
            error_of([&] { attach_part_morph_table(f.resources, cache, mesh, c.part, c.sex); });
        EXPECT_EQ(error, c.error) << c.part << " " << c.sex;
        // After a refusal only the error is checked, not what the mesh holds.
        if (c.binding < 0) continue;
        EXPECT_EQ(mesh.morph_binding, c.binding) << c.part << " " << c.sex;
        // A part without a table has a null morph_data, which counts as zero shapes.
        EXPECT_EQ(mesh.morph_data ? mesh.morph_data->shapes.size() : 0u, c.shapes)
            << c.part << " " << c.sex;
    }
}

}  // namespace
}  // namespace tovik
