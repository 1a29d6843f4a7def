#pragma once
// What a player's mods are, as LAN and online hosts judge them before the
// player joins: whether the enabled mods change only how the game looks and
// sounds (cosmetic) or also how it plays (gameplay), how many entries of each
// sort they supply, their names, and two SHA-256 fingerprints: one over every
// file of every enabled mod, one over the gameplay content alone, so that two
// players with the same gameplay mods agree whatever cosmetic mods they add.

#include "mod_report.h"
#include "mod_set.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik::mods {

// 1 (cosmetic) or 2 (gameplay). Data overrides are gameplay; a files/ entry
// is cosmetic when its last component's extension (after its last "."),
// upper-cased, is TDX, FNT, QSN or VPK, and gameplay otherwise (also without
// an extension); every other kind is cosmetic.
std::uint8_t entry_impact(std::string_view kind, std::string_view key);

// Empty without mods; else the SHA-256, in lower-case hexadecimal, of the
// lines "mod " + upper-case name for each mod in resolution order, each
// followed by "<relative path> <file's SHA-256>" for every file below the
// mod's root (loose or in its archive), paths in UTF-8 with "/" separators
// and sorted byte-wise. Reading a file fails with read_mod_file's errors.
std::string content_fingerprint(const ModSet& set);

// Empty when nothing counts for gameplay; else the SHA-256 of the sorted
// lines "files <key> <file's SHA-256>" of the gameplay files/ entries and
// "data <override key> = <exact value>" of the data overrides, each line
// ending in a line feed.
std::string gameplay_fingerprint(const ModSet& set);

// The report of `set`; no set, or a set without mods, gives the empty report
// (kind none, no counts, empty texts, gameplay known).
online::ModReport build_mod_report(const ModSet* set);

// The report of the active Mod set, built once per installed set (the file
// reading and hashing run under the cache's lock) and copied out after. A
// build that fails passes its error on and leaves the cache as it was, so the
// next call tries again. Any thread may call it; while the installed set
// keeps its report, callers copy it without waiting on the lock.
online::ModReport lan_mods_summary();

}  // namespace tovik::mods
