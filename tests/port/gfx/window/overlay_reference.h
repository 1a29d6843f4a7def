#pragma once
// The overlay's text drawn pixel by pixel from the font's table, written apart
// from the program's rasteriser, for tests to compare with.

#include <string>
#include <vector>

#include "frame_overlay.h"

namespace tovik {

OverlayImage reference_overlay(const std::vector<std::string>& lines, int scale);
// Every character of the font, 16 a line.
std::vector<std::string> all_glyph_lines();

}  // namespace tovik
