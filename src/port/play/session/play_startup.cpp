/*
 * Fills one StartupSettings record by passing it through a chain of steps, each taking its values
 * from the settings file, the command line or both. Some results stay in the record for the
 * session to read later; others are installed process-wide on the spot. A settings value that
 * cannot be parsed is caught inside its own step and reported on the error stream, so it costs
 * only that step's group of values. The path and the interactive flag must be set first because
 * later steps branch on them, and the worker pool comes after the display step, whose record holds
 * its thread setting.
 */
#include "play_startup.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "display_aspect.h"
#include "launcher_report.h"
#include "levels_of_detail.h"
#include "mod_scan.h"
#include "mod_set.h"
#include "pause_menu_extras.h"
#include "renderer_choice.h"
#include "texture_memory_cap.h"

namespace tovik::play {
namespace {

// Being 64-bit, it keeps the product with a cap in MB from wrapping at 4 GB: 4096 MB becomes
// 4294967296 bytes, which 32 bits cannot hold.
constexpr std::uint64_t play_startup_bytes_per_mb = 0x100000;

// Each step reads the file anew; a missing file means the defaults.
bool settings_file_exists(const StartupSettings& startup) {
    // The empty path is tested first since it stands for a run without a settings file. This form
    // of exists raises on errors other than absence, and the steps call it outside their try
    // blocks, so such an error leaves the start-up.
    return !startup.settings_path.empty() && std::filesystem::exists(startup.settings_path);
}

PortSettings read_settings(const StartupSettings& startup) {
    return load_port_settings(startup.settings_path);
}

// Reads everything into locals before storing anything, so one bad bind line leaves the prompt,
// the pause-menu extras and the bindings all untouched instead of half applied.
void settle_bindings(StartupSettings& startup, std::ostream& out, std::ostream& err) {
    if (!settings_file_exists(startup)) return;
    try {
        const PortSettings settings = read_settings(startup);
        const bool prompt = settings.controller_prompt();
        const bool extras = settings.pause_menu_extras();
        KeyBindingSet bindings = parse_key_bindings(settings);
        startup.controller_prompt = prompt;
        set_pause_menu_extras(extras);
        startup.bindings = std::move(bindings);
    } catch (const std::exception& failure) {
        err << "Input bindings (port-only): " << failure.what()
            << "; the default bindings are used\n";
        return;
    }
    out << "Input bindings (port-only): " << startup.bindings.bind_lines << " bind.* key(s) from "
        << launcher::to_utf8(startup.settings_path)
        << (startup.controller_prompt ? "" : "; controller_prompt=0") << "\n";
}

void settle_mouse_look(StartupSettings& startup, std::ostream& out, std::ostream& err) {
    if (!settings_file_exists(startup)) return;
    try {
        startup.mouse = read_settings(startup).mouse_settings();
    } catch (const std::exception& failure) {
        err << "Mouse look (port-only): " << failure.what() << "; the defaults are used\n";
        startup.mouse = MouseSettings{};
        return;
    }
    out << "Mouse look (port-only): " << (startup.mouse.look ? "on" : "off") << ", sensitivity "
        << startup.mouse.sensitivity << (startup.mouse.invert_y ? ", Y inverted" : "") << " ("
        << launcher::to_utf8(startup.settings_path) << ")\n";
}

// Stays silent when the five tested values are all plain. The HUD margin, movies, loading screens
// and FOV are printed just for the wide aspect, and changing them alone does not bring the line
// out.
void print_display_report(const DisplaySettings& display, std::ostream& out) {
    if (display.aspect == kAspectPillarbox && display.render_scale == 1.0f &&
        !display.frame_overlay && !display.gameplay_fps && !display.resolution) {
        return;
    }
    out << "Display (port-only): aspect " << aspect_value(display.aspect) << ", render scale "
        << format_scale(display.render_scale) << ", gameplay "
        << (display.gameplay_fps ? "enhanced 60 Hz" : "native 29.97 Hz") << ", resolution "
        << (display.resolution ? "window-scaled" : "native") << ", frame overlay "
        << (display.frame_overlay ? "on" : "off");
    if (display.aspect == kAspectWide) {
        out << ", HUD margin " << display.hud_margin << " %, movies "
            << movies_value(display.movies) << ", loading screens "
            << (display.movie_fill ? "zoom" : "bars");
        if (display.fov != 100) out << ", FOV " << display.fov << " %";
    }
    out << "\n";
}

void settle_display(StartupSettings& startup, const PlayOptions& options, std::ostream& out,
                    std::ostream& err) {
    DisplaySettings display;
    if (settings_file_exists(startup)) {
        try {
            display = parse_display_settings(read_settings(startup));
        } catch (const std::exception& failure) {
            err << "Display settings (port-only): " << failure.what()
                << "; the defaults are used\n";
            display = DisplaySettings{};
        }
    }
    // Overrides go on after the file's result, even when that fell back to defaults: with an
    // unreadable file value and a render scale of 2 on the command line, the session gets the
    // default display at scale 2.
    startup.display = apply_display_overrides(display, options);

    // Any renderer value other than 1 selects Direct3D 11. The report below asks gfx::renderer()
    // for the current choice instead of repeating the setting.
    gfx::set_renderer(startup.display.renderer == 1 ? gfx::Renderer::vulkan : gfx::Renderer::d3d11);
    if (gfx::renderer() == gfx::Renderer::vulkan) out << "Renderer (port-only): Vulkan\n";

    // The renderers, the HUD and the movie player read these process-wide.
    apply_display_settings(startup.display);
    *loading_screen_zoom() = startup.display.movie_fill ? 1 : 0;
    *wide_fov_percent() = static_cast<std::uint32_t>(startup.display.fov);

    print_display_report(startup.display, out);
}

// What the settings file says of the mods; the switch, switches and volumes
// fall back to off and none together, the cap on its own.
struct ModsFromSettings {
    bool enabled = false;
    std::string folder;
    mods::ModSwitches switches;
    std::vector<ModVolume> volumes;
    std::uint64_t cap_mb = 0;
};

// Reads the file in two separate attempts, so a bad mod switch does not lose the texture cap and a
// bad cap does not turn the mods off.
ModsFromSettings read_mods_settings(const StartupSettings& startup, std::ostream& err) {
    ModsFromSettings read;
    try {
        const PortSettings settings = read_settings(startup);
        read.enabled = settings.mods_enabled();
        read.folder = settings.mods_folder();
        for (const ModSwitch& one : settings.mod_switches()) read.switches[one.name] = one.enabled;
        read.volumes = settings.mod_volumes();
    } catch (const std::exception& failure) {
        err << "Mods (port-only): " << failure.what() << "; mods are off\n";
        // The failure may come after some fields were filled, for example from the volumes once
        // enabled is already true; replacing the whole record keeps such a partial read from
        // switching mods on.
        read = ModsFromSettings{};
    }
    try {
        read.cap_mb = read_settings(startup).mods_texture_cap().value_or(0);
    } catch (const std::exception& failure) {
        err << "Mods (port-only): " << failure.what() << "\n";
        read.cap_mb = 0;
    }
    return read;
}

// A scripted or hidden run reads no settings file unless --port-settings
// names one, where the mod tool reads local/port_settings.txt by default: when
// that file switches mods on or off or sets their volumes and this run leaves
// it unread, one line says so, so the tool and the game never differ unseen.
void note_unread_mod_switches(const StartupSettings& startup, const PlayOptions& options,
                              std::ostream& out) {
    if (startup.interactive || !options.port_settings.empty()) return;
    const std::filesystem::path usual = std::filesystem::path("local") / "port_settings.txt";
    std::error_code error;
    // The error code form turns a file system error into "no file", so this purely informative
    // check cannot stop the start-up.
    if (!std::filesystem::is_regular_file(usual, error)) return;
    try {
        const PortSettings unread = load_port_settings(usual);
        if (unread.mod_switches().empty() && unread.mod_volumes().empty()) return;
    } catch (const std::exception&) {
        return;  // a file the run does not read is not this run's to judge
    }
    out << "Mods (port-only): local/port_settings.txt switches mods or sets their volumes, which a run with "
           "--hidden or a script does not read (tovik_mod_tool does): --port-settings local/port_settings.txt "
           "reads them here too\n";
}

// Picks the folder, then scans and installs it. A folder from the command line wins over the
// file's. Without one, an interactive run takes the file's folder if the file enables mods, or
// "mods" if that folder is blank or there is no settings file. A run that is not interactive gets
// mods only from the command line; the file then adds just switches, volumes and the cap.
void settle_mods(const StartupSettings& startup, const PlayOptions& options, std::ostream& out,
                 std::ostream& err) {
    const bool given = !options.mods.empty();
    std::filesystem::path folder(options.mods);
    ModsFromSettings read;
    if (settings_file_exists(startup)) {
        if (startup.interactive || given || !options.port_settings.empty()) {
            read = read_mods_settings(startup, err);
            if (!given && startup.interactive && read.enabled) {
                folder = read.folder.empty() ? std::filesystem::path("mods")
                                             : std::filesystem::path(read.folder);
            }
        }
    } else if (startup.interactive && !given) {
        folder = "mods";
    }
    // Clearing the folder here also overrides one given on the command line. The return that
    // follows leaves the installed mod set, the texture cap and the level-of-detail switch as they
    // were.
    if (options.no_mods) folder.clear();
    if (folder.empty()) return;
    // A folder of the settings or the default that is not there means no
    // mods; a folder the command line names is the scan's to judge.
    if (!given && !std::filesystem::is_directory(folder)) return;

    std::vector<std::string> messages;
    std::unique_ptr<mods::ModSet> scanned = mods::scan_mods(folder, messages, read.switches);
    if (scanned) {
        // Volumes go into the set while this function still owns it, before it is installed.
        for (const ModVolume& volume : read.volumes) scanned->volumes[volume.name] = volume.percent;
    }
    for (const std::string& message : messages) out << "Mods (port-only): " << message << "\n";
    note_unread_mod_switches(startup, options, out);
    // Counted now because the install below moves the set away; a scan may also return null, which
    // counts as 0.
    const std::size_t count = scanned ? scanned->mods.size() : 0;
    mods::install_mod_set(std::shared_ptr<mods::ModSet>(std::move(scanned)),
                          [&out](const std::string& line) { out << line << "\n"; });
    out << "Mods (port-only): ";
    if (mods::active_mod_set() != nullptr) {
        out << count << " mod(s) active from ";
    } else {
        out << "none active in ";
    }
    out << launcher::to_utf8(std::filesystem::absolute(folder)) << "\n";

    // The option's presence decides, not its value: 0 on the command line beats 512 in the file
    // and gives a cap of 0.
    const std::uint64_t cap_mb =
        options.mods_texture_cap ? *options.mods_texture_cap : read.cap_mb;
    mods::set_texture_memory_cap(cap_mb * play_startup_bytes_per_mb);
    mods::set_lod_generation(mods::lod_generation_wanted(options.mods_lod == ModsLod::kAuto,
                                                         options.mods_cpu_skinning));
    if (cap_mb != 0 && mods::active_mod_set() != nullptr) {
        out << "Mods (port-only): texture memory cap " << cap_mb << " MB a level\n";
    }
}

void settle_worker_pool(StartupSettings& startup) {
    startup.worker_count = worker_count_from_setting(startup.display.worker_threads);
    if (startup.worker_count == 0) return;
    // The scope keeps a raw pointer to this pool. StartupSettings declares the pool before the
    // scope, so the scope is destroyed first and never outlives it. With a count of 0 neither is
    // made.
    startup.worker_pool = std::make_unique<WorkerPool>(startup.worker_count);
    startup.pool_scope.emplace(startup.worker_pool.get());
}

}  // namespace

// Each optional is tested for presence, so an explicit false or 0 still replaces the file's value.
// The frame overlay differs: the command line can turn it on but not off.
DisplaySettings apply_display_overrides(DisplaySettings display, const PlayOptions& options) {
    if (options.aspect) display.aspect = *options.aspect;
    if (options.render_scale) display.render_scale = *options.render_scale;
    if (options.gameplay_fps) display.gameplay_fps = *options.gameplay_fps;
    if (options.resolution) display.resolution = *options.resolution;
    if (options.frame_overlay) display.frame_overlay = true;
    if (options.render_thread) display.render_thread = *options.render_thread;
    if (options.worker_threads) display.worker_threads = *options.worker_threads;
    if (options.hud_margin) display.hud_margin = *options.hud_margin;
    if (options.movie_fill) display.movie_fill = *options.movie_fill;
    if (options.movies) display.movies = *options.movies;
    if (options.fov) display.fov = *options.fov;
    if (options.renderer) display.renderer = *options.renderer;
    return display;
}

std::unique_ptr<StartupSettings> settle_startup_settings(const PlayOptions& options,
                                                         std::ostream& out, std::ostream& err) {
    // Held on the heap so its address stays fixed: the pool scope lives inside it, and the session
    // hands out references and pointers to its fields.
    auto startup = std::make_unique<StartupSettings>();
    startup->settings_path = session_settings_path(options);
    startup->interactive = is_interactive_run(options);
    settle_bindings(*startup, out, err);
    settle_mouse_look(*startup, out, err);
    settle_display(*startup, options, out, err);
    settle_mods(*startup, options, out, err);
    startup->boundary_mods = level_boundary_mods_record(options);
    settle_worker_pool(*startup);
    return startup;
}

}  // namespace tovik::play
