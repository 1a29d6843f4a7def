#pragma once
// The mods log: one line per applied mod change, printed with the prefix
// "Mods (port-only): ". Lines are dropped while no mod set is published, and
// a line already written for the current set is not written again.

#include <string>
#include <string_view>

namespace tovik::mods {

void mods_log(std::string_view line);

// A copy with the bytes a..z turned into A..Z; every other byte, those of
// multi-byte UTF-8 characters included, unchanged.
std::string upper_ascii(std::string_view text);

}  // namespace tovik::mods
