#pragma once
// Disc files served from the mods' files/ folders: a whole file a mod
// supplies, or a HOG archive rebuilt with the members mods replace. The disc
// reader's overlay asks here for every key with a files/ entry or entries
// below it.

#include "mod_set.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tovik::mods {

// Returns the disc file's own bytes, whole.
using DiscBytesReader = std::function<std::vector<std::uint8_t>()>;

// The bytes the mods make of the disc file `key`, or none when no mod changes
// it. Throws a runtime error when a mod's file cannot be read.
std::optional<std::vector<std::uint8_t>> resolve_bytes(std::string_view key, const ModSet& set,
                                                       const DiscBytesReader& disc_bytes);

}  // namespace tovik::mods
