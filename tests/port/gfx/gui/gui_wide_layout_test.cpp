/*
 * Draws small batch lists through a GuiRenderer on a recording device and checks where the wide
 * layout puts them, without rasterizing anything. The fixture switches on the wide aspect and the
 * renderer's wide layout; each test builds batches in GUI units (x from -320 to 320, y from -224
 * to 224, y up) and passes them to the fixture's draw(). That returns the vertices written to the
 * vertex buffer, while offsets and counters are read from the renderer and viewports from the
 * device's recorded draws. Aspect and HUD margin are settings outside the renderer, so they are
 * set again around each test.
 */
#include "gui_wide_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "device_loss_reset.h"
#include "display_aspect.h"
#include "display_settings.h"
#include "recording_device.h"

namespace gui_wide_layout_test {

using tovik::GuiBatch;
using tovik::GuiDeviceVertex;
using tovik::GuiRenderer;
using tovik::GuiVertex;
namespace gfx = tovik::gfx;

// Two triangles covering the rectangle, as six separate vertices. The tests index into this order:
// vertex 0 is at x0 and vertex 1 at x1, and a following rect starts at vertex 6, then 12, then 18.
GuiBatch rect(float x0, float y0, float x1, float y1) {
    GuiBatch b = tovik::default_gui_batch();
    b.flush = tovik::kGuiTriangleFlush;
    auto v = [](float x, float y) {
        GuiVertex g;
        g.x = x;
        g.y = y;
        g.w = 1;
        g.r = g.g = g.b = g.a = 128;
        // Texture coordinates carry a bias of 2048 that is gone from the device vertices, so this
        // is coordinate 0. Tests that check sampling write 2048 plus the wanted value.
        g.s = g.t = 2048;
        return g;
    };
    b.vertices = {v(x0, y0), v(x1, y0), v(x0, y1), v(x0, y1), v(x1, y0), v(x1, y1)};
    b.strips = {6};
    return b;
}

// Wide aspect, no HUD margin and a fresh renderer for each test. Optional behaviours such as
// groups_enabled and side_mirroring are switched on by the tests that need them.
class WideLayout : public tovik::test::DeviceLossReset {
protected:
    void SetUp() override {
        DeviceLossReset::SetUp();
        tovik::set_display_aspect(tovik::kAspectWide);
        tovik::set_hud_margin(0);
        device = std::make_shared<gfx::RecordingDevice>();
        renderer = std::make_unique<GuiRenderer>(device);
        renderer->wide_layout = true;
        // Slot 16 is what the textured batches below refer to. One texel is enough, since only
        // vertices and viewports are compared.
        renderer->set_texture(16, picture_image());
    }
    void TearDown() override {
        // The settings outlive the fixture, so they are put back before the base class tears down;
        // otherwise the wide aspect would carry over into later tests.
        tovik::set_display_aspect(0);
        tovik::set_hud_margin(0);
        DeviceLossReset::TearDown();
    }
    static tovik::Texture picture_image() {
        tovik::Texture t;
        t.width = t.height = 1;
        t.rgba = {1, 2, 3, 4};
        return t;
    }
    // Draws one frame into a new target and returns the vertices as they lie in the recorded
    // vertex buffer. The renderer is kept between calls, so a test that draws repeatedly also sees
    // what carries over: full_screen_fills and wide_layouts add up, while mirrored_triangles and
    // group_offsets describe the last frame.
    std::vector<GuiDeviceVertex> draw(const tovik::GuiDrawList& list, std::uint32_t w = 1920,
                                      std::uint32_t h = 1080) {
        gfx::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.format = gfx::format_bgra8;
        desc.bind = gfx::bind_render_target;
        gfx::TextureLabels labels;
        labels.create = "target";
        labels.target_view = "target view";
        auto target = device->create_texture(desc, nullptr, labels);
        // Dropped after the target is created and before drawing, so that draws()[0] is the first
        // draw of this frame even on a repeated call.
        device->forget_history();
        tovik::draw_list(*renderer, list, target, w, h, nullptr);
        std::vector<GuiDeviceVertex> out(renderer->frame_vertices.size());
        if (!out.empty()) {
            auto* buffer = dynamic_cast<gfx::RecordingBuffer*>(renderer->vertex_buffer.get());
            std::memcpy(out.data(), buffer->contents.data(), out.size() * sizeof(GuiDeviceVertex));
        }
        return out;
    }

    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<GuiRenderer> renderer;
};

// The result is x scale, y scale, x offset, y offset, with offsets in GUI units. The 4:3 area is
// placed on whole pixels, which shows at odd sizes: in 1921 pixels the 1440 wide area starts at
// 240, not 240.5, so its centre is half a pixel left, 0.5 x 640 / 1921 = 320 / 1921. A zero size
// gives the identity.
TEST_F(WideLayout, TheFourThreeTransform) {
    struct Case {
        std::uint32_t w, h;
        std::array<float, 4> expected;
    };
    for (const Case& c :
         std::vector<Case>{{1920, 1080, {0.75f, 1, 0, 0}},
                           {0, 1080, {1, 1, 0, 0}},
                           {640, 448, {597.0f / 640, 1, -0.5f, 0}},  // 640 x 448 is wider than 4:3
                           {640, 480, {1, 1, 0, 0}},
                           {1921, 1080, {1440.0f / 1921, 1, -320.0f / 1921, 0}},
                           {640, 481, {1, 480.0f / 481, 0, 224.0f / 481}}}) {
        EXPECT_EQ(tovik::gui_43_transform(c.w, c.h), c.expected) << c.w << " x " << c.h;
    }
    // Half the width of the view in GUI units: 240 x 16 / 9, against 320 for 4:3.
    EXPECT_FLOAT_EQ(tovik::gui_virtual_width(1920, 1080), 426.66666f);
    EXPECT_EQ(tovik::gui_virtual_width(0, 1080), 320.0f);
    EXPECT_TRUE(tovik::is_wide_view(1920, 1080));
    EXPECT_FALSE(tovik::is_wide_view(1024, 768));
}

TEST_F(WideLayout, AnchoredElementsMoveOutByTheMargin) {
    struct Case {
        int margin;
        float left, right;  // element span
        float offset;
    };
    // Room gained on each side, about 106.67 units; an anchored element moves out by this much
    // less the HUD margin.
    const float m = 426.66666f - 320.0f;
    for (const Case& c : std::vector<Case>{{0, 200, 260, m},
                                           {0, -260, -200, -m},
                                           {0, 60, 100, 0},    // centre 80 stays
                                           {0, 60, 101, m},    // centre 80.5 moves
                                           {20, 200, 260, 0},  // margin eats the side area
                                           {10, 200, 260, m - 10 * 2 * 426.66666f / 100}}) {
        tovik::set_hud_margin(c.margin);
        tovik::GuiDrawList list;
        GuiBatch b = rect(c.left, 0, c.right, 10);
        b.anchor = 5;
        list.batches.push_back(b);
        // Centred at 0.5, this would stay put by itself; the follow bit gives it the offset of
        // anchor 5 instead.
        GuiBatch follower = rect(0, 0, 1, 1);
        follower.anchor = 5 | tovik::kFollowAnchorBit;
        list.batches.push_back(follower);
        const auto v = draw(list);
        EXPECT_NEAR(renderer->anchor_offsets.at(5), c.offset, 1e-3) << c.margin << " " << c.left;
        EXPECT_EQ(renderer->anchor_offsets.at(5 | tovik::kFollowAnchorBit),
                  renderer->anchor_offsets.at(5));
        // Offsets apply before the 4:3 scale: (200 + 106.67) x 0.75 = 230.
        EXPECT_NEAR(v[0].x, (c.left + c.offset) * 0.75f, 1e-3);
        EXPECT_NEAR(v[6].x, c.offset * 0.75f, 1e-3);
        // Grouped draws span the whole target.
        EXPECT_EQ(device->draws()[0].state.viewport, (std::array<float, 4>{0, 0, 1920, 1080}));
    }
    EXPECT_EQ(renderer->wide_layouts, 6u);
}

TEST_F(WideLayout, TopAndBottomGroupsSpreadInClusters) {
    renderer->groups_enabled = true;
    struct Case {
        float gap;
        float first_offset, second_offset;
    };
    // Spreading moves a cluster's centre in proportion to the wider view, so the offset is the
    // centre times one third.
    const float k = 426.66666f / 320.0f - 1.0f;
    // A gap of 11 joins the two groups into one cluster from -100 to 0, and both move by -50 / 3 =
    // -16.67. At 12 they are separate: centres -75 and -19 give -25 and -6.33.
    for (const Case& c : std::vector<Case>{{11, (-100 + 0) / 2.0f * k, (-100 + 0) / 2.0f * k},
                                           {12, (-100 - 50) / 2.0f * k, (-38 + 0) / 2.0f * k}}) {
        tovik::GuiDrawList list;
        GuiBatch a = rect(-100, 170, -50, 200);
        a.group = 1;
        GuiBatch b = rect(-50 + c.gap, 170, 0, 200);
        b.group = 2;
        GuiBatch middle = rect(-10, -10, 10, 10);  // not in a band: stays
        middle.group = 3;
        list.batches = {a, b, middle};
        const auto v = draw(list);
        EXPECT_NEAR(renderer->group_offsets.at(1), c.first_offset, 1e-3) << c.gap;
        EXPECT_NEAR(renderer->group_offsets.at(2), c.second_offset, 1e-3) << c.gap;
        EXPECT_EQ(renderer->group_offsets.count(3), 0u);
        EXPECT_NEAR(v[0].x, (-100 + c.first_offset) * 0.75f, 1e-3);
        EXPECT_NEAR(v[12].x, -10 * 0.75f, 1e-3);
    }
    // A bottom-band private group moves alone; a top-band one that clusters
    // with no real group stays.
    tovik::GuiDrawList list;
    GuiBatch wide_top = rect(-300, 180, 300, 200);  // group 7 is too wide to spread
    wide_top.group = 7;
    GuiBatch top_part = rect(100, 180, 150, 200);
    top_part.group = 7;
    GuiBatch wide_bottom = rect(-300, -200, 300, -180);
    wide_bottom.group = 8;
    GuiBatch bottom_part = rect(100, -200, 150, -180);
    bottom_part.group = 8;
    list.batches = {wide_top, top_part, wide_bottom, bottom_part};
    // v[6] starts top_part and v[18] starts bottom_part, whose centre of 125 moves it by 41.67, to
    // 141.67 x 0.75 = 106.25.
    const auto v = draw(list);
    EXPECT_NEAR(v[6].x, 100 * 0.75f, 1e-3);               // top private: stays
    EXPECT_NEAR(v[18].x, (100 + 125 * k) * 0.75f, 1e-3);  // bottom private: moves
    // The offsets of groups 1 and 2 from the earlier frames are gone, because the map is rebuilt
    // for each draw.
    EXPECT_EQ(renderer->group_offsets.size(), 1u);
}

TEST_F(WideLayout, FillsAndPicturesStretchOrFit) {
    tovik::GuiDrawList list;
    list.batches = {rect(-320, -224, 320, 224)};
    auto v = draw(list);
    EXPECT_EQ(v[0].x, -320);  // snapped to the target's edges
    EXPECT_EQ(v[1].x, 320);
    EXPECT_EQ(renderer->full_screen_fills, 1u);

    GuiBatch picture = rect(-320, -224, 320, 224);
    picture.flags = tovik::kGuiTexturedFlag;
    picture.slot = 16;
    picture.picture = true;
    picture.picture_aspect = 1.3333f;
    list.batches = {picture};
    v = draw(list);
    // The looser tolerance is needed because 1.3333 is slightly under 4:3 and gives 239.994 rather
    // than 240.
    EXPECT_NEAR(v[1].x, 320 * 0.75f, 0.01);  // 1440 of the 1920 pixels
    EXPECT_EQ(renderer->full_screen_fills, 1u);

    // Not wide: the fill is counted only when asked, and drawn over the
    // whole target.
    tovik::set_display_aspect(tovik::kAspect43);
    renderer->count_full_screen_always = true;
    list.batches = {rect(-320, -224, 320, 224)};
    draw(list);
    EXPECT_EQ(renderer->full_screen_fills, 2u);
    EXPECT_EQ(device->draws()[0].state.viewport, (std::array<float, 4>{0, 0, 1920, 1080}));
}

TEST_F(WideLayout, PlainPicturesAreMirroredIntoTheSideAreas) {
    renderer->side_mirroring = true;
    tovik::GuiDrawList list;
    GuiBatch half = rect(-320, -224, 0, 224);
    half.flags = tovik::kGuiTexturedFlag;
    half.slot = 16;
    // The coordinate runs from 0 at the left edge to 1 at the centre, so a copy paired with the
    // wrong source vertex would show up in u.
    for (GuiVertex& g : half.vertices) g.s = 2048 + (g.x + 320) / 320;
    list.batches = {half};
    const auto v = draw(list);
    EXPECT_EQ(renderer->mirrored_triangles, 2u);  // J = 320, one copy per triangle
    ASSERT_EQ(v.size(), 12u);
    for (std::size_t k = 6; k < 12; ++k) {
        const GuiDeviceVertex& source = v[k - 6];
        // Source vertices are unscaled, since their viewport is the 4:3 area; the copies use the
        // full viewport and need the 0.75. The edge at -320 maps to -240, and x = 0 maps to -480,
        // beyond the target's edge at -320.
        EXPECT_NEAR(v[k].x, (-640 - source.x) * 0.75f, 1e-3);  // reflected at -320
        EXPECT_EQ(v[k].u, source.u);
    }
    // The mirror draw is laid out over the whole target; the picture stays in
    // the centred 4:3 area.
    ASSERT_EQ(device->draws().size(), 2u);
    EXPECT_EQ(device->draws()[0].state.viewport, (std::array<float, 4>{240, 0, 1440, 1080}));
    EXPECT_EQ(device->draws()[1].state.viewport, (std::array<float, 4>{0, 0, 1920, 1080}));

    // Layout elements are never mirrored.
    list.batches[0].layout_element = true;
    draw(list);
    EXPECT_EQ(renderer->mirrored_triangles, 0u);
}

TEST_F(WideLayout, BandsStretchTheirEdgeRowsInsteadOfMirroring) {
    renderer->side_mirroring = true;
    tovik::GuiDrawList list;
    GuiBatch half = rect(-320, -224, 0, 224);
    half.flags = tovik::kGuiTexturedFlag;
    half.slot = 16;
    // 0 at the top edge and 1 at the bottom, so v tells which row of the picture a vertex samples.
    for (GuiVertex& g : half.vertices) g.t = 2048 + (224 - g.y) / 448;
    half.band_low = -100;
    half.band_high = 100;
    list.batches = {half};
    const auto v = draw(list);
    // Plain mirroring would give exactly 12 vertices. With a band the copies are cut at its edges
    // and at its middle, which adds triangles.
    ASSERT_GT(v.size(), 12u);
    EXPECT_EQ(renderer->mirrored_triangles, (v.size() - 6) / 3);
    auto v_at = [](float y) { return (224 - y) / 448; };
    int upper_at_mid = 0, lower_at_mid = 0;
    for (std::size_t k = 6; k < v.size(); ++k) {
        const float y = v[k].y;
        EXPECT_LE(v[k].x, -320 * 0.75f + 1e-3);  // all in the left side area
        if (y > 100.01f || y < -100.01f) {
            EXPECT_NEAR(v[k].v, v_at(y), 1e-5) << y;  // outside the band: mirrored as is
        } else if (y > 0.01f) {
            EXPECT_NEAR(v[k].v, v_at(100), 1e-5) << y;  // upper half: the band's top row
        } else if (y < -0.01f) {
            // Rows 100 and -100 correspond to v = 124 / 448 = 0.277 and 324 / 448 = 0.723. Heights
            // compare directly, since the y scale is 1 for this target.
            EXPECT_NEAR(v[k].v, v_at(-100), 1e-5) << y;  // lower half: its bottom row
        } else {
            // Both halves have vertices on the middle line, one set with the top row's v and the
            // other with the bottom row's. Either value is accepted here, and the counts after the
            // loop require that both occur.
            const bool upper = std::fabs(v[k].v - v_at(100)) < 1e-5;
            const bool lower = std::fabs(v[k].v - v_at(-100)) < 1e-5;
            EXPECT_TRUE(upper || lower) << v[k].v;
            upper_at_mid += upper;
            lower_at_mid += lower;
        }
    }
    EXPECT_GT(upper_at_mid, 0);
    EXPECT_GT(lower_at_mid, 0);
}

TEST_F(WideLayout, RetainedDrawsFollowTheirAnchorsViewport) {
    tovik::GuiDrawList list;
    GuiBatch anchored = rect(200, 0, 260, 10);
    anchored.anchor = 5;
    // Shared vertices are reused as they are, so the anchor's offset has to reach this draw
    // through its viewport and not through its vertices.
    GuiBatch shared = tovik::default_gui_batch();
    shared.flush = tovik::kGuiSharedFlush;
    shared.shared_vertices = std::make_shared<const std::vector<GuiVertex>>(
        std::vector<GuiVertex>(anchored.vertices.begin(), anchored.vertices.begin() + 3));
    shared.strips = {3};
    shared.anchor = 5;
    list.batches = {anchored, shared};
    draw(list);
    ASSERT_EQ(device->draws().size(), 2u);
    // 240 + 1440 x 106.67 / 640: the 4:3 area moved by the anchor's offset.
    const auto viewport = device->draws()[1].state.viewport.value();
    EXPECT_NEAR(viewport[0], 480, 1e-3);
    EXPECT_EQ(viewport[2], 1440);
}

// With a 4:3 setting on a 16:9 target, leaving wide_layout on must change nothing: anchors stay,
// mirroring adds no triangles, and the vertices equal those drawn with it off.
TEST_F(WideLayout, FourThreeFramesMatchTheCentredLayout) {
    tovik::GuiDrawList list;
    GuiBatch anchored = rect(200, 0, 260, 10);
    anchored.anchor = 5;
    list.batches = {anchored, rect(-320, -100, 0, 100)};
    renderer->side_mirroring = true;
    tovik::set_display_aspect(tovik::kAspect43);
    const auto narrow = draw(list);
    EXPECT_EQ(narrow[0].x, 200);
    EXPECT_EQ(renderer->mirrored_triangles, 0u);
    for (const auto& d : device->draws())
        EXPECT_EQ(d.state.viewport, (std::array<float, 4>{240, 0, 1440, 1080}));
    renderer->wide_layout = false;
    const auto plain = draw(list);
    EXPECT_EQ(plain, narrow);
    EXPECT_EQ(renderer->wide_layouts, 0u);
}

}  // namespace gui_wide_layout_test
