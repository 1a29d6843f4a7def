/*
 * Turns a zero-terminated byte string into one batch of textured glyphs, using float helpers that
 * flush denormals and conversions that reject NaN. draw_text_run walks the bytes, moving a pen
 * along x, switching colour on palette codes and cropping or fading glyphs at the clip edges. Each
 * visible glyph becomes two opposite corners, built by corner with colour words from RunColour and
 * added by append_strip_vertex, which splits long runs into strips. The remaining functions
 * convert colours outside a run.
 */
#include "gui_text_run.h"

#include <bit>
#include <cmath>

#include "console_float.h"
#include "gui_draw_error.h"
#include "gui_font.h"

namespace tovik {
namespace {

constexpr std::uint32_t kTextRun = 0x0036a330;
constexpr std::uint32_t kTextureWidth = 0x0036a3f4;
constexpr std::uint32_t kLineHeightSite = 0x0036a858;
constexpr std::uint32_t kColourConversion = 0x0025c9e4;
constexpr std::uint32_t kWidgetConversion = 0x0041c270;
constexpr std::int32_t kStripLimit = 64;

// The renderer skips the two repeated vertices that open every later strip.
void append_strip_vertex(GuiBatch& batch, const GuiVertex& vertex) {
    // A full strip is continued by copying its last two vertices into a new one whose count starts
    // at 2. With a limit of 64, the first strip holds 32 glyphs; the 33rd finds the count at 64,
    // so two copies go in before its own corners. Later strips have room for 31 new glyphs. Glyphs
    // add vertices in pairs and the limit is even, so no glyph is split between strips.
    if (batch.strips.back() >= static_cast<std::int32_t>(batch.primitive[1])) {
        const std::size_t n = batch.vertices.size();
        // Copied by value, since push_back may reallocate the vector and would leave references
        // dangling.
        const GuiVertex a = batch.vertices[n - 2];
        const GuiVertex b = batch.vertices[n - 1];
        batch.vertices.push_back(a);
        batch.vertices.push_back(b);
        batch.strips.push_back(2);
    }
    batch.vertices.push_back(vertex);
    ++batch.strips.back();
}

// A run's colour as vertex words, converted once per colour: the glyph
// corners of a run share it, and only a fading clip changes their alpha.
class RunColour {
public:
    explicit RunColour(const std::array<float, 4>& colour) : colour_(colour) {}
    // Only marks the cached words as stale. Conversion waits for the next corner, so a palette
    // colour that no glyph uses is never converted and cannot raise the NaN error.
    void set(const std::array<float, 4>& colour) {
        colour_ = colour;
        converted_ = false;
        alpha_converted_ = false;
    }
    const std::array<float, 4>& colour() const { return colour_; }
    std::array<std::int32_t, 4> words(float alpha) {
        if (!converted_) {
            // Scaling by 128 maps 1.0 to 128 and 0.5 to 64.
            for (std::size_t k = 0; k < 3; ++k)
                words_[k] =
                    cvt_w_s_checked(mul_flush_denormal(colour_[k], 128.0f), kColourConversion);
            converted_ = true;
        }
        std::array<std::int32_t, 4> out = words_;
        // Comparing bits rather than values lets the cached word serve only the identical alpha,
        // and tells 0.0 from -0.0. Any other alpha, such as one from a fading clip, is converted
        // afresh and not cached.
        if (std::bit_cast<std::uint32_t>(alpha) == std::bit_cast<std::uint32_t>(colour_[3])) {
            if (!alpha_converted_) {
                words_[3] = cvt_w_s_checked(mul_flush_denormal(alpha, 128.0f), kColourConversion);
                alpha_converted_ = true;
            }
            out[3] = words_[3];
        } else {
            out[3] = cvt_w_s_checked(mul_flush_denormal(alpha, 128.0f), kColourConversion);
        }
        return out;
    }

private:
    std::array<float, 4> colour_;
    std::array<std::int32_t, 4> words_{};
    bool converted_ = false;
    bool alpha_converted_ = false;
};

GuiVertex corner(float x, float y, float z, RunColour& colour, float alpha, float u, float v) {
    const std::array<std::int32_t, 4> words = colour.words(alpha);
    GuiVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.w = 1.0f;
    vertex.r = words[0];
    vertex.g = words[1];
    vertex.b = words[2];
    vertex.a = words[3];
    // Texture coordinates are stored with 2048 added, so a u of 0.5 becomes 2048.5.
    vertex.s = zh_add(u, 2048.0f);
    vertex.t = zh_add(v, 2048.0f);
    vertex.extra_word = std::bit_cast<std::uint32_t>(1.0f);
    vertex.extra_float = 0.0f;
    return vertex;
}

}  // namespace

// NaN has no integer value to convert to, so it is reported with the caller's site number instead
// of reaching cvt_w_s.
std::int32_t cvt_w_s_checked(float value, std::uint32_t site) {
    if (std::isnan(value)) throw_gui_draw_unhosted(site, "cvt.w.s of NaN");
    return cvt_w_s(value);
}

// Converts all four channels at once, without the caching of RunColour, so NaN in any channel is
// reported immediately.
std::array<std::int32_t, 4> colour_words(const std::array<float, 4>& colour) {
    std::array<std::int32_t, 4> words{};
    for (std::size_t i = 0; i < 4; ++i)
        words[i] = cvt_w_s_checked(mul_flush_denormal(colour[i], 128.0f), kColourConversion);
    return words;
}

// The length must cover the terminating zero as well as the text. The point (x, y) is the first
// glyph's first corner, and glyphs extend from y to y minus the line height.
void draw_text_run(GuiDrawList& list, const GuiFont& font, const std::uint8_t* text,
                   std::size_t length, const std::array<float, 4>& colour, float x, float y,
                   float z, const TextRunClip& clip) {
    if (length == 0) throw_gui_draw_unhosted(kTextRun, "string read past its buffer");
    if (text[0] == 0) return;
    GuiBatch batch = list.pop_batch();
    batch.flags = 5;
    batch.slot = font.handle();
    batch.primitive = {3, kStripLimit, 0, 6};
    // append_strip_vertex reads strips.back(), so a first, empty strip has to exist before any
    // glyph is added.
    batch.strips.push_back(0);
    const float texture_width = zh_int_to_float(font.texture_width(), kTextureWidth);
    const float lh = zh_int_to_float(font.line_height(), kLineHeightSite);
    const std::uint32_t glyphs = font.glyph_count();
    // A fade of zero or less turns off the whole clip, cropping included, which also keeps
    // fade_alpha from dividing by zero.
    const bool clipping = clip.fade > 0.0f;
    const float fade_left = zh_add(clip.left, clip.fade);
    const float fade_right = zh_sub(clip.right, clip.fade);
    const float alpha = colour[3];
    // Alpha ramps linearly from zero at a clip edge to full at the fade distance inside it. With
    // left 100, right 300, fade 20 and alpha 1, x 105 gives 5 / 20 = 0.25, x 200 gives 1 and x 290
    // gives 10 / 20 = 0.5.
    const auto fade_alpha = [&](float at) {
        if (at < fade_left)
            return zh_div(mul_flush_denormal(zh_sub(at, clip.left), alpha), clip.fade);
        if (at <= fade_right) return alpha;
        return zh_div(mul_flush_denormal(zh_sub(clip.right, at), alpha), clip.fade);
    };
    RunColour current(colour);
    bool drawn = false;
    for (std::size_t i = 0;; ++i) {
        if (i >= length) throw_gui_draw_unhosted(kTextRun, "string read past its buffer");
        const std::uint8_t c = text[i];
        if (c == 0) break;
        // Bytes 0x10 to 0x17 select palette entries 0 to 7 for the glyphs that follow. They draw
        // nothing and do not move the pen.
        if (c >= 0x10 && c <= 0x17) {
            const auto bits = font.palette_colour(c - 0x10);
            std::array<float, 4> palette{};
            for (std::size_t k = 0; k < 4; ++k) palette[k] = std::bit_cast<float>(bits[k]);
            current.set(palette);
            continue;
        }
        // Glyphs start at byte 33, so a font with 10 glyphs covers bytes 33 to 42. Bytes outside
        // the range are skipped without moving the pen; a space passes this test and is handled
        // next.
        if (c < 0x20 || c > 32 + glyphs) continue;
        if (c == ' ') {
            x = zh_add(x, font.space_advance());
            continue;
        }
        auto [left_u, right_u, near_v, far_v] = font.glyph_rect(c - 33u);
        // The width in pixels comes from the texture rectangle: a u span of 0.0625 in a 256-wide
        // texture is 16 pixels.
        float w = mul_flush_denormal(zh_sub(right_u, left_u), texture_width);
        float advance = 2.0f;
        if (font.kerned()) {
            // Kerning looks at the following byte, which may be the terminator but must lie within
            // the length.
            if (i + 1 >= length) throw_gui_draw_unhosted(kTextRun, "string read past its buffer");
            advance = font.kerning_advance(static_cast<std::int32_t>(c) - 33, text[i + 1]);
        }
        float first_alpha = current.colour()[3];
        if (clipping) {
            // A glyph wholly left of the clip still moves the pen by its width and advance, so
            // later glyphs keep their places.
            if (clip.left > zh_add(x, w)) {
                x = zh_add(zh_add(x, w), advance);
                continue;
            }
            if (x > clip.right) break;
            // Crops the left part by moving left_u in proportion. For x 90, width 20 and left 100,
            // t is 0.5: the glyph starts halfway through its picture at x 100 with width 10, so
            // its right edge stays at 110.
            if (x < clip.left) {
                const float t = zh_div(zh_sub(clip.left, x), w);
                left_u = zh_add(left_u, mul_flush_denormal(t, zh_sub(right_u, left_u)));
                w = mul_flush_denormal(zh_sub(right_u, left_u), texture_width);
                x = clip.left;
                first_alpha = 0.0f;
            } else {
                first_alpha = fade_alpha(x);
            }
        }
        append_strip_vertex(batch, corner(x, y, z, current, first_alpha, left_u, near_v));
        float x2 = zh_add(x, w);
        float second_alpha = current.colour()[3];
        if (clipping) {
            second_alpha = fade_alpha(x2);
            // Crops the right part the same way. For x 290, width 20 and right 300, x2 is 310 and
            // t is 0.5, so right_u moves back by half and the edge lands on 300. The zero alpha
            // replaces the negative value fade_alpha gives beyond the clip.
            if (x2 > clip.right) {
                const float t = zh_div(zh_sub(x2, clip.right), w);
                right_u = zh_sub(right_u, mul_flush_denormal(t, zh_sub(right_u, left_u)));
                x2 = clip.right;
                second_alpha = 0.0f;
            }
        }
        append_strip_vertex(batch,
                            corner(x2, zh_sub(y, lh), z, current, second_alpha, right_u, far_v));
        drawn = true;
        x = zh_add(x2, advance);
    }
    batch.not_plain = true;
    // A run of only spaces, codes or clipped glyphs has no vertices, so its batch goes to the
    // spare list instead of being drawn.
    if (drawn) {
        list.batches.push_back(std::move(batch));
    } else {
        list.spare.push_back(std::move(batch));
    }
}

// The two outputs are independent: colour_out comes from colour, while words_out converts values
// directly, without the scale of 128 used for text. With bit 4 of flags clear, red, green and blue
// are halved and alpha is kept, so (1, 0.5, 0.25, 1) becomes (0.5, 0.25, 0.125, 1).
void halve_colour_and_convert(std::uint32_t flags, const std::array<float, 4>& values,
                              std::array<float, 4> colour, std::uint8_t keep_colour,
                              std::array<float, 4>& colour_out,
                              std::array<std::int32_t, 4>& words_out) {
    if ((flags & 4u) == 0) {
        for (std::size_t k = 0; k < 3; ++k) colour[k] = mul_flush_denormal(colour[k], 0.5f);
    }
    // A non-zero keep_colour leaves the caller's colour_out untouched. This write comes before the
    // conversions, so it stands even if one of them reports NaN.
    if (keep_colour == 0) colour_out = colour;
    for (std::size_t k = 0; k < 4; ++k)
        words_out[k] = cvt_w_s_checked(values[k], kWidgetConversion);
}

}  // namespace tovik
