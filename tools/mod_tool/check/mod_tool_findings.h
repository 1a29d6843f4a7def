#pragma once
// How validate and its checks report: one classed line per finding, counted
// for the closing line and the exit status, and one label form for every
// replacement they speak of.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "mod_set.h"

namespace tovik::mod_tool {

// The run's findings; plain information lines ("  " + text) count nowhere.
struct ValidateCounts {
    std::uint64_t error_count = 0;
    std::uint64_t warning_count = 0;
    std::uint64_t note_count = 0;
    std::ostream* out = nullptr;  // standard output when null
};

// "  ERROR: ", "  warning: " or "  note: " + text + line feed, then one more
// on the matching counter.
void report_error(ValidateCounts& counts, std::string_view text);
void report_warning(ValidateCounts& counts, std::string_view text);
void report_note(ValidateCounts& counts, std::string_view text);

// Where the counts' lines go.
std::ostream& report_stream(const ValidateCounts& counts);

// "%.1f MB" of bytes / 1048576.
std::string format_megabytes(std::uint64_t bytes);

// The kind's prefix ("textures/by-hash/", "audio_overrides ",
// "movie_overrides ", else kind + "/"), the key, " <- " and the winning mod.
std::string entry_label(const mods::EntryRow& entry);

}  // namespace tovik::mod_tool
