/*
 * Writes the findings of a validate run and counts them by class, so the printed lines and the
 * counters cannot drift apart. The three public report calls share one helper and differ in the
 * word and the counter they hand it.
 */
#include "mod_tool_findings.h"

#include <cstdio>
#include <iostream>

namespace tovik::mod_tool {

namespace {

// The counter is a reference into the same counts, so the caller picks which total goes up.
void report(ValidateCounts& counts, std::string_view word, std::string_view text,
            std::uint64_t& counter) {
    report_stream(counts) << "  " << word << text << '\n';
    ++counter;
}

}  // namespace

std::ostream& report_stream(const ValidateCounts& counts) {
    return counts.out != nullptr ? *counts.out : std::cout;
}

void report_error(ValidateCounts& counts, std::string_view text) {
    report(counts, "ERROR: ", text, counts.error_count);
}

void report_warning(ValidateCounts& counts, std::string_view text) {
    report(counts, "warning: ", text, counts.warning_count);
}

void report_note(ValidateCounts& counts, std::string_view text) {
    report(counts, "note: ", text, counts.note_count);
}

std::string format_megabytes(std::uint64_t bytes) {
    // Room enough for any input: the largest 64-bit size prints as 17592186044416.0 MB.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

std::string entry_label(const mods::EntryRow& entry) {
    std::string prefix;
    if (entry.kind == "by-hash") {
        prefix = "textures/by-hash/";
    } else if (entry.kind == "audio") {
        prefix = "audio_overrides ";
    } else if (entry.kind == "movies") {
        prefix = "movie_overrides ";
    } else {
        prefix = entry.kind + "/";
    }
    // An entry without a mod keeps the arrow and ends in an empty name.
    return prefix + entry.key + " <- " + (entry.mod != nullptr ? entry.mod->name : std::string());
}

}  // namespace tovik::mod_tool
