/*
 * Runs the memory card command against real files in a scratch folder and checks its return value,
 * its log lines, its one-line summary and the files it leaves. Each test fills a Bench with a PC
 * card folder, an image or a backup, calls run with a kind, then reads the results back from the
 * disk. Exports are checked for merging, icons and ECC, and imports and restores for which files
 * they copy, keep or remove. The Bench is shared by successive runs within a test, so later steps
 * depend on the state that earlier ones left. Tests that need model images are built only when
 * those are available.
 */
#include "card_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "card_backups.h"
#include "error_text.h"
#include "folder_agent_card.h"
#include "temp_dir.h"

#ifdef TOVIK_HAVE_CARD_IMAGES_MODEL
#include "card_images_model.h"
#endif

namespace card_command_test {
namespace fs = std::filesystem;
using tovik::CardCommand;
using tovik::Vq3CardFile;
using tovik::Vq3CardImage;

// The prefix of each line the command logs; the summary does not carry it.
constexpr const char* kLog = "Memory card (port-only): ";

// Takes the string's whole length, so embedded zero bytes are kept.
std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Makes missing parent folders first and replaces a file already there.
void put_file(const fs::path& path, const std::vector<unsigned char>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> file_bytes(const fs::path& path) {
    const auto b = tovik::test::read_file_bytes(path);
    return {b.begin(), b.end()};
}

// A closing newline adds no empty last line: "a\nb\n" gives two lines, so the size is the number
// of messages logged.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A scratch card folder, an image path and a command with made-up clocks:
// the steady clock stands still unless a test moves it.
struct Bench {
    // Must stay the first member: the paths below are built from it in order of declaration, and
    // it is destroyed after them.
    tovik::test::TempDir dir;
    fs::path card_folder = dir.path() / "frontend_card";
    fs::path save = card_folder / "BAQRVM-51830";
    fs::path image = dir.path() / "card.vq3";
    // Tests that need a later moment move both clocks by the same span: 5'000'000'000 on this one
    // goes with 50'000'000 on wall, a ratio of 100 to 1.
    std::int64_t steady = 1'000'000'000;
    std::int64_t wall = 17'000'000'000'000'000;
    CardCommand command;
    std::ostringstream log;
    std::string summary = "untouched";

    Bench() {
        command.card_folder = card_folder;
        command.file = image;
        // The clocks read the members at each call, so a test moves time by changing steady or
        // wall. They hold this Bench's address, so a copied Bench would still follow the first
        // one's clocks.
        command.clocks.wall = [this] { return wall; };
        command.clocks.steady = [this] { return steady; };
        // A fixed card time keeps the timestamps in an exported image the same on each run, which
        // the byte comparison with the model needs.
        command.clocks.card = [] { return tovik::CardTimestamp{5, 6, 7, 8, 9, 2026}; };
    }
    // Can be called repeatedly, as making the save folder also succeeds when it exists. A failed
    // ASSERT leaves this helper only, and the calling test goes on.
    void pc(const std::string& name, const std::string& text) {
        tovik::FolderAgentCard card(card_folder);
        ASSERT_TRUE(card.create_save_directory());
        ASSERT_TRUE(card.write_entry(name, bytes_of(text)));
    }
    // The log is emptied first, so it holds the last run alone. The summary is not reset and keeps
    // its old text if the command writes none.
    int run(int kind) {
        command.kind = kind;
        log.str("");
        return tovik::run_card_command(command, log, summary);
    }
    // Opens the image anew from the disk. A folder that is absent and one that is empty both give
    // an empty list.
    std::vector<Vq3CardFile> folder(const fs::path& path, std::string_view name = "BAQRVM-51830") {
        const auto files = Vq3CardImage::open(path).read_folder(name);
        return files ? *files : std::vector<Vq3CardFile>{};
    }
};

std::vector<Vq3CardFile> disc_icons() {
    return {{"icon.ico", bytes_of(std::string("\0\0\1\0", 4) + std::string(40, 'i'))},
            {"icon.sys", bytes_of(std::string(964, 's'))}};
}

TEST(CardCommand, ExportWithNothingToExport) {
    Bench b;
    // The save folder exists but is empty, so the refusal comes from the lack of files and not of
    // the folder.
    fs::create_directories(b.save);
    EXPECT_EQ(b.run(CardCommand::Export), 1);
    const std::string error = "the PC memory card " + b.save.string() + " holds no save files";
    EXPECT_EQ(b.summary, "Memory card: " + error);
    EXPECT_EQ(b.log.str(), std::string(kLog) + "error: " + error + "\n");
    EXPECT_FALSE(fs::exists(b.image));
    EXPECT_FALSE(fs::exists(b.image.string() + ".bak"));

    Bench other;
    other.summary = "kept";
    // A kind that names no command returns 1 and touches neither the log nor the summary, which
    // the marker text "kept" shows.
    EXPECT_EQ(other.run(3), 1);
    EXPECT_EQ(other.log.str(), "");
    EXPECT_EQ(other.summary, "kept");
}

#ifdef TOVIK_HAVE_CARD_IMAGES_MODEL
// An unknown label gives an empty path.
std::string model_path(const std::string& label) {
    for (const auto& m : tovik::test::kCardImageModels)
        if (m.label == label)
            return m.path;
    return {};
}

TEST(CardCommand, ExportIntoANewImageMatchesTheModel) {
    Bench b;
    // The model's files are split by source: the saves go on the PC card, while the two icon files
    // come through the icon_files callback, as they would from the disc.
    for (const auto& [name, bytes] : tovik::test::kCardExportFiles)
        if (name != "icon.ico" && name != "icon.sys")
            b.pc(name, bytes);
    b.command.icon_files = [] {
        std::vector<Vq3CardFile> icons;
        for (const auto& [name, bytes] : tovik::test::kCardExportFiles)
            if (name == "icon.ico" || name == "icon.sys")
                icons.push_back({name, bytes_of(bytes)});
        return icons;
    };
    ASSERT_EQ(b.run(CardCommand::Export), 0) << b.log.str();
    EXPECT_EQ(tovik::test::read_file_bytes(b.image), tovik::test::read_file_bytes(model_path("standard_export")));
    // There was no earlier image, so there is nothing to copy to .bak.
    EXPECT_FALSE(fs::exists(b.image.string() + ".bak"));
    EXPECT_EQ(b.summary, "Exported 2 save file(s) to " + b.image.string() + ".");
    EXPECT_EQ(lines_of(b.log.str()),
              (std::vector<std::string>{
                  std::string(kLog) + "exported " + b.save.string() + " to " + b.image.string() +
                  " (a newly formatted card): 2 file(s): 0A1B3, OPTIONS; VQ3 icon files kept from the "
                  "card: none; VQ3 icon files added from the disc (0040d740): icon.ico, icon.sys; read "
                  "back: 4 file(s) in BAQRVM-51830, 8105 free clusters, 0 page(s) with a bad ECC"}));

    // Again: nothing to write, nothing copied.
    const auto before = tovik::test::read_file_bytes(b.image);
    ASSERT_EQ(b.run(CardCommand::Export), 0);
    EXPECT_EQ(b.summary, b.image.string() + " already holds the PC card's 2 save file(s).");
    EXPECT_EQ(b.log.str(), std::string(kLog) + "export: " + b.summary + " (not rewritten)\n");
    EXPECT_EQ(tovik::test::read_file_bytes(b.image), before);
    // A .bak here would mean that the second run had copied the image before finding it equal.
    EXPECT_FALSE(fs::exists(b.image.string() + ".bak"));
}

TEST(CardCommand, ExportMergesIntoAnExistingImage) {
    Bench b;
    Vq3CardImage old = Vq3CardImage::format_new({});
    old.write_folder("OTHER-GAME", {{"theirs", bytes_of(std::string(3000, 't'))}}, {});
    // Two files with different fates: icon.sys is an icon file and is kept, while stale is not on
    // the PC card and must go.
    old.write_folder("BAQRVM-51830", {{"icon.sys", bytes_of("old icon")}, {"stale", bytes_of("s")}}, {});
    old.replace_file_atomically(b.image);
    const auto old_bytes = tovik::test::read_file_bytes(b.image);
    b.pc("0A1B2", "agent");
    b.command.icon_note = "no --iso";
    ASSERT_EQ(b.run(CardCommand::Export), 0) << b.log.str();
    EXPECT_EQ(tovik::test::read_file_bytes(b.image.string() + ".bak"), old_bytes);
    const auto theirs = b.folder(b.image, "OTHER-GAME");
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].bytes, bytes_of(std::string(3000, 't')));
    const auto ours = b.folder(b.image);
    // Two files went in and two come out, but not the same two: stale was dropped and 0A1B2 added,
    // after the kept icon.
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].name, "icon.sys");
    EXPECT_EQ(ours[1].name, "0A1B2");
    const auto lines = lines_of(b.log.str());
    // No note about missing icons is logged, even without icon_files, because the card already has
    // icon.sys.
    ASSERT_EQ(lines.size(), 2u) << b.log.str();
    EXPECT_EQ(lines[0], std::string(kLog) + "the previous image copied to " + b.image.string() + ".bak");
    EXPECT_NE(lines[1].find("(merged into the existing card): 1 file(s): 0A1B2; VQ3 icon files kept "
                            "from the card: icon.sys; VQ3 icon files added from the disc (0040d740): none"),
              std::string::npos)
        << lines[1];
}

TEST(CardCommand, ExportNotesMissingIconsAndKeepsAnImageWithoutEcc) {
    Bench b;
    fs::copy_file(model_path("small_plain"), b.image);
    b.pc("0A1B2", "agent");
    // A throwing icon source must not stop the export: its message appears in the log twice, once
    // as the failure and once in the closing note.
    b.command.icon_files = []() -> std::vector<Vq3CardFile> { throw std::runtime_error("boom"); };
    ASSERT_EQ(b.run(CardCommand::Export), 0) << b.log.str();
    const auto lines = lines_of(b.log.str());
    ASSERT_EQ(lines.size(), 5u) << b.log.str();
    EXPECT_EQ(lines[0], std::string(kLog) + b.image.string() + " has no ECC bytes (512-byte pages); kept so");
    EXPECT_EQ(lines[1], std::string(kLog) + "the VQ3 save icons could not be made: boom");
    EXPECT_TRUE(lines[3].ends_with(" 0 page(s) with a bad ECC")) << lines[3];
    EXPECT_EQ(lines[4], std::string(kLog) +
                            "note: the PC card has no VQ3 browser icon files (icon.sys, MEMCARD.ICN; the "
                            "VQ3 build's 0040d740 writes them) and they were not made from the disc (boom), "
                            "so the VQ3 system browser shows no icon for this save");
    const Vq3CardImage written = Vq3CardImage::open(b.image);
    EXPECT_FALSE(written.has_ecc());
    // The size shows that no ECC was added: 96 * 1024 bytes are 192 pages of 512, while 528-byte
    // pages would make 101376.
    EXPECT_EQ(written.bytes().size(), 96u * 1024u);
}

TEST(CardCommand, ExportToleratesBadEccPagesAlreadyThere) {
    Bench b;
    auto bytes = tovik::test::read_file_bytes(model_path("small_ecc"));
    // With 528 raw bytes to a page, this is byte 3 of page 60, at offset 31683. Flipping one bit
    // makes the data disagree with its stored ECC.
    bytes[60 * 528 + 3] ^= 1;  // a page of a folder the export leaves alone
    put_file(b.image, {bytes.begin(), bytes.end()});
    b.pc("0A1B2", "agent");
    ASSERT_EQ(b.run(CardCommand::Export), 0) << b.log.str();
    EXPECT_NE(b.log.str().find(", 1 page(s) with a bad ECC"), std::string::npos) << b.log.str();
}
#endif

TEST(CardCommand, ImportWithAndWithoutReplacing) {
    Bench b;
    Vq3CardImage image = Vq3CardImage::format_new({});
    // One name is on both sides and one only in the image; with pconly on the PC card, the three
    // cases of an import are covered.
    image.write_folder("BAQRVM-51830", {{"shared", bytes_of("image")}, {"fresh", bytes_of("new")}}, {});
    image.replace_file_atomically(b.image);
    b.pc("shared", "pc");
    b.pc("pconly", "only");

    ASSERT_EQ(b.run(CardCommand::Import), 0) << b.log.str();
    EXPECT_EQ(b.summary, "Imported 1 save file(s) from " + b.image.string() + ".");
    const auto lines = lines_of(b.log.str());
    ASSERT_EQ(lines.size(), 2u) << b.log.str();
    EXPECT_TRUE(lines[0].starts_with(std::string(kLog) + "backup of " + b.save.string() + ": " +
                                     (b.card_folder / "backups").string()))
        << lines[0];
    EXPECT_EQ(lines[1], std::string(kLog) + "imported BAQRVM-51830 from " + b.image.string() + " into " +
                            b.save.string() + " (new files only): 1 copied (fresh), 1 kept (shared)");
    tovik::FolderAgentCard card(b.card_folder);
    EXPECT_EQ(card.list_entries(), (std::vector<std::string>{"fresh", "pconly", "shared"}));
    // Two bytes are "pc", so the PC card's own version was kept; the image's "image" has five.
    EXPECT_EQ(card.entry_size("shared"), 2u);

    // Replacing, a while later: the backup comes first, pconly goes, shared is overwritten.
    b.steady += 5'000'000'000;
    b.wall += 50'000'000;
    b.command.replace = true;
    ASSERT_EQ(b.run(CardCommand::Import), 0) << b.log.str();
    const auto replaced = lines_of(b.log.str());
    ASSERT_EQ(replaced.size(), 2u) << b.log.str();
    EXPECT_TRUE(replaced[0].starts_with(std::string(kLog) + "backup of ")) << replaced[0];
    // Replacing does not recopy what is already equal: fresh came from this image in the first
    // import, so it counts as kept.
    EXPECT_EQ(replaced[1], std::string(kLog) + "imported BAQRVM-51830 from " + b.image.string() +
                               " into " + b.save.string() + " (replacing): 1 copied (shared), 1 kept (fresh)");
    EXPECT_EQ(card.list_entries(), (std::vector<std::string>{"fresh", "shared"}));
    EXPECT_EQ(card.entry_size("shared"), 5u);
    tovik::CardBackups backups(b.save, 10, 2000);
    ASSERT_EQ(backups.list_backups().size(), 2u);
    // Three files (fresh, pconly, shared) show that the second backup was taken before pconly was
    // removed; the first import's backup had two.
    EXPECT_EQ(tovik::read_card_files(backups.list_backups()[1] / "BAQRVM-51830").size(), 3u);

    // An image without the save folder changes nothing.
    Bench empty;
    Vq3CardImage::format_new({}).replace_file_atomically(empty.image);
    EXPECT_EQ(empty.run(CardCommand::Import), 1);
    EXPECT_EQ(empty.summary, "Memory card: " + empty.image.string() +
                                 " holds no BAQRVM-51830 directory (no Tovik Brenth saves)");
    // The refusal comes before the save folder is made.
    EXPECT_FALSE(fs::exists(empty.save));
}

TEST(CardCommand, RestoreFromABackupFolder) {
    Bench b;
    b.pc("a", "one");
    b.pc("b", "two");
    tovik::CardBackups backups(b.save, 10, 2000);
    ASSERT_TRUE(backups.take(b.wall, 0).written);
    // Kept as a path now, because the restores below may add backups of their own to the list.
    const fs::path backup = backups.list_backups().front();
    // The card now differs from the backup both ways: a has other contents and c is extra.
    b.pc("a", "changed");
    b.pc("c", "three");

    // Either the backup or the save folder inside it may be named. The log gives the inner folder
    // in both cases, while the summary repeats the path as given.
    for (const fs::path& from : {backup, backup / "BAQRVM-51830"}) {
        SCOPED_TRACE(from.string());
        b.command.file = from;
        b.steady += 5'000'000'000;
        b.wall += 50'000'000;
        ASSERT_EQ(b.run(CardCommand::Restore), 0) << b.log.str();
        tovik::FolderAgentCard card(b.card_folder);
        EXPECT_EQ(card.list_entries(), (std::vector<std::string>{"a", "b"}));
        // Three bytes are "one" again; "changed" would be seven.
        EXPECT_EQ(card.entry_size("a"), 3u);
        const auto lines = lines_of(b.log.str());
        ASSERT_EQ(lines.size(), 2u) << b.log.str();
        EXPECT_EQ(lines[1], std::string(kLog) + "restored 2 file(s) from " +
                                (backup / "BAQRVM-51830").string() + " into " + b.save.string());
        EXPECT_EQ(b.summary, "Restored 2 save file(s) from " + from.string() + ".");
        // Makes the card differ again, so that the next pass has something to restore.
        b.pc("c", "again");
    }
    // Removes what the last pass added, which leaves the card equal to the backup.
    fs::remove(b.save / "c");
    b.command.file = backup;
    ASSERT_EQ(b.run(CardCommand::Restore), 0);
    EXPECT_EQ(b.summary, "The PC memory card already equals " + backup.string() + ".");
    // The whole log is this one line, so no backup was taken for a restore that changes nothing.
    EXPECT_EQ(b.log.str(), std::string(kLog) + "restore: " + b.summary + "\n");

    b.command.file = b.dir.path() / "nothing";
    EXPECT_EQ(b.run(CardCommand::Restore), 1);
    EXPECT_EQ(b.summary, "Memory card: " + (b.dir.path() / "nothing").string() +
                             " is not a memory card backup (no save files)");
}

}  // namespace card_command_test
