/*
 * Copies values in and out of the interface block at fixed offsets, so no alignment or struct
 * layout is relied on. Text colours given as integers are scaled to 0..1 on the way in, while lock
 * ramp colours stay on the 0..255 scale and are divided by whoever blends them. Indexed offsets
 * come from two small helpers, and an index is checked before the bytes it selects are touched.
 */
#include "hud_interface_settings.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "console_float.h"

namespace tovik {
namespace {

// Six nodes of 4 bytes: from offset 60 they end at 84, where the lock ramp begins.
constexpr std::size_t kCalloutNodeBytes = 24;  // hscallout, the four edges, origincallout2

// Colour 0 gives offset 8 and colour 1 gives 24; a colour 2 would land on 40, the current colour,
// hence the check.
std::size_t text_colour_offset(std::uint8_t colour) {
    if (colour > 1) {
        throw std::invalid_argument("HUD interface text colour " + std::to_string(colour) +
                                    " is neither 0 (normal) nor 1 (night vision).");
    }
    return HudInterfaceSettings::kTextColours + 16u * colour;
}

}  // namespace

HudColour make_interface_colour(std::int32_t red, std::int32_t green, std::int32_t blue,
                                float alpha) {
    return {div_flush_denormal(static_cast<float>(red), 255.0f),
            div_flush_denormal(static_cast<float>(green), 255.0f),
            div_flush_denormal(static_cast<float>(blue), 255.0f), alpha};
}

HudInterfaceSettings::HudInterfaceSettings() {
    // Four 0xFF bytes read back as a 32-bit -1; the rest of the block keeps the zeros of its
    // member initialiser.
    std::memset(bytes.data() + kCalloutNode, 0xFF, kCalloutNodeBytes);
}

HudColour HudInterfaceSettings::text_colour(std::uint8_t colour) const {
    return colour_at(text_colour_offset(colour));
}

void HudInterfaceSettings::set_text_colour(std::uint8_t colour, std::int32_t red,
                                           std::int32_t green, std::int32_t blue, float alpha) {
    store_colour(text_colour_offset(colour), make_interface_colour(red, green, blue, alpha));
}

HudColour HudInterfaceSettings::current_text_colour() const {
    return colour_at(kCurrentColour);
}

void HudInterfaceSettings::set_current_text_colour(const HudColour& colour) {
    store_colour(kCurrentColour, colour);
}

std::uint32_t HudInterfaceSettings::interface_font_key() const {
    std::uint32_t key = 0;
    std::memcpy(&key, bytes.data() + kInterfaceFont, sizeof key);
    return key;
}

void HudInterfaceSettings::set_interface_font_key(std::uint32_t key) {
    std::memcpy(bytes.data() + kInterfaceFont, &key, sizeof key);
}

std::array<float, 4> HudInterfaceSettings::lock_segment(bool night_vision,
                                                        std::size_t segment) const {
    // Unchecked, normal segment 10 would read night-vision segment 0, which follows directly.
    if (segment >= kLockSegments) {
        throw std::invalid_argument("HUD lock colour segment " + std::to_string(segment) +
                                    " is outside the ramp of 10.");
    }
    std::array<float, 4> values;
    std::memcpy(values.data(), bytes.data() + lock_offset(night_vision, segment), sizeof values);
    return values;
}

void HudInterfaceSettings::set_lock_segment(bool night_vision, std::int32_t segment,
                                            float threshold, std::int32_t red, std::int32_t green,
                                            std::int32_t blue) {
    // Set before the range checks, so a call with a segment above 9 still marks the ramp defined.
    if (night_vision) bytes[kNightVisionRampDefined] = 1;
    if (segment > 9) return;
    if (segment < 0) {
        throw std::runtime_error(std::string("HUD ") + (night_vision ? "00260ed0" : "00260fb0") +
                                 ": a negative lock colour index stores before the table (not "
                                 "hosted)");
    }
    // Starts from the stored segment, so a threshold of 0 or less keeps the old one while the
    // colours are still replaced.
    std::array<float, 4> values = lock_segment(night_vision, static_cast<std::size_t>(segment));
    if (threshold > 0.0f) values[0] = threshold;
    values[1] = static_cast<float>(red);
    values[2] = static_cast<float>(green);
    values[3] = static_cast<float>(blue);
    std::memcpy(bytes.data() + lock_offset(night_vision, static_cast<std::size_t>(segment)),
                values.data(), sizeof values);
}

// The night-vision ramp starts 160 bytes after the normal one: its segment 2 is at 84 + 160 + 32 =
// 276.
std::size_t HudInterfaceSettings::lock_offset(bool night_vision, std::size_t segment) {
    return kLockRamp + (night_vision ? kLockSegments * 16u : 0u) + 16u * segment;
}

HudColour HudInterfaceSettings::colour_at(std::size_t offset) const {
    HudColour colour;
    std::memcpy(colour.data(), bytes.data() + offset, sizeof colour);
    return colour;
}

void HudInterfaceSettings::store_colour(std::size_t offset, const HudColour& colour) {
    std::memcpy(bytes.data() + offset, colour.data(), sizeof colour);
}

}  // namespace tovik
