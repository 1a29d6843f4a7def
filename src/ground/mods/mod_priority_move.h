#pragma once
// Moving a mod one place up or down in the load order. The order lives only
// in the mods' own manifests (priority high first, then the upper-cased
// name), so a move rewrites the "priority" lines of as few manifests as it
// can, keeping every other byte of each file, inside its ZIP archive when
// the mod is zipped.

#include "mod_management.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mods {

// One planned rewrite of a manifest's priority.
struct PriorityChange {
    std::string mod_name;
    std::filesystem::path root;  // the folder of manifest.txt (inside the archive if zipped)
    std::int32_t old_priority = 0;
    std::int32_t new_priority = 0;
    std::filesystem::path archive;  // empty for a folder mod
    bool operator==(const PriorityChange&) const = default;
};

// The changes that move list[index] one place up (direction -1) or down
// (+1) among the leading mods with a manifest: raising mods above it or
// lowering mods below it, whichever changes fewer (up prefers raising, down
// lowering). Empty when the mod cannot move that way. A plan that would step
// a priority past the 32-bit range is not taken; when neither can be taken
// the move fails with "<name> cannot move up/down: the priorities would
// leave -2147483648..2147483647".
std::vector<PriorityChange> plan_priority_move(const std::vector<ModStatus>& list,
                                               std::size_t index, int direction);

// Reads every planned manifest first and checks that it still holds the old
// priority and that its rewritten text parses; only then writes them, in
// order. A manifest changed since the list was read fails the whole move
// with "<mod>'s manifest changed since it was read (priority is no longer
// <old>)" before anything is written. A folder mod's manifest is written to
// "manifest.txt.tmp" and moved over the file ("Cannot write <path>" when
// that fails); a zipped mod's archive is rewritten with the member replaced.
// A write that fails part way leaves the manifests written before it changed.
void set_manifest_priority(const std::vector<PriorityChange>& changes);

// The text with the first line whose key (trimmed, any ASCII case) is `key`
// replaced by key=value, keeping its "\r" and "\n", or with that line
// appended (after a line ending when the text lacks a final one, with
// "\r\n" when the text uses it). Every other byte stays. The result must
// parse as a manifest; the parser's error passes out otherwise.
std::string set_manifest_key(std::string_view text, std::string_view key, std::string_view value);

}  // namespace tovik::mods
