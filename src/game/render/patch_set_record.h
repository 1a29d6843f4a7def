#pragma once
// One patch-set record of the scene data (32 bytes); a model copy's sets are
// consecutive from the copy's first index.

#include <array>
#include <cstdint>

namespace tovik {

struct PatchSetRecord {
    std::uint32_t light_id = 0;  // the PNT light that switches the set
    std::array<std::uint32_t, 7> words{};
};
static_assert(sizeof(PatchSetRecord) == 32);

}  // namespace tovik
