#pragma once
// Every thrown item of a level while it flies, a copy of each for a few
// seconds after it lands (so the play code can still find it by key or
// launch number), and the areas thrown items leave behind. Once a frame
// `update` steps every item and every area and reports what happened.
//
// The area rules themselves (starting, stepping and ending an area, and the
// smoke test) are handed in as ThrowAreaRoutines; a throw world without them
// raises as soon as it needs one.
//
// Error texts (std::runtime_error), each starting "Throw world: ":
//   "the first object identity must not be the null object"
//   "a hold-7 projectile needs the scan request's +d byte"
//   "00141e20 without a held slot"
//   "the blast source does not match the projectile's owner"
//   "a null blast source with source fields"
//   "the area rules (<routine>) are not hosted"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "area_world.h"
#include "throw_launch.h"
#include "thrown_area.h"

namespace tovik {

class WeaponInventory;

struct ThrowWorldConfig {
    ThrownProjectileTuning tuning;
    CombatPoint gravity{};  // z is *004f5438; a star's flight writes it back
    std::uint8_t scan_byte = 0;
    std::uint8_t scan_byte_set = 0;
    std::uint64_t first_identity = 0;  // must not be 0
    std::int32_t first_launch_number = 0;
};

struct ThrowWorldHost {
    std::function<void(float seconds, std::function<void()>)> schedule;
    decltype(ThrownProjectileHost::projectile_los) projectile_los;
    decltype(ThrownProjectileHost::actor_scan) actor_scan;
    decltype(ThrownProjectileHost::handle_alive) handle_alive;
    decltype(ThrownProjectileHost::damage_object) damage_object;
    decltype(ThrownProjectileHost::effect_id) effect_id;
    decltype(ThrownProjectileHost::blast) blast;
    // A replica's blast: its effects and sound only (optional; without it a
    // replica's blast shows nothing).
    decltype(ThrownProjectileHost::blast) replica_blast;
};

using ThrowAreaRecordOf = std::function<const WeaponRecord&(std::int32_t weapon)>;

// The area rules of the combat world: start (0025a2d0), step, end and the
// smoke test, as the throw world calls them.
struct ThrowAreaRoutines {
    std::function<ThrownArea(std::uint64_t id, const ObjectWeakHandle& source,
                             const CombatPoint& centre, const WeaponRecord& record,
                             std::int32_t weapon, bool full_size, AreaWorld& world,
                             std::vector<AreaEvent>& events)>
        start;
    std::function<void(ThrownArea& area, float dt, const WeaponRecord& record, AreaWorld& world,
                       std::vector<AreaEvent>& events)>
        step;
    std::function<bool(ThrownArea& area, std::vector<AreaEvent>& events)> end;
    std::function<std::uint64_t(const std::vector<ThrownArea>& areas,
                                const ThrowAreaRecordOf& record_of, const CombatPoint& from,
                                const CombatPoint& to)>
        smoke;
};

// The combat world's own area rules (area_effects.h), as a bundle to hand
// to a throw world.
ThrowAreaRoutines combat_area_routines();

// One event of an item's step, with the item's key in front.
struct ThrowWorldEvent {
    std::uint64_t key = 0;
    ThrownItemEvent event;
    friend bool operator==(const ThrowWorldEvent&, const ThrowWorldEvent&) = default;
};

struct ThrowAreaOutput {
    std::uint64_t area = 0;
    AreaEvent output;
    friend bool operator==(const ThrowAreaOutput&, const ThrowAreaOutput&) = default;
};

struct ThrowWorldFrame {
    std::vector<ThrowWorldEvent> events;
    std::vector<ThrowAreaOutput> area_outputs;
    std::vector<std::uint64_t> ended_items;
    std::vector<std::uint64_t> new_areas;
    std::vector<std::uint64_t> ended_areas;
    // Appends `more`'s five lists after this frame's.
    void append(ThrowWorldFrame&& more);
};

class ThrowWorld {
public:
    ThrowWorld(const WeaponDatabase& database, AreaWorld& area_context, ThrowWorldHost&& host,
               const ThrowWorldConfig& config, ThrowAreaRoutines areas = {});
    ThrowWorld(const ThrowWorld&) = delete;
    ThrowWorld& operator=(const ThrowWorld&) = delete;

    ThrowWorldFrame update(float dt);
    ThrowLaunch& launch_held(ThrowLaunch& out, WeaponInventory& inventory,
                             ThrowLaunchRequest& request);
    // Makes the item in flight under `key` a replica (ThrownItem::replica);
    // false when no item in flight has the key.
    bool mark_replica(std::uint64_t key);
    // An item whose thrower is not simulated here (the network path).
    std::uint64_t launch_item(const ObjectWeakHandle& owner, const CombatMatrix& launch_matrix,
                              std::int32_t weapon_id, const CombatPoint& target,
                              float launch_value);
    std::uint64_t add_area(const ObjectWeakHandle& owner, const CombatPoint& point,
                           std::int32_t weapon, std::uint8_t full_size, ThrowWorldFrame& frame);
    ThrowWorldFrame finish_areas();

    // Items in flight first, then the landed copies.
    const ThrownItem* find_by_launch_number(std::int32_t launch_number) const;
    const ThrownItem* find_by_key(std::uint64_t key) const;
    // Items in flight only.
    const ThrownItem* in_flight(std::uint64_t key) const;
    const ThrownItem* in_flight_by_launch_number(std::int32_t launch_number) const;
    // The identity of the first area whose smoke blocks the segment, 0 when none.
    std::uint64_t smoke_blocker(const CombatPoint& from, const CombatPoint& to) const;

    const std::vector<ThrownItem>& items() const { return items_; }
    const std::vector<ThrownArea>& areas() const { return areas_; }
    const ThrowWorldConfig& config() const { return config_; }
    // The identities handed out so far lie from the configured first one up
    // to, not including, this one.
    std::uint64_t end_identity() const { return next_identity_; }
    const WeaponDatabase& database() const { return database_; }

private:
    std::uint64_t start_area(const ObjectWeakHandle& owner, const CombatPoint& point,
                             std::int32_t weapon, std::uint8_t full_size, ThrowWorldFrame& frame,
                             std::vector<ThrownArea>& into);

    const WeaponDatabase& database_;
    AreaWorld& area_context_;
    ThrowWorldHost host_;
    ThrowWorldConfig config_;
    ThrowAreaRoutines area_rules_;
    std::vector<ThrownItem> items_;
    std::shared_ptr<std::vector<ThrownItem>> landed_;
    std::vector<ThrownArea> areas_;
    std::uint64_t next_identity_;
    std::int32_t next_launch_number_;
};

// Who set a blast off: the thrower with its controlled byte and position;
// none for an item without a live owner.
BlastRequest blast_request_of(const ProjectileBlastCall& call,
                              const std::optional<BlastSource>& source);

}  // namespace tovik
