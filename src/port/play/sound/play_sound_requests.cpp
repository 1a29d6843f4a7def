/*
 * Turns the play session's sound, music, quip and subtitle requests into work for the game sound
 * manager, the LAN core and the HUD, and turns received LAN records back into manager calls. Local
 * requests become messages that are delivered at once or posted for the next pump. The LAN methods
 * translate between local object IDs and LAN keys in both directions. Everything runs over one
 * shared world record of pointers, tables and lookups, and where a part of it is absent a method
 * either throws or leaves that work out.
 */
#include "play_sound_requests.h"

#include <sstream>
#include <stdexcept>

#include "localization.h"

namespace tovik::play {

namespace {

template <typename Query>
const Query& required(const Query& query, const char* what) {
    return required_query(query, "Play sounds", what);
}

std::string hex(std::uint32_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

const char* music_word(bool stop) {
    return stop ? "StopMusic" : "PlayMusic";
}

}  // namespace

// The caller gives the whole error text, so a missing manager is reported in the words of the path
// that needed it.
GameSoundManager& PlaySoundRequests::manager(const char* what) {
    if (world_.manager == nullptr) {
        throw std::runtime_error(what);
    }
    return *world_.manager;
}

SubtitleHud& PlaySoundRequests::hud() {
    if (world_.hud == nullptr) {
        throw std::runtime_error("Play sounds: the HUD is not set");
    }
    return *world_.hud;
}

// A linear search over the actor world. The index it finds can go straight to
// lan_key_of_actor_index, which takes 0 for the local player.
std::optional<std::uint64_t> PlaySoundRequests::actor_index_of_handle(std::uint64_t handle) {
    const auto& actor_handle = required(world_.actor_handle, "the actor world");
    for (std::uint64_t i = 0; i < world_.actor_count; ++i) {
        if (actor_handle(i) == handle) {
            return i;
        }
    }
    return std::nullopt;
}

void PlaySoundRequests::request_animation_sound(std::uint32_t owner,
                                                const PlaySoundRequest& request,
                                                bool immediate) {
    GameSoundManager& sounds = manager("Play sounds: the game sound manager is not set");
    GameSoundRequest sound =
        sounds.make_request(request.kind, game_sound_name(request.name), 0, request.priority);
    sound.subtitle = request.subtitle;
    // Only a stop value of exactly 1 stops the sound; any other value plays it.
    const GameSoundMessage message = request.stop == 1 ? sounds.stop_message(sound, owner)
                                                       : sounds.play_on_message(sound, owner);
    if (immediate) {
        sounds.deliver(message);
    } else {
        sounds.post(message);
    }
}

// Needs a LAN core: both callers return before this when there is none. The owner is a separate
// argument because the ID inside the message is local to this console, while the peers may need a
// LAN key.
void PlaySoundRequests::broadcast(const GameSoundMessage& message, std::uint32_t owner) {
    world_.lan->broadcast_sound(message.kind == GameSoundMessage::kStop,
                                message.kind == GameSoundMessage::kPlayQuip, message.request.kind,
                                std::string(game_sound_name(message.request.name)),
                                message.request.priority, owner, message.request.subtitle);
}

void PlaySoundRequests::switch_population_sound(const PopulationSoundObject& object,
                                                std::uint32_t owner, bool play) {
    // Logged before the manager is asked for, so the request is on record even when the next step
    // throws.
    log_ << "Sound object " << object.identifier << ' '
         << (object.name.empty() ? "(no name)" : object.name) << " type " << object.kind << ": "
         << (play ? "play 0020f990" : "stop 0020eba0") << " -> 004ffb50 (owner "
         << (owner == 0 ? std::string("none") : std::to_string(owner)) << ") at frame " << frame_
         << '\n';
    GameSoundManager& sounds = manager("Play sounds: the game sound manager is not set");
    const GameSoundRequest sound =
        sounds.make_request(static_cast<std::int32_t>(object.kind), object.name, 0, 0);
    GameSoundMessage message =
        play ? sounds.play_on_message(sound, owner) : sounds.stop_message(sound, owner);
    message.flags = GameSoundMessage::kShared;
    sounds.deliver(message);
    if (world_.lan == nullptr || message.kind == GameSoundMessage::kPause) return;
    if (here_only_) {
        // Sent as well, every other console would play it twice, and each
        // receiver that sent it on once more per console.
        log_ << "Sound object " << object.identifier
             << ": every console plays it from its own copy of the trigger, not sent\n";
        return;
    }
    // Peers get owner 0 with a stop. For a play, the owner is read back from a copy of the
    // finished request.
    const std::uint32_t key = play ? sounds.copy_request(message.request, false).owner : 0;
    broadcast(message, key);
}

void PlaySoundRequests::tank_turret_sound(std::uint32_t key, bool start) {
    log_ << "Tank turret sound O_TANK_TURRET " << (start ? "start (0020f990)" : "stop (0020eba0)")
         << " on NIE " << key << " -> 004ffb50\n";
    // Unlike the other requests, this one accepts a level without a manager: the line is logged
    // and nothing sounds.
    if (world_.manager == nullptr) {
        return;
    }
    GameSoundManager& sounds = *world_.manager;
    const GameSoundRequest sound = sounds.make_request(0, "O_TANK_TURRET", 0, 0);
    GameSoundMessage message =
        start ? sounds.play_on_message(sound, key) : sounds.stop_message(sound, key);
    // The message is marked local and is not broadcast from here. It is posted, so it waits for
    // the next pump.
    message.flags = GameSoundMessage::kLocal;
    sounds.post(message);
}

// Records hold actor indexes, so each one is turned into a handle for the comparison. The result
// points into the world's own records: do not keep it across a change to them.
PlayNpcRecord* PlaySoundRequests::find_npc_record(std::uint64_t handle) {
    const auto& actor_handle = required(world_.actor_handle, "the actor world");
    for (PlayNpcRecord& record : world_.npc_records) {
        if (actor_handle(record.actor_index) == handle) {
            return &record;
        }
    }
    return nullptr;
}

// Looks in a fixed order: index 0 is the local player, then come the remote players still present
// with a nonzero key, then the mapped NPCs and last the spawned ones. An empty result means the
// actor has no key on the network; for index 0 it means there is no LAN.
std::optional<std::uint32_t> PlaySoundRequests::lan_key_of_actor_index(std::uint64_t index) {
    if (index == 0) {
        if (world_.lan == nullptr) {
            return std::nullopt;
        }
        return world_.lan->local_player_key();
    }
    for (const RemotePlayerEntry& remote : world_.remote_players) {
        if (!remote.removed && remote.lan_key != 0 && remote.actor_index == index) {
            return remote.lan_key;
        }
    }
    if (const auto found = world_.network_npcs.find(index); found != world_.network_npcs.end()) {
        return found->second;
    }
    if (const auto found = world_.spawned_npcs.find(index); found != world_.spawned_npcs.end()) {
        return found->second;
    }
    return std::nullopt;
}

bool PlaySoundRequests::can_hear(std::uint64_t handle) {
    const PlayNpcRecord* record = find_npc_record(handle);
    if (record == nullptr || record->controller == nullptr) {
        return false;
    }
    const NpcHearingController& controller = *record->controller;
    // A network-controlled NPC does its hearing on the console that owns it, so all that counts
    // here is whether there is a LAN to send the sound over. The disabled and hearing tests apply
    // to locally run NPCs.
    if (controller.network_controlled()) {
        return world_.lan != nullptr;
    }
    return !controller.disabled() && controller.has_hearing();
}

void PlaySoundRequests::direct_sound_to_npc(std::uint64_t listener, std::uint8_t cause,
                                            std::uint64_t source, float value) {
    PlayNpcRecord* record = find_npc_record(listener);
    if (record == nullptr || record->controller == nullptr) {
        throw std::runtime_error(
            "0016adb0: a directed sound to an object without an AI controller");
    }
    NpcHearingController& controller = *record->controller;
    // Without a LAN even a network-controlled NPC hears the sound here, since there is nobody to
    // send it to.
    if (world_.lan == nullptr || !controller.network_controlled()) {
        controller.hear_landed_projectile(listener, cause, source, value);
        return;
    }
    // While the counter is above zero, further sounds for this NPC are dropped, not queued. Each
    // sound that gets past the check sets it to 2, which keeps a burst of sounds from becoming a
    // burst of messages.
    if (controller.hold_counter() > 0) {
        log_ << "AI sound: 002d4680 held by +154 for actor " << record->actor_index << '\n';
        return;
    }
    controller.hold_counter() = 2;
    const std::optional<std::uint32_t> npc_key = lan_key_of_actor_index(record->actor_index);
    std::optional<std::uint32_t> source_key;
    if (const auto source_index = actor_index_of_handle(source)) {
        source_key = lan_key_of_actor_index(*source_index);
    }
    // Both ends must be known on the network, because the receiver can match the NPC and the
    // source only by their LAN keys.
    if (!npc_key || !source_key) {
        throw std::runtime_error(
            "002d4680: the +c of a directed sound's NPC or source is not a LAN key");
    }
    // Type 59 is the 0x3b of the log line below. The three values fill the limit that CoreLanSound
    // sets, and the float `value` is not among them: only the local path passes it on.
    world_.lan->send_npc_message(*npc_key, 59, 8, {cause, *source_key, 0});
    log_ << "LAN (134lt6): 002d4680 cNetNPCMsgs 0x3b to the owner of +c 0x" << hex(*npc_key)
         << " (cause " << static_cast<unsigned>(cause) << ", source +c 0x" << hex(*source_key)
         << ")\n";
}

void PlaySoundRequests::route_sound_to_peers(const GameSoundMessage& message) {
    if (world_.lan == nullptr || message.kind == GameSoundMessage::kPause) {
        return;
    }
    // Stays 0 for a stop, and also when there is no manager to read the request's owner.
    std::uint32_t owner = 0;
    if (message.kind != GameSoundMessage::kStop && world_.manager != nullptr) {
        owner = world_.manager->copy_request(message.request, false).owner;
        // The owner is rewritten for the peers. The local player's object becomes the local LAN
        // key; another actor's goes from full key to live table entry, to handle, to LAN key. If
        // object 7 belongs to a live actor with LAN key 0x20, then 0x20 is sent; with no live
        // entry or a zero key, 7 goes out unchanged. The test for 0 keeps a sound without an owner
        // from matching a player key that is still 0.
        if (owner != 0 && owner == world_.player_key) {
            owner = world_.lan->local_player_key();
        } else if (owner != 0) {
            for (const ActorTableEntry& entry : world_.actor_table) {
                if (entry.live && entry.full_key == owner) {
                    const std::uint64_t handle =
                        required(world_.actor_handle, "the actor world")(entry.actor_index);
                    const std::uint32_t key =
                        required(world_.lan_key_of_actor, "the LAN key lookup")(handle);
                    if (key != 0) {
                        owner = key;
                    }
                    break;
                }
            }
        }
    }
    broadcast(message, owner);
}

std::uint32_t PlaySoundRequests::on_multiplayer_sound_route(const GameSoundMessage& message) {
    route_sound_to_peers(message);
    return 0;
}

std::uint32_t PlaySoundRequests::on_multiplayer_music_route(std::uint32_t player,
                                                            std::array<char, 16> name,
                                                            std::uint8_t stop) {
    route_music_to_player(player, std::string(game_sound_name(name)), stop != 0);
    return 0;
}

void PlaySoundRequests::route_music_to_player(std::uint32_t player, const std::string& name,
                                              bool stop) {
    if (world_.lan == nullptr) {
        throw std::runtime_error("gameSound: player-targeted network music requested outside LAN");
    }
    for (const RemotePlayerEntry& remote : world_.remote_players) {
        // The target may be given as the actor's full key or as its LAN key. A zero LAN key means
        // the slot has none, so it does not count as a match.
        if (remote.removed || (remote.actor_full_key != player &&
                               (remote.lan_key == 0 || remote.lan_key != player))) {
            continue;
        }
        // Priority 0, owner 0 and flags equal to the stop byte are the mark by which
        // receive_sound_message tells routed music from an ordinary sound. Change the two
        // together.
        world_.lan->send_player_sound(remote.client, stop, GameSoundManager::kMusic, name, 0, 0,
                                      stop ? 1 : 0);
        log_ << "LAN " << music_word(stop) << " routed to client " << remote.client << " for actor "
             << player << ": " << name << '\n';
        return;
    }
    throw std::runtime_error("gameSound: multiplayer music target " + std::to_string(player) +
                             " is not a present remote player");
}

// Merges the two lists into one order of arrival by serial number. Quips 3 and 7 with sound 5 are
// handled as 3, 5, 7. Each list must already be in rising order, and on equal serials the sound
// goes first.
void PlaySoundRequests::receive_network_sounds(const std::vector<ReceivedQuipRecord>& quips,
                                               const std::vector<ReceivedSoundRecord>& sounds) {
    std::size_t q = 0;
    std::size_t s = 0;
    while (q < quips.size() || s < sounds.size()) {
        // Testing for the end of the sounds comes first, so sounds[s] is not read past the end
        // while quips remain.
        if (q < quips.size() && (s == sounds.size() || quips[q].serial < sounds[s].serial)) {
            receive_quip_message(quips[q++]);
        } else {
            receive_sound_message(sounds[s++]);
        }
    }
}

void PlaySoundRequests::receive_sound_message(const ReceivedSoundRecord& record) {
    GameSoundManager& sounds =
        manager("0020edd0/0020e8b0: player sound received without gameSound");
    const bool stop = record.stop != 0;
    // Matches what route_music_to_player sends. A record of the music type that differs in any of
    // these fields is handled below as an ordinary sound.
    if (record.type == GameSoundManager::kMusic && record.priority == 0 && record.owner == 0 &&
        record.flags == record.stop) {
        sounds.post_received_music(record.name, stop);
        log_ << "LAN " << music_word(stop) << " received from client " << record.client
             << " at frame " << frame_ << ": " << record.name << " (+20 = 1)\n";
        return;
    }
    // Stays 0 for a stop and for a sound without an owner, so no lookup is made for them.
    std::uint32_t object = 0;
    if (!stop && record.owner != 0) {
        const auto actor =
            required(world_.actor_of_lan_key, "the actor lookup of LAN keys")(record.owner);
        if (actor) {
            const auto& actor_handle = required(world_.actor_handle, "the actor world");
            // Actor 0 gets its ID from object_id when that is set. Other actors, and actor 0
            // without it, are found by handle among the live table entries.
            if (world_.object_id && actor_handle(0) == *actor) {
                object = world_.object_id(*actor);
            } else {
                for (const ActorTableEntry& entry : world_.actor_table) {
                    if (entry.live && actor_handle(entry.actor_index) == *actor) {
                        object = entry.full_key;
                        break;
                    }
                }
            }
        }
        // Reached both when the key belongs to no actor and when its actor gave no object. If this
        // lookup fails too, the sound is still queued, with object 0.
        if (object == 0 && world_.network_object_of_lan_key) {
            object = world_.network_object_of_lan_key(record.owner).value_or(0);
        }
    }
    sounds.post_received_sound(stop, record.type, record.name, record.priority, object,
                               record.flags);
    log_ << "LAN (134x3d): " << (stop ? "netStopSoundMsg" : "netPlaySoundMsg") << " from client "
         << record.client << " at frame " << frame_ << ": type " << record.type << ' '
         << record.name << " priority " << record.priority << " owner 0x" << hex(record.owner)
         << " (object " << object << ") flags " << static_cast<unsigned>(record.flags)
         << ": queued to gameSound (001c9d00)\n";
}

void PlaySoundRequests::receive_quip_message(const ReceivedQuipRecord& record) {
    GameSoundManager& sounds = manager("001c7500/001c7340: quip receipt without gameSound");
    // The queue length is taken before and after the call, so the log line can say how many
    // messages the quip added.
    const std::size_t before = sounds.queue().size();
    std::string name;
    // Stop-all wins over any tag in the same record. With neither a stop-all nor a tag, that is a
    // tag of -1, nothing is played and the receipt is only logged.
    if (record.stop_all != 0) {
        sounds.stop_all_quips();
    } else if (record.tag != -1) {
        if (world_.localization == nullptr) {
            throw std::runtime_error("001c7340: quip tag receipt without globalization pools");
        }
        name = world_.localization->tag_text(record.tag);
        sounds.play_quip(name, record.priority);
    }
    const std::size_t after = sounds.queue().size();
    log_ << "LAN generic " << (record.stop_all != 0 ? 9 : 10) << " from client " << record.client
         << " at frame " << frame_ << ": header target 0x" << hex(record.header_target);
    if (record.stop_all != 0) {
        log_ << " StopAllQuips";
    } else {
        log_ << " PlayQuip tag " << record.tag << " (" << name << ") argument " << record.priority;
    }
    // The subtraction is unsigned, so a queue that did not grow is reported as 0 instead of
    // wrapping to a huge number.
    log_ << ", queued " << (after > before ? after - before : 0) << " gameSound message(s)\n";
}

void PlaySoundRequests::show_quip_subtitle_on_hud(const std::string& text) {
    SubtitleHud& screen = hud();
    const std::size_t before = screen.subtitle_count();
    screen.show_subtitle(text);
    // The HUD returns no result, so growth of its count is the sign that it took the subtitle.
    // Without growth the screen display is not tried.
    if (screen.subtitle_count() <= before) {
        log_ << "Sound: subtitle " << text << " (00245e00: the GUI handle +6a4 is null, nothing)\n";
        return;
    }
    screen.show_screen_subtitle(text, false);
    log_ << "Sound: subtitle " << text << " at frame " << frame_ << " (00245e00 -> 0045ce10): ";
    if (screen.screen_subtitle_shown()) {
        log_ << "shown, " << screen.screen_subtitle_lines() << " lines";
    } else if (screen.get_string(text)) {
        log_ << "not shown (an empty string: 00459500 returns 0)";
    } else {
        log_ << "not shown (003fdb50 has no string)";
    }
    log_ << '\n';
}

// The optional subtitle is ignored: the line's name goes to the display and serves for both text
// and voice.
void PlaySoundRequests::play_xa_line(const std::string& name,
                                     const std::optional<std::string>& /*subtitle*/) {
    SubtitleHud& screen = hud();
    if (!screen.subtitle_flag() || !screen.has_game_screen()) {
        log_ << "PlayXA " << name << " (0045edb0: no HUD game screen +6a4, nothing)\n";
        return;
    }
    // Whether a voice was started is read from the host's list: if it grew during the call, its
    // last entry describes this line, otherwise there was no voice.
    const std::size_t before = screen.voice_lines().size();
    screen.show_screen_subtitle(name, true);
    log_ << "PlayXA " << name << " at frame " << frame_ << " (0045edb0 -> 0045ce10 a3 1): subtitle "
         << (screen.screen_subtitle_shown() ? "shown" : "not shown") << "; "
         << (screen.voice_lines().size() > before ? screen.voice_lines().back()
                                                  : std::string("no voice"))
         << '\n';
}

}  // namespace tovik::play
