// A report written on this system speaks of this system: no Windows-only
// library or routine names where no minidump can be written.

#include "crash_report.h"
#include "crash_test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace crash_words_test {

TEST(CrashWords, AReportHereNamesNoWindowsLibrary) {
    const CrashTestFolder scratch("words");
    tovik::crash::CrashReport report;
    report.reported_by = "the test";
    report.kind = "test kind";
    report.message = "nothing";
    report.folder_override = scratch.path();
    const std::optional<tovik::crash::ReportFiles> files = tovik::crash::write_report(report);
    ASSERT_TRUE(files.has_value());
    const std::string text = read_file(files->text_path);
    for (const char* word : {"dbghelp", "MiniDumpWriteDump", ".dll"}) {
        EXPECT_EQ(text.find(word), std::string::npos) << word << "\n" << text;
    }
    EXPECT_NE(text.find("Minidump:      not written (minidumps are a Windows format; the stack "
                        "above is this report's)\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(files->dump_path.empty());
}

}  // namespace crash_words_test
