#pragma once
// Turns replacement image files into textures and hangs them on the textures
// they replace: on decode, through the TDX decoder's hook, and for a whole
// level at once, decoded on threads of their own before the level's textures
// are handed to the hook.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mod_texture_hook.h"
#include "png_image.h"
#include "tdx_texture.h"
#include "texture_catalogue.h"

namespace tovik::mods {

// replace_texture (mod_texture_hook.h), the decode hook, attaches the
// replacement that the texture's content hash finds, decoding it once per
// cache key.
// Decodes, on all but one hardware thread plus the caller, every replacement
// that the level's textures (null entries allowed) need and that is not held
// yet, so the hook calls that follow find them ready.
void prepare_level_textures(std::span<Texture* const> textures);

// Never throws: a failure leaves the result without texture, with its message.
DecodedReplacement decode_replacement(const ReplacementJob& job, std::uint32_t side);
// Decodes jobs[i] into results[i] for every index it takes from `next`.
void decode_worker(const std::vector<ReplacementJob>& jobs, std::vector<DecodedReplacement>& results,
                   std::uint32_t side, std::atomic<std::size_t>& next);

// A texture for a model's or a wide image: under a cap, halved to fit beside
// what is held but never below the template's size; it counts against the
// cap for as long as somebody holds it.
std::shared_ptr<const Texture> capped_image_texture(const Image& image, const Texture& templ);

// The image as level 0 with mip levels down to 1x1 (and raw alpha planes when
// the template carries them); fails with "Invalid replacement image".
Texture build_texture_levels(const Image& image, const Texture& templ);
// The next smaller level: max(1, w / 2) x max(1, h / 2), each pixel the
// rounded mean of a 2x2 block.
std::vector<std::uint8_t> halve_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height);
// Halves the image in place until it has the size, which must lie on its
// halving chain.
void shrink_rgba(Image& image, std::uint32_t width, std::uint32_t height);
// width + "x" + height.
std::string format_size(std::uint32_t width, std::uint32_t height);

struct HalvedSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// Halves both sides together while either is above the side (0: none) and
// neither would drop below its floor.
HalvedSize halve_to_side(std::uint32_t width, std::uint32_t height, std::uint32_t floor_width,
                         std::uint32_t floor_height, std::uint32_t side);

}  // namespace tovik::mods
