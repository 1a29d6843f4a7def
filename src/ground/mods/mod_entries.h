#pragma once
// Building a Mod set's entries from its mods: the four top folders (files/,
// textures/, models/, sounds/) and what each manifest declares (wide images,
// sound, movie and data overrides). The first mod in the set's order keeps a
// key; a later one is recorded as shadowed. Every problem drops one file with
// one log line; nothing refuses a whole mod.

#include "mod_set.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mods {

// The entry key of a path relative to its top folder: its elements upper-cased
// and joined with "/"; none, with `reason` set to "a path component is not
// plain ASCII", "an empty or relative path component" or "an empty path".
std::optional<std::string> check_mod_path(const std::filesystem::path& path, std::string& reason);

// SYSTEM.CNF, the executable and the movie archive with its members.
bool is_irreplaceable(std::string_view key);

// The manifest's overrides test; a refused file gets the line
// "<mod>: ignored <shown> (not in its manifest's overrides=)".
bool filter_by_overrides(std::vector<std::string>& log, const Mod& mod, const std::string& key,
                         const std::string& shown);

// Adds the entry when the key is new (true); otherwise writes the line of a
// file supplied twice by one mod or shadowed by an earlier mod (false).
bool add_path_entry(std::vector<std::string>& log, KeyMap<FileEntry>& entries,
                    const std::string& key, const std::filesystem::path& source, const Mod& mod,
                    const std::string& shown);
bool add_hash_entry(std::vector<std::string>& log, std::map<std::uint64_t, HashEntry>& entries,
                    std::uint64_t hash, const std::filesystem::path& source, const Mod& mod,
                    const std::string& shown);

// Inserts every proper prefix of the key that ends just before a "/".
void add_key_parents(KeySet& set, std::string_view key);

}  // namespace tovik::mods
