#include "level_setup_state.h"
#include "play_service_callbacks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_level_end.h"
#include "agent_updates.h"
#include "frontend_session.h"
#include "generator_spawn_lan.h"
#include "gui_runtime.h"
#include "host_slot.h"
#include "lan_actor_keys.h"
#include "lan_appearance_codec.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_npc_hooks.h"
#include "lan_play_receipts.h"
#include "level_agent_statistics.h"
#include "level_combat.h"
#include "level_end.h"
#include "level_frame_loop.h"
#include "level_generators.h"
#include "level_hud.h"
#include "level_lan_session.h"
#include "level_method_targets.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_mission_timers.h"
#include "level_nie_blasts.h"
#include "level_npc_figures.h"
#include "level_particle_draw.h"
#include "level_player_hooks.h"
#include "level_quick_chat.h"
#include "level_scores_display.h"
#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_shared_endings.h"
#include "level_sound_layer.h"
#include "level_world_pump.h"
#include "network_blasts.h"
#include "network_ignitions.h"
#include "pathed_binding.h"
#include "placed_object_lookup.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "remote_backpack_finder.h"
#include "remote_player_position.h"
#include "remote_player_screens.h"
#include "scripted_run.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace tovik::play {
namespace {

// A LAN level's side of the core: taken from the front end before anything
// of the level is built, with the level's authored NPCs constructed in the
// core before the mission scripts start.
netbind::LevelLanSession* set_up_lan_session(LevelPass& pass, LevelLoad& load, LevelObjects& objects,
                                             const LevelSetupServices& services, std::ostream& out) {
    if (!pass.network_level) return nullptr;
    if (services.network_core == nullptr)
        level_setup_fail("A LAN level's setup needs the LAN core the front end built for it");
    const PlayOptions& options = pass.options;
    netbind::LevelLanInputs inputs{*services.network_core, *load.actors->world, load.actors->player, out, {}, nullptr, {}, {}, {}, {}, {}, {}, nullptr, nullptr, {}, {}, false, {}, {}, nullptr};
    inputs.navigation_tuning = !options.navigation_tuning.empty();
    inputs.roster_name = [roster = &load.roster.entries](std::uint64_t record) -> std::optional<std::string> {
        for (const tovik::NpcRosterEntry& entry : *roster)
            if (entry.record_index == record) return entry.name;
        return std::nullopt;
    };
    inputs.filter.population_records = load.population.population.npcs.size();
    for (const auto& [client, record] : load.partners.remote_humans) {
        inputs.filter.remote_human_records.emplace_back(client, record);
        // The figure the load made of the record stands in for the client's
        // human; a record the builders declined has none.
        for (const std::shared_ptr<LevelNpcFigure>& figure : load.npc_figures) {
            if (!figure || figure->identity != record || !figure->actor || !figure->controller) continue;
            inputs.remote_humans.push_back(
                {client, record, figure->actor_id, *figure->actor, figure->controller.get()});
        }
    }
    // The level's own NPCs (not the proxies, partners or generator spawns)
    // go into the network rosters under their script keys.
    for (const std::shared_ptr<LevelNpcFigure>& figure : load.npc_figures) {
        if (!figure || figure->kind != LevelNpcFigure::Kind::npc || figure->spawned || !figure->actor ||
            !figure->controller)
            continue;
        inputs.authored_npcs.push_back({figure->identity, figure->actor_id, *figure->actor, figure->controller.get()});
    }
    inputs.script_npcs = load.script_npcs.get();
    inputs.los = &load.actors->los_world;
    if (load.figure_builders && load.npc.ai) {
        const NpcActorServices actor_services{*load.actors,     *load.npc.ai,
                                              load.nodes.graph, load.player.clips,
                                              options.motion,   load.shared_animation_flag,
                                              load.npc_tuning,  load.step.dt};
        inputs.returning_human = [&load, actor_services, combat = options.combat](
                                     std::uint64_t record, std::uint32_t, const std::string& name,
                                     const netbind::Point4& at) -> netbind::ReturningHumanBody {
            if (combat)
                level_setup_fail(
                    "LAN: the returning human's combat figure (001b8130: "
                    "CombatPlaySession::append_actor, the combat figure list and the controller's "
                    "combat link) is not built yet");
            const auto leaver = std::find_if(
                load.npc_figures.begin(), load.npc_figures.end(), [record](const auto& figure) {
                    return figure && figure->kind == LevelNpcFigure::Kind::remote_human &&
                           figure->identity == record;
                });
            if (leaver == load.npc_figures.end())
                level_setup_fail("LAN: the returning human's population record " +
                                 std::to_string(record) + " has no figure of this level");
            std::shared_ptr<LevelNpcFigure> figure = build_returning_human_actor(
                *load.figure_builders, actor_services, **leaver, name, {at[0], at[1], at[2]});
            // The level's figures keep its body, animation and controller
            // for the level's life, as they keep the leaver's.
            load.npc_figures.push_back(figure);
            return {*figure->actor, figure->controller.get()};
        };
    }
    // The loadout screen is the network level's default with the in-level GUI.
    inputs.hand_over.loadout_screen = options.gui_overlay && !options.no_loadout_screen;
    inputs.hand_over.headless_loadout = options.loadout.has_value() && !options.loadout->empty();
    inputs.hand_over.move_local_agent_data = services.move_local_agent_data;
    // The messages both ways that name a crate or a door find it by its
    // population key; the load outlives the LAN level.
    inputs.placed_objects = placed_object_lookup(load.population.population.objects);
    inputs.object_keys_of_geometry = &load.containers.key_of_handle;
    netbind::LevelLanSession& session =
        objects.own("LAN level", std::make_unique<netbind::LevelLanSession>(std::move(inputs)));
    // The level's part cache gives the core its appearance codec: the local
    // player's look goes out in compact bytes and a peer's comes back as a
    // block.
    if (load.part_cache.cache && load.part_cache.player_packing)
        objects.own("LAN appearance codec",
                    std::make_unique<netbind::LanAppearanceCodec>(
                        session.core(), load.part_cache.cache, *load.part_cache.player_packing, out));
    // The objects a received NPC method names, from the level's books; the
    // mission setup adds its event objects and the combat's host objects.
    session.lend_method_targets(level_method_targets(load, nullptr, session.keys(), {}));
    // The mission setup starts the scripts after this.
    session.start_authored_npcs(false);
    return &session;
}

// The other players the overlay's network player map lists, and how many
// are ready (status 2); none while it lists no other player.
std::optional<RosterReadiness> roster_players_ready(PlayGuiHost& host) {
    constexpr std::int32_t kRosterSlots = 4;
    constexpr std::uint8_t kReady = 2;
    RosterReadiness roster;
    for (std::int32_t index = 0; index < kRosterSlots; ++index) {
        const gui::GuiHost::NetworkPlayer player = host.network_player_map(index);
        if (player.present == 0 || player.local != 0) continue;
        ++roster.listed;
        if (player.status == kReady) ++roster.ready;
    }
    if (roster.listed == 0) return std::nullopt;
    return roster;
}

// The end of a LAN level's setup: the core's network level setup with the
// play's level-start callbacks, then the exchange of every step before its
// world step.
void finish_lan_session(netbind::LevelLanSession& session, FrameLoop& loop,
                        LevelWorldPump* world_pump) {
    session.finish_setup(netbind::actor_player_pose(loop.world, loop.player));
    // What a client's player does in a hotbox the session host applies.
    SoloActorSimulation& player = loop.world.actor(loop.player);
    player.set_remote_hotbox_sender(send_hotbox_message_to_host(
        player, session.core(), [&loop] { return loop.frame; }, loop.out));
    player.set_remote_script_filter(
        deliver_remote_hotbox_message(player, session.scripts(), loop.out));
    // What every other console hears of the player: its type-3 box
    // triggers, its revive at its checkpoint and its respawn.
    PlayerLanBroadcasts broadcasts = make_player_lan_broadcasts(
        session.core(), [&loop] { return loop.frame; }, loop.out);
    if (world_pump != nullptr) {
        // Every console plays what such a trigger sets off from its own
        // copy, so this one does not send it again.
        broadcasts.type3_trigger = [send = std::move(broadcasts.type3_trigger),
                                    queues =
                                        &world_pump->queues](const HotboxType3Trigger& trigger) {
            send(trigger);
            queues->shared_triggers.push_back(static_cast<std::uint32_t>(trigger.target));
        };
    }
    install_player_lan_broadcasts(player, broadcasts);
    loop.network_level_end = [&session](bool keep_session) { session.end_level(keep_session); };
    loop.lan_end_housekeeping = [&core = session.core()] {
        core.run_load_transaction([&core] { core.level_network().end_level_housekeeping(); });
    };
    loop.stages.add("lan_frame", [&session](FrameStageCall& c) {
        FrameLoop& l = c.loop;
        session.frame(l.frame, static_cast<double>(l.step_dt) * 1000.0,
                      netbind::actor_player_pose(l.world, l.player));
        // A kick or a departed host ends the level's frames.
        if (session.quit_notice()) l.running = false;
    });
}

bool set_up_lan_session_step(LevelSetup& s) {
    s.lan = set_up_lan_session(s.pass, s.load, s.objects, s.services, s.out);
    return true;
}

bool set_up_lan_mission_scripts(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.made.scripts;
    LevelGenerators& generators = *s.made.generators;
    netbind::LevelLanSession* lan = s.lan;
    mission.load_transaction = [core = &lan->core()](const std::function<void()>& step) {
        core->run_load_transaction(step);
    };
    // The scripts of a LAN level run as a network game's; its generators
    // spawn through the core.
    lan->lend_mission_scripts(*mission.host);
    // The scripts find another console's player at its figure here.
    if (mission.world)
        mission.world->remote_player_position_handler =
            netbind::remote_player_position_handler(lan->rosters(), *load.actors->world);
    netbind::bind_generator_spawn_core(generators.spawn_session(), lan->core());
    const SpawnedNpcRecords* records = &generators.records();
    GeneratorFrameNetwork generator_network =
        netbind::generator_frame_network(lan->core(), [records](std::uint32_t actor) {
            return spawned_npc_record(*records, actor, "NPC block").network_word;
        });
    // Each spawned NPC joins the LAN level's rosters.
    generator_network.enter_npc = [lan](std::uint32_t actor, const SpawnedNpcRecord& record,
                                        const std::string& label, NpcAiController& controller) {
        netbind::enter_spawned_npc(
            lan->rosters(), {actor, record.generator, record.object_id, record.network_word,
                             record.network_object, label, &controller});
    };
    // A spawned NPC another console runs follows it through the generator
    // NPCs' own link.
    generator_network.remote_link = [lan](std::uint32_t key) {
        return lan->keys().make_spawned_npc_remote_link(key);
    };
    generators.lend_network(std::move(generator_network));
    // The generator notices of the network's message pump.
    lan->receive_pump().deliver_generator_notice = [&generators, lan,
                                                    world = mission.generators.get()](
                                                       const lan::GeneratorNotice& notice) {
        generators.deliver_network_notice(netbind::generator_notice(notice),
                                          netbind::generator_notice_hosts(lan->core(), *world, notice));
    };
    // A health message names another client's human by its key.
    generators.remote_human = [lan](std::uint32_t word) -> std::optional<std::uint32_t> {
        for (const netbind::LanRemote& remote : lan->rosters().lan_remotes)
            if (remote.key == word && remote.figure != nullptr && !remote.retired)
                return static_cast<std::uint32_t>(remote.figure->actor);
        return std::nullopt;
    };
    // The core moves each pathed object's words to its network object
    // and back through the object's binding.
    s.objects.own("pathed bindings",
                  std::make_unique<PathedBindingInstall>(lan->core(), mission.paths, s.out));
    std::vector<std::uint32_t> pathed_keys;
    if (mission.population != nullptr)
        for (const PopulationObject& object : mission.population->objects)
            if (object.kind == 2) pathed_keys.push_back(object.id);
    lan->lend_pathed_keys(std::move(pathed_keys));
    return true;
}

// With the mission's event objects (the combat lent its host objects).
bool lend_lan_method_targets(LevelSetup& s) {
    if (s.made.combat == nullptr)
        s.lan->lend_method_targets(level_method_targets(s.load, s.made.effects->ni_world.get(), s.lan->keys(), {}));
    return true;
}

// The network hooks of the level's NPCs, sound and objects, in one step.
bool set_up_lan_npc_hooks(LevelSetup& s) {
    LevelLoad& load = s.load;
    LevelMissionEffects& effects = *s.made.effects;
    netbind::LevelLanSession* lan = s.lan;
    s.objects.own("LAN NPC hooks",
                  std::make_unique<LanNpcHooks>(
                      lan->core(), LanNpcHookSources{load.weapons ? load.weapons->database.get() : nullptr,
                                                     s.services.frontend}));
    // What the core asks of the level while it decodes a SpecFx or a timer
    // expiry, and the received SpecFx effects started here; a joiner's
    // pathed objects leave their scripts' messages to the session host.
    s.made.scripts->paths.set_authority_query(object_authority_query(&lan->core().memory));
    s.objects.own("LAN receipts", std::make_unique<LanPlayReceipts>(
                                      *lan, *load.actors->world,
                                      SpecFxEffects{&effects.effect_service,
                                                    effects.effect_table ? effects.particles.get() : nullptr,
                                                    &load.sky.lights, &s.out}));
    return true;
}

bool set_up_lan_blasts(LevelSetup& s) {
    LevelLoad& load = s.load;
    const MissionSetUp& mission = s.made;
    netbind::LevelLanSession* lan = s.lan;
    LevelBlasts* blasts = mission.combat != nullptr ? mission.combat->blasts.get() : nullptr;
    s.objects.own("LAN blasts", netbind::lan_network_blasts(*lan, *load.actors->world, blasts ? &blasts->objects : nullptr,
                                                            blasts ? &blasts->explosions : nullptr, s.out));
    s.objects.own("LAN ignitions",
                  std::make_unique<netbind::LanIgnitions>(*lan, *load.actors->world,
                                                          mission.combat != nullptr ? mission.combat->session->combat_throws() : nullptr));
    return true;
}

// A LAN level's frame: the session's own, the host's global timer after it,
// the client's interact prompts, the input script's counts, the quick chat
// and the notice of a player who left.
bool set_up_lan_frame(LevelSetup& s) {
    const PlayOptions& options = s.options;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    netbind::LevelLanSession* lan = s.lan;
    std::ostream& out = s.out;
    finish_lan_session(*lan, loop, mission.world_pump);
    loop.test_entries.lan_session = lan;
    if (mission.timers != nullptr) {
        mission.timers->lan_setup_done();
        loop.clear_network_pending = [timers = mission.timers] { timers->lan_deferred.clear(); };
        // After the frame's network step, which brings the humans that
        // arrived, the host's global timer reaches their clients too.
        loop.stages.add("lan_global_timer", [timers = mission.timers](FrameStageCall&) {
            timers->bindings.share_global_timer();
        });
    }
    // The host's interact prompts for this client, as the timers bound once the load pump stopped.
    if (mission.hud != nullptr)
        s.objects.own("LAN client interact",
                      bind_lan_client_interact(lan->core(), &mission.hud->interact, loop.gui_overlay != nullptr,
                                               mission.hud->host, [&loop] { return loop.frame; }, out));
    // The input script's LAN waits count the core's peers and humans.
    lan::LanNetCore* core = &lan->core();
    loop.script.peer_count = [core] { return core->object_manager().peer_count(); };
    loop.script.remote_human_count = [core] { return core->object_manager().remote_human_count(); };
    if (options.mission_scripts)
        install_lan_quick_chat(loop, level_quick_chat_inputs(lan->core(), mission.hud, mission.combat,
                                                             loop.gui_overlay));
    PlayerLeftNotice left;
    if (mission.hud != nullptr && mission.hud->hud) left.hud = &*mission.hud->hud;
    if (mission.hud != nullptr && mission.hud->host != nullptr) {
        const auto& strings = mission.hud->host->objective_natives.inputs().localization;
        if (strings) left.texts = &*strings;
    }
    left.frontend = s.services.frontend;
    left.frame = [&loop] { return loop.frame; };
    left.out = &out;
    if (!lan->start().session_host)
        left.host_link_lost = [core] {
            return core->object_manager().leave_reason(0) == static_cast<std::uint8_t>(tovik::lan::LanLeaveReason::timeout);
        };
    lan->remote_humans().player_left = [left](std::uint16_t client) { show_player_left(left, client); };
    return true;
}

// A LAN level's roster, quit notices, agent records and shared endings.
bool set_up_lan_agent_records(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    netbind::LevelLanSession* lan = s.lan;
    std::ostream& out = s.out;
    loop.script.backpack_near_remote_human = remote_backpack_finder(
        *lan, loop.world, mission.combat != nullptr ? mission.combat->session.get() : nullptr);
    if (loop.gui_overlay != nullptr) {
        lend_network_roster(*loop.gui_overlay->host, *lan,
                            [end = &loop.world.actor(loop.player).level_end_state()] {
                                return end->state == kLevelEnding || end->state == kLevelEnded;
                            });
        loop.script.roster_ready =
            [host = &*loop.gui_overlay->host]() -> std::optional<RosterReadiness> {
            return roster_players_ready(*host);
        };
        // A kick or a departed host while the level plays: the player
        // reads the notice and answers it; the answer ends the level
        // (its debrief, then the front end), as a quit the game still
        // plays (the network game's play flag set) or one it lost.
        if (gui::GuiRuntime* runtime = loop.gui_overlay->runtime) {
            lan->lend_quit_popup([runtime](std::uint8_t kind, const std::string& key,
                                           const std::optional<std::string>& message) {
                runtime->network_quit_popup(kind, key, message);
            });
        }
        loop.gui_overlay->host->mission_call_82 = [host = &*loop.gui_overlay->host](
                                                      gui::Widget*, std::int32_t,
                                                      const gui::GuiInputEvent*) {
            return host->network_game_playing();
        };
    }
    if (services.frontend != nullptr) {
        HudObject* hud =
            mission.hud != nullptr && mission.hud->hud ? &*mission.hud->hud : nullptr;
        const Localization* texts = nullptr;
        if (mission.hud != nullptr && mission.hud->host != nullptr) {
            const auto& strings = mission.hud->host->objective_natives.inputs().localization;
            if (strings) texts = &*strings;
        }
        bind_level_agent_updates(
            s.objects, *lan, *services.frontend, hud, texts, [&loop] { return loop.frame; }, out,
            frontend_platform_badge(services.front_end));
        lan->frontend_lobby = frontend_level_lobby(services.front_end, hud);
        // The lobby sends the agent's whole record when it first sees a
        // player, as the loadout's Accept does.
        if (loop.gui_overlay != nullptr) {
            FrontendSession* frontend = services.frontend;
            std::function<std::vector<std::uint8_t>()> full = [frontend] {
                return frontend->encode_agent_data(0, 0);
            };
            if (mission.combat != nullptr)
                full = flushed_before(std::move(full), *frontend, *mission.combat->session);
            loop.gui_overlay->host->agent_data_send_call = [core = &lan->core(), full = std::move(full)] {
                tovik::lan::send_agent_update(*core, full());
            };
        }
        if (mission.combat != nullptr)
            install_lan_agent_stats(loop, lan->core(), *services.frontend, *mission.combat->session,
                                    options.loadout.has_value() && !options.loadout_screen);
    } else {
        bind_agent_update_drop(lan->core(), out);
    }
    if (s.shared_endings) {
        if (services.frontend == nullptr)
            level_setup_fail("The LAN shared endings need the front end's agent records");
        services.frontend->set_shared_endings(true);
        SharedEndingRecords records = frontend_ending_records(*services.frontend);
        if (mission.combat != nullptr)
            records.final_records = flushed_before(std::move(records.final_records), *services.frontend,
                                                   *mission.combat->session);
        records.level_ended = services.network_level_ended;
        install_lan_shared_ending(*lan, loop, std::move(records));
    }
    return true;
}

}  // namespace

void add_lan_setup_steps(LevelSetupSteps& steps) {
    steps.add("lan_session", set_up_lan_session_step);
    steps.add("lan_mission_scripts", set_up_lan_mission_scripts, {"lan_session", "mission_scripts", "generators"});
    steps.add("lan_method_targets", lend_lan_method_targets, {"particle_state"});
    steps.add("lan_npc_hooks", set_up_lan_npc_hooks, {"particle_state"});
    steps.add("lan_blasts", set_up_lan_blasts);
    steps.add("lan_finish", set_up_lan_frame, {"frame_loop"});
    steps.add("lan_agent_records", set_up_lan_agent_records, {"frame_loop"});
}

}  // namespace tovik::play
