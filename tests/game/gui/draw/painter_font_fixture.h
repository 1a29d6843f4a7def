#pragma once
// The font the painter tests draw with: glyphs 8 pixels wide plus an advance
// of 2, lines 10 high, under the callout font's handle.

#include "gui_font.h"

namespace tovik::test {

GuiFont painter_test_font();

}  // namespace tovik::test
