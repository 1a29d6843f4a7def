#pragma once
// Conversions the NPC AI shares with the code that borrows its helpers.

#include <cstdint>

namespace tovik {

// The console's cvt.w.s as the NPC AI uses it: truncation toward zero,
// saturating at the 32-bit limits; a NaN raises "NPC AI: cvt.w.s of a NaN".
std::int32_t npc_float_to_int(float x);

// A delay in seconds as the console's deferred delete stores it: whole
// milliseconds, truncated toward zero, 0x7fffffff at or above 2^31 and
// 0x80000000 at or below -2^31. A non-finite delay raises "003cb230:
// non-finite ZH delay operand is not hosted".
std::uint32_t zh_delay_ms(float seconds);

}  // namespace tovik
