// The painter's draws of widgets that show text: labels and buttons, the
// text-edit caret, multi-line texts, subtitles and the HUD's item counts.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "console_float.h"
#include "gui_draw_error.h"
#include "gui_font.h"
#include "gui_painter.h"
#include "gui_runtime.h"
#include "gui_text_run.h"
#include "gui_widget.h"
#include "host_slot.h"
#include "ie_draw_state.h"
#include "ie_screen.h"
#include "ie_text_layout.h"

namespace tovik {
namespace {

using gui::GuiTextLayout;
using gui::Widget;

// Turns text records into batches. The text draws prepare a record, a rectangle and a colour and
// meet in draw_text_record, which advances the scroll kept in text_scroll and passes a finished
// layout to draw_ie_text; the cell lists end there as well. The caret measures with the same kind
// of layout but builds its own two-vertex batch. Fonts come from the host through font_lookup.
// Draws that push an identity matrix onto the state pop it again once their text is done.
constexpr std::uint32_t kRecordFont = 0x00418420;
constexpr std::uint32_t kWidgetFont = 0x0036a2f0;
constexpr std::uint32_t kWidgetRect = 0x0041c270;
constexpr std::uint32_t kCaretFlush = 0x003701b0;
constexpr std::uint32_t kMlTextY = 0x0043d9c8;
constexpr std::uint32_t kMlTextX = 0x0043da54;
constexpr std::uint32_t kMlTextFading = 0x003d0810;
constexpr std::uint32_t kSubtitleCount = 0x00457d70;
constexpr std::uint32_t kSubtitleBuffer = 0x00457dbc;
constexpr std::uint32_t kSubtitleY = 0x00457de4;
constexpr std::uint32_t kSubtitleScrollY = 0x00457e40;
constexpr std::uint32_t kSubtitleX = 0x00457e60;
constexpr float kSubtitleRate = 20.0f;  // characters a second
constexpr std::int32_t kSubtitleBufferSize = 260;
constexpr std::uint32_t kCountWidth = 0x0045c258;
constexpr std::uint32_t kCountHeight = 0x0045c25c;
constexpr std::uint32_t kShadowX = 0x0045c3b0;
constexpr std::uint32_t kShadowY = 0x0045c3b4;
constexpr std::uint32_t kLabelX = 0x0045c3e8;
constexpr std::uint32_t kLabelY = 0x0045c3ec;

// The split factor a record leaves at 0 stands for 0.6.
float split_factor_of(const GuiTextLayout& record) {
    // record.scale is an integer word that holds a float's bits: 0x3f000000 is 0.5 and is used as
    // it stands, while 0 becomes 0.6.
    const float factor = std::bit_cast<float>(record.scale);
    return factor == 0.0f ? 0.6f : factor;
}

// The record's flag bytes in their order: alignment, bottom anchor, vertical
// centre, single line, fading (never copied), ellipsis per line.
IeTextLayout layout_of(const GuiTextLayout& record, const std::array<std::int32_t, 4>& rect,
                       const std::array<float, 4>& colour) {
    // The record's align_right and align_left do not align sideways: they set the bottom anchor
    // and the vertical centring, while style carries the alignment. The font is left for the
    // caller to fill in, and the colour is the argument's, not the record's.
    IeTextLayout layout;
    layout.x = rect[0];
    layout.y = rect[1];
    layout.width = rect[2];
    layout.height = rect[3];
    layout.colour = colour;
    layout.alignment = record.style;
    layout.bottom_anchor = record.align_right != 0;
    layout.vertical_centre = record.align_left != 0;
    layout.single_line = record.option_a != 0;
    layout.ellipsis_per_line = record.option_b != 0;
    layout.split_factor = split_factor_of(record);
    layout.text = record.text;
    return layout;
}

const GuiFont* hosted_font(const GuiPainter& painter, std::uint32_t handle, std::uint32_t site) {
    const GuiFont* font = host_slot(painter.font_lookup, "GuiPainter", "font_lookup")(handle);
    if (font == nullptr) throw_gui_draw_unhosted(site, "font handle without a hosted font");
    return font;
}

// The widget's rectangle as words and its colour, halved unless bright.
std::pair<std::array<std::int32_t, 4>, std::array<float, 4>> widget_box(const Widget& widget) {
    std::array<float, 4> colour{};
    std::array<std::int32_t, 4> rect{};
    halve_colour_and_convert(widget.flags, widget.rect, widget.colour, 0, colour, rect);
    return {rect, colour};
}

}  // namespace

// Two structures are filled because they serve different steps: the IeTextObject only advances the
// scroll, and the IeTextLayout is what gets drawn. The scroll offset joins them, so step_scroll
// must run before the layout takes it.
void GuiPainter::draw_text_record(GuiDrawList& list, const Widget& widget,
                                  const GuiTextLayout& record,
                                  const std::array<std::int32_t, 4>& rect,
                                  const std::array<float, 4>& colour, int clock,
                                  const GuiFont* font) {
    IeTextLayout layout = layout_of(record, rect, colour);
    // A font passed in wins over the record's handle. With neither, the font stays null and
    // step_scroll gets an empty width function.
    if (font == nullptr && record.font != 0) font = hosted_font(*this, record.font, kRecordFont);
    layout.font = font;

    IeTextObject object;
    object.x = rect[0];
    object.y = rect[1];
    object.width = rect[2];
    object.height = rect[3];
    object.font = static_cast<std::int32_t>(record.font);
    object.mode = record.style;
    object.colour = colour;
    object.wrap_factor = 0.6f;
    object.scroll_divisor = 12.0f;
    // One lookup: the entry is made on the widget's first text.
    const auto [kept, fresh] = text_scroll.try_emplace(&widget);
    GuiTextScroll& stored = kept->second;
    object.text = record.text;
    // The scroll resumes only for the same text. A widget that draws "A" and then "B" starts each
    // afresh, as the entry holds the other one. fresh is tested too because a new entry's empty
    // text would match an empty record and put its zeros over the object's own defaults.
    if (!fresh && stored.text == record.text) {
        object.scroll_offset = stored.offset;
        object.last_clock = stored.last_clock;
        object.scroll_done = stored.finished != 0;
    }
    IeTextWidth width;
    if (font) width = [font](const IeTextObject& o) { return ie_text_object_width(o, *font); };
    object.step_scroll(clock, width);

    // Stored after the step, since the comparison above needs the text of the previous call; an
    // unchanged string is not copied again.
    if (stored.text != record.text) stored.text = record.text;
    stored.offset = object.scroll_offset;
    stored.last_clock = object.last_clock;
    stored.finished = object.scroll_done ? 1 : 0;

    layout.scroll_offset = object.scroll_offset;
    draw_ie_text(list, layout);
}

void GuiPainter::draw_text_widget(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                                  int clock) {
    draw_default(list, runtime, widget, clock);
    if (!widget.layout) return;
    const auto [rect, colour] = widget_box(widget);
    draw_text_record(list, widget, *widget.layout, rect, colour, clock);
}

// The caret's place comes from measuring the widget's text with the record's font, its height from
// the font in widget.font; the two handles may differ. Nothing is drawn when cursor_position
// reports no place for the cursor.
void GuiPainter::draw_edit_caret(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                                 int) {
    if (!widget.layout) return;
    if (widget.edit_byte == 0 && runtime.focused() != &widget) return;
    const auto [rect, colour] = widget_box(widget);
    IeTextLayout layout = layout_of(*widget.layout, rect, colour);
    if (widget.layout->font != 0)
        layout.font = hosted_font(*this, widget.layout->font, kRecordFont);
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    if (!layout.cursor_position(widget.cursor, cx, cy)) return;
    const GuiFont* font = hosted_font(*this, widget.font, kWidgetFont);
    const float height = static_cast<float>(font->line_height());

    GuiBatch batch = list.pop_batch();
    batch.flush = kCaretFlush;
    batch.flags = 0;
    batch.primitive = {2, 98, 0, 2};
    batch.strips = {2};
    GuiVertex vertex;
    const std::array<std::int32_t, 4> words = colour_words(runtime.caret_colour);
    vertex.r = words[0];
    vertex.g = words[1];
    vertex.b = words[2];
    vertex.a = words[3];
    vertex.x = static_cast<float>(cx);
    vertex.y = static_cast<float>(cy);
    vertex.z = 1.0f;
    batch.vertices.push_back(vertex);
    // The same vertex is reused: push_back copied the upper end, so only y changes for the lower
    // one. At cy 300 with a line height of 16 the line ends at 284.
    vertex.y = sub_flush_denormal(vertex.y, height);
    batch.vertices.push_back(vertex);
    list.batches.push_back(std::move(batch));
}

void GuiPainter::draw_ml_text(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                              int clock) {
    draw_default(list, runtime, widget, clock);
    const gui::GuiMLTextWidgetData* data = widget.data.ml_text.get();
    if (!data || !data->layout || data->font == 0) return;
    const GuiTextLayout& record = *data->layout;
    if (state) {
        state->push_matrix() = kConsoleIdentity;
        state->matrix_dirty = 1;
    }
    const GuiFont* font = hosted_font(*this, data->font, kWidgetFont);
    const std::int32_t lh = font->line_height();
    std::int32_t y = cvt_w_s_checked(widget.rect[1], kMlTextY);
    std::array<float, 4> colour = record.colour;
    // An imposed colour replaces the record's whole colour, alpha included.
    if (const auto tint = text_colours.find(&widget); tint != text_colours.end())
        colour = tint->second;
    if (record.option_host != 0)
        throw_gui_draw_unhosted(kMlTextFading, "ML text object fading (+59)");
    // One recoloured copy of the font serves all the lines. Passing it in also keeps
    // draw_text_record from looking up the record's own handle.
    const GuiFont line_font = font->with_palette_colour(0, data->scales);
    std::int32_t drawn = 0;
    for (std::size_t i = 0; i < data->lines.size(); ++i) {
        if (static_cast<std::int64_t>(i) < data->top_line) continue;
        GuiTextLayout line = record;
        line.text = data->lines[i];
        const std::array<std::int32_t, 4> rect{cvt_w_s_checked(widget.rect[0], kMlTextX), y,
                                               record.width, record.height};
        draw_text_record(list, widget, line, rect, colour, clock, &line_font);
        if (++drawn >= data->visible_lines) break;
        y -= lh;
    }
    if (state) {
        --state->depth;
        state->matrix_dirty = 1;
    }
}

// Works in two steps: the line times choose the window of lines and the scroll progress, then the
// segments are replayed against the clock, with f as the running time at which the next one
// begins.
void GuiPainter::draw_subtitles(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                                int clock) {
    const gui::GuiSubTitleDisplayData* data = widget.data.subtitles.get();
    if (!data || !data->layout || !data->text || data->lines.empty()) {
        draw_default(list, runtime, widget, clock);
        return;
    }
    if (state) {
        state->push_matrix() = kConsoleIdentity;
        state->matrix_dirty = 1;
    }
    const float t = data->clock;
    const std::vector<float>& times = data->line_times;
    const std::int32_t m = data->max_lines;
    std::int32_t last = 0;
    std::int32_t first = 0;
    float e = 1.0f;
    float f = 0.0f;
    // times[c - 1] is when line c takes over as the last one. With times {2, 5, 9}, m = 2 and t =
    // 3.5, last is 1, first is 0 and e, the share of the interval left, is (5 - 3.5) / (5 - 2) =
    // 0.5. At t = 6 last is 2, first is 1, e is 1 and f starts at times[0] = 2.
    if (m > 0 && times.size() >= 2) {
        const auto n = static_cast<std::int32_t>(times.size()) - 1;
        last = 0;
        for (std::int32_t c = n; c >= 1; --c) {
            if (t >= times[static_cast<std::size_t>(c - 1)]) {
                last = c;
                break;
            }
        }
        first = last == 0 ? 0 : std::max(0, last - m + 1);
        if (last == n)
            e = 1.0f;
        else if (last == 0)
            e = zh_div(zh_sub(times[0], t), times[0]);
        else
            e = zh_div(zh_sub(times[static_cast<std::size_t>(last)], t),
                       zh_sub(times[static_cast<std::size_t>(last)],
                              times[static_cast<std::size_t>(last - 1)]));
        if (first > 0) f = times[static_cast<std::size_t>(first - 1)];
    } else if (m == 0) {
        last = static_cast<std::int32_t>(data->lines.size()) - 1;
    }
    const bool scrolling = m > 0 && last - first >= m - 1;
    float lh = 0.0f;
    if (scrolling) {
        const GuiFont* font = host_slot(font_lookup, "GuiPainter", "font_lookup")(data->font);
        if (font == nullptr)
            throw_gui_draw_unhosted(kWidgetFont, "font handle without a hosted font");
        lh = static_cast<float>(font->line_height());
    }
    const std::string& full = *data->text;
    const GuiTextLayout& record = *data->layout;
    const auto line_end =
        std::min<std::int32_t>(last, static_cast<std::int32_t>(data->lines.size()) - 1);
    bool stopped = false;
    for (std::int32_t line = first; line <= line_end && !stopped; ++line) {
        for (const gui::SubtitleSegment& segment : data->lines[static_cast<std::size_t>(line)]) {
            f = add_flush_denormal(f, segment.pause);
            if (f > t) {
                stopped = true;
                break;
            }
            // Half a second after the segment's start gives k = 10, and a segment with nothing due
            // yet ends the whole walk.
            const std::int32_t k = cvt_w_s_checked(
                mul_flush_denormal(sub_flush_denormal(t, f), kSubtitleRate), kSubtitleCount);
            if (k <= 0) {
                stopped = true;
                break;
            }
            const std::int32_t n = std::min(k, segment.count);
            if (n >= kSubtitleBufferSize)
                throw_gui_draw_unhosted(kSubtitleBuffer,
                                        "a subtitle segment past the 260-byte draw buffer");
            std::string text;
            // A start outside the text yields an empty string, substr stops at the text's end, and
            // max keeps a negative count from turning into a huge length.
            if (segment.start >= 0 && static_cast<std::size_t>(segment.start) < full.size())
                text = full.substr(static_cast<std::size_t>(segment.start),
                                   static_cast<std::size_t>(std::max(n, 0)));
            text = text.substr(0, text.find('\0'));
            std::int32_t y = cvt_w_s_checked(
                sub_flush_denormal(widget.rect[1], static_cast<float>(segment.y)), kSubtitleY);
            if (scrolling) {
                // The shift grows from first * lh towards (first + 1) * lh while e falls from 1 to
                // 0; then first steps up with e back at 1, so the lines move without a jump. At e
                // = 0.5 and first = 0 they are half a line up.
                const float moved =
                    add_flush_denormal(mul_flush_denormal(sub_flush_denormal(1.0f, e), lh),
                                       mul_flush_denormal(static_cast<float>(first), lh));
                y = cvt_w_s_checked(add_flush_denormal(static_cast<float>(y), moved),
                                    kSubtitleScrollY);
            }
            const std::int32_t x = cvt_w_s_checked(
                add_flush_denormal(static_cast<float>(segment.x), widget.rect[0]), kSubtitleX);
            std::array<float, 4> colour = segment.colour;
            // The top line fades out as it scrolls away, its alpha replaced by e.
            if (scrolling && line == first) colour[3] = e;
            GuiTextLayout cut = record;
            cut.text = std::move(text);
            draw_text_record(list, widget, cut, {x, y, record.width, record.height}, colour, clock);
            // Adds the time the shown characters took: a finished 30-character segment moves f by
            // 1.5 seconds. For one still being typed f lands close to t, so the next segment has
            // no characters due and the walk stops.
            f = add_flush_denormal(f, zh_div(static_cast<float>(n), kSubtitleRate));
        }
    }
    if (state) {
        --state->depth;
        state->matrix_dirty = 1;
    }
    draw_default(list, runtime, widget, clock);
}

// The shadow goes first so that the label follows it in the list. Both calls use the same text and
// widget key, so the label resumes the scroll entry the shadow has just stored. Fade runs against
// alpha: 0.25 gives 0.75 for both.
void GuiPainter::draw_item_counts(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                                  int clock) {
    for (const gui::GuiItemCount& entry : runtime.item_counts) {
        GuiTextLayout record = runtime.item_count_record;
        record.text = entry.text;
        record.width = cvt_w_s_checked(entry.width, kCountWidth);
        record.height = cvt_w_s_checked(entry.height, kCountHeight);
        if (state) {
            state->push_matrix() = kConsoleIdentity;
            state->matrix_dirty = 1;
        }
        const float a = sub_flush_denormal(1.0f, entry.fade);
        draw_text_record(list, widget, record,
                         {cvt_w_s_checked(add_flush_denormal(entry.x, 1.0f), kShadowX),
                          cvt_w_s_checked(sub_flush_denormal(entry.y, 1.0f), kShadowY),
                          record.width, record.height},
                         {0.0f, 0.0f, 0.0f, a}, clock);
        draw_text_record(list, widget, record,
                         {cvt_w_s_checked(entry.x, kLabelX), cvt_w_s_checked(entry.y, kLabelY),
                          record.width, record.height},
                         {1.0f, 1.0f, 1.0f, a}, clock);
        if (state) {
            --state->depth;
            state->matrix_dirty = 1;
        }
    }
}

}  // namespace tovik
