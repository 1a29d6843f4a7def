#pragma once
// Rolling backups of the PC card's save directory: before the card changes,
// its save files are copied into a time-stamped folder beside it, and only
// the newest backups are retained.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vq3_card_file.h"

namespace tovik {

struct CardBackupResult {
    std::filesystem::path path;
    bool written = false;
    std::string reason;
    std::vector<std::filesystem::path> deleted;  // oldest first
    // Set when the backup is written whole under its name but the backups
    // folder could not be flushed after the naming: the cause, so the caller
    // can say a power cut could still take the backup's name away.
    std::string unflushed;
};

// For a written backup whose folder could not be flushed (`unflushed` set):
// "written, but <backups folder> could not be flushed to the disk (<cause>);
// a power cut now could lose it"; empty otherwise.
std::string backup_unflushed_note(const CardBackupResult& result,
                                  const std::filesystem::path& backups_folder);

// Oldest first: the 19-character stamps as bytes, then the "-n" suffix (none counts as 1).
bool backup_name_less(std::string_view a, std::string_view b);

// A standard card's allocatable clusters (8135 of 1024 bytes): no save file
// on a card, and no save folder, is larger.
inline constexpr std::uint64_t kCardLargestFile = 8135ull * 1024;

// The folder's save files (regular files directly inside, ".tmp~" files
// left out), sorted by name then contents; empty when it is not a folder.
// A file, or the files together, larger than kCardLargestFile are refused
// naming the file that passes it, before it is read.
std::vector<Vq3CardFile> read_card_files(const std::filesystem::path& folder);

class CardBackups {
public:
    CardBackups(std::filesystem::path save_directory, int keep, std::uint64_t min_interval_ms);

    // wall: 100-ns units since 1970 (names the backup in local time);
    // steady: nanoseconds of a steady clock (spaces the requests).
    CardBackupResult take(std::int64_t wall, std::int64_t steady);
    std::vector<std::filesystem::path> list_backups() const;

    std::filesystem::path save_directory;
    std::filesystem::path backups_folder;
    int keep;
    std::uint64_t min_interval_ms;
    std::int64_t last_request = 0;
    bool has_last_request = false;

private:
    CardBackupResult attempt(std::int64_t wall, bool too_soon);
};

}  // namespace tovik
