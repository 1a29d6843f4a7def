#pragma once
// The pack command: each mod folder into one classic ZIP archive that the
// game loads as a mod, proven by reading every member back and by indexing
// folder and archive as mods, before it replaces an older archive.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

// One file of a mod being packed: its path relative to the mod folder ("/"
// separators, UTF-8) and its bytes.
struct PackEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The entry named manifest.txt (in any case) at the folder's root; raises
// "no manifest.txt at the folder's root" when there is none.
PackEntry& manifest_entry_of(std::vector<PackEntry>& entries);

// The archive's bytes: every entry at most 2 GiB, names checked, each stored
// or deflated (movies always stored), members in byte order of their names.
std::vector<std::uint8_t> build_zip_bytes(std::vector<PackEntry> entries);

// Writes the archive to archive + ".tmp", hands that file to `prove`, and
// moves it over the archive only when `prove` returns; when anything fails
// the temporary file is removed and an older archive stays as it was.
void write_zip_archive(const std::filesystem::path& archive, std::vector<PackEntry> entries,
                       const std::function<void(const std::filesystem::path& written)>& prove);

// "pack [--iso <file>] [--out <file.zip>] [--platform pc|tesk] [--max-size
// <px>] <mod folder>...": 0, or a thrown error.
int pack_mods(const Options& options);

}  // namespace tovik::mod_tool
