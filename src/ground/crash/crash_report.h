#pragma once
// The crash reporter and the watchdogs.
//
// Once installed, every way the process can fail (a fault, an exception
// nothing catches, std::terminate, a runtime-library failure, an exception
// caught at the main program's top level) leaves a text report and, where
// the platform can write one, a minidump in the report folder, then ends the
// process with a known exit code. The stall watchdog reports progress
// sources that stop moving; the shutdown watchdog ends a teardown that hangs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::crash {

// Every stack walk stops after this many frames.
inline constexpr std::size_t kMaxFrames = 48;

// ---------------------------------------------------------------------------
// Stack frames and symbols

struct StackFrame {
    std::uint64_t address = 0;
    std::string module;        // file name of the module holding the address, UTF-8
    std::uint64_t offset = 0;  // address minus the module's base
    std::string symbol;        // "name+0x<offset>", or empty
};

// "0x" + 16 hex digits, then "  module+0x<offset>" and "  symbol" when known.
std::string format_frame(const StackFrame& frame);

// Whether a module belongs to the operating system or the language runtime.
bool is_system_module(std::string_view module);

// The function names of the program's executable, from the linker map file
// the build places beside it ("<executable>.map").
class LinkerMap {
public:
    struct Entry {
        std::uint64_t address = 0;  // relative to the image base
        std::string name;
    };

    // Never fails: lines it does not understand are passed over.
    static LinkerMap parse(std::string_view text);

    // "name+0x<distance>" of the entry at or below the address, or empty.
    std::string lookup(std::uint64_t relative_address) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The process-wide map, read on first use; empty without a map file.
const LinkerMap& linker_map();

// The module, offset and name of a code address.
StackFrame resolve_frame(std::uint64_t address);

// Walks the calling thread's stack into out (at most max addresses) and
// returns the count; the first address is inside this function's caller.
std::size_t capture_current_stack(std::uint64_t* out, std::size_t max) noexcept;

// ---------------------------------------------------------------------------
// Reports

struct ReportFiles {
    std::filesystem::path text_path;
    std::filesystem::path dump_path;  // empty when no minidump was written
    std::string summary;
};

// The platform's record of an exception and the registers at it, copied
// whole (a Windows exception record and thread context; on POSIX the signal
// or throw details). Opaque outside the platform files.
struct alignas(16) ExceptionState {
    std::byte bytes[1408];
};

struct CrashReport {
    // Filled by the writer.
    std::string time;
    std::string executable;
    std::string command_line;
    // Filled by the caller.
    std::string reported_by;
    std::string kind;
    std::string type;
    std::string message;
    std::string fault;
    // Filled by the writer.
    std::optional<StackFrame> thrown_at;
    std::vector<StackFrame> stack;
    std::string minidump;
    std::vector<std::string> log_lines;
    // Filled by the caller.
    ExceptionState exception{};
    bool has_context = false;
    std::vector<std::uint64_t> raw_frames;
    bool trim_leading_frames = false;
    std::uint32_t thread_id = 0;
    // Filled by the writer.
    std::optional<ReportFiles> result;
    // Filled by the caller.
    std::filesystem::path folder_override;
    std::vector<std::string> extra_lines;
    bool write_on_this_thread = false;
};

// Writes one report; empty when another report is being written or nothing
// could be written. Waits for the writer thread (1 MiB stack) unless the
// report asks to be written on the calling thread.
std::optional<ReportFiles> write_report(CrashReport& report);
// The writer itself: fills the writer's fields and the result.
void write_crash_report(CrashReport& report);
std::string format_report(const CrashReport& report);
// The command line with the value of each option that carries a password
// replaced by "(hidden)"; blanks and every other argument kept as written.
std::string hide_secret_arguments(std::string_view command_line);
// The console addresses (8 hex digits inside main memory) a message cites.
std::vector<std::string> find_zh_addresses(std::string_view message);
void log_report_written(const ReportFiles& files);
void show_crash_message(const ReportFiles& files, std::string_view message);
bool is_installed();

// ---------------------------------------------------------------------------
// Installation and handlers

struct InstallOptions {
    std::filesystem::path folder;
    bool dialogs = true;
    std::uint64_t log_line_count = 200;
};

// The first call hooks every failure path; later calls only change the
// three settings.
void install(const InstallOptions& options);

// One recorded throw of a thread.
struct ThrowRecord {
    ExceptionState exception{};
    std::uint64_t thrown_object = 0;  // address of the thrown object, 0 if unknown
    std::uint64_t frames[kMaxFrames] = {};
    std::uint32_t frame_count = 0;
    std::uint64_t sequence = 0;  // 0: never written
};

// The newest throw the calling thread recorded, if any.
std::optional<ThrowRecord> newest_throw_record();
// Throws are recorded once the reporter is installed; benchmarks and tests
// switch recording on and off with this.
void set_throw_recording(bool enabled) noexcept;

// Reports an exception caught at a top level; neither shows a message box
// nor ends the process. Empty before install or when nothing was written.
std::optional<ReportFiles> report_caught_exception(const std::exception& exception,
                                                   std::string_view reported_by);

// Kinds: "throw", "unported", "access-violation", "terminate",
// "invalid-parameter".
void force_test_crash(std::string_view kind, std::string_view where);
bool is_test_crash_kind(std::string_view kind);

// The handlers the installation registers; called by the runtime only.
[[noreturn]] void on_terminate();
[[noreturn]] void on_invalid_parameter(const wchar_t* expression, const wchar_t* function,
                                       const wchar_t* file, unsigned int line,
                                       std::uintptr_t reserved);
[[noreturn]] void on_purecall();

// The text of a structured-exception code ("access violation", ...).
std::string exception_code_text(std::uint32_t code);

// ---------------------------------------------------------------------------
// Stall watchdog

std::uint64_t watch_stalls(std::string name, double limit_seconds,
                           std::function<std::int64_t()> progress,
                           std::function<std::string()> detail = {});
void unwatch_stalls(std::uint64_t handle);
void start_stall_watchdog();
// The watchdogs' clock in nanoseconds; empty: the steady clock. Tests give a
// made-up time, so what a report says does not depend on the machine's load.
void set_watchdog_clock(std::function<std::int64_t()> now_ns);

// A registered progress source; destroying it removes the source.
class StallWatch {
public:
    StallWatch(std::string name, double limit_seconds, std::function<std::int64_t()> progress,
               std::function<std::string()> detail = {});
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    std::uint64_t handle() const { return handle_; }

private:
    std::uint64_t handle_;
};

std::optional<ReportFiles> write_stall_report(std::string_view reported_by,
                                              std::string_view message,
                                              const std::filesystem::path& stall_folder);
// Every other thread of the process with its state, times and stack.
std::vector<std::string> snapshot_threads();
std::string thread_state_text(std::uint32_t state, std::uint32_t wait_reason);
// The folder stall reports go to while the reporter is not installed.
std::filesystem::path stall_folder();

// ---------------------------------------------------------------------------
// Shutdown watchdog

void arm_shutdown(std::string phase, std::int32_t exit_code, double limit_seconds);
void disarm_shutdown();
std::uint32_t raise_idle_threads();
// The overrun message for an armed phase.
std::string shutdown_overrun_message(std::string_view phase, std::int32_t exit_code,
                                     double limit_seconds);

}  // namespace tovik::crash
