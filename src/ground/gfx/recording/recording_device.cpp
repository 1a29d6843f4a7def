/*
 * Implements the device and its swap chain in plain memory: buffers and textures are byte vectors,
 * and executing a list changes those bytes and a binding state instead of driving a GPU. Creation,
 * updates and reads first log the call, then check for a lost device, then validate and act, so
 * refused calls are logged too. execute() keeps a copy of the list and plays its commands through
 * Impl::run, where a draw stores the bindings of that moment. A program has to pass through
 * prepare() before a list selects it. The swap chain uses the device's lost flag, so a loss met by
 * one shows in both.
 */
#include "recording_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "command_checks.h"
#include "device_lost.h"
#include "shader_programs.h"

namespace tovik::gfx {
namespace {

// The device keeps every byte in memory; larger requests are test faults.
constexpr std::uint64_t max_recorded_bytes = std::uint64_t{1} << 30;

// Labels may be null, and building a std::string from a null pointer is undefined, so the choice
// is made before the conversion.
std::string text_or(const char* label, const char* fallback) {
    return label ? std::string(label) : std::string(fallback);
}

// Maps 0..1 to 0..255, rounding to the nearest step: 0.5 gives 127.5, which lround takes to 128.
std::uint8_t unorm8(float value) {
    // The negated comparison is also true for NaN, which thus becomes 0 and never reaches lround.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// The bytes of one texel of a colour format cleared to `colour`; empty for
// formats a clear does not write here (depth and block-compressed).
std::vector<std::uint8_t> clear_texel(std::uint8_t format, const std::array<float, 4>& colour) {
    switch (format) {
        case format_rgba8:
            return {unorm8(colour[0]), unorm8(colour[1]), unorm8(colour[2]), unorm8(colour[3])};
        case format_bgra8:
            // Colours arrive in red, green, blue, alpha order, but this format keeps blue in the
            // first byte: opaque red is stored as 0, 0, 255, 255.
            return {unorm8(colour[2]), unorm8(colour[1]), unorm8(colour[0]), unorm8(colour[3])};
        case format_r8:
            return {unorm8(colour[0])};
        case format_r32f: {
            std::vector<std::uint8_t> bytes(4);
            // The float's own bytes are kept, so a clear value outside 0..1 is not clamped here.
            std::memcpy(bytes.data(), &colour[0], 4);
            return bytes;
        }
        default:
            return {};
    }
}

// Fills the rectangle [left, right) x [top, bottom) of a tightly packed image
// with copies of `texel`.
void fill(std::vector<std::uint8_t>& image, std::uint32_t width, std::uint32_t left,
          std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
          const std::vector<std::uint8_t>& texel) {
    // The rectangle must lie inside the image. `width` is the row width of the whole image, not of
    // the rectangle: with width 8 and 4-byte texels, texel (2, 1) starts at byte (8 + 2) * 4 = 40.
    const std::size_t size = texel.size();
    for (std::uint32_t y = top; y < bottom; ++y) {
        for (std::uint32_t x = left; x < right; ++x) {
            std::memcpy(image.data() + (std::size_t{y} * width + x) * size, texel.data(), size);
        }
    }
}

}  // namespace

RecordingBuffer::RecordingBuffer(const BufferDesc& desc, std::string label)
    : Buffer(desc), contents(static_cast<std::size_t>(desc.size)), label_(std::move(label)) {}

RecordingTexture::RecordingTexture(const TextureDesc& desc, const TextureLabels& labels)
    : Texture(desc), name_(text_or(labels.create, "unnamed texture")) {
    // A view label is recorded only when the matching bind flag is set; a label passed for a view
    // the texture does not have is dropped.
    if (desc.bind & bind_render_target) target_view_ = text_or(labels.target_view, "");
    if (desc.bind & bind_sampled) sampled_view_ = text_or(labels.sampled_view, "");
    if (desc.bind & bind_depth) depth_view_ = text_or(labels.depth_view, "");
    // Images lie layer by layer, each layer with its mips in order: with 3 mips and 2 layers,
    // index 4 is mip 1 of layer 1. Each image is tightly packed and starts as zeros.
    subresources.resize(std::size_t{desc.mip_levels} * desc.array_layers);
    for (std::uint32_t i = 0; i < subresources.size(); ++i) {
        subresources[i].resize(static_cast<std::size_t>(row_bytes(i) * rows(i)));
    }
}

// The remainder strips the layer from the index, because a mip has the same size in every layer.
// mip_levels must not be 0, which create_texture() ensures.
std::uint64_t RecordingTexture::row_bytes(std::uint32_t subresource) const {
    return format_row_bytes(desc().format, mip_extent(desc().width, subresource % desc().mip_levels));
}

std::uint32_t RecordingTexture::rows(std::uint32_t subresource) const {
    return format_rows(desc().format, mip_extent(desc().height, subresource % desc().mip_levels));
}

// The state behind the device's methods, also reached by the swap chain. The build counters double
// as the record of what is ready: a nonzero entry means built. Bindings carry over from one
// executed list to the next until a clear_state command resets them.
struct RecordingDevice::Impl {
    std::string name;
    Capabilities capabilities;
    // Nothing sets this back to false, so a lost device stays lost for the rest of its life.
    bool lost = false;
    std::array<std::uint32_t, program_count> builds{};
    std::array<std::uint32_t, vertex_layout_count> layout_builds{};
    std::vector<ExecutedList> executed;
    std::vector<RecordedDraw> draws;
    std::vector<std::string> calls;
    BindingState state;

    // Every checked operation passes here: a lost device reports the
    // removal, and an armed injection countdown counts the call.
    void check(const char* label) {
        try {
            check_device_hresult(lost ? static_cast<std::int32_t>(device_removed_result) : 0,
                                 label);
        } catch (const DeviceLost&) {
            // Latches a loss that came up while the flag was still clear, so that later checks
            // fail as well. The exception still goes on to the caller.
            lost = true;
            throw;
        }
    }

    // Builds a program at most once: first the owner of its pixel stage, then its own compile
    // step, then its vertex layout if no earlier program needed it.
    void build(std::uint8_t program) {
        if (program >= program_count) throw std::runtime_error("gfx: no such shader program");
        if (builds[program] != 0) return;
        // The skinned programs share the pixel stage of their unskinned
        // counterparts, which are therefore built first.
        const std::uint8_t owner = program_pixel_owner(program);
        // The recursion ends at a program that owns its pixel stage, and returns at once when that
        // owner is already built.
        if (owner != program) build(owner);
        const ShaderProgramDesc& desc = shader_program(program);
        check(desc.compile_label);
        const std::uint8_t layout = program_vertex_layout(program);
        // Programs can share a vertex layout, so its creation step is checked once, for the first
        // program that uses it.
        if (layout_builds[layout] == 0) {
            check(vertex_layout(layout).label);
            ++layout_builds[layout];
        }
        // Counted last: if the compile or layout step throws, the program remains unbuilt and a
        // later prepare() tries it again, while an owner built on the way stays built.
        ++builds[program];
    }

    void run(const Command& command, const CommandList& list);
};

// Applies one command to the binding state or to the bytes of its resources. The branches cast
// pointers and index arrays without tests of their own, so check_command has to come first.
void RecordingDevice::Impl::run(const Command& command, const CommandList& list) {
    check_command(command, list);
    switch (command.kind) {
        case CommandKind::set_targets:
            state.target_count = command.count;
            // Both arrays are reset before the loop, so going from two colour targets to one
            // leaves no stale second target.
            state.targets = {};
            state.target_layers = {};
            for (std::size_t i = 0; i < command.count; ++i) {
                state.targets[i] = command_texture(command, i, true);
                state.target_layers[i] = command.layers[i];
            }
            // Resource slot 2 belongs to the depth target, which leaves slots 0 and 1 for the
            // colour targets.
            state.depth_target = command_texture(command, 2, false);
            return;
        case CommandKind::set_viewport:
            state.viewport = command.values;
            state.min_depth = command.min_depth;
            state.max_depth = command.max_depth;
            return;
        case CommandKind::clear_color: {
            // The cast makes no run-time test, so textures named in a list must have been made by
            // a recording device.
            auto* texture = static_cast<RecordingTexture*>(command_texture(command, 0, true));
            const auto texel = clear_texel(texture->desc().format, command.values);
            if (texel.empty()) return;
            // Layer times mip_levels is mip 0 of that layer: layer 2 of a texture with 3 mips is
            // subresource 6. The smaller mips keep their contents.
            const std::uint32_t sub = command.layers[0] * texture->desc().mip_levels;
            fill(texture->subresources[sub], texture->desc().width, 0, 0, texture->desc().width,
                 texture->desc().height, texel);
            return;
        }
        case CommandKind::clear_depth: {
            auto* texture = static_cast<RecordingTexture*>(command_texture(command, 0, true));
            // A depth clear of a texture in another format changes nothing and raises no error.
            if (texture->desc().format != format_d24s8) return;
            // Values above 1 become 1; negative values and NaN fail the comparison and become 0.
            const float depth = command.values[0] > 0.0f ? std::min(command.values[0], 1.0f) : 0.0f;
            // Depth is stored as a 24-bit fraction of 16777215: 1.0 gives 0xFFFFFF, and 0.5 gives
            // 8388607.5, rounded to 0x800000.
            const auto depth_bits = static_cast<std::uint32_t>(std::lround(depth * 16777215.0f));
            // Unlike the colour clear, this one covers every mip of every layer.
            for (auto& image : texture->subresources) {
                for (std::size_t at = 0; at + 4 <= image.size(); at += 4) {
                    std::uint32_t texel;
                    // The old texel is read back so that clearing one part keeps the other: a
                    // depth-only clear to 1.0 turns 0x05000000 into 0x05FFFFFF.
                    std::memcpy(&texel, image.data() + at, 4);
                    if (command.flags & clear_depth_flag) texel = (texel & 0xFF000000u) | depth_bits;
                    if (command.flags & clear_stencil_flag) {
                        // Stencil is the top byte, and just the low 8 bits of `b` count: 0x1FF is
                        // stored as 0xFF.
                        texel = (texel & 0x00FFFFFFu) | ((command.b & 0xFFu) << 24);
                    }
                    std::memcpy(image.data() + at, &texel, 4);
                }
            }
            return;
        }
        case CommandKind::clear_rects: {
            auto* texture = static_cast<RecordingTexture*>(command_texture(command, 0, true));
            const ClearRects rects = clear_rects_of(command, list);
            const auto texel = clear_texel(texture->desc().format, command.values);
            if (texel.empty()) return;
            const auto width = static_cast<std::int64_t>(texture->desc().width);
            const auto height = static_cast<std::int64_t>(texture->desc().height);
            // Clamps in signed 64-bit numbers before narrowing, so a negative edge cannot turn
            // into a huge unsigned one. In an image 100 wide, edges of -10 and 120 become 0 and
            // 100.
            auto clip = [](std::int64_t v, std::int64_t limit) {
                return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, limit));
            };
            // A command without rectangles clears the whole image, not nothing. As with the
            // rectangles below, that is mip 0 of layer 0.
            if (rects.count == 0) {
                fill(texture->subresources[0], texture->desc().width, 0, 0, texture->desc().width,
                     texture->desc().height, texel);
            }
            for (std::uint8_t i = 0; i < rects.count; ++i) {
                const ClearRect& r = rects.rects[i];
                const std::uint32_t left = clip(r.left, width);
                const std::uint32_t right = clip(r.right, width);
                const std::uint32_t top = clip(r.top, height);
                const std::uint32_t bottom = clip(r.bottom, height);
                // Skips rectangles that are empty, reversed or wholly outside: in an image 100
                // wide, edges 120 and 150 both clip to 100.
                if (left < right && top < bottom) {
                    fill(texture->subresources[0], texture->desc().width, left, top, right,
                         bottom, texel);
                }
            }
            return;
        }
        case CommandKind::set_raster:
            state.raster = command_state<RasterState>(command, false);
            return;
        case CommandKind::set_depth:
            state.depth = command_state<DepthState>(command, false);
            return;
        case CommandKind::set_blend:
            state.blend = command_state<BlendState>(command, false);
            // Without the flag the factor goes back to ones, so a factor set by an earlier blend
            // command does not linger.
            state.blend_factor = (command.flags & blend_factor_flag)
                                     ? command.values
                                     : std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f};
            return;
        case CommandKind::set_program:
            // Selecting a program does not build it. An unprepared one ends the list at this
            // command, with the effects of the earlier commands already in place.
            if (builds[command.program] == 0) {
                throw std::runtime_error("gfx recording: a program used before prepare()");
            }
            state.program = command.program;
            return;
        case CommandKind::set_vertex_buffer:
            state.vertex_buffer = command_buffer(command, 0, false);
            // The meaning of `b` and `c` depends on the command kind: stride and offset here,
            // while a depth clear takes its stencil value from `b`.
            state.vertex_stride = command.b;
            state.vertex_offset = command.c;
            return;
        case CommandKind::set_index_buffer:
            state.index_buffer = command_buffer(command, 0, false);
            return;
        case CommandKind::set_constant_buffers:
            for (std::size_t i = 0; i < command.count; ++i) {
                Buffer* buffer = command_buffer(command, i, false);
                // The stage flags are tested one by one, so a single command can bind the same
                // buffers to several stages. `a` is the first slot: a = 2 with a count of 3 sets
                // slots 2, 3 and 4 and leaves the rest bound.
                if (command.flags & stage_vertex) state.vertex_constants[command.a + i] = buffer;
                if (command.flags & stage_geometry) state.geometry_constants[command.a + i] = buffer;
                if (command.flags & stage_pixel) state.pixel_constants[command.a + i] = buffer;
            }
            return;
        case CommandKind::set_textures:
            for (std::size_t i = 0; i < command.count; ++i) {
                state.textures[command.a + i] = command_texture(command, i, false);
            }
            return;
        case CommandKind::set_sampler:
            state.samplers[command.a] = command_state<SamplerState>(command, false);
            return;
        case CommandKind::update_buffer: {
            const BufferUpdate update = buffer_update_of(command, list);
            auto* buffer = static_cast<RecordingBuffer*>(update.buffer);
            // Empty updates are skipped because memcpy needs valid pointers even for 0 bytes.
            if (!update.bytes.empty()) {
                std::memcpy(buffer->contents.data() + update.offset, update.bytes.data(),
                            update.bytes.size());
            }
            return;
        }
        case CommandKind::update_texture: {
            const TextureUpdate update = texture_update_of(command, list);
            auto* texture = static_cast<RecordingTexture*>(update.texture);
            const FormatLayout layout = format_layout(texture->desc().format);
            const std::uint64_t pitch = texture->row_bytes(0);
            // Box edges are in texels and have to become whole units. The division comes first and
            // rounds down to the block: in format_bc1 a left edge of 8 is block 2, which starts at
            // byte 16, and a top edge of 8 is block row 2.
            const std::uint64_t x = update.box.left / layout.block * std::uint64_t{layout.unit_bytes};
            const std::uint32_t y = update.box.top / layout.block;
            for (std::uint32_t row = 0; row < update.rows; ++row) {
                // Source rows lie row_pitch bytes apart and stored rows `pitch` bytes apart, so
                // the copy goes row by row. Taking just row_bytes leaves out source padding and
                // keeps the texels beside the box.
                std::memcpy(texture->subresources[0].data() + (y + row) * pitch + x,
                            update.texels.data() + std::uint64_t{row} * update.row_pitch,
                            static_cast<std::size_t>(update.row_bytes));
            }
            return;
        }
        case CommandKind::draw:
        case CommandKind::draw_indexed:
            // The whole binding state is copied into the record, so commands that follow do not
            // alter what this draw reports.
            draws.push_back({command.kind == CommandKind::draw_indexed, command.b, command.c, state});
            return;
        case CommandKind::copy_texture: {
            auto* destination = static_cast<RecordingTexture*>(command_texture(command, 0, true));
            auto* source = static_cast<RecordingTexture*>(command_texture(command, 1, true));
            // Replaces every mip and layer at once. The destination's sizes are still computed
            // from its own description, so both textures need the same layout.
            destination->subresources = source->subresources;
            return;
        }
        case CommandKind::copy_region: {
            const RegionCopy copy = region_copy_of(command, list);
            auto* destination = static_cast<RecordingTexture*>(copy.destination);
            auto* source = static_cast<RecordingTexture*>(copy.source);
            const FormatLayout layout = format_layout(source->desc().format);
            // Each side has its own pitch, since the two subresources may differ in width. Unit
            // and block size come from the source format and serve both sides, so the formats have
            // to agree in these.
            const std::uint64_t src_pitch = source->row_bytes(copy.source_subresource);
            const std::uint64_t dst_pitch = destination->row_bytes(copy.destination_subresource);
            const std::uint64_t row_bytes =
                format_row_bytes(source->desc().format, copy.box.right - copy.box.left);
            const std::uint32_t rows = format_rows(source->desc().format, copy.box.bottom - copy.box.top);
            // For format_bc3, a box from left 4 to right 12 covers 2 blocks: 32 bytes per row,
            // starting at byte 16.
            const std::uint64_t src_x = copy.box.left / layout.block * std::uint64_t{layout.unit_bytes};
            const std::uint64_t dst_x = copy.x / layout.block * std::uint64_t{layout.unit_bytes};
            const std::uint32_t src_y = copy.box.top / layout.block;
            const std::uint32_t dst_y = copy.y / layout.block;
            // Copies within one subresource may overlap.
            const std::vector<std::uint8_t> from = source->subresources[copy.source_subresource];
            auto& to = destination->subresources[copy.destination_subresource];
            for (std::uint32_t row = 0; row < rows; ++row) {
                std::memcpy(to.data() + (dst_y + row) * dst_pitch + dst_x,
                            from.data() + (src_y + row) * src_pitch + src_x,
                            static_cast<std::size_t>(row_bytes));
            }
            return;
        }
        // Commands take effect as they are run, so there is nothing pending to push out.
        case CommandKind::flush:
            return;
        case CommandKind::clear_state:
            // Clears bindings only; the build counters stay, so prepared programs can be selected
            // again without another prepare().
            state = BindingState{};
            return;
    }
}

RecordingDevice::RecordingDevice(std::string name, Capabilities capabilities)
    : impl_(std::make_unique<Impl>()) {
    impl_->name = std::move(name);
    impl_->capabilities = capabilities;
}

RecordingDevice::~RecordingDevice() = default;

const std::string& RecordingDevice::name() const { return impl_->name; }

Capabilities RecordingDevice::capabilities() const { return impl_->capabilities; }

std::shared_ptr<Buffer> RecordingDevice::create_buffer(const BufferDesc& desc, const void* initial,
                                                       const char* label) {
    impl_->calls.push_back("create_buffer " + text_or(label, ""));
    impl_->check(label);
    if (desc.size == 0) {
        throw std::runtime_error(step_failure_message(label, "a buffer of 0 bytes"));
    }
    // Tested before the buffer object allocates its bytes, so an oversized request ends in a
    // labelled error instead of a huge allocation.
    if (desc.size > max_recorded_bytes) {
        throw std::runtime_error(step_failure_message(label, "a buffer beyond 1 GiB"));
    }
    if (desc.usage == usage_immutable && initial == nullptr) {
        throw std::runtime_error(step_failure_message(label, "an immutable buffer without data"));
    }
    auto buffer = std::make_shared<RecordingBuffer>(desc, text_or(label, ""));
    // Without initial data the buffer keeps the zeros its vector was created with.
    if (initial) std::memcpy(buffer->contents.data(), initial, buffer->contents.size());
    return buffer;
}

std::shared_ptr<Texture> RecordingDevice::create_texture(const TextureDesc& desc,
                                                         const SubresourceData* initial,
                                                         const TextureLabels& labels) {
    const std::string name = text_or(labels.create, "unnamed texture");
    impl_->calls.push_back("create_texture " + name);
    impl_->check(labels.create);
    format_layout(desc.format);  // rejects an unknown format code
    // Depends on the capabilities given at construction, so the same request can succeed on one
    // recording device and fail on another.
    if ((desc.format == format_bc1 || desc.format == format_bc3) &&
        !impl_->capabilities.block_compressed) {
        throw std::runtime_error(
            step_failure_message(labels.create, "block-compressed formats are not supported"));
    }
    // A texture with 0 mips would have no image at all, and row_bytes() and rows() would divide by
    // zero.
    if (desc.width == 0 || desc.height == 0 || desc.mip_levels == 0 || desc.array_layers == 0) {
        throw std::runtime_error(step_failure_message(labels.create, "a texture without texels"));
    }
    // These limits also keep the sum below far from overflow: mip 0 takes at most 16384 * 16384 *
    // 4 = 2^30 bytes, all mips together less than 2^31, and 2048 layers less than 2^42.
    if (desc.mip_levels > 32 || desc.array_layers > 2048 || desc.width > 16384 ||
        desc.height > 16384) {
        throw std::runtime_error(step_failure_message(labels.create, "a texture beyond the limits"));
    }
    // Sums one layer and multiplies by the layers afterwards. A 4 x 4 texture in format_rgba8 with
    // 3 mips needs 64 + 16 + 4 = 84 bytes per layer.
    std::uint64_t total = 0;
    for (std::uint32_t mip = 0; mip < desc.mip_levels; ++mip) {
        total += format_row_bytes(desc.format, mip_extent(desc.width, mip)) *
                 format_rows(desc.format, mip_extent(desc.height, mip));
    }
    if (total * desc.array_layers > max_recorded_bytes) {
        throw std::runtime_error(step_failure_message(labels.create, "a texture beyond 1 GiB"));
    }
    if (desc.usage == usage_immutable && initial == nullptr) {
        throw std::runtime_error(step_failure_message(labels.create, "an immutable texture without data"));
    }
    auto texture = std::make_shared<RecordingTexture>(desc, labels);
    // The mips of layer 0 are subresources 0 to mip_levels - 1, so `mip` serves as the index
    // directly. Further layers stay zero.
    if (initial) {
        for (std::uint32_t mip = 0; mip < desc.mip_levels; ++mip) {
            const std::uint64_t row_bytes = texture->row_bytes(mip);
            const std::uint32_t rows = texture->rows(mip);
            const SubresourceData& data = initial[mip];
            // An image of one row never steps by the pitch, so its pitch may be anything, even 0.
            // With more rows, a pitch below the row size would make the source rows overlap.
            if (data.data == nullptr || (rows > 1 && data.row_pitch < row_bytes)) {
                throw std::runtime_error(step_failure_message(
                    labels.create, "initial data of mip " + std::to_string(mip) +
                                       " with a row pitch below its row size"));
            }
            const auto* from = static_cast<const std::uint8_t*>(data.data);
            for (std::uint32_t row = 0; row < rows; ++row) {
                // Drops the source padding: with a pitch of 256 and rows of 100 bytes, row 2 is
                // read at byte 512 and stored at byte 200.
                std::memcpy(texture->subresources[mip].data() + row * row_bytes,
                            from + std::uint64_t{row} * data.row_pitch,
                            static_cast<std::size_t>(row_bytes));
            }
        }
    }
    return texture;
}

// The state creators, this one and the three after it, refuse no description: they log, check for
// a loss and wrap the description with its label. Equal descriptions still give separate objects.
std::shared_ptr<BlendState> RecordingDevice::create_blend_state(const BlendDesc& desc,
                                                                const char* label) {
    impl_->calls.push_back("create_blend_state " + text_or(label, ""));
    impl_->check(label);
    return std::make_shared<RecordingBlendState>(desc, text_or(label, ""));
}

std::shared_ptr<DepthState> RecordingDevice::create_depth_state(const DepthDesc& desc,
                                                                const char* label) {
    impl_->calls.push_back("create_depth_state " + text_or(label, ""));
    impl_->check(label);
    return std::make_shared<RecordingDepthState>(desc, text_or(label, ""));
}

std::shared_ptr<RasterState> RecordingDevice::create_raster_state(const RasterDesc& desc,
                                                                  const char* label) {
    impl_->calls.push_back("create_raster_state " + text_or(label, ""));
    impl_->check(label);
    return std::make_shared<RecordingRasterState>(desc, text_or(label, ""));
}

std::shared_ptr<SamplerState> RecordingDevice::create_sampler_state(const SamplerDesc& desc,
                                                                    const char* label) {
    impl_->calls.push_back("create_sampler_state " + text_or(label, ""));
    impl_->check(label);
    return std::make_shared<RecordingSamplerState>(desc, text_or(label, ""));
}

// Logs repeated requests too, although they build nothing; builds() shows whether a build took
// place. The log entry is made even when the number is out of range and the build throws.
void RecordingDevice::prepare(std::uint8_t program) {
    impl_->calls.push_back("prepare " + std::to_string(program));
    impl_->build(program);
}

void RecordingDevice::execute(CommandList& list) {
    // The list is emptied whatever happens, so a caller that recovers from
    // an error or a loss never replays stale records.
    struct Emptier {
        // A reference to the caller's list, so the destructor empties that list on a normal return
        // and during unwinding alike.
        CommandList& list;
        ~Emptier() {
            // Has to look at the commands before they are cleared. A list that holds a payload but
            // no commands keeps its payload.
            if (!list.commands.empty()) list.payload.clear();
            list.commands.clear();
        }
    } emptier{list};
    impl_->calls.push_back("execute");
    // An empty list is logged as a call but skips the loss check and leaves no entry in
    // executed(), so it passes even on a lost device.
    if (list.commands.empty()) return;
    // Counts as one checked operation, however many commands the list holds.
    impl_->check("Execute command list");
    // Stored before anything runs: a list that fails half-way appears in executed() in full, while
    // draws() has just the draws that were reached.
    impl_->executed.push_back({list.commands, list.payload});
    for (const Command& command : list.commands) impl_->run(command, list);
}

void RecordingDevice::update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                                    const char* label) {
    impl_->calls.push_back("update_buffer " + text_or(label, ""));
    impl_->check(label);
    // Gives null for a buffer class of another back end, which is then refused with a labelled
    // error.
    auto* recorded = dynamic_cast<RecordingBuffer*>(&buffer);
    if (recorded == nullptr) {
        throw std::runtime_error(step_failure_message(label, "a buffer of another device"));
    }
    if (buffer.desc().usage != usage_dynamic) {
        throw std::runtime_error(step_failure_message(label, "the buffer is not dynamic"));
    }
    // A smaller size is fine and leaves the bytes after it as they were.
    if (size > buffer.desc().size) {
        throw std::runtime_error(step_failure_message(
            label, std::to_string(size) + " bytes for a buffer of " +
                       std::to_string(buffer.desc().size)));
    }
    // The test for 0 lets an empty update come with a null `data`.
    if (size != 0) std::memcpy(recorded->contents.data(), data, static_cast<std::size_t>(size));
}

void RecordingDevice::read_texture(const Texture& texture, std::uint32_t subresource,
                                   const TextureReader& reader, const char* label) {
    // The cast precedes the log entry because the entry uses the recorded name; a texture of
    // another class is logged with an empty one.
    const auto* recorded = dynamic_cast<const RecordingTexture*>(&texture);
    impl_->calls.push_back("read_texture " + (recorded ? recorded->name() : std::string()));
    impl_->check(label);
    if (recorded == nullptr) {
        throw std::runtime_error(step_failure_message(label, "a texture of another device"));
    }
    if (texture.desc().usage != usage_staging) {
        throw std::runtime_error(step_failure_message(label, "the texture is not a staging texture"));
    }
    if (subresource >= recorded->subresources.size()) {
        throw std::runtime_error(step_failure_message(
            label, "subresource " + std::to_string(subresource) + " does not exist"));
    }
    // Hands out the stored bytes without a copy. Rows are packed, so the pitch is the bare row
    // size: 20 bytes for 5 texels of format_rgba8.
    reader(recorded->subresources[subresource].data(),
           static_cast<std::uint32_t>(recorded->row_bytes(subresource)));
}

// True once a check or a present has met a loss, or after lose().
bool RecordingDevice::device_lost() const { return impl_->lost; }

// execute() finishes its work before it returns, so there is nothing to wait for. No loss check is
// made, and the answer is true on a lost device as well.
bool RecordingDevice::wait_idle() {
    impl_->calls.push_back("wait_idle");
    return true;
}

void RecordingDevice::set_option(Buffer& buffer, std::uint64_t value) {
    // A buffer of another class is passed over silently, where update_buffer() would throw. The
    // call is not logged.
    if (auto* recorded = dynamic_cast<RecordingBuffer*>(&buffer)) recorded->option = value;
}

// These accessors return references to the live records, so what a caller sees through them
// changes with later calls.
const std::vector<ExecutedList>& RecordingDevice::executed() const { return impl_->executed; }
const std::vector<RecordedDraw>& RecordingDevice::draws() const { return impl_->draws; }
const BindingState& RecordingDevice::state() const { return impl_->state; }

// Numbers of 13 and above answer false instead of indexing past the counters.
bool RecordingDevice::prepared(std::uint8_t program) const {
    return program < program_count && impl_->builds[program] != 0;
}

// The result is 0 or 1, since a program is built at most once. It can be 1 for a program that was
// never requested itself but owns the pixel stage of one that was.
std::uint32_t RecordingDevice::builds(std::uint8_t program) const {
    return program < program_count ? impl_->builds[program] : 0;
}

std::uint32_t RecordingDevice::layout_builds(std::uint8_t layout) const {
    return layout < vertex_layout_count ? impl_->layout_builds[layout] : 0;
}

const std::vector<std::string>& RecordingDevice::calls() const { return impl_->calls; }

// Empties the logs but keeps the builds, the bindings and the lost flag, so programs stay
// prepared.
void RecordingDevice::forget_history() {
    impl_->executed.clear();
    impl_->draws.clear();
    impl_->calls.clear();
}

// Throws nothing itself; the next checked operation reports the loss.
void RecordingDevice::lose() { impl_->lost = true; }

// Shares ownership of the device, which therefore lives at least as long as its swap chain.
RecordingSwapChain::RecordingSwapChain(std::shared_ptr<RecordingDevice> device, std::uint32_t width,
                                       std::uint32_t height)
    : device_(std::move(device)), width_(width), height_(height) {}

RecordingSwapChain::~RecordingSwapChain() = default;

void RecordingSwapChain::size(std::uint32_t& width, std::uint32_t& height, const char* label) {
    device_->impl_->check(label);
    width = width_;
    height = height_;
}

// Makes a new, zeroed texture on every call and keeps a reference to the latest, so nothing drawn
// into an earlier one carries over.
std::shared_ptr<Texture> RecordingSwapChain::back_buffer(bool with_target, const char* label,
                                                         const char* target_label) {
    device_->impl_->check(label ? label : "swap-chain buffer");
    TextureDesc desc;
    desc.width = width_;
    desc.height = height_;
    desc.format = format_bgra8;
    desc.bind = with_target ? bind_render_target : 0;
    TextureLabels labels;
    labels.create = label ? label : "swap-chain buffer";
    labels.target_view = target_label;
    back_buffer_ = std::make_shared<RecordingTexture>(desc, labels);
    return back_buffer_;
}

void RecordingSwapChain::resize(std::uint32_t width, std::uint32_t height, const char* label) {
    device_->impl_->check(label);
    // One use is the swap chain's own reference; more means that a caller still holds the texture.
    // The refusal comes before any change, so the old size stays in force.
    if (back_buffer_ && back_buffer_.use_count() > 1) {
        throw std::runtime_error(
            step_failure_message(label, "the old back buffer is still referenced"));
    }
    // The kept texture has the old size; the next back_buffer() call makes one with the new size.
    back_buffer_.reset();
    width_ = width;
    height_ = height;
}

// Returns a loss as present_lost where the other checked operations throw, and still latches it in
// the device.
std::uint8_t RecordingSwapChain::present(std::uint32_t interval, const char* label) {
    constexpr std::int32_t occluded_status = 0x087A0001;
    // A loss takes precedence over occlusion.
    const std::int32_t reported = device_->impl_->lost ? static_cast<std::int32_t>(device_removed_result)
                                  : occluded_ ? occluded_status
                                              : 0;
    // The injection may replace the reported code, so the decisions below use `result` and not
    // `reported`.
    const std::int32_t result = inject_device_loss(reported, label);
    // An interval of 7 is recorded as 4, the highest that counts.
    RecordedPresent present{std::min(interval, max_sync_interval), present_shown};
    if (is_device_loss_result(result)) {
        device_->impl_->lost = true;
        present.result = present_lost;
    } else {
        check_hresult(result, label);
        // With its top bit clear this status is a success code among HRESULTs, so it is recognised
        // by its value and not raised as a failure.
        if (result == occluded_status) present.result = present_occluded;
    }
    // Occluded and lost presents are recorded as well; one that raised in check_hresult is not.
    presents_.push_back(present);
    return present.result;
}

// Stays in force for all later presents until it is called again.
void RecordingSwapChain::set_occluded(bool occluded) { occluded_ = occluded; }

const std::vector<RecordedPresent>& RecordingSwapChain::presents() const { return presents_; }

// The swap chain co-owns the device, so a holder may drop the two members in either order.
Display make_recording_display(std::uint32_t width, std::uint32_t height) {
    auto device = std::make_shared<RecordingDevice>();
    auto swap_chain = std::make_shared<RecordingSwapChain>(device, width, height);
    return Display{device, swap_chain, "recording device (no GPU)", 0};
}

}  // namespace tovik::gfx
