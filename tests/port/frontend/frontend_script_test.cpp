/*
 * Checks the text scripts that drive the front end, from the parser to the runner. The parsing
 * tests feed short scripts as strings and compare the steps, or the exact error text. Lines that
 * are not steps are collected and attached to the step that follows them, which is why such a line
 * at the end of a script is an error. The last test plays a script frame by frame against a fake
 * context, which records the requests and supplies the answers that the waits ask for. There the
 * order of calls counts, because the runner is stepped once per frame and the frame number is
 * raised after it.
 */
#include "frontend_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "temp_dir.h"

namespace frontend_script_test {

using tovik::FrontendScriptStep;
using tovik::KeyboardEvent;
using tovik::test::error_of;

// Keeps the tests free of files. An error thrown by the parser passes straight through, so
// error_of can catch it around this call.
std::vector<FrontendScriptStep> parse(const std::string& text) {
    std::istringstream in(text);
    return tovik::parse_frontend_script(in);
}

TEST(FrontendScript, StepLines) {
    struct Case {
        std::string text;
        // Expected steps as pairs of a frame count and the pad's button mask.
        std::vector<std::pair<std::int64_t, std::uint16_t>> steps;
    };
    // Button names are accepted in either case and their bits are combined: cross is 0x0040 and
    // START 0x0800, which gives 0x0840. Lines that begin with neither a number nor a known word,
    // such as "5x cross", are passed over, so that script yields one step. Words after the buttons
    // and text after # have no effect.
    const std::vector<Case> cases = {
        {"10 cross+START\n", {{10, 0x0840}}},
        {"1 -\n", {{1, 0}}},
        {"# only comments\n\n   # more\n", {}},
        {"5x cross\npress cross\n2 l2+r2+L1+r1+up+down+left+right\n", {{2, 0xF00F}}},
        {"3 triangle+circle+square+select+l3+r3  extra words\r\n", {{3, 0x07B0}}},
        {"4 cross # 9 circle\n", {{4, 0x0040}}},
    };
    for (const auto& c : cases) {
        const auto steps = parse(c.text);
        // An assertion and not an expectation, because the loop below indexes the expected steps
        // by the parsed count.
        ASSERT_EQ(steps.size(), c.steps.size()) << c.text;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].frames, c.steps[i].first) << c.text;
            EXPECT_EQ(steps[i].buttons, c.steps[i].second) << c.text;
        }
    }
}

TEST(FrontendScript, Errors) {
    // Shared by the last two cases. The first of them leaves both a "keys" and a "waitview" line
    // behind, and this message is the one reported, ahead of the one for keys.
    const std::string tail =
        "Front-end script: a \"touch\" / \"waitfile\" / \"waitgames\" / \"waitplayers\" / "
        "\"waitmission\" / "
        "\"capture\" line after the last step";
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"0 cross\n", "Front-end script line 1: expected \"N BUTTONS\""},
        {"# c\n5\n", "Front-end script line 2: expected \"N BUTTONS\""},
        {"-3 cross\n", "Front-end script line 1: expected \"N BUTTONS\""},
        {"2 cross+\n", "Unknown pad button ''"},
        {"2 a++b\n", "Unknown pad button 'a'"},
        {"2 cross+Jump\n", "Unknown pad button 'Jump'"},
        {"waitmission 256\n1 -\n", "Front-end script line 1: expected \"waitmission N\""},
        {"waitmission -1\n1 -\n", "Front-end script line 1: expected \"waitmission N\""},
        {"\n\n\n\n\n\nwaitgames x\n", "Front-end script line 7: expected \"waitgames N\""},
        {"waitmessages -2\n", "Front-end script line 1: expected \"waitmessages N\""},
        {"waitplayers\n", "Front-end script line 1: expected \"waitplayers N\""},
        {"capture a-b\n",
         "Front-end script line 1: expected \"capture NAME\" (letters, digits, _)"},
        {"touch   \n", "Front-end script line 1: expected \"touch PATH\""},
        {"waitfile # x\n", "Front-end script line 1: expected \"waitfile PATH\""},
        {"waitview\n", "Front-end script line 1: expected \"waitview NAME\""},
        {"keys\n", "Front-end script line 1: expected \"keys TEXT\""},
        {"keys a.b\n", "Front-end script: \"keys\" cannot type '.'"},
        {"card\n", "Front-end script line 1: expected \"card SPEC\""},
        {"1 -\ncard full\nkeys abc\n", "Front-end script: a \"keys\" / \"erase\" line after the last step"},
        {"1 -\nerase 4\n", "Front-end script: a \"keys\" / \"erase\" line after the last step"},
        {"erase 0\n1 -\n", "Front-end script line 1: expected \"erase N\" (1 to 100)"},
        {"erase 101\n1 -\n", "Front-end script line 1: expected \"erase N\" (1 to 100)"},
        {"erase x\n1 -\n", "Front-end script line 1: expected \"erase N\""},
        {"1 -\ncard full\n", "Front-end script: a \"card\" line after the last step"},
        {"1 -\nkeys ab\nwaitview MAIN\n", tail},
        {"1 -\ncapture shot\n", tail},
    };
    // The parsed steps are dropped, since only the error matters; the script's text is printed to
    // identify a failing case.
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { parse(c.text); }), c.error) << c.text;
}

TEST(FrontendScript, ModifiersAttachToTheNextStep) {
    // Of the two capture lines the later one wins. Paths keep the spaces inside them but lose
    // trailing blanks and the comment, so the wait for a file ends up as "some dir/x".
    const auto steps = parse(
        "capture first\ncapture second_2\ntouch marks/a b.txt # done\nkeys Ab\ncard full\n"
        "waitfile  some dir/x \t\nwaitgames 0\nwaitmission 255\nwaitmessages 3\nwaitview MAIN "
        "MENU\n"
        "waitplayers 2\n2 cross\n1 -\n");
    ASSERT_EQ(steps.size(), 2U);
    const auto& s = steps[0];
    EXPECT_EQ(s.capture, std::optional<std::string>("second_2"));
    EXPECT_EQ(s.touch, std::optional<std::string>("marks/a b.txt"));
    EXPECT_EQ(s.keys, std::optional<std::string>("Ab"));
    EXPECT_EQ(s.card, std::optional<std::string>("full"));
    EXPECT_EQ(s.waitfile, std::optional<std::string>("some dir/x"));
    // A count of 0 is a real wait, different from having none, so the optional has to hold a value
    // here.
    EXPECT_EQ(s.waitgames, std::optional<std::int64_t>(0));
    EXPECT_EQ(s.waitmission, std::optional<std::uint8_t>(255));
    EXPECT_EQ(s.waitmessages, std::optional<std::int64_t>(3));
    EXPECT_EQ(s.waitview, std::optional<std::string>("MAIN MENU"));
    EXPECT_EQ(s.waitplayers, std::optional<std::int64_t>(2));
    EXPECT_TRUE(s.has_waits());
    // The collected lines are used up by the first step; the second starts without any of them.
    EXPECT_FALSE(steps[1].has_waits());
    EXPECT_FALSE(steps[1].capture || steps[1].touch || steps[1].keys || steps[1].card);
}

TEST(FrontendScript, KeyEvents) {
    using E = KeyboardEvent;
    // A capital is sent with 2 in the middle field, and the event {1, 0, 57} goes before and after
    // a run of capitals. In "A_b" the underscore stays inside the run, so that event appears twice
    // and not four times. The run is closed before the final Enter, as "Z" at the end shows.
    EXPECT_EQ(tovik::script_key_events("Ab"),
              (std::vector<E>{{1, 0, 57}, {1, 2, 4}, {1, 0, 57}, {1, 0, 5}, {1, 0, 40}}));
    EXPECT_EQ(
        tovik::script_key_events("A_b"),
        (std::vector<E>{{1, 0, 57}, {1, 2, 4}, {1, 2, 45}, {1, 0, 57}, {1, 0, 5}, {1, 0, 40}}));
    EXPECT_EQ(tovik::script_key_events("z1 0-Z"), (std::vector<E>{{1, 0, 29},
                                                                  {1, 0, 30},
                                                                  {1, 0, 44},
                                                                  {1, 0, 39},
                                                                  {1, 0, 45},
                                                                  {1, 0, 57},
                                                                  {1, 2, 29},
                                                                  {1, 0, 57},
                                                                  {1, 0, 40}}));
    EXPECT_EQ(tovik::script_key_events(""), (std::vector<E>{{1, 0, 40}}));
}

TEST(FrontendScript, ReadsAFile) {
    tovik::test::TempDir dir;
    EXPECT_EQ(error_of([&] { tovik::read_frontend_script(dir.path() / "none.txt"); }),
              "Cannot read the front-end script " + (dir.path() / "none.txt").string());
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before it is read.
    std::ofstream(dir.path() / "s.txt") << "touch marks/a b.txt # done\n10 cross+START\n";
    const auto steps = tovik::read_frontend_script(dir.path() / "s.txt");
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps[0].touch, std::optional<std::string>("marks/a b.txt"));
    EXPECT_EQ(steps[0].buttons, 0x0840);
}

// Stands in for the front end: requests are appended to lists in the order they come, and the
// waits are answered from fields the test changes between frames.
struct FakeContext : tovik::FrontendScriptContext {
    // Advanced by the test's loop. The runner reads it to name the frame in its messages.
    std::int64_t frame = 0;
    std::vector<std::string> lines;
    std::vector<std::string> cards;
    std::vector<std::string> captures;
    std::vector<KeyboardEvent> keys;
    std::string view;
    std::int64_t games = -1;  // no LAN session or lobby
    std::int64_t frontend_frame() override { return frame; }
    void apply_card(const std::string& spec) override { cards.push_back(spec); }
    void queue_keys(const std::vector<KeyboardEvent>& events) override {
        keys.insert(keys.end(), events.begin(), events.end());
    }
    void request_capture(const std::string& name) override { captures.push_back(name); }
    // With games at -1 the first comparison fails, so even a wait for 0 games is not met until
    // there is a session or a lobby.
    bool games_at_least(std::int64_t count) override { return games >= 0 && games >= count; }
    // The script below waits for neither missions, messages nor players, so these three answers
    // can stay fixed.
    bool mission_listed(std::uint8_t) override { return false; }
    bool messages_at_least(std::int64_t) override { return false; }
    bool players_at_least(std::int64_t) override { return false; }
    bool view_current(const std::string& name) override { return name == view; }
    void log(const std::string& line) override { lines.push_back(line); }
};

TEST(FrontendScript, RunsStepsWaitsAndEntries) {
    tovik::test::TempDir dir;
    const std::string marker = (dir.path() / "m a.txt").string();
    const std::string flag = (dir.path() / "flag").string();
    // Three steps: two frames of cross and start, one of circle behind two waits, and one without
    // buttons behind a third wait. The lines before the first step all act at its first frame.
    tovik::FrontendScriptRunner runner(parse("card full\nerase 2\nkeys ab\ncapture one\ntouch " + marker +
                                             "\n2 cross+start\nwaitfile " + flag +
                                             "\nwaitview MAIN\n1 circle\nwaitgames 0\n1 -\n"));
    FakeContext c;
    std::vector<std::uint16_t> pads;
    const auto run = [&](int frames) {
        // The frame number rises after the step, so a message names the frame in which the step
        // ran.
        for (int i = 0; i < frames; ++i, ++c.frame) pads.push_back(runner.step(c));
    };
    // Starting at 7 shows that the frame in the messages and in the touched file comes from the
    // context and is not the runner's own count.
    c.frame = 7;
    run(1);
    EXPECT_EQ(c.cards, std::vector<std::string>{"full"});
    EXPECT_EQ(c.captures, std::vector<std::string>{"one"});
    // The backspaces first, then the text and its Enter.
    EXPECT_EQ(c.keys, (std::vector<KeyboardEvent>{{1, 0, 42}, {1, 0, 42}, {1, 0, 4}, {1, 0, 5}, {1, 0, 40}}));
    EXPECT_EQ(c.lines, (std::vector<std::string>{"Front-end script: 2 backspace(s) queued (port-only)",
                                                 "Front-end script: keys \"ab\" queued (port-only)",
                                                 "Front-end script: touch \"" + marker +
                                                     "\" at front-end frame 7 (port-only)"}));
    EXPECT_EQ(tovik::test::read_file_bytes(marker), (std::vector<std::uint8_t>{'7', '\n'}));
    run(3);  // the second frame of the first step, then two frames waiting on the file and the view
    EXPECT_TRUE(runner.waiting());
    std::ofstream(flag) << "x";
    run(1);  // the view is still not current
    c.view = "MAIN";
    c.lines.clear();
    run(1);
    // The file was already there at frame 11, but nothing was logged then. Both lines come at
    // frame 12, when the two waits hold together, with the view first although the script names
    // the file first.
    EXPECT_EQ(c.lines, (std::vector<std::string>{
                           "Front-end script: waitview MAIN met at front-end frame 12 (port-only)",
                           "Front-end script: waitfile \"" + flag +
                               "\" found at front-end frame 12 (port-only)"}));
    run(3);  // waitgames 0 never holds without a LAN session or a lobby
    c.games = 0;
    run(1);
    EXPECT_TRUE(runner.finished());
    // Frames 7 and 8 hold the first step, 9 to 11 wait with no button pressed, 12 presses circle,
    // 13 to 15 wait for the games, and 16 is the last step.
    EXPECT_EQ(pads, (std::vector<std::uint16_t>{0x0840, 0x0840, 0, 0, 0, 0x0020, 0, 0, 0, 0}));
    EXPECT_EQ(c.lines.back(),
              "Front-end script: waitgames 0 met at front-end frame 16 (port-only)");
    // Stepping a finished script is allowed and presses nothing.
    EXPECT_EQ(runner.step(c), 0);
}

}  // namespace frontend_script_test
