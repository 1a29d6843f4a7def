#include "level_gui_overlay.h"

#include "level_loadout_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>

#include "combat_play.h"
#include "frame_draw.h"
#include "frontend_session.h"
#include "gui_arith.h"
#include "gui_decor_assets.h"
#include "gui_runtime.h"
#include "hud_map_camera.h"
#include "level_frame_loop.h"
#include "level_hud.h"
#include "level_hud_trackers.h"
#include "level_loadout_screen.h"
#include "actor_level_end.h"
#include "level_objects.h"
#include "level_sound_layer.h"
#include "level_subtitle_hud.h"
#include "play_hosts.h"
#include "play_sound_requests.h"
#include "sound_trm_host.h"
#include "play_gui_character_figures.h"
#include "play_gui_host.h"
#include "mission_script_host.h"
#include "play_gui_overlay.h"
#include "play_mission_timers.h"
#include "play_options.h"
#include "pad_control.h"
#include "pad_vibration_report.h"
#include "play_pad_vibration.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

LevelGuiOverlay::LevelGuiOverlay() = default;
LevelGuiOverlay::~LevelGuiOverlay() {
    if (object_marker != nullptr) *object_marker = nullptr;
    if (sound_layer != nullptr) {
        if (sound_layer->world) sound_layer->world->hud = nullptr;
        if (sound_layer->hosts) sound_layer->hosts->sound_host().on_quip_subtitle = std::move(plain_quip_subtitle);
    }
    if (xa_host != nullptr) xa_host->xa_player = nullptr;
    // The HUD outlives the overlay whose fonts it was lent.
    if (trackers && hud != nullptr && hud->hud) {
        hud->hud->line_count = nullptr;
        hud->hud->font_height = nullptr;
        hud->hud->text_layout_bound = false;
        hud->headshots.hud = nullptr;
    }
    if (hud != nullptr) {
        hud->objective_markers.host = nullptr;
        hud->interact.present = false;
        hud->interact.bound = false;
        hud->interact.suppressed = false;
    }
    if (bound_host == nullptr) return;
    bound_host->start_global_timer = nullptr;
    bound_host->set_personal_timer = nullptr;
    bound_host->menu_sink = nullptr;
}

namespace {

// One stick of the frame as the console's pad gives it: each axis's offset
// from the centre, y down. The bound keys' unit values take the whole
// range; a pad's bytes count only past the dead zone, so a stick at rest
// does not steer.
std::array<float, 2> console_stick(float x, float y, std::optional<std::array<std::uint8_t, 2>> pad) {
    if (pad && x == 0.0f && y == 0.0f) {
        std::array<float, 2> offset{};
        for (std::size_t i = 0; i < 2; ++i) {
            const float v = static_cast<float>((*pad)[i]) - kPadStickHalfRange;
            offset[i] = std::fabs(v) < kPadStickDeadZone ? 0.0f : v;
        }
        return offset;
    }
    return {std::clamp(x, -1.0f, 1.0f) * kPadStickHalfRange, std::clamp(y, -1.0f, 1.0f) * -kPadStickHalfRange};
}


// Start's bit in the overlay's pad words.
constexpr std::uint32_t kMenuStartButton = 0x800;

// The scripts' StartGlobalTimer, SetPersonalTimer and choose-menu calls go
// through the overlay's mission bindings, which draw the timers in the
// GAMEGUI value timers and show the chooser; the pad's quick chat is bound
// to GAMEGUI's "quickchat" when the screen has one.
void bind_mission_calls(LevelGuiOverlay& level, LevelHud& hud, FrameLoop& loop,
                        std::ostream& out) {
    MissionScriptHost& host = *hud.host;
    PlayGuiOverlay& overlay = *level.overlay;
    auto made = std::make_unique<PlayMissionBindings>();
    PlayMissionBindings& b = *made;
    b.timer_host = hud.timers.get();
    b.timer_fields = &hud.timers->update_fields;
    b.frame = &loop.frame;
    if (host.objective_natives.inputs().localization)
        b.strings = &*host.objective_natives.inputs().localization;
    b.hud = &*hud.hud;
    b.mission = &host;
    b.runtime = overlay.runtime;
    b.overlay = &overlay;
    b.chooser_host = overlay.host;
    b.out = &loop.out;
    b.local_player_id = host.objects.player_id;
    level.mission_bindings = std::move(made);
    level.bound_host = &host;
    PlayMissionBindings* bound = level.mission_bindings.get();
    host.start_global_timer = [bound](float seconds, std::optional<std::string> key) {
        bound->start_global_timer(seconds, key ? key->c_str() : nullptr);
    };
    host.set_personal_timer = [bound](std::uint32_t object, float seconds,
                                      std::optional<std::string> key) {
        bound->set_actor_personal_timer(object, seconds, key ? key->c_str() : nullptr);
    };
    host.menu_sink = [bound](const MissionScriptHost::ChooseMenuCall& call) {
        bound->chooser_call(call);
    };
    overlay.bind_quick_chat();
    out << "Mission bindings (--gui-overlay): StartGlobalTimer 00245560, SetPersonalTimer "
           "00267860 and the choose menu 00175d60 through the overlay; quick chat "
        << (overlay.quick_chat != nullptr ? "bound to GAMEGUI quickchat" : "absent from GAMEGUI")
        << "\n";
}

// The sound host's quip subtitles and the scripts' PlayXA lines draw on the
// HUD's game screen through the overlay's runtime while it lives.
void bind_subtitles(LevelGuiOverlay& level, LevelHud& hud, LevelSoundLayer& layer, std::ostream& out) {
    if (!layer.hosts || !layer.world) return;
    PlayGuiOverlay& overlay = *level.overlay;
    level.subtitles = std::make_unique<LevelSubtitleHud>(*hud.hud, overlay.runtime, *overlay.host, out);
    layer.world->hud = level.subtitles.get();
    level.sound_layer = &layer;
    PlaySoundRequests* requests = &layer.hosts->sound_requests();
    SoundTrmHost& sound_host = layer.hosts->sound_host();
    level.plain_quip_subtitle = std::move(sound_host.on_quip_subtitle);
    sound_host.on_quip_subtitle = [requests](const std::string& text) { requests->show_quip_subtitle_on_hud(text); };
    if (hud.host != nullptr) {
        hud.host->xa_player = [requests](const std::string& name, const std::optional<std::string>& second) {
            requests->play_xa_line(name, second);
        };
        level.xa_host = hud.host;
    }
}

// The port menu's part of the GUI hold: it serves the menu's requests and
// answers whether a pausing menu holds the world for this pass.
bool port_menu_holds(LevelGuiOverlay& kept, const std::set<std::uint64_t>& frames, FrameLoop& l, float dt) {
    PlayGuiOverlay& gui = *kept.overlay;
    if (gui.runtime == nullptr) return false;
    const ActorLevelEndState& state = l.world.actor(l.player).level_end_state();
    if (l.window.host != nullptr && l.window.host->take_port_menu_request())
        gui.port_menu_request(state.state, "hotkey.port_menu, F7 by default", l.frame, l.out);
    if (frames.count(l.frame) != 0) gui.port_menu_request(state.state, "--test-port-menu", l.frame, l.out);
    if (!gui.port_menu_holds_world() && !kept.world_paused) {
        // The world steps: its pause shortcut reads Start's press from the
        // overlay's edges of the frame's controls.
        gui.pad_edges.enabled = true;
        const std::uint32_t word = gui_pad_word(l.controls);
        gui.update_pad_edges(word);
        // A network game's start and port menus leave the world running
        // (the world fader holds nothing there), and the menus and their
        // pages still take
        // the frame's controls as their pad. The Start press that closes
        // them is theirs, not also the shortcut's that would open the menu
        // again after the step.
        // A popup over a network game (the quit notice's) takes them too:
        // the player answers it while the level goes on.
        if (gui.runtime->network_game != 0 &&
            (gui.runtime->menu_open != 0 || gui.runtime->port_menu_open != 0 ||
             !gui.runtime->popup_queue.empty())) {
            gui.pad_words = {word, 0};
            gui.advance_overlay(state.state, state.previous_state, 9600);
            gui.pad_edges.pressed &= ~kMenuStartButton;
        } else if (gui.runtime->chooser_shown() || gui.runtime->select_state == 1) {
            // A shown chooser takes the frame's controls too: the player
            // moves through its rows and picks one while the world runs; so
            // does the weapon select held open by Select, whose shoulder
            // buttons step it and whose Select release takes the item shown.
            // A button already down in the pass before it opened is no
            // press of theirs; one pressed since is, though it comes in
            // the first pass they read (the step key tapped as soon as the
            // select shows).
            if (!kept.chooser_took_pad) gui.previous_pad_words = {kept.last_pad_word, 0};
            gui.pad_words = {word, 0};
            gui.advance_overlay(state.state, state.previous_state, 9600);
        }
        kept.chooser_took_pad = gui.runtime->chooser_shown() || gui.runtime->select_state == 1;
        kept.last_pad_word = word;
        return false;
    }
    // The pausing menu takes the frame's controls as its pad.
    const std::uint32_t word = gui_pad_word(l.controls);
    kept.last_pad_word = word;
    gui.update_pad_edges(word);
    gui.pad_words = {word, 0};
    if (kept.hud != nullptr && kept.hud->hud && kept.hud->hud->screen) kept.hud->hud->advance_screen(dt);
    gui.advance_overlay(state.state, state.previous_state, 9600);
    return true;
}

}  // namespace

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
    GuiDecorAssets* assets = hud != nullptr ? hud->decor.get() : nullptr;
    if (assets == nullptr) {
        level.own_decor = std::make_unique<GuiDecorAssets>(disc);
        assets = level.own_decor.get();
    }
    // A network game hosts GAMEGUI's quick chat, which the pad opens; a level
    // with CPU partners shows their command menu in the same four entries.
    const bool partner_menu = options.coop_partner && !options.no_coop_partner;
    level.overlay = std::make_unique<PlayGuiOverlay>(disc, draw->renderer(), *assets, services.weapon_models,
                                                     partner_menu, services.network_game, out);
    PlayGuiOverlay& overlay = *level.overlay;
    // The screens' gun previews (the pause menu's equipment pane, the
    // loadout figures) draw with the gun textures the characters' draw
    // decoded; without them a held gun's preview has no texture to show.
    // A mod's gun parts are found under the level's own weapon archive as
    // well as the common one, as the held gun's are.
    if (FigureOverlay* figures = overlay.figures(); figures != nullptr && draw->characters) {
        figures->gun_services.view.gun_textures = &draw->characters->decoded_gun_textures();
        figures->gun_services.view.mods_level = options.mission;
    }
    // The pickup menu's panels show the preview guns the combat session
    // keeps for the menu.
    if (CombatPlaySession* combat = services.combat)
        overlay.pickup_preview = [combat](std::uint32_t handle) { return combat->menu_preview(handle); };
    PlayGuiHost& host = *overlay.host;
    overlay.runtime->network_game = services.network_game;
    // The level's own runtime starts where the level select left the game's:
    // a level that keeps its loadout makes the equipment screens' slot
    // buttons unselectable.
    overlay.runtime->locked_loadout = gui::level_locked_loadout(options.mission);
    overlay.runtime->hosting_network_game = services.network_game && services.hosting_network_game;
    // The start screen's roster shows a row for each agent of the game the
    // front end hosted or joined (without one every row stays hidden).
    if (services.network_game && services.frontend != nullptr) {
        const std::int32_t agents = services.frontend->runtime().saved_agent_count;
        overlay.runtime->roster_size = agents >= 1 && agents <= 4 ? agents : 4;
    }
    host.pad_vibration = &level.vibration;
    host.sound = services.sound;
    host.player_actor = services.combat;
    host.weapon_database = services.weapon_database;
    host.frontend = services.frontend;
    // The player's own id answers the screens' player lookups outside a
    // network game (the debrief's statistics page lists the one player).
    if (services.combat_player_id != 0)
        host.local_player = {static_cast<std::int32_t>(services.combat_player_id), true};
    // A level with a HUD hosts the game's menus.
    if (hud != nullptr && hud->hud) overlay.host_menu(disc, options.mission);
    if (hud != nullptr) {
        if (hud->hud) host.hud = &*hud->hud;
        // The control screen's inversions are the player's option bytes.
        if (SoloActorSimulation* player = hud->player) {
            host.sound_option_call = [player](std::int32_t offset, std::int32_t value) {
                player->set_indexed_byte(static_cast<std::uint32_t>(offset), static_cast<std::uint8_t>(value));
            };
        }
        host.mission = hud->host;
        // The mission clock is the HUD's clock, which the timers keep.
        if (PlayHudTimerHost* timers = hud->timers.get()) {
            host.mission_cue_call = [timers] { return timers->update_fields.clock; };
        }
    }
    if (const PlayMissionCueHost* cues = services.cues) {
        if (cues->par_time_seconds)
            host.briefing_state.par_time = static_cast<std::uint32_t>(*cues->par_time_seconds);
        host.briefing_state.awards_note = cues->par_time_reason;
    }
    if (hud != nullptr && hud->hud) {
        overlay.lend_text_layout(*hud->hud);
        // The HUD map: its objects by the combat session's IDs or the
        // population's, the player as the HUD's own; then the map's models
        // and screen from the disc.
        const std::optional<std::uint32_t> player =
            services.combat != nullptr ? std::optional<std::uint32_t>(services.combat_player_id)
            : hud->host != nullptr     ? std::optional<std::uint32_t>(hud->host->objects.player_id)
                                       : std::nullopt;
        if (player) host.local_player = {static_cast<std::int32_t>(*player), true};
        host.object_position_call = [hud, player](std::int32_t id) -> std::optional<PlayGuiHost::ObjectPosition> {
            if (player && id == static_cast<std::int32_t>(*player) && hud->player != nullptr) {
                const auto where = hud->player->world_transform();
                return PlayGuiHost::ObjectPosition{hud->player, {where[0], where[1], where[2], where[3]}};
            }
            const std::optional<HudWaypointObject> found = lookup_hud_waypoint(hud->waypoint_world, id);
            if (!found) return std::nullopt;
            // Without the combat session nothing moves the level's GOBs: an
            // objective's map object (the exit's) stands where the level put it.
            if (found->gob && !hud->waypoint_world.gobs_placed) {
                const PopulationObject& gob = *static_cast<const PopulationObject*>(found->record);
                return PlayGuiHost::ObjectPosition{found->record,
                                                   {gob.position.x, gob.position.y, gob.position.z, 1.0f}};
            }
            return PlayGuiHost::ObjectPosition{found->record, hud_waypoint_position(hud->waypoint_world, *found)};
        };
        overlay.build_map(disc, options.mission, options.textured, out);
        // The target markers' events reach the map's listener, which gives
        // a session player's added marker its callout while the map is open.
        if (services.object_marker != nullptr) {
            *services.object_marker = [&host](std::int32_t object, std::uint32_t mode) {
                host.map_marker_added(object, mode);
            };
            level.object_marker = services.object_marker;
        }
        // Objective markers go on the overlay's HUD map as well as the radar.
        hud->objective_markers.host = &host;
        // The map button of the pad prompt opens and closes the map screen;
        // an opened map selects its first waypoint and follows the player at
        // once, before the frame's own map step advances it.
        hud->pad_prompt.map_toggle = [&host](GameScreenInteract&, PadInteractServices&) {
            return host.runtime != nullptr && host.runtime->toggle_map();
        };
        loop.select_opens_map = true;
        hud->pad_prompt.map_update = [&host, &loop] {
            if (host.map_state) host.hud_map_frame(0.0f, loop.frame, loop.out);
        };
        // The headshot callouts are placed only while the overlay hosts the HUD.
        hud->headshots.hud = &*hud->hud;
        // The scripts' interact prompt shows in GAMEGUI's "interact".
        hud->interact.present = overlay.text_widget != nullptr;
        hud->interact.bound = true;
        HudTrackerSources sources;
        if (CombatPlaySession* combat = services.combat) {
            HudCalloutLookup session = [combat](std::uint32_t id) {
                return combat->hud_callout_object(static_cast<std::int32_t>(id));
            };
            sources.lookup =
                hud->host != nullptr
                    ? script_key_callout_lookup(std::move(session), hud->host->objects.player_id,
                                                services.combat_player_id)
                    : std::move(session);
        }
        const PlayerCameraStep* camera = draw->player_camera;
        sources.camera = [camera, &loop]() -> std::optional<CameraFrame> {
            if (camera == nullptr || loop.gameplay_frames == 0) return std::nullopt;
            return camera->camera_frame();
        };
        sources.gui = [&overlay] { return overlay.callout_gui(); };
        sources.mission_scripts = hud->host != nullptr;
        sources.map_view = [&host]() -> std::optional<HudMapView> {
            if (!host.map_state) return std::nullopt;
            return map_tracker_view(host.map_state->camera, {0.0f, 0.0f, kHudWidth, kHudHeight});
        };
        level.trackers = std::make_unique<LevelHudTrackers>(*hud->hud, std::move(sources));
        if (services.sound_layer != nullptr) bind_subtitles(level, *hud, *services.sound_layer, loop.out);
        if (hud->host != nullptr && hud->timers) bind_mission_calls(level, *hud, loop, out);
    }
    LevelGuiOverlay& kept = objects.own("GUI overlay", std::move(made));

    loop.gui_overlay = kept.overlay.get();
    loop.pad_vibration = &kept.vibration;
    kept.overlay->host_pad_reset = [&loop](std::uint32_t mask) { request_pad_reset(loop.pad_reset, mask); };
    // The map toggle narrows the next pad reset to the buttons it names.
    kept.overlay->host->mission_call_78 = [gui = kept.overlay.get()](std::int32_t mask) {
        gui->set_consume_mask(mask);
    };
    kept.vibration_clock = loop.play_clock;
    loop.stages.add("pad_vibration", [&kept](FrameStageCall& c) {
        FrameLoop& l = c.loop;
        const double dt = l.play_clock - kept.vibration_clock;
        kept.vibration_clock = l.play_clock;
        kept.vibration.update(static_cast<float>(dt));
    });
    // The port menu (F7, or --test-port-menu) holds the world while it is
    // open, as the start menu does through the host's world fader; the
    // HUD's screen and the GUI go on.
    kept.overlay->host->port_menu = true;
    kept.overlay->host->world_fader_call = [&kept](bool faded) { kept.world_paused = faded; };
    // The pause menu's quit question answered Yes ends the level as the
    // player's own level-end request of that kind.
    kept.overlay->host->level_end_call = [&loop](std::int32_t kind, std::int32_t, std::int32_t) -> std::int64_t {
        const std::string head = "Start menu: 0012fa60(G, " + std::to_string(kind) + ") ";
        if (loop.player >= loop.world.size() || loop.world.deleted(loop.player)) {
            loop.out << head << "ignored (the level has no player)\n";
            return 0;
        }
        // The request may print lines of its own (a network game's final
        // records): the line is written whole after it.
        const std::array<std::uint8_t, 2> result =
            loop.world.actor(loop.player).request_level_end(static_cast<std::uint8_t>(kind & 0xFF));
        loop.out << head
                 << (result[0] == 0   ? "ignored (already ending)"
                     : result[1] != 0 ? "state 0x13 (1 s fade)"
                                      : "state 0x14")
                 << "\n";
        return result[0];
    };
    loop.stages.add("port_menu", [&kept, frames = options.test_port_menu](FrameStageCall& c) {
        c.held = port_menu_holds(kept, frames, c.loop, c.dt);
    });
    loop.stages.add("gui_frame", [&kept, vibration = PadVibrationReport{}](FrameStageCall& c) mutable {
        FrameLoop& l = c.loop;
        const int steps = c.steps;
        const float seconds = static_cast<float>(steps) * l.fixed_step;
        if (kept.trackers) kept.trackers->frame(l.game_time, seconds, l.frame, l.out);
        // The pad logic keeps its prompt down while the scripts' chooser is up.
        GameScreenInteract* prompt = kept.hud != nullptr ? &kept.hud->interact : nullptr;
        if (prompt != nullptr) {
            const gui::GuiRuntime* runtime = kept.overlay->runtime;
            prompt->suppressed = runtime != nullptr && runtime->chooser_shown();
        }
        // The opened map's camera follows the frame's two sticks.
        std::optional<std::array<std::uint8_t, 2>> left_pad;
        std::optional<std::array<std::uint8_t, 2>> right_pad;
        if (l.pad) {
            left_pad = std::array<std::uint8_t, 2>{l.pad->left_x, l.pad->left_y};
            right_pad = std::array<std::uint8_t, 2>{l.pad->right_x, l.pad->right_y};
        }
        kept.overlay->host->steer_map_camera(console_stick(l.controls.move_x, l.controls.move_y, left_pad),
                                             console_stick(l.controls.look_x, l.controls.look_y, right_pad),
                                             l.frame, l.out);
        kept.overlay->host->hud_map_frame(seconds, l.frame, l.out);
        kept.overlay->step(l.displayed_frames, seconds, prompt, l.frame, l.out);
        vibration.follow(kept.vibration.outputs()[0].word, l.frame, l.out);
        const bool focused = !l.window_state || l.window_state->focus_seen;
        hand_pad_vibration(kept.vibration, l.controller, focused);
    });
    draw->gui_draw = [&kept, &loop, camera = draw->player_camera](SceneRenderer& scene,
                                                                  std::uint32_t frame) {
        HudObject* drawn = kept.hud != nullptr && kept.hud->hud ? &*kept.hud->hud : nullptr;
        if (kept.trackers) kept.trackers->draw(frame, loop.out);
        // The GUI's own clock runs on while a menu holds the world (its
        // scrolling texts, the options' video test): the play clock, which
        // held passes advance too, not the stepped game's time.
        const int clock_ms = static_cast<int>(std::floor(loop.play_clock * 1000.0));
        // The game camera's record for what the GUI draws in the camera's
        // space; none before the level's first step has placed the camera.
        std::optional<GuiViewProjection> view;
        if (camera != nullptr && loop.gameplay_frames != 0) view = game_gui_camera(camera->camera_frame());
        kept.overlay->draw(scene, clock_ms, static_cast<float>(loop.fixed_step), drawn, frame,
                           view ? &*view : nullptr, loop.out);
    };
    return &kept;
}

}  // namespace tovik::play
