// The failure paths end the process, so each runs in a child process: this
// executable started again with CrashChild.Run, which reads its scenario
// from the environment.

#include "child_process.h"
#include "crash_platform.h"
#include "crash_report.h"
#include "crash_test_files.h"
#include "log_ring.h"
#include "thread_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>
#include <thread>

// Outside the unnamed namespace, so the compiler cannot see every override
// and turn the pure virtual call into something else.
struct PureBase {
    PureBase();
    virtual ~PureBase() = default;
    virtual void step() = 0;
};

// The volatile pointer and noipa hide the object's type from the compiler, so the call has to go
// through the vtable instead of being resolved early.
[[gnu::noipa]] void call_step(PureBase* base) {
    PureBase* volatile seen = base;
    seen->step();
}

PureBase::PureBase() {
    call_step(this);  // the object is still a PureBase: a pure virtual call
}

// Gives the purecall scenario a type it can construct. The base constructor makes its call before
// this override is in the vtable, so the empty body is not what runs.
struct PureDerived : PureBase {
    void step() override {}
};

// A thread's throw through a known number of calls, each a frame of its own
// at every optimisation level: never inlined, never a tail call.
volatile int calls_returned = 0;

// Counts down to 1 and throws there, so calls equals the number of its frames on the stack: 3
// enters with 3, 2 and 1 and throws from the third.
[[gnu::noipa]] void throw_through_calls(int calls) {
    if (calls == 1) {
        throw std::runtime_error("thrown on a thread");
    }
    throw_through_calls(calls - 1);
    // This write after the recursive call is work left to do on return, which stops the call from
    // becoming a jump that would drop the frame.
    calls_returned = calls_returned + 1;
}

// Which of the two the leading frames of a throw record name: "c" for
// throw_through_calls, "b" for the thread's body, "?" for anything else.
std::string leading_thrower_frames(const tovik::crash::ThrowRecord& record, int calls) {
    std::string names;
    // Reads at most calls + 1 frames: the throwing calls and then the thread's body. With calls =
    // 2 the frames 0, 1 and 2 should give "ccb"; a shorter record gives a shorter string.
    for (std::uint32_t i = 0; i < record.frame_count && i <= static_cast<std::uint32_t>(calls);
         ++i) {
        const std::string symbol = tovik::crash::resolve_frame(record.frames[i]).symbol;
        names += symbol.find("throw_through_calls") != std::string::npos  ? "c"
                 : symbol.find("throwing_thread_body") != std::string::npos ? "b"
                                                                            : "?";
    }
    return names;
}

// Throws and catches on the same thread, then describes the newest throw record in *line. With 0
// calls the body itself is the thrower, so the frames should read just "b". The caller owns the
// string and must join the thread before reading it.
[[gnu::noipa]] void throwing_thread_body(int calls, std::string* line) {
    try {
        if (calls == 0) {
            throw std::runtime_error("thrown on a thread");
        }
        throw_through_calls(calls);
    } catch (const std::runtime_error&) {
        const std::optional<tovik::crash::ThrowRecord> record =
            tovik::crash::newest_throw_record();
        *line = "thread throw through " + std::to_string(calls) + " calls: ";
        // The parent compares the text up to the first space, so "no record" is read as "no" and
        // matches no expected frame string.
        if (!record) {
            *line += "no record";
            return;
        }
        *line += leading_thrower_frames(*record, calls);
        if (record->frame_count > 0) {
            *line += " (first frame " +
                     tovik::crash::format_frame(tovik::crash::resolve_frame(record->frames[0])) +
                     ")";
        }
    }
}

namespace tovik::crash {
namespace {

// Enough calls that some count puts the system's thread start within the
// first frames of the walk at any optimisation level.
constexpr int kThreadThrowCalls = 10;

// The extension includes its dot. A folder that does not exist sets the error code and gives an
// empty list instead of an exception, which lets tests ask about folders the child may not have
// created.
std::vector<std::filesystem::path> files_with(const std::filesystem::path& folder,
                                              const std::string& extension) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == extension) {
            found.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order; sorting makes the first entry the same on each run.
    std::sort(found.begin(), found.end());
    return found;
}

// The search resumes one character after the last match's start, so overlapping matches count too:
// "aa" occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Gives the rest of the first line that begins with the label, or an empty string if there is
// none. The label must follow a newline, so the very first line of the text cannot match. Labels
// carry their padding spaces, because the result starts right after them.
std::string line_starting(const std::string& text, const std::string& label) {
    const std::size_t at = text.find("\n" + label);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find('\n', at + 1);
    // For "\nType:  stall\n" and the label "Type:  ", at is 0 and end is 13, so 5 characters from
    // position 8 are taken: "stall". Without a closing newline end is npos, the count becomes huge
    // and substr stops at the end of the text.
    return text.substr(at + 1 + label.size(), end - at - 1 - label.size());
}

// Plays one scenario and ends the process, through the crash itself or through _Exit, so control
// does not go back to the test framework. Exit code 2 marks a forced failure that did not happen,
// which the parent's checks tell apart from the codes they expect.
[[noreturn]] void run_child_scenario(const std::string& scenario,
                                     const std::filesystem::path& folder) {
    // The stall and shutdown scenarios do not pass the folder on, yet their tests look for reports
    // in "local/stalls" below it, so the working directory has to change before anything is
    // reported.
    std::filesystem::current_path(folder);
    if (scenario == "stall") {
        install_log_tee();
        // The watchdog reads a made-up time that only this child moves: what
        // its reports say cannot depend on how late a loaded machine runs it.
        static std::atomic<std::int64_t> made_up_ns{0};
        // The time is static, so the lambda needs no capture and the value outlives this block
        // while the watchdog may still read it.
        set_watchdog_clock([] { return made_up_ns.load(); });
        std::mutex mutex;
        std::condition_variable changed;
        bool named = false;
        // Gives the stall reports a second, named thread to list. Its predicate is always false,
        // so it stays blocked until _Exit; it is not joined, and _Exit skips the destructor of a
        // joinable std::thread, which would call std::terminate.
        std::thread helper([&] {
            set_current_thread_name("stall helper");
            std::unique_lock lock(mutex);
            named = true;
            changed.notify_all();
            changed.wait(lock, [] { return false; });
        });
        {
            std::unique_lock lock(mutex);
            // Waits until the helper has its name, or an early report could list the thread
            // without it.
            changed.wait(lock, [&] { return named; });
        }
        std::atomic<std::int64_t> moving{0};
        std::atomic<std::int64_t> again{0};
        // The progress is always 7, so this source stalls once the clock passes 2.0 s; the detail
        // text should end its log line.
        StallWatch stalled(
            "test source", 2.0, [] { return std::int64_t{7}; },
            [] { return std::string("detail text"); });
        // Each reading returns a new number, so this source counts as moving however far the clock
        // jumps.
        StallWatch moves("moving source", 1.0, [&] { return moving.fetch_add(1); });
        StallWatch stalls_twice("again source", 1.0, [&] { return again.load(); });
        {
            // Its 0.5 s limit would be passed at the first clock step, so any mention of it in the
            // log means that the removal failed. The second unwatch checks that a handle already
            // removed is tolerated.
            const std::uint64_t handle =
                watch_stalls("removed source", 0.5, [] { return std::int64_t{1}; });
            unwatch_stalls(handle);
            unwatch_stalls(handle);
        }
        // Waits until `count` reports are written (a minidump under Wine
        // takes many seconds).
        const auto wait_for_reports = [](std::size_t count) {
            // Gives up before run_child's 600 s, so a missing report still lets the child finish
            // and the parent's checks show its log, instead of the child being killed.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(500);
            for (;;) {
                std::size_t written = 0;
                for (const std::string& line : log_snapshot()) {
                    written += line.starts_with("Crash reporter (port-only): wrote ") ? 1 : 0;
                }
                if (written >= count || std::chrono::steady_clock::now() > give_up) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        };
        // Past the limit of the third source only, then past the first's.
        made_up_ns.store(1'200'000'000);
        // 1.2 s is past the 1.0 s limit of "again source" but short of the 2.0 s of "test source".
        // Moving the clock on before this report is written could put 2.2 s in it, where the
        // parent expects 1.2 s.
        wait_for_reports(1);
        made_up_ns.store(2'200'000'000);
        wait_for_reports(2);
        // The third source moves, then stands still again for longer than
        // its limit: it is not reported a second time.
        again.store(1);
        // Real time, not the made-up clock: the watchdog needs a few of its checks to see the new
        // value at 2.2 s. The jump to 4.0 s then makes a second standstill of 1.8 s, past the 1.0
        // s limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        made_up_ns.store(4'000'000'000);
        // Leaves time for an unwanted second report to start, so that the parent's counts could
        // catch it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // std::endl matters here: _Exit does not flush the stream, and the parent looks for this
        // line.
        std::cout << "stall child done" << std::endl;
        std::_Exit(0);
    }
    if (scenario == "shutdown") {
        // On a made-up time: the phase overruns when this child says so.
        static std::atomic<std::int64_t> made_up_ns{0};
        set_watchdog_clock([] { return made_up_ns.load(); });
        // The two armings differ in name, code and limit, so the result shows which one counted.
        // The second is made at 0.3 s with a 1.0 s limit and is due at 1.3 s with code 42; the
        // first would give code 5 after 20 s.
        arm_shutdown("the first phase", 5, 20.0);
        made_up_ns.store(300'000'000);
        arm_shutdown("the test phase", 42, 1.0);
        // One second after the second arming, far within the first's limit.
        made_up_ns.store(1'300'000'000);
        // Longer than any report takes: the watchdog must end the process.
        std::this_thread::sleep_for(std::chrono::seconds(900));
        std::_Exit(0);
    }
    // Runs on the real clock: the sleep is twice the 1.0 s limit, so a phase still armed would end
    // the process with 42 instead of 0. The second disarm checks that disarming with nothing armed
    // does no harm.
    if (scenario == "disarmed") {
        arm_shutdown("the test phase", 42, 1.0);
        disarm_shutdown();
        disarm_shutdown();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        std::_Exit(0);
    }
    install({folder / "crashes", false, 200});
    // The parent expects this line, indented, inside the report, so it has to be printed before
    // the crash.
    std::cout << "child log line before the crash" << std::endl;
    // These two throw exceptions that are caught here, as a top-level handler would do. The exit
    // code is 0 when a report was written, 1 when it was not, and 2 when nothing was thrown.
    if (scenario == "throw" || scenario == "unported") {
        try {
            force_test_crash(scenario, "the crash test");
        } catch (const std::exception& e) {
            std::optional<ReportFiles> files =
                report_caught_exception(e, "play_main top-level catch");
            if (files) {
                show_crash_message(*files, e.what());
            }
            // _Exit leaves buffered output unwritten, and the parent reads the log for the
            // messages printed above.
            flush_streams();
            std::_Exit(files ? 0 : 1);
        }
        std::_Exit(2);
    }
    if (scenario == "thread-throws") {
        // A thread's stack is short: the system's thread start lies a few
        // frames below the thrower, closer the more the compiler inlines.
        for (int calls = 0; calls < kThreadThrowCalls; ++calls) {
            std::string line;
            std::thread thread(throwing_thread_body, calls, &line);
            // The join comes before the print, because the thread writes into line; it also keeps
            // the output in the order of the counts.
            thread.join();
            std::cout << line << '\n';
        }
        std::cout.flush();
        std::_Exit(0);
    }
    // The constructor of the local object is the crash: the base part calls step() before the
    // derived part exists.
    if (scenario == "purecall") {
        PureDerived derived;
        std::_Exit(2);
    }
    if (scenario == "terminate-foreign") {
        // An int has no what(), and nothing on the thread catches it, so std::terminate runs with
        // an exception the reporter cannot describe by message.
        std::thread thread([] { throw 42; });
        thread.join();
        std::_Exit(2);
    }
    // The remaining scenarios, such as "access-violation", "terminate" and "invalid-parameter",
    // are forced by name and should not return.
    force_test_crash(scenario, "the crash test");
    std::_Exit(2);
}

// In an ordinary run of the tests the variables are not set and this test is skipped; with both
// set, it plays the scenario and does not return.
TEST(CrashChild, Run) {
    const char* scenario = std::getenv(kChildScenarioVariable);
    const char* folder = std::getenv(kChildFolderVariable);
    if (scenario == nullptr || folder == nullptr) {
        GTEST_SKIP() << "runs only as a child of the crash tests";
    }
    run_child_scenario(scenario, std::filesystem::u8path(folder));
}

// What a child that crashed left behind, and the folder it wrote, which
// goes with it.
struct Crash {
    explicit Crash(const std::string& scenario) : folder(scenario) {}
    CrashTestFolder folder;
    ChildResult result;
    std::string log;
    std::string report;
    std::filesystem::path dump;
};

// Runs the scenario and gathers what the checks need. It uses EXPECT because ASSERT cannot be used
// in a function that returns a value; with no report or dump the field stays empty, and later
// checks fail on that instead of on a bad index.
Crash crash_child(const std::string& scenario) {
    Crash crash(scenario);
    const std::filesystem::path& folder = crash.folder.path();
    crash.result = run_child(scenario, folder);
    crash.log = read_file(folder / "child.log");
    const std::vector<std::filesystem::path> reports = files_with(folder / "crashes", ".txt");
    EXPECT_EQ(reports.size(), 1u) << crash.log;
    if (!reports.empty()) {
        crash.report = read_file(reports[0]);
    }
    const std::vector<std::filesystem::path> dumps = files_with(folder / "crashes", ".dmp");
    if (!dumps.empty()) {
        crash.dump = dumps[0];
    }
    return crash;
}

// Takes the Windows code and derives the POSIX expectation from it. With a signal given, the child
// must have died of that signal; otherwise the low 8 bits are compared, so 0xC0000409 becomes 9
// and 3 stays 3.
void expect_exit(const ChildResult& result, std::uint32_t windows_code, int posix_signal = 0) {
    ASSERT_TRUE(result.started);
    if (child_exit_codes_are_full()) {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, windows_code);
    } else if (posix_signal != 0) {
        EXPECT_FALSE(result.exited);
        EXPECT_EQ(result.signal, posix_signal);
    } else {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, windows_code & 0xFF);
    }
}

// Checks what the crash reports share: title, executable, command line, the log line printed
// before the crash, and the throw site, which must contain thrown_in. It suits only scenarios that
// crash through force_test_crash after install.
void expect_common(const Crash& crash, const std::string& thrown_in) {
    EXPECT_TRUE(
        crash.report.starts_with("Zolvan Kreesh: The Tovik Brenth (PC port) - crash report"))
        << crash.report;
    EXPECT_NE(line_starting(crash.report, "Executable:    ").find("tovik_crash_tests"),
              std::string::npos);
    EXPECT_NE(line_starting(crash.report, "Command line:  ").find("CrashChild.Run"),
              std::string::npos);
    EXPECT_NE(crash.report.find("\n  child log line before the crash\n"), std::string::npos)
        << crash.report;
    const std::string thrown_at = line_starting(crash.report, "Thrown at:     ");
    EXPECT_NE(thrown_at.find(thrown_in), std::string::npos) << crash.report;
    EXPECT_NE(crash.log.find("Crash reporter (port-only): wrote "), std::string::npos) << crash.log;
    const std::string minidump = line_starting(crash.report, "Minidump:      ");
    // With minidumps, the report must name the very file found, followed by its details in
    // brackets, and the file must begin with the minidump signature. Elsewhere the line holds a
    // fixed text instead.
    if (child_exit_codes_are_full()) {
        ASSERT_FALSE(crash.dump.empty()) << minidump;
        EXPECT_TRUE(minidump.starts_with(crash.dump.filename().string() + " (")) << minidump;
        EXPECT_EQ(read_file(crash.dump).substr(0, 4), "MDMP");
    } else {
        EXPECT_EQ(minidump, tovik::crash::platform::minidump_unavailable_text());
    }
}

// Exit code 0 is right here, since the child catches the exception and writes the report itself.
TEST(CrashChildren, CaughtThrowIsReportedWithItsThrowSite) {
    const Crash crash = crash_child("throw");
    expect_exit(crash.result, 0);
    expect_common(crash, "force_test_crash");
    EXPECT_EQ(line_starting(crash.report, "Kind:          "), "C++ exception");
    EXPECT_EQ(line_starting(crash.report, "Type:          "), "std::runtime_error");
    EXPECT_EQ(line_starting(crash.report, "Message:       "),
              "Simulated failure in the crash test (--test-crash throw, port-only test)");
    EXPECT_EQ(line_starting(crash.report, "Reported by:   "), "play_main top-level catch");
    // The message of a plain throw names no console address, so the line that the unported
    // scenario gets must be absent.
    EXPECT_EQ(crash.report.find("ZH addresses:"), std::string::npos);
    if (child_exit_codes_are_full()) {
        EXPECT_TRUE(line_starting(crash.report, "Minidump:      ")
                        .ends_with(", exception stream = the throw context)"));
    }
    EXPECT_NE(crash.log.find("Crash reporter (port-only test): forcing a throw in the crash test"),
              std::string::npos);
    EXPECT_NE(crash.log.find("Crash reporter (port-only): message box suppressed (dialogs off): "
                             "The game stopped with "
                             "an error:  Simulated failure in the crash test"),
              std::string::npos)
        << crash.log;
}

// The record of a throw on a thread starts at the thrower, however many of
// the thread's frames lie between it and the system's thread start.
TEST(CrashChildren, ThreadThrowRecordStartsAtTheThrower) {
    const CrashTestFolder scratch("thread-throws");
    const std::filesystem::path& folder = scratch.path();
    const ChildResult result = run_child("thread-throws", folder);
    const std::string log = read_file(folder / "child.log");
    ASSERT_TRUE(result.exited) << log;
    EXPECT_EQ(result.exit_code, 0u) << log;
    for (int calls = 0; calls < kThreadThrowCalls; ++calls) {
        // One "c" for each call and a final "b" for the body: 0 calls give "b", 3 give "cccb". A
        // "?" would show a frame of the reporter or the system before the thrower.
        const std::string expected = std::string(static_cast<std::size_t>(calls), 'c') + "b";
        const std::string line =
            line_starting(log, "thread throw through " + std::to_string(calls) + " calls: ");
        // The frame letters end at the first space, before " (first frame"; without one, find
        // gives npos and the whole text is compared.
        EXPECT_EQ(line.substr(0, line.find(' ')), expected) << "calls " << calls << "\n" << log;
    }
}

// The exception is caught as in the plain throw, but the kind must differ and the address in its
// message must get a line of its own.
TEST(CrashChildren, UnportedCitesTheConsoleAddress) {
    const Crash crash = crash_child("unported");
    expect_exit(crash.result, 0);
    expect_common(crash, "force_test_crash");
    EXPECT_EQ(line_starting(crash.report, "Kind:          "),
              "unported branch (C++ exception: the port has not ported an original routine)");
    EXPECT_EQ(line_starting(crash.report, "ZH addresses:  "),
              "00214920 (console addresses of the original's routines or data the message names)");
}

// The report texts must be the same on both platforms, although a POSIX child ends by SIGSEGV and
// a Windows child with 0xC0000005. The forced write goes to null, hence the zero address, and
// frame 0 must be the faulting function itself.
void expect_access_violation(const Crash& crash) {
    expect_exit(crash.result, 0xC0000005, SIGSEGV);
    expect_common(crash, "force_test_crash");
    EXPECT_EQ(line_starting(crash.report, "Reported by:   "), "unhandled exception filter");
    EXPECT_EQ(line_starting(crash.report, "Kind:          "), "SEH 0xc0000005 access violation");
    EXPECT_EQ(line_starting(crash.report, "Type:          "), "access violation");
    EXPECT_EQ(line_starting(crash.report, "Message:       "),
              "the process faulted (access violation)");
    EXPECT_EQ(line_starting(crash.report, "Fault:         "), "write at 0x0000000000000000");
    EXPECT_NE(crash.report.find("\n  #0  "), std::string::npos);
    EXPECT_NE(line_starting(crash.report, "  #0  ").find("force_test_crash"), std::string::npos)
        << crash.report;
    EXPECT_NE(
        crash.log.find("Crash reporter (port-only): SEH 0xc0000005 access violation (write at "
                       "0x0000000000000000)"),
        std::string::npos);
    EXPECT_NE(
        crash.log.find("the process faulted (access violation) - write at 0x0000000000000000"),
        std::string::npos)
        << crash.log;
    if (child_exit_codes_are_full()) {
        EXPECT_TRUE(line_starting(crash.report, "Minidump:      ")
                        .ends_with(", exception stream = the fault context)"));
    }
}

TEST(CrashChildren, AccessViolationEndsWithItsCode) {
    // The path is copied out first, because the inner block destroys the Crash and with it the
    // folder, and the last check needs the name afterwards.
    std::filesystem::path folder;
    {
        const Crash crash = crash_child("access-violation");
        folder = crash.folder.path();
        expect_access_violation(crash);
    }
    // The report, the minidump and the log the child wrote go with the
    // test's folder, which nothing holds open once the child has ended.
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

// The exception itself must still be known when std::terminate is reported: its type, message and
// throw site are checked as for a caught one.
TEST(CrashChildren, TerminateEndsWithThree) {
    const Crash crash = crash_child("terminate");
    expect_exit(crash.result, 3);
    expect_common(crash, "force_test_crash");
    EXPECT_EQ(line_starting(crash.report, "Reported by:   "),
              "std::terminate (an exception escaped a thread or a noexcept function)");
    EXPECT_EQ(line_starting(crash.report, "Message:       "),
              "Simulated exception escaping a thread in the crash test (--test-crash terminate, "
              "port-only test)");
    EXPECT_EQ(line_starting(crash.report, "Type:          "), "std::runtime_error");
    EXPECT_NE(
        crash.log.find("Crash reporter (port-only): std::terminate: Simulated exception escaping"),
        std::string::npos);
}

// Leaves out expect_common, as the throw comes from the child's own lambda and not from
// force_test_crash. With no standard exception to name, the report must have no "Type:" line at
// all.
TEST(CrashChildren, TerminateWithAForeignException) {
    const Crash crash = crash_child("terminate-foreign");
    expect_exit(crash.result, 3);
    EXPECT_EQ(line_starting(crash.report, "Message:       "),
              "an exception not derived from std::exception");
    EXPECT_EQ(crash.report.find("\nType:"), std::string::npos);
}

// On POSIX the expected exit code is 9, the low byte of 0xC0000409.
TEST(CrashChildren, InvalidParameterEndsWithFastFailCode) {
    const Crash crash = crash_child("invalid-parameter");
    expect_exit(crash.result, 0xC0000409);
    expect_common(crash, "force_test_crash");
    EXPECT_EQ(line_starting(crash.report, "Reported by:   "),
              "CRT invalid-parameter handler (_set_invalid_parameter_handler)");
    EXPECT_EQ(line_starting(crash.report, "Kind:          "),
              "CRT invalid parameter (without the reporter: fast fail 0xc0000409, "
              "FAST_FAIL_INVALID_ARG)");
    EXPECT_EQ(line_starting(crash.report, "Message:       "),
              "the C runtime rejected an argument (an invalid parameter, no detail in a release "
              "CRT); the stack below "
              "names the caller");
    EXPECT_NE(line_starting(crash.report, "  #0  ").find("force_test_crash"), std::string::npos)
        << crash.report;
}

// No exception is thrown here, so there is no throw site for expect_common to find; kind, message
// and first frame are checked directly.
TEST(CrashChildren, PureCallEndsWithFastFailCode) {
    const Crash crash = crash_child("purecall");
    expect_exit(crash.result, 0xC0000409);
    EXPECT_EQ(line_starting(crash.report, "Kind:          "), "pure virtual function call");
    EXPECT_EQ(line_starting(crash.report, "Message:       "),
              "a pure virtual function was called (an object used during its construction or "
              "destruction)");
    // The stack begins at the code that made the call (the call may have
    // been a jump from call_step), past the reporter's own frames.
    EXPECT_TRUE(std::regex_search(line_starting(crash.report, "  #0  "),
                                  std::regex("call_step|PureBase|run_child_scenario|TestBody")))
        << crash.report;
}

TEST(CrashWatchdogs, StalledSourceIsReportedOnce) {
    const CrashTestFolder scratch("stall");
    const std::filesystem::path& folder = scratch.path();
    const ChildResult result = run_child("stall", folder);
    const std::string log = read_file(folder / "child.log");
    ASSERT_TRUE(result.exited) << log;
    EXPECT_EQ(result.exit_code, 0u) << log;
    EXPECT_NE(log.find("stall child done"), std::string::npos) << log;
    // The 2.2 s is exact because the child's clock is made up. The line end after "detail text"
    // shows that nothing follows the detail.
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex("Stall watchdog \\(port-only, 132mt3\\): test source: no progress for 2\\.2 s "
                   "\\(progress 7\\); detail text\r?\n")))
        << log;
    EXPECT_NE(log.find("Stall watchdog (port-only, 132mt3): again source: no progress for 1.2 s "
                       "(progress 0)"),
              std::string::npos)
        << log;
    // Counts, not just presence: both sources are still past their limits when the clock reaches
    // 4.0 s, and a repeated report would make these 2.
    EXPECT_EQ(count_of(log, "Stall watchdog (port-only, 132mt3): test source:"), 1u) << log;
    EXPECT_EQ(count_of(log, "Stall watchdog (port-only, 132mt3): again source:"), 1u) << log;
    EXPECT_EQ(count_of(log, "moving source:"), 0u) << log;
    EXPECT_EQ(count_of(log, "removed source"), 0u) << log;

    const std::vector<std::filesystem::path> reports =
        files_with(folder / "local" / "stalls", ".txt");
    // One report file for "again source" and one for "test source".
    ASSERT_EQ(reports.size(), 2u) << log;
    bool found = false;
    for (const std::filesystem::path& path : reports) {
        const std::string text = read_file(path);
        EXPECT_EQ(line_starting(text, "Kind:          "), "stall (port-only watchdog, 132mt3)");
        EXPECT_EQ(line_starting(text, "Type:          "), "stall");
        EXPECT_NE(text.find("\nThreads (port-only stall report, 132mt3): "), std::string::npos)
            << text;
        EXPECT_NE(text.find("\"stall helper\""), std::string::npos) << text;
        // Both files pass the checks above, but just one may come from "test source"; found
        // records that it was there.
        if (line_starting(text, "Reported by:   ") ==
            "the stall watchdog (crash_report StallWatch: test source)") {
            found = true;
            EXPECT_NE(line_starting(text, "Message:       ").find("test source: no progress for "),
                      std::string::npos);
        }
    }
    EXPECT_TRUE(found);
}

TEST(CrashWatchdogs, ShutdownOverrunEndsWithTheArmedCode) {
    const CrashTestFolder scratch("shutdown");
    const std::filesystem::path& folder = scratch.path();
    const ChildResult result = run_child("shutdown", folder);
    const std::string log = read_file(folder / "child.log");
    ASSERT_TRUE(result.exited) << log;
    // 42 belongs to the second arming; 5 would mean that the first was still in force.
    EXPECT_EQ(result.exit_code, 42u) << log;
    // The child sleeps 900 s after its phase overran, longer than run_child
    // waits: the watchdog, checking twice a second, must end it long before
    // (the stall report comes first, and its minidump takes far longer under
    // Wine than on Windows).
    EXPECT_LT(result.seconds, child_exit_codes_are_full() ? 300.0 : 60.0);
    const std::string message =
        "the shutdown phase \"the test phase\" did not end within 1 s; the process ends with exit "
        "code 42 (the saves "
        "were written before the teardown)";
    EXPECT_NE(log.find("Shutdown watchdog (port-only, 132ws8): " + message), std::string::npos)
        << log;
    const std::vector<std::filesystem::path> reports =
        files_with(folder / "local" / "stalls", ".txt");
    ASSERT_EQ(reports.size(), 1u) << log;
    const std::string text = read_file(reports[0]);
    EXPECT_EQ(line_starting(text, "Reported by:   "),
              "the shutdown watchdog (crash_report arm_shutdown)");
    // The log line and the report must carry the same message, with the 1 s limit of the second
    // arming.
    EXPECT_EQ(line_starting(text, "Message:       "), message);
}

// Exit code 0 comes from the scenario's own _Exit after its sleep, so it proves that the child
// lived past the limit. The stalls folder may not exist; files_with then returns an empty list.
TEST(CrashWatchdogs, DisarmedPhaseDoesNotEndTheProcess) {
    const CrashTestFolder scratch("disarmed");
    const std::filesystem::path& folder = scratch.path();
    const ChildResult result = run_child("disarmed", folder);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_TRUE(files_with(folder / "local" / "stalls", ".txt").empty());
}

}  // namespace
}  // namespace tovik::crash
