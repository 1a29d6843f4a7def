/*
 * Forwards subtitle requests to two places: the HUD object, which takes every one, and the GUI
 * runtime's subtitle display, which puts text on the screen. The screen methods check for the
 * runtime and its display first, so a level without them runs on with its text unshown.
 */
#include "level_subtitle_hud.h"

#include "gui_runtime.h"
#include "hud_object.h"
#include "play_gui_host.h"

namespace tovik::play {

void LevelSubtitleHud::show_subtitle(const std::string& text) {
    hud_.show_subtitle(text);
}

// Counts the HUD's hosted calls, so callers compare the number before and after a show_subtitle to
// learn whether it was taken.
std::size_t LevelSubtitleHud::subtitle_count() const {
    return hud_.hosted_calls.size();
}

bool LevelSubtitleHud::has_game_screen() const {
    return hud_.game_screen_handle != 0;
}

void LevelSubtitleHud::show_screen_subtitle(const std::string& text, bool voice) {
    if (runtime_ == nullptr || runtime_->subtitle_display == nullptr) {
        if (!said_no_display_)
            log_ << "Subtitles: the GAMEGUI screen has no \"subtitles\" display; subtitles are not drawn\n";
        said_no_display_ = true;
        return;
    }
    runtime_->show_subtitle(text, voice);
}

bool LevelSubtitleHud::screen_subtitle_shown() const {
    return runtime_ != nullptr && runtime_->subtitle_display != nullptr &&
           runtime_->subtitle_display->has(gui::kWidgetShown);
}

std::size_t LevelSubtitleHud::screen_subtitle_lines() const {
    // A hidden display reports 0 even if its data still holds lines.
    if (!screen_subtitle_shown()) return 0;
    const auto& data = runtime_->subtitle_display->data.subtitles;
    return data ? data->lines.size() : 0;
}

std::optional<std::string> LevelSubtitleHud::get_string(const std::string& key) {
    return host_.GetString(key);
}

const std::vector<std::string>& LevelSubtitleHud::voice_lines() const {
    return host_.voice_lines;
}

}  // namespace tovik::play
