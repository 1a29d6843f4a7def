#pragma once
// A graphics device for tests: it keeps what it was asked to do (resources
// with their contents, prepared programs, executed lists, draws with the
// bindings they ran under, presents) so renderers can be tested without a
// GPU. It draws no pixels: clears, updates and copies change the contents it
// keeps, draws are only recorded. It checks commands as every back end does
// and passes its checked operations through the device-loss checks, so the
// loss-injection countdown reaches renderers under test too.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx_device.h"

namespace tovik::gfx {

class RecordingBuffer final : public Buffer {
public:
    RecordingBuffer(const BufferDesc& desc, std::string label);
    const std::string& label() const { return label_; }

    std::vector<std::uint8_t> contents;  // desc().size bytes
    std::uint64_t option = 0;            // the last set_option value

private:
    std::string label_;
};

class RecordingTexture final : public Texture {
public:
    RecordingTexture(const TextureDesc& desc, const TextureLabels& labels);
    const std::string& name() const { return name_; }
    // Labels of the views the bind flags asked for (empty when not made).
    const std::string& target_view_label() const { return target_view_; }

    // Bytes of a row of subresource `subresource` (rows of blocks for the
    // block-compressed formats) and its number of rows.
    std::uint64_t row_bytes(std::uint32_t subresource) const;
    std::uint32_t rows(std::uint32_t subresource) const;

    // One tightly packed image per subresource (mip + layer x mip_levels).
    std::vector<std::vector<std::uint8_t>> subresources;

private:
    std::string name_;
    std::string target_view_;
    std::string sampled_view_;
    std::string depth_view_;
};

class RecordingBlendState final : public BlendState {
public:
    RecordingBlendState(const BlendDesc& d, std::string l) : desc(d), label(std::move(l)) {}
    BlendDesc desc;
    std::string label;
};

class RecordingDepthState final : public DepthState {
public:
    RecordingDepthState(const DepthDesc& d, std::string l) : desc(d), label(std::move(l)) {}
    DepthDesc desc;
    std::string label;
};

class RecordingRasterState final : public RasterState {
public:
    RecordingRasterState(const RasterDesc& d, std::string l) : desc(d), label(std::move(l)) {}
    RasterDesc desc;
    std::string label;
};

class RecordingSamplerState final : public SamplerState {
public:
    RecordingSamplerState(const SamplerDesc& d, std::string l) : desc(d), label(std::move(l)) {}
    SamplerDesc desc;
    std::string label;
};

// The bindings a device holds between commands. Null states mean the
// defaults. The pointers do not own: compare them, dereference them only
// while the resources are alive.
struct BindingState {
    std::uint8_t target_count = 0;
    std::array<Texture*, 2> targets{};
    std::array<std::uint32_t, 2> target_layers{};
    Texture* depth_target = nullptr;
    std::optional<std::array<float, 4>> viewport;  // x, y, width, height
    float min_depth = 0.0f;
    float max_depth = 1.0f;
    RasterState* raster = nullptr;
    DepthState* depth = nullptr;
    BlendState* blend = nullptr;
    std::array<float, 4> blend_factor{1.0f, 1.0f, 1.0f, 1.0f};
    std::optional<std::uint8_t> program;
    Buffer* vertex_buffer = nullptr;
    std::uint32_t vertex_stride = 0;
    std::uint32_t vertex_offset = 0;
    Buffer* index_buffer = nullptr;
    std::array<Buffer*, 4> vertex_constants{};
    std::array<Buffer*, 4> geometry_constants{};
    std::array<Buffer*, 4> pixel_constants{};
    std::array<Texture*, 4> textures{};
    std::array<SamplerState*, 2> samplers{};
};

struct RecordedDraw {
    bool indexed = false;
    std::uint32_t count = 0;  // vertices or indices
    std::uint32_t first = 0;
    BindingState state;
};

// A copy of a command list as it was executed.
struct ExecutedList {
    std::vector<Command> commands;
    std::vector<std::uint8_t> payload;
};

class RecordingDevice final : public Device {
public:
    explicit RecordingDevice(std::string name = "recording device",
                             Capabilities capabilities = {true, true});
    ~RecordingDevice() override;

    const std::string& name() const override;
    Capabilities capabilities() const override;
    std::shared_ptr<Buffer> create_buffer(const BufferDesc& desc, const void* initial,
                                          const char* label) override;
    std::shared_ptr<Texture> create_texture(const TextureDesc& desc,
                                            const SubresourceData* initial,
                                            const TextureLabels& labels) override;
    std::shared_ptr<BlendState> create_blend_state(const BlendDesc& desc,
                                                   const char* label) override;
    std::shared_ptr<DepthState> create_depth_state(const DepthDesc& desc,
                                                   const char* label) override;
    std::shared_ptr<RasterState> create_raster_state(const RasterDesc& desc,
                                                     const char* label) override;
    std::shared_ptr<SamplerState> create_sampler_state(const SamplerDesc& desc,
                                                       const char* label) override;
    void prepare(std::uint8_t program) override;
    void execute(CommandList& list) override;
    void update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                       const char* label) override;
    void read_texture(const Texture& texture, std::uint32_t subresource,
                      const TextureReader& reader, const char* label) override;
    bool device_lost() const override;
    bool wait_idle() override;
    void set_option(Buffer& buffer, std::uint64_t value) override;

    // What the device was asked to do.
    const std::vector<ExecutedList>& executed() const;
    const std::vector<RecordedDraw>& draws() const;
    const BindingState& state() const;
    bool prepared(std::uint8_t program) const;
    // How many times the program was built (0 or 1: a second prepare is free).
    std::uint32_t builds(std::uint8_t program) const;
    // How many times vertex layout `layout` was made (once per device, by
    // the first program that reads it).
    std::uint32_t layout_builds(std::uint8_t layout) const;
    // Every operation in call order: "create_buffer <label>",
    // "create_texture <name>", "prepare <n>", "execute", "update_buffer
    // <label>", "read_texture <name>", "wait_idle", ...
    const std::vector<std::string>& calls() const;
    void forget_history();  // clears the executed lists, draws and calls

    // The device is gone from now on: the next checked operation reports the
    // removal through the device-loss checks.
    void lose();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class RecordingSwapChain;
};

struct RecordedPresent {
    std::uint32_t interval = 0;  // as used: at most max_sync_interval
    std::uint8_t result = present_shown;
};

class RecordingSwapChain final : public SwapChain {
public:
    RecordingSwapChain(std::shared_ptr<RecordingDevice> device, std::uint32_t width,
                       std::uint32_t height);
    ~RecordingSwapChain() override;

    void size(std::uint32_t& width, std::uint32_t& height, const char* label) override;
    std::shared_ptr<Texture> back_buffer(bool with_target, const char* label,
                                         const char* target_label) override;
    void resize(std::uint32_t width, std::uint32_t height, const char* label) override;
    std::uint8_t present(std::uint32_t interval, const char* label) override;

    // While set, presents report that the window is hidden.
    void set_occluded(bool occluded);
    const std::vector<RecordedPresent>& presents() const;

private:
    std::shared_ptr<RecordingDevice> device_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::shared_ptr<RecordingTexture> back_buffer_;
    bool occluded_ = false;
    std::vector<RecordedPresent> presents_;
};

// A display of a recording device and its swap chain, as a window would hand
// it to renderers.
Display make_recording_display(std::uint32_t width, std::uint32_t height);

}  // namespace tovik::gfx
