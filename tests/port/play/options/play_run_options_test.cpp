/*
 * Checks the run option handler: which step counts, radii, time steps and frame lists it refuses
 * and with what text, and what it stores for the rest. Plain counts are parsed strictly, while the
 * comma-separated dump lists are read leniently piece by piece, and the two kinds report errors
 * differently.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "option_table_runner.h"
#include "play_options.h"

namespace play_run_options_test {

using tovik::play::PlayOptions;
using tovik::test::error_of;

PlayOptions parse(std::vector<std::wstring> args) {
    return tovik::play::test::run_option_table(tovik::play::parse_run_option, std::move(args));
}

TEST(RunOptions, MessagesOfEveryRefusedValue) {
    struct Case {
        std::vector<std::wstring> args;
        std::string error;
    };
    // An empty error marks an accepted list. The frame count must be a number from end to end, so
    // 12x fails there, but a dump list fails only on a piece with no leading digits: the x in 12,x
    // or the empty piece between the commas of 1,,2. Zero is refused for the radius and the time
    // step as well as negative values.
    const Case cases[] = {
        {{L"--max-steps", L"5"}, "--max-steps must be 1 to 4"},
        {{L"--max-steps", L"-1"}, "--max-steps must be 1 to 4"},
        {{L"--max-steps", L"0"}, "--max-steps must be 1 to 4"},
        {{L"--max-steps", L"1"}, ""},
        {{L"--ledge-survey", L"0"}, "--ledge-survey needs a positive radius"},
        {{L"--ledge-survey", L"-2"}, "--ledge-survey needs a positive radius"},
        {{L"--ledge-survey", L"0.5"}, ""},
        {{L"--dt", L"0"}, "--dt must be positive"},
        {{L"--dt", L"-0.01"}, "--dt must be positive"},
        {{L"--frames", L"12x"}, "Invalid number: 12x"},
        {{L"--frames", L"-1"}, "Invalid number: -1"},
        {{L"--frames"}, "Missing sandbox argument"},
        {{L"--node-dump", L"12,x"}, "invalid stoul argument"},
        {{L"--object-dump", L"1,,2"}, "invalid stoul argument"},
        {{L"--node-dump", L"\u00e9"}, "Non-ASCII argument"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { parse(c.args); }), c.error) << c.error;
    }
}

TEST(RunOptions, ValuesAsStored) {
    const PlayOptions d = parse({});
    // With no option given, the step count is the largest that --max-steps accepts.
    EXPECT_EQ(d.max_steps, 4);
    EXPECT_EQ(d.frames, 0u);
    EXPECT_FALSE(d.dt);
    const PlayOptions o = parse({L"--capture", L"10", L"--capture", L"10", L"--capture", L"5",
                                 L"--node-dump", L"12,all,7", L"--object-dump", L"3x,4",
                                 L"--object-dump", L"9", L"--dt", L"0.02", L"--frames", L"300"});
    // Repeated --capture options add to one set, so the second 10 has no effect.
    EXPECT_EQ(o.capture, (std::set<std::uint32_t>{5, 10}));
    // The word all is stored as 0 beside the numbers, so 12,all,7 gives {0, 7, 12}.
    EXPECT_EQ(o.node_dump, (std::set<std::uint32_t>{0, 7, 12}));
    // The piece 3x is read as 3, and the second --object-dump adds 9 to the set instead of
    // replacing it.
    EXPECT_EQ(o.object_dump, (std::set<std::uint32_t>{3, 4, 9}));
    EXPECT_EQ(*o.dt, 0.02f);
    EXPECT_EQ(o.frames, 300u);
}

}  // namespace play_run_options_test
