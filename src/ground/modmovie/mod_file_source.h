#pragma once
// Byte sources over a mod's movie files, which lie loose in the mod's folder
// or inside its ZIP archive. Movies can be large, so they are not read whole:
// a stored member is read in place after its local header, and only a
// deflated member is inflated into memory, once, when the source is made.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "movie_file.h"

namespace tovik::mods {

// Fills the span from where the previous call stopped and returns the bytes
// written; 0 means the end. A read error gives a short count, so the reader
// takes it as the end. Copies share one position.
using ModFileSource = std::function<std::uint64_t(std::span<std::uint8_t>)>;

// A sequential source over the file at path. Throws std::runtime_error
// "cannot open <path>", "no member <member> in <archive>" or "bad local
// header of <member> in <archive>", and the archive's own errors for a
// deflated member (its size or CRC-32 do not match).
ModFileSource mod_file_source(const std::filesystem::path& path);

// The same file with positioned reads and its size, named by its last path
// component (the member's, inside an archive). Throws what mod_file_source
// throws, and the file system's error when a loose file cannot be sized.
movie::MovieFile mod_movie_file(const std::filesystem::path& path);

}  // namespace tovik::mods
