#include "remote_player_screens.h"

#include "peer_message_rejected.h"
#include "lan_net_received.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "agent_save.h"
#include "figure_builder.h"
#include "frontend_session.h"
#include "game_screen_interact.h"
#include "hud_object.h"
#include "localization.h"
#include "mission_script_host.h"
#include "play_lan_bindings.h"

namespace tovik::play {

namespace {

constexpr std::size_t kAgentNameSize = 16;  // the agent record's name field
constexpr std::uint32_t kRosterClients = 4;

// The callout target of a client: the local player's binding target, or
// the key of the last live slot of the client with a figure.
std::optional<std::uint32_t> callout_target(const PlayerNameRefresh& refresh, std::uint8_t client) {
    if (client == refresh.local_client) return refresh.local_callout_target;
    if (refresh.rosters == nullptr)
        throw std::logic_error("refresh_player_name without the network rosters");
    std::optional<std::uint32_t> target;
    for (const netbind::LanRemote& slot : refresh.rosters->lan_remotes)
        if (slot.client == client && slot.key != 0 && !slot.retired && slot.figure != nullptr)
            target = slot.figure->key;
    return target;
}

// The first present remote player of the display slot: a live slot of its
// client with a key and a figure; none once the player has left or before
// its human has arrived.
const netbind::LanRemote* present_remote(const ScoresSlotDraw& draw, std::uint64_t slot) {
    if (draw.rosters == nullptr)
        throw std::logic_error("draw_scores_slot without the network rosters");
    for (const netbind::LanRemote& remote : draw.rosters->lan_remotes)
        if (remote.client == slot && remote.key != 0 && !remote.retired && remote.figure != nullptr)
            return &remote;
    return nullptr;
}

void hand_over(const ScoresSlotDraw& draw, std::uint64_t slot, const AnimatedCharacter& character,
               const AnimationGraphManifest& motion, const std::vector<Texture>* images,
               const std::vector<bool>* present) {
    if (!draw.draw)
        throw std::logic_error("draw_scores_slot without the display's draw_scores_slot_figure");
    ScoresSlotFigure figure;
    figure.figure = display_copy(character, motion);
    figure.motion_set = &motion;
    figure.slot = slot;
    if (images != nullptr) figure.images = *images;
    if (present != nullptr) figure.images_present = *present;
    draw.draw(std::move(figure));
}

// The agent name in a client's agent data; none without the data or with
// an empty name.
std::optional<std::string> client_agent_name(FrontendSession* frontend, std::uint8_t client) {
    if (frontend == nullptr) return std::nullopt;
    const AgentSlot* agent = frontend->agent_data_client(client);
    if (agent == nullptr) return std::nullopt;
    const auto& record = agent->data.record;
    std::string name;
    for (std::size_t i = 0; i < kAgentNameSize && kAgentNameOffset + i < record.size(); ++i) {
        const auto c = static_cast<char>(record[kAgentNameOffset + i]);
        if (c == '\0') break;
        name.push_back(c);
    }
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

void draw_scores_slot(const ScoresSlotDraw& draw, std::uint64_t slot) {
    if (draw.network && slot != draw.local_slot) {
        // A player who leaves while the scores page is up, or whose human has
        // not arrived yet, leaves the slot empty: the page stays up and the
        // level goes on for everyone else.
        const netbind::LanRemote* present = present_remote(draw, slot);
        if (present == nullptr) {
            binding_out(draw.out, "draw_scores_slot")
                << "LAN: 0035d430 scores display slot " << slot
                << " stays empty: no present remote player (left or not arrived)\n";
            return;
        }
        const netbind::LanRemote& remote = *present;
        const std::uint64_t actor = remote.figure->actor;
        const NpcFigure* drawn = draw.drawn_figure ? draw.drawn_figure(actor) : nullptr;
        if (drawn == nullptr || !drawn->character || drawn->graph == nullptr ||
            drawn->character->parts().empty()) {
            binding_out(draw.out, "draw_scores_slot")
                << "LAN: 0035d430 scores display slot " << slot
                << " stays empty: the remote player's figure (actor " << actor
                << ") has no animation model\n";
            return;
        }
        hand_over(draw, slot, *drawn->character, *drawn->graph, &drawn->textures, &drawn->textured);
        binding_out(draw.out, "draw_scores_slot")
            << "LAN: 0035d430 scores display slot " << slot << " draws remote player key 0x"
            << lan::hex8_text(remote.key) << " (actor " << actor << ", "
            << drawn->character->parts().size() << " parts)\n";
        return;
    }
    if (draw.player == nullptr || draw.player_motion == nullptr)
        throw std::runtime_error("0035d430: display slot " + std::to_string(slot) +
                                 ": the local player's figure is not built");
    hand_over(draw, slot, *draw.player, *draw.player_motion, draw.player_images,
              draw.player_images_present);
    binding_out(draw.out, "draw_scores_slot")
        << (draw.network ? "LAN: " : "") << "0035d430 scores display slot " << slot
        << " draws the local player (" << draw.player->parts().size() << " parts)\n";
}

void refresh_player_name(PlayerNameRefresh& refresh, std::uint8_t client) {
    if (refresh.hud == nullptr || !refresh.hud_binding) return;
    const std::optional<std::uint32_t> target = callout_target(refresh, client);
    if (!target) return;
    // Without the in-level GUI the HUD lays out and draws no text: the
    // name has nowhere to show, as the scripts' callouts have not.
    if (!refresh.hud->text_layout_bound) {
        binding_out(refresh.out, "refresh_player_name")
            << "LAN AgentData full name of client " << unsigned{client} << " not shown on actor " << *target
            << ": the HUD lays out no text without the in-level GUI (--gui-overlay)\n";
        return;
    }
    std::optional<std::string> agent_name = client_agent_name(refresh.frontend, client);
    if (agent_name && refresh.platform_badge)
        if (const std::optional<std::string> tag = refresh.platform_badge(*agent_name))
            agent_name = "[" + *tag + "] " + *agent_name;
    const std::string key = "PlayerName" + std::to_string(client);
    const std::optional<std::string_view> slot_text =
        refresh.texts != nullptr ? refresh.texts->text_for_key(key) : std::nullopt;
    if (!slot_text) throw std::runtime_error("00135178: missing localized LAN player name slot");
    const std::vector<std::uint8_t> slot_bytes(slot_text->begin(), slot_text->end());
    const std::string display = player_display_name(agent_name, slot_bytes, true);
    // A plain callout: the name follows its own figure's point wherever that
    // projects. Lifting near names off the bottom strip put every near
    // figure's name on one band, where three players' names overprinted.
    refresh.hud->place_callout(*target, display, 0, false, false, -1.0f, 0.0f, nullptr);
    binding_out(refresh.out, "refresh_player_name")
        << "LAN AgentData full name refreshed for client " << unsigned{client} << " actor "
        << *target << "\n";
}

std::string player_left_text(std::string_view pattern, std::string_view name) {
    constexpr std::size_t kHudTextBytes = 127;
    std::string text;
    bool named = false;
    for (std::size_t i = 0; i < pattern.size() && text.size() < kHudTextBytes; ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                text.push_back('%');
                ++i;
                continue;
            }
            if (pattern[i + 1] == 's' && !named) {
                text.append(name);
                named = true;
                ++i;
                continue;
            }
        }
        text.push_back(pattern[i]);
    }
    if (text.size() > kHudTextBytes) text.resize(kHudTextBytes);
    return text;
}

void show_player_left(const PlayerLeftNotice& notice, std::uint16_t client) {
    // The departure's colour: (1, 0, 0, 1), ticker priority 1, not replacing.
    constexpr HudColour kLeftColour{1.0f, 0.0f, 0.0f, 1.0f};
    std::ostream* out = notice.out;
    const std::string frame = notice.frame ? std::to_string(notice.frame()) : std::string("?");
    const std::optional<std::string_view> pattern =
        notice.texts != nullptr ? notice.texts->text_for_key(std::string_view("PLAYER_LEFTGAME")) : std::nullopt;
    if (!pattern) {
        if (out != nullptr)
            *out << "LAN: client " << client << " left the game at frame " << frame
                 << "; the level's strings have no PLAYER_LEFTGAME, nothing shown\n";
        return;
    }
    std::optional<std::string> name =
        client < kRosterClients ? client_agent_name(notice.frontend, static_cast<std::uint8_t>(client))
                                : std::nullopt;
    if (!name) {
        const std::optional<std::string_view> slot =
            notice.texts->text_for_key(std::string_view("PlayerName" + std::to_string(client)));
        name = slot ? std::string(slot->substr(0, slot->find('\0')))
                    : "Agent " + std::to_string(client + 1);
    }
    // A joiner whose link to the host went silent cannot tell that the host
    // left; the game's strings have no words for it, so the port's say it.
    const bool lost = client == 0 && notice.host_link_lost && notice.host_link_lost();
    const std::string text = lost ? player_left_text("Link to %s lost", *name)
                                  : player_left_text(*pattern, *name);
    if (notice.hud == nullptr) {
        if (out != nullptr)
            *out << "LAN: client " << client << " left the game at frame " << frame << ": \"" << text
                 << "\" (no HUD to show it on)\n";
        return;
    }
    notice.hud->set_ticker_text(text, kLeftColour, 1, false);
    if (out != nullptr)
        *out << "LAN: client " << client << " left the game at frame " << frame << ": ticker \"" << text
             << "\"\n";
}

std::optional<std::uint32_t> EndingRoster::answer(std::size_t at, const Live& live) {
    std::optional<std::uint32_t> player = live(static_cast<std::int32_t>(at));
    if (player) seen_[at] = true;
    return player;
}

std::optional<std::uint32_t> EndingRoster::player(std::int32_t object, bool ending, const Live& live,
                                                  const Arrived& arrived) {
    // Once taken, the ending's players hold for the rest of the level: its
    // end concludes (the state leaves the ending's) before the debrief's
    // pages read them, and a joiner that left the session with the end
    // would lose its row on the host's debrief.
    // A player in the game when the ending began may not be live at its
    // first lookup: its departure can come in the network frame that began
    // the ending, and a console slowed in its level's first frames can read
    // the host's ENDLEVEL before that host's human is active here. The
    // last lookup before the ending stands for the first, and a player live
    // at any lookup since is kept; one that left before stays gone.
    if (object < 0 || object >= 4) return live(object);
    const auto at = static_cast<std::size_t>(object);
    if (!ending && !taken_) {
        std::optional<std::uint32_t> player = answer(at, live);
        before_[at] = player;
        return player;
    }
    if (!taken_) {
        for (std::size_t i = 0; i < 4; ++i) {
            players_[i] = answer(i, live);
            if (!players_[i]) players_[i] = before_[i];
        }
        taken_ = true;
    } else if (std::optional<std::uint32_t> player = answer(at, live)) {
        players_[at] = player;
    }
    // Never live here, yet its record of the level came: it played.
    if (!players_[at] && !seen_[at] && arrived && arrived(static_cast<std::uint32_t>(at)))
        players_[at] = lan::lan_player_key(static_cast<std::uint32_t>(at));
    return players_[at];
}

std::optional<std::uint32_t> network_player_of_object(const NetworkPlayerMap& map,
                                                      std::int32_t object) {
    const auto id = static_cast<std::uint32_t>(object);
    if (map.local_object && *map.local_object == id) return map.local_key;
    if (map.rosters == nullptr)
        throw std::logic_error("network_player_of_object without the network rosters");
    const auto live = [](const netbind::LanRemote& slot) {
        return slot.key != 0 && !slot.retired && slot.figure != nullptr;
    };
    std::optional<std::uint32_t> key;
    for (const netbind::LanRemote& slot : map.rosters->lan_remotes)
        if (live(slot) && slot.figure->key == id) key = slot.key;
    if (key || id >= kRosterClients) return key;
    // The roster screens name a player by its client index.
    if (id == map.local_client) return map.local_key;
    for (const netbind::LanRemote& slot : map.rosters->lan_remotes)
        if (live(slot) && slot.client == id) key = slot.key;
    return key;
}

namespace {

// A remote player's newest live slot of its key, as a human's newest figure.
const netbind::LanRemote* newest_live_slot(const NetworkPlayerMap& map, std::uint32_t key) {
    const netbind::LanRemote* found = nullptr;
    for (const netbind::LanRemote& slot : map.rosters->lan_remotes)
        if (slot.key == key && !slot.retired && slot.figure != nullptr) found = &slot;
    return found;
}

}  // namespace

std::optional<ScoresActor> network_scores_actor(const NetworkPlayerMap& map, std::int32_t player) {
    const std::optional<std::uint32_t> key = network_player_of_object(map, player);
    if (!key) return std::nullopt;
    if (*key == map.local_key) return ScoresActor{true, 0};
    const netbind::LanRemote* slot = newest_live_slot(map, *key);
    if (slot == nullptr) return std::nullopt;
    return ScoresActor{false, slot->figure->actor};
}

std::optional<std::uint32_t> network_client_of_player(const NetworkPlayerMap& map, std::int32_t player) {
    const std::optional<std::uint32_t> key = network_player_of_object(map, player);
    if (!key) return std::nullopt;
    if (*key == map.local_key) return map.local_client;
    const netbind::LanRemote* slot = newest_live_slot(map, *key);
    if (slot == nullptr) return std::nullopt;
    return slot->client;
}

void receive_remote_client_interact(ClientInteractReceipt& receipt,
                                    const lan::RemoteClientInteract& record) {
    if (record.clear) {
        set_interact_prompt_state(receipt.interact, receipt.gui_up);
        return;
    }
    const auto prompt = static_cast<std::int32_t>(record.first);
    if (prompt == -1) return;
    if (receipt.mission == nullptr)
        throw std::runtime_error("0045ebc0: client interact without mission host");
    const auto& localization = receipt.mission->objective_natives.inputs().localization;
    if (!localization) throw std::runtime_error("0045ebc0: client interact without localization");
    // The prompt's string tag names an entry of this level's pools, which
    // the prompt reads when it shows: one the pools do not hold is the
    // sender's, refused before the prompt changes.
    if (!localization->holds_tag(prompt))
        throw lan::PeerMessageRejected("unhosted(0x0045ebc0): a cDisplayClientInteractMsg from client " +
                                       std::to_string(record.client) + " whose string tag " +
                                       std::to_string(prompt) + " names no entry of the loaded pools");
    game_screen_receive_client_interact(receipt.interact, receipt.gui_up, prompt, record.second,
                                        &*localization);
}

}  // namespace tovik::play
