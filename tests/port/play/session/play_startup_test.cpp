/*
 * Feeds hand-built options and small settings files to settle_startup_settings and checks three
 * results: the lines it prints, the process-wide values it leaves behind, and the object it
 * returns. The fixture moves the process into a scratch folder, so relative paths such as
 * local/ps.txt and mods resolve there. Its settle helper empties both streams before a call, which
 * lets one test run several start-ups in a row. The process-wide values outlive the returned
 * object, so some tests drop that object at once and still check them; the worker pool is the
 * exception and needs it kept alive.
 */
#include "play_startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "display_aspect.h"
#include "levels_of_detail.h"
#include "mod_set.h"
#include "mod_texture_hook.h"
#include "pause_menu_extras.h"
#include "renderer_choice.h"
#include "temp_dir.h"
#include "texture_memory_cap.h"

namespace play_startup_test {
namespace {

namespace fs = std::filesystem;
using tovik::play::PlayOptions;

// The start-up writes process-wide values; each test starts and ends with
// the plain ones, in a scratch working folder of its own.
class PlayStartup : public ::testing::Test {
protected:
    // The old folder is stored before the move, since TearDown has no other way back to it.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        reset();
    }
    // Leaves the scratch folder here because dir_ is destroyed with the fixture, after TearDown;
    // by then the process no longer stands in it.
    void TearDown() override {
        reset();
        fs::current_path(previous_);
    }
    // The two values reached through pointers are written after the display settings are applied,
    // so they end at 100 and 0 whatever that call did to them.
    static void reset() {
        tovik::mods::install_mod_set(nullptr, [](const std::string&) {});
        tovik::mods::set_texture_memory_cap(0);
        tovik::mods::set_lod_generation(true);
        tovik::gfx::set_renderer(tovik::gfx::Renderer::d3d11);
        tovik::set_pause_menu_extras(false);
        tovik::apply_display_settings(tovik::DisplaySettings{});
        *tovik::wide_fov_percent() = 100;
        *tovik::loading_screen_zoom() = 0;
    }
    // Replaces a file that already exists, which the mods test uses to change its settings between
    // runs. Binary mode keeps the newlines as given, and the temporary stream closes at the end of
    // the statement, so the text is on disk before the next settle.
    static void write(const fs::path& path, const std::string& text) {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A scripted run reads no settings file unless --port-settings names one.
    static PlayOptions scripted() {
        PlayOptions options;
        options.script = L"local/s.txt";
        return options;
    }
    // The caller owns the result. Ignoring it destroys it at the end of the calling statement.
    std::unique_ptr<tovik::play::StartupSettings> settle(const PlayOptions& options) {
        out_.str("");
        err_.str("");
        return tovik::play::settle_startup_settings(options, out_, err_);
    }

    tovik::test::TempDir dir_;
    fs::path previous_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// An exact comparison of the whole output: a line too many fails as surely as a wrong one.
TEST_F(PlayStartup, DisplayLineFollowsTheAspectAndTheOverrides) {
    const std::string plain =
        "render scale 1, gameplay native 29.97 Hz, resolution native, frame overlay off";
    // An empty optional stands for an option that was not given on the command line.
    struct Case {
        std::optional<std::int32_t> aspect;
        std::optional<std::int32_t> fov;
        std::optional<float> scale;
        bool overlay;
        std::string line;
    };
    // Pillarbox with nothing else changed prints no line at all; a scale of 1.5 and the overlay
    // bring it back. The wide aspect adds the margin, movie and loading screen parts, and the FOV
    // part shows only when it differs from 100: the case with 100 ends at "bars", the one with 90
    // adds "FOV 90 %".
    const Case cases[] = {
        // No settings and no options: 4:3 is not the plain pillarbox.
        {{}, {}, {}, false, "Display (port-only): aspect 4:3, " + plain + "\n"},
        {tovik::kAspectPillarbox, {}, {}, false, ""},
        {tovik::kAspectPillarbox, {}, 1.5f, true,
         "Display (port-only): aspect pillarbox, render scale 1.5, gameplay native 29.97 Hz, "
         "resolution native, frame overlay on\n"},
        {tovik::kAspectWide, 100, {}, false,
         "Display (port-only): aspect wide, " + plain +
             ", HUD margin 0 %, movies fill, loading screens bars\n"},
        {tovik::kAspectWide, 90, {}, false,
         "Display (port-only): aspect wide, " + plain +
             ", HUD margin 0 %, movies fill, loading screens bars, FOV 90 %\n"},
    };
    for (const Case& c : cases) {
        PlayOptions options = scripted();
        options.aspect = c.aspect;
        options.fov = c.fov;
        options.render_scale = c.scale;
        options.frame_overlay = c.overlay;
        options.worker_threads = 0;
        const auto startup = settle(options);
        EXPECT_EQ(out_.str(), c.line);
        EXPECT_EQ(err_.str(), "");
        EXPECT_TRUE(startup->settings_path.empty());
        // Without an aspect option the mode must settle on 4:3, not on the pillarbox that the
        // second case has to ask for.
        EXPECT_EQ(*tovik::display_aspect_mode(), c.aspect.value_or(tovik::kAspect43));
        EXPECT_EQ(*tovik::wide_fov_percent(), static_cast<std::uint32_t>(c.fov.value_or(100)));
    }
}

TEST_F(PlayStartup, SettingsFileLinesAndTheOptionsThatWin) {
    write("local/ps.txt",
          "bind.play.cross=A\nbind.menu.square=B\ncontroller_prompt=0\npause_menu_extras=1\n"
          "mouse_look=1\nmouse_sensitivity=2.5\nmouse_invert_y=1\n"
          "aspect=wide\nhud_margin=5\nmovie_fill=zoom\nrenderer=vulkan\n");
    PlayOptions options = scripted();
    // The file says hud_margin=5 and the option 10; both the printed line and the stored
    // percentage must show 10.
    options.port_settings = L"local/ps.txt";
    options.hud_margin = 10;
    options.worker_threads = 0;
    const auto startup = settle(options);
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(out_.str(),
              "Input bindings (port-only): 2 bind.* key(s) from local/ps.txt; controller_prompt=0\n"
              "Mouse look (port-only): on, sensitivity 2.5, Y inverted (local/ps.txt)\n"
              "Renderer (port-only): Vulkan\n"
              "Display (port-only): aspect wide, render scale 1, gameplay native 29.97 Hz, "
              "resolution native, frame overlay off, HUD margin 10 %, movies fill, loading "
              "screens zoom\n");
    EXPECT_FALSE(startup->controller_prompt);
    // This setting has no line in the expected output, so only the process-wide value shows that
    // it was read.
    EXPECT_TRUE(tovik::pause_menu_extras());
    EXPECT_EQ(startup->mouse.sensitivity, 2.5f);
    EXPECT_EQ(*tovik::hud_margin_percent(), 10u);
    EXPECT_EQ(*tovik::loading_screen_zoom(), 1);
    EXPECT_EQ(tovik::gfx::renderer(), tovik::gfx::Renderer::vulkan);
}

TEST_F(PlayStartup, BadSettingsValuesFallBackToTheirDefaults) {
    write("local/ps.txt",
          "bind.cross=nothing\nmouse_sensitivity=99\naspect=round\nmods=maybe\n"
          "mods_texture_cap=lots\n");
    PlayOptions options = scripted();
    options.port_settings = L"local/ps.txt";
    options.aspect = tovik::kAspectPillarbox;  // the overrides still apply
    // The option names a folder itself, so it is scanned even though the file's bad mods value
    // turns mods off. The folder is created empty below, which gives "none active" without the
    // line about a missing folder.
    options.mods = (dir_.path() / "mods").wstring();
    options.worker_threads = 0;
    fs::create_directories("mods");
    const auto startup = settle(options);
    const std::string err = err_.str();
    // Checks a message by its two ends and leaves the wording between them open. The search for
    // the tail starts at the head, so the order counts.
    const auto has = [&](const std::string& head, const std::string& tail) {
        const std::size_t at = err.find(head);
        return at != std::string::npos && err.find(tail, at) != std::string::npos;
    };
    EXPECT_TRUE(has("Input bindings (port-only): ", "; the default bindings are used\n")) << err;
    EXPECT_NE(err.find("Mouse look (port-only): port settings: mouse_sensitivity must be a number "
                       "from 0.05 to 20; the defaults are used\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Display settings (port-only): port settings: aspect must be pillarbox, "
                       "4:3, stretch or wide; the defaults are used\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(has("Mods (port-only): ", "; mods are off\n")) << err;
    // Five bad values in the file give five lines. The searches above find four of them; this
    // count covers the remaining one.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;
    EXPECT_EQ(startup->bindings, tovik::default_binding_set());
    EXPECT_EQ(startup->mouse, tovik::MouseSettings{});
    EXPECT_EQ(out_.str(), "Mods (port-only): none active in " + (dir_.path() / "mods").string() +
                              "\n");
    EXPECT_EQ(tovik::mods::texture_memory_cap(), 0u);
}

TEST_F(PlayStartup, ModsFolderComesFromTheOptionTheSettingsOrTheDefault) {
    // Builds the smallest mod used here: a manifest and one file under GAMEDATA. The settings key
    // for ALPHA is written mod.alpha, in lower case.
    const auto add_mod = [&](const fs::path& folder, const std::string& name) {
        write(folder / name / "manifest.txt", "name=" + name + "\n");
        write(folder / name / "files" / "GAMEDATA" / (name + ".TXT"), name);
    };
    // The folders hold different numbers of mods, so the printed count tells which one was
    // scanned: 1 for mine, 2 for mods.
    add_mod("mine", "ALPHA");
    add_mod("mods", "BETA");
    add_mod("mods", "GAMMA");

    // An interactive run without settings takes "mods" from the working folder.
    PlayOptions interactive;
    interactive.worker_threads = 0;
    interactive.mods_texture_cap = 64;
    settle(interactive);
    const std::string from_default = out_.str();
    EXPECT_NE(from_default.find("Mods (port-only): 2 mod(s) active from " +
                                (dir_.path() / "mods").string() + "\n"),
              std::string::npos)
        << from_default;
    EXPECT_NE(from_default.find("Mods (port-only): texture memory cap 64 MB a level\n"),
              std::string::npos);
    // The option counts in megabytes and the stored cap in bytes: 64 * 0x100000 = 67108864.
    EXPECT_EQ(tovik::mods::texture_memory_cap(), 64u * 0x100000);
    EXPECT_TRUE(tovik::mods::lod_generation());

    // The settings' folder, with one mod switched off; --mods-cpu-skinning
    // turns the generated levels of detail off.
    write("local/port_settings.txt", "mods=1\nmods_folder=mine\nmod.alpha=0\n");
    // The same options object is used again, so this switch and the 64 MB cap also hold for the
    // later run with the folder "gone".
    interactive.mods_cpu_skinning = true;
    settle(interactive);
    EXPECT_NE(out_.str().find("Mods (port-only): none active in " +
                              (dir_.path() / "mine").string() + "\n"),
              std::string::npos)
        << out_.str();
    EXPECT_EQ(tovik::mods::active_mod_set(), nullptr);
    EXPECT_FALSE(tovik::mods::lod_generation());

    // A settings folder that is not there means no mods, silently; --mods
    // naming a missing folder is the scan's to judge.
    write("local/port_settings.txt", "mods=1\nmods_folder=gone\n");
    settle(interactive);
    EXPECT_EQ(out_.str().find("Mods"), std::string::npos) << out_.str();
    PlayOptions given = scripted();
    // Pillarbox keeps the Display line away, so the output can be compared whole.
    given.aspect = tovik::kAspectPillarbox;
    given.mods = L"missing";
    given.worker_threads = 0;
    settle(given);
    EXPECT_EQ(out_.str(), "Mods (port-only): no mods folder missing\nMods (port-only): none active in " +
                              (dir_.path() / "missing").string() + "\n");

    // A scripted run leaves local/port_settings.txt unread, where the mod
    // tool reads it by default: when it switches a mod, the run says so, and
    // --port-settings reads it as the tool does.
    write("local/port_settings.txt", "mod.alpha=0\n");
    PlayOptions scripted_mine = scripted();
    scripted_mine.mods = L"mine";
    scripted_mine.worker_threads = 0;
    settle(scripted_mine);
    EXPECT_NE(out_.str().find("Mods (port-only): local/port_settings.txt switches mods or sets their volumes, "
                              "which a run with --hidden or a script does not read (tovik_mod_tool does): "
                              "--port-settings local/port_settings.txt reads them here too\n"),
              std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("Mods (port-only): 1 mod(s) active from "), std::string::npos) << out_.str();
    // Only this option changes between the two runs. Now mod.alpha=0 is read, and the one active
    // mod becomes none.
    scripted_mine.port_settings = L"local/port_settings.txt";
    settle(scripted_mine);
    EXPECT_EQ(out_.str().find("does not read"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("Mods (port-only): none active in "), std::string::npos) << out_.str();

    // --no-mods wins over everything.
    PlayOptions none;
    // The mods folder with its two mods and the settings file are still in place, so the silence
    // can only come from this switch.
    none.no_mods = true;
    none.worker_threads = 0;
    settle(none);
    EXPECT_EQ(out_.str().find("Mods"), std::string::npos) << out_.str();
}

// The inner blocks matter: each ends the life of its startup object, and the check after the
// second block depends on that.
TEST_F(PlayStartup, WorkerPoolIsCurrentOnlyWithWorkersAndThePreviousComesBack) {
    // Guards the later checks: a pool left current by an earlier test would make them meaningless.
    EXPECT_EQ(tovik::current_worker_pool(), nullptr);
    PlayOptions options = scripted();
    options.aspect = tovik::kAspectPillarbox;
    options.worker_threads = 0;
    {
        const auto startup = settle(options);
        EXPECT_EQ(startup->worker_pool, nullptr);
        EXPECT_EQ(tovik::current_worker_pool(), nullptr);
    }
    options.worker_threads = 2;
    {
        const auto startup = settle(options);
        ASSERT_NE(startup->worker_pool, nullptr);
        EXPECT_EQ(startup->worker_pool->thread_count(), 2u);
        EXPECT_EQ(tovik::current_worker_pool(), startup->worker_pool.get());
    }
    // The startup object is gone, and the value from before it, here null, must be current again.
    EXPECT_EQ(tovik::current_worker_pool(), nullptr);
}

}  // namespace
}  // namespace play_startup_test
