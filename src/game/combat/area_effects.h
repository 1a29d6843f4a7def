#pragma once
// The rules of the areas thrown items leave where they land: how an area is
// laid out when it starts, which actors it reaches in a step and what it does
// to each (a flash exposes and blinds, a fire ignites, gas and the two
// further clouds queue their effects), how it ends, whether a cloud blocks a
// line of sight. The thrown-item world keeps the blinding and exposure a
// flash leaves on each actor (flash_timers.h). The thrown-item world owns the areas and calls these rules; the actors are
// reached only through AreaWorld, and every action is also recorded as an
// AreaEvent in the caller's list.
//
// The area's kind is the thrown weapon's byte 188 (3 flash, 4 fire, 5 gas,
// 6 and 7 further clouds; anything else an inert area), its radius the
// float at 200, its lifetime in seconds the float at 208, and a word at 220
// other than 0 makes it block sight.
//
// Error texts (std::runtime_error): "Area effect: nonfinite arithmetic",
// "Area effect: division by zero". The event list keeps what was appended
// before a failure.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "area_world.h"
#include "thrown_area.h"
#include "weapon_database.h"

namespace tovik {

ThrownArea start_area(std::uint64_t id, const std::optional<ObjectWeakHandle>& source,
                      const CombatPoint& centre, const WeaponRecord& record,
                      std::uint32_t weapon_id, bool full_size, AreaWorld& world,
                      std::vector<AreaEvent>& events);

void step_area(ThrownArea& area, float dt, const WeaponRecord& record, AreaWorld& world,
               std::vector<AreaEvent>& events);

// True when it emitted the end events (the area had not ended yet).
bool end_area(ThrownArea& area, std::vector<AreaEvent>& events);

// The identity of the first sight-blocking area the segment from `from` to
// `to` passes through, 0 when none.
std::uint64_t smoke_blocker_scan(
    const std::vector<ThrownArea>& areas,
    const std::function<const WeaponRecord&(std::int32_t weapon)>& record_of,
    const CombatPoint& from, const CombatPoint& to);

}  // namespace tovik
