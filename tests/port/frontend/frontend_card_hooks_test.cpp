#include "frontend_card_hooks.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "failing_file_operations.h"
#include "temp_dir.h"

namespace frontend_card_hooks_test {

using tovik::test::error_of;

// A card folder with a made-up clock: each change is `step_ms` later than
// the one before.
struct BackedCard {
    tovik::test::TempDir folder;
    tovik::FolderAgentCard card{folder.path()};
    std::ostringstream out;
    std::ostringstream err;
    std::int64_t now_ms = 1'000'000;
    std::int64_t step_ms = 500;
    std::unique_ptr<tovik::FrontendCardBackups> backups;

    explicit BackedCard(int keep) {
        EXPECT_TRUE(card.create_save_directory());
        backups = std::make_unique<tovik::FrontendCardBackups>(card, keep, out, err, [this] {
            now_ms += step_ms;
            // Wall time in 100 ns units: every backup gets its own millisecond.
            return std::pair<std::int64_t, std::int64_t>{now_ms * 10'000, now_ms * 1'000'000};
        });
    }
    void save(const std::string& name, std::uint8_t value) {
        ASSERT_TRUE(card.write_entry(name, std::vector<unsigned char>(64, value)));
    }
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        out.str("");
        return result;
    }
    std::size_t backup_count() {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "backups", ec)) {
            (void)entry;
            ++n;
        }
        return n;
    }
};

TEST(FrontendCardBackups, SavesCloseTogetherMakeOneBackup) {
    BackedCard c(10);
    EXPECT_EQ(c.backups->describe(),
              "Front end: memory card backups (port-only): 10 kept in " + (c.folder.path() / "backups").string());
    c.save("AGENT", 1);  // the first change: nothing to back up yet
    c.save("AGENT", 2);  // 0.5 s later: the same save
    c.step_ms = 3000;
    c.save("AGENT", 3);  // backs up the second save's bytes
    c.step_ms = 1000;
    c.save("AGENT", 4);  // within two seconds: no backup, no line
    EXPECT_EQ(c.backup_count(), 1U);
    const std::vector<std::string> lines = c.lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "Memory card backup (port-only): none (no save files yet)");
    EXPECT_EQ(lines[1].rfind("Memory card backup (port-only): " + (c.folder.path() / "backups").string(), 0), 0U)
        << lines[1];
    EXPECT_TRUE(c.err.str().empty());
    c.backups.reset();  // the keeper takes its hook with it
    c.step_ms = 5000;
    c.save("AGENT", 5);
    EXPECT_TRUE(c.lines().empty());
    EXPECT_EQ(c.backup_count(), 1U);
}

// A backup whose backups folder cannot be flushed once it has its name is
// whole on the disk: the save goes on (the card changes) and the error
// stream says that a power cut could still lose the backup.
TEST(FrontendCardBackups, ABackupWhoseFolderCannotBeFlushedLetsTheSaveGoOnAndSaysSo) {
    BackedCard c(10);
    c.save("AGENT", 1);
    c.step_ms = 3000;
    {
        // The backup's own folder, then the backups folder after its naming.
        tovik::test::FailingFileOperations disk(tovik::test::FailingFileOperations::Kind::SyncFolder, 2,
                                                std::errc::io_error);
        c.save("AGENT", 2);
        EXPECT_TRUE(disk.failed());
    }
    EXPECT_EQ(c.backup_count(), 1U);
    std::vector<unsigned char> bytes(64);
    ASSERT_TRUE(c.card.read_entry("AGENT", bytes));
    EXPECT_EQ(bytes, std::vector<unsigned char>(64, 2));
    EXPECT_NE(c.err.str().find(" written, but " + (c.folder.path() / "backups").string() +
                               " could not be flushed to the disk (an input/output error); a power cut now "
                               "could lose it\n"),
              std::string::npos)
        << c.err.str();
    EXPECT_EQ(c.err.str().find("failed"), std::string::npos) << c.err.str();
}

TEST(FrontendCardBackups, OffLogsItsReasonEveryTimeAndOldBackupsRoll) {
    BackedCard off(0);
    EXPECT_EQ(off.backups->describe(), "Front end: memory card backups (port-only): off (card_backups=0)");
    off.save("AGENT", 1);
    off.save("AGENT", 2);
    EXPECT_EQ(off.lines(), (std::vector<std::string>{"Memory card backup (port-only): none (backups off (card_backups=0))",
                                                     "Memory card backup (port-only): none (backups off (card_backups=0))"}));
    EXPECT_EQ(off.backup_count(), 0U);

    BackedCard two(2);
    two.step_ms = 3000;
    for (std::uint8_t v = 1; v <= 4; ++v) two.save("AGENT", v);
    const std::vector<std::string> lines = two.lines();
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[3].substr(lines[3].size() - 15), ", 1 old deleted") << lines[3];
    EXPECT_EQ(two.backup_count(), 2U);

    // A backup that cannot be written is reported and stops the save: the
    // card keeps the save it had, which has no copy yet, as the card
    // commands stop. Once the backups can be written again, so can the save.
    BackedCard failing(3);
    failing.step_ms = 3000;
    failing.save("AGENT", 1);
    std::filesystem::remove_all(failing.folder.path() / "backups");
    { std::ofstream(failing.folder.path() / "backups") << "a file in the way"; }
    EXPECT_FALSE(failing.card.write_entry("AGENT", std::vector<unsigned char>(64, 2)));
    const std::string said = failing.err.str();
    EXPECT_EQ(said.rfind("Memory card backup (port-only): failed: ", 0), 0U) << said;
    EXPECT_TRUE(said.ends_with("; the memory card was not changed\n")) << said;
    EXPECT_FALSE(failing.card.remove_entry("AGENT"));
    EXPECT_FALSE(failing.card.rename_entry("AGENT", "OTHER"));
    std::array<unsigned char, 64> bytes{};
    ASSERT_TRUE(failing.card.read_entry("AGENT", bytes));
    EXPECT_EQ(bytes[0], 1);
    std::filesystem::remove(failing.folder.path() / "backups");
    failing.save("AGENT", 2);
    ASSERT_TRUE(failing.card.read_entry("AGENT", bytes));
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(failing.backup_count(), 1U);
}

// A scripted run's saves are spaced by its game time: two saves ten seconds
// of play apart get a backup each however fast the machine played the frames
// between them (here in no time at all), and two saves one second of play
// apart share one. The backups are still named by the wall clock.
TEST(FrontendCardBackups, AScriptedRunSpacesItsSavesByGameTime) {
    struct Case {
        std::int64_t frames_between;
        std::size_t backups;
    };
    for (const Case& c : {Case{600, 2}, Case{60, 1}}) {
        SCOPED_TRACE(c.frames_between);
        tovik::test::TempDir folder;
        tovik::FolderAgentCard card{folder.path()};
        ASSERT_TRUE(card.create_save_directory());
        std::ostringstream out;
        std::ostringstream err;
        std::int64_t frames = 620;
        tovik::FrontendCardBackups backups(
            card, 10, out, err,
            tovik::FrontendCardBackups::game_time_clocks([&] { return frames; }));
        // Nothing to back up at the first save; the second backs it up.
        ASSERT_TRUE(card.write_entry("AGENT", std::vector<unsigned char>(64, 1)));
        frames += 600;
        ASSERT_TRUE(card.write_entry("AGENT", std::vector<unsigned char>(64, 2)));
        frames += c.frames_between;
        ASSERT_TRUE(card.write_entry("AGENT", std::vector<unsigned char>(64, 3)));
        std::vector<std::string> backups_made;
        for (const std::filesystem::path& path :
             tovik::CardBackups(card.save_directory, 10, 2000).list_backups())
            backups_made.push_back(path.filename().string());
        EXPECT_EQ(backups_made.size(), c.backups) << out.str();
        for (const std::string& name : backups_made)
            EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{8}-\d{6}-\d{3}(-\d+)?)"))) << name;
        EXPECT_EQ(err.str(), "");
    }
}

TEST(FrontendCardSimulation, ASpecReplacesTheWholeSimulation) {
    tovik::test::TempDir folder;
    tovik::FolderAgentCard card(folder.path());
    EXPECT_EQ(tovik::set_card_simulation(card, "nocard,writefail", "script", 7),
              "Front end: simulated memory card (PORT-ONLY test, script) at front-end frame 7: nocard,writefail");
    EXPECT_EQ(tovik::set_card_simulation(card, "full", "--frontend-card-sim", 0),
              "Front end: simulated memory card (PORT-ONLY test, --frontend-card-sim) at front-end frame 0: free=0");
    EXPECT_TRUE(card.simulation.present);  // not merged with the earlier spec
    EXPECT_EQ(tovik::set_card_simulation(card, "off", "script", 9),
              "Front end: simulated memory card (PORT-ONLY test, script) at front-end frame 9: off");
    EXPECT_EQ(error_of([&] { tovik::set_card_simulation(card, "free=x", "script", 9); }),
              "Card simulation: bad free=<KB> in 'free=x'");
}

}  // namespace frontend_card_hooks_test
