#include "level_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"
#include "error_text.h"
#include "frame_pacer.h"
#include "level_runner.h"
#include "temp_dir.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace level_setup_test {
namespace {

using tovik::play::LevelObjects;
using tovik::test::error_of;

// Reports its own destruction into a shared log.
struct Logged {
    Logged(std::vector<std::string>& log_, std::string name_) : log(log_), name(std::move(name_)) {}
    ~Logged() { log.push_back("~" + name); }
    std::vector<std::string>& log;
    std::string name;
};

TEST(LevelPassObjects, AreDestroyedInReverseOrderOfConstructionAndReportedSo) {
    std::vector<std::string> log;
    {
        LevelObjects objects([&log](const std::string& name) { log.push_back(name + " released"); });
        Logged& first = objects.own("load", std::make_unique<Logged>(log, "load"));
        objects.own("loop", std::make_unique<Logged>(log, "loop"));
        objects.own("thread", std::make_unique<Logged>(log, "thread"));
        EXPECT_EQ(first.name, "load");
        EXPECT_EQ(objects.names(), (std::vector<std::string>{"load", "loop", "thread"}));
    }
    // Each object is gone before its line, and the later ones go first.
    EXPECT_EQ(log, (std::vector<std::string>{"~thread", "thread released", "~loop", "loop released",
                                             "~load", "load released"}));
}

// A loaded level whose actor world has no actors: enough for the setup's
// own steps.
struct PassSetup {
    tovik::play::PlayOptions options;
    tovik::play::LevelLoad load;
    std::ostringstream out;
    tovik::test::TempDir dir;

    PassSetup() {
        load.actors = std::make_unique<tovik::play::LevelActorWorld>();
        load.actors->world = std::make_unique<tovik::ActorWorld>(tovik::SoloCollisionWorld{});
        options.mission = "TESTLVL";
        options.hidden = true;
        options.frames = 120;
        options.test_close = 50;
        options.max_steps = 2;
        const std::filesystem::path script = dir.path() / "script.txt";
        std::ofstream(script) << "4 0 1 0 0\nquit\n";
        options.script = script.wstring();
        load.step.dt = 1.0f / 30.0f;
    }

    tovik::play::FrameLoop* run(LevelObjects& objects, bool network = false,
                                tovik::lan::LanNetCore* core = nullptr) {
        tovik::play::LevelPass pass{options, 0, {}, true, network, nullptr};
        tovik::play::LevelSetupServices services;
        services.render_thread = false;
        services.network_core = core;
        services.move_local_agent_data = [this](std::uint32_t client) { agent_moves.push_back(client); };
        return tovik::play::set_up_level(pass, load, objects, services, out);
    }
    std::vector<std::uint32_t> agent_moves;
};

TEST(LevelSetup, AScriptedHiddenRunSetsUpItsLoopWithoutAPacer) {
    PassSetup setup;
    LevelObjects objects;
    tovik::play::FrameLoop* loop = setup.run(objects);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(objects.names(),
              (std::vector<std::string>{"frame loop records", "render thread", "player camera"}));
    EXPECT_EQ(setup.out.str(),
              "Worker threads (port-only, 132mt3): 0 (off)\n"
              "Render thread (port-only, 132mt2): off\n"
              "Mission time cues: not run (00244fa0's head reads the objective manager 00225cd0; "
              "needs --mission-scripts)\n");
    EXPECT_TRUE(loop->scripted);
    ASSERT_EQ(loop->script.records.size(), 2u);
    EXPECT_EQ(loop->script.frames_left, 4u);
    EXPECT_FALSE(loop->clock.live);
    EXPECT_EQ(loop->clock.pacer, nullptr);
    EXPECT_EQ(loop->fixed_step, 1.0f / 30.0f);
    EXPECT_EQ(loop->frame_limit, 120u);
    EXPECT_EQ(loop->test_hooks.close_frame, 50);
    EXPECT_EQ(loop->clock.max_steps, 2);
    // A run without a window, scripts or HUD has the camera and the vision
    // modes' stages only.
    EXPECT_EQ(loop->stages.names(),
              (std::vector<std::string>{"camera", "vision_lights", "vision_light_state", "vision_state"}));
}

TEST(LevelSetup, FramePacingIsReportedWithTheRefreshItLocksTo) {
    PassSetup setup;
    setup.options.script_live_clock = true;
    setup.options.frame_pacing = true;
    setup.options.pacing_refresh = 30.0;
    setup.load.step.dt = 1.0f / 60.0f;
    LevelObjects objects;
    tovik::play::FrameLoop* loop = setup.run(objects);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(loop->clock.pacer, nullptr);
    EXPECT_TRUE(loop->clock.live);
    EXPECT_EQ(objects.names(), (std::vector<std::string>{"frame loop records", "render thread",
                                                          "frame pacer", "player camera"}));
    const std::string text = setup.out.str();
    EXPECT_NE(text.find("Script clock (port-only): live world stepping, catch-up enabled\n"
                        "Frame pacing (port-only): step 16.6667 ms (60 Hz), vsync on, display 30 "
                        "Hz, " +
                        loop->clock.pacer->describe() + "\n"),
              std::string::npos)
        << text;
}

TEST(LevelSetup, TheGatesOfLaterStepsAndTheRecordFileFailByName) {
    {
        PassSetup setup;
        setup.options.mission_scripts = true;
        LevelObjects objects;
        EXPECT_EQ(error_of([&] { setup.run(objects); }),
                  "The level setup of --mission-scripts needs the disc image");
    }
    {
        PassSetup setup;
        LevelObjects objects;
        EXPECT_EQ(error_of([&] { setup.run(objects, true); }),
                  "A LAN level's setup needs the LAN core the front end built for it");
    }
    {
        PassSetup setup;
        setup.options.record = setup.dir.path().wstring();  // a folder
        LevelObjects objects;
        EXPECT_EQ(error_of([&] { setup.run(objects); }), "Cannot write --record");
        // What was built before the failure is the pass's to release.
        EXPECT_EQ(objects.names(), (std::vector<std::string>{"frame loop records", "render thread"}));
    }
    {
        PassSetup setup;
        setup.options.record = (setup.dir.path() / "record.txt").wstring();
        LevelObjects objects;
        ASSERT_NE(setup.run(objects), nullptr);
        EXPECT_EQ(objects.names(), (std::vector<std::string>{"frame loop records", "render thread",
                                                              "record script", "player camera"}));
        EXPECT_TRUE(std::filesystem::is_regular_file(setup.dir.path() / "record.txt"));
    }
}


// A session host alone on the loopback network, on a made-up clock.
struct LoopbackHost {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(5000);
    std::shared_ptr<tovik::lan::LanLoopbackNetwork> network =
        std::make_shared<tovik::lan::LanLoopbackNetwork>([now = now] { return *now; }, 1);
    tovik::lan::LanTransport transport{config()};
    tovik::lan::LanNetCore core{transport, [now = now] { return ++*now; }, true, tovik::lan::lan_net_library()};

    tovik::lan::LanTransportConfig config() {
        tovik::lan::LanTransportConfig c;
        c.name = "Host";
        c.clock = [now = now] { return *now; };
        c.socket_factory = network->factory(0x7F000001u);
        return c;
    }
};

// The load of a LAN level takes the local player's key from the LAN core,
// so that it derives the other consoles' humans; a level that is not a
// network level, or has no core to ask, gets none.
TEST(LevelSetup, ALanLevelsLoadTakesTheLocalPlayersKeyFromTheCore) {
    LoopbackHost host;
    ASSERT_TRUE(host.transport.host(47532));
    tovik::lan::LanNetCore& core = host.core;
    tovik::play::PlayOptions options;
    struct Case {
        bool network_level;
        tovik::lan::LanNetCore* core;
        std::optional<std::uint32_t> key;
    };
    for (const Case& c : {Case{true, &core, core.object_manager().local_player_key()}, Case{false, &core, std::nullopt},
                          Case{true, nullptr, std::nullopt}}) {
        SCOPED_TRACE(c.network_level);
        tovik::play::LevelPass pass{options, 0, {}, true, c.network_level, nullptr};
        tovik::play::LevelSetupServices services;
        services.network_core = c.core;
        EXPECT_EQ(tovik::play::level_lan_local_key(pass, services), c.key);
    }
    EXPECT_EQ(core.object_manager().local_player_key(), 0x01000001u);
}

// A LAN level of a session host alone on the loopback network: the level
// takes the front end's core, sets its network up at the end of the setup,
// exchanges with it before each world step and cleans its network when the
// level's objects go.
TEST(LevelSetup, ALanLevelSetsItsNetworkUpRunsItsFramesAndCleansItUp) {
    LoopbackHost host;
    ASSERT_TRUE(host.transport.host(47531));
    tovik::lan::LanNetCore& core = host.core;
    tovik::test::RecordingAnimation animation;
    PassSetup setup;
    setup.load.actors->player = setup.load.actors->world->add_player(
        tovik::test::npc_config(), &animation, tovik::ActorAnimationTuning{}, {}, true);
    {
        // Without a loadout the network level's roster has nothing to run.
        LevelObjects objects;
        core.level_network().begin_level_network_load(nullptr);
        EXPECT_EQ(error_of([&] { setup.run(objects, true, &core); }),
                  "unhosted(0x00168550): a network level's roster GuiEquipmentSetup (\"eqsetup\") needs the GUI "
                  "runtime: run a network game with --gui-overlay (the loadout screen is then the default), or "
                  "with --loadout (the headless stand-in)");
        EXPECT_EQ(objects.names(), std::vector<std::string>{});
        EXPECT_FALSE(core.load_pump_running());
    }
    setup.options.loadout = "default";
    LevelObjects objects(tovik::play::report_released(setup.out));
    tovik::play::FrameLoop* loop = setup.run(objects, true, &core);
    ASSERT_NE(loop, nullptr);
    ASSERT_FALSE(objects.names().empty());
    EXPECT_EQ(objects.names().front(), "LAN level");
    EXPECT_EQ(setup.agent_moves, (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(core.level_network().level_network_ready);
    EXPECT_FALSE(core.load_pump_running());
    // Each step's exchange runs before its world step.
    // The stages the network level installs, in the frame order.
    EXPECT_EQ(loop->stages.names(),
              (std::vector<std::string>{"lan_frame", "camera", "vision_lights", "vision_light_state", "vision_state"}));
    ASSERT_TRUE(loop->stages.has("lan_frame"));
    loop->step_dt = 1.0f / 30.0f;
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        loop->frame = frame;
        tovik::play::FrameStageCall call{*loop};
        call.dt = loop->step_dt;
        loop->stages.run("lan_frame", call);
    }
    EXPECT_TRUE(core.humans().local_human_bound);
    // The level ends into the room's next one: the session goes on.
    ASSERT_TRUE(loop->network_level_end);
    loop->network_level_end(true);
    objects.release();
    EXPECT_FALSE(core.level_network().level_network_ready);
    const std::string text = setup.out.str();
    for (const char* line :
         {"LAN (port-only, 132ln5e): the network level load's 001350e0 is the play's level setup; the HNE thread's "
          "timer events are pumped meanwhile\n",
          "LAN startup: host constructed 0 authored NPCs before Init; paused pump, no NetMap publication\n",
          "LAN (134lt5): the player's floor GOB 0 (none)\n",
          "LAN (port-only, 132ln5e): the level's network cleaned (the session goes on)\n"
          "Level pass (port-only): LAN level released\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The floor line prints once while the floor stays the same.
    EXPECT_EQ(text.find("the player's floor GOB"), text.rfind("the player's floor GOB")) << text;
}

}  // namespace
}  // namespace level_setup_test
