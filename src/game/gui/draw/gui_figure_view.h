#pragma once
// The projection and the model fitting of 3-D models shown inside GUI
// widgets: the fixed figure projection, the fitting of a model's bounds into
// a widget's screen box, and the full model view (the fitting with a turn
// about the model's centre and a fade). Matrices are row-major and applied
// to row vectors; A x B applies A first. The arithmetic keeps the console's
// float rules (flushed denormals, its division by zero).

#include <array>
#include <cstdint>

#include "console_matrix.h"

namespace tovik {

// The screen box of a widget: x, y, width, height; y decreases downwards.
using GuiScreenBox = std::array<float, 4>;

struct GuiModelView {
    // fit, pivot (the turn about the model's centre) and model = pivot x fit.
    std::array<ConsoleMatrix, 3> matrices{};
    // 128 for an opaque model, else the fade's byte.
    std::uint8_t flag = 0;
};

ConsoleMatrix figure_projection();

// The model matrix that puts the bounds (minimum and maximum corners) into
// the box under the current matrix `top`.
ConsoleMatrix fit_model_to_box(const ConsoleMatrix& top, const GuiScreenBox& box, const ConsoleVector& minimum,
                               const ConsoleVector& maximum);

// The fitting 200 units deeper, turned by `rotation` about the model's
// centre, with the alpha of the fade (0 opaque, 1 gone); a NaN fade raises
// "gui draw: unhosted cvt.w.s of NaN (00440e74)".
GuiModelView compute_gui_model_view(const ConsoleMatrix& top, const GuiScreenBox& box, const ConsoleVector& minimum,
                                    const ConsoleVector& maximum, const ConsoleMatrix& rotation, float fade);

}  // namespace tovik
