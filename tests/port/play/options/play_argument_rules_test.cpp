/*
 * Pins the rules that single argument values must pass: narrowing wide text to ASCII, accepting
 * asset names, mapping case for ASCII letters, rounding to hundredths and keeping paths under
 * local. The tests walk tables of inputs and expected results. Where a rule can refuse, the text
 * from error_of is compared whole, and an empty string stands for acceptance.
 */
#include "play_argument_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "error_text.h"

namespace play_argument_rules_test {

using tovik::test::error_of;
namespace fs = std::filesystem;

TEST(PlayArgumentRules, NarrowArgumentRefusesNonAscii) {
    struct Case {
        std::wstring text;
        std::string expected;
        std::string error;
    };
    // The limit lies between 127 and 128: 127 comes back as one byte, 128 is refused. Empty text
    // is accepted, and a refusal leaves out empty because the assignment never happens.
    const Case cases[] = {
        {L"", "", ""},
        {L"16:9", "16:9", ""},
        {L"caf\u00e9", "", "Non-ASCII argument"},
        {std::wstring(1, wchar_t(127)), std::string(1, char(127)), ""},
        {std::wstring(1, wchar_t(128)), "", "Non-ASCII argument"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(error_of([&] { out = tovik::play::narrow_argument(c.text); }), c.error);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PlayArgumentRules, AssetNameIsAPrintableAsciiBasename) {
    const std::string invalid = "Invalid asset name";
    const std::string basename = "Asset names must be printable ASCII basenames";
    struct Case {
        std::wstring text;
        std::string error;
    };
    // The invalid message covers length and the two dot names: 255 characters pass, 256 do not,
    // and "..." is an ordinary name. The other message covers characters, so 127, which
    // narrow_argument lets through, is refused here as unprintable.
    const Case cases[] = {
        {L"MALE_01.SKEL", ""},
        {L"a.b", ""},
        {L"[x]~ {y}", ""},
        {std::wstring(255, L'A'), ""},
        {std::wstring(256, L'A'), invalid},
        {L"", invalid},
        {L".", invalid},
        {L"..", invalid},
        {L"...", ""},
        {L"A:B", basename},
        {L"a/b", basename},
        {L"a\\b", basename},
        {L"tab\there", basename},
        {std::wstring(1, wchar_t(127)), basename},
        {L"caf\u00e9", basename},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(error_of([&] { out = tovik::play::asset_name(c.text); }), c.error)
            << c.text.size();
        if (c.error.empty()) {
            EXPECT_EQ(out, tovik::play::narrow_argument(c.text));
        }
    }
}

TEST(PlayArgumentRules, UpperCaseAndCaselessEqualityTouchAsciiLettersOnly) {
    EXPECT_EQ(tovik::play::to_upper_ascii("toronto2_a-z{`}"), "TORONTO2_A-Z{`}");
    // A byte above 127 must come back unchanged while the letter after it is still mapped.
    EXPECT_EQ(tovik::play::to_upper_ascii("\xe9x"), "\xe9X");
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // "[" and "{" differ by 0x20, as do "@" and "`", just like the two cases of a letter. A
    // comparison that ignored that bit without first testing for a letter would call them equal.
    const Case cases[] = {
        {"", "", true},         {"NpcTex.Hog", "NPCTEX.HOG", true},
        {"abc", "abcd", false}, {"[", "{", false},
        {"@", "`", false},      {"a", "b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::play::equal_ascii_nocase(c.a, c.b), c.equal) << c.a << " " << c.b;
    }
}

// Also a pilot's move values: they keep the two decimals a recording prints.
TEST(PlayArgumentRules, RoundToHundredthsReadsBackThePrintedValue) {
    struct Case {
        float value;
        float printed;
    };
    // EXPECT_EQ compares floats exactly, so the result must be the very float that the printed
    // text reads back as: -1.256 gives -125.6 hundredths, rounds to -126 and must equal -1.26f.
    for (const Case& c : {Case{1.2345f, 1.23f}, Case{-1.256f, -1.26f}, Case{2.0f, 2.0f}, Case{0.337f, 0.34f},
                          Case{-0.5f, -0.5f}, Case{0.004f, 0.0f}, Case{-0.996f, -1.0f}, Case{0.126f, 0.13f}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(tovik::play::round_to_hundredths(c.value), c.printed);
    }
}

TEST(PlayArgumentRules, SandboxPathsStayStrictlyUnderLocal) {
    const std::string refused = "Sandbox data and output must stay under local";
    const fs::path here = fs::current_path();
    struct Case {
        fs::path path;
        std::string error;
    };
    // Paths are judged after ".." is resolved: local/a/b/../c.bin is local/a/c.bin and passes,
    // while local/x/.. is local itself and is refused. localx shares the letters of local but is
    // another folder.
    const Case cases[] = {
        {"local/out.txt", ""},      {"local/a/b/../c.bin", ""},
        {"./local/x", ""},          {here / "local" / "x", ""},
        {"local", refused},         {"local/", refused},
        {"local/x/..", refused},    {"localx/out.txt", refused},
        {"other/out.txt", refused}, {"local/x/../../out", refused},
        {"../local/out", refused},  {here.root_path() / "elsewhere" / "out", refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { tovik::play::require_under_local(c.path); }), c.error)
            << c.path.string();
    }
}

}  // namespace play_argument_rules_test
