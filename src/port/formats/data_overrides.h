#pragma once
// A mod's data overrides file: a small INI-like text with [weapon <id or
// display key>] sections that change weapon record fields, [npc <LEVEL> <id>]
// sections that change the health and armor of NPC records in a level's
// population file, and one [tohit] table of the fourteen to-hit settings.
// The parser checks everything that can be checked without the game's data
// and raises the first fault as "<source> line <n>: <what>". Applying the
// result patches the file bytes as the disc serves them, so every reader
// sees the changed values; each applied change is reported in one summary
// line of the mods log.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binary_reader.h"

namespace tovik {

struct DataOverride {
    std::string table;     // "weapon", "npc" or "tohit"
    std::string selector;  // normalised; empty for [tohit]
    std::string field;     // as the field table spells it
    double value = 0;      // as written, not scaled
    std::string source;
    std::uint64_t line = 0;  // from 1
};

enum class OverrideFieldKind { int32, float32, byte };

struct WeaponOverrideField {
    const char* name;
    std::uint64_t offset;  // into a weapon record, an NPC record or the to-hit block
    OverrideFieldKind kind;
    double minimum;
    double maximum;
    const char* help;
};

// The rows of "weapon" (23), "npc" (4) or "tohit" (14); none for any other name.
std::vector<WeaponOverrideField> data_override_fields(std::string_view table);
// Table and field names are compared after folding A-Z to lower case.
std::optional<WeaponOverrideField> find_data_override_field(std::string_view table,
                                                            std::string_view field);

// "weapon 112 clip", "tohit runAccFactor": the parser's duplicate check and
// the mods loader's conflict check key on it.
std::string data_override_key(const DataOverride& entry);

// The number form of every message and of the applied-overrides summary.
std::string format_override_number(double value);

std::vector<DataOverride> parse_data_overrides(ByteSpan text, std::string_view source);

// An override with the mod that supplied it, as the mods loader merges them.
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

// Patches GAMEDATA/COMMON/WEAPONS.WDB or a level's GAMEDATA/<LEVEL>/DATA.POP
// (`path` as the disc image spells it); any other path is not replaced.
// `applied`, when given, is cleared once the path matches and receives each
// change as it is made.
DataOverridesResult apply_data_overrides(const std::vector<DataOverrideEntry>& overrides,
                                         std::string_view path, ByteSpan bytes,
                                         std::vector<AppliedOverride>* applied = nullptr);

using ToHitBlock = std::array<float, 14>;

// Writes every [tohit] value into the block; returns the number written.
std::size_t apply_tohit_overrides(const std::vector<DataOverrideEntry>& overrides,
                                  ToHitBlock& block);
// The [tohit] entries in list order as (field, value) pairs.
std::vector<std::pair<std::string, float>> tohit_overrides(
    const std::vector<DataOverrideEntry>& overrides);

// "<name>: <n> field(s) from <mods> (<label> <old> -> <new>, ...)".
std::string format_applied_overrides(std::string_view name,
                                     const std::vector<AppliedOverride>& changes);

}  // namespace tovik
