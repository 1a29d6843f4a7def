// Loading the GUI's three fonts and their textures from the disc.

#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "disc_image.h"
#include "gui_font.h"
#include "tdx_decoder.h"

namespace tovik {
namespace {

struct FontMember {
    const char* name;
    std::uint32_t handle;
};

// Loaded in this order, so the earliest bad entry decides which error is seen. The handles are
// those font_handle_for_name returns.
constexpr std::array<FontMember, 3> kFontMembers{{
    {"DEFAULT.FNT", kDefaultFontHandle},
    {"CALLOUT.FNT", kCalloutFontHandle},
    {"LARGEFNT.FNT", kLargeFontHandle},
}};

}  // namespace

GuiFontSet GuiFontSet::load(DiscImage& disc) {
    const DiscPath archive{"GAMEDATA", "COMMON", "FONTS.HOG"};
    return load_members(
        [&](const std::string& member) { return disc.read_hog_member(archive, member); });
}

// The font is parsed first because it names its texture, and the texture is decoded before
// make_gui_font because its width goes into the font.
GuiFontSet GuiFontSet::load_members(const FontMemberReader& read_member) {
    GuiFontSet set;
    for (const FontMember& member : kFontMembers) {
        const std::vector<std::uint8_t> file = read_member(member.name);
        const GuiFontFile font = parse_font_file(file.data(), file.size());
        const std::vector<std::uint8_t> texture_file = read_member(font.texture_name);
        Texture texture = decode_tdx(texture_file);
        // Checked before the cast to 16 bits: a width of 65536 would become 0 and every glyph
        // would measure zero.
        if (texture.width > std::numeric_limits<std::uint16_t>::max()) {
            throw std::runtime_error("font texture too wide: " + font.texture_name);
        }
        set.insert(member.handle,
                   make_gui_font(font, member.handle, static_cast<std::uint16_t>(texture.width)));
        // Must follow the line that reads texture.width, since the texture is moved away here.
        set.insert_texture(member.handle, std::move(texture));
    }
    return set;
}

void GuiFontSet::insert_texture(std::uint32_t handle, Texture texture) {
    textures_.emplace(handle, std::move(texture));
}

}  // namespace tovik
