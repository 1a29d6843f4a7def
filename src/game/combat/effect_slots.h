#pragma once
// The effects an actor shows while burning, shocked and the like: four
// effect slots, one per kind, and the fire light of a burning actor
// (00185d40); the switch of an actor's burning state with its effects, fire
// sound and network replication (00186360); and the stun of the baton and
// the air taser, which shows the shock effect until its time is up.
//
// Error texts (std::runtime_error):
//   "Actor effect slots (00185d40): kind <k> is outside the tables 0048a2d8 / 0048a2e8"
//   "Actor effect slots (00185d40): a null effect object (the original then calls through null)"
//   "Actor effect slots (00185d40): virtual +5c through a stale handle"
//   "Actor effect slots (00185d40): <callback> is not hosted"
//   "Actor ignition (00186360): <callback> is not hosted"
//   "actor stun: <callback> is not hosted"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tovik {

struct EffectSlotEntry {
    std::uint32_t key = 0;  // effect object key, 0 empty
    std::uint32_t object_id = 0;  // the key's object ID when the slot was filled
    friend bool operator==(const EffectSlotEntry&, const EffectSlotEntry&) = default;
};

// Effect kinds: fire, fire smoke, the shock of a stun, and an unused fourth.
inline constexpr std::uint8_t kFireEffect = 0;
inline constexpr std::uint8_t kFireSmokeEffect = 1;
inline constexpr std::uint8_t kShockEffect = 2;

struct EffectSlots {
    std::array<EffectSlotEntry, 4> slots{};
    std::uint32_t fire_light = 0;
    std::uint8_t fire_flag = 0;  // cleared when the fire effect stops
};

struct EffectSlotHost {
    std::function<std::uint32_t(std::uint32_t key)> object_key;  // the object ID behind a key
    std::function<std::uint32_t(std::uint32_t definition, std::int32_t parameter, float value)>
        create_effect;
    std::function<std::uint32_t(float, float)> create_fire_light;
    std::function<void(std::uint32_t key)> attach_0040c9d0;
    std::function<void(std::uint32_t key)> virtual_5c;
    std::function<void(std::uint32_t key)> virtual_60;
    std::function<void(std::uint32_t key)> release_0040c9a0;
    std::function<void(std::uint32_t key, float fade)> fade_003cb230;
    std::function<void(std::string_view sound)> stop_sound;
};

bool slot_is_current(const EffectSlotEntry& slot, const EffectSlotHost& host);

// Starts (actor not 0) or stops (actor 0) the effect of one kind.
void apply_effect_slot(EffectSlots& slots, std::uint8_t kind, std::uint64_t actor,
                       float parameter, const EffectSlotHost& host);

struct BurningState {
    std::uint8_t burning = 0;
    std::array<std::uint8_t, 2> immune{};  // while either is set the actor cannot burn
    std::int32_t ignite_value = 0;
    std::uint64_t igniter = 0;
    std::int32_t igniter_key = -1;
    std::int32_t ignite_param = 0;
    friend bool operator==(const BurningState&, const BurningState&) = default;
};

struct IgnitionHost {
    std::uint64_t actor = 0;  // the burning actor's handle
    std::function<void(std::uint8_t kind, std::uint64_t actor, float parameter)> effect_slot;
    std::function<void(std::string_view sound)> fire_sound;
    std::function<void(std::string_view sound)> fire_sound_stop;
    std::function<std::int32_t(std::uint64_t source)> source_key;
    std::function<bool()> network_game;  // *005721c8
    std::function<void(std::uint8_t burning, std::int32_t igniter_key)> replicate;
};

std::int32_t igniter_key(std::uint64_t igniter, const IgnitionHost& host);
void ignite_actor_state(BurningState& state, bool ignite, std::uint64_t igniter,
                        std::int32_t ignite_param, bool remote, std::int32_t ignite_value,
                        const IgnitionHost& host);

struct StunState {
    float timer = -1.0f;  // below 0 not stunned, else seconds since the stun began
    float duration = 0.0f;
    bool lethal = false;
    friend bool operator==(const StunState&, const StunState&) = default;
};

inline constexpr std::uint32_t kStunSound = 0x4F12D0;

struct StunHost {
    std::uint64_t actor = 0;
    std::function<void(std::uint64_t lethal, float duration, float second)> stun_message;
    std::function<void(std::uint8_t kind, std::uint64_t actor, float parameter)> shock_effect;
    std::function<void(std::uint32_t sound)> stun_sound;
    std::function<void(std::int32_t a, std::int32_t b, std::int32_t c)> stun_action;
    std::function<void(std::uint32_t sound)> stun_sound_stop;
    std::function<void(std::int32_t damage_kind, float amount)> stun_damage;
};

void stun_actor(StunState& state, std::uint64_t lethal, bool notify, float duration,
                float second, const StunHost& host);
// True when the stun ended in this step.
bool step_stun(StunState& state, float step, const StunHost& host);

}  // namespace tovik
