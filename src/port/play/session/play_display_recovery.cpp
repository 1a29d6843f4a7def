/*
 * Keeps a play run going through a lost display device, a frame limit on hold and the end of the
 * loading screen. A recovery makes whole attempts: each one replaces the window's device and moves
 * all the borrowed renderers over, and the shared context is counted up only once an attempt has
 * held. The other two functions answer the loop with a bool and keep their state in the caller's
 * holder.
 */
#include "play_display_recovery.h"

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "console_address.h"
#include "corona_renderer.h"
#include "device_lost.h"
#include "frame_overlay.h"
#include "gui_renderer.h"
#include "host_window.h"
#include "loading_screen_host.h"
#include "particle_renderer.h"
#include "queued_device.h"
#include "render_thread.h"
#include "scene_renderer.h"

namespace tovik {

namespace {

// One attempt; true when the renderers are on a device that stayed.
bool recreate_attempt(DisplayRecoveryContext& context, const std::string& reason, int attempt) {
    SceneRenderer* scene = context.scene ? context.scene->get() : nullptr;
    // The scene lets go of the old device and the render thread is flushed before the window
    // replaces that device.
    if (scene) scene->release_device();
    if (context.render_thread) context.render_thread->flush();
    context.window->recreate_device(attempt == 1 ? reason
                                                 : reason + " (retry " + std::to_string(attempt) + ")");
    gfx::Display window_display{context.window->device, context.window->swap_chain,
                                context.window->device_description, 0};
    gfx::Display display = context.render_thread ? gfx::make_queued_device(*context.render_thread, window_display)
                                                 : window_display;
    if (scene) scene->reset_device(SharedDisplay{display.device, display.swap_chain, display.description, false});
    if (context.display) *context.display = display;
    if (context.particles) context.particles->reset_device();
    if (context.particles_second) context.particles_second->reset_device();
    if (context.coronas) context.coronas->reset_device();
    if (context.ingame_gui_reset) context.ingame_gui_reset(display.device);
    if (context.overlay) context.overlay->reset();
    // A renderer's reset can mark the new device as lost without throwing, so finishing the steps
    // is not yet success.
    return !device_loss_marked();
}

}  // namespace

void recreate_display_device(DisplayRecoveryContext& context, const std::string& reason) {
    if (!context.window) throw std::invalid_argument("recreate_display_device: no window");
    for (int attempt = 1; attempt <= display_recovery_attempts; ++attempt) {
        bool recovered = false;
        try {
            recovered = recreate_attempt(context, reason, attempt);
        } catch (const DeviceLost&) {
            // A loss partway leaves some renderers moved and others not; the next attempt repeats
            // every step, so no progress has to be remembered.
            recovered = false;
        }
        if (!recovered) continue;
        // This resets the unique_ptr, so the standalone GUI renderer is destroyed here, unlike the
        // overlay, whose own reset method runs.
        if (context.standalone_gui) context.standalone_gui->reset();
        if (context.resize_count_seen) *context.resize_count_seen = context.window->placement_generation.load();
        ++context.recovery_count;
        std::cout << "Play (port-only): display device re-created at frame " << context.frame << " (" << reason
                  << "); renderers reset (recovery " << context.recovery_count << ")\n";
        return;
    }
    throw std::runtime_error("Display device lost on every re-creation");
}

bool frame_limit_reached(FrameLimitHold& hold, std::uint32_t frame) {
    if (hold.hold_file.empty()) return true;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(hold.hold_file, error);
    // A failed query counts as a file that is not there yet, so the run keeps holding instead of
    // throwing.
    if (!error && std::filesystem::exists(status)) {
        // If the file already exists at the first call, nothing was held and the run ends without
        // a message.
        if (hold.held)
            std::cout << "Frame limit (port-only test, 132ln5h8): released at frame " << frame << "\n";
        return true;
    }
    if (!hold.held) {
        hold.held = true;
        std::cout << "Frame limit (port-only test, 132ln5h8): held at frame " << frame << " until "
                  << hold.hold_file.string() << " exists\n";
    }
    return false;
}

bool finish_loading_screen(std::unique_ptr<LoadingScreenHost>& host) {
    if (!host) throw std::invalid_argument("finish_loading_screen: no loading screen");
    // If stopping rethrows the thread's error, the holder still owns the host, because it is
    // emptied only at the end.
    const std::uint64_t frames = host->stop();
    std::cout << "Loading screen: " << frames << " thread frames (" << hex8(0x00166850) << ")";
    if (const auto& capture = host->final_capture_path()) std::cout << ", last frame -> " << capture->string();
    std::cout << "\n";
    if (!host->pacing_report().empty())
        std::cout << "Loading screen: frame pacing (port-only) " << host->pacing_report() << "\n";
    // Read before the reset below destroys the host.
    const bool closed = host->window_closed();
    if (closed) std::cout << "Loading screen: window closed during the load\n";
    host.reset();
    return !closed;
}

}  // namespace tovik
