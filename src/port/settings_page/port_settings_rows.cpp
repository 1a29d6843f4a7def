// The rows of the DISPLAY, INPUT, MEDIA, PERFORMANCE and CHARACTER pages:
// each shows a value read from the store's current settings and, when
// activated, writes one setting through the commit.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>

#include "choice_ladder.h"
#include "display_settings.h"
#include "mod_set.h"
#include "port_settings_page.h"
#include "renderer_choice.h"

namespace tovik {
namespace {

// The position in each label table is the item number that item_value and the page's activate
// function switch on, so a row added or moved here needs its cases changed in both. FULLSCREEN is
// item 0 and HUD MARGIN item 7.
constexpr std::array<const char*, 8> kDisplayLabels = {
    "FULLSCREEN",    "VSYNC",       "ASPECT",   "RENDER SCALE",
    "FRAME OVERLAY", "OVERLAY KEY", "BG AUDIO", "HUD MARGIN"};
constexpr std::array<const char*, 8> kInputLabels = {"MOUSE LOOK",    "SENSITIVITY",  "INVERT Y",
                                                     "PAD PROMPT",    "KEY BINDINGS", "RESET KEYS",
                                                     "FIELD OF VIEW", "RENDERER"};
constexpr std::array<const char*, 3> kMediaLabels = {"CUTSCENES", "LOADING SCREENS",
                                                     "PLATFORM TAGS"};
constexpr std::array<const char*, 2> kPerformanceLabels = {"GAMEPLAY FPS", "RESOLUTION"};
constexpr std::array<const char*, 2> kCharacterLabels = {"PLAY AS", "PORT-ONLY"};

// Runs parallel to kAspectTexts: item_value finds the setting's position here and uses that index
// to pick the text, so both tables must keep the same order and length.
constexpr std::array<std::int32_t, 4> kAspectOrder = {kAspectPillarbox, kAspect43, kAspectStretch,
                                                      kAspectWide};
constexpr std::array<const char*, 4> kAspectTexts = {"PILLARBOX", "4:3", "STRETCH", "WIDE"};
// The steps for actions 0 and 1. Action 2 opens a typed entry, so the stored scale may lie between
// two of these values.
constexpr std::array<float, 8> kRenderScales = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f};
// Stepping needs an exact match here. A margin that is not in the table has no position, and the
// row then goes to 0 whichever way it is stepped.
constexpr std::array<int, 6> kHudMargins = {0, 2, 4, 6, 8, 10};
constexpr std::array<int, 9> kFieldsOfView = {70, 80, 90, 100, 110, 120, 130, 140, 150};
constexpr std::array<float, 14> kSensitivities = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f,
                                                  2.5f,  3.0f, 4.0f,  5.0f, 6.0f,  8.0f, 10.0f};
// The stepping order of the CUTSCENES row. activate_media uses position 1, kMoviesFill, as its
// starting point when the setting matches no entry.
constexpr std::array<std::int32_t, 3> kCutsceneOrder = {kMoviesBars, kMoviesFill, kMoviesStretch};

// Shared by the row's value text and its key capture, so both work on the same settings key. The
// last field keeps mouse buttons from being taken as the overlay key.
const BindingRow kOverlayKeyRow{"frame_overlay_key", "OVERLAY KEY", true};
// The key code that the OVERLAY KEY row binds when it is stepped while no key is set.
constexpr std::uint8_t kF3Key = 114;

// Returns an empty label for an item outside the table, so a page with fewer items than the screen
// has rows can be asked about any row.
template <typename Table>
std::string label_of(const Table& table, int item) {
    if (item < 0 || static_cast<std::size_t>(item) >= table.size()) return {};
    return table[static_cast<std::size_t>(item)];
}

std::string port_settings_rows_on_off(bool on) {
    return on ? "ON" : "OFF";
}
// The form in which a flag is stored in the settings, as opposed to the ON and OFF shown on
// screen.
std::string flag_value(bool on) {
    return on ? "1" : "0";
}

// One place back (action 0) or forward (1 and 2) from position among count, wrapping.
std::size_t step(std::size_t position, std::size_t count, int action) {
    // count is added before 1 is taken away because position is unsigned: from 0 of 5, back gives
    // (0 + 5 - 1) % 5 = 4, and forward from 4 gives 0. count must not be zero.
    return action == 0 ? (position + count - 1) % count : (position + 1) % count;
}

// One rung back (action 0) or forward (1 and 2) on a ladder row.
template <typename T, std::size_t N>
std::size_t ladder_step(const std::array<T, N>&, std::size_t rung, int action) {
    // The table argument is there only so that N can be deduced from it. The values are not read,
    // and actions 1 and 2 both become a forward step.
    return static_cast<std::size_t>(step_choice<N>(rung, action != 0));
}

// The exact position of value, or none.
template <typename T, std::size_t N>
std::optional<std::size_t> position_of(const std::array<T, N>& table, T value) {
    // Compares exactly, with no nearest match. T is deduced from both arguments, so the value must
    // have the table's element type, which is why the margin and field of view callers cast to
    // int.
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == value) return i;
    return std::nullopt;
}

// A toggle row: the key written "1" or "0", the opposite of now.
bool toggle_flag(PortSettingsPage& page, const PortSettings& before, const std::string& key,
                 bool now, const std::string& prefix) {
    // The caller passes the present state as now instead of having it read from before, because
    // the FRAME OVERLAY row may take it from the live overlay. The new value is the opposite of
    // now, not of the stored flag.
    PortSettings settings = before;
    settings.set_value(key, flag_value(!now), false);
    page.commit(before, settings, prefix + port_settings_rows_on_off(!now));
    return true;
}

// The current play_as value; one that names no character counts as off.
std::string current_play_as(const PortSettings& settings) {
    // play_as() throws std::runtime_error on a value it does not accept. Turning that into off
    // lets the row still be drawn, and stepping it replaces the bad value. Other exception types
    // pass through.
    try {
        return settings.play_as();
    } catch (const std::runtime_error&) {
        return "off";
    }
}

}  // namespace

std::string PortSettingsPage::item_label(int item) const {
    switch (page_) {
        case kPageDisplay:
            return label_of(kDisplayLabels, item);
        case kPageInput:
            return label_of(kInputLabels, item);
        case kPageMedia:
            return label_of(kMediaLabels, item);
        case kPagePerformance:
            return label_of(kPerformanceLabels, item);
        case kPageCharacter:
            return label_of(kCharacterLabels, item);
        case kPageMods:
            return mod_row_label(item);
        // set_page admits pages 0 to 11 only and the others have their own cases, so this branch
        // serves the key pages 2 to 7. Their rows come from binding_rows instead of a label table.
        default: {
            const std::vector<BindingRow> rows = binding_rows(page_);
            if (item < 0 || static_cast<std::size_t>(item) >= rows.size()) return {};
            return rows[static_cast<std::size_t>(item)].label;
        }
    }
}

std::string PortSettingsPage::item_value(int item) const {
    // Answered before the settings are read, since the MODS rows do not take their value from the
    // copy made below.
    if (page_ == kPageMods) return mod_row_value(item);
    const PortSettings s = store_->settings();
    if (page_ >= kPagePlayKeys1 && page_ <= kPageMenuKeys2) {
        const std::vector<BindingRow> rows = binding_rows(page_);
        if (item < 0 || static_cast<std::size_t>(item) >= rows.size()) return {};
        return binding_text(s, rows[static_cast<std::size_t>(item)]);
    }
    // Folds page and item into one switch value: item 5 of the input page is 1 * 16 + 5 = 21. This
    // works while items stay within 0 to 15; item 16 of one page would equal item 0 of the next.
    // The screen has nine rows, which fits.
    switch (page_ * 16 + item) {
        case kPageDisplay * 16 + 0:
            // The window's own state wins over the setting, since the two can differ. The setting
            // is shown only when the host gave no fullscreen_state hook.
            return port_settings_rows_on_off(hooks_.fullscreen_state ? hooks_.fullscreen_state()
                                                                     : s.fullscreen);
        case kPageDisplay * 16 + 1:
            return port_settings_rows_on_off(s.vsync);
        case kPageDisplay * 16 + 2: {
            // An aspect that is not in the order table gives an empty value text.
            const auto at = position_of(kAspectOrder, parse_display_settings(s).aspect);
            return at ? kAspectTexts[*at] : std::string();
        }
        case kPageDisplay * 16 + 3: {
            // While typed text for this key exists, it stands in for the stored value and is shown
            // without the X suffix, so the row shows what has been entered so far.
            const std::string typed = typed_text_for("render_scale");
            return typed.empty() ? format_scale(parse_display_settings(s).render_scale) + "X"
                                 : typed;
        }
        case kPageDisplay * 16 + 4:
            // What the screen shows now: the overlay key turns it on and off.
            if (!overlay_switches_.empty() && overlay_switches_.back().shown)
                return port_settings_rows_on_off(overlay_switches_.back().shown());
            return port_settings_rows_on_off(parse_display_settings(s).frame_overlay);
        case kPageDisplay * 16 + 5:
            return binding_text(s, kOverlayKeyRow);
        case kPageDisplay * 16 + 6:
            return port_settings_rows_on_off(s.background_audio());
        case kPageDisplay * 16 + 7:
            return std::to_string(parse_display_settings(s).hud_margin) + "%";
        case kPageInput * 16 + 0:
            return port_settings_rows_on_off(s.mouse_settings().look);
        case kPageInput * 16 + 1: {
            const std::string typed = typed_text_for("mouse_sensitivity");
            return typed.empty() ? format_scale(s.mouse_settings().sensitivity) : typed;
        }
        case kPageInput * 16 + 2:
            return port_settings_rows_on_off(s.mouse_settings().invert_y);
        case kPageInput * 16 + 3:
            return port_settings_rows_on_off(s.controller_prompt());
        case kPageInput * 16 + 4:
            return "OPEN";
        case kPageInput * 16 + 5: {
            // The number of bind lines decides the text: 3 lines give "CUSTOM (3)" and none gives
            // "DEFAULT".
            const int lines = parse_key_bindings(s).bind_lines;
            return lines > 0 ? "CUSTOM (" + std::to_string(lines) + ")" : "DEFAULT";
        }
        case kPageInput * 16 + 6:
            return std::to_string(parse_display_settings(s).fov) + "%";
        case kPageInput * 16 + 7:
            // Without Direct3D 11 in the build (Linux) every start draws with
            // Vulkan, whatever the setting says.
            if (!gfx::direct3d11_in_build()) return "VULKAN";
            // Only the value 1 reads as Vulkan; any other value shows as Direct3D 11.
            // activate_input uses the same test, so the text and the toggle agree.
            return parse_display_settings(s).renderer == 1 ? "VULKAN" : "DIRECT3D 11";
        case kPageMedia * 16 + 0: {
            return mods::upper_ascii(movies_value(parse_display_settings(s).movies));
        }
        case kPageMedia * 16 + 1:
            return parse_display_settings(s).movie_fill ? "ZOOM" : "BARS";
        case kPageMedia * 16 + 2:
            return s.online_platform_badges() ? "ON (NEXT START)" : "OFF";
        case kPagePerformance * 16 + 0:
            return parse_display_settings(s).gameplay_fps ? "ENHANCED 60" : "NATIVE 30";
        case kPagePerformance * 16 + 1:
            return parse_display_settings(s).resolution ? "WINDOW SCALE" : "NATIVE 640X448";
        case kPageCharacter * 16 + 0:
            return play_as_text(current_play_as(s));
        case kPageCharacter * 16 + 1:
            // A fixed note with no setting behind it; activate_character refuses this item.
            return "NEXT LEVEL";
        default:
            return {};
    }
}

// Returns what the page's function returns: false for an item the page does not have or an action
// the row does not take. The default branch hands the key pages' rows to activate_binding.
bool PortSettingsPage::activate_item(int item, int action) {
    switch (page_) {
        case kPageDisplay:
            return activate_display(item, action);
        case kPageInput:
            return activate_input(item, action);
        case kPageMedia:
            return activate_media(item, action);
        case kPagePerformance:
            return activate_performance(item, action);
        case kPageCharacter:
            return activate_character(item, action);
        case kPageMods:
            return activate_mod_row(item, action);
        default: {
            const std::vector<BindingRow> rows = binding_rows(page_);
            if (item < 0 || static_cast<std::size_t>(item) >= rows.size()) return false;
            return activate_binding(rows[static_cast<std::size_t>(item)], action);
        }
    }
}

bool PortSettingsPage::activate_display(int item, int action) {
    // before stays as read and s takes the row's change. commit compares the two to find the keys
    // to write, so before must not be edited along with s.
    const PortSettings before = store_->settings();
    PortSettings s = before;
    switch (item) {
        case 0: {
            const bool now = hooks_.fullscreen_state ? hooks_.fullscreen_state() : s.fullscreen;
            s.fullscreen = !now;
            // The row toggles the window's state, which the file may not
            // hold yet, so the change is from the window's state.
            PortSettings from = before;
            // Example: the file says windowed but the window is full screen. The new value is
            // false, the same as in before, so comparing with before would find nothing to write.
            // With from.fullscreen set to true the difference exists and false is written.
            from.fullscreen = now;
            commit(from, s, "FULLSCREEN " + port_settings_rows_on_off(!now));
            // The window is switched only after commit has returned, so an exception from the
            // commit leaves the window as it was.
            if (hooks_.set_fullscreen) hooks_.set_fullscreen(!now);
            // The row's value comes from the window, which has changed since the commit, so the
            // revision is raised once more after the switch.
            ++revision_;
            return true;
        }
        case 1:
            s.vsync = !s.vsync;
            commit(before, s, "VSYNC " + port_settings_rows_on_off(s.vsync));
            return true;
        case 2: {
            // An unlisted aspect is treated as position 1, 4:3, and the step is taken from there.
            const auto at = position_of(kAspectOrder, parse_display_settings(s).aspect);
            const std::string value =
                aspect_value(kAspectOrder[ladder_step(kAspectOrder, at.value_or(1), action)]);
            s.set_value("aspect", value, false);
            commit(before, s, "ASPECT " + value);
            return true;
        }
        case 3: {
            // Action 2 opens a typed entry in place of a step, and the value is then written when
            // that entry ends, not here.
            if (action == 2) return start_typed_entry({"render_scale", "RENDER SCALE", false});
            // A typed scale need not be in the table, so nearest_choice first picks a rung to step
            // from, where an exact search could find none.
            const std::size_t at =
                nearest_choice(kRenderScales, parse_display_settings(s).render_scale);
            const std::string value =
                format_scale(kRenderScales[ladder_step(kRenderScales, at, action)]);
            s.set_value("render_scale", value, false);
            commit(before, s, "RENDER SCALE " + value);
            return true;
        }
        case 4: {
            // The row turns what the screen shows, and the setting with it.
            const bool live = !overlay_switches_.empty() && overlay_switches_.back().shown;
            // Without a live overlay the stored setting is the state to flip. With one, the screen
            // decides: if the overlay key has hidden it while the setting is on, now is false, the
            // overlay is shown again and "1" is the value for the setting.
            const bool now = live ? overlay_switches_.back().shown() : parse_display_settings(s).frame_overlay;
            if (live && overlay_switches_.back().show) overlay_switches_.back().show(!now);
            return toggle_flag(*this, before, "frame_overlay", now, "FRAME OVERLAY ");
        }
        case 5: {
            if (action == 2) return start_key_capture(kOverlayKeyRow, false);
            // Actions 0 and 1 switch between no key and F3. A different key that was captured
            // earlier is cleared by the first step, and the next step sets F3 instead of bringing
            // it back.
            const std::string value =
                parse_display_settings(s).frame_overlay_key_set ? "none" : key_name(kF3Key);
            s.set_value("frame_overlay_key", value, false);
            commit(before, s, "OVERLAY KEY " + value);
            return true;
        }
        case 6:
            return toggle_flag(*this, before, "background_audio", s.background_audio(),
                               "BG AUDIO ");
        case 7: {
            const auto at =
                position_of(kHudMargins, static_cast<int>(parse_display_settings(s).hud_margin));
            // From 4 a forward step gives 6. A margin such as 3 has no position in the table and
            // becomes 0, without a step.
            const int value = at ? kHudMargins[ladder_step(kHudMargins, *at, action)] : 0;
            s.set_value("hud_margin", std::to_string(value), false);
            commit(before, s, "HUD MARGIN " + std::to_string(value) + "%");
            return true;
        }
        default:
            return false;
    }
}

bool PortSettingsPage::activate_input(int item, int action) {
    const PortSettings before = store_->settings();
    PortSettings s = before;
    switch (item) {
        case 0:
            return toggle_flag(*this, before, "mouse_look", s.mouse_settings().look, "MOUSE LOOK ");
        case 1: {
            if (action == 2) return start_typed_entry({"mouse_sensitivity", "SENSITIVITY", false});
            const std::size_t at = nearest_choice(kSensitivities, s.mouse_settings().sensitivity);
            const std::string value =
                format_scale(kSensitivities[ladder_step(kSensitivities, at, action)]);
            s.set_value("mouse_sensitivity", value, false);
            commit(before, s, "SENSITIVITY " + value);
            return true;
        }
        case 2:
            return toggle_flag(*this, before, "mouse_invert_y", s.mouse_settings().invert_y,
                               "INVERT Y ");
        case 3:
            return toggle_flag(*this, before, "controller_prompt", s.controller_prompt(),
                               "PAD PROMPT ");
        case 4:
            // Opening the key pages needs action 2, so stepping back or forward on this row is
            // refused.
            if (action != 2) return false;
            set_page(kPagePlayKeys1);
            // Nothing is committed when the page changes, so the revision is raised here directly.
            ++revision_;
            return true;
        case 5: {
            if (action != 2) return false;
            // Erases from the copy s, so the removed keys are the difference that commit sees. The
            // returned counts go into the message. frame_overlay_key has neither prefix and keeps
            // its binding.
            const std::size_t binds = s.erase_prefix("bind.");
            const std::size_t hotkeys = s.erase_prefix("hotkey.");
            commit(before, s,
                   "RESET KEYS (" + std::to_string(binds) + " bind.* and " +
                       std::to_string(hotkeys) + " hotkey.* keys removed)");
            return true;
        }
        case 6: {
            const auto at =
                position_of(kFieldsOfView, static_cast<int>(parse_display_settings(s).fov));
            // A field of view outside the table, such as 95, becomes 100 in either direction; one
            // in the table moves by one rung.
            const int value = at ? kFieldsOfView[ladder_step(kFieldsOfView, *at, action)] : 100;
            s.set_value("fov", std::to_string(value), false);
            commit(before, s, "FIELD OF VIEW " + std::to_string(value) + "%");
            return true;
        }
        case 7: {
            // With a single renderer there is nothing to switch: the row counts as handled, logs a
            // message and leaves the stored setting alone.
            if (!gfx::direct3d11_in_build()) {
                log("RENDERER VULKAN (the only renderer of this system)");
                return true;
            }
            const bool vulkan = parse_display_settings(s).renderer == 1;
            s.set_value("renderer", vulkan ? "d3d11" : "vulkan", false);
            commit(before, s,
                   std::string("RENDERER ") + (vulkan ? "DIRECT3D 11" : "VULKAN") +
                       " (from the next start)");
            return true;
        }
        default:
            return false;
    }
}

bool PortSettingsPage::activate_media(int item, int action) {
    const PortSettings before = store_->settings();
    PortSettings s = before;
    switch (item) {
        case 0: {
            // A value missing from the order table counts as position 1, kMoviesFill, before the
            // step is taken.
            const auto at = position_of(kCutsceneOrder, parse_display_settings(s).movies);
            const std::string value =
                movies_value(kCutsceneOrder[ladder_step(kCutsceneOrder, at.value_or(1), action)]);
            s.set_value("movies", value, false);
            commit(before, s, "CUTSCENES " + value);
            return true;
        }
        case 1: {
            const bool zoom = !parse_display_settings(s).movie_fill;
            s.set_value("movie_fill", zoom ? "zoom" : "bars", false);
            commit(before, s, std::string("LOADING SCREENS ") + (zoom ? "ZOOM" : "BARS"));
            return true;
        }
        case 2: {
            // Does the same as toggle_flag but builds its own message, because the note about the
            // next start has to follow the ON or OFF.
            const bool on = !s.online_platform_badges();
            s.set_value("online_platform_badges", flag_value(on), false);
            commit(before, s,
                   "PLATFORM TAGS " + port_settings_rows_on_off(on) + " (port-only, next start)");
            return true;
        }
        default:
            return false;
    }
}

// The action is left unnamed because both rows have two choices, so back, forward and select all
// lead to the other one.
bool PortSettingsPage::activate_performance(int item, int) {
    const PortSettings before = store_->settings();
    PortSettings s = before;
    switch (item) {
        case 0: {
            const bool enhanced = !parse_display_settings(s).gameplay_fps;
            s.set_value("gameplay_fps", gameplay_fps_value(enhanced), false);
            commit(before, s,
                   std::string("GAMEPLAY FPS ") + (enhanced ? "ENHANCED 60" : "NATIVE 30") +
                       " (next level)");
            return true;
        }
        case 1: {
            const bool window = !parse_display_settings(s).resolution;
            s.set_value("resolution", resolution_value(window), false);
            commit(before, s,
                   std::string("RESOLUTION ") + (window ? "WINDOW SCALE" : "NATIVE 640X448"));
            return true;
        }
        default:
            return false;
    }
}

bool PortSettingsPage::activate_character(int item, int action) {
    if (item != 0) return false;
    const PortSettings before = store_->settings();
    PortSettings s = before;
    // Position 0 is off, then the characters in table order.
    const std::span<const PlayAsCharacter> table = play_as_table();
    const std::string now = current_play_as(s);
    // Stays 0 when the name is "off" or matches no character, so both cases step from the off
    // position.
    std::size_t at = 0;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == now) at = i + 1;
    // The extra position is off, so the count is at least 1 even with an empty table. With three
    // characters the positions are 0 to 3: forward from 3 returns to off, and back from off goes
    // to the third character.
    const std::size_t next = step(at, table.size() + 1, action);
    // Undoes the shift by one: position 1 is table[0]. Position 0 is handled first, because next -
    // 1 would wrap round there.
    const std::string value = next == 0 ? "off" : std::string(table[next - 1].name);
    s.set_value("play_as", value, false);
    commit(before, s, "PLAY AS " + play_as_text(value) + " (port-only, next level)");
    return true;
}

}  // namespace tovik
