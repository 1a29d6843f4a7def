/*
 * Checks how HudInterfaceSettings lays out its values in a block of bytes, through its setters and
 * getters and by reading the bytes directly. The lock colour test covers the normal and night
 * vision ramps and their index limits; the font test covers two values at the front of the block.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "error_text.h"
#include "hud_interface_settings.h"

namespace hud_interface_settings_test {

using tovik::HudInterfaceSettings;
using tovik::test::error_of;
using Segment = std::array<float, 4>;

TEST(HudInterfaceSettings, LockColourSegments) {
    HudInterfaceSettings settings;
    settings.set_lock_segment(false, 2, 0.5f, 255, 128, 0);
    EXPECT_EQ(settings.lock_segment(false, 2), (Segment{0.5f, 255, 128, 0}));
    // A threshold of 0 (or below) keeps the old one; the colour changes.
    settings.set_lock_segment(false, 2, 0.0f, 1, 2, 3);
    EXPECT_EQ(settings.lock_segment(false, 2), (Segment{0.5f, 1, 2, 3}));
    EXPECT_EQ(settings.lock_segment(true, 2), (Segment{0, 0, 0, 0}));
    EXPECT_FALSE(settings.night_vision_ramp_defined());

    const auto before = settings.bytes;
    // Index 10 is past the last segment and is ignored without an error, whereas the negative
    // index below throws; here neither changes a byte.
    settings.set_lock_segment(false, 10, 1.0f, 9, 9, 9);
    EXPECT_EQ(settings.bytes, before);
    EXPECT_EQ(error_of([&] { settings.set_lock_segment(false, -1, 1.0f, 9, 9, 9); }),
              "HUD 00260fb0: a negative lock colour index stores before the table (not hosted)");
    EXPECT_EQ(settings.bytes, before);

    // Night vision marks its ramp defined even when the index is refused.
    EXPECT_EQ(error_of([&] { settings.set_lock_segment(true, -3, 1.0f, 9, 9, 9); }),
              "HUD 00260ed0: a negative lock colour index stores before the table (not hosted)");
    EXPECT_TRUE(settings.night_vision_ramp_defined());
    settings.set_lock_segment(true, 9, 2.0f, 4, 5, 6);
    EXPECT_EQ(settings.lock_segment(true, 9), (Segment{2.0f, 4, 5, 6}));
    EXPECT_EQ(settings.lock_segment(false, 9), (Segment{0, 0, 0, 0}));
    // The ramps sit at 84 and 244, the defined byte at 404.
    EXPECT_EQ(settings.bytes[HudInterfaceSettings::kNightVisionRampDefined], 1);
    float threshold = 0;
    // Segment 9 starts at 244 + 9 * 16 = 388 with its threshold and ends at 404, right where the
    // defined byte sits, so ten segments fill the ramp.
    std::memcpy(&threshold, settings.bytes.data() + 244 + 9 * 16, sizeof threshold);
    EXPECT_EQ(threshold, 2.0f);
}

TEST(HudInterfaceSettings, Fonts) {
    HudInterfaceSettings settings;
    settings.set_info_bar_font(3);
    settings.set_interface_font_key(0xF0000002u);
    EXPECT_EQ(settings.info_bar_font(), 3);
    EXPECT_EQ(settings.interface_font_key(), 0xF0000002u);
    EXPECT_EQ(settings.bytes[0], 3);
    // The key's high byte, 0xF0, lands last, so the key is stored little-endian in bytes 4 to 7.
    EXPECT_EQ(settings.bytes[7], 0xF0);
}

}  // namespace hud_interface_settings_test
