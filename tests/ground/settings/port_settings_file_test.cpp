// The settings file's grammar, its rewrite that keeps the player's layout,
// and loading and saving on disk.

#include "error_text.h"
#include "port_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tovik {
namespace {

using settings_test::read_bytes;
using settings_test::TempDir;
using settings_test::write_bytes;
using test::error_of;

// The expected texts for newly created files start with this line. Files that already hold
// something keep their own first line instead, so those expectations leave it out.
const std::string header = std::string(port_settings_header) + "\n";

// Line feeds survive at both ends, so the helper must be given one line at a time: "\nx\n" comes
// back unchanged, while " \t a b \r" becomes "a b" with its inner blank kept.
TEST(PortSettingsText, TrimRemovesBlanksTabsAndCarriageReturnsOnly) {
    EXPECT_EQ(trim_setting_text(" \t a b \r"), "a b");
    EXPECT_EQ(trim_setting_text("\r\r"), "");
    EXPECT_EQ(trim_setting_text("\nx\n"), "\nx\n");
    EXPECT_EQ(trim_setting_text(""), "");
}

// The flag reader compares the text as it stands and does no trimming of its own: " 1" fails here,
// yet "fullscreen =  1" parses below because the file parser trims the value before it reaches the
// flag.
TEST(PortSettingsText, FlagTakesExactlyZeroOrOne) {
    EXPECT_TRUE(parse_setting_flag("vsync", "1"));
    EXPECT_FALSE(parse_setting_flag("vsync", "0"));
    for (const char* bad : {"", "true", "01", " 1", "2"}) {
        EXPECT_EQ(error_of([&] { parse_setting_flag("vsync", bad); }),
                  std::string("port settings: vsync takes 0 or 1, not '") + bad + "'");
    }
}

// Two failures are told apart: "shape" for text that is not four integers, and "order" for four
// good integers whose edges enclose no area. The error column holds a short tag, which the loop
// turns into the full message.
TEST(PortSettingsText, WindowForms) {
    struct Case {
        const char* value;
        PortWindowRect rect;
        const char* error;
    };
    const std::string shape = "port settings: window takes left,top,right,bottom, not '";
    const std::string order = "port settings: window needs right > left and bottom > top, not '";
    // The edges span the whole 32-bit range. In the fourth row right minus left is 4294967295,
    // which does not fit an int, so the order rule cannot rest on a plain int subtraction. One
    // past the top, 2147483648, counts as a shape error. Equal edges, as in 10,0,10,720, fail the
    // order rule.
    const Case cases[] = {
        {"0,0,1280,720", {0, 0, 1280, 720}, nullptr},
        {"0, 0 ,1280,720", {0, 0, 1280, 720}, nullptr},
        {"-1920,+10,-640,730", {-1920, 10, -640, 730}, nullptr},
        {"-2147483648,0,2147483647,1", {-2147483648, 0, 2147483647, 1}, nullptr},
        {"0,0,1280", {}, "shape"},
        {"0,0,1280,720,5", {}, "shape"},
        {"0,,1280,720", {}, "shape"},
        {"0,0,1280,", {}, "shape"},
        {"0,0,12x0,720", {}, "shape"},
        {"0,0,2147483648,720", {}, "shape"},
        {"0,0,1280,+-720", {}, "shape"},
        {"", {}, "shape"},
        {"10,0,10,720", {}, "order"},
        {"0,720,1280,0", {}, "order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.error == nullptr) {
            EXPECT_EQ(parse_window_rect("window", c.value), c.rect);
        } else {
            const std::string& prefix = std::string(c.error) == "shape" ? shape : order;
            EXPECT_EQ(error_of([&] { parse_window_rect("window", c.value); }),
                      prefix + c.value + "'");
        }
    }
}

// Typed keys land in their own members and must not show up in entries as well, or a rewrite would
// have two sources for the same line.
TEST(PortSettingsText, ParsesTypedFieldsAndKeepsOtherLinesInOrder) {
    // One text covers the grammar: a byte-order mark, mixed line ends, blanks round the key and
    // value, indented comments and a last line with no end. A # starts a comment only at the front
    // of a line, so a#b stays whole, and a line splits at its first =, so "expr= a=b " gives the
    // value "a=b".
    const PortSettings s = parse_port_settings(
        "\xEF\xBB\xBFvsync=0\r\n"
        "  fullscreen =  1\r\n"
        "# comment=1\n"
        "   # indented comment\n"
        "\n"
        "mods_folder=a#b\n"
        "mod.x=1\n"
        "empty=\n"
        "mod.x=0\n"
        "expr= a=b \n"
        "window=0, 0 ,1280,720\n"
        "coop_partner=1");  // no final LF
    EXPECT_FALSE(s.vsync);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_TRUE(s.coop_partner);
    EXPECT_TRUE(s.has_window);
    EXPECT_EQ(s.window, (PortWindowRect{0, 0, 1280, 720}));
    // Untyped keys are a list and not a map: mod.x appears twice, in file order, with both values.
    // Getters and the rewrite depend on that order.
    const std::vector<PortSettingEntry> entries = {
        {"mods_folder", "a#b"}, {"mod.x", "1"}, {"empty", ""}, {"mod.x", "0"}, {"expr", "a=b"}};
    EXPECT_EQ(s.entries, entries);
}

// An empty text, a lone mark and a text of blank and comment lines are all valid and equal a
// default-built PortSettings. For repeated typed keys the later line decides, tried in both
// directions so that the default of vsync cannot hide a mistake.
TEST(PortSettingsText, DefaultsAndLastTypedLineWins) {
    for (const char* text : {"", "\xEF\xBB\xBF", "\n\n# only comments\n  \r\n"}) {
        EXPECT_EQ(parse_port_settings(text), PortSettings{});
    }
    EXPECT_FALSE(parse_port_settings("vsync=1\nvsync=0\n").vsync);
    EXPECT_TRUE(parse_port_settings("vsync=0\nvsync=1\n").vsync);
    // Two bytes of a mark are not a mark, and no key=value either.
    EXPECT_EQ(error_of([] { parse_port_settings("\xEF\xBB"); }),
              "port settings: line 1 is not key=value");
}

TEST(PortSettingsText, MalformedLinesFailWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"a=1\n\n=1\n", "port settings: line 3 is not key=value"},
        {"# c\njunk\n", "port settings: line 2 is not key=value"},
        {"\xEF\xBB\xBF\r\n  =x\r\n", "port settings: line 2 is not key=value"},
        {"a=1\nvsync=yes\n", "port settings: vsync takes 0 or 1, not 'yes'"},
        {"window=0,0,1280\n", "port settings: window takes left,top,right,bottom, not '0,0,1280'"},
        {"window=10,0,10,720",
         "port settings: window needs right > left and bottom > top, not '10,0,10,720'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of([&] { parse_port_settings(c.text); }), c.error);
    }
}

// Typed members keep their defaults here, which is why so many expected texts below contain
// coop_partner=0, fullscreen=0 and vsync=1.
PortSettings with_entries(std::vector<PortSettingEntry> entries) {
    PortSettings s;
    s.entries = std::move(entries);
    return s;
}

// The rewrite walks the old text and fills in new values where a key already has a line. Missing
// typed lines follow at the end in the order coop_partner, fullscreen, vsync, window, and after
// them the entries that found no place.
TEST(PortSettingsText, RewriteKeepsLayoutAndPlacesKeys) {
    PortSettings windowed = with_entries({});
    windowed.has_window = true;
    windowed.window = {-10, 20, 1290, 740};
    struct Case {
        const char* name;
        std::string old_text;
        PortSettings settings;
        std::string expected;
    };
    // Repeated keys are matched by position. With old lines a=1, b=2, a=3, a=4 and entries a=x,
    // b=2, a=y, the first a line takes x, the second takes y, and the third has no value left and
    // goes. A commented example such as "# mods_folder=..." marks the place for a key that has no
    // active line, and the comment itself stays.
    const Case cases[] = {
        {"the byte-order mark and CRLF line ends stay",
         "\xEF\xBB\xBF# top\r\nvsync=0\r\n\r\nmods=1\r\n", with_entries({{"mods", "0"}}),
         "\xEF\xBB\xBF# top\r\nvsync=1\r\n\r\nmods=0\r\ncoop_partner=0\r\nfullscreen=0\r\n"},
        {"a mark without CRLF keeps LF", "\xEF\xBB\xBFvsync=0\n", with_entries({}),
         "\xEF\xBB\xBFvsync=1\ncoop_partner=0\nfullscreen=0\n"},
        {"only the first of repeated typed lines stays", "vsync=0\nx=1\nvsync=0\n",
         with_entries({{"x", "1"}}), "vsync=1\nx=1\ncoop_partner=0\nfullscreen=0\n"},
        {"repeated keys keep their places and take values in order", "a=1\nb=2\na=3\na=4\n",
         with_entries({{"a", "x"}, {"b", "2"}, {"a", "y"}}),
         "a=x\nb=2\na=y\ncoop_partner=0\nfullscreen=0\nvsync=1\n"},
        {"a removed key disappears", "# c\nkeep=1\ngone=2\n", with_entries({{"keep", "1"}}),
         "# c\nkeep=1\ncoop_partner=0\nfullscreen=0\nvsync=1\n"},
        {"a new key goes under its commented example", "# mods_folder=C:\\mods\nvsync=1\n# other\n",
         with_entries({{"mods_folder", "D:\\m"}}),
         "# mods_folder=C:\\mods\nmods_folder=D:\\m\nvsync=1\n# "
         "other\ncoop_partner=0\nfullscreen=0\n"},
        {"an example of an active key takes nothing", "#a=0\na=1\n", with_entries({{"a", "5"}}),
         "#a=0\na=5\ncoop_partner=0\nfullscreen=0\nvsync=1\n"},
        {"an example key with a blank in it is prose", "# a b=0\n", with_entries({{"a b", "5"}}),
         "# a b=0\ncoop_partner=0\nfullscreen=0\nvsync=1\na b=5\n"},
        {"a key with no line or example goes at the end after missing typed lines",
         "# c\nvsync=0\n", with_entries({{"n", "1"}}),
         "# c\nvsync=1\ncoop_partner=0\nfullscreen=0\nn=1\n"},
        {"the window line replaces the old one", "window=0,0,1,1\nwindow=5,5,9,9\n", windowed,
         "window=-10,20,1290,740\ncoop_partner=0\nfullscreen=0\nvsync=1\n"},
        {"without a window every window line goes", "window=0,0,1,1\nx=1\nwindow=5,5,9,9\n",
         with_entries({{"x", "1"}}), "x=1\ncoop_partner=0\nfullscreen=0\nvsync=1\n"},
        {"the window goes under its commented example", "# window=0,0,1280,720\nvsync=1\n",
         windowed,
         "# window=0,0,1280,720\nwindow=-10,20,1290,740\nvsync=1\ncoop_partner=0\nfullscreen=0\n"},
        {"a malformed line is kept as it stands; the first line end sets them all", "junk\r\n=x\n",
         with_entries({}), "junk\r\n=x\r\ncoop_partner=0\r\nfullscreen=0\r\nvsync=1\r\n"},
        {"an empty file becomes a new file", "", with_entries({{"a", "1"}}),
         header + "coop_partner=0\nfullscreen=0\nvsync=1\na=1\n"},
        {"a file of blanks becomes a new file", " \t\n\n", windowed,
         header + "coop_partner=0\nfullscreen=0\nvsync=1\nwindow=-10,20,1290,740\n"},
        {"a first key starting with the mark's bytes keeps them behind a mark",
         "\xEF\xBB\xBF\xEF\xBB\xBFk=1\n", with_entries({{"\xEF\xBB\xBFk", "1"}}),
         "\xEF\xBB\xBF\xEF\xBB\xBFk=1\ncoop_partner=0\nfullscreen=0\nvsync=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewrite_port_settings_text(c.old_text, c.settings), c.expected);
    }
    // The fuzzer's case: the rewrite of a text whose first key starts with the
    // mark's bytes reads back as the settings it was written from.
    const std::string marked("\xEF\xBB\xBF\xEF\xBB\xBF=\0\x1a", 9);
    const PortSettings read = parse_port_settings(marked);
    EXPECT_EQ(parse_port_settings(rewrite_port_settings_text(marked, read)), read);
}

// Entries are written in list order, b before a, and not sorted. The value "=#" gives the line
// "a==#", which still reads back correctly because the split is at the first = and the # is not at
// the front of the line.
TEST(PortSettingsText, NewFileText) {
    PortSettings s = with_entries({{"b", "2"}, {"a", "=#"}});
    s.coop_partner = true;
    s.vsync = false;
    s.has_window = true;
    s.window = {1, 2, 3, 4};
    EXPECT_EQ(new_port_settings_text(s),
              header + "coop_partner=1\nfullscreen=0\nvsync=0\nwindow=1,2,3,4\nb=2\na==#\n");
    // The header is spelled out once in full, since the other expectations build on the constant
    // and would follow a change to it unnoticed. Its leading # makes the parser skip it.
    EXPECT_EQ(port_settings_header,
              "# Port-only settings (tovik_play; docs/playing.md \"Port settings\")");
    // What the program writes reads back to the same settings.
    EXPECT_EQ(parse_port_settings(new_port_settings_text(s)), s);
}

// A missing file is not an error. Saving makes both absent folder levels and leaves no ".tmp" file
// beside the result.
TEST(PortSettingsFile, MissingFileGivesDefaultsAndSavingCreatesFolders) {
    TempDir dir;
    const auto path = dir.path() / "local" / "deeper" / "port_settings.txt";
    EXPECT_EQ(load_port_settings(path), PortSettings{});
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));  // loading creates nothing
    PortSettings s = with_entries({{"mods", "0"}});
    save_port_settings(path, s);
    EXPECT_EQ(read_bytes(path), header + "coop_partner=0\nfullscreen=0\nvsync=1\nmods=0\n");
    EXPECT_EQ(load_port_settings(path), s);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(PortSettingsFile, ChangingOneKeyKeepsEveryOtherByte) {
    TempDir dir;
    const auto path = dir.path() / "port_settings.txt";
    // Each line guards something a rewrite could lose: the mark, hand-made spacing, a commented
    // example, a key given twice, a value with = and # in it, a lone LF among CRLF lines, and a
    // last line without an end. The typed keys and the window are present, so nothing needs to be
    // appended.
    const std::string hand_written =
        "\xEF\xBB\xBF# My settings\r\n"
        "#   written by hand\r\n"
        "\r\n"
        "fullscreen=1\r\n"
        "window=-8,0,1928,1080\r\n"
        "   # mods_texture_cap=512\r\n"
        "mods_folder=D:\\Games\\mods\r\n"
        "mod.ALPHA=1\r\n"
        "mod.beta=0\r\n"
        "unknown_future_key=some = value # not a comment\r\n"
        "\r\n"
        "bind.menu.up=W\n"
        "junk line the game cannot read yet\r\n"
        "mod.ALPHA=0\r\n"
        "coop_partner=0\r\n"
        "vsync=1";
    write_bytes(path, hand_written);
    // A line the reader refuses fails the load; drop it for the round trip.
    EXPECT_EQ(error_of([&] { load_port_settings(path); }),
              "port settings: line 13 is not key=value");
    std::string readable = hand_written;
    const std::string junk = "junk line the game cannot read yet\r\n";
    readable.erase(readable.find(junk), junk.size());
    write_bytes(path, readable);

    PortSettings s = load_port_settings(path);
    EXPECT_TRUE(s.fullscreen);
    // Values are changed through the reference, in place. Rebuilding the list in another order
    // could move values between repeated keys, as mod.ALPHA has one line with 1 and another with
    // 0.
    for (PortSettingEntry& entry : s.entries) {
        if (entry.first == "mod.beta") {
            entry.second = "1";
        }
    }
    save_port_settings(path, s);

    // The mark and the CRLF line ends stay; the one LF line and the last
    // line take the file's CRLF.
    std::string expected = readable;
    // The counts 15 and 10 are the lengths of the searched texts, with the LF as one character.
    // The search includes that LF so that it matches the line as it was before the save.
    expected.replace(expected.find("bind.menu.up=W\n"), 15, "bind.menu.up=W\r\n");
    expected.replace(expected.find("mod.beta=0"), 10, "mod.beta=1");
    expected += "\r\n";
    EXPECT_EQ(read_bytes(path), expected);
}

// The key here is coop_partners, an untyped entry checked by its getter, and not the typed flag
// coop_partner. Saving and loading pass the 9 through, and the failure comes when the getter is
// called.
TEST(PortSettingsFile, SavingDoesNotValidateValues) {
    TempDir dir;
    const auto path = dir.path() / "s.txt";
    save_port_settings(path, with_entries({{"coop_partners", "9"}}));
    const PortSettings back = load_port_settings(path);
    EXPECT_EQ(error_of([&] { back.coop_partners(); }),
              "Port settings: coop_partners must be 1, 2 or 3, not 9");
}

// An update reads the file again, applies the callback and saves, so its callback works on what is
// there now. A plain save treats its argument as the complete set and removes lines for keys it
// lacks.
TEST(PortSettingsFile, UpdateKeepsKeysWrittenMeanwhile) {
    TempDir dir;
    const auto path = dir.path() / "s.txt";
    PortSettings mine = load_port_settings(path);  // a writer reads early...
    update_port_settings(path,
                         [](PortSettings& s) { s.entries.emplace_back("mod_tool_key", "1"); });
    // ...and a plain save of what it read would drop the other writer's key,
    // while an update keeps it.
    const PortSettings after =
        update_port_settings(path, [](PortSettings& s) { s.fullscreen = true; });
    EXPECT_TRUE(after.fullscreen);
    EXPECT_EQ(load_port_settings(path).entries,
              (std::vector<PortSettingEntry>{{"mod_tool_key", "1"}}));
    // The early copy was read before the file existed and has no entries, so saving it deletes
    // mod_tool_key.
    save_port_settings(path, mine);
    EXPECT_TRUE(load_port_settings(path).entries.empty());
}

// Reading comes before the callback. When the file cannot be parsed, the callback never runs and
// nothing is written, which leaves the player's broken line there to be mended.
TEST(PortSettingsFile, UpdateOfAMalformedFileChangesNothing) {
    TempDir dir;
    const auto path = dir.path() / "s.txt";
    write_bytes(path, "a=1\nbroken\n");
    bool called = false;
    EXPECT_EQ(error_of([&] { update_port_settings(path, [&](PortSettings&) { called = true; }); }),
              "port settings: line 2 is not key=value");
    EXPECT_FALSE(called);
    EXPECT_EQ(read_bytes(path), "a=1\nbroken\n");
}

// New text goes to path + ".tmp" first, so a failure at that step must not touch the settings
// file. The message names the settings path, not the temporary one, and is the same for a save and
// an update.
TEST(PortSettingsFile, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const auto path = dir.path() / "port_settings.txt";
    const std::string old = "# keep me\r\nvsync=0\r\nmods=1\r\n";
    write_bytes(path, old);
    // A folder where the temporary file must go makes the write fail.
    std::filesystem::create_directory(path.string() + ".tmp");
    const std::string message =
        "port settings: cannot write " + path.string() + " (is a directory)";
    EXPECT_EQ(error_of([&] { save_port_settings(path, with_entries({{"mods", "0"}})); }), message);
    EXPECT_EQ(
        error_of([&] { update_port_settings(path, [](PortSettings& s) { s.vsync = true; }); }),
        message);
    EXPECT_EQ(read_bytes(path), old);
}

// The store keeps no copy of the file: text written behind its back shows up in the next
// settings() call, and so does an error in that text.
TEST(PortSettingsFile, StoreReadsTheFileOnEveryCall) {
    TempDir dir;
    const auto path = dir.path() / "s.txt";
    PortSettingsStore store(path);
    EXPECT_EQ(store.settings_path(), path);
    EXPECT_EQ(store.settings(), PortSettings{});
    write_bytes(path, "fullscreen=1\n");
    EXPECT_TRUE(store.settings().fullscreen);
    store.update([](PortSettings& s) { s.entries.emplace_back("a", "b"); });
    // The existing fullscreen line keeps its place at the top. The two typed lines the file lacked
    // come next, then the new entry.
    EXPECT_EQ(read_bytes(path), "fullscreen=1\ncoop_partner=0\nvsync=1\na=b\n");
    write_bytes(path, "vsync=maybe\n");
    EXPECT_EQ(error_of([&] { store.settings(); }),
              "port settings: vsync takes 0 or 1, not 'maybe'");
}

// With an empty path the store holds the settings itself, and update() and save() change that
// copy. Callers can use the same interface whether or not there is a file.
TEST(PortSettingsFile, StoreWithoutPathKeepsSettingsInMemory) {
    PortSettingsStore store({});
    EXPECT_EQ(store.settings(), PortSettings{});
    store.update([](PortSettings& s) { s.fullscreen = true; });
    EXPECT_TRUE(store.settings().fullscreen);
    PortSettings s;
    s.vsync = false;
    store.save(s);
    EXPECT_EQ(store.settings(), s);
}

// Reading, changing and writing must act as one step across threads. If two updates could
// interleave, the later write would carry an old copy of the other thread's key, and that key
// could end up missing or below 40.
TEST(PortSettingsFile, ThreadsUpdatingTheirOwnKeysLoseNothing) {
    TempDir dir;
    const auto path = dir.path() / "s.txt";
    constexpr int threads = 4;
    constexpr int rounds = 40;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // path is captured by reference, which is fine only because the threads are joined before
        // it goes out of scope.
        workers.emplace_back([&, t] {
            const std::string key = "thread" + std::to_string(t);
            for (int i = 1; i <= rounds; ++i) {
                update_port_settings(path, [&](PortSettings& s) {
                    settings_test::set_entry(s, key, std::to_string(i));
                });
                (void)load_port_settings(path);
            }
        });
    }
    // The joins must come before the final load, so that the 160 updates are finished, and before
    // the vector is destroyed, since destroying a joinable std::thread ends the program.
    for (auto& worker : workers) {
        worker.join();
    }
    const PortSettings s = load_port_settings(path);
    ASSERT_EQ(s.entries.size(), static_cast<std::size_t>(threads));
    // Which thread adds its key first is not fixed, so the check is on the number of entries and
    // each value, not on their order.
    for (const auto& entry : s.entries) {
        EXPECT_EQ(entry.second, std::to_string(rounds)) << entry.first;
    }
}

}  // namespace
}  // namespace tovik
