/*
 * Translates the play program's command-line options into what the front end and its host window
 * take, then runs a single front-end pass. The two translation functions only copy values and fill
 * defaults; run_frontend_only calls both, loads the display settings, places the window and hands
 * everything to run_frontend_once. The window context and the front-end options point at locals of
 * that function, so those locals have to outlive the run.
 */
#include "play_frontend.h"

#include <iostream>
#include <memory>

#include "disc_image.h"
#include "display_settings.h"
#include "host_window.h"
#include "play_window.h"
#include "port_settings.h"

namespace tovik::play {

namespace {

// Negative frame numbers are dropped before the cast, which would otherwise turn -1 into the
// largest unsigned value. The set {-1, 0, 30} becomes {0, 30}.
FrontendFrames frames_of(const std::set<std::int64_t>& frames) {
    FrontendFrames out;
    for (const std::int64_t frame : frames)
        if (frame >= 0) out.insert(static_cast<std::uint64_t>(frame));
    return out;
}

}  // namespace

FrontendOptions play_frontend_options(const PlayOptions& o) {
    FrontendOptions f;
    f.iso = o.iso;
    f.card_folder = o.frontend_card;
    f.card_image = o.memcard;
    f.script = o.frontend_script;
    f.capture_folder = o.frontend_capture;
    f.capture_frames = frames_of(o.frontend_capture_frame);
    f.hidden = o.frontend_hidden;
    // Sound follows the general hidden option, not frontend_hidden, so hiding just the front end
    // leaves it on.
    f.audio = !o.hidden;
    f.audio_device_test = o.test_audio_device;
    f.memory_report = o.frontend_memory;
    f.audio_wav = o.frontend_audio_wav;
    f.unlock_all_levels = o.unlock_all_levels;
    f.unlock_all = o.unlock_all;
    f.card_simulation = o.frontend_card_sim.value_or("");
    f.settings_path = o.port_settings;
    f.vsync = o.vsync.value_or(true);
    // Without an explicit choice, pacing is on only for a run that is visible by both hidden
    // options and has no front-end script. An explicit value wins in either direction.
    f.frame_pacing = o.frame_pacing.value_or(!o.hidden && !o.frontend_hidden && o.frontend_script.empty());
    f.frame_cadence = o.frame_cadence.value_or(true);
    f.frame_times = o.frame_times;
    f.device_lost_frames = frames_of(o.frontend_test_device_lost);
    f.device_lost_sweep_frames = frames_of(o.frontend_test_device_lost_sweep);
    f.window_capture_frames = frames_of(o.frontend_window_capture);
    f.profile_ms = o.frontend_profile;
    // The test options that carry several values are copied only when given; otherwise the fields
    // keep the defaults FrontendOptions gives them.
    if (o.frontend_test_minimize) {
        f.minimize_frame = o.frontend_test_minimize->frame;
        f.minimize_frames = o.frontend_test_minimize->count;
    }
    f.close_frame = o.frontend_test_close;
    if (o.frontend_test_crash) {
        f.crash_kind = o.frontend_test_crash->kind;
        f.crash_frame = o.frontend_test_crash->frame;
    }
    if (o.frontend_test_focus_loss) {
        f.focus_loss_frame = o.frontend_test_focus_loss->frame;
        f.focus_loss_frames = o.frontend_test_focus_loss->count;
    }
    // The same filter as frames_of, written out because the target is filled with push_back. The
    // order of the option's frames is kept.
    for (const std::int64_t frame : o.frontend_test_alt_enter)
        if (frame >= 0) f.alt_enter_frames.push_back(static_cast<std::uint64_t>(frame));
    f.test_pads = o.frontend_test_pads;
    f.test_pad_devices = o.frontend_test_pad_devices;
    f.frame_overlay = o.frame_overlay;
    f.overlay_key_frames = frames_of(o.frontend_test_overlay_key);
    f.port_menu_frames = frames_of(o.frontend_test_port_menu);
    return f;
}

WindowPlacementContext frontend_window_context(const PlayOptions& o) {
    WindowPlacementContext c;
    c.window_size_given = o.window_size.has_value();
    // An option left out keeps the context's own default swap effect.
    if (o.swap_effect) c.swap_effect = static_cast<std::uint8_t>(*o.swap_effect);
    c.frame_latency = static_cast<std::int32_t>(o.frame_latency);
    c.waitable_swap = o.waitable_swap;
    c.present_probe = o.present_probe;
    c.fullscreen = o.fullscreen;
    c.port_settings = o.port_settings;
    c.script = o.script;
    c.frontend_script = o.frontend_script;
    // Only the keys are passed on; the frame paired with each one is not used here.
    for (const auto& [frame, key] : o.test_window_key) c.test_window_keys.push_back(key);
    // Whether vsync was given travels beside its value, so a default of true can be told from an
    // explicit true.
    c.vsync_given = o.vsync.has_value();
    c.vsync = o.vsync.value_or(true);
    return c;
}

int run_frontend_only(const PlayOptions& options, DiscImage& disc, std::ostream& out) {
    FrontendOptions frontend = play_frontend_options(options);
    std::unique_ptr<HostWindow> window;
    KeyBindingSet bindings = default_binding_set();
    DisplaySettings display;
    WindowPlacementContext context = frontend_window_context(options);
    context.display = &display;
    // The hotkeys get the address of the unique_ptr, not of the window, because no window exists
    // yet at this point.
    context.hotkeys = HotkeyTarget{&window, &bindings};
    if (!options.frontend_hidden) {
        const std::filesystem::path settings_path =
            options.port_settings.empty() ? std::filesystem::path("local/port_settings.txt")
                                          : std::filesystem::path(options.port_settings);
        // The result is assigned only when loading and parsing both succeed, so an exception
        // leaves the default display settings and the run goes on.
        try {
            display = parse_display_settings(load_port_settings(settings_path));
        } catch (const std::exception& error) {
            std::cerr << "Port settings (port-only): " << error.what() << " (the display settings' defaults)\n";
        }
        // Applied after the settings file, so the command line's render scale wins.
        if (options.render_scale) display.render_scale = *options.render_scale;
        HostWindowOptions window_options = default_window_settings();
        if (options.window_size) {
            window_options.client_width = (*options.window_size)[0];
            window_options.client_height = (*options.window_size)[1];
        }
        // This comes before the front end takes the window pointer and vsync, so that it gets the
        // values as they stand after placement.
        place_host_window(window_options, !options.hidden, context);
        frontend.window = window.get();
        frontend.vsync = context.vsync;
        frontend.bindings = &bindings;
    }
    // The placement is written back however the run ends.
    struct SavePlacement {
        const WindowPlacementContext& context;
        const std::unique_ptr<HostWindow>& window;
        ~SavePlacement() { save_window_placement(context.remembered_settings_path, window.get()); }
    } save{context, window};
    // The save object is declared after the context and the window, so it is destroyed before them
    // and can still read both, also when this call throws.
    const FrontendResult result = run_frontend_once(disc, frontend);
    out << "Front end: ";
    if (result.level)
        out << "hand-off to " << *result.level;
    else
        out << "ended without a level load";
    out << " (" << result.frames << " frames, " << result.captures.size() << " captures)\n";
    return 0;
}

}  // namespace tovik::play
