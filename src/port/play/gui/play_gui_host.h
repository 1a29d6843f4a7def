#pragma once
// The GUI host of a level: what the GUI runtime reaches while a level is
// played. It owns no game object; the overlay constructs it with the fonts
// and the string lookup and the level setup wires the services into its
// members before the first frame. A slot whose service was not wired raises
// "unhosted(0x<address>): <what is missing>", naming the console routine
// that needed it. Every served call appends one line to `host_log`, which
// the overlay prints once per frame.
//
// Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_static_host.h"

namespace tovik {

class FrontendSession;
class Localization;
class PadVibration;

namespace gui {
class GuiRuntime;
}

// "unhosted(0x<address in lower-case hex, no leading zeros>): <what>".
[[noreturn]] void throw_play_gui_unhosted(std::uint32_t address, std::string_view what);

// A copy of a text fit for one log line: line feeds and the colour bytes
// 0x10 and 0x11 are written as escapes.
std::string escape_log_text(std::string_view text);

class PlayGuiHost : public GuiStaticHost {
public:
    struct AgentSlot {
        std::int32_t player = 0;
        bool valid = false;
    };

    PlayGuiHost(const GuiFontSet* font_set, StringLookup lookup);
    PlayGuiHost(const PlayGuiHost&) = delete;
    PlayGuiHost& operator=(const PlayGuiHost&) = delete;

    gui::GuiRuntime* runtime = nullptr;
    std::vector<std::string> hog_names;  // members of FRONTEND/NTSC.HOG
    std::function<std::vector<std::uint8_t>(const std::string& screen)> hog_reader;
    std::function<void()> screen_event_call;
    std::function<void(bool faded)> world_fader_call;
    std::vector<std::string> host_log;
    // The overlay's frame counter, stored at the start of each overlay step.
    std::uint64_t frame_counter = 0;
    bool port_cheats = false;
    bool port_settings = false;
    bool port_menu = false;
    std::function<std::int64_t(std::int32_t code, std::int32_t a, std::int32_t b)> level_end_call;
    std::array<AgentSlot, 4> agent_slots{};
    PadVibration* pad_vibration = nullptr;
    std::uint64_t card_wait_polls = 0;
    FrontendSession* frontend = nullptr;
    const Localization* strings = nullptr;
    AgentSlot local_player;
    std::uint32_t local_client = 0;
    bool debrief_active = false;

    FrontendSession& frontend_required(std::uint32_t address);
    PadVibration& pad_vibration_required(std::uint32_t address);

    bool is_session_player(std::int32_t id) const;
    std::int32_t network_team(std::int32_t id) const;

    // Slots.
    std::int32_t card_state(std::int32_t size) override;                        // 8
    std::uint32_t current_agent() override;                                     // 10
    std::uint32_t network_debrief_agent(std::int32_t client) override;          // 11
    std::int32_t network_debrief_local_index() override;                        // 12
    std::int32_t network_debrief_statistic(std::int32_t client, std::int32_t statistic) override;  // 13
    void world_fader(std::int32_t on, std::int32_t amount) override;            // 16
    void pad_reset() override;                                                  // 23
    // Empty bytes when the screen's archive exists: the runtime only asks
    // whether it does, and reads the screen with the stream open.
    std::optional<std::vector<std::uint8_t>> resource_lookup(const std::string& name) override;  // 28
    // "<screen>.GUI" from its archive through `hog_reader`.
    std::vector<std::uint8_t> stream_open(const std::string& name, std::int32_t kind) override;  // 29
    std::int32_t card_create_directory() override;                              // 55
    void card_remove_entry(const std::string& entry) override;                  // 57
    bool card_find_entry(const std::string& entry) override;                    // 59
    std::int32_t save_agent_profile(std::uint32_t agent) override;              // 60
    std::uint32_t agent_create(std::int32_t agent, std::int32_t a, std::uint32_t b) override;  // 61
    void rename_agent(std::uint32_t agent, const std::string& new_name) override;  // 62
    void mission_end_request(std::int32_t code) override;                       // 81
    void pad_vibration_stop() override;                                         // 83
    void pad_vibration_start(std::int32_t port, std::int32_t a, std::int32_t b, std::int32_t c,
                             float seconds) override;                           // 84
    void pad_vibration_update(float elapsed) override;                          // 85
    void pad_vibration_enable(std::int32_t on) override;                        // 86
    BitmapTexture load_bitmap_texture(std::int32_t source, const std::string& file) override;  // 216
    void release_bitmap_texture(std::int32_t texture) override;                 // 217

    // The index slot 28 finds for a resource name: its archive among
    // `hog_names` (any letter case), then the port's pseudo-archives.
    std::optional<std::size_t> resource_index(const std::string& name) const;
};

}  // namespace tovik
