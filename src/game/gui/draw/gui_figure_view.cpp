/*
 * Builds the matrices that place a 3-D model in a widget's screen box. Both fitting calls go
 * through fit_with_base, which finds one uniform scale and a translation, and they differ in the
 * base depth they hand it. The full model view then wraps a turn about the model's centre around
 * that fit and turns the fade into a byte. No state is kept between calls.
 */
#include "gui_figure_view.h"

#include <cmath>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_text_run.h"
#include "ie_screen_draw.h"

namespace tovik {

namespace {

constexpr std::uint32_t kFadeConversion = 0x00440e74;

float add(float a, float b) { return add_flush_denormal(a, b); }
float sub(float a, float b) { return sub_flush_denormal(a, b); }
float mul(float a, float b) { return mul_flush_denormal(a, b); }

struct Fit {
    ConsoleMatrix matrix;
    float cx, cy, cz;
};

// Box fitting with the z base that the caller computes from the current
// matrix's translation.
Fit fit_with_base(const ConsoleMatrix& top, const GuiScreenBox& box, const ConsoleVector& minimum,
                  const ConsoleVector& maximum, float z_base) {
    const float cx = mul(add(maximum[0], minimum[0]), 0.5F);
    const float cy = mul(add(maximum[1], minimum[1]), 0.5F);
    const float cz = mul(add(maximum[2], minimum[2]), 0.5F);
    const float dx = sub(maximum[0], minimum[0]);
    const float dy = sub(maximum[1], minimum[1]);
    const auto [x, y, w, h] = box;
    // Centre of the box. As y falls downwards, half the height comes off y: the box {10, 100, 40,
    // 40} has its centre at (30, 80).
    const float bx = mul(add(add(w, x), x), 0.5F);
    const float by = mul(add(sub(y, h), y), 0.5F);
    const float sw = gui::gui_div(w, dx);
    const float sh = gui::gui_div(h, dy);
    // The smaller ratio keeps the proportions and fits both ways: bounds of 2 x 4 in a 40 x 40 box
    // give 20 and 10, so s is 10.
    const float s = sh < sw ? sh : sw;
    const float ns = -s;
    const ConsoleMatrix m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0,
                             add(mul(cx, ns), add(bx, top[12])),
                             add(mul(cy, ns), add(by, top[13])),
                             add(mul(cz, ns), z_base),
                             top[15]};
    const ConsoleMatrix scale = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    return {zh_matrix_product(scale, m), cx, cy, cz};
}

// The depth twice over: (d + d) x 0.5 + tz.
float z_base_of(float depth, float tz) { return add(mul(add(depth, depth), 0.5F), tz); }

}  // namespace

ConsoleMatrix figure_projection() {
    // The half angle is about 30 degrees, so f is about 1.732. Row vectors get w = 5 - y, which
    // puts the eye at y = 5, z = 1.5 with z as up; after the divide, w = 1 has depth -1 and w = 40
    // has depth +1.
    const double f = 1.0 / std::tan(0.5236);
    const double near_plane = 1.0;
    const double far_plane = 40.0;
    const double up = f * 4.0 / 3.0;
    const double depth = (far_plane + near_plane) / (far_plane - near_plane);
    return {static_cast<float>(-f), 0, 0, 0,
            0, 0, static_cast<float>(-depth), -1,
            0, static_cast<float>(up), 0, 0,
            0, static_cast<float>(-1.5 * up),
            static_cast<float>(5.0 * depth + (far_plane * -2.0 * near_plane) / (far_plane - near_plane)), 5};
}

ConsoleMatrix fit_model_to_box(const ConsoleMatrix& top, const GuiScreenBox& box, const ConsoleVector& minimum,
                               const ConsoleVector& maximum) {
    return fit_with_base(top, box, minimum, maximum, z_base_of(top[14], top[14])).matrix;
}

GuiModelView compute_gui_model_view(const ConsoleMatrix& top, const GuiScreenBox& box, const ConsoleVector& minimum,
                                    const ConsoleVector& maximum, const ConsoleMatrix& rotation, float fade) {
    const Fit f0 = fit_with_base(top, box, minimum, maximum, z_base_of(add(top[14], 200.0F), top[14]));
    ConsoleMatrix to_centre = kConsoleIdentity;
    to_centre[12] = f0.cx;
    to_centre[13] = f0.cy;
    to_centre[14] = f0.cz;
    ConsoleMatrix back = kConsoleIdentity;
    back[12] = -f0.cx;
    back[13] = -f0.cy;
    back[14] = -f0.cz;
    // Negates w. The fit and the pivot each carry this once, so it cancels in their product, where
    // a point p becomes (p - c) turned, plus c, and is then fitted.
    back[15] = -1.0F;
    GuiModelView view;
    view.matrices[0] = zh_matrix_product(back, zh_matrix_product(to_centre, f0.matrix));
    view.matrices[1] = zh_matrix_product(back, zh_matrix_product(rotation, to_centre));
    view.matrices[2] = zh_matrix_product(view.matrices[1], view.matrices[0]);
    // A fade of 0.5 gives 32 and a fade of 1 gives 0; exactly 0 skips the formula.
    view.flag = fade == 0.0F ? 128
                             : static_cast<std::uint8_t>(
                                   cvt_w_s_checked(mul(sub(1.0F, fade), 64.0F), kFadeConversion) & 0xFF);
    return view;
}

}  // namespace tovik
