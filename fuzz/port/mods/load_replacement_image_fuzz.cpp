// A mod's replacement image made into the texture that stands for a disc
// texture (load_replacement_image), over any bytes: the first byte gives the
// image's width (1 to 64), the second its height, the next two the disc
// texture's size (0: a texture of no size, whose levels the image builds)
// and the fifth its alpha flag; the rest are the image's texels, padded with
// zeros. The texture made (or the replacement it carries) has texels, each
// level a whole number of them and none larger than the one above.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model_overrides.h"
#include "png_image.h"
#include "tdx_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    tovik::Image image;
    image.width = 1 + data[0] % 64u;
    image.height = 1 + data[1] % 64u;
    image.rgba.assign(std::size_t{image.width} * image.height * 4, 0);
    std::copy_n(data + 5, std::min(size - 5, image.rgba.size()), image.rgba.begin());
    tovik::Texture disc;
    disc.width = data[2] % 130u;
    disc.height = data[3] % 130u;
    if (disc.width == 0 || disc.height == 0) disc.width = disc.height = 0;
    disc.alpha = (data[4] & 1) != 0;
    disc.rgba.assign(std::size_t{disc.width} * disc.height * 4, 0x80);
    const tovik::Texture made = tovik::mods::load_replacement_image(image, disc);
    const tovik::Texture& shown = made.replacement ? *made.replacement : made;
    if (shown.width == 0 || shown.height == 0 || shown.rgba.size() != std::size_t{shown.width} * shown.height * 4)
        __builtin_trap();
    // Each level a whole number of texels, none larger than the one above.
    std::size_t above = shown.rgba.size();
    for (const auto& level : shown.mips) {
        if (level.size() % 4 != 0 || level.size() > above) __builtin_trap();
        above = level.size();
    }
    return 0;
}
