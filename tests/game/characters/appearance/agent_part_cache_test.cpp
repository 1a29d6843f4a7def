/*
 * Checks how an agent part cache is filled from tables and archive member lists, first with bytes
 * built in memory and then through the front-end and level loaders reading an ISO image. The
 * in-memory tests call one loading step at a time on a cache seeded with old content, so that they
 * show whether a step replaces, extends or keeps what was there. The image tests wrap a disc image
 * in a host of three callbacks, which is the loaders' way to the data. The image is built by
 * external tools, so that test is skipped where they are absent. Order matters throughout: the key
 * lists grow in member order, and a later morph list replaces an earlier one in the same slot.
 */
#include "agent_part_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "agent_part_disc.h"
#include "appearance_fixtures.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"

namespace tovik {
namespace {

using test::error_of;
using test::key_bytes;

// Order and duplicates of the texts are kept, so comparing the result with a cache list checks the
// order of its keys as well as their content.
std::vector<AppearanceKey> cache_keys(const std::vector<std::string>& texts) {
    std::vector<AppearanceKey> keys;
    for (const std::string& text : texts) keys.push_back(key_bytes(text));
    return keys;
}

// One 128-byte rule record whose bytes all hold the same value, so a test can tell by that value
// which record of the table ended up in which place.
std::vector<std::uint8_t> swap_rule_bytes(std::uint8_t fill) {
    return std::vector<std::uint8_t>(128, fill);
}

// A morph list of the given names (16-byte entries) and a terminator entry
// of `terminator` bytes.
using test::morph_list_bytes;

// The bytes carry no terminating NUL, so a loader given them has to stop by the size it is passed.
std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Each table is a run of 128-byte rules ended by a 16-byte zero entry or by the exact end of the
// data. Anything left over that is too short for a rule or a terminator is an error.
TEST(AgentPartCacheLoading, SwapRules) {
    auto joined = [](std::vector<std::vector<std::uint8_t>> pieces) {
        std::vector<std::uint8_t> bytes;
        for (const auto& p : pieces) bytes.insert(bytes.end(), p.begin(), p.end());
        return bytes;
    };
    // A terminator is looked for at each place where a rule could start. In the third case below
    // it follows the first rule, so the rule filled with 3 is not loaded.
    const std::vector<std::uint8_t> zero16(16, 0);
    struct Case {
        std::vector<std::uint8_t> file;
        std::size_t rules;  // 99: refused
    };
    // In the two refused tables the data goes on after rule 1 but stops early: 60 bytes are less
    // than a rule, and 8 zero bytes are less than the 16 of a terminator.
    const Case cases[] = {
        {joined({swap_rule_bytes(1), swap_rule_bytes(2), zero16}), 2},
        {joined({swap_rule_bytes(1), swap_rule_bytes(2)}), 2},  // ends exactly after a rule
        {joined({swap_rule_bytes(1), zero16, swap_rule_bytes(3)}), 1},
        {{}, 0},
        {zero16, 0},
        {joined({swap_rule_bytes(1), std::vector<std::uint8_t>(60, 5)}),
         99},  // the last rule cut short
        {joined({swap_rule_bytes(1), std::vector<std::uint8_t>(8, 0)}), 99},  // a cut terminator
    };
    for (const Case& c : cases) {
        AgentPartCache cache;
        // Five old rules are put in first, so the sizes checked below also prove that loading
        // drops the previous content. This holds for the empty file too, which must leave 0 rules,
        // not 5.
        cache.swap_rules.resize(5);
        if (c.rules == 99) {
            EXPECT_EQ(error_of([&] { cache.load_swap_rules(c.file.data(), c.file.size()); }),
                      "004037f0: rule record past the end of SWAPIT.TBL");
            // Both refused tables hold one whole rule before the cut, hence 1. The five old rules
            // are gone even though the load failed.
            EXPECT_EQ(cache.swap_rules.size(), 1u);  // what was read before stays
            continue;
        }
        cache.load_swap_rules(c.file.data(), c.file.size());
        ASSERT_EQ(cache.swap_rules.size(), c.rules);
        // The tables number their rules from 1 by fill byte, so the rule at index 0 must be filled
        // with 1 and the one at index 1 with 2.
        for (std::size_t i = 0; i < c.rules; ++i)
            EXPECT_EQ(std::vector<std::uint8_t>(cache.swap_rules[i].bytes.begin(),
                                                cache.swap_rules[i].bytes.end()),
                      swap_rule_bytes(static_cast<std::uint8_t>(i + 1)));
    }
}

// The steps run on one cache and build on each other: the reset starts the part list, the mesh
// step appends to it, and the texture, bone and sort steps fill their own lists. A changed
// expectation early on therefore shifts the later counts.
TEST(AgentPartCacheLoading, PartAndTextureKeys) {
    AgentPartCache cache;
    // Saved lists and their flags are set beforehand so that the reset has something to clear.
    // Saved keys left over from an earlier list would no longer match the new one.
    cache.saved_part_keys = cache_keys({"X"});
    cache.part_keys_saved = true;
    cache.saved_texture_keys = cache_keys({"Y"});
    cache.texture_keys_saved = true;
    // Two names are the same part when they differ only in the 15th character, the variant digit.
    // The first one met stays as it is, so NONE3 is kept with its 3 and NONE5 is dropped.
    cache.reset_part_keys({{"_HEAD_STD_NONE3.SKF", 10},
                           {"_HEAD_STD_NONE5.SKF", 10},  // another variant of the same part
                           {"_HAIR_LNG_BLON0.SKM", 0},   // empty: skipped here
                           {"_HAIR_SHT_BLON0.skm", 10},  // the extension is matched exactly
                           {"FEMALE.BIN", 10},
                           {"_NECK_STD_NONE0.SKM", 4}});
    EXPECT_EQ(cache.part_keys, cache_keys({"_HEAD_STD_NONE3", "_NECK_STD_NONE0"}));
    EXPECT_EQ(cache.part_key_count, 2u);
    EXPECT_TRUE(cache.saved_part_keys.empty());
    EXPECT_TRUE(cache.saved_texture_keys.empty());
    EXPECT_FALSE(cache.part_keys_saved);
    EXPECT_FALSE(cache.texture_keys_saved);

    // The mesh archive's names are taken whatever their size; ".SKF" is not a mesh.
    cache.add_mesh_part_keys(
        {"_HAIR_LNG_BLON0.SKM", "_HEAD_STD_NONE0.SKM", "_VEST_STD_NONE0.SKF", "MALE.BON"});
    // _HEAD_STD_NONE0 is missing because the list already holds that part as variant 3. The one
    // new key goes to the end, behind the keys of the reset.
    EXPECT_EQ(cache.part_keys,
              cache_keys({"_HEAD_STD_NONE3", "_NECK_STD_NONE0", "_HAIR_LNG_BLON0"}));
    EXPECT_EQ(cache.part_key_count, 3u);
    // Adding a name that is already in the list must not lengthen it, so the step can be repeated
    // with the same archive.
    cache.add_mesh_part_keys({"_HAIR_LNG_BLON0.SKM"});
    EXPECT_EQ(cache.part_keys.size(), 3u);

    cache.add_texture_keys(
        {"_HAIR_ALL_BLON1.TDX", "_HAIR_ALL_BLON2.TDX", "2SHIR_ALL_RED_7", "SHORT"});
    // Texture keys are stored with the variant digit set to 0, unlike part keys, so BLON1 and
    // BLON2 become one key and RED_7 becomes RED_0. A short name is padded with NULs up to byte
    // 14, where the 0 is still written: 5 letters, 9 NULs and the digit make 15 bytes. The literal
    // is split before the last 0 because \00 would be read as a single octal escape.
    EXPECT_EQ(cache.texture_keys, cache_keys({"_HAIR_ALL_BLON0", "2SHIR_ALL_RED_0",
                                              std::string("SHORT\0\0\0\0\0\0\0\0\0"
                                                          "0",
                                                          15)}));
    EXPECT_EQ(cache.texture_key_count, 3u);
    // BLON9 is turned into BLON0 before the comparison, and that key is already there, so the list
    // stays at 3.
    cache.add_texture_keys({"_HAIR_ALL_BLON9.TDX"});
    EXPECT_EQ(cache.texture_keys.size(), 3u);

    // EMPTY.BON is left out for its size of 0 and LOOK.SKM for its extension. The key is the name
    // without the extension.
    cache.load_bone_presets({{"MALE.BON", 8}, {"EMPTY.BON", 0}, {"MALE.BON", 8}, {"LOOK.SKM", 8}});
    EXPECT_EQ(cache.bone_preset_keys, cache_keys({"MALE", "MALE"}));  // no duplicate test

    std::vector<std::uint8_t> table = text_bytes("_HAIR_ 3 1 2 3 4 5 6 7\r\n");
    cache.load_man_sort_records(table.data(), table.size());
    ASSERT_EQ(cache.man_sort_records.size(), 1u);
    // This table has two rows, so a reload would give 2 records. The count of 1 below shows that a
    // filled list is left alone.
    table = text_bytes("_HAIR_ 3 1 2 3 4 5 6 7\r\n_LEGS_ 4 1 2 3 4 5 6 7\r\n");
    cache.load_man_sort_records(table.data(), table.size());
    EXPECT_EQ(cache.man_sort_records.size(), 1u);  // kept while it holds records
}

// A list goes into one of two slots chosen by the member name: 0 for the FEMALE names here, 1 for
// MALE and the other accepted names. Names starting with a digit, an empty name and an empty
// member leave both slots as they were.
TEST(AgentPartCacheLoading, MorphLists) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        int slot;  // -1: nothing changes
        std::uint64_t count;
    };
    const std::vector<Case> cases = {
        {"FEMALE.BIN", morph_list_bytes({"SHAPE_A", "SHAPE_B"}), 0, 2},
        {"FEMALE", morph_list_bytes({"SHAPE_A"}), 0, 1},
        {"MALE.BIN", morph_list_bytes({"SHAPE_C"}), 1, 1},
        {"OTHER.BIN", morph_list_bytes({}), 1, 0},  // only a terminator
        {"ONLY8.BIN", morph_list_bytes({"SHAPE_D"}, 8), 1,
         1},  // the terminator's first 8 bytes suffice
        {"1HAND.BIN", morph_list_bytes({"SHAPE_E"}), -1, 0},
        {"2HAND.BIN", morph_list_bytes({"SHAPE_E"}), -1, 0},
        {"MALE.BIN", {}, -1, 0},
        {"", morph_list_bytes({"SHAPE_E"}), -1, 0},
    };
    for (const Case& c : cases) {
        AgentPartCache cache;
        // The two slots get different old values, list {1} with count 7 and list {2} with count 8.
        // A slot s that is not loaded must therefore still hold {s + 1} and 7 + s, which also
        // catches a write to the wrong slot.
        cache.shape_morph_lists = {std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{2}};
        cache.shape_morph_counts = {7, 8};
        load_morph_list(cache, c.name, c.bytes.data(), c.bytes.size());
        for (int slot = 0; slot < 2; ++slot) {
            const auto s = static_cast<std::size_t>(slot);
            if (slot == c.slot) {
                // The stored list is the member's whole content with the terminator included,
                // while the count covers the names only: two names and a terminator give a count
                // of 2.
                EXPECT_EQ(cache.shape_morph_lists[s], c.bytes) << c.name;
                EXPECT_EQ(cache.shape_morph_counts[s], c.count) << c.name;
            } else {
                EXPECT_EQ(cache.shape_morph_lists[s],
                          std::vector<std::uint8_t>{static_cast<std::uint8_t>(s + 1)})
                    << c.name;
                EXPECT_EQ(cache.shape_morph_counts[s], 7 + s) << c.name;
            }
        }
    }

    struct Bad {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> cut =
        morph_list_bytes({"SHAPE_A"}, 7);  // terminator's first 8 bytes cut
    std::vector<std::uint8_t> none = morph_list_bytes({"SHAPE_A", "SHAPE_B"}, 0);
    // Seven bytes cannot hold the 8 that are needed to recognise a terminator, so this is an
    // error, whereas a member of 0 bytes in the cases above is simply ignored.
    const Bad bad[] = {
        {"MALE.BIN", std::vector<std::uint8_t>(7, 0)},
        {"MALE.BIN", cut},
        {"FEMALE.BIN", none},
    };
    for (const Bad& b : bad) {
        AgentPartCache cache;
        EXPECT_EQ(error_of([&] { load_morph_list(cache, b.name, b.bytes.data(), b.bytes.size()); }),
                  "00404060: morph list " + b.name + " has no terminating entry");
        // The list is checked before it is stored, so a refused member leaves the slots empty.
        EXPECT_TRUE(cache.shape_morph_lists[0].empty() && cache.shape_morph_lists[1].empty());
    }
}

// Locked parts are hidden by overwriting their keys with empty ones, and the full lists are saved
// first so that the originals remain available.
TEST(AgentPartCacheLoading, BlankingLockedKeys) {
    AgentPartCache cache;
    // The hair key is listed twice because each occurrence has to be blanked, not just the first.
    // The same key is also among the textures, to show that the part list is tried first.
    cache.part_keys = cache_keys({"_HAIR_LNG_BLON0", "_HAT-_CAP_NONE0", "_HAIR_LNG_BLON0"});
    cache.texture_keys = cache_keys({"_HAIR_LNG_BLON0", "_HAT-_ALL_RED_0", "_SHIR_ALL_RED_0"});
    // Copies are needed because the call changes the lists in place. They serve as the expected
    // saved lists and supply the keys that must survive.
    const std::vector<AppearanceKey> parts = cache.part_keys;
    const std::vector<AppearanceKey> textures = cache.texture_keys;

    cache.blank_locked_keys({"_HAIR_LNG_BLON0", "_HAT-_ALL_RED_0", "_SHIR_ALL_RED_0.TDX"});
    // A name that is a part and a texture key blanks only the parts; one with
    // a '.' is skipped; the lists keep their length.
    EXPECT_EQ(cache.part_keys,
              (std::vector<AppearanceKey>{AppearanceKey{}, parts[1], AppearanceKey{}}));
    EXPECT_EQ(cache.texture_keys,
              (std::vector<AppearanceKey>{textures[0], AppearanceKey{}, textures[2]}));
    EXPECT_TRUE(cache.part_keys_saved);
    EXPECT_TRUE(cache.texture_keys_saved);
    EXPECT_EQ(cache.saved_part_keys, parts);
    EXPECT_EQ(cache.saved_texture_keys, textures);

    // The second call keeps the lists saved by the first.
    cache.blank_locked_keys({"_HAT-_CAP_NONE0"});
    // The second call blanks the hat in the middle, and the two hair keys were blanked before, so
    // three empty keys remain. Saving again at this point would have stored the half-blanked list.
    EXPECT_EQ(cache.part_keys, std::vector<AppearanceKey>(3));
    EXPECT_EQ(cache.saved_part_keys, parts);
    EXPECT_EQ(cache.saved_texture_keys, textures);
}

// The host the front end's disc services give the loaders, over an image.
AgentPartDiscHost image_host(DiscImage& image) {
    // The callbacks hold a reference to the image, so the image must outlive the host and each
    // copy made of it.
    AgentPartDiscHost host;
    host.read_file = [&image](const AgentPartPath& path) { return image.read(image.file(path)); };
    // Members are reported by name and size in directory order, without reading their content. The
    // size is what lets a loader skip empty members.
    host.archive_members = [&image](const AgentPartPath& path) {
        std::vector<AgentPartMember> members;
        for (const HogEntry& entry : image.hog_entries(path))
            members.push_back({entry.name, entry.extent.size});
        return members;
    };
    host.read_member = [&image](const AgentPartPath& path, std::string_view name) {
        return image.read_hog_member(path, name);
    };
    return host;
}

using HogMembers = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The swap table is a parameter so that the same disc can be built once with a whole table and
// once with a cut one.
std::vector<disc_test::FixtureFile> agent_disc_files(std::vector<std::uint8_t> swap_table) {
    // Filler for members whose content no expectation looks at. What counts for them is the name
    // and that the size is not 0.
    const std::vector<std::uint8_t> mesh(24, 0x5A);
    const HogMembers textures = {{"_HAIR_ALL_BLON0.TDX", mesh},
                                 {"_HAIR_ALL_BLON1.TDX", mesh},
                                 {"2SHIR_ALL_RED_3.TDX", mesh}};
    // The members are mixed on purpose: a second variant of a head, an empty mesh, two lists meant
    // for the same slot, an empty list, and a 1HAND.BIN of 3 bytes. That last one is too short to
    // be a list, so the load succeeds only because its name is passed over.
    const HogMembers morphs = {{"_HEAD_STD_NONE0.SKF", mesh},
                               {"_HEAD_STD_NONE1.SKF", mesh},
                               {"1HAIR_LNG_BLON0.SKM", {}},
                               {"FEMALE.BIN", morph_list_bytes({"SHAPE_A", "SHAPE_B"})},
                               {"OTHER.bin", morph_list_bytes({"SHAPE_X"})},
                               {"MALE.BIN", morph_list_bytes({"SHAPE_C"})},
                               {"EMPTY.BIN", {}},
                               {"1HAND.BIN", std::vector<std::uint8_t>(3, 1)},
                               {"README.TXT", mesh}};
    // The hair mesh is empty here as well, but this archive's names count whatever their size. The
    // two shirts are variants of one part, and the vest has the wrong extension for a mesh.
    const HogMembers meshes = {{"1HAIR_LNG_BLON0.SKM", {}},
                               {"_SHIR_TEE_NONE0.SKM", mesh},
                               {"_SHIR_TEE_NONE2.SKM", mesh},
                               {"_VEST_STD_NONE0.SKF", mesh},
                               {"MALE.BON", mesh},
                               {"EMPTY.BON", {}}};
    const HogMembers level_meshes = {{"_COAT_LNG_NONE0.SKM", mesh}, {"GUARD.BON", mesh}};
    const HogMembers level_textures = {{"_COAT_ALL_GREY4.TDX", mesh}};
    // The level cache takes its morphs from this common archive, so its names differ from those of
    // the front end and show which archive was read.
    const HogMembers common_morphs = {{"_HEAD_STD_NONE0.SKF", mesh},
                                      {"MALE.BIN", morph_list_bytes({"SHAPE_M"})}};
    return {
        {"GAMEDATA/FRONTEND/SWAPIT.TBL", std::move(swap_table)},
        {"GAMEDATA/FRONTEND/MANSORT2.TXT",
         text_bytes("_HAIR_ 3 1 2 3 4 5 6 7\r\n_LEGS_ 4 1 2 3 4 5 6 7\r\n")},
        {"GAMEDATA/FRONTEND/MANTEX.HOG", disc_test::make_hog(textures)},
        {"GAMEDATA/FRONTEND/MORPH.HOG", disc_test::make_hog(morphs)},
        {"GAMEDATA/FRONTEND/MANSKM.HOG", disc_test::make_hog(meshes)},
        {"GAMEDATA/COMMON/MORPH.HOG", disc_test::make_hog(common_morphs)},
        {"GAMEDATA/M01/NPCSKM.HOG", disc_test::make_hog(level_meshes)},
        {"GAMEDATA/M01/NPCTEX.HOG", disc_test::make_hog(level_textures)},
    };
}

TEST(AgentPartCacheDisc, FrontEndAndLevelCachesFromAnImage) {
    if (!disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso and isoinfo are needed";
    disc_test::TempDir dir;
    // The table is two rules and a 16-byte terminator, 128 + 128 + 16 = 272 bytes.
    std::vector<std::uint8_t> swap_table = swap_rule_bytes(1);
    const std::vector<std::uint8_t> second = swap_rule_bytes(2);
    swap_table.insert(swap_table.end(), second.begin(), second.end());
    swap_table.resize(swap_table.size() + 16, 0);
    disc_test::OpenImage opened(
        disc_test::make_iso(dir.path(), "agent", agent_disc_files(swap_table)));
    const AgentPartDiscHost host = image_host(opened.image);

    const AgentPartCache front = load_front_end_part_cache(host);
    EXPECT_TRUE(front.swap_rules_enabled);
    ASSERT_EQ(front.swap_rules.size(), 2u);
    // Checking the last byte of the second rule shows that the record was read to its full length
    // and from the right offset.
    EXPECT_EQ(front.swap_rules[1].bytes[127], 2);
    ASSERT_EQ(front.man_sort_records.size(), 2u);
    EXPECT_EQ(front.man_sort_records[1].klass, 4);
    EXPECT_EQ(front.texture_keys, cache_keys({"_HAIR_ALL_BLON0", "2SHIR_ALL_RED_0"}));
    EXPECT_EQ(front.texture_key_count, 2u);
    // The empty mesh is skipped in MORPH.HOG but kept from MANSKM.HOG.
    EXPECT_EQ(front.part_keys,
              cache_keys({"_HEAD_STD_NONE0", "1HAIR_LNG_BLON0", "_SHIR_TEE_NONE0"}));
    EXPECT_EQ(front.part_key_count, 3u);
    EXPECT_EQ(front.bone_preset_keys, cache_keys({"MALE"}));
    EXPECT_EQ(front.shape_morph_lists[0], morph_list_bytes({"SHAPE_A", "SHAPE_B"}));
    EXPECT_EQ(front.shape_morph_counts[0], 2u);
    EXPECT_EQ(front.shape_morph_lists[1],
              morph_list_bytes({"SHAPE_C"}));  // MALE.BIN came after OTHER.bin
    EXPECT_EQ(front.shape_morph_counts[1], 1u);

    // A level cache has neither swap rules nor sort records, and its switch is off. Its parts
    // start with the common morph archive's head, followed by the level's own meshes.
    const AgentPartCache level = load_level_part_cache(host, "M01");
    EXPECT_FALSE(level.swap_rules_enabled);
    EXPECT_TRUE(level.swap_rules.empty());
    EXPECT_TRUE(level.man_sort_records.empty());
    EXPECT_EQ(level.part_keys, cache_keys({"_HEAD_STD_NONE0", "_COAT_LNG_NONE0"}));
    EXPECT_EQ(level.texture_keys, cache_keys({"_COAT_ALL_GREY0"}));
    EXPECT_EQ(level.bone_preset_keys, cache_keys({"GUARD"}));
    EXPECT_EQ(level.shape_morph_lists[1], morph_list_bytes({"SHAPE_M"}));
    EXPECT_TRUE(level.shape_morph_lists[0].empty());

    // The level name becomes a directory of the path, so an unknown level fails in the image
    // lookup, and that error reaches the caller unchanged.
    EXPECT_EQ(error_of([&] { (void)load_level_part_cache(host, "M02"); }),
              "ISO file component not found: M02");

    // A table whose last rule is cut short is refused.
    swap_table.resize(128 + 100);
    // The table now has 228 bytes, one whole rule and 100 of the next 128. It could be shortened
    // here because the fixture function took its own copy for the first image.
    disc_test::OpenImage cut(disc_test::make_iso(dir.path(), "cut", agent_disc_files(swap_table)));
    EXPECT_EQ(error_of([&] { (void)load_front_end_part_cache(image_host(cut.image)); }),
              "004037f0: rule record past the end of SWAPIT.TBL");
}

// A callback that is not set is reported by name when a loader comes to need it, so each host
// below is filled just far enough to reach the next gap.
TEST(AgentPartCacheDisc, AnEmptyHostSlotFailsByName) {
    AgentPartDiscHost host;
    // Empty content is valid for the tables, so the front-end loader gets past them and stops at
    // the first archive.
    host.read_file = [](const AgentPartPath&) { return std::vector<std::uint8_t>{}; };
    EXPECT_EQ(error_of([&] { (void)load_front_end_part_cache(host); }),
              "Agent part cache: the host has no archive_members service.");
    // The member must have an accepted name and a size other than 0, or the loader would have no
    // reason to read it and would not reach the missing callback.
    host.archive_members = [](const AgentPartPath&) {
        return std::vector<AgentPartMember>{{"MALE.BIN", 32}};
    };
    EXPECT_EQ(error_of([&] { (void)load_level_part_cache(host, "M01"); }),
              "Agent part cache: the host has no read_member service.");
    EXPECT_EQ(error_of([&] { (void)load_front_end_part_cache(AgentPartDiscHost{}); }),
              "Agent part cache: the host has no read_file service.");
}

}  // namespace
}  // namespace tovik
