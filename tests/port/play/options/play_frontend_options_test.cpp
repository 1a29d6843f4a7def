/*
 * Feeds short argument lists to the front-end option handler and checks both outcomes: the exact
 * error text of a refused list and the PlayOptions fields an accepted one leaves behind. Each list
 * goes through parse, which hands the handler to the shared table runner, and error_of turns the
 * result into a string so that refused and accepted lists fit in one table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "option_table_runner.h"
#include "play_options.h"

namespace play_frontend_options_test {

using tovik::play::PlayOptions;
using tovik::test::error_of;

PlayOptions parse(std::vector<std::wstring> args) {
    return tovik::play::test::run_option_table(tovik::play::parse_frontend_option, std::move(args));
}

TEST(FrontendOptions, MessagesOfEveryRefusedValue) {
    const std::string one_card = "Give one of --card-export, --card-import and --card-restore";
    struct Case {
        std::vector<std::wstring> args;
        // Empty when the list must be accepted.
        std::string error;
    };
    // A second card command is refused even when it repeats the first, while --card-replace may
    // follow --card-import. The test rate is read by numeric prefix, so 60Hz passes. The text nan
    // does convert to a number and must fail on the range: a bare v < 10 || v > 500 would let it
    // through, as comparisons with nan are false.
    const Case cases[] = {
        {{L"--card-export", L"a", L"--card-import", L"b"}, one_card},
        {{L"--card-restore", L"a", L"--card-restore", L"b"}, one_card},
        {{L"--card-import", L"a", L"--card-replace"}, ""},
        {{L"--debrief-advance", L"0"}, "--debrief-advance needs a frame count above 0"},
        {{L"--debrief-advance", L"1"}, ""},
        {{L"--debrief-test-hz", L"9.9"}, "--debrief-test-hz needs 10..500"},
        {{L"--debrief-test-hz", L"501"}, "--debrief-test-hz needs 10..500"},
        {{L"--debrief-test-hz", L"nan"}, "--debrief-test-hz needs 10..500"},
        {{L"--debrief-test-hz", L"60Hz"}, ""},
        {{L"--debrief-test-hz", L"fast"}, "invalid stod argument"},
        {{L"--frontend-capture-frame", L"x"}, "invalid stoll argument"},
        {{L"--next-level-frames", L"-5"}, "Invalid number: -5"},
        {{L"--frontend-card-sim", L"full,\u00e9"}, "Non-ASCII argument"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { parse(c.args); }), c.error) << c.error;
    }
}

TEST(FrontendOptions, DefaultsAndStoredValues) {
    const PlayOptions d = parse({});
    EXPECT_EQ(d.frontend_card, L"local/frontend_card");
    EXPECT_EQ(d.debrief_advance, 120u);
    EXPECT_EQ(d.loading_capture_frame, -1);
    EXPECT_FALSE(d.card_command);
    // --frontend-only has to turn on frontend as well. The frame " 7f" is stored as 7, because
    // leading blanks and trailing text are ignored.
    const PlayOptions o =
        parse({L"--frontend-only", L"--card-import", L"in.vq3", L"--frontend-capture-frame", L" 7f",
               L"--loading-capture-frame", L"-3", L"--debrief-test-hz", L"60Hz"});
    EXPECT_TRUE(o.frontend);
    EXPECT_TRUE(o.frontend_only);
    EXPECT_EQ(*o.card_command,
              (tovik::play::CardCommand{tovik::play::CardCommandKind::kImport, L"in.vq3"}));
    EXPECT_EQ(o.frontend_capture_frame, (std::set<std::int64_t>{7}));
    EXPECT_EQ(o.loading_capture_frame, -3);
    EXPECT_EQ(*o.debrief_test_hz, 60.0);
}

}  // namespace play_frontend_options_test
