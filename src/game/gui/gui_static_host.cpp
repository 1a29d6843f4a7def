/*
 * Answers the GUI's host calls from stored data alone. Text and font queries try the lookup
 * callable or the font set first and fall back to the GuiHost base method when there is no
 * callable or no font for the handle. The notifications only append to call_log, where a caller
 * can read them back in order.
 */
#include "gui_static_host.h"

#include <stdexcept>
#include <utility>

namespace tovik {

GuiStaticHost::GuiStaticHost(const GuiFontSet& font_set, StringLookup lookup)
    : fonts(font_set), get_string(std::move(lookup)) {}

std::optional<std::string> GuiStaticHost::GetString(const std::string& key) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!get_string) return GuiHost::GetString(key);
    return get_string(key);
}

std::uint32_t GuiStaticHost::clock_ms() {
    return clock;
}

void GuiStaticHost::profile_select(std::uint32_t agent) {
    // Agent 2 gives the line "3361b0 2".
    call_log.push_back("3361b0 " + std::to_string(agent));
}

void GuiStaticHost::play_music(std::int32_t track) {
    call_log.push_back("2c9af0 " + std::to_string(track));
}

std::int32_t GuiStaticHost::default_font() {
    return static_cast<std::int32_t>(kDefaultFontHandle);
}

std::uint8_t GuiStaticHost::font_line_height(std::int32_t font) {
    const GuiFont* found = fonts.find(static_cast<std::uint32_t>(font));
    if (!found) return GuiHost::font_line_height(font);
    return found->line_height();
}

std::int32_t GuiStaticHost::text_width(std::int32_t font, const std::string& text,
                                       std::int32_t count) {
    const GuiFont* found = fonts.find(static_cast<std::uint32_t>(font));
    if (!found) return GuiHost::text_width(font, text, count);
    // The width routine reads up to the first zero byte, as the console's
    // zero-terminated copy would.
    return found->text_width(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1,
                             count);
}

}  // namespace tovik
