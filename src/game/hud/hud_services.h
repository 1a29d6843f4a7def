#pragma once
// The interfaces through which the HUD reaches the play session: archive
// reads, font keys, screen and widget handles and the texture service while
// the HUD builds its parts; the network clock, par time, objective counts
// and cue playing of the mission time cues; and the HUD's timer text
// widgets. The play session implements them; every refusal is a standard
// runtime error naming the console routine that asked.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

class IeTextureService;

class HudServices {
public:
    virtual ~HudServices() = default;
    // The HOG path has backslash separators.
    virtual void read_hog_member(std::vector<std::uint8_t>& out, const std::string& hog_path,
                                 const std::string& member) = 0;
    virtual std::uint32_t hud_object_key(std::uint32_t font_number) = 0;
    virtual std::uint32_t hud_screen_handle(std::uint32_t hud_address,
                                            const std::string& map_name) = 0;
    virtual std::uint32_t screen_handle(const std::string& class_name,
                                        const std::string& screen_name) = 0;
    virtual std::optional<std::uint32_t> widget_handle(std::uint32_t screen,
                                                       const std::string& widget) = 0;
    virtual IeTextureService* textures() = 0;
};

class HudMissionCueHost {
public:
    virtual ~HudMissionCueHost() = default;
    virtual bool bound() = 0;                              // a network game is attached
    virtual std::uint32_t network_time() = 0;              // milliseconds
    virtual std::int32_t par_time(std::uint8_t mode) = 0;  // whole seconds
    virtual std::uint32_t objective_total() = 0;
    virtual std::uint32_t objectives_complete() = 0;
    virtual void mission_cue(std::int32_t cue) = 0;
};

// Flag bit 2 means shown; the other bits belong to the GUI.
class HudTimerWidgets {
public:
    static constexpr std::uint16_t kShown = 2;
    virtual ~HudTimerWidgets() = default;
    virtual std::uint16_t widget_flags(std::uint32_t widget) = 0;
    virtual void set_widget_flags(std::uint32_t widget, std::uint16_t flags) = 0;
    virtual void set_widget_colour(std::uint32_t widget, const std::array<float, 4>& colour) = 0;
    virtual void set_widget_text(std::uint32_t widget, const std::string& text) = 0;
    virtual std::uint32_t widget_text_length(std::uint32_t widget) = 0;
};

class HudTimerHost : public HudTimerWidgets, public HudMissionCueHost {
public:
    virtual bool is_network_host() = 0;
    // Kind 1 the global timer, 2 the personal one.
    virtual void timer_expired(std::uint8_t kind, std::int32_t personal) = 0;
};

struct HudValueTimer {
    float end = 0.0f;
    bool running = false;
    float blink_until = 0.0f;
    bool shown = false;
    std::uint32_t description_widget = 0;  // 0 none
    std::uint32_t value_widget = 0;        // 0 none
};

// The HUD clock and the two value timers; the personal one has precedence.
struct HudUpdateFields {
    float clock = 0.0f;
    float network_start = -1.0f;  // negative until the first networked read
    HudValueTimer personal;
    HudValueTimer global;

    // Ends the global timer `duration` seconds from now: the network clock
    // while a network game is bound (which sets the network start when it is
    // still negative), else the local clock. Returns the end.
    float start_global_timer(float duration, const std::optional<std::string>& text,
                             HudTimerWidgets& widgets, HudMissionCueHost& cues);
};

}  // namespace tovik
