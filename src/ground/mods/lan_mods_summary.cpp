/*
 * Turns a set of mods into the report that hosts compare. entry_impact decides for each listed
 * entry whether it is cosmetic or gameplay; build_mod_report counts by that rule, and
 * gameplay_fingerprint picks the files it hashes by the same one. Hashing reads whole files, so
 * lan_mods_summary keeps the finished report under the generation number of the installed set. A
 * caller first looks for a current report without the lock, and takes the mutex only when it has
 * to build one or wait for one.
 */
#include "lan_mods_summary.h"

#include "mod_resolve.h"
#include "zip_archive.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tovik::mods {

namespace {

constexpr std::string_view kCosmeticFileExtensions[] = {"TDX", "FNT", "QSN", "VPK"};

std::string file_digest(const std::filesystem::path& path) {
    return online::hex_lower(online::sha256(read_mod_file(path, kModFileCap)));
}

// The files below the mod's root with their paths relative to it, in UTF-8
// with "/" separators, sorted byte-wise so every platform hashes one order.
std::vector<std::pair<std::string, std::filesystem::path>> files_by_relative_path(const Mod& mod) {
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    for (const std::filesystem::path& file : list_mod_files(mod.root)) {
        files.emplace_back(forward_slashes(utf8_from_path(file.lexically_relative(mod.root))),
                           file);
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}

std::string mod_list(const ModSet& set) {
    std::string list;
    for (const Mod& mod : set.mods) {
        std::string piece = list.empty() ? "" : ", ";
        piece += mod.name;
        if (!mod.manifest.version.empty()) piece += " " + mod.manifest.version;
        // Sizes are bytes with the separator counted in. The first piece that does not fit ends
        // the list, even if a later, shorter name would fit, so the names shown are the set's
        // leading ones in order.
        if (list.size() + piece.size() > online::kModReportMaxSummary) {
            // The marker takes 5 bytes itself and is dropped when fewer are left, which keeps the
            // text within the limit.
            if (list.size() + 5 <= online::kModReportMaxSummary) list += ", ...";
            break;
        }
        list += piece;
    }
    return list;
}

// One report per installed set. A report, once published, never changes and
// stays until exit (as the sets themselves do), so a caller whose set is
// still the installed one copies it without the lock; the build and the
// publication run under the lock.
struct CachedReport {
    std::uint64_t generation = 0;
    online::ModReport report;
};

struct SummaryCache {
    std::mutex mutex;
    // Held by pointer, so growing the vector never moves a report that `current` or a reading
    // caller still points at.
    std::vector<std::unique_ptr<const CachedReport>> built;  // under the mutex
    std::atomic<const CachedReport*> current{nullptr};       // none until the first build
};

SummaryCache& summary_cache() {
    static SummaryCache cache;
    return cache;
}

}  // namespace

std::uint8_t entry_impact(std::string_view kind, std::string_view key) {
    if (kind == "data") return 2;
    if (kind != "files") return 1;
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole key is the name.
    // "ui/Title.tdx" gives "Title.tdx", then "TDX", and returns 1.
    const std::string_view name = key.substr(key.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return 2;
    const std::string extension = upper_ascii(name.substr(dot + 1));
    for (const std::string_view cosmetic : kCosmeticFileExtensions) {
        if (extension == cosmetic) return 1;
    }
    return 2;
}

std::string content_fingerprint(const ModSet& set) {
    if (set.mods.empty()) return {};
    std::string text;
    for (const Mod& mod : set.mods) {
        text += "mod " + upper_ascii(mod.name) + "\n";
        for (const auto& [relative, file] : files_by_relative_path(mod)) {
            text += relative + " " + file_digest(file) + "\n";
        }
    }
    return online::hex_lower(online::sha256_text(text));
}

std::string gameplay_fingerprint(const ModSet& set) {
    std::vector<std::string> lines;
    for (const EntryRow& row : set.list_entries()) {
        if (row.kind == "files" && entry_impact(row.kind, row.key) == 2) {
            lines.push_back("files " + row.key + " " + file_digest(row.path) + "\n");
        }
    }
    for (const DataFieldEntry& entry : set.data_entries) {
        lines.push_back("data " + data_override_key(entry.field) + " = " +
                        exact_override_number(entry.field.value) + "\n");
    }
    if (lines.empty()) return {};
    // Sorting makes the hash independent of the order in which rows and overrides are listed.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line;
    return online::hex_lower(online::sha256_text(text));
}

online::ModReport build_mod_report(const ModSet* set) {
    online::ModReport report;
    if (set == nullptr || set->mods.empty()) return report;
    report.enabled_mods = static_cast<std::uint32_t>(set->mods.size());
    for (const EntryRow& row : set->list_entries()) {
        ++(entry_impact(row.kind, row.key) == 2 ? report.gameplay_entries
                                                : report.cosmetic_entries);
    }
    report.kind = report.gameplay_entries != 0 ? 2 : report.cosmetic_entries != 0 ? 1 : 0;
    report.fingerprint = content_fingerprint(*set);
    report.gameplay_fingerprint = gameplay_fingerprint(*set);
    report.summary = mod_list(*set);
    return report;
}

online::ModReport lan_mods_summary() {
    SummaryCache& cache = summary_cache();
    const CachedReport* cached = cache.current.load(std::memory_order_acquire);
    // The acquire load pairs with the release store below: whoever sees the pointer also sees the
    // finished report behind it.
    if (cached != nullptr && cached->generation == mod_set_generation()) return cached->report;
    const std::lock_guard<std::mutex> lock(cache.mutex);
    // Read before the set itself. If the generation moves on during the build, the report carries
    // the older number and the next call builds again.
    const std::uint64_t generation = mod_set_generation();
    // Another thread may have built the report while this one waited for the mutex. Stores happen
    // under that mutex, so a relaxed load is enough.
    cached = cache.current.load(std::memory_order_relaxed);
    if (cached == nullptr || cached->generation != generation) {
        auto fresh = std::make_unique<CachedReport>();
        fresh->generation = generation;
        fresh->report = build_mod_report(active_mod_set());
        cached = fresh.get();
        // Ownership goes to the list before the pointer is published; if push_back throws,
        // `current` still names the earlier report.
        cache.built.push_back(std::move(fresh));
        cache.current.store(cached, std::memory_order_release);
    }
    return cached->report;
}

}  // namespace tovik::mods
