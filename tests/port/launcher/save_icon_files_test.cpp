/*
 * Checks how the two save icon files, VQ3.ICO and icon.sys, are made from a disc image, and how
 * disc paths are split into names. The tests that need a real image are compiled only when the
 * generated paths header defines TOVIK_SAVE_ICON_DISC; the others always run. The image is
 * accepted only if its boot executable matches an identity, so these tests compute one from the
 * fixture's own executable and pass it in. The refusals then change one part of that identity at a
 * time, or leave it out to get the default.
 */
#include "save_icon_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "sha256.h"
#include "temp_dir.h"
// A build without the tools these tests need gives none of their paths.
#if __has_include("tovik_test_paths.h")
#include "tovik_test_paths.h"
#endif

namespace save_icon_files_test {
namespace fs = std::filesystem;
using tovik::test::error_of;

TEST(SaveIconFiles, DiscPathsSplitAtBackslashesOnly) {
    using tovik::launcher::split_disc_path;
    EXPECT_EQ(split_disc_path("ICONS\\VQ3.ICO"), (std::vector<std::string>{"ICONS", "VQ3.ICO"}));
    // Leading, doubled and trailing backslashes give no empty names.
    EXPECT_EQ(split_disc_path("\\\\ICONS\\\\VQ3.ICO\\"), (std::vector<std::string>{"ICONS", "VQ3.ICO"}));
    EXPECT_EQ(split_disc_path("A/B\\C"), (std::vector<std::string>{"A/B", "C"}));
    EXPECT_TRUE(split_disc_path("\\\\").empty());
}

TEST(SaveIconFiles, AMissingImageCannotBeRead) {
    tovik::test::TempDir dir;
    const fs::path missing = dir.path() / "none.iso";
    EXPECT_EQ(error_of([&] { tovik::launcher::save_icon_files_from_iso(missing); }),
              "cannot read the disc image " + missing.string());
}

#ifdef TOVIK_SAVE_ICON_DISC
const fs::path kWork = TOVIK_SAVE_ICON_DISC;

// Name, size and digest come from the same file that the fixture disc boots, so the identity
// follows the fixture when it is rebuilt.
tovik::DiscIdentity identity_of_fixture() {
    const auto executable = tovik::test::read_file_bytes(kWork / "QRVM_518.30");
    tovik::DiscIdentity identity;
    identity.boot_executable = "QRVM_518.30";
    identity.executable_size = executable.size();
    identity.executable_digest = tovik::sha256_hex(executable);
    return identity;
}

TEST(SaveIconFiles, TheIconAndIconSysFromAnXorrisoDisc) {
    const auto files = tovik::launcher::save_icon_files_from_iso(kWork / "disc.iso", identity_of_fixture());
    // An ASSERT, since the lines below index both files.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "VQ3.ICO");
    // The whole last sector comes along: 3000 bytes of file in 2048-byte sectors.
    ASSERT_EQ(files[0].bytes.size(), 4096u);
    EXPECT_EQ(std::vector<unsigned char>(files[0].bytes.begin(), files[0].bytes.begin() + 5),
              (std::vector<unsigned char>{0, 0, 1, 0, 0x49}));
    // The last of the file's 3000 bytes, at index 2999; the remaining 1096 of the 4096 are the
    // rest of the second sector.
    EXPECT_EQ(files[0].bytes[2999], 0x49);
    EXPECT_EQ(files[1].name, "icon.sys");
    const auto& sys = files[1].bytes;
    ASSERT_EQ(sys.size(), 964u);
    EXPECT_EQ(std::string(sys.begin(), sys.begin() + 4), "VQ3D");
    // "Agent 1": the full-width text Python's shift_jis codec gives for "Ａｇｅｎｔ　１".
    const std::vector<unsigned char> title{0x82, 0x60, 0x82, 0x87, 0x82, 0x85, 0x82, 0x8E,
                                           0x82, 0x94, 0x81, 0x40, 0x82, 0x50, 0, 0};
    // Seven characters of two bytes make 14, and the two zeros after them end the text.
    EXPECT_EQ(std::vector<unsigned char>(sys.begin() + 0xC0, sys.begin() + 0xC0 + 16), title);
    // Read up to its first zero byte; it must be the name of the icon file returned beside it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sys.data() + 0x104)), "VQ3.ICO");
    EXPECT_EQ(sys[0xC0 + 16], 0x11);  // the template's own byte
}

TEST(SaveIconFiles, RefusesOtherDiscsAndShortIcons) {
    const tovik::DiscIdentity good = identity_of_fixture();
    // 19 bytes with 00 00 02 00: the reader pads it to 2048, the header refuses it.
    EXPECT_EQ(error_of([&] { tovik::launcher::save_icon_files_from_iso(kWork / "short.iso", good); }),
              "VQ3 save icons: ICONS\\VQ3.ICO is not a VQ3 icon");
    // Swaps the first hex digit for one that surely differs, keeping the digest's length and the
    // right size.
    tovik::DiscIdentity altered = good;
    altered.executable_digest[0] = altered.executable_digest[0] == '0' ? '1' : '0';
    EXPECT_EQ(error_of([&] { tovik::launcher::save_icon_files_from_iso(kWork / "disc.iso", altered); }),
              (kWork / "disc.iso").string() + " is not the supported disc (its boot executable differs)");
    // Here the digest is right and only the size is off by one, so the size must be compared as
    // well.
    tovik::DiscIdentity longer = good;
    longer.executable_size += 1;
    EXPECT_EQ(error_of([&] { tovik::launcher::save_icon_files_from_iso(kWork / "disc.iso", longer); }),
              (kWork / "disc.iso").string() + " is not the supported disc (its boot executable differs)");
    // The shipped identity is another disc's.
    EXPECT_EQ(error_of([&] { tovik::launcher::save_icon_files_from_iso(kWork / "disc.iso"); }),
              (kWork / "disc.iso").string() + " is not the supported disc (its boot executable differs)");
}
#endif

}  // namespace save_icon_files_test
