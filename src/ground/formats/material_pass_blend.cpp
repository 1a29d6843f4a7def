/*
 * Splits a raw RQ ALPHA_1 value into its selectors and maps the drawable combinations to a blend
 * kind; the rest give nullopt or, through require_rq_alpha, an exception.
 */
#include "material_pass_blend.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tovik {

std::optional<AlphaBlend> decode_rq_alpha(std::uint64_t value) {
    const unsigned a = value & 3u;
    const unsigned b = (value >> 2) & 3u;
    const unsigned c = (value >> 4) & 3u;
    const unsigned d = (value >> 6) & 3u;
    const auto fix = static_cast<std::uint8_t>(value >> 32);
    if (d != 1 || (c != 0 && c != 2)) return std::nullopt;
    // The value 0x4000000068 gives a 0, b 2, c 2, d 1 and fix 0x40, hence factor 0.5 and kind 1 +
    // 3 = 4. A fix above 128 gives a factor above 1.
    const float factor = c == 2 ? static_cast<float>(fix) * (1.0f / 128.0f) : 1.0f;
    const std::uint32_t fixed = c == 2 ? 3 : 0;
    if (a == 0 && b == 1) return AlphaBlend{0 + fixed, factor};
    if (a == 0 && b == 2) return AlphaBlend{1 + fixed, factor};
    if (a == 2 && b == 0) return AlphaBlend{2 + fixed, factor};
    return std::nullopt;
}

std::optional<AlphaBlend> pass_alpha_blend(std::uint32_t pass_kind,
                                           std::optional<std::uint64_t> value) {
    if (!value) return std::nullopt;
    switch (pass_kind) {
        case 2:
        case 10:
        case 11:
        case 12:
        case 14:
            return decode_rq_alpha(*value);
        default:
            return std::nullopt;
    }
}

AlphaBlend require_rq_alpha(std::uint64_t value) {
    if (const auto blend = decode_rq_alpha(value)) return *blend;
    // Room for the sixteen hex digits of a 64-bit value and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(value));
    throw std::runtime_error(std::string("Unsupported RQ ALPHA_1 selection 0x") + hex);
}

}  // namespace tovik
