// Command records from arbitrary bytes, executed on the recording device:
// whatever the counts, slots, offsets and resource choices, the checks must
// turn a bad record into an error and never read outside the payload or call
// a resource of the wrong kind.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "recording_device.h"

namespace {

using namespace tovik::gfx;

// Turns the input into a command list and executes it on one recording device that lives for the
// whole process. The fixture builds the device and a fixed set of resources once; each run then
// decodes up to seven 48-byte records, takes the remaining bytes as payload, executes, and checks
// that the list was drained.
struct Fixture {
    // Declared before the resources, so it is destroyed after the fixture has released them.
    RecordingDevice device;
    std::vector<std::shared_ptr<Resource>> resources;

    Fixture() {
        auto texture = [&](std::uint32_t w, std::uint32_t h, std::uint8_t format, std::uint32_t bind,
                           std::uint32_t mips, std::uint32_t layers) {
            TextureDesc desc;
            desc.width = w;
            desc.height = h;
            desc.format = format;
            desc.bind = bind;
            desc.mip_levels = mips;
            desc.array_layers = layers;
            resources.push_back(device.create_texture(desc, nullptr, {"fuzz texture"}));
        };
        // The order of these additions decides which resource a selector byte picks, so changing
        // it changes what a saved input does.
        texture(8, 8, format_rgba8, bind_render_target | bind_sampled, 1, 2);
        texture(5, 3, format_bgra8, bind_render_target, 1, 1);
        texture(8, 8, format_d24s8, bind_depth, 1, 1);
        texture(16, 12, format_bc1, bind_sampled, 3, 1);
        texture(16, 16, format_bc3, bind_sampled, 1, 2);
        texture(7, 9, format_r8, bind_sampled, 2, 1);
        texture(4, 4, format_r32f, bind_render_target | bind_sampled, 1, 1);
        resources.push_back(device.create_buffer({64, usage_default, bind_vertex}, nullptr, "vb"));
        resources.push_back(device.create_buffer({16, usage_default, bind_index}, nullptr, "ib"));
        resources.push_back(device.create_buffer({48, usage_dynamic, bind_constant}, nullptr, "cb"));
        resources.push_back(device.create_blend_state({}, "blend"));
        resources.push_back(device.create_depth_state({}, "depth"));
        resources.push_back(device.create_raster_state({}, "raster"));
        resources.push_back(device.create_sampler_state({}, "sampler"));
        for (std::uint8_t program = 0; program < program_count; ++program) device.prepare(program);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    constexpr std::size_t record = 48;
    if (size < 1) return 0;
    // Only whole records count: with 100 bytes and a first byte of 10, both limits give 2, leaving
    // 3 bytes of payload.
    const std::size_t count = std::min<std::size_t>(data[0] % 8, (size - 1) / record);
    CommandList list;
    const std::uint8_t* at = data + 1;
    for (std::size_t i = 0; i < count; ++i, at += record) {
        Command c;
        // Folded to 0 to 23, while count, flags and program keep their raw byte values.
        c.kind = static_cast<CommandKind>(at[0] % 24);
        c.count = at[1];
        c.flags = at[2];
        c.program = at[3];
        std::memcpy(&c.a, at + 4, 4);
        std::memcpy(&c.b, at + 8, 4);
        std::memcpy(&c.c, at + 12, 4);
        std::memcpy(&c.d, at + 16, 4);
        std::memcpy(&c.e, at + 20, 4);
        for (int r = 0; r < 4; ++r) {
            // Zero means no resource. With 14 resources, byte 17 gives choice 2, the 5 by 3
            // texture, whatever kind the command expects.
            const std::size_t choice = at[24 + r] % (fixture.resources.size() + 1);
            c.resources[r] = choice == 0 ? nullptr : fixture.resources[choice - 1].get();
        }
        std::memcpy(&c.layers[0], at + 28, 4);
        std::memcpy(&c.layers[1], at + 32, 4);
        std::memcpy(c.values.data(), at + 36, 12);
        list.push(c);
    }
    list.payload.assign(at, data + size);
    try {
        fixture.device.execute(list);
    } catch (const std::runtime_error&) {
    }
    // Reached after a refused list too, as the device outlives this input.
    fixture.device.forget_history();
    // Execution must empty the list even when it throws; leftover payload is tolerated only when
    // there were no commands.
    if (!list.commands.empty() || (count > 0 && !list.payload.empty())) __builtin_trap();
    return 0;
}
