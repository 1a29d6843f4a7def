/*
 * Maps card entries to host files through a reversible escaped file name and lists the folder
 * afresh for each pattern lookup, so no entry table is kept between calls. Reads use the console's
 * loose match or an exact listed name. Changes to one entry use a stricter lookup, test what can
 * refuse them, run before_change and only then touch the disk. A simulated fault answers failure
 * without changing the files. Replacing the whole folder goes through two sibling directories,
 * whose leftovers the constructor settles.
 */
#include "folder_agent_card.h"

#include "card_file_replace.h"
#include "card_folder_walk.h"
#include "file_operations.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace tovik {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSaveFolderName = "BAQRVM-51830";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// Text for the error message alone: a new token also needs its branch in parse_card_simulation and
// its line in card_simulation_text.
constexpr std::string_view kTokenList =
    "normal, nocard, unformatted, full, free=<KB>, wrongcard, readfail, writefail, mkdirfail, "
    "formatfail, corrupt, off";

// The bytes that stand for themselves in a host file name. Capitals are left out, so "AB" and "ab"
// get different file names ("%41%42" and "ab") even where the host's file system ignores case.
bool kept_byte(unsigned char c) {
    return c == '#' || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned char fold(unsigned char c) {
    if (c >= 0x80)
        throw std::runtime_error("Agent card: a name byte >= 0x80 reaches the case fold");
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The console's name match: from the front, then from the back, each pass
// ending with a match at "*"; "?" matches any byte; no length test.
bool console_name_matches(std::string_view pattern, std::string_view entry) {
    // Matching "AB" against "ABAB": the front pass compares A, B and stops at the pattern's end,
    // the back pass compares B, A and stops too, so it matches. With "A*B" the front pass checks A
    // and the back pass B, and nothing between is looked at.
    for (std::size_t i = 0; i < pattern.size() && i < entry.size(); ++i) {
        const auto p = static_cast<unsigned char>(pattern[i]);
        if (p == '*') break;
        if (p == '?') continue;
        if (fold(p) != fold(static_cast<unsigned char>(entry[i]))) return false;
    }
    for (std::size_t i = 1; i <= pattern.size() && i <= entry.size(); ++i) {
        const auto p = static_cast<unsigned char>(pattern[pattern.size() - i]);
        if (p == '*') break;
        if (p == '?') continue;
        if (fold(p) != fold(static_cast<unsigned char>(entry[entry.size() - i]))) return false;
    }
    return true;
}

bool folded_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// With an empty pattern neither pass of console_name_matches compares a byte, so any entry would
// match; raising stops a lookup from acting on whichever comes first.
void check_empty_name(std::string_view name) {
    if (name.empty())
        throw std::runtime_error("Agent card: an empty name matches the card's first entry");
}

void check_new_name_length(std::string_view name) {
    if (name.size() >= 0x20) throw std::runtime_error("Agent card: a name of 0x20 bytes or more");
}

bool directory_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

// Example: "Ab.c." gives "%41b.c%2E". A dot is kept only when something follows it, since Windows
// drops a dot at a file name's end. This also turns "." into "%2E" and ".." into ".%2E", so no
// entry name comes out as the folder itself or its parent.
std::string escape_card_entry_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (kept_byte(c) || (c == '.' && i + 1 < name.size())) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> decode_card_entry_file_name(std::string_view file_name) {
    std::string name;
    for (std::size_t i = 0; i < file_name.size(); ++i) {
        if (file_name[i] != '%') {
            name.push_back(file_name[i]);
            continue;
        }
        // Both digits must lie inside the name: in "a%4" the sign is at 1, and 1 + 2 reaches the
        // size 3, so it is refused.
        if (i + 2 >= file_name.size()) return std::nullopt;
        const int hi = hex_value(file_name[i + 1]);
        const int lo = hex_value(file_name[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        name.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    // Escaping the result again must give back the same file name: "%61" decodes to "a", which
    // escapes to "a", so it is refused and no two host files can show up as the same entry.
    if (escape_card_entry_name(name) != file_name) return std::nullopt;
    return name;
}

// Tokens add up from left to right on a card that starts healthy, so a later free= or full
// replaces an earlier one. An empty token, as after a trailing comma, is unknown and raises.
AgentCardSimulation parse_card_simulation(std::string_view text) {
    if (text.empty() || text == "off") return AgentCardSimulation{.enabled = false};
    AgentCardSimulation sim;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(",+", start);
        const std::string_view token =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (token == "normal") {
        } else if (token == "nocard") {
            sim.present = false;
        } else if (token == "unformatted") {
            sim.formatted = false;
        } else if (token == "full") {
            sim.free_kb = 0;
            sim.free_kb_set = true;
        } else if (token.starts_with("free=")) {
            const std::string_view digits = token.substr(5);
            // Nine digits at most keep the value at 999999999 or less, which fits 32 bits, so the
            // sum below cannot wrap.
            const bool good = !digits.empty() && digits.size() <= 9 &&
                              std::all_of(digits.begin(), digits.end(),
                                          [](char c) { return c >= '0' && c <= '9'; });
            if (!good)
                throw std::runtime_error("Card simulation: bad free=<KB> in '" + std::string(text) +
                                         "'");
            std::uint32_t kb = 0;
            for (char c : digits) kb = kb * 10 + static_cast<std::uint32_t>(c - '0');
            sim.free_kb = kb;
            sim.free_kb_set = true;
        } else if (token == "wrongcard") {
            sim.wrongcard = true;
        } else if (token == "readfail") {
            sim.readfail = true;
        } else if (token == "writefail") {
            sim.writefail = true;
        } else if (token == "mkdirfail") {
            sim.mkdirfail = true;
        } else if (token == "formatfail") {
            sim.formatfail = true;
        } else if (token == "corrupt") {
            sim.corrupt = true;
        } else {
            throw std::runtime_error("Card simulation: unknown '" + std::string(token) + "' in '" +
                                     std::string(text) + "' (" + std::string(kTokenList) + ")");
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return sim;
}

// Prints in a fixed order, not the order given: "full+nocard" comes back as "nocard,free=0", which
// parses to the same state. free_kb_set decides whether free= appears, because 0 KB is a real
// setting.
std::string card_simulation_text(const AgentCardSimulation& sim) {
    if (!sim.enabled) return "off";
    std::vector<std::string> tokens;
    if (!sim.present) tokens.emplace_back("nocard");
    if (!sim.formatted) tokens.emplace_back("unformatted");
    if (sim.free_kb_set) tokens.push_back("free=" + std::to_string(sim.free_kb));
    if (sim.wrongcard) tokens.emplace_back("wrongcard");
    if (sim.readfail) tokens.emplace_back("readfail");
    if (sim.writefail) tokens.emplace_back("writefail");
    if (sim.mkdirfail) tokens.emplace_back("mkdirfail");
    if (sim.formatfail) tokens.emplace_back("formatfail");
    if (sim.corrupt) tokens.emplace_back("corrupt");
    if (tokens.empty()) return "normal";
    std::string text;
    for (const auto& t : tokens) text += (text.empty() ? "" : ",") + t;
    return text;
}

namespace {

// Appends to the last component instead of adding one, so the result is a sibling in the same
// parent folder, and one flush of that parent covers both renames of a switch.
fs::path beside(const fs::path& folder, const char* suffix) {
    fs::path path = folder;
    path += suffix;
    return path;
}

constexpr const char* kNewDirectorySuffix = ".new~";
constexpr const char* kOldDirectorySuffix = ".old~";

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

[[noreturn]] void save_directory_switch_fail(const std::string& step, const fs::path& path,
                                             const std::error_code& cause) {
    throw std::runtime_error("the PC memory card was not changed: cannot " + step + " " +
                             path.string() + " (" + file_error_cause(cause) + ")");
}

}  // namespace

FolderAgentCard::FolderAgentCard(const fs::path& card_folder)
    : save_directory(card_folder / kSaveFolderName) {
    FileOperations& operations = file_operations();
    const fs::path old_directory = beside(save_directory, kOldDirectorySuffix);
    // An old directory with no save directory means a stop between the two renames, so it goes
    // back. With both there, the switch had been made and the old files are spare.
    if (present(old_directory)) {
        if (!present(save_directory))
            operations.rename(old_directory, save_directory);
        else
            operations.remove_all(old_directory);
    }
    const fs::path new_directory = beside(save_directory, kNewDirectorySuffix);
    if (present(new_directory)) operations.remove_all(new_directory);
}

void FolderAgentCard::replace_save_directory(const std::vector<Vq3CardFile>& files) {
    if (!usable() || (simulation.enabled && simulation.writefail))
        throw std::runtime_error("the PC memory card cannot be written");
    if (before_change && !before_change())
        throw std::runtime_error("the PC memory card was not changed: its backup failed");
    FileOperations& operations = file_operations();
    const fs::path staging = beside(save_directory, kNewDirectorySuffix);
    const fs::path old_directory = beside(save_directory, kOldDirectorySuffix);
    const fs::path card_folder = save_directory.parent_path();
    const auto give_up = [&](const std::string& step, const fs::path& path,
                             const std::error_code& cause) {
        operations.remove_all(staging);
        save_directory_switch_fail(step, path, cause);
    };
    // Files left in staging would otherwise move in with the new ones and break the exact set. A
    // failure here raises directly, since give_up would only repeat the removal that just failed.
    if (const std::error_code error = operations.remove_all(staging))
        save_directory_switch_fail("clear", staging, error);
    if (const std::error_code error = operations.create_folders(staging))
        give_up("create", staging, error);
    for (const Vq3CardFile& file : files) {
        const fs::path path = staging / file.name;
        if (const std::error_code error = operations.write_file(path, file.bytes))
            give_up("write", path, error);
    }
    // The folder's own list of names is flushed before the renames; otherwise a power cut could
    // leave the new directory in place with files missing from it.
    if (const std::error_code error = operations.sync_folder(staging))
        give_up("flush", staging, error);
    const bool had_directory = present(save_directory);
    if (had_directory) {
        if (const std::error_code error = operations.rename(save_directory, old_directory))
            give_up("move aside", save_directory, error);
    }
    if (const std::error_code error = operations.rename(staging, save_directory)) {
        if (had_directory) operations.rename(old_directory, save_directory);
        give_up("move in", staging, error);
    }
    // The new files are in place: the save is made whatever follows, which
    // only makes the switch durable and tidies up.
    const fs::path parent = card_folder.empty() ? fs::path(".") : card_folder;
    if (const std::error_code error = operations.sync_folder(parent))
        say_card_folder_unflushed(save_directory, error);
    if (had_directory) operations.remove_all(old_directory);
}

bool FolderAgentCard::usable() const {
    return !simulation.enabled || (simulation.present && simulation.formatted);
}

std::vector<std::string> FolderAgentCard::list_entries() const {
    try {
        std::vector<std::string> names = entries_in_folder();
        listing_error_.clear();
        return names;
    } catch (const fs::filesystem_error& error) {
        // Remembering the last message keeps repeated calls from printing it each time. Success
        // clears it, so the same trouble coming back later is printed again.
        if (listing_error_ != error.what()) {
            listing_error_ = error.what();
            std::cerr << "Agent card: the card folder cannot be read, so it shows no saves: "
                      << listing_error_ << "\n";
        }
        return {};
    }
}

std::vector<std::string> FolderAgentCard::list_entries_checked() const {
    return entries_in_folder();
}

std::vector<std::string> FolderAgentCard::entries_in_folder() const {
    std::vector<std::string> names;
    if (!usable() || !directory_exists(save_directory)) return names;
    walk_card_folder(save_directory, [&](const fs::path& path, const fs::file_status& st) {
        if (!fs::is_regular_file(st)) return;
        // A name with a byte past ASCII is none the game makes (its case
        // fold takes no such byte), so a file put there by hand under one is
        // no entry: listed, it would stop every lookup that reached it.
        if (auto name = decode_card_entry_file_name(path.filename().string()))
            if (std::none_of(name->begin(), name->end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                names.push_back(*name);
    });
    // The host lists files in no set order; sorting by bytes makes the first match in
    // find_entry_path and card_identity the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// The first match in sorted order wins: with "AB" and "ABAB" on the card, "AB" finds the shorter
// one, but with "ABAB" alone it finds that.
std::optional<fs::path> FolderAgentCard::find_entry_path(std::string_view pattern) const {
    check_empty_name(pattern);
    for (const auto& entry : list_entries()) {
        if (console_name_matches(pattern, entry))
            return save_directory / escape_card_entry_name(entry);
    }
    return std::nullopt;
}

std::optional<fs::path> FolderAgentCard::find_changed_entry_path(std::string_view name) const {
    if (name.find_first_of("*?") != std::string_view::npos) return find_entry_path(name);
    check_empty_name(name);
    for (const auto& entry : list_entries()) {
        // The path comes from the entry's own spelling, not the caller's, so changing "ab" reaches
        // the file of an existing "AB".
        if (folded_equal(name, entry)) return save_directory / escape_card_entry_name(entry);
    }
    return std::nullopt;
}

bool FolderAgentCard::read_entry(std::string_view name, std::span<unsigned char> out) const {
    if (simulation.enabled && simulation.readfail) return false;
    const auto path = find_entry_path(name);
    return path && read_entry_file(*path, out);
}

bool FolderAgentCard::read_listed_entry(std::string_view name, std::span<unsigned char> out) const {
    if (simulation.enabled && simulation.readfail) return false;
    const auto path = listed_entry_path(name);
    return path && read_entry_file(*path, out);
}

bool FolderAgentCard::read_entry_file(const fs::path& path, std::span<unsigned char> out) const {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > out.size()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return false;
    // A short file must not read as the tail of whatever the buffer held.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(),
              static_cast<unsigned char>(0));
    // Flips all bits of the middle byte: for a 10-byte file that is out[5]. An empty file has no
    // byte to spoil.
    if (simulation.enabled && simulation.corrupt && size > 0)
        out[size / 2] = static_cast<unsigned char>(~out[size / 2]);
    return true;
}

std::optional<fs::path> FolderAgentCard::listed_entry_path(std::string_view name) const {
    // A listed name is the decoding of exactly one host file name.
    if (name.empty() || !usable()) return std::nullopt;
    fs::path path = save_directory / escape_card_entry_name(name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

bool FolderAgentCard::folder_listable() const {
    (void)list_entries();
    // list_entries leaves the message empty on success and filled on failure, so it doubles as the
    // result; the returned list alone could not tell an empty card from an unreadable folder.
    return listing_error_.empty();
}

bool FolderAgentCard::write_entry(std::string_view name, std::span<const unsigned char> bytes) {
    // A folder that cannot be listed could hide the entry this name changes.
    if (!usable() || !directory_exists(save_directory) ||
        (simulation.enabled && simulation.writefail) || !folder_listable())
        return false;
    auto path = find_changed_entry_path(name);
    if (!path) {
        check_new_name_length(name);
        // The limit applies to new entries only: with 18 on the card an existing one can still be
        // overwritten, while a nineteenth is refused.
        if (list_entries().size() >= kAgentCardMaxEntries) return false;
        path = save_directory / escape_card_entry_name(name);
    }
    if (before_change && !before_change()) return false;
    std::error_code cause;
    if (replace_card_file(*path, bytes, &cause) == CardFileReplace::Done) return true;
    std::cerr << "Agent card: " << path->string() << " was not written (" << file_error_cause(cause)
              << ")\n";
    return false;
}

bool FolderAgentCard::remove_entry(std::string_view name) {
    if ((simulation.enabled && simulation.writefail) || !folder_listable()) return false;
    // An unusable card needs no test of its own here: its listing is empty, so the lookup finds
    // nothing.
    const auto path = find_changed_entry_path(name);
    if (!path) return false;
    if (before_change && !before_change()) return false;
    std::error_code ec;
    return fs::remove(*path, ec) && !ec;
}

bool FolderAgentCard::rename_entry(std::string_view old_name, std::string_view new_name) {
    if ((simulation.enabled && simulation.writefail) || !folder_listable()) return false;
    const auto path = find_changed_entry_path(old_name);
    if (!path) return false;
    // fs::rename can replace an existing target, so a taken new name is refused first. The test
    // ignores case and also meets the entry itself, so "ab" cannot be renamed to "AB".
    if (new_name.empty() || new_name.size() > 31 || find_changed_entry_path(new_name)) return false;
    if (before_change && !before_change()) return false;
    std::error_code ec;
    fs::rename(*path, save_directory / escape_card_entry_name(new_name), ec);
    return !ec;
}

namespace {

// 0 stands for a missing entry, a failed query and a size of 4 GiB or more as well as for an empty
// file, so the caller cannot tell them apart.
std::uint32_t card_file_size(const std::optional<fs::path>& path) {
    if (!path) return 0;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(*path, ec);
    if (ec || size >= 0x100000000ULL) return 0;
    return static_cast<std::uint32_t>(size);
}

}  // namespace

std::uint32_t FolderAgentCard::entry_size(std::string_view name) const {
    return card_file_size(find_entry_path(name));
}

std::uint32_t FolderAgentCard::listed_entry_size(std::string_view name) const {
    return card_file_size(listed_entry_path(name));
}

bool FolderAgentCard::formatted() const {
    return usable() && directory_exists(save_directory);
}

bool FolderAgentCard::create_save_directory() {
    if (simulation.enabled &&
        (!simulation.present || !simulation.formatted || simulation.mkdirfail))
        return false;
    std::error_code ec;
    fs::create_directories(save_directory, ec);
    // The directory is tested instead of the return value, because create_directories also answers
    // false when it was already there.
    return directory_exists(save_directory);
}

// Formatting moves the old save directory aside instead of deleting it and creates no new one, so
// formatted() stays false until create_save_directory has run.
bool FolderAgentCard::format() {
    if (!simulation.enabled) {
        throw std::runtime_error(
            "Agent card: 0040db10 format without a simulated card (the folder card is never "
            "unformatted)");
    }
    if (!simulation.present || simulation.formatfail) return false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(save_directory, ec))) {
        fs::path target;
        // Finds the first unused number: with ".formatted-1" there, the directory becomes
        // ".formatted-2", so earlier ones are kept.
        for (unsigned i = 1;; ++i) {
            target = save_directory;
            target += ".formatted-" + std::to_string(i);
            std::error_code probe;
            if (!fs::exists(fs::symlink_status(target, probe))) break;
        }
        fs::rename(save_directory, target, ec);
        if (ec) {
            std::cerr << "0040db10 card format rename '" << save_directory.string() << "' -> '"
                      << target.string() << "' failed: error " << ec.value() << " (" << ec.message()
                      << ")\n";
            return false;
        }
    }
    simulation.formatted = true;
    return true;
}

std::uint64_t FolderAgentCard::free_bytes() const {
    if (simulation.enabled) {
        if (!usable()) return 0;
        // Widened before multiplying: 999999999 KB is about 10^12 bytes, far past 32 bits.
        if (simulation.free_kb_set) return std::uint64_t{simulation.free_kb} * 1024;
    }
    fs::path probe = save_directory;
    std::error_code ec;
    // The save directory may not exist yet, so the query climbs to the nearest existing parent. A
    // root is its own parent_path, so without the has_relative_path test a missing root would loop
    // forever; a relative path runs out to empty and becomes ".".
    while (!probe.empty() && !fs::exists(probe, ec))
        probe = probe.has_relative_path() ? probe.parent_path() : fs::path();
    if (probe.empty()) probe = ".";
    std::uint64_t bytes = 0;
    return file_operations().available_space(probe, bytes) ? 0 : bytes;
}

// The number comes from the first entry in sorted order made of "#" and digits: "#12" gives 12,
// and 13 under wrongcard, so the same folder passes for another card. Without such an entry the
// answer is 0 or 1; an unusable card gives 0xFFFFFFFF.
std::uint32_t FolderAgentCard::card_identity() const {
    if (simulation.enabled && !usable()) return 0xFFFFFFFFu;
    const std::uint32_t base = simulation.enabled && simulation.wrongcard ? 1 : 0;
    for (const auto& entry : list_entries()) {
        if (entry.size() < 2 || entry[0] != '#') continue;
        if (!std::all_of(entry.begin() + 1, entry.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Digits past 64 bits keep their low 32 bits like the rest: the number
        // only tells one card from another.
        std::uint32_t n = 0;
        // Unsigned arithmetic wraps, so "#4294967297" gives 1.
        for (std::size_t i = 1; i < entry.size(); ++i)
            n = n * 10 + static_cast<std::uint32_t>(entry[i] - '0');
        return base + n;
    }
    return base;
}

FolderCardStatus FolderAgentCard::status(unsigned char flag, std::uint32_t value) const {
    FolderCardStatus s;
    s.present = simulation.enabled ? simulation.present : true;
    s.flag = flag;
    s.value = value;
    s.ready = usable();
    s.identity = card_identity();
    return s;
}

std::function<bool(std::string_view, std::array<unsigned char, kAgentBufferSize>&)>
FolderAgentCard::reader() {
    // Captures this, so the card must outlive the returned function and stay at its address. The
    // span covers the whole buffer, so after a good read what lies past the file's end is zeroed
    // up to 20000 bytes.
    return [this](std::string_view name, std::array<unsigned char, kAgentBufferSize>& buffer) {
        return read_entry(name, std::span<unsigned char>(buffer));
    };
}

std::function<bool(std::string_view, std::span<const unsigned char>)> FolderAgentCard::writer() {
    return [this](std::string_view name, std::span<const unsigned char> bytes) {
        return write_entry(name, bytes);
    };
}

}  // namespace tovik
