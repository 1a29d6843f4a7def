/*
 * Prints a 32-bit value through nine bytes, eight digits plus the terminator.
 */
#include "console_address.h"

#include <cstdio>

namespace tovik {

std::string hex8(std::uint32_t address) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(address));
    return text;
}

}  // namespace tovik
