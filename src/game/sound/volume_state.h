#pragma once
// Volume groups, ducking, fades and the pan law of the console's sound
// library: every voice is scaled by a group master, chosen groups are ducked
// while sounds of another group play, host streams fade their volume and pan
// tick by tick, and a volume and angle become left and right levels by a fixed
// pan law whose rear positions invert one channel.
//
// Integer arithmetic as the library wrote it: 32-bit products, divisions that
// truncate toward zero, arithmetic right shifts.

#include <array>
#include <cstdint>
#include <optional>

namespace tovik::snd743 {

struct DuckRecord {
    std::int32_t trigger_group = -1;  // -1: the record is off
    std::int32_t target_mask = 0;
    std::int32_t target_level = 0;  // 16.16
    std::int32_t down_step = 0;
    std::int32_t up_step = 0;
    std::int32_t current_level = 0;  // 16.16
};

struct DuckDescription {
    std::int32_t trigger_group = 0;
    std::int32_t target_mask = 0;
    std::int32_t target_level = 0;
    std::int32_t down_time = 0;
    std::int32_t up_time = 0;
};

struct VolumeState {
    std::array<std::int32_t, 17> group_masters;  // 1024 = full; 16 the overall master
    std::array<std::int32_t, 15> duck_levels;    // 16.16, 0x10000 = not ducked
    std::array<DuckRecord, 4> duck_records{};
    std::int16_t play_mode = 0;  // 0 normal, 1 mono, 2 stereo without the rear inversion

    VolumeState() {
        group_masters.fill(1024);
        duck_levels.fill(0x10000);
        for (auto& record : duck_records) record = DuckRecord{-1, 0, 0, 0, 0, 0};
    }
};

// The fields of a faded object's volume fade.
struct VolumeFade {
    std::uint32_t header = 0;  // bits 24-28 the object type
    std::int16_t volume_scale = 1024;
    std::array<std::int16_t, 2> volumes{};  // type 5 keeps its volume in the second
    std::uint32_t flags = 0;                // bit 31: suspended
    std::int32_t wait = 0;
    std::int32_t wait_mode = 0;
    std::int32_t step = 0;
    std::int32_t wait_reload = 0;
    std::int32_t target = 0;  // -4: no target (fade to 0 and report a stop)
    std::uint8_t active = 0;
};

struct PanFade {
    std::int16_t angle = 0;
    std::uint32_t flags = 0;
    std::int32_t wait = 0;
    std::int32_t wait_mode = 0;
    std::int32_t step = 0;
    std::int32_t wait_reload = 0;
    std::int32_t target = 0;
    std::uint8_t active = 0;
};

struct FadeResult {
    std::int32_t value = 0;
    std::uint8_t stop = 0;
    std::uint8_t valid = 0;
    bool operator==(const FadeResult&) const = default;
};

struct GroupVolumeChange {
    std::uint32_t changed_mask = 0;
    bool all = false;
    std::int32_t master_level = -1;
    bool operator==(const GroupVolumeChange&) const = default;
};

// A stereo pair of levels; its previous contents decide the signs of the next.
struct PanLevels {
    std::int16_t left = 0;
    std::int16_t right = 0;
    bool operator==(const PanLevels&) const = default;
};

inline constexpr std::int32_t kNoFadeTarget = -4;

GroupVolumeChange set_group_volume(VolumeState& state, std::int32_t group, std::int32_t value);
std::int16_t scale_by_group(const VolumeState& state, std::int16_t level, std::int32_t group);
void set_duck_record(VolumeState& state, std::size_t slot,
                     const std::optional<DuckDescription>& description);
std::uint32_t update_ducking(VolumeState& state, std::uint32_t sounding_groups);

FadeResult start_volume_fade(VolumeFade& fade, bool may_start, std::int16_t target,
                             std::int16_t time, std::int16_t mode);
FadeResult step_volume_fade(VolumeFade& fade);
FadeResult start_pan_fade(PanFade& fade, bool may_start, std::int32_t target,
                          std::int32_t direction, std::int32_t time, std::int32_t mode);
FadeResult step_pan_fade(PanFade& fade);

void pan_law(const VolumeState& state, std::int32_t volume, std::int32_t angle, PanLevels& levels);
void stream_pan_levels(const VolumeState& state, std::int32_t a, std::int32_t b, std::int32_t c,
                       std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g,
                       PanLevels& levels);
void voice_pan_levels(const VolumeState& state, std::int32_t a, std::int32_t b, std::int32_t c,
                      std::int32_t d, std::int32_t e, std::int32_t f, PanLevels& levels);
std::int32_t normalize_pan(std::int32_t default_pan, std::int32_t pan);
std::int32_t volume_to_127(std::int32_t default_volume, std::int32_t volume);
std::uint32_t group_bit(std::int32_t group);

}  // namespace tovik::snd743
