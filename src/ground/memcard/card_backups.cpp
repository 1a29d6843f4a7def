#include "card_backups.h"

#include "card_folder_walk.h"
#include "file_operations.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace tovik {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStampLength = 19;
// A backup is written under this suffix, which the listing never matches,
// and takes its stamp only once complete: a failed backup is never counted,
// rotated in place of a whole one, or restored as half a card.
constexpr std::string_view kPartialSuffix = ".partial";

const std::regex& backup_name_pattern() {
    static const std::regex pattern(R"(\d{8}-\d{6}-\d{3}(-\d+)?)", std::regex::ECMAScript);
    return pattern;
}

int stamp_suffix(std::string_view name) {
    if (name.size() <= kStampLength + 1) return 1;
    std::int64_t value = 0;
    for (const char c : name.substr(kStampLength + 1)) {
        value = value * 10 + (c - '0');
        if (value > 0x7FFFFFFF) {
            throw std::runtime_error("Memory card backup: the suffix of the backup folder " +
                                     std::string(name) + " does not fit in 32 bits.");
        }
    }
    return static_cast<int>(value);
}

bool exists_or_throw(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("exists", path, ec);
    return fs::exists(st);
}

[[noreturn]] void card_file_too_large(const fs::path& path, std::uint64_t room) {
    const std::string limit = std::to_string(kCardLargestFile) + " bytes";
    if (room == kCardLargestFile) {
        throw std::runtime_error("Memory card backup: " + path.string() +
                                 " is larger than a memory card holds (" + limit +
                                 "), so it is no save file.");
    }
    throw std::runtime_error("Memory card backup: " + path.string() +
                             " and the save folder's other files are larger than a memory card "
                             "holds (" +
                             limit + "), so they are no save.");
}

// Reads at most `room` bytes: a file that is (or grows while read) larger
// is refused before it is held in memory.
std::vector<unsigned char> whole_file(const fs::path& path, std::uint64_t room) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) throw std::runtime_error("Memory card backup: cannot read " + path.string());
    if (size > room) card_file_too_large(path, room);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Memory card backup: cannot read " + path.string());
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uint64_t>(in.gcount()) != bytes.size())
        throw std::runtime_error("Memory card backup: cannot read " + path.string());
    if (in.peek() != std::ifstream::traits_type::eof()) card_file_too_large(path, room);
    return bytes;
}

std::string local_stamp(std::int64_t wall) {
    const std::int64_t seconds = wall / 10'000'000;
    const std::int64_t millis = wall / 10'000 - seconds * 1000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    // std::localtime shares one buffer per process; the lock keeps two card
    // users from reading each other's time.
    static std::mutex mutex;
    std::tm local{};
    {
        const std::lock_guard lock(mutex);
        const std::tm* converted = std::localtime(&t);
        if (!converted)
            throw std::runtime_error("Memory card backup: the clock's time has no local date.");
        local = *converted;
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    std::string stamp(text);
    std::string ms = std::to_string(millis);
    if (ms.size() < 3) ms.insert(0, 3 - ms.size(), '0');
    return stamp + "-" + ms;
}

}  // namespace

bool backup_name_less(std::string_view a, std::string_view b) {
    const std::string_view stamp_a = a.substr(0, kStampLength);
    const std::string_view stamp_b = b.substr(0, kStampLength);
    if (stamp_a != stamp_b) return stamp_a < stamp_b;
    return stamp_suffix(a) < stamp_suffix(b);
}

std::vector<Vq3CardFile> read_card_files(const fs::path& folder) {
    std::vector<Vq3CardFile> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    // The folder's files together fit on one card too: a folder of many
    // large files is refused at the file that passes the card's size.
    std::uint64_t room = kCardLargestFile;
    walk_card_folder(folder, [&](const fs::path& path, const fs::file_status& st) {
        const std::string name = path.filename().string();
        if (fs::is_regular_file(st) && !name.ends_with(".tmp~")) {
            files.push_back({name, whole_file(path, room)});
            room -= files.back().bytes.size();
        }
    });
    std::sort(files.begin(), files.end(), [](const Vq3CardFile& x, const Vq3CardFile& y) {
        return x.name != y.name ? x.name < y.name : x.bytes < y.bytes;
    });
    return files;
}

CardBackups::CardBackups(fs::path save_directory_in, int keep_in, std::uint64_t min_interval_ms_in)
    : save_directory(std::move(save_directory_in)),
      backups_folder(save_directory.parent_path() / "backups"),
      keep(keep_in),
      min_interval_ms(min_interval_ms_in) {}

std::vector<fs::path> CardBackups::list_backups() const {
    std::vector<fs::path> backups;
    std::error_code ec;
    if (!fs::is_directory(backups_folder, ec)) return backups;
    walk_card_folder(backups_folder, [&](const fs::path& path, const fs::file_status& st) {
        if (fs::is_directory(st) &&
            std::regex_match(path.filename().string(), backup_name_pattern())) {
            backups.push_back(path);
        }
    });
    std::sort(backups.begin(), backups.end(), [](const fs::path& x, const fs::path& y) {
        return backup_name_less(x.filename().string(), y.filename().string());
    });
    return backups;
}

std::string backup_unflushed_note(const CardBackupResult& result, const fs::path& backups_folder) {
    if (!result.written || result.unflushed.empty()) return {};
    return "written, but " + backups_folder.string() + " could not be flushed to the disk (" +
           result.unflushed + "); a power cut now could lose it";
}

CardBackupResult CardBackups::take(std::int64_t wall, std::int64_t steady) {
    const bool too_soon =
        has_last_request &&
        steady - last_request < static_cast<std::int64_t>(min_interval_ms * 1'000'000);
    // Only an attempt that ended counts as the save that later requests
    // belong to: a backup that failed refused its save, and the player's
    // retry is a new save whose backup must be taken, however soon it comes.
    CardBackupResult result = attempt(wall, too_soon);
    has_last_request = true;
    last_request = steady;
    return result;
}

CardBackupResult CardBackups::attempt(std::int64_t wall, bool too_soon) {
    CardBackupResult result;
    if (keep == 0) {
        result.reason = "backups off (card_backups=0)";
        return result;
    }
    if (too_soon) {
        result.reason = "the same save";
        return result;
    }
    const std::vector<Vq3CardFile> files = read_card_files(save_directory);
    if (files.empty()) {
        result.reason = "no save files yet";
        return result;
    }
    std::vector<fs::path> existing = list_backups();
    if (!existing.empty() &&
        read_card_files(existing.back() / save_directory.filename()) == files) {
        result.reason = "unchanged since " + existing.back().filename().string();
        return result;
    }

    const std::string stamp = local_stamp(wall);
    fs::path folder = backups_folder / stamp;
    for (int n = 2; exists_or_throw(folder); ++n)
        folder = backups_folder / (stamp + "-" + std::to_string(n));

    FileOperations& operations = file_operations();
    // A backup killed part-way left its ".partial" folder; none of them is
    // ever listed or restored, so they go before a new one is written.
    std::error_code ec;
    if (fs::is_directory(backups_folder, ec)) {
        walk_card_folder(backups_folder, [&](const fs::path& path, const fs::file_status& st) {
            if (fs::is_directory(st) && path.filename().string().ends_with(kPartialSuffix))
                operations.remove_all(path);
        });
    }
    fs::path partial = folder;
    partial += kPartialSuffix;
    const auto fail = [&](const std::string& what, const fs::path& path,
                          const std::error_code& cause) {
        operations.remove_all(partial);
        throw std::runtime_error("Memory card backup: cannot " + what + " " + path.string() + " (" +
                                 file_error_cause(cause) + ")");
    };
    const fs::path target = partial / save_directory.filename();
    if (const std::error_code error = operations.create_folders(target))
        fail("create", target, error);
    for (const Vq3CardFile& file : files) {
        const fs::path path = target / file.name;
        if (const std::error_code error = operations.write_file(path, file.bytes))
            fail("write", path, error);
    }
    // The copies and their folder are on the disk before the backup takes
    // its name, and the name is on the disk before the card changes.
    if (const std::error_code error = operations.sync_folder(target)) fail("flush", target, error);
    if (const std::error_code error = operations.rename(partial, folder))
        fail("name", folder, error);
    // The backup is whole under its name once the rename is done: a folder
    // that cannot be flushed after it leaves only the name at the mercy of a
    // power cut, so the backup counts as written and the save goes on.
    if (const std::error_code error = operations.sync_folder(backups_folder))
        result.unflushed = file_error_cause(error);
    result.written = true;
    result.path = folder;

    existing.push_back(folder);
    while (existing.size() > static_cast<std::size_t>(std::max(keep, 0))) {
        fs::remove_all(existing.front(),
                       ec);  // a backup that cannot go stays; the request still succeeded
        result.deleted.push_back(existing.front());
        existing.erase(existing.begin());
    }
    return result;
}

}  // namespace tovik
