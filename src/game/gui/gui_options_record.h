#pragma once
// The options file "QKV.CFG": the 36-byte little-endian form of an
// OptionsRecord, and the bits that name its fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gui_host_records.h"

namespace tovik::gui {

inline constexpr std::size_t kOptionsRecordSize = 36;

// The field bits of OptionsRecord::changes, GuiRuntime::apply_options and the
// options screen's refresh. 0x100 and 0x200 name no field.
enum OptionsField : std::uint32_t {
    kOptionManualAim = 0x1,
    kOptionRumble = 0x2,
    kOptionFreeLookX = 0x4,
    kOptionFreeLookY = 0x8,
    kOptionSfxVolume = 0x10,
    kOptionVoiceVolume = 0x20,
    kOptionMusicVolume = 0x40,
    kOptionSoundMode = 0x80,
    kOptionGamma = 0x400,
    kOptionVideoMode = 0x800,
    kOptionAllFields = 0xCFF,
};

// Bytes 26 and 27 and the video mode are written as zero: the video mode
// the player picked lasts only until the program ends.
std::array<std::uint8_t, kOptionsRecordSize> encode_options_record(const OptionsRecord& record);

// Nothing unless the input is 36 bytes, `version` is 1, both modes are 0 or 1
// and the three volumes and the gamma are numbers from 0 to 1: a damaged
// file must not reach the screens that show and apply it. Bytes 26 and 27
// are not kept.
std::optional<OptionsRecord> decode_options_record(std::span<const std::uint8_t> bytes);

}  // namespace tovik::gui
