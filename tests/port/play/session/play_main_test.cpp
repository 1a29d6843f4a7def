#include "play_main.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "crash_report.h"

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

}  // namespace play_main_test
