// A backup whose write fails (the process's file size limit stops it) leaves
// nothing that the listing returns and no partial folder.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "card_backups.h"
#include "error_text.h"
#include "file_size_limit_posix.h"
#include "temp_dir.h"

namespace card_backups_write_failure_test_posix {
namespace fs = std::filesystem;

using tovik::test::FileSizeLimit;

TEST(CardBackupsWriteFailure, LeavesNothingListed) {
    tovik::test::TempDir dir;
    const fs::path save = dir.path() / "BAQRVM-51830";
    fs::create_directories(save);
    {
        std::ofstream(save / "a") << "small";
        std::ofstream(save / "b") << std::string(4096, 'b');
    }
    tovik::CardBackups backups(save, 3, 2000);
    std::string error;
    {
        const FileSizeLimit limit(1024);
        error = tovik::test::error_of([&] { backups.take(17'000'000'000'000'000, 0); });
    }
    EXPECT_TRUE(error.starts_with("Memory card backup: cannot write ")) << error;
    EXPECT_TRUE(error.ends_with("/BAQRVM-51830/b (the file is too large)")) << error;
    EXPECT_TRUE(backups.list_backups().empty());
    EXPECT_TRUE(fs::is_empty(dir.path() / "backups"));
    EXPECT_EQ(tovik::test::read_file_bytes(save / "b").size(),
              4096u);  // the card itself is untouched

    const auto retry = backups.take(17'000'000'000'000'000, 5'000'000'000);
    ASSERT_TRUE(retry.written) << retry.reason;
    EXPECT_EQ(backups.list_backups(), std::vector<fs::path>{retry.path});
}

}  // namespace card_backups_write_failure_test_posix
