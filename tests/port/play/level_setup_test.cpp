/*
 * Runs set_up_level on a small hand-built level and checks three results: the frame loop it
 * returns, the names LevelObjects then holds, and the text it prints. PassSetup supplies the
 * options, the load and the output stream, and each test changes a few options before calling run.
 * The tests declare LevelObjects after PassSetup, so what the setup built is released while its
 * inputs still exist.
 */
#include "level_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "actor_world.h"
#include "error_text.h"
#include "frame_pacer.h"
#include "temp_dir.h"

namespace level_setup_test {
namespace {

using tovik::play::LevelObjects;
using tovik::test::error_of;

// Reports its own destruction into a shared log.
struct Logged {
    Logged(std::vector<std::string>& log_, std::string name_) : log(log_), name(std::move(name_)) {}
    ~Logged() { log.push_back("~" + name); }
    // A reference, so the vector has to outlive every Logged that writes to it on destruction.
    std::vector<std::string>& log;
    std::string name;
};

TEST(LevelPassObjects, AreDestroyedInReverseOrderOfConstructionAndReportedSo) {
    // Declared outside the inner block because the destructors and the release callback still
    // write to it as that block ends.
    std::vector<std::string> log;
    {
        LevelObjects objects([&log](const std::string& name) { log.push_back(name + " released"); });
        // own returns a reference to the stored object, which stays usable while the list holds
        // it.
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

    // Fills in a scripted, hidden run; a test overrides single fields afterwards, before run reads
    // them.
    PassSetup() {
        load.actors = std::make_unique<tovik::play::LevelActorWorld>();
        load.actors->world = std::make_unique<tovik::ActorWorld>(tovik::SoloCollisionWorld{});
        options.mission = "TESTLVL";
        options.hidden = true;
        options.frames = 120;
        options.test_close = 50;
        options.max_steps = 2;
        const std::filesystem::path script = dir.path() / "script.txt";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the setup reads it.
        std::ofstream(script) << "4 0 1 0 0\nquit\n";
        options.script = script.wstring();
        load.step.dt = 1.0f / 30.0f;
    }

    // The pass and the services last only for this call, while load and out belong to the fixture.
    // A thrown error passes through to the test, and the caller's objects keep what was built
    // until then.
    tovik::play::FrameLoop* run(LevelObjects& objects, bool network = false) {
        tovik::play::LevelPass pass{options, 0, {}, true, network, nullptr};
        tovik::play::LevelSetupServices services;
        services.render_thread = false;
        return tovik::play::set_up_level(pass, load, objects, services, out);
    }
};

TEST(LevelSetup, AScriptedHiddenRunSetsUpItsLoopWithoutAPacer) {
    PassSetup setup;
    LevelObjects objects;
    tovik::play::FrameLoop* loop = setup.run(objects);
    ASSERT_NE(loop, nullptr);
    // The render thread has its entry even though the services turn it off.
    EXPECT_EQ(objects.names(),
              (std::vector<std::string>{"frame loop records", "render thread", "player camera"}));
    EXPECT_EQ(setup.out.str(),
              "Worker threads (port-only, 132mt3): 0 (off)\n"
              "Render thread (port-only, 132mt2): off\n"
              "Mission time cues: not run (00244fa0's head reads the objective manager 00225cd0; "
              "needs --mission-scripts)\n");
    EXPECT_TRUE(loop->scripted);
    ASSERT_EQ(loop->script.records.size(), 2u);
    // The first script line starts with 4, and that count is already loaded when the setup
    // returns.
    EXPECT_EQ(loop->script.frames_left, 4u);
    EXPECT_FALSE(loop->clock.live);
    EXPECT_EQ(loop->clock.pacer, nullptr);
    // Exact comparison works because the fixture computes its step with the same float expression.
    EXPECT_EQ(loop->fixed_step, 1.0f / 30.0f);
    EXPECT_EQ(loop->frame_limit, 120u);
    EXPECT_EQ(loop->test_close, 50);
    EXPECT_EQ(loop->clock.max_steps, 2);
}

TEST(LevelSetup, FramePacingIsReportedWithTheRefreshItLocksTo) {
    PassSetup setup;
    // The scripted run above has neither a live clock nor a pacer, so both are switched on here.
    setup.options.script_live_clock = true;
    setup.options.frame_pacing = true;
    setup.options.pacing_refresh = 30.0;
    // A step of 1/60 s prints as 16.6667 ms (60 Hz), which keeps it distinct from the display's 30
    // Hz in the same line.
    setup.load.step.dt = 1.0f / 60.0f;
    LevelObjects objects;
    tovik::play::FrameLoop* loop = setup.run(objects);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(loop->clock.pacer, nullptr);
    EXPECT_TRUE(loop->clock.live);
    EXPECT_EQ(objects.names(), (std::vector<std::string>{"frame loop records", "render thread",
                                                          "frame pacer", "player camera"}));
    const std::string text = setup.out.str();
    // Searches for the passage instead of comparing the whole text, and takes the pacer's own
    // wording from describe.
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
                  "A LAN level's setup ends with the LAN core's network level load "
                  "(LanNetCore::run_level_network_setup), which is not built into this version yet.");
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
        // The file already exists while the objects are alive, so the setup creates it without
        // waiting for the level to end.
        EXPECT_TRUE(std::filesystem::is_regular_file(setup.dir.path() / "record.txt"));
    }
}

}  // namespace
}  // namespace level_setup_test
