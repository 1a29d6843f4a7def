#pragma once
// Applying the merged data overrides of the loaded mods: the disc image
// passes WEAPONS.WDB and each level's DATA.POP through
// `apply_data_overrides` as it serves them, so every reader sees the patched
// values; the level start writes the [tohit] values. Each applied change is
// reported in one summary line of the mods log ("data: ...").
//
// Errors pass through from the weapon database's record count and the
// population reader, and "<path>: an NPC record lies past the file".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binary_reader.h"
#include "data_overrides.h"

namespace tovik {

namespace mods {
class ModSet;
}

// An override with the mod that supplied it, in the mods' merged order.
struct DataOverrideEntry {
    DataOverride data;
    std::string mod;
};

struct DataOverridesResult {
    std::vector<std::uint8_t> bytes;
    bool replaced = false;  // false: serve the bytes passed in
};

struct AppliedOverride {
    std::string label;
    double old_value = 0;
    double new_value = 0;
    std::string mod;
};

// The set's data entries as one merged list, each with its mod's name.
std::vector<DataOverrideEntry> data_override_entries(const mods::ModSet& set);

// Patches GAMEDATA/COMMON/WEAPONS.WDB or a level's GAMEDATA/<LEVEL>/DATA.POP
// (`path` as the disc image spells it); any other path is not replaced.
// `applied`, when given, is cleared once the path matches and receives each
// change as it is made.
DataOverridesResult apply_data_overrides(const std::vector<DataOverrideEntry>& overrides,
                                         std::string_view path, ByteSpan bytes,
                                         std::vector<AppliedOverride>* applied = nullptr);

// The [tohit] entries in list order as (field, value) pairs.
std::vector<std::pair<std::string, float>> tohit_overrides(
    const std::vector<DataOverrideEntry>& overrides);

// "<name>: <n> field(s) from <mods> (<label> <old> -> <new>, ...)".
std::string format_applied_overrides(std::string_view name,
                                     const std::vector<AppliedOverride>& changes);

}  // namespace tovik
