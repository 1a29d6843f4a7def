#pragma once
// How the enabled mods resolve against each other, for people: entries that
// a mod shadows in another, entries layered over another mod's whole-file
// replacement, and the files ignored while the mods were read.

#include "mod_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::mods {

struct EntryResolution {
    std::string status;  // "shadowed" or "layered"
    std::string what;    // "textures/<key>", "wide.<name>", "files/<key>", ...
    std::string winner;
    std::vector<std::string> losers;
    std::string note;  // a layered entry's explanation
};

struct ResolutionSummary {
    std::vector<std::string> lines;
    std::uint64_t shadowed = 0;
    std::uint64_t layered = 0;
    std::uint64_t ignored = 0;
};

std::vector<EntryResolution> entry_resolutions(const ModSet& set);

// The ignored lines of the scan, each resolution, then the count line.
ResolutionSummary resolution_summary(const ModSet& set, const std::vector<std::string>& scan_lines);

}  // namespace tovik::mods
