/*
 * Checks the matrices that fit a figure's bounds into a screen box, turn it about its centre and
 * project it, plus the alpha byte that fades it. Small cases with whole-number answers pin the
 * arithmetic by hand, and a table of precomputed cases then repeats the fit and the model view bit
 * for bit. Matrices are sixteen floats in row order, with translations in the last row.
 */
#include "gui_figure_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "error_text.h"
#ifdef TOVIK_HAVE_FIGURE_VIEW_MODEL
#include "figure_view_model.h"
#endif

namespace gui_figure_view_test {

using tovik::ConsoleMatrix;
using tovik::ConsoleVector;
using tovik::kConsoleIdentity;

// A 200 x 100 box whose centre is (100, 50).
constexpr tovik::GuiScreenBox kBox = {0, 100, 200, 100};

// Entry (row, column) lands at index 4 * row + column, so r3 fills indices 12 to 15.
ConsoleMatrix rows(std::array<float, 4> r0, std::array<float, 4> r1, std::array<float, 4> r2,
                   std::array<float, 4> r3) {
    return {r0[0], r0[1], r0[2], r0[3], r1[0], r1[1], r1[2], r1[3],
            r2[0], r2[1], r2[2], r2[3], r3[0], r3[1], r3[2], r3[3]};
}

TEST(GuiFigureView, BoundsFitTheBoxByTheSmallerRatio) {
    struct Case {
        const char* name;
        ConsoleMatrix top;
        ConsoleVector minimum, maximum;
        ConsoleMatrix fit;
    };
    // Indices 12 and 14 are the x and z translations. With scale 25 and centre (1, 2, 1) the last
    // row becomes 100 + 3 - 25 = 78, 50 - 50 = 0 and 2 * 10 - 25 = -5.
    ConsoleMatrix deeper = kConsoleIdentity;
    deeper[12] = 3;
    deeper[14] = 10;
    const Case cases[] = {
        // Width ratio 100, height ratio 25.
        {"centred", kConsoleIdentity, {-1, -2, -3, 0}, {1, 2, 3, 0},
         rows({25, 0, 0, 0}, {0, 25, 0, 0}, {0, 0, -25, 0}, {100, 50, 0, 1})},
        // A zero width divides to the largest float and loses to the height.
        {"no width", kConsoleIdentity, {0, -2, 0, 0}, {0, 2, 0, 0},
         rows({25, 0, 0, 0}, {0, 25, 0, 0}, {0, 0, -25, 0}, {100, 50, 0, 1})},
        // The centre moves against the scale; the depth is twice tz.
        {"off centre, deeper", deeper, {0, 0, 0, 0}, {2, 4, 2, 0},
         rows({25, 0, 0, 0}, {0, 25, 0, 0}, {0, 0, -25, 0}, {78, 0, -5, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tovik::fit_model_to_box(c.top, kBox, c.minimum, c.maximum), c.fit);
    }
}

TEST(GuiFigureView, TheModelViewTurnsAboutTheCentreAndFades) {
    const ConsoleVector minimum = {-1, -2, -3, 0};
    const ConsoleVector maximum = {1, 2, 3, 0};
    const tovik::GuiModelView view =
        tovik::compute_gui_model_view(kConsoleIdentity, kBox, minimum, maximum, kConsoleIdentity, 0.0F);
    // 200 units deeper; the centre's undo carries w = -1 into the fit.
    EXPECT_EQ(view.matrices[0], rows({25, 0, 0, 0}, {0, 25, 0, 0}, {0, 0, -25, 0}, {-100, -50, -200, -1}));
    EXPECT_EQ(view.matrices[1], rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, -1}));
    // This is the pivot times the fit: the pivot's last row holds just -1 in w, which turns the
    // fit's (-100, -50, -200, -1) into (100, 50, 200, 1).
    EXPECT_EQ(view.matrices[2], rows({25, 0, 0, 0}, {0, 25, 0, 0}, {0, 0, -25, 0}, {100, 50, 200, 1}));
    EXPECT_EQ(view.flag, 128);

    // Off centre, the identity turn still differs from the plain fit.
    const tovik::GuiModelView shifted =
        tovik::compute_gui_model_view(kConsoleIdentity, kBox, {0, 0, 0, 0}, {2, 4, 2, 0}, kConsoleIdentity, 0.0F);
    // The centre is (1, 2, 1), and the pivot's translation is minus twice that.
    EXPECT_EQ(shifted.matrices[1], rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-2, -4, -2, -1}));

    struct Case {
        float fade;
        std::uint8_t alpha;
    };
    // These fades follow 64 * (1 - fade): 0.25 gives 48, 0.5 gives 32 and -1 gives 128. A fade of
    // exactly zero does not; it gave 128 above, where the formula would give 64.
    for (const Case c : {Case{0.5F, 32}, Case{1.0F, 0}, Case{0.25F, 48}, Case{-1.0F, 128}}) {
        SCOPED_TRACE(c.fade);
        EXPECT_EQ(tovik::compute_gui_model_view(kConsoleIdentity, kBox, minimum, maximum, kConsoleIdentity, c.fade)
                      .flag,
                  c.alpha);
    }
    EXPECT_EQ(tovik::test::error_of([&] {
                  tovik::compute_gui_model_view(kConsoleIdentity, kBox, minimum, maximum, kConsoleIdentity,
                                                std::numeric_limits<float>::quiet_NaN());
              }),
              "gui draw: unhosted cvt.w.s of NaN (00440e74)");
}

TEST(GuiFigureView, TheFigureProjectionHasItsFixedValues) {
    const ConsoleMatrix p = tovik::figure_projection();
    // EXPECT_FLOAT_EQ accepts four units in the last place; the two whole numbers must match
    // exactly.
    EXPECT_FLOAT_EQ(p[0], -1.7320459F);
    EXPECT_FLOAT_EQ(p[6], -1.0512820F);
    EXPECT_EQ(p[7], -1.0F);
    EXPECT_FLOAT_EQ(p[9], 2.3093945F);
    EXPECT_FLOAT_EQ(p[13], -3.4640918F);
    EXPECT_FLOAT_EQ(p[14], 3.2051282F);
    EXPECT_EQ(p[15], 5.0F);
}

#ifdef TOVIK_HAVE_FIGURE_VIEW_MODEL
template <std::size_t N>
std::array<float, N> floats(const std::array<std::uint32_t, N>& words) {
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = std::bit_cast<float>(words[i]);
    return out;
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ, and a NaN matches
// itself when its bits agree.
template <std::size_t N>
std::array<std::uint32_t, N> words(const std::array<float, N>& values) {
    std::array<std::uint32_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = std::bit_cast<std::uint32_t>(values[i]);
    return out;
}
#endif

// Random boxes, bounds (some without width or height), current matrices,
// turns and fades: every matrix element and the alpha byte bit for bit as
// the numpy float32 model works them out.
TEST(GuiFigureView, FitAndModelViewMatchTheFloat32Model) {
#ifndef TOVIK_HAVE_FIGURE_VIEW_MODEL
    GTEST_SKIP() << "python3 with numpy was not found when the tests were configured";
#else
    // A short or empty table would let the loop below pass without checking much, so the size is
    // asserted first.
    ASSERT_GE(tovik::test::kFigureViewModelCases.size(), 300U);
    int index = 0;
    for (const tovik::test::FigureViewModelCase& c : tovik::test::kFigureViewModelCases) {
        SCOPED_TRACE(index++);
        const ConsoleMatrix top = floats(c.top);
        const tovik::GuiScreenBox box = floats(c.box);
        const ConsoleVector low = floats(c.minimum);
        const ConsoleVector high = floats(c.maximum);
        EXPECT_EQ(words(tovik::fit_model_to_box(top, box, low, high)), c.fit_to_box);
        const tovik::GuiModelView view = tovik::compute_gui_model_view(
            top, box, low, high, floats(c.rotation), std::bit_cast<float>(c.fade));
        EXPECT_EQ(words(view.matrices[0]), c.fit);
        EXPECT_EQ(words(view.matrices[1]), c.pivot);
        EXPECT_EQ(words(view.matrices[2]), c.model);
        EXPECT_EQ(view.flag, c.alpha);
    }
#endif
}

}  // namespace gui_figure_view_test
