#include "npc_conversions.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"

namespace tovik {

std::int32_t npc_float_to_int(float x) {
    if (std::isnan(x)) throw std::runtime_error("NPC AI: cvt.w.s of a NaN");
    return cvt_w_s(x);
}

std::uint32_t zh_delay_ms(float seconds) {
    if (!std::isfinite(seconds))
        throw std::runtime_error("003cb230: non-finite ZH delay operand is not hosted");
    // The product is a single-precision operation on the console.
    const float ms = seconds * 1000.0f;
    if (ms >= 2147483648.0f) return 0x7FFFFFFFu;
    if (ms <= -2147483648.0f) return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(ms));
}

}  // namespace tovik
