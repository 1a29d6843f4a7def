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

// Message-type notices of awareness and of dead objects.
inline constexpr std::uint32_t kAiNewAwarenessNotice = 0x4ff298;
inline constexpr std::uint32_t kAiPickupableAwarenessNotice = 0x4ff2a8;

void send_perception_notices(const std::vector<NpcPerceptionNotice>& notices, NpcAiHost& host);

// "NPC AI: the perception (+1ac) is not hosted (NpcAiHost::perception / sense)".
void require_perception(const NpcAiHost& host);

void script_add_awareness(std::uint64_t object, NpcAiHost& host,
                          std::vector<NpcPerceptionNotice>& notices);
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

// Look entries: entry 0 is requested, entry 2 overrides, `look_entry` steers.
bool look_entry_active(const NpcAiComponent& c, std::size_t index);
std::int32_t look_entry_priority(const NpcAiComponent& c, std::size_t index);
void request_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                  float value);
void override_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                   float value);
void clear_looks_at(NpcAiComponent& c, std::int32_t id);

void set_target_with_priority(NpcAiComponent& c, std::uint64_t object, NpcAiHost& host);
void request_mode_if_valid(NpcAiComponent& c, std::int32_t mode);
void reset_target_priority(NpcAiHost& host);
// The release of a mode: when the pending priority exceeds 20 it becomes 0
// and mode 1 (with a current target) or 0 is requested with priority 0.
void relax_mode_request(NpcAiComponent& c, NpcAiHost& host);

// The console's 0014d730 for speed class 1 to 6; returns the speed enum chosen.
std::int32_t choose_travel_speed(NpcAiComponent& c, std::int32_t speed_class, NpcAiHost& host);
// The enum of the speed table for a class and k (0 to 3).
std::int32_t travel_speed_enum(std::int32_t speed_class, std::int32_t k);

}  // namespace tovik
