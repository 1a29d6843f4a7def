#pragma once
// The session's side of weapon backpacks: one record per backpack of the
// level (bodies' and players' drops, the level's crates from the population's
// "INV:" records), the world services through which they reach the level,
// the object events their routines report, and the crate snapshot that a
// level reset restores. Records are never erased during a level, so a
// backpack's number n, its key and its console address 0xB0000000 + n stay
// valid; its transform component is 0xB8000000 + n, its pickup box
// 0xC0000000 | box index and an owner actor i 0xA0000000 + i.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "weapon_backpack.h"

namespace tovik {

inline constexpr std::uint32_t kBackpackAddressBase = 0xB0000000u;
inline constexpr std::uint32_t kBackpackTransformBase = 0xB8000000u;
inline constexpr std::uint32_t kBackpackBoxBase = 0xC0000000u;
inline constexpr std::uint32_t kBackpackOwnerBase = 0xA0000000u;

using BackpackPoint = std::array<float, 4>;
using BackpackBounds = std::array<BackpackPoint, 2>;  // minimum, maximum

struct BackpackRegion {
    std::uint32_t root = 0;
    std::uint8_t f0 = 0, f1 = 0, f2 = 0;
};

struct BackpackLosHit {
    std::uint32_t first = 0;
    std::uint32_t second = 0;  // 3: a lift
    std::uint32_t object = 0;
};

// CombatPlayConfig::backpack_world, filled by the main program.
struct BackpackWorld {
    std::function<std::uint32_t(std::uint32_t category)> allocate_object_id;  // 0040c240
    std::function<void(std::uint32_t object_id)> remote_object_notice;
    std::function<std::optional<BackpackRegion>(const BackpackPoint&)> region_at;     // 00224ac0
    std::function<std::optional<BackpackRegion>(const BackpackPoint&)> region_below;  // 002248a0
    std::function<std::optional<BackpackLosHit>(const BackpackPoint& start,
                                                const BackpackPoint& vector)>
        line_of_sight;  // 003caa50
    std::uint32_t lift_category = 0;
    BackpackBounds model_box{};
    std::function<void(std::uint32_t lift, std::uint32_t address, std::uint32_t object_id)>
        add_lift_rider;
    std::function<void(std::uint32_t address, std::function<void()> release)> deferred_release;
};

struct BackpackObjectEvent {
    std::uint32_t kind = 0;
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    BackpackPoint p{};
    BackpackPoint q{};
    friend bool operator==(const BackpackObjectEvent&, const BackpackObjectEvent&) = default;
};

struct BackpackAddedItem {
    std::int32_t weapon = 0;
    std::int32_t reserve = 0;
    std::int32_t loaded = 0;
    friend bool operator==(const BackpackAddedItem&, const BackpackAddedItem&) = default;
};

struct CombatBackpack {
    std::uint64_t owner = 0;
    std::uint64_t key = 0;
    std::vector<BackpackAddedItem> added_items;
    std::optional<std::pair<std::int32_t, std::int32_t>> added_armour;
    WeaponBackpack object;
    std::vector<WeaponBackpackEvent> backpack_events;
    std::uint32_t address = 0;
    BackpackTransform transform;
    std::vector<BackpackObjectEvent> object_events;
    std::optional<std::uint64_t> box;
    std::optional<BackpackBounds> box_bounds;
    std::uint8_t active = 0;
    std::uint8_t destroyed = 0;
    std::uint8_t deleted = 0;
    std::uint8_t crate = 0;
};

struct BackpackInvItem {
    std::int32_t weapon = -1;  // negative: none
    std::int32_t copies = 0;
    std::int32_t clips = 0;
    std::uint32_t slot_flag = 0;
};

// One crate of the population's "INV:" records.
struct BackpackInvRecord {
    std::uint32_t version = 0;
    std::int32_t id_high = 0;
    std::uint32_t id_low = 0;
    std::array<float, 3> position{};
    std::array<BackpackInvItem, 3> items{};
    std::uint32_t armour = 0;
    std::int32_t armour_present = 0;
    std::array<std::uint32_t, 2> collision{0xFFFFFFFF, 0xFFFFFFFF};
};

// IdMgr_FindCollision 0040c480: the object of an ID pair, none when absent.
using BackpackCollisionLookup =
    std::function<std::optional<std::uint32_t>(std::int32_t high, std::uint32_t low)>;

// A crate's contents as the level set it up (object bytes +100..+751).
struct CrateSnapshotRecord {
    std::uint32_t object_id = 0;
    std::array<std::uint8_t, 652> bytes{};
};

}  // namespace tovik
