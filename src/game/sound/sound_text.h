#pragma once
// Small text helpers of the sound log lines and disc paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// Lower-case hexadecimal without leading zeros ("0" for zero).
std::string hex_text(std::uint64_t value);

// A disc path split at every backslash and slash, empty components dropped.
std::vector<std::string> split_disc_path(std::string_view path);

}  // namespace tovik
