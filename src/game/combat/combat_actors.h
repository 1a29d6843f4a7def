#pragma once
// The actor side of combat: every question the combat world, its host
// bundles and the session ask about an actor goes through these 33
// operations, by actor index or by handle. The actor world implements them;
// an operation it leaves alone raises the error naming what is not hosted,
// or answers what actors without that service answer (no material, no
// weapon rating, no torch host).

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "actor_fire.h"
#include "bullet_records.h"
#include "hit_volumes.h"
#include "weapon_discharge.h"

namespace tovik {

struct MaterialRow;
struct TorchLightHost;

// An actor's context bounds as two corner points.
using CombatBounds = std::array<float, 8>;
// The 16-byte value a non-actor shooter registered with its bullet.
using ShooterValue = std::array<std::uint8_t, 16>;

// The frame of an attach point and the model's root frame.
struct CombatAttachFrames {
    CombatMatrix point{};
    CombatMatrix model_root{};
    friend bool operator==(const CombatAttachFrames&, const CombatAttachFrames&) = default;
};

inline constexpr std::int32_t kNoWeaponRating = 128;

class CombatActors {
public:
    static constexpr std::size_t kSlotCount = 33;

    CombatActors() = default;
    CombatActors(const CombatActors&) = delete;
    CombatActors& operator=(const CombatActors&) = delete;
    virtual ~CombatActors();  // 0

#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback) \
    virtual result name parameters;
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT
};

// Each slot's number, by name: CombatActorsSlot::melee_attack is 30.
enum class CombatActorsSlot : std::uint16_t {
    destructor = 0,
#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback) \
    name = number,
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT
};

// Each slot's name, by number.
inline constexpr std::array<std::string_view, CombatActors::kSlotCount> kCombatActorsSlotNames{
    "~CombatActors",
#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback) #name,
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT
};

namespace combat_actors_slot_order {

inline constexpr std::uint16_t kListed[] = {
    0,
#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback) number,
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT
};

constexpr bool numbered_in_order() {
    for (std::size_t i = 0; i < std::size(kListed); ++i)
        if (kListed[i] != i) return false;
    return std::size(kListed) == CombatActors::kSlotCount;
}

}  // namespace combat_actors_slot_order

static_assert(combat_actors_slot_order::numbered_in_order(),
              "CombatActors' slots are listed in slot order, each with its own number, 0 to 32");

}  // namespace tovik
