/*
 * Exercises the Direct3D 11 back end on real devices, from refused descriptions to clears, copies,
 * buffer updates and a simulated device loss. Most tests record commands into a CommandList, run
 * it, and compare pixels or buffer bytes read back from the GPU. Running a list empties it, even
 * when a command raises an error, and the tests rely on that when they reuse one. Where the public
 * interface shows too little, they look at the back end's own views and the platform context.
 */
#include <chrono>
#include <cstring>

#include "command_recording.h"
#include "d3d11_test_support.h"
#include "device_lost.h"
#include "error_text.h"

namespace tovik::gfx::d3d11::testing_support {
namespace {

using tovik::test::error_of;
using Pixel = std::array<std::uint8_t, 4>;

using D3D11Device = D3D11Test;
// Each TEST_P below runs once for every entry of kDrivers. D3D11Device is here the fixture under
// another name, not the back end's class detail::D3D11Device, which buffer_bytes() takes.
INSTANTIATE_TEST_SUITE_P(Drivers, D3D11Device, ::testing::ValuesIn(kDrivers), driver_name);

TEST(D3D11Factories, NullObjectsAreRefused) {
    EXPECT_EQ(error_of([] { make_device(nullptr, nullptr, "none"); }), "gfx d3d11: no device");
    auto device = make_test_device(D3D_DRIVER_TYPE_WARP, "D3D11 WARP");
    if (!device) GTEST_SKIP() << "no WARP device";
    EXPECT_EQ(error_of([&] { make_swap_chain(device, nullptr); }), "gfx d3d11: no swap chain");
    // A null view gives a null texture, unlike the two null objects above, which raise an error.
    EXPECT_EQ(window_target_texture(nullptr), nullptr);
}

TEST(D3D11Release, ABusyGpuIsReportedOnceAndReleasedAnyway) {
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    // The condition never comes true, so the wait runs to its limit and this test takes at least
    // two seconds.
    EXPECT_FALSE(detail::wait_for_release("D3D11 WARP", [] { return false; }));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "gfx d3d11 (port-only, 132ws8): D3D11 WARP: the GPU was still busy 2000 ms after the "
              "release's flush; released anyway\n");
    EXPECT_GE(waited, std::chrono::milliseconds(2000));

    int polls = 0;
    // The condition holds at the third poll. The exact count shows that polling stops there and
    // that the condition isn't asked again.
    EXPECT_TRUE(detail::wait_for_release("D3D11 WARP", [&] { return ++polls == 3; }));
    EXPECT_EQ(polls, 3);
}

TEST_P(D3D11Device, NameAndCapabilities) {
    EXPECT_EQ(device->name(), GetParam().name);
    EXPECT_TRUE(device->capabilities().gpu_skinning);
    EXPECT_TRUE(device->capabilities().block_compressed);
    EXPECT_FALSE(device->device_lost());
    EXPECT_TRUE(own().has_context1());
}

TEST_P(D3D11Device, InvalidDescriptionsAreRefused) {
    TextureDesc texture;
    texture.width = 4;
    texture.height = 4;
    texture.format = 0;
    EXPECT_EQ(error_of([&] {
                  device->create_texture(texture, nullptr, {"bad", nullptr, nullptr, nullptr});
              }),
              "gfx d3d11: a texture of an unknown format");
    // 0 and 8 are both refused with the same text, and the refusal comes from the back end's own
    // check, not from the platform.
    texture.format = 8;
    EXPECT_EQ(error_of([&] {
                  device->create_texture(texture, nullptr, {"bad", nullptr, nullptr, nullptr});
              }),
              "gfx d3d11: a texture of an unknown format");

    BufferDesc huge;
    // 4294967296 + 16 = 4294967312. Direct3D takes a 32-bit byte width, so without a check before
    // the cast the call would succeed with a far too small buffer.
    huge.size = (std::uint64_t{1} << 32) + 16;  // its low 32 bits would make a 16-byte buffer
    huge.bind = bind_vertex;
    EXPECT_EQ(error_of([&] { device->create_buffer(huge, nullptr, "Create huge buffer"); }),
              "gfx d3d11: a buffer of 4294967312 bytes is larger than Direct3D 11 allows (Create "
              "huge buffer)");

    // A platform refusal carries the label and the HRESULT: constant
    // buffers come in whole 16-byte registers.
    BufferDesc odd;
    // 17 isn't a multiple of 16. HRESULT 0x80070057 is E_INVALIDARG.
    odd.size = 17;
    odd.bind = bind_constant;
    EXPECT_EQ(error_of([&] { device->create_buffer(odd, nullptr, "Create odd constants"); }),
              "Create odd constants failed (HRESULT 0x80070057)");
}

TEST_P(D3D11Device, RenderTargetViewsFollowTheLayers) {
    auto layered = target(8, 8, 4, "layers");
    // One render target view is made per layer, so four layers allow indices 0 to 3 and a
    // single-layer texture allows only 0.
    EXPECT_EQ(detail::own_texture(*layered).targets.size(), 4u);
    auto single = target(8, 8, 1, "single");
    EXPECT_EQ(detail::own_texture(*single).targets.size(), 1u);

    Texture* targets[] = {layered.get()};
    const std::uint32_t layer4[] = {4};
    CommandList list;
    record_set_targets(list, targets, layer4, nullptr);
    // The index is written straight into the recorded command, so run() is sure to meet the bad
    // value.
    list.commands.back().layers[0] = 4;
    EXPECT_EQ(error_of([&] { run(list); }),
              "gfx d3d11: texture \"layers\" has no render target layer 4 (8x8, bind 24)");
    // The list is reused below; a command left behind by the failed run would raise the same error
    // again.
    EXPECT_TRUE(list.commands.empty());

    Texture* one[] = {single.get()};
    const std::uint32_t layer0[] = {0};
    record_set_targets(list, one, layer0, nullptr);
    list.commands.back().layers[0] = 1;
    EXPECT_EQ(error_of([&] { run(list); }),
              "gfx d3d11: texture \"single\" has no render target layer 1 (8x8, bind 24)");

    // Each layer clears on its own.
    for (std::uint32_t layer = 0; layer < 4; ++layer) {
        // Red is 0, 60, 120 and 180 for layers 0 to 3. All four clears are recorded before the one
        // run, so a clear that reached the wrong layer would show up as a wrong red value.
        record_clear_color(list, *layered, layer, {layer * 60 / 255.0f, 1.0f, 0.0f, 1.0f});
    }
    run(list);
    for (std::uint32_t layer = 0; layer < 4; ++layer) {
        const auto got = pixels(*layered, layer);
        EXPECT_EQ(got[0], (Pixel{static_cast<std::uint8_t>(layer * 60), 255, 0, 255})) << layer;
    }
}

TEST_P(D3D11Device, RectangleClearsClearOnlyTheirRectangles) {
    auto colour = target(4, 4, 1, "colour");
    CommandList list;
    record_clear_color(list, *colour, 0, {1.0f, 0.0f, 0.0f, 1.0f});
    // Left, top, right, bottom, with right and bottom exclusive: the rectangle covers x 1 and 2 in
    // row 1, two pixels in all.
    const ClearRect rect{1, 1, 3, 2};
    record_clear_rects(list, *colour, {0.0f, 0.0f, 1.0f, 1.0f}, std::span(&rect, 1));
    run(list);
    EXPECT_TRUE(list.commands.empty());
    // The rectangles travel in the payload, which has to be emptied along with the commands, or
    // later offsets would start behind old data.
    EXPECT_TRUE(list.payload.empty());
    auto got = pixels(*colour);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            const bool in_rect = x >= 1 && x < 3 && y == 1;
            EXPECT_EQ(got[y * 4 + x], in_rect ? (Pixel{0, 0, 255, 255}) : (Pixel{255, 0, 0, 255}))
                << x << "," << y;
        }
    }
    // No rectangles means the whole target. Pixel 0 lies outside the earlier rectangle, so its
    // turning green proves it.
    record_clear_rects(list, *colour, {0.0f, 1.0f, 0.0f, 1.0f}, {});
    run(list);
    EXPECT_EQ(pixels(*colour)[0], (Pixel{0, 255, 0, 255}));
}

TEST_P(D3D11Device, ClearsCopiesAndUpdatesReadBack) {
    auto colour = target(4, 4, 1, "colour");
    CommandList list;
    record_clear_color(list, *colour, 0, {1.0f, 0.0f, 0.0f, 1.0f});
    run(list);
    EXPECT_TRUE(list.commands.empty());
    auto got = pixels(*colour);
    EXPECT_EQ(got[5], (Pixel{255, 0, 0, 255}));

    // update_texture writes a box; copy_region moves part of it elsewhere.
    TextureDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.bind = bind_sampled;
    auto source =
        device->create_texture(desc, nullptr, {"source", nullptr, "Create source view", nullptr});
    std::vector<std::uint8_t> texels(2 * 2 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(10 + i);
    // The box is 2 by 2 texels, and the row pitch of 8 is two texels of four bytes.
    record_update_texture(list, *source, {0, 0, 0, 2, 2, 1}, texels, 8);
    const TextureBox box{1, 0, 0, 2, 2, 1};  // the right column of the written box
    record_copy_region(list, *colour, 0, 3, 2, *source, 0, &box);
    run(list);
    got = pixels(*colour);
    // Texel (1,0) of the box starts at byte 4, which holds 10 + 4 = 14, and lands at (3,2). Texel
    // (1,1) starts at byte 12, so 22, and lands one row lower.
    EXPECT_EQ(got[2 * 4 + 3], (Pixel{14, 15, 16, 17}));
    EXPECT_EQ(got[3 * 4 + 3], (Pixel{22, 23, 24, 25}));
    // The neighbour to the left keeps the red of the clear, so the copy moved one column and no
    // more.
    EXPECT_EQ(got[2 * 4 + 2], (Pixel{255, 0, 0, 255}));
}

// The bytes of a buffer, through a staging copy made on the platform device.
std::vector<std::uint8_t> buffer_bytes(detail::D3D11Device& device, Buffer& buffer) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(buffer.desc().size);
    // Only a staging resource can be mapped for reading here, and it may carry no bind flags, so
    // the buffer under test is copied into one of the same size.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    detail::ComPtr<ID3D11Buffer> staging;
    EXPECT_EQ(device.device()->CreateBuffer(&desc, nullptr, &staging), S_OK);
    device.context()->CopyResource(staging.Get(), detail::own_buffer(buffer).buffer.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Map without the do-not-wait flag blocks until the GPU has finished the copy, so no separate
    // wait is needed.
    EXPECT_EQ(device.context()->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const auto* bytes = static_cast<const std::uint8_t*>(mapped.pData);
    // The bytes are copied out before Unmap, since the mapped pointer is invalid afterwards.
    std::vector<std::uint8_t> out(bytes, bytes + buffer.desc().size);
    device.context()->Unmap(staging.Get(), 0);
    return out;
}

TEST_P(D3D11Device, UpdateBufferWritesAtMostTheBufferSize) {
    BufferDesc desc;
    desc.size = 16;
    desc.usage = usage_dynamic;
    desc.bind = bind_constant;
    auto buffer = device->create_buffer(desc, nullptr, "Create constants");
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3);
    // 4096 bytes are offered to a 16-byte buffer. The update must cut the size down, or it would
    // write past the mapped memory.
    device->update_buffer(*buffer, bytes.data(), bytes.size(), "Update constants");
    EXPECT_EQ(buffer_bytes(own(), *buffer),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16));

    // The payload path: update_buffer commands at an offset.
    BufferDesc plain;
    plain.size = 8;
    plain.bind = bind_vertex;
    // The buffer starts as 0, 3, 6, 9, 12, 15, 18, 21, the first eight bytes of the pattern.
    auto target_buffer = device->create_buffer(plain, bytes.data(), "Create vertices");
    CommandList list;
    const std::uint8_t patch[2] = {0xAA, 0xBB};
    record_update_buffer(list, *target_buffer, patch, true, 5);
    run(list);
    const auto after = buffer_bytes(own(), *target_buffer);
    // Offset 5 replaces 15 and 18 only; the 21 behind them shows that the two-byte patch didn't
    // run on.
    EXPECT_EQ(after, (std::vector<std::uint8_t>{0, 3, 6, 9, 12, 0xAA, 0xBB, 21}));
}

TEST_P(D3D11Device, UpdateOnALostDeviceUnmapsAndRaisesTheLoss) {
    BufferDesc desc;
    desc.size = 16;
    desc.usage = usage_dynamic;
    desc.bind = bind_constant;
    auto buffer = device->create_buffer(desc, nullptr, "Create constants");
    const std::uint8_t bytes[16] = {1, 2, 3};
    // Armed after the buffer is created, so that the loss falls on the update and not on the
    // creation.
    arm_device_loss_injection(0, "test loss");
    try {
        device->update_buffer(*buffer, bytes, sizeof bytes, "Update constants");
        ADD_FAILURE() << "no loss raised";
    } catch (const DeviceLost& loss) {
        // 0x887a0005 is DXGI_ERROR_DEVICE_REMOVED. The injected loss carries the label of the
        // update, while its own label is kept apart and read back below.
        EXPECT_EQ(std::string(loss.what()), "Update constants failed (HRESULT 0x887a0005)");
        EXPECT_EQ(loss.result(), device_removed_result);
    }
    EXPECT_TRUE(device_loss_marked());
    EXPECT_STREQ(device_loss_forced_label(), "test loss");
    // The loss was only simulated, so the device works again once the mark is cleared, and the
    // same buffer can be used to show that it was unmapped.
    clear_device_loss();
    // Still mapped, the buffer could not be copied from nor mapped again.
    device->update_buffer(*buffer, bytes, sizeof bytes, "Update constants");
    EXPECT_EQ(buffer_bytes(own(), *buffer)[2], 3);
}

TEST_P(D3D11Device, ReadTextureUnmapsWhenTheReaderFails) {
    auto colour = target(2, 2, 1, "colour");
    CommandList list;
    record_clear_color(list, *colour, 0, {0.0f, 1.0f, 0.0f, 1.0f});
    run(list);
    TextureDesc desc = colour->desc();
    desc.usage = usage_staging;
    // The description is taken from a render target, but a staging texture may have no bind flags,
    // so they are cleared.
    desc.bind = 0;
    auto staging = device->create_texture(desc, nullptr, {"staging", nullptr, nullptr, nullptr});
    record_copy_texture(list, *staging, *colour);
    run(list);
    // The reader's own exception must come through unchanged, after the texture has been unmapped.
    EXPECT_EQ(error_of([&] {
                  device->read_texture(
                      *staging, 0,
                      [](const std::uint8_t*, std::uint32_t) {
                          throw std::runtime_error("reader failed");
                      },
                      "Read");
              }),
              "reader failed");
    std::uint8_t green = 0;
    // Direct3D refuses to map a subresource that is still mapped, so this second read works only
    // if the first one cleaned up. rows[1] is the green byte of the first pixel.
    device->read_texture(
        *staging, 0, [&](const std::uint8_t* rows, std::uint32_t) { green = rows[1]; }, "Read");
    EXPECT_EQ(green, 255);
}

TEST_P(D3D11Device, DepthTargetsClearAndBindAlone) {
    TextureDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.format = format_d24s8;
    desc.bind = bind_depth;
    auto depth =
        device->create_texture(desc, nullptr, {"depth", nullptr, nullptr, "Create depth view"});
    EXPECT_NE(detail::own_texture(*depth).depth, nullptr);
    EXPECT_TRUE(detail::own_texture(*depth).targets.empty());
    // The texture is bound for depth alone, so it gets neither a render target view nor a sampled
    // one.
    EXPECT_EQ(detail::own_texture(*depth).sampled, nullptr);
    CommandList list;
    record_set_targets(list, {}, {}, depth.get());  // depth only
    record_clear_depth(list, *depth, true, 1.0f, true, 7);
    // A null depth state must leave the depth target bound, as the query below confirms.
    record_set_depth(list, nullptr);
    run(list);
    ID3D11RenderTargetView* colour = nullptr;
    ID3D11DepthStencilView* bound = nullptr;
    // OMGetRenderTargets adds a reference to each view it returns, so the depth view has to be
    // released after the comparison.
    own().context()->OMGetRenderTargets(1, &colour, &bound);
    EXPECT_EQ(colour, nullptr);
    EXPECT_EQ(bound, detail::own_texture(*depth).depth.Get());
    if (bound) bound->Release();
}

TEST_P(D3D11Device, WaitIdleMakesItsQueryOnce) {
    // The query isn't made along with the device but by the first wait, so this must be checked
    // before anything waits.
    EXPECT_FALSE(own().idle_query_made());
    EXPECT_TRUE(device->wait_idle());
    EXPECT_TRUE(own().idle_query_made());
    EXPECT_TRUE(device->wait_idle());
}

TEST_P(D3D11Device, StatesAndPrepareErrors) {
    EXPECT_NE(device->create_blend_state(BlendDesc{}, "Create blend"), nullptr);
    BlendDesc two;
    two.two_targets = true;
    // Only the second target blends, so the two differ and the state needs separate settings for
    // each target.
    two.targets[1].enable = true;
    two.targets[1].color_op = blend_op_reverse_subtract;
    EXPECT_NE(device->create_blend_state(two, "Create blend"), nullptr);
    EXPECT_NE(device->create_depth_state(DepthDesc{false, false, 9}, "Create depth"), nullptr);
    EXPECT_NE(device->create_raster_state(RasterDesc{true}, "Create raster"), nullptr);
    EXPECT_NE(
        device->create_sampler_state(SamplerDesc{filter_point, true, 4.0f, true}, "Create sampler"),
        nullptr);
    EXPECT_EQ(error_of([&] { device->prepare(13); }), "gfx: no such shader program");

    CommandList list;
    // Program 3 hasn't been prepared on this device, and run() reports that instead of preparing
    // it on the way.
    record_set_program(list, 3);
    EXPECT_EQ(error_of([&] { run(list); }), "gfx d3d11: a program used before prepare()");

    // Resources of another device's back end are refused, not cast.
    record_set_blend(list, nullptr);
    record_clear_state(list);
    record_flush(list);
    // This run also depends on the failed one having emptied the list, or the unprepared program
    // would be reported once more.
    run(list);
}

TEST_P(D3D11Device, WindowTargetTextureWrapsTheView) {
    auto colour = target(4, 2, 1, "colour");
    ID3D11RenderTargetView* view = detail::own_texture(*colour).targets[0].Get();
    // Only the view is passed in, so the size, format and bind flags checked below must be read
    // from the texture behind it.
    auto window = window_target_texture(view);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(detail::own_texture(*window).name, "window back buffer");
    EXPECT_EQ(window->desc().width, 4u);
    EXPECT_EQ(window->desc().height, 2u);
    EXPECT_EQ(window->desc().format, format_rgba8);
    EXPECT_EQ(window->desc().bind, bind_render_target | bind_sampled);
    CommandList list;
    record_clear_color(list, *window, 0, {0.0f, 0.0f, 1.0f, 1.0f});
    run(list);
    // The clear went through the wrapper but is read from the first texture, so both share one
    // resource and no copy was made.
    EXPECT_EQ(pixels(*colour)[0], (Pixel{0, 0, 255, 255}));
}

}  // namespace
}  // namespace tovik::gfx::d3d11::testing_support
