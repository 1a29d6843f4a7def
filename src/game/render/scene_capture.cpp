// Captures of what the scene renderer drew: the back buffer, or one layer of
// the shadow buffers, written as 32-bit BMP files (blue, green, red, alpha).

#include <cstring>
#include <iostream>
#include <stdexcept>

#include "command_recording.h"
#include "device_lost.h"
#include "image_files.h"
#include "scene_renderer.h"
#include "scene_renderer_impl.h"

namespace tovik {
namespace {

// Copies a rendered texture into a staging texture the processor can read, repacks its rows
// tightly with blue first, and writes them as a BMP. Both captures take the same path: clear the
// shared command list, record the copy, execute it, read the rows back in a callback, then write
// the file. They reuse the list_ that draw_plan records into, so a capture belongs between frames
// and not inside one. A lost device gives a console line and false; other failures leave as
// exceptions.
constexpr std::uint32_t kShadowSide = 128;

// The frame loop goes on into the device recovery; the capture the command
// line asked for is named so that its absence is explained.
bool skipped(const std::filesystem::path& path) {
    std::cout << "Scene capture (port-only): the device is lost, " << path.string()
              << " was not written\n";
    return false;
}

// Takes desc by value so the caller's description stays as it was. Size and format are kept,
// because the copy needs a matching texture; only usage and bind flags change, as a staging
// texture cannot be bound to the pipeline.
std::shared_ptr<gfx::Texture> readback_texture(gfx::Device& device, gfx::TextureDesc desc,
                                               const char* name) {
    desc.usage = gfx::usage_staging;
    desc.bind = 0;
    return device.create_texture(
        desc, nullptr,
        {name, "Create render target view", "Create shader resource view", "Create depth view"});
}

}  // namespace

bool SceneRenderer::capture(const std::filesystem::path& path) {
    if (!device_ || !swap_chain_) return skipped(path);
    try {
        const std::shared_ptr<gfx::Texture> source =
            swap_chain_->back_buffer(false, "Get capture buffer", nullptr);
        const gfx::TextureDesc desc = source->desc();
        const std::shared_ptr<gfx::Texture> readback =
            readback_texture(*device_, desc, "Create frame readback");
        // Whatever the last frame recorded must go first, or execute would run it again along with
        // the copy.
        list_.commands.clear();
        list_.payload.clear();
        gfx::record_copy_texture(list_, *readback, *source);
        device_->execute(list_);
        const std::uint64_t row = std::uint64_t{desc.width} * 4;
        // A swap chain that hands out red-first pixels is turned into the
        // blue-first bytes of the file.
        const bool red_first = desc.format == gfx::format_rgba8;
        std::vector<std::uint8_t> pixels;
        device_->read_texture(
            *readback, 0,
            [&](const std::uint8_t* rows, std::uint32_t pitch) {
                // The pitch may be larger than the row because of padding, but never smaller. A
                // width of 100 gives a row of 400 bytes; with a pitch of 512 the copy below drops
                // 112 bytes per row.
                if (pitch < row) throw std::runtime_error("Invalid frame row pitch");
                pixels.resize(row * desc.height);
                for (std::uint32_t y = 0; y < desc.height; ++y) {
                    std::memcpy(pixels.data() + row * y, rows + std::uint64_t{pitch} * y, row);
                }
            },
            "Read rendered frame");
        if (red_first) {
            for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
                std::swap(pixels[i], pixels[i + 2]);
        }
        write_bmp(path, desc.width, desc.height, pixels);
        return true;
    } catch (const DeviceLost&) {
        // Empties the half-used list so that no commands naming textures of the lost device stay
        // behind for the next user of list_.
        list_.commands.clear();
        list_.payload.clear();
        return skipped(path);
    }
}

bool SceneRenderer::capture_shadow_buffer(std::uint64_t index, const std::filesystem::path& path) {
    // Checked before the device test, so a bad index throws even when there is no device.
    if (index >= kShadowBufferCount) throw std::runtime_error("Shadow buffer index out of range");
    if (!device_ || !shadow_buffers_) return skipped(path);
    try {
        gfx::TextureDesc desc;
        desc.width = kShadowSide;
        desc.height = kShadowSide;
        desc.format = gfx::format_rgba8;
        const std::shared_ptr<gfx::Texture> readback =
            readback_texture(*device_, desc, "Create shadow buffer readback");
        list_.commands.clear();
        list_.payload.clear();
        // The index picks the layer of shadow_buffers_ that lands at the origin of the readback
        // texture.
        gfx::record_copy_region(list_, *readback, 0, 0, 0, *shadow_buffers_,
                                static_cast<std::uint32_t>(index));
        device_->execute(list_);
        std::vector<std::uint8_t> pixels(std::size_t{kShadowSide} * kShadowSide * 4);
        device_->read_texture(
            *readback, 0,
            [&](const std::uint8_t* rows, std::uint32_t pitch) {
                if (pitch < kShadowSide * 4) throw std::runtime_error("Invalid frame row pitch");
                for (std::uint32_t y = 0; y < kShadowSide; ++y) {
                    const std::uint8_t* in = rows + std::size_t{pitch} * y;
                    std::uint8_t* out = pixels.data() + std::size_t{kShadowSide} * 4 * y;
                    for (std::uint32_t x = 0; x < kShadowSide; ++x) {
                        // Red and blue change places unconditionally here, since the readback
                        // format is fixed to rgba8 above.
                        out[x * 4] = in[x * 4 + 2];
                        out[x * 4 + 1] = in[x * 4 + 1];
                        out[x * 4 + 2] = in[x * 4];
                        out[x * 4 + 3] = in[x * 4 + 3];
                    }
                }
            },
            "Read shadow buffer");
        write_bmp(path, kShadowSide, kShadowSide, pixels);
        return true;
    } catch (const DeviceLost&) {
        list_.commands.clear();
        list_.payload.clear();
        return skipped(path);
    }
}

}  // namespace tovik
