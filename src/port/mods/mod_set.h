#pragma once
// The published set of mods as the disc reader and other readers see it.
// A published set is immutable and stays alive until the process exits, so a
// reader may keep the pointer without a lock. The scan of the mods folder and
// the install that publishes a set come with the mods themselves; until a set
// is installed, none is active and the disc serves every file itself.

#include <cstdint>

namespace tovik::mods {

// The enabled mods and what each replaces; defined with the mods folder scan.
class ModSet;

// The published set, or null when no mods are loaded. One atomic load.
const ModSet* active_mod_set();

// Grows by one each time a set is installed; caches built from a set compare
// it to notice a new one. One atomic load.
std::uint64_t mod_set_generation();

}  // namespace tovik::mods
