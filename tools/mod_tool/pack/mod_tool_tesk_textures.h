#pragma once
// The handheld (Tesk) build's textures: every PNG or DDS under a packed
// mod's textures/ as a BC1/BC3 DDS with a full mip chain, power-of-two sides
// of at most --max-size, converted on worker threads that take one texture
// at a time; wide backgrounds stay PNGs at most 960 pixels wide; the
// manifest records the build.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mod_manifest.h"
#include "mod_tool_pack.h"
#include "png_image.h"

namespace tovik::mod_tool {

inline constexpr std::uint32_t kTeskWideWidth = 960;

struct ConvertedTexture {
    std::vector<std::uint8_t> bytes;  // the DDS file
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t block_bytes = 0;
};

// What every worker shares: only `next` changes under them; each writes the
// slots of the textures it took.
struct TextureWork {
    std::atomic<std::uint64_t> next{0};
    std::vector<std::size_t> textures;  // entry positions
    const std::vector<PackEntry>* entries = nullptr;
    int max_size = 1024;
    std::vector<std::uint64_t> rgba_bytes;
    std::vector<ConvertedTexture> results;
    std::vector<std::string> errors;
};

// `notes` is the joined sound and movie summary (may be empty). Prints the
// "  tesk: " lines; raises what ends pack.
void convert_textures_for_tesk(std::vector<PackEntry>& entries, const mods::Manifest& manifest,
                               int max_size, const std::string& notes);

void convert_textures_worker(TextureWork& work);

ConvertedTexture convert_image_to_dds(const Image& picture, int max_size);

// Area-weighted resampling with 64-bit accumulation, rounded once.
Image resample_rgba(const Image& picture, std::uint32_t width, std::uint32_t height);

std::vector<std::vector<std::pair<std::uint32_t, double>>> box_weights(std::uint32_t n,
                                                                       std::uint32_t m);

}  // namespace tovik::mod_tool
