/*
 * Drives the loadout screen's whole cycle without a renderer or network: building the player's
 * part table, opening the screen over a held world, putting the level in play once it closes, and
 * turning controls into the GUI's pad word. StartFixture and DoneFixture supply callbacks that
 * record their calls in order, while an ActorLevelEndState shows which state the world is left in.
 * The start moves that state to 0x12 and the done path moves it on to 0x0f, so DoneFixture begins
 * where a successful start ends. Printed lines are compared as whole strings, which pins both the
 * wording and the order of the steps.
 */
#include "level_loadout_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_level_end.h"
#include "error_text.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "level_frame_loop.h"

namespace level_loadout_screen_test {

using tovik::ActorLevelEndState;
using tovik::test::error_of;
using tovik::play::LoadoutDone;
using tovik::play::LoadoutScreenStart;
using tovik::play::PlayerPartTable;

// The port's parts are decoded before the screen: nothing streams, and the
// stream wait's completion is counted.
struct ResidentStream {
    int completions = 0;
    // Texture handles reported as still streaming; empty means that every texture is ready.
    std::vector<std::int16_t> pending_textures;
    // The callbacks that capture this read the members when they are called, so this object must
    // stay in place for as long as the returned host is used.
    tovik::StreamWaitHost host() {
        tovik::StreamWaitHost h;
        h.status = [] { return tovik::StreamWaitStatus{1, 0}; };
        h.resolve = [](std::uint16_t, std::int32_t) { return tovik::PartStreamEntry{}; };
        h.texture_pending = [this](std::int16_t handle) {
            for (std::int16_t p : pending_textures)
                if (p == handle) return true;
            return false;
        };
        h.complete = [this] { ++completions; };
        return h;
    }
};

// The middle part has no level-of-detail 1 mesh, so its gap in bank 1 shows that entries keep
// their part's index instead of closing up: part 2 still requests 3 there, the same number as in
// bank 0.
TEST(LoadoutPartTable, BanksAndIndexTablesFollowThePartsUpTo32) {
    const PlayerPartTable parts = tovik::play::build_player_part_table({true, false, true});
    EXPECT_EQ(parts.table.part_count, 3u);
    EXPECT_EQ(parts.resident, 1u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parts.table.entries[0][i].resolved, 1u) << i;
        EXPECT_EQ(parts.table.entries[0][i].request, i + 1) << i;
        EXPECT_EQ(parts.table.first_textures[i], static_cast<std::int16_t>(i));
        EXPECT_EQ(parts.table.second_textures[i], static_cast<std::int16_t>(i));
    }
    // The part without a level-of-detail 1 mesh leaves its bank 1 entry empty.
    EXPECT_EQ(parts.table.entries[1][0].request, 1u);
    EXPECT_EQ(parts.table.entries[1][1], tovik::PartStreamEntry{});
    EXPECT_EQ(parts.table.entries[1][2].request, 3u);
    // The first slot past part_count stays default, so the table's tail holds no leftover request.
    EXPECT_EQ(parts.table.entries[0][3], tovik::PartStreamEntry{});

    // 32 is the last accepted count; one more throws instead of writing past the fixed tables.
    EXPECT_EQ(tovik::play::build_player_part_table(std::vector<bool>(32, true)).table.part_count, 32u);
    EXPECT_EQ(error_of([] { tovik::play::build_player_part_table(std::vector<bool>(33, true)); }),
              "00389a50: more than 32 player parts");
}

// Inputs for one start of the screen. The callbacks and the level_end pointer refer back into the
// fixture, so it must outlive every LoadoutScreenStart it hands out.
struct StartFixture {
    ResidentStream stream;
    ActorLevelEndState state;
    std::vector<std::string> calls;
    bool loading_up = true;
    bool window_open = true;
    LoadoutScreenStart start() {
        LoadoutScreenStart s;
        s.part_has_lod1 = {true, true, false};
        s.stream = stream.host();
        s.loading_screen_up = [this] { return loading_up; };
        // Returning window_open lets a test stand for a window closed during the load: false here
        // makes the start answer false without opening the screen.
        s.finish_loading_screen = [this] {
            calls.push_back("loading screen ended");
            loading_up = false;
            return window_open;
        };
        s.open_screen = [this] { calls.push_back("eqmodify"); };
        s.level_end = &state;
        return s;
    }
};

// The fixture leaves the level-end state at its defaults, so both 0x12 and 0x0e after the call
// were written by the start itself.
TEST(LoadoutScreenStart, ReportsTheResidentPartsEndsTheLoadingScreenAndHoldsTheWorldIn0x12) {
    StartFixture f;
    PlayerPartTable parts;
    std::ostringstream out;
    EXPECT_TRUE(tovik::play::start_loadout_screen(parts, f.start(), out));
    EXPECT_EQ(out.str(),
              "Loadout screen: 00389a50 on the player's model: +2c3b = 0 (3 parts, both LOD banks and "
              "textures resident), +2bdc = 1; 0038e100 not re-run (no hard mesh: the attach slots were "
              "never built)\n"
              "Loadout screen: 00166190 (state 0x12's first entry, after 00389a50)\n"
              "Loadout screen: 00418a80 GuiEquipmentModify \"eqmodify\" pushed (004ffc29 = 1; the world "
              "waits for its Accept)\n"
              "Loadout screen: G+50 = 0x12 (G+51 = 0x0e)\n");
    // The order matters: the loading screen has to be gone before the equipment screen is pushed.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"loading screen ended", "eqmodify"}));
    EXPECT_EQ(f.state.state, 0x12);
    EXPECT_EQ(f.state.previous_state, 0x0e);
    // The stream wait must complete exactly once for each start.
    EXPECT_EQ(f.stream.completions, 1);
    EXPECT_EQ(parts.table.part_count, 3u);
}

TEST(LoadoutScreenStart, TheLanSetupWaitsAndAHardMeshReRunsTheAttachSlots) {
    StartFixture f;
    // With no loading screen up there is nothing to finish, so the expected text has no 00166190
    // line.
    f.loading_up = false;
    LoadoutScreenStart start = f.start();
    start.lan_setup_waits = true;
    // The returned text takes the place of the "not re-run" note at the end of the first line.
    start.rerun_attach_slots = [] { return std::string("0038e100 re-run"); };
    PlayerPartTable parts;
    std::ostringstream out;
    EXPECT_TRUE(tovik::play::start_loadout_screen(parts, start, out));
    EXPECT_EQ(out.str(),
              "Loadout screen: 00389a50 on the player's model: +2c3b = 0 (3 parts, both LOD banks and "
              "textures resident), +2bdc = 1; 0038e100 re-run\n"
              "Loadout screen: 004ffc29 = 1; 00418a80 GuiEquipmentSetup \"eqsetup\" (005721c8 set) waits for "
              "the local network block (134eq1, PORT-ONLY timing)\n"
              "Loadout screen: G+50 = 0x12 (G+51 = 0x0e)\n");
}

// Each failure ends the pass before the screen opens and before the world
// is held.
TEST(LoadoutScreenStart, FailuresLeaveTheScreenShutAndTheWorldUnheld) {
    struct Case {
        const char* name;
        std::size_t parts;
        // Handles follow the part index, so with three parts the textures are 0, 1 and 2, and a
        // pending 1 holds back the second part.
        std::vector<std::int16_t> pending;
        bool window_open;
        std::string error;  // empty: the start answers false
    };
    const std::vector<Case> cases = {
        {"33 parts", 33, {}, true, "00389a50: more than 32 player parts"},
        {"a texture still streaming", 3, {1}, true, "00389a50: the port's player model is still streaming"},
        {"the window closed during the load", 3, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFixture f;
        f.stream.pending_textures = c.pending;
        f.window_open = c.window_open;
        LoadoutScreenStart start = f.start();
        // Replaces the fixture's three parts, so that one case can go over the limit of 32.
        start.part_has_lod1.assign(c.parts, true);
        PlayerPartTable parts;
        std::ostringstream out;
        if (c.error.empty()) {
            EXPECT_FALSE(tovik::play::start_loadout_screen(parts, start, out));
        } else {
            EXPECT_EQ(error_of([&] { tovik::play::start_loadout_screen(parts, start, out); }), c.error);
        }
        // Counts only the screen's own call, because the closed-window case has already recorded
        // "loading screen ended" by the time it gives up.
        EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "eqmodify"), 0);
        EXPECT_EQ(f.state.state, 0);
    }
    // The stream wait's own check of its host.
    StartFixture f;
    LoadoutScreenStart start = f.start();
    // Only this callback is removed and nothing is pending, so the error comes from the check of
    // the host and not from a streaming part.
    start.stream.complete = nullptr;
    PlayerPartTable parts;
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { tovik::play::start_loadout_screen(parts, start, out); }),
              "00389a50: the stream-wait host is incomplete");
}

// Inputs for the path that runs when the screen closes. The HUD, reticle names, crate snapshot and
// readiness callback stay unset, and a test adds the ones it needs. As with StartFixture, the
// callbacks point back into this object.
struct DoneFixture {
    ActorLevelEndState state;
    bool done_flag = true;
    bool fade_pending = true;
    std::vector<std::string> calls;
    LoadoutDone done() {
        // Set on each call to done(), giving the state that a successful start leaves behind.
        state.state = 0x12;
        state.previous_state = 0x0e;
        LoadoutDone d;
        d.clear_done_flag = [this] { done_flag = false; };
        d.pad_reset = [this] { calls.push_back("pad reset"); };
        d.level_end = &state;
        // Passed by pointer because the path clears the flag itself, which is what keeps the
        // fade-in from running twice.
        d.fade_in_pending = &fade_pending;
        d.fade_in = [this](std::uint32_t frame) {
            calls.push_back("fade in at " + std::to_string(frame));
        };
        return d;
    }
};

// One constant for each step's line, newline included, so that joining them in a test spells out
// the expected order of steps.
const char kZoneLine[] = "Loadout done path (00168b04): 00224e00 the local player's zone ready (solo: true)\n";
const char kPadLine[] = "Loadout done path (00168b20): 0036a240(0055a300) the pad records reset\n";
// Fits only a path entered in state 0x12, since G+51 takes the state being left; a repeated run
// prints 0x0f there.
const char kStateLine[] = "Loadout done path (00168b48): G+51 = 0x12, G+50 = 0x0f\n";
const char kMessageLine[] =
    "Loadout done path (00168b70): MSGGAME_STARTLEVEL (004f5380, cStartLevelMsg 004dadd0) sent to G "
    "(transport 1); no local receiver\n";
const char kAgentLine[] = "Loadout done path (00168bb8): 0012ee30 cleared nonlocal AgentData readiness\n";

// Without the HUD no reticle line, without --combat no crate line, without
// the mission scripts no start-level line; the rest in order, and the level
// in play.
TEST(LoadoutDonePath, PutsTheLevelInPlayWithTheLinesOfWhatItHas) {
    DoneFixture f;
    LoadoutDone done = f.done();
    std::ostringstream out;
    // The 7 is the frame number, and it comes back in "fade in at 7".
    tovik::play::run_loadout_done_path(done, 7, out);
    EXPECT_EQ(out.str(), std::string(kZoneLine) + kPadLine + kStateLine + kMessageLine + kAgentLine);
    EXPECT_FALSE(f.done_flag);
    EXPECT_EQ(f.state.state, 0x0f);
    EXPECT_EQ(f.state.previous_state, 0x12);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"pad reset", "fade in at 7"}));
    EXPECT_FALSE(f.fade_pending);

    // A second close finds the fade-in done; the crate snapshot and the
    // front end's readiness join in.
    int cleared = 0;
    // The same LoadoutDone is reused, so the second run starts from state 0x0f with the fade flag
    // already cleared.
    done.crate_snapshot = [] { return std::size_t{2}; };
    done.clear_agent_readiness = [&cleared] { ++cleared; };
    std::ostringstream again;
    tovik::play::run_loadout_done_path(done, 9, again);
    EXPECT_EQ(again.str(), std::string(kZoneLine) + kPadLine +
                               "Loadout done path (00168b48): G+51 = 0x0f, G+50 = 0x0f\n" + kMessageLine +
                               kAgentLine +
                               "Loadout done path (00168bc0): 00256b40 crate snapshot list 004f7f48: 2 INV: "
                               "crate record(s)\n");
    // The readiness line is printed with or without this callback; the count shows that the
    // callback ran when it was set.
    EXPECT_EQ(cleared, 1);
    // Two calls from the first run plus one more pad reset; a second fade-in would make four.
    EXPECT_EQ(f.calls.size(), 3u);
}

TEST(LoadoutDonePath, TheHudLearnsTheLoadoutsReticlesInOrder) {
    tovik::test::FixtureHudServices services;
    services.screen_fixture = "IARCADEN_CALLOUTS";  // with two reticle nodes
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    DoneFixture f;
    LoadoutDone done = f.done();
    done.hud = &hud;
    // Deliberately not in alphabetical order, so a sorted list would fail the comparison.
    done.reticle_names = [] { return std::vector<std::string>{"reticleb", "reticlea"}; };
    std::ostringstream out;
    tovik::play::run_loadout_done_path(done, 3, out);
    // Has to be an ASSERT, because the expected line below indexes both elements.
    ASSERT_EQ(hud.reticle_elements.size(), 2u);
    const std::string line = "Loadout done path (00168b14): HUD reticles (00245e30): reticleb=E" +
                             std::to_string(hud.reticle_elements[0]) +
                             " reticlea=E" + std::to_string(hud.reticle_elements[1]) +
                             " (drawn by 003e7670, the --gui-overlay HUD screen)\n";
    EXPECT_EQ(out.str(), std::string(kZoneLine) + line + kPadLine + kStateLine + kMessageLine + kAgentLine);

    // A weapon record's error ends the path before the level is in play.
    DoneFixture g;
    LoadoutDone failing = g.done();
    failing.hud = &hud;
    failing.reticle_names = []() -> std::vector<std::string> {
        throw std::runtime_error("Weapon reticles: the name at record +90 runs past the record");
    };
    std::ostringstream ignored;
    EXPECT_EQ(error_of([&] { tovik::play::run_loadout_done_path(failing, 3, ignored); }),
              "Weapon reticles: the name at record +90 runs past the record");
    // The reticle step comes before the state change, so its exception leaves the world held in
    // 0x12.
    EXPECT_EQ(g.state.state, 0x12);
}

}  // namespace level_loadout_screen_test

namespace level_loadout_screen_test {

// The frame's controls as the GUI's pad word: each control above 0 sets its
// bit (the triggers too, which the pause menu's equipment pane steps with,
// and Start, its pause menu's), the flashlight's D-pad Right extra sets Right.
TEST(LoadoutGuiPadWord, EachControlAbove0SetsItsBit) {
    using tovik::play::FrameControls;
    // A pointer to member lets one loop set each control by itself. Two rows share 0x2000 because
    // right and right_extra both press Right.
    struct Case {
        float FrameControls::*control;
        std::uint32_t bit;
    };
    const std::vector<Case> cases = {
        {&FrameControls::cross, 0x40},   {&FrameControls::triangle, 0x10}, {&FrameControls::square, 0x80},
        {&FrameControls::circle, 0x20},  {&FrameControls::r1, 0x8},        {&FrameControls::l1, 0x4},
        {&FrameControls::select, 0x100}, {&FrameControls::up, 0x1000},     {&FrameControls::down, 0x4000},
        {&FrameControls::left, 0x8000},  {&FrameControls::right, 0x2000},  {&FrameControls::right_extra, 0x2000},
        {&FrameControls::l2, 0x1},       {&FrameControls::r2, 0x2},        {&FrameControls::start, 0x800},
    };
    for (const Case& c : cases) {
        FrameControls controls;
        // A light press of 0.25 shows that the threshold is 0 and not half travel. The controls
        // are new for each case and the whole word is compared, so a stray extra bit fails too.
        controls.*(c.control) = 0.25f;
        EXPECT_EQ(tovik::play::gui_pad_word(controls), c.bit) << c.bit;
        // Releasing the control empties the word again, so no bit is carried over from the
        // previous call.
        controls.*(c.control) = 0.0f;
        EXPECT_EQ(tovik::play::gui_pad_word(controls), 0u);
    }
    // The sticks are not the screen's buttons.
    FrameControls sticks;
    sticks.move_x = sticks.move_y = sticks.look_x = sticks.look_y = 1.0f;
    EXPECT_EQ(tovik::play::gui_pad_word(sticks), 0u);
}

}  // namespace level_loadout_screen_test
