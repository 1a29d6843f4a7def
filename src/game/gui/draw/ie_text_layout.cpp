/*
 * Breaks a text object's string into lines that fit its box, places them by alignment and anchor,
 * and draws them or finds a cursor in them. TextLineBuffer keeps a NUL-terminated copy of the text
 * beside a fixed line buffer and raises when a read leaves either one. LineWalk builds wrapped
 * lines one at a time and hands each to a callback, so drawing, counting and the cursor search
 * share the same breaks. Scrolling text and ellipsis-per-line text are laid out in draw_ie_text
 * itself. Vertical centring needs the line total before the first line is placed, so it counts the
 * lines first.
 */
#include "ie_text_layout.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "console_float.h"
#include "gui_draw_error.h"
#include "gui_font.h"
#include "gui_text_run.h"
#include "ie_screen.h"

namespace tovik {
namespace {

constexpr std::uint32_t kTextWidthSite = 0x0036aa50;
constexpr std::uint32_t kLayoutDraw = 0x003cfab0;
constexpr std::uint32_t kCursorSearch = 0x003cf3a0;
constexpr std::uint32_t kCursorOfEllipsis = 0x003cf4f8;
constexpr std::uint32_t kLineCount = 0x003d04c0;
constexpr std::uint32_t kLineCountFont = 0x003d064c;
// Bound on the lines of one text, in the wrapped walk and the ellipsis loop alike; the line after
// this many raises.
constexpr std::int32_t kMostLines = 0x10000;

std::int32_t truncate_checked(float value, std::uint32_t site) {
    return cvt_w_s_checked(value, site);
}

// Does no range check; an offset outside the text shows up when the pointer is next read or
// measured.
TextPointer advanced(TextPointer pointer, std::int32_t by) {
    return {pointer.kind, pointer.offset + by};
}

}  // namespace

namespace {

// Text storage of finished line buffers, reused by the next ones.
thread_local std::vector<std::vector<std::uint8_t>> spare_text_storage;

}  // namespace

// Takes a vector from the thread's pool so that its capacity is reused. The added NUL ends every
// scan, so a NUL inside the text hides whatever follows it.
TextLineBuffer::TextLineBuffer(std::string_view text, std::uint32_t site) : site_(site) {
    if (!spare_text_storage.empty()) {
        text_ = std::move(spare_text_storage.back());
        spare_text_storage.pop_back();
    }
    text_.assign(text.begin(), text.end());
    text_.push_back(0);
}

TextLineBuffer::~TextLineBuffer() {
    text_.clear();
    // Growing the pool can throw, and an exception leaving a destructor would end the program.
    try {
        spare_text_storage.push_back(std::move(text_));
    } catch (...) {
        // Without room in the pool the storage is simply freed.
    }
}

std::uint8_t TextLineBuffer::text_char_at(TextPointer pointer, std::int32_t index) const {
    // Summed in 64 bits, so a large offset plus index cannot wrap round and pass the range checks.
    const std::int64_t at = static_cast<std::int64_t>(pointer.offset) + index;
    if (pointer.kind == kTextBytes) {
        if (at < 0 || at >= static_cast<std::int64_t>(text_.size()))
            throw_gui_draw_unhosted(site_, "read past the string");
        return text_[static_cast<std::size_t>(at)];
    }
    if (pointer.kind == kLineBytes) {
        if (at < 0 || at >= static_cast<std::int64_t>(kLineSize))
            throw_gui_draw_unhosted(site_, "read past the 0x100-byte line buffer");
        return line_[static_cast<std::size_t>(at)];
    }
    throw_gui_draw_unhosted(site_, "null string pointer");
}

std::int32_t TextLineBuffer::text_length(TextPointer pointer) const {
    std::int32_t n = 0;
    while (text_char_at(pointer, n) != 0) ++n;
    return n;
}

// Copies up to the NUL: 255 characters fit, 256 raise. The zeroed local array supplies the
// terminator, lets the source be the line buffer itself, and leaves the old line intact when a
// read raises.
void TextLineBuffer::copy_to_line_buffer(TextPointer pointer, std::uint32_t site) {
    std::array<std::uint8_t, kLineSize> copy{};
    for (std::size_t i = 0;; ++i) {
        if (i >= kLineSize)
            throw_gui_draw_unhosted(site, "line of 0x100 bytes or more (unterminated line buffer)");
        const std::uint8_t c = text_char_at(pointer, static_cast<std::int32_t>(i));
        if (c == 0) break;
        copy[i] = c;
    }
    line_ = copy;
}

std::int32_t TextLineBuffer::text_width_at(const GuiFont& font, TextPointer pointer,
                                           std::int32_t n) const {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (pointer.kind == kTextBytes) {
        data = text_.data();
        size = text_.size();
    } else if (pointer.kind == kLineBytes) {
        data = line_.data();
        size = line_.size();
    } else {
        throw_gui_draw_unhosted(kTextWidthSite, "null string pointer");
    }
    // An offset equal to the size is allowed and hands the font zero remaining bytes.
    if (pointer.offset < 0 || static_cast<std::size_t>(pointer.offset) > size)
        throw_gui_draw_unhosted(kTextWidthSite, "string pointer outside its buffer");
    const auto offset = static_cast<std::size_t>(pointer.offset);
    return font.text_width(data + offset, size - offset, n);
}

// A word is its first character, whatever that is, plus everything up to the next space or
// newline. Separators therefore lead the following word: "ab cd" gives "ab" (length 2), then " cd"
// (length 3). At the terminator the result is a null pointer and length 1.
TextWord TextLineBuffer::next_word(TextPointer pointer) const {
    if (text_char_at(pointer, 0) == 0) return {TextPointer{}, text_length(pointer) + 1};
    const TextPointer from = advanced(pointer, 1);
    const std::int32_t rest = text_length(from);
    std::int32_t stop = 0;
    while (stop < rest) {
        const std::uint8_t c = text_char_at(from, stop);
        if (c == ' ' || c == '\n') break;
        ++stop;
    }
    return {advanced(from, stop), stop + 1};
}

// Copies the object's settings, some under other names: mode becomes alignment, line_breaks
// becomes ellipsis_per_line and wrap_factor becomes split_factor. An object without text is laid
// out as an empty string. The font is kept as a plain pointer and may be null.
IeTextLayout::IeTextLayout(const IeTextObject& object, const GuiFont* font_in)
    : x(object.x),
      y(object.y),
      width(object.width),
      height(object.height),
      alignment(object.mode),
      bottom_anchor(object.bottom_aligned),
      single_line(object.single_line),
      ellipsis_per_line(object.line_breaks),
      scroll_offset(object.scroll_offset),
      split_factor(object.wrap_factor),
      colour(object.colour),
      font(font_in),
      text(object.text.value_or(std::string())) {}

namespace {

// Selects only the wording of an error; the line breaks are the same for each use.
enum class LineUse { Draw, Cursor, Count };

// Holds the layout by reference, so the layout must outlive the walk. Its font must not be null,
// because run dereferences it at once.
struct LineWalk {
    const IeTextLayout& layout;
    LineUse use;
    std::uint32_t site;

    [[noreturn]] void loops_forever() const {
        throw_gui_draw_unhosted(site, use == LineUse::Cursor
                                          ? "a line that takes no character (the cursor search "
                                            "loops forever)"
                                          : "a line that takes no character (the text draw loops "
                                            "forever)");
    }

    // Builds lines in turn; `take` sees each line and returns false to stop.
    template <typename Take>
    void run(Take take) const {
        const GuiFont& font = *layout.font;
        TextLineBuffer buffer(layout.text, site);
        const std::int32_t left = layout.x;
        const std::int32_t right = layout.x + std::abs(layout.width);
        const float left_f = static_cast<float>(left);
        const float right_f = static_cast<float>(right);
        const float split = layout.split_factor;
        // Last pen position at which a word that does not fit may be cut instead of moved down.
        // With left 0, right 200 and split 0.25 it is 150: a word met at pen 120 is cut, one met
        // at pen 160 starts the next line.
        const float threshold = zh_add(
            left_f, mul_flush_denormal(static_cast<float>(right - left), zh_sub(1.0f, split)));
        TextPointer p{kTextBytes, 0};
        std::int32_t lines = 0;
        for (;;) {
            if (++lines > kMostLines) throw_gui_draw_unhosted(site, "more than 0x10000 lines");
            IeTextLine line;
            line.start = p.offset;
            float pen = left_f;
            if (layout.single_line) {
                buffer.copy_to_line_buffer(p, site);
                const std::int32_t length = buffer.text_length({kLineBytes, 0});
                line.bytes.assign(buffer.line().begin(), buffer.line().begin() + length);
                pen = zh_add(pen, static_cast<float>(
                                      buffer.text_width_at(font, {kLineBytes, 0}, length + 1)));
                p = advanced(p, length);
            } else if (buffer.text_char_at(p, 0) != 0) {
                for (;;) {
                    const TextWord word = buffer.next_word(p);
                    const std::int32_t ww = buffer.text_width_at(font, p, word.length);
                    const float wide = zh_add(pen, static_cast<float>(ww));
                    // A word must end strictly before the right edge. With a split factor of 1
                    // words are never cut, so one wider than the box is taken whole at the line
                    // start; otherwise the walk could not get past it.
                    if (right_f > wide || (pen == left_f && split == 1.0f)) {
                        append(line, buffer, p, word.length);
                        p = advanced(p, word.length);
                        pen = wide;
                        const std::uint8_t next = buffer.text_char_at(p, 0);
                        // The newline stays unread and becomes the first byte of the next line:
                        // "a\nb" gives "a" and "\nb". The line also ends early if a second word as
                        // wide as this one would reach the edge: with right 100 and words 40 wide,
                        // the pen stops at 80 because 120 is past it.
                        if (next == '\n' || next == 0 ||
                            zh_add(pen, static_cast<float>(ww)) >= right_f)
                            break;
                    } else if (split != 1.0f && threshold >= pen) {
                        // Finds how many leading characters still end before the edge. The prefix
                        // is measured afresh at each step, and the count can be 0.
                        std::int32_t k = 0;
                        while (k < word.length &&
                               zh_add(pen, static_cast<float>(
                                               buffer.text_width_at(font, p, k + 1))) < right_f)
                            ++k;
                        append(line, buffer, p, k);
                        pen = zh_add(pen, static_cast<float>(buffer.text_width_at(font, p, k)));
                        p = advanced(p, k);
                        break;
                    } else {
                        break;
                    }
                }
            }
            // Must be taken before the spaces are skipped, since skipping also moves p and would
            // hide a line that took nothing.
            const bool consumed = p.offset != line.start;
            line.pen = pen;
            const std::int32_t used = truncate_checked(zh_sub(pen, left_f), site);
            switch (layout.alignment) {
                case IeTextLayout::kRight:
                    line.x = right - used;
                    break;
                case IeTextLayout::kCentre:
                    line.x = (layout.width - used) / 2 + left;
                    break;
                default:
                    line.x = left;
                    break;
            }
            while (buffer.text_char_at(p, 0) == ' ') p = advanced(p, 1);
            // Tested after the skip, so trailing spaces add no empty line. Empty text still yields
            // one empty line, because the callback runs before the return.
            const bool ended = layout.single_line || buffer.text_char_at(p, 0) == 0;
            // The next pass would meet the same word at the same pen. This happens, for instance,
            // when a cut is allowed but not even one character fits in the box.
            if (!consumed && !ended) loops_forever();
            if (!take(line) || ended) return;
        }
    }

    static void append(IeTextLine& line, const TextLineBuffer& buffer, TextPointer from,
                       std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (line.bytes.size() >= TextLineBuffer::kLineSize - 1)
                throw_gui_draw_unhosted(0x003cff40, "write past the 0x100-byte line buffer");
            line.bytes.push_back(static_cast<char>(buffer.text_char_at(from, i)));
        }
    }
};

// Pen y of each line: the first from the box and anchor, then one line
// height apart.
void place_lines(const IeTextLayout& layout, std::vector<IeTextLine>& lines,
                 std::int32_t line_total) {
    // With y 100, height 60, line height 10 and three centred lines, the first is at 100 - (30 -
    // 15) = 85, then 75 and 65. Bottom anchored instead, they are at 50, 60 and 70. The total is
    // read only when centring, so callers pass 0 otherwise.
    const std::int32_t lh = layout.font->line_height();
    std::int32_t pen_y = layout.y;
    if (layout.bottom_anchor) pen_y -= layout.height - lh;
    if (layout.vertical_centre) pen_y -= layout.height / 2 - (lh * line_total) / 2;
    for (IeTextLine& line : lines) {
        line.y = pen_y;
        pen_y += layout.bottom_anchor ? lh : -lh;
    }
}

}  // namespace

std::vector<IeTextLine> IeTextLayout::wrapped_lines() const {
    std::vector<IeTextLine> lines;
    LineWalk{*this, LineUse::Draw, kLayoutDraw}.run([&](const IeTextLine& line) {
        lines.push_back(line);
        return true;
    });
    place_lines(*this, lines, vertical_centre ? line_count() : 0);
    return lines;
}

// Ellipsis-per-line text counts its newlines plus one, so "a\nb\n" gives 3, matching the empty
// last line that is drawn. Other text needs a full walk and so a font, except when it is empty or
// single-line.
std::int32_t IeTextLayout::line_count() const {
    if (text.empty() || single_line) return 1;
    if (ellipsis_per_line) {
        std::int32_t count = 1;
        for (const char c : text) {
            if (c == 0) throw_gui_draw_unhosted(kLineCount, "text with an embedded NUL");
            if (c == '\n') ++count;
        }
        return count;
    }
    if (font == nullptr) throw_gui_draw_unhosted(kLineCountFont, "line count without a font");
    std::int32_t count = 0;
    LineWalk{*this, LineUse::Count, kLineCount}.run([&](const IeTextLine&) {
        ++count;
        return true;
    });
    return count;
}

// Leaves both outputs untouched when it returns false: without a font, for scrolling text, or when
// the index lies past the last line.
bool IeTextLayout::cursor_position(std::int32_t index, std::int32_t& x_out,
                                   std::int32_t& y_out) const {
    if (font == nullptr || alignment == kScroll) return false;
    if (ellipsis_per_line)
        throw_gui_draw_unhosted(kCursorOfEllipsis, "text cursor of an ellipsis-per-line object");
    std::vector<IeTextLine> lines;
    bool found = false;
    LineWalk{*this, LineUse::Cursor, kCursorSearch}.run([&](const IeTextLine& line) {
        lines.push_back(line);
        // The first line whose end reaches the index wins, so an index on a boundary belongs to
        // the earlier line. With lines at 0 (5 bytes) and 6 (4 bytes), index 5 is the end of the
        // first and index 8 is two bytes into the second.
        found = line.start + static_cast<std::int32_t>(line.bytes.size()) >= index;
        return !found;
    });
    if (!found) return false;
    // The walk stopped at the cursor's line, so centring has to ask for the full total and not use
    // the size of this list.
    place_lines(*this, lines, vertical_centre ? line_count() : 0);
    const IeTextLine& line = lines.back();
    TextLineBuffer buffer(line.bytes, kCursorSearch);
    x_out = line.x + buffer.text_width_at(*font, {kTextBytes, 0}, index - line.start);
    y_out = line.y;
    return true;
}

}  // namespace tovik

namespace tovik {
namespace {

constexpr std::uint32_t kLineCopy = 0x003cfe50;
constexpr float kTextZ = 0.001f;

// The alignment rule of LineWalk, for lines built outside it. With x 10, width 100 and 40 used,
// right alignment gives 70 and centring gives 40.
std::int32_t line_x(const IeTextLayout& layout, float pen, std::int32_t right) {
    const std::int32_t used =
        truncate_checked(zh_sub(pen, static_cast<float>(layout.x)), 0x003d02c8);
    switch (layout.alignment) {
        case IeTextLayout::kRight:
            return right - used;
        case IeTextLayout::kCentre:
            return (layout.width - used) / 2 + layout.x;
        default:
            return layout.x;
    }
}

// The last palette byte of a drawn line colours the lines after it.
void follow_palette(const GuiFont& font, const std::string& line, std::array<float, 4>& colour) {
    // Searched from the end, so the last such byte decides; 0x12 selects entry 2. A line without
    // one leaves the colour as it was.
    for (auto it = line.rbegin(); it != line.rend(); ++it) {
        const auto c = static_cast<std::uint8_t>(*it);
        if (c >= 0x10 && c <= 0x17) {
            const auto bits = font.palette_colour(c - 0x10);
            for (std::size_t k = 0; k < 4; ++k) colour[k] = std::bit_cast<float>(bits[k]);
            return;
        }
    }
}

void draw_text_line(GuiDrawList& list, const GuiFont& font, const std::string& line,
                    const std::array<float, 4>& colour, std::int32_t x, std::int32_t y,
                    const TextRunClip& clip = {}) {
    TextLineBuffer buffer(line, kLayoutDraw);
    buffer.copy_to_line_buffer({kTextBytes, 0}, kLineCopy);
    draw_text_run(list, font, buffer.line().data(), buffer.line().size(), colour,
                  static_cast<float>(x), static_cast<float>(y), kTextZ, clip);
}

std::string line_text(const TextLineBuffer& buffer) {
    const auto& line = buffer.line();
    std::size_t n = 0;
    while (n < line.size() && line[n] != 0) ++n;
    return std::string(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

// Lines go to the list as they are built, so those drawn before an error stay in it. The start and
// step of pen_y must agree with place_lines, or the cursor would drift from the text.
void draw_ie_text(GuiDrawList& list, const IeTextLayout& layout) {
    if (layout.font == nullptr) return;
    const GuiFont& font = *layout.font;
    const std::int32_t lh = font.line_height();
    const std::int32_t right = layout.x + std::abs(layout.width);
    std::int32_t pen_y = layout.y;
    if (layout.bottom_anchor) pen_y -= layout.height - lh;
    if (layout.vertical_centre) pen_y -= layout.height / 2 - (lh * layout.line_count()) / 2;
    const std::int32_t step = layout.bottom_anchor ? lh : -lh;

    if (layout.alignment == IeTextLayout::kScroll) {
        TextLineBuffer buffer(layout.text, kLayoutDraw);
        buffer.copy_to_line_buffer({kTextBytes, 0}, kLineCopy);
        // Scrolling text is one run shifted left by the offset, with the box edges as its clip.
        // The quarter width is an integer division: width 130 gives 32.
        draw_text_run(list, font, buffer.line().data(), buffer.line().size(), layout.colour,
                      zh_sub(static_cast<float>(layout.x), layout.scroll_offset),
                      static_cast<float>(pen_y), kTextZ,
                      {static_cast<float>(layout.x), static_cast<float>(right),
                       static_cast<float>(layout.width / 4)});
        return;
    }

    // A working copy, since palette bytes change it from line to line while the layout is const.
    std::array<float, 4> colour = layout.colour;
    if (!layout.ellipsis_per_line) {
        LineWalk{layout, LineUse::Draw, kLayoutDraw}.run([&](const IeTextLine& line) {
            draw_text_line(list, font, line.bytes, colour, line.x, pen_y);
            pen_y += step;
            follow_palette(font, line.bytes, colour);
            return true;
        });
        return;
    }

    TextLineBuffer buffer(layout.text, kLayoutDraw);
    const std::int32_t dots_width = [&] {
        TextLineBuffer dots("...", 0x003cff0c);
        return dots.text_width_at(font, {kTextBytes, 0}, 3);
    }();
    TextPointer p{kTextBytes, 0};
    for (std::int32_t lines = 1;; ++lines) {
        if (lines > kMostLines) throw_gui_draw_unhosted(kLayoutDraw, "more than 0x10000 lines");
        // Copies all the text left from p, not just one line, so the whole remainder must stay
        // under 0x100 bytes even when a newline comes early.
        buffer.copy_to_line_buffer(p, kLineCopy);
        std::string line = line_text(buffer);
        const std::size_t newline = line.find('\n');
        const bool last = newline == std::string::npos;
        if (!last) line.resize(newline);
        const auto width_of = [&](const std::string& bytes) {
            TextLineBuffer measured(bytes, kLayoutDraw);
            return measured.text_width_at(font, {kTextBytes, 0},
                                          static_cast<std::int32_t>(bytes.size()) + 1);
        };
        bool ends = last;
        if (layout.x + width_of(line) >= right) {
            // Space left for characters once the dots are placed; at zero or below the line
            // becomes the dots alone.
            const std::int32_t room = right - (layout.x + dots_width);
            std::string taken;
            if (room > 0) {
                // The loop goes on after a character that does not fit, so a narrower one further
                // on can still be taken. With room 10 and widths 4, 8, 4, the first and third are
                // kept.
                for (const char c : line) {
                    if (width_of(taken + c) <= room) taken += c;
                }
            }
            if (taken.size() + 3 > TextLineBuffer::kLineSize - 1)
                throw_gui_draw_unhosted(0x003d006c, "write past the 0x100-byte line buffer");
            line = taken + "...";
            // Matters for single-line objects whose text has newlines: their count is 1, so the
            // first shortened line ends the drawing.
            if (layout.line_count() < 2) ends = true;
        }
        const float pen = zh_add(static_cast<float>(layout.x), static_cast<float>(width_of(line)));
        draw_text_line(list, font, line, colour, line_x(layout, pen, right), pen_y);
        pen_y += step;
        follow_palette(font, line, colour);
        if (ends) return;
        // The newline index was found before the line was shortened, so it still counts from p.
        // For "ab\ncd" it is 2, and the next line starts at offset 3.
        p.offset += static_cast<std::int32_t>(newline) + 1;
    }
}

// Measures the text as one unwrapped run, passing the font a limit of 512 characters; the object's
// box plays no part.
std::int32_t ie_text_object_width(const IeTextObject& object, const GuiFont& font) {
    TextLineBuffer buffer(object.text.value_or(std::string()), 0x0036aa50);
    return buffer.text_width_at(font, {kTextBytes, 0}, 512);
}

}  // namespace tovik
