#include "overlay_reference.h"

#include <algorithm>
#include <cstdio>

namespace tovik {

namespace {

// The font as its table gives it, written apart from the program's: the
// character, then its seven rows in hexadecimal, top row first, bit 4 the
// leftmost column.
const char* const font_table[] = {
    "0 0E 11 13 15 19 11 0E", "1 04 0C 04 04 04 04 0E", "2 0E 11 01 02 04 08 1F",
    "3 1F 02 04 02 01 11 0E", "4 02 06 0A 12 1F 02 02", "5 1F 10 1E 01 01 11 0E",
    "6 06 08 10 1E 11 11 0E", "7 1F 01 02 04 08 08 08", "8 0E 11 11 0E 11 11 0E",
    "9 0E 11 11 0F 01 02 0C", "A 0E 11 11 1F 11 11 11", "B 1E 11 11 1E 11 11 1E",
    "C 0E 11 10 10 10 11 0E", "D 1C 12 11 11 11 12 1C", "E 1F 10 10 1E 10 10 1F",
    "F 1F 10 10 1E 10 10 10", "G 0E 11 10 17 11 11 0F", "H 11 11 11 1F 11 11 11",
    "I 0E 04 04 04 04 04 0E", "J 07 02 02 02 02 12 0C", "K 11 12 14 18 14 12 11",
    "L 10 10 10 10 10 10 1F", "M 11 1B 15 15 11 11 11", "N 11 11 19 15 13 11 11",
    "O 0E 11 11 11 11 11 0E", "P 1E 11 11 1E 10 10 10", "Q 0E 11 11 11 15 12 0D",
    "R 1E 11 11 1E 14 12 11", "S 0F 10 10 0E 01 01 1E", "T 1F 04 04 04 04 04 04",
    "U 11 11 11 11 11 11 0E", "V 11 11 11 11 11 0A 04", "W 11 11 11 15 15 15 0A",
    "X 11 11 0A 04 0A 11 11", "Y 11 11 11 0A 04 04 04", "Z 1F 01 02 04 08 10 1F",
    ". 00 00 00 00 00 0C 0C", ": 00 0C 0C 00 0C 0C 00", "/ 00 01 02 04 08 10 00",
    "( 02 04 08 08 08 04 02", ") 08 04 02 02 02 04 08", "- 00 00 00 1F 00 00 00",
    "% 18 19 02 04 08 13 03", "= 00 00 1F 00 1F 00 00", "  00 00 00 00 00 00 00",
};

// Whether the pixel at column `x`, row `y` of character `c` is lit.
bool lit(char c, int x, int y) {
    for (const char* entry : font_table) {
        if (entry[0] != c) continue;
        unsigned rows[7];
        std::sscanf(entry + 2, "%x %x %x %x %x %x %x", &rows[0], &rows[1], &rows[2], &rows[3],
                    &rows[4], &rows[5], &rows[6]);
        return (rows[y] >> (4 - x)) & 1;
    }
    return false;
}

}  // namespace

// A pixel-by-pixel rendering of upper-case text: cells of 6 x 9, the text
// three cells' units in from the edges.
OverlayImage reference_overlay(const std::vector<std::string>& lines, int s) {
    OverlayImage image;
    std::size_t longest = 0;
    for (const auto& line : lines) longest = std::max(longest, line.size());
    image.width = s * (6 * longest + 5);
    image.height = s * (9 * lines.size() + 4);
    image.pixels.resize(std::size_t{image.width} * image.height);
    for (std::uint32_t py = 0; py < image.height; ++py) {
        for (std::uint32_t px = 0; px < image.width; ++px) {
            const int ux = static_cast<int>(px) / s - 3, uy = static_cast<int>(py) / s - 3;
            bool on = false;
            if (ux >= 0 && uy >= 0 && ux % 6 < 5 && uy % 9 < 7) {
                const std::size_t line = uy / 9, column = ux / 6;
                if (line < lines.size() && column < lines[line].size())
                    on = lit(lines[line][column], ux % 6, uy % 9);
            }
            image.pixels[std::size_t{py} * image.width + px] = on ? 0xFFF8F8F0u : 0xFF101018u;
        }
    }
    return image;
}

// Every glyph of the font, 16 a line.
std::vector<std::string> all_glyph_lines() {
    std::vector<std::string> lines(1);
    for (const char* entry : font_table) {
        if (lines.back().size() == 16) lines.emplace_back();
        lines.back() += entry[0];
    }
    return lines;
}

}  // namespace tovik
