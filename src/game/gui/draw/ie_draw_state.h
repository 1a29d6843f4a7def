#pragma once
// The draw state shared by the widget painter, text drawing, IE screen
// drawing, the play overlay, the HUD map and the figures: a stack of 4x4
// matrices (row-major, row vectors, translation in the last row) with its
// dirty flag, the draw flags and texture-slot modes of IE batches, the hooks
// of host-drawn IE elements, the clip matrix and the anchor and band marks.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "console_matrix.h"
#include "gui_draw_list.h"

namespace tovik {

struct IeDrawState {
    // The overlay's initial state: one identity matrix, current.
    std::vector<ConsoleMatrix> matrices{kConsoleIdentity};
    std::int32_t depth = 0;
    std::uint8_t matrix_dirty = 0;
    // Copied into every IE batch's flags word (0x1 textured); the painter
    // sets 0x4 while it draws a canvas.
    std::int32_t flags = 0;
    std::int32_t texture_slot = 0;
    std::uint64_t batch_words = 0;
    std::int32_t reserved_count = 0;
    std::map<std::int32_t, std::int32_t> slot_modes;
    std::function<std::pair<ConsoleVector, ConsoleVector>(std::uint32_t element)> element_bounds;
    std::function<void(GuiDrawList&, IeDrawState&, std::uint32_t element)> element_draw;
    ConsoleMatrix clip_matrix = kConsoleIdentity;
    std::uint8_t has_clip = 0;
    std::uint8_t screen_space = 1;
    std::uint8_t clip_used = 0;
    std::int32_t anchor_node = -1;
    std::int32_t anchor = 0;
    std::int32_t band_node = -1;
    std::array<float, 2> band{};

    // The matrix at `depth`, the stack growing with zero matrices up to it;
    // a negative depth is "IE draw 003ed290: matrix stack depth below zero".
    ConsoleMatrix& top_matrix();
    // The same without growing the stack: a level not reached yet reads as
    // the zero matrix it would be grown with.
    ConsoleMatrix top_matrix() const;
    // Copies the current matrix one level up and makes the copy current.
    // Callers pop by decrementing `depth` and setting `matrix_dirty`.
    ConsoleMatrix& push_matrix();
};

}  // namespace tovik
