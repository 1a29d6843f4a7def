#include "play_frontend.h"

#include "disc_image.h"

namespace tovik::play {

namespace {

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
    f.audio = !o.hidden;
    f.audio_device_test = o.test_audio_device;
    f.memory_report = o.frontend_memory;
    f.audio_wav = o.frontend_audio_wav;
    f.unlock_all_levels = o.unlock_all_levels;
    f.unlock_all = o.unlock_all;
    f.card_simulation = o.frontend_card_sim.value_or("");
    f.settings_path = o.port_settings;
    f.vsync = o.vsync.value_or(true);
    f.frame_pacing = o.frame_pacing.value_or(!o.hidden && !o.frontend_hidden && o.frontend_script.empty());
    f.frame_cadence = o.frame_cadence.value_or(true);
    f.frame_times = o.frame_times;
    f.device_lost_frames = frames_of(o.frontend_test_device_lost);
    f.device_lost_sweep_frames = frames_of(o.frontend_test_device_lost_sweep);
    f.window_capture_frames = frames_of(o.frontend_window_capture);
    f.profile_ms = o.frontend_profile;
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
    for (const std::int64_t frame : o.frontend_test_alt_enter)
        if (frame >= 0) f.alt_enter_frames.push_back(static_cast<std::uint64_t>(frame));
    f.test_pads = o.frontend_test_pads;
    f.test_pad_devices = o.frontend_test_pad_devices;
    f.frame_overlay = o.frame_overlay;
    f.overlay_key_frames = frames_of(o.frontend_test_overlay_key);
    f.port_menu_frames = frames_of(o.frontend_test_port_menu);
    return f;
}

int run_frontend_only(const PlayOptions& options, DiscImage& disc, std::ostream& out) {
    const FrontendResult result = run_frontend_once(disc, play_frontend_options(options));
    out << "Front end: ";
    if (result.level)
        out << "hand-off to " << *result.level;
    else
        out << "ended without a level load";
    out << " (" << result.frames << " frames, " << result.captures.size() << " captures)\n";
    return 0;
}

}  // namespace tovik::play
