// The MODS page over a mods folder of hand-written manifests: the rows and
// their values, switching all mods and one mod, moving a mod (its manifest
// rewritten), a manifest changed on disk, and the windows of more than seven
// mods.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod_set.h"
#include "mods_test_support.h"
#include "page_fixture.h"
#include "port_settings_page.h"

namespace mods_page_test {
namespace {

using tovik::mods_test::bytes_of;
using tovik::mods_test::ModsFolder;
using tovik::mods_test::read_file;
using tovik::test::PageFixture;
using Lines = std::vector<std::string>;

std::string line(const std::string& text) {
    return "Port settings page (port-only): " + text;
}

std::string text_of(const std::filesystem::path& path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

struct ModsPage : ::testing::Test {
    PageFixture f{"coop_partner=0\nfullscreen=0\nvsync=1\n"};
    ModsFolder mods;
    void SetUp() override {
        mods.write("Alpha/manifest.txt", "name=Alpha\npriority=3\n");
        mods.write("Beta/manifest.txt", "name=Beta\r\nauthor=Bo\r\npriority=2\r\n");
        mods.write("Gamma/manifest.txt", "name=Eighteen chars 18x\npriority=1\n");
        mods.write("Delta/manifest.txt", "name=Seventeen chars17\npriority=0\nenabled=0\n");
        mods.write("Broken/manifest.txt", "priority=high\n");
        f.page->set_mods_folder(mods.mods);
        f.page->set_page(tovik::kPageMods);
    }
};

TEST_F(ModsPage, RowsSwitchesAndMoves) {
    tovik::PortSettingsPage& page = *f.page;
    EXPECT_EQ(f.rows(), (Lines{"PAGE = MODS  5/6", "ALL MODS = ON", "ALPHA = #1 ON (NEXT)",
                               "BETA = #2 ON (NEXT)", "EIGHTEEN CHARS 1. = #3 ON (NEXT)",
                               "SEVENTEEN CHARS17 = #4 OFF", "BROKEN = INVALID"}));
    EXPECT_EQ(page.row_count(), 7);
    const std::string broken_error = page.mod_list().back().error;
    EXPECT_FALSE(broken_error.empty());

    // A mod without a manifest can be neither switched nor moved.
    EXPECT_FALSE(page.activate_row(6, 2));
    EXPECT_FALSE(page.activate_row(6, 0));
    // The first valid mod cannot go up, the last valid one cannot go down.
    EXPECT_FALSE(page.activate_row(2, 0));
    EXPECT_FALSE(page.activate_row(5, 1));

    EXPECT_TRUE(page.activate_row(3, 2));
    EXPECT_EQ(page.value_text(3), "#2 OFF");
    EXPECT_EQ(page.value_text(4), "#3 ON (NEXT)");
    EXPECT_TRUE(page.activate_row(1, 1));
    EXPECT_EQ(page.value_text(1), "OFF");
    EXPECT_EQ(f.text(), "coop_partner=0\nfullscreen=0\nvsync=1\nmod.Beta=0\nmods=0\n");

    EXPECT_TRUE(page.activate_row(3, 0));  // Beta up, above Alpha
    EXPECT_EQ(page.row_label(2), "BETA");
    EXPECT_EQ(page.row_label(3), "ALPHA");
    EXPECT_EQ(text_of(mods.mods / "Beta" / "manifest.txt"),
              "name=Beta\r\nauthor=Bo\r\npriority=4\r\n");
    EXPECT_EQ(text_of(mods.mods / "Alpha" / "manifest.txt"), "name=Alpha\npriority=3\n");
    EXPECT_EQ(
        f.messages(),
        (Lines{
            line("mod Broken has no valid manifest (" + broken_error + ")"),
            line("mod Broken has no valid manifest (" + broken_error + ")"),
            line("MOD Beta OFF (mod.Beta=0; applies at the next level), written to " + f.where()),
            line("ALL MODS OFF (mods=0; applies at the next level), written to " + f.where()),
            line("MOD Beta UP (Beta priority 2 -> 4; applies at the next level)")}));
}

TEST_F(ModsPage, AManifestChangedOnDiskStopsTheMove) {
    tovik::PortSettingsPage& page = *f.page;
    EXPECT_EQ(page.row_label(3), "BETA");  // the list is read and kept
    mods.write("Beta/manifest.txt", "name=Beta\npriority=9\n");
    EXPECT_FALSE(page.activate_row(3, 0));
    EXPECT_EQ(f.messages(),
              (Lines{line("mod Beta not moved (Beta's manifest changed since it was read "
                          "(priority is no longer 2))")}));
    EXPECT_EQ(text_of(mods.mods / "Alpha" / "manifest.txt"), "name=Alpha\npriority=3\n");
    // The list was dropped: the edited priority now leads.
    EXPECT_EQ(page.row_label(2), "BETA");
}

TEST_F(ModsPage, NextMarksWhatTheNextLevelChangesAgainstTheSetInEffect) {
    auto set = std::make_shared<tovik::mods::ModSet>();
    for (const char* name : {"ALPHA", "beta"})
        set->mods.push_back(tovik::mods::Mod{name, {}, {}, {}});
    set->file_entries["DATA/X.BIN"] = tovik::mods::FileEntry{};
    tovik::mods::install_mod_set(set, [](const std::string&) {});
    tovik::PortSettingsPage& page = *f.page;
    EXPECT_EQ(page.value_text(2), "#1 ON");
    EXPECT_EQ(page.value_text(3), "#2 ON");
    EXPECT_EQ(page.value_text(4), "#3 ON (NEXT)");
    EXPECT_EQ(page.value_text(5), "#4 OFF");
    // Alpha off: Beta would load first, no longer where it is now.
    EXPECT_TRUE(page.activate_row(2, 2));
    EXPECT_EQ(page.value_text(2), "#1 OFF (NEXT)");
    EXPECT_EQ(page.value_text(3), "#2 ON (NEXT)");
    // With no set in effect an off mod changes nothing.
    tovik::mods::install_mod_set(nullptr);
    EXPECT_EQ(page.value_text(2), "#1 OFF");
}

TEST(ModsPageWindows, MoreThanSevenModsShowSixAtATime) {
    PageFixture f("coop_partner=0\nfullscreen=0\nvsync=1\n");
    ModsFolder mods;
    for (int i = 1; i <= 8; ++i)
        mods.write(
            "m" + std::to_string(i) + "/manifest.txt",
            "name=Mod " + std::to_string(i) + "\npriority=" + std::to_string(100 - i) + "\n");
    tovik::PortSettingsPage& page = *f.page;
    page.set_mods_folder(mods.mods);
    page.set_page(tovik::kPageMods);
    EXPECT_EQ(page.row_count(), 9);
    EXPECT_EQ(page.row_label(7), "MOD 6");
    EXPECT_EQ(page.row_label(8), "MORE MODS");
    EXPECT_EQ(page.value_text(8), "1-6 OF 8");
    EXPECT_TRUE(page.activate_row(8, 1));
    EXPECT_EQ(page.value_text(8), "7-8 OF 8");
    EXPECT_EQ(page.row_label(2), "MOD 7");
    EXPECT_EQ(page.value_text(3), "#8 ON (NEXT)");
    EXPECT_EQ(page.row_label(4), "");
    EXPECT_FALSE(page.activate_row(4, 2));
    EXPECT_TRUE(page.activate_row(8, 1));
    EXPECT_EQ(page.value_text(8), "1-6 OF 8");
    EXPECT_TRUE(page.activate_row(8, 0));
    EXPECT_EQ(page.value_text(8), "7-8 OF 8");
    // Moving mod 7 up takes it to the first window, which then shows.
    EXPECT_TRUE(page.activate_row(2, 0));
    EXPECT_EQ(page.value_text(8), "1-6 OF 8");
    EXPECT_EQ(page.row_label(7), "MOD 7");
    // A page change starts at the first window again.
    EXPECT_TRUE(page.activate_row(8, 1));
    page.set_page(tovik::kPageCharacter);
    page.set_page(tovik::kPageMods);
    EXPECT_EQ(page.value_text(8), "1-6 OF 8");
}

TEST(ModsPageEmpty, NoModsFoundNamesTheFolderAndDoesNothing) {
    PageFixture f("coop_partner=0\nfullscreen=0\nvsync=1\nmods_folder=my mods\n");
    f.page->set_page(tovik::kPageMods);
    EXPECT_EQ(f.rows(), (Lines{"PAGE = MODS  5/6", "ALL MODS = ON", "NO MODS FOUND = my mods"}));
    EXPECT_FALSE(f.page->activate_row(2, 2));
    EXPECT_EQ(f.messages(), Lines{});
}

}  // namespace
}  // namespace mods_page_test
