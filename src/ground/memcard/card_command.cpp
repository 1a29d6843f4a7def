/*
 * Carries out one memory-card command and turns its outcome into an exit code, a summary and log
 * lines. run_card_command builds a Context holding the PC card, its backups and the clocks for
 * that run, hangs the backup on the card's before_change hook, then calls the handler for the
 * kind. Handlers report failure by throwing, and the catch at the end turns that into a result of
 * 1. Export writes an image file and reads it back; import and restore write to the PC card.
 */
#include "card_command.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "card_backups.h"
#include "file_operations.h"
#include "folder_agent_card.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;

// Names the save directory inside an image and also the inner folder that run_restore looks for.
// CardBackups nests its copies under the save directory's own name, so a backup is recognised by
// its outer folder when the two names agree.
constexpr std::string_view kSaveFolder = "BAQRVM-51830";
constexpr std::string_view kLog = "Memory card (port-only): ";
// Requests closer together than this count as one save. The CardBackups that remembers the last
// request lives in Context, so the window spans one command and the first request is never too
// soon.
constexpr std::uint64_t kBackupIntervalMs = 2000;

// Each reading falls back to the system when the command supplied no function, because calling an
// empty std::function would throw.
struct Clocks {
    CardCommandClocks given;
    std::int64_t wall() const {
        if (given.wall)
            return given.wall();
        // system_clock ticks differ between platforms, so the count is converted to the 100-ns
        // units that local_stamp divides: 10,000,000 make a second.
        return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t steady() const {
        if (given.steady)
            return given.steady();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    CardTimestamp card() const { return given.card ? given.card() : card_timestamp_now(); }
};

// Member order matters: members are initialised as declared, and backups takes its directory from
// card. The command and the log are held by reference and must outlive the Context.
struct Context {
    const CardCommand& command;
    std::ostream& log;
    FolderAgentCard card;
    CardBackups backups;
    Clocks clocks;

    // A restore may keep one backup more, so the one it takes first does not push out the oldest,
    // which may be the folder being restored: with card_backups 10 and ten present, the limit is
    // 11 and none goes. Zero stays zero, since adding one would turn disabled backups on.
    Context(const CardCommand& c, std::ostream& l)
        : command(c),
          log(l),
          card(c.card_folder),
          backups(card.save_directory,
                  c.kind == CardCommand::Restore && c.card_backups != 0 ? c.card_backups + 1
                                                                         : c.card_backups,
                  kBackupIntervalMs),
          clocks{c.clocks} {}

    std::string save_directory() const { return card.save_directory.string(); }

    void backup_card() {
        const CardBackupResult result = backups.take(clocks.wall(), clocks.steady());
        // The hook may fire again within one command; those repeats are dropped silently, while
        // other reasons for taking no backup are logged.
        if (!result.written && result.reason == "the same save")
            return;
        log << kLog << "backup of " << save_directory() << ": "
            << (result.written ? result.path.string() : "none (" + result.reason + ")");
        if (!result.deleted.empty())
            log << ", " << result.deleted.size() << " old backup(s) deleted";
        log << '\n';
        if (const std::string note = backup_unflushed_note(result, backups.backups_folder);
            !note.empty())
            log << kLog << "backup " << result.path.string() << " " << note << '\n';
    }

    std::vector<unsigned char> read_pc_entry(const std::string& name) const {
        std::vector<unsigned char> bytes(card.listed_entry_size(name));
        if (!card.read_listed_entry(name, bytes))
            throw std::runtime_error("VQ3 card: cannot read the PC card's " + name);
        return bytes;
    }
};

// Points into the given vector, so the result lasts only while that vector is unchanged; null when
// no file has the name.
const Vq3CardFile* find_file(const std::vector<Vq3CardFile>& files, std::string_view name) {
    const auto it = std::find_if(files.begin(), files.end(),
                                 [&](const Vq3CardFile& f) { return f.name == name; });
    return it == files.end() ? nullptr : &*it;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The order protects the old image: merge first, stop if nothing changed, copy the old file to
// .bak, replace it, then check what reached the disk.
int run_export(Context& context, std::string& summary) {
    const CardCommand& command = context.command;
    const std::string file = command.file.string();
    const std::vector<std::string> entries = context.card.list_entries_checked();
    if (entries.empty())
        throw std::runtime_error("the PC memory card " + context.save_directory() +
                                 " holds no save files");
    std::error_code ec;
    const bool existed = fs::exists(command.file, ec);
    // A missing file is the normal case of a first export. Another error must stop here, or an
    // image that merely could not be examined would be taken for absent and a newly formatted card
    // put in its place.
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("exists", command.file, ec);
    Vq3CardImage image = existed ? Vq3CardImage::open(command.file)
                                 : Vq3CardImage::format_new(context.clocks.card());
    if (existed && !image.has_ecc())
        context.log << kLog << file << " has no ECC bytes (" << image.page_size()
                    << "-byte pages); kept so\n";
    // A card formatted here carries the ECC of every page it wrote.
    const std::uint32_t tolerated = existed ? image.ecc_mismatch_pages() : 0;

    // Ends up in the closing note about missing icons; if making them fails, the error text
    // replaces the command's reason. The export goes on without icons.
    std::string note = command.icon_note;
    std::vector<Vq3CardFile> icons;
    if (command.icon_files) {
        try {
            icons = command.icon_files();
        } catch (const std::exception& error) {
            context.log << kLog << "the VQ3 save icons could not be made: " << error.what() << '\n';
            note = error.what();
            icons.clear();
        }
    }

    const CardImportResult merged =
        image.import_folder_card(context.card, kSaveFolder, context.clocks.card(), icons);
    const std::size_t n = merged.imported.size();
    // Returning before the .bak step keeps the older backup from being overwritten by a copy of an
    // identical image.
    if (merged.unchanged) {
        summary = file + " already holds the PC card's " + std::to_string(n) + " save file(s).";
        context.log << kLog << "export: " << summary << " (not rewritten)\n";
        return 0;
    }
    if (existed) {
        // The suffix is added to the whole name, so card.bin gives card.bin.bak. One earlier image
        // is kept this way.
        fs::path backup = command.file;
        backup += ".bak";
        // The copy is written beside the backup and renamed over it, so a
        // full disk leaves the older backup whole rather than half of this one.
        std::string previous;
        // Starts as Write so that a failed read of the old image, which never reaches the replace
        // call, falls into the throwing branch below and not the flush warning.
        ReplaceStep step = ReplaceStep::Write;
        ec = file_operations().read_file(command.file, previous);
        if (!ec)
            ec = replace_file_durably(
                backup,
                std::span(reinterpret_cast<const unsigned char*>(previous.data()), previous.size()),
                ".tmp~", step);
        // A folder that cannot be flushed after the rename leaves the copy
        // whole in place: it is made, only a power cut could still undo it.
        if (ec && step == ReplaceStep::SyncFolder) {
            context.log << kLog << "the previous image copied to " << backup.string()
                        << ", but its folder could not be flushed to the disk ("
                        << file_error_cause(ec) << "); a power cut now could undo the copy\n";
        } else if (ec) {
            // Thrown before the image is replaced, so the existing card file remains as it was.
            throw std::runtime_error("copy_file: the previous image " + file +
                                     " could not be copied to " + backup.string() + " (" +
                                     file_error_cause(ec) + ")");
        } else {
            context.log << kLog << "the previous image copied to " << backup.string() << '\n';
        }
    }
    image.replace_file_atomically(command.file);

    // Opened afresh from the file, so the checks below judge what was written and not the image in
    // memory. A failed check does not roll back: the new file stays, and a previous image is in
    // its .bak copy.
    const Vq3CardImage written = Vq3CardImage::open(command.file);
    const auto folder = written.read_folder(kSaveFolder);
    if (!folder)
        throw std::runtime_error("the written image has no " + std::string(kSaveFolder));
    for (const std::string& name : context.card.list_entries_checked()) {
        const Vq3CardFile* held = find_file(*folder, name);
        if (held == nullptr || held->bytes != context.read_pc_entry(name))
            throw std::runtime_error("the written image's " + name + " differs from the PC card's");
    }
    // Names in added must come from icons, because the result of that second lookup is
    // dereferenced directly.
    for (const std::string& name : merged.added) {
        const Vq3CardFile* held = find_file(*folder, name);
        if (held == nullptr || *held != *find_file(icons, name))
            throw std::runtime_error("the written image's " + name +
                                     " differs from the one made from the disc");
    }
    const std::uint32_t bad_pages = written.ecc_mismatch_pages();
    // Bad pages the old image already had are tolerated: if it had 3, then 3 pass and 4 fail. A
    // newly formatted card must have none.
    if (bad_pages > tolerated)
        throw std::runtime_error("the written image has pages with a bad ECC");

    context.log << kLog << "exported " << context.save_directory() << " to " << file << " ("
                << (existed ? "merged into the existing card" : "a newly formatted card") << "): " << n
                << " file(s): " << join_names(merged.imported)
                << "; VQ3 icon files kept from the card: " << join_names(merged.kept)
                << "; VQ3 icon files added from the disc (0040d740): " << join_names(merged.added)
                << "; read back: " << folder->size() << " file(s) in " << kSaveFolder << ", "
                << written.free_clusters() << " free clusters, " << bad_pages
                << " page(s) with a bad ECC\n";
    if (!contains(merged.imported, "icon.sys") && !contains(merged.kept, "icon.sys") &&
        !contains(merged.added, "icon.sys"))
        context.log << kLog
                    << "note: the PC card has no VQ3 browser icon files (icon.sys, MEMCARD.ICN; the "
                       "VQ3 build's 0040d740 writes them) and they were not made from the disc ("
                    << note << "), so the VQ3 system browser shows no icon for this save\n";
    summary = "Exported " + std::to_string(n) + " save file(s) to " + file + ".";
    return 0;
}

int run_import(Context& context, std::string& summary) {
    const CardCommand& command = context.command;
    const std::string file = command.file.string();
    const Vq3CardImage image = Vq3CardImage::open(command.file);
    // Directions are named from the image's side: exporting from the image is importing for the PC
    // card.
    const CardExportResult result =
        image.export_to_folder_card(kSaveFolder, context.card, command.replace);
    if (!result.found)
        throw std::runtime_error(file + " holds no " + std::string(kSaveFolder) +
                                 " directory (no Tovik Brenth saves)");
    context.log << kLog << "imported " << kSaveFolder << " from " << file << " into "
                << context.save_directory() << (command.replace ? " (replacing)" : " (new files only)")
                << ": " << result.written.size() << " copied (" << join_names(result.written) << "), "
                << result.kept.size() << " kept (" << join_names(result.kept) << ")\n";
    // Counts copied files alone; when all were kept, this reads 0 and the command still succeeds.
    summary = "Imported " + std::to_string(result.written.size()) + " save file(s) from " + file + ".";
    return 0;
}

int run_restore(Context& context, std::string& summary) {
    const CardCommand& command = context.command;
    const std::string file = command.file.string();
    fs::path from = command.file;
    std::error_code ec;
    const fs::file_status inner = fs::status(from / kSaveFolder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("status", from / kSaveFolder, ec);
    // Accepts either the stamped backup folder or the save folder within it; without an inner
    // folder, the given path itself is read.
    if (fs::is_directory(inner))
        from /= kSaveFolder;
    // Held in memory before the card changes, so the restore no longer depends on the source
    // folder when the backup rotation runs.
    const std::vector<Vq3CardFile> files = read_card_files(from);
    if (files.empty())
        throw std::runtime_error(file + " is not a memory card backup (no save files)");
    const std::vector<Vq3CardFile> current = read_card_files(context.card.save_directory);
    // Both lists come sorted from read_card_files, so directory order cannot matter. A missing
    // save directory reads as empty and never equals the non-empty backup. Equal contents return
    // before the change, so no backup is taken.
    if (current == files) {
        summary = "The PC memory card already equals " + file + ".";
        context.log << kLog << "restore: " << summary << '\n';
        return 0;
    }
    // The backup runs first (the card's change hook); the old files stay
    // until the restored ones are whole beside them.
    context.card.replace_save_directory(files);
    context.log << kLog << "restored " << files.size() << " file(s) from " << from.string() << " into "
                << context.save_directory() << '\n';
    summary = "Restored " + std::to_string(files.size()) + " save file(s) from " + file + ".";
    return 0;
}

}  // namespace

std::string join_names(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out.empty() ? "none" : out;
}

int run_card_command(const CardCommand& command, std::ostream& log, std::string& summary) {
    // Rejected before the Context exists, so an unknown kind touches neither log nor summary, and
    // the default case below can only mean Restore.
    if (command.kind != CardCommand::Export && command.kind != CardCommand::Import &&
        command.kind != CardCommand::Restore)
        return 1;
    try {
        Context context(command, log);
        // A backup that fails raises, so the card is never changed without one.
        context.card.before_change = [&context] {
            context.backup_card();
            // Also reached when no backup was needed, such as with backups off or unchanged files;
            // failure travels as an exception instead.
            return true;
        };
        switch (command.kind) {
        case CardCommand::Export:
            return run_export(context, summary);
        case CardCommand::Import:
            return run_import(context, summary);
        default:
            return run_restore(context, summary);
        }
    } catch (const std::exception& error) {
        summary = std::string("Memory card: ") + error.what();
        log << kLog << "error: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace tovik
