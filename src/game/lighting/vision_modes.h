#pragma once
// The player's vision modes: 0 is the ordinary view, 1 and 2 are goggle views
// that take over the level's ambient light and hold one point light near the
// player for the frame, 3 and 4 hold no light. A switch envelope fades a mode
// in and out and a flair envelope brightens the overlay for a while. The play
// session drives it each frame: apply the held lights, draw, release them
// (which yields the overlay to draw over the scene), then update with the
// frame time. Single precision; a denormal step result is a zero of its sign.

#include <array>
#include <cstdint>
#include <string>

#include "level_lights.h"

namespace tovik {

struct FadeTimer {
    std::uint8_t started = 0;
    std::uint8_t done = 0;
    float time = 0.0f;
    float delay = 0.0f;
    float fade_in = 0.0f;
    float hold = 0.0f;
    float fade_out = 0.0f;
    bool operator==(const FadeTimer&) const = default;
};

struct VisionModeBlock {
    std::array<float, 4> ambient_colour{0.2f, 0.2f, 0.2f, 0.0f};
    std::array<float, 4> point_colour{0.8f, 0.8f, 0.8f, 0.8f};
    std::uint32_t point_attenuation_word = 0;  // copied into the light as is
    float point_range_factor = 0.0f;
    float overlay_factor = 0.0f;
    std::uint8_t point_flag_a = 0;  // light flag 0x08
    std::uint8_t point_flag_b = 0;  // light flag 0x10
    float overlay_grey = 0.98f;
    bool operator==(const VisionModeBlock&) const = default;
};

inline constexpr int kVisionModeCount = 5;
using VisionModeBlocks = std::array<VisionModeBlock, kVisionModeCount>;

// The noise texture's draw parameters, kept for the overlay's drawing.
struct NoiseDrawRecord {
    std::array<std::uint32_t, 4> words{};
    bool operator==(const NoiseDrawRecord&) const = default;
};

// The animated noise texture object the goggle modes step through.
struct VisionNoiseTexture {
    std::uint32_t frame_count = 0;
    std::uint32_t current_frame = 0;
    std::uint16_t sub_position = 0;
};

struct VisionState {
    std::int32_t mode = 0;
    std::int32_t pending_mode = 0;  // -1 while the current mode switches off
    std::uint8_t flair_on = 0;
    FadeTimer flair_envelope;
    float overlay_strength = 0.0f;
    float flair_value = 0.0f;
    float mode_strength = 1.0f;
    FadeTimer switch_envelope;
    VisionModeBlocks modes;
    std::uint64_t held_ambient_slot = 0;
    std::uint8_t ambient_held = 0;
    std::uint64_t held_point_slot = 0;
    std::uint8_t point_held = 0;
    float noise_scroll = 0.0f;
    std::int32_t noise_texture_id = -1;
    float noise_width = 0.0f;
    float noise_height = 0.0f;
    float noise_alpha = 1.0f;
    std::uint32_t noise_frame = 0;
    float noise_frame_timer = 0.0f;
    float noise_frame_period = 0.1f;
    std::array<float, 4> saved_ambient_colour{};
    std::uint32_t frame_flags = 0;
    NoiseDrawRecord noise_draw;
    std::int32_t noise_texture_id_again = 0;

    VisionState();
};

// The play session's per-frame record of light changes.
struct FrameLightRecord {
    std::uint32_t flags = 0;
    std::uint32_t tint = 0;
    std::uint8_t byte = 0;
    std::uint32_t word = 0;
    std::int32_t mode1_marker = 0;
    std::uint32_t mode2_marker = 0;
    std::uint8_t lights_changed = 0;
    std::uint8_t noise_on = 0;
    bool operator==(const FrameLightRecord&) const = default;
};

struct OverlayQuad {
    std::int32_t grey = 0;   // 0..255
    std::int32_t alpha = 0;  // 0..128
    std::uint8_t draw = 0;
    bool operator==(const OverlayQuad&) const = default;
};

struct VisionOverlay {
    std::array<std::int32_t, 3> grey{};
    std::int32_t alpha = 0;
    std::uint8_t draw = 0;
    std::uint32_t tint = 0;
    std::uint8_t noise_on = 0;
    std::int32_t noise_texture_id = 0;
    float noise_width = 0.0f;
    float noise_height = 0.0f;
    float noise_alpha = 0.0f;
    float noise_scroll = 0.0f;
    float noise_scroll_plus4 = 0.0f;
    float noise_strength = 0.0f;
    bool operator==(const VisionOverlay&) const = default;
};

// Five rows: three axis rows, a fourth row and the position.
using PlayerTransform = std::array<std::array<float, 4>, 5>;

VisionModeBlocks default_vision_modes();

void request_vision_mode(VisionState& state, std::int32_t mode, bool immediate);
void start_vision_flair(VisionState& state, std::uint8_t on, float delay, float fade_in,
                        std::uint32_t hold_word, std::uint32_t fade_out_word);
void set_vision_noise(VisionState& state, const NoiseDrawRecord& draw, std::int32_t texture_id,
                      std::uint16_t width, std::uint16_t height);
void update_vision_state(VisionState& state, float dt, VisionNoiseTexture* noise,
                         float screen_height);
void apply_vision_mode_lights(VisionState& state, FrameLightRecord& frame, LevelLights* lights,
                              const PlayerTransform* player);
OverlayQuad vision_mode_quad(const VisionState& state);
VisionOverlay release_vision_lights(VisionState& state, FrameLightRecord& frame,
                                    LevelLights* lights);
void reset_vision_lights(VisionState& state);

void advance_fade_timer(FadeTimer& timer, float dt);
float fade_timer_value(const FadeTimer& timer);

// Like the light code's division, except that 0 / -0 gives the positive
// saturated value.
float vision_divide(float a, float b);
float inverse_intensity(const std::array<float, 4>& colour);
LevelLight& vision_light_at(std::vector<LevelLight>& pool, std::uint64_t slot,
                            const std::string& name);
[[noreturn]] void raise_vision_error(const std::string& text);

}  // namespace tovik
