// One frame of the widget painter over a generated canvas of 400 widgets
// (300 text labels, 99 text lists of three rows, under one screen) and an IE
// screen of 32 drawn nodes, beside the peer: a flat loop copying the same
// batches into a draw list. Both reuse the list's spare batches as a frame
// does, so the ratio is what the painter's traversal, layout and text
// work add to moving the vertices. The allocations counter is the number of
// heap allocations in one steady frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_font.h"
#include "gui_host.h"
#include "gui_painter.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "heap_counter.h"
#include "ie_draw_state.h"
#include "ie_screen_draw.h"
#include "painter_font_fixture.h"

namespace {

using tovik::gui::Widget;
namespace gui = tovik::gui;

constexpr int kLabels = 300;
constexpr int kLists = 99;
constexpr int kIeNodes = 32;

gui::GuiTextLayout style(std::string text) {
    gui::GuiTextLayout layout;
    layout.font = tovik::kCalloutFontHandle;
    layout.text = std::move(text);
    layout.colour = {1, 1, 1, 1};
    layout.option_a = 1;
    return layout;
}

tovik::IeFile ie_file() {
    tovik::IeFile file;
    file.root.name = "root";
    file.root.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int n = 0; n < kIeNodes; ++n) {
        tovik::IeFileNode node;
        node.name = "n" + std::to_string(n);
        node.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, static_cast<float>(n * 10), 0, 0};
        node.positions = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
        node.colours = {{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        node.faces = {{0, 1, 2, 0, 0, 0, 0, 1, 2}, {0, 2, 3, 0, 0, 0, 0, 2, 3}};
        file.root.children.push_back(std::move(node));
    }
    return file;
}

struct Canvas {
    gui::GuiHost host;
    gui::GuiRuntime runtime{host};
    std::vector<std::unique_ptr<Widget>> owned;
    tovik::GuiFont font = tovik::test::painter_test_font();
    tovik::GuiPainter painter;
    tovik::IeDrawState state;
    tovik::IeScreen ie{ie_file(), 0, nullptr};

    Widget& add(Widget* parent, std::uint8_t type, std::array<float, 4> rect) {
        owned.push_back(std::make_unique<Widget>());
        Widget& w = *owned.back();
        w.type = type;
        w.rect = rect;
        w.font = tovik::kCalloutFontHandle;
        w.colour = {1, 1, 1, 1};
        w.parent = parent;
        parent->children.push_back(&w);
        return w;
    }

    Canvas() {
        Widget& root = add(&runtime.canvas, 0, {-320, 224, 640, 448});
        for (int i = 0; i < kLabels; ++i) {
            Widget& label = add(&root, 1,
                                {-320.0f + static_cast<float>(i % 6) * 100.0f,
                                 220.0f - static_cast<float>(i / 6) * 8.0f, 100, 10});
            label.layout = style("LABEL " + std::to_string(i));
        }
        for (int i = 0; i < kLists; ++i) {
            Widget& list = add(&root, 8,
                               {-320.0f + static_cast<float>(i % 9) * 70.0f,
                                -100.0f - static_cast<float>(i / 9) * 10.0f, 70, 36});
            gui::GuiTextListWidgetData& rows = gui::store_new_record(list.data.text_list);
            rows.rows = 3;
            rows.visible_rows = 3;
            rows.row_height = 12;
            rows.entries = {{"ONE", 0, 0}, {"TWO", 0, 1}, {"THREE", 0, 2}};
            rows.layout = style("");
        }
        painter.state = &state;
        painter.font_lookup = [this](std::uint32_t handle) -> const tovik::GuiFont* {
            return handle == tovik::kCalloutFontHandle ? &font : nullptr;
        };
        ie.set_node_active(0, true, true);
    }

    void frame(tovik::GuiDrawList& list) {
        list.commit_batches();
        painter.draw_canvas(list, runtime, 0);
        tovik::draw_ie_node(list, state, ie, 0);
    }
};

void gui_paint_canvas(benchmark::State& bench) {
    Canvas canvas;
    tovik::GuiDrawList list;
    canvas.frame(list);  // the first frame fills the scroll records and spares
    canvas.frame(list);
    std::uint64_t frame_allocations = 0;
    for (auto _ : bench) {
        const std::uint64_t before = tovik::bench::heap_allocations();
        canvas.frame(list);
        frame_allocations = tovik::bench::heap_allocations() - before;
        benchmark::DoNotOptimize(list.batches.data());
    }
    bench.counters["batches"] = static_cast<double>(list.batches.size());
    bench.counters["allocations"] = static_cast<double>(frame_allocations);
}
BENCHMARK(gui_paint_canvas);

// The peer: the same frame's batches copied one by one into a list's
// reused batches.
void gui_copy_batches(benchmark::State& bench) {
    Canvas canvas;
    tovik::GuiDrawList painted;
    canvas.frame(painted);
    const std::vector<tovik::GuiBatch> source = painted.batches;
    tovik::GuiDrawList list;
    for (int warm = 0; warm < 2; ++warm) {
        list.commit_batches();
        for (const tovik::GuiBatch& b : source) list.batches.push_back(b);
    }
    for (auto _ : bench) {
        list.commit_batches();
        for (const tovik::GuiBatch& b : source) {
            tovik::GuiBatch copy = list.pop_batch();
            copy.flags = b.flags;
            copy.slot = b.slot;
            copy.primitive = b.primitive;
            copy.strips.assign(b.strips.begin(), b.strips.end());
            copy.vertices.assign(b.vertices.begin(), b.vertices.end());
            copy.flush = b.flush;
            copy.matrix = b.matrix;
            copy.texture_flags = b.texture_flags;
            copy.perspective = b.perspective;
            copy.anchor = b.anchor;
            copy.group = b.group;
            list.batches.push_back(std::move(copy));
        }
        benchmark::DoNotOptimize(list.batches.data());
    }
    bench.counters["batches"] = static_cast<double>(list.batches.size());
}
BENCHMARK(gui_copy_batches);

}  // namespace
