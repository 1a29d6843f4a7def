// The controller tracker's lines and pad states, the simulated pad scripts
// with their exact errors, and stepping a script frame by frame.

#include "controller_tracker.h"
#include "error_text.h"

#include <gtest/gtest.h>

namespace tovik::controller_tracker_test {

using test::error_of;

// Fits only a pad named "sv" lost by a tracker built with true, since the name is part of the
// text.
constexpr const char* kNoController =
    "Controller: sv disconnected; no controller (pad state 0: the pad keeps its last values, "
    "00369c50, and the "
    "controller check 00465870 prompts after 3 frames)";
constexpr const char* kKeyTakesOver =
    "Controller: a bound key was pressed; the keyboard is the controller (pad state 6, the "
    "controller check "
    "00465870 closes its prompt)";

struct Step {
    const char* name;
    bool key;
    const char* line;  // nullptr: no line
    std::uint32_t pad_state;
};

// Works on the caller's tracker, so each step starts from the state the one before left and the
// list can't be reordered.
void run_steps(ControllerTracker& tracker, std::initializer_list<Step> steps) {
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        const std::optional<std::string> line = tracker.update(s.name, s.key);
        EXPECT_EQ(line.value_or("(none)"), s.line ? s.line : "(none)");
        EXPECT_EQ(tracker.pad_state(), s.pad_state);
    }
}

TEST(ControllerTracker, LinesAndPadStates) {
    // With true, losing the pad drops the state to 0 until a key press or a new pad brings back 6.
    // The key gives its line once: a second press, already in state 6, is silent.
    ControllerTracker prompting(true);
    run_steps(prompting,
              {{"", false,
                "Controller: none at the start; the keyboard is the controller (pad state 6)", 6},
               {"", true, nullptr, 6},
               {"sv", false, "Controller: sv connected (Sorvane 2 mapping)", 6},
               {"sv", true, nullptr, 6},
               {"", false, kNoController, 0},
               {"", false, nullptr, 0},
               {"", true, kKeyTakesOver, 6},
               {"", true, nullptr, 6},
               {"sv", false, "Controller: sv connected (Sorvane 2 mapping)", 6},
               {"", false, kNoController, 0},
               {"sv", false, "Controller: sv connected (Sorvane 2 mapping); pad state 6", 6},
               {"pad b", false, "Controller: pad b now active (was sv)", 6}});
    // The connects are the three times sv arrives plus the direct change from sv to pad b. That
    // change is no disconnect, so only the two steps that lose sv count there.
    EXPECT_EQ(prompting.connects(), 4);
    EXPECT_EQ(prompting.disconnects(), 2);
    EXPECT_EQ(prompting.current(), "pad b");

    // With false the pad state stays at 6 throughout, so the key press after the disconnect has
    // nothing to take over and gives no line. A pad present at the first update is reported
    // without the word "connected".
    ControllerTracker keyboard(false);
    run_steps(
        keyboard,
        {{"sv", false, "Controller: sv (Sorvane 2 mapping)", 6},
         {"", false,
          "Controller: sv disconnected; the keyboard is the controller (controller_prompt=0)", 6},
         {"", true, nullptr, 6},
         {"sv", false, "Controller: sv connected (Sorvane 2 mapping)", 6}});
}

TEST(ControllerTracker, ScriptErrors) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Messages quote the entry after trimming, as " :+xinput0" shows. "5a" starts with a number
    // and gets the parser's own message, while "x" has no digits and the twenty nines exceed 64
    // bits, so std::stoull's exceptions come through unchanged.
    const Case cases[] = {
        {"10:+xinput0,5:-xinput0",
         "simulated pads: the events must be in frame order ('5:-xinput0')"},
        {"5:+pad9",
         "simulated pads: unknown pad 'pad9' (xinput0..xinput3, sv3, sv4, sv4bt, meridex, "
         "meridexbt, vigem)"},
        {"5:+xinput4",
         "simulated pads: unknown pad 'xinput4' (xinput0..xinput3, sv3, sv4, sv4bt, meridex, "
         "meridexbt, vigem)"},
        {" :+xinput0",
         "simulated pads: ':+xinput0' is not <frame>:+<pad>, <frame>:-<pad> or <frame>:key"},
        {"5:", "simulated pads: '5:' is not <frame>:+<pad>, <frame>:-<pad> or <frame>:key"},
        {"5", "simulated pads: '5' is not <frame>:+<pad>, <frame>:-<pad> or <frame>:key"},
        {"5:Key", "simulated pads: '5:Key' is not <frame>:+<pad>, <frame>:-<pad> or <frame>:key"},
        {"5:*sv4", "simulated pads: '5:*sv4' is not <frame>:+<pad>, <frame>:-<pad> or <frame>:key"},
        {"5a:key", "simulated pads: '5a:key' has no frame number"},
        {"x:key", "invalid stoull argument"},
        {"99999999999999999999:key", "stoull argument out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(error_of([&] { parse_simulated_pads(c.script); }), c.error);
    }
    EXPECT_THROW(parse_simulated_pads("x:key"), std::invalid_argument);
    EXPECT_THROW(parse_simulated_pads("99999999999999999999:key"), std::out_of_range);

    // Blanks, tabs and empty entries are skipped, and two events may share a frame. The middle
    // field is 0 for a connect, 1 for a disconnect and 2 for a key, which carries no pad name.
    EXPECT_EQ(parse_simulated_pads(" 10:+xinput0 ,, 10:-xinput0,\t12:key ,"),
              (std::vector<SimulatedControllerEvent>{
                  {10, 0, "xinput0"}, {10, 1, "xinput0"}, {12, 2, ""}}));
    EXPECT_TRUE(parse_simulated_pads("").empty());
    EXPECT_EQ(simulated_pad_display_name("vigem"), "Sorvane 4 (USB) [simulated vigem]");
    EXPECT_EQ(simulated_pad_display_name("xinput3"), "XInput pad 3 [simulated xinput3]");
    EXPECT_EQ(simulated_pad_xinput_slot("meridexbt"), -1);
}

TEST(ControllerTracker, SimulatedPadInUse) {
    SimulatedControllers pads(parse_simulated_pads(
        "10:+xinput1,20:+xinput0,30:+sv4,40:+sv3,50:-sv3,60:-sv4,70:-xinput1"));
    // Frame 25 keeps slot 1 although slot 0 has joined, because an XInput slot once chosen holds
    // while its pad is connected. It is also remembered while sv4 and sv3 take precedence, so
    // frame 60 returns to slot 1, and slot 0 gets its turn only at 70.
    const struct {
        std::uint64_t frame;
        const char* pad;
    } steps[] = {{5, ""},
                 {10, "XInput pad 1 [simulated xinput1]"},
                 {25, "XInput pad 1 [simulated xinput1]"},
                 {30, "Sorvane 4 (USB) [simulated sv4]"},
                 {40, "Sorvane 3 (USB) [simulated sv3]"},
                 {50, "Sorvane 4 (USB) [simulated sv4]"},
                 {60, "XInput pad 1 [simulated xinput1]"},
                 {70, "XInput pad 0 [simulated xinput0]"}};
    for (const auto& s : steps) EXPECT_EQ(pads.advance(s.frame).pad, s.pad) << s.frame;

    // No slot chosen before: the lowest one.
    SimulatedControllers jump(parse_simulated_pads("10:+xinput1,20:+xinput0,30:+sv4"));
    // This one call passes frames 10 and 20, so both messages arrive together, in script order.
    const SimulatedControllerFrame at25 = jump.advance(25);
    EXPECT_EQ(at25.pad, "XInput pad 0 [simulated xinput0]");
    EXPECT_EQ(at25.messages, (std::vector<std::string>{"connected xinput1", "connected xinput0"}));

    // A key press is reported only on its own frame.
    SimulatedControllers keys(parse_simulated_pads("460:key,480:key"));
    // Advancing to 470 passes the press at 460, so the message comes out but the key flag stays
    // false.
    EXPECT_EQ(keys.advance(470), (SimulatedControllerFrame{"", false, {"key press"}}));
    EXPECT_EQ(keys.advance(480), (SimulatedControllerFrame{"", true, {"key press"}}));
    EXPECT_EQ(keys.advance(481), SimulatedControllerFrame{});
}

// What the front end does each frame: advance, update, keep the pad state.
std::vector<std::uint32_t> pad_states(bool prompt, std::vector<std::string>& lines) {
    SimulatedControllers pads(parse_simulated_pads("100:+sv4,200:-sv4,250:key"));
    ControllerTracker tracker(prompt);
    std::vector<std::uint32_t> states;
    for (std::uint64_t frame = 0; frame <= 300; ++frame) {
        // The advance comes first because the update needs this frame's pad and key; one made
        // after it would report everything a frame late.
        const SimulatedControllerFrame f = pads.advance(frame);
        if (auto line = tracker.update(f.pad, f.key_pressed)) lines.push_back(*line);
        // Only changes are kept, so 301 frames shrink to {6, 0, 6} when prompting: 0 from frame
        // 200, 6 again at 250.
        if (states.empty() || states.back() != tracker.pad_state())
            states.push_back(tracker.pad_state());
    }
    return states;
}

TEST(ControllerTracker, ScriptSteppedFrameByFrame) {
    std::vector<std::string> lines;
    EXPECT_EQ(pad_states(true, lines), (std::vector<std::uint32_t>{6, 0, 6}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Controller: none at the start; the keyboard is the controller (pad state 6)",
                  "Controller: Sorvane 4 (USB) [simulated sv4] connected (Sorvane 2 mapping)",
                  "Controller: Sorvane 4 (USB) [simulated sv4] disconnected; no controller (pad "
                  "state 0: the "
                  "pad keeps its last values, 00369c50, and the controller check 00465870 prompts "
                  "after 3 "
                  "frames)",
                  kKeyTakesOver}));
    lines.clear();
    EXPECT_EQ(pad_states(false, lines), (std::vector<std::uint32_t>{6}));
    // Start, connect and disconnect; the key at 250 adds none, as the state never left 6.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines.back(),
        "Controller: Sorvane 4 (USB) [simulated sv4] disconnected; the keyboard is the controller "
        "(controller_prompt=0)");
}

}  // namespace tovik::controller_tracker_test
