// A broken pane's picture: its model's triangles drawn onto the shards'
// plane, seen from the side it was broken from.

#include "pane_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pane_capture_test {
namespace {

using tovik::Texture;
using tovik::play::capture_pane_picture;
using tovik::play::PanePictureFrame;
using tovik::play::PaneTriangle;
using tovik::play::PaneVertex;

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
// Alpha 0 marks a texel that no triangle reached, which tells it apart from one drawn black.
constexpr Rgba kClear{0, 0, 0, 0};

// Two by two texels, rows from the top: red, green; blue, white.
Texture quarters() {
    Texture t;
    t.width = 2;
    t.height = 2;
    // Appends four bytes a texel in row order, 16 in all, so red fills u and v below 0.5 and white
    // fills both above 0.5.
    for (const Rgba& c : {kRed, kGreen, kBlue, kWhite}) t.rgba.insert(t.rgba.end(), c.begin(), c.end());
    return t;
}

PaneVertex corner(float x, float y, float z, float u, float v, float shade = 1.0f) {
    PaneVertex p;
    p.position = {x, y, z};
    p.u = u;
    p.v = v;
    p.colour = {shade, shade, shade, 1.0f};
    return p;
}

// A 2 x 2 pane upright in the plane y = `y`, from x `left` to `left` + 2 and
// z 0 to 2, its texture's top row along its top edge.
std::vector<PaneTriangle> pane(const Texture* texture, float y = 0.0f, float left = -1.0f, float shade = 1.0f) {
    const PaneVertex top_left = corner(left, y, 2, 0, 0, shade), top_right = corner(left + 2, y, 2, 1, 0, shade);
    const PaneVertex bottom_left = corner(left, y, 0, 0, 1, shade), bottom_right = corner(left + 2, y, 0, 1, 1, shade);
    // Both triangles hold the edge from bottom right to top left and wind the same way. They keep
    // the bare texture pointer, so the texture has to outlive them.
    return {{{bottom_left, top_left, bottom_right}, texture}, {{bottom_right, top_left, top_right}, texture}};
}

// The shards' plane of that pane, seen from -y.
PanePictureFrame frame(std::array<float, 3> toward = {0, -1, 0}) {
    // A corner, the two edges running from it and the direction toward the viewer. In a picture 4
    // wide, column 0 has its centre at x = -1 + 2 * 0.125 = -0.75, and row 0 has its centre at z =
    // 0.25, next to the bottom edge.
    return {{-1, 0, 0}, {2, 0, 0}, {0, 0, 2}, toward};
}

Rgba texel(const Texture& image, std::uint32_t column, std::uint32_t row) {
    // Column 2, row 1 of a picture 4 wide starts at byte (1 * 4 + 2) * 4 = 24. Nothing checks the
    // bounds here, so the column and row must lie inside the image.
    const std::size_t at = (std::size_t{row} * image.width + column) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(PaneCapture, ThePanesModelIsDrawnOntoTheShardsPlane) {
    const Texture glass = quarters();
    Texture bare = glass;
    bare.rgba.clear();  // its texels are not there
    Texture replaced = quarters();
    Texture swapped;
    swapped.width = 1;
    swapped.height = 1;
    swapped.rgba = {9, 8, 7, 255};
    replaced.replacement = std::make_shared<const Texture>(swapped);
    struct Case {
        std::string name;
        std::vector<PaneTriangle> triangles;
        PanePictureFrame frame;
        std::uint64_t covered;
        // (column, row) of the 4 x 4 picture and what it shows.
        std::vector<std::pair<std::array<std::uint32_t, 2>, Rgba>> texels;
    };
    // The green pane lies 0.05 behind along y and is added last, so drawing in list order alone
    // would show green from both sides. Blue from -y needs a comparison of depth.
    std::vector<PaneTriangle> two_sides = pane(&glass);
    for (PaneTriangle& t : pane(nullptr, 0.05f)) {
        for (PaneVertex& c : t.corners) c.colour = {0, 1, 0, 1};
        two_sides.push_back(t);
    }
    std::vector<PaneTriangle> left_half = pane(&glass);
    for (PaneTriangle& t : left_half)
        for (PaneVertex& c : t.corners)
            if (c.position[0] > 0) {
                c.position[0] = 0;
                // u shrinks along with x so the texture keeps its scale. Were u left at 1, column
                // 1 (x = -0.25) would read u = 0.75 and show green where the case expects red.
                c.u = 0.5f;
            }
    // At shade 0.5 a full channel gives 255 * 0.5 = 127.5, expected as 128, so the result is
    // rounded and not cut off. The diagonal shared by a pane's triangles runs through texel
    // centres, and 16 covered means those texels are neither missed nor counted twice.
    const Case cases[] = {
        {"the whole pane, its texture's top row at the picture's last (t runs up)", pane(&glass), frame(), 16,
         {{{0, 0}, kBlue}, {{3, 0}, kWhite}, {{0, 3}, kRed}, {{3, 3}, kGreen}, {{1, 2}, kRed}}},
        {"its corners' colours scale the texture", pane(&glass, 0, -1, 0.5f), frame(), 16,
         {{{0, 0}, {0, 0, 128, 255}}, {{3, 3}, {0, 128, 0, 255}}}},
        {"from -y the nearer surface shows", two_sides, frame(), 16, {{{0, 0}, kBlue}, {{3, 3}, kGreen}}},
        {"from +y the other one", two_sides, frame({0, 1, 0}), 16, {{{0, 0}, kGreen}, {{3, 0}, kGreen}}},
        {"a half pane leaves the rest clear", left_half, frame(), 8,
         {{{0, 0}, kBlue}, {{1, 3}, kRed}, {{2, 0}, kClear}, {{3, 3}, kClear}}},
        {"a texture without its texels: the colours alone", pane(&bare), frame(), 16, {{{0, 0}, kWhite}}},
        {"a mod's replacement is what shows", pane(&replaced), frame(), 16, {{{2, 1}, {9, 8, 7, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = capture_pane_picture(c.triangles, c.frame, 4);
        // A failed ASSERT leaves the test here, before the empty optional is dereferenced.
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->image.width, 4u);
        EXPECT_EQ(picture->image.height, 4u);
        EXPECT_EQ(picture->image.rgba.size(), 64u);
        EXPECT_EQ(picture->covered, c.covered);
        for (const auto& [at, colour] : c.texels) EXPECT_EQ(texel(picture->image, at[0], at[1]), colour) << at[0] << " " << at[1];
    }
}

TEST(PaneCapture, NoPictureWhereNothingOfThePaneLiesOnThePlane) {
    const Texture glass = quarters();
    std::vector<PaneTriangle> edge_on = pane(&glass);
    for (PaneTriangle& t : edge_on)
        for (PaneVertex& c : t.corners) c.position[0] = 0;  // seen along its edge
    std::vector<PaneTriangle> bad = pane(&glass);
    bad[0].corners[1].position[2] = std::numeric_limits<float>::quiet_NaN();
    // Leaves just the triangle with the NaN, since the intact one could still yield a picture by
    // itself.
    bad.resize(1);
    struct Case {
        std::string name;
        std::vector<PaneTriangle> triangles;
        PanePictureFrame frame;
        std::uint32_t size;
    };
    // The pane beside the span covers x 5 to 7 while the plane ends at x = 1. The plane without
    // area has both its edges along x, so their cross product is zero.
    const Case cases[] = {
        {"no triangles", {}, frame(), 4},
        {"a pane beside the plane's span", pane(&glass, 0, 5), frame(), 4},
        {"a pane seen edge on", edge_on, frame(), 4},
        {"a corner that is no number", bad, frame(), 4},
        {"a plane without area", pane(&glass), {{-1, 0, 0}, {2, 0, 0}, {4, 0, 0}, {0, -1, 0}}, 4},
        {"a plane that is no number", pane(&glass), {{-1, 0, 0}, {2, 0, 0}, {0, 0, std::numeric_limits<float>::infinity()}, {0, -1, 0}}, 4},
        {"no texels", pane(&glass), frame(), 0},
        {"more texels than a picture takes", pane(&glass), frame(), 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(capture_pane_picture(c.triangles, c.frame, c.size).has_value());
    }
    // The picture's size by default.
    const auto picture = capture_pane_picture(pane(&glass), frame());
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->image.width, tovik::play::kPanePictureSize);
    // Widening one factor first makes the multiplication run in 64 bits. The pane fills the whole
    // plane, so every texel counts.
    EXPECT_EQ(picture->covered, std::uint64_t{tovik::play::kPanePictureSize} * tovik::play::kPanePictureSize);
}

}  // namespace
}  // namespace pane_capture_test
