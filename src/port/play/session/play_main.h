#pragma once
// The play session's entry and the process entry that chooses between it and
// the launcher.

#include <exception>
#include <filesystem>
#include <ostream>
#include <string>

namespace tovik::crash {
struct ReportFiles;
}

namespace tovik::play {

// The play session: its whole body under one handler for standard
// exceptions, which reports the failure and answers 1.
int play_main(int argc, wchar_t** argv);

// The process entry's work after DPI awareness: the launcher for the shipped
// executable or a launcher command line, else play_main with the arguments
// unchanged; then both streams flushed and the shutdown watchdog armed over
// "the process exit".
int process_entry(int argc, wchar_t** argv, const std::filesystem::path& executable);

// The outermost handler of play_main: disarms the shutdown watchdog, writes
// "tovik_play failed: <message>" to err, asks for a crash report and shows
// it through the launcher or the crash reporter's message box. Answers 1.
int report_session_failure(const std::exception& error, std::ostream& err);

// The handler of a refused command line (OptionRefusal): disarms the
// shutdown watchdog and says the reason in one line, "tovik_play failed: "
// + reason to err, or through the launcher's error when it started the
// session. No crash report: the program did nothing wrong. Answers 2.
int report_option_refusal(const std::exception& error, std::ostream& err);

// A report's file text: the report's path, then a newline and the
// minidump's path only when there is one.
std::string report_file_text(const crash::ReportFiles& files);

}  // namespace tovik::play
