/*
 * Clears, draws into and saves the renderer's offscreen target. The three operations raise if
 * there is no target; clearing and capturing record into the shared command list, empty it before
 * use and run it at once. Both absorb a lost device by emptying that list again, so no half-built
 * commands stay behind, while other errors reach the caller.
 */
#include <stdexcept>
#include <vector>

#include "command_recording.h"
#include "device_lost.h"
#include "gui_renderer.h"
#include "image_files.h"

namespace tovik {

namespace {

void need_target(const GuiRenderer& r, const char* operation) {
    if (!r.target)
        throw std::runtime_error(std::string("GuiRenderer::") + operation +
                                 " needs the offscreen target");
}

}  // namespace

void GuiRenderer::clear(const std::array<float, 4>& colour) {
    need_target(*this, "clear");
    try {
        commands.commands.clear();
        commands.payload.clear();
        gfx::record_clear_color(commands, *target, 0, colour);
        device->execute(commands);
    } catch (const DeviceLost&) {
        commands.commands.clear();
        commands.payload.clear();
    }
}

void GuiRenderer::draw(const GuiDrawList& list) {
    need_target(*this, "draw");
    draw_list(*this, list, target, target_width, target_height, nullptr);
}

void GuiRenderer::capture(const std::filesystem::path& path) {
    need_target(*this, "capture");
    const gfx::TextureDesc& source = target->desc();
    std::vector<std::uint8_t> pixels;
    try {
        gfx::TextureDesc desc = source;
        // The copy takes the target's size and format but is a staging texture with no bindings,
        // made for reading back on the CPU.
        desc.usage = gfx::usage_staging;
        desc.bind = 0;
        desc.samples = 1;
        gfx::TextureLabels labels;
        labels.create = "Create GUI readback";
        const std::shared_ptr<gfx::Texture> readback =
            device->create_texture(desc, nullptr, labels);
        commands.commands.clear();
        commands.payload.clear();
        gfx::record_copy_texture(commands, *readback, *target);
        device->execute(commands);
        const std::uint64_t row = std::uint64_t(source.width) * 4;
        pixels.assign(row * source.height, 0);
        device->read_texture(
            *readback, 0,
            [&](const std::uint8_t* rows, std::uint32_t pitch) {
                // Rows are copied one by one because the device's pitch may exceed the packed row:
                // at 100 pixels wide, a row is 400 bytes, and with a pitch of 512 row 2 is read at
                // 1024 and stored at 800.
                for (std::uint32_t r = 0; r < source.height; ++r)
                    std::copy_n(rows + std::uint64_t(r) * pitch, row, pixels.data() + r * row);
            },
            "Read GUI frame");
    } catch (const DeviceLost&) {
        commands.commands.clear();
        commands.payload.clear();
        // A lost device ends the capture quietly, with no file written.
        return;
    }
    write_bmp(path, source.width, source.height, pixels);
}

}  // namespace tovik
