#pragma once
// Interact objects (InteractGOBJ) switched on and off by Enable and Disable
// link messages that no script handler took (console routine 0021abc0), and
// the level-start removal from combat of objects whose model is the "no_wxm"
// placeholder. Combat knows a level object by the handle 0xB0000000 plus its
// index in the population's object records.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "population.h"

namespace tovik {

struct ZoneView;

inline constexpr std::uint64_t kPopulationObjectHandleBase = 0xB0000000u;

// The combat session's side of an interact link: its registration of level
// objects. Absent without a combat session.
struct InteractLinkCombat {
    std::function<void(std::uint64_t handle)> unregister_host_object;
};

// `enabled_map` is the mission host's InteractGOBJ state map (object ID to
// enabled byte); `zones` is the zone tracker's view, absent when the level has
// no zones.
void apply_interact_link(std::uint32_t id, bool enable, bool load_time,
                         const std::vector<PopulationObject>& records,
                         std::map<std::uint32_t, std::uint8_t>& enabled_map, ZoneView* zones,
                         const InteractLinkCombat* combat);

// Entries are (object ID, flag byte) as the play session prepared them.
void unregister_modelless_objects(
    const std::vector<std::pair<std::uint32_t, std::uint8_t>>& entries,
    const std::vector<PopulationObject>& records, const InteractLinkCombat* combat);

}  // namespace tovik
