/*
 * Gathers what is known about a crash, a caught exception or a stalled thread into a CrashReport
 * and writes it as a text file, with a minidump beside it when one can be made. Hooks and handlers
 * on the failing thread fill the report and pass it to write_report, which admits one report at a
 * time and has write_crash_report resolve frames, choose a file name and write. Throw records live
 * in a small per-thread ring, so the stack of a throw is still known once the exception has been
 * caught. A detached watchdog thread polls progress readings and an armed shutdown limit and
 * reports through the same path. install must run first for crash reports to have a folder; stall
 * reports bring their own when it has not.
 */
#include "crash_report.h"

#include "console_address.h"
#include "crash_platform.h"
#include "file_operations.h"
#include "log_ring.h"
#include "standard_error.h"
#include "uncaught_error.h"
#include "utf8_text.h"

#include <cxxabi.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace tovik::crash {

namespace {

// No padding, for offsets: 4660 gives "1234". The 24 bytes hold the 16 digits of the largest value
// and the terminator.
std::string hex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%" PRIx64, value);
    return buffer;
}

// Padded to 16 digits so that addresses line up in the stack list: 0x1234 gives
// "0000000000001234".
std::string hex16(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
    return buffer;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // std::tolower is undefined for negative values, which a plain char above 0x7F can be, so
        // the byte goes through unsigned char first. The two classifiers below do the same.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool is_hex_digit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool is_alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string path_utf8(const std::filesystem::path& path) {
    // In C++20 u8string holds char8_t, which does not convert to std::string, so the bytes are
    // copied over one by one.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// UTF-8 of a wide text: UTF-16 where wchar_t has 16 bits, UTF-32 otherwise.
std::string wide_to_utf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const wchar_t* at = text; *at != 0; ++at) {
        std::uint32_t c = static_cast<std::uint32_t>(*at);
        if constexpr (sizeof(wchar_t) == 2) {
            // Keeps the low 16 bits, so a unit widened from a signed type cannot carry sign bits
            // into the tests below.
            c &= 0xFFFF;
            // A high surrogate counts as half of a pair only when a low one follows. D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step skips the second
            // unit. A half without its partner goes to append_utf8 as it stands.
            if (c >= 0xD800 && c < 0xDC00 && at[1] != 0) {
                const std::uint32_t low = static_cast<std::uint32_t>(at[1]) & 0xFFFF;
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++at;
                }
            }
        }
        append_utf8(out, c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reporter state

struct ReporterState {
    // Guards the folder, the dialog flag, the line count and the installed flag. Readers copy what
    // they need and let go before any slow work.
    std::mutex state_mutex;
    std::filesystem::path folder;
    bool dialogs = true;
    std::uint64_t log_line_count = 200;
    bool installed = false;
    // Claimed by write_report for the length of one report. It is atomic and apart from the mutex,
    // so a crash during a report is turned away without waiting.
    std::atomic<bool> busy{false};
};

ReporterState& reporter() {
    // Allocated once and not deleted, so handlers that run during static destruction still find
    // the state alive.
    static ReporterState* state = new ReporterState;
    return *state;
}

std::atomic<bool> throw_recording{false};
// Set by the first runtime-library failure in the process and not cleared again;
// report_runtime_failure uses it to stop a failure inside its own handling from recursing.
std::atomic<bool> runtime_failure_seen{false};

// The last four throws of one thread. A slot whose sequence is 0 is empty or being filled;
// otherwise the highest sequence is the newest throw.
struct ThrowLog {
    ThrowRecord slots[4];
    // Picks the slot modulo 4. Wrapping at 2^32 keeps the order of the ring, since 2^32 is a
    // multiple of 4.
    std::uint32_t write_counter;
    std::uint64_t sequence;
};

// Each thread has its own log, so recording a throw needs no lock, and a record can be read back
// only on the thread that threw.
thread_local ThrowLog throw_log{};

}  // namespace

// ---------------------------------------------------------------------------
// Frames and the linker map

std::string format_frame(const StackFrame& frame) {
    // Parts that are unknown are left out, so a bare address is still a valid line. A full one
    // reads like "0x0000000140001234  game.exe+0x1234  name+0x10".
    std::string text = "0x" + hex16(frame.address);
    if (!frame.module.empty()) {
        text += "  " + frame.module + "+0x" + hex(frame.offset);
    }
    if (!frame.symbol.empty()) {
        text += "  " + frame.symbol;
    }
    return text;
}

bool is_system_module(std::string_view module) {
    static constexpr std::string_view kPrefixes[] = {"ntdll",     "kernelbase", "kernel32",
                                                     "vcruntime", "msvcp",      "ucrtbase"};
    // Compared in lower case and by prefix, so "VCRUNTIME140.dll" matches "vcruntime" whatever its
    // version suffix. An empty module name is not a system module.
    const std::string name = lower(module);
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// Reads the symbol lines of a linker map and stores addresses relative to the preferred load
// address, so that they fit wherever the module is loaded. With load address 0000000140000000, the
// line "0001:00000010 foo 0000000140001010" becomes foo at 0x1010. Lines of another shape are
// skipped without an error, so a text that is no map gives an empty table.
LinkerMap LinkerMap::parse(std::string_view text) {
    static constexpr std::string_view kLoadAddress = "Preferred load address is ";
    LinkerMap map;
    std::uint64_t load_address = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last line may lack its newline. It then ends at the end of the text, and the step to
        // end + 1 finishes the loop.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // linker_map reads the file in binary mode, so Windows line ends arrive here with their
        // carriage return.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (const std::size_t phrase = line.find(kLoadAddress); phrase != std::string_view::npos) {
            const std::string rest(line.substr(phrase + kLoadAddress.size()));
            char* stop = nullptr;
            const unsigned long long value = std::strtoull(rest.c_str(), &stop, 16);
            // Without digits after the phrase the address becomes 0, and symbol lines are then
            // dropped. The phrase has to come before the symbols, because they are converted as
            // they are read.
            load_address = stop != rest.c_str() ? value : 0;
            continue;
        }
        if (line.find("entry point at") != std::string_view::npos) {
            continue;
        }
        std::string_view tokens[3];
        std::size_t count = 0;
        std::size_t pos = 0;
        // Takes at most the first three words; whatever follows the address on a symbol line is
        // ignored.
        while (count < 3) {
            while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])) != 0) {
                ++pos;
            }
            if (pos >= line.size()) {
                break;
            }
            const std::size_t start = pos;
            while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])) == 0) {
                ++pos;
            }
            tokens[count++] = line.substr(start, pos - start);
        }
        // A symbol line starts with a 13-character "ssss:oooooooo" and has a 16-digit hexadecimal
        // address as its third word. The map's section table starts with the same kind of first
        // word but has a section name third, so this test drops it.
        if (count < 3 || tokens[0].size() != 13 || tokens[0][4] != ':' || tokens[2].size() != 16 ||
            !std::all_of(tokens[2].begin(), tokens[2].end(), is_hex_digit)) {
            continue;
        }
        const std::uint64_t value = std::strtoull(std::string(tokens[2]).c_str(), nullptr, 16);
        // Symbols at or below the load address, such as absolute ones with value 0, are dropped.
        // This also keeps the unsigned subtraction from wrapping.
        if (load_address != 0 && value > load_address) {
            map.entries_.push_back({value - load_address, std::string(tokens[1])});
        }
    }
    // lookup does a binary search, so the order is required. Being stable, the sort leaves symbols
    // that share an address in file order, and lookup then names the last of them.
    std::stable_sort(map.entries_.begin(), map.entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.address < b.address; });
    return map;
}

// Finds the first symbol above the address and steps back one. With a at 0x1000 and b at 0x1040,
// 0x1050 gives "b+0x10" and 0xFFF gives an empty text. There is no upper bound: an address past
// the last symbol is named after that symbol with a large offset.
std::string LinkerMap::lookup(std::uint64_t relative_address) const {
    const auto above =
        std::upper_bound(entries_.begin(), entries_.end(), relative_address,
                         [](std::uint64_t a, const Entry& e) { return a < e.address; });
    if (above == entries_.begin()) {
        return {};
    }
    const Entry& entry = *(above - 1);
    return entry.name + "+0x" + hex(relative_address - entry.address);
}

const LinkerMap& linker_map() {
    // Built on the first call and kept for the life of the process; the initialisation of a static
    // is thread-safe. A missing path or file gives an empty map, whose lookups return an empty
    // text, so callers need no separate check.
    static const LinkerMap* map = [] {
        std::filesystem::path path = platform::executable_path();
        if (path.empty()) {
            return new LinkerMap;
        }
        path.replace_extension(".map");
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return new LinkerMap;
        }
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        return new LinkerMap(LinkerMap::parse(text));
    }();
    return *map;
}

// ---------------------------------------------------------------------------
// Report text

std::string hide_secret_arguments(std::string_view command_line) {
    // A crash report is meant to be passed on, so the value of an option that
    // carries a password leaves it as a mark. Arguments are split the way the
    // Windows command line splits them (blanks outside double quotes; a quote
    // after an odd run of backslashes is a plain character), which also reads
    // the POSIX line, whose arguments are quoted when they hold a blank.
    static constexpr std::string_view kSecretOptions[] = {"--online-game-password"};
    static constexpr std::string_view kHidden = "(hidden)";
    // For example, game --online-game-password "a b" -x becomes game --online-game-password
    // (hidden) -x. Blanks and the other arguments are copied as they were typed, quotes included.
    std::string out;
    std::size_t at = 0;
    bool hide_next = false;
    while (at < command_line.size()) {
        const char c = command_line[at];
        if (c == ' ' || c == '\t') {
            out.push_back(c);
            ++at;
            continue;
        }
        const std::size_t start = at;
        // The argument without its quotes, used just for the comparison with the option names, so
        // an option typed in quotes is recognised too. The output takes the untouched slice of the
        // line instead.
        std::string word;
        bool quoted = false;
        std::size_t backslashes = 0;
        while (at < command_line.size()) {
            const char d = command_line[at];
            if (!quoted && (d == ' ' || d == '\t')) {
                break;
            }
            // The parity of the backslashes just before a quote decides its role: after one
            // backslash the quote is a plain character, after two it opens or closes a quoted
            // part.
            if (d == '"' && backslashes % 2 == 0) {
                quoted = !quoted;
            } else {
                word.push_back(d);
            }
            backslashes = d == '\\' ? backslashes + 1 : 0;
            ++at;
        }
        if (hide_next) {
            // The hidden word is the option's value, whatever it spells.
            out += kHidden;
            // Cleared without comparing the word, so a value that happens to spell the option's
            // name does not hide the argument after it.
            hide_next = false;
            continue;
        }
        out.append(command_line.substr(start, at - start));
        hide_next = std::find(std::begin(kSecretOptions), std::end(kSecretOptions), word) !=
                    std::end(kSecretOptions);
    }
    return out;
}

// Collects console addresses quoted in a message: runs of exactly eight hexadecimal digits that
// stand alone and lie in 0x80000 to 0x1FFFFFF. From "action 10 (00214920)" the "10" is too short
// and 00214920 is kept. The result holds no duplicates and follows the order of the message.
std::vector<std::string> find_zh_addresses(std::string_view message) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < message.size()) {
        if (!is_hex_digit(message[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        // Takes the longest run, so a number of nine or more digits is passed over whole instead
        // of giving up eight of its digits.
        while (at < message.size() && is_hex_digit(message[at])) {
            ++at;
        }
        if (at - start != 8) {
            continue;
        }
        // Rejects digits that are the tail of a word. The character before a run is not a
        // hexadecimal digit, so this catches letters such as g or x.
        if (start > 0 && is_alnum(message[start - 1])) {
            continue;
        }
        if (start >= 2 && message[start - 2] == '0' &&
            (message[start - 1] == 'x' || message[start - 1] == 'X')) {
            continue;
        }
        if (at < message.size() && is_alnum(message[at])) {
            continue;
        }
        // Lower case makes two spellings of one address equal, so the search below finds the
        // duplicate.
        const std::string run = lower(message.substr(start, 8));
        const std::uint64_t value = std::strtoull(run.c_str(), nullptr, 16);
        if (value < 0x80000 || value > 0x1FFFFFF) {
            continue;
        }
        if (std::find(found.begin(), found.end(), run) == found.end()) {
            found.push_back(run);
        }
    }
    return found;
}

// Builds the text purely from the report's fields and changes nothing. The type, fault and address
// lines appear just when they have content; the other labels are printed even with an empty value.
// The report's extra lines are not included here; write_crash_report appends them.
std::string format_report(const CrashReport& report) {
    std::string text;
    auto line = [&](std::string_view label, std::string_view value) {
        text += label;
        text += value;
        text += '\n';
    };
    text +=
        "Zolvan Kreesh: The Tovik Brenth (PC port) - crash report (port-only crash reporter, "
        "checkpoint 132win12)\n";
    line("Time:          ", report.time);
    line("Executable:    ", report.executable);
    line("Command line:  ", report.command_line);
    line("Reported by:   ", report.reported_by);
    line("Kind:          ", report.kind);
    if (!report.type.empty()) {
        line("Type:          ", report.type);
    }
    line("Message:       ", report.message);
    if (!report.fault.empty()) {
        line("Fault:         ", report.fault);
    }
    if (const std::vector<std::string> addresses = find_zh_addresses(report.message);
        !addresses.empty()) {
        std::string joined;
        for (const std::string& address : addresses) {
            // The blank goes in front of each address except the first, so the list has none at
            // its end.
            joined += (joined.empty() ? "" : " ") + address;
        }
        line("ZH addresses:  ", joined +
                                    " (console addresses of the original's routines or data the "
                                    "message names)");
    }
    line("Thrown at:     ",
         report.thrown_at ? format_frame(*report.thrown_at) : "unknown (no throw record)");
    line("Minidump:      ", report.minidump);
    text +=
        "\nStack (from the throw / fault; module+offset, names from the linker map when "
        "present):\n";
    if (report.stack.empty()) {
        text += "  (none)\n";
    }
    for (std::size_t i = 0; i < report.stack.size(); ++i) {
        text += "  #" + std::to_string(i) + "  " + format_frame(report.stack[i]) + "\n";
    }
    // The number is the count of lines the report holds, which can be lower than the count asked
    // for at install.
    text += "\nLast " + std::to_string(report.log_lines.size()) + " log lines:\n";
    for (const std::string& log : report.log_lines) {
        text += "  " + log + "\n";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Writing reports

bool is_installed() {
    ReporterState& state = reporter();
    std::lock_guard lock(state.state_mutex);
    return state.installed;
}

// Does the work of one report on whatever thread calls it. Success shows solely in report.result,
// which is set as the last step; every early return leaves it as write_report cleared it. Call it
// through write_report, which keeps two reports from running at once.
void write_crash_report(CrashReport& report) {
    ReporterState& state = reporter();
    std::filesystem::path folder;
    {
        std::lock_guard lock(state.state_mutex);
        // Copied so that the lock is not held during the disk work below.
        folder = state.folder;
    }
    if (!report.folder_override.empty()) {
        folder = report.folder_override;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The check below reuses the same error variable, so the cause from creating the folder is put
    // aside for the log message.
    const std::error_code made = error;
    error.clear();
    // Without a folder no report was asked for.
    if (folder.empty()) return;
    if (!std::filesystem::is_directory(folder, error) || error) {
        log_line("Crash reporter (port-only): no report written: the folder " + path_utf8(folder) +
                 " cannot be made (" + (made ? file_error_cause(made) : std::string("a file has its name")) + ")");
        return;
    }

    const std::tm now = platform::local_time_now();
    char base[64];
    // std::tm counts years from 1900 and months from 0. The process id keeps two instances that
    // crash in the same second apart.
    std::snprintf(base, sizeof base, "crash-%04d%02d%02d-%02d%02d%02d-%lu", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec,
                  static_cast<unsigned long>(platform::process_id()));
    std::string name = base;
    // Covers several reports of one process within a second: the first has the plain name, the
    // next ones end in -2, -3 and so on. The text file decides whether a name is taken, and the
    // dump shares its name.
    for (unsigned counter = 2;; ++counter) {
        const bool taken = std::filesystem::exists(folder / (name + ".txt"), error);
        // When the existence check itself fails, no name can be known to be free, so the report is
        // given up instead of risking an older file.
        if (error) {
            return;
        }
        if (!taken) {
            break;
        }
        name = std::string(base) + "-" + std::to_string(counter);
    }
    const std::filesystem::path text_path = folder / (name + ".txt");
    const std::filesystem::path dump_path = folder / (name + ".dmp");
    char time_text[64];
    std::snprintf(time_text, sizeof time_text, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    report.time = time_text;
    report.executable = path_utf8(platform::executable_path());
    report.command_line = hide_secret_arguments(platform::command_line());

    // Frames are captured as bare addresses and given names here, away from the hooks, which have
    // to stay simple. Clearing first keeps frames from an earlier write of the same report out.
    report.stack.clear();
    for (const std::uint64_t address : report.raw_frames) {
        report.stack.push_back(resolve_frame(address));
    }
    // The stack of a runtime-library failure starts inside the reporter, passes through system
    // modules and then reaches the caller. The two loops skip those two groups: game, ucrtbase,
    // ucrtbase, game leaves the last frame.
    if (report.trim_leading_frames) {
        std::size_t cut = 0;
        while (cut < report.stack.size() && !is_system_module(report.stack[cut].module)) {
            ++cut;
        }
        while (cut < report.stack.size() && is_system_module(report.stack[cut].module)) {
            ++cut;
        }
        // If nothing would remain, because no system module was found or the stack ends in one,
        // the whole stack is kept.
        if (cut < report.stack.size()) {
            report.stack.erase(report.stack.begin(),
                               report.stack.begin() + static_cast<std::ptrdiff_t>(cut));
        }
    }
    report.thrown_at.reset();
    // The throw location is the first frame in a known module that is not a system one. It is
    // chosen after the trimming, so the reporter's own frames are not taken for the culprit.
    for (const StackFrame& frame : report.stack) {
        if (!frame.module.empty() && !is_system_module(frame.module)) {
            report.thrown_at = frame;
            break;
        }
    }

    bool dump_written = false;
    // Comes before the formatting because the report text contains the returned line. The log is
    // copied after it, so anything logged while the dump was made is included.
    report.minidump = platform::write_minidump(report, dump_path, dump_written);
    report.log_lines = log_snapshot();

    std::string text = format_report(report);
    for (const std::string& extra : report.extra_lines) {
        text += extra + '\n';
    }
    // Flushed before the reporter says it wrote it; a report the disk did
    // not take (full, failing) is removed rather than left cut short, and its
    // text goes to the log so that nothing of it is lost.
    FileOperations& operations = file_operations();
    // The error code converts to true on failure. The result stays empty then, so callers announce
    // no file.
    if (const std::error_code failed = operations.write_file(
            text_path, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()))) {
        (void)operations.remove(text_path);
        log_line("Crash reporter (port-only): the report could not be written to " + path_utf8(text_path) + " (" +
                 file_error_cause(failed) + "); its text follows");
        std::size_t start = 0;
        while (start < text.size()) {
            // For a last line without a newline find returns npos, and the minimum turns that into
            // the end of the text.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            log_line("  " + text.substr(start, end - start));
            start = end + 1;
        }
        return;
    }
    ReportFiles files;
    files.text_path = text_path;
    // An empty dump path is how log_report_written and show_crash_message know that there is no
    // dump to mention.
    if (dump_written) {
        files.dump_path = dump_path;
    }
    files.summary = report.kind;
    if (report.thrown_at) {
        files.summary += ", thrown at " + format_frame(*report.thrown_at);
    }
    report.result = std::move(files);
}

// Returns the written files, or nothing when another report is under way or this one failed. A
// caller that finds the reporter busy does not wait, so a crash inside the reporter cannot
// deadlock on itself.
std::optional<ReportFiles> write_report(CrashReport& report) {
    ReporterState& state = reporter();
    if (state.busy.exchange(true)) {
        return std::nullopt;
    }
    report.result.reset();
    // A separate thread brings a fresh stack, which matters when the failing thread has used up
    // its own. The call waits for that thread, so the pointer to the report stays valid. When it
    // returns false the function has not run, and writing here does not produce a second report.
    if (report.write_on_this_thread ||
        !platform::run_on_writer_thread(
            [](void* r) { write_crash_report(*static_cast<CrashReport*>(r)); }, &report)) {
        write_crash_report(report);
    }
    state.busy.store(false);
    return report.result;
}

void log_report_written(const ReportFiles& files) {
    std::string line = "Crash reporter (port-only): wrote " + path_utf8(files.text_path);
    if (!files.dump_path.empty()) {
        line += " and " + path_utf8(files.dump_path);
    }
    line += " (" + files.summary + ")";
    log_line(line);
}

void show_crash_message(const ReportFiles& files, std::string_view message) {
    bool dialogs = true;
    {
        // The flag is read under the lock, but the box is shown without it, since the box blocks
        // until the player closes it.
        ReporterState& state = reporter();
        std::lock_guard lock(state.state_mutex);
        dialogs = state.dialogs;
    }
    std::string text = "The game stopped with an error:\n\n";
    text += message;
    text +=
        "\n\nA crash report was written (port-only crash reporter):\n" + path_utf8(files.text_path);
    if (!files.dump_path.empty()) {
        text += "\n" + path_utf8(files.dump_path);
    }
    text += "\n\nPlease attach both files to the bug report.";
    if (dialogs) {
        platform::show_message_box(text);
        return;
    }
    // The text becomes a single log line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    log_line("Crash reporter (port-only): message box suppressed (dialogs off): " + text);
}

// ---------------------------------------------------------------------------
// Installation, throws and handlers

namespace {

// The error is not passed in. on_terminate looks it up with std::current_exception, so its details
// are known when this is called from inside the handler that caught it.
[[noreturn]] void on_uncaught_job_error(std::string_view where) {
    log_line(std::string(where) +
             ": uncaught error; ending the process through the crash reporter");
    on_terminate();
}

std::string dynamic_type_name(const std::exception& e) {
    // typeid on a reference to a polymorphic type gives the type of the object actually thrown,
    // not std::exception.
    return detail::demangle(typeid(e).name());
}

// Shared by on_terminate and report_caught_exception. Without a throw record the report still has
// its message and type, but its stack prints as "(none)" and the throw location as unknown.
CrashReport make_exception_report(std::string_view reported_by, std::string message,
                                  std::string type, const ThrowRecord* record) {
    CrashReport report;
    report.reported_by = reported_by;
    // Folded just for the search, so "Not ported" matches as well; the message keeps its own
    // spelling.
    const std::string folded = lower(message);
    report.kind =
        folded.find("not ported") != std::string::npos ||
                folded.find("unported") != std::string::npos
            ? "unported branch (C++ exception: the port has not ported an original routine)"
            : "C++ exception";
    report.message = std::move(message);
    report.type = std::move(type);
    if (record != nullptr) {
        report.exception = record->exception;
        report.has_context = true;
        report.raw_frames.assign(record->frames, record->frames + record->frame_count);
    }
    report.thread_id = platform::current_thread_id();
    return report;
}

[[noreturn]] void report_runtime_failure(std::string_view reported_by, std::string_view kind,
                                         std::string message, std::uint32_t exit_code,
                                         std::uint32_t fast_fail_code) {
    // A second failure, in this thread while reporting or in another one, ends the process at once
    // instead of starting a second report.
    if (runtime_failure_seen.exchange(true)) {
        platform::end_process(exit_code);
    }
    enter_direct_mode();
    CrashReport report;
    report.reported_by = reported_by;
    report.kind = kind;
    report.type = kind;
    report.message = std::move(message);
    platform::capture_runtime_failure(report, exit_code, fast_fail_code);
    report.trim_leading_frames = true;
    report.thread_id = platform::current_thread_id();
    log_line("Crash reporter (port-only): " + report.kind + ": " + report.message);
    if (std::optional<ReportFiles> files = write_report(report)) {
        log_report_written(*files);
        show_crash_message(*files, report.message);
    }
    platform::end_process(exit_code);
}

}  // namespace

// May be called again: later calls replace the folder, the dialog flag and the stored line count,
// but do not touch the hooks or the log tee.
void install(const InstallOptions& options) {
    ReporterState& state = reporter();
    {
        std::lock_guard lock(state.state_mutex);
        state.folder = options.folder;
        state.dialogs = options.dialogs;
        state.log_line_count = options.log_line_count;
        if (state.installed) {
            return;
        }
        // Set under the same lock as the check, so of two simultaneous calls just one goes on to
        // the hooks.
        state.installed = true;
    }
    install_log_tee(options.log_line_count);
    // Comes before the hooks so that the first throw they see is recorded.
    throw_recording.store(true);
    platform::install_hooks();
    std::set_terminate(on_terminate);
    set_uncaught_error_handler(on_uncaught_job_error);
}

void set_throw_recording(bool enabled) noexcept {
    throw_recording.store(enabled);
}

ThrowRecord* detail::next_throw_slot() noexcept {
    // Relaxed order is enough, as the flag publishes no other data; a throw racing with the switch
    // is simply recorded or not.
    if (!throw_recording.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    ThrowLog& log = throw_log;
    // The fifth throw of a thread reuses the slot of its first.
    ThrowRecord& slot = log.slots[log.write_counter % 4];
    ++log.write_counter;
    slot.sequence = 0;  // not the newest while it is being filled
    return &slot;
}

void detail::finish_throw_slot(ThrowRecord& slot) noexcept {
    // Incremented before use, so the first throw gets 1 and 0 stays reserved for empty slots. Has
    // to come last, as it is what makes the slot visible to readers.
    slot.sequence = ++throw_log.sequence;
}

// Looks at the calling thread's throws alone. It returns a copy, so a later throw that reuses the
// slot does not change the result.
std::optional<ThrowRecord> newest_throw_record() {
    const ThrowLog& log = throw_log;
    const ThrowRecord* newest = nullptr;
    for (const ThrowRecord& slot : log.slots) {
        if (slot.sequence != 0 && (newest == nullptr || slot.sequence > newest->sequence)) {
            newest = &slot;
        }
    }
    if (newest == nullptr) {
        return std::nullopt;
    }
    return *newest;
}

std::string detail::demangle(std::string_view name) {
    // A string_view need not end in a zero, which the demangler requires, hence the copy.
    // "St13runtime_error" becomes "std::runtime_error".
    const std::string text(name);
    int status = 0;
    char* readable = abi::__cxa_demangle(text.c_str(), nullptr, nullptr, &status);
    if (status != 0 || readable == nullptr) {
        // The demangler allocates its result with malloc, so it is released with free on both
        // paths; freeing null does nothing.
        std::free(readable);
        return text;
    }
    std::string out = readable;
    std::free(readable);
    return out;
}

// Names for the Windows exception codes a fault report is likely to meet. An unlisted code gives
// plain "exception"; describe_fault prints the number next to it, so nothing is lost.
std::string exception_code_text(std::uint32_t code) {
    switch (code) {
        case 0x80000003:
            return "breakpoint";
        case 0xC0000005:
            return "access violation";
        case 0xC0000006:
            return "in-page error";
        case 0xC000001D:
            return "illegal instruction";
        case 0xC000008C:
            return "array bounds exceeded";
        case 0xC000008E:
            return "floating-point divide by zero";
        case 0xC0000090:
            return "floating-point invalid operation";
        case 0xC0000094:
            return "integer divide by zero";
        case 0xC0000096:
            return "privileged instruction";
        case 0xC00000FD:
            return "stack overflow";
        case 0xC0000409:
            return "stack buffer overrun / fast fail";
        case 0xE06D7363:
            return "C++ exception";
        default:
            return "exception";
    }
}

void detail::describe_fault(CrashReport& report, std::uint32_t code, bool has_access,
                            std::uint64_t access, std::uint64_t fault_address) {
    const std::string name = exception_code_text(code);
    const std::string code_text = hex8(code);
    report.reported_by = "unhandled exception filter";
    report.kind = std::string("SEH 0x") + code_text + " " + name;
    report.type = name;
    report.message = code == 0xE06D7363
                         ? "a C++ exception no handler caught (the minidump has its throw context)"
                         : "the process faulted (" + name + ")";
    // Just an access violation gets a fault line here. With access 1 and address 0x10 it reads
    // "write at 0x0000000000000010".
    if (code == 0xC0000005 && has_access) {
        const char* what = access == 0   ? "read"
                           : access == 1 ? "write"
                           : access == 8 ? "execute"
                                         : "access";
        report.fault = std::string(what) + " at 0x" + hex16(fault_address);
    }
    report.thread_id = platform::current_thread_id();
}

// Returns to its caller and does not end the process itself. The fault is logged before the report
// is tried, so it leaves a trace even if no file can be written.
void detail::finish_fault_report(CrashReport& report) {
    std::string line = "Crash reporter (port-only): " + report.kind;
    if (!report.fault.empty()) {
        line += " (" + report.fault + ")";
    }
    log_line(line);
    if (std::optional<ReportFiles> files = write_report(report)) {
        log_report_written(*files);
        show_crash_message(
            *files, report.fault.empty() ? report.message : report.message + " - " + report.fault);
    }
    flush_streams();
}

// The terminate handler, which must not return: it ends the process whether or not a report was
// written. It is also the last step for uncaught job errors.
void on_terminate() {
    // Copied before the rethrow below, so nothing thrown from here on can replace the record of
    // the original throw.
    std::optional<ThrowRecord> record = newest_throw_record();
    std::string message = "std::terminate with no active exception";
    std::string type;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            // An exception_ptr cannot be inspected directly; rethrowing it into local handlers is
            // the way to reach what() and the type. Without a current exception the default
            // message above stays.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
            type = dynamic_type_name(e);
        } catch (...) {
            message = "an exception not derived from std::exception";
        }
    }
    log_line("Crash reporter (port-only): std::terminate: " + message);
    CrashReport report = make_exception_report(
        "std::terminate (an exception escaped a thread or a noexcept function)", message, type,
        record ? &*record : nullptr);
    if (std::optional<ReportFiles> files = write_report(report)) {
        log_report_written(*files);
        show_crash_message(*files, report.message);
    }
    flush_streams();
    platform::end_process(3);
}

// Each of the three texts may be null; a release runtime library passes none of them. With just
// the function f known, the message reads "(an invalid parameter: in f)". Does not return, as
// report_runtime_failure ends the process.
void on_invalid_parameter(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                          unsigned int line, std::uintptr_t) {
    std::string detail_text;
    if (expression != nullptr) {
        detail_text += " expression " + wide_to_utf8(expression);
    }
    if (function != nullptr) {
        detail_text += " in " + wide_to_utf8(function);
    }
    if (file != nullptr) {
        detail_text += " (" + wide_to_utf8(file) + ":" + std::to_string(line) + ")";
    }
    std::string message = "the C runtime rejected an argument (an invalid parameter";
    message += detail_text.empty() ? ", no detail in a release CRT" : ":" + detail_text;
    message += "); the stack below names the caller";
    report_runtime_failure(
        "CRT invalid-parameter handler (_set_invalid_parameter_handler)",
        "CRT invalid parameter (without the reporter: fast fail 0xc0000409, FAST_FAIL_INVALID_ARG)",
        std::move(message), 0xC0000409u, 5);
}

void on_purecall() {
    report_runtime_failure("CRT pure-call handler (_set_purecall_handler)",
                           "pure virtual function call",
                           "a pure virtual function was called (an object used during its "
                           "construction or destruction)",
                           0xC0000409u, 0);
}

// For errors the program has caught and survives: it shows no message box and returns the files
// for the caller to use. Returns nothing when the reporter is not installed or no report was
// written.
std::optional<ReportFiles> report_caught_exception(const std::exception& exception,
                                                   std::string_view reported_by) {
    if (!is_installed()) {
        return std::nullopt;
    }
    flush_streams();
    const ThrowLog& log = throw_log;
    // Casting to const void* gives the start of the complete object, whereas the std::exception
    // part can lie at an offset inside it. The comparison is with the object address stored at the
    // throw.
    const auto object = reinterpret_cast<std::uint64_t>(dynamic_cast<const void*>(&exception));
    const ThrowRecord* chosen = nullptr;
    for (const ThrowRecord& slot : log.slots) {
        // Memory of finished exceptions is reused, so several records can hold the same address;
        // the highest sequence belongs to the latest throw.
        if (slot.sequence != 0 && slot.thrown_object == object &&
            (chosen == nullptr || slot.sequence > chosen->sequence)) {
            chosen = &slot;
        }
    }
    // Declared outside the if because chosen may point into it. This is the fallback when no
    // record matches, for example after four later throws have reused the slot.
    std::optional<ThrowRecord> newest;
    if (chosen == nullptr && (newest = newest_throw_record())) {
        chosen = &*newest;
    }
    CrashReport report =
        make_exception_report(reported_by, exception.what(), dynamic_type_name(exception), chosen);
    std::optional<ReportFiles> files = write_report(report);
    if (files) {
        log_report_written(*files);
    }
    return files;
}

// Keep in step with the branches of force_test_crash, which throws for a kind it does not know.
bool is_test_crash_kind(std::string_view kind) {
    return kind == "throw" || kind == "unported" || kind == "access-violation" ||
           kind == "terminate" || kind == "invalid-parameter";
}

namespace {
// Read through a volatile so the store at address 0 is not optimised away.
int* volatile null_target = nullptr;
}  // namespace

// The sanitizer's null check is off here, so the forced fault happens (the
// spelling both GCC and clang take).
__attribute__((no_sanitize("undefined"))) void force_test_crash(std::string_view kind,
                                                                std::string_view where) {
    std::cout << "Crash reporter (port-only test): forcing a " << kind << " in " << where << '\n';
    // Flushed by hand, because the crash that follows may end the process before the stream is
    // written out.
    std::cout.flush();
    const std::string place(where);
    if (kind == "throw") {
        throw std::runtime_error("Simulated failure in " + place +
                                 " (--test-crash throw, port-only test)");
    }
    if (kind == "unported") {
        // The wording exercises two features at once: "not ported" selects the unported kind, and
        // 00214920 passes the range test of find_zh_addresses.
        throw std::runtime_error(
            "Lift trigger action 10 (00214920) is not ported (simulated by --test-crash in " +
            place + ", port-only test)");
    }
    if (kind == "access-violation") {
        *null_target = 1;
        return;
    }
    if (kind == "invalid-parameter") {
        platform::close_invalid_descriptor();
    }
    if (kind == "terminate") {
        // An exception that leaves a thread's function makes the runtime call std::terminate,
        // which leads to on_terminate. The lambda owns its copy of the text.
        std::thread thread([place] {
            throw std::runtime_error("Simulated exception escaping a thread in " + place +
                                     " (--test-crash terminate, port-only test)");
        });
        thread.join();
        return;
    }
    throw std::runtime_error("--test-crash: unknown kind " + std::string(kind));
}

// ---------------------------------------------------------------------------
// Stall and shutdown watchdogs

namespace {

using Clock = std::chrono::steady_clock;

// One watched activity. Its fields are read and changed under the watchdog's mutex, and its two
// functions are called there as well.
struct Source {
    std::uint64_t handle = 0;
    std::string name;
    // In seconds, while the time of the last change is in nanoseconds of the watchdog's clock.
    double limit = 0;
    std::function<std::int64_t()> progress;
    std::function<std::string()> detail;
    std::int64_t last_progress = 0;
    std::int64_t last_change = 0;
    // Gives one report per registration; progress made afterwards does not clear it.
    bool reported = false;
};

struct ShutdownArming {
    bool armed = false;
    std::string phase;
    std::int32_t exit_code = 0;
    double limit = 0;
    std::int64_t armed_at = 0;
};

struct WatchdogState {
    // Guards the sources, the next handle, the shutdown arming and the clock. The stall folder is
    // set once when the state is made and is read without it.
    std::mutex mutex;
    std::vector<Source> sources;
    std::uint64_t next_handle = 1;
    std::filesystem::path stall_folder;
    ShutdownArming shutdown;
    std::function<std::int64_t()> clock;  // empty: the steady clock

    // Read under the mutex.
    std::int64_t now_ns() const {
        if (clock) {
            return clock();
        }
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    }
};

WatchdogState& watchdog() {
    static WatchdogState* state = [] {
        auto* made = new WatchdogState;
        std::error_code error;
        // Resolved on the first call, so a later change of the working directory does not move the
        // folder. If that fails, the relative path is used.
        std::filesystem::path local = std::filesystem::absolute("local", error);
        made->stall_folder = (error ? std::filesystem::path("local") : local) / "stalls";
        return made;
    }();
    return *state;
}

std::atomic<bool> watchdog_started{false};

// Runs on the watchdog thread with a copy of the arming and without the mutex. The process ends
// with the exit code the shutdown was going to use, so whoever started it sees the intended
// result.
[[noreturn]] void shutdown_overrun(const ShutdownArming& arming) {
    const std::string message =
        shutdown_overrun_message(arming.phase, arming.exit_code, arming.limit);
    log_line("Shutdown watchdog (port-only, 132ws8): " + message);
    write_stall_report("the shutdown watchdog (crash_report arm_shutdown)", message,
                       watchdog().stall_folder);
    flush_streams();
    platform::end_process(static_cast<std::uint32_t>(arming.exit_code));
}

// Polls about twice a second, so a stall is noticed up to roughly half a second after its limit.
// Findings are collected under the mutex and reported after it is released.
[[noreturn]] void run_stall_watchdog() {
    WatchdogState& state = watchdog();
    // Loads the map now, so that a later stall report does not have to wait for the file.
    linker_map();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    struct Stall {
        std::string name;
        std::string text;
    };
    std::vector<Stall> stalls;
    for (;;) {
        {
            // The progress and detail functions run while this is held. They must not call
            // watch_stalls, unwatch_stalls or arm_shutdown, since the mutex is not recursive and
            // the watchdog would block itself.
            std::lock_guard lock(state.mutex);
            const std::int64_t now = state.now_ns();
            for (Source& source : state.sources) {
                const std::int64_t progress = source.progress();
                if (progress != source.last_progress) {
                    source.last_progress = progress;
                    source.last_change = now;
                    continue;
                }
                if (source.reported) {
                    continue;
                }
                const double elapsed = static_cast<double>(now - source.last_change) / 1e9;
                // Reaching the limit exactly counts as a stall: with a limit of 10, a last change
                // at 2e9 ns and a time of 12e9 ns, elapsed is 10.0 and the source is reported.
                if (source.limit > elapsed) {
                    continue;
                }
                source.reported = true;
                char text[128];
                std::snprintf(text, sizeof text, ": no progress for %.1f s (progress %lld); ",
                              elapsed, static_cast<long long>(progress));
                std::string line = source.name + text;
                if (source.detail) {
                    line += source.detail();
                }
                stalls.push_back({source.name, std::move(line)});
            }
        }
        // Writing files and thread lists takes time; without the lock, other threads can meanwhile
        // register, unregister or arm a shutdown.
        for (const Stall& stall : stalls) {
            log_line("Stall watchdog (port-only, 132mt3): " + stall.text);
            write_stall_report("the stall watchdog (crash_report StallWatch: " + stall.name + ")",
                               stall.text, state.stall_folder);
        }
        stalls.clear();
        std::optional<ShutdownArming> overrun;
        {
            std::lock_guard lock(state.mutex);
            const ShutdownArming& arming = state.shutdown;
            if (arming.armed &&
                static_cast<double>(state.now_ns() - arming.armed_at) / 1e9 >= arming.limit) {
                // Copied under the lock and acted on after it. Once the copy is taken,
                // disarm_shutdown no longer stops the exit.
                overrun = arming;
                state.shutdown.armed = false;
            }
        }
        if (overrun) {
            shutdown_overrun(*overrun);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace

std::filesystem::path stall_folder() {
    return watchdog().stall_folder;
}

void start_stall_watchdog() {
    // The exchange lets exactly one caller through, so there is one watchdog thread however often
    // this is called.
    if (watchdog_started.exchange(true)) {
        return;
    }
    platform::prepare_thread_snapshots();
    // Creates the state here, which fixes the stall folder before the new thread runs.
    watchdog();
    platform::start_detached_thread([](void*) { run_stall_watchdog(); }, nullptr,
                                    "stall watchdog (port-only)");
}

// Starts the watchdog if needed and returns a handle for unwatch_stalls. Handles count up from 1
// and are not reused. An empty progress function is refused with std::invalid_argument, while
// detail may be empty.
std::uint64_t watch_stalls(std::string name, double limit_seconds,
                           std::function<std::int64_t()> progress,
                           std::function<std::string()> detail) {
    start_stall_watchdog();
    WatchdogState& state = watchdog();
    std::lock_guard lock(state.mutex);
    Source source;
    if (!progress)
        throw std::invalid_argument("Stall watchdog: " + name +
                                    " has no progress reading to watch.");
    // The first reading is the baseline, taken on the caller's thread; later ones come from the
    // watchdog thread, so the function has to work on both.
    source.last_progress = progress();
    source.handle = state.next_handle++;
    source.name = std::move(name);
    source.limit = limit_seconds;
    source.progress = std::move(progress);
    source.detail = std::move(detail);
    // The time limit starts at registration, not at the first poll.
    source.last_change = state.now_ns();
    state.sources.push_back(std::move(source));
    return state.sources.back().handle;
}

// An empty function brings back the steady clock. Times already stored are not converted, so set
// the clock before adding sources or arming a shutdown.
void set_watchdog_clock(std::function<std::int64_t()> now_ns) {
    WatchdogState& state = watchdog();
    std::lock_guard lock(state.mutex);
    state.clock = std::move(now_ns);
}

// Takes the mutex under which the callbacks run, so once this returns they are not running and
// will not be called again, and what they refer to may be destroyed. An unknown handle does
// nothing.
void unwatch_stalls(std::uint64_t handle) {
    WatchdogState& state = watchdog();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.sources, [&](const Source& source) { return source.handle == handle; });
}

StallWatch::StallWatch(std::string name, double limit_seconds,
                       std::function<std::int64_t()> progress, std::function<std::string()> detail)
    : handle_(
          watch_stalls(std::move(name), limit_seconds, std::move(progress), std::move(detail))) {}

// Objects the callbacks use must outlive this one, so declare the watch after them.
StallWatch::~StallWatch() {
    unwatch_stalls(handle_);
}

// Reports a condition without a throw or fault, so the stack section stays empty and the thread
// list in the extra lines carries the evidence.
std::optional<ReportFiles> write_stall_report(std::string_view reported_by,
                                              std::string_view message,
                                              const std::filesystem::path& stall_folder_path) {
    flush_streams();
    CrashReport report;
    report.reported_by = reported_by;
    report.message = message;
    report.kind = "stall (port-only watchdog, 132mt3)";
    report.type = "stall";
    report.thread_id = platform::current_thread_id();
    // An installed reporter has its own folder, which then wins over the one passed in.
    if (!is_installed()) {
        report.folder_override = stall_folder_path;
    }
    // The caller is already a healthy thread, so no writer thread is started, which also keeps one
    // out of the situation being reported.
    report.write_on_this_thread = true;
    report.extra_lines = snapshot_threads();
    std::optional<ReportFiles> files = write_report(report);
    if (files) {
        log_report_written(*files);
    }
    return files;
}

// Turns the system's numeric thread state into words. Just state 5, waiting, has a reason: 5 with
// 6 gives "waiting (UserRequest)". Numbers beyond the tables are printed as they are, so 12 gives
// "state 12".
std::string thread_state_text(std::uint32_t state, std::uint32_t wait_reason) {
    static constexpr const char* kStates[] = {"initialized", "ready",          "running",
                                              "standby",     "terminated",     "waiting",
                                              "transition",  "deferred ready", "gate waiting"};
    static constexpr const char* kReasons[] = {
        "Executive",        "FreePage",          "PageIn",           "PoolAllocation",
        "DelayExecution",   "Suspended",         "UserRequest",      "WrExecutive",
        "WrFreePage",       "WrPageIn",          "WrPoolAllocation", "WrDelayExecution",
        "WrSuspended",      "WrUserRequest",     "WrEventPair",      "WrQueue",
        "WrLpcReceive",     "WrLpcReply",        "WrVirtualMemory",  "WrPageOut",
        "WrRendezvous",     "WrKeyedEvent",      "WrTerminated",     "WrProcessInSwap",
        "WrCpuRateControl", "WrCalloutStack",    "WrKernel",         "WrResource",
        "WrPushLock",       "WrMutex",           "WrQuantumEnd",     "WrDispatchInt",
        "WrPreempted",      "WrYieldExecution",  "WrFastMutex",      "WrGuardedMutex",
        "WrRundown",        "WrAlertByThreadId", "WrDeferredPreempt"};
    std::string text =
        state < std::size(kStates) ? kStates[state] : "state " + std::to_string(state);
    if (state == 5) {
        text += " (";
        text += wait_reason < std::size(kReasons) ? kReasons[wait_reason]
                                                  : "reason " + std::to_string(wait_reason);
        text += ")";
    }
    return text;
}

// Gives the coming phase a time limit. There is a single arming, so a further call replaces the
// phase, the exit code and the limit and starts the time anew.
void arm_shutdown(std::string phase, std::int32_t exit_code, double limit_seconds) {
    start_stall_watchdog();
    WatchdogState& state = watchdog();
    std::lock_guard lock(state.mutex);
    state.shutdown.armed = true;
    state.shutdown.phase = std::move(phase);
    state.shutdown.exit_code = exit_code;
    state.shutdown.limit = limit_seconds;
    state.shutdown.armed_at = state.now_ns();
}

void disarm_shutdown() {
    WatchdogState& state = watchdog();
    std::lock_guard lock(state.mutex);
    state.shutdown.armed = false;
}

std::string shutdown_overrun_message(std::string_view phase, std::int32_t exit_code,
                                     double limit_seconds) {
    return "the shutdown phase \"" + std::string(phase) + "\" did not end within " +
           std::to_string(static_cast<long long>(limit_seconds)) +
           " s; the process ends with exit code " + std::to_string(exit_code) +
           " (the saves were written before the teardown)";
}

}  // namespace tovik::crash

// GCC routes a pure virtual call here; with the reporter installed it ends
// in a report like the runtime library's pure-call hook.
extern "C" void __cxa_pure_virtual() {
    // The return address must be read in this very function, where level 0 is the code that made
    // the pure virtual call.
    tovik::crash::platform::note_runtime_failure_caller(
        reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
    if (tovik::crash::is_installed()) {
        // Ends the process, so the plain message and the abort below are reached just when the
        // reporter is not installed.
        tovik::crash::on_purecall();
    }
    tovik::write_standard_error("pure virtual method called\n");
    std::abort();
}
