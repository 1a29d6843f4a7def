#pragma once
// Identifiers of objects made at run time (spawned NPCs, scripted objects):
// the category in bits 16 to 23 and an index in bits 0 to 15 that wraps per
// category, skipping indices that are still in use.

#include <array>
#include <cstdint>
#include <functional>

namespace tovik {

// One counter per category: the last index given out.
using DynamicIdCounters = std::array<std::int32_t, 256>;

// The next free ID of the category (its low 8 bits). Raises the category's
// counter once per try; refuses when all 65536 indices are in use.
std::uint32_t allocate_dynamic_object_id(DynamicIdCounters& counters, std::int32_t category,
                                         const std::function<bool(std::uint32_t)>& in_use);

}  // namespace tovik
