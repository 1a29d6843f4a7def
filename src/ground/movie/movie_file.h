#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tovik::movie {

// A movie file read at any offset, wherever its bytes lie (a loose file, a
// member of a ZIP archive): what the platform decoders read a movie through.
struct MovieFile {
    std::string name;  // the file's last path component, UTF-8
    std::uint64_t size = 0;
    // Fills the span from offset on; returns the bytes written, 0 at or past
    // the end. A short count means the end or a read error.
    std::function<std::uint64_t(std::uint64_t offset, std::span<std::uint8_t> out)> read;
};

}  // namespace tovik::movie
