// Figures drawn by the GUI renderer on the offscreen device (Vulkan on
// lavapipe) and read back through a capture, against a numpy float32 model
// of the projection, the depth test and the lit colours.
#include <gtest/gtest.h>

#include <map>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>

#include "figure_scene.h"
#include "gui_figure_view.h"
#include "gui_renderer.h"
#include "gui_weapon_figures.h"
#include "gui_widget.h"
#include "gui_widget_records.h"
#include "gun_model.h"
#include "gun_part_fixture.h"
#include "hud_markers.h"
#include "hud_screen_files.h"
#include "map_test_view.h"
#include "model_picture.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "vulkan_test_support.h"
#include "wxm_fixture.h"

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

// The one colour of a textured batch's texture, by texture slot.
using FlatTextures = std::map<std::uint32_t, std::array<float, 3>>;

// Every batch's matrices, its texel and its triangles' corners, the indices
// expanded.
std::vector<std::uint8_t> model_input(const GuiDrawList& list, const FlatTextures& flat) {
    std::vector<std::uint8_t> out;
    put_u32(out, kWidth);
    put_u32(out, kHeight);
    put_u32(out, static_cast<std::uint32_t>(list.batches.size()));
    for (const GuiBatch& b : list.batches) {
        for (float v : b.matrix) put_f32(out, v);
        for (float v : b.clip_matrix) put_f32(out, v);
        std::array<float, 3> texel{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f};
        if ((b.flags & kGuiTexturedFlag) != 0) texel = flat.at(b.slot);
        for (float v : texel) put_f32(out, v);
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
    // The model's last picture: BGRA, then the compared mask.
    std::vector<std::uint8_t> expected_picture;
    // Draws the list on the device and compares every pixel the model
    // compares; answers the number of lit pixels compared, none without a
    // python3 with numpy.
    std::optional<std::size_t> matched_pixels(const GuiDrawList& list,
                                              const std::map<std::uint32_t, Texture>& textures = {}) {
        tovik::test::TempDir dir;
        GuiRenderer renderer(device, kWidth, kHeight);
        FlatTextures flat;
        for (const auto& [slot, image] : textures) {
            renderer.set_texture(slot, image);
            flat[slot] = {image.rgba.at(0) / 255.0f, image.rgba.at(1) / 255.0f, image.rgba.at(2) / 255.0f};
        }
        renderer.clear({0, 0, 0, 1});
        renderer.draw(list);
        const auto capture = dir.path() / "figure.bmp";
        renderer.capture(capture);
        const std::vector<std::uint8_t> picture = tovik::test::read_file_bytes(capture);

        const auto input = dir.path() / "figure.bin";
        const auto output = dir.path() / "expected.bin";
        {
            const std::vector<std::uint8_t> bytes = model_input(list, flat);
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
        expected_picture = tovik::test::read_file_bytes(output);
        return match.compared_lit;
    }
};

// An opaque texture of one colour.
Texture one_colour_texture(const std::array<std::uint8_t, 3>& rgb) {
    Texture image;
    image.width = image.height = 8;
    for (int i = 0; i < 64; ++i) image.rgba.insert(image.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
    return image;
}

// The guns' texture.
Texture orange_texture() {
    return one_colour_texture({200, 120, 60});
}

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

// The equipment screen's preview figure drawn through the widget's figure
// code, its body textured, holding the chosen gun (one part on a texture
// of one colour) on its attach point.
TEST_F(PlayGuiFigureImage, TheEquipmentScreensFigureHoldsItsGunAndMatchesTheRasterModel) {
    if (IsSkipped()) return;
    Scene s;
    s.clips = figure_scene::figure_clips(true);
    s.overlay.lights.turned_man.colours = {{{40, 40, 40, 0}, {60, 50, 40, 0}, {90, 100, 110, 0}, {0, 0, 0, 0}}};
    s.gun_textures[1] = orange_texture();
    std::map<std::uint32_t, Texture> installed;
    s.install_into = [&installed](std::uint32_t id, const Texture& image) { installed[id] = image; };
    s.serve_guns();
    // The chain's node 5 stands 15 units out along x: the point's frame
    // brings the gun back in front of the body.
    s.points[0].frame[12] = -15.0F;
    s.points[0].frame[14] = 1.0F;
    // The body wears a texture of one colour; the head is drawn untextured.
    FigureParts parts = s.parts({true, false, false});
    parts.images[0] = one_colour_texture({100, 160, 220});
    build_loadout_figure(s.overlay, std::move(parts));
    s.add_gun(5);

    gui::Widget screen;
    gui::store_new_record(screen.data.equipment_modify);
    screen.data.equipment_modify->chosen.fill(-1);
    screen.data.equipment_modify->chosen[0] = 5;
    gui::Widget figure;
    figure.type = 28;
    figure.data.figure_owner = &screen;
    figure.data.figure_callback = kLoadoutFigureCallback;
    WeaponModelView& view = s.overlay.gun_services.view;
    GuiFigureHost& host = s.guns.figure_host(view);
    fill_figure_painters(s.overlay, host.services, nullptr);
    GuiDrawList list;
    draw_gui_character_display(host, &s.guns.weapon_models(view), list, nullptr, figure);
    std::size_t gun_batches = 0;
    for (const GuiBatch& b : list.batches) {
        if (b.slot != 0x80000001u) continue;
        ++gun_batches;
        // The point is on the posed figure where it stands (the screen's
        // stand puts its root 5 units deep), not at the model's origin.
        for (const GuiVertex& v : b.vertices) {
            EXPECT_GE(v.y, -6.5F);
            EXPECT_LE(v.y, -3.5F);
        }
    }
    ASSERT_EQ(gun_batches, 1u);
    ASSERT_EQ(list.batches.size(), 3u);  // body, head and the gun
    ASSERT_EQ(installed.count(0x80000001u), 1u);
    EXPECT_EQ(list.batches[0].flags & kGuiTexturedFlag, kGuiTexturedFlag);
    EXPECT_EQ(list.batches[1].flags & kGuiTexturedFlag, 0u);

    const std::optional<std::size_t> lit = matched_pixels(list, installed);
    if (!lit) GTEST_SKIP() << "no python3 with numpy";
    EXPECT_GT(*lit, 1000u);
    // The gun's orange is where the model puts it: the lit grey figure is
    // never twice as red as it is blue.
    std::size_t orange_pixels = 0;
    const std::size_t pixels = std::size_t{kWidth} * kHeight;
    ASSERT_EQ(expected_picture.size(), pixels * 5);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* bgra = &expected_picture[i * 4];
        orange_pixels += expected_picture[pixels * 4 + i] != 0 && bgra[2] > 20 && bgra[2] > 2 * bgra[0];
    }
    EXPECT_GT(orange_pixels, 50u);
}

// The four-player roster's figures, each from the default appearance; with
// `weapon` each holds that gun on attach point 0.
GuiDrawList draw_four_player_roster(Scene& s, std::int32_t weapon = -1) {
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
    for (gui::EquipmentSetupRow& row : screen.data.equipment_setup->rows) {
        row.figure_loaded = 1;
        row.weapons[0] = weapon;
    }
    GuiDrawList list;
    draw_roster_figure(s.overlay, list, figure, nullptr);
    return list;
}

TEST_F(PlayGuiFigureImage, TheFourPlayerRosterMatchesTheRasterModel) {
    if (IsSkipped()) return;
    Scene s;
    const GuiDrawList list = draw_four_player_roster(s);
    ASSERT_EQ(list.batches.size(), 8U);  // four figures of two drawn parts
    const std::optional<std::size_t> lit = matched_pixels(list);
    if (!lit) GTEST_SKIP() << "no python3 with numpy";
    EXPECT_GT(*lit, 2000u);
}

// Each roster figure holds its gun in its own place: the guns are drawn
// with the figure that holds them, not where the model's origin would put
// all four.
TEST_F(PlayGuiFigureImage, EachRosterFigureHoldsItsGunAndTheFrameMatchesTheRasterModel) {
    if (IsSkipped()) return;
    Scene s;
    s.gun_textures[1] = orange_texture();
    std::map<std::uint32_t, Texture> installed;
    s.install_into = [&installed](std::uint32_t id, const Texture& image) { installed[id] = image; };
    s.serve_guns();
    s.points[0].frame[12] = -15.0F;  // back from the chain's node 5, as on the equipment screen
    s.points[0].frame[14] = 1.0F;
    s.add_gun(5);
    const GuiDrawList list = draw_four_player_roster(s, 5);
    ASSERT_EQ(list.batches.size(), 12U);  // four figures of two parts and a gun
    std::vector<std::array<float, 3>> guns;
    std::array<float, 3> body{};
    for (const GuiBatch& b : list.batches) {
        std::array<float, 3> centre{};
        for (const GuiVertex& v : b.vertices) {
            centre[0] += v.x / static_cast<float>(b.vertices.size());
            centre[1] += v.y / static_cast<float>(b.vertices.size());
            centre[2] += v.z / static_cast<float>(b.vertices.size());
        }
        if (b.slot != 0x80000001u) {
            body = centre;
            continue;
        }
        const float dx = centre[0] - body[0], dy = centre[1] - body[1], dz = centre[2] - body[2];
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 3.0F) << "gun " << guns.size();
        guns.push_back(centre);
    }
    ASSERT_EQ(guns.size(), 4U);
    for (std::size_t a = 0; a < guns.size(); ++a)
        for (std::size_t b = a + 1; b < guns.size(); ++b)
            EXPECT_GT(std::abs(guns[a][0] - guns[b][0]) + std::abs(guns[a][1] - guns[b][1]), 1.0F) << a << ", " << b;
    const std::optional<std::size_t> lit = matched_pixels(list, installed);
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
