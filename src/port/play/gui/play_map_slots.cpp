// The in-game GUI host's HUD map slots: opening and closing the map screen
// over the HUD's ticker, and the map camera's reset.
#include "hud_object.h"
#include "play_gui_host.h"

namespace tovik {
namespace {

// The ticker's times while the map is open: map labels move on quickly and
// never time out.
constexpr float kMapRoomFadeOut = 0.25f;
constexpr float kMapMinimumDisplay = 0.5f;
constexpr float kMapMaximumDisplay = -1.0f;
constexpr std::uint8_t kMapTickerPriority = 2;

}  // namespace

void PlayGuiHost::hud_map_open() {
    if (hud == nullptr) throw_play_gui_unhosted(0x26dbc0, "the HUD map open without the HUD (hud + 6a0)");
    ticker_times_before_map =
        std::array<float, 3>{hud->fade_out_for_room_time, hud->minimum_display, hud->maximum_display};
    hud->fade_out_for_room_time = kMapRoomFadeOut;
    hud->minimum_display = kMapMinimumDisplay;
    hud->maximum_display = kMapMaximumDisplay;
    hud->set_ticker_minimum(kMapTickerPriority);
    hud->map_shown = true;
}

void PlayGuiHost::hud_map_close() {
    if (hud == nullptr) throw_play_gui_unhosted(0x26d720, "the HUD map close without the HUD (hud + 6a0)");
    if (ticker_times_before_map) {
        hud->fade_out_for_room_time = (*ticker_times_before_map)[0];
        hud->minimum_display = (*ticker_times_before_map)[1];
        hud->maximum_display = (*ticker_times_before_map)[2];
        ticker_times_before_map.reset();
    }
    hud->set_ticker_minimum(0);
    hud->remove_ticker_priority(kMapTickerPriority, true);
    hud->map_shown = false;
}

void PlayGuiHost::hud_map_reset() {
    if (!map_camera) {
        throw_play_gui_unhosted(0x26c130, "the HUD map reset without the map camera (built with the map screen)");
    }
    map_camera->reset();
}

}  // namespace tovik
