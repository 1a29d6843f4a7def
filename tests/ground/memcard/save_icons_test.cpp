/*
 * Checks how the two save icon files, the icon itself and icon.sys, are built from data inside an
 * executable. Executable serves made-up regions by address; read_save_icon_sources collects the
 * template, strings and character table through its reader, and build_save_icons turns them into
 * files, fetching the icon through a callback. The tests then compare offsets in the result with
 * the template, and change one source at a time to see which error it raises.
 */
#include "save_icons.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::test {
#ifdef TOVIK_HAVE_SAVE_ICON_TITLES
extern const std::vector<std::pair<std::string, std::string>> kSaveIconTitles;
#endif
}  // namespace tovik::test

namespace save_icons_test {
using tovik::test::error_of;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// The Shift-JIS table of the executable: space, '0', '-' and '!'.
std::vector<std::uint8_t> character_table() {
    // 132 bytes are 33 entries of 4: the Shift-JIS code with its low byte first, the ASCII
    // character, and a zero. '0' is the second row, so it lands in entry 6 at byte 24 as 4F 82 30
    // 00.
    std::vector<std::uint8_t> table(132, 0);
    const std::vector<std::array<std::uint8_t, 3>> rows{
        {0x40, 0x81, ' '}, {0x4F, 0x82, '0'}, {0x7C, 0x81, '-'}, {0x49, 0x81, '!'}};
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < 3; ++j)
            table[4 * (i + 5) + j] = rows[i][j];  // not the first entries
    return table;
}

// A made-up executable: regions at console addresses.
struct Executable {
    std::map<std::uint32_t, std::vector<std::uint8_t>> regions;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;

    Executable() {
        // Neighbouring bytes differ, so a template byte that was overwritten or shifted shows up
        // in the comparisons.
        std::vector<std::uint8_t> icon_sys(964);
        for (std::size_t i = 0; i < icon_sys.size(); ++i)
            icon_sys[i] = static_cast<std::uint8_t>(i * 3 + 1);
        regions[0x493C40] = icon_sys;
        regions[0x4BEDA8] = bytes_of("VQ3D");
        regions[0x4BEDB0] = bytes_of(std::string("Agent 1") + std::string(57, '\0'));
        regions[0x494020] = character_table();
        regions[0x494008] = {0x00, 0x51, 0x4A, 0x00};  // 0x004a5100
        regions[0x4A5100] = bytes_of(std::string("VQ3.ICO") + std::string(25, '\0'));
        regions[0x4BED20] = bytes_of(std::string("ICONS\\") + std::string(26, '\0'));
    }
    // The reader keeps a pointer to this object, which must outlive it. An address that does not
    // start a region throws from at(), and a region shorter than count gives fewer bytes.
    tovik::ExecutableReader reader() {
        return [this](std::uint32_t address, std::uint32_t count) {
            asked.emplace_back(address, count);
            const auto& region = regions.at(address);
            return std::vector<std::uint8_t>(region.begin(),
                                             region.begin() + std::min<std::size_t>(count, region.size()));
        };
    }
};

std::vector<std::uint8_t> icon(std::size_t n) {
    std::vector<std::uint8_t> out{0, 0, 1, 0};
    out.resize(n, 0x5A);
    return out;
}

TEST(SaveIcons, BuildsTheIconAndIconSys) {
    Executable exe;
    const tovik::SaveIconSources sources = tovik::read_save_icon_sources(exe.reader());
    // The order matters in one place: the four bytes at 0x494008 hold the address 0x4A5100, so
    // they have to be read before the icon name can be.
    EXPECT_EQ(exe.asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                             {0x493C40, 964}, {0x4BEDA8, 4}, {0x4BEDB0, 64}, {0x494020, 132},
                             {0x494008, 4}, {0x4A5100, 32}, {0x4BED20, 32}}));
    EXPECT_EQ(sources.title, "Agent 1");
    EXPECT_EQ(sources.icon_file_name, "VQ3.ICO");
    EXPECT_EQ(sources.icon_directory, "ICONS\\");

    std::string asked_path;
    const auto files = tovik::build_save_icons(sources, [&](const std::string& path) {
        asked_path = path;
        return icon(2048);
    });
    EXPECT_EQ(asked_path, "ICONS\\VQ3.ICO");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "VQ3.ICO");
    EXPECT_EQ(files[0].bytes.size(), 2048u);
    EXPECT_EQ(files[1].name, "icon.sys");
    const auto& sys = files[1].bytes;
    ASSERT_EQ(sys.size(), 964u);
    EXPECT_EQ(std::string(sys.begin(), sys.begin() + 4), "VQ3D");
    // The icon's name goes into three slots 0x40 bytes apart. Building the string from a bare
    // pointer also checks that a NUL follows the name.
    for (const std::size_t at : {0x104u, 0x144u, 0x184u})
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sys.data() + at)), "VQ3.ICO");
    // Two bytes a character, high byte first: A is 82 60 and the space is 81 40 from the table.
    // '1' has no row of its own; its code 82 50 is one past the row of '0'. Seven characters and a
    // two-byte terminator make 16 bytes.
    const std::vector<std::uint8_t> title{0x82, 0x60, 0x82, 0x87, 0x82, 0x85, 0x82, 0x8E,
                                          0x82, 0x94, 0x81, 0x40, 0x82, 0x50, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(sys.begin() + 0xC0, sys.begin() + 0xC0 + 16), title);
    const auto& tmpl = exe.regions[0x493C40];
    EXPECT_EQ(sys[0xC0 + 16], tmpl[0xC0 + 16]);  // the rest stays the template's
    EXPECT_EQ(sys[4], tmpl[4]);
    EXPECT_EQ(sys[963], tmpl[963]);

    // An icon of exactly 20 bytes is enough.
    EXPECT_EQ(tovik::build_save_icons(sources, [](const std::string&) { return icon(20); })[0].bytes.size(), 20u);
}

#ifdef TOVIK_HAVE_SAVE_ICON_TITLES
TEST(SaveIcons, TitlesAreTheShiftJisOfTheirFullWidthText) {
    for (const auto& [ascii, expected] : tovik::test::kSaveIconTitles) {
        SCOPED_TRACE(ascii);
        const auto got = tovik::shift_jis_title(ascii, character_table(), 32);
        // Built from iterators, the string keeps its zero bytes, so the terminator is compared as
        // well.
        EXPECT_EQ(std::string(got.begin(), got.end()), expected);
    }
}
#endif

TEST(SaveIcons, LongTitlesAreCutAndUnknownCharactersAreZero) {
    // 40 letters are cut to 32, and 32 * 2 + 2 bytes of terminator give 66.
    const auto cut = tovik::shift_jis_title(std::string(40, 'a'), character_table(), 32);
    EXPECT_EQ(cut.size(), 66u);
    // Letters need no table row, so 'a' still becomes 82 81. '?' does need one, and without it
    // gives two zero bytes ahead of the terminator.
    std::vector<std::uint8_t> empty_table(132, 0);
    EXPECT_EQ(tovik::shift_jis_title("a?", empty_table, 32),
              (std::vector<std::uint8_t>{0x82, 0x81, 0, 0, 0, 0}));
}

TEST(SaveIcons, Refusals) {
    Executable exe;
    const tovik::SaveIconSources good = tovik::read_save_icon_sources(exe.reader());
    struct Case {
        std::string name;
        std::function<void()> run;
        std::string error;
    };
    // Copies the good sources and changes one field, so a case can fail for that field alone.
    auto with = [&](auto change) {
        tovik::SaveIconSources s = good;
        change(s);
        return s;
    };
    // The cases sit just past the limits: an icon needs 20 bytes, the template exactly 964, the
    // magic exactly 4 and the table 132. An icon name of 64 bytes would leave no room for its NUL
    // in a 64-byte slot.
    const std::vector<Case> cases{
        {"19-byte icon",
         [&] { tovik::build_save_icons(good, [](const std::string&) { return icon(19); }); },
         "VQ3 save icons: ICONS\\VQ3.ICO is not a VQ3 icon"},
        {"wrong header",
         [&] {
             tovik::build_save_icons(good, [](const std::string&) {
                 auto b = icon(64);
                 b[2] = 2;
                 return b;
             });
         },
         "VQ3 save icons: ICONS\\VQ3.ICO is not a VQ3 icon"},
        {"template size", [&] { tovik::build_icon_sys(with([](auto& s) { s.icon_sys_template.pop_back(); })); },
         "VQ3 save icons: bad icon.sys source sizes"},
        {"magic size", [&] { tovik::build_icon_sys(with([](auto& s) { s.magic.push_back('X'); })); },
         "VQ3 save icons: bad icon.sys source sizes"},
        {"magic cut by a NUL", [&] { tovik::build_icon_sys(with([](auto& s) { s.magic[1] = 0; })); },
         "VQ3 save icons: icon.sys has no VQ3D magic"},
        {"short table", [&] { tovik::build_icon_sys(with([](auto& s) { s.character_table.resize(131); })); },
         "VQ3 save icons: short Shift-JIS table"},
        {"empty icon name", [&] { tovik::build_icon_sys(with([](auto& s) { s.icon_file_name.clear(); })); },
         "VQ3 save icons: bad icon file name"},
        {"64-byte icon name",
         [&] { tovik::build_icon_sys(with([](auto& s) { s.icon_file_name.assign(64, 'n'); })); },
         "VQ3 save icons: bad icon file name"},
        {"unterminated title",
         [&] {
             // 64 letters without a NUL fill the whole region, so this fails while the sources are
             // read, before anything is built.
             Executable bad;
             bad.regions[0x4BEDB0] = std::vector<std::uint8_t>(64, 'T');
             tovik::read_save_icon_sources(bad.reader());
         },
         "VQ3 save icons: an unterminated string in the executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.run), c.error);
    }
    // The counterpart to the magic cases: four intact bytes are accepted.
    tovik::SaveIconSources magic = good;
    magic.magic = bytes_of("VQ3D");
    EXPECT_EQ(tovik::build_icon_sys(magic)[3], 'D');
}

}  // namespace save_icons_test
