// A generated screen (labels, a text edit with its caret, a multi-line
// text, a text list, a focused mission list with its selection bar and an
// IE node tree) painted into a draw list, drawn on the offscreen device
// (Vulkan on lavapipe here) and read back, against a numpy model of the GUI
// program rasterizing the same batches' triangles.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_font.h"
#include "gui_host.h"
#include "gui_painter.h"
#include "gui_renderer.h"
#include "gui_runtime.h"
#include "gui_triangles.h"
#include "gui_widget.h"
#include "ie_draw_state.h"
#include "ie_screen_draw.h"
#include "model_picture.h"
#include "painter_font_fixture.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "vulkan_test_support.h"

namespace gui_screen_image_test {

using tovik::gui::Widget;
namespace gfx = tovik::gfx;
namespace gui = tovik::gui;

constexpr std::uint32_t kWidth = 640, kHeight = 448;
constexpr std::uint32_t kTextureWidth = 64, kTextureHeight = 32;

// Every glyph samples the white block of texels 16..23 x 0..15; the rest of
// the texture is opaque magenta, which shows wherever sampling goes astray.
tovik::Texture font_texture() {
    tovik::Texture t;
    t.width = kTextureWidth;
    t.height = kTextureHeight;
    for (std::uint32_t y = 0; y < kTextureHeight; ++y)
        for (std::uint32_t x = 0; x < kTextureWidth; ++x) {
            const bool glyph = x >= 16 && x < 24 && y < 16;
            const std::uint8_t texel[4] = {255, glyph ? std::uint8_t(255) : std::uint8_t(0), 255,
                                           255};
            t.rgba.insert(t.rgba.end(), texel, texel + 4);
        }
    return t;
}

gui::GuiTextLayout text_style(const char* text, std::array<float, 4> colour) {
    gui::GuiTextLayout layout;
    layout.font = tovik::kCalloutFontHandle;
    layout.text = text;
    layout.colour = colour;
    layout.option_a = 1;  // single line
    return layout;
}

// A root with a label, an edited text edit, a multi-line text, a text list
// and a focused mission list.
struct Screen {
    gui::GuiHost host;
    gui::FrontendScreenHandlers frontend;
    gui::GuiRuntime runtime{host, &frontend};
    std::vector<std::unique_ptr<Widget>> owned;
    Widget* root = nullptr;

    Widget& add(std::uint8_t type, std::array<float, 4> rect) {
        owned.push_back(std::make_unique<Widget>());
        Widget& w = *owned.back();
        w.type = type;
        w.rect = rect;
        w.colour = {1.0f, 1.0f, 1.0f, 1.0f};
        w.font = tovik::kCalloutFontHandle;
        if (root) {
            w.parent = root;
            root->children.push_back(&w);
        }
        return w;
    }

    Screen() {
        root = &add(0, {-320, 224, 640, 448});
        root->parent = &runtime.canvas;
        runtime.canvas.children.push_back(root);

        Widget& label = add(1, {-300, 200, 200, 20});
        label.layout = text_style("HELLO GUI", {1, 1, 1, 1});
        Widget& dim = add(1, {-300, 175, 200, 20});
        dim.flags = gui::kWidgetShown;  // not bright: its colour is halved
        dim.layout = text_style("DIM", {1, 1, 1, 1});

        Widget& edit = add(5, {-300, 150, 200, 20});
        edit.layout = text_style("EDIT", {1, 1, 1, 1});
        edit.edit_byte = 1;
        edit.cursor = 4;

        Widget& ml = add(18, {-300, 110, 200, 40});
        gui::GuiMLTextWidgetData& lines = gui::store_new_record(ml.data.ml_text);
        lines.layout = text_style("", {0.5f, 1, 0.5f, 1});
        lines.layout->width = 200;
        lines.layout->height = 12;
        lines.font = tovik::kCalloutFontHandle;
        lines.visible_lines = 2;
        lines.lines = {"LINE ONE", "LINE TWO"};

        Widget& text_list = add(8, {-300, 40, 150, 36});
        gui::GuiTextListWidgetData& rows = gui::store_new_record(text_list.data.text_list);
        rows.rows = 3;
        rows.visible_rows = 3;
        rows.row_height = 12;
        rows.entries = {{"RED", 0, 0}, {"GREEN", 0, 1}, {"GREY", 0, 2}};
        rows.colour = {1, 0, 0, 1};
        rows.layout = text_style("", {1, 1, 1, 1});

        Widget& missions = add(54, {0, 200, 200, 36});
        gui::GuiTextListWidgetData& table = gui::store_new_record(missions.data.text_list);
        table.columns = 2;
        table.column_widths = {90, 100};
        table.visible_columns = 2;
        table.rows = 3;
        table.visible_rows = 3;
        table.row_height = 12;
        table.selected_row = 1;
        gui::store_new_record(missions.data.mission_list).layout = text_style("", {1, 1, 1, 1});
        frontend.mission_list_cell = [](gui::GuiRuntime&, const Widget&, std::uint32_t c,
                                        std::uint32_t r) -> std::optional<gui::MissionListCell> {
            if (r >= 3) return std::nullopt;
            return gui::MissionListCell{
                c == 0 ? "MAP " + std::to_string(r) : "OPEN", {1, 1, 0, 1}, 0};
        };
        runtime.canvas.focus = &missions;
    }
};

// A panel of two triangles with a dot on it, in the screen's x and z.
tovik::IeFile ie_tree() {
    tovik::IeFile file;
    file.root.name = "root";
    file.root.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    tovik::IeFileNode panel;
    panel.name = "panel";
    panel.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 60, 0, -150};
    panel.positions = {{0, 0, 0}, {160, 0, 0}, {0, 0, -60}, {160, 0, -60}};
    panel.colours = {{0, 0.5f, 1, 1}, {1, 0.5f, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    panel.faces = {{0, 1, 2, 0, 1, 2, 0, 1, 2}, {1, 3, 2, 1, 3, 2, 1, 3, 2}};
    tovik::IeFileNode dot;
    dot.name = "dot";
    dot.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 0, -10};
    dot.positions = {{0, 0, 0}, {40, 0, 0}, {20, 0, -40}};
    dot.colours = {{1, 0, 0, 0.5f}};
    dot.faces = {{0, 1, 2, 0, 0, 0, 0, 0, 0}};
    panel.children.push_back(dot);
    file.root.children.push_back(panel);
    return file;
}

template <class T>
void put(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The triangles the renderer makes of each batch, with what the model
// needs to shade them.
std::vector<std::uint8_t> model_input(const tovik::GuiDrawList& list, const tovik::Texture& font) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : {kWidth, kHeight, font.width, font.height}) put(out, v);
    out.insert(out.end(), font.rgba.begin(), font.rgba.end());
    put(out, static_cast<std::uint32_t>(list.batches.size()));
    for (const tovik::GuiBatch& b : list.batches) {
        std::vector<tovik::GuiDeviceVertex> triangles;
        if (b.flush == tovik::kGuiLineFlush) {
            tovik::gui_line_triangles(b, triangles);
        } else if (tovik::is_triangle_batch(b.flush)) {
            tovik::gui_triangles(b, nullptr, triangles);
        } else {
            std::vector<tovik::SpriteRectangle> rectangles;
            tovik::sprite_rectangles(b, rectangles);
            for (const auto& r : rectangles) tovik::append_sprite_vertices(r, triangles);
        }
        const bool textured = (b.flags & tovik::kGuiTexturedFlag) != 0;
        EXPECT_TRUE(!textured || b.slot == tovik::kCalloutFontHandle);
        EXPECT_EQ(b.texture_flags & tovik::kGuiFilteredTextureFlag, 0u);
        put(out, static_cast<std::uint32_t>(textured));
        put(out, static_cast<std::uint32_t>((b.flags & tovik::kGuiOpaqueFlag) != 0));
        put(out, static_cast<std::uint32_t>(triangles.size()));
        for (const auto& v : triangles) put(out, v);
    }
    return out;
}

class GuiScreenImage : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(GuiScreenImage, PaintedScreenMatchesTheRasterModel) {
    if (IsSkipped()) return;
    const tovik::Texture font_image = font_texture();
    const tovik::GuiFont font = tovik::test::painter_test_font();

    Screen screen;
    tovik::GuiPainter painter;
    tovik::IeDrawState state;
    painter.state = &state;
    painter.font_lookup = [&](std::uint32_t handle) -> const tovik::GuiFont* {
        return handle == tovik::kCalloutFontHandle ? &font : nullptr;
    };
    tovik::GuiDrawList list;
    painter.draw_canvas(list, screen.runtime, 0);

    tovik::IeScreen ie(ie_tree(), 0, nullptr);
    ie.set_node_active(0, true, true);
    tovik::IeDrawState ie_state;
    // The screen's x and z on the GUI's x and y, one unit into the screen.
    ie_state.top_matrix() = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    tovik::draw_ie_node(list, ie_state, ie, 0);

    // What was painted: texts, the caret's line, the bar and the two nodes.
    std::size_t bars = 0, lines = 0, nodes = 0;
    for (const tovik::GuiBatch& b : list.batches) {
        bars += b.shape == tovik::kSelectionBarShape;
        lines += b.flush == tovik::kGuiLineFlush;
        nodes += b.flush == tovik::kGuiTriangleFlush && b.shape == 0;
    }
    EXPECT_EQ(bars, 1u);
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(nodes, 2u);

    tovik::test::TempDir dir;
    tovik::GuiRenderer renderer(device, kWidth, kHeight);
    renderer.set_texture(tovik::kCalloutFontHandle, font_image);
    renderer.clear({0, 0, 0, 1});
    renderer.draw(list);
    const auto capture = dir.path() / "screen.bmp";
    renderer.capture(capture);
    const std::vector<std::uint8_t> picture = tovik::test::read_file_bytes(capture);
    ASSERT_EQ(picture.size(), 54u + kWidth * kHeight * 4);

    const auto input = dir.path() / "triangles.bin";
    const auto output = dir.path() / "expected.bin";
    {
        const std::vector<std::uint8_t> bytes = model_input(list, font_image);
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const std::string failure = tovik::test::run_python_reference(
        TOVIK_GUI_RASTER_MODEL, "\"" + input.string() + "\" \"" + output.string() + "\"");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    ASSERT_EQ(failure, "");
    const tovik::test::ModelPictureMatch match =
        tovik::test::match_model_picture(picture, tovik::test::read_file_bytes(output), kWidth, kHeight);
    EXPECT_EQ(match.wrong, 0);
    // The comparison covered the insides of the glyphs, the bar and the nodes.
    EXPECT_GT(match.compared_lit, 10000u);
}

}  // namespace gui_screen_image_test
