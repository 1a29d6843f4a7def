// An export whose final rename fails (the image file is made immutable), or
// whose temporary file cannot be written (the file size limit stops it),
// leaves the old image whole and no temporary file beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "card_command.h"
#include "folder_agent_card.h"
#include "error_text.h"
#include "file_size_limit_posix.h"
#include "temp_dir.h"
#include "vq3_card_image.h"

namespace card_command_replace_failure_test_posix {
namespace fs = std::filesystem;

// Sets the immutable flag for its lifetime, when the file system and the
// process allow it.
class Immutable {
public:
    // The flag is tried at once, and set() tells whether it took. A refusal is not an error here,
    // so the test can skip itself.
    explicit Immutable(const fs::path& path) : path_(path) { set_ = change(true); }
    // Clears the flag only when this object set it. An immutable file cannot be deleted, so the
    // object must die before the temporary folder that holds its file.
    ~Immutable() {
        if (set_)
            change(false);
    }
    bool set() const { return set_; }

private:
    // Reads the flags, changes the one bit and writes them back, so the file's other flags stay as
    // they were. O_RDONLY matters: an immutable file refuses to open for writing, and the flag
    // could then not be cleared again.
    bool change(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    fs::path path_;
    bool set_ = false;
};

TEST(CardCommandReplaceFailure, LeavesTheOldImageWhole) {
    tovik::test::TempDir dir;
    tovik::FolderAgentCard card(dir.path() / "frontend_card");
    ASSERT_TRUE(card.create_save_directory());
    ASSERT_TRUE(card.write_entry("0A1B2", std::vector<unsigned char>{1, 2, 3}));
    tovik::CardCommand command;
    command.card_folder = dir.path() / "frontend_card";
    command.file = dir.path() / "card.vq3";
    command.card_backups = 0;
    std::ostringstream log;
    std::string summary;
    ASSERT_EQ(tovik::run_card_command(command, log, summary), 0) << log.str();
    const auto old_image = tovik::test::read_file_bytes(command.file);
    // The entry must differ from the exported one, since an export of an unchanged card writes
    // nothing and would never reach the rename.
    ASSERT_TRUE(card.write_entry("0A1B2", std::vector<unsigned char>{4, 5, 6, 7}));

    const Immutable locked(command.file);
    if (!locked.set())
        GTEST_SKIP() << "this file system or process cannot make a file immutable";
    EXPECT_EQ(tovik::run_card_command(command, log, summary), 1);
    EXPECT_EQ(summary, "Memory card: VQ3 card: cannot replace " + command.file.string() +
                           " (permission denied)");
    EXPECT_EQ(tovik::test::read_file_bytes(command.file), old_image);
    EXPECT_FALSE(fs::exists(dir.path() / "card.vq3.tmp~"));
    // The copy of the previous image is made before the replacement, so it is there even though
    // the export failed.
    EXPECT_EQ(tovik::test::read_file_bytes(dir.path() / "card.vq3.bak"), old_image);
}

using tovik::test::FileSizeLimit;

TEST(CardCommandReplaceFailure, AFailedTemporaryWriteIsDeleted) {
    tovik::test::TempDir dir;
    const fs::path path = dir.path() / "card.vq3";
    {
        std::ofstream(path) << "the old image";
    }
    const tovik::Vq3CardImage image = tovik::Vq3CardImage::format_new({});
    std::string error;
    {
        // The limit is far below a formatted card's size but above the 13 bytes of the old image.
        // It ends with this block, before the results are checked.
        const FileSizeLimit limit(4096);
        error = tovik::test::error_of([&] { image.replace_file_atomically(path); });
    }
    EXPECT_EQ(error, "VQ3 card: cannot write " + (dir.path() / "card.vq3.tmp~").string() +
                         " (the file is too large)");
    EXPECT_FALSE(fs::exists(dir.path() / "card.vq3.tmp~"));
    const auto old = tovik::test::read_file_bytes(path);
    EXPECT_EQ(std::string(old.begin(), old.end()), "the old image");
}

}  // namespace card_command_replace_failure_test_posix
