// The settings writers against a disk that fails one chosen operation: a
// read, write, rename or folder sync that fails fails the change with its
// cause named, and the player's file stays byte for byte as it was.

#include "error_text.h"
#include "failing_file_operations.h"
#include "port_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

namespace settings_file_faults_test {

using tovik::PortSettings;
using tovik::test::FailingFileOperations;
using Kind = FailingFileOperations::Kind;
namespace fs = std::filesystem;

const std::string kPlayerFile =
    "# mine\nfullscreen=1\niso=D:\\games\\disc.iso\nmod.ALPHA=1\nmystery_key=7\n";

struct Case {
    const char* name;
    Kind kind;
    int nth;
    std::errc error;
    const char* message;  // after "port settings: "; the path follows, then the cause
};

const Case kCases[] = {
    {"the read under the lock fails", Kind::Read, 1, std::errc::io_error,
     "cannot read @ (an input/output error)"},
    {"the file cannot be opened for reading", Kind::Read, 1, std::errc::permission_denied,
     "cannot read @ (permission denied)"},
    {"the disk fills during the write", Kind::Write, 1, std::errc::no_space_on_device,
     "write failed @ (no space left on the disk)"},
    {"the write meets a disk error", Kind::Write, 1, std::errc::io_error,
     "write failed @ (an input/output error)"},
    {"the rename fails", Kind::Rename, 1, std::errc::io_error,
     "cannot write @ (an input/output error)"},
};

std::string expected(const Case& c, const fs::path& path) {
    std::string text = std::string("port settings: ") + c.message;
    text.replace(text.find('@'), 1, path.string());
    return text;
}

TEST(SettingsFileFaults, AFailedOperationFailsTheChangeAndKeepsTheFile) {
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> writers = {
        {"update",
         [](const fs::path& path) {
             tovik::update_port_settings(path,
                                         [](PortSettings& s) { s.set_mod_volume("ALPHA", 50); });
         }},
        {"save",
         [](const fs::path& path) {
             PortSettings s = tovik::parse_port_settings(kPlayerFile);
             s.vsync = false;
             tovik::save_port_settings(path, s);
         }},
        {"store update",
         [](const fs::path& path) {
             tovik::PortSettingsStore(path).update(
                 [](PortSettings& s) { s.set_mods_enabled(false); });
         }},
    };
    for (const auto& [writer, write] : writers) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(writer) + ": " + c.name);
            tovik::settings_test::TempDir dir;
            const fs::path path = dir.path() / "port_settings.txt";
            tovik::settings_test::write_bytes(path, kPlayerFile);
            std::string error;
            {
                FailingFileOperations disk(c.kind, c.nth, c.error);
                error = tovik::test::error_of([&] { write(path); });
                EXPECT_TRUE(disk.failed());
            }
            EXPECT_EQ(error, expected(c, path));
            EXPECT_EQ(tovik::settings_test::read_bytes(path), kPlayerFile);
            EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
        }
    }
}

TEST(SettingsFileFaults, AChangeAfterAFailedOneWorks) {
    tovik::settings_test::TempDir dir;
    const fs::path path = dir.path() / "port_settings.txt";
    tovik::settings_test::write_bytes(path, kPlayerFile);
    bool changed = false;
    {
        FailingFileOperations disk(Kind::Read, 1, std::errc::io_error);
        EXPECT_NE(tovik::test::error_of([&] {
                      tovik::update_port_settings(path, [&](PortSettings&) { changed = true; });
                  }),
                  "");
    }
    EXPECT_FALSE(changed);  // nothing is changed on settings that were never read
    tovik::update_port_settings(path, [](PortSettings& s) { s.vsync = false; });
    EXPECT_EQ(tovik::settings_test::read_bytes(path), kPlayerFile + "coop_partner=0\nvsync=0\n");
}

// The new text is renamed in place before the folder's flush: when only the
// flush fails the change is saved, whole, and a line says a power cut could
// still undo it, instead of a failed save for settings that are on the disk.
TEST(SettingsFileFaults, AFolderThatCannotBeSyncedKeepsTheSavedChangeAndSaysSo) {
    tovik::settings_test::TempDir dir;
    const fs::path path = dir.path() / "port_settings.txt";
    tovik::settings_test::write_bytes(path, kPlayerFile);
    FailingFileOperations disk(Kind::SyncFolder, 1, std::errc::io_error);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tovik::test::error_of([&] {
                  tovik::update_port_settings(path, [](PortSettings& s) { s.vsync = false; });
              }),
              "");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(disk.failed());
    EXPECT_NE(said.find("port settings: saved " + path.string() +
                        ", but its folder could not be flushed to the disk (an input/output "
                        "error)"),
              std::string::npos)
        << said;
    EXPECT_EQ(tovik::load_port_settings(path).vsync, false);
}

TEST(SettingsFileFaults, AReaderOfAnUnreadableFileStartsOnTheDefaults) {
    tovik::settings_test::TempDir dir;
    const fs::path path = dir.path() / "port_settings.txt";
    tovik::settings_test::write_bytes(path, kPlayerFile);
    FailingFileOperations disk(Kind::Read, 1, std::errc::io_error);
    EXPECT_EQ(tovik::load_port_settings(path), PortSettings{});
    EXPECT_TRUE(disk.failed());
}

}  // namespace settings_file_faults_test
