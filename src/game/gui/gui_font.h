#pragma once
// A loaded bitmap font as the GUI's text routines read it: a byte image in
// the console's font-object layout plus the width of the font's texture, with
// the metrics every text routine uses (glyph widths, the space advance,
// kerning and the width of a string), computed with the console's float
// rules. Loading fonts from the disc and binding their textures belong to the
// GUI drawing side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console_float.h"
#include "font_file.h"
#include "tdx_texture.h"

namespace tovik {

struct DiscImage;

inline constexpr std::uint32_t kDefaultFontHandle = 12;
inline constexpr std::uint32_t kCalloutFontHandle = 13;
inline constexpr std::uint32_t kLargeFontHandle = 14;

// The console's float rules for font and text work: flushed sums and
// differences, its division by zero, and int-to-float conversions that must
// be exact (the error cites the console routine).
inline float zh_add(float a, float b) {
    return add_flush_denormal(a, b);
}
inline float zh_sub(float a, float b) {
    return sub_flush_denormal(a, b);
}
inline float zh_div(float a, float b) {
    return div_flush_denormal(a, b);
}
float zh_int_to_float(std::int32_t value, std::uint32_t routine);

class GuiFont {
public:
    static constexpr std::size_t kImageSize = 0x8A78;

    std::uint32_t handle() const;
    std::uint32_t glyph_count() const;
    std::uint8_t line_height() const;
    float space_advance() const;
    float read_float(std::size_t offset) const;
    std::array<std::uint32_t, 4> palette_colour(std::size_t index) const;
    // A copy of the font whose palette entry `index` (0 to 7) is `colour`.
    GuiFont with_palette_colour(std::size_t index, const std::array<float, 4>& colour) const;
    std::uint8_t kerning_byte(std::int64_t index) const;
    // Whether the font carries a kerning table.
    bool kerned() const;
    // Glyph `row`'s texture rectangle: left u, right u, near v, far v.
    std::array<float, 4> glyph_rect(std::uint32_t row) const;
    // The advance after glyph `row` (code - 33) when `next` follows it.
    float kerning_advance(std::int32_t row, std::uint8_t next) const;
    // The width in pixels of at most n characters of the text, which ends at
    // its first zero byte; the advance after the last glyph is included.
    std::int32_t text_width(const std::uint8_t* text, std::size_t length, std::int32_t n) const;
    std::uint16_t texture_width() const { return texture_width_; }
    const std::vector<std::uint8_t>& image() const { return image_; }

private:
    friend GuiFont make_gui_font(const GuiFontFile& file, std::uint32_t handle,
                                 std::uint16_t texture_width);
    std::vector<std::uint8_t> image_;
    std::uint16_t texture_width_ = 0;
};

GuiFont make_gui_font(const GuiFontFile& file, std::uint32_t handle, std::uint16_t texture_width);

// "callout" 13, "largefnt" 14 (any case), anything else 12.
std::uint32_t font_handle_for_name(std::string_view name);

class GuiFontSet {
public:
    // "DEFAULT.FNT", "CALLOUT.FNT" and "LARGEFNT.FNT" of GAMEDATA/COMMON/
    // FONTS.HOG with their TDX textures, under handles 12, 13 and 14. The
    // first failure propagates and no set is returned.
    static GuiFontSet load(DiscImage& disc);
    // The same three fonts from the members of a FONTS.HOG that `read_member`
    // gives by name (raising for a member it lacks).
    using FontMemberReader = std::function<std::vector<std::uint8_t>(const std::string&)>;
    static GuiFontSet load_members(const FontMemberReader& read_member);

    // Both keep an existing entry of the same handle.
    void insert(std::uint32_t handle, GuiFont font);
    void insert_texture(std::uint32_t handle, Texture texture);
    const GuiFont* find(std::uint32_t handle) const;
    // The decoded font textures by font handle, which is also the renderer
    // texture slot each owner binds them to.
    const std::map<std::uint32_t, Texture>& textures() const { return textures_; }

private:
    std::map<std::uint32_t, GuiFont> fonts_;
    std::map<std::uint32_t, Texture> textures_;
};

}  // namespace tovik
