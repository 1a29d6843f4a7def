// Feeds arbitrary bytes to the WXM model reader. Every outcome must be a model
// whose indices name its own vertices, or a std::runtime_error; anything else
// (a crash, a read outside the input, another exception type) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "wxm_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        tovik::WxmModel model = tovik::parse_wxm_model(bytes);
        for (const std::uint32_t index : model.indices)
            if (index >= model.vertices.size()) std::abort();
        for (const auto& mesh : model.meshes)
            if (std::uint64_t(mesh.first_index) + mesh.index_count > model.indices.size())
                std::abort();
        // Toggle every patch set on the model's own colours, then revert it.
        std::vector<std::uint8_t> colours(model.vertices.size() * 3, 0x40);
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < model.colour_patches.size(); ++i) {
            std::vector<std::uint32_t> changed;
            tovik::toggle_colour_patch(mask, model.colour_patches[i], std::uint32_t(i), true,
                                       colours, &changed);
            tovik::toggle_colour_patch(mask, model.colour_patches[i], std::uint32_t(i), false,
                                       colours, nullptr);
        }
        for (const std::uint8_t c : colours)
            if (c != 0x40) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
