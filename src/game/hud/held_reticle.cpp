/*
 * Steps the cycle index and, when that gives no usable entry, falls back to the held item.
 */
#include "held_reticle.h"

namespace tovik {

std::int32_t next_held_index(bool cycling, bool request, const HudCrosshairRecord& held,
                             const std::optional<std::int32_t>& cycle, bool hand_check) {
    if (!cycling) return -1;
    std::optional<std::int32_t> cycled;
    if (!request && cycle) {
        // Adding as unsigned lets 2147483647 wrap to a negative index, which falls through to the
        // held item, instead of overflowing.
        cycled = static_cast<std::int32_t>(static_cast<std::uint32_t>(*cycle) + 1u);
        if (*cycled >= 0) return *cycled;
    }
    if (held.present != 0 && held.kind != 3 && held.kind != 4 && held.kind != 10 && hand_check) {
        if (request) return 0;
        const auto index = static_cast<std::int32_t>(held.word);
        return index < 0 ? 0 : index + 1;
    }
    return cycled.value_or(-1);
}

}  // namespace tovik
