// The SKM reader over a file the fuzzer writes whole, then the skinning of
// whatever it accepts with an identity palette.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "skm_skinning.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t bones = size > 0 ? 1 + data[0] % 21 : 1;
    try {
        const tovik::SkmModel model = tovik::read_skm_model({data, size}, bones);
        std::vector<float> palette(32 * bones, 0.0f);
        for (std::uint32_t b = 0; b < bones; ++b) {
            for (int k = 0; k < 4; ++k)
                palette[32 * b + 5 * k] = palette[32 * b + 16 + 5 * k] = 1.0f;
        }
        (void)tovik::read_skm_meshes(model, {palette.data(), bones}, tovik::MorphContext{0});
    } catch (const std::exception&) {
    }
    return 0;
}
