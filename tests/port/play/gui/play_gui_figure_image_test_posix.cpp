// Figures drawn by the GUI renderer on the offscreen device (Vulkan on
// lavapipe) and read back through a capture, against a numpy float32 model
// of the projection, the depth test and the lit colours.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>

#include "figure_scene.h"
#include "gui_figure_view.h"
#include "gui_renderer.h"
#include "gui_widget.h"
#include "gui_widget_records.h"
#include "hud_markers.h"
#include "hud_screen_files.h"
#include "map_test_view.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "wxm_fixture.h"
#include "model_picture.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "vulkan_test_support.h"

namespace play_gui_figure_image_test {

using namespace tovik;
using figure_scene::Scene;

constexpr std::uint32_t kWidth = 640, kHeight = 448;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_f32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    put_u32(out, bits);
}

// Every batch's matrices and its triangles' corners, the indices expanded.
std::vector<std::uint8_t> model_input(const GuiDrawList& list) {
    std::vector<std::uint8_t> out;
    put_u32(out, kWidth);
    put_u32(out, kHeight);
    put_u32(out, static_cast<std::uint32_t>(list.batches.size()));
    for (const GuiBatch& b : list.batches) {
        for (float v : b.matrix) put_f32(out, v);
        for (float v : b.clip_matrix) put_f32(out, v);
        // A batch without indices is a list of triangles.
        std::vector<std::uint32_t> order = b.indices;
        if (order.empty())
            for (std::uint32_t i = 0; i < b.vertices.size(); ++i) order.push_back(i);
        put_u32(out, static_cast<std::uint32_t>(order.size()));
        for (const std::uint32_t index : order) {
            const GuiVertex& v = b.vertices[index];
            for (float f : {v.x, v.y, v.z, v.w}) put_f32(out, f);
            for (std::int32_t c : {v.r, v.g, v.b, v.a}) put_f32(out, static_cast<float>(c));
        }
    }
    return out;
}

class PlayGuiFigureImage : public gfx::vulkan::testing_support::VulkanDeviceTest {
protected:
    // Draws the list on the device and compares every pixel the model
    // compares; answers the number of lit pixels compared, none without a
    // python3 with numpy.
    std::optional<std::size_t> matched_pixels(const GuiDrawList& list) {
        tovik::test::TempDir dir;
        GuiRenderer renderer(device, kWidth, kHeight);
        renderer.clear({0, 0, 0, 1});
        renderer.draw(list);
        const auto capture = dir.path() / "figure.bmp";
        renderer.capture(capture);
        const std::vector<std::uint8_t> picture = tovik::test::read_file_bytes(capture);

        const auto input = dir.path() / "figure.bin";
        const auto output = dir.path() / "expected.bin";
        {
            const std::vector<std::uint8_t> bytes = model_input(list);
            std::ofstream(input, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const std::string failure = tovik::test::run_python_reference(
            TOVIK_FIGURE_RASTER_MODEL, "\"" + input.string() + "\" \"" + output.string() + "\"");
        if (failure.rfind("no python3", 0) == 0) return std::nullopt;
        EXPECT_EQ(failure, "");
        if (!failure.empty()) return 0;
        const tovik::test::ModelPictureMatch match =
            tovik::test::match_model_picture(picture, tovik::test::read_file_bytes(output), kWidth, kHeight);
        EXPECT_EQ(match.wrong, 0);
        return match.compared_lit;
    }
};

TEST_F(PlayGuiFigureImage, TheLoadoutFigureMatchesTheRasterModel) {
    if (IsSkipped()) return;
    Scene s;
    s.clips = figure_scene::figure_clips(true);
    // Lights of the strength MANLIGHT.TXT gives (colours up to 255).
    s.overlay.lights.turned_man.colours = {{{40, 40, 40, 0}, {60, 50, 40, 0}, {90, 100, 110, 0}, {0, 0, 0, 0}}};
    build_loadout_figure(s.overlay, s.parts({false, false, false}));
    FigureSlotRecord slots;
    slots.fill(-1);
    GuiDrawList list;
    const RootTransform stand{{0.0f, 0.0f, 0.0f, 1.0f}, {-0.6f, -5.0f, -2.0f, 1.0f}};
    draw_figure_model(s.overlay, list, s.overlay.loadout, stand, figure_projection(), s.overlay.lights.turned_man,
                      slots, nullptr, 0x2BFA90);
    ASSERT_EQ(list.batches.size(), 2U);

    // The comparison covered the insides of the figure's lit triangles.
    const std::optional<std::size_t> lit = matched_pixels(list);
    if (!lit) GTEST_SKIP() << "no python3 with numpy";
    EXPECT_GT(*lit, 1000u);
}

TEST_F(PlayGuiFigureImage, TheFourPlayerRosterMatchesTheRasterModel) {
    if (IsSkipped()) return;
    Scene s;
    s.clips = figure_scene::figure_clips(true);
    s.overlay.lights.man.colours = {{{40, 40, 40, 0}, {60, 50, 40, 0}, {90, 100, 110, 0}, {0, 0, 0, 0}}};
    s.overlay.roster_shown = true;
    // Each slot's figure comes from the default appearance first.
    s.overlay.default_appearance_builder = [&s](std::uint64_t slot) {
        draw_scores_slot_figure(s.overlay, s.parts({false, false, false}), slot);
    };
    gui::Widget screen;
    gui::Widget figure;
    figure.type = 28;
    figure.data.figure_owner = &screen;
    gui::store_new_record(screen.data.equipment_setup);
    for (gui::EquipmentSetupRow& row : screen.data.equipment_setup->rows) row.figure_loaded = 1;
    GuiDrawList list;
    draw_roster_figure(s.overlay, list, figure, nullptr);
    ASSERT_EQ(list.batches.size(), 8U);  // four figures of two drawn parts
    const std::optional<std::size_t> lit = matched_pixels(list);
    if (!lit) GTEST_SKIP() << "no python3 with numpy";
    EXPECT_GT(*lit, 2000u);
}

// The open HUD map's models under the map projection: two overlapping
// ground pieces at different heights, nearest drawn over the other, against
// the same raster model (untextured, their vertex colours).
TEST_F(PlayGuiFigureImage, TheOpenHudMapsModelsMatchTheRasterModel) {
    if (IsSkipped()) return;
    GuiFontSet fonts;
    PlayGuiHost host(&fonts, [](const std::string& key) -> std::optional<std::string> { return key; });
    PlayGuiOverlay overlay;
    overlay.host = &host;
    std::vector<MapBoundsBox> bounds;
    for (const auto& [x0, z, shade] : {std::tuple<std::uint16_t, std::uint16_t, std::uint8_t>{256, 512, 200},
                                       {640, 768, 90}}) {
        test::WxmModelDesc desc;
        test::WxmStripDesc strip;
        test::WxmBatchDesc first = test::zigzag_batch(6, x0, z), second = test::zigzag_batch(6, x0 + 1024, z);
        first.colours.assign(6, {shade, 128, 60});
        second.colours.assign(6, {60, shade, 128});
        strip.halves = {first, second};
        desc.meshes.push_back({0, {strip}});
        HudMapModel model;
        model.model = parse_wxm_model(test::write_wxm(desc).bytes);
        model.material_slots = {-1};
        model.minimum = model.model.declared_min;
        model.maximum = model.model.declared_max;
        bounds.push_back({{model.minimum[0], model.minimum[1], model.minimum[2], 1},
                          {model.maximum[0], model.maximum[1], model.maximum[2], 1}, true});
        overlay.map_models.push_back(std::move(model));
    }
    host.map_state = HudMapState{map_camera_for_level(-1, bounds), {}};
    HudMapCamera& camera = host.map_state->camera;
    camera.reset();
    const HudMapModel& a = overlay.map_models[0];
    camera.view = test::map_view_at(camera, {(a.minimum[0] + a.maximum[0]) / 2 + 2.0f, (a.minimum[1] + a.maximum[1]) / 2,
                                             (a.minimum[2] + a.maximum[2]) / 2}, 0.3f);
    const auto iamap = tovik::test::hud_screen_file("IAMAP");
    host.map_screen.emplace(parse_ie_file(iamap.data(), iamap.size()), 0, nullptr);
    host.map_open = true;
    std::ostringstream report;
    overlay.map_out = &report;
    GuiDrawList drawn;
    overlay.draw_map(drawn);
    GuiDrawList list;
    for (GuiBatch& batch : drawn.batches)
        if (batch.flush == 0x26ca70u) list.batches.push_back(std::move(batch));
    ASSERT_EQ(list.batches.size(), 2u);
    const std::optional<std::size_t> lit = matched_pixels(list);
    if (!lit) GTEST_SKIP() << "no python3 with numpy";
    EXPECT_GT(*lit, 1000u);
}

}  // namespace play_gui_figure_image_test
