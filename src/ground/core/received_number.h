#pragma once
// Whether a number another console sent is one the game's routines take:
// zero or a normal number no larger than a limit in magnitude. The test
// reads the number's bits, never its value: the game thread treats
// subnormal operands as zero, so there an arithmetic test would take a
// subnormal for 0 and let it through to a routine that refuses it.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tovik {

inline bool received_float_ok(std::uint32_t bits, float limit) {
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude == 0) return true;
    const std::uint32_t exponent = magnitude >> 23;
    if (exponent == 0 || exponent == 0xFF) return false;
    return std::bit_cast<float>(magnitude) <= limit;
}

inline bool received_double_ok(std::uint64_t bits, double limit) {
    const std::uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFFull;
    if (magnitude == 0) return true;
    const std::uint64_t exponent = magnitude >> 52;
    if (exponent == 0 || exponent == 0x7FF) return false;
    return std::bit_cast<double>(magnitude) <= limit;
}

// A refused number as a refusal line shows it. A subnormal single is
// widened through its bits, since widening it by arithmetic on the game
// thread would show the 0 the thread takes it for.
inline std::string received_number_text(std::uint64_t bits, bool twice) {
    char shown[40];
    const auto single = static_cast<std::uint32_t>(bits);
    if (twice) {
        const bool subnormal =
            (bits & 0x7FF0000000000000ull) == 0 && (bits & 0x000FFFFFFFFFFFFFull) != 0;
        if (subnormal)
            std::snprintf(shown, sizeof shown, "subnormal 0x%016llx",
                          static_cast<unsigned long long>(bits));
        else
            std::snprintf(shown, sizeof shown, "%g", std::bit_cast<double>(bits));
    } else if ((single & 0x7F800000u) == 0 && (single & 0x007FFFFFu) != 0) {
        const double magnitude = std::ldexp(static_cast<double>(single & 0x007FFFFFu), -149);
        std::snprintf(shown, sizeof shown, "%g",
                      (single & 0x80000000u) != 0 ? -magnitude : magnitude);
    } else {
        std::snprintf(shown, sizeof shown, "%g", static_cast<double>(std::bit_cast<float>(single)));
    }
    return shown;
}

}  // namespace tovik
