#pragma once
// Conversions the NPC AI shares with the code that borrows its helpers.

#include <cstdint>

namespace tovik {

// The console's cvt.w.s as the NPC AI uses it: truncation toward zero,
// saturating at the 32-bit limits; a NaN raises "NPC AI: cvt.w.s of a NaN".
std::int32_t npc_float_to_int(float x);

}  // namespace tovik
