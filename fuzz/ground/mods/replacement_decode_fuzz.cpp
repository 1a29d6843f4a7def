// A replacement image file as the texture replacement decodes it on its
// workers. The first byte picks the file's kind by its name (PNG or DDS) and
// the original's alpha and raw planes, the next three the original's size and
// the memory cap's side; the rest is the file. The decode never throws: it
// gives a texture no larger than the image, or a message and no texture.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_scratch_folder.h"
#include "texture_catalogue.h"
#include "texture_replacement.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_replacement_decode_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::filesystem::path& folder = tovik::fuzz::fresh_scratch_folder();
    tovik::mods::ReplacementJob job;
    job.cache_key = "fuzz";
    job.file = folder / ((data[0] & 1) != 0 ? "image.dds" : "image.png");
    job.alpha = (data[0] & 2) != 0;
    job.raw = (data[0] & 4) != 0;
    job.floor_width = data[1] & 0x7f;
    job.floor_height = data[2] & 0x7f;
    const std::uint32_t side = data[3] == 0 ? 0 : 1u << (data[3] % 12);
    std::ofstream(job.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
    const tovik::mods::DecodedReplacement result = tovik::mods::decode_replacement(job, side);
    if (result.texture) {
        if (!result.error.empty()) __builtin_trap();
        if (result.texture->width == 0 || result.texture->height == 0) __builtin_trap();
        const tovik::Texture& texture = *result.texture;
        if (!texture.rgba.empty() &&
            texture.rgba.size() != std::size_t{texture.width} * texture.height * 4)
            __builtin_trap();
        if (result.scaled_from_width != 0 && result.scaled_from_width < result.texture->width)
            __builtin_trap();
    } else if (result.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
