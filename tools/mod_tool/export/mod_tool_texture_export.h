#pragma once
// The export-textures command: every TDX texture a disc path holds (itself,
// or inside HOG archives down to four levels of nesting), each frame written
// as an 8-bit RGBA PNG where the game's texture replacement looks for it, by
// disc key or, with --by-hash, by the picture's content hash, and a row per
// PNG in textures_index.csv. Also the texture host through which the game's
// gun loader asks the tool for the textures of a gun's own archive.

#include <array>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gun_texture_host.h"
#include "mod_resolve.h"
#include "mod_tool_options.h"
#include "png_image.h"
#include "tdx_texture.h"

namespace tovik::mod_tool {

struct TextureExport {
    const Options& options;
    std::ostream& out;
    std::ostream& err;
    std::ofstream index;
    std::set<std::uint64_t> hashes;
    std::uint64_t png_count = 0;
    std::uint64_t undecodable_count = 0;
    std::uint64_t duplicate_count = 0;
};

// Returns 1 when no path given could be read, else 0.
int export_textures(const Options& options, std::ostream& out, std::ostream& err);
int export_textures(const Options& options);

// The TDX members of the archive in `bytes` and of the archives in it.
void export_texture_archive(TextureExport& run, const std::string& key, std::span<const std::uint8_t> bytes,
                            int depth);
// One texture: every frame written, or a line on `err` when it cannot be
// decoded.
void export_tdx(TextureExport& run, const std::string& key, std::span<const std::uint8_t> archive,
                std::uint64_t offset, std::uint64_t size);
// One frame's PNG and index row.
void write_texture_png(TextureExport& run, const std::string& key, std::uint64_t frame, const Texture& picture);

// The textures of one gun, decoded from its own archive in the order the
// loader asks for them; a texture id is a position in `images`.
class ToolGunTextures : public GunTextureHost {
public:
    std::span<const std::uint8_t> archive;
    std::vector<mods::HogMember> members;
    std::vector<std::optional<Image>> images;

    void begin_textures() override {}
    void member_list(const std::vector<HogMember>&) override {}
    std::uint16_t texture_id(const std::array<std::uint8_t, 16>& name,
                             const std::array<std::uint8_t, 16>& written) override;
    std::uint16_t fallback_texture_id(std::uint64_t offset, std::string_view tag) override;
    void end_textures() override {}
};

}  // namespace tovik::mod_tool
