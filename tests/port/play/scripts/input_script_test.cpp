/*
 * Pins how a text line becomes an input script record and how the runner then steps through
 * records frame by frame. Parsing is checked first, on single lines and on files written to a
 * temporary folder. The later tests put parsed records into an InputScriptState, call
 * run_input_script_step once per frame, and read back the controls it filled, its return value,
 * the running flag and the printed text. What a wait depends on is supplied through callbacks on
 * the state, such as start_pending and peer_count, so no level or network has to be built.
 * Messages are compared word for word, so rewording one breaks a test here.
 */
#include "input_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "error_text.h"
#include "level_frame_loop.h"
#include "temp_dir.h"

namespace input_script_test {
namespace {

using tovik::play::FrameControls;
using tovik::play::InputScriptRecord;
using tovik::play::InputScriptState;
using tovik::play::parse_input_script_line;
using tovik::test::error_of;

TEST(InputScript, LinesReadAsInputRecordsCommandsAndActions) {
    const InputScriptRecord held = parse_input_script_line("3 0.5 -1 0 0.25");
    EXPECT_EQ(held.count, 3u);
    EXPECT_EQ(held.values[0], 0.5f);
    EXPECT_EQ(held.values[1], -1.0f);
    EXPECT_EQ(held.values[3], 0.25f);
    EXPECT_FALSE(held.waits());

    // The leading R sets a flag and does not shift the numbering: the 1 after it is still the
    // count. Sixteen values follow, indexes 0 to 15, and the word after them is the pad mask.
    const InputScriptRecord full =
        parse_input_script_line("R 1 0 0 0 0 0.5 0.5 1 0 0 1 0 1 1 0 0 0 0x500");
    EXPECT_TRUE(full.loadout_screen_input);
    EXPECT_EQ(full.values[4], 0.5f);
    EXPECT_EQ(full.values[6], 1.0f);
    EXPECT_EQ(full.values[12], 1.0f);
    EXPECT_EQ(full.pad_mask, 0x500);

    // Eleven values after N: L1 alone; the optional fields stop at a word
    // that is no number; the mask takes any base.
    const InputScriptRecord l1 = parse_input_script_line("1 0 0 0 0 0 0 0 0 0 0 1");
    EXPECT_EQ(l1.values[10], 1.0f);
    EXPECT_EQ(l1.values[11], 0.0f);
    // The word "hello" stands where values[4] would be read, so reading ends there. The 7 behind
    // it is dropped without an error and values[4] keeps its 0.
    EXPECT_EQ(parse_input_script_line("1 0.5 0 0 0 hello 7").values[4], 0.0f);
    // Decimal 256, hexadecimal 0x100 and octal 0400 are the same number, so a leading zero changes
    // how a mask is read.
    for (const char* mask : {"256", "0x100", "0400"}) {
        EXPECT_EQ(parse_input_script_line(std::string("1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ") + mask)
                      .pad_mask,
                  0x100)
            << mask;
    }
    // A count of two digits is read whole, not as 1 followed by a value 0.
    EXPECT_EQ(parse_input_script_line("10 0 0 0 0").count, 10u);

    // A command fills a field of its own in the record, while waits() answers for the wait
    // commands as a group and is false for a plain input line, as checked above.
    EXPECT_TRUE(parse_input_script_line("quit").quit);
    EXPECT_TRUE(parse_input_script_line("waitstart").waits());
    EXPECT_TRUE(parse_input_script_line("waitpeer").waitpeer);
    EXPECT_EQ(parse_input_script_line("waitpeers 2").waitpeers, 2u);
    // Words after the four that teleport needs are ignored. The count stays 0, which marks a
    // record that takes no frames of its own.
    const InputScriptRecord teleport = parse_input_script_line("teleport 1 2 3 90 extra");
    ASSERT_TRUE(teleport.teleport.has_value());
    EXPECT_EQ((*teleport.teleport)[3], 90.0f);
    EXPECT_EQ(teleport.count, 0u);
    EXPECT_EQ(parse_input_script_line("rise 1.5").rise, std::optional<float>(1.5f));

    // Comments start in the first column; empty lines are skipped.
    tovik::test::TempDir dir;
    // Binary mode keeps the "\r\n" as written on every platform, so the reader itself has to cope
    // with the carriage return behind the last value. Of the four lines, the empty one and the
    // comment give no record, which leaves two.
    std::ofstream(dir.path() / "script", std::ios::binary) << "2 0 1 0 0\r\n\n# quit\nquit\n";
    const std::vector<InputScriptRecord> records =
        tovik::play::read_input_script(dir.path() / "script");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].values[1], 1.0f);
    EXPECT_TRUE(records[1].quit);
    // With a space before the # the line is not a comment and goes to the line parser, which
    // refuses it. The message shows two spaces because the second belongs to the quoted line.
    std::ofstream(dir.path() / "indented", std::ios::binary) << " # quit\n";
    EXPECT_EQ(error_of([&] { tovik::play::read_input_script(dir.path() / "indented"); }),
              "Invalid input script line:  # quit");
    EXPECT_EQ(error_of([&] { tovik::play::read_input_script(dir.path() / "absent"); }),
              "Cannot read input script");
}

// Optional values come in groups, and a group that is begun must be complete: two for the right
// stick, then two buttons, two combat buttons and four D-pad values. The error names the group
// that was cut short.
TEST(InputScript, BadLinesFailWithTheirMessages) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Fills every value before the mask, so whatever is appended to it is read as the pad mask.
    const std::string zeros = "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ";
    // Messages quote the line unchanged. That is visible with "waitpeer ", whose trailing space is
    // enough to stop it matching the command and is kept in the text.
    for (const Case& c : {
             Case{"jump", "Invalid input script line: jump"},
             Case{"100001 0 0 0 0", "Invalid input script line: 100001 0 0 0 0"},
             Case{"1 0 0 0", "Invalid input script line: 1 0 0 0"},
             Case{"1 x 0 0 0", "Invalid input script line: 1 x 0 0 0"},
             Case{"waitpeer ", "Invalid input script line: waitpeer "},
             Case{"1 0 0 0 0 0.5", "Script right stick needs two values: 1 0 0 0 0 0.5"},
             Case{"1 0 0 0 0 0 0 1", "Script buttons need Cross and Triangle: 1 0 0 0 0 0 0 1"},
             Case{"1 0 0 0 0 0 0 0 0 1",
                  "Script combat buttons need Square and R1: 1 0 0 0 0 0 0 0 0 1"},
             Case{"1 0 0 0 0 0 0 0 0 0 0 0 0 1 0",
                  "Script D-pad needs Up, Down, Left and Right: 1 0 0 0 0 0 0 0 0 0 0 0 0 1 0"},
             Case{"teleport 1 2", "Script teleport needs X Y Z YAW: teleport 1 2"},
             Case{"rise x", "Script rise needs a height: rise x"},
             Case{"rise inf", "Script rise needs a height: rise inf"},
             Case{"waitpeers 4", "Script waitpeers needs 1..3: waitpeers 4"},
             Case{"waitpeers 0", "Script waitpeers needs 1..3: waitpeers 0"},
             Case{"waitready 0", "Script waitready needs 1..3: waitready 0"},
             Case{"waitready x", "Script waitready needs 1..3: waitready x"},
         }) {
        EXPECT_EQ(error_of([&] { parse_input_script_line(c.line); }), c.error) << c.line;
    }
    // The mask has to fit 16 bits: 0x10000 is one more than the largest value, 0xFFFF. In "0x1z"
    // the digits are fine but a character is left over, and that gives the same error.
    EXPECT_EQ(error_of([&] { parse_input_script_line(zeros + "0x10000"); }),
              "Script pad mask: " + zeros + "0x10000");
    EXPECT_EQ(error_of([&] { parse_input_script_line(zeros + "0x1z"); }),
              "Script pad mask: " + zeros + "0x1z");
    // A mask with no digits at all, or one too large to convert, fails inside the number
    // conversion. These two errors therefore carry the conversion's text and not the script line.
    EXPECT_EQ(error_of([&] { parse_input_script_line(zeros + "z"); }), "invalid stoul argument");
    EXPECT_EQ(error_of([&] { parse_input_script_line(zeros + "99999999999999999999999"); }),
              "stoul argument out of range");
}

// A script state as the level setup leaves it.
InputScriptState state_of(const std::vector<std::string>& lines) {
    InputScriptState state;
    for (const std::string& line : lines) state.records.push_back(parse_input_script_line(line));
    // The runner expects a state already standing on record 0, so the frames left must be filled
    // in before the first step. A command in first place gives 0, and an empty script gives 0
    // without touching records[0].
    state.frames_left = state.records.empty() ? 0 : state.records[0].count;
    return state;
}

TEST(InputScript, ARecordHoldsItsInputForItsCountThenTheNextTakesOver) {
    InputScriptState script = state_of(
        {"3 0.5 0 0 0", "waitstart", "1 0 -0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0x100", "quit"});
    std::ostringstream out;
    bool running = true;
    std::vector<float> moves;
    // Frames 0 to 2 use up the first record, frame 3 ends the wait and plays the third record, and
    // frame 4 meets quit. The limit of 6 is one more than needed, so a script that failed to stop
    // would show as an extra entry.
    for (std::uint32_t frame = 0; frame < 6 && running; ++frame) {
        FrameControls controls;
        if (tovik::play::run_input_script_step(script, controls, running, frame, out)) {
            // Packs three controls into one number so that a single list shows them all. The third
            // record gives 0 + 10 * -0.5 + 100 * 1 = 95, where select comes from the mask 0x100.
            moves.push_back(controls.move_x + 10.0f * controls.move_y + 100.0f * controls.select);
        } else {
            // Marks a pass for which the runner returned false, meaning it supplied no input.
            moves.push_back(-1.0f);
        }
    }
    // Three passes of the first record; the finished wait and the next
    // record's input in the same pass; then quit, with no input.
    EXPECT_EQ(moves, (std::vector<float>{0.5f, 0.5f, 0.5f, 95.0f, -1.0f}));
    EXPECT_FALSE(running);
    EXPECT_EQ(out.str(),
              "Script waitstart at frame 3: the level start is no longer pending (port-only test "
              "convenience)\n"
              "Script quit at frame 4: the play ends (port-only test convenience)\n");

    // A quit met when the run already ends prints nothing.
    InputScriptState quit = state_of({"quit"});
    std::ostringstream silent;
    // The run is already over before the step, so quit has nothing left to end and must not
    // announce itself.
    running = false;
    FrameControls controls;
    EXPECT_FALSE(tovik::play::run_input_script_step(quit, controls, running, 0, silent));
    EXPECT_EQ(silent.str(), "");
}

TEST(InputScript, ControlStepsAndTheLoadoutScreensGate) {
    using tovik::play::is_script_control_step;
    struct Case {
        const char* line;
        // Expected answer when the second argument, start pending, is true; the next field is the
        // answer when it is false.
        bool while_pending;
        bool after;
    };
    // Waits and quit are control steps in both situations. An R line becomes one only after the
    // start, because by then it is passed over without giving input.
    const Case cases[] = {
        {"waitpeer", true, true},       {"waitleft", true, true},     {"quit", true, true},
        {"waittimer", true, true},      {"waitbackpack", true, true}, {"waitready", true, true},
        {"waitready 1", true, true},    {"waitstart", true, true},    {"waitpeers 2", true, true},
        {"tobackpack", false, false},    // an action, not a control step
        {"R 3 0.5 0 0 0", false, true},  // the loadout screen's input while the start is pending
        {"3 0.5 0 0 0", false, false},
    };
    for (const Case& c : cases) {
        const InputScriptRecord record = parse_input_script_line(c.line);
        EXPECT_EQ(is_script_control_step(record, true), c.while_pending) << c.line;
        EXPECT_EQ(is_script_control_step(record, false), c.after) << c.line;
    }
    // The runner takes an "R " line's input while the start is pending, and
    // passes over it once it is not.
    bool pending = true;
    InputScriptState script = state_of({"R 1 0.5 0 0 0", "R 1 0.25 0 0 0", "1 0.75 0 0 0"});
    // Captures pending by reference, so clearing it between the two steps changes what the runner
    // sees.
    script.start_pending = [&] { return pending; };
    bool running = true;
    std::ostringstream out;
    FrameControls first;
    EXPECT_TRUE(tovik::play::run_input_script_step(script, first, running, 0, out));
    EXPECT_EQ(first.move_x, 0.5f);
    pending = false;
    FrameControls second;
    EXPECT_TRUE(tovik::play::run_input_script_step(script, second, running, 1, out));
    // The second R record, with 0.25, is skipped within this pass and the plain record's 0.75 is
    // used at once, so no frame is lost on it.
    EXPECT_EQ(second.move_x, 0.75f);
}

TEST(InputScript, LanWaitsAndRecordActionsFailWithoutWhatTheyNeed) {
    for (const char* command : {"waitpeer", "waitleft", "waitpeers 1"}) {
        // No peer_count or remote_human_count is set. The runner has to throw here, as the wait
        // could otherwise never end.
        InputScriptState script = state_of({command});
        bool running = true;
        FrameControls controls;
        std::ostringstream out;
        // Cuts the argument off, since the message names the bare command: "waitpeers 1" becomes
        // "waitpeers". Without a space find returns npos and substr keeps the whole word.
        const std::string name = std::string(command).substr(0, std::string(command).find(' '));
        EXPECT_EQ(error_of([&] {
                      tovik::play::run_input_script_step(script, controls, running, 0, out);
                  }),
                  "Script " + name + " needs a LAN game (--lan-host / --lan-join)");
    }
    InputScriptState script = state_of({"teleport 0 0 0 0", "1 0 0 0 0"});
    bool running = true;
    FrameControls controls;
    std::ostringstream out;
    EXPECT_EQ(
        error_of([&] { tovik::play::run_input_script_step(script, controls, running, 0, out); }),
        "The input script's teleport, rise and tobackpack records need the record action step "
        "(tovik::play::InputScriptState::act), which this frame loop was not given.");
    // Each record's action runs once, when it becomes current, and the
    // record after it supplies the same pass's input.
    InputScriptState acting = state_of({"teleport 1 2 3 90", "rise 2", "2 0.5 0 0 0"});
    std::vector<std::string> acted;
    acting.act = [&](const tovik::play::InputScriptRecord& r) {
        acted.push_back(r.teleport ? "teleport" : "rise");
    };
    // Both actions and the input happen in this first pass. The last record lasts two frames, so
    // the second pass would show an action being repeated, yet acted still holds two entries.
    FrameControls first;
    EXPECT_TRUE(tovik::play::run_input_script_step(acting, first, running, 0, out));
    EXPECT_EQ(first.move_x, 0.5f);
    FrameControls second;
    EXPECT_TRUE(tovik::play::run_input_script_step(acting, second, running, 1, out));
    EXPECT_EQ(acted, (std::vector<std::string>{"teleport", "rise"}));
    // A wait for the HUD's global timer holds the script.
    InputScriptState timer = state_of({"waittimer", "1 1 0 0 0"});
    // No global_timer_expired callback is set, so the wait does not end and current stays on
    // record 0.
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(tovik::play::run_input_script_step(timer, controls, running, frame, out));
    }
    EXPECT_EQ(timer.current, 0u);
}

// The waits of a LAN level end on the core's counts, the timer's expiry and
// the roster's readiness, frame by frame, each with its line once. A console
// whose one other console left has no peer left either: waitleft still ends.
TEST(InputScript, TheWaitsEndOnWhatTheyWaitFor) {
    struct Case {
        const char* command;
        std::vector<std::uint32_t> peers;   // per frame
        std::vector<std::uint32_t> humans;  // per frame
        std::vector<int> ready;  // per frame: -1 none listed, else how many of 2 are ready
        bool pending;
        // Frame at which the wait must end; 99 stands for a wait that does not end within the five
        // frames run.
        std::uint32_t done_at;
        const char* line;
    };
    // The lists are chosen to tell the counts apart. waitpeer ends with a peer and no human, so it
    // follows the peer count; waitpeers 2 is not satisfied by two peers at frame 1 and ends with
    // the second human at frame 2. waitleft does not end at frame 0 while both counts are still 0,
    // so an empty level does not count as someone having left.
    const Case cases[] = {
        {"waitpeer",
         {0, 0, 1},
         {0, 0, 0},
         {},
         false,
         2,
         "Script waitpeer at frame 2: the other console's human is in the level"},
        {"waitpeers 2",
         {1, 2, 2},
         {1, 1, 2},
         {},
         false,
         2,
         "Script waitpeers 2 at frame 2: 2 other consoles' humans are in the level"},
        {"waitleft",
         {0, 1, 1, 0},
         {0, 1, 1, 0},
         {},
         false,
         3,
         "Script waitleft at frame 3: the other console's human has left"},
        {"waitleft",
         {1},
         {0},
         {},
         false,
         0,
         "Script waitleft at frame 0: the other console's human has left"},
        {"waitready",
         {},
         {},
         {-1, 0, 1, 2},
         true,
         3,
         "Script waitready at frame 3: every other roster player is ready"},
        {"waitready 1",
         {},
         {},
         {-1, 0, 1, 2},
         true,
         2,
         "Script waitready 1 at frame 2: 1 other roster player is ready"},
        {"waitready 2", {}, {}, {-1, 0, 1}, true, 99, ""},
        {"waitready",
         {},
         {},
         {-1},
         false,
         0,
         "Script waitready at frame 0: the level start is no longer pending"},
        {"waitstart", {}, {}, {1, 1}, true, 99, ""},
        {"waittimer",
         {},
         {},
         {},
         false,
         2,
         "Script waittimer at frame 2: the global HUD timer +6c4 expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        InputScriptState script = state_of({c.command, "1 0.5 0 0 0"});
        std::uint32_t frame = 0;
        // Beyond its end a list keeps its last entry, so {1} means 1 on every frame, and an empty
        // list reads as 0. frame is captured by reference and follows the loop below.
        const auto at = [&frame](const auto& values) {
            return values.empty() ? 0 : values[std::min<std::size_t>(frame, values.size() - 1)];
        };
        script.peer_count = [&] { return at(c.peers); };
        script.remote_human_count = [&] { return at(c.humans); };
        script.roster_ready = [&]() -> std::optional<tovik::play::RosterReadiness> {
            // A negative entry stands for no roster at all, which is different from a roster with
            // 0 of 2 ready.
            const int ready = c.ready.empty() ? -1 : at(c.ready);
            if (ready < 0) return std::nullopt;
            return tovik::play::RosterReadiness{2, static_cast<std::uint32_t>(ready)};
        };
        script.start_pending = [&] { return c.pending; };
        script.global_timer_expired = [&] { return frame >= 2; };
        bool running = true;
        std::ostringstream out;
        std::optional<std::uint32_t> done;
        // The callbacks read this same frame variable, so it must advance here and nowhere else.
        // done keeps the value from before the last increment.
        for (; frame < 5 && !done; ++frame) {
            FrameControls controls;
            if (tovik::play::run_input_script_step(script, controls, running, frame, out)) {
                EXPECT_EQ(controls.move_x, 0.5f) << "the record after the wait takes over";
                done = frame;
            }
        }
        if (c.done_at == 99) {
            EXPECT_FALSE(done) << out.str();
            EXPECT_EQ(out.str(), "");
            continue;
        }
        EXPECT_EQ(done, c.done_at);
        EXPECT_EQ(out.str(), std::string(c.line) + " (port-only test convenience)\n");
    }
}

}  // namespace
}  // namespace input_script_test
