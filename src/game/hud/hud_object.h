#pragma once
// The in-level HUD of the translated game, as far as it is built yet: the
// text layout bound flag that gates the scripts' callouts, the interface
// settings with the colour index, the PDA message list, the ticker's eight
// slots and the hosted-call log. The HUD screen and the features drawn on it
// (callouts, trackers, target locks, meters, radar) join it later.
//
// Everything runs on the game thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hud_interface_settings.h"

namespace tovik {

class HudObject {
public:
    static constexpr std::size_t kTickerSlots = 8;

    struct PdaRecord {
        bool read = false;
        std::string text;
        std::string name;
        friend bool operator==(const PdaRecord&, const PdaRecord&) = default;
    };
    struct TickerSlot {
        std::string text;
        std::array<float, 3> colour{};
        float alpha = 0;
        std::uint8_t priority = 0;  // 0: shown only when nothing else is
        bool in_use = false;
        float shown = 0;    // seconds displayed so far
        float waiting = 0;  // seconds spent waiting for display
        friend bool operator==(const TickerSlot&, const TickerSlot&) = default;
    };
    // A key's text, or none.
    using Localize = std::function<std::optional<std::string>(const std::string& key)>;

    void log_call(std::string entry) { hosted_calls.push_back(std::move(entry)); }

    // Adds a radio message to the PDA list, laid out as the console's 33-byte
    // record would hold it, and announces it on the ticker. Nothing without
    // a name. Answers the name and text when asked to return them.
    std::optional<std::pair<std::string, std::string>> add_pda_message(
        const std::optional<std::string>& name, const std::optional<std::string>& text,
        const Localize& localize, bool return_message);

    // A notice on the ticker in the current interface colour, priority 1,
    // not replacing; nothing for an absent text.
    void post_ticker_notice(const std::optional<std::string>& text);
    // Takes the first free slot (a full ticker drops the text); with
    // `replace`, first frees the waiting slots of the same priority.
    void set_ticker_text(std::string_view text, const HudColour& colour, std::uint8_t priority,
                         bool replace);

    // Interface text colour 1 while night vision colours the HUD, else 0.
    HudColour current_interface_colour() const;

    // Set by the play session once the in-game GUI overlay lends its text
    // layout; the scripts' callouts reach the HUD only while it is set.
    bool text_layout_bound = false;
    std::uint8_t colour_index = 0;  // 0 normal, 1 night vision
    HudInterfaceSettings interface_settings;
    std::array<TickerSlot, kTickerSlots> ticker_slots{};
    std::int32_t ticker_current = -1;  // the slot shown now, -1 none
    std::uint8_t ticker_minimum = 0;
    std::vector<PdaRecord> pda_messages;
    std::vector<std::string> hosted_calls;
};

}  // namespace tovik
