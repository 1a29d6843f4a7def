/*
 * Moves the vision mode through its fades and borrows two of the level's lights for the goggle
 * modes. apply_vision_mode_lights stores what it overwrites in VisionState, and
 * release_vision_lights puts it back and builds the overlay from the strengths apply left there.
 * Each apply in a goggle mode needs its release before the next, or the goggle colour would be
 * saved as the level's own. update_vision_state advances both timers and settles the mode, and its
 * mode_strength scales the light range and overlay of the following apply.
 */
#include "vision_modes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "console_address.h"
#include "console_float.h"

namespace tovik {

namespace {

constexpr float kVisionModesSaturated = 3.4028235e38f;
constexpr std::uint32_t kEmptyTint = 0xFF000000u;
constexpr float kSwitchOffTime = 0.8f;
constexpr float kSwitchOnTime = 1.5f;
constexpr float kResumeTime = 1.0f;
constexpr float kNoiseStrength = 0.14f;

// Goes around each arithmetic step and not just the final result, so the nesting of the calls
// fixes where a denormal is flushed.
float vision_modes_f(float v) {
    return flush_denormal(v);
}

bool vision_modes_goggle_mode(std::int32_t mode) {
    return mode == 1 || mode == 2;
}

// Truncation toward zero that saturates at the 32-bit limits.
std::int32_t truncate_saturated(float v) {
    // The tests come before the cast because converting a NaN or an out-of-range float to an
    // integer is undefined in C++.
    if (std::isnan(v)) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// No delay and no hold: (1.5, 0) climbs from 0 to 1, and (0, 0.8) falls from 1 to 0.
FadeTimer pure_fade(float fade_in, float fade_out) {
    FadeTimer t;
    t.fade_in = fade_in;
    t.fade_out = fade_out;
    return t;
}

std::string mode_text(std::int32_t mode) {
    return std::to_string(mode);
}

}  // namespace

VisionState::VisionState() : modes(default_vision_modes()) {}

VisionModeBlocks default_vision_modes() {
    VisionModeBlocks blocks{};
    // The other modes keep the struct's defaults, whose overlay and range factors are zero, so by
    // default only a flair gives them an overlay.
    for (int m : {1, 2}) {
        blocks[m].ambient_colour = {2.0f, 2.0f, 2.0f, 0.0f};
    }
    blocks[1].point_range_factor = 20.0f;
    blocks[1].overlay_factor = 0.3f;
    blocks[2].point_range_factor = 25.0f;
    blocks[2].overlay_factor = 0.5f;
    return blocks;
}

void raise_vision_error(const std::string& text) {
    throw std::runtime_error("Vision effects: " + text);
}

float vision_divide(float a, float b) {
    // The light code's division, except that 0 / -0 is not negative here.
    if (a == 0.0f && b == 0.0f) return kVisionModesSaturated;
    return light_divide(a, b);
}

// The fourth component does not enter the intensity.
float inverse_intensity(const std::array<float, 4>& c) {
    return inverse_intensity(c[0], c[1], c[2]);
}

// A slot is kept as an index between apply and release, so it is checked again at each use. The
// returned reference lasts only until the pool reallocates.
LevelLight& vision_light_at(std::vector<LevelLight>& pool, std::uint64_t slot,
                            const std::string& name) {
    if (slot >= pool.size()) {
        raise_vision_error("the " + name + " light the prepare took is no longer in its pool");
    }
    return pool[slot];
}

void advance_fade_timer(FadeTimer& t, float dt) {
    // A timer whose three lengths add up to zero is idle: it neither starts nor finishes, whatever
    // its delay. A default FadeTimer relies on this.
    const float total = vision_modes_f(vision_modes_f(t.fade_in + t.hold) + t.fade_out);
    if (total == 0.0f || t.done) return;
    t.time = vision_modes_f(t.time + dt);
    if (!t.started) {
        if (t.time <= t.delay) return;
        // The delay is taken off but the overshoot is kept: with a delay of 0.5 and steps of 0.3,
        // the second step starts the timer at 0.1.
        t.time = vision_modes_f(t.time - t.delay);
        t.started = 1;
    }
    // Written as a negated comparison, so a NaN on either side also ends the timer.
    if (!(vision_modes_f(t.fade_out + vision_modes_f(t.fade_in + t.hold)) > t.time)) t.done = 1;
}

float fade_timer_value(const FadeTimer& t) {
    // Outside its run the value depends on fade_out alone. With a fade-out it is 1 before the
    // start and 0 at the end; without one it is 0 before and 1 after, so a finished fade-in stays
    // at full strength.
    if (!t.started) return t.fade_out > 0.0f ? 1.0f : 0.0f;
    if (t.done) return t.fade_out <= 0.0f ? 1.0f : 0.0f;
    // With fade_in 1, hold 2 and fade_out 1, time 3.5 gives a rise of 1 and a fall of 0.5, so the
    // value is 0.5.
    const float rise = std::min(1.0f, vision_divide(t.time, t.fade_in));
    const float fall = std::max(
        0.0f,
        vision_divide(vision_modes_f(vision_modes_f(t.time - t.fade_in) - t.hold), t.fade_out));
    return vision_modes_f(rise - fall);
}

void request_vision_mode(VisionState& s, std::int32_t mode, bool immediate) {
    // A plain request only records the wish, and update_vision_state starts the fade. An immediate
    // one makes both fields equal, so the update sees no change and starts no envelope.
    if (mode != s.mode) {
        s.pending_mode = mode;
        if (immediate) s.mode = mode;
    }
    if (s.pending_mode == -1 && mode != 0) {
        // The mode was fading out; bring it back without leaving it.
        s.pending_mode = mode;
        s.switch_envelope = pure_fade(kResumeTime, 0.0f);
    }
}

// Replaces any flair still running. The hold and fade-out lengths arrive as the bits of a float,
// so 0x3F800000 means 1.0.
void start_vision_flair(VisionState& s, std::uint8_t on, float delay, float fade_in,
                        std::uint32_t hold_word, std::uint32_t fade_out_word) {
    s.flair_on = on;
    FadeTimer t;
    t.delay = delay;
    t.fade_in = fade_in;
    t.hold = std::bit_cast<float>(hold_word);
    t.fade_out = std::bit_cast<float>(fade_out_word);
    s.flair_envelope = t;
    // With the flair off, apply_vision_mode_lights reads this stored value instead of the
    // envelope, so it has to be cleared.
    if (on == 0) s.flair_value = 0.0f;
}

void set_vision_noise(VisionState& s, const NoiseDrawRecord& draw, std::int32_t texture_id,
                      std::uint16_t width, std::uint16_t height) {
    s.noise_draw = draw;
    s.noise_texture_id = texture_id;
    s.noise_texture_id_again = texture_id;
    s.noise_width = static_cast<float>(width);
    s.noise_height = static_cast<float>(height);
    // Starts at frame 0 because the old index may not exist in the new texture; the frame timer
    // and scroll carry on.
    s.noise_frame = 0;
}

void update_vision_state(VisionState& s, float dt, VisionNoiseTexture* noise, float screen_height) {
    // The timers advance before the mode logic, so an envelope created below is read at its
    // starting value in this call: 0 for a switch on, 1 for a switch off.
    advance_fade_timer(s.switch_envelope, dt);
    advance_fade_timer(s.flair_envelope, dt);
    if (s.pending_mode != s.mode) {
        // Switching off keeps the mode and marks it with -1, so the view can fade for 0.8 before
        // mode becomes 0. Going to another nonzero mode changes it at once and fades the new one
        // in.
        if (s.pending_mode == 0) {
            s.switch_envelope = pure_fade(0.0f, kSwitchOffTime);
            s.pending_mode = -1;
        } else if (s.pending_mode != -1) {
            s.mode = s.pending_mode;
            s.switch_envelope = pure_fade(kSwitchOnTime, 0.0f);
        }
        // An envelope started just above is not done yet, so the mode drops to 0 in a later call.
        if (s.switch_envelope.done && s.pending_mode == -1) {
            s.mode = 0;
            s.pending_mode = 0;
        }
    }
    s.mode_strength = fade_timer_value(s.switch_envelope);
    s.noise_alpha = vision_modes_f(s.mode_strength * 0.65f);
    // The finished timer is replaced by an idle one, which keeps this block from running again
    // until the next flair.
    if (s.flair_envelope.done) {
        s.flair_on = 0;
        s.flair_envelope = FadeTimer{};
        s.flair_value = 0.0f;
    }
    // Outside the goggle modes the noise stands still and no texture object is needed.
    if (!vision_modes_goggle_mode(s.mode)) return;
    if (noise == nullptr) {
        raise_vision_error("vision mode " + mode_text(s.mode) +
                           " without the noise texture object (00260818 reads "
                           "*(*(00539248)+8)[+19c] unconditionally)");
    }
    if (noise->frame_count >= 2) {
        s.noise_frame_timer = vision_modes_f(s.noise_frame_timer + dt);
        // Steps one frame a call at most and keeps the remainder: with a period of 0.1, a timer at
        // 0.11 moves on and keeps 0.01. The last frame wraps to 0.
        if (s.noise_frame_timer > s.noise_frame_period) {
            s.noise_frame_timer = vision_modes_f(s.noise_frame_timer - s.noise_frame_period);
            s.noise_frame = s.noise_frame + 1 >= noise->frame_count ? 0 : s.noise_frame + 1;
        }
        // Writes only on a change, since resetting sub_position each call would restart the frame;
        // an index past the texture's count is not stored.
        if (s.noise_frame != noise->current_frame && s.noise_frame < noise->frame_count) {
            noise->current_frame = s.noise_frame;
            noise->sub_position = 0;
        }
    }
    const float half = vision_modes_f(screen_height / 2.0f);
    // The scroll drops by half a screen per unit of dt, so it runs from half to -half in two units
    // and then starts again at half.
    s.noise_scroll = vision_modes_f(s.noise_scroll - vision_modes_f(dt * half));
    if (s.noise_scroll < -half) s.noise_scroll = half;
}

void apply_vision_mode_lights(VisionState& s, FrameLightRecord& frame, LevelLights* lights,
                              const PlayerTransform* player) {
    // Saved before the goggle branch clears the 0x60 bits, so that the release can restore them.
    s.frame_flags = frame.flags;
    const float flair = s.flair_on ? fade_timer_value(s.flair_envelope) : s.flair_value;
    if (s.mode == 0) {
        frame.byte = 1;
        frame.tint = kEmptyTint;
        s.overlay_strength = 0.0f;
        s.flair_value = flair;
        frame.mode1_marker = 0;
        frame.mode2_marker = 0;
    } else if (vision_modes_goggle_mode(s.mode)) {
        if (lights == nullptr) {
            raise_vision_error("0025fbb0 in vision mode " + mode_text(s.mode) +
                               " without the light manager 00535d20");
        }
        frame.noise_on = 0;
        s.ambient_held = lights->ambient_pool.empty() ? 0 : 1;
        s.held_ambient_slot = 0;
        std::vector<LevelLight>& points = lights->point_pool;
        // Takes the first free slot and gives it the id slot + 1, so slot 3 becomes light 4. With
        // no free slot the loop claims nothing and the goggle view goes on without a new point
        // light.
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (points[i].id != kFreeLightId) continue;
            LevelLight& l = points[i];
            l.id = static_cast<std::uint32_t>(i + 1);
            l.class_code = kPointLightClass;
            l.value = 0.0f;
            // Left off until the block below has placed and coloured the light, which then enables
            // it.
            l.enabled = 0;
            l.flags = 0x03;
            l.type = kPointLightTypeBit;
            l.colour = {};
            l.position = {0.0f, 0.0f, 0.0f, 1.0f};
            l.inverse_intensity = 0.0f;
            s.held_point_slot = i;
            s.point_held = 1;
            frame.lights_changed = 1;
            break;
        }
        frame.flags &= ~0x60u;
        frame.tint = s.mode == 1 ? 0xFFFF00FFu : 0xFF00FFFFu;
        frame.byte = 1;
        s.flair_value = flair;
        if (s.mode == 1) frame.mode1_marker = 1;
        if (s.mode == 2) frame.mode2_marker = 1;
    }
    // Modes 3 and 4 reach this point without passing through either branch; the check guards the
    // index into the five blocks.
    if (s.mode < 0 || s.mode >= kVisionModeCount) {
        raise_vision_error("0025fbb0 in vision mode " + mode_text(s.mode) +
                           " (the tail 002601e8 indexes the block +50 + 0x40 * mode outside the "
                           "five blocks)");
    }
    const VisionModeBlock& block = s.modes[static_cast<std::size_t>(s.mode)];
    if (s.ambient_held) {
        if (lights == nullptr) {
            raise_vision_error("0025fbb0: an ambient light is held without the light manager");
        }
        LevelLight& a = vision_light_at(lights->ambient_pool, s.held_ambient_slot, "ambient");
        // Saved before the overwrite. inverse_intensity is derived from the colour, so it is
        // recomputed whenever the colour is replaced.
        s.saved_ambient_colour = a.colour;
        a.colour = block.ambient_colour;
        a.inverse_intensity = inverse_intensity(a.colour);
    }
    if (s.point_held) {
        if (lights == nullptr) {
            raise_vision_error("0025fbb0: a point light is held without the light manager");
        }
        if (player == nullptr) {
            raise_vision_error(
                "0025fbb0: the point light needs the player's vcalls +f4 / +e0 (*(*004ffc0c+30))");
        }
        LevelLight& p = vision_light_at(lights->point_pool, s.held_point_slot, "point");
        std::array<float, 4> at{};
        for (std::size_t k = 0; k < 4; ++k) {
            // Five units along row 1 from the position row: position (10, 0, 2, 1) with row 1 at
            // (0, 1, 0, 0) gives (10, 5, 2, 1).
            at[k] = vision_modes_f((*player)[4][k] + vision_modes_f(5.0f * (*player)[1][k]));
        }
        if (at != p.position) {
            p.position = at;
            frame.lights_changed = 1;
        }
        p.colour = block.point_colour;
        p.inverse_intensity = inverse_intensity(p.colour);
        p.attenuation_start = std::bit_cast<float>(block.point_attenuation_word);
        // The range follows the fade: a factor of 20 at strength 0.5 reaches 10.
        p.range = vision_modes_f(block.point_range_factor * s.mode_strength);
        if (block.point_flag_a) p.flags |= 0x08;
        if (block.point_flag_b) p.flags |= 0x10;
        if (!p.enabled) {
            p.enabled = 1;
            frame.lights_changed = 1;
        }
    }
    s.overlay_strength = vision_modes_f(block.overlay_factor * s.mode_strength);
}

OverlayQuad vision_mode_quad(const VisionState& s) {
    if (s.mode < 0 || s.mode >= kVisionModeCount) {
        raise_vision_error("0025f930 in vision mode " + mode_text(s.mode) +
                           " (the quad reads +80 + 0x40 * mode)");
    }
    const float b = s.overlay_strength;
    const float c = s.flair_value;
    // An overlay with nothing to show, or with a NaN sum, comes back with draw at 0.
    if (!(vision_modes_f(b + c) > 0.0f)) return {};
    // The flair fills the part the mode's overlay leaves open, so two strengths in 0..1 never
    // exceed 1 together: 0.5 and 0.5 give 0.75, an alpha of 96.
    const float alpha =
        vision_modes_f(vision_modes_f(vision_modes_f(vision_modes_f(1.0f - b) * c) + b) * 128.0f);
    const float grey =
        vision_modes_f(s.modes[static_cast<std::size_t>(s.mode)].overlay_grey * 255.0f);
    const std::int32_t g = truncate_saturated(grey);
    return {g, truncate_saturated(alpha), 1};
}

// Must run with the mode that apply saw, because the quad and the noise fields are chosen by the
// current mode.
VisionOverlay release_vision_lights(VisionState& s, FrameLightRecord& frame, LevelLights* lights) {
    if (s.ambient_held) {
        if (lights == nullptr) {
            raise_vision_error("0025f930: an ambient light is held without the light manager");
        }
        LevelLight& a = vision_light_at(lights->ambient_pool, s.held_ambient_slot, "ambient");
        a.colour = s.saved_ambient_colour;
        a.inverse_intensity = inverse_intensity(a.colour);
        s.ambient_held = 0;
    }
    if (s.point_held) {
        if (lights == nullptr) {
            raise_vision_error("0025f930: a point light is held without the light manager");
        }
        LevelLight& p = vision_light_at(lights->point_pool, s.held_point_slot, "point");
        // Marks the slot free so that the next apply can claim it again.
        p.id = kFreeLightId;
        if (p.enabled != 0 || p.flags != 0) {
            p.enabled = 0;
            p.flags = 0;
        }
        frame.lights_changed = 1;
        p.class_code = kReleasedLightClass;
        // An unknown type throws before point_held is cleared, so the state still counts the light
        // as held.
        switch (p.type) {
            case kAmbientLightType:
            case kDirectionalLightType:
            case kSpotLightType:
                break;
            case kPointLightTypeBit:
                p.id = kFreeLightId;
                break;
            default:
                raise_vision_error("00373d70 for a light of type " + hex8(p.type));
        }
        s.point_held = 0;
    }
    VisionOverlay out;
    const OverlayQuad quad = vision_mode_quad(s);
    out.grey = {quad.grey, quad.grey, quad.grey};
    out.alpha = quad.alpha;
    out.draw = quad.draw;
    // Copied out before the frame's tint is reset below.
    out.tint = frame.tint;
    // Restores the whole word, so flag changes made between apply and release are lost.
    frame.flags = s.frame_flags;
    frame.tint = kEmptyTint;
    frame.byte = 1;
    frame.word = 1;
    if (vision_modes_goggle_mode(s.mode)) {
        frame.noise_on = 1;
        out.noise_on = 1;
        out.noise_texture_id = s.noise_texture_id;
        out.noise_width = s.noise_width;
        out.noise_height = s.noise_height;
        out.noise_alpha = s.noise_alpha;
        out.noise_scroll = s.noise_scroll;
        out.noise_scroll_plus4 = vision_modes_f(s.noise_scroll + 4.0f);
        out.noise_strength = kNoiseStrength;
    }
    return out;
}

// Runs the apply step on a throwaway frame with no lights and no player. It therefore needs a mode
// other than 1 and 2 and no held light; otherwise apply throws.
void reset_vision_lights(VisionState& s) {
    FrameLightRecord empty;
    empty.tint = kEmptyTint;
    apply_vision_mode_lights(s, empty, nullptr, nullptr);
}

}  // namespace tovik
