// The mods report against golden texts: the part about all mods alone, a mod
// without a valid manifest, mods with every declaration, a disabled one, and
// the cut of the win and loss lines at 200.

#include "mods_report.h"

#include <gtest/gtest.h>

namespace tovik::mods {
namespace {

using Lines = std::vector<std::string>;

// The panel has a load order but no statuses, so a test that needs a selectable mod adds its own.
// Of the scan lines, the ignored file is left out of the report, while "short" checks that a line
// of a few characters is handled and kept.
ModsPanelState two_mods_panel() {
    ModsPanelState panel;
    panel.load_order = {"Other", "Big"};
    panel.conflict_lines = {"shadowed: files/A from Big (used) over Other",
                            "2 enabled mod(s): 1 shadowed entry, 0 layered, 1 ignored"};
    panel.scan_lines = {"Other: ignored files/x.tmp (not a disc path)",
                        "mod Other \"Other\" priority 9: 1 file(s)", "short",
                        "mod Big \"Big Mod\" priority 5: 2 file(s)"};
    return panel;
}

// The closing part of every report built on two_mods_panel, whichever mod is selected. Its lines
// do not depend on the selection.
const Lines all_mods_lines = {
    "Load order (the first wins, then the disc): 1. Other, 2. Big",
    "Conflicts of the enabled mods:",
    "  shadowed: files/A from Big (used) over Other",
    "  2 enabled mod(s): 1 shadowed entry, 0 layered, 1 ignored",
    "Scan:",
    "  mod Other \"Other\" priority 9: 1 file(s)",
    "  short",
    "  mod Big \"Big Mod\" priority 5: 2 file(s)",
    "Changes apply at the next start of the game.",
};

// Takes its lines by value and extends that copy, so the shared list stays unchanged for the next
// check.
Lines then_all_mods(Lines lines) {
    lines.insert(lines.end(), all_mods_lines.begin(), all_mods_lines.end());
    return lines;
}

TEST(ModsReport, WithoutASelectionOnlyAllMods) {
    ModsPanelState panel = two_mods_panel();
    EXPECT_EQ(write_mods_report(panel, std::nullopt), all_mods_lines);
    EXPECT_EQ(write_mods_report(panel, 0), all_mods_lines);  // no statuses: out of range

    // Both warnings stand before everything else, and the parts about all mods still follow when
    // mods are off.
    panel.mods_enabled = false;
    panel.settings_error = "port settings: line 3 is not key=value";
    Lines off = {"ALL MODS ARE OFF (mods=0): the game loads its disc only.",
                 "The settings file is malformed: port settings: line 3 is not key=value"};
    EXPECT_EQ(write_mods_report(panel, std::nullopt), then_all_mods(off));

    // With nothing to list, the load order line and the scan heading disappear, but the conflicts
    // heading stays.
    const ModsPanelState empty;
    EXPECT_EQ(
        write_mods_report(empty, std::nullopt),
        (Lines{"Conflicts of the enabled mods:", "Changes apply at the next start of the game."}));
}

TEST(ModsReport, AModWithoutAValidManifestIsOneLine) {
    ModsPanelState panel = two_mods_panel();
    ModStatus folder;
    folder.name = "Empty";
    folder.root = "/mods/Empty";
    folder.error = "no manifest.txt";
    ModStatus archive;
    archive.name = "junk";
    archive.archive = "/mods/junk.zip";
    // For an archive the root is the archive's own path here. The report calls it by its file
    // name, junk.zip, where a folder is called by the mod's name.
    archive.root = archive.archive;
    archive.error = "Mod archive junk.zip: no end of central directory record";
    // With two statuses the valid selections are 0 and 1. Selecting 2 below gives the same report
    // as no selection.
    panel.statuses = {folder, archive};
    EXPECT_EQ(write_mods_report(panel, 0),
              then_all_mods({"Folder Empty: no valid manifest (no manifest.txt); it is never "
                             "loaded.",
                             ""}));
    EXPECT_EQ(write_mods_report(panel, 1),
              then_all_mods({"Archive junk.zip: no valid manifest (Mod archive junk.zip: no end "
                             "of central directory record); it is never loaded.",
                             ""}));
    EXPECT_EQ(write_mods_report(panel, 2), all_mods_lines);
}

TEST(ModsReport, SelectedModsWithTheirDeclarations) {
    ModsPanelState panel = two_mods_panel();
    Manifest big;
    big.name = "Big Mod";
    big.version = "1.2";
    big.author = "Kay";
    big.description = "Louder guns.";
    // Blanks count as no particular game, so the report prints them as they stand and adds no
    // warning about another game.
    big.game_version = "   ";
    big.platform = "pc";
    // The platform this program runs on comes last here, but the report puts its note first and
    // then gives the others by name: mac, ps2.
    big.notes = {{"ps2", "Original."}, {"mac", "Untried."}, {"pc", "Runs at 60."}};
    big.priority = 5;
    big.enabled = false;
    big.overrides = {"GAMEDATA/*", "SOUNDS"};
    big.audio_overrides = {{"GUN1", "sounds/gun1.wav"}, {"GUN2", "gun2.ogg"}};
    // The first flag is the state in force, the second says whether the settings decided it. This
    // mod's manifest has enabled=0, so with both true the report credits the settings.
    ModStatus big_status{"Big", "/mods/big.zip", big, "", true, true, "/mods/big.zip"};

    Manifest old;
    old.name = "Old";
    old.game_version = "SLUS-00000";
    old.platform = "ps2";
    old.audio_volume = 80;
    old.enabled = false;
    ModStatus old_status{"old", "/mods/old", old, "", false, false, {}};

    Manifest plain;
    plain.name = "Plain";
    plain.priority = -2;
    ModStatus plain_status{"Plain", "/mods/Plain", plain, "", true, false, {}};
    // The same manifest as the status before it, with both flags turned round. The two reports
    // differ in who decided and in the parts shown for enabled mods.
    ModStatus switched_off{"Plain", "/mods/Plain", plain, "", false, true, {}};

    panel.statuses = {big_status, old_status, plain_status, switched_off};
    // Volumes are looked up by upper-cased mod name, so BIG applies to the mod Big and the line
    // names the settings as its source. The mod old has no key here and reports the 80 of its
    // manifest.
    panel.volumes = {{"BIG", 150}, {"OTHER", 20}};
    // Sounds are given before files on purpose of the check: the report has its own order of kinds
    // and prints "2 files, 1 sounds".
    panel.supplies = {{"Big", {{"sounds", 1}, {"files", 2}}}, {"Other", {{"files", 1}}}};
    // Each entry gives kind, key, winner and losers. For Big, A and T are wins, S is a loss, and B
    // has no losers, so it counts as supplied alone and gets no line. C does not involve Big and
    // is not counted.
    panel.contested = {
        {"files", "A", "Big", {"Other"}},           {"files", "B", "Big", {}},
        {"sounds", "S", "Other", {"Zed", "Big"}},   {"files", "C", "Zed", {"Other"}},
        {"textures", "T", "Big", {"Other", "Zed"}},
    };

    EXPECT_EQ(write_mods_report(panel, 0),
              then_all_mods({
                  "Big Mod 1.2 by Kay  (archive big.zip, read in place)",
                  "Louder guns.",
                  "Made for    ",
                  "Packed for pc (this platform)",
                  "Notes (pc, this platform): Runs at 60.",
                  "Notes (mac): Untried.",
                  "Notes (ps2): Original.",
                  "Priority 5; enabled by the settings (mod.Big=1)",
                  "Overrides: GAMEDATA/*, SOUNDS",
                  "Audio overrides: GUN1=sounds/gun1.wav, GUN2=gun2.ogg",
                  "Audio volume 150% (settings mod_volume.Big=)",
                  "Supplies: 2 files, 1 sounds",
                  "Load order: 2 of 2 (the first wins each entry, then the disc)",
                  "Contested entries: wins 2, loses 1; 1 supplied by this mod alone",
                  "  wins  files/A over Other",
                  "  loses sounds/S to Other (used)",
                  "  wins  textures/T over Other, Zed",
                  "",
              }));
    // Disabled: nothing about what it supplies.
    EXPECT_EQ(write_mods_report(panel, 1),
              then_all_mods({
                  "Old  (folder old)",
                  "Made for SLUS-00000 - NOT this game (QRVM-51830): used anyway",
                  "Packed for ps2 (loads here too)",
                  "Priority 0; disabled by its manifest (enabled=0)",
                  "Overrides: (undeclared: everything in the folder)",
                  "Audio volume 80% (manifest audio_volume=)",
                  "",
              }));
    // Enabled but not in the load order, and no volume line at 100%.
    EXPECT_EQ(write_mods_report(panel, 2),
              then_all_mods({
                  "Plain  (folder Plain)",
                  "Priority -2; enabled by its manifest (enabled=1)",
                  "Overrides: (undeclared: everything in the folder)",
                  "Supplies: nothing",
                  "Contested entries: wins 0, loses 0; 0 supplied by this mod alone",
                  "",
              }));
    EXPECT_EQ(write_mods_report(panel, 3),
              then_all_mods({
                  "Plain  (folder Plain)",
                  "Priority -2; disabled by the settings (mod.Plain=0)",
                  "Overrides: (undeclared: everything in the folder)",
                  "",
              }));
}

TEST(ModsReport, AtMostTwoHundredWinAndLossLines) {
    ModsPanelState panel;
    Manifest manifest;
    manifest.name = "Many";
    panel.statuses = {{"Many", "/mods/Many", manifest, "", true, false, {}}};
    panel.load_order = {"Many", "Rival"};
    Lines details;
    // 150 wins and 80 losses make 230 lines against a limit of 200. The wins come first in the
    // panel, so all of them are shown, then L0 to L49, and the remaining 30 are summed up in one
    // line.
    for (int i = 0; i < 150; ++i) {
        const std::string key = "W" + std::to_string(i);
        panel.contested.push_back({"files", key, "Many", {"Rival"}});
        details.push_back("  wins  files/" + key + " over Rival");
    }
    for (int i = 0; i < 80; ++i) {
        const std::string key = "L" + std::to_string(i);
        panel.contested.push_back({"models", key, "Rival", {"Many"}});
        // The expected list stops at 200 while the panel receives all 80 losses; the count in the
        // heading line is still the full 80.
        if (details.size() < 200) {
            details.push_back("  loses models/" + key + " to Rival (used)");
        }
    }
    panel.supplies = {{"Many", {{"files", 150}}}};
    Lines expected = {
        "Many  (folder Many)",
        "Priority 0; enabled by its manifest (enabled=1)",
        "Overrides: (undeclared: everything in the folder)",
        "Supplies: 150 files",
        "Load order: 1 of 2 (the first wins each entry, then the disc)",
        "Contested entries: wins 150, loses 80; 0 supplied by this mod alone",
    };
    expected.insert(expected.end(), details.begin(), details.end());
    // The remainder line comes after the 200 and is not counted among them. The empty line after
    // it separates the mod's part from the part about all mods.
    expected.push_back("  ... 30 more");
    expected.push_back("");
    expected.push_back("Load order (the first wins, then the disc): 1. Many, 2. Rival");
    expected.push_back("Conflicts of the enabled mods:");
    expected.push_back("Changes apply at the next start of the game.");
    EXPECT_EQ(write_mods_report(panel, 0), expected);
}

TEST(ModsReport, PositionsAndJoins) {
    const Lines order = {"A", "B", "A"};
    // Positions start at 1, which leaves 0 for a name that is not found. A repeated name gives its
    // first place, and case matters.
    EXPECT_EQ(load_order_position(order, "A"), 1u);
    EXPECT_EQ(load_order_position(order, "B"), 2u);
    EXPECT_EQ(load_order_position(order, "a"), 0u);
    EXPECT_EQ(load_order_position({}, "A"), 0u);
    EXPECT_EQ(join_texts({}, ", "), "");
    EXPECT_EQ(join_texts({"one"}, ", "), "one");
    // An empty text keeps its place, so two separators follow each other.
    EXPECT_EQ(join_texts({"one", "", "three"}, "; "), "one; ; three");
}

}  // namespace
}  // namespace tovik::mods
