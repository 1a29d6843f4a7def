// The end-of-pass lines over what a level pass counted: each on its
// condition, with its numbers in the format it fixes.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "audio_device.h"
#include "frame_timer.h"
#include "pass_end_reports.h"
#include "temp_dir.h"
#include "weapon_model_library.h"

namespace pass_end_reports_test {
namespace {

using tovik::audio::DeviceStats;
using namespace tovik::play;

// Runs the sound report into a string so the tests can compare whole lines. The latency is passed
// in seconds and printed in milliseconds (0.2 gives "200 ms"), and the default output name lets a
// test spell one out only where the name matters.
std::string sound_lines(const DeviceStats& stats, double latency, const std::string& output = "XAudio2") {
    std::ostringstream out;
    report_sound_output(stats, latency, output, out);
    return out.str();
}

// Every variant below starts as a copy of `quiet` and changes only the fields its clause needs, so
// a difference in the text comes from those fields alone. A change to `quiet` therefore alters
// every expected string in this test.
TEST(PassEndReports, TheSoundOutputLineAddsTheLossLineOnlyAfterALoss) {
    DeviceStats quiet;
    quiet.frames_queued = 48000;
    quiet.underruns = 2;
    // 47,999 silent frames are 999 whole milliseconds.
    quiet.silence_frames = 47999;
    quiet.frames_dropped = 5;
    // 47,999 frames at 48,000 a second last 999.98 ms, so the expected 999 shows that the part of
    // a millisecond is cut off; rounding to nearest would print 1000.
    EXPECT_EQ(sound_lines(quiet, 0.2),
              "Sound output: 48000 frames queued to XAudio2 (200 ms latency), 2 underruns (999 ms of silence "
              "while the simulation was behind real time), 5 frames dropped\n");
    // The line names the output the frames went to.
    EXPECT_EQ(sound_lines(quiet, 0.2, "SDL2 audio (pulseaudio)"),
              "Sound output: 48000 frames queued to SDL2 audio (pulseaudio) (200 ms latency), 2 underruns (999 ms "
              "of silence while the simulation was behind real time), 5 frames dropped\n");

    // Skips of an output that fell behind are named only when there were some.
    DeviceStats skipped = quiet;
    // The skip clause is appended to the same line, after the dropped frames, and gives both the
    // frames skipped and the number of catch-ups they came from.
    skipped.frames_skipped = 19580;
    skipped.skips = 2;
    EXPECT_EQ(sound_lines(skipped, 0.2),
              "Sound output: 48000 frames queued to XAudio2 (200 ms latency), 2 underruns (999 ms of silence "
              "while the simulation was behind real time), 5 frames dropped, 19580 queued frames skipped in 2 "
              "catch-ups of an output that fell behind\n");

    // Frames dropped before the output started pulling name the server's wait.
    DeviceStats late = quiet;
    // The frames dropped before the start are part of the total, not an addition to it: with both
    // at 70,489 the line says that all of the loss came from the wait. The wait is held in
    // seconds, so 1.9994 prints as 1999 ms.
    late.frames_dropped = 70489;
    late.frames_dropped_before_start = 70489;
    late.longest_start_wait = 1.9994;
    EXPECT_EQ(sound_lines(late, 0.2, "SDL2 audio (pulseaudio)"),
              "Sound output: 48000 frames queued to SDL2 audio (pulseaudio) (200 ms latency), 2 underruns (999 ms "
              "of silence while the simulation was behind real time), 70489 frames dropped (70489 of them before "
              "the output started pulling, 1999 ms after it opened: its sound server started the stream late)\n");

    // Frames dropped while the device was lost have a counter of their own. The first line must
    // still say 5 frames dropped, with the 960 appearing only in the loss line.
    DeviceStats lost = quiet;
    lost.losses = 2;
    lost.reopens = 1;
    lost.failed_reopens = 1;
    lost.frames_dropped_without_output = 960;
    // Kept without its newline because the "lost at exit" ending has to fit between this text and
    // the end of the line.
    const std::string loss =
        "Sound output (port-only): 2 device losses, 1 re-opens (1 failed), 960 frames dropped while lost";
    EXPECT_EQ(sound_lines(lost, 0.2), sound_lines(quiet, 0.2) + loss + "\n");
    // Two losses against one successful re-open leave the output gone at the end, but the ending
    // is chosen by this flag and not worked out from the counts: the same counts without it print
    // no ending.
    lost.output_lost = true;
    EXPECT_EQ(sound_lines(lost, 0.2), sound_lines(quiet, 0.2) + loss + "; lost at exit\n");
}

// A table of report calls with their whole output. An empty expected string means that the report
// must write nothing at all, not even a newline.
TEST(PassEndReports, CountedLinesPrintOnlyWhenTheirCountsAreThere) {
    struct Case {
        const char* name;
        std::function<void(std::ostream&)> report;
        std::string expected;
    };
    // The timing values are steps, step seconds, render seconds, present seconds and renders.
    // Steps and renders are divisors, so a zero in either suppresses the line. With 40 steps and
    // 20 renders, 0.1 s / 40 and 0.05 s / 20 are both 2.50 ms. 0.0125 s / 20 is 0.625 ms, halfway
    // between two printable values, so the expected 0.62 is sensitive to how the mean is computed
    // and rounded. The draw LOD line, in contrast, still prints when its first count is 0.
    const Case cases[] = {
        {"no minimised presents", [](std::ostream& o) { report_minimised_presents(0, o); }, ""},
        {"minimised presents", [](std::ostream& o) { report_minimised_presents(3, o); },
         "Host window (port-only): 3 presents skipped while the window was minimised (the frames were stepped "
         "and drawn)\n"},
        {"no frames stepped", [](std::ostream& o) { report_window_run_timing({0, 1.0, 1.0, 1.0, 4}, o); }, ""},
        {"nothing rendered", [](std::ostream& o) { report_window_run_timing({10, 1.0, 0.0, 0.0, 0}, o); }, ""},
        {"window run timing",
         [](std::ostream& o) { report_window_run_timing({40, 0.1, 0.05, 0.0125, 20}, o); },
         "Window run timing: 2.50 ms per game step, 2.50 ms per render pass, 0.62 ms per present (20 renders)\n"},
        {"shadow frames", [](std::ostream& o) { report_shadow_frames(12, 30, o); },
         "Shadow frames: 12, slots drawn: 30\n"},
        {"draw lod", [](std::ostream& o) { report_draw_lod(4, 90, false, o); },
         "Draw LOD (003870c0): 4 of 90 drawn actor frames at LOD 1\n"},
        {"draw lod0", [](std::ostream& o) { report_draw_lod(0, 90, true, o); },
         "Draw LOD (003870c0): 0 of 90 drawn actor frames at LOD 1 (--draw-lod0)\n"},
        // Texture releases alone free no model: the line waits for one.
        {"no weapon model freed",
         [](std::ostream& o) { report_weapon_models_freed(tovik::WeaponModelStats{4, 0, 6, 2}, o); }, ""},
        {"weapon models freed",
         [](std::ostream& o) { report_weapon_models_freed(tovik::WeaponModelStats{4, 2, 6, 3}, o); },
         "Weapon models freed (00145630 -> 00146460): 2 models (0036b130), 6 texture releases (0038cc70 -> "
         "003813a0), 3 texture records destroyed (count 0: 00380280)\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        c.report(out);
        EXPECT_EQ(out.str(), c.expected) << c.name;
    }
}

// Unlike the counted lines, this one prints even when nothing was probed, so the means need a
// guard: 0 / 0 in floating point would print as NaN instead of 0.000.
TEST(PassEndReports, ThePresentProbeLineGivesMeansOfZeroWithoutProbedFrames) {
    std::ostringstream none;
    report_present_probe({}, "flip discard", none);
    EXPECT_EQ(none.str(),
              "Present probe (port-only diagnostic): 0 frames (flip discard): presents over 100 ms 0, GPU idle "
              "waits over 100 ms 0; mean present 0.000 ms, mean GPU wait 0.000 ms; max present 0.000 ms, max GPU "
              "wait 0.000 ms\n");
    // Sums and maxima are already in milliseconds, and the means divide by the frame count: 130 /
    // 4 = 32.5 and 2 / 4 = 0.5. The count of slow waits keeps its default of 0, which fits a
    // longest wait of 1.25 ms.
    PresentProbeTotals probe;
    probe.frames = 4;
    probe.slow_presents = 1;
    probe.present_sum = 130.0;
    probe.wait_sum = 2.0;
    probe.present_max = 110.5;
    probe.wait_max = 1.25;
    std::ostringstream out;
    report_present_probe(probe, "flip discard", out);
    EXPECT_EQ(out.str(),
              "Present probe (port-only diagnostic): 4 frames (flip discard): presents over 100 ms 1, GPU idle "
              "waits over 100 ms 0; mean present 32.500 ms, mean GPU wait 0.500 ms; max present 110.500 ms, max "
              "GPU wait 1.250 ms\n");
}

TEST(PassEndReports, TheFrameProfileGoesToTheOptionsPathThenToANumberedOneFromTheSecondPass) {
    const tovik::test::TempDir folder;
    tovik::FrameTimer timer(true);
    std::int64_t ticks = 0;
    // A hand-driven clock replaces the real one. It reads `ticks` by reference, so the advance
    // inside the loop is what separates a frame's end from its beginning: 6 ticks at 1000 a
    // second, or 6 ms.
    timer.counter = [&ticks] { return ticks; };
    timer.qpc_frequency = 1000;
    for (int i = 0; i < 3; ++i) {
        timer.begin_frame();
        tovik::accumulate_phase_ms(timer, tovik::frame_stage_sim, 0.004);
        tovik::accumulate_phase_ms(timer, tovik::frame_stage_render, 0.002);
        ticks += 6;
        timer.end_frame(i);
    }
    const std::filesystem::path profile = folder.path() / "profile.csv";
    // Passes count from 0. The first writes to the given path unchanged; the next puts its number
    // before the extension, so it doesn't overwrite the first file. The timer isn't reset in
    // between, which is why both files hold the same three frames.
    for (const std::uint32_t pass : {0u, 1u}) {
        const std::filesystem::path written =
            pass == 0 ? profile : folder.path() / "profile_pass1.csv";
        std::ostringstream out;
        report_frame_profile(timer, profile, pass, out);
        // The summary is taken from the timer's own printer, so this checks the prefix, the order
        // of the two lines and the path, but not the summary's figures.
        EXPECT_EQ(out.str(), "Frame profile (port-only): " + tovik::print_frame_time_summary(timer, 0) +
                                 "\nFrame profile (port-only): per-frame CPU split -> " + written.string() +
                                 "\n");
        std::ifstream file(written);
        // The file opens with a comment line ahead of the column header. It has to be read off
        // first, or the header comparison would see the wrong line.
        std::string comment, header, row;
        std::getline(file, comment);
        std::getline(file, header);
        EXPECT_EQ(header, "frame,qpc_begin,qpc_end,sim_ms,script_ms,render_ms,present_ms,logic_cpu_ms")
            << pass;
        int rows = 0;
        while (std::getline(file, row)) ++rows;
        EXPECT_EQ(rows, 3) << pass;
    }
    // A path that cannot be written is the writer's error.
    std::ostringstream out;
    // The loop has already written `profile` as a regular file, so a path beneath it can't be
    // opened on any platform.
    EXPECT_THROW(report_frame_profile(timer, profile / "inside_a_file.csv", 0, out), std::runtime_error);
}

TEST(PassEndReports, TheHudsFinalStateNamesWhetherItsCalloutsAndTickerAreDrawn) {
    HudPassState scripts;
    scripts.location = 12;
    // The last three numbers are timer, squared distance and value. An undrawn callout prints only
    // the value (2.5), a drawn one only the timer and squared distance (1.5 and 16).
    scripts.callouts = {{7, 1, "EXIT", 0.0f, 0.0f, 2.5f}};
    scripts.ticker = {{3, 2, "Find the exit"}};
    scripts.pda_quips = {{"HQ", "Go"}};
    scripts.interact_messages = {{9, "Open"}};
    HudPassState drawn = scripts;
    drawn.location_text = "Dock";
    // Callouts and ticker take their wording from separate flags: this one selects the callout's
    // form, while `gui_overlay` selects the ticker's.
    drawn.callouts_drawn = true;
    drawn.callouts = {{7, 1, "EXIT", 1.5f, 16.0f, 0.0f}};
    drawn.gui_overlay = true;
    struct Case {
        const char* name;
        HudPassState state;
        std::string expected;
    };
    // The quip and interact message lines are the same in both full cases, since neither flag
    // affects them. A default state prints nothing, so the location line too depends on there
    // being a location.
    const Case cases[] = {
        {"nothing", {}, ""},
        {"the scripts' list without the overlay", scripts,
         "HUD location (004ffb50 +130): id 12\n"
         "HUD callout (hud +6e8, not drawn): key 7 slot 1 \"EXIT\" value 2.5\n"
         "HUD ticker slot 3 (hud +100, not drawn without --gui-overlay): priority 2 \"Find the exit\"\n"
         "HUD PDA quip (hud +0, 00241da0): \"HQ\" \"Go\"\n"
         "Hotbox 9 interact message (+0xa0): \"Open\"\n"},
        {"drawn by the overlay", drawn,
         "HUD location (004ffb50 +130): id 12 \"Dock\"\n"
         "HUD callout (hud +6e8, drawn): key 7 slot 1 \"EXIT\" timer 1.5 distance^2 16\n"
         "HUD ticker slot 3 (hud +100, drawn by 003e7670): priority 2 \"Find the exit\"\n"
         "HUD PDA quip (hud +0, 00241da0): \"HQ\" \"Go\"\n"
         "Hotbox 9 interact message (+0xa0): \"Open\"\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        report_hud_pass_end(c.state, out);
        EXPECT_EQ(out.str(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace pass_end_reports_test
