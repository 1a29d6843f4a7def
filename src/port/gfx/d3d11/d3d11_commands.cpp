/*
 * Replays a recorded command list on the Direct3D 11 context. execute hands the commands to run in
 * recorded order, and run checks each one against the list before issuing its platform call.
 * Neutral textures, buffers and states are turned into this back end's own objects on the way, and
 * one made by another back end raises. Bindings persist in the context from command to command, so
 * a draw uses whatever the earlier commands left bound.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "command_checks.h"
#include "d3d11_internal.h"

namespace tovik::gfx::d3d11::detail {
namespace {

// The view is borrowed: the texture keeps the reference. A layer can fail in two ways, by lying
// past the end (layer 6 of 6) or by having an empty slot, and both raise with the size and bind
// bits.
ID3D11RenderTargetView* target_view(const Texture& texture, std::uint32_t layer) {
    const D3D11Texture& own = own_texture(texture);
    if (layer >= own.targets.size() || !own.targets[layer]) {
        const TextureDesc& desc = texture.desc();
        throw std::runtime_error("gfx d3d11: texture \"" + own.name +
                                 "\" has no render target layer " + std::to_string(layer) + " (" +
                                 std::to_string(desc.width) + "x" + std::to_string(desc.height) +
                                 ", bind " + std::to_string(desc.bind) + ")");
    }
    return own.targets[layer].Get();
}

D3D11_BOX to_box(const TextureBox& box) {
    return {box.left, box.top, box.front, box.right, box.bottom, box.back};
}

// Gives the platform state inside the command's state object, or null when the command names none;
// binding null selects Direct3D's default state. The null is cast because a deduced return type
// must be the same at both returns.
template <class State, class Own>
auto* state_of(const Command& command) {
    State* state = command_state<State>(command, false);
    if (!state) return static_cast<decltype(std::declval<Own&>().state.Get())>(nullptr);
    auto* own = dynamic_cast<Own*>(state);
    if (!own) throw std::runtime_error("gfx d3d11: a state made by another back end");
    return own->state.Get();
}

}  // namespace

void D3D11Device::execute(CommandList& list) {
    // Both arrays end empty, also when a command fails.
    struct EmptyOnExit {
        CommandList& list;
        ~EmptyOnExit() {
            list.commands.clear();
            list.payload.clear();
        }
    } empty_on_exit{list};
    // The first command that throws ends the replay. Calls already issued are not undone, so the
    // context keeps the bindings they made.
    for (const Command& command : list.commands) run(command, list);
}

void D3D11Device::run(const Command& c, const CommandList& list) {
    ID3D11DeviceContext* context = context_.Get();
    if (c.kind == CommandKind::set_targets) {
        // A missing view names the texture, so look the views up before the
        // general checks, which only know the layer count.
        std::array<ID3D11RenderTargetView*, 2> views{};
        // Clamped because this loop runs before check_command: a count of 3 would otherwise index
        // past the two views.
        const std::uint32_t count = std::min<std::uint32_t>(c.count, 2);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (const Texture* texture = command_texture(c, i, false))
                views[i] = target_view(*texture, c.layers[i]);
        }
        check_command(c, list);
        // Reference slots 0 and 1 hold the colour targets and slot 2 the depth target.
        const Texture* depth = command_texture(c, 2, false);
        // The call replaces the whole set: targets beyond `count` are unbound, and a null depth
        // view unbinds depth. A count of 0 with a depth texture gives a depth-only pass.
        context->OMSetRenderTargets(count, views.data(),
                                    depth ? own_texture(*depth).depth.Get() : nullptr);
        return;
    }
    check_command(c, list);
    switch (c.kind) {
        // Not reached, since the branch above returns for this kind.
        case CommandKind::set_targets:
            break;
        case CommandKind::set_viewport: {
            const D3D11_VIEWPORT viewport{c.values[0], c.values[1], c.values[2],
                                          c.values[3], c.min_depth, c.max_depth};
            context->RSSetViewports(1, &viewport);
            break;
        }
        case CommandKind::clear_color:
            context->ClearRenderTargetView(target_view(*command_texture(c, 0, true), c.layers[0]),
                                           c.values.data());
            break;
        case CommandKind::clear_depth: {
            UINT flags = 0;
            if (c.flags & clear_depth_flag) flags |= D3D11_CLEAR_DEPTH;
            if (c.flags & clear_stencil_flag) flags |= D3D11_CLEAR_STENCIL;
            // The stencil value is the low byte of `b`: 0x1FF clears to 0xFF.
            context->ClearDepthStencilView(own_texture(*command_texture(c, 0, true)).depth.Get(),
                                           flags, c.values[0], static_cast<UINT8>(c.b & 0xFF));
            break;
        }
        case CommandKind::clear_rects: {
            if (!context1_) break;
            const ClearRects rects = clear_rects_of(c, list);
            std::array<D3D11_RECT, 2> platform{};
            for (std::uint8_t i = 0; i < rects.count; ++i) {
                platform[i] = {rects.rects[i].left, rects.rects[i].top, rects.rects[i].right,
                               rects.rects[i].bottom};
            }
            // With no rectangles the null pointer and zero count make ClearView fill the whole
            // view, so an empty list means everything, not nothing. Layer 0 is the one cleared.
            context1_->ClearView(target_view(*command_texture(c, 0, true), 0), c.values.data(),
                                 rects.count ? platform.data() : nullptr, rects.count);
            break;
        }
        case CommandKind::set_raster:
            context->RSSetState(state_of<RasterState, D3D11Raster>(c));
            break;
        case CommandKind::set_depth:
            // The stencil reference is fixed at 0, so a stencil test compares against 0 and a
            // replace operation writes 0.
            context->OMSetDepthStencilState(state_of<DepthState, D3D11Depth>(c), 0);
            break;
        case CommandKind::set_blend:
            // A null factor stands for 1 in all four channels. The full mask lets every sample be
            // written.
            context->OMSetBlendState(state_of<BlendState, D3D11Blend>(c),
                                     (c.flags & blend_factor_flag) ? c.values.data() : nullptr,
                                     0xFFFFFFFFu);
            break;
        case CommandKind::set_program: {
            const Program& program = programs_[c.program];
            if (!program.prepared)
                throw std::runtime_error("gfx d3d11: a program used before prepare()");
            context->VSSetShader(program.vertex.Get(), nullptr, 0);
            // Set even if the program has no geometry shader: null turns the stage off, so the
            // previous program's shader cannot stay bound.
            context->GSSetShader(program.geometry.Get(), nullptr, 0);
            context->PSSetShader(program.pixel.Get(), nullptr, 0);
            context->IASetInputLayout(program.layout.Get());
            // Topology is context state that ClearState resets, so each program sets it again.
            // Vertex counts in draws are therefore three per triangle.
            context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            break;
        }
        case CommandKind::set_vertex_buffer: {
            const Buffer* buffer = command_buffer(c, 0, false);
            // A command without a buffer unbinds the slot. Stride and offset are in bytes.
            ID3D11Buffer* platform = buffer ? own_buffer(*buffer).buffer.Get() : nullptr;
            const UINT stride = c.b;
            const UINT offset = c.c;
            context->IASetVertexBuffers(0, 1, &platform, &stride, &offset);
            break;
        }
        case CommandKind::set_index_buffer: {
            const Buffer* buffer = command_buffer(c, 0, false);
            // Indices are 32-bit and start at byte 0 of the buffer. A draw_indexed with b = 6 and
            // c = 12 thus draws two triangles, reading from byte 48.
            context->IASetIndexBuffer(buffer ? own_buffer(*buffer).buffer.Get() : nullptr,
                                      DXGI_FORMAT_R32_UINT, 0);
            break;
        }
        case CommandKind::set_constant_buffers: {
            std::array<ID3D11Buffer*, 4> buffers{};
            for (std::uint32_t i = 0; i < c.count; ++i) {
                const Buffer* buffer = command_buffer(c, i, false);
                buffers[i] = buffer ? own_buffer(*buffer).buffer.Get() : nullptr;
            }
            // Every flagged stage gets the same buffers at the same slots. With a = 2 and count =
            // 2, slots 2 and 3 are replaced, a null entry unbinding its slot, and the others keep
            // what they had.
            if (c.flags & stage_vertex) context->VSSetConstantBuffers(c.a, c.count, buffers.data());
            if (c.flags & stage_geometry)
                context->GSSetConstantBuffers(c.a, c.count, buffers.data());
            if (c.flags & stage_pixel) context->PSSetConstantBuffers(c.a, c.count, buffers.data());
            break;
        }
        case CommandKind::set_textures: {
            std::array<ID3D11ShaderResourceView*, 4> views{};
            for (std::uint32_t i = 0; i < c.count; ++i) {
                const Texture* texture = command_texture(c, i, false);
                // A texture that has no shader view binds null, and the shader then reads zeros
                // from that slot. Only the pixel stage receives textures.
                views[i] = texture ? own_texture(*texture).sampled.Get() : nullptr;
            }
            context->PSSetShaderResources(c.a, c.count, views.data());
            break;
        }
        case CommandKind::set_sampler: {
            ID3D11SamplerState* sampler = state_of<SamplerState, D3D11Sampler>(c);
            context->PSSetSamplers(c.a, 1, &sampler);
            break;
        }
        case CommandKind::update_buffer: {
            const BufferUpdate update = buffer_update_of(c, list);
            ID3D11Buffer* platform = own_buffer(*update.buffer).buffer.Get();
            if (c.flags & update_at_offset_flag) {
                // For a buffer the box counts bytes along x and its right edge is exclusive:
                // offset 64 with 16 bytes spans 64 to 80. Bottom and back must be 1, because
                // Direct3D ignores an empty box.
                const D3D11_BOX box{static_cast<UINT>(update.offset),
                                    0,
                                    0,
                                    static_cast<UINT>(update.offset + update.bytes.size()),
                                    1,
                                    1};
                context->UpdateSubresource(platform, 0, &box, update.bytes.data(), 0, 0);
            } else {
                // Without a box the whole buffer is replaced, and Direct3D reads as many bytes as
                // the buffer holds, so `bytes` must cover its full size.
                context->UpdateSubresource(platform, 0, nullptr, update.bytes.data(), 0, 0);
            }
            break;
        }
        case CommandKind::update_texture: {
            const TextureUpdate update = texture_update_of(c, list);
            // Nothing to copy: leaves before the box and the texel pointer are used.
            if (update.rows == 0) break;
            const D3D11_BOX box = to_box(update.box);
            // Writes subresource 0 only. The depth pitch can be 0 because it matters only for
            // volume textures.
            context->UpdateSubresource(own_texture(*update.texture).texture.Get(), 0, &box,
                                       update.texels.data(), update.row_pitch, 0);
            break;
        }
        case CommandKind::draw:
            context->Draw(c.b, c.c);
            break;
        case CommandKind::draw_indexed:
            context->DrawIndexed(c.b, c.c, 0);
            break;
        case CommandKind::copy_texture:
            // Slot 0 is the destination and slot 1 the source. CopyResource needs two different
            // textures of equal size and compatible formats.
            context->CopyResource(own_texture(*command_texture(c, 0, true)).texture.Get(),
                                  own_texture(*command_texture(c, 1, true)).texture.Get());
            break;
        case CommandKind::copy_region: {
            const RegionCopy copy = region_copy_of(c, list);
            const D3D11_BOX box = to_box(copy.box);
            // Without the flag the null box copies the entire source subresource, placed at x, y
            // in the destination.
            context->CopySubresourceRegion(
                own_texture(*copy.destination).texture.Get(), copy.destination_subresource, copy.x,
                copy.y, 0, own_texture(*copy.source).texture.Get(), copy.source_subresource,
                (c.flags & copy_box_flag) ? &box : nullptr);
            break;
        }
        case CommandKind::flush:
            context->Flush();
            break;
        case CommandKind::clear_state:
            // Unbinds targets, shaders, buffers and states alike, so later draws need all of them
            // set again.
            context->ClearState();
            break;
    }
}

}  // namespace tovik::gfx::d3d11::detail
