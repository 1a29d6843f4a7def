#pragma once
// The text that tells two mod sets apart at a level boundary: every enabled
// mod with its location and volume, every entry with its file and the mods
// it shadows, and the size and last write time of each file a folder mod
// supplies, so that a mod edited in place is noticed as well as one added
// or removed. The text is only ever compared, never shown or stored.

#include "mod_set.h"

#include <filesystem>
#include <string>

namespace tovik::mods {

// Empty for no set and for a set without entries.
std::string mod_set_signature(const ModSet* set);

// The path in UTF-8 with every "\\" made "/".
std::string path_text(const std::filesystem::path& path);

// " -" when the size cannot be read, else " <size>@<last write time>" (time
// 0 when it cannot be read).
void append_file_stamp(std::string& text, const std::filesystem::path& path);

// "|" + the path text, then the file's stamp when the path is set and it is
// a loose file of a folder mod (an archive's members are covered by the
// archive's own stamp on the mod's line).
void append_entry_path(std::string& text, const std::filesystem::path& path, const Mod* mod);

}  // namespace tovik::mods
