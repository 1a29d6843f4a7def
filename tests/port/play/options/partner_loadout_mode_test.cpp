/*
 * Checks the partner loadout words twice: directly through the parser and its reverse naming
 * function, and then through the whole command line, where a refused word has to surface as the
 * option's own error. The option stays empty when it is not given.
 */
#include "partner_loadout_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "play_command_line.h"

namespace partner_loadout_mode_test {
namespace {

using tovik::PartnerLoadoutMode;

TEST(PartnerLoadoutMode, ParsesTheThreeWordsExactlyAndNamesThemBack) {
    struct Case {
        const char* text;
        std::optional<PartnerLoadoutMode> expected;
    };
    // Case, trailing blanks, prefixes, longer words and digits all count as unknown: "rec" and
    // "records" both fail although "record" is accepted.
    const Case cases[] = {
        {"auto", PartnerLoadoutMode::automatic},
        {"copy", PartnerLoadoutMode::copy},
        {"record", PartnerLoadoutMode::record},
        {"Auto", std::nullopt},
        {"Copy", std::nullopt},
        {"auto ", std::nullopt},
        {"", std::nullopt},
        {"rec", std::nullopt},
        {"records", std::nullopt},
        {"0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = tovik::parse_partner_loadout(c.text);
        EXPECT_EQ(parsed, c.expected);
        if (parsed) {
            EXPECT_EQ(tovik::partner_loadout_name(*parsed), c.text);
        }
    }
    // Values outside the named modes give "?" instead of an error.
    EXPECT_EQ(tovik::partner_loadout_name(static_cast<PartnerLoadoutMode>(3)), "?");
    EXPECT_EQ(tovik::partner_loadout_name(static_cast<PartnerLoadoutMode>(255)), "?");
}

// The option keeps the parsed mode; a word the parser does not know is
// refused with the option's own message.
TEST(PartnerLoadoutMode, TheCommandLineOptionTakesTheParsedMode) {
    struct Case {
        const wchar_t* word;
        std::optional<PartnerLoadoutMode> expected;
        std::string error;
    };
    const Case cases[] = {
        {L"record", PartnerLoadoutMode::record, ""},
        {L"copy", PartnerLoadoutMode::copy, ""},
        {L"auto", PartnerLoadoutMode::automatic, ""},
        {L"COPY", std::nullopt, "--partner-loadout needs auto, copy or record"},
        {L"", std::nullopt, "--partner-loadout needs auto, copy or record"},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> words{L"TovikBrenth", L"--partner-loadout", c.word};
        std::vector<wchar_t*> argv;
        // The pointers lead into words, which must stay unchanged while argv is in use. The
        // closing null follows the usual argv convention and is not counted in the argument count.
        for (std::wstring& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::ostringstream out;
        std::optional<tovik::play::PlayOptions> options;
        const std::string error = tovik::test::error_of([&] {
            options =
                tovik::play::parse_command_line(static_cast<int>(words.size()), argv.data(), out);
        });
        EXPECT_EQ(error, c.error);
        if (c.expected) {
            // ASSERT leaves the test here, so the empty optional is never dereferenced below.
            ASSERT_TRUE(options);
            EXPECT_EQ(options->partner_loadout, c.expected);
        }
    }
    std::vector<std::wstring> words{L"TovikBrenth"};
    std::vector<wchar_t*> argv{words[0].data(), nullptr};
    std::ostringstream out;
    const auto options = tovik::play::parse_command_line(1, argv.data(), out);
    ASSERT_TRUE(options);
    // No option given is distinct from "auto", which would store automatic.
    EXPECT_FALSE(options->partner_loadout);
}

}  // namespace
}  // namespace partner_loadout_mode_test
