#include "play_main.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "crash_report.h"
#include "launcher_report.h"
#include "play_argument_rules.h"

namespace play_main_test {

TEST(PlayMain, ReportFileTextAddsTheMinidumpOnlyWhenThereIsOne) {
    struct Case {
        const char* text;
        const char* dump;
        std::string expected;
    };
    const Case cases[] = {
        {"crash/report.txt", "", "crash/report.txt"},
        {"crash/report.txt", "crash/report.dmp", "crash/report.txt\ncrash/report.dmp"},
    };
    for (const Case& c : cases) {
        tovik::crash::ReportFiles files;
        files.text_path = c.text;
        files.dump_path = c.dump;
        EXPECT_EQ(tovik::play::report_file_text(files), c.expected);
    }
}

TEST(PlayMain, SessionFailureWritesTheMessageAndAnswersOne) {
    // The reporter is not installed here, so no report is written and no
    // message box is shown.
    std::ostringstream err;
    const int code =
        tovik::play::report_session_failure(std::runtime_error("Missing sandbox argument"), err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.str(), "tovik_play failed: Missing sandbox argument\n");
}

// Under the launcher the failure is said once, by the launcher's error.
TEST(PlayMain, UnderTheLauncherTheFailureIsSaidOnce) {
    std::ostringstream err;
    tovik::launcher::launcher_session_running = true;
    tovik::launcher::dialogs_enabled = false;
    ::testing::internal::CaptureStderr();
    const int code = tovik::play::report_session_failure(std::runtime_error("Broken disc"), err);
    const std::string launcher_err = ::testing::internal::GetCapturedStderr();
    tovik::launcher::launcher_session_running = false;
    tovik::launcher::session_error_reported = false;
    tovik::launcher::dialogs_enabled = true;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(launcher_err,
              "Launcher (port-only): error: The game stopped with an error:\n\nBroken disc\n\n" +
                  tovik::launcher::log_hint() + "\n");
}

// A refused command line is said in one line, with exit code 2 and no
// crash report, on its own and under the launcher.
TEST(PlayMain, ARefusedOptionIsSaidInOneLineAndAnswersTwo) {
    std::ostringstream err;
    const tovik::play::OptionRefusal refusal("Sandbox data and output must stay under local");
    EXPECT_EQ(tovik::play::report_option_refusal(refusal, err), 2);
    EXPECT_EQ(err.str(), "tovik_play failed: Sandbox data and output must stay under local\n");

    std::ostringstream launched;
    tovik::launcher::launcher_session_running = true;
    tovik::launcher::dialogs_enabled = false;
    ::testing::internal::CaptureStderr();
    const int code = tovik::play::report_option_refusal(refusal, launched);
    const std::string launcher_err = ::testing::internal::GetCapturedStderr();
    const bool reported = tovik::launcher::session_error_reported;
    tovik::launcher::launcher_session_running = false;
    tovik::launcher::session_error_reported = false;
    tovik::launcher::dialogs_enabled = true;
    EXPECT_EQ(code, 2);
    EXPECT_EQ(launched.str(), "");
    EXPECT_TRUE(reported);  // the launcher adds no exit-code message of its own
    EXPECT_EQ(launcher_err,
              "Launcher (port-only): error: The game refused its options: Sandbox data and output must "
              "stay under local\n");
}

}  // namespace play_main_test
