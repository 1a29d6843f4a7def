// The network roster of a level: the pause menu's roster, the scores and
// the equipment screens ask about the other players (their keys, status
// and headset bytes, names and ranks), kick them, start the game and keep
// the disguise bookkeeping. Every send goes through the LAN game's core.

#include <array>
#include <tuple>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "combat_play.h"
#include "frontend_session.h"
#include "gui_runtime.h"
#include "hud_object.h"
#include "lan_net_core.h"
#include "play_gui_host.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace tovik {
namespace {

// Both constants are offsets into the LAN core's memory, which is reached through memory.read and
// memory.write and one byte at a time here; they are not pointers in this process.
constexpr std::uint32_t kPlayGameByte = 0x00572400;
constexpr std::uint32_t kReadyByte = 0x005723F8;
constexpr std::size_t kRosterSoundName = 8;

// The roster sound's name as one log line shows it: at most eight bytes,
// control and high bytes escaped.
std::string roster_sound_text(const std::string& name) {
    // An escaped byte grows to four characters, so eight input bytes can give up to 32 characters
    // of text. The limit counts bytes of the name, not characters of the result.
    std::string out;
    for (std::size_t i = 0; i < name.size() && i < kRosterSoundName; ++i) {
        // The cast comes before the tests and the formatting because plain char may be signed:
        // byte 0x80 would then be a negative int and print as \xffffff80, too long for the buffer,
        // instead of \x80.
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte > 0x7E) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace

// The gate to the LAN core for the roster calls below. The address plays no part in the lookup; it
// only labels the failure with the call that needed the core.
lan::LanNetCore& PlayGuiHost::lan_core_required(std::uint32_t address) {
    if (lan_core == nullptr) throw_play_gui_unhosted(address, "the roster without the LAN game's memory");
    return *lan_core;
}

// For callers that need a player to be there: a missing callback and an empty index both end in a
// failure. Callers that accept an absent player, such as network_player_map and
// network_score_agent, call network_roster_call themselves.
std::uint32_t PlayGuiHost::roster_key(std::uint32_t address, std::int32_t index) {
    if (!network_roster_call) throw_play_gui_unhosted(address, "the network player map");
    const std::optional<std::uint32_t> key = network_roster_call(index);
    if (!key) throw_play_gui_unhosted(address, "no network player " + std::to_string(index));
    return *key;
}

// The roster callback is part of the test, so network_score_agent can call it after this returns
// true without testing it again.
bool PlayGuiHost::network_game() const {
    return runtime != nullptr && runtime->network_game && network_roster_call;
}

// The argument is the roster index given to network_roster_call. Solo play, a missing front end
// and an index without a player all give no row, so callers must handle none.
std::optional<ScoresRow> PlayGuiHost::network_score_agent(std::int32_t object) {
    if (!network_game() || frontend == nullptr) return std::nullopt;
    const std::optional<std::uint32_t> id = network_roster_call(object);
    if (!id) return std::nullopt;
    // The local player's row reads the live statistics of its actor while
    // the level plays; the debrief reads the front end's own record.
    std::array<std::uint8_t, 188> live{};
    bool have_live = false;
    if (!debrief_active) {
        const std::optional<AgentStatistics>& record = player_actor_required(0x333ee0).agent_statistics();
        if (record) {
            // Each word is stored low byte first whatever the machine's byte order: 0x11223344
            // becomes 44 33 22 11. The 188 bytes have room for 47 words.
            for (std::size_t w = 0; w < record->words.size(); ++w)
                for (std::size_t b = 0; b < 4; ++b)
                    live[4 * w + b] = static_cast<std::uint8_t>(record->words[w] >> (8 * b));
            have_live = true;
        }
    }
    // The live block is passed only when it was filled; during the debrief, or when the actor has
    // no statistics record, the front end gets a null pointer.
    return frontend->scores_row(*id, true, have_live ? &live : nullptr);
}

// In a network game the name follows the player asked for. In solo play the argument is not used,
// since there is just one agent to name.
std::string PlayGuiHost::player_agent_name(std::int32_t player) {
    if (network_game()) {
        const std::optional<ScoresRow> agent = network_score_agent(player);
        if (!agent) {
            // An absent player gives an empty name and one log line, not a failure, because
            // callers can ask about a slot whose player has left.
            log_unhosted_once("336170 absent",
                              "00336170: a player without a network score agent (left or not arrived) has no name");
            return {};
        }
        return agent->name;
    }
    // Solo: the front end's agent while it plays the level, else the name
    // the combat session's callouts give the player's agent.
    if (frontend != nullptr) return frontend->agent_name(0);
    if (player_actor != nullptr && player_actor->callout_agent().present) return player_actor->callout_agent().name;
    throw_play_gui_unhosted(0x336170, "the agent name");
}

// Fails without the LAN core or the roster callback, but an index without a player returns the
// entry as constructed, with present not set. The local flag comes from comparing the player's key
// with the core's own.
gui::GuiHost::NetworkPlayer PlayGuiHost::network_player_map(std::int32_t index) {
    lan::LanNetCore& core = lan_core_required(0x3fb8d0);
    if (!network_roster_call) throw_play_gui_unhosted(0x3fb8d0, "the network player map");
    const std::optional<std::uint32_t> key = network_roster_call(index);
    NetworkPlayer entry;
    if (!key) return entry;
    entry.key = static_cast<std::int32_t>(*key);
    entry.local = *key == core.object_manager().local_player_key() ? 1 : 0;
    // Only indexes 0 to 3 have a remembered status and headset pair. This guard keeps the array
    // access in range; any other index reads the live bytes.
    const bool slot = index >= 0 && index < 4;
    if (slot && core.object_manager().human_block_of_key(*key) == 0) {
        // Gone from the game after the ending kept it on the roster.
        std::tie(entry.status, entry.headset) = last_player_bytes[static_cast<std::size_t>(index)];
    } else {
        entry.status = core.humans().human_status(*key);
        entry.headset = core.humans().human_headset(*key);
        // Remembered on each successful read, so that the branch above can still answer once the
        // player's block is gone. A player never asked about before that gets whatever the array
        // started with.
        if (slot) last_player_bytes[static_cast<std::size_t>(index)] = {entry.status, entry.headset};
    }
    entry.present = 1;
    return entry;
}

bool PlayGuiHost::player_has_controller(std::int32_t index) {
    if (!net_call_256) throw_play_gui_unhosted(0x29ae60, "player controller +54");
    return net_call_256(index);
}

std::string PlayGuiHost::player_callout_name(std::int32_t player) {
    const std::optional<ScoresRow> agent = network_score_agent(player);
    std::optional<std::string> name;
    // A row whose agent data is not loaded counts as having no name, so player_display_name then
    // has only the slot's bytes to work from.
    if (agent && agent->loaded != 0) name = agent->name;
    // Kept in a named variable because the span below points into its characters and must stay
    // valid through the call.
    const std::string slot = player_name_slot(player, 0x2c9270);
    return player_display_name(
        name, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(slot.data()), slot.size()), false);
}

// The core is required first, so a call outside a LAN game fails even without a player actor; with
// a core but no actor nothing is sent or logged.
void PlayGuiHost::kick_player(std::int32_t client) {
    lan::LanNetCore& core = lan_core_required(0x29a698);
    if (player_actor == nullptr) return;
    core.humans().send_kick(client);
    host_log.push_back("0029a698 cNetKickMsg ID26 sent to client " + std::to_string(client));
}

void PlayGuiHost::set_network_player_status(std::int32_t player, std::int32_t status) {
    lan::LanNetCore& core = lan_core_required(0x184c60);
    const std::uint32_t key = roster_key(0x184c60, player);
    // Only the low byte is stored: a status of -1 is stored as 255, while the log line shows the
    // value as it was passed.
    core.humans().set_human_status(key, static_cast<std::uint8_t>(status & 0xFF));
    host_log.push_back("00184c60 SetStatus(" + std::to_string(status) + ") on player " + std::to_string(player) +
                       " key 0x" + to_hex_string(key));
}

std::uint8_t PlayGuiHost::local_player_status() {
    lan::LanNetCore& core = lan_core_required(0x184c80);
    return core.humans().human_status(core.object_manager().local_player_key());
}

// Uses the core's own local key, so it works without the roster callback. The log reads the byte
// back and so shows what is stored, not just what was asked for.
void PlayGuiHost::set_local_player_status(std::int32_t status) {
    lan::LanNetCore& core = lan_core_required(0x184c60);
    const std::uint32_t key = core.object_manager().local_player_key();
    core.humans().set_human_status(key, static_cast<std::uint8_t>(status & 0xFF));
    host_log.push_back("00184c60 SetStatus(" + std::to_string(status) + ") on the local player (block +32 now " +
                       std::to_string(core.humans().human_status(key)) + ")");
}

void PlayGuiHost::headset_update(std::int32_t player) {
    lan::LanNetCore& core = lan_core_required(0x2a3314);
    core.humans().give_headset(roster_key(0x2a3314, player));
}

std::int32_t PlayGuiHost::headset_owner() {
    throw_play_gui_unhosted(0x437600,
                            "HeadsetSemaphore_GetOwner (no headset library: no player has the headset byte)");
}

std::int32_t PlayGuiHost::valid_client_count() {
    return static_cast<std::int32_t>(lan_core_required(0x2ebec8).humans().valid_client_count());
}

std::int32_t PlayGuiHost::client_count() {
    return static_cast<std::int32_t>(lan_core_required(0x2a3ba0).humans().clients_present());
}

bool PlayGuiHost::pending_world_sends() { return lan_core_required(0x42b4e0).humans().pending_world_sends(); }

// Any value other than zero counts as playing. This is the byte that the log line of
// send_play_game reports as set to 1.
bool PlayGuiHost::network_game_playing() {
    return lan_core_required(0x572400).memory.read(kPlayGameByte, 1) != 0;
}

void PlayGuiHost::send_play_game() {
    lan_core_required(0x429b30).humans().send_play_game();
    host_log.push_back("00429b30 cHNE_SendPlayGame: 00572400 = 1, NetPlayGameMsg sent to every client");
}

std::int32_t PlayGuiHost::network_ready_byte() {
    return static_cast<std::int32_t>(lan_core_required(0x5723f8).memory.read(kReadyByte, 1));
}

void PlayGuiHost::set_network_ready_byte(std::uint8_t value) {
    lan_core_required(0x5723f8).memory.write(kReadyByte, 1, value);
}

void PlayGuiHost::mark_game_started() {
    host_log.push_back(
        "004294c0 +26a0 = 1: no Halcot lobby object on LAN (PORT-ONLY: the LAN advertisement is the listing)");
}

std::int32_t PlayGuiHost::disguise_skeleton_count() {
    // The separate flag tells a count that is known to be zero from one that was never supplied;
    // only the latter fails.
    if (!net_state_272.set) throw_play_gui_unhosted(0x55de94, "the mission SKL.HOG's DISGUISE_ count");
    return static_cast<std::int32_t>(net_state_272.count);
}

void PlayGuiHost::add_disguise(std::int32_t player, std::int32_t second_player, std::int32_t caller) {
    if (!net_call_273) {
        throw_play_gui_unhosted(static_cast<std::uint32_t>(caller),
                                "cMan_AddDisguise 00391020 without the play session's models");
    }
    net_call_273(player, second_player, caller);
}

void PlayGuiHost::send_agent_data() {
    if (!agent_data_send_call) {
        throw_play_gui_unhosted(0x12eee0, "the roster's AgentData send without the LAN game");
    }
    agent_data_send_call();
    host_log.push_back("0012eee0(G, 0, 0): full LAN AgentData sent (002a2f00 / 002c03c0: a player first seen)");
}

void PlayGuiHost::roster_player_sound(const std::string& name, std::int32_t key) {
    host_log.push_back("001ca210 roster sound \"" + roster_sound_text(name) + "\" for key 0x" +
                       to_hex_string(static_cast<std::uint32_t>(key)) + " (no such bank entry; not played)");
}

std::string PlayGuiHost::network_rank_text(std::int32_t player) {
    if (frontend == nullptr) throw_play_gui_unhosted(0x336110, "the network rank without the front end's AgentData");
    // The client number comes from bits 24 to 30 of the key, less one, with the top bit masked
    // off. Key 0x82000010 gives 0x82, then 2, then client 1.
    const std::uint32_t client = ((roster_key(0x336110, player) >> 24) & 0x7F) - 1;
    const std::optional<std::string> rank = frontend->client_rank_string(static_cast<std::uint8_t>(client));
    if (!rank) throw_play_gui_unhosted(0x336110, "no AgentData rank for client " + std::to_string(client));
    return *rank;
}

// Without the callback the answer is none. With it, an absent player's empty name is still passed
// on, so the callback must accept an empty string.
std::optional<std::string> PlayGuiHost::network_agent_name(std::int32_t player) {
    if (!net_call_277) return std::nullopt;
    return net_call_277(player_agent_name(player));
}

void PlayGuiHost::loadout_pending_clear() {
    if (!net_call_278) throw_play_gui_unhosted(0x168844, "the loadout pending byte 004ffc29");
    net_call_278();
    host_log.push_back("00168844: 004ffc29 = 0 (00572400 set: the network game started)");
}

}  // namespace tovik
