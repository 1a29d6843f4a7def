#include "level_hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world.h"
#include "error_text.h"
#include "gui_decor_assets.h"
#include "gui_font.h"
#include "hud_map_camera.h"
#include "ie_file.h"
#include "hud_targets.h"
#include "hud_screen_files.h"
#include "iso_fixture.h"
#include "level_disc_hud.h"
#include "level_disc_scripts.h"
#include "level_frame_loop.h"
#include "level_mission_scripts.h"
#include "mission_script_host.h"
#include "play_gui_host.h"
#include "play_options.h"
#include "population.h"
#include "solo_actor_simulation.h"
#include "temp_dir.h"

namespace level_hud_test {
namespace {

using tovik::test::error_of;
namespace fixture = tovik::level_disc_fixture;

// The level's scripts and the HUD's files on a disc, a player in an actor
// world, the mission script host set up.
struct HudLevel {
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::play::PlayOptions options;
    tovik::Population population;
    std::ostringstream out;
    std::unique_ptr<tovik::play::MissionScriptLevel> mission;

    explicit HudLevel(bool gui_overlay, std::vector<tovik::disc_test::FixtureFile> hud_files =
                                            fixture::hud_disc_files()) {
        options.mission = "TESTLVL";
        options.gui_overlay = gui_overlay;
        tovik::PopulationNpc player_record;
        player_record.id = 0x00030000;
        population.npcs = {player_record};
        // The pathed object init::StartLevel triggers.
        population.objects = {fixture::triggered_pathed_object()};
        std::vector<tovik::disc_test::FixtureFile> files = fixture::mission_script_files("TESTLVL");
        for (auto& file : hud_files) files.push_back(std::move(file));
        open = std::make_unique<tovik::disc_test::OpenImage>(
            tovik::disc_test::make_iso(dir.path(), "hud", files));
        mission = tovik::play::set_up_mission_scripts(
            {open->image, options, population, actors, player, 21}, out);
        out.str("");
    }
    std::unique_ptr<tovik::play::LevelHud> set_up() {
        return tovik::play::set_up_mission_hud(open->image, options, *mission, out);
    }
};

const char kInterfaceLine[] =
    "Interface script iarcade::Init (00136990): 5 native calls (0 deferred); text colours "
    "004f7d60 = (1, 1, 1, 1), 004f7d70 = (0, 1, 0, 0.75); fonts 004f7d40 = 0, *0055a278 = "
    "0xf0000001; pickup 004f7e70 = (0.784314, 0.705882, 0.156863, 1) (004f7e80 = 1); objectives "
    "004f7580 = (0.25, 1, 0.25, 1), 004f7590 = (0.474, 0.627, 0.701, 1), 004f75a0 = (0.329, 0.49, "
    "0.568, 1), 004f75b0 = (0.568, 0.513, 0.329, 1), fonts 0048ab20 = 1, 004f7560 = 0 (readers "
    "not hosted)\n";

TEST(LevelHud, TheInterfaceScriptRunsAndTheHudIsBuiltAndGivenToTheHost) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    for (const bool overlay : {false, true}) {
        SCOPED_TRACE(overlay);
        HudLevel level(overlay);
        auto hud = level.set_up();
        ASSERT_TRUE(hud->hud);
        EXPECT_EQ(level.mission->host->hud, &*hud->hud);
        EXPECT_EQ(hud->hud->radar_hosted, overlay);
        EXPECT_EQ(hud->decor != nullptr, overlay);
        ASSERT_TRUE(hud->game_gui);
        // The script's colours reached the HUD's settings and screen.
        EXPECT_EQ(hud->hud->interface_settings.text_colour(1),
                  (tovik::HudColour{0.0f, 1.0f, 0.0f, 0.75f}));
        EXPECT_EQ(hud->hud->screen->text_colour, (std::array<float, 4>{1, 1, 1, 1}));
        tovik::play::report_level_hud(*hud, level.out);
        const std::string drawn = overlay ? ", drawn by 003e7670 (--gui-overlay)\n"
                                          : ", not drawn without --gui-overlay\n";
        EXPECT_EQ(level.out.str(), std::string(kInterfaceLine) +
                                       "HUD object (00245f00): screen IARCADEN.IE 39 nodes, " +
                                       (overlay ? "12" : "7") + " elements, ticker element " +
                                       (overlay ? "5" : "0") + drawn);
        hud.reset();
        EXPECT_EQ(level.mission->host->hud, nullptr);
    }
}

TEST(LevelHud, TheServicesAnswerKeysHandlesAndArchiveReads) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(false);
    tovik::play::PlayHudServices services(level.open->image, nullptr);
    EXPECT_EQ(services.hud_object_key(0x1FF), services.hud_object_key(0xFF));
    EXPECT_EQ(services.hud_object_key(1), 0xF0000001u);
    EXPECT_EQ(services.hud_screen_handle(0x004ffb8c, "IAMAP"), 0xA0000001u);
    EXPECT_EQ(services.screen_handle("GuiGameScreen", "GAMEGUI"), 0xA0000002u);
    EXPECT_EQ(services.textures(), nullptr);
    EXPECT_EQ(services.widget_handle(0xA0000002u, "value_timer"), std::nullopt);
    std::vector<tovik::play::TimerTextWidget> widgets(2);
    widgets[0].name = "value_timer_description";
    widgets[1].name = "value_timer";
    services.timer_widgets = &widgets;
    EXPECT_EQ(services.widget_handle(0, "value_timer_description"), 0x41DB0001u);
    EXPECT_EQ(services.widget_handle(0, "value_timer"), 0x41DB0002u);
    EXPECT_EQ(services.widget_handle(0, "Value_Timer"), std::nullopt);

    std::vector<std::uint8_t> bytes;
    services.read_hog_member(bytes, "GAMEDATA\\COMMON\\IAMAP.HOG", "IAMAP.IE");
    EXPECT_EQ(bytes, tovik::test::hud_screen_file("IAMAP_LEVEL"));
    // An empty component stays one, and the disc's error passes through.
    const std::string missing = error_of(
        [&] { services.read_hog_member(bytes, "GAMEDATA\\\\COMMON\\IAMAP.HOG", "IAMAP.IE"); });
    EXPECT_FALSE(missing.empty());
    EXPECT_EQ(
        missing, error_of([&] {
            level.open->image.read_hog_member({"GAMEDATA", "", "COMMON", "IAMAP.HOG"}, "IAMAP.IE");
        }));
}

TEST(LevelHud, TheTimerHostServesTheGameGuiWidgetsAndLogsTheValueTimer) {
    tovik::play::PlayHudTimerHost timers;
    EXPECT_EQ(error_of([&] { timers.widget_flags(0x41DB0001u); }),
              "unhosted(0x244d10): the HUD timer text widgets");
    std::vector<tovik::play::TimerTextWidget> widgets(2);
    widgets[0].name = "value_timer_description";
    widgets[1].name = "value_timer";
    timers.timer_widgets = &widgets;
    for (const std::uint32_t bad : {0x41DB0000u, 0u, 0x41DB0003u}) {
        EXPECT_EQ(error_of([&] { timers.set_widget_flags(bad, 2); }),
                  "00244d10: timer widget handle " + std::to_string(bad) +
                      " is not a hosted GAMEGUI widget");
    }
    timers.set_widget_text(0x41DB0002u, "0:45");
    timers.set_widget_text(0x41DB0002u, widgets[1].text);  // its own text: unchanged
    timers.set_widget_colour(0x41DB0002u, {1, 0, 0, 1});
    EXPECT_EQ(timers.widget_text_length(0x41DB0002u), 4u);
    EXPECT_FALSE(timers.bound());
    EXPECT_FALSE(timers.is_network_host());
    struct Case {
        std::function<void()> call;
        std::string error;
    };
    for (const Case& c :
         {Case{[&] { timers.network_time(); },
               "unhosted(0x42b1a0): the network clock requested in solo play"},
          Case{[&] { timers.par_time(0); }, "HUD timers: par time not read"},
          Case{[&] { timers.objective_total(); }, "HUD timers: objective total not read"},
          Case{[&] { timers.objectives_complete(); }, "HUD timers: objectives not read"},
          Case{[&] { timers.mission_cue(1); }, "HUD timers: no mission cue"}}) {
        EXPECT_EQ(error_of(c.call), c.error);
    }

    // The value timer's log: a change at once, a shown timer every 300 frames.
    std::ostringstream out;
    timers.log_value_timer(out);  // no value widget yet: nothing
    timers.update_fields.global.value_widget = 0x41DB0002u;
    timers.frame = 10;
    timers.log_value_timer(out);  // hidden as logged: nothing
    timers.set_widget_flags(0x41DB0002u, 2);
    timers.frame = 11;
    timers.log_value_timer(out);
    timers.frame = 310;
    timers.log_value_timer(out);
    timers.frame = 311;
    timers.log_value_timer(out);
    timers.set_widget_flags(0x41DB0002u, 0);
    timers.frame = 312;
    timers.log_value_timer(out);
    EXPECT_EQ(out.str(),
              "HUD timer widget at frame 11: value_timer shown \"0:45\" colour (1, 0, 0, 1)\n"
              "HUD timer widget at frame 311: value_timer shown \"0:45\" colour (1, 0, 0, 1)\n"
              "HUD timer widget at frame 312: value_timer hidden colour (1, 0, 0, 1)\n");
}

// A timer that ran before the update and no longer does has its line; the
// global one is marked expired for the rest of the play.
TEST(LevelHud, ATimerThatStoppedRunningHasItsExpiryLine) {
    using Running = tovik::play::PlayHudTimerHost::Running;
    struct Case {
        Running before;
        Running after;
        std::string lines;
        bool expired;
    };
    for (const Case& c : {
             Case{{false, false}, {false, false}, "", false},
             Case{{true, true}, {true, true}, "", false},
             Case{{false, true}, {false, true}, "", false},
             Case{{true, false},
                  {false, false},
                  "HUD timer +6ac expired at frame 7: end 2.25, mission clock 2.5, wall 9000 ms "
                  "(personal: TimerExpiredMsg kind 2 on this console)\n",
                  false},
             Case{{false, true},
                  {false, false},
                  "HUD timer +6c4 expired at frame 7: end 1.500, mission clock 2.5, wall 9000 ms; "
                  "TimerExpired posted (authority)\n",
                  true},
             Case{{true, true},
                  {false, false},
                  "HUD timer +6ac expired at frame 7: end 2.25, mission clock 2.5, wall 9000 ms "
                  "(personal: TimerExpiredMsg kind 2 on this console)\n"
                  "HUD timer +6c4 expired at frame 7: end 1.500, mission clock 2.5, wall 9000 ms; "
                  "TimerExpired posted (authority)\n",
                  true},
         }) {
        tovik::play::PlayHudTimerHost timers;
        timers.frame = 7;
        timers.update_fields.personal.end = 2.25f;
        timers.update_fields.global.end = 1.5f;
        timers.update_fields.personal.running = c.after.personal;
        timers.update_fields.global.running = c.after.global;
        std::ostringstream out;
        timers.report_expiries(c.before, 2.5f, 9000, out);
        EXPECT_EQ(out.str(), c.lines);
        EXPECT_EQ(timers.global_expired, c.expired) << c.lines;
        // The float format of the lines that follow is the stream's own.
        out.str("");
        out << 1.5f;
        EXPECT_EQ(out.str(), "1.5");
    }
}

TEST(LevelHud, TheCueHostLogsCuesAndRefusesWhatItLacks) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(false);
    tovik::play::PlayMissionCueHost cues;
    std::ostringstream out;
    cues.out = &out;
    cues.frame = 40;
    cues.mission_cue(3);  // no mission host: no voice line
    cues.mission_host = level.mission->host.get();
    cues.frame = 41;
    cues.mission_cue(3);  // the level's voice-line number 9
    EXPECT_EQ(out.str(),
              "Mission time cue at frame 40: 00245400(0x15, 3) -> (cue <= 0: nothing)\n"
              "Mission time cue at frame 41: 00245400(0x15, 3) -> 9_21_3 (no sound)\n");
    EXPECT_EQ(cues.cues_played, (std::vector<std::string>{"", "9_21_3"}));
    EXPECT_FALSE(cues.bound());
    EXPECT_EQ(error_of([&] { cues.par_time(1); }),
              "unhosted(0x330c30): the loaded par time does not match the session mode");
    EXPECT_EQ(error_of([&] { cues.par_time(0); }),
              "unhosted(0x330c30): par time: no AWARDS level rows");
    cues.par_time_reason = "TESTLVL has no row";
    EXPECT_EQ(error_of([&] { cues.par_time(0); }),
              "unhosted(0x330c30): par time: TESTLVL has no row");
    cues.par_time_seconds = 300;
    EXPECT_EQ(cues.par_time(0), 300);
    cues.mission_host = nullptr;
    EXPECT_EQ(error_of([&] { cues.objective_total(); }),
              "unhosted(0x225cd0): objectives without the mission scripts");
    EXPECT_EQ(error_of([&] { cues.network_time(); }),
              "unhosted(0x42b1a0): the network clock requested in solo play");
}

// Each step advances the mission clock by its dt and checks the cues
// against the par time (4 s, thresholds at 1, 2 and 3 s) and the host's two
// every-stage objectives; the HUD timers run on the same clock.
TEST(LevelHud, TheStepChecksTheMissionTimeCuesOnTheMissionClock) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    struct Case {
        int succeeded_at_half;  // objectives succeeded after the half-time cue
        std::string lines;
    };
    const Case cases[] = {
        {0,
         "Mission time cue at frame 7: 00245400(0x15, 3) -> 9_21_3 (no sound)\n"
         "Mission time cue at frame 11: 00245400(0x15, 4) -> 9_21_4 (no sound)\n"},
        // 0.75 x 2 objectives is not above 2 done: no three-quarter cue.
        {2, "Mission time cue at frame 7: 00245400(0x15, 3) -> 9_21_3 (no sound)\n"},
    };
    for (const Case& c : cases) {
        HudLevel level(false);
        const auto hud = level.set_up();
        tovik::ActorHealth& health = level.actors.actor(level.player).health();
        health.max_hit_points = 100;
        health.max_armour = 50;
        // Full, so the meters stand still.
        health.hit_points = 100.0f;
        health.armour = 50;
        tovik::play::PlayMissionCueHost cues;
        cues.mission_host = level.mission->host.get();
        cues.par_time_seconds = 4;
        cues.out = &level.out;
        hud->cues = &cues;
        tovik::ObjectiveStages& stages = level.mission->host->objective_natives.stages();
        const std::uint32_t first = stages.add(-1);
        const std::uint32_t second = stages.add(-1);
        tovik::play::FrameLoop loop(level.actors, level.player, level.out);
        level.out.str("");
        for (int i = 0; i < 16; ++i) {
            tovik::play::step_level_hud(*hud, loop, 0.25f);
            ++loop.frame;
            if (loop.frame == 8 && c.succeeded_at_half == 2) {
                stages.set_outcome(first, true);
                stages.set_outcome(second, true);
            }
        }
        EXPECT_EQ(level.out.str(), c.lines);
        EXPECT_EQ(hud->cue_clock.clock, 4.0f);
        EXPECT_EQ(hud->last_cue, 4.0f);
        EXPECT_EQ(hud->timers->update_fields.clock, 4.0f);
    }
}

TEST(LevelHud, MissingFilesStopTheSetUp) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    std::vector<tovik::disc_test::FixtureFile> lacking = fixture::hud_disc_files();
    lacking[0].bytes = tovik::disc_test::make_hog(
        {{"IARCADEN.IE", tovik::test::hud_screen_file("IARCADEN_NO_nofire")},
         {"IARCADE.SO", fixture::interface_script()}});  // the build stops before textures
    HudLevel level(false, lacking);
    EXPECT_EQ(error_of([&] { level.set_up(); }),
              "HUD 003e8df4: the IE screen has no nofire element (null dereference)");
}

TEST(LevelHud, TheStepFollowsHealthShowsTheTickerAndReadsTheTuning) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(true);
    const auto hud = level.set_up();
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    level.out.str("");
    tovik::ActorHealth& health = level.actors.actor(level.player).health();
    health.max_hit_points = 100;
    health.hit_points = 100.0f;
    health.max_armour = 50;
    health.armour = 50;
    auto step = [&] {
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        loop.game_time += 1.0 / 30.0;
        ++loop.frame;
    };
    step();
    tovik::IeScreen& screen = *hud->hud->screen;
    EXPECT_EQ(screen.element(hud->hud->health_meter).playhead.end, 0.0f);
    health.hit_points = 60.0f;  // damage: the meter runs toward 18
    step();
    EXPECT_EQ(screen.element(hud->hud->health_meter).playhead.end, 18.0f);
    EXPECT_EQ(hud->radar_config, tovik::HudRadarConfig{});
    EXPECT_EQ(hud->danger_config, tovik::HudDangerConfig{});

    // The script's notice and a PDA message on the ticker, in turn: the
    // waiting PDA notice makes the first give way after 1.5 s shown; the
    // second shows 5 s and fades out over 5 s.
    level.mission->host->hud->post_ticker_notice("Reach the exit");
    level.mission->host->hud->add_pda_message(
        "Kerr", "Meet me", [](const std::string&) { return std::optional<std::string>("New PDA"); },
        false);
    for (int i = 0; i < 400; ++i) step();
    EXPECT_EQ(hud->hud->pda_messages.size(), 1u);
    // The health meter plays one unit a frame from the hit's step on, to 18;
    // each step it moves in has its line, the ticker's among them.
    std::string meters;
    for (int frame = 1; frame <= 19; ++frame) {
        const std::string at = std::to_string(std::min(frame, 18));
        meters += "HUD meters at frame " + std::to_string(frame) + " (port-only): health 60 of 100, meter at " + at +
                  (frame < 19 ? " (to 18)" : "") + "; armour 50 of 50, meter at 0\n";
        if (frame == 2) meters += "HUD ticker at frame 2 (003f9e60, drawn by 003e7670): shows slot 0 \"Reach the exit\"\n";
    }
    EXPECT_EQ(
        level.out.str(),
        meters +
        "HUD ticker at frame 80 (003f9e60, drawn by 003e7670): slot 0 retired\n"
        "HUD ticker at frame 81 (003f9e60, drawn by 003e7670): shows slot 1 \"New PDA\"\n"
        "HUD ticker at frame 399 (003f9e60, drawn by 003e7670): slot 1 retired\n");
    // The screen's text clock follows the game time.
    EXPECT_EQ(screen.text_object(hud->hud->info_bar_text).last_clock,
              static_cast<float>(static_cast<std::int32_t>(402.0 / 30.0 * 1000.0)));

    // Tuning changed by the scripts is read each step.
    level.mission->host->context.engine_cell("game::RadarPixWid") = std::uint32_t{70};
    step();
    EXPECT_EQ(hud->radar_config.radius, 70);
}

// The same target on the overlay's map: the combat frame's add gives it a
// sprite in the map's blue, lying on its object's world matrix at the map's
// sprite scale (turned flat under the map's camera), placed again as the
// object moves; its recolour and its removal follow, and the faded sprite
// is released a tenth of a second later, only with the scripts' scheduler.
TEST(LevelHud, ATargetsMapSpriteLiesOnItsObjectAndIsReleasedAfterItsFade) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    for (const bool scheduler : {true, false}) {
        SCOPED_TRACE(scheduler ? "with the scripts' scheduler" : "without it");
        HudLevel level(true);
        const auto hud = level.set_up();
        tovik::play::FrameLoop loop(level.actors, level.player, level.out);
        level.actors.actor(level.player).health() = {100.0f, 100, 50, 50};
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        tovik::GuiFontSet fonts;
        tovik::PlayGuiHost host{&fonts, [](const std::string& key) -> std::optional<std::string> { return key; }};
        host.map_state = tovik::HudMapState{tovik::map_camera_for_level(-1, {}), {}};
        const std::vector<std::uint8_t> bytes = tovik::test::hud_screen_file("IAMAP_LEVEL");
        host.map_screen.emplace(tovik::parse_ie_file(bytes.data(), bytes.size()), 0, nullptr);
        host.map_nodes = tovik::bind_iamap_radar_nodes(*host.map_screen);
        hud->objective_markers.host = &host;
        if (!scheduler) hud->host = nullptr;
        std::array<float, 4> where{3.0f, 8.0f, 0.0f, 1.0f};
        hud->map_sprite_pose = [&where](std::uint32_t id) -> std::optional<tovik::IeMatrix> {
            if (id != 42) return std::nullopt;
            return tovik::IeMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, where}};
        };
        bool alive = true;
        hud->blip_object_alive = [&alive](std::uint32_t id) { return id == 42 && alive; };
        tovik::HudTargetMarker marker;
        marker.marker = 0;
        marker.id = 42;
        const auto event = [&marker](tovik::HudMarkerEvent kind, std::uint8_t colour) {
            marker.kind = kind;
            marker.level = colour;
            return tovik::hud_sprite_event(marker);
        };
        tovik::HudMarkerSet& sprites = host.map_markers;
        hud->target_sprites = {event(tovik::HudMarkerEvent::add, 0)};
        loop.frame = 1;
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        const std::optional<std::size_t> index = sprites.sprite_of(tovik::kHudTargetSpriteKeyBase);
        ASSERT_TRUE(index.has_value());
        const tovik::IeElement& element = host.map_screen->element(sprites.sprites[*index].element);
        EXPECT_EQ(element.colour, (std::array<std::uint8_t, 4>{76, 76, 255, 255}));
        // Flat under the map's camera: the sprite's depth axis stands up,
        // its up axis runs along the ground, each 1.25 long; its place is
        // the object's.
        const auto near = [](const std::array<float, 4>& row, const std::array<float, 4>& want) {
            for (std::size_t k = 0; k < 4; ++k)
                if (std::abs(row[k] - want[k]) > 1e-5f) return false;
            return true;
        };
        EXPECT_TRUE(near(element.matrix[0], {1.25f, 0, 0, 0}));
        EXPECT_TRUE(near(element.matrix[1], {0, 0, -1.25f, 0}) || near(element.matrix[1], {0, 0, 1.25f, 0}));
        EXPECT_TRUE(near(element.matrix[2], {0, 1.25f, 0, 0}) || near(element.matrix[2], {0, -1.25f, 0, 0}));
        EXPECT_TRUE(near(element.matrix[3], where));
        where = {5.0f, 9.0f, 0.0f, 1.0f};
        hud->target_sprites = {event(tovik::HudMarkerEvent::update, 1)};
        loop.frame = 2;
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        EXPECT_TRUE(near(element.matrix[3], where));
        EXPECT_EQ(element.colour, (std::array<std::uint8_t, 4>{127, 255, 127, 255}));
        // Removed: it fades and waits for its release.
        hud->target_sprites = {event(tovik::HudMarkerEvent::remove, 0)};
        loop.game_time = 1.0;
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        EXPECT_FALSE(sprites.sprite_of(tovik::kHudTargetSpriteKeyBase));
        for (int step = 0; step < 30; ++step) {
            loop.game_time += 0.05;
            host.map_screen->advance(0.05f);
            tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        }
        EXPECT_EQ(sprites.sprites[*index].removed, scheduler);
        EXPECT_TRUE(hud->map_sprite_releases.empty());
        // A change for a sprite the map never had changes nothing.
        hud->target_sprites = {event(tovik::HudMarkerEvent::update, 1)};
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        EXPECT_EQ(sprites.sprites.size(), 1u);
        hud->objective_markers.host = nullptr;
    }
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

TEST(LevelHud, TheScriptsCalloutsReachTheHudOnceItsTextLayoutIsBound) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(true);
    const auto hud = level.set_up();
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    // The HUD step refuses a zero maximum; the player's meters need theirs.
    tovik::ActorHealth& health = level.actors.actor(level.player).health();
    health.max_hit_points = 100;
    health.hit_points = 100.0f;
    health.max_armour = 50;
    health.armour = 50;
    level.mission->host->hud_state.set_callout(0x00030000, 0, "Kerr", 0.0f, false);
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_TRUE(hud->hud->callouts.empty());  // no text layout yet

    hud->hud->line_count = [](const tovik::IeTextObject&) { return 1; };
    hud->hud->font_height = [](std::int32_t) { return 10; };
    hud->hud->text_layout_bound = true;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    ASSERT_EQ(hud->hud->callouts.size(), 1u);
    EXPECT_EQ(hud->hud->callouts[0].object_key, 0x00030000u);
    tovik::IeScreen& screen = *hud->hud->screen;
    const tovik::IeElement& element = screen.element(hud->hud->callouts[0].element);
    EXPECT_EQ(screen.text_objects.at(static_cast<std::size_t>(element.text_object)).text, "Kerr");

    level.mission->host->hud_state.remove_callout(0x00030000, 0);
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_TRUE(hud->hud->callouts.empty());
    EXPECT_TRUE(hud->hud->trackers[0].closing);
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

// --map-marker waits, step after step, for the scripts to place that marker
// (others are passed over); then its display text, the name and the
// localized label, goes on the ticker as a replacing priority-2 text, once.
// A kind-1 record, the objectives' text marker, is refused.
TEST(LevelHud, TheMapMarkerOptionPutsItsMarkersTextOnTheTickerOnce) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(false);
    level.options.map_marker = 77;
    const auto hud = level.set_up();
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    level.out.str("");
    tovik::ActorHealth& health = level.actors.actor(level.player).health();
    health.max_hit_points = 100;  // the meters need their maxima
    health.max_armour = 50;
    // Full, so the meters stand still.
    health.hit_points = 100.0f;
    health.armour = 50;
    auto step = [&] {
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        loop.game_time += 1.0 / 30.0;
        ++loop.frame;
    };
    tovik::MarkerObservers& markers = level.mission->host->objective_natives.markers();
    step();
    ASSERT_TRUE(markers.add_named_marker(99, std::string("other"), std::nullopt));
    step();
    EXPECT_FALSE(hud->map_marker_shown);
    ASSERT_TRUE(markers.add_named_marker(77, std::string("gate"), std::string("testlvl")));
    step();
    step();
    EXPECT_TRUE(hud->map_marker_shown);
    EXPECT_EQ(hud->hud->ticker_slots[0].text, "gate The test level");
    EXPECT_EQ(hud->hud->ticker_slots[0].priority, 2);
    // Each marker also joins the objective-marker queue, whose records the
    // HUD keeps without drawing them (its radar is the overlay's).
    EXPECT_EQ(level.out.str(),
              "HUD objective marker at frame 1: 00274750 builds record 99 (kind 2), not drawn without "
              "--gui-overlay\n"
              "HUD map marker at frame 2: 77 cue \"gate\" -> 002749b0 \"gate The test level\" "
              "(--map-marker: 0026c570 -> 003fa3f0 ticker)\n"
              "HUD objective marker at frame 2: 00274750 builds record 77 (kind 2), not drawn without "
              "--gui-overlay\n"
              "HUD ticker at frame 2 (003f9e60, not drawn without --gui-overlay): shows slot 0 "
              "\"gate The test level\"\n");

    hud->map_marker = 78;
    hud->map_marker_shown = false;
    ASSERT_TRUE(markers.add_text_marker(78, 3, std::string("Find it")));
    EXPECT_EQ(error_of(step), "unhosted(0x00274a60): --map-marker on a kind-1 record (its label "
                              "is the objective's +6c)");
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

// Without the mission scripts the tuning is rebuilt with its defaults each
// step, whatever the step before left.
TEST(LevelHud, WithoutTheScriptsTheTuningKeepsItsDefaults) {
    tovik::play::LevelHud level;
    level.radar_config.radius = 9;
    level.danger_config.magnitude = 3.0f;
    tovik::play::read_hud_tuning(level);
    EXPECT_EQ(level.radar_config.radius, 55);
    EXPECT_EQ(level.radar_config.inner_distance, 150.0f);
    EXPECT_EQ(level.radar_config.inner_scale, 4.0f);
    EXPECT_EQ(level.danger_config.magnitude, 1.25f);
    EXPECT_EQ(level.danger_config.first_frame, 0);
    EXPECT_EQ(level.danger_config.last_frame, 22);
    EXPECT_EQ(level.danger_config.dim_frame, 28);
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

// --waypoint selects its object once the HUD's screen is bound (the HUD map
// focused on it); the radar's arrow towards it shows beyond RadarMaxDist,
// each flip reported once, and hides again when the object comes near.
TEST(LevelHud, TheWaypointIsSelectedOnceAndItsArrowReportedWhenItFlips) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(true);
    level.options.waypoint = static_cast<std::int32_t>(level.population.objects[0].id);
    const auto hud = level.set_up();
    hud->waypoint_world = {&level.actors, {}, &level.population, true};
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    tovik::ActorHealth& health = level.actors.actor(level.player).health();
    health.max_hit_points = 100;
    health.max_armour = 50;
    // Full, so the meters stand still.
    health.hit_points = 100.0f;
    health.armour = 50;
    const std::array<float, 4> player = level.actors.actor(level.player).world_transform();
    tovik::PopulationObject& gob = level.population.objects[0];
    gob.position = {player[0] + 200.0f, player[1], player[2]};
    auto step = [&] {
        tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
        ++loop.frame;
    };
    level.out.str("");
    step();
    EXPECT_EQ(hud->hud->focused_map, &gob);
    EXPECT_EQ(hud->hud->focused_map_index, 0);
    tovik::IeScreen& screen = *hud->hud->screen;
    const std::int32_t arrow = hud->hud->radar.selected_waypoint;
    ASSERT_GE(arrow, 0);
    EXPECT_TRUE(screen.element(arrow).shown);
    // 50 past the maximum of 150: the arrow's playhead runs toward 9 - 3.
    EXPECT_EQ(screen.element(arrow).playhead.end, 6.0f);
    step();  // no flip, no line
    gob.position = {player[0] + 3.0f, player[1], player[2]};
    step();
    step();
    EXPECT_FALSE(screen.element(arrow).shown);
    const std::string id = std::to_string(gob.id);
    EXPECT_EQ(level.out.str(),
              "HUD waypoint at frame 0: 00272d10 selects " + id +
                  " (--waypoint, port-only stand-in for the map screen's selection)\n"
                  "HUD waypoint at frame 0: arrow shown (distance 200, RadarMaxDist 150)\n"
                  "HUD waypoint at frame 2: arrow hidden (distance 3, RadarMaxDist 150)\n");
}

// The waypoint's object: an actor by the combat session's object IDs, then a
// population object (placed only with --combat --mission-scripts); anything
// else ends the run by name.
TEST(LevelHud, TheWaypointFindsActorsThenGobsAndNamesWhatItCannotPlace) {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    const std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::Population population;
    tovik::PopulationObject gob;
    gob.id = 131092;
    gob.position = {4.0f, 5.0f, 6.0f};
    population.objects = {tovik::PopulationObject{}, gob};
    struct Case {
        std::vector<std::uint32_t> actor_ids;
        bool gobs_placed;
        std::int32_t id;
        std::string error;  // empty: found
        bool is_gob;
    };
    for (const Case& c : {
             Case{{458753}, false, 458753, "", false},
             Case{{458753}, true, 131092, "", true},
             // Without the combat session actors are not looked up.
             Case{{}, true, 458753, "--waypoint 458753: no such actor or GOB", false},
             Case{{458753}, false, 131092,
                  "--waypoint: a GOB's +e4 needs --combat --mission-scripts", true},
             Case{{458753}, true, 7, "--waypoint 7: no such actor or GOB", false},
         }) {
        SCOPED_TRACE(c.id);
        const tovik::play::HudWaypointWorld world{&actors, c.actor_ids, &population,
                                                 c.gobs_placed};
        std::array<float, 4> position{};
        const std::string error = error_of([&] {
            const tovik::play::HudWaypointObject found = tovik::play::find_hud_waypoint(world, c.id);
            EXPECT_EQ(found.gob, c.is_gob);
            if (found.gob) {
                EXPECT_EQ(found.index, 1u);
                EXPECT_EQ(found.address, 0xB0000001u);
                EXPECT_EQ(found.record, &population.objects[1]);
            } else {
                EXPECT_EQ(found.record, &actors.actor(player));
            }
            position = tovik::play::hud_waypoint_position(world, found);
        });
        EXPECT_EQ(error, c.error);
        if (!c.error.empty()) continue;
        const std::array<float, 4> expected =
            c.is_gob ? std::array<float, 4>{4.0f, 5.0f, 6.0f, 1.0f}
                     : actors.actor(player).world_transform();
        EXPECT_EQ(position, expected);
    }
}

// With a combat session, objective markers whose objects are gone are
// ended, the count reported once.
TEST(LevelHud, ObjectiveMarkersOfObjectsGoneAreEnded) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(false);
    const auto hud = level.set_up();
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    tovik::ActorHealth& health = level.actors.actor(level.player).health();
    health.max_hit_points = 100;
    health.max_armour = 50;
    // Full, so the meters stand still.
    health.hit_points = 100.0f;
    health.armour = 50;
    tovik::MarkerObservers& markers = level.mission->host->objective_natives.markers();
    ASSERT_TRUE(markers.add_named_marker(11, std::string("a"), std::nullopt));
    ASSERT_TRUE(markers.add_named_marker(12, std::string("b"), std::nullopt));
    ASSERT_TRUE(markers.add_named_marker(13, std::string("c"), std::nullopt));
    level.out.str("");
    // Without the existence test nothing is checked.
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_EQ(markers.markers().size(), 3u);
    std::vector<std::uint32_t> alive = {12};
    hud->marker_object_known = [&alive](std::uint32_t id) {
        return std::find(alive.begin(), alive.end(), id) != alive.end();
    };
    loop.frame = 7;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    loop.frame = 8;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    ASSERT_EQ(markers.markers().size(), 1u);
    EXPECT_EQ(markers.markers()[0].object_id, 12u);
    // The queue builds the three records, then removes the two ended ones.
    EXPECT_EQ(level.out.str(),
              "HUD objective marker at frame 0: 00274750 builds record 11 (kind 2), not drawn without --gui-overlay\n"
              "HUD objective marker at frame 0: 00274750 builds record 12 (kind 2), not drawn without --gui-overlay\n"
              "HUD objective marker at frame 0: 00274750 builds record 13 (kind 2), not drawn without --gui-overlay\n"
              "HUD objective markers at frame 7: 00273b40 ends 2 record(s) whose object is gone\n"
              "HUD objective marker at frame 7: 00272d50 removes record 11\n"
              "HUD objective marker at frame 7: 00272d50 removes record 13\n");
    EXPECT_EQ(hud->objective_markers.records, (std::map<std::uint32_t, std::uint32_t>{{12, 1}}));
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

// The scripts' interact prompt is the level HUD's from the set-up on, and
// the host gives it back with the HUD; it does nothing until an overlay
// with the "interact" widget makes it present.
TEST(LevelHud, TheScriptsInteractPromptIsTheHudsUntilItGoes) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(false);
    auto hud = level.set_up();
    tovik::MissionScriptHost& host = *level.mission->host;
    ASSERT_EQ(host.interact_prompt, &hud->interact);
    tovik::show_script_interact_text(host.interact_prompt, true, "Open the gate", 1);
    EXPECT_TRUE(hud->interact.command_lines.empty());
    hud->interact.present = true;
    tovik::show_script_interact_text(host.interact_prompt, true, "Open the gate", 1);
    EXPECT_EQ(hud->interact.command_lines,
              (std::vector<std::string>{"41beb0 Open the gate", "41e0f0 10 1",
                                        "41db80 textbackground", "41e0f0 5"}));
    hud.reset();
    EXPECT_EQ(host.interact_prompt, nullptr);
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

// The level's prompt binding takes the HUD's prompt state, the scripts'
// strings and the loop's frame, and sits in the player's interact hook
// until the HUD goes.
TEST(LevelHud, ThePadPromptIsInstalledOnThePlayerWithTheHudsState) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(false);
    auto hud = level.set_up();
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    tovik::play::install_level_pad_prompt(*hud, nullptr, loop);
    ASSERT_TRUE(hud->pad_prompt_installed);
    EXPECT_EQ(hud->pad_prompt.interact, &hud->interact);
    EXPECT_EQ(hud->pad_prompt.hud, &*hud->hud);
    EXPECT_EQ(hud->pad_prompt.frame, &loop.frame);
    EXPECT_NE(hud->pad_prompt.strings, nullptr);
    EXPECT_FALSE(hud->pad_prompt.overlay);
    hud.reset();  // takes the hook back: the player's next pad frame runs none
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

// With --gui-overlay the HUD hosts its radar: a marker the scripts place
// gets its blip on the made-up disc's IARCADEN radar, and loses it again.
TEST(LevelHud, AMarkerGetsItsRadarBlipWhenTheHudHostsTheRadar) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(true);
    const auto hud = level.set_up();
    ASSERT_TRUE(hud->hud->radar_hosted);
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    tovik::ActorHealth& health = level.actors.actor(level.player).health();
    health.max_hit_points = 100;
    health.max_armour = 50;
    // Full, so the meters stand still.
    health.hit_points = 100.0f;
    health.armour = 50;
    tovik::MarkerObservers& markers = level.mission->host->objective_natives.markers();
    ASSERT_TRUE(markers.add_named_marker(99, std::string("gate"), std::nullopt));
    level.out.str("");
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_TRUE(hud->hud->radar_markers.sprite_of(0).has_value());
    ASSERT_TRUE(markers.remove_marker(99));
    loop.frame = 1;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_FALSE(hud->hud->radar_markers.sprite_of(0).has_value());
    const std::string out = level.out.str();
    EXPECT_NE(out.find("HUD objective marker at frame 0: 00274750 builds record 99 (kind 2) on the radar\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("HUD objective marker at frame 1: 00272d50 removes record 99\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace level_hud_test

namespace level_hud_test {
namespace {

// A HUD target's blip: the combat frame's add puts it on the radar where its
// object stands from the player, its updates colour it by the threat, and
// once its removal has faded it is released a tenth of a second later.
TEST(LevelHud, ATargetsBlipFollowsItsObjectAndIsReleasedAfterItsFade) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    HudLevel level(true);
    const auto hud = level.set_up();
    ASSERT_TRUE(hud->hud->radar_hosted);
    ASSERT_GE(hud->hud->radar.triangle, 0);
    tovik::play::FrameLoop loop(level.actors, level.player, level.out);
    tovik::ActorHealth& health = level.actors.actor(level.player).health();
    health.max_hit_points = 100;
    health.max_armour = 50;
    health.hit_points = 100.0f;
    health.armour = 50;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);  // the meters' baseline
    // The camera looks along +y from where the player stands; the guard
    // stands 75 units ahead.
    hud->camera_rows = [] {
        return std::optional<std::array<std::array<float, 4>, 4>>(
            {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    };
    const std::array<float, 4> at = level.actors.actor(level.player).world_transform();
    bool guard_alive = true;
    hud->blip_pose = [&](std::uint32_t id) -> std::optional<tovik::HudObjectPose> {
        if (id != 42) return std::nullopt;
        return tovik::HudObjectPose{{at[0], at[1] + 75.0f, at[2], 1.0f}, {0, 1, 0}};
    };
    hud->blip_object_alive = [&](std::uint32_t id) { return id == 42 && guard_alive; };
    const auto sprite = [](std::uint8_t operation, std::uint8_t colour, float level_value) {
        tovik::HudTargetMarker marker;
        marker.kind = operation == 0 ? tovik::HudMarkerEvent::add
                      : operation == 1 ? tovik::HudMarkerEvent::remove
                                       : tovik::HudMarkerEvent::update;
        marker.marker = 0;
        marker.id = 42;
        marker.level = colour;
        marker.progress = level_value;
        return tovik::hud_sprite_event(marker);
    };
    tovik::HudMarkerSet& blips = hud->hud->radar_markers;
    level.out.str("");
    hud->target_sprites = {sprite(0, 0, 0.0f), sprite(2, 3, 0.5f)};
    loop.frame = 1;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    const std::optional<std::size_t> index = blips.sprite_of(tovik::kHudTargetSpriteKeyBase);
    ASSERT_TRUE(index.has_value());
    const tovik::IeElement& element = hud->hud->screen->element(blips.sprites[*index].element);
    // 4 * 55 * 75 / (3 * 75 + 150) = 44 units up the radar; yellow half way to red.
    EXPECT_NEAR(element.offset[0], 0.0f, 1e-3f);
    EXPECT_NEAR(element.offset[2], 44.0f, 1e-3f);
    EXPECT_EQ(element.colour, (std::array<std::uint8_t, 4>{255, 127, 0, 255}));
    EXPECT_TRUE(hud->target_sprites.empty());
    // Removed: it fades and waits for its release.
    hud->target_sprites = {sprite(1, 0, 0.0f)};
    loop.frame = 2;
    loop.game_time = 1.0;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_FALSE(blips.sprite_of(tovik::kHudTargetSpriteKeyBase));
    EXPECT_FALSE(blips.sprites[*index].removed);
    ASSERT_EQ(hud->blip_releases.size(), 1u);
    loop.frame = 3;
    loop.game_time = 1.05;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_FALSE(blips.sprites[*index].removed);
    loop.frame = 4;
    loop.game_time = 1.11;
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_TRUE(blips.sprites[*index].removed);
    EXPECT_TRUE(hud->blip_releases.empty());
    EXPECT_EQ(level.out.str(),
              "HUD blips at frame 1: 1 radar blips (1 built)\n"
              "HUD blips at frame 4: 0 radar blips (1 built)\n");
    // A change for a blip the radar never had changes nothing.
    hud->target_sprites = {sprite(2, 1, 0.0f), sprite(1, 0, 0.0f)};
    tovik::play::step_level_hud(*hud, loop, 1.0f / 30.0f);
    EXPECT_EQ(blips.sprites.size(), 1u);
}

}  // namespace
}  // namespace level_hud_test
