#pragma once
// The quip subtitles and PlayXA lines of a level played with --gui-overlay:
// the play session's sound requests see the level's HUD object and the
// overlay's GUI runtime and host through the small subtitle interface, and
// the sound host's quip subtitle and the scripts' PlayXA go through them
// while the overlay lives. Without the overlay the sound layer's own plain
// subtitle callback serves (it records on the HUD and says so).

#include <cstddef>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "play_sound_requests.h"

namespace tovik {
class HudObject;
class PlayGuiHost;
namespace gui {
class GuiRuntime;
}
}  // namespace tovik

namespace tovik::play {

class LevelSubtitleHud final : public SubtitleHud {
public:
    // The one line of a screen without its subtitle display goes to `log`.
    LevelSubtitleHud(HudObject& hud, gui::GuiRuntime* runtime, PlayGuiHost& host, std::ostream& log)
        : hud_(hud), runtime_(runtime), host_(host), log_(log) {}

    void show_subtitle(const std::string& text) override;
    std::size_t subtitle_count() const override;
    // The HUD object is there: it takes subtitles.
    bool subtitle_flag() const override { return true; }
    bool has_game_screen() const override;
    // Nothing when the GAMEGUI screen has no "subtitles" display: the text
    // stays unshown (one line says so) rather than the level ending.
    void show_screen_subtitle(const std::string& text, bool voice) override;
    bool screen_subtitle_shown() const override;
    std::size_t screen_subtitle_lines() const override;
    std::optional<std::string> get_string(const std::string& key) override;
    const std::vector<std::string>& voice_lines() const override;

private:
    HudObject& hud_;
    gui::GuiRuntime* runtime_;
    PlayGuiHost& host_;
    std::ostream& log_;
    bool said_no_display_ = false;
};

}  // namespace tovik::play
