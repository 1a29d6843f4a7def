/*
 * Draws one textured, vertex-coloured quad with program 3 into an 8 x 8 target and compares each
 * pixel with a colour worked out on the CPU. draw_gui_scene creates the resources, records one
 * command list and executes it on the device it is given, so the same scene serves a plain device
 * and a queued one. The picture then comes back through a staging texture and goes to
 * expect_picture with the model it should match: gui_model where the quad is drawn, cleared where
 * it is culled.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "command_recording.h"
#include "d3d11_test_support.h"
#include "queued_device.h"
#include "render_thread.h"

namespace tovik::gfx::d3d11::testing_support {
namespace {

using Pixel = std::array<std::uint8_t, 4>;
constexpr std::uint32_t side = 8;

// Clamps to 0..1, then rounds to the nearest byte, as a write to an 8-bit normalised target does:
// 99 / 255 * 0.75 gives 74.25 and so 74.
std::uint8_t unorm(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

struct GuiVertex {
    float x, y, u, v;
    float colour[4];
    float z, w;
};

// Four RGBA texels in row order, top row first; gui_model indexes them in the same order.
const std::array<Pixel, 4> texels{
    {{12, 200, 36, 255}, {255, 0, 99, 2}, {1, 3, 5, 1}, {100, 150, 201, 0}}};
const float vertex_colour[4] = {0.25f, 1.0f, 0.75f, 0.6f};  // no result falls on a rounding tie

// Two triangles over the whole target, clockwise on screen (front facing);
// uv (0, 0) at the top left.
std::vector<GuiVertex> gui_quad(bool reversed) {
    // Each row is x, y, u, v. The position is a sign that the loop scales to GUI units, 320 across
    // and 224 up from the centre.
    const float corners[6][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0},
                                 {-1, -1, 0, 1}, {1, 1, 1, 0},  {1, -1, 1, 1}};
    std::vector<GuiVertex> out;
    for (const auto& c : corners) {
        out.push_back({c[0] * 320.0f,
                       c[1] * 224.0f,
                       c[2],
                       c[3],
                       {vertex_colour[0], vertex_colour[1], vertex_colour[2], vertex_colour[3]},
                       0.5f,
                       1.0f});
    }
    // Swapping the last two corners of each triangle turns it counter-clockwise while it covers
    // the same pixels with the same uv.
    if (reversed) {
        std::swap(out[1], out[2]);
        std::swap(out[4], out[5]);
    }
    return out;
}

// The GUI program's picture on the CPU: the texel of the pixel's quarter
// times the vertex colour.
Pixel gui_model(std::uint32_t x, std::uint32_t y) {
    // Each texel covers a 4 x 4 block of the 8 x 8 target: pixel (5, 2) gives 0 * 2 + 1, the
    // second texel.
    const Pixel t = texels[(y / 4) * 2 + x / 4];
    return {unorm(t[0] / 255.0f * vertex_colour[0]), unorm(t[1] / 255.0f * vertex_colour[1]),
            unorm(t[2] / 255.0f * vertex_colour[2]), unorm(t[3] / 255.0f * vertex_colour[3])};
}

// Draws the GUI scene on `device` into `target`, with the raster state given
// (null: the default, which culls back faces).
void draw_gui_scene(Device& device, Texture& target, RasterState* raster, bool reversed) {
    device.prepare(3);
    TextureDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.bind = bind_sampled;
    // 8 is the row pitch in bytes: two texels of four bytes.
    const SubresourceData data{texels.data(), 8};
    auto texture = device.create_texture(desc, &data,
                                         {"Draw texture", nullptr, "Create texture view", nullptr});
    // Point filtering gives a pixel one unmixed texel, which gui_model relies on at the borders
    // between quarters.
    auto sampler = device.create_sampler_state({filter_point, true, 0.0f, false}, "Point");
    const std::vector<GuiVertex> vertices = gui_quad(reversed);
    auto buffer =
        device.create_buffer({vertices.size() * sizeof(GuiVertex), usage_immutable, bind_vertex},
                             vertices.data(), "Vertices");
    CommandList list;
    Texture* targets[] = {&target};
    const std::uint32_t layers[] = {0};
    record_set_targets(list, targets, layers, nullptr);
    // Opaque blue is what cleared expects, so a culled quad leaves a known picture.
    record_clear_color(list, target, 0, {0.0f, 0.0f, 1.0f, 1.0f});
    record_set_viewport(list, 0.0f, 0.0f, float(side), float(side));
    record_set_raster(list, raster);
    // gui_model has no blending term; the texel alphas 2, 1 and 0 would show at once if the clear
    // colour were mixed in.
    record_set_blend(list, nullptr);
    record_set_depth(list, nullptr);
    record_set_program(list, 3);
    Texture* textures[] = {texture.get()};
    record_set_textures(list, 0, textures);
    record_set_sampler(list, 0, sampler.get());
    record_set_vertex_buffer(list, buffer.get(), sizeof(GuiVertex));
    record_draw(list, 6);
    device.execute(list);
}

void expect_picture(const std::vector<Pixel>& got, Pixel (*model)(std::uint32_t, std::uint32_t),
                    const char* what) {
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            EXPECT_EQ(got[y * side + x], model(x, y)) << what << " at " << x << ", " << y;
        }
    }
}

Pixel cleared(std::uint32_t, std::uint32_t) {
    return {0, 0, 255, 255};
}

using D3D11Draw = D3D11Test;
INSTANTIATE_TEST_SUITE_P(Drivers, D3D11Draw, ::testing::ValuesIn(kDrivers), driver_name);

TEST_P(D3D11Draw, GuiProgramMultipliesTheTexelByTheVertexColour) {
    auto picture = target(side, side, 1, "Draw target");
    draw_gui_scene(*device, *picture, nullptr, false);
    expect_picture(pixels(*picture), gui_model, "program 3");
}

TEST_P(D3D11Draw, DefaultRasterCullsBackFacesAndACreatedOneDoesNot) {
    auto picture = target(side, side, 1, "Draw target");
    draw_gui_scene(*device, *picture, nullptr, true);
    expect_picture(pixels(*picture), cleared, "culled");
    auto no_cull = device->create_raster_state(RasterDesc{}, "Create raster");
    // The scene starts with a clear, so the same target can be drawn again without traces of the
    // culled pass.
    draw_gui_scene(*device, *picture, no_cull.get(), true);
    expect_picture(pixels(*picture), gui_model, "not culled");
}

TEST_P(D3D11Draw, QueuedOnTheRenderThreadTheSceneIsTheSame) {
    RenderThread thread(true);
    Display display = make_queued_device(thread, Display{device, nullptr, "d3d11", 0});
    auto picture = display.device->create_texture(
        {side, side, 1, 1, format_rgba8, usage_default, bind_render_target, 1}, nullptr,
        {"Draw target", "Create target view", nullptr, nullptr});
    draw_gui_scene(*display.device, *picture, nullptr, false);
    thread.end_frame(1);
    // The fixture's pixels() works on its own device directly; here the copy and the read must
    // pass through the queued device that made the texture.
    TextureDesc desc = picture->desc();
    desc.usage = usage_staging;
    desc.bind = 0;
    auto staging =
        display.device->create_texture(desc, nullptr, {"staging", nullptr, nullptr, nullptr});
    CommandList list;
    record_copy_texture(list, *staging, *picture);
    display.device->execute(list);
    std::vector<Pixel> got(side * side);
    display.device->read_texture(
        *staging, 0,
        [&](const std::uint8_t* rows, std::uint32_t pitch) {
            // Rows are copied one at a time because the mapped pitch may exceed the 32 bytes a row
            // holds.
            for (std::uint32_t y = 0; y < side; ++y) {
                std::memcpy(&got[y * side], rows + y * pitch, side * 4);
            }
        },
        "Read");
    expect_picture(got, gui_model, "queued program 3");
    // The timings are read once the thread has stopped; the single end_frame accounts for the one
    // entry.
    thread.stop();
    EXPECT_EQ(thread.timings().size(), 1u);
}

}  // namespace
}  // namespace tovik::gfx::d3d11::testing_support
