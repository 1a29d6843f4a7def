#pragma once
// The play session's side of game sounds that do not come from scripts:
// sounds asked for by animations, population sound objects and the tank
// turret; NPC hearing (who can hear, a sound directed at an NPC, the
// listener list); sounds, quips and music sent to and received from the
// other machines of a LAN game; and quip subtitles and PlayXA lines on the
// in-game GUI.
//
// The LAN core, the NPC AI, the combat session, the HUD and the GUI runtime
// reach these callbacks through the small interfaces and queries below, which
// play fills when it sets a level up; one that is needed but not set raises
// "Play sounds: <what> is not set".

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "game_sound_manager.h"
#include "sound_owners.h"

namespace tovik {

class Localization;

// A sound that an animation event asks for on its actor, as the play session
// reads it.
struct PlaySoundRequest {
    std::int32_t stop = 0;  // 1 stops, anything else plays
    std::int32_t kind = 0;
    std::array<char, 16> name{};  // up to the first zero byte
    std::int32_t priority = 0;
    std::uint8_t subtitle = 0;
};

}  // namespace tovik

namespace tovik::play {

// The LAN core's sound traffic.
class LanSoundCore {
public:
    virtual ~LanSoundCore() = default;
    virtual void broadcast_sound(bool stop, bool quip, std::int32_t kind, const std::string& name,
                                 std::int32_t priority, std::uint32_t owner,
                                 std::uint8_t subtitle) = 0;
    virtual void send_player_sound(std::uint16_t client, bool stop, std::int32_t type,
                                   const std::string& name, std::int32_t priority,
                                   std::uint32_t owner, std::uint8_t flags) = 0;
    // ((local client index) << 24) + 0x01000001.
    virtual std::uint32_t local_player_key() const = 0;
    virtual void send_npc_message(std::uint32_t npc_key, std::uint8_t type, std::uint8_t size,
                                  const std::vector<std::uint32_t>& values) = 0;
};

// A population sound object as its play and stop callbacks read it.
struct PopulationSoundObject {
    std::uint32_t identifier = 0;
    std::string name;  // possibly empty
    std::uint32_t kind = 0;
};

struct RemotePlayerEntry {
    std::uint32_t actor_full_key = 0;
    std::uint64_t actor_index = 0;
    std::uint16_t client = 0;
    std::uint32_t lan_key = 0;
    bool removed = false;
};

// A player sound message received from a peer.
struct ReceivedSoundRecord {
    std::uint16_t client = 0;
    std::uint8_t stop = 0;
    std::int32_t type = 0;
    std::int32_t priority = 0;
    std::uint32_t owner = 0;  // the owner's LAN key, 0 for none
    std::uint8_t flags = 0;   // the request's subtitle flag
    std::string name;
    std::uint64_t serial = 0;
};

// A quip message (play or stop all) received from a peer.
struct ReceivedQuipRecord {
    std::uint8_t stop_all = 0;
    std::uint16_t client = 0;
    std::uint32_t header_target = 0;
    std::int32_t tag = -1;  // -1: none
    std::int32_t priority = 0;
    std::uint64_t serial = 0;
};

// An NPC's AI controller as hearing uses it.
class NpcHearingController {
public:
    virtual ~NpcHearingController() = default;
    virtual bool network_controlled() const = 0;
    virtual bool disabled() const = 0;
    virtual bool has_hearing() const = 0;
    // Directed sounds held back; the AI counts it down.
    virtual std::int32_t& hold_counter() = 0;
    virtual void hear_landed_projectile(std::uint64_t actor, std::uint8_t cause,
                                        std::uint64_t source, float value) = 0;
};

struct PlayNpcRecord {
    bool live = false;
    std::uint64_t actor_index = 0;
    NpcHearingController* controller = nullptr;
};

// The HUD, its game screen and the play GUI host, as subtitles use them.
class SubtitleHud {
public:
    virtual ~SubtitleHud() = default;
    // Appends to the subtitle list when the HUD has its GUI handle.
    virtual void show_subtitle(const std::string& text) = 0;
    virtual std::size_t subtitle_count() const = 0;
    virtual bool subtitle_flag() const = 0;
    virtual bool has_game_screen() const = 0;
    // The GUI runtime's subtitle on the game screen, optionally voiced.
    virtual void show_screen_subtitle(const std::string& text, bool voice) = 0;
    virtual bool screen_subtitle_shown() const = 0;
    virtual std::size_t screen_subtitle_lines() const = 0;
    virtual std::optional<std::string> get_string(const std::string& key) = 0;
    virtual const std::vector<std::string>& voice_lines() const = 0;
};

struct PlaySoundWorld {
    GameSoundManager* manager = nullptr;  // null: a level without sounds
    LanSoundCore* lan = nullptr;          // null: not a LAN game
    SubtitleHud* hud = nullptr;
    const Localization* localization = nullptr;  // null: pools not loaded

    // The actor world: the player's sound key, the actor table, and per
    // actor index its handle; `actor_count` bounds the indexes.
    std::uint32_t player_key = 0;
    std::vector<ActorTableEntry> actor_table;
    std::uint64_t actor_count = 0;
    std::function<std::uint64_t(std::uint64_t)> actor_handle;

    // The combat session's object ID of an actor handle (empty without one).
    std::function<std::uint32_t(std::uint64_t)> object_id;

    // The network binding.
    std::function<std::uint32_t(std::uint64_t)> lan_key_of_actor;
    std::function<std::optional<std::uint64_t>(std::uint32_t)> actor_of_lan_key;
    std::function<std::optional<std::uint32_t>(std::uint32_t)> network_object_of_lan_key;
    std::vector<RemotePlayerEntry> remote_players;
    std::unordered_map<std::uint64_t, std::uint32_t> network_npcs;  // actor index -> LAN key
    std::unordered_map<std::uint64_t, std::uint32_t> spawned_npcs;  // actor index -> LAN key

    std::vector<PlayNpcRecord> npc_records;
};

class PlaySoundRequests {
public:
    // `world` and `frame` must outlive the callbacks; lines go to `log`.
    PlaySoundRequests(PlaySoundWorld& world, const std::int32_t& frame, std::ostream& log)
        : world_(world), frame_(frame), log_(log) {}

    void request_animation_sound(std::uint32_t owner, const PlaySoundRequest& request,
                                 bool immediate);
    void switch_population_sound(const PopulationSoundObject& object, std::uint32_t owner,
                                 bool play);
    void tank_turret_sound(std::uint32_t key, bool start);
    // While set, the population sounds switched are played here only: they
    // come of a trigger every console gets a copy of and plays itself.
    void set_population_sounds_here_only(bool here_only) { here_only_ = here_only; }

    bool can_hear(std::uint64_t handle);
    void direct_sound_to_npc(std::uint64_t listener, std::uint8_t cause, std::uint64_t source,
                             float value);
    PlayNpcRecord* find_npc_record(std::uint64_t handle);
    std::optional<std::uint32_t> lan_key_of_actor_index(std::uint64_t index);

    std::uint32_t on_multiplayer_sound_route(const GameSoundMessage& message);
    std::uint32_t on_multiplayer_music_route(std::uint32_t player, std::array<char, 16> name,
                                             std::uint8_t stop);
    void route_sound_to_peers(const GameSoundMessage& message);
    void route_music_to_player(std::uint32_t player, const std::string& name, bool stop);
    void receive_network_sounds(const std::vector<ReceivedQuipRecord>& quips,
                                const std::vector<ReceivedSoundRecord>& sounds);
    void receive_sound_message(const ReceivedSoundRecord& record);
    void receive_quip_message(const ReceivedQuipRecord& record);

    void show_quip_subtitle_on_hud(const std::string& text);
    void play_xa_line(const std::string& name, const std::optional<std::string>& subtitle);

private:
    GameSoundManager& manager(const char* what);
    SubtitleHud& hud();
    std::optional<std::uint64_t> actor_index_of_handle(std::uint64_t handle);
    void broadcast(const GameSoundMessage& message, std::uint32_t owner);

    PlaySoundWorld& world_;
    const std::int32_t& frame_;
    std::ostream& log_;
    bool here_only_ = false;
};

}  // namespace tovik::play
