#pragma once
// A mod's data overrides file: a small INI-like text with [weapon <id or
// display key>] sections that change weapon record fields, [npc <LEVEL> <id>]
// sections that change the health and armor of NPC records in a level's
// population file, and one [tohit] table of the fourteen to-hit settings.
// The parser checks everything that can be checked without the game's data
// and raises the first fault as "<source> line <n>: <what>". The mods apply
// the result (data_overrides_apply.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The value exactly, as the mods' gameplay fingerprint writes it: the shortest
// decimal text that reads back as the same double, in the exponent form only
// where that is shorter (1e+20), a negative value with "-"; non-finite values
// as format_override_number writes them.
std::string exact_override_number(double value);

std::vector<DataOverride> parse_data_overrides(ByteSpan text, std::string_view source);

}  // namespace tovik
