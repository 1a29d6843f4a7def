#pragma once
// The loading screen of a level: the interface-element screen shipped in the
// level's LOADING.HOG, filled once with the level's name, tech names and
// briefing from the string pools, and drawn frame by frame on the loading
// thread into a GUI draw list: the pulsing loading text, the screen with its
// animations advanced by the clock, and its text objects (the console's
// 00166850; its loader 00241b70).
//
// Built on the game thread; once the loading screen host has taken the
// assets only the loading thread touches them until the host has stopped.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_draw_list.h"
#include "gui_font.h"
#include "gui_hog_textures.h"
#include "ie_draw_state.h"
#include "ie_screen.h"
#include "tdx_texture.h"

namespace tovik {

struct DiscImage;

// The font of the loading texts and the screen's text objects (DEFAULT.FNT).
inline constexpr std::uint32_t kLoadingFont = 12;
// The screen id the loading screen is built with.
inline constexpr std::int32_t kLoadingScreenId = 13;
// The first texture handle of the loading HOG's textures.
inline constexpr std::int32_t kLoadingFirstTexture = 16;

// The elements the loading screen starts, by slot; -1 when absent.
enum LoadingSlot : std::size_t {
    kBackgroundText,
    kFilmstrip,
    kBar,
    kDotsBottom,
    kWhiteFlash,
    kBackgroundMap1,
    kBackgroundMap2,
    kPressX,
    kHostSlot,
    kBriefing,
    kLevelName1,
    kLevelName2,
    kLoadingDataText,
    kLoadingSlotCount
};

struct LoadingScreen {
    IeScreen screen;
    std::array<std::int32_t, kLoadingSlotCount> slots;
    bool reset = false;

    LoadingScreen(const IeFile& file, IeTextureService* textures);
};

// What a loading frame carries from one frame to the next.
struct LoadingFrameState {
    LoadingScreen* screen = nullptr;
    std::uint32_t font = kLoadingFont;
    std::optional<std::string> loading_text;
    std::uint32_t hold = 0;
    bool started = false;
    std::uint64_t last_clock = 0;  // units of 10 microseconds
};

// The answer of a text key, or nothing.
using LoadingTextLookup = std::function<std::optional<std::string>(std::string_view key)>;

// What the caller of a loading frame supplies.
struct LoadingFrameServices {
    // Units of 10 microseconds.
    std::function<std::uint64_t()> clock;
    std::function<const GuiFont*(std::uint32_t handle)> font;
    // GUI units added on each side of the texts (0 on the loading thread).
    std::uint32_t wide_margin = 0;
    // The HUD's IE screen draw (console routine 003e7670) with the draw
    // globals enabled and both scales 1: draws the screen's node tree into
    // the list; answers whether it drew.
    std::function<bool(GuiDrawList&, IeDrawState&, IeScreen&)> screen_draw;
};

struct LoadingScreenAssets {
    std::vector<std::string> hog_path;  // GAMEDATA, the level, LOADING.HOG
    std::unique_ptr<GuiHogTextures> textures;
    std::unique_ptr<GuiFontSet> fonts;
    std::unique_ptr<LoadingScreen> screen;
    LoadingFrameState frame;
};

// Reads GAMEDATA/<level>/LOADING.HOG, COMMON/FONTS.HOG and the string pools
// and lays the screen out. A HOG without the screen file fails with
// "00241b70: no loading_screen.IE in GAMEDATA\<level>\LOADING.HOG".
std::unique_ptr<LoadingScreenAssets> build_loading_screen(DiscImage& disc,
                                                          const std::string& level);

// What the assets are made from, read from the disc in this order.
struct LoadingScreenSources {
    std::vector<std::uint8_t> hog;  // the level's LOADING.HOG
    std::unique_ptr<GuiFontSet> fonts;
    // The common string pool; the level's (whose failures are ignored).
    std::function<std::vector<std::uint8_t>()> common_strings;
    std::function<std::vector<std::uint8_t>()> level_strings;
};

// The assets of build_loading_screen from the level's files in hand.
std::unique_ptr<LoadingScreenAssets> make_loading_screen(const std::string& level,
                                                         LoadingScreenSources sources);

// Starts, fills and hides the screen's elements once.
void layout_loading_screen(LoadingScreen& screen, const LoadingTextLookup& lookup,
                           const std::string& level, std::uint32_t font);

// Called once per vblank; whether this vblank draws a frame (every third).
bool loading_frame_gate(LoadingFrameState& state, bool count);

// Appends one loading frame to the list.
void draw_loading_frame(GuiDrawList& list, IeDrawState& draw_state, LoadingFrameState& state,
                        const LoadingFrameServices& services);

// Removes the elements the layout started and deactivates the screen; a
// second call does nothing.
void reset_loading_elements(LoadingScreen& screen);

// Every texture of the assets by renderer handle: the font pages and the
// images the HOG's texture service has loaded.
std::map<std::int32_t, const Texture*> loading_textures(const LoadingScreenAssets& assets);

}  // namespace tovik
