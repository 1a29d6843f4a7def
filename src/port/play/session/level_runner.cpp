#include "level_runner.h"

#include <chrono>
#include <cmath>

#include "actor_level_end.h"
#include "character_mod_hooks.h"
#include "lan_net_core.h"
#include "level_agent_statistics.h"
#include "level_end.h"
#include "frame_draw.h"
#include "frontend_session.h"
#include "host_window.h"
#include "key_bindings.h"
#include "level_load_steps.h"
#include "play_script_bindings.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "render_thread.h"
#include "scripted_run.h"
#include "sound_trm_host.h"
#include "vision_modes.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

namespace tovik::play {

std::optional<std::uint32_t> level_lan_local_key(const LevelPass& pass,
                                                 const LevelSetupServices& services) {
    if (!pass.network_level || services.network_core == nullptr) return std::nullopt;
    return services.network_core->object_manager().local_player_key();
}

LevelPassEnd play_level(LevelRunnerContext& context, LevelPass& pass) {
    LevelPassEnd end;
    // The mods' character model overrides, which the player's body, the NPCs'
    // figures and their body switches ask for replaced parts; with no
    // installed set holding models they replace nothing.
    const CharacterModHooks mod_hooks = mods::character_mod_hooks();
    // The level's vision-mode state, which its teardown takes back to no
    // goggles; made before the level's objects, it outlives them.
    VisionState vision;
    LevelObjects objects(report_released(context.out));
    // Made before the load, which takes a LAN level's local key from the core.
    LevelSetupServices services = context.services ? context.services() : LevelSetupServices{};
    if (services.disc == nullptr) services.disc = &context.disc;
    LevelTeardownServices teardown;
    teardown.vision = &vision;
    services.teardown = &teardown;
    const LevelLoadRequest request{context.disc,
                                   pass.options,
                                   context.disc_digest,
                                   context.gameplay_60,
                                   pass.partner.on,
                                   nullptr,
                                   &mod_hooks,
                                   context.out,
                                   static_cast<std::uint32_t>(pass.partner.partners),
                                   coop_start_search(),
                                   level_lan_local_key(pass, services),
                                   context.tuning};
    LevelLoad& load = objects.own("level load", load_level(request));
    // A survey's run ends with the load.
    if (load.survey != LevelSurvey::none) return end;
    FrameLoop* loop = set_up_level(pass, load, objects, services, context.out);
    if (loop) {
        // A level the front end handed off unlocks on the front end's agent.
        std::function<std::vector<std::string>(PortCheat)> front_end_unlock;
        if (pass.options.frontend && services.frontend != nullptr) {
            front_end_unlock = [&session = *services.frontend](PortCheat cheat) {
                session.select_port_cheat(static_cast<std::int32_t>(cheat));
                return session.take_messages();
            };
        }
        const PassCheatListener cheats(*loop, std::move(front_end_unlock));
        LevelEndContext level_end =
            level_end_context({pass.options.native_flow, pass.options.frontend, pass.network_level,
                               services.network_core},
                              loop->frame, context.out);
        install_teardown_services(level_end, teardown);
        level_end.network_level_ended = services.network_level_ended;
        LevelEndOutputs level_end_outputs;
        // The debrief runs over the level's in-level GUI (--gui-overlay);
        // without it, or without the front end's agent record, it prints its
        // skipped line. The rest of the debrief's context is the pass's.
        DebriefContext& debrief = level_end.debrief->context;
        debrief.agent_record =
            pass.options.frontend && context.agent_record && context.agent_record() != nullptr;
        if (loop->gui_overlay != nullptr) {
            debrief.overlay = loop->gui_overlay;
            debrief.runtime = loop->gui_overlay->runtime;
            debrief.debrief_mark = &loop->gui_overlay->host->debrief_active;
        }
        // A level the front end handed off plays the front end's agent: it
        // starts the level here and records it at the level's end, its time
        // from the in-level GUI's mission clock.
        if (pass.options.frontend && services.frontend != nullptr) {
            FrontendSession& session = *services.frontend;
            start_agent_level_in_front_end(session, context.out);
            // The combat counts the level on the agent's record as the
            // level's start left it, and hands its counts back at the end,
            // before the agent records the level and the debrief reads it.
            if (teardown.agent_statistics != nullptr) seat_level_statistics(*teardown.agent_statistics, session);
            level_end.agent_level_end = [&session, loop, &teardown, &out = context.out](bool completed) {
                std::function<float()> clock;
                if (loop->gui_overlay != nullptr)
                    clock = [host = loop->gui_overlay->host] { return host->mission_clock(); };
                const auto record_level = [&] { end_agent_level_in_front_end(session, completed, clock, out); };
                if (teardown.agent_statistics != nullptr)
                    hand_level_statistics(session, *teardown.agent_statistics, record_level);
                else
                    record_level();
            };
            // The debrief's pages load their pictures through the front end,
            // so they draw from its texture table while the debrief runs.
            if (loop->gui_overlay != nullptr && services.front_end != nullptr &&
                services.front_end->decoded_pictures() != nullptr) {
                debrief.use_front_end_tables = [overlay = loop->gui_overlay, front = services.front_end] {
                    overlay->lend_textures(front->decoded_pictures());
                };
            }
        }
        // A LAN level's debrief keeps the level's core going and ends its
        // level's records; the overlay's network players go with the level.
        if (pass.network_level && services.network_core != nullptr) {
            lan::LanNetCore* core = services.network_core;
            DebriefNetwork& network = debrief.network;
            network.local_client = core->object_manager().local_client_index();
            if (loop->gui_overlay != nullptr)
                network.release_player_entries = [overlay = loop->gui_overlay] {
                    overlay->release_network_players();
                };
            network.end_housekeeping = loop->lan_end_housekeeping;
            network.clear_pending = loop->clear_network_pending;
            debrief.reset_ni_events = loop->clear_ni_events;
            network.summary_update = [core](double milliseconds) {
                core->session().summary_net_update(milliseconds);
            };
            network.summary_updates = [core] { return std::uint64_t{core->session().summary_updates}; };
        }
        debrief.options = debrief_options(pass.options);
        // The debrief's pages sound through the level's sound layer, which
        // stays until the level's objects go.
        debrief.platform.sound_frame = loop->debrief_sound;
        // A player's debrief reads the keyboard through the menu bindings
        // while the window has the focus, and ends with the window's close.
        if (!pass.options.hidden && loop->window.host != nullptr && loop->keyboard) {
            HostWindow* window = loop->window.host;
            debrief.platform.focused = [window] { return window->active.load(); };
            debrief.platform.close_requested = [window] { return window->close_requested.load(); };
            debrief.platform.pad_bits = [window, keyboard = loop->keyboard,
                                         bindings = loop->bindings] {
                if (!window->active.load()) return std::uint32_t{0};
                const KeyBindingProfile menu =
                    bindings != nullptr ? bindings->menu : build_binding_table(false);
                return static_cast<std::uint32_t>(binding_mask(menu, keyboard()));
            };
        }
        // The player sees the debrief's pages: each debrief frame clears the
        // window, draws the in-level GUI's canvas (the pages) and the fade
        // over it and presents, as the level's frames do. A hidden run draws
        // them only to capture them (--debrief-capture), and presents nothing.
        const bool debrief_seen =
            !pass.options.hidden && loop->window.host != nullptr && loop->keyboard;
        if (loop->frame_draw != nullptr && loop->gui_overlay != nullptr &&
            (debrief_seen || !debrief.options.capture.empty())) {
            FrameDraw* draw = loop->frame_draw;
            PlayGuiOverlay* overlay = loop->gui_overlay;
            DebriefPlatform& platform = debrief.platform;
            platform.clear_black = [draw] { draw->renderer().clear_frame(); };
            platform.draw_gui = [draw, overlay, &out = context.out,
                                 drawn = std::uint32_t{0}]() mutable {
                const int clock_ms = static_cast<int>(std::floor(drawn * 1000.0 / 60.0));
                overlay->draw(draw->renderer(), clock_ms, 1.0f / 60.0f, nullptr, drawn, nullptr,
                              out);
                ++drawn;
            };
            platform.capture = [draw, &out = context.out](const std::filesystem::path& file) {
                // A device lost by the capture itself writes nothing (the
                // renderer says so).
                if (draw->renderer().capture(file))
                    out << "Debrief capture (port-only): " << file.filename().string() << ", "
                        << draw->renderer().width() << " x " << draw->renderer().height() << "\n";
            };
            if (debrief_seen) {
                platform.present = [draw](std::uint32_t interval) {
                    return draw->renderer().present(interval, true);
                };
            }
            platform.end_render_frame = [loop](std::uint32_t frame) {
                if (loop->render_thread) loop->render_thread->end_frame(frame);
            };
        }
        debrief.level_state = [loop] {
            const ActorLevelEndState& record = loop->world.actor(loop->player).level_end_state();
            return std::array<std::uint8_t, 2>{record.state, record.previous_state};
        };
        loop->stages.add("level_end_fade", [&level_end](FrameStageCall& c) {
            FrameLoop& l = c.loop;
            step_level_end_fade(level_end, l.world.actor(l.player), l.frame, l.out);
        });
        loop->stages.add("level_end", [&](FrameStageCall& c) {
            FrameLoop& l = c.loop;
            SoloActorSimulation& player = l.world.actor(l.player);
            debrief.fader = player.fader();
            const FrameTime before = std::chrono::steady_clock::now();
            if (end_level(level_end, player, l.frame, l.running, level_end_outputs, l.out)) {
                c.stop = true;
                l.level_ended = before;
            }
        });
        run_frame_loop(*loop);
        // The front end's game time goes on with the level's frames.
        if (pass.options.frontend && services.frontend != nullptr)
            services.frontend->add_level_frames(static_cast<std::int64_t>(loop->frame) +
                                                debrief.frames_played);
        if (loop->gui_overlay != nullptr) loop->gui_overlay->lend_textures(nullptr);
        loop->stages.take("level_end");
        loop->stages.take("level_end_fade");
        end.level_end = level_end_outputs.next_state;
        end.keep_network_transport = level_end_outputs.retained;
        if (end.level_end && teardown.sound_host != nullptr) end.level_sound = teardown.sound_host->volumes();
        if (loop->network_level_end) loop->network_level_end(level_end_outputs.retained);
        end.trace = finish_level_pass(pass, *loop, context.out);
    }
    return end;
}

LevelPassRunner level_runner(LevelRunnerContext& context) {
    return [&context](LevelPass& pass) { return play_level(context, pass); };
}

}  // namespace tovik::play
