#pragma once
// The concrete default GUI host: everything the GUI runtime can have without
// a game. Strings come from a lookup callable, font handles, line heights and
// text widths from the loaded font set, the clock from a stored value, and
// two notifications are written to a call log. The in-game host builds on it.
// The console's own front-end hooks (fader, wait, host popups and screens)
// keep the interface's defaults, which fail with their fixed texts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_font.h"
#include "gui_host.h"

namespace tovik {

class GuiStaticHost : public gui::GuiHost {
public:
    using StringLookup = std::function<std::optional<std::string>(const std::string&)>;

    // The font set is shared, not owned: it must outlive the host.
    GuiStaticHost(const GuiFontSet& fonts, StringLookup get_string);

    std::uint32_t clock = 0;            // stored by the owner; slot 5 returns it
    std::vector<std::string> call_log;  // one line per call of slots 14 and 15
    const GuiFontSet& fonts;
    StringLookup get_string;

    std::optional<std::string> GetString(const std::string& key) override;
    std::uint32_t clock_ms() override;
    void profile_select(std::uint32_t agent) override;
    void play_music(std::int32_t track) override;
    std::int32_t default_font() override;
    std::uint8_t font_line_height(std::int32_t font) override;
    std::int32_t text_width(std::int32_t font, const std::string& text,
                            std::int32_t count) override;
};

}  // namespace tovik
