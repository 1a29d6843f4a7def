#pragma once
// Generated texts laid out by a Python model of the text layout
// (make_text_layout_model.py) with their line counts, lines and cursors.

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::test {

struct TextLayoutCase {
    std::string text;
    std::int32_t x, y, width, height;
    std::uint8_t alignment;
    bool bottom_anchor, vertical_centre, single_line;
    float split_factor;
    std::string count;
    std::string lines;
    std::string cursors;
};

extern const std::vector<TextLayoutCase> kTextLayoutCases;

}  // namespace tovik::test
