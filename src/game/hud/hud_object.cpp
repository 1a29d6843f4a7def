#include "hud_object.h"

#include <stdexcept>
#include <string>

namespace tovik {
namespace {

constexpr std::size_t kPdaRecordSize = 0x21;
constexpr std::size_t kPdaTextAt = 1;
constexpr std::size_t kPdaNameAt = 17;
constexpr std::size_t kPdaLastByte = 32;
constexpr std::size_t kPdaNameLimit = 30;
constexpr std::size_t kPdaTextLimit = 46;
constexpr const char* kPdaNameCode = "00241db8";
constexpr const char* kPdaTextCode = "00241dc4";
constexpr std::size_t kTickerTextLimit = 128;

[[noreturn]] void hud_error(std::string_view code, std::string_view text) {
    throw std::runtime_error("HUD " + std::string(code) + ": " + std::string(text));
}

// The console copies the name and then the text, each with its NUL, into a
// 33-byte record on its stack; a long text runs over the name field. The
// frame around the record is modelled as far as the longest copy reaches.
class PdaFrame {
public:
    void copy(std::size_t at, const std::string& value) {
        for (std::size_t i = 0; i <= value.size(); ++i) {
            bytes_[at + i] = i < value.size() ? value[i] : '\0';
            written_[at + i] = true;
        }
    }
    std::string read(std::size_t at, std::string_view code) const {
        std::string out;
        for (std::size_t i = at;; ++i) {
            if (i > kPdaLastByte) {
                hud_error(code,
                          "a PDA record string is not terminated inside the 0x21-byte record");
            }
            if (!written_[i]) hud_error(code, "a PDA record string reads stack garbage");
            if (bytes_[i] == '\0') return out;
            out.push_back(bytes_[i]);
        }
    }

private:
    static constexpr std::size_t kFrame = kPdaNameAt + kPdaTextLimit + 1;
    static_assert(kFrame > kPdaRecordSize);
    std::array<char, kFrame> bytes_{};
    std::array<bool, kFrame> written_{};
};

}  // namespace

std::optional<std::pair<std::string, std::string>> HudObject::add_pda_message(
    const std::optional<std::string>& name, const std::optional<std::string>& text,
    const Localize& localize, bool return_message) {
    if (!name) return std::nullopt;
    const std::string shown = text && !text->empty() ? *text : std::string("PDAMsg");
    if (name->size() > kPdaNameLimit) {
        hud_error(kPdaNameCode, "a PDA name longer than 30 bytes overruns the frame");
    }
    if (shown.size() > kPdaTextLimit) {
        hud_error(kPdaTextCode, "a PDA text longer than 46 bytes overruns the frame");
    }
    PdaFrame frame;
    frame.copy(kPdaNameAt, *name);
    frame.copy(kPdaTextAt, shown);
    PdaRecord record;
    record.text = frame.read(kPdaTextAt, kPdaTextCode);
    record.name = frame.read(kPdaNameAt, kPdaNameCode);
    log_call("41e0f0 10 5");
    pda_messages.push_back(std::move(record));
    log_call("3fdb50 PDAMsg");
    if (!localize)
        throw std::invalid_argument(
            "The PDA message's ticker notice needs a localization function.");
    if (const std::optional<std::string> notice = localize("PDAMsg")) {
        set_ticker_text(*notice, current_interface_colour(), 1, false);
    }
    if (!return_message) return std::nullopt;
    return std::pair<std::string, std::string>{*name, shown};
}

void HudObject::post_ticker_notice(const std::optional<std::string>& text) {
    if (text) set_ticker_text(*text, current_interface_colour(), 1, false);
}

void HudObject::set_ticker_text(std::string_view text, const HudColour& colour,
                                std::uint8_t priority, bool replace) {
    if (replace) {
        for (std::size_t i = 0; i < ticker_slots.size(); ++i) {
            TickerSlot& slot = ticker_slots[i];
            if (!slot.in_use || slot.priority != priority) continue;
            if (static_cast<std::int32_t>(i) == ticker_current) {
                throw std::runtime_error(
                    "HUD ticker: fading out the shown text to make room needs the HUD screen's "
                    "info bar, which this HUD object does not hold yet.");
            }
            slot.in_use = false;
        }
    }
    for (TickerSlot& slot : ticker_slots) {
        if (slot.in_use) continue;
        if (text.size() >= kTickerTextLimit) {
            hud_error("003fa43c", "a ticker text of 128 bytes or more overruns the slot");
        }
        slot = TickerSlot{std::string(text),
                          {colour[0], colour[1], colour[2]},
                          colour[3],
                          priority,
                          true,
                          0.0f,
                          0.0f};
        return;
    }
}

HudColour HudObject::current_interface_colour() const {
    return interface_settings.text_colour(colour_index != 0 ? 1 : 0);
}

}  // namespace tovik
