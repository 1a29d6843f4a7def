#pragma once
// Services of the play loop around its window: moving the level's renderers
// onto a re-created display device, holding a scripted run at its frame
// limit until a file exists, finishing the loading screen's thread, and
// setting up the frame timer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gfx_device.h"

namespace tovik {

class CoronaRenderer;
class FrameOverlay;
class GuiRenderer;
class HostWindow;
class LoadingScreenHost;
class ParticleRenderer;
class SceneRenderer;
namespace gfx {
class RenderThread;
}

// The level's users of the display device, borrowed from the main program;
// null pointers (and empty holders) stand for what the level does not have.
struct DisplayRecoveryContext {
    std::unique_ptr<SceneRenderer>* scene = nullptr;
    gfx::RenderThread* render_thread = nullptr;  // null: the renderers draw on the window's device
    HostWindow* window = nullptr;
    // The device the renderers draw with: the window's, or the render
    // thread's queued pair over it. Rewritten after each re-creation.
    gfx::Display* display = nullptr;
    ParticleRenderer* particles = nullptr;
    ParticleRenderer* particles_second = nullptr;
    CoronaRenderer* coronas = nullptr;
    // The in-game GUI host moves its GUI renderer onto the new device
    // (GuiRenderer::reset_device); empty while the level has no such host.
    std::function<void(const std::shared_ptr<gfx::Device>&)> ingame_gui_reset;
    FrameOverlay* overlay = nullptr;
    std::unique_ptr<GuiRenderer>* standalone_gui = nullptr;
    std::uint64_t* resize_count_seen = nullptr;
    std::uint32_t recovery_count = 0;
    std::uint32_t frame = 0;
};

inline constexpr int display_recovery_attempts = 4;

// Re-creates the window's device and resets every renderer on it, up to four
// attempts while the new device is lost again; then "Display device lost on
// every re-creation". Other errors propagate at once.
void recreate_display_device(DisplayRecoveryContext& context, const std::string& reason);

// --frames-hold-file: a run at its frame limit ends only once the file exists.
struct FrameLimitHold {
    std::filesystem::path hold_file;  // empty: the limit ends the run at once
    bool held = false;
};
bool frame_limit_reached(FrameLimitHold& hold, std::uint32_t frame);

// Stops the loading screen's thread, reports its frames and empties the
// holder; false when the window was closed during the load. The thread's
// error propagates.
bool finish_loading_screen(std::unique_ptr<LoadingScreenHost>& host);

}  // namespace tovik
