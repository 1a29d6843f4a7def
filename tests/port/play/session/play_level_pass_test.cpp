/*
 * Runs the loop that alternates between front end and level play, with no real level behind it.
 * The LevelPasses fixture supplies a scripted front end, a play callback that records what each
 * pass was given, and prepared LevelPassEnd values that say how each pass finished. A hand-off
 * leads through the options and the loading screen to the play callback; a level end then resumes
 * the front end for the next level, and other ends finish the run. Results are read from the front
 * end's call list, the recorded passes and the text in out_. The tests outside the fixture call
 * the functions that change a PlayOptions between levels directly.
 */
#include "play_level_pass.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "disc_image.h"
#include "error_text.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"
#include "mod_set.h"
#include "scripted_frontend.h"
#include "temp_dir.h"
#include "texture_memory_cap.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace play_level_pass_test {
namespace {

namespace fs = std::filesystem;
using tovik::play::apply_next_level_options;
using tovik::play::PlayOptions;
using tovik::play::LevelPass;
using tovik::play::LevelPassEnd;
using Step = scripted_frontend::ScriptedFrontend::Step;

// Applies the next-level options twice to the same PlayOptions, as a run of three levels would,
// and checks which values are used up by the first call and which stay.
TEST(NextLevelOptions, OnePassOptionsServeOnePassAndOutputNamesAccumulate) {
    const tovik::test::TempDir scratch;
    PlayOptions options;
    options.output = (scratch.path() / "out").wstring();
    // The captures are replaced, not merged: frame 5 is gone after the first call and only 9 and
    // 12 are left.
    options.capture = {5};
    options.next_level_capture = {9, 12};
    options.next_level_pilot = L"local/pilot.txt";
    options.next_level_record = L"local/record.txt";
    options.next_level_script = L"local/next.txt";
    options.next_level_frames = 300;
    options.next_level_god = 1;
    options.frames = 100;

    apply_next_level_options(options, "LEVEL2");
    EXPECT_EQ(options.mission, "LEVEL2");
    EXPECT_EQ(options.capture, (std::set<std::uint32_t>{9, 12}));
    EXPECT_EQ(options.script, L"local/next.txt");
    EXPECT_EQ(options.pilot, L"local/pilot.txt");
    EXPECT_EQ(options.record, L"local/record.txt");
    // The next-level pilot and record are emptied once they have moved into pilot and record. The
    // second call therefore finds nothing to apply and leaves the current files in place.
    EXPECT_TRUE(options.next_level_pilot.empty());
    EXPECT_TRUE(options.next_level_record.empty());
    EXPECT_EQ(options.frames, 300u);
    EXPECT_EQ(options.god, std::optional<std::uint32_t>(1));
    // The level name is added to the current output name, so the folder grows from out to
    // out_LEVEL2 and then to out_LEVEL2_LEVEL3.
    EXPECT_EQ(fs::path(options.output), scratch.path() / "out_LEVEL2");

    // The third pass keeps the second pass's pilot and record.
    fs::create_directories(scratch.path() / "out_LEVEL2");
    // The current output folder exists by now, as it would after a played pass. That is no
    // obstacle, because only the new name, out_LEVEL2_LEVEL3, has to be free.
    apply_next_level_options(options, "LEVEL3");
    EXPECT_EQ(options.pilot, L"local/pilot.txt");
    EXPECT_EQ(options.record, L"local/record.txt");
    EXPECT_EQ(fs::path(options.output), scratch.path() / "out_LEVEL2_LEVEL3");
}

TEST(NextLevelOptions, AnExistingOutputFolderIsRefusedBeforeAnythingChanges) {
    const tovik::test::TempDir scratch;
    PlayOptions options;
    options.output = (scratch.path() / "out").wstring();
    options.mission = "LEVEL1";
    // Puts a folder in the way of the name that the call derives from out and LEVEL2.
    fs::create_directories(scratch.path() / "out_LEVEL2");
    EXPECT_EQ(tovik::test::error_of([&] { apply_next_level_options(options, "LEVEL2"); }),
              "The next level's output folder " + (scratch.path() / "out_LEVEL2").string() +
                  " must be new");
    // The mission is still LEVEL1, so the refusal comes before the new level name is written.
    EXPECT_EQ(options.mission, "LEVEL1");

    // Without --output or next-level options only the level and captures change.
    PlayOptions plain;
    // With no next-level captures the set becomes empty: frame 3 was meant for the first level and
    // must not be captured again in the second.
    plain.capture = {3};
    plain.frames = 40;
    plain.script = L"local/s.txt";
    apply_next_level_options(plain, "LEVEL2");
    EXPECT_EQ(plain.mission, "LEVEL2");
    EXPECT_TRUE(plain.capture.empty());
    EXPECT_EQ(plain.frames, 40u);
    EXPECT_EQ(plain.script, L"local/s.txt");
    // An empty output stays empty; the level name is not added to it, which would otherwise give a
    // folder named _LEVEL2.
    EXPECT_TRUE(plain.output.empty());
}


// What a level pass saw of its options when it began.
struct PassSeen {
    // play fills this struct by position, so a new field has to be added at the same place here
    // and in that list.
    std::uint32_t number = 0;
    std::string mission;
    std::wstring pilot;
    std::wstring output;
    // Records only whether a start position was given, not its coordinates.
    bool start = false;
    std::set<std::uint32_t> capture;
    std::set<std::uint32_t> flashlight;
    std::optional<std::int32_t> npc_serial;
    bool partner = false;
    bool vsync = false;
    bool loading_screen = false;
    tovik::PartnerLoadoutMode partner_loadout = tovik::PartnerLoadoutMode::automatic;
};

// The level-pass loop over a scripted front end and scripted levels: each
// level returns the end its entry in `ends` gives (none: a closed window).
class LevelPasses : public ::testing::Test {
protected:
    // The active mod set and the texture memory cap belong to the process, not to the fixture, so
    // they are reset both before and after each test.
    void SetUp() override { reset_mods(); }
    void TearDown() override { reset_mods(); }
    static void reset_mods() {
        tovik::mods::install_mod_set(nullptr, [](const std::string&) {});
        tovik::mods::set_texture_memory_cap(0);
    }

    // Builds a new loop on each call, but over the same options_, frontend_, seen_ and out_. A
    // test that runs twice has to clear or refill whatever it compares.
    int run(bool with_frontend = true) {
        tovik::play::LevelPassLoop loop{options_,
                                        disc_,
                                        with_frontend ? &frontend_ : nullptr,
                                        nullptr,
                                        mods_,
                                        true,
                                        [this](LevelPass& pass) { return play(pass); },
                                        [this](tovik::DiscImage&, const std::string& level,
                                               const tovik::play::LoadingScreenRequest&) {
                                            // Notes the level and hands back a default loading
                                            // screen, so loading_ shows which levels got as far as
                                            // their load and in which order.
                                            loading_.push_back(level);
                                            return std::make_unique<tovik::play::PassLoadingScreen>();
                                        },
                                        out_,
                                        err_};
        return tovik::play::run_play_passes(loop);
    }

    // Takes the place of a level's set-up and frame loop. It copies what it needs out of the pass
    // at once, because the options are changed again for the next level.
    LevelPassEnd play(LevelPass& pass) {
        const PlayOptions& o = pass.options;
        seen_.push_back({pass.number, o.mission, o.pilot, o.output, o.start.has_value(), o.capture,
                         o.flashlight_frames, o.npc_serial, pass.partner.on, pass.vsync,
                         pass.loading_screen != nullptr, pass.partner.loadout});
        network_passes_.push_back(pass.network_level);
        // The index counts from the last time seen_ was cleared, so clearing it makes the next run
        // start again at the first entry of ends_.
        const std::size_t index = seen_.size() - 1;
        // Called before the end is returned, so a change made here is already in place when the
        // loop reaches the next level boundary.
        if (between_) between_(index);
        // An entry is moved out and so serves only once. Past the end of the list a default
        // LevelPassEnd is returned, which carries no level end.
        return index < ends_.size() ? std::move(ends_[index]) : LevelPassEnd{};
    }

    // The ends of the coming passes, in order.
    template <typename... Ends>
    void set_ends(Ends&&... ends) {
        // A LevelPassEnd owns its trace stream and can only be moved, so the ends arrive as a
        // parameter pack; an initializer list would have to copy them.
        ends_.clear();
        (ends_.push_back(std::move(ends)), ...);
    }

    static LevelPassEnd level_end(std::uint8_t state, bool keep = false) {
        LevelPassEnd end;
        end.level_end = state;
        end.keep_network_transport = keep;
        return end;
    }

    // Writes a mod with a manifest and a single file named after it, so two mods made here never
    // supply the same file.
    void add_mod(const std::string& name) {
        const fs::path root = scratch_.path() / "mods" / name;
        fs::create_directories(root / "files" / "GAMEDATA");
        std::ofstream(root / "manifest.txt") << "name=" << name << "\n";
        std::ofstream(root / "files" / "GAMEDATA" / (name + ".TXT")) << name;
    }

    tovik::test::TempDir scratch_;
    // Must stay above disc_, which is constructed from this stream. The image has size 0, as the
    // scripted levels read nothing from it.
    std::istringstream empty_;
    tovik::DiscImage disc_{empty_, 0};
    PlayOptions options_;
    tovik::play::LevelBoundaryMods mods_;
    scripted_frontend::ScriptedFrontend frontend_;
    std::vector<LevelPassEnd> ends_;
    std::function<void(std::size_t)> between_;
    std::vector<PassSeen> seen_;
    std::vector<bool> network_passes_;
    std::vector<std::string> loading_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(LevelPasses, TwoPassesResetTheOneLevelOptionsAndNameTheNextOutput) {
    // The front end's choice wins over the mission option: TORONTO1 is never played, and the first
    // output line says that TORONTO2 replaced it.
    options_.mission = "TORONTO1";
    options_.output = (scratch_.path() / "out").wstring();
    options_.start = std::array<float, 4>{1, 2, 3, 0};
    options_.pilot = L"local/p1.txt";
    options_.next_level_pilot = L"local/p2.txt";
    options_.flashlight_frames = {5};
    options_.capture = {3};
    options_.next_level_capture = {7};
    // run takes the first step and each resume takes the next. The numbers are the front end's
    // frames and captures, so 250 and 2 appear in the second hand-off line. The last step names no
    // level and so ends the run.
    frontend_.steps = {Step{"TORONTO2"}, Step{"BELARUS1", false, 250, 2}, Step{{}, false, 400, 3}};
    frontend_.lobby_messages = {"the online game is over"};
    // The end states turn up in the call list in decimal, 0x13 as 19 and 0x14 as 20, and the keep
    // flag appears there as keep or drop.
    LevelPassEnd first = level_end(0x13, true);
    // The number passes through the loop to the next level and comes back as the second pass's
    // npc_serial.
    first.next_npc_serial = 42;
    set_ends(std::move(first), level_end(0x14));

    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out_.str(),
              "Front end: --mission TORONTO1 replaced by the front end's TORONTO2\n"
              "Front end: hand-off to the TORONTO2 play setup\n"
              "Front end: hand-off to the BELARUS1 play setup (the next level, in this process; "
              "250 frames, 2 captures)\n"
              "Port settings (port-only): CPU Partner off (local/fe_settings.txt)\n"
              "Port settings (port-only): vsync on from the front end (local/fe_settings.txt) for "
              "the BELARUS1 pass\n"
              "Front end: ended (400 frames, 3 captures)\n"
              "Front end: the online game is over\n");
    // One run, one resume for each level that ended, and the release last, after the front end has
    // ended without another level.
    EXPECT_EQ(frontend_.calls,
              (std::vector<std::string>{"run", "resume 19 20 keep", "resume 20 20 drop", "release"}));
    EXPECT_EQ(loading_, (std::vector<std::string>{"TORONTO2", "BELARUS1"}));
    // An assertion, not an expectation, because the lines below index both entries.
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].number, 0u);
    EXPECT_EQ(seen_[0].mission, "TORONTO2");
    EXPECT_EQ(seen_[0].pilot, L"local/p1.txt");
    // The first pass uses the output folder as given; only later passes add their level name.
    EXPECT_EQ(fs::path(seen_[0].output), scratch_.path() / "out");
    EXPECT_TRUE(seen_[0].start);
    EXPECT_EQ(seen_[0].capture, (std::set<std::uint32_t>{3}));
    EXPECT_EQ(seen_[0].flashlight, (std::set<std::uint32_t>{5}));
    // No level has been played before the first pass, so there is no numbering to go on from.
    EXPECT_FALSE(seen_[0].npc_serial);
    EXPECT_TRUE(seen_[0].loading_screen);
    // The second pass: the one-level options are gone, the next-level ones
    // serve, and the NPC numbering goes on from the first level's.
    EXPECT_EQ(seen_[1].number, 1u);
    EXPECT_EQ(seen_[1].mission, "BELARUS1");
    EXPECT_EQ(seen_[1].pilot, L"local/p2.txt");
    EXPECT_EQ(fs::path(seen_[1].output), scratch_.path() / "out_BELARUS1");
    EXPECT_FALSE(seen_[1].start);
    EXPECT_EQ(seen_[1].capture, (std::set<std::uint32_t>{7}));
    EXPECT_TRUE(seen_[1].flashlight.empty());
    EXPECT_EQ(seen_[1].npc_serial, std::optional<std::int32_t>(42));
    EXPECT_TRUE(seen_[1].loading_screen);
}

TEST_F(LevelPasses, ThePartnerLoadoutComesFromTheOptionElseTheSettingsElseAuto) {
    using tovik::PartnerLoadoutMode;
    struct Case {
        std::optional<PartnerLoadoutMode> option;
        const char* setting;  // nullptr: no partner_loadout line
        PartnerLoadoutMode expected;
    };
    // The last case shows that choosing automatic is not the same as choosing nothing: the
    // explicit option beats the setting "record", while an unset option lets the setting through.
    const Case cases[] = {
        {std::nullopt, nullptr, PartnerLoadoutMode::automatic},
        {std::nullopt, "record", PartnerLoadoutMode::record},
        {std::nullopt, "copy", PartnerLoadoutMode::copy},
        {PartnerLoadoutMode::copy, "record", PartnerLoadoutMode::copy},
        {PartnerLoadoutMode::automatic, "record", PartnerLoadoutMode::automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(no line)");
        seen_.clear();
        // Options, front end and recorded passes are all renewed, so that no case inherits the
        // option or the settings line of the one before.
        options_ = PlayOptions{};
        options_.partner_loadout = c.option;
        frontend_ = scripted_frontend::ScriptedFrontend{};
        frontend_.steps = {Step{"TORONTO1"}};
        if (c.setting) frontend_.settings.entries = {{"partner_loadout", c.setting}};
        set_ends(level_end(0x14));
        run();
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_EQ(seen_[0].partner_loadout, c.expected);
    }
    // A word the settings file does not know stops the pass with its error.
    seen_.clear();
    options_ = PlayOptions{};
    frontend_ = scripted_frontend::ScriptedFrontend{};
    frontend_.steps = {Step{"TORONTO1"}};
    frontend_.settings.entries = {{"partner_loadout", "best"}};
    EXPECT_EQ(tovik::test::error_of([&] { run(); }),
              "Port settings: partner_loadout must be auto, copy or record, not best");
    // The setting is parsed before the play callback is reached, so the bad word is reported with
    // no level started.
    EXPECT_TRUE(seen_.empty());
}

TEST_F(LevelPasses, AnExistingNextOutputFolderIsRefusedBeforeTheSecondLoad) {
    options_.output = (scratch_.path() / "out").wstring();
    // Blocks the second pass only: the first one writes to out, and the name out_BELARUS1 is not
    // needed until the next hand-off.
    fs::create_directories(scratch_.path() / "out_BELARUS1");
    frontend_.steps = {Step{"TORONTO1"}, Step{"BELARUS1"}};
    set_ends(level_end(0x14));
    EXPECT_EQ(tovik::test::error_of([&] { run(); }),
              "The next level's output folder " + (scratch_.path() / "out_BELARUS1").string() +
                  " must be new");
    EXPECT_EQ(seen_.size(), 1u);
    // BELARUS1 is missing here, so the refusal came before its loading screen was made, not just
    // before its play.
    EXPECT_EQ(loading_, std::vector<std::string>{"TORONTO1"});
}

TEST_F(LevelPasses, RunsEndWithoutAResumeUnlessTheLevelEndedAndAFrontEndRuns) {
    // A closed window: the front end settles its online game, then the run ends.
    frontend_.steps = {Step{"TORONTO1"}, Step{"BELARUS1"}};
    // ends_ is empty, so the pass returns no level end. The loop then ticks the front end once
    // instead of resuming it, and the BELARUS1 step is never used.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frontend_.calls, (std::vector<std::string>{"run", "tick", "release"}));
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(out_.str(), "Front end: hand-off to the TORONTO1 play setup\n");

    // No front end: one pass of --mission, even after a level end, and no
    // loading screen.
    seen_.clear();
    out_.str("");
    // The level does end this time, so the missing front end is the only thing that stops the run
    // after one pass.
    set_ends(level_end(0x14));
    options_.mission = "YEMEN2";
    EXPECT_EQ(run(false), 0);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].mission, "YEMEN2");
    EXPECT_FALSE(seen_[0].loading_screen);
    EXPECT_EQ(out_.str(), "");

    // A front end that hands no level off plays nothing.
    seen_.clear();
    frontend_.calls.clear();
    // A step without a level, whose 77 frames appear in the closing line.
    frontend_.steps = {Step{{}, false, 77}};
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(out_.str(), "Front end: ended without a level load (77 frames)\n");
    // With no level played there is no online game to settle, so the tick of the closed-window run
    // is absent and only the release follows.
    EXPECT_EQ(frontend_.calls, (std::vector<std::string>{"run", "release"}));
}

TEST_F(LevelPasses, ModsChangedBetweenHandOffsAreAppliedUntilANetworkGame) {
    mods_.live = true;
    mods_.mods_folder = scratch_.path() / "mods";
    // Present before the first hand-off, so the boundary before TORONTO1 reports 1 active mod.
    add_mod("ALPHA");
    frontend_.steps = {Step{"TORONTO1"}, Step{"TORONTO2"}, Step{"TORONTO3"}};
    set_ends(level_end(0x14), level_end(0x14));
    // BETA is added during the first level and is picked up before TORONTO2, which makes 2 mods.
    // GAMMA is added during the second level, but opened_network is set at the same time, so the
    // boundary before TORONTO3 leaves the set alone.
    between_ = [this](std::size_t pass) {
        add_mod(pass == 0 ? "BETA" : "GAMMA");
        // The second level was played online.
        if (pass == 1) frontend_.opened_network = true;
    };
    EXPECT_EQ(run(), 0);
    const std::string out = out_.str();
    const std::string from = (scratch_.path() / "mods").string();
    EXPECT_NE(out.find("Mods (port-only): applied at the level boundary before TORONTO1: 1 mod(s) "
                       "active from " + from),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Mods (port-only): applied at the level boundary before TORONTO2: 2 mod(s) "
                       "active from " + from),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Mods (port-only): the mods changed; they stay as they are until a restart "
                       "(this run opened a LAN or online session, whose peers checked them)\n"),
              std::string::npos)
        << out;
    // No applied line may name TORONTO3; the message about the restart takes its place.
    EXPECT_EQ(out.find("before TORONTO3"), std::string::npos) << out;
    ASSERT_NE(tovik::mods::active_mod_set(), nullptr);
    // ALPHA and BETA only. GAMMA lies in the folder but was never installed.
    EXPECT_EQ(tovik::mods::active_mod_set()->mods.size(), 2u);
    // Refusing the mod change does not stop the run: the third level is still played.
    EXPECT_EQ(seen_.size(), 3u);
}

TEST_F(LevelPasses, PartnerAndVsyncOfEachPass) {
    struct Case {
        const char* name;
        bool setting;
        bool command_line;
        bool no_partner;
        // Whether both things the partner needs are set: the mission scripts and the navigation
        // tuning.
        bool ready;
        std::vector<std::string> levels;
        std::vector<bool> partner;
        // Expected output, cut down to the lines about the partner.
        std::string lines;
    };
    const std::string source = "local/fe_settings.txt";
    const std::string none_in =
        ": the original does not offer it for online co-op (the command centre's online level "
        "table 004acc70, 00297020; TRAINING only offline)\n";
    // In the case "from the settings" the partner plays in TORONTO1 but not in ITALY. The setting
    // itself stays on, so its line is printed for both passes and the second is followed by the
    // reason why there is none.
    const Case cases[] = {
        // The override is printed every pass.
        {"overridden", true, false, true, true, {"TORONTO1", "TORONTO2"}, {false, false},
         "Port settings (port-only): CPU Partner on (" + source +
             "), overridden off by --no-coop-partner\nPort settings (port-only): CPU Partner on (" +
             source + "), overridden off by --no-coop-partner\n"},
        {"from the settings", true, false, false, true, {"TORONTO1", "ITALY"}, {true, false},
         "Port settings (port-only): CPU Partner on (" + source + ")\n"
         "Port settings (port-only): CPU Partner on (" + source + ")\nCPU partner (port-only): "
         "none in ITALY" + none_in},
        {"not ready", true, false, false, false, {"TORONTO1"}, {false},
         "Port settings (port-only): CPU Partner on, skipped: the partner needs "
         "--mission-scripts and --navigation-tuning\n"},
        // The command line's partner comes back in every level that offers it.
        {"command line", false, true, false, true, {"TRAINING", "TOKYO"}, {false, true},
         "CPU partner (port-only): none in TRAINING" + none_in},
    };
    for (const Case& c : cases) {
        options_ = PlayOptions{};
        options_.coop_partner = c.command_line;
        options_.no_coop_partner = c.no_partner;
        options_.mission_scripts = c.ready;
        // The case that is not ready leaves both requirements unset, which fits its message naming
        // both.
        if (c.ready) options_.navigation_tuning = L"local/nav.tuning";
        // The front end is kept from case to case; only this setting and the steps are written
        // anew.
        frontend_.settings.coop_partner = c.setting;
        frontend_.steps.clear();
        for (const std::string& level : c.levels) frontend_.steps.push_back(Step{level});
        ends_.clear();
        // Each level gets a real level end, so the front end is asked for the next one until the
        // case's list is used up.
        for (std::size_t i = 0; i < c.levels.size(); ++i) ends_.push_back(level_end(0x14));
        seen_.clear();
        out_.str("");
        run();
        ASSERT_EQ(seen_.size(), c.levels.size()) << c.name;
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            EXPECT_EQ(seen_[i].partner, c.partner[i]) << c.name << " " << i;
        }
        // Only the partner's lines; the hand-offs and the vsync lines aside.
        std::istringstream lines(out_.str());
        std::string line, partner_lines;
        while (std::getline(lines, line)) {
            // Two spellings have to be caught: the settings lines contain "Partner" with a
            // capital, and the lines for a level without one begin with "CPU partner". getline
            // strips the line end, so it is put back for the comparison.
            if (line.find("Partner") != std::string::npos || line.rfind("CPU partner", 0) == 0) {
                partner_lines += line + "\n";
            }
        }
        EXPECT_EQ(partner_lines, c.lines) << c.name;
    }

    // The front end's vsync: printed when it differs, and from the second
    // pass on; the pass plays with it.
    options_ = PlayOptions{};
    // Fresh settings, so the partner choice of the last case above does not carry into the vsync
    // run.
    frontend_.settings = tovik::PortSettings{};
    frontend_.vsync_value = false;
    frontend_.steps = {Step{"TORONTO1"}, Step{"TORONTO2"}};
    set_ends(level_end(0x14), level_end(0x14));
    seen_.clear();
    out_.str("");
    run();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_FALSE(seen_[0].vsync);
    // Both passes are expected to print the line here. In the two-pass test, where the front end's
    // vsync is on, only the second pass does.
    const std::string out = out_.str();
    EXPECT_NE(out.find("Port settings (port-only): vsync off from the front end (" + source +
                       ") for the TORONTO1 pass\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Port settings (port-only): vsync off from the front end (" + source +
                       ") for the TORONTO2 pass\n"),
              std::string::npos)
        << out;
}

TEST_F(LevelPasses, PassEndClosesTheTraceThenRaisesAStoredFailure) {
    // The level's trace writes into a buffer the test keeps.
    std::stringbuf trace;
    // The stream writes into a buffer that the test owns, so the text can still be read after the
    // loop has destroyed the stream.
    LevelPassEnd end = level_end(0x14);
    end.trace = std::make_unique<std::ostream>(&trace);
    *end.trace << "{\"frames\":[";
    end.deferred_error = "0037e320: a stored failure";
    ends_.clear();
    ends_.push_back(std::move(end));
    frontend_.steps = {Step{"TORONTO1"}, Step{"TORONTO2"}};
    // The stored failure is raised only after the trace is closed: the "]}" that completes the
    // JSON is there although the run ends in an error.
    EXPECT_EQ(tovik::test::error_of([&] { run(); }), "0037e320: a stored failure");
    EXPECT_EQ(trace.str(), "{\"frames\":[]}\n");
    // The failure leaves the pass unclosed: no resume, no release.
    EXPECT_EQ(frontend_.calls, std::vector<std::string>{"run"});

    LevelPassEnd broken = level_end(0x14);
    broken.trace = std::make_unique<std::ostream>(&trace);
    // A stream already in a failed state cannot take the closing text, so finishing the trace
    // becomes the error that is reported.
    broken.trace->setstate(std::ios::badbit);
    ends_.clear();
    ends_.push_back(std::move(broken));
    frontend_.steps = {Step{"TORONTO1"}};
    seen_.clear();
    EXPECT_EQ(tovik::test::error_of([&] { run(); }), "Cannot finish sandbox trace");

    // Without a level to play the error names what is missing.
    tovik::play::LevelPassLoop loop{options_, disc_,  nullptr, nullptr, mods_, true, {},
                                    {},       out_,   err_};
    // The loop was given empty callbacks. An empty play callback is answered with this message
    // instead of being called, which would throw std::bad_function_call.
    EXPECT_EQ(tovik::test::error_of([&] { tovik::play::run_play_passes(loop); }),
              "The level load, level setup and frame loop of a level pass are not built into "
              "this version yet.");
}

// The front end hands a network level off with the LAN core it built: the
// core's network level load starts before the pass, which plays as a
// network level; a front end without a core, or a core the last level left
// uncleaned, stops the run before the level loads.
TEST_F(LevelPasses, ANetworkLevelStartsItsCoresNetworkLoadBeforeThePass) {
    // The second field marks a network level. No core has been given to the front end yet, so the
    // hand-off has to be refused.
    frontend_.steps = {Step{"TORONTO1", true}};
    EXPECT_EQ(tovik::test::error_of([&] { run(); }),
              "Front end: a network level was handed off without its LAN game core");
    EXPECT_TRUE(seen_.empty());

    // One shared clock for the network, the transport and the core. The first two only read it,
    // while the core's function advances it by one on each call, so time moves without any
    // waiting.
    auto now = std::make_shared<std::uint64_t>(5000);
    const auto network = std::make_shared<tovik::lan::LanLoopbackNetwork>([now] { return *now; }, 1);
    tovik::lan::LanTransportConfig config;
    config.name = "Host";
    config.clock = [now] { return *now; };
    config.socket_factory = network->factory(0x7F000001u);
    tovik::lan::LanTransport transport(config);
    ASSERT_TRUE(transport.host(47532));
    tovik::lan::LanNetCore core(transport, [now] { return ++*now; }, true, tovik::lan::lan_net_library());
    // A plain pointer to an object on this test's stack: the front end may use it only while this
    // body runs.
    frontend_.core = &core;

    core.object_manager().objective_counter = 7;  // the numbering the load opens afresh
    frontend_.steps = {Step{"TORONTO1", true}, Step{"TORONTO2"}};
    // The first end lets the run go on to the offline TORONTO2, which shows that the network flag
    // of one pass is not carried over to the next.
    set_ends(level_end(1), level_end(1));
    EXPECT_EQ(run(), 0);
    // The counter was set to 7 above, so a 0 can only come from the network load having run.
    EXPECT_EQ(core.object_manager().objective_counter, 0);
    EXPECT_EQ(network_passes_, (std::vector<bool>{true, false}));

    // A level whose network was never cleaned refuses the next one's load.
    core.level_network().level_network_ready = true;
    // Cleared so that an empty list below proves that the refused level was never played.
    seen_.clear();
    frontend_.steps = {Step{"TORONTO3", true}};
    EXPECT_EQ(tovik::test::error_of([&] { run(); }),
              "LAN level load requires previous world network cleanup before objective ID reuse");
    EXPECT_TRUE(seen_.empty());
}

// Fills the one-level options with values unlike their defaults, clears them, and checks that
// script, frames and god come through unchanged.
TEST(OneLevelOptions, ClearedAfterALevelEndWhileTheRestStays) {
    PlayOptions options;
    // A start of all zeros still counts as given, because the optional holds a value. Comparing it
    // with an unset one below shows that the option itself was reset.
    options.start = std::array<float, 4>{};
    options.debug_ni_play = {{1, 2}};
    options.debug_script_calls = {{"f", 3}};
    options.debug_objective_state = {4};
    options.reset_npc = {{5, 6}};
    options.flashlight_frames = {7};
    options.goggles_item = 2;
    options.pda_quips = {{8, "n", "t"}};
    options.test_lan_effects = 9;
    options.node_moves = {{10, 1, 2, false}};
    options.pilot = L"local/p";
    options.record = L"local/r";
    options.collision_dump = L"local/c";
    options.dt_trace = L"local/d";
    options.audio_wav = L"local/a.wav";
    options.ledge_survey = 2.5f;
    options.hotbox_survey = true;
    options.shadow_capture = 3;
    options.waypoint = 4;
    options.map_marker = 5;
    // From here on the values are meant to survive the clear.
    options.script = L"local/s";
    options.frames = 300;
    options.god = 1;
    tovik::play::clear_one_level_options(options);
    // Only the three survivors are set; the other fields keep their defaults, and start is
    // compared with such a default.
    PlayOptions expected;
    expected.script = L"local/s";
    expected.frames = 300;
    expected.god = 1;
    EXPECT_EQ(options.start, expected.start);
    EXPECT_TRUE(options.debug_ni_play.empty() && options.debug_script_calls.empty() &&
                options.debug_objective_state.empty() && options.reset_npc.empty() &&
                options.flashlight_frames.empty() && options.pda_quips.empty() &&
                options.node_moves.empty());
    // All four were given non-zero values above, so a false result shows that each was cleared.
    EXPECT_FALSE(options.goggles_item || options.test_lan_effects || options.waypoint ||
                 options.map_marker);
    EXPECT_TRUE(options.pilot.empty() && options.record.empty() && options.collision_dump.empty() &&
                options.dt_trace.empty() && options.audio_wav.empty());
    EXPECT_EQ(options.ledge_survey, 0.0f);
    EXPECT_FALSE(options.hotbox_survey);
    EXPECT_EQ(options.shadow_capture, 0u);
    // Script and frame count last for the whole run: apply_next_level_options replaces them only
    // when a next-level value is given.
    EXPECT_EQ(options.script, expected.script);
    EXPECT_EQ(options.frames, expected.frames);
    EXPECT_EQ(options.god, expected.god);
}

}  // namespace
}  // namespace play_level_pass_test
