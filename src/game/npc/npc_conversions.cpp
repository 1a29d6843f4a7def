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
    return static_cast<std::uint32_t>(cvt_w_s(seconds * 1000.0f));
}

}  // namespace tovik
