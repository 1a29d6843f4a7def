#pragma once
// The HUD's block of console interface globals (408 bytes): the level's
// interface script fills it before the HUD is built, and the HUD keeps its
// own copy. The natives write it by offset, so it stays a byte block with
// named readers and writers at the console's offsets.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovik {

// Red, green, blue and alpha, each 0..1.
using HudColour = std::array<float, 4>;

// (red / 255, green / 255, blue / 255, alpha).
HudColour make_interface_colour(std::int32_t red, std::int32_t green, std::int32_t blue,
                                float alpha);

class HudInterfaceSettings {
public:
    static constexpr std::size_t kSize = 408;
    static constexpr std::size_t kInfoBarFont = 0;
    static constexpr std::size_t kInterfaceFont = 4;
    static constexpr std::size_t kTextColours = 8;  // two colours: normal, night vision
    static constexpr std::size_t kCurrentColour = 40;
    static constexpr std::size_t kNightVision = 56;
    static constexpr std::size_t kCalloutNode = 60;  // then the four edge nodes and origincallout2
    static constexpr std::size_t kLockRamp = 84;     // 10 segments, then the night-vision 10
    static constexpr std::size_t kLockSegments = 10;
    static constexpr std::size_t kNightVisionRampDefined = 404;

    // Zero bytes, with the three callout node groups at -1.
    HudInterfaceSettings();

    // Colour 0 (normal) or 1 (night vision); any other number is refused.
    HudColour text_colour(std::uint8_t colour) const;
    void set_text_colour(std::uint8_t colour, std::int32_t red, std::int32_t green,
                         std::int32_t blue, float alpha);
    HudColour current_text_colour() const;
    void set_current_text_colour(const HudColour& colour);
    bool night_vision() const { return bytes[kNightVision] != 0; }

    std::uint8_t info_bar_font() const { return bytes[kInfoBarFont]; }
    void set_info_bar_font(std::uint8_t font) { bytes[kInfoBarFont] = font; }
    std::uint32_t interface_font_key() const;
    void set_interface_font_key(std::uint32_t key);

    // A lock colour ramp segment: threshold, then red, green and blue on a
    // 0..255 scale. Segment 0 to 9 of the normal or the night-vision ramp.
    std::array<float, 4> lock_segment(bool night_vision, std::size_t segment) const;
    // Night vision first marks the night-vision ramp defined; a segment above
    // 9 is ignored and a negative one refused; the threshold is kept unless
    // the new one is above 0.
    void set_lock_segment(bool night_vision, std::int32_t segment, float threshold,
                          std::int32_t red, std::int32_t green, std::int32_t blue);
    bool night_vision_ramp_defined() const { return bytes[kNightVisionRampDefined] != 0; }

    std::array<std::uint8_t, kSize> bytes{};

private:
    static std::size_t lock_offset(bool night_vision, std::size_t segment);
    HudColour colour_at(std::size_t offset) const;
    void store_colour(std::size_t offset, const HudColour& colour);
};

}  // namespace tovik
