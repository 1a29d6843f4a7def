// Every back end checks each command record before it acts on it; this
// measures that cost over a frame-sized list of typical draws.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "command_checks.h"
#include "recording_device.h"

namespace {

using namespace tovik::gfx;

// The commands hold raw pointers, so the shared pointers here keep the resources alive for as long
// as the list is read. The device is declared first and so is destroyed after them.
struct Frame {
    RecordingDevice device;
    std::shared_ptr<Texture> target;
    std::shared_ptr<Texture> image;
    std::shared_ptr<Buffer> vertices;
    std::shared_ptr<Buffer> constants;
    std::shared_ptr<SamplerState> sampler;
    CommandList list;

    explicit Frame(int draws) {
        TextureDesc desc;
        desc.width = 1280;
        desc.height = 720;
        desc.bind = bind_render_target;
        target = device.create_texture(desc, nullptr, {"target"});
        // The description is reused, so whatever is not set again here carries over from the
        // target.
        desc.width = desc.height = 64;
        desc.bind = bind_sampled;
        image = device.create_texture(desc, nullptr, {"image"});
        vertices = device.create_buffer({1 << 20, usage_default, bind_vertex}, nullptr, "vertices");
        constants = device.create_buffer({256, usage_default, bind_constant}, nullptr, "constants");
        sampler = device.create_sampler_state({}, "sampler");
        // The target is set once, ahead of all draws. Each draw then adds six commands, which
        // makes 6 * draws + 1 in total.
        Command c;
        c.kind = CommandKind::set_targets;
        c.count = 1;
        c.resources[0] = target.get();
        list.push(c);
        const std::vector<std::uint8_t> bytes(176);
        for (int i = 0; i < draws; ++i) {
            // Clearing the command before each use keeps fields of the previous kind, such as
            // count or flags, from leaking into the next.
            c = {};
            c.kind = CommandKind::update_buffer;
            c.resources[0] = constants.get();
            // The command carries the value append_payload returned and the length of 176 bytes,
            // which fits the 256-byte constant buffer. Every draw appends its own payload, so the
            // list grows as a real frame's would.
            c.b = list.append_payload(bytes);
            c.c = 176;
            list.push(c);
            c = {};
            c.kind = CommandKind::set_constant_buffers;
            c.count = 1;
            c.flags = stage_vertex | stage_pixel;
            c.resources[0] = constants.get();
            list.push(c);
            c = {};
            c.kind = CommandKind::set_textures;
            c.count = 1;
            c.resources[0] = image.get();
            list.push(c);
            c = {};
            c.kind = CommandKind::set_sampler;
            c.resources[0] = sampler.get();
            list.push(c);
            c = {};
            c.kind = CommandKind::set_vertex_buffer;
            c.resources[0] = vertices.get();
            c.b = 60;
            list.push(c);
            c = {};
            c.kind = CommandKind::draw;
            c.b = 36;
            list.push(c);
        }
    }
};

// The frame is built before timing starts, so only the checks are measured. The arguments are draw
// counts: 100 draws give 601 commands and 2,000 give 12,001. Items are commands, which makes the
// two rates comparable.
void check_frame(benchmark::State& state) {
    Frame frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const Command& command : frame.list.commands) check_command(command, frame.list);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.list.commands.size()));
}
BENCHMARK(check_frame)->Arg(100)->Arg(2000);

}  // namespace
