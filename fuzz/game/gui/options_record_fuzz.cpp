// Any bytes as the options file: a record is taken whole or not at all, and
// one taken holds only values the options screens can show and apply; it
// writes back as a file that reads the same (bar the video mode and bytes 26
// and 27, which are never written).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gui_options_record.h"

namespace {

bool unit(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<tovik::gui::OptionsRecord> record =
        tovik::gui::decode_options_record(std::span<const std::uint8_t>(data, size));
    if (!record) return 0;
    if (size != tovik::gui::kOptionsRecordSize || record->version != 1) __builtin_trap();
    if (record->sound_mode < 0 || record->sound_mode > 1) __builtin_trap();
    if (record->video_mode < 0 || record->video_mode > 1) __builtin_trap();
    if (!unit(record->sfx_volume) || !unit(record->voice_volume) || !unit(record->music_volume) ||
        !unit(record->gamma))
        __builtin_trap();
    const auto written = tovik::gui::encode_options_record(*record);
    const std::optional<tovik::gui::OptionsRecord> again = tovik::gui::decode_options_record(written);
    if (!again || again->changes(*record) & ~tovik::gui::kOptionVideoMode) __builtin_trap();
    if (tovik::gui::encode_options_record(*again) != written) __builtin_trap();
    return 0;
}
