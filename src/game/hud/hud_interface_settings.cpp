#include "hud_interface_settings.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "console_float.h"

namespace tovik {
namespace {

constexpr std::size_t kCalloutNodeBytes = 24;  // hscallout, the four edges, origincallout2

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

HudColour HudInterfaceSettings::colour_at(std::size_t offset) const {
    HudColour colour;
    std::memcpy(colour.data(), bytes.data() + offset, sizeof colour);
    return colour;
}

void HudInterfaceSettings::store_colour(std::size_t offset, const HudColour& colour) {
    std::memcpy(bytes.data() + offset, colour.data(), sizeof colour);
}

}  // namespace tovik
