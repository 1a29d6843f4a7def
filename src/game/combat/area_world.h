#pragma once
// The area-effect side of the actor world: what the area rules of thrown
// items (smoke, gas, flash, fire) may ask of and do to the actors. The combat
// throws implement it; the area rules see the actors only through it. Slots
// that take a handle turn it into an actor index first and raise for a
// handle that is no actor.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "weapon_discharge.h"

namespace tovik {

// An object of the level as the area rules list it.
struct AreaObjectEntry {
    std::uint64_t handle = 0;
    std::int32_t object_id = 0;
    friend bool operator==(const AreaObjectEntry&, const AreaObjectEntry&) = default;
};

// What an area sees of one actor.
struct AreaActorView {
    std::uint8_t life_state = 0;   // 2 dying, 3 dead
    std::uint8_t player_view = 0;  // driven by a player controller
    std::uint8_t view_known = 1;
    std::uint8_t controlled = 0;
    std::uint8_t has_position = 1;
    CombatPoint position{};
    CombatMatrix root_matrix{};  // translation in row 3
    std::uint8_t health_flag_a = 0;
    std::uint8_t invulnerable = 0;
    std::uint8_t health_flag_b = 0;
    std::uint8_t burning = 0;
    std::uint8_t not_gasable = 0;
    std::uint8_t bright_eyed = 0;  // blinding counts triple
    std::int32_t light_level = 0;  // 0..100
    friend bool operator==(const AreaActorView&, const AreaActorView&) = default;
};

// Three bytes: driven by a player controller, 1, controlled.
using AreaControlState = std::array<std::uint8_t, 3>;

class AreaWorld {
public:
    AreaWorld() = default;
    AreaWorld(const AreaWorld&) = delete;
    AreaWorld& operator=(const AreaWorld&) = delete;
    virtual ~AreaWorld() = default;                                                       // 0
    virtual std::vector<AreaObjectEntry> objects() = 0;                                   // 1
    virtual bool handle_alive(const AreaObjectEntry& entry) = 0;                          // 2
    virtual AreaActorView stealth_light(std::uint64_t handle) = 0;                        // 3
    virtual AreaControlState control_state(std::uint64_t handle) = 0;                     // 4
    virtual CombatPoint gas_node_position(std::uint64_t handle, std::uint32_t node) = 0;  // 5
    virtual std::optional<CombatPoint> line_of_sight(const CombatPoint& from,
                                                     const CombatPoint& to) = 0;  // 6
    virtual void ignite_actor(std::uint64_t handle, std::uint64_t source) = 0;    // 7
    virtual float set_flash_exposure(std::uint64_t handle, float exposure) = 0;   // 8
    virtual void blind(std::uint64_t handle, float blinding) = 0;                 // 9
    virtual void queue_effect(std::uint64_t handle, std::uint64_t source, std::uint8_t kind,
                              std::uint8_t flags, float amount) = 0;  // 10
    virtual void mark_gassed(std::uint64_t handle) = 0;               // 11
};

}  // namespace tovik
