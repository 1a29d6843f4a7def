/*
 * Checks how the host brings mission scripts from construction to running, and how the script
 * clock turns absolute times into steps. The scripts report themselves through a native the host
 * does not serve, so the host's call log shows which start functions ran, in which order and under
 * which activity. load_level must come before run_start_level; start_level does the work of both,
 * and the network context and the interface script have to be dealt with earlier. Calls out of
 * order are refused with an error text and leave the activity unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_clock.h"
#include "script_image_writer.h"

namespace mission_level_start_test {

using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::Script;
using tovik::ScriptOp;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// An init module whose start functions each report themselves through the
// unhosted void native game::Mark (1 from ClientStartLevel, 2 from
// StartLevel); `with_client_start` false leaves ClientStartLevel out.
std::map<std::string, Script> level_scripts(bool with_client_start = true) {
    ScriptBuilder init;
    const std::uint32_t mark = init.native("game::Mark", {kTypeInt}, kTypeNone);
    // The level start fails without this function, as FailedLoadKeepsThePumpRefused shows; it
    // returns 1 and makes no mark.
    init.function("init::Init", {}, kTypeInt);
    init.enter(0).push_int(1).ret(0);
    if (with_client_start) {
        init.function("init::ClientStartLevel", {}, kTypeNone);
        init.enter(0).push_int(1).call(mark).ret(0);
    }
    init.function("init::StartLevel", {}, kTypeNone);
    init.enter(0).push_int(2).call(mark).ret(0);
    // Stored in the init module although its prefix differs; harness_call still finds it, since
    // the search goes by the full function name.
    init.function("objectives::LevelEnd", {}, kTypeNone);
    init.enter(0).push_int(3).call(mark).ret(0);
    // Present because the level start fails when the utils module is missing; its one function
    // does nothing.
    ScriptBuilder utils;
    utils.function("utils::Nothing", {}, kTypeNone);
    utils.enter(0).ret(0);
    // The images are written and then parsed, so the host gets scripts in the form the parser
    // produces.
    return {{"init", tovik::parse_script_image(init.image())},
            {"utils", tovik::parse_script_image(utils.image())}};
}

struct Level {
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;

    // The player, ID 1, is the whole population, which makes an ID such as 5 a receiver outside
    // it.
    explicit Level(std::map<std::string, Script> scripts = level_scripts()) {
        tovik::PopulationNpc player;
        player.id = 1;
        population.npcs = {player};
        host = std::make_unique<MissionScriptHost>(std::move(scripts), population, world,
                                                   tovik::MissionObjectiveInputs{});
    }
    // "activity: argument" of every logged call.
    std::vector<std::string> marks() const {
        std::vector<std::string> out;
        for (const auto& call : host->mission_calls) {
            // at(0) throws for a call logged without arguments; game::Mark takes one, so its
            // entries have a text to show.
            out.push_back(call.activity + ": " + call.arguments.at(0));
        }
        return out;
    }
};

TEST(MissionLevelStart, NetworkRoles) {
    struct Case {
        const char* what;
        std::function<void(MissionScriptHost&)> prepare;
        std::vector<std::string> marks;
        bool authority;
    };
    // A client runs init::ClientStartLevel but not init::StartLevel, and holds no authority; a
    // server behaves like single player in both respects.
    const std::vector<Case> cases = {
        {"single player",
         [](MissionScriptHost&) {},
         {"init::ClientStartLevel: 1", "init::StartLevel: 2"},
         true},
        {"server",
         [](MissionScriptHost& h) { h.set_network_context(true, true); },
         {"init::ClientStartLevel: 1", "init::StartLevel: 2"},
         true},
        {"client",
         [](MissionScriptHost& h) { h.set_network_context(true, false); },
         {"init::ClientStartLevel: 1"},
         false},
    };
    for (const Case& c : cases) {
        Level level;
        // Has to run before start_level, because a change of the network context is refused once
        // the level is loaded.
        c.prepare(*level.host);
        level.host->start_level();
        EXPECT_EQ(level.marks(), c.marks) << c.what;
        EXPECT_EQ(level.host->authority, c.authority) << c.what;
        EXPECT_TRUE(level.host->started && level.host->loaded) << c.what;
        EXPECT_EQ(level.host->activity, "running") << c.what;
        // game::Mark is not hosted, so the number of unserved calls equals the number of marks.
        EXPECT_EQ(level.host->unserved_call_count(), c.marks.size()) << c.what;
        EXPECT_EQ(level.host->objective_natives.configuration().multiplayer_answer,
                  level.host->networked ? 1u : 0u)
            << c.what;
    }
}

TEST(MissionLevelStart, RefusalsLeaveTheActivityAsItWas) {
    struct Case {
        const char* what;
        std::function<void(MissionScriptHost&)> before;
        std::function<void(MissionScriptHost&)> refused;
        std::string error;
        std::string activity;
    };
    // The expected activity follows the stages: empty before any load, start_level after
    // load_level, running after the start.
    const std::vector<Case> cases = {
        {"start twice", [](MissionScriptHost& h) { h.start_level(); },
         [](MissionScriptHost& h) { h.start_level(); }, "Mission scripts already started",
         "running"},
        {"start step again", [](MissionScriptHost& h) { h.start_level(); },
         [](MissionScriptHost& h) { h.run_start_level(); }, "Mission scripts already started",
         "running"},
        {"start step before any load", [](MissionScriptHost&) {},
         [](MissionScriptHost& h) { h.run_start_level(); },
         "003e1a20 before the level load's 003e20a0 (init::Init)", ""},
        {"network context after the load", [](MissionScriptHost& h) { h.load_level(); },
         [](MissionScriptHost& h) { h.set_network_context(true, false); },
         "Mission script network context changed after initialization", "start_level"},
        {"pump before any load", [](MissionScriptHost&) {},
         [](MissionScriptHost& h) { h.pump_events(16); },
         "Script event pump before the mission scripts started", ""},
        {"harness call before the start", [](MissionScriptHost& h) { h.load_level(); },
         [](MissionScriptHost& h) { h.harness_call("objectives::LevelEnd"); },
         "Script call objectives::LevelEnd before the mission scripts started", "start_level"},
        {"load twice", [](MissionScriptHost& h) { h.load_level(); },
         [](MissionScriptHost& h) { h.load_level(); }, "Mission scripts already started",
         "start_level"},
    };
    for (const Case& c : cases) {
        Level level;
        // Runs outside error_of, so a failure in the preparation is not mistaken for the expected
        // refusal.
        c.before(*level.host);
        EXPECT_EQ(error_of([&] { c.refused(*level.host); }), c.error) << c.what;
        EXPECT_EQ(level.host->activity, c.activity) << c.what;
    }
}

TEST(MissionLevelStart, LoadThenStartPumpAndHarness) {
    Level level;
    EXPECT_TRUE(level.host->load_level());
    EXPECT_TRUE(level.host->loaded);
    EXPECT_FALSE(level.host->started);
    EXPECT_EQ(level.host->pump_events(20), 0u);  // works between load and start
    // The pump has moved the activity on from start_level to running, although run_start_level has
    // not been called yet.
    EXPECT_EQ(level.host->activity, "running");
    level.host->run_start_level();
    // While the function runs, the activity is "harness call" followed by its name, as the third
    // mark shows; afterwards it is running again.
    level.host->harness_call("objectives::LevelEnd");
    EXPECT_EQ(level.marks(),
              (std::vector<std::string>{"init::ClientStartLevel: 1", "init::StartLevel: 2",
                                        "harness call objectives::LevelEnd: 3"}));
    EXPECT_EQ(level.host->activity, "running");
    EXPECT_FALSE(level.host->has_gobj_trigger_handler(1));  // no module handles it
    // Receiver 1 exists and gets a plain false above, whereas an ID outside the population is an
    // error.
    EXPECT_EQ(error_of([&] { level.host->has_gobj_trigger_handler(5); }),
              "Receiver outside the population: 5");
    EXPECT_EQ(error_of([&] { level.host->harness_call("objectives::Nowhere"); }),
              "No script module defines objectives::Nowhere");
    EXPECT_EQ(level.host->activity, "running");
}

TEST(MissionLevelStart, MissingStartFunctionIsPrinted) {
    Level level(level_scripts(false));
    // Capture has to begin before the start, as the message is printed during it. The missing
    // function is reported and the start goes on to init::StartLevel.
    testing::internal::CaptureStdout();
    level.host->start_level();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "003e1b60: error!  function init::ClientStartLevel with 0 params not found!\n");
    EXPECT_EQ(level.marks(), (std::vector<std::string>{"init::StartLevel: 2"}));
}

TEST(MissionLevelStart, FailedLoadKeepsThePumpRefused) {
    std::map<std::string, Script> scripts = level_scripts();
    scripts.erase("utils");
    Level missing_utils(std::move(scripts));
    // rfind with position 0 can match only at the front, so it gives 0 exactly when the text
    // starts with the prefix; the reason that follows the prefix is left open here.
    EXPECT_EQ(error_of([&] {
                  missing_utils.host->start_level();
              }).rfind("Mission script level start failed: ", 0),
              0u);
    EXPECT_FALSE(missing_utils.host->loaded);

    // Both modules are present this time, but init has no init::Init.
    ScriptBuilder init;
    init.function("init::Other", {}, kTypeNone);
    init.enter(0).ret(0);
    ScriptBuilder utils;
    utils.function("utils::Nothing", {}, kTypeNone);
    utils.enter(0).ret(0);
    Level no_init({{"init", tovik::parse_script_image(init.image())},
                   {"utils", tovik::parse_script_image(utils.image())}});
    EXPECT_EQ(error_of([&] { no_init.host->start_level(); }),
              "Mission script level start failed: init::Init not found");
    // A failed load counts as no load: the pump gives the same refusal as on an untouched host.
    EXPECT_EQ(error_of([&] { no_init.host->pump_events(1); }),
              "Script event pump before the mission scripts started");
}

// A small interface script with a visible effect: iarcade::Init passes 3 to the font native.
// Declaring the parameter as an enumeration matters, since the type is part of the signature text
// that the test compares.
Script interface_module() {
    ScriptBuilder iarcade;
    const std::uint32_t font_type = iarcade.enumeration(tovik::ScriptEnum{"FontType", false, {}});
    const std::uint32_t font = iarcade.native("game::SetInterfaceFont", {font_type}, kTypeNone);
    iarcade.function("iarcade::Init", {}, kTypeNone);
    iarcade.enter(0).push_int(3).call(font).ret(0);
    return tovik::parse_script_image(iarcade.image());
}

TEST(MissionLevelStart, InterfaceScript) {
    // The settings record belongs to the HUD; the host lends it to the
    // interface script's font and colour natives.
    tovik::HudInterfaceSettings record;
    auto* settings = &record;
    // Font 3 selects the fourth entry, so the record ends with key 13.
    const std::vector<std::uint32_t> fonts = {10, 11, 12, 13};
    {
        Level level;
        level.host->run_interface_script(interface_module(), settings, fonts);
        ASSERT_EQ(level.host->interface_calls.size(), 1u);
        EXPECT_EQ(level.host->interface_calls[0].activity, "iarcade::init");
        EXPECT_EQ(level.host->interface_calls[0].native,
                  "game::SetInterfaceFont(enum:FontType) -> primitive:4");
        EXPECT_EQ(record.interface_font_key(), 13u);
        // Interface calls go to a log of their own, which is why mission_calls holds just the two
        // marks after the later start.
        EXPECT_TRUE(level.host->mission_calls.empty());
        // Both loans end with the run, so the host keeps no pointer to the record or the font
        // table.
        EXPECT_EQ(level.host->interface_settings, nullptr);
        EXPECT_EQ(level.host->interface_fonts, nullptr);
        // Here running does not mean started: start_level below is still accepted.
        EXPECT_EQ(level.host->activity, "running");
        level.host->start_level();  // the mission's own start still follows
        EXPECT_EQ(level.host->mission_calls.size(), 2u);
        EXPECT_EQ(error_of([&] {
                      level.host->run_interface_script(interface_module(), settings, fonts);
                  }),
                  "00136990: the interface script runs before the mission scripts start");
    }
    {
        Level level;
        EXPECT_EQ(
            error_of([&] { level.host->run_interface_script(interface_module(), settings, {}); }),
            "00136990: SetInterfaceFont needs the font manager's table (001698c0 +280)");
    }
    {
        std::map<std::string, Script> scripts = level_scripts();
        // An empty script is enough, since the clash is found by module name.
        scripts["iarcade"] = Script{};
        Level level(std::move(scripts));
        EXPECT_EQ(error_of([&] {
                      level.host->run_interface_script(interface_module(), settings, fonts);
                  }),
                  "00136990: the mission's SCRIPTS.HOG also has an iarcade module");
        EXPECT_TRUE(level.host->scripts.at("iarcade").functions.empty());  // left as it was
        EXPECT_EQ(level.host->activity, "");
    }
}

TEST(MissionLevelStart, HostDefaults) {
    Level level;
    const MissionScriptHost& host = *level.host;
    EXPECT_EQ(host.pickup_text_colour, (MissionScriptHost::Colour{0.3f, 0.55f, 0.75f, 1.0f}));
    EXPECT_FALSE(host.pickup_text_colour_set);
    EXPECT_EQ(host.objective_colour, (MissionScriptHost::Colour{0.25f, 1.0f, 0.25f, 1.0f}));
    EXPECT_EQ(host.current_objective_colour,
              (MissionScriptHost::Colour{0.474f, 0.627f, 0.701f, 1.0f}));
    EXPECT_EQ(host.objective_success_colour,
              (MissionScriptHost::Colour{0.329f, 0.49f, 0.568f, 1.0f}));
    EXPECT_EQ(host.objective_failure_colour,
              (MissionScriptHost::Colour{0.568f, 0.513f, 0.329f, 1.0f}));
    EXPECT_EQ(host.objectives_font, 1);
    EXPECT_EQ(host.objectives_header_font, 0);
    for (const auto& distance : host.fx_light_distances) EXPECT_FALSE(distance.set);
    EXPECT_TRUE(host.authority);
    EXPECT_FALSE(host.networked || host.is_server || host.loaded || host.started);
    // game::ToHit is the engine struct the scripts write.
    EXPECT_EQ(host.to_hit.name(), "ToHitSettings");
    // The count with the first and last names pins both ends of the table, so an added or dropped
    // field shows.
    EXPECT_EQ(host.to_hit.fields().size(), 14u);
    EXPECT_EQ(host.to_hit.fields().front().name, "runAccFactor");
    EXPECT_EQ(host.to_hit.fields().back().name, "npcNearMul");
    const Value& to_hit = level.host->context.engine_cell("game::ToHit");
    // Checked with ASSERT because std::get below would throw on another alternative.
    ASSERT_EQ(to_hit.index(), tovik::kValueAddress);
    // The cell refers to the host's own struct and not to a copy, so what a script writes through
    // it is visible in host.to_hit.
    EXPECT_EQ(std::get<tovik::Address>(to_hit).space, &level.host->to_hit);
}

TEST(ScriptClock, Deltas) {
    tovik::ScriptClock clock;
    // The first advance has nothing to measure from and gives 0; it sets the last time to 500 ms.
    EXPECT_EQ(clock.advance(0.5, false), 0u);
    // 517.9 ms is cut to 517, so the step is 17 and not 18.
    EXPECT_EQ(clock.advance(0.5179, false), 17u);
    EXPECT_EQ(clock.advance(0.4, false), 0u);  // backwards: 400 is the new last time
    EXPECT_EQ(clock.advance(0.45, false), 50u);
    // The first value is 500 - 450 = 50 and runs on through a pause; the second stands still while
    // paused.
    EXPECT_EQ(clock.advance_both(0.5, true), (std::pair<std::uint32_t, std::uint32_t>{50, 0}));
    // Paused time gives 0 but still moves the last time to 600, so the next step is 610 - 600 =
    // 10.
    EXPECT_EQ(clock.advance(0.6, true), 0u);
    EXPECT_EQ(clock.advance(0.61, false), 10u);  // no time piled up while paused
    // The step is 2147483648 ms, or 2^31, one more than a signed 32-bit value holds.
    EXPECT_EQ(error_of([&] { clock.advance(0.61 + 2147483.648, false); }),
              "Script clock: delta out of range");
    EXPECT_EQ(clock.advance(0.62, false), 10u);  // the refused advance changed nothing
}

TEST(ScriptClock, BadTimes) {
    struct Case {
        double seconds;
        std::string error;
    };
    // NaN and infinity have to be caught before a conversion to an integer, which is undefined for
    // them. 9.3e15 seconds are 9.3e18 ms, above the signed 64-bit limit of about 9.22e18.
    const std::vector<Case> cases = {
        {-0.001, "Script clock: bad elapsed time"},
        {std::numeric_limits<double>::quiet_NaN(), "Script clock: bad elapsed time"},
        {std::numeric_limits<double>::infinity(), "Script clock: bad elapsed time"},
        {9.3e15, "Script clock: absolute time out of range"},
    };
    for (const Case& c : cases) {
        tovik::ScriptClock clock;
        EXPECT_EQ(error_of([&] { clock.advance(c.seconds, false); }), c.error) << c.seconds;
    }
}

}  // namespace mission_level_start_test
