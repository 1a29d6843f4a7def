// The presentation tests' window on Windows: the Win32 window with its
// Direct3D 11 device, always available; captures read by the window tests'
// BMP reader (no Python under Wine).

#include <sstream>

#include "bitmap_reader.h"
#include "present_window_support.h"

namespace tovik::test {

std::string present_window_unavailable() {
    return "";
}

std::string capture_pixels(const std::filesystem::path& bmp, const std::string& points,
                           const std::filesystem::path&) {
    const Bitmap image = read_bitmap(bmp);
    if (image.width == 0) return "not a 32-bit BMP";
    std::ostringstream out;
    out << image.width << " " << image.height;
    std::istringstream in(points);
    for (std::string point; in >> point;) {
        const std::size_t comma = point.find(',');
        const int x = std::stoi(point.substr(0, comma));
        const int y = std::stoi(point.substr(comma + 1));
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
            out << " (outside)";
            continue;
        }
        const std::uint32_t p = image.pixel(x, y);
        out << " (" << ((p >> 16) & 0xFF) << ", " << ((p >> 8) & 0xFF) << ", " << (p & 0xFF) << ")";
    }
    return out.str();
}

}  // namespace tovik::test
