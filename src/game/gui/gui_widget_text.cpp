// Widget texts (string keys the host translates), the text box of text
// widgets, multi-line texts with their line history and scroll bar, and the
// bitmap widget's texture.

#include <algorithm>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// The position is passed apart from the widget because a text box sits at rect[0], rect[1] while a
// multi-line text is laid out at 0, 0. Width and height come from rect[2] and rect[3] in both
// cases.
GuiTextLayout box_layout(std::int32_t x, std::int32_t y, const Widget& widget, std::uint32_t font,
                         const std::array<float, 4>& colour) {
    GuiTextLayout layout;
    layout.x = x;
    layout.y = y;
    layout.width = cvt_w_s(widget.rect[2]);
    layout.height = cvt_w_s(widget.rect[3]);
    layout.font = font;
    layout.colour = colour;
    return layout;
}

std::int32_t whole_pixels(float size) {
    return cvt_w_s(size);
}

}  // namespace

// With lookup on, "$key" asks the host for "key" and shows an empty text if the host has none,
// while "$$5" is the escape for a literal "$5". A lone "$" is too short to be a key and is taken
// literally.
void GuiRuntime::set_text(Widget& widget, const std::string& text, bool lookup) {
    if (lookup && text.size() >= 2 && text[0] == '$') {
        if (text[1] != '$') {
            // A looked-up text is shown as the host gives it: no commit.
            widget.text = host().GetString(text.substr(1)).value_or("");
            return;
        }
        widget.text = text.substr(1);
    } else {
        widget.text = text;
    }
    commit_text(widget);
}

// The widget keeps the new colour in any case, but an existing layout takes it only while its
// option_host is 0. Without a layout yet, text_box_wake picks the colour up when it builds one.
void GuiRuntime::set_text_colour(Widget& widget, const std::array<float, 4>& colour) {
    widget.colour = colour;
    if (widget.layout && widget.layout->option_host == 0) widget.layout->colour = colour;
}

// The layout is built on the first wake and kept, so rectangle, font and colour are taken just
// once here. Alignment, options, text and style are copied again on each wake.
void GuiRuntime::text_box_wake(Widget& widget) {
    if (!widget.layout) {
        GuiTextLayout layout = box_layout(cvt_w_s(widget.rect[0]), cvt_w_s(widget.rect[1]), widget,
                                          widget.font, widget.colour);
        host().adjust_layout(layout);
        widget.layout = std::move(layout);
    }
    GuiTextLayout& layout = *widget.layout;
    // Alignment 0 sets the left flag and 2 the right flag; any other value leaves both at 0.
    layout.align_left = widget.alignment == 0 ? 1 : 0;
    layout.align_right = widget.alignment == 2 ? 1 : 0;
    layout.option_a = widget.text_option_a;
    layout.option_b = widget.text_option_b;
    // The filter has to run before the copy below, so that the layout receives the text as the
    // filter left it.
    host().filter_text(widget.text);
    layout.text = widget.text;
    layout.style = static_cast<std::uint8_t>(widget.text_style & 0xFF);
}

namespace {

// Whole lines that fit the widget: a height of 100 with 16-pixel lines gives 100 / 16 = 6, the
// partly visible seventh not counted. A font of height 0 is refused before the division.
std::int32_t lines_for_height(GuiHost& host, const Widget& widget, std::uint32_t font,
                              std::uint32_t site) {
    const std::uint8_t height = host.font_line_height(static_cast<std::int32_t>(font));
    if (height == 0)
        throw_gui_runtime_unhosted(site, "line count of a font with no height (div by zero)");
    return whole_pixels(widget.rect[3]) / height;
}

}  // namespace

// Needs data.ml_text to be set. It installs the default font, so a font chosen with
// ml_text_set_font before activation is overwritten.
void GuiRuntime::ml_text_activate(Widget& widget) {
    activate_widget(widget);
    GuiMLTextWidgetData& data = *widget.data.ml_text;
    data.font = static_cast<std::uint32_t>(host().default_font());
    GuiTextLayout layout = box_layout(0, 0, widget, data.font, {1.0f, 1.0f, 1.0f, 1.0f});
    host().adjust_layout(layout);
    layout.style = 0;
    layout.option_a = 1;
    data.layout = std::move(layout);
    data.visible_lines = data.max_lines = lines_for_height(host(), widget, data.font, 0x0043e444u);
    Widget* bar = find_widget_containing(&widget, "vscrollbar");
    // A borrowed pointer, kept only if the widget found has type 17. Otherwise it is null and
    // ml_text_sync_scroll_bar does nothing.
    data.scroll_bar = bar && bar->type == 17 ? bar : nullptr;
}

// Changes the font for later appends and recounts the lines that fit. Lines already stored keep
// the breaks measured with the earlier font.
void GuiRuntime::ml_text_set_font(Widget& widget, const std::string& font_name) {
    GuiMLTextWidgetData& data = *widget.data.ml_text;
    data.font = static_cast<std::uint32_t>(host().font_handle(font_name));
    if (data.layout) data.layout->font = data.font;
    data.visible_lines = data.max_lines = lines_for_height(host(), widget, data.font, 0x0043e258u);
}

// Breaks the text into lines narrower than the widget. At 10 pixels a character and width 45, "ab
// cdef" overflows at "e" (50), breaks at the space into "ab", and resumes at "c"; "cdef" measures
// 40 and is added after the loop.
void GuiRuntime::ml_text_append(Widget& widget, const std::string& text) {
    GuiMLTextWidgetData& data = *widget.data.ml_text;
    const std::string source = string_before_nul(text);
    if (source.empty()) return;
    const std::int32_t width = whole_pixels(widget.rect[2]);
    const auto store = [&](std::size_t from, std::size_t to) {
        // Each line stored here opens with a colour byte, 16 plus the current code, so it keeps
        // its colour when earlier lines scroll away. The last byte from 16 to 23 in the line sets
        // the code for the next: after a byte 21 the code is 5. The code lives in data and so
        // carries over to later appends.
        std::string line(1, static_cast<char>(16 + data.colour_code));
        line.append(source, from, to - from);
        for (unsigned char c : line)
            if (c >= 16 && c <= 23) data.colour_code = c - 16;
        data.lines.push_back(std::move(line));
    };
    std::size_t start = 0, space = 0, at = 0;
    bool space_seen = false;
    while (at < source.size()) {
        if (source[at] == '\n') {
            // Two newlines in a row store a line holding just its colour byte, which keeps the
            // blank line.
            store(start, at);
            start = at + 1;
            space_seen = false;
            ++at;
            continue;
        }
        const std::int32_t measured = host().text_width(static_cast<std::int32_t>(data.font),
                                                        source.substr(start, at - start + 1),
                                                        static_cast<std::int32_t>(at - start + 1));
        if (measured < width) {
            if (source[at] == ' ') {
                space = at;
                space_seen = true;
            }
            ++at;
            continue;
        }
        // The line is full: break at its last space, else before this
        // character. A line of which nothing fits ends the append.
        const std::size_t end = space_seen ? space : at;
        if (end == start) {
            start = source.size();
            break;
        }
        store(start, end);
        start = space_seen ? space + 1 : at;
        at = start;
        space_seen = false;
    }
    if (start < source.size()) data.lines.push_back(source.substr(start));
    // Drops the oldest lines until the history fits; a max_lines of 0 means no limit.
    while (data.max_lines != 0 && data.lines.size() > static_cast<std::size_t>(data.max_lines))
        data.lines.erase(data.lines.begin());
    ml_text_sync_scroll_bar(widget);
}

void GuiRuntime::ml_text_clear(Widget& widget) {
    GuiMLTextWidgetData& data = *widget.data.ml_text;
    data.lines.clear();
    data.top_line = 0;
    ml_text_sync_scroll_bar(widget);
}

// The last top line is the line count less the visible lines. With 20 lines and 6 visible that is
// 14, so a page down from 10 gives 14, not 16. When everything fits, last is 0 or less and nothing
// moves.
void GuiRuntime::ml_text_scroll_down(Widget& widget, bool page) {
    GuiMLTextWidgetData& data = *widget.data.ml_text;
    const std::int32_t last = static_cast<std::int32_t>(data.lines.size()) - data.visible_lines;
    if (data.top_line >= last) return;
    data.top_line = std::max(std::min(data.top_line + (page ? data.visible_lines : 1), last), 0);
    ml_text_sync_scroll_bar(widget);
}

void GuiRuntime::ml_text_scroll_up(Widget& widget, bool page) {
    GuiMLTextWidgetData& data = *widget.data.ml_text;
    if (data.top_line == 0) return;
    data.top_line = std::max(data.top_line - (page ? data.visible_lines : 1), 0);
    ml_text_sync_scroll_bar(widget);
}

// Runs after each change of the lines or of top_line to keep the bar in step. 20 lines with 6
// visible give the range 0 to 14; 4 lines give -2 to 0. The clamp limits the bar's value and
// leaves top_line alone.
void GuiRuntime::ml_text_sync_scroll_bar(Widget& widget) {
    GuiMLTextWidgetData& data = *widget.data.ml_text;
    if (!data.scroll_bar || !data.scroll_bar->data.scroll_bar) return;
    GuiScrollBarWidgetData& bar = *data.scroll_bar->data.scroll_bar;
    const std::int32_t spare = static_cast<std::int32_t>(data.lines.size()) - data.visible_lines;
    bar.range_low = std::min(spare, 0);
    bar.range_high = std::max(spare, 0);
    bar.range_word = 0;
    bar.value = std::clamp(data.top_line, bar.range_low, bar.range_high);
    scroll_bar_update(*data.scroll_bar, kMsgAnimationStart);
}

// True only if the host delivered a texture; -1 stands for none. The handle is overwritten without
// a release, so a texture already held must go through bitmap_sleep first.
bool GuiRuntime::bitmap_wake(Widget& widget) {
    GuiBitmapWidgetData* data = widget.data.bitmap.get();
    if (!data || data->file.empty()) return false;
    const GuiHost::BitmapTexture texture = host().load_bitmap_texture(data->source, data->file);
    data->texture = texture.texture;
    data->width = texture.width;
    data->height = texture.height;
    return data->texture != -1;
}

void GuiRuntime::bitmap_sleep(Widget& widget) {
    GuiBitmapWidgetData* data = widget.data.bitmap.get();
    if (!data || data->texture == -1) return;
    host().release_bitmap_texture(data->texture);
    // Resetting the handle makes a second sleep a no-op, so the texture is released once.
    data->texture = -1;
    data->width = 0;
    data->height = 0;
}

}  // namespace tovik::gui
