#include "npc_conversions.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"

namespace tovik {

std::int32_t npc_float_to_int(float x) {
    if (std::isnan(x)) throw std::runtime_error("NPC AI: cvt.w.s of a NaN");
    return cvt_w_s(x);
}

}  // namespace tovik
