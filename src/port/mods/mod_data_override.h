#pragma once
// One field assignment of a mod's data overrides file (".ini"), as the mods
// record it. The reader of those files belongs to the game data formats and
// is not built yet; when it lands, it returns this record.

#include <cstdint>
#include <string>

namespace tovik {

struct DataOverride {
    std::string kind;      // "weapon", "npc" or "tohit": the section's table
    std::string selector;  // record id, "<level> <npc>" or empty for "tohit"
    std::string field_name;
    double value = 0.0;
    std::string file;  // the file's path as the manifest wrote it
    std::uint32_t line = 0;
};

}  // namespace tovik
