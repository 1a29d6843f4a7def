#pragma once
// One run of text in one font drawn at a pen position as a sprite-strip
// batch, optionally clipped to a horizontal band whose edges fade the text
// out; and the float-to-word conversion the text and widget drawing share.

#include <array>
#include <cstddef>
#include <cstdint>

#include "gui_draw_list.h"

namespace tovik {

class GuiFont;

// The console's truncating, saturating conversion; a NaN raises
// "gui draw: unhosted cvt.w.s of NaN (<site>)".
std::int32_t cvt_w_s_checked(float value, std::uint32_t site);

// A colour of floats (1 full) as vertex words (128 full), flushed and
// converted as vertex colours are.
std::array<std::int32_t, 4> colour_words(const std::array<float, 4>& colour);

struct TextRunClip {
    float left = 0.0f;
    float right = 0.0f;
    float fade = 0.0f;  // 0: no clipping
};

// Draws the text up to its zero byte; appends one batch when a glyph was
// drawn. Reading past `length` is an error.
void draw_text_run(GuiDrawList& list, const GuiFont& font, const std::uint8_t* text,
                   std::size_t length, const std::array<float, 4>& colour, float x, float y,
                   float z, const TextRunClip& clip = {});

// Unless flags bit 2 is set R, G and B are halved; the colour is written
// when `keep_colour` is 0; the values are converted to words.
void halve_colour_and_convert(std::uint32_t flags, const std::array<float, 4>& values,
                              std::array<float, 4> colour, std::uint8_t keep_colour,
                              std::array<float, 4>& colour_out,
                              std::array<std::int32_t, 4>& words_out);

}  // namespace tovik
