#pragma once
// What the crash reporter asks of the platform. Implemented once per
// platform in crash_report_win32.cpp and crash_report_posix.cpp.

#include "crash_report.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovik::crash::platform {

// The program's executable; empty when it can't be read.
std::filesystem::path executable_path();
std::string command_line();
std::uint32_t process_id();
std::uint32_t current_thread_id();

// A decorated or mangled name in readable form; the name itself when it
// can't be made readable.
std::string undecorate(std::string_view name);

// What a thread the reporter starts runs; a detached thread owns it.
struct ThreadStart {
    void (*fn)(void*);
    void* arg;
    const char* description;  // set for detached threads only
};

// Runs fn(arg) on a new thread with a 1 MiB stack and waits for it; false
// when the thread could not be made (fn has not run).
bool run_on_writer_thread(void (*fn)(void*), void* arg);
// Starts a detached thread with a 1 MiB stack named `description`.
bool start_detached_thread(void (*fn)(void*), void* arg, const char* description);

// The "Minidump:" line when no minidump can be written at all, in the words
// of this system.
std::string minidump_unavailable_text();

// Writes the minidump of the report to dump_path and returns the text of
// its "Minidump:" line; sets written when the file stays.
std::string write_minidump(const CrashReport& report, const std::filesystem::path& dump_path,
                           bool& written);

// Registers the fault, throw, terminate, abort and runtime-library hooks.
void install_hooks();
// Looks up what the thread list needs, once, before the watchdog runs.
void prepare_thread_snapshots();

// Shows the crash message box; returns when the player closed it.
void show_message_box(const std::string& text);

// Ends the process at once with the code; no further teardown.
[[noreturn]] void end_process(std::uint32_t code) noexcept;

// Fills the exception state, context and raw frames of a runtime-library
// failure as the fast fail would have raised it.
void capture_runtime_failure(CrashReport& report, std::uint32_t exit_code,
                             std::uint32_t fast_fail_code);

// The test crash "invalid-parameter": makes the runtime library reject
// closing descriptor -7, which reaches on_invalid_parameter.
[[noreturn]] void close_invalid_descriptor();

// Notes the return address into the code that made the runtime library
// fail, so the failure's stack can begin there.
void note_runtime_failure_caller(std::uint64_t caller) noexcept;

// The local time now.
std::tm local_time_now();

}  // namespace tovik::crash::platform

namespace tovik::crash::detail {

// The calling thread's next throw slot, its counters advanced; null while
// throws are not recorded. The caller fills the slot and then its sequence
// through finish_throw_slot. Allocates nothing and takes no lock.
ThrowRecord* next_throw_slot() noexcept;
void finish_throw_slot(ThrowRecord& slot) noexcept;

// A readable form of a GCC-mangled name; the name itself when it is not one.
std::string demangle(std::string_view name);

// Fills kind, type, message and fault of a fault report: code is the
// structured-exception code; access is 0 (read), 1 (write), 8 (execute) or
// another value, used with fault_address when has_access is set.
void describe_fault(CrashReport& report, std::uint32_t code, bool has_access, std::uint64_t access,
                    std::uint64_t fault_address);
// Logs, writes and announces a fault report, then flushes the streams.
void finish_fault_report(CrashReport& report);

}  // namespace tovik::crash::detail
