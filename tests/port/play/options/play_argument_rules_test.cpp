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
    EXPECT_EQ(tovik::play::to_upper_ascii("\xe9x"), "\xe9X");
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},         {"NpcTex.Hog", "NPCTEX.HOG", true},
        {"abc", "abcd", false}, {"[", "{", false},
        {"@", "`", false},      {"a", "b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::play::equal_ascii_nocase(c.a, c.b), c.equal) << c.a << " " << c.b;
    }
}

TEST(PlayArgumentRules, RoundToHundredthsReadsBackThePrintedValue) {
    EXPECT_EQ(tovik::play::round_to_hundredths(1.2345f), 1.23f);
    EXPECT_EQ(tovik::play::round_to_hundredths(-1.256f), -1.26f);
    EXPECT_EQ(tovik::play::round_to_hundredths(2.0f), 2.0f);
}

TEST(PlayArgumentRules, SandboxPathsStayStrictlyUnderLocal) {
    const std::string refused = "Sandbox data and output must stay under local";
    const fs::path here = fs::current_path();
    struct Case {
        fs::path path;
        std::string error;
    };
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

TEST(PlayArgumentRules, SubSpanRefusesBytesOutsideTheInput) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    const std::string outside = "Binary field outside input";
    struct Case {
        std::uint64_t offset;
        std::uint64_t length;
        std::vector<std::uint8_t> expected;
        std::string error;
    };
    const Case cases[] = {
        {0, 4, {1, 2, 3, 4}, ""},
        {1, 2, {2, 3}, ""},
        {4, 0, {}, ""},
        {2, tovik::play::kToEnd, {3, 4}, ""},
        {4, tovik::play::kToEnd, {}, ""},
        {5, 0, {}, outside},
        {5, tovik::play::kToEnd, {}, outside},
        {3, 2, {}, outside},
        {1, tovik::play::kToEnd - 1, {}, outside},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> got;
        EXPECT_EQ(error_of([&] {
                      auto span = tovik::play::sub_span(bytes, c.offset, c.length);
                      got.assign(span.begin(), span.end());
                  }),
                  c.error)
            << c.offset << " " << c.length;
        EXPECT_EQ(got, c.expected);
    }
}

// A HOG archive with the given members, laid out as the console writes it.
std::vector<std::uint8_t> make_hog(
    const std::vector<std::pair<std::string, std::string>>& members) {
    const std::uint32_t count = static_cast<std::uint32_t>(members.size());
    const std::uint32_t table = 20;
    const std::uint32_t names = table + 4 * (count + 1);
    std::uint32_t header = names;
    for (const auto& m : members) {
        header += static_cast<std::uint32_t>(m.first.size() + 1);
    }
    std::vector<std::uint8_t> out(header, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    put(4, count);
    put(8, table);
    put(12, names);
    put(16, header);
    std::uint32_t offset = 0;
    std::size_t name_at = names;
    for (std::uint32_t i = 0; i < count; ++i) {
        put(table + 4 * i, offset);
        offset += static_cast<std::uint32_t>(members[i].second.size());
        std::memcpy(out.data() + name_at, members[i].first.c_str(), members[i].first.size() + 1);
        name_at += members[i].first.size() + 1;
    }
    put(table + 4 * count, offset);
    for (const auto& m : members) {
        out.insert(out.end(), m.second.begin(), m.second.end());
    }
    return out;
}

TEST(PlayArgumentRules, FieldSpanAnswersTheMemberInsideTheSpan) {
    const std::vector<std::uint8_t> hog = make_hog({{"A.TDX", "abc"}, {"B.BIN", "wxyz"}});
    const std::span<const std::uint8_t> whole(hog);
    const auto header = whole.first(hog.size() - 7);
    const auto b = tovik::play::field_span(whole, header, "B.BIN");
    EXPECT_EQ(std::string(b.begin(), b.end()), "wxyz");
    // The span cut short before the member's end: the member lies outside it.
    EXPECT_EQ(
        error_of([&] { tovik::play::field_span(whole.first(hog.size() - 1), header, "B.BIN"); }),
        "Binary field outside input");
}

}  // namespace play_argument_rules_test
