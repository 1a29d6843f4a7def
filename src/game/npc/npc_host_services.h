#pragma once
// The small translated routines through which the NPC AI turns what it
// senses into requests: perception notices sent as AI sends, awareness added
// by scripts and by hearing, the look entries, the script setters around the
// target, and the choice of travel speed along a route.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "npc_perception.h"

namespace tovik {

struct NpcAiComponent;
struct NpcAiHost;
struct NpcAiMessage;
struct NpcLookEntry;
class WeaponDatabase;
class WeaponInventory;

// Message-type notices of awareness and of dead objects.
inline constexpr std::uint32_t kAiNewAwarenessNotice = 0x4ff298;
inline constexpr std::uint32_t kAiPickupableAwarenessNotice = 0x4ff2a8;

void send_perception_notices(const std::vector<NpcPerceptionNotice>& notices, NpcAiHost& host);

// "NPC AI: the perception (+1ac) is not hosted (NpcAiHost::perception / sense)".
void require_perception(const NpcAiHost& host);

// AddAwareness (0016c9d0): the object with reason 1 at distance 0.
void script_add_awareness(std::uint64_t object, NpcAiHost& host,
                          std::vector<NpcPerceptionNotice>& notices);
// The same insertion with the caller's reason and distance (a lit NPC's
// sight of the flashlight's owner takes reason 6); a null object raises
// AddAwareness's "null object" error.
void add_awareness_with(std::uint64_t object, std::uint8_t reason, float distance,
                        NpcAiHost& host, std::vector<NpcPerceptionNotice>& notices);
// Each object of the perception host's four-entry target list.
void add_awareness_of_targets(NpcAiHost& host, std::vector<NpcPerceptionNotice>& notices);
// The console's 00152fd0: a sound of `cause` heard `distance` away from `object`.
void hear_sound(NpcAiComponent& c, std::uint8_t cause, float distance, std::uint64_t object,
                NpcAiHost& host, std::vector<NpcPerceptionNotice>& notices);

// A sound the play session routes to the NPC AI.
struct NpcAiSound {
    std::uint8_t kind = 0;   // 0 at the source object, 1 at `point`, 2 directed
    std::uint8_t cause = 0;  // 5 landed projectile, 7 directed
    float radius = 0.0f;
    std::int32_t source_id = -1;
    std::int32_t target_id = -1;
    std::array<float, 3> point{};
};

struct NpcSoundListener {
    std::uint64_t object = 0;
    std::int32_t id = -1;
    std::uint8_t life_state = 0;  // 2 dying, 3 dead
    std::uint8_t hears = 1;
    float deaf_time = 0.0f;  // hears by distance only while <= 0
    std::array<float, 3> position{};
    std::function<void(std::uint8_t cause, std::uint64_t source, float distance)> heard;
    std::function<bool(std::uint64_t object)> sees;
    std::uint8_t present = 1;
};

// The level's sound services, in the console's order.
struct NpcSoundWorld {
    std::function<std::uint64_t(std::int32_t id)> object_of;
    std::function<std::array<float, 3>(std::uint64_t object)> position_of;
    std::function<std::vector<NpcSoundListener>()> listeners;
    std::function<bool(std::uint64_t object)> directed_filter;
    std::function<void(std::uint64_t target, std::uint8_t cause, std::uint64_t source,
                       float distance)>
        directed_deliver;
    std::function<std::uint64_t(std::uint64_t object)> projectile_owner;
};

void broadcast_ai_sound(const NpcAiSound& sound, const NpcSoundWorld& world);

// The console's 00152c50: an object sensed with an AI event of type 2, 3, 4
// or 7 becomes known and, when it is an enemy, looked at.
void react_to_sensed_object(NpcAiComponent& c, std::uint8_t event_type, std::uint64_t object,
                            NpcAiHost& host);
// AI event 7 (value: object ID, value2: event type): the object found, or 0
// when it was handed to `react_to_sensed_object`.
std::uint64_t dispatch_ai_event_7(NpcAiComponent& c, const NpcAiMessage& event, NpcAiHost& host);
// Mode 1 (engage): path failures send the NPC searching, AI notices choose
// between cover, a firing position and the open attack.
bool react_to_ai_message(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);

// Look entries: entry 0 is requested, entry 2 overrides, `look_entry` steers.
void request_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                  float value);
void override_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                   float value);
void clear_looks_at(NpcAiComponent& c, std::int32_t id);
// AI event 4: the current look entry ends unless a priority above 50 holds it.
void release_look(NpcAiComponent& c, NpcAiHost& host);
// A look entry is cleared (inactive, priority 0).
void clear_look_entry(NpcLookEntry& e);
// A look ends: its entry is cleared, the look-around stops, and movement the
// look paused resumes.
void end_look(NpcAiComponent& c, NpcLookEntry& entry, NpcAiHost& host);

// The aim target of the attack stages: object, ID, range and the 0x10
// (throw short) flag.
void set_target_object(NpcAiComponent& c, std::uint64_t object, NpcAiHost& host);
void set_target_with_priority(NpcAiComponent& c, std::uint64_t object, NpcAiHost& host);
void set_target_fields(NpcAiComponent& c, std::uint64_t object, std::int32_t id, float range,
                       bool flag);
// Ends a mode of more than priority 20: back to mode 1 with a target, else 0.
void relax_mode_request(NpcAiComponent& c, NpcAiHost& host);
void reset_target_priority(NpcAiHost& host);
bool has_actor_target(const NpcAiComponent& c, NpcAiHost& host);
void set_flag_04(NpcAiComponent& c, bool value);

// The think frame's burst at a target that has just come into clear view.
void snap_burst_check(NpcAiComponent& c, NpcAiHost& host);

// The console's 0014d730 for speed class 1 to 6; returns the speed enum chosen.
std::int32_t choose_travel_speed(NpcAiComponent& c, std::int32_t speed_class, NpcAiHost& host);
// The enum of the speed table for a class and k (0 to 3).
std::int32_t travel_speed_enum(std::int32_t speed_class, std::int32_t k);

// The console's 00142b50: the word at offset 100 of the held weapon's record
// (0 with nothing held).
std::int32_t held_weapon_rating(const WeaponInventory& inventory, const WeaponDatabase& database);

// "NPC AI: no object views (NpcPerceptionHost::object)" / "NPC AI: an object
// the AI reads is not known to the host".
NpcSenseObject object_view(const NpcPerceptionHost& host, std::uint64_t object);

}  // namespace tovik
