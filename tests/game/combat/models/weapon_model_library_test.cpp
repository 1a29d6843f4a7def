/*
 * Checks how weapon models get from HOG archives into numbered library slots, how weapon records
 * point at those slots, and how textures are counted and freed. Tests build small HOGs in memory,
 * except the first, which packs a disc image and reads the archive back out of it. A weapon record
 * is both input and output: the library reads the model names from it and writes slot handles
 * back, so a test keeps its database alive beside the library and inspects both. Failures are
 * compared as exact message text, and an empty string from error_of means that nothing was thrown.
 */
#include "weapon_model_library.h"

#include <gtest/gtest.h>

#include <cstring>

#include "disc_test_support.h"
#include "error_text.h"
#include "gun_hog_fixture.h"
#include "iso_fixture.h"

namespace weapon_model_library_test {

using tovik::WeaponModelLibrary;
using tovik::test::error_of;

// Copies the characters without a terminator or a length check, so the name ends at whatever bytes
// the record already holds, and the caller must keep offset plus length inside the record.
void put_name(tovik::WeaponRecord& record, std::size_t offset, const std::string& name) {
    std::memcpy(record.bytes.data() + offset, name.data(), name.size());
}

// Weapon records naming models at +0 and +288, ammo types at +268 (-1: none).
tovik::WeaponDatabase database(const std::vector<std::pair<std::string, std::string>>& names) {
    tovik::WeaponDatabase db;
    for (const auto& [first, second] : names) {
        tovik::WeaponRecord record;
        put_name(record, 0, first);
        put_name(record, 288, second);
        // All bits set reads as ammo type -1, so shell lookups report nothing until a test
        // overwrites this word.
        tovik::set_weapon_record_u32(record, 268, 0xFFFFFFFFu);
        db.records.push_back(record);
    }
    return db;
}

// The reader captures the members by value, so the archive stays usable after the caller's
// temporary list is gone. A bad index throws from at(). The follow_on_bytes callback is left
// unset, and the upload test depends on that for its last check.
tovik::WeaponModelArchive archive_of(const tovik::test::HogMembers& members) {
    tovik::WeaponModelArchive archive;
    for (const auto& member : members) archive.member_names.push_back(member.first);
    archive.member_bytes = [members](std::uint64_t i) { return members.at(i).second; };
    return archive;
}

// Same shape as archive_of, but for guns that are loaded singly on demand. Names here carry the
// .HOG extension, while weapon records ask with .SKL, so matching has to ignore the extension.
tovik::GunHogSource source_of(const tovik::test::HogMembers& members) {
    tovik::GunHogSource source;
    for (const auto& member : members) source.member_names.push_back(member.first);
    source.member_reader = [members](std::uint64_t i) { return members.at(i).second; };
    return source;
}

// One repeated byte value makes the fallback image easy to recognise when a texture entry is
// compared with it.
const std::vector<std::uint8_t> kErrorTdx(64, 0xE7);

// The one part's texture is also packed into the HOG under the same name, so loading this gun does
// not need the error texture.
std::vector<std::uint8_t> plain_gun(const std::string& texture = "TEX") {
    return tovik::test::simple_gun_hog({{"BODY", texture}}, {texture});
}

TEST(WeaponModelLibraryTest, TheArchiveFromTheDiscFillsFixedModelsAndRecordClones) {
    if (!tovik::disc_test::iso_tools_available()) {
        GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image fixtures";
    }
    tovik::disc_test::TempDir dir;
    // The member names mix upper and lower case, with and without an extension, so the lookups
    // below also cover name matching.
    const auto wpnhog = tovik::disc_test::make_hog(
        {{"ICON_AMMO.SKL", plain_gun()}, {"GEARPACK", plain_gun()}, {"pistol", plain_gun("GRIP")}});
    const auto iso = tovik::disc_test::make_iso(
        dir.path(), "weapons",
        {{"GAMEDATA/COMMON/WPNHOG.HOG", wpnhog}, {"GAMEDATA/COMMON/ERROR.TDX", kErrorTdx}});
    tovik::disc_test::OpenImage open(iso);
    const tovik::DiscPath archive_path{"GAMEDATA", "COMMON", "WPNHOG.HOG"};
    tovik::WeaponModelArchive archive;
    archive.member_names = open.image.hog_index(archive_path);
    // The reader refers to locals, including the archive it is stored in, so it must not be called
    // after this test body ends.
    archive.member_bytes = [&](std::uint64_t i) {
        return open.image.read_hog_member(archive_path, archive.member_names.at(i));
    };
    // Records 0 and 2 name the same model in different case, and record 1 names a model the
    // archive lacks.
    auto db = database({{"PISTOL.SKL", ""}, {"RIFLE.SKL", ""}, {"pistol.skl", ""}});
    WeaponModelLibrary library(
        &db, {}, open.image.read(open.image.file({"GAMEDATA", "COMMON", "ERROR.TDX"})));
    library.load_mission_archive_146040(archive);

    // Handles start at 1, and 0 means that no model was loaded. The table index is a fixed role,
    // not the archive position: ICON_AMMO is entry 1 with handle 1, while GEARPACK is entry 0 with
    // handle 2.
    EXPECT_EQ(library.table_entry(1), 1u);
    EXPECT_EQ(library.table_entry(0), 2u);
    EXPECT_EQ(library.table_entry(3), 0u);
    EXPECT_EQ(library.table_entry(5), 0u);
    EXPECT_EQ(error_of([&] { (void)library.table_entry(7); }),
              "db+b8: table index outside the 7 entries");
    // Every record naming the pistol gets a slot of its own.
    EXPECT_EQ(library.model_count(), 4u);
    // The word at +316 receives the handle of the record's first model. Two fixed models take
    // slots 1 and 2, so the pistol clones for records 0 and 2 get 3 and 4, and the rifle stays 0.
    EXPECT_EQ(tovik::weapon_record_u32(db.records[0], 316), 3u);
    EXPECT_EQ(tovik::weapon_record_u32(db.records[2], 316), 4u);
    EXPECT_EQ(tovik::weapon_record_u32(db.records[1], 316), 0u);
    // A clone's id is the index of its weapon record, which leads from a slot back to its weapon.
    EXPECT_EQ(library.model_info(3).id, 0);
    EXPECT_EQ(library.model_info(4).id, 2);
    EXPECT_EQ(library.model_info(4).part_count, 1);
    EXPECT_FALSE(library.has_flare(4));
    EXPECT_EQ(library.model_parts(3).size(), plain_gun("GRIP").size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(library.model(2).bytes.data())),
              "GEARPACK");
    // The two icon models share one texture; both pistol clones share the
    // texture of their one load, asked for at LOD0 and again at LOD1 (a
    // short name reads the same at both).
    ASSERT_EQ(library.textures().size(), 2u);
    EXPECT_EQ(library.textures()[0].reference_count, 4);
    EXPECT_EQ(library.textures()[1].name, "GRIP.TDX");
    EXPECT_EQ(library.textures()[1].reference_count, 2);
    // Four models are loaded, so 5 is the first handle past the end, and 0 and -1 lie below the
    // first valid one.
    for (std::int64_t handle : {0LL, -1LL, 5LL}) {
        EXPECT_EQ(error_of([&] { (void)library.model(handle); }),
                  "weapon model handle " + std::to_string(handle) + " not loaded");
        EXPECT_FALSE(library.is_loaded(handle));
    }
}

TEST(WeaponModelLibraryTest, PopWeaponLists) {
    // Builds filler bytes, the tag, then the words in little-endian order. The filler length sets
    // the tag's offset, and the default of 8 keeps it on a 4-byte boundary.
    auto pop = [](std::vector<std::uint32_t> words, std::size_t lead = 8) {
        std::vector<std::uint8_t> data(lead, 0x11);
        data.insert(data.end(), {'W', 'P', 'N', ':'});
        for (std::uint32_t w : words) {
            for (int k = 0; k < 4; ++k) data.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
        }
        return data;
    };
    // Item 103 is in the result even when there is no tag or no data at all.
    EXPECT_EQ(tovik::read_pop_weapon_list(std::vector<std::uint8_t>(40, 1)),
              std::vector<std::int32_t>{103});
    EXPECT_EQ(tovik::read_pop_weapon_list({}), std::vector<std::int32_t>{103});
    // The words read as a number of groups, then a count and that many ids for each group. Here 2
    // groups hold {7, 103} and {7}. The list starts with 103, so the later 103 and the second 7
    // are dropped as duplicates.
    EXPECT_EQ(tovik::read_pop_weapon_list(pop({2, 2, 7, 103, 1, 7})),
              (std::vector<std::int32_t>{103, 7}));
    // A tag off the 4-byte grid is not a tag.
    EXPECT_EQ(tovik::read_pop_weapon_list(pop({1, 1, 7}, 6)), std::vector<std::int32_t>{103});
    // 127 distinct ids plus the built-in 103 fill the list to exactly 128 items.
    std::vector<std::uint32_t> ids{1, 127};
    for (std::uint32_t i = 0; i < 127; ++i) ids.push_back(1000 + i);
    EXPECT_EQ(tovik::read_pop_weapon_list(pop(ids)).size(), 128u);
    ids[1] = 128;
    // The extra id keeps the data as long as the raised count claims. Without it the parser could
    // run out of data, and the overflow at item 129 would not be what is tested.
    ids.push_back(5000);
    EXPECT_EQ(
        error_of([&] { (void)tovik::read_pop_weapon_list(pop(ids)); }),
        "001457c0 (POP WPN: section): more than 128 items (the stack list 0x70..0x270 overflows)");
    // The group claims three ids but one follows.
    EXPECT_EQ(error_of([&] {
                  (void)tovik::read_pop_weapon_list(pop({1, 3, 7}));
              }),
              "001457c0 (POP WPN: section): read past the data");
    // The first block is 8 + 4 + 4 = 16 bytes long, so the second tag lands on the 4-byte grid and
    // counts as a real tag.
    auto twice = pop({0});
    const auto again = pop({0}, 0);
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_EQ(
        error_of([&] { (void)tovik::read_pop_weapon_list(twice); }),
        "001457c0 (POP WPN: section): more than one WPN: tag (00178bb0's result depends on the "
        "reader cursor)");
}

TEST(WeaponModelLibraryTest, NamesCompareToTheirDot) {
    EXPECT_TRUE(tovik::weapon_names_equal("SCOPE.skl", "scope"));
    // The explicit length keeps the embedded NUL in the string. Comparison stops at a NUL as well
    // as at a dot, so the X after it is ignored.
    EXPECT_TRUE(tovik::weapon_names_equal(std::string("AB\0X", 4), "ab.c"));
    EXPECT_FALSE(tovik::weapon_names_equal("SCOPE2", "SCOPE"));
    EXPECT_EQ(tovik::upper_name("abc.tdx", "t"), "ABC.TDX");
    // The second argument is used as the prefix of the error message.
    EXPECT_EQ(error_of([&] { (void)tovik::upper_name("a\xC3", "00380d40"); }),
              "00380d40: name byte >= 0x80 (outside the ctype table)");
    tovik::WeaponRecord record;
    // Leaves no NUL from +288 onward, so the search for the end of the name runs out of record.
    std::memset(record.bytes.data() + 288, 'A', 32);
    EXPECT_EQ(error_of([&] { (void)tovik::weapon_record_name(record, 288, "001457c0"); }),
              "001457c0: record name not NUL-terminated within the record");
}

TEST(WeaponModelLibraryTest, TexturesAreSharedByNameCountedAndFreed) {
    auto db = database({{"TWIN.SKL", ""}});
    WeaponModelLibrary library(&db, {}, kErrorTdx);
    // The first two names differ only in case and share one texture entry. Its count is 2, one for
    // each part: at 15 characters the LOD1 names differ, are not in the HOG, and add no reference.
    library.load_mission_archive_146040(archive_of(
        {{"TWIN", tovik::test::simple_gun_hog(
                      {{"LEFT", "texturename0000"}, {"RIGHT", "TEXTURENAME0000"}, {"GONE", "NOPE"}},
                      {"TEXTURENAME0000"})}}));
    ASSERT_EQ(library.textures().size(), 2u);
    EXPECT_EQ(library.textures()[0].reference_count, 2);
    EXPECT_EQ(library.textures()[1].name, "ERROR.TDX");
    EXPECT_EQ(library.textures()[1].image, kErrorTdx);
    const tovik::GunModel& m = library.model(1);
    // Both parts use texture 0 at both LODs (no LOD1 texture is in the HOG);
    // the missing one falls back on the error texture.
    EXPECT_EQ(tovik::gun_record_word(m, 0x3C0), 0u);
    EXPECT_EQ(tovik::gun_record_word(m, 0x3D0), 0u);
    EXPECT_EQ(tovik::model_byte_checked(m, 0x3C4, "t"), 1);
    EXPECT_EQ(tovik::model_byte_checked(m, 0x3D4, "t"), 1);
    library.release_texture(0);
    EXPECT_EQ(library.textures()[0].reference_count, 1);
    // The second release brings the count to 0, which empties the image but keeps the entry, so
    // other texture ids do not shift.
    library.release_texture(0);
    EXPECT_TRUE(library.textures()[0].image.empty());
    EXPECT_EQ(library.stats().textures_freed, 1u);
    library.release_texture(0);  // already free: counted, nothing else
    EXPECT_EQ(library.stats().texture_releases, 3u);
    // The name matches freed entry 0, yet registration appends a new entry and returns id 2
    // instead of reviving the old one.
    EXPECT_EQ(library.register_texture({"texturename0000.tdx", 0, 0}, {1}), 2);
    // Ids are read as signed 16-bit values, so 0xFFFF is reported as -1. With entries 0 to 2
    // present, 3 is the first id past the end.
    EXPECT_EQ(error_of([&] { library.release_texture(0xFFFF); }),
              "003813a0: texture id -1 outside the records (the original reads past the table)");
    EXPECT_EQ(error_of([&] { library.release_texture(3); }),
              "003813a0: texture id 3 outside the records (the original reads past the table)");
}

TEST(WeaponModelLibraryTest, TextureNameLinesAreChecked) {
    std::vector<std::string> asked;
    // The first callback resolves a name and the second supplies the fallback. Their distinct
    // results, 4 and 9, show which one answered.
    tovik::LibraryTextures textures(
        [&](const std::string& name) {
            asked.push_back(name);
            return std::uint16_t{4};
        },
        [] { return std::uint16_t{9}; });
    std::array<std::uint8_t, 16> name{'A', 'B', 0};
    std::array<std::uint8_t, 16> written{};
    // A nonzero entry marks the name byte at the same position as defined.
    written.fill(1);
    EXPECT_EQ(textures.texture_id(name, written), 4);
    EXPECT_EQ(asked, std::vector<std::string>{"AB"});
    EXPECT_EQ(textures.fallback_texture_id(0x3C1, "0038cd90"), 9);
    name.fill('Q');
    EXPECT_EQ(error_of([&] { (void)textures.texture_id(name, written); }),
              "00380d40: texture name not NUL-terminated within 16 bytes");
    name[5] = 0;
    // The name now ends at byte 5, so the undefined byte 3 lies inside it and the lookup is
    // refused.
    written[3] = 0;
    EXPECT_EQ(error_of([&] { (void)textures.texture_id(name, written); }),
              "00380d40: undefined texture name byte");
}

TEST(WeaponModelLibraryTest, UploadsPastTheGunHogNeedTheNextMembersHeader) {
    // A TDX header declaring 2 x 40 frame bytes past its 64-byte header.
    std::vector<std::uint8_t> tdx(64, 0);
    tdx[34] = 2;
    tdx[56] = 40;
    // The texture is the gun HOG's last member, so its frames run past the HOG.
    tovik::test::HogMembers members{
        {"GUN.SKL", tovik::test::text_bytes("HDR\r\nHDR\r\nHDR\r\nHDR\r\nBODY\r\nBIG\r\n\r\n")},
        {"GUN.GUN", tovik::test::gun_member({})},
        {"BODY.SKM", tovik::test::one_bone_skm(0, {{1, 2, 3}})},
        {"BIG.TDX", tdx}};
    const auto gun = tovik::test::make_gun_hog(members);
    struct Case {
        std::vector<std::uint8_t> follow;
        std::string error;
    };
    // The accepted follow-on data needs both the four leading bytes and a value at byte 16 that
    // covers the upload. A value of 80 just covers 2 x 40 bytes and 79 is one short. The all-zero
    // case fails although 80 bytes are supplied.
    std::vector<std::uint8_t> header(80, 0);
    header[0] = 0x42, header[1] = 0x5C, header[2] = 0x46, header[3] = 0x40;
    header[16] = 80;
    std::vector<std::uint8_t> short_count = header;
    short_count[16] = 79;
    const Case cases[] = {
        {header, ""},
        {short_count,
         "003bba10: BIG.TDX uploads 80 bytes past its gun HOG, beyond the next member's header "
         "(not hosted)"},
        {std::vector<std::uint8_t>(80, 0),
         "003bba10: BIG.TDX uploads 80 bytes past its gun HOG, beyond the "
         "next member's header (not hosted)"},
    };
    for (const Case& c : cases) {
        // A new database and library for each case keep texture entries and handles from carrying
        // over.
        auto db = database({{"G.SKL", ""}});
        WeaponModelLibrary library(&db, {}, kErrorTdx);
        auto archive = archive_of({{"G", gun}});
        std::vector<std::uint64_t> asked;
        // Records the byte count of each request, so the number of requests can be checked below.
        archive.follow_on_bytes = [&](std::uint64_t, std::uint64_t count) {
            asked.push_back(count);
            return c.follow;
        };
        EXPECT_EQ(error_of([&] { library.load_mission_archive_146040(archive); }), c.error);
        // A short name is asked for at LOD0 and LOD1; a refusal stops the first.
        EXPECT_EQ(asked.size(), c.error.empty() ? 2u : 1u);
        if (c.error.empty()) {
            // The stored image is the 64-byte header plus the 80 follow-on bytes.
            EXPECT_EQ(library.textures()[0].image.size(), 144u);
        }
    }
    // Without a follow-on reader the member goes to the decoder unchanged.
    auto db = database({{"G.SKL", ""}});
    WeaponModelLibrary library(&db, {}, kErrorTdx);
    library.load_mission_archive_146040(archive_of({{"G", gun}}));
    EXPECT_EQ(library.textures()[0].image, tdx);
}

TEST(WeaponModelLibraryTest, HogMemberTablesAreChecked) {
    auto hog = tovik::test::make_gun_hog({{"A.TDX", std::vector<std::uint8_t>(8, 1)}});
    EXPECT_EQ(tovik::read_hog_member_table(hog).at(0).size, 8);
    auto runs_past = hog;
    // Dropping the last byte leaves the table intact but puts the end of the 8-byte member one
    // byte outside the data.
    runs_past.resize(hog.size() - 1);
    EXPECT_EQ(error_of([&] { (void)tovik::read_hog_member_table(runs_past); }),
              "0036d2a0 (HOG member table): member runs past the HOG");
    auto decreasing = hog;
    // Overwriting these four table bytes must trip the check on offset order, not the one on the
    // HOG's end.
    decreasing[24] = 0xFF;
    decreasing[25] = 0xFF;
    decreasing[26] = 0xFF;
    decreasing[27] = 0xFF;
    EXPECT_EQ(error_of([&] { (void)tovik::read_hog_member_table(decreasing); }),
              "0036d2a0 (HOG member table): member offsets decrease");
    EXPECT_EQ(
        error_of([&] { (void)tovik::read_hog_member_table(std::vector<std::uint8_t>(19, 0)); }),
        "0036d2a0 (HOG member table): read past the data");
}

TEST(WeaponModelLibraryTest, ShellLookupsFollowTheAmmoTable) {
    // The shells model has parts 0 and 1; ammo types map onto them.
    auto db = database({{"GUN.SKL", ""}});
    WeaponModelLibrary library(&db, {}, kErrorTdx);
    library.load_mission_archive_146040(archive_of(
        {{"00SHELLS", tovik::test::simple_gun_hog({{"SHELLA", "T"}, {"SHELLB", "T"}}, {"T"})}}));
    // This reference stays useful because nothing is loaded or released after it is taken.
    const tovik::GunModel& shells = library.model(library.table_entry(5));
    struct Case {
        std::int32_t ammo;
        bool present;
        std::size_t part;
        std::string error;
    };
    // Covers no ammo (-1), types without a shell (2 and 8), types that map to part 1 (4) or part 0
    // (29 and 31), and 32, the first value past the table.
    const Case cases[] = {{-1, false, 0, ""},
                          {2, false, 0, ""},
                          {4, true, 1, ""},
                          {29, true, 0, ""},
                          {31, true, 0, ""},
                          {8, false, 0, ""},
                          {32, false, 0, "00147880: ammo type outside the 00489ce0 table"}};
    for (const Case& c : cases) {
        tovik::set_weapon_record_u32(db.records[0], 268, static_cast<std::uint32_t>(c.ammo));
        // Fresh for each case: when the lookup throws, nothing is assigned, and the default must
        // already read as not present.
        tovik::ShellInfo info;
        EXPECT_EQ(error_of([&] { info = library.shell_info(db.records[0]); }), c.error) << c.ammo;
        EXPECT_EQ(info.present, c.present) << c.ammo;
        if (!c.present) continue;
        // Part entries are 16 bytes apart from 0x2C0, so part 1 is read at 0x2D0 and 0x2D4. The
        // block count is the low 16 bits of the second word.
        EXPECT_EQ(info.data_offset, tovik::gun_record_word(shells, 0x2C0 + 16 * c.part));
        EXPECT_EQ(info.block_count, tovik::gun_record_word(shells, 0x2C4 + 16 * c.part) & 0xFFFF);
        EXPECT_TRUE(library.shells_texture_set());
    }
}

TEST(WeaponModelLibraryTest, WeaponsLoadOnFirstUseAndUnloadWhenReleased) {
    // Records 0 and 1 share a rifle from the on-demand source, record 2 takes its first model from
    // the archive and its second from the source, and record 3 names models found in neither.
    auto db = database(
        {{"RIFLE.SKL", ""}, {"rifle.skl", ""}, {"ARCH.SKL", "scope.skl"}, {"KNIFE.SKL", "x"}});
    WeaponModelLibrary library(
        &db,
        source_of({{"RIFLE.HOG", plain_gun("RIFLETEXTURE000")}, {"SCOPE.HOG", plain_gun("STEX")}}),
        kErrorTdx);
    const auto archive = archive_of({{"ARCH", plain_gun("ATEX")}});
    library.load_mission_weapons({}, &archive);
    // Seven fixed models made empty, the archive's clone, and the second model.
    const std::uint32_t arch = tovik::weapon_record_u32(db.records[2], 316);
    EXPECT_TRUE(library.is_loaded(arch));
    // The second model's handle is stored at +284, apart from the first model's at +316.
    const std::uint32_t scope = tovik::weapon_record_u32(db.records[2], 284);
    ASSERT_TRUE(library.is_loaded(scope));
    EXPECT_EQ(tovik::model_byte_checked(library.model(scope), 0x419, "t"), 1);
    EXPECT_EQ(tovik::gun_record_word(library.model(library.table_entry(3)), 0x41C), 1u);
    EXPECT_EQ(tovik::model_byte_checked(library.model(library.table_entry(3)), 0x40E, "t"), 255);

    library.load_weapon(0, 7);
    // The second load raises the use count at +312 to 2 but leaves the 7 at +313, because that
    // byte is set on a first use.
    library.load_weapon(0, 9);
    EXPECT_EQ(tovik::weapon_record_u8(db.records[0], 312), 2);
    EXPECT_EQ(tovik::weapon_record_u8(db.records[0], 313), 7);
    const std::uint32_t rifle = tovik::weapon_record_u32(db.records[0], 316);
    const std::uint32_t twin = tovik::weapon_record_u32(db.records[1], 316);
    ASSERT_TRUE(library.is_loaded(rifle));
    // Loading weapon 0 also fills a slot for record 1, which names the same model, though weapon 1
    // was never loaded itself.
    ASSERT_TRUE(library.is_loaded(twin));
    // This word counts the model's uses: 2 after two loads, 1 after one release, and the slot is
    // unloaded when the last use goes.
    EXPECT_EQ(tovik::gun_record_word(library.model(rifle), 0x41C), 2u);
    EXPECT_EQ(tovik::model_byte_checked(library.model(twin), 0x40A, "t"), 1);
    // Taken before the releases so that the rifle's texture, the last entry, can still be found by
    // index afterwards.
    const std::size_t textures = library.textures().size();
    // A 15-character name is asked for once at LOD0; its LOD1 name ends in 1.
    EXPECT_EQ(library.textures().back().name, "RIFLETEXTURE000.TDX");
    EXPECT_EQ(library.textures().back().reference_count, 1);
    library.release_weapon(0, true);
    EXPECT_EQ(tovik::gun_record_word(library.model(rifle), 0x41C), 1u);
    // The last release unloads the twin's slot along with the rifle's and clears the handle in
    // both records, so neither is left pointing at an empty slot.
    library.release_weapon(0, true);
    EXPECT_FALSE(library.is_loaded(rifle));
    EXPECT_FALSE(library.is_loaded(twin));
    EXPECT_EQ(tovik::weapon_record_u32(db.records[0], 316), 0u);
    EXPECT_EQ(tovik::weapon_record_u32(db.records[1], 316), 0u);
    EXPECT_EQ(library.stats().slots_unloaded, 2u);
    EXPECT_EQ(library.textures()[textures - 1].reference_count, 0);
    EXPECT_EQ(tovik::model_byte_checked(library.model(arch), 0x418, "t"), 0);

    // The archive's model is permanent: releasing its weapon never unloads it.
    library.load_weapon(2, 1);
    library.release_weapon(2, true);
    EXPECT_TRUE(library.is_loaded(arch));
    // A use count of 255 wraps to 0, and the next use is a first use again.
    tovik::set_weapon_record_u8(db.records[0], 312, 255);
    library.load_weapon(0, 3);
    EXPECT_EQ(tovik::weapon_record_u8(db.records[0], 312), 0);
    // The count is 0 again after the wrap, so this load stores its 4 at +313 and leaves the record
    // with a loaded model.
    library.load_weapon(0, 4);
    EXPECT_EQ(tovik::weapon_record_u8(db.records[0], 313), 4);
    EXPECT_TRUE(library.is_loaded(tovik::weapon_record_u32(db.records[0], 316)));
    // The table has records 0 to 3, so 4 is the first index outside it.
    EXPECT_EQ(error_of([&] { library.load_weapon(4, 0); }),
              "00145710 / 00145630: item 4 outside the weapon table (the original reads past it)");
    EXPECT_EQ(error_of([&] { library.load_weapon(-1, 0); }),
              "00145710 / 00145630: item -1 outside the weapon table (the original reads past it)");
}

TEST(WeaponModelLibraryTest, PreloadsByName) {
    auto db = database({{"KNIFE.SKL", ""}});
    WeaponModelLibrary library(&db, source_of({{"ICON_HAND.HOG", plain_gun()}}), kErrorTdx);
    const std::uint32_t changes = library.change_counter();
    // A name that is not found returns handle 0 and leaves the change counter as it was.
    EXPECT_EQ(library.load_preload_list("missing.skl"), 0u);
    EXPECT_EQ(library.change_counter(), changes);
    const std::uint32_t h = library.load_preload_list("icon_hand.skl");
    // A preloaded model belongs to no weapon record, so its id is 0xFFFF instead of a record
    // index.
    EXPECT_EQ(library.model_info(h).id, 0xFFFF);
    EXPECT_EQ(library.model_info(h).part_count, 1);
}

}  // namespace weapon_model_library_test
