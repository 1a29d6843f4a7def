/*
 * Checks how the mods in force change, or stay, when play passes from one level to the next. The
 * fixture builds mod folders and a settings file on disk, and each hand-off gives a
 * LevelBoundaryMods record to apply_level_boundary_mods; the tests then compare the printed text
 * with the process-wide mod set, texture cap and LOD switch. Hand-offs within a test build on each
 * other, since each one compares the folder and settings with what earlier ones left in force. The
 * last test needs no disk and checks how command options become such a record.
 */
#include "level_boundary_mods.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "levels_of_detail.h"
#include "mod_set.h"
#include "mod_texture_hook.h"
#include "temp_dir.h"
#include "texture_memory_cap.h"

namespace level_boundary_mods_test {
namespace {

namespace fs = std::filesystem;
using tovik::play::LevelBoundaryMods;

// The mods in force are process-wide: each test starts and ends with none.
class LevelBoundaryModsTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Covers the three process-wide values that a hand-off here can change: the mod set, the
    // texture cap and LOD generation. One left out would leak into the next test.
    static void reset() {
        tovik::mods::install_mod_set(nullptr, [](const std::string&) {});
        tovik::mods::set_texture_memory_cap(0);
        tovik::mods::set_lod_generation(true);
    }

    // Makes the smallest mod used here: a manifest with its name and one file whose name and
    // content both come from the mod's name, so two mods never supply the same file.
    void add_mod(const std::string& name) {
        write(folder() / name / "manifest.txt", "name=" + name + "\n");
        write(folder() / name / "files" / "GAMEDATA" / (name + ".TXT"), name);
    }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // Opening the stream this way replaces the old content, so a settings file is rewritten
        // whole each time. The temporary stream closes at the end of the statement, before a
        // following hand-off can read the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path folder() const { return dir_.path() / "mods"; }

    // One hand-off; the elapsed milliseconds are masked.
    std::string hand_off(const LevelBoundaryMods& record, bool network = false,
                         const std::string& level = "LEVEL2") {
        // The output is collected afresh for each hand-off, while err_ gathers errors over the
        // whole test.
        std::ostringstream out;
        tovik::play::apply_level_boundary_mods(record, network, level, out, err_);
        // The time differs from run to run: "(12 ms;" becomes "(N ms;", which is what applied()
        // expects.
        return std::regex_replace(out.str(), std::regex("\\(\\d+ ms;"), "(N ms;");
    }
    // Gives 0 both for no set and for an empty one, so tests that need no set at all also compare
    // the pointer with null.
    static std::size_t active_mods() {
        const tovik::mods::ModSet* set = tovik::mods::active_mod_set();
        return set ? set->mods.size() : 0;
    }
    static std::string applied(const std::string& what) {
        return "Mods (port-only): applied at the level boundary before LEVEL2: " + what +
               " (N ms; the front end's art loaded before stays until a restart)\n";
    }

    tovik::test::TempDir dir_;
    std::ostringstream err_;
};

TEST_F(LevelBoundaryModsTest, FolderChangesAreAppliedAtEachHandOffUntilANetworkGame) {
    LevelBoundaryMods record;
    record.live = true;
    record.mods_folder = folder();
    add_mod("ALPHA");
    const std::string from = folder().string();
    const std::string first = hand_off(record);
    // Searches for the line instead of comparing the whole output, so other text printed with it
    // doesn't fail the test.
    EXPECT_NE(first.find(applied("1 mod(s) active from " + from)), std::string::npos) << first;
    EXPECT_EQ(active_mods(), 1u);
    EXPECT_TRUE(tovik::mods::lod_generation());

    // Nothing changed: nothing is printed.
    EXPECT_EQ(hand_off(record), "");

    add_mod("BETA");
    // CPU skinning in the record turns LOD generation off once the hand-off applies it, as checked
    // below.
    record.cpu_skinning = true;
    const std::string second = hand_off(record);
    EXPECT_NE(second.find(applied("2 mod(s) active from " + from)), std::string::npos) << second;
    EXPECT_EQ(active_mods(), 2u);
    EXPECT_FALSE(tovik::mods::lod_generation());

    // After a LAN or online game the peers' mods stay.
    add_mod("GAMMA");
    EXPECT_EQ(hand_off(record, true),
              "Mods (port-only): the mods changed; they stay as they are until a restart (this "
              "run opened a LAN or online session, whose peers checked them)\n");
    EXPECT_EQ(active_mods(), 2u);
    // The refused change stays pending, so the next network hand-off reports it again instead of
    // falling silent.
    EXPECT_EQ(hand_off(record, true).empty(), false);

    // An emptied folder leaves no mods.
    fs::remove_all(folder());
    // The folder is made again so that it exists but holds no mods. The hand-off is no longer a
    // network one, so the change is applied and ALPHA, BETA and the never applied GAMMA are all
    // gone.
    fs::create_directories(folder());
    EXPECT_EQ(hand_off(record), applied("none active"));
    EXPECT_EQ(tovik::mods::active_mod_set(), nullptr);
    EXPECT_EQ(err_.str(), "");
}

TEST_F(LevelBoundaryModsTest, SettingsDecideFolderCapAndSwitches) {
    LevelBoundaryMods record;
    record.live = true;
    // mods_folder is left empty in this record, so the folder comes from the settings file.
    record.default_folder = true;
    record.settings_path = dir_.path() / "port_settings.txt";
    add_mod("ALPHA");
    write(record.settings_path, "mods_folder=" + folder().string() + "\n");
    const std::string from = folder().string();
    EXPECT_NE(hand_off(record).find(applied("1 mod(s) active from " + from)), std::string::npos);

    // Only the cap changed: the set is installed again with the new cap.
    write(record.settings_path, "mods_folder=" + folder().string() + "\nmods_texture_cap=64\n");
    EXPECT_NE(hand_off(record).find(applied("1 mod(s) active from " + from +
                                            ", texture memory cap 64 MB a level")),
              std::string::npos);
    // The setting counts in megabytes and the cap in bytes: 64 * 0x100000 is 67108864.
    EXPECT_EQ(tovik::mods::texture_memory_cap(), 64u * 0x100000);
    // The option's cap wins over the file's.
    record.texture_cap_mb = 0;
    // An explicit 0 beats the 64 still in the file, whereas the untouched field let the file
    // decide. The expected text has the time right after the folder, so it also proves that the
    // cap clause is gone.
    EXPECT_NE(hand_off(record).find(applied("1 mod(s) active from " + from)), std::string::npos);
    EXPECT_EQ(tovik::mods::texture_memory_cap(), 0u);

    // A bad value: reported, the mods stay.
    write(record.settings_path, "mods_folder=" + folder().string() + "\nmods_texture_cap=x\n");
    // The bad value is reported even though the record's own cap would override it. The message
    // goes to the error stream, so the normal output stays empty.
    EXPECT_EQ(hand_off(record), "");
    EXPECT_EQ(err_.str(), "Mods (port-only): at the level boundary: port settings: "
                          "mods_texture_cap 'x' is not 0..65536 (MB); the mods stay as they are\n");
    EXPECT_EQ(active_mods(), 1u);

    // Mods switched off in the file with no --mods folder: none.
    write(record.settings_path, "mods=0\nmods_folder=" + folder().string() + "\n");
    EXPECT_EQ(hand_off(record), applied("none active"));
    EXPECT_EQ(tovik::mods::active_mod_set(), nullptr);
}

TEST_F(LevelBoundaryModsTest, ARunWithoutTheLiveSwitchNeverRescans) {
    LevelBoundaryMods record;
    record.mods_folder = folder();
    add_mod("ALPHA");
    // The live flag is off unless set, so the new ALPHA in the folder is not picked up.
    EXPECT_EQ(hand_off(record), "");
    EXPECT_EQ(tovik::mods::active_mod_set(), nullptr);
}

TEST(LevelBoundaryModsRecord, LiveOnlyWithAFrontEndAndAFolderOrSettings) {
    using tovik::play::PlayOptions;
    // The first six fields are the options given; the last three are the record values expected
    // from them.
    struct Case {
        bool frontend, no_mods, hidden;
        std::wstring script, mods, port_settings;
        bool live, default_folder;
        fs::path settings;
    };
    // The first three rows show that a missing front end or no_mods keeps the record from being
    // live, even with folder "m" given. The hidden script rows get no default settings path: they
    // are live only when a mods folder or a settings file is named.
    const Case cases[] = {
        {true, false, false, L"", L"", L"", true, true, "local/port_settings.txt"},
        {false, false, false, L"", L"m", L"", false, true, "local/port_settings.txt"},
        {true, true, false, L"", L"m", L"", false, true, "local/port_settings.txt"},
        {true, false, true, L"s.txt", L"", L"", false, false, ""},
        {true, false, true, L"s.txt", L"m", L"", true, false, ""},
        {true, false, true, L"s.txt", L"", L"local/p.txt", true, false, "local/p.txt"},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.frontend = c.frontend;
        options.no_mods = c.no_mods;
        options.hidden = c.hidden;
        options.script = c.script;
        options.mods = c.mods;
        options.port_settings = c.port_settings;
        // CPU skinning borrows the value of hidden, so the table covers it both on and off without
        // a column of its own.
        options.mods_cpu_skinning = c.hidden;
        const LevelBoundaryMods r = tovik::play::level_boundary_mods_record(options);
        SCOPED_TRACE(c.settings.string() + " " + std::to_string(c.frontend));
        EXPECT_EQ(r.live, c.live);
        EXPECT_EQ(r.default_folder, c.default_folder);
        EXPECT_EQ(r.settings_path, c.settings);
        EXPECT_EQ(r.mods_folder, fs::path(c.mods));
        EXPECT_EQ(r.cpu_skinning, c.hidden);
        EXPECT_TRUE(r.lod_auto);
    }
}

}  // namespace
}  // namespace level_boundary_mods_test
