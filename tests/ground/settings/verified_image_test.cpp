// The remembered disc image: the "iso_verified=" text form both ways, every
// rule of the reader, the match that ignores letter case in the path only,
// and the "iso=" accessors that read and rewrite the first line.

#include "verified_image.h"

#include "port_settings.h"

#include <gtest/gtest.h>

namespace verified_image_test {

using tovik::VerifiedImage;

// The reader accepts 64 lower-case digits; the refused cases below change the letter case or the
// length.
const std::string digest(64, 'a');

TEST(VerifiedImage, TextFormBothWaysAndTheReadersRules) {
    // The path holds the separator itself and the time is negative. Since the path is the last
    // field, the reader must take everything after the third semicolon as path instead of
    // splitting again.
    const VerifiedImage record{"C:/Games/a;b.iso", 123, -45, digest};
    const std::string text = tovik::format_iso_verified(record);
    EXPECT_EQ(text, "123;-45;" + digest + ";C:/Games/a;b.iso");
    EXPECT_EQ(tovik::parse_iso_verified(text), record);

    struct Case {
        const char* name;
        std::string value;
    };
    // Each value breaks one rule and is otherwise well formed, so a failure points at that rule.
    // The 20-digit numbers must come back as an empty result, not as an exception, unlike the
    // 19-digit time further down.
    const std::vector<Case> refused = {
        {"upper-case digest", "1;2;" + std::string(64, 'A') + ";p"},
        {"short digest", "1;2;" + std::string(63, 'a') + ";p"},
        {"empty path", "1;2;" + digest + ";"},
        {"missing field", "1;" + digest + ";p"},
        {"empty size", ";2;" + digest + ";p"},
        {"size with a sign", "-1;2;" + digest + ";p"},
        {"size of 20 digits", std::string(20, '1') + ";2;" + digest + ";p"},
        {"time of only a sign", "1;-;" + digest + ";p"},
        {"time of 20 digits", "1;" + std::string(20, '1') + ";" + digest + ";p"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(tovik::parse_iso_verified(c.value)) << c.name;
    }
    // 19 digits that overflow a signed 64-bit value are the conversion's error.
    EXPECT_THROW(tovik::parse_iso_verified("1;9999999999999999999;" + digest + ";p"),
                 std::out_of_range);
}

TEST(VerifiedImage, MatchesTheSameUnchangedFileInAnyLetterCase) {
    const VerifiedImage stored{"/Games/Disc.ISO", 10, 7, digest};
    struct Case {
        const char* name;
        VerifiedImage candidate;
        std::string expected_digest;
        bool matches;
    };
    // Each row that must not match differs from the stored record in one respect, such as time 8
    // against 7 or size 11 against 10. In the last row the candidate equals the record, so only
    // the digest the caller expects can cause the mismatch.
    const std::vector<Case> cases = {
        {"the same", stored, digest, true},
        {"other letter case", {"/games/disc.iso", 10, 7, digest}, digest, true},
        {"touched", {"/Games/Disc.ISO", 10, 8, digest}, digest, false},
        {"resized", {"/Games/Disc.ISO", 11, 7, digest}, digest, false},
        {"moved", {"/Games/Other.ISO", 10, 7, digest}, digest, false},
        {"another supported digest", stored, std::string(64, 'b'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VerifiedImage::matches(stored, c.candidate, c.expected_digest), c.matches)
            << c.name;
    }
    // With nothing remembered there is no match, even for a valid candidate.
    EXPECT_FALSE(VerifiedImage::matches(std::nullopt, stored, digest));
}

TEST(VerifiedImage, IsoSettingsReadTheFirstNonEmptyAndRewriteTheFirst) {
    tovik::PortSettings settings =
        tovik::parse_port_settings("iso=\niso=/a.iso\nother=1\niso=/b.iso\n");
    // The empty first line is skipped and /b.iso comes too late, so the second line supplies the
    // path.
    EXPECT_EQ(settings.iso(), std::filesystem::path("/a.iso"));
    settings.set_iso("/c.iso");
    // The write goes to the first iso line even though the read used the second. That also makes
    // /c.iso the first non-empty value, while /a.iso stays in place behind it.
    EXPECT_EQ(settings.entries[0], (tovik::PortSettingEntry{"iso", "/c.iso"}));
    EXPECT_EQ(settings.entries[1], (tovik::PortSettingEntry{"iso", "/a.iso"}));
    settings.set_iso_verified({"/c.iso", 1, 2, digest});
    // The parsed text had no iso_verified line, so the record is appended as the last entry.
    EXPECT_EQ(settings.entries.back(),
              (tovik::PortSettingEntry{"iso_verified", "1;2;" + digest + ";/c.iso"}));
    EXPECT_FALSE(tovik::PortSettings{}.iso());
}

}  // namespace verified_image_test
