// The subtitle display: a text typed out like a radio transmission, broken
// into lines that fit the widget and into segments of one colour, each of
// which may wait before it starts; its characters appear at 20 a second.
// Small inline tags ("<n:pause>", "<c:r,g,b>", "<p:pause>") break lines,
// colour the text and pause it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::size_t kTagArgumentLimit = 31;  // the argument buffer holds 32 bytes
constexpr float kCharactersPerSecond = 20.0f;

// A "%f" argument: leading blanks, then the longest number the C library
// reads; nothing when no number starts the text.
std::optional<float> parse_tag_float(const std::string& argument) {
    const char* begin = argument.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    if (end == begin) return std::nullopt;
    return value;
}

// One "%d" of a "%d,%d,%d" argument; nothing when no number is there or it
// does not fit an int (read as 64 bits, so that this does not depend on the
// width of long).
std::optional<std::int32_t> parse_tag_int(const char*& at) {
    char* end = nullptr;
    const long long value = std::strtoll(at, &end, 10);
    if (end == at || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    at = end;
    return static_cast<std::int32_t>(value);
}

// "r,g,b" in 0..255 as a colour with alpha 1; white for anything else.
Colour parse_tag_colour(const std::string& argument) {
    const char* at = argument.c_str();
    std::array<std::int32_t, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (*at != ',') return kWhite;
            ++at;
        }
        const std::optional<std::int32_t> part = parse_tag_int(at);
        if (!part) return kWhite;
        parts[i] = *part;
    }
    return {gui_div(static_cast<float>(parts[0]), 255.0f),
            gui_div(static_cast<float>(parts[1]), 255.0f),
            gui_div(static_cast<float>(parts[2]), 255.0f), 1.0f};
}

// The state of one layout walk over a subtitle text.
class SubtitleLayout {
public:
    SubtitleLayout(GuiHost& host, GuiSubTitleDisplayData& data, std::int32_t max_width)
        : host_(host), data_(data), text_(*data.text), max_width_(max_width) {
        segment_.colour = kWhite;
    }

    // False when the text ends inside a tag or a pause does not parse.
    bool run() {
        std::size_t p = 0;
        while (p < text_.size() && text_[p] != '\0') {
            if (text_[p] == '<') {
                if (p + 2 >= text_.size() || text_[p + 1] == '\0') return false;
                if (text_[p + 1] != '<') {
                    const std::optional<std::size_t> next = tag(p);
                    if (!next) return false;
                    p = *next;
                    continue;
                }
                // "<<": this "<" is an ordinary character, the next one is
                // examined on its own.
            }
            character();
            ++p;
        }
        finish();
        return true;
    }

private:
    // The tag at p; the position after its ">", or nothing when the layout
    // must end.
    std::optional<std::size_t> tag(std::size_t p) {
        const char letter = text_[p + 1];
        const char third = text_[p + 2];
        if (third != '>' && third != ':') return std::nullopt;
        std::string argument;
        std::size_t q = p + 2;
        if (third == ':') {
            for (q = p + 3;; ++q) {
                if (q >= text_.size() || text_[q] == '\0') return std::nullopt;
                if (text_[q] == '>') break;
                if (argument.size() == kTagArgumentLimit)
                    throw_gui_runtime_unhosted(0x00458c10u,
                                               "a subtitle tag argument past its 32-byte buffer");
                argument.push_back(text_[q]);
            }
        }
        const std::size_t next = q + 1;
        switch (letter) {
            case 'n': {
                const float pause = parse_tag_float(argument).value_or(0.0f);
                line_.push_back(segment_);
                new_line();
                segment_.pause = pause;
                segment_.count = 0;
                break;
            }
            case 'c':
                if (end_segment()) segment_.pause = 0.0f;
                segment_.colour = parse_tag_colour(argument);
                break;
            case 'p': {
                const std::optional<float> pause = parse_tag_float(argument);
                if (!pause) return std::nullopt;
                end_segment();
                segment_.pause = *pause;
                break;
            }
            default:
                // An unknown tag ends the segment so that its characters
                // are never shown.
                if (end_segment()) segment_.pause = 0.0f;
                break;
        }
        segment_.start = static_cast<std::int32_t>(next);
        return next;
    }

    // Appends the segment when it has characters (and answers whether it
    // did); the next one starts where it ends on the line.
    bool end_segment() {
        if (segment_.count == 0) return false;
        line_.push_back(segment_);
        line_x_ += width(segment_.count);
        segment_.x = line_x_;
        segment_.count = 0;
        return true;
    }

    void character() {
        ++segment_.count;
        if (line_x_ + width(segment_.count) > max_width_) wrap();
    }

    // The segment no longer fits its line.
    void wrap() {
        std::int32_t space = -1;
        for (std::int32_t i = segment_.count - 1; i >= 0; --i) {
            const auto at = static_cast<std::size_t>(segment_.start + i);
            if (at < text_.size() && text_[at] == ' ') {
                space = i;
                break;
            }
        }
        if (space >= 0) {
            // The last word moves to the next line; the space is dropped.
            SubtitleSegment kept = segment_;
            kept.count = space;
            line_.push_back(kept);
            segment_.start += space + 1;
            segment_.count = std::max(segment_.count - space - 1, 0);
            new_line();
        } else if (line_x_ > 0) {
            // A word that does not fit what is left of the line moves whole,
            // with the pause it still has to wait.
            const float pause = segment_.pause;
            new_line();
            segment_.pause = pause;
        } else if (segment_.count > 1) {
            // A word wider than a whole line breaks before the character
            // that does not fit.
            SubtitleSegment kept = segment_;
            kept.count = segment_.count - 1;
            line_.push_back(kept);
            segment_.start += segment_.count - 1;
            segment_.count = 1;
            new_line();
        }
    }

    void new_line() {
        data_.lines.push_back(std::move(line_));
        line_.clear();
        line_x_ = 0;
        segment_.x = 0;
        segment_.y += host_.font_line_height(static_cast<std::int32_t>(data_.font));
        segment_.pause = 0.0f;
    }

    void finish() {
        if (segment_.count > 0 || segment_.pause != 0.0f) line_.push_back(segment_);
        if (!line_.empty()) data_.lines.push_back(std::move(line_));
        float time = 0.0f;
        for (const std::vector<SubtitleSegment>& line : data_.lines) {
            for (const SubtitleSegment& segment : line) {
                time = gui_add(time, segment.pause);
                time =
                    gui_add(time, gui_div(static_cast<float>(segment.count), kCharactersPerSecond));
            }
            data_.line_times.push_back(time);
        }
    }

    // The width of the segment's first `count` characters.
    std::int32_t width(std::int32_t count) const {
        return host_.text_width(static_cast<std::int32_t>(data_.font),
                                text_.substr(static_cast<std::size_t>(segment_.start)), count);
    }

    GuiHost& host_;
    GuiSubTitleDisplayData& data_;
    const std::string& text_;
    const std::int32_t max_width_;
    SubtitleSegment segment_;
    std::vector<SubtitleSegment> line_;
    std::int32_t line_x_ = 0;
};

}  // namespace

void GuiRuntime::subtitle_wake(Widget& display) {
    wake_widget(display);
    GuiSubTitleDisplayData* data = display.data.subtitles.get();
    if (!data) return;
    data->font = static_cast<std::uint32_t>(host().font_handle("callout"));
    GuiTextLayout layout;
    layout.width = cvt_w_s(display.rect[2]);
    layout.height = cvt_w_s(display.rect[3]);
    layout.font = data->font;
    layout.colour = kWhite;
    host().adjust_layout(layout);
    layout.style = 0;
    layout.option_a = 1;
    data->layout = std::move(layout);
    const std::uint8_t line_height = host().font_line_height(static_cast<std::int32_t>(data->font));
    if (line_height == 0)
        throw_gui_runtime_unhosted(0x00458254u,
                                   "subtitle line count of a font with no height (div by zero)");
    data->max_lines = cvt_w_s(display.rect[3]) / line_height;
}

bool GuiRuntime::set_subtitle_text(Widget& display, const std::optional<std::string>& text) {
    GuiSubTitleDisplayData* data = display.data.subtitles.get();
    if (!data || !text || text->empty() || (*text)[0] == '\0') return false;
    data->text = string_before_nul(*text);
    data->clock = 0.0f;
    return layout_subtitle(display);
}

bool GuiRuntime::layout_subtitle(Widget& display) {
    GuiSubTitleDisplayData* data = display.data.subtitles.get();
    if (!data) return false;
    data->lines.clear();
    data->line_times.clear();
    if (!data->text) return false;
    SubtitleLayout layout(host(), *data, cvt_w_s(display.rect[2]));
    return layout.run();
}

}  // namespace tovik::gui
