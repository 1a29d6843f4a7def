/*
 * Checks how text IDs and keys map onto one or two string pools. IDs run through the first pool
 * and on into the second, so the first pool's size decides where level texts begin. Lookups by key
 * give -1 or no text for an absent key but throw for a key no pool could store, while lookups by
 * ID give nothing for negative IDs and throw past the end.
 */
#include "localization.h"

#include "string_pool_writer.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using testing::numbered_pool;
using testing::StringPoolWriter;

constexpr const char* outside = "Localization text ID outside loaded pools";
// tag_text has its own message for an ID past the end, distinct from the one text gives.
constexpr const char* tag_outside = "unhosted(0x3fdae0): a string tag id outside the loaded pools";

StringPool pool_of(const std::vector<std::uint8_t>& bytes) { return parse_string_pool(bytes); }

// A common pool of 100 entries ("c0".."c99") and a level pool of 50 ("l0".."l49").
Localization common_and_level() {
    Localization loc(pool_of(numbered_pool("C", 100)));
    loc.add_pool(pool_of(numbered_pool("L", 50)));
    return loc;
}

TEST(Localization, IdsCountAcrossBothPools) {
    Localization loc(pool_of(StringPoolWriter().add("c0", "common 0").add("shared", "common shared").bytes()));
    loc.add_pool(pool_of(StringPoolWriter().add("Shared", "level shared").add("lvl", "level 1").bytes()));
    struct Case {
        std::optional<std::string> key;
        std::int32_t id;
        std::optional<std::string> text;
    };
    // The first pool has two entries, so the level pool's keys are 2 and 3. A key lookup for
    // "shared" stops at ID 1 and doesn't get as far as the level's entry.
    const std::vector<Case> cases = {
        {"c0", 0, "common 0"},
        {"SHARED", 1, "common shared"},  // the first pool wins
        {"Lvl", 3, "level 1"},
        {"absent", -1, std::nullopt},
        {std::nullopt, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string label = c.key.value_or("<no key>");
        // The view points into the case's own string, which lives through both lookups.
        const std::optional<std::string_view> key = c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
        EXPECT_EQ(loc.id_of(key), c.id) << label;
        const auto text = loc.text_for_key(key);
        EXPECT_EQ(text ? std::optional<std::string>(std::string(*text)) : std::nullopt, c.text) << label;
    }
}

TEST(Localization, TextByIdAcrossPoolBoundaries) {
    const Localization loc = common_and_level();
    struct Case {
        std::int32_t id;
        std::optional<std::string> text;
        std::string error;
    };
    // The pools hold 100 and 50 entries: 99 and 100 are the two sides of their border and 149 is
    // the last ID. Negative IDs mean no text and raise no error. The lowest int is written as a
    // subtraction because 2147483648 doesn't fit an int literal.
    const std::vector<Case> cases = {
        {0, "C text 0", ""},
        {99, "C text 99", ""},
        {100, "L text 0", ""},
        {149, "L text 49", ""},
        {150, std::nullopt, outside},
        {0x7FFFFFFF, std::nullopt, outside},
        {-1, std::nullopt, ""},
        {-2147483647 - 1, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::optional<std::string> got;
        const std::string error = error_of([&] {
            if (const auto text = loc.text(c.id))
                got = std::string(*text);
        });
        EXPECT_EQ(error, c.error) << c.id;
        EXPECT_EQ(got, c.text) << c.id;
    }
}

TEST(Localization, WithoutSecondPoolIdsEndWithTheFirst) {
    const Localization loc(pool_of(numbered_pool("C", 3)));
    EXPECT_EQ(loc.text(2), std::optional<std::string_view>("C text 2"));
    EXPECT_EQ(error_of([&] { loc.text(3); }), outside);
    EXPECT_EQ(error_of([&] { loc.tag_text(3); }), tag_outside);
    EXPECT_EQ(loc.id_of("l0"), -1);
}

TEST(Localization, AddPoolReplacesTheSecondPool) {
    Localization loc = common_and_level();
    // Taken before the level pool is replaced; replacing it must not move or free the first pool's
    // strings.
    const std::string_view common_text = *loc.text(7);
    loc.add_pool(pool_of(StringPoolWriter().add("other", "other level").bytes()));
    EXPECT_EQ(loc.text(100), std::optional<std::string_view>("other level"));
    EXPECT_EQ(loc.id_of("other"), 100);
    EXPECT_EQ(loc.id_of("l0"), -1);
    // ID 101 was valid while the level pool had 50 entries; the new one has a single entry, at ID
    // 100.
    EXPECT_EQ(error_of([&] { loc.text(101); }), outside);
    // Texts of the first pool stay reachable through views taken earlier.
    EXPECT_EQ(common_text, "C text 7");
}

TEST(Localization, LookupKeysNoPoolCouldHoldFail) {
    const Localization loc = common_and_level();
    // The first key has 16 characters, which leaves no room for a NUL in the field, and the second
    // holds a control character.
    for (const std::string& key : {std::string("a_sixteen_char_k"), std::string("tab\t")}) {
        EXPECT_EQ(error_of([&] { loc.id_of(key); }), "Malformed or unsupported string pool") << key;
        EXPECT_EQ(error_of([&] { loc.text_for_key(key); }), "Malformed or unsupported string pool") << key;
    }
}

TEST(Localization, TagTextGivesTheStoredKey) {
    Localization loc(pool_of(StringPoolWriter()
                                 .add("a", "")
                                 .add("b", "")
                                 .add("c", "")
                                 .add("d", "")
                                 .add("e", "")
                                 .add("TransferAmmo", "")
                                 .add_raw(std::string("Ab\0CD\0\0\0\0\0\0\0\0\0\0\0", 16), 4, std::string("x\0\0\0", 4))
                                 .bytes()));
    loc.add_pool(pool_of(StringPoolWriter().add("LEVEL_KEY", "").bytes()));
    struct Case {
        std::int32_t id;
        std::string tag;
        std::string error;
    };
    // The tag is the stored key in lower case, up to the first NUL: the raw field "Ab", NUL, "CD"
    // gives "ab". Seven entries in the first pool put "level_key" at 7, so 8 is the first ID
    // outside.
    const std::vector<Case> cases = {
        {-1, "", ""},
        {-100, "", ""},
        {5, "transferammo", ""},
        {6, "ab", ""},
        {7, "level_key", ""},
        {8, "", tag_outside},
    };
    for (const Case& c : cases) {
        std::string tag;
        EXPECT_EQ(error_of([&] { tag = loc.tag_text(c.id); }), c.error) << c.id;
        EXPECT_EQ(tag, c.tag) << c.id;
    }
}

TEST(Localization, TagTextOfAKeyFieldWithoutNulFails) {
    // Only a pool built by hand can hold such a field.
    StringPool pool;
    pool.entries.push_back(StringPoolEntry{});
    // Filling the whole field leaves no terminator for tag_text to stop at.
    pool.entries[0].key.fill('k');
    const Localization loc(std::move(pool));
    EXPECT_EQ(error_of([&] { loc.tag_text(0); }), "unhosted(0x3fdae0): a pool key with no NUL");
}

}  // namespace
}  // namespace tovik
