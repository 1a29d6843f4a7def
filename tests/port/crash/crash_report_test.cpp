/*
 * Exercises the crash reporter in three layers: the pure text helpers, the linker map that turns
 * addresses into names, and the writer with its stack and thread capture. The writer tests fill a
 * CrashReport, point folder_override at a scratch folder, call write_report and read the result
 * back from disk. write_report also changes the report it is given, filling the stack, the throw
 * location and the minidump text, so several tests look at the report after the call. capture_here
 * supplies real return addresses for the two tests that resolve frames of this program. One test
 * depends on the reporter not being installed in this process.
 */
#include "crash_report.h"
#include "crash_platform.h"
#include "crash_test_files.h"
#include "failing_file_operations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "thread_name.h"

namespace tovik::crash {
namespace {

// An address counts when it is exactly eight hexadecimal digits standing alone and lies from
// 00080000 to 01ffffff, both ends included. Matches come back in lower case and a repeated one is
// listed once.
TEST(CrashReportText, FindsConsoleAddresses) {
    struct Case {
        const char* message;
        std::vector<std::string> expected;
    };
    // Rows sit on both sides of each limit: 0007ffff is one below the range and 02000000 one above
    // it. In 0x00214920 the eight digits follow a letter, so they do not stand alone, and the nine
    // digits of 002149201 must not yield their first eight.
    const Case cases[] = {
        {"Lift trigger action 10 (00214920) is not ported", {"00214920"}},
        {"00214920 twice: 00214920", {"00214920"}},
        {"after a prefix 0x00214920 cites nothing", {}},
        {"after a letter a00214920 cites nothing", {}},
        {"followed by a letter 00214920g cites nothing", {}},
        {"upper case 001ABCDE is lowered", {"001abcde"}},
        {"below main memory 0007ffff, at its start 00080000", {"00080000"}},
        {"at its end 01ffffff, above it 02000000", {"01ffffff"}},
        {"nine digits 002149201 and seven 0021492", {}},
        {"two: 00214920,00300000.", {"00214920", "00300000"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_zh_addresses(c.message), c.expected) << c.message;
    }
}

// Hands each caller a report of its own with the optional lines present, so a test can empty
// single fields without affecting another. Changing a value here means changing the expected text
// in FormatsEveryLine too.
CrashReport filled_report() {
    CrashReport report;
    report.time = "2026-01-02 03:04:05";
    report.executable = "C:\\Games\\TovikBrenth.exe";
    report.command_line = "TovikBrenth.exe --test-crash throw";
    report.reported_by = "play_main top-level catch";
    report.kind = "C++ exception";
    report.type = "std::runtime_error";
    // The address stands here twice, while the expected "ZH addresses" line shows it once: that
    // line is derived from the message through the address finder, not from a field of the report.
    report.message = "Lift trigger action 10 (00214920) is not ported (00214920)";
    report.fault = "write at 0x0000000000000000";
    report.thrown_at = StackFrame{0x140001005, "TovikBrenth.exe", 0x1005, "play_step+0x4"};
    // The second frame has neither module nor symbol, so that it prints as a bare address.
    report.stack = {*report.thrown_at, StackFrame{0x7ff00010, "", 0, ""}};
    report.minidump = "crash-x.dmp (100 bytes, exception stream = the throw context)";
    report.log_lines = {"first line", "second line"};
    return report;
}

// Compares the whole text, since a test on fragments would not notice a moved line or a lost blank
// one. Labels are padded so that values start after 15 characters: "Time:" gets ten spaces and
// "Message:" seven. The count in "Last 2 log lines" follows the number of lines given.
TEST(CrashReportText, FormatsEveryLine) {
    EXPECT_EQ(
        format_report(filled_report()),
        "Zolvan Kreesh: The Tovik Brenth (PC port) - crash report (port-only crash reporter, "
        "checkpoint 132win12)\n"
        "Time:          2026-01-02 03:04:05\n"
        "Executable:    C:\\Games\\TovikBrenth.exe\n"
        "Command line:  TovikBrenth.exe --test-crash throw\n"
        "Reported by:   play_main top-level catch\n"
        "Kind:          C++ exception\n"
        "Type:          std::runtime_error\n"
        "Message:       Lift trigger action 10 (00214920) is not ported (00214920)\n"
        "Fault:         write at 0x0000000000000000\n"
        "ZH addresses:  00214920 (console addresses of the original's routines or data the "
        "message names)\n"
        "Thrown at:     0x0000000140001005  TovikBrenth.exe+0x1005  play_step+0x4\n"
        "Minidump:      crash-x.dmp (100 bytes, exception stream = the throw context)\n"
        "\n"
        "Stack (from the throw / fault; module+offset, names from the linker map when present):\n"
        "  #0  0x0000000140001005  TovikBrenth.exe+0x1005  play_step+0x4\n"
        "  #1  0x000000007ff00010\n"
        "\n"
        "Last 2 log lines:\n"
        "  first line\n"
        "  second line\n");
}

// A report is passed on: the game password on its command line is not.
TEST(CrashReportText, TheCommandLineHidesTheGamePassword) {
    // The word after the option is what gets replaced, quotes included, while the spacing around
    // it stays as typed. An escaped quote inside a quoted value does not end it. The option is
    // also known when its own name is quoted, but not when it is merely the start of a longer
    // name. In the last row the second option name is itself the value of the first, so it is
    // replaced and pw counts as an ordinary argument.
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"TovikBrenth.exe --online-game-password hush --frontend",
         "TovikBrenth.exe --online-game-password (hidden) --frontend"},
        {"a.exe  --online-game-password\t\"two words\" --x", "a.exe  --online-game-password\t(hidden) --x"},
        {"a.exe --online-game-password \"say \\\"hi\\\" now\" --x",
         "a.exe --online-game-password (hidden) --x"},
        {"a.exe \"--online-game-password\" pw", "a.exe \"--online-game-password\" (hidden)"},
        {"a.exe --online-game-password", "a.exe --online-game-password"},
        {"a.exe --online-game-password-x pw --online-server 1.2.3.4:5",
         "a.exe --online-game-password-x pw --online-server 1.2.3.4:5"},
        {"a.exe --online-game-password --online-game-password pw",
         "a.exe --online-game-password (hidden) pw"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hide_secret_arguments(c.line), c.shown) << c.line;
    }
}

// Empty parts are treated in two ways: the type, fault and address lines vanish with their labels,
// whereas the throw location, the stack and the log keep their headings, so a reader can tell that
// nothing was recorded.
TEST(CrashReportText, LeavesOutEmptyParts) {
    CrashReport report = filled_report();
    report.type.clear();
    report.fault.clear();
    // A message without an address is needed here, because the "ZH addresses" line is made from
    // the message and would otherwise still appear.
    report.message = "plain";
    report.thrown_at.reset();
    report.stack.clear();
    report.log_lines.clear();
    const std::string text = format_report(report);
    EXPECT_EQ(text.find("Type:"), std::string::npos);
    EXPECT_EQ(text.find("Fault:"), std::string::npos);
    EXPECT_EQ(text.find("ZH addresses:"), std::string::npos);
    EXPECT_NE(text.find("Thrown at:     unknown (no throw record)\n"), std::string::npos);
    // The "(none)" line stands in for the frames, and the blank line before the log heading stays.
    EXPECT_NE(
        text.find("names from the linker map when present):\n  (none)\n\nLast 0 log lines:\n"),
        std::string::npos);
    EXPECT_TRUE(text.ends_with("Last 0 log lines:\n"));
}

// Address, module+offset and symbol are joined by two spaces, and module and symbol are left out
// independently of each other: the last row has a symbol but no module. Addresses are padded to 16
// digits, so 0x10 prints as 0x0000000000000010, and a zero address is still printed.
TEST(CrashFrames, FormatsFrames) {
    struct Case {
        StackFrame frame;
        const char* text;
    };
    const Case cases[] = {
        {{0x140001005, "TovikBrenth.exe", 0x1005, "play_step+0x4"},
         "0x0000000140001005  TovikBrenth.exe+0x1005  play_step+0x4"},
        {{0x7ffe0000abcd, "ntdll.dll", 0xabcd, ""}, "0x00007ffe0000abcd  ntdll.dll+0xabcd"},
        {{0x10, "", 0, ""}, "0x0000000000000010"},
        {{0, "", 0, "name+0x0"}, "0x0000000000000000  name+0x0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_frame(c.frame), c.text);
    }
}

// Names in capitals are accepted, and "xntdll.dll" shows that a known name further inside a longer
// one is not enough. The empty name of an unresolved frame is not a system module, and neither is
// d3d11.dll, although it comes with Windows.
TEST(CrashFrames, TellsSystemModules) {
    for (const char* name : {"ntdll.dll", "KERNELBASE.dll", "kernel32.dll", "vcruntime140.dll",
                             "MSVCP140.dll", "ucrtbase.dll"}) {
        EXPECT_TRUE(is_system_module(name)) << name;
    }
    for (const char* name : {"", "TovikBrenth.exe", "d3d11.dll", "xntdll.dll", "libstdc++.so.6"}) {
        EXPECT_FALSE(is_system_module(name)) << name;
    }
}

// Of the six symbol lines three survive. Refused are an address of 14 digits instead of 16, a
// section number of three digits instead of four, and an address below the load address, for which
// the subtraction would wrap around. Headings and the entry point line are passed over, and the CR
// of each line end must not upset the reading.
TEST(CrashLinkerMap, ReadsEntriesAndLooksUp) {
    const LinkerMap map = LinkerMap::parse(
        " TovikBrenth\r\n"
        "\r\n"
        " Timestamp is 5f000000\r\n"
        " Preferred load address is 0000000140000000\r\n"
        "\r\n"
        "  Address         Publics by Value              Rva+Base               Lib:Object\r\n"
        " 0001:00002000       ?later@@YAXXZ              0000000140003000 f   b.obj\r\n"
        " 0001:00000000       play_step                  0000000140001000 f   a.obj\r\n"
        " 0001:00000000       play_alias                 0000000140001000 f   a.obj\r\n"
        " 0001:00000010       short_address              00000001400010 f   a.obj\r\n"
        " 001:00000010        bad_section                0000000140001800 f   a.obj\r\n"
        " 0001:00000010       below_base                 0000000100000000 f   a.obj\r\n"
        " entry point at        0001:00000000\r\n");
    ASSERT_EQ(map.entries().size(), 3u);
    // Entries are stored relative to the preferred load address, 0x140001000 - 0x140000000 =
    // 0x1000, and sorted: the symbol at 0x3000 comes first in the text but last here.
    EXPECT_EQ(map.entries()[0].address, 0x1000u);
    EXPECT_EQ(map.entries()[0].name, "play_step");
    EXPECT_EQ(map.entries()[1].name, "play_alias");  // equal addresses keep the file's order
    EXPECT_EQ(map.entries()[2].address, 0x3000u);

    struct Case {
        std::uint64_t address;
        const char* symbol;
    };
    // A lookup takes the last entry at or below the address, so of the two names at 0x1000 the
    // later one, play_alias, wins. The last entry has no upper end: 0x123456 - 0x3000 gives the
    // offset 0x120456.
    const Case cases[] = {
        {0xfff, ""},  // below the first entry
        {0x1000, "play_alias+0x0"},
        {0x1004, "play_alias+0x4"},
        {0x2fff, "play_alias+0x1fff"},
        {0x3000, "?later@@YAXXZ+0x0"},
        {0x123456, "?later@@YAXXZ+0x120456"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.lookup(c.address), c.symbol) << c.address;
    }
}

// Entries can be made relative only once the load address is known, so a symbol line that comes
// before it is dropped rather than kept for later. A load address that is not hexadecimal counts
// as none at all.
TEST(CrashLinkerMap, NeedsALoadAddressFirst) {
    EXPECT_TRUE(LinkerMap::parse(
                    " 0001:00000000       play_step                  0000000140001000 f   a.obj\n"
                    " Preferred load address is 0000000140000000\n")
                    .entries()
                    .empty());
    EXPECT_TRUE(LinkerMap::parse(
                    " Preferred load address is zz\n"
                    " 0001:00000000       play_step                  0000000140001000 f   a.obj\n")
                    .entries()
                    .empty());
    EXPECT_TRUE(LinkerMap::parse("").entries().empty());
    // A map with no entries answers with an empty name, so a lookup needs no check beforehand.
    EXPECT_EQ(LinkerMap().lookup(5), "");
}

TEST(CrashThreads, NamesThreadStates) {
    struct Case {
        std::uint32_t state;
        std::uint32_t reason;
        const char* text;
    };
    // The wait reason matters for state 5 alone: the running row carries reason 5 and does not
    // show it. Reason 38 is the last with a name, and from 39 on the number is printed. A state
    // without a name is likewise printed as its number, as state 9 shows.
    const Case cases[] = {
        {0, 0, "initialized"},          {2, 5, "running"},
        {5, 0, "waiting (Executive)"},  {5, 6, "waiting (UserRequest)"},
        {5, 15, "waiting (WrQueue)"},   {5, 38, "waiting (WrDeferredPreempt)"},
        {5, 39, "waiting (reason 39)"}, {7, 0, "deferred ready"},
        {8, 0, "gate waiting"},         {9, 0, "state 9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thread_state_text(c.state, c.reason), c.text);
    }
}

// A code without an entry of its own falls back to the plain word "exception" and does not fail.
TEST(CrashHandlers, NamesExceptionCodes) {
    EXPECT_EQ(exception_code_text(0xC0000005), "access violation");
    EXPECT_EQ(exception_code_text(0xC00000FD), "stack overflow");
    EXPECT_EQ(exception_code_text(0xC0000409), "stack buffer overrun / fast fail");
    EXPECT_EQ(exception_code_text(0xE06D7363), "C++ exception");
    EXPECT_EQ(exception_code_text(0x12345678), "exception");
}

TEST(CrashHandlers, KnowsTestCrashKinds) {
    for (const char* kind :
         {"throw", "unported", "access-violation", "terminate", "invalid-parameter"}) {
        EXPECT_TRUE(is_test_crash_kind(kind)) << kind;
    }
    // Kinds are matched exactly: neither a capital letter nor a trailing space is forgiven.
    for (const char* kind : {"Throw", "", "purecall", "throw "}) {
        EXPECT_FALSE(is_test_crash_kind(kind)) << kind;
    }
}

TEST(CrashHandlers, UnknownTestCrashKindThrows) {
    try {
        force_test_crash("nothing", "the test");
        // Without this a call that simply returned would pass the test, since the comparison below
        // runs only when something is thrown.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "--test-crash: unknown kind nothing");
    }
}

// This test process never installs the reporter (the child processes do).
TEST(CrashHandlers, CaughtExceptionBeforeInstallWritesNothing) {
    // Fatal on purpose: with a reporter installed, the check that follows would no longer test the
    // case it is meant for.
    ASSERT_FALSE(is_installed());
    EXPECT_FALSE(report_caught_exception(std::runtime_error("x"), "test").has_value());
}

// The limit is cut to whole seconds, not rounded: 2.9 is reported as 2 s. The exit code is signed,
// so -3 appears as -3.
TEST(CrashShutdown, FormatsOverrunMessage) {
    EXPECT_EQ(shutdown_overrun_message("the process exit", 0, 20.0),
              "the shutdown phase \"the process exit\" did not end within 20 s; the process ends "
              "with exit code 0 "
              "(the saves were written before the teardown)");
    EXPECT_EQ(shutdown_overrun_message("p", -3, 2.9),
              "the shutdown phase \"p\" did not end within 2 s; the process ends with exit code -3 "
              "(the saves were "
              "written before the teardown)");
}

// The test run itself may be lowered (nice): the first call brings its
// threads to normal priority where it may, after which none is left to raise.
TEST(CrashShutdown, RaisesNoThreadsAtNormalPriority) {
    raise_idle_threads();
    EXPECT_EQ(raise_idle_threads(), 0u);
}

// Names carry the second, and a minidump can take longer than that (under
// Wine), so the names of the coming seconds are taken beforehand: the next
// report must count past them.
TEST(CrashWriter, CountsNamesPastTakenOnes) {
    const CrashTestFolder scratch("names");
    const std::filesystem::path& folder = scratch.path();
    CrashReport first;
    first.folder_override = folder;
    std::optional<ReportFiles> first_files = write_report(first);
    ASSERT_TRUE(first_files.has_value());
    const std::string first_name = first_files->text_path.stem().string();
    // The first report is written merely to learn the last part of the name, whatever follows the
    // final "-". This holds because the folder is fresh: with a counter at the end, as in the name
    // expected below, the counter would be picked up instead.
    const std::string pid = first_name.substr(first_name.rfind('-') + 1);
    const std::time_t now = std::time(nullptr);
    // Takes two names for each second from two before now to 299 after, 604 files in all. They
    // must be spelled just as the writer spells its own, in local time, or nothing would collide.
    // The first report's own file may be overwritten here, which does no harm since its name has
    // already been read.
    for (std::time_t t = now - 2; t < now + 300; ++t) {
        const std::tm local = *std::localtime(&t);
        char base[64];
        std::snprintf(base, sizeof base, "crash-%04d%02d%02d-%02d%02d%02d-%s", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      pid.c_str());
        for (const std::string suffix : {"", "-2"}) {
            std::ofstream(folder / (base + suffix + ".txt")) << "taken";
        }
    }
    CrashReport report;
    report.kind = "test";
    report.message = "counted";
    report.folder_override = folder;
    std::optional<ReportFiles> files = write_report(report);
    ASSERT_TRUE(files.has_value());
    const std::string name = files->text_path.stem().string();
    EXPECT_TRUE(name.starts_with("crash-")) << name;
    // The plain name and "-2" are taken for whichever second the writer picks, so the first free
    // one ends in "-3".
    EXPECT_TRUE(name.ends_with("-" + pid + "-3")) << name;
    EXPECT_NE(read_file(files->text_path).find("Message:       counted\n"), std::string::npos);
}

TEST(CrashWriter, WritesAReportWithoutRingOrContext) {
    const CrashTestFolder scratch("plain");
    const std::filesystem::path& folder = scratch.path();
    CrashReport report;
    report.reported_by = "the test";
    report.kind = "test kind";
    report.message = "nothing";
    report.folder_override = folder;
    report.extra_lines = {"extra one", "extra two"};
    std::optional<ReportFiles> files = write_report(report);
    ASSERT_TRUE(files.has_value());
    // The message is set as well but does not get into the summary.
    EXPECT_EQ(files->summary, "test kind");
    const std::string text = read_file(files->text_path);
    EXPECT_NE(text.find("Reported by:   the test\n"), std::string::npos);
    // Extra lines follow the log lines directly, without a heading, one to a line.
    EXPECT_NE(text.find("  (none)\n\nLast 0 log lines:\nextra one\nextra two\n"), std::string::npos)
        << text;
    // Whether a minidump is written depends on the platform. An empty dump_path means there is
    // none, and the report then gives the platform's explanation. Otherwise write_report has
    // described the dump in report.minidump, which the test left empty.
    if (files->dump_path.empty()) {
        EXPECT_NE(text.find("Minidump:      " +
                            tovik::crash::platform::minidump_unavailable_text() + "\n"),
                  std::string::npos);
    } else {
        EXPECT_TRUE(report.minidump.ends_with(" bytes, no exception context)")) << report.minidump;
        EXPECT_GT(std::filesystem::file_size(files->dump_path), 0u);
    }
}

// A folder path that names a plain file makes write_report return an empty result, not throw.
TEST(CrashWriter, FolderThatIsAFileWritesNothing) {
    const CrashTestFolder scratch("file");
    const std::filesystem::path& folder = scratch.path();
    std::ofstream(folder / "taken") << "x";
    CrashReport report;
    report.folder_override = folder / "taken";
    EXPECT_FALSE(write_report(report).has_value());
}

// A disk that does not take the report (full, failing) leaves no cut-short
// report behind, and the log says where it went wrong and keeps its text;
// a folder that cannot be made is named.
TEST(CrashWriter, AReportTheDiskRefusesIsNamedAndKeptInTheLog) {
    struct Case {
        std::errc error;
        const char* cause;
    };
    for (const Case& c : {Case{std::errc::no_space_on_device, "no space left on the disk"},
                          Case{std::errc::io_error, "an input/output error"}}) {
        SCOPED_TRACE(c.cause);
        const CrashTestFolder scratch("refused");
        const std::filesystem::path& folder = scratch.path();
        CrashReport report;
        report.kind = "test kind";
        report.message = "kept in the log";
        report.folder_override = folder;
        report.write_on_this_thread = true;
        std::optional<ReportFiles> files;
        ::testing::internal::CaptureStderr();
        {
            // The minidump (where the platform writes one) is not a file
            // operation; the report's text is the first write.
            test::FailingFileOperations failing(test::FailingFileOperations::Kind::Write, 1, c.error);
            files = write_report(report);
            // Shows that the injected error was really met. An empty result alone could have
            // another cause.
            EXPECT_TRUE(failing.failed());
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(files.has_value());
        // Looks at text files only, because a minidump written before the failure may remain in
        // the folder.
        for (const auto& item : std::filesystem::directory_iterator(folder))
            EXPECT_NE(item.path().extension(), ".txt") << item.path();
        EXPECT_NE(log.find("Crash reporter (port-only): the report could not be written to " + folder.string()),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(std::string("(") + c.cause + "); its text follows\n"), std::string::npos) << log;
        // The copy in the log is indented by two spaces, which sets it apart from ordinary log
        // lines.
        EXPECT_NE(log.find("\n  Message:       kept in the log\n"), std::string::npos) << log;
    }
    const CrashTestFolder scratch("unmade");
    std::ofstream(scratch.path() / "taken") << "x";
    CrashReport report;
    // "taken" is a plain file, so no folder can be created beneath it, on any platform.
    report.folder_override = scratch.path() / "taken" / "below";
    report.write_on_this_thread = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(write_report(report).has_value());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Crash reporter (port-only): no report written: the folder " +
                       (scratch.path() / "taken" / "below").string() + " cannot be made ("),
              std::string::npos)
        << log;
}

}  // namespace

// Outside the unnamed namespace, so its name reaches the symbol table.
[[gnu::noipa]] std::size_t capture_here(std::uint64_t* frames) {
    // The caller's array must hold kMaxFrames entries. The tests expect frames[0] to lie in this
    // very function, so it must keep a stack frame of its own: the attribute prevents inlining,
    // and the fence below leaves work to do after the call, without which the call could become a
    // jump and the frame would be gone.
    const std::size_t count = capture_current_stack(frames, kMaxFrames);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // no tail call
    return count;
}

namespace {

// Trimming is switched on, yet both frames must survive, because the first already lies outside
// the system modules. The throw location was not set by the test: write_report takes it from the
// first frame that is kept.
TEST(CrashWriter, KeepsAWholeStackOutsideSystemModules) {
    std::uint64_t frames[kMaxFrames];
    const std::size_t count = capture_here(frames);
    // Must be fatal, since two entries of the array are copied below and any beyond the count are
    // uninitialised.
    ASSERT_GE(count, 2u);
    const CrashTestFolder scratch("trim");
    const std::filesystem::path& folder = scratch.path();
    CrashReport report;
    report.folder_override = folder;
    report.raw_frames.assign(frames, frames + 2);
    report.trim_leading_frames = true;
    ASSERT_TRUE(write_report(report).has_value());
    ASSERT_EQ(report.stack.size(), 2u);
    EXPECT_EQ(report.stack[0].address, frames[0]);
    ASSERT_TRUE(report.thrown_at.has_value());
    EXPECT_EQ(report.thrown_at->address, frames[0]);
}

TEST(CrashFrames, ResolvesOwnCode) {
    std::uint64_t frames[kMaxFrames];
    ASSERT_GE(capture_here(frames), 1u);
    const StackFrame frame = resolve_frame(frames[0]);
    EXPECT_EQ(frame.address, frames[0]);
    EXPECT_NE(frame.module.find("tovik_crash_tests"), std::string::npos) << format_frame(frame);
    EXPECT_GT(frame.offset, 0u);
    EXPECT_NE(frame.symbol.find("capture_here"), std::string::npos) << format_frame(frame);
    // No module is loaded at so low an address, and resolving it gives an empty module name, not
    // an error.
    EXPECT_EQ(resolve_frame(0x10).module, "");
}

TEST(CrashThreads, ListsOtherThreadsWithStacks) {
    std::mutex mutex;
    std::condition_variable changed;
    bool named = false;
    bool done = false;
    // The helper names itself before it raises the flag, and then stays alive until told to stop.
    // The thread list is therefore taken while the thread exists and already has its name.
    std::thread helper([&] {
        set_current_thread_name("snap helper");
        std::unique_lock lock(mutex);
        named = true;
        changed.notify_all();
        // Short waits: ThreadSanitizer hands a thread its signals only
        // between intercepted calls, and the thread list asks by signal.
        while (!done) {
            changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    });
    {
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping too, so a notification sent before this wait
        // began is not lost.
        changed.wait(lock, [&] { return named; });
    }
    const std::vector<std::string> lines = snapshot_threads();
    {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    // Joined before the first fatal check: an ASSERT returns from the test at once, and destroying
    // a thread that is still joinable ends the process.
    helper.join();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("Threads (port-only stall report, 132mt3): ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" besides the reporter's")) << lines[0];
    // The size of the list stands for "not found", which the ASSERT_LT below turns into a failure
    // before the index is used.
    std::size_t helper_line = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("\"snap helper\"") != std::string::npos) {
            helper_line = i;
        }
    }
    ASSERT_LT(helper_line, lines.size());
    EXPECT_TRUE(lines[helper_line].starts_with("thread ")) << lines[helper_line];
    EXPECT_TRUE(lines[helper_line].ends_with(":")) << lines[helper_line];
    EXPECT_NE(lines[helper_line].find(" priority "), std::string::npos) << lines[helper_line];
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds back the signal that asks a thread for its
    // stack; the thread is listed without one.
    EXPECT_TRUE(lines[helper_line].ends_with(", no context:")) << lines[helper_line];
#else
    // The frames follow the thread's heading line, indented by four spaces, so the heading must
    // not be the last line.
    ASSERT_LT(helper_line + 1, lines.size());
    EXPECT_TRUE(lines[helper_line + 1].starts_with("    0x")) << lines[helper_line + 1];
#endif
}

}  // namespace
}  // namespace tovik::crash
