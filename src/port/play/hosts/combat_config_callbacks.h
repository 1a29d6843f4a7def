#pragma once
// The play session's answers to the combat session's questions: the members
// of the combat configuration (an actor's team, the frame rate, the chance
// to hit an innocent, draw levels, the camera for the aim view, object
// markers and IDs), of its backpack world (backpack objects, the lines of
// sight and lifts they ride) and of its throws (the knife damage), and the
// mission's to-hit tuning. Each is built over the level's objects, which
// outlive the callbacks; a service the level does not have yet leaves the
// member answering its default or raising a text that names what is missing.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "combat_play.h"
#include "effect_service.h"

namespace tovik {
class ActorWorld;
class ActorWorldBlastObjects;
class ElevatorWorld;
class ItemInventory;
class MissionScriptHost;
class NpcAiController;
struct NpcLosWorld;
struct PlayerCamera;
struct Population;
struct ZoneView;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}  // namespace tovik::lan

namespace tovik::play {

// What the line of sight from a backpack hit: a tag and two words.
struct BackpackSightHit {
    std::uint32_t tag = 0;
    std::array<std::uint32_t, 2> words{};
    bool operator==(const BackpackSightHit&) const = default;
};

// A LAN level's part: its core and the LAN session's lookups between actor
// indexes (the local player is actor 0) and LAN keys.
struct CombatConfigLan {
    lan::LanNetCore* core = nullptr;
    // The LAN key of an actor, 0 when it has none.
    std::function<std::uint32_t(std::uint64_t actor)> key_of_actor;
    // The actor of a key; none when no actor here has it.
    std::function<std::optional<std::uint64_t>(std::uint32_t key)> actor_of_key;
    // The other consoles' players here: each human's client slot and the
    // actor of its figure, left out once released or its actor deleted.
    std::function<std::vector<std::pair<std::uint32_t, std::uint64_t>>()> remote_human_actors;
    // Whether another console's player (its figure's actor) has the
    // increased-ammunition perk; nothing for an actor that is none.
    std::function<std::optional<bool>(std::uint64_t actor)> increased_ammo_of;
};

// What the callbacks read of the level; null or empty for what it lacks.
struct CombatConfigServices {
    const ActorWorld* world = nullptr;
    // The NPC AI controller of an actor index past the player; null when none.
    std::function<NpcAiController*(std::uint64_t actor)> controller_of;
    const float* frame_rate = nullptr;  // stored by the frame loop from the second frame on
    MissionScriptHost* host = nullptr;
    const std::uint8_t* player_draw_level = nullptr;                     // starts at 128
    const std::map<std::uint64_t, std::uint8_t>* draw_levels = nullptr;  // other actors
    // Where the level keeps its player camera record, which is built after
    // the combat: the aim view reads its camera transform (+50), the aim
    // point its rig's (+da0). Null, or pointing at null, before it exists.
    const PlayerCamera* const* player_camera = nullptr;
    // The level's light host: an actor's light level.
    std::function<std::int32_t(std::uint64_t actor)> light_level;
    // The in-game GUI host's object markers once it exists.
    const std::function<void(std::int32_t object, std::uint32_t mode)>* object_marker_hook =
        nullptr;
    const std::map<std::uint64_t, std::int32_t>* object_ids = nullptr;  // the session's object map
    ActorWorldBlastObjects* blast_objects = nullptr;
    const NpcLosWorld* player_los = nullptr;  // the first player's collision world
    const Population* population = nullptr;
    ElevatorWorld* lifts = nullptr;
    // The zone presence's view of the level's terrain zones (the player's),
    // asked when a backpack is placed; null before the zone tracker exists.
    std::function<const ZoneView*()> zones;
    // The combat session's object ID of an actor handle, once the session
    // exists (the configuration is filled before it).
    std::function<std::int32_t(std::uint64_t handle)> session_object_id;
    // Set only in a LAN level.
    std::optional<CombatConfigLan> lan;
};

struct CombatConfigCallbacks {
    std::function<std::int32_t(std::uint64_t actor)> npc_team;
    std::function<void(std::int32_t object, std::uint32_t mode)> object_marker;
    std::function<std::optional<std::int32_t>(std::uint64_t object)> host_object_id;
    std::function<std::int32_t(std::uint64_t actor)> light_level_of_actor;
    std::function<std::uint32_t(std::uint64_t actor)> actor_draw_level;
    std::function<float()> frame_rate;
    std::function<float()> hit_innocent_npc_chance;
    std::function<CombatMatrix()> aim_view_camera;
    std::function<CombatMatrix()> aim_point_camera;
    // Set only with the mission script host.
    std::function<ToHitSettings()> to_hit_settings;
    std::function<float()> player_aim_time;
    std::function<float()> global_npc_skill;
    std::function<float()> npc_damage_aim_threshold;
    std::function<std::array<float, 2>()> npc_ammo_range;
    // The mission's item lists and the scripts' "Message" event of an actor
    // (false without the mission script host).
    std::function<ItemInventory&(std::int32_t actor)> item_inventory;
    std::function<std::uint32_t(std::int32_t row)> item_resource;
    // An item's shown name: the scripts' string table text of its row's name.
    std::function<std::optional<std::string>(std::int32_t row)> item_name;
    // A text of the scripts' string table by its key; none when the table
    // has no such key (or the level has no table).
    std::function<std::optional<std::string>(std::string_view key)> localization;
    std::function<bool(std::uint64_t actor)> deliver_message;
    // The backpack world's.
    std::function<std::uint32_t(std::uint32_t kind)> create_backpack_object;
    std::function<std::uint32_t(std::uint32_t key)> ensure_backpack_object;
    // The zone a dropped backpack lies in: the zone tracker's search from
    // the current zone, and the zone whose centre is nearest.
    std::function<std::optional<BackpackRegion>(const CombatPoint& position)> backpack_region;
    std::function<std::optional<BackpackRegion>(const CombatPoint& position)>
        backpack_region_nearest;
    std::function<std::optional<BackpackSightHit>(const CombatPoint& from, const CombatPoint& to)>
        backpack_line_of_sight;
    std::function<void(std::uint32_t backpack, std::uint32_t key, std::uint32_t lift)>
        backpack_rides_lift;
    // A backpack's step a tenth of a second later on the mission's scheduler
    // (set only with the mission script host).
    std::function<void(std::uint32_t backpack, std::function<void()> step)> schedule_backpack_step;
    // The throws'.
    std::function<std::uint8_t()> knife_damage;
    // Set only in a LAN level: an actor's LAN key (the local player's for
    // actor 0), the actor of a key, and the kill of an NPC here by another
    // console's player told to that player's console, which credits it
    // (cNetUpdateStatsMsg); this console credits nothing.
    std::function<std::uint32_t(std::uint64_t actor)> npc_lan_key;
    std::function<std::optional<std::uint64_t>(std::uint32_t key)> combat_actor_of_key;
    std::function<void(std::uint32_t victim, std::uint32_t killer, std::uint8_t type,
                       std::uint8_t category)>
        send_kill_statistics;
    // Set only in a LAN level: the backpacks' messages to the other
    // consoles (cNetBackpackMsg), this console's client index and host
    // flag, the session host's index, and a networked backpack's NetMap
    // binding (made with it, dropped when it goes inactive).
    std::function<void(const BackpackMessage&)> send_backpack_message;
    std::optional<std::uint32_t> lan_local_index;
    std::uint8_t lan_host_byte = 0;
    std::function<std::uint32_t()> session_host_index;
    std::function<void(std::uint32_t network_id, std::uint32_t peer, std::uint32_t address)>
        bind_backpack;
    std::function<void(std::uint32_t network_id, std::uint32_t address)> release_backpack;
    // Set only in a LAN level: the throws' start notices of this console's
    // grenades and stars (cNetGrenadeMsg, cNetThrowStarMsg) and the goggles
    // switch's message (cEquipGogglesMsg), each sent to every client under
    // the thrower's LAN key with its "LAN genericN sent" line; an actor with
    // no key sends nothing.
    std::function<void(std::uint64_t owner, std::uint32_t target, const CombatPoint& position,
                       float value)>
        lan_send_grenade;
    std::function<void(std::uint64_t owner, std::uint32_t target, const CombatPoint& position)>
        lan_send_star_throw;
    std::function<void(std::uint64_t actor, std::uint8_t mode)> lan_send_goggles;
    // Set only in a LAN level: what the other consoles replay of this
    // console's close combat, taser and stuns: a performed melee attack
    // (cNetMeleeAttackMsg) under the attacker's key with its target's object
    // ID, each taser command (cNetTaserMsg) under the shooter's key with the
    // target's object ID (-1 for none), and a stun a script or a weapon
    // started here (cNetShockMsg) under the stunned actor's key. An actor
    // without a key sends nothing.
    std::function<void(std::uint64_t owner, std::int32_t target, bool takedown)>
        lan_send_melee_attack;
    std::function<void(std::uint64_t owner, std::uint8_t mode, std::uint64_t target, bool flag,
                       std::int32_t value, const CombatPoint& position)>
        lan_send_taser;
    std::function<void(std::uint64_t target, std::uint8_t lethal, float duration, float value)>
        lan_send_shock;
    // Set only in a LAN level: the players' actors by client slot (this
    // console's slot holds the player, actor 0), and the disguise taken
    // from an NPC told to the other consoles (cNetNPCMsgs type 57).
    std::function<std::array<std::optional<std::uint64_t>, 4>()> combat_client_actors;
    std::function<void(std::uint64_t actor, std::uint8_t value)> send_disguise_pickup;
    // Set only in a LAN level: the player's target as the other consoles
    // read it from its network state: a locked object (named by the key of
    // the other console's player it is, else by its object ID), none, or
    // an aimed-at point.
    std::function<void(const TargetingRecord& record)> send_targeting;
    // Set only in a LAN level: the player's weapon switch chooses the
    // selection table's slot of the weapon now held (-1: none) and publishes
    // it, and each shot of the player's weapon stage counts one more weapon
    // request in the player's network state.
    std::function<void(std::int32_t weapon_id)> select_lan_entry;
    std::function<void()> bump_targeting_counter;
    // Set only in a LAN level, for the actors rather than the session: the
    // player leaving its aim mode clears the active byte of its targeting
    // slot, so the other consoles stop reading a target; and an actor's
    // script flag set here (kinds 0 to 2) goes to the other consoles
    // (cNetSetFlagMsg) under the actor's LAN key, none for an actor
    // without one.
    std::function<void()> clear_targeting_slot;
    std::function<void(std::uint64_t actor, std::uint8_t kind, std::uint8_t value)>
        send_human_flag;
};

// The region of a terrain zone of the tracker (none without a zone): its key
// and its flag bytes 1, whether the zone is active, 0. The region at a point
// is the zone the tracker's search finds for it from its current zone.
std::optional<BackpackRegion> terrain_region_of(const ZoneView& view,
                                               std::optional<std::uint32_t> zone);
std::optional<BackpackRegion> terrain_region_at(const ZoneView& view, const CombatPoint& position);

CombatConfigCallbacks make_combat_config_callbacks(const CombatConfigServices& services,
                                                   std::ostream& out);

// The backpack world of the session over the callbacks: the backpacks' and
// their pickup boxes' objects, the line of sight below a dropped backpack
// (from a start along a vector) and the lift it lands on.
BackpackWorld combat_backpack_world(const CombatConfigCallbacks& callbacks);

// The callbacks into the members of the configuration the session reads.
void install_combat_config_callbacks(const CombatConfigCallbacks& callbacks,
                                     CombatPlayConfig& config);
// The actors' members among the callbacks: the actor world's state report
// and the first player's button callback (the net clear point of its
// buttons). Outside a LAN level both stay as they are.
void install_combat_actor_callbacks(const CombatConfigCallbacks& callbacks, ActorWorld& world);
// The throws' members among the callbacks (the start notices and the melee,
// taser and stun replications); the throws' configuration is made after the session's other members.
void install_combat_throw_callbacks(const CombatConfigCallbacks& callbacks,
                                    CombatThrowConfig& throws);

// What a hit owner of the backpack's line of sight names: a population
// object (tag 004a46c8 with its record's first two words: kind and ID), an
// NI event object (tag 004a7058) or nothing (tag 0); anything else raises
// "002561d0: the backpack's line of sight hit an object that is neither a GOB
// nor an NIE".
BackpackSightHit backpack_sight_hit(std::uint64_t owner, const Population& population);

// The effect table's handle of a built-in effect (entry 0..40), which the
// combat names its muzzle effects, blood and marks by; an entry that is not
// loaded raises "00236f20(<entry>): no loaded effect table entry".
std::int32_t effect_table_value(const EffectTable& table, std::int32_t entry);

}  // namespace tovik::play
