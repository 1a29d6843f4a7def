#pragma once
// Formatting of console addresses in messages: exactly eight lower-case
// hexadecimal digits, zero-padded ("004ffb8c").

#include <cstdint>
#include <string>

namespace tovik {

std::string hex8(std::uint32_t address);

}  // namespace tovik
