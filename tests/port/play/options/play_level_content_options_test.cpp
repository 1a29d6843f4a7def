/*
 * Checks the level and content option handler: the defaults with no arguments, the error text of
 * refused values, the stored form of accepted ones, and how textures attach to parts. Order
 * matters in these lists, since a later value replaces an earlier one and --tex refers to the part
 * given before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "option_table_runner.h"
#include "play_options.h"

namespace play_level_content_options_test {

using tovik::play::PlayOptions;
using tovik::test::error_of;

PlayOptions parse(std::vector<std::wstring> args) {
    return tovik::play::test::run_option_table(tovik::play::parse_level_content_option,
                                               std::move(args));
}

TEST(LevelContentOptions, DefaultsBeforeAnyOption) {
    const PlayOptions o = parse({});
    EXPECT_EQ(o.mission, "TORONTO1");
    EXPECT_EQ(o.skeleton, "MALE.SKEL");
    EXPECT_EQ(o.motion, "CoreMotions");
    EXPECT_TRUE(o.shadows);
    EXPECT_TRUE(o.fog);
    EXPECT_EQ(o.mods_lod, tovik::play::ModsLod::kAuto);
    EXPECT_FALSE(o.mods_texture_cap);
    EXPECT_FALSE(o.start);
}

TEST(LevelContentOptions, MessagesOfEveryRefusedValue) {
    struct Case {
        std::vector<std::wstring> args;
        std::string error;
    };
    // An empty error marks an accepted list. --start wants four numbers, and a leading plus is
    // refused as in the other strict numbers. A lone dot has its own message because it passes the
    // character check, whereas a.b is a valid name. --mods-texture-cap gives its range message for
    // everything it refuses, including 12MB and a value too large for 32 bits, where --npc-serial
    // would say Invalid number.
    const Case cases[] = {
        {{L"--iso"}, "Missing sandbox argument"},
        {{L"--start", L"1", L"2", L"3"}, "Missing sandbox argument"},
        {{L"--start", L"1", L"2", L"3", L"+4"}, "Invalid number: +4"},
        {{L"--npc-serial", L"12x"}, "Invalid number: 12x"},
        {{L"--tex", L"T1"}, "--tex follows a part"},
        {{L"--mission", L"a/b"}, "Asset names must be printable ASCII basenames"},
        {{L"--part", L"."}, "Invalid asset name"},
        {{L"--morph-part", L"A:B"}, "Asset names must be printable ASCII basenames"},
        {{L"--mods-lod", L"Auto"}, "--mods-lod needs auto or off"},
        {{L"--mods-lod", L"\u00e9"}, "Non-ASCII argument"},
        {{L"--mods-texture-cap", L"65537"}, "--mods-texture-cap needs 0..65536 (MB)"},
        {{L"--mods-texture-cap", L"-1"}, "--mods-texture-cap needs 0..65536 (MB)"},
        {{L"--mods-texture-cap", L"12MB"}, "--mods-texture-cap needs 0..65536 (MB)"},
        {{L"--mods-texture-cap", L"99999999999"}, "--mods-texture-cap needs 0..65536 (MB)"},
        {{L"--mission", L"a.b"}, ""},
        {{L"--mods-texture-cap", L"65536"}, ""},
        {{L"--mods-texture-cap", L"0"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { parse(c.args); }), c.error) << c.error;
    }
}

TEST(LevelContentOptions, ValuesAsStored) {
    const PlayOptions o =
        parse({L"--mission", L"toronto2", L"--iso", L"a.iso", L"--iso", L"b.iso"});
    // The mission name is stored in upper case, unlike the skeleton name below, which keeps the
    // case it was given in.
    EXPECT_EQ(o.mission, "TORONTO2");
    // A repeated option replaces the earlier value.
    EXPECT_EQ(o.iso, L"b.iso");
    const PlayOptions p =
        parse({L"--graph", L"local/gr\u00e4ph", L"--skeleton", L"female.skel", L"--start", L"1",
               L"-2.5", L"3e1", L"90", L"--npc-serial", L"-7", L"--no-shadows", L"--no-fog",
               L"--mods-lod", L"off", L"--mods-texture-cap", L"0", L"--mods-texture-cap", L"512"});
    // Paths may hold non-ASCII characters; the ASCII rule applies to names and keywords.
    EXPECT_EQ(p.graph, L"local/gr\u00e4ph");
    EXPECT_EQ(p.skeleton, "female.skel");
    // The exponent form is accepted, so 3e1 is stored as 30.
    EXPECT_EQ(*p.start, (std::array<float, 4>{1.0f, -2.5f, 30.0f, 90.0f}));
    EXPECT_EQ(*p.npc_serial, -7);
    EXPECT_FALSE(p.shadows);
    EXPECT_FALSE(p.fog);
    EXPECT_EQ(p.mods_lod, tovik::play::ModsLod::kOff);
    // The earlier 0 is a valid value too, but the later 512 wins.
    EXPECT_EQ(*p.mods_texture_cap, 512u);
}

TEST(LevelContentOptions, TexturesBelongToThePartBeforeThem) {
    using tovik::play::PlayPart;
    PlayOptions o = parse({L"--part", L"A", L"--tex", L"t1", L"--morph-part", L"B"});
    // The option chooses the first field of the part: MANSKM.HOG for --part and MORPH.HOG for
    // --morph-part.
    EXPECT_EQ(o.parts, (std::vector<PlayPart>{{"MANSKM.HOG", "A"}, {"MORPH.HOG", "B"}}));
    // Texture i belongs to part i, but the list ends at the last part that was given one. Part B
    // has no entry here, so code that walks the parts must check the size of textures before
    // indexing it. The name t1 is stored in upper case.
    EXPECT_EQ(o.textures, (std::vector<std::string>{"T1"}));
    o = parse({L"--part", L"A", L"--tex", L"T1", L"--tex", L"T2"});
    // A second --tex for the same part overwrites the first instead of adding an entry.
    EXPECT_EQ(o.textures, (std::vector<std::string>{"T2"}));
    o = parse({L"--part", L"A", L"--part", L"B", L"--part", L"C", L"--tex", L"T3"});
    // A and B have no texture, so empty strings are put in to keep T3 at index 2, the index of
    // part C.
    EXPECT_EQ(o.textures, (std::vector<std::string>{"", "", "T3"}));
}

}  // namespace play_level_content_options_test
