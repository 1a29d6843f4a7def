/*
 * Runs CardBackups on real files in temporary folders while handing it both clocks as plain
 * numbers, so no test has to wait. The wall time passed to take shapes the folder's name, and the
 * steady time decides whether a request belongs to the same save as the one before. A CardBackups
 * object remembers its earlier requests, so the calls within a test build on one another and their
 * order matters. The remaining tests check the ordering of backup names and the reading of a save
 * folder, including its size limit.
 */
#include "card_backups.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "error_text.h"
#include "temp_dir.h"

namespace card_backups_test {
namespace fs = std::filesystem;
using tovik::CardBackups;

constexpr std::int64_t kSecond = 1'000'000'000;   // steady clock: nanoseconds
constexpr std::int64_t kWallSecond = 10'000'000;  // wall clock: 100-ns units
constexpr std::int64_t kWallStart = 1'700'000'000 * kWallSecond + 123 * 10'000;  // ends in 123 ms

// Replaces whatever the file held, and binary mode keeps the bytes as given, so the sizes and
// contents compared later are exact.
void put_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Reduces paths to their last part, which lets a test compare lists without the temporary folder's
// changing location.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

// The member order matters: save is built from dir.path(), so dir must be declared first. The
// backups folder is expected beside save, directly under dir.
struct Folder {
    tovik::test::TempDir dir;
    fs::path save = dir.path() / "BAQRVM-51830";
    Folder() { fs::create_directories(save); }
};

TEST(CardBackups, RefusesWithItsFourReasons) {
    Folder f;
    // A count of 0 turns backups off. The folder gets a file first, so the reason cannot be the
    // lack of save files.
    CardBackups off(f.save, 0, 2000);
    put_file(f.save / "a", "1");
    EXPECT_EQ(off.take(kWallStart, 0).reason, "backups off (card_backups=0)");
    EXPECT_FALSE(fs::exists(f.dir.path() / "backups"));

    // Needs a folder of its own, as the first already holds a save file. A name ending in .tmp~
    // does not count as one.
    Folder empty;
    put_file(empty.save / "x.tmp~", "being written");
    CardBackups none(empty.save, 3, 2000);
    EXPECT_EQ(none.take(kWallStart, 0).reason, "no save files yet");
    EXPECT_FALSE(fs::exists(empty.dir.path() / "backups"));

    CardBackups backups(f.save, 3, 2000);
    const auto first = backups.take(kWallStart, 10 * kSecond);
    ASSERT_TRUE(first.written) << first.reason;
    EXPECT_EQ(first.reason, "");
    EXPECT_EQ(first.path.parent_path(), f.dir.path() / "backups");
    const std::string stamp = first.path.filename().string();
    // The last group is the 123 ms built into kWallStart; the date and time are checked just for
    // their number of digits.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{8}-\d{6}-123)"))) << stamp;
    EXPECT_EQ(tovik::test::read_file_bytes(first.path / "BAQRVM-51830" / "a"),
              std::vector<std::uint8_t>{'1'});

    put_file(f.save / "a", "2");  // changed, but 1.5 s after: the same save
    EXPECT_EQ(backups.take(kWallStart + kWallSecond, 11 * kSecond + kSecond / 2).reason,
              "the same save");
    // 1.9 s after the ignored request: requests that do nothing still move the clock.
    EXPECT_EQ(backups.take(kWallStart + 2 * kWallSecond, 13 * kSecond + 4 * kSecond / 10).reason,
              "the same save");
    put_file(f.save / "a", "1");
    put_file(f.save / "b.tmp~", "half");  // not copied, not compared
    // This request comes 2.6 s after the one at 13.4 s, past the 2000 ms window, so the contents
    // are compared at last. "a" is back to what the first backup holds, which makes the save
    // unchanged although it was written twice in between.
    const auto unchanged = backups.take(kWallStart + 3 * kWallSecond, 16 * kSecond);
    EXPECT_EQ(unchanged.reason, "unchanged since " + stamp);
    EXPECT_FALSE(unchanged.written);
    EXPECT_TRUE(unchanged.deleted.empty());
    EXPECT_EQ(names(backups.list_backups()), std::vector<std::string>{stamp});
}

TEST(CardBackups, KeepsTheNewestAndNamesRepeatedStamps) {
    Folder f;
    const fs::path backups_folder = f.dir.path() / "backups";
    // Four entries that resemble backups but are none: no stamp, a date alone, a suffix that is no
    // number, and a file with a valid name. They must survive the deletions below.
    fs::create_directories(backups_folder / "plain");
    fs::create_directories(backups_folder / "20240101");
    fs::create_directories(backups_folder / "20240101-000000-000-x");
    put_file(backups_folder / "20240101-000000-001", "a file, not a folder");
    CardBackups backups(f.save, 3, 2000);
    std::vector<std::string> made;
    for (int i = 0; i < 5; ++i) {
        // The text has to differ on every round, or take would refuse the save as unchanged. The
        // steady clock advances by exactly 2 s, which shows that a gap equal to the window already
        // counts as a new save.
        put_file(f.save / "agent", "change " + std::to_string(i));
        // The first two share a wall time: the second stamp repeats and takes -2.
        const auto result =
            backups.take(kWallStart + std::max(i - 1, 0) * kWallSecond, i * 2 * kSecond);
        ASSERT_TRUE(result.written) << result.reason;
        made.push_back(result.path.filename().string());
        // With three kept, the fourth backup (i = 3) pushes out made[0] and the fifth made[1].
        const std::vector<std::string> dropped =
            i < 3 ? std::vector<std::string>{}
                  : std::vector<std::string>{made[static_cast<std::size_t>(i - 3)]};
        EXPECT_EQ(names(result.deleted), dropped) << i;
    }
    EXPECT_EQ(made[1], made[0] + "-2");
    // The third backup has a wall time one second later, so its stamp is new and needs no suffix.
    EXPECT_NE(made[2], made[0] + "-3");
    EXPECT_EQ(names(backups.list_backups()), (std::vector<std::string>{made[2], made[3], made[4]}));
    EXPECT_EQ(tovik::test::read_file_bytes(backups.list_backups().back() / "BAQRVM-51830" / "agent")
                  .size(),
              8u);
    for (const char* other :
         {"plain", "20240101", "20240101-000000-000-x", "20240101-000000-001"}) {
        EXPECT_TRUE(fs::exists(backups_folder / other)) << other;
    }

    // Lowering the count removes every surplus backup at the next backup.
    CardBackups fewer(f.save, 1, 2000);
    put_file(f.save / "agent", "last");
    // A new object has no earlier request, so steady time 0 is accepted. The wall time is that of
    // made[2], earlier than those of made[3] and made[4]; the backup just written is nevertheless
    // the one that stays.
    const auto result = fewer.take(kWallStart + kWallSecond, 0);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(names(result.deleted), (std::vector<std::string>{made[2], made[3], made[4]}));
    EXPECT_EQ(fewer.list_backups(), std::vector<fs::path>{result.path});
}

TEST(CardBackups, NameOrderAndFiles) {
    struct Case {
        std::string a, b;
        bool less;
    };
    // Stamps are compared first and suffixes as numbers after that: 2 comes before 10, though as
    // text "10" would come first, and a suffix of 9 does not lift a 2023 stamp above a 2024 one.
    const Case cases[] = {
        {"20240101-000000-000", "20240101-000000-000-2", true},
        {"20240101-000000-000-2", "20240101-000000-000-10", true},
        {"20240101-000000-000-10", "20240101-000000-000-2", false},
        {"20240101-000000-000-1", "20240101-000000-000", false},  // -1 counts as none
        {"20231231-235959-999-9", "20240101-000000-000", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tovik::backup_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
    // 2147483648 is one more than the largest signed 32-bit integer, so it is the smallest suffix
    // that must be refused.
    EXPECT_EQ(tovik::test::error_of([] {
                  tovik::backup_name_less("20240101-000000-000-2147483648",
                                          "20240101-000000-000-2");
              }),
              "Memory card backup: the suffix of the backup folder 20240101-000000-000-2147483648 "
              "does not fit in "
              "32 bits.");

    Folder f;
    // Written in reverse, so the expected a, b order shows that the result is sorted by name. The
    // temporary file and the subfolder are left out, and a missing folder reads as empty instead
    // of failing.
    put_file(f.save / "b", "2");
    put_file(f.save / "a", "1");
    put_file(f.save / "a.tmp~", "x");
    fs::create_directories(f.save / "sub");
    const auto files = tovik::read_card_files(f.save);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "a");
    EXPECT_EQ(files[1].bytes, std::vector<unsigned char>{'2'});
    EXPECT_TRUE(tovik::read_card_files(f.dir.path() / "missing").empty());
}

}  // namespace card_backups_test

namespace card_backups_test {

// Sparse files: the limit is a card's size, not a disk's, so the fixture
// costs no space.
TEST(CardBackups, ReadsNoFileOrFolderLargerThanACardHolds) {
    constexpr std::uint64_t kLimit = tovik::kCardLargestFile;
    // Ties the constant to the number spelled out in the messages below; a changed limit stops the
    // build here.
    static_assert(kLimit == 8'330'240);
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::uint64_t>> files;
        std::string refused;  // "" when read; else the wording after the file's path
    };
    const std::string alone =
        " is larger than a memory card holds (8330240 bytes), so it is no save file.";
    const std::string together =
        " and the save folder's other files are larger than a memory card holds (8330240 "
        "bytes), so they are no save.";
    // The limit itself is allowed, for one file and for the sum: two halves of 4165120 bytes make
    // exactly 8330240 and are read, and one byte more is refused with the wording for the folder.
    const Case cases[] = {
        {"a whole card", {{"big", kLimit}}, ""},
        {"a byte more", {{"big", kLimit + 1}}, alone},
        {"twice as much", {{"big", 2 * kLimit}}, alone},
        {"two halves", {{"a", kLimit / 2}, {"b", kLimit / 2}}, ""},
        {"two halves and a byte", {{"a", kLimit / 2}, {"b", kLimit / 2 + 1}}, together},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Folder f;
        for (const auto& [name, size] : c.files) {
            put_file(f.save / name, "");
            fs::resize_file(f.save / name, size);
        }
        const std::string error = tovik::test::error_of([&] { tovik::read_card_files(f.save); });
        if (c.refused.empty()) {
            EXPECT_EQ(error, "");
            continue;
        }
        // The file named is the one whose read passes the limit: with two,
        // whichever the listing gives second.
        bool named = false;
        for (const auto& [name, size] : c.files)
            named = named || error == "Memory card backup: " + (f.save / name).string() + c.refused;
        EXPECT_TRUE(named) << error;
    }
}

}  // namespace card_backups_test
