/*
 * Builds the GUI overlay of a level that has a game window and ties it to the frame loop. Each
 * step's end advances the pad vibration, each GUI frame steps the trackers and then the overlay
 * and hands the vibration to the controller, and each draw paints trackers before overlay. The
 * hooks hold references to the kept object, the loop and the HUD, so those must outlive the hooks.
 */
#include "level_gui_overlay.h"

#include <cmath>
#include <ostream>

#include "combat_play.h"
#include "frame_draw.h"
#include "gui_decor_assets.h"
#include "level_frame_loop.h"
#include "level_hud.h"
#include "level_hud_trackers.h"
#include "level_setup.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "play_options.h"
#include "play_pad_vibration.h"

namespace tovik::play {

LevelGuiOverlay::LevelGuiOverlay() = default;
LevelGuiOverlay::~LevelGuiOverlay() = default;

// Returns null, with a log line and no hooks set, when there is no window to draw on. Otherwise
// `objects` owns the result and the caller only borrows it.
LevelGuiOverlay* set_up_level_gui_overlay(const PlayOptions& options, DiscImage& disc,
                                          const LevelGuiServices& services, FrameDraw* draw,
                                          LevelObjects& objects, FrameLoop& loop,
                                          std::ostream& out) {
    LevelHud* hud = services.hud;
    if (draw == nullptr) {
        out << "GUI overlay (--gui-overlay): not built, the run has no game window whose "
               "device it would draw on\n";
        return nullptr;
    }
    auto made = std::make_unique<LevelGuiOverlay>();
    LevelGuiOverlay& level = *made;
    level.hud = hud;
    // The HUD's decor is shared when there is one; otherwise the level loads its own copy and
    // keeps it, since the overlay is built on a reference to it.
    GuiDecorAssets* assets = hud != nullptr ? hud->decor.get() : nullptr;
    if (assets == nullptr) {
        level.own_decor = std::make_unique<GuiDecorAssets>(disc);
        assets = level.own_decor.get();
    }
    level.overlay = std::make_unique<PlayGuiOverlay>(disc, draw->renderer(), *assets, nullptr,
                                                     false, false, out);
    PlayGuiOverlay& overlay = *level.overlay;
    PlayGuiHost& host = *overlay.host;
    host.pad_vibration = &level.vibration;
    host.sound = services.sound;
    host.player_actor = services.combat;
    // A level with a HUD hosts the game's menus.
    if (hud != nullptr && hud->hud) overlay.host_menu(disc, options.mission);
    if (hud != nullptr) {
        if (hud->hud) host.hud = &*hud->hud;
        host.mission = hud->host;
    }
    if (hud != nullptr && hud->hud) {
        overlay.lend_text_layout(*hud->hud);
        HudTrackerSources sources;
        if (CombatPlaySession* combat = services.combat) {
            sources.lookup = [combat](std::uint32_t key) {
                return combat->hud_callout_object(static_cast<std::int32_t>(key));
            };
        }
        const PlayerCameraStep* camera = draw->player_camera;
        sources.camera = [camera, &loop]() -> std::optional<CameraFrame> {
            // Before the first gameplay frame there is no camera frame to give, so the trackers
            // get an empty value.
            if (camera == nullptr || loop.gameplay_frames == 0) return std::nullopt;
            return camera->camera_frame();
        };
        sources.gui_busy = [&overlay] { return overlay.overlay_takes_input(); };
        sources.mission_scripts = hud->host != nullptr;
        level.trackers = std::make_unique<LevelHudTrackers>(*hud->hud, std::move(sources));
    }
    // Moving the unique_ptr leaves the object at its address, so the pointers and references taken
    // above stay valid.
    LevelGuiOverlay& kept = objects.own("GUI overlay", std::move(made));

    loop.gui_overlay = kept.overlay.get();
    // Starts from the current clock, so the first update covers one step only: from 12.50 to 12.55
    // gives 0.05, not 12.55.
    kept.vibration_clock = loop.play_clock;
    // The earlier step_end is moved into the new hook and still runs first. When the play clock
    // stands still, dt is 0 and the vibration does not advance.
    loop.step_end = [&kept, before = std::move(loop.step_end)](FrameLoop& l, bool last_step) {
        if (before) before(l, last_step);
        const double dt = l.play_clock - kept.vibration_clock;
        kept.vibration_clock = l.play_clock;
        kept.vibration.update(static_cast<float>(dt));
    };
    loop.gui_frame = [&kept](FrameLoop& l, int steps) {
        // One GUI frame may cover several steps: three steps of 0.02 s pass 0.06 s on.
        const float seconds = static_cast<float>(steps) * l.fixed_step;
        if (kept.trackers) kept.trackers->frame(l.game_time, seconds, l.frame, l.out);
        kept.overlay->step(l.displayed_frames, seconds, nullptr, l.frame, l.out);
        // A run without a window state counts as focused.
        const bool focused = !l.window_state || l.window_state->focus_seen;
        hand_pad_vibration(kept.vibration, l.controller, focused);
    };
    draw->gui_draw = [&kept, &loop](SceneRenderer& scene, std::uint32_t frame) {
        HudObject* drawn = kept.hud != nullptr && kept.hud->hud ? &*kept.hud->hud : nullptr;
        if (kept.trackers) kept.trackers->draw(frame, loop.out);
        // Whole milliseconds, rounded down: 1.2345 s gives 1234.
        const int clock_ms = static_cast<int>(std::floor(loop.game_time * 1000.0));
        kept.overlay->draw(scene, clock_ms, static_cast<float>(loop.fixed_step), drawn, frame,
                           nullptr, loop.out);
    };
    return &kept;
}

}  // namespace tovik::play
