#include "frontend_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_app_disc.h"
#include "frontend_disc_fixture.h"
#include "frontend_session.h"
#include "port_settings.h"
#include "port_settings_page.h"
#include "sound_host_fixture.h"

namespace frontend_app_test {

using tovik::FrontendOptions;
using tovik::frontend_fixture::AppDisc;
using tovik::test::error_of;
namespace disc_test = tovik::disc_test;
namespace fixture = tovik::frontend_fixture;

// Standard output of the action, which runs to its end or its error.
std::string output_of(const std::function<void()>& action, std::string* error = nullptr) {
    ::testing::internal::CaptureStdout();
    const std::string failure = error_of(action);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (error) *error = failure;
    else
        EXPECT_EQ(failure, "");
    return out;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

TEST(FrontendApp, HiddenRunsNeedAScript) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    FrontendOptions options;
    options.iso = disc.iso;
    options.hidden = true;
    options.card_folder = disc.dir.path() / "card";
    std::string error;
    const std::string out = output_of([&] { tovik::FrontendApp app(disc.opened->image, options); }, &error);
    EXPECT_EQ(error, "--frontend hidden runs need a script");
    EXPECT_EQ(out, "");  // nothing was read from the disc
    EXPECT_FALSE(std::filesystem::exists(options.card_folder));
}

}  // namespace frontend_app_test

namespace frontend_app_test {

// What Python's wave module reads of a WAV file: "frames rate channels",
// or "" when python3 cannot run here.
std::string python_wave(const std::filesystem::path& wav, const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "wave.txt";
    const std::string command =
        "python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
        "open(sys.argv[2], 'w').write('%d %d %d' % (w.getnframes(), w.getframerate(), w.getnchannels()))\" \"" +
        wav.string() + "\" \"" + out.string() + "\"";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST(FrontendApp, HiddenScriptRunPlaysTheIntroThenTheSplashAndTheTitle) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, true);
    FrontendOptions options = disc.hidden("300 -\n300 cross\n");
    options.audio_wav = disc.dir.path() / "mix.wav";
    tovik::FrontendResult result;
    const std::string out = output_of([&] { result = tovik::run_frontend_once(disc.opened->image, options); });
    EXPECT_EQ(lines_with(out, "memory card backups"),
              std::vector<std::string>{"Front end: memory card backups (port-only): 10 kept in " +
                                       (options.card_folder / "backups").string()});
    EXPECT_EQ(lines_with(out, "Front end: frame "),
              (std::vector<std::string>{"Front end: frame 1 state 0x9 STATE9",
                                        "Front end: frame 480 state 0xd MOVIE_INTRO.MVX",
                                        "Front end: frame 488 state 0x1 STATE1",
                                        "Front end: frame 489 state 0x2 SCREEN",
                                        "Front end: frame 489 focus splash",
                                        "Front end: frame 549 state 0x2 TITLESCR",
                                        "Front end: frame 549 focus title"}));
    EXPECT_EQ(lines_with(out, "loading screen 1"),
              (std::vector<std::string>{"Front end: recorded 002c7d90 loading screen 1 ROOT layer 1000",
                                        "Front end: recorded 002c7d90 loading screen 1 SPLASH layer 1000"}));
    EXPECT_EQ(out.rfind("Front end: loading fonts, strings, award tables and screens...\n", 0), 0U);
    // A hidden run has no output: the movie's sound is counted, never submitted.
    EXPECT_EQ(lines_with(out, "movie audio (port-only A/B)"),
              std::vector<std::string>{"Front end: movie audio (port-only A/B) INTRO.MVX frames 480..488: PCM 23808 "
                                       "frames in 2 calls, max chunk 16640 frames (346.7 ms); submit 0 calls, 0.00 ms "
                                       "total, 0.00 ms max; no output device stats"});
    EXPECT_EQ(result.level, std::nullopt);  // the script ran out
    EXPECT_FALSE(result.window_closed);
    EXPECT_EQ(result.frames, 600U);
    EXPECT_TRUE(result.captures.empty());
    const std::string wave = python_wave(options.audio_wav, disc.dir.path());
    if (wave.empty()) GTEST_SKIP() << "python3 is needed to read the WAV file";
    EXPECT_EQ(wave, "480000 48000 2");  // 800 stereo frames a step
}

TEST(FrontendApp, PassesEndAtTheHandOffAndGoOnAfterTheLevel) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    const FrontendOptions options = disc.hidden("2 -\n");
    std::unique_ptr<tovik::FrontendApp> app;
    output_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, options); });
    tovik::FrontendSession& session = app->session();
    EXPECT_FALSE(session.online_available()) << "LAN Play is offered only with a LAN session";
    session.flow().state = 14;  // a pass entered at the hand-off runs no frame
    session.flow().level_name = "TORONTO1";
    tovik::FrontendResult first;
    std::string out = output_of([&] { first = app->run(); });
    EXPECT_EQ(first.level, std::optional<std::string>("TORONTO1"));
    EXPECT_EQ(first.frames, 0U);
    EXPECT_EQ(out, "Front end: level load (state 0xe) of TORONTO1 after 0 frames\n");
    EXPECT_EQ(session.frame_counter(), 0);

    // This front end holds no network level to keep for the next mission.
    EXPECT_EQ(tovik::test::error_of([&] { app->resume_after_level(12, 0x14, true); }),
              "Front end can retain only a torn-down network level");
    EXPECT_EQ(session.flow().state, 14);  // refused before anything changed
    // Without a core the level end and the release change nothing.
    EXPECT_EQ(app->network_core(), nullptr);
    EXPECT_FALSE(app->network_session_open());
    EXPECT_FALSE(app->opened_network_session());
    EXPECT_EQ(output_of([&] {
                  app->leave_network_game_session({}, true);
                  app->release_network_level();
              }),
              "");
    EXPECT_EQ(tovik::test::error_of([&] { app->resume_after_level(12, 0x14, true); }),
              "Front end can retain only a torn-down network level");

    tovik::FrontendResult second;
    out = output_of([&] { second = app->resume_after_level(12, 0x14, false); });
    EXPECT_EQ(second.level, std::nullopt);
    EXPECT_EQ(second.frames, 2U);  // the script's two frames, from state 12
    EXPECT_EQ(out.rfind("Front end: resumed after the level end (state 0xc, previous 0x14); script line 1 of 1\n", 0),
              0U)
        << out;
    EXPECT_NE(out.find("Front end: frame 1 state 0x"), std::string::npos);
    out = output_of([&] { second = app->run(); });  // the script has run out: no frame
    EXPECT_EQ(second.frames, 2U);
    EXPECT_EQ(out, "");
}

// What a level asks of the front end that handed it off: the sound
// volumes its host starts from, taken back at its end; the pictures its
// debrief draws with (the session's own table); and, without a network
// level, no lobby session to destroy, no reports and no platform tags.
TEST(FrontendApp, ALevelTakesTheFrontEndsVolumesAndPicturesAndGivesTheVolumesBack) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    const FrontendOptions options = disc.hidden("2 -\n");
    std::unique_ptr<tovik::FrontendApp> app;
    output_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, options); });
    tovik::snd743::VolumeState level = app->level_sound_state();
    EXPECT_EQ(level.group_masters[3], 1024);
    level.group_masters[3] = 512;
    level.group_masters[16] = 700;
    level.play_mode = 2;
    app->adopt_level_sound_state(level);
    const tovik::snd743::VolumeState back = app->level_sound_state();
    EXPECT_EQ(back.group_masters, level.group_masters);
    EXPECT_EQ(back.play_mode, 2);

    ASSERT_TRUE(app->session().services().texture_table);
    EXPECT_EQ(&app->decoded_pictures(), app->session().services().texture_table());

    EXPECT_EQ(output_of([&] { app->lobby_destroy_in_level(0); }),
              "Front end: 002ca640(app, 0) cGameFrontEnd_LobbyDestroy in the network level: no lobby session "
              "(004294c0 is 0)\n");
    EXPECT_TRUE(app->send_lobby_reports().empty());
    EXPECT_FALSE(app->player_platform_badge("KERR"));
}

TEST(FrontendApp, ALevelChosenOnTheTitleHandsItOffAtState14AndTheNextPassStartsAt12) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, true);
    std::unique_ptr<tovik::FrontendApp> app;
    output_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, disc.hidden("300 -\n700 cross\n")); });
    tovik::FrontendSession& session = app->session();
    tovik::gui::GuiRuntime& runtime = session.runtime();
    // The disc's command centre has no buttons: once the title shows, the
    // runtime is asked for the training mission as its "play_mission"
    // button asks for it, through the runtime's own fields.
    std::int64_t chosen_at = -1;
    runtime.frame_hook = [&] {
        const auto& screens = runtime.canvas.children;
        if (chosen_at >= 0 || screens.empty() || (screens.back()->type & 0xFF) != 3) return;
        chosen_at = session.frame_counter();
        runtime.select_level(17);
        runtime.level_name = "TRAINING";
        runtime.start_requested = true;
        runtime.start_networked = false;
        runtime.start_training = true;
        runtime.previous_flow_request = runtime.flow_request;
        runtime.flow_request = 3;
    };
    tovik::FrontendResult first;
    std::string out = output_of([&] { first = app->run(); });
    ASSERT_EQ(chosen_at, 550);  // the first GUI step that finds the title on top
    EXPECT_EQ(first.level, std::optional<std::string>("TRAINING"));
    EXPECT_EQ(session.flow().state, 14);
    EXPECT_FALSE(first.window_closed);
    EXPECT_LT(first.frames, 1000U);  // the pass ended before the script did
    EXPECT_EQ(lines_with(out, "level load"),
              std::vector<std::string>{"Front end: level load (state 0xe) of TRAINING after " +
                                       std::to_string(first.frames) + " frames"});
    EXPECT_NE(out.find("'TRAINING_SOL.MVX': not in ZMOVIES.HOG"), std::string::npos) << out;
    // The screens were released before the level: the title is gone.
    EXPECT_NE(out.find("Front end: recorded 004139c0 resource release (the GUI files stay decoded on the host)\n"
                       "Front end: recorded 0037a9f0 x3; 001698c0, 003d1700, 002c9e20, 001450f0, 002c9c80\n"),
              std::string::npos);
    EXPECT_TRUE(runtime.canvas.children.empty());
    EXPECT_EQ(session.start_state().level_index, 17);  // the chosen slot reached the flow

    runtime.frame_hook = nullptr;
    out = output_of([&] { app->resume_after_level(12, 0x14, false); });
    const std::vector<std::string> screens = lines_with(out, "Front end: frame ");
    ASSERT_FALSE(screens.empty()) << out;
    // State 12 asks for the level's closing movie in its first frame and
    // waits for it in state 13.
    EXPECT_EQ(out.rfind("Front end: resumed after the level end (state 0xc, previous 0x14)", 0), 0U) << out;
    EXPECT_NE(out.find("'TRAINING_EOL.MVX': not in ZMOVIES.HOG"), std::string::npos) << out;
    EXPECT_EQ(screens.front(), "Front end: frame " + std::to_string(first.frames + 1) + " state 0xd STATE13");
    // The hand-off released the screens: the front end comes back through
    // its first screen, the command centre the start request came from.
    ASSERT_FALSE(runtime.canvas.children.empty()) << out;
    EXPECT_EQ(runtime.canvas.children.back()->name, "center");
    EXPECT_FALSE(runtime.start_requested);
}

TEST(FrontendApp, SettingsSourceAndVsyncAsThePlaySessionReadsThem) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    const std::filesystem::path file = disc.dir.path() / "port_settings.txt";
    std::ofstream(file) << "coop_partner=1\n";
    struct Case {
        std::filesystem::path settings_path;
        bool vsync;
        std::string source;
        bool coop_partner;
    };
    const Case cases[] = {
        {{}, true, "memory (no settings file)", false},
        {file, false, file.string(), true},
    };
    for (const Case& c : cases) {
        FrontendOptions options = disc.hidden("2 -\n");
        options.settings_path = c.settings_path;
        options.vsync = c.vsync;
        std::unique_ptr<tovik::FrontendApp> app;
        output_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, options); });
        EXPECT_EQ(app->settings_source(), c.source);
        EXPECT_EQ(app->vsync(), c.vsync);
        EXPECT_EQ(app->current_port_settings().coop_partner, c.coop_partner) << c.source;
    }
}

TEST(FrontendApp, AudioDeviceScheduleAndMemoryReport) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    FrontendOptions options = disc.hidden("301 -\n");
    options.audio_device_test = "0:absent,300:back";
    options.memory_report = true;
    const std::string out = output_of([&] { tovik::run_frontend_once(disc.opened->image, options); });
    if (out.find("Front end: no audio output (") != std::string::npos) GTEST_SKIP() << out;
    EXPECT_EQ(lines_with(out, "audio device test"),
              std::vector<std::string>{"Front end: audio device test (port-only) at frame 300: device back"});
    const std::vector<std::string> screens = lines_with(out, "Front end: frame 1 state");
    ASSERT_EQ(screens.size(), 1U);
    EXPECT_TRUE(std::regex_match(screens[0], std::regex(R"(Front end: frame 1 state 0x9 STATE9 \((private \d+ KB, handles \d+, heap in use (\d+ KB|unavailable)|memory unavailable)\))")))
        << screens[0];
    const std::string summary = tovik::memory_summary();
    EXPECT_TRUE(summary == "memory unavailable" || summary.starts_with("private ")) << summary;
}

TEST(FrontendApp, PacedScriptPassesWriteTheirOwnFrameTimes) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    FrontendOptions options = disc.hidden("3 -\n");
    options.frame_pacing = true;
    options.frame_times = disc.dir.path() / "t.txt";
    std::unique_ptr<tovik::FrontendApp> app;
    output_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, options); });
    std::string out = output_of([&] { EXPECT_EQ(app->run().frames, 3U); });
    EXPECT_EQ(lines_with(out, "frame pacing (port-only) vsync on, display 0 Hz").size(), 1U);
    EXPECT_EQ(lines_with(out, "frame intervals ->"),
              std::vector<std::string>{"Front end: frame pacing (port-only) frame intervals -> " +
                                       (disc.dir.path() / "t_frontend0.txt").string()});
    out = output_of([&] { EXPECT_EQ(app->run().frames, 3U); });  // the script has run out
    EXPECT_TRUE(std::filesystem::exists(disc.dir.path() / "t_frontend0.txt"));
    EXPECT_TRUE(std::filesystem::exists(disc.dir.path() / "t_frontend1.txt"));
    EXPECT_FALSE(std::filesystem::exists(disc.dir.path() / "t.txt"));
}

// Without the online lobby or a LAN session nothing could ever meet a lobby
// wait, so the script is refused rather than held for good.
TEST(FrontendApp, LobbyWaitsNameWhatTheyNeed) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    const std::pair<const char*, const char*> cases[] = {
        {"waitgames 1", "the online lobby or a LAN session"},
        {"waitmission 3", "a LAN session"},
        {"waitmessages 2", "the online lobby"},
        {"waitplayers 2", "the online lobby"},
    };
    for (const auto& [wait, needs] : cases) {
        SCOPED_TRACE(wait);
        const FrontendOptions options = disc.hidden(std::string("2 -\n") + wait + "\n1 cross\n");
        std::string error;
        tovik::FrontendResult result;
        output_of([&] { result = tovik::run_frontend_once(disc.opened->image, options); }, &error);
        const std::string name = std::string(wait).substr(0, std::string(wait).find(' '));
        EXPECT_EQ(error, "Front-end script: " + name + " needs " + needs + ", which this front end does not have");
    }
}

// A hidden pass keeps the profile too: three script iterations, each frame
// timed in its session, sound, upload and draw steps.
TEST(FrontendApp, AHiddenPassProfilesEveryFramesSteps) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    FrontendOptions options = disc.hidden("3 -\n");
    options.profile_ms = 60000.0;  // no frame is slow enough for a line of its own
    const std::string out = output_of([&] { tovik::run_frontend_once(disc.opened->image, options); });
    const std::vector<std::string> pass = lines_with(out, "Front end profile (port-only) pass 0: ");
    ASSERT_EQ(pass.size(), 1U) << out;
    const std::regex expected(R"(Front end profile \(port-only\) pass 0: 3 iterations, 0 over 60000\.0 ms, )"
                              R"(worst [0-9.]+ ms; totals \(ms / calls\):( \(work\) [0-9.]+/0)?)"
                              R"(( draw_list [0-9.]+/[0-3])? session [0-9.]+/3 sound_mix [0-9.]+/3 uploads [0-9.]+/3)");
    EXPECT_TRUE(std::regex_match(pass[0], expected)) << pass[0];
}

TEST(FrontendApp, MovieAudioOtherThan48kHzStereoIsDroppedOnce) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, true, 44100);
    FrontendOptions options = disc.hidden("490 -\n");
    options.audio_device_test = "0:absent";  // an output that needs no sound card
    std::string error;
    const std::string out = output_of([&] { tovik::run_frontend_once(disc.opened->image, options); }, &error);
    if (out.find("Front end: no audio output (") != std::string::npos) GTEST_SKIP() << out;
    EXPECT_EQ(error, "");
    EXPECT_EQ(lines_with(out, "audio output muted"),
              std::vector<std::string>{
                  "Front end: audio output muted for --test-audio-device (port-only test), no device at startup "
                  "(simulated)"});
    EXPECT_EQ(lines_with(out, "not played"),
              std::vector<std::string>{
                  "Front end: movie audio 44100 Hz x 2 not played (the host output is 48 kHz stereo)"});
    // Its samples are counted but none is submitted; the output's counters
    // are reported beside them.
    const std::vector<std::string> report = lines_with(out, "movie audio (port-only A/B)");
    ASSERT_EQ(report.size(), 1U) << out;
    EXPECT_TRUE(report[0].starts_with("Front end: movie audio (port-only A/B) INTRO.MVX frames 480..488: PCM 23808 "
                                      "frames in 2 calls, max chunk 16640 frames (346.7 ms); submit 0 calls, 0.00 "
                                      "ms total, 0.00 ms max; device underruns +0, silent +"))
        << report[0];
    EXPECT_TRUE(report[0].ends_with(", losses +0, queue peak 0.0 ms")) << report[0];
}

}  // namespace frontend_app_test

namespace frontend_app_test {

// "W H" of a BMP as PIL opens it, or "" where python3 has no PIL.
std::string pil_size(const std::filesystem::path& bmp, const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "size.txt";
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                         "open(sys.argv[2], 'w').write('%d %d' % im.size)\" \"" +
                                bmp.string() + "\" \"" + out.string() + "\"";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST(FrontendApp, ScreensAreCaptured45FramesAfterTheirChangeWithListedFramesBetween) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, true);
    FrontendOptions options = disc.hidden("300 -\n300 cross\n");
    options.capture_folder = disc.dir.path() / "captures";
    options.capture_frames = {10};
    tovik::FrontendResult result;
    const std::string out = output_of([&] { result = tovik::run_frontend_once(disc.opened->image, options); });
    // The intro's name lasts 8 frames (no capture: 180 are needed), the
    // unnamed screen 60 (captured at 45 after it), the title to the end.
    const std::filesystem::path folder = options.capture_folder;
    const std::vector<std::string> expected = {(folder / "00_FRAME_f00010.bmp").string(),
                                               (folder / "01_SCREEN_f00534.bmp").string(),
                                               (folder / "02_TITLESCR_f00594.bmp").string()};
    EXPECT_EQ(result.captures, expected);
    EXPECT_EQ(lines_with(out, "Front end: capture "),
              (std::vector<std::string>{"Front end: capture " + expected[0], "Front end: capture " + expected[1],
                                        "Front end: capture " + expected[2]}));
    for (const std::string& path : expected) {
        const std::string size = pil_size(path, disc.dir.path());
        if (size.empty()) GTEST_SKIP() << "PIL is needed to read the captures";
        EXPECT_EQ(size, "640 448") << path;
    }
}

}  // namespace frontend_app_test

namespace frontend_app_test {

// The Port Settings page's commits reach the front end: a vsync change prints
// one line, an unchanged vsync none.
TEST(FrontendApp, PortSettingsPageChangesVsyncOnlyWhenItChanges) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    auto store = std::make_shared<tovik::PortSettingsStore>(disc.dir.path() / "port_settings.txt");
    tovik::PortSettingsPage page(store, {});
    FrontendOptions options = disc.hidden("2 -\n");
    options.settings_store = store;
    options.port_settings_page = &page;
    std::unique_ptr<tovik::FrontendApp> app;
    output_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, options); });
    struct Case {
        const char* name;
        const char* settings;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"off", "vsync=0\n", "Front end: vsync (port-only) off from the Port Settings page\n", ""},
        {"unchanged", "vsync=0\nframe_overlay=1\n", "", ""},
        {"on", "vsync=1\n", "Front end: vsync (port-only) on from the Port Settings page\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const std::string out = output_of([&] { page.commit(store->settings(), tovik::parse_port_settings(c.settings), "test"); });
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines_with(out, "Front end:"), lines_with(c.out, "Front end:"));
        EXPECT_EQ(err, c.err);
    }
    // The page's lines wait for the next step, which prints them with its
    // frame; the page wants no input, so the script's frames run.
    const std::string written =
        "Port settings page (port-only): test, written to " + (disc.dir.path() / "port_settings.txt").string();
    tovik::FrontendResult result;
    const std::string out = output_of([&] { result = app->run(); });
    EXPECT_EQ(result.frames, 2U);
    EXPECT_EQ(lines_with(out, "written to"),
              std::vector<std::string>(3, "Front end: " + written + " at front-end frame 0"));
}

}  // namespace frontend_app_test

namespace frontend_app_test {

TEST(FrontendApp, ThePortMenuOpensOverTheTitleAndNamesWhyItStaysClosedBefore) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, true);
    FrontendOptions options = disc.hidden("570 -\n");
    options.port_menu_frames = {3, 560, 562, 565};
    const std::string out = output_of([&] { tovik::run_frontend_once(disc.opened->image, options); });
    EXPECT_EQ(lines_with(out, "port menu"),
              (std::vector<std::string>{
                  "Front end: port menu (port-only) not opened: not in the front end's menus (a movie, the boot or a "
                  "level load) (--frontend-test-port-menu) at front-end frame 2",
                  "Front end: port menu (port-only) opened (--frontend-test-port-menu) at front-end frame 559",
                  "Front end: recorded port-only port menu opened (F7)",
                  "Front end: port menu (port-only) closed (--frontend-test-port-menu) at front-end frame 561",
                  "Front end: recorded port-only port menu closed (F7)",
                  "Front end: port menu (port-only) opened (--frontend-test-port-menu) at front-end frame 564"}));
}

}  // namespace frontend_app_test

namespace frontend_app_test {

// LAN Play on the loopback network: the session, its mod policy and a
// loopback peer hosting mission 3 are set up with the front end, in order.
TEST(FrontendApp, LanPlayOnTheLoopbackNetworkSetsUpTheSessionAndThePeer) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    FrontendOptions options = disc.hidden("2 -\n");
    options.lan_play = true;
    options.lan_loopback = true;
    options.loopback_peer_mission = 3;
    options.lan_mod_policy = "Equal";
    std::unique_ptr<tovik::FrontendApp> app;
    const std::string out =
        output_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, options); });
    const std::vector<std::string> expected{
        "Front end: LAN Play (port-only, 132ln1) shown on the online / offline select (--lan-play)",
        "Front end: LAN mod policy (port-only, 132md5) equal (--lan-mod-policy)",
        "Front end: LAN session (port-only, 132ln3) on the loopback network (--lan-loopback, no beacons)",
        "Front end: LAN loopback peer (port-only test, 132ln4) hosts mission 3 as LOOPBACK PEER",
    };
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const std::size_t found = out.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + line.size();
    }
    EXPECT_TRUE(app->network_session_open());
    // The select's "lan" button asks the session whether LAN Play is offered.
    EXPECT_TRUE(app->session().online_available());
    // A LAN session that has neither hosted nor joined opened no network game
    // (the loopback peer stands for another machine).
    EXPECT_FALSE(app->opened_network_session());

    // Without --lan-loopback the peer has no network to host on.
    options.lan_loopback = false;
    std::string error;
    output_of([&] { tovik::FrontendApp refused(disc.opened->image, options); }, &error);
    EXPECT_EQ(error, "--lan-loopback-peer needs --lan-loopback");
}

}  // namespace frontend_app_test
