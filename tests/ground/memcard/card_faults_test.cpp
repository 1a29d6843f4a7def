// The card commands and the folder card against a disk that fails one
// chosen operation (ENOSPC, EIO, EACCES) or stops there, as a kill would:
// the card keeps its old saves whole, every failure names its cause, card
// files and backups are flushed with their folder before and after their
// rename, and an import refuses pages whose ECC does not match.

#include "card_backups.h"
#include "card_command.h"
#include "error_text.h"
#include "failing_file_operations.h"
#include "folder_agent_card.h"
#include "temp_dir.h"
#include "vq3_card_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace card_faults_test {

namespace fs = std::filesystem;
using tovik::CardCommand;
using tovik::Vq3CardFile;
using tovik::test::FailingFileOperations;
using Kind = FailingFileOperations::Kind;

constexpr const char* kSaveFolder = "BAQRVM-51830";

std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

void put_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Bench {
    tovik::test::TempDir dir;
    fs::path card_folder = dir.path() / "frontend_card";
    fs::path save = card_folder / kSaveFolder;
    fs::path image = dir.path() / "card.vq3";
    CardCommand command;
    std::ostringstream log;
    std::string summary;

    explicit Bench(int backups) {
        command.card_folder = card_folder;
        command.file = image;
        command.card_backups = backups;
        command.clocks.wall = [] { return std::int64_t{17'000'000'000'000'000}; };
        command.clocks.steady = [] { return std::int64_t{1'000'000'000}; };
        command.clocks.card = [] { return tovik::CardTimestamp{5, 6, 7, 8, 9, 2026}; };
    }
    std::vector<Vq3CardFile> saves() const { return tovik::read_card_files(save); }
    int run(int kind, bool replace = false) {
        command.kind = kind;
        command.replace = replace;
        log.str("");
        return tovik::run_card_command(command, log, summary);
    }
    // An image holding these files in the save folder.
    void make_image(const std::vector<Vq3CardFile>& files) {
        tovik::Vq3CardImage card = tovik::Vq3CardImage::format_new({1, 2, 3, 4, 5, 2026});
        card.write_folder(kSaveFolder, files, {1, 2, 3, 4, 5, 2026});
        card.replace_file_atomically(image);
    }
};

const std::vector<Vq3CardFile> kOldSaves = {{"1kestrel", bytes_of(std::string(3000, 'k'))},
                                            {"2wren", bytes_of(std::string(1500, 'w'))},
                                            {"qkv.cfg", bytes_of("options")}};
const std::vector<Vq3CardFile> kNewSaves = {{"1kestrel", bytes_of(std::string(2000, 'K'))},
                                            {"qkv.cfg", bytes_of("OPTIONS")}};

void put_saves(const fs::path& folder, const std::vector<Vq3CardFile>& files) {
    for (const Vq3CardFile& file : files)
        put_file(folder / file.name, std::string(file.bytes.begin(), file.bytes.end()));
}

struct Fault {
    const char* name;
    Kind kind;
    int nth;
    std::errc error;
    bool kill;  // every later operation fails too
    const char* cause;
};

// Chosen points of the switch: the staging folder, the second new file,
// the rename of the old folder aside, the rename of the new one in.
const Fault kSwitchFaults[] = {
    {"the staging folder cannot be made", Kind::CreateFolders, 1, std::errc::permission_denied,
     false, "permission denied"},
    {"the disk fills on the second file", Kind::Write, 2, std::errc::no_space_on_device, false,
     "no space left on the disk"},
    {"a disk error on the first file", Kind::Write, 1, std::errc::io_error, false,
     "an input/output error"},
    {"the old folder cannot move aside", Kind::Rename, 1, std::errc::io_error, false,
     "an input/output error"},
    {"the new folder cannot move in", Kind::Rename, 2, std::errc::io_error, false,
     "an input/output error"},
    {"killed while writing", Kind::Write, 2, std::errc::io_error, true, nullptr},
    {"killed between the renames", Kind::Rename, 2, std::errc::io_error, true, nullptr},
};

void expect_old_card_survives(Bench& b, const Fault& f, int result) {
    EXPECT_EQ(result, 1) << b.log.str();
    if (f.cause != nullptr) {
        EXPECT_NE(b.summary.find(std::string("(") + f.cause + ")"), std::string::npos) << b.summary;
    }
    // Opening the card again finishes what a kill left.
    const tovik::FolderAgentCard reopened(b.card_folder);
    EXPECT_EQ(b.saves(), kOldSaves);
    EXPECT_FALSE(fs::exists(b.card_folder / "BAQRVM-51830.new~"));
    EXPECT_FALSE(fs::exists(b.card_folder / "BAQRVM-51830.old~"));
}

TEST(CardFaults, ARestoreThatFailsAnywhereLeavesTheOldSavesWhole) {
    for (const Fault& f : kSwitchFaults) {
        SCOPED_TRACE(f.name);
        Bench b(0);  // with no backups, the card is the only copy
        put_saves(b.save, kOldSaves);
        const fs::path backup = b.dir.path() / "backup";
        put_saves(backup / kSaveFolder, kNewSaves);
        b.command.file = backup;
        int result = 0;
        {
            FailingFileOperations disk(f.kind, f.nth, f.error, f.kill);
            result = b.run(CardCommand::Restore);
            EXPECT_TRUE(disk.failed());
        }
        expect_old_card_survives(b, f, result);
        // And with the disk well again the restore goes through.
        EXPECT_EQ(b.run(CardCommand::Restore), 0) << b.log.str();
        EXPECT_EQ(b.saves(), kNewSaves);
    }
}

TEST(CardFaults, AReplacingImportThatFailsAnywhereLeavesTheOldSavesWhole) {
    for (const Fault& f : kSwitchFaults) {
        SCOPED_TRACE(f.name);
        Bench b(0);
        put_saves(b.save, kOldSaves);
        b.make_image(kNewSaves);
        int result = 0;
        {
            FailingFileOperations disk(f.kind, f.nth, f.error, f.kill);
            result = b.run(CardCommand::Import, true);
            EXPECT_TRUE(disk.failed());
        }
        expect_old_card_survives(b, f, result);
        EXPECT_EQ(b.run(CardCommand::Import, true), 0) << b.log.str();
        EXPECT_EQ(b.saves(), kNewSaves);  // the PC-only save went with the switch
    }
}

TEST(CardFaults, ACardWriteIsFlushedWithItsFolderAroundTheRename) {
    Bench b(0);
    tovik::FolderAgentCard card(b.card_folder);
    ASSERT_TRUE(card.create_save_directory());
    FailingFileOperations disk(Kind::Any, 0, std::errc::io_error);  // records, fails nothing
    ASSERT_TRUE(card.write_entry("1kestrel", bytes_of("agent")));
    const std::string file = (b.save / "1kestrel").string();
    std::vector<std::string> changes;
    for (const std::string& op : disk.operations())
        if (!op.starts_with("list ")) changes.push_back(op);
    EXPECT_EQ(changes, (std::vector<std::string>{"write " + file + ".tmp~",
                                                 "rename " + file + ".tmp~ -> " + file,
                                                 "sync_folder " + b.save.string()}));
}

// The folder's flush comes after the rename: when only it fails the save is
// on the disk whole, so the write is reported as done, with a line saying a
// power cut could still undo it; a failure before the rename is a failure.
TEST(CardFaults, ACardWriteWhoseFolderCannotBeFlushedIsWrittenAndSaysSo) {
    struct Case {
        Kind kind;
        bool written;
        const char* line;
    };
    const Case cases[] = {
        {Kind::SyncFolder, true, "its folder could not be flushed to the disk (an input/output error)"},
        {Kind::Rename, false, "was not written (an input/output error)"},
        {Kind::Write, false, "was not written (an input/output error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Bench b(0);
        tovik::FolderAgentCard card(b.card_folder);
        ASSERT_TRUE(card.create_save_directory());
        ASSERT_TRUE(card.write_entry("1kestrel", bytes_of("old")));
        testing::internal::CaptureStderr();
        bool written = false;
        {
            FailingFileOperations disk(c.kind, 1, std::errc::io_error);
            written = card.write_entry("1kestrel", bytes_of("agent"));
            EXPECT_TRUE(disk.failed());
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.written);
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
        EXPECT_EQ(text_of(b.save / "1kestrel"), c.written ? "agent" : "old");
    }
}

TEST(CardFaults, ABackupIsFlushedBeforeItTakesItsNameAndClearsKilledOnes) {
    Bench b(5);
    put_saves(b.save, kOldSaves);
    const fs::path killed = b.card_folder / "backups" / "20200101-000000-000.partial";
    put_file(killed / kSaveFolder / "1kestrel", "half");
    tovik::CardBackups backups(b.save, 5, 2000);
    FailingFileOperations disk(Kind::Any, 0, std::errc::io_error);
    const tovik::CardBackupResult result = backups.take(17'000'000'000'000'000, 1);
    ASSERT_TRUE(result.written) << result.reason;
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(tovik::read_card_files(result.path / kSaveFolder), kOldSaves);
    std::vector<std::string> order;
    for (const std::string& op : disk.operations())
        if (op.starts_with("sync_folder ") || op.starts_with("rename ")) order.push_back(op);
    const fs::path partial = result.path.string() + ".partial";
    EXPECT_EQ(order, (std::vector<std::string>{
                         "sync_folder " + (partial / kSaveFolder).string(),
                         "rename " + partial.string() + " -> " + result.path.string(),
                         "sync_folder " + (b.card_folder / "backups").string()}));
}

TEST(CardFaults, ABackupOnAFullDiskNamesTheCauseAndLeavesNoPartialFolder) {
    Bench b(5);
    put_saves(b.save, kOldSaves);
    tovik::CardBackups backups(b.save, 5, 2000);
    FailingFileOperations disk(Kind::Write, 2, std::errc::no_space_on_device);
    const std::string error =
        tovik::test::error_of([&] { backups.take(17'000'000'000'000'000, 1); });
    EXPECT_TRUE(error.starts_with("Memory card backup: cannot write ")) << error;
    EXPECT_TRUE(error.ends_with(" (no space left on the disk)")) << error;
    EXPECT_TRUE(fs::is_empty(b.card_folder / "backups"));
}

// A backup that fails refuses its save; the player's retry is a new save, so
// it is backed up too, whether it comes within the spacing of one save's
// requests or after it, and wherever the first attempt failed.
TEST(CardFaults, ARetryAfterAFailedBackupIsBackedUpAgain) {
    struct Case {
        Kind kind;
        int nth;
    };
    const Case cases[] = {{Kind::CreateFolders, 1}, {Kind::Write, 1}, {Kind::Write, 3},
                          {Kind::SyncFolder, 1},    {Kind::Rename, 1}};
    constexpr std::int64_t kSecondNs = 1'000'000'000;
    for (const std::errc error : {std::errc::no_space_on_device, std::errc::io_error}) {
        for (const Case& c : cases) {
            for (const std::int64_t retry_after : {kSecondNs / 2, 3 * kSecondNs}) {
                SCOPED_TRACE(testing::Message() << "operation " << static_cast<int>(c.kind)
                                                << " #" << c.nth << ", retry after "
                                                << retry_after << " ns");
                Bench b(5);
                put_saves(b.save, kOldSaves);
                tovik::CardBackups backups(b.save, 5, 2000);
                {
                    FailingFileOperations disk(c.kind, c.nth, error);
                    EXPECT_FALSE(
                        tovik::test::error_of([&] { backups.take(17'000'000'000'000'000, 1); })
                            .empty());
                    EXPECT_TRUE(disk.failed());
                }
                const tovik::CardBackupResult retry =
                    backups.take(17'000'000'000'000'000, 1 + retry_after);
                // Either the retry wrote the backup, or the first attempt's
                // backup had already taken its name before the failure.
                EXPECT_TRUE(retry.written || retry.reason.starts_with("unchanged since "))
                    << retry.reason;
                const std::vector<fs::path> listed = backups.list_backups();
                ASSERT_FALSE(listed.empty());
                EXPECT_EQ(tovik::read_card_files(listed.back() / kSaveFolder), kOldSaves);
                // The requests of that one save still share its backup.
                EXPECT_EQ(backups.take(17'000'000'000'000'000, 2 + retry_after).reason,
                          "the same save");
            }
        }
    }
}

// A folder flush that fails after a rename comes when the new file, folder
// or backup is whole under its name: each writer that renames then flushes
// reports it made, with a line that a power cut could still undo it, and the
// command goes on; a refusal would only have the player retry what is done.
TEST(CardFaults, AFolderThatCannotBeFlushedAfterTheRenameLeavesTheChangeMadeAndSaysSo) {
    struct Case {
        const char* name;
        int kind;
        int backups;
        int sync;          // which folder flush fails, counted from 1
        bool over_image;   // an image is there before the export
        const char* line;  // in the log or the error stream
    };
    const Case cases[] = {
        {"an import's backup folder after the backup's naming", CardCommand::Import, 5, 2, false,
         "could not be flushed to the disk (an input/output error); a power cut now could lose it"},
        {"an import's card folder after the switch", CardCommand::Import, 0, 2, false,
         "BAQRVM-51830 written, but its folder could not be flushed to the disk (an input/output "
         "error); a power cut now could undo the save"},
        {"an export's previous image copy", CardCommand::Export, 0, 1, true,
         ".bak, but its folder could not be flushed to the disk (an input/output error); a power "
         "cut now could undo the copy"},
        {"an export's image", CardCommand::Export, 0, 1, false,
         "card.vq3 written, but its folder could not be flushed to the disk (an input/output "
         "error); a power cut now could undo the save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(c.backups);
        if (c.kind == CardCommand::Import) {
            put_saves(b.save, kOldSaves);
            b.make_image(kNewSaves);
        } else {
            put_saves(b.save, kNewSaves);
            if (c.over_image) b.make_image(kOldSaves);
        }
        const std::string image_before = text_of(b.image);
        testing::internal::CaptureStderr();
        int result = 1;
        {
            FailingFileOperations disk(Kind::SyncFolder, c.sync, std::errc::io_error);
            result = b.run(c.kind, true);
            EXPECT_TRUE(disk.failed());
        }
        const std::string said = b.log.str() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << b.summary << "\n" << said;
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
        EXPECT_EQ(b.saves(), kNewSaves);
        if (c.kind == CardCommand::Import && c.backups > 0) {
            const std::vector<fs::path> listed =
                tovik::CardBackups(b.save, c.backups, 2000).list_backups();
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(tovik::read_card_files(listed.back() / kSaveFolder), kOldSaves);
        }
        if (c.kind == CardCommand::Export) {
            const tovik::Vq3CardImage written = tovik::Vq3CardImage::open(b.image);
            ASSERT_TRUE(written.read_folder(kSaveFolder));
            EXPECT_EQ(written.read_folder(kSaveFolder)->size(), kNewSaves.size());
            if (c.over_image) {
                EXPECT_EQ(text_of(b.image.string() + ".bak"), image_before);
            }
        }
    }
}

// The backup's own report: written, with the cause of the failed flush.
TEST(CardFaults, ABackupWhoseFolderCannotBeFlushedAfterItsNamingIsWritten) {
    Bench b(5);
    put_saves(b.save, kOldSaves);
    tovik::CardBackups backups(b.save, 5, 2000);
    FailingFileOperations disk(Kind::SyncFolder, 2, std::errc::no_space_on_device);
    const tovik::CardBackupResult result = backups.take(17'000'000'000'000'000, 1);
    EXPECT_TRUE(disk.failed());
    ASSERT_TRUE(result.written) << result.reason;
    EXPECT_EQ(result.unflushed, "no space left on the disk");
    EXPECT_EQ(tovik::read_card_files(result.path / kSaveFolder), kOldSaves);
    EXPECT_EQ(tovik::backup_unflushed_note(result, backups.backups_folder),
              "written, but " + backups.backups_folder.string() +
                  " could not be flushed to the disk (no space left on the disk); a power cut "
                  "now could lose it");
    EXPECT_EQ(backups.take(17'000'000'000'000'000, 2).reason, "the same save");
}

TEST(CardFaults, AnExportOverAnImageOnAFullDiskKeepsTheOlderBackupWhole) {
    Bench b(0);
    put_saves(b.save, kNewSaves);
    b.make_image(kOldSaves);
    const std::string image_before = text_of(b.image);
    const fs::path bak = b.image.string() + ".bak";
    put_file(bak, "the backup of an earlier export");
    {
        FailingFileOperations disk(Kind::Write, 1, std::errc::no_space_on_device);
        EXPECT_EQ(b.run(CardCommand::Export), 1);
        EXPECT_TRUE(disk.failed());
    }
    EXPECT_EQ(b.summary, "Memory card: copy_file: the previous image " + b.image.string() +
                             " could not be copied to " + bak.string() +
                             " (no space left on the disk)");
    EXPECT_EQ(text_of(bak), "the backup of an earlier export");
    EXPECT_EQ(text_of(b.image), image_before);
    EXPECT_FALSE(fs::exists(bak.string() + ".tmp~"));
    // The image itself on a full disk: its old bytes stay and the cause is said.
    {
        FailingFileOperations disk(Kind::Write, 2, std::errc::no_space_on_device);
        EXPECT_EQ(b.run(CardCommand::Export), 1);
    }
    EXPECT_EQ(b.summary, "Memory card: VQ3 card: cannot write " + b.image.string() +
                             ".tmp~ (no space left on the disk)");
    EXPECT_EQ(text_of(b.image), image_before);
}

TEST(CardFaults, AnImportRefusesASaveWhosePagesFailTheirEcc) {
    Bench b(0);
    put_saves(b.save, kOldSaves);
    b.make_image(kNewSaves);
    // One bit of 1kestrel's first data page (the first cluster the image
    // handed out after the folder's directory).
    const tovik::Vq3CardImage clean = tovik::Vq3CardImage::open(b.image);
    std::uint32_t first = 0;
    for (const tovik::CardDirEntry& folder : clean.list_root())
        for (const tovik::CardDirEntry& entry : clean.list_directory(folder))
            if (entry.name == "1kestrel") first = entry.cluster;
    std::string raw = text_of(b.image);
    const std::size_t page = (std::size_t{first} + clean.first_allocatable_cluster()) *
                             clean.pages_per_cluster() * clean.raw_page_stride();
    raw[page + 100] = static_cast<char>(raw[page + 100] ^ 0x08);
    std::ofstream(b.image, std::ios::binary) << raw;
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        EXPECT_EQ(b.run(CardCommand::Import, replace), 1);
        EXPECT_EQ(
            b.summary,
            "Memory card: VQ3 card: the image's 1kestrel has 1 page(s) whose ECC does not match "
            "their data, so the save is damaged; nothing was imported");
        EXPECT_EQ(b.saves(), kOldSaves);
    }
}

TEST(CardFaults, AFolderThatCannotBeListedReadsAsACardWithoutSaves) {
    Bench b(0);
    put_saves(b.save, kOldSaves);
    tovik::FolderAgentCard card(b.card_folder);
    FailingFileOperations disk(Kind::List, 1, std::errc::io_error, true);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(card.list_entries().empty());
    std::array<unsigned char, 64> buffer{};
    EXPECT_FALSE(card.read_entry("2wren", buffer));
    // Nor is it changed: the listing could hide the entry a name changes.
    EXPECT_FALSE(card.write_entry("1KESTREL", bytes_of("new")));
    EXPECT_FALSE(card.remove_entry("2wren"));
    EXPECT_FALSE(card.rename_entry("2wren", "3wren"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Agent card: the card folder cannot be read, so it shows no saves: filesystem error: "
              "directory_iterator: Input/output error [" +
                  b.save.string() + "]\n");
    // The card commands fail naming it.
    EXPECT_NE(tovik::test::error_of([&] { card.list_entries_checked(); }), "");
}

}  // namespace card_faults_test
