#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_decor.h"
#include "gui_host.h"
#include "gui_painter.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "ie_draw_state.h"

namespace tovik {
namespace gui_painter_test {

using gui::Widget;
using test::error_of;

// A canvas with widgets the test owns; a hook-drawn type stands in for any
// widget that makes batches.
struct Painted {
    gui::GuiHost host;
    gui::GuiRuntime runtime{host};
    std::vector<std::unique_ptr<Widget>> owned;
    GuiPainter painter;
    GuiDrawList list;
    IeDrawState state;

    Painted() {
        painter.state = &state;
        // Type 50 asks its hook: one batch per drawn widget, its slot the
        // widget's value.
        painter.agent_display_draw = [](GuiDrawList& l, IeDrawState*, const Widget& w) {
            GuiBatch batch = l.pop_batch();
            batch.slot = static_cast<std::uint32_t>(w.value);
            l.batches.push_back(std::move(batch));
        };
    }

    Widget& add(Widget& parent, std::uint8_t type, std::int32_t value = 0) {
        owned.push_back(std::make_unique<Widget>());
        Widget& w = *owned.back();
        w.type = type;
        w.value = value;
        w.parent = &parent;
        parent.children.push_back(&w);
        return w;
    }
    Widget& screen() { return add(runtime.canvas, 0); }

    std::vector<std::uint32_t> slots() const {
        std::vector<std::uint32_t> out;
        for (const GuiBatch& b : list.batches) out.push_back(b.slot);
        return out;
    }
    void draw() { painter.draw_canvas(list, runtime, 0); }
};

// What the painter keeps of a widget goes when the runtime deletes it, so a
// widget made later in the same memory is drawn with none of it.
TEST(GuiPainter, ForgetsTheTextStatesOfDeletedWidgets) {
    Widget gone;
    Widget kept;
    GuiPainter painter;
    painter.text_colours[&gone] = {1, 0, 0, 1};
    painter.text_colours[&kept] = {0, 1, 0, 1};
    painter.text_scroll[&gone].text = "old";
    painter.hud_root = &gone;
    painter.forget({&gone});
    EXPECT_EQ(painter.text_colours.count(&gone), 0u);
    EXPECT_EQ(painter.text_colours.count(&kept), 1u);
    EXPECT_TRUE(painter.text_scroll.empty());
    EXPECT_EQ(painter.hud_root, nullptr);
}

TEST(GuiPainter, WalksShownWidgetsDepthFirst) {
    Painted p;
    Widget& root = p.screen();
    Widget& a = p.add(root, 50, 1);
    p.add(a, 50, 2);
    Widget& hidden = p.add(root, 50, 3);
    hidden.flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
    p.add(hidden, 50, 4);  // shown, but under a hidden parent
    p.add(root, 50, 5);
    p.draw();
    // The hook runs after the widget's children.
    EXPECT_EQ(p.slots(), (std::vector<std::uint32_t>{2, 1, 5}));
    // One group per direct child of the screen; the nested widget joins its
    // parent's group.
    ASSERT_EQ(p.list.batches.size(), 3u);
    EXPECT_EQ(p.list.batches[0].group, 1u);
    EXPECT_EQ(p.list.batches[1].group, 1u);
    EXPECT_EQ(p.list.batches[2].group, 2u);
    EXPECT_EQ(p.painter.ordinal, 2);
    EXPECT_EQ(p.painter.depth, 0);
}

TEST(GuiPainter, CanvasSetsAndRestoresTheDrawState) {
    Painted p;
    Widget& root = p.screen();
    Widget& probe = p.add(root, 50, 1);
    (void)probe;
    std::vector<std::int32_t> seen_flags;
    std::vector<ConsoleMatrix> seen_matrix;
    p.painter.agent_display_draw = [&](GuiDrawList&, IeDrawState* s, const Widget&) {
        seen_flags.push_back(s->flags);
        seen_matrix.push_back(s->top_matrix());
    };
    p.state.flags = 0x1;
    p.draw();
    ASSERT_EQ(seen_flags.size(), 1u);
    EXPECT_EQ(seen_flags[0], 0x5);
    EXPECT_EQ(seen_matrix[0], (ConsoleMatrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(p.state.flags, 0x1);
    EXPECT_EQ(p.state.depth, 0);
    EXPECT_EQ(p.state.matrix_dirty, 1);
    // A child that draws nothing does not advance the ordinal.
    p.list.batches.clear();
    p.draw();
    EXPECT_EQ(p.painter.ordinal, 0);

    // A disabled canvas draws nothing and leaves the state as it was.
    Painted q;
    q.add(q.screen(), 50, 1);
    q.runtime.canvas.flags &= static_cast<std::uint16_t>(~gui::kWidgetEnabled);
    q.draw();
    EXPECT_TRUE(q.list.batches.empty());
    EXPECT_EQ(q.state.matrix_dirty, 0);
    EXPECT_EQ(q.state.matrices.size(), 1u);
}

TEST(GuiPainter, RaisesForWhatItCannotDraw) {
    struct Case {
        std::uint8_t type;
        std::uint8_t owner_type;  // figure owner (28), 0: none
        std::string message;
    };
    const std::vector<Case> cases = {
        {64, 0, "gui draw: unhosted widget class draw (class 64) (0041e470)"},
        {26, 0, "gui draw: unhosted GuiWeaponDisplay model draw (no host) (00440580)"},
        {28, 32, "gui draw: unhosted GuiAgentModify model draw (no host) (00341f00)"},
        {28, 33, "gui draw: unhosted GuiAgentCreate model draw (no host) (0028d870)"},
        {28, 40, "gui draw: unhosted GuiScoresEquip figure draw (no host) (0035b390)"},
        {35, 0, "gui draw: unhosted the HUD map draw (no host) (0026ca70)"},
        {50, 0, "gui draw: unhosted GuiAgentDisplay model draw (no host) (00361e70)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Painted p;
        p.painter.agent_display_draw = nullptr;
        Widget& root = p.screen();
        Widget& owner = p.add(root, c.owner_type);
        Widget& w = p.add(root, c.type);
        if (c.type == 26) store_new_record(w.data.weapon_display).model = 3;
        if (c.owner_type != 0) w.data.figure_owner = &owner;
        EXPECT_EQ(error_of([&] { p.draw(); }), c.message);
        // The guard unwound the painter's depth.
        EXPECT_EQ(p.painter.depth, 0);
    }
}

TEST(GuiPainter, HooksAreSkippedWhenThereIsNothingToShow) {
    Painted p;
    Widget& root = p.screen();
    store_new_record(p.add(root, 26).data.weapon_display);  // no weapon
    p.add(root, 28);                                        // no owning screen
    EXPECT_NO_THROW(p.draw());
    std::vector<const Widget*> drawn;
    p.painter.weapon_display_draw = [&](GuiDrawList&, IeDrawState* s, const Widget& w) {
        EXPECT_EQ(s, &p.state);
        drawn.push_back(&w);
    };
    p.painter.figure_draw = [&](GuiDrawList&, IeDrawState*, const Widget& o, const Widget& w) {
        drawn.push_back(&o);
        drawn.push_back(&w);
    };
    root.children[0]->data.weapon_display->model = 1;
    root.children[1]->data.figure_owner = &root;
    p.draw();
    EXPECT_EQ(drawn, (std::vector<const Widget*>{root.children[0], &root, root.children[1]}));
}

TEST(GuiPainter, FocusHighlightRaisesAfterTheChildren) {
    Painted p;
    Widget& root = p.screen();
    Widget& button = p.add(root, 3);
    p.add(button, 50, 9);
    button.flags |= gui::kWidgetFocusHighlight;
    p.runtime.canvas.focus = &button;
    EXPECT_EQ(error_of([&] { p.draw(); }), "gui draw: unhosted focus highlight draw (0041e560)");
    // The child's batch stays in the list and was grouped on the way out.
    ASSERT_EQ(p.slots(), std::vector<std::uint32_t>{9});
    EXPECT_EQ(p.list.batches[0].group, 1u);
    // Without the highlight style the focus draws nothing of its own.
    button.flags &= static_cast<std::uint16_t>(~gui::kWidgetFocusHighlight);
    EXPECT_NO_THROW(p.draw());
}

TEST(GuiPainter, HudRootChildrenCarryAnchorsByIndex) {
    Painted p;
    Widget& root = p.screen();
    Widget& hud = p.add(root, 0);
    Widget& first = p.add(hud, 50, 1);
    first.flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
    Widget& second = p.add(hud, 50, 2);
    Widget& counts = p.add(hud, 50, 3);
    Widget& inner = p.add(second, 50, 4);
    (void)inner;
    p.runtime.item_count_widget = &counts;
    p.painter.hud_root = &hud;
    p.painter.hud_tag = 0x20005;
    // An inner stamp wins: a batch already anchored keeps its anchor.
    p.painter.agent_display_draw = [](GuiDrawList& l, IeDrawState*, const Widget& w) {
        GuiBatch batch = l.pop_batch();
        batch.slot = static_cast<std::uint32_t>(w.value);
        if (w.value == 4) batch.anchor = 0x77;
        l.batches.push_back(std::move(batch));
    };
    p.draw();
    ASSERT_EQ(p.slots(), (std::vector<std::uint32_t>{4, 2, 3}));
    EXPECT_EQ(p.list.batches[0].anchor, 0x77u);
    EXPECT_EQ(p.list.batches[1].anchor, 0x10002u);
    EXPECT_EQ(p.list.batches[2].anchor, 0x20005u);

    // Without a HUD tag the item-count batches stay unanchored; with a menu
    // open the HUD draws nothing.
    p.list.batches.clear();
    p.painter.hud_tag = 0;
    p.draw();
    EXPECT_EQ(p.list.batches[2].anchor, 0u);
    p.list.batches.clear();
    p.runtime.menu_open = 1;
    p.draw();
    EXPECT_TRUE(p.list.batches.empty());
}

TEST(GuiPainter, ClassTableSideEffects) {
    Painted p;
    Widget& root = p.screen();
    // A briefing pane tints its linked text by its own enabled flag.
    Widget& text = p.add(root, 18);
    Widget& bright = p.add(root, 19);
    bright.data.linked_text = &text;
    Widget& other_text = p.add(root, 18);
    Widget& dim = p.add(root, 19);
    dim.flags &= static_cast<std::uint16_t>(~gui::kWidgetEnabled);
    dim.data.linked_text = &other_text;
    // A slide show draws its hidden current slide.
    Widget& show = p.add(root, 22);
    Widget& slide = p.add(show, 50, 7);
    slide.flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
    store_new_record(show.data.slide_show).bitmap_frame = &slide;
    // Both equipment screens notify the host.
    p.add(root, 31);
    p.add(root, 62);
    int notices = 0;
    p.painter.equipment_notice = [&] { ++notices; };
    // A map screen leaves its backdrop hidden and asks the map hook.
    Widget& map = p.add(root, 35);
    Widget& backdrop = p.add(map, 50, 8);
    backdrop.flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
    map.linked = &backdrop;
    int maps = 0;
    p.painter.hud_map_draw = [&](GuiDrawList&, IeDrawState*, const Widget& w) {
        EXPECT_EQ(&w, &map);
        ++maps;
    };
    p.draw();
    EXPECT_EQ(p.painter.text_colours.at(&text), (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));
    EXPECT_EQ(p.painter.text_colours.at(&other_text),
              (std::array<float, 4>{95.0f / 255.0f, 126.0f / 255.0f, 132.0f / 255.0f, 1.0f}));
    EXPECT_EQ(p.slots(), std::vector<std::uint32_t>{7});
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(maps, 1);
    EXPECT_FALSE(backdrop.has(gui::kWidgetShown));
}

TEST(GuiPainter, DecoratedWidgetsWithoutAnElementDrawNothingOfTheirOwn) {
    Painted p;
    GuiDecor decor({}, 0);
    p.painter.decor = &decor;
    Widget& root = p.screen();
    p.add(root, 0);
    p.draw();
    const auto plain = p.list.batches.size();
    // A decorator the bridge never bound adds nothing to the picture.
    root.decorator = std::make_unique<gui::GuiInterfaceDecorator>();
    EXPECT_NO_THROW(p.draw());
    EXPECT_EQ(p.list.batches.size(), plain);
}

TEST(GuiPainter, BitmapIsOneTexturedSprite) {
    struct Case {
        std::int32_t width;
        std::uint32_t height;
        float s, t;
    };
    for (const Case& c : {Case{1024, 512, 2048.625f, 2048.9375f}, Case{512, 512, 2049.0f, 2049.0f},
                          Case{1024, 1024, 2049.0f, 2049.0f}}) {
        Painted p;
        p.list.spare.push_back(GuiBatch{});
        p.list.spare.back().vertices.reserve(40);
        Widget& bitmap = p.add(p.screen(), 23);
        bitmap.rect = {-100.0f, 50.0f, 64.0f, 32.0f};
        auto& data = store_new_record(bitmap.data.bitmap);
        data.texture = 17;
        data.width = c.width;
        data.height = c.height;
        data.colour = {1.0f, 0.5f, 0.25f, 1e-40f};
        data.scale = 0.75f;
        p.draw();
        ASSERT_EQ(p.list.batches.size(), 1u);
        const GuiBatch& b = p.list.batches[0];
        EXPECT_EQ(b.flags, 5u);
        EXPECT_EQ(b.slot, 17u);
        EXPECT_EQ(b.primitive, (std::array<std::uint32_t, 4>{3, 64, 0, 6}));
        EXPECT_EQ(b.strips, std::vector<std::int32_t>{2});
        EXPECT_EQ(b.flush, kGuiSpriteFlush);
        EXPECT_GE(b.vertices.capacity(), 40u);  // the spare batch's storage
        ASSERT_EQ(b.vertices.size(), 2u);
        GuiVertex first{-100.0f,
                        50.0f,
                        0.75f,
                        0.0f,
                        128,
                        64,
                        32,
                        0,
                        2048.0f,
                        2048.0f,
                        std::bit_cast<std::uint32_t>(1.0f),
                        0.0f};
        GuiVertex second = first;
        second.x = -36.0f;
        second.y = 18.0f;
        second.s = c.s;
        second.t = c.t;
        EXPECT_EQ(b.vertices[0], first);
        EXPECT_EQ(b.vertices[1], second);
    }
    // No record or no texture: nothing.
    Painted p;
    Widget& root = p.screen();
    p.add(root, 23);
    store_new_record(p.add(root, 23).data.bitmap);
    p.draw();
    EXPECT_TRUE(p.list.batches.empty());
    // A NaN colour cannot become a word.
    Widget& bad = p.add(root, 23);
    auto& data = store_new_record(bad.data.bitmap);
    data.texture = 1;
    data.colour[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(error_of([&] { p.draw(); }), "gui draw: unhosted cvt.w.s of NaN (0025c9e4)");
}

}  // namespace gui_painter_test
}  // namespace tovik
