#pragma once
// The play's answer to the LAN core's question about a level object: the
// core keeps a stable floor-object mirror for each placed object a network
// message names (a DamageMsg to a crate, a trigger to a door), filled from
// the object's record as the play gives it.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lan_net_core_types.h"
#include "population.h"

namespace tovik::play {

using PlacedObjectLookup = std::function<std::optional<lan::PlacedObjectRecord>(std::uint32_t key)>;

// The first population record whose ID is `key`, with its placement as the
// matrix's float bits (basis rows with w 0, then the position with w 1);
// none for key 0, for the keys of objects made at run time (0x01000000 and
// up) and for a key no record has. `objects` must outlive the lookup.
PlacedObjectLookup placed_object_lookup(const std::vector<PopulationObject>& objects);

}  // namespace tovik::play
