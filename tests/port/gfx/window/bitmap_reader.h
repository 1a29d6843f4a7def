#pragma once
// The window's captures read back: a 32-bit BMP as top-down B, G, R, A rows.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovik {

struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bgra;
    // The pixel as a little-endian word: B | G << 8 | R << 16 | A << 24.
    std::uint32_t pixel(int x, int y) const;
};

// Empty (0 x 0) when the file is not a 32-bit BMP.
Bitmap read_bitmap(const std::filesystem::path& path);

}  // namespace tovik
