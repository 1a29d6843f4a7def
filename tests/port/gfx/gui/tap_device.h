/*
 * Wraps a RecordingDevice behind the gfx::Device interface, so that a renderer can draw on this
 * object while the test still inspects the recorder it shares. Calls go straight through to
 * inner_, with two additions: update_buffer() also stores the written bytes as GuiDeviceVertex
 * arrays in writes, and read_texture() can widen the row pitch on its way to the reader. A test
 * sets row_padding before the read that is to see it and looks at writes after drawing.
 */
#pragma once
// A device for the GUI renderer's tests that passes everything to a recording
// device and also keeps what the recording device does not.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gui_triangles.h"
#include "recording_device.h"

namespace tovik::test {

// The recording device keeps a buffer's last contents only; effects rewrite
// one buffer per pass, so this device also keeps every write.
class TapDevice final : public gfx::Device {
public:
    // inner must not be null, since the forwarding methods dereference it.
    explicit TapDevice(std::shared_ptr<gfx::RecordingDevice> inner) : inner_(std::move(inner)) {}
    const std::string& name() const override { return inner_->name(); }
    gfx::Capabilities capabilities() const override { return inner_->capabilities(); }
    std::shared_ptr<gfx::Buffer> create_buffer(const gfx::BufferDesc& d, const void* i,
                                               const char* l) override {
        return inner_->create_buffer(d, i, l);
    }
    std::shared_ptr<gfx::Texture> create_texture(const gfx::TextureDesc& d,
                                                 const gfx::SubresourceData* i,
                                                 const gfx::TextureLabels& l) override {
        return inner_->create_texture(d, i, l);
    }
    std::shared_ptr<gfx::BlendState> create_blend_state(const gfx::BlendDesc& d,
                                                        const char* l) override {
        return inner_->create_blend_state(d, l);
    }
    std::shared_ptr<gfx::DepthState> create_depth_state(const gfx::DepthDesc& d,
                                                        const char* l) override {
        return inner_->create_depth_state(d, l);
    }
    std::shared_ptr<gfx::RasterState> create_raster_state(const gfx::RasterDesc& d,
                                                          const char* l) override {
        return inner_->create_raster_state(d, l);
    }
    std::shared_ptr<gfx::SamplerState> create_sampler_state(const gfx::SamplerDesc& d,
                                                            const char* l) override {
        return inner_->create_sampler_state(d, l);
    }
    void prepare(std::uint8_t p) override { inner_->prepare(p); }
    void execute(gfx::CommandList& list) override { inner_->execute(list); }
    void update_buffer(gfx::Buffer& b, const void* data, std::uint64_t size,
                       const char* l) override {
        inner_->update_buffer(b, data, size, l);
        // Takes the bytes as GuiDeviceVertex, whatever the buffer is for. The division rounds
        // down, so bytes past the last whole vertex are left out here, though the recording device
        // gets the full size.
        std::vector<GuiDeviceVertex> v(size / sizeof(GuiDeviceVertex));
        std::memcpy(v.data(), data, v.size() * sizeof(GuiDeviceVertex));
        writes.push_back(std::move(v));
    }
    // With a row padding, hands the rows to the reader `padding` bytes
    // further apart than the recording device packs them.
    void read_texture(const gfx::Texture& t, std::uint32_t s, const gfx::TextureReader& r,
                      const char* l) override {
        inner_->read_texture(
            t, s,
            [&](const std::uint8_t* rows, std::uint32_t pitch) {
                if (row_padding == 0) return r(rows, pitch);
                const std::uint32_t count = t.desc().height;
                // With pitch 16, row_padding 4 and 3 rows the copy is 60 bytes and row 2 starts at
                // 40 instead of 32. The gap after a row holds 0xEE, so a reader that ignores the
                // pitch it is given picks up those bytes. The copy is gone once this lambda
                // returns, so the reader must not keep the pointer.
                std::vector<std::uint8_t> padded(std::size_t(pitch + row_padding) * count, 0xEE);
                for (std::uint32_t y = 0; y < count; ++y)
                    std::copy_n(rows + std::size_t(y) * pitch, pitch,
                                padded.data() + std::size_t(y) * (pitch + row_padding));
                r(padded.data(), pitch + row_padding);
            },
            l);
    }
    bool device_lost() const override { return inner_->device_lost(); }
    bool wait_idle() override { return inner_->wait_idle(); }
    void set_option(gfx::Buffer& b, std::uint64_t v) override { inner_->set_option(b, v); }

    // One entry per update_buffer() call, in call order; a write shorter than one vertex adds an
    // empty entry.
    std::vector<std::vector<GuiDeviceVertex>> writes;
    std::uint32_t row_padding = 0;

private:
    std::shared_ptr<gfx::RecordingDevice> inner_;
};

}  // namespace tovik::test
