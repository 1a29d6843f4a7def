/*
 * Checks the appearance codec from packing to file lookup: text descriptions become 1088-byte
 * blocks of 16-byte keys, which the manifest functions then read, edit and search. The tests on
 * blocks build a description with the fixtures, pack it and pass the AppearancePacking on, so its
 * bytes and its per-byte written marks are the state that readers and writers share. Refusals are
 * compared as exact message text through error_of, where an empty string means no error. The last
 * three tests take plain names instead and check which files, members and codes they select.
 */
#include "appearance_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::description_of;
using test::error_of;
using test::key_at;
using test::look_description;
using test::male_header;
using test::pack_text;

// The offsets whose written mark is set, as [first, last] runs.
std::vector<std::pair<std::size_t, std::size_t>> written_runs(const AppearancePacking& packing) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t k = 0; k < kAppearanceBlockSize; ++k) {
        if (!packing.written[k]) continue;
        // Both ends of a run are inclusive, so offset k extends the last run only when that run
        // ends at k - 1. With bytes 0 to 80 and 96 to 127 written, byte 96 finds a run ending at
        // 80 and opens a second one.
        if (!runs.empty() && runs.back().second + 1 == k)
            runs.back().second = k;
        else
            runs.push_back({k, k});
    }
    return runs;
}

// Counting from 100 keeps the number at three digits for up to 900 pairs, so each name has 9
// characters and fits one 16-byte key. Pair i then packs to offset 64 + 32 * i.
std::vector<std::pair<std::string, std::string>> numbered_pairs(int count) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(100 + i);
        pairs.push_back({"1PART_" + n, "1TEX-_" + n});
    }
    return pairs;
}

TEST(AppearancePacking, HeaderOnlyLooks) {
    // Two empty lines: an empty terminator pair, its texture key and the
    // sentinel copy behind it.
    const AppearancePacking both =
        pack_text(description_of({"BONE_MAN", "SHAPE_BASE", "1HARD_X", "MALE.SKEL", "", ""}));
    // The four header keys take bytes 0 to 63, so the first pair row, here the terminator, starts
    // at 64. Its two keys end at byte 95 and the 32-byte sentinel fills 96 to 127, which gives one
    // unbroken run.
    EXPECT_EQ(both.terminator_offset, 64u);
    EXPECT_EQ(written_runs(both), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 127}}));
    EXPECT_EQ(key_at(both, 0), "BONE_MAN");
    EXPECT_EQ(key_at(both, 16), "SHAPE_BASE");
    EXPECT_EQ(key_at(both, 48), "MALE.SKEL");
    EXPECT_EQ(manifest_pair_count(both), 0u);
    // The first part key is already empty, and that gives sex 1. The same empty key behind a '_'
    // part gives 2, as the SexAndTone cases show.
    EXPECT_EQ(manifest_sex(both), 1);
    EXPECT_EQ(manifest_tone(both), '_');

    // One empty line: the terminator texture key is written in its first byte
    // only, which the packer accepts and every reader refuses.
    const AppearancePacking one =
        pack_text(description_of({"BONE_MAN", "SHAPE_BASE", "1HARD_X", "MALE.SKEL", ""}));
    // The last CR leaves the packer at the start of the next key, byte 80, where it writes a
    // single byte. The sentinel still goes to 96, so bytes 81 to 95 stay unwritten and the tone
    // scan fails on the texture key at 80.
    EXPECT_EQ(written_runs(one),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 80}, {96, 127}}));
    EXPECT_EQ(error_of([&] { manifest_tone(one); }),
              "Character appearance: reads a manifest byte the packer did not write");

    // An empty description writes byte 0 alone, so the pair scan finds nothing
    // the packer wrote.
    EXPECT_EQ(error_of([] { pack_text(""); }),
              "Appearance pair table depends on unknown destination bytes");
}

TEST(AppearancePacking, LineEndsCaseAndDroppedBytes) {
    const AppearancePacking plain =
        pack_text(look_description({{"1HAIR_SHT_BRN0", "1HAIR_SHT_BRN0"}}));
    // Packing must turn the part line into 1HAIR_SHT_BRN0: letters go to upper case, and the
    // space, tab, '#', '$' and '*' vanish. The LF of each CRLF has to vanish too; taken as a line
    // end it would add an empty line after each name and shift the keys.
    const std::string messy =
        description_of({"bone_man", "shape_base", "1hard_bod_defa0", "male.skel",
                        "1hair_ sht\t_b#r$n*0", "1HAIR_SHT_BRN0", "", ""},
                       "\r\n");
    const AppearancePacking folded = pack_text(messy);
    EXPECT_EQ(folded.block, plain.block);
    EXPECT_EQ(folded.written, plain.written);
    // The length counts the raw input, dropped bytes and both line end characters included, so it
    // differs from plain's although the blocks match.
    EXPECT_EQ(folded.input_length, messy.size());
    EXPECT_EQ(key_at(folded, pair_part_offset(0)), "1HAIR_SHT_BRN0");
}

TEST(AppearancePacking, LongLinesRunIntoTheNextKey) {
    // 15 characters fill a key exactly.
    const AppearancePacking fits =
        pack_text(look_description({{"1HAIR_SHT_BRN0X", "1HAIR_SHT_BRN0"}}));
    EXPECT_EQ(key_at(fits, pair_part_offset(0)), "1HAIR_SHT_BRN0X");
    EXPECT_EQ(key_at(fits, pair_texture_offset(0)), "1HAIR_SHT_BRN0");
    EXPECT_EQ(manifest_pair_count(fits), 1u);

    // 16 characters: the last one and the padding take the next key slot, so
    // every later key moves down one slot.
    const AppearancePacking runs =
        pack_text(look_description({{"1HAIR_SHT_BRN0XY", "1HAIR_SHT_BRN0"}}));
    // The 16 characters fill bytes 64 to 79 and the padding takes 80 to 95, so the texture line
    // lands at 96, where pair 1 has its part key. The two empty lines follow at 112 and 128, which
    // puts the terminator in row 2 and makes the count 2 for a description of one pair.
    EXPECT_EQ(runs.block.bytes[pair_part_offset(0) + 15], 'Y');
    EXPECT_EQ(key_at(runs, pair_texture_offset(0)), "");
    EXPECT_EQ(key_at(runs, pair_part_offset(1)), "1HAIR_SHT_BRN0");
    EXPECT_EQ(runs.terminator_offset, pair_part_offset(2));
    EXPECT_EQ(manifest_pair_count(runs), 2u);
    // A full key leaves no byte for the NUL, so it can be packed and counted but not turned into
    // text.
    EXPECT_EQ(error_of([&] { key_text(read_manifest_key(runs, pair_part_offset(0))); }),
              "Character appearance: 16-byte name has no terminator");
}

TEST(AppearancePacking, Limits) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // Without an empty line nothing ends the pair table: after the one pair at 64 to 95 the scan
    // goes on to the row at 96, which no line filled.
    std::vector<std::string> no_terminator = male_header();
    no_terminator.push_back("1PART_A");
    no_terminator.push_back("1TEX-_A");
    std::string thirty_one_bare = look_description(numbered_pairs(31));
    thirty_one_bare.pop_back();  // no terminator texture line: drop its CR
    // With 31 pairs the terminator row starts at 64 + 32 * 31 = 1056. One empty line still fits
    // there, but the sentinel would start at 1088, one past the last byte. A terminator texture
    // fills 1072 to 1087, so the packer runs out at the start of the next key, before any sentinel
    // is placed. The limit at 1087 is on the output position and holds even for a character that
    // would be dropped.
    const Case cases[] = {
        {"no empty line", description_of(no_terminator),
         "Appearance pair table depends on unknown destination bytes"},
        {"31 pairs and the empty line", thirty_one_bare,
         "Appearance sentinel copy exceeds destination"},
        {"31 pairs with a terminator texture", look_description(numbered_pairs(31), "1TEX-_END"),
         "Appearance packing exceeds destination"},
        {"a line reaching byte 1087", std::string(1088, 'A'),
         "Appearance reaches unsafe packing limit"},
        {"a dropped byte at 1087", std::string(1087, 'A') + " ",
         "Appearance reaches unsafe packing limit"},
        {"more than 1 MiB", std::string((1u << 20) + 1, ' '), "Appearance input exceeds 1 MiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { pack_text(c.text); }), c.error) << c.what;

    // 30 pairs with both lines fill the block: the sentinel ends at byte 1087.
    const AppearancePacking full = pack_text(look_description(numbered_pairs(30), "1TEX-_END"));
    // The terminator row is at 64 + 32 * 30 = 1024, its texture at 1040 and the sentinel at 1056,
    // so one more pair cannot fit.
    EXPECT_EQ(full.terminator_offset, 1024u);
    EXPECT_EQ(manifest_pair_count(full), 30u);
    EXPECT_EQ(key_at(full, pair_texture_offset(30)), "1TEX-_END");
    EXPECT_TRUE(full.written[1087]);
    // This is the texture half of the sentinel. It is empty although the terminator's own texture
    // at 1040 holds a name.
    EXPECT_TRUE(manifest_key_is_empty(full, 1072));

    // Exactly 1 MiB of dropped bytes is not refused for its size.
    EXPECT_EQ(error_of([] { pack_text(std::string(1u << 20, ' ')); }),
              "Appearance pair table depends on unknown destination bytes");
}

TEST(AppearanceKeys, SexAndTone) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string terminator_texture;
        int sex;
        char tone;
    };
    // Sex comes from byte 0 of a part key: '1' gives 1, '2' gives 0, and '_' leaves the decision
    // to the next pair, with 2 if none decides. A BODY part gives 2 despite its leading '1'. Tone
    // is byte 9, where the part wins over its texture, so 7 is taken and not 4; in 1BODY_SHT_5RN0
    // the digit sits at byte 10 and does not count.
    const Case cases[] = {
        {{{"1HAIR_SHT_BRN0", "1HAIR_SHT_BRN0"}}, "", 1, '_'},
        {{{"2HAIR_SHT_BRN0", "2HAIR_SHT_BRN0"}}, "", 0, '_'},
        {{{"_HAIR_SHT_BRN0", "_HAIR_SHT_BRN0"}, {"2HEAD_SHT_BRN0", "2HEAD_ABC3"}}, "", 0, '3'},
        {{{"_HAIR_SHT_BRN0", "_HAIR_SHT_BRN0"}}, "", 2, '_'},
        {{{"1BODY_SHT_BRN0", "1BODY_SHT_5RN0"}}, "", 2, '_'},
        {{{"1HAIR_SHT7BRN0", "1HAIR_SHT4BRN0"}}, "", 1, '7'},
        // The tone scan stops at an empty texture key, so the terminator
        // texture's tone counts.
        {{{"1HAIR_SHT_BRN0", "1HAIR_SHT_BRN0"}}, "_TERM_XXX9", 1, '9'},
    };
    for (const auto& c : cases) {
        const AppearancePacking packing =
            pack_text(look_description(c.pairs, c.terminator_texture));
        EXPECT_EQ(manifest_sex(packing), c.sex) << c.pairs[0].first;
        EXPECT_EQ(manifest_tone(packing), c.tone) << c.pairs[0].first;
    }
}

TEST(AppearanceKeys, SlotsWritesAndMoves) {
    AppearancePacking packing = pack_text(look_description(
        {{"1HAIR_SHT_BRN0", "1HAIR_SHT_BRN0"}, {"1HAT-_CAP_BLK0", "1HAT-_CAP_BLK0"}},
        "1STRA_BELT"));
    // The five characters are matched behind the sex marker, at bytes 1 to 5 of a key, and the
    // result is a row number, not a byte offset. No match gives -1.
    EXPECT_EQ(find_manifest_slot(packing, "HAIR_"), 0);
    EXPECT_EQ(find_manifest_slot(packing, "HAT-_"), 1);
    EXPECT_EQ(find_manifest_slot(packing, "STRA_"), 2);  // the terminator texture's slot
    EXPECT_EQ(find_manifest_slot(packing, "MOUT_"), -1);
    EXPECT_EQ(manifest_key_is_empty(packing, pair_part_offset(2)), true);

    write_manifest_name(packing, pair_part_offset(0), key_of_name("1HAIR_LNG_BLN0"));
    EXPECT_EQ(key_at(packing, pair_part_offset(0)), "1HAIR_LNG_BLN0");
    // A name takes 16 bytes, so 1072 is the last offset that can hold one; 1073 would need byte
    // 1088.
    EXPECT_EQ(error_of([&] { write_manifest_name(packing, 1073, key_of_name("X")); }),
              "Character appearance: pair table grows past 0x440 bytes");
    // A move carries the written marks: moving an unwritten key makes its
    // destination unreadable.
    move_manifest_name(packing, pair_part_offset(5), pair_part_offset(10));
    EXPECT_EQ(error_of([&] { manifest_byte(packing, pair_part_offset(5)); }),
              "Character appearance: reads a manifest byte the packer did not write");
    EXPECT_EQ(error_of([&] { move_manifest_name(packing, 0, 1080); }),
              "Character appearance: pair table grows past 0x440 bytes");
    EXPECT_EQ(error_of([&] { manifest_byte(packing, 1088); }),
              "Character appearance: read outside the 0x440-byte manifest");
    EXPECT_EQ(key_text(manifest_shape_name(packing)), "SHAPE_BASE");

    // A raw block from the network: every byte readable, the pair scan still
    // needs a terminator.
    AppearanceBlock raw;
    // No key is empty in this block, so no scan finds an end. The pair count reports that itself,
    // while the slot search runs on until a read leaves the block, and the two messages differ for
    // the same cause.
    raw.bytes.fill('A');
    const AppearancePacking no_end = packing_of_raw_block(raw);
    EXPECT_EQ(error_of([&] { manifest_pair_count(no_end); }),
              "Character appearance: pair table has no terminator");
    EXPECT_EQ(error_of([&] { find_manifest_slot(no_end, "HAIR_"); }),
              "Character appearance: read outside the 0x440-byte manifest");
}

TEST(AppearanceKeys, BlankPairsAreRemoved) {
    // Row 1 is blank through its part name and row 2 through its texture name; either is enough.
    // Once the hat is gone the gloves slide into row 1, so a removal has to test the same row
    // again before moving on.
    AppearancePacking packing = pack_text(look_description({{"1HAIR_SHT_BRN0", "1HAIR_SHT_BRN0"},
                                                            {"1HAT-_BLA_XXX0", "1HAT-_CAP_BLK0"},
                                                            {"1GLOV_LTH_BLK0", "1GLOV_BLA_BLK0"},
                                                            {"1BOOT_LTH_BLK0", "1BOOT_LTH_BLK0"}},
                                                           "1STRA_BELT"));
    remove_blank_pairs(packing);
    EXPECT_EQ(manifest_pair_count(packing), 2u);
    EXPECT_EQ(key_at(packing, pair_part_offset(0)), "1HAIR_SHT_BRN0");
    EXPECT_EQ(key_at(packing, pair_part_offset(1)), "1BOOT_LTH_BLK0");
    // The terminator row moves up from row 4 to row 2 and takes its texture along, so the strap
    // name survives the removal.
    EXPECT_EQ(key_at(packing, pair_texture_offset(2)), "1STRA_BELT");

    AppearancePacking no_texture =
        pack_text(look_description({{"1HAT-_BLA_XXX0", "1HAT-_CAP_BLK0"}}));
    // Clearing the texture after packing leaves a pair that is blank by its part name but has an
    // empty texture key. That combination is refused with an error instead of being removed.
    write_manifest_name(no_texture, pair_texture_offset(0), AppearanceKey{});
    EXPECT_EQ(error_of([&] { remove_blank_pairs(no_texture); }),
              "Character appearance: 00406e00 would not terminate (blank pair without texture)");
}

TEST(AppearanceKeys, FileNamesOfKeys) {
    struct Case {
        const char* key;
        bool texture;
        std::string first, second;
        const char* error;
    };
    // The texture digit goes to byte 14 of the finished file name. After 15 characters it replaces
    // the last one, after 13 it turns ".TDX" into ".0DX", and after 12 into ".T0X". A 9-character
    // name gives a file name of 13, so both files are the same; with 10, byte 14 is the
    // terminator, which is refused. Part names carry the digit at 14 or 15 characters, and at 12
    // both files are equal.
    const Case cases[] = {
        {"_HARD_DEF_DEFA0", true, "_HARD_DEF_DEFA0.TDX", "_HARD_DEF_DEFA1.TDX", ""},
        {"1HAIR_SHT_BR", true, "1HAIR_SHT_BR.T0X", "1HAIR_SHT_BR.T1X", ""},
        {"1HAIR_SHT_BRN", true, "1HAIR_SHT_BRN.0DX", "1HAIR_SHT_BRN.1DX", ""},
        {"1HAIR_SHT", true, "1HAIR_SHT.TDX", "1HAIR_SHT.TDX", ""},
        {"1HAIR_SHT_", true, "", "",
         "Character appearance: texture name of 10 characters (00403a20 overwrites its "
         "terminator)"},
        {"1HAT-_BLA_X", true, "", "", ""},
        {"_MAKE_BLA_X", true, "_MAKE_BLA_X.TD0", "_MAKE_BLA_X.TD1", ""},
        {"1HAIR_SHT_BRNA0", false, "1HAIR_SHT_BRNA0.SKM", "1HAIR_SHT_BRNA1.SKM", ""},
        {"1HAIR_SHT_BRNA", false, "1HAIR_SHT_BRNA0.SKM", "1HAIR_SHT_BRNA1.SKM", ""},
        {"1HAIR_SHT_BR", false, "1HAIR_SHT_BR.SKM", "1HAIR_SHT_BR.SKM", ""},
        {"1HAT-_BLA_X", false, "", "", ""},
        {"1HAIR_SHT_BRN0XY", false, "", "", "Character appearance: name longer than 15 characters"},
    };
    for (const auto& c : cases) {
        AppearancePartFiles files;
        const std::string error = error_of(
            [&] { files = c.texture ? texture_files_of_name(c.key) : part_files_of_name(c.key); });
        EXPECT_EQ(error, c.error) << c.key;
        // After a refusal files was never assigned, so there is no result to compare.
        if (!error.empty()) continue;
        EXPECT_EQ(files.key, c.key);
        // A blank name is not an error: it comes back with its key set and both file names empty.
        // _MAKE_BLA_X shows that BLA alone does not make a name blank.
        EXPECT_EQ(files.blank, c.first.empty()) << c.key;
        EXPECT_EQ(files.files[0], c.first) << c.key;
        EXPECT_EQ(files.files[1], c.second) << c.key;
    }
}

TEST(AppearanceKeys, MemberVariants) {
    struct Case {
        bool tdx;
        const char* name;
        const char* member;
        int variant;  // -1 absent, -2 error
    };
    // Both lookups depend on byte 14 of the member name, with opposite defaults. In the SKM cases
    // only '1' gives 1, so '5' and the 'K' of 1HAIR_SHT_BR.SKM give 0. In the TDX cases only '0'
    // gives 0, so the 'D' of 1HAIR_SHT_BR.TDX and the NUL after 14 characters give 1. 2HAIR.TDX is
    // as short as 1HAIR.TDX yet merely absent, so a name mismatch is settled without needing byte
    // 14.
    const Case cases[] = {
        {false, "1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA1.SKM", 1},
        {false, "1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0.SKM", 0},
        {false, "1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA5.SKM", 0},
        {false, "1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA1.TDX", -1},
        {false, "1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA1.SKM.BAK", -1},
        {false, "1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNB1.SKM", -1},
        {false, "1HAIR_SHT_BR", "1HAIR_SHT_BR.SKM", 0},
        {false, "1HAIR_SHT_BR", "1HAIR_SHT_BRXXXXXXX.SKM", -1},
        {true, "_HARD_DEF_DEFA0", "_HARD_DEF_DEFA1.TDX", 1},
        {true, "_HARD_DEF_DEFA0", "_HARD_DEF_DEFA0.TDX", 0},
        {true, "1HAIR_SHT_BR", "1HAIR_SHT_BR.T0X", 0},
        {true, "1HAIR_SHT_BR", "1HAIR_SHT_BR.TDX", 1},
        {true, "1HAIR_SHT_", "1HAIR_SHT_.TDX", 1},  // 14 characters
        {true, "1HAIR", "1HAIR.TDX", -2},
        {true, "1HAIR", "2HAIR.TDX", -1},
    };
    for (const auto& c : cases) {
        std::optional<std::uint64_t> variant;
        const std::string error = error_of([&] {
            variant =
                c.tdx ? tdx_member_variant(c.name, c.member) : skm_member_variant(c.name, c.member);
        });
        if (c.variant == -2) {
            EXPECT_EQ(error,
                      "Character appearance: 00403d20 reads byte 14 past a short member name")
                << c.member;
            continue;
        }
        EXPECT_EQ(error, "") << c.member;
        EXPECT_EQ(variant.has_value(), c.variant >= 0) << c.member;
        // EXPECT_EQ does not stop the test, so the check keeps a wrongly absent variant from being
        // dereferenced.
        if (variant) {
            EXPECT_EQ(*variant, static_cast<std::uint64_t>(c.variant)) << c.member;
        }
    }
    EXPECT_EQ(error_of([] { skm_member_variant("1HAIR_SHT_BRN0XY", "A.SKM"); }),
              "Character appearance: name longer than 15 characters");
}

TEST(AppearanceKeys, NamesAndSkeletons) {
    // The underscore at byte 5 belongs to the match, so a bare 1STRA is not a strap.
    EXPECT_TRUE(is_strap_part_name("1STRA_BELT"));
    EXPECT_FALSE(is_strap_part_name("1STRA"));
    EXPECT_TRUE(is_mouth_part_name("2MOUT_X"));
    EXPECT_FALSE(is_mouth_part_name("2HAIR_X"));
    // The match is exact in case and length. The codes are not the values of manifest_sex: the
    // male look has sex 1 but skeleton code 2.
    EXPECT_EQ(skeleton_code("MALE.SKEL"), std::optional<std::uint8_t>(2));
    EXPECT_EQ(skeleton_code("FEMALE.SKEL"), std::optional<std::uint8_t>(1));
    EXPECT_EQ(skeleton_code("male.skel"), std::nullopt);
    EXPECT_EQ(skeleton_code("MALE.SKELX"), std::nullopt);
}

}  // namespace
}  // namespace tovik
