#pragma once
// A text laid out in a box for the IE text objects and the widget texts: its
// lines (word wrap with a split rule for long words, lines cut at newlines
// and shortened with "...", or one line), their placement by alignment, the
// number of lines and where a text cursor stands. The routines read their
// text through bounds-checked pointers into the text or a 256-byte line
// buffer, as the console's did, so a read or write past either raises the
// GUI draw error instead of running on.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

class GuiFont;
class IeTextObject;
struct GuiDrawList;

// A position in a layout's working storage: kind 1 the text bytes, kind 2
// the line buffer, anything else the null pointer.
struct TextPointer {
    std::uint8_t kind = 0;
    std::int32_t offset = 0;
};

inline constexpr std::uint8_t kTextBytes = 1;
inline constexpr std::uint8_t kLineBytes = 2;

struct TextWord {
    TextPointer at;
    std::int32_t length = 0;
};

class TextLineBuffer {
public:
    static constexpr std::size_t kLineSize = 0x100;

    // The text bytes followed by one zero byte; the line starts zeroed.
    // Reads and writes past a buffer cite `site`, the routine working on it.
    TextLineBuffer(std::string_view text, std::uint32_t site);
    // The text's storage goes back to a per-thread pool, so that a steady
    // frame of texts allocates nothing.
    ~TextLineBuffer();
    TextLineBuffer(const TextLineBuffer&) = delete;
    TextLineBuffer& operator=(const TextLineBuffer&) = delete;

    std::uint8_t text_char_at(TextPointer pointer, std::int32_t index) const;
    // The bytes before the zero byte from the pointer on.
    std::int32_t text_length(TextPointer pointer) const;
    // Copies up to the zero byte into the line and zero-fills the rest; 256
    // bytes or more without a zero is an error citing the site.
    void copy_to_line_buffer(TextPointer pointer, std::uint32_t site);
    // The width of at most n characters from the pointer to its buffer's end.
    std::int32_t text_width_at(const GuiFont& font, TextPointer pointer, std::int32_t n) const;
    TextWord next_word(TextPointer pointer) const;

    std::array<std::uint8_t, kLineSize>& line() { return line_; }
    const std::array<std::uint8_t, kLineSize>& line() const { return line_; }
    const std::vector<std::uint8_t>& text() const { return text_; }

private:
    std::array<std::uint8_t, kLineSize> line_{};
    std::vector<std::uint8_t> text_;
    std::uint32_t site_ = 0;
};

// One line as the layout routines build it: where it starts in the text, its
// bytes (those the line buffer holds), the pen after it and where it is drawn.
struct IeTextLine {
    std::int32_t start = 0;
    std::string bytes;
    float pen = 0.0f;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct IeTextLayout {
    static constexpr std::uint8_t kLeft = 0, kRight = 1, kCentre = 2, kScroll = 3;

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;  // the box is its absolute value; centring uses the sign
    std::int32_t height = 0;
    std::uint8_t alignment = kLeft;
    bool bottom_anchor = false;
    bool vertical_centre = false;
    bool single_line = false;
    bool ellipsis_per_line = false;
    float scroll_offset = 0.0f;
    float split_factor = 0.6f;
    std::array<float, 4> colour{};
    const GuiFont* font = nullptr;
    std::string text;

    IeTextLayout() = default;
    // The object's box, its four flag bytes (alignment, bottom anchor, single
    // line, ellipsis per line), scroll offset, colour, split factor and text.
    IeTextLayout(const IeTextObject& object, const GuiFont* font);

    std::int32_t line_count() const;
    // Whether the cursor before character `index` lies on a line, and where.
    bool cursor_position(std::int32_t index, std::int32_t& x_out, std::int32_t& y_out) const;
    // The lines of the word-wrap or single-line modes, placed by alignment,
    // for the layout draw (cites 003cfab0). Needs the font.
    std::vector<IeTextLine> wrapped_lines() const;
};

// Draws every line of the layout (nothing without a font).
void draw_ie_text(GuiDrawList& list, const IeTextLayout& layout);

// The width of the object's text (empty without one), at most 512
// characters: the scroll-mode width service of IE text objects.
std::int32_t ie_text_object_width(const IeTextObject& object, const GuiFont& font);

}  // namespace tovik
