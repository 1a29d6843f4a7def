#include "level_scores_display.h"

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "agent_updates.h"
#include "combat_play.h"
#include "frontend_session.h"
#include "lan_link_measure.h"
#include "level_lan_session.h"
#include "level_load_steps.h"
#include "level_npc_figures.h"
#include "level_objects.h"
#include "play_gui_character_figures.h"
#include "play_gui_host.h"
#include "remote_player_screens.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

const AnimationGraphManifest* player_motion_set(const LevelLoad& load) {
    if (!load.graphs) return nullptr;
    return load.motion.female_player && load.graphs->female ? &*load.graphs->female : &load.graphs->male;
}

std::shared_ptr<ScoresSlotDraw> set_up_scores_display(LevelLoad& load,
                                                      netbind::LevelLanSession* lan,
                                                      FigureOverlay* figures, std::ostream& out) {
    auto made = std::make_shared<ScoresSlotDraw>();
    ScoresSlotDraw& draw = *made;
    if (lan != nullptr) {
        draw.network = true;
        draw.local_slot = lan->core().object_manager().local_client_index();
        draw.rosters = &lan->rosters();
    }
    // The figures the level drew, the remote humans' proxies among them.
    draw.drawn_figure = [figures = &load.npc_figures](std::uint64_t actor) -> const NpcFigure* {
        for (const std::shared_ptr<LevelNpcFigure>& figure : *figures)
            if (figure && figure->actor == actor) return &figure->figure;
        return nullptr;
    };
    draw.player = load.body.character.get();
    draw.player_motion = player_motion_set(load);
    draw.player_images = &load.player.part_textures;
    draw.player_images_present = &load.player.textured;
    draw.out = &out;
    if (figures != nullptr) {
        // Every figure idles in the player's clips, as the level's figures do.
        draw.draw = [figures, clips = &load.player.clips](ScoresSlotFigure&& figure) {
            FigureParts parts;
            parts.character = std::move(figure.figure);
            parts.motion = {figure.motion_set, clips};
            parts.images = std::move(figure.images);
            parts.images_present = std::move(figure.images_present);
            // The copy drew no texture: each part untextured.
            if (parts.images.empty() && parts.character) {
                parts.images.resize(parts.character->parts().size());
                parts.images_present.assign(parts.character->parts().size(), false);
            }
            draw_scores_slot_figure(*figures, std::move(parts), figure.slot);
        };
        figures->display_actor_builder = [made](std::uint64_t slot) {
            draw_scores_slot(*made, slot);
        };
    }
    return made;
}

gui::ConnectionStatus network_connection_status(const NetworkPlayerMap& map,
                                                const lan::LanGameTransport& transport, std::int32_t player) {
    const std::optional<std::uint32_t> client = network_client_of_player(map, player);
    if (!client) return {};
    // The local player's own frames travel no link.
    if (*client == map.local_client) return {1.0F, 1};
    if (*client > 0xFFFFu) return {};
    const std::optional<lan::LanLinkSample> link = transport.link_sample(static_cast<std::uint16_t>(*client));
    if (!link) return {};
    return {lan::lan_link_status(*link), 1};
}

void lend_network_roster(PlayGuiHost& host, netbind::LevelLanSession& lan, std::function<bool()> ending) {
    host.lan_core = &lan.core();
    NetworkPlayerMap map;
    if (host.local_player.valid)
        map.local_object = static_cast<std::uint32_t>(host.local_player.player);
    map.local_client = lan.core().object_manager().local_client_index();
    map.local_key = lan.core().object_manager().local_player_key();
    map.rosters = &lan.rosters();
    // The players as the ending found them, kept from its first lookup on
    // (the overlay looks every frame, so that is the ending's first frame).
    auto kept = std::make_shared<EndingRoster>();
    // A client's whole agent record of this level marks it loaded in the
    // front end (the hand-off cleared the marks).
    PlayGuiHost* gui = &host;
    host.network_roster_call = [map, ending = std::move(ending), kept, gui](std::int32_t object) {
        return kept->player(
            object, ending && ending(), [&map](std::int32_t i) { return network_player_of_object(map, i); },
            [gui](std::uint32_t client) {
                if (gui->frontend == nullptr) return false;
                const std::optional<ScoresRow> row = gui->frontend->scores_row(lan::lan_player_key(client), true, nullptr);
                return row && row->loaded != 0;
            });
    };
    // The scores screen's weapons of a player are its scores actor's: the
    // local player's own, a remote human's stand-in's.
    host.player_call_a = [map, combat = host.player_actor](
                             std::int32_t player) -> std::optional<std::array<std::int32_t, 10>> {
        const std::optional<ScoresActor> actor = network_scores_actor(map, player);
        if (!actor || combat == nullptr) return std::nullopt;
        return actor->local ? combat->player_attach_table() : combat->player_attach_table(actor->actor);
    };
    host.player_call_b = [map, transport = &lan.core().transport](std::int32_t player) {
        return network_connection_status(map, *transport, player);
    };
}

namespace {

struct LevelAgentUpdates {
    PlayerNameRefresh names;
    AgentUpdateReceipt receipt;
};

}  // namespace

void bind_level_agent_updates(LevelObjects& objects, netbind::LevelLanSession& lan,
                              FrontendSession& frontend, HudObject* hud, const Localization* texts,
                              std::function<std::uint32_t()> frame, std::ostream& out,
                              PlatformBadge platform_badge) {
    LevelAgentUpdates& kept =
        objects.own("LAN agent updates", std::make_unique<LevelAgentUpdates>());
    kept.names.hud = hud;
    kept.names.hud_binding = hud != nullptr;
    kept.names.local_client = static_cast<std::uint8_t>(lan.core().object_manager().local_client_index());
    kept.names.rosters = &lan.rosters();
    kept.names.frontend = &frontend;
    kept.names.texts = texts;
    kept.names.out = &out;
    kept.names.platform_badge = std::move(platform_badge);
    kept.receipt.frontend = &frontend;
    kept.receipt.refresh_player_name = [names = &kept.names](std::uint8_t client) {
        refresh_player_name(*names, client);
    };
    kept.receipt.out = &out;
    // The name is placed again once the human arrives: a full AgentData
    // that came while the player's human had no figure here named no one,
    // and no later full record may come in the level.
    lan.remote_humans().player_arrived = [names = &kept.names](std::uint16_t client) {
        if (client < 4) refresh_player_name(*names, static_cast<std::uint8_t>(client));
    };
    lan.remote_humans().player_figure_gone = [hud](std::uint32_t figure_key) {
        if (hud != nullptr) hud->clear_callouts(figure_key, 0, true, false, false);
    };
    bind_agent_update_receiver(kept.receipt, lan.core(), std::move(frame));
}

}  // namespace tovik::play
