#pragma once
// An actor's health record and the application of one damage request: the
// split between armour and hit points by zone and penetration, fire damage,
// knock-out and kill, and the death code the death animation plays. Nothing
// here touches the world; everything that happened is appended as a damage
// event for the actor simulation to act on, and positions, the top action,
// random numbers, line of sight and the death action come through the host.
//
// Error texts (std::runtime_error):
//   "Actor damage: nonfinite arithmetic"
//   "Actor damage: value outside the integer range"
//   "Actor damage: integer not exactly representable as a float"
//   "Actor damage: top action host required"
//   "Actor damage: victim position (virtual +c0) is not hosted"
//   "Actor damage: explosion LOS request (003caa50) is not hosted"
//   "Actor damage: object position (virtual +e4) is not hosted"
//   "Actor damage: RNG value outside 0..2^31-1"
//   "Actor damage: the game RNG (00127dd0) is not hosted"
//   "Actor kill: hit-direction classifier 00186950 is not hosted"
//   "Actor kill: controller virtual +84 is not hosted"
//   "Actor kill: the death action (action 0x42, transport 1) is not hosted"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// How an actor is driven: byte 0 a player controller, bytes 1 and 2 the two
// class bytes of a local AI controller, byte 3 set when the view is known.
using ActorControllerView = std::array<std::uint8_t, 4>;

struct ActorDamageHost;

struct ActorHealth {
    float hit_points = 0;
    std::int32_t max_hit_points = 0;
    std::int32_t max_armour = 0;
    std::int32_t armour = 0;
    std::uint8_t invulnerable = 0;
    std::uint8_t knocked_out = 0;
    std::int32_t fire_damage = 0;
    std::uint8_t fire_immune = 0;
    std::uint8_t no_ignition = 0;
    std::uint8_t female_voice = 0;

    void reset_armour(std::int32_t value);
    // 0 alive, 2 dying (top action 27), 3 dead (knocked out, top action 31
    // or no whole hit point left).
    std::int32_t life_state(std::int32_t top_action) const;
    std::int32_t life_state(const ActorDamageHost& host) const;
};

ActorHealth make_actor_health(std::int32_t hit_points, std::int32_t armour);

struct ActorDamageInput {
    std::uint64_t victim = 0;
    ActorControllerView victim_view{};
    std::uint8_t authoritative = 0;
    std::uint64_t source = 0;
    ActorControllerView source_view{};
    std::uint64_t igniter = 0;
    ActorControllerView igniter_view{};
    std::uint8_t credit_igniter = 0;
    std::uint8_t zone = 0;  // 2 head, 3 armoured body
    std::uint8_t type = 0;
    std::optional<std::int32_t> penetration;
    std::uint8_t reported = 0;
    std::array<float, 4> source_position{};
    std::uint8_t has_source_position = 0;
    float amount = 0;
    std::uint8_t replicated = 0;
    std::uint8_t replicated_dead_quiet = 0;
};

struct ActorDamageResult {
    bool killed = false;
    std::optional<std::int32_t> penetration;
};

// Kinds: 0 damage report, 1 explosion probe, 2 armour hit, 3 ignite, 4 death
// (or knock-out), 5 knock-out message, 6 death begins, 7 hit by another, 8
// controller store, 9 death notice, 12 sound, 13 controller pulse. Kinds 10
// and 11 are never produced.
struct ActorDamageEvent {
    std::int32_t kind = 0;
    std::int32_t value = 0;  // amount, death code or static sound descriptor
    std::uint64_t source = 0;
    std::uint8_t type = 0;
    std::uint8_t zone = 0;
    std::uint8_t report_code = 0;
    std::uint8_t report_flag = 0;
    std::int32_t report_bits = 0;
    std::uint8_t flag = 0;
    std::int32_t pulse_low = 0;
    std::int32_t pulse_high = 0;
    std::int32_t pulse_on = 0;
    float pulse_delay = 0;
    std::array<float, 4> position{};
    std::array<float, 4> direction{};
};

struct ActorDamageHost {
    std::function<std::uint32_t()> random;
    std::function<std::int32_t()> top_action;
    std::function<std::array<float, 4>(std::uint64_t handle)> object_position;
    std::function<std::array<float, 4>()> victim_position;
    std::function<bool(const std::array<float, 4>& position, const std::array<float, 4>& direction)>
        explosion_blocked;
    // The actor simulation answers with the hit-direction turn's code.
    std::function<std::int32_t(const std::array<float, 4>& position, std::int32_t table)>
        hit_direction;
    std::function<std::uint8_t(std::uint8_t code)> controller_death_code;
    std::function<void(std::int32_t code)> death_action;
};

ActorDamageResult apply_actor_damage(ActorHealth& health, const ActorDamageInput& request,
                                     const ActorDamageHost& host,
                                     std::vector<ActorDamageEvent>& events);

// The hit-point share of one request; true when the victim is dead after it.
bool apply_hit_point_loss(ActorHealth& health, ActorDamageInput request, std::uint64_t source,
                          std::uint8_t type, float share, const ActorDamageHost& host,
                          std::vector<ActorDamageEvent>& events);

struct ActorKillRecord {
    std::uint64_t victim = 0;
    ActorControllerView victim_view{};
    std::uint8_t authoritative = 0;
    std::int32_t amount = 0;
    std::uint64_t source = 0;
    std::uint8_t zone = 0;
    std::uint8_t type = 0;
    std::array<float, 4> source_position{};
    std::uint8_t has_source_position = 0;
};

void kill_actor(ActorHealth& health, const ActorKillRecord& kill, const ActorDamageHost& host,
                std::vector<ActorDamageEvent>& events);

}  // namespace tovik
