#pragma once
// Script-visible data that the engine supplies itself: the values of its
// external enums, the ToHitSettings tuning struct with its defaults, and the
// "game::" tuning variables with their defaults.

#include <cstdint>
#include <vector>

#include "script_image.h"
#include "script_value.h"

namespace tovik {

class ScriptContext;

// The values of an external enum by member position; none when the engine
// has no table of that name (compared ignoring ASCII case). Built once per
// process on first use, safely from any thread, and read-only afterwards.
const std::vector<std::uint32_t>* script_enum_tables(const ScriptEnum& enumeration);

// The 14 ToHitSettings fields in order, each a float with its default.
std::vector<EngineField> weapon_accuracy_keys();

// Defines "game::" + key for each of the 82 tuning variables that the
// context does not have yet; an existing engine variable keeps its value.
void declare_game_variables(ScriptContext& context);

}  // namespace tovik
