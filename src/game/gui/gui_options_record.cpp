/*
 * Turns an options record into a fixed 36-byte image and back, and reports as a bit mask which
 * options differ between two records. The encoder and the decoder share one set of byte offsets,
 * so a field moved in one must move in the other. Only the decoder checks values: the encoder
 * writes a volume of 1.5 as it stands, and reading that image back gives nothing.
 */
#include "gui_options_record.h"

#include "binary_reader.h"
#include "binary_writer.h"
#include "console_float.h"

#include <bit>

namespace tovik::gui {

namespace {

bool unit_range(float value) {
    return value >= 0.0f && value <= 1.0f;  // false for NaN
}

// Both values pass through flush_denormal first, so the comparison works on the flushed numbers
// and not on the raw bits. A NaN on either side counts as a change, even against another NaN.
bool differs(float a, float b) {
    const float x = flush_denormal(a);
    const float y = flush_denormal(b);
    return !(x == y);  // unordered counts as a difference
}

}  // namespace

// Each differing option adds its own bit: records that differ in manual aim and gamma give 0x1 |
// 0x400 = 0x401. `version` and `reserved_flags` are not compared, so a difference there goes
// unreported.
std::uint32_t OptionsRecord::changes(const OptionsRecord& other) const {
    std::uint32_t mask = 0;
    if (manual_aim != other.manual_aim) mask |= kOptionManualAim;
    if (rumble != other.rumble) mask |= kOptionRumble;
    if (free_look_x != other.free_look_x) mask |= kOptionFreeLookX;
    if (free_look_y != other.free_look_y) mask |= kOptionFreeLookY;
    if (differs(sfx_volume, other.sfx_volume)) mask |= kOptionSfxVolume;
    if (differs(voice_volume, other.voice_volume)) mask |= kOptionVoiceVolume;
    if (differs(music_volume, other.music_volume)) mask |= kOptionMusicVolume;
    if (sound_mode != other.sound_mode) mask |= kOptionSoundMode;
    if (differs(gamma, other.gamma)) mask |= kOptionGamma;
    if (video_mode != other.video_mode) mask |= kOptionVideoMode;
    return mask;
}

std::array<std::uint8_t, kOptionsRecordSize> encode_options_record(const OptionsRecord& record) {
    std::array<std::uint8_t, kOptionsRecordSize> out{};
    put_u32_at(out, 0, record.version);
    out[4] = record.manual_aim;
    out[5] = record.rumble;
    out[6] = record.free_look_x;
    out[7] = record.free_look_y;
    put_f32_at(out, 8, record.sfx_volume);
    put_f32_at(out, 12, record.voice_volume);
    put_f32_at(out, 16, record.music_volume);
    put_u32_at(out, 20, static_cast<std::uint32_t>(record.sound_mode));
    out[24] = record.reserved_flags[0];
    out[25] = record.reserved_flags[1];
    put_f32_at(out, 28, record.gamma);
    // Bytes 26-27 and the video mode at 32 stay zero.
    return out;
}

std::optional<OptionsRecord> decode_options_record(std::span<const std::uint8_t> bytes) {
    // The exact size is checked before any read, because the fixed offsets below run up to byte
    // 35.
    if (bytes.size() != kOptionsRecordSize) return std::nullopt;
    const std::uint8_t* in = bytes.data();
    OptionsRecord record;
    record.version = read_u32_at(bytes, 0);
    record.manual_aim = in[4];
    record.rumble = in[5];
    record.free_look_x = in[6];
    record.free_look_y = in[7];
    record.sfx_volume = std::bit_cast<float>(read_u32_at(bytes, 8));
    record.voice_volume = std::bit_cast<float>(read_u32_at(bytes, 12));
    record.music_volume = std::bit_cast<float>(read_u32_at(bytes, 16));
    record.sound_mode = static_cast<std::int32_t>(read_u32_at(bytes, 20));
    record.reserved_flags = {in[24], in[25]};
    record.gamma = std::bit_cast<float>(read_u32_at(bytes, 28));
    record.video_mode = static_cast<std::int32_t>(read_u32_at(bytes, 32));
    if (record.version != 1) return std::nullopt;
    // The word was cast to a signed value, so 0xFFFFFFFF arrives here as -1 and is refused like
    // any other number but 0 and 1.
    if (record.sound_mode != 0 && record.sound_mode != 1) return std::nullopt;
    if (record.video_mode != 0 && record.video_mode != 1) return std::nullopt;
    for (float value : {record.sfx_volume, record.voice_volume, record.music_volume, record.gamma})
        if (!unit_range(value)) return std::nullopt;
    return record;
}

}  // namespace tovik::gui
