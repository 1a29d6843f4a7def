/*
 * Turns the bytes of a level's HOG, its fonts and its string pools into one set of assets, then
 * appends loading frames to a GUI draw list. make_loading_screen parses the screen and calls
 * layout_loading_screen, which starts the elements and keeps their indexes in the slots that
 * reset_loading_elements later empties. Per vblank, loading_frame_gate decides whether to draw and
 * draw_loading_frame does it; the two share the hold count in LoadingFrameState. That state also
 * keeps the last clock reading, from which the animation step is taken.
 */
#include "loading_screen.h"

#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "console_address.h"
#include "disc_image.h"
#include "gui_text_run.h"
#include "host_slot.h"
#include "ie_file.h"
#include "ie_text_layout.h"
#include "localization.h"
#include "render_addresses.h"
#include "string_pool.h"

namespace tovik {
namespace {

constexpr char kFrameServices[] = "LoadingFrameServices";
// One second of the loading clock.
constexpr std::uint64_t kClockSecond = 100000;
constexpr float kLoadingTextX = -270.0f;
constexpr float kLoadingTextY = -190.0f;
constexpr float kLoadingTextDepth = 0.001f;
// The node whose batches carry the backdrop's value pair.
constexpr char kBackdropNode[] = "backgroundbitmap";
constexpr std::array<float, 2> kBackdropPair{-163.0f, -145.0f};

// The separator goes in only once the text is non-empty: GAMEDATA, L1 and LOADING.HOG joined with
// a backslash give GAMEDATA\L1\LOADING.HOG.
std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// Sets the text object of an element: its string, white and the font.
void put_text(IeScreen& screen, std::int32_t element, const std::string& text, std::uint32_t font) {
    const std::int32_t object_index = screen.element(element).text_object;
    // A negative index marks an element without a text object; it is left as it was.
    if (object_index < 0) return;
    screen.set_text(object_index, text);
    IeTextObject& object = screen.text_object(object_index);
    object.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    // draw_text_objects skips an object whose font is 0, so the text shows only once a font is set
    // here.
    object.font = static_cast<std::int32_t>(font);
}

// Returns the new element's index, or a negative value when the child could not be started; the
// playhead is touched only for a real index. Callers store the result in a slot unchecked, since a
// negative slot means absent.
std::int32_t start_with_range(IeScreen& screen, std::int32_t parent, std::string_view name,
                              float end) {
    const std::int32_t element = screen.start_child(parent, name);
    if (element >= 0) screen.element(element).playhead.set_range(0.0f, end, false);
    return element;
}

std::int32_t start_hidden(IeScreen& screen, std::string_view name) {
    const std::int32_t element = screen.start_child(0, name);
    if (element >= 0) screen.set_element_visible(element, false);
    return element;
}

// Linear search in which the first node of that name wins; -1 when there is none.
std::int32_t node_named(const IeScreen& screen, std::string_view name) {
    for (std::size_t i = 0; i < screen.nodes.size(); ++i) {
        if (screen.nodes[i].name == name) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Turns a missing font into an exception whose text ends with the handle, such as "loading frame:
// no font for handle 12", so callers may use the pointer without a test.
const GuiFont* font_of(const LoadingFrameServices& services, std::uint32_t handle,
                       const char* missing) {
    const GuiFont* font = host_slot(services.font, kFrameServices, "font")(handle);
    if (font == nullptr) throw std::runtime_error(missing + std::to_string(handle));
    return font;
}

// The special node and its pair for the length of the screen draw; the
// caller's are back afterwards, whatever the draw did.
class BackdropBand {
public:
    // The initialisers save the caller's node and pair before the body overwrites them.
    BackdropBand(IeDrawState& state, std::int32_t node)
        : state_(state), node_(state.band_node), band_(state.band) {
        state.band_node = node;
        state.band = kBackdropPair;
    }
    ~BackdropBand() {
        state_.band_node = node_;
        state_.band = band_;
    }
    // A copy would write the saved values back a second time, at the end of its own life.
    BackdropBand(const BackdropBand&) = delete;
    BackdropBand& operator=(const BackdropBand&) = delete;

private:
    IeDrawState& state_;
    std::int32_t node_;
    std::array<float, 2> band_;
};

void draw_text_objects(GuiDrawList& list, LoadingFrameState& state,
                       const LoadingFrameServices& services, std::uint64_t clock) {
    IeScreen& screen = state.screen->screen;
    // The text objects keep their clock in milliseconds.
    const auto clock_ms = static_cast<std::int32_t>(clock / 100);
    const std::int64_t margin = services.wide_margin;
    for (std::size_t i = 0; i < screen.text_objects.size(); ++i) {
        IeTextObject& object = screen.text_objects[i];
        bool shown = false;
        for (std::int32_t listed : screen.shown_texts) shown = shown || listed == std::int32_t(i);
        // Objects not listed as shown, already freed or without a font are passed over, so font_of
        // is asked only for handles that are needed.
        if (!shown || object.freed || object.font == 0) continue;
        const auto handle = static_cast<std::uint32_t>(object.font);
        const GuiFont* font = font_of(services, handle, "loading frame: no font for text handle ");
        // The scroll is stepped before the layout is built, so the layout is made from the
        // object's state for this frame. The width is measured with the same font that draws the
        // text.
        object.step_scroll(
            clock_ms, [font](const IeTextObject& o) { return ie_text_object_width(o, *font); });
        IeTextLayout layout(object, font);
        // The rectangle grows by the margin on both sides. With a margin of 50, x 100 and width
        // 200 become 50 and 300; a negative width grows away from zero, so -200 becomes -300.
        const std::int64_t x = std::int64_t{layout.x} - margin;
        const std::int64_t width = layout.width < 0 ? std::int64_t{layout.width} - 2 * margin
                                                    : std::int64_t{layout.width} + 2 * margin;
        constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
        // The sums are made in 64 bits and checked here, before the narrowing casts below could
        // change their value.
        if (x < low || x > high || width < low || width > high) {
            throw std::overflow_error(
                "loading text layout: expanded rectangle exceeds GUI coordinates");
        }
        layout.x = static_cast<std::int32_t>(x);
        layout.width = static_cast<std::int32_t>(width);
        draw_ie_text(list, layout);
    }
}

}  // namespace

// Slots start at -1, meaning no element, and node 0 stays inactive until layout_loading_screen
// activates it.
LoadingScreen::LoadingScreen(const IeFile& file, IeTextureService* textures)
    : screen(file, kLoadingScreenId, textures) {
    slots.fill(-1);
    screen.set_node_active(0, false, true);
}

std::unique_ptr<LoadingScreenAssets> build_loading_screen(DiscImage& disc,
                                                          const std::string& level) {
    const Extent hog = disc.file({"GAMEDATA", level, "LOADING.HOG"});
    LoadingScreenSources sources;
    sources.fonts = std::make_unique<GuiFontSet>(GuiFontSet::load(disc));
    sources.hog = disc.read(hog);
    // Both string readers hold references to the caller's disc and level. That is enough because
    // make_loading_screen calls them before it returns and does not keep them.
    sources.common_strings = [&disc] {
        return disc.read(disc.file({"GAMEDATA", "COMMON", "STRINGS.DAT"}));
    };
    sources.level_strings = [&disc, &level] {
        return disc.read(disc.file({"GAMEDATA", level, "STRINGS.DAT"}));
    };
    return make_loading_screen(level, std::move(sources));
}

std::unique_ptr<LoadingScreenAssets> make_loading_screen(const std::string& level,
                                                         LoadingScreenSources sources) {
    auto assets = std::make_unique<LoadingScreenAssets>();
    assets->hog_path = {"GAMEDATA", level, "LOADING.HOG"};
    assets->fonts = std::move(sources.fonts);
    const std::string hog_name = joined(assets->hog_path, '\\');
    assets->textures =
        std::make_unique<GuiHogTextures>(std::move(sources.hog), hog_name, kLoadingFirstTexture);
    const auto file_bytes = assets->textures->read_member("loading_screen.IE");
    if (!file_bytes) {
        throw std::runtime_error(hex8(render::kLoadingScreenLoad) + ": no loading_screen.IE in " +
                                 hog_name);
    }
    const IeFile file = parse_ie_file(file_bytes->data(), file_bytes->size());
    // The screen gets a plain pointer to the texture service. In LoadingScreenAssets the textures
    // are declared before the screen, so the screen is destroyed first; keep that order.
    assets->screen = std::make_unique<LoadingScreen>(file, assets->textures.get());

    // The common pool is read outside the try, so a failure there ends the build, while the
    // level's pool is optional.
    Localization strings(parse_string_pool(
        host_slot(sources.common_strings, "LoadingScreenSources", "common_strings")()));
    try {
        if (sources.level_strings) strings.add_pool(parse_string_pool(sources.level_strings()));
    } catch (const std::exception&) {
        // A level without strings of its own, or with damaged ones, shows
        // the common texts.
    }
    // Returns a copy of the text, but refers to the local string table, so the lookup must not be
    // kept beyond this function.
    const LoadingTextLookup lookup = [&strings](std::string_view key) {
        const auto text = strings.text_for_key(key);
        return text ? std::optional<std::string>(*text) : std::nullopt;
    };
    layout_loading_screen(*assets->screen, lookup, level, kLoadingFont);
    assets->frame.screen = assets->screen.get();
    assets->frame.font = kLoadingFont;
    // Stays empty when the key is missing, and draw_loading_frame then leaves out the pulsing
    // text.
    assets->frame.loading_text = lookup("LoadingText");
    return assets;
}

// Meant to run once per screen: a second run would overwrite the slots, and the indexes of the
// first elements would be lost to reset_loading_elements.
void layout_loading_screen(LoadingScreen& loading, const LoadingTextLookup& lookup,
                           const std::string& level, std::uint32_t font) {
    IeScreen& screen = loading.screen;
    auto& slots = loading.slots;
    screen.set_node_active(0, true, true);
    const std::int32_t panels = screen.find_child(0, "background_panels_group");
    // Without the panels group its four slots keep the -1 set by the constructor.
    if (panels >= 0) {
        slots[kFilmstrip] = start_with_range(screen, panels, "filmstrip", 300.0f);
        slots[kDotsBottom] = start_with_range(screen, panels, "dotsbottom", 60.0f);
        slots[kBar] = start_with_range(screen, panels, "bar", 60.0f);
        slots[kBackgroundText] = start_with_range(screen, panels, "background_text", 60.0f);
    }
    slots[kPressX] = start_hidden(screen, "pressx");

    const auto continue_text = lookup("Continue");
    // Started and hidden whether or not there is a text for "Continue".
    slots[kLoadingDataText] = screen.start_child(0, "loading_data_text");
    if (slots[kLoadingDataText] >= 0) {
        if (continue_text) put_text(screen, slots[kLoadingDataText], *continue_text, font);
        screen.set_element_visible(slots[kLoadingDataText], false);
    }
    slots[kHostSlot] = start_hidden(screen, "host");

    slots[kWhiteFlash] = start_with_range(screen, 0, "whiteflash", 17.0f);
    slots[kBackgroundMap1] = start_with_range(screen, 0, "backgroundmap1", 300.0f);
    slots[kBackgroundMap2] = start_with_range(screen, 0, "backgroundmap2", 300.0f);

    // Falls back from the tech name to the level name and last to the level string itself, so
    // there is a value to show at levelname1.
    std::optional<std::string> first = lookup("level_techname1");
    if (!first) first = lookup("level_name");
    if (!first) first = level;
    slots[kLevelName1] = screen.start_child(0, "levelname1");
    if (slots[kLevelName1] >= 0) put_text(screen, slots[kLevelName1], *first, font);

    // The second name and the briefing have no fallback: without a text their elements are not
    // started and the slots stay -1.
    if (const auto second = lookup("level_techname2")) {
        slots[kLevelName2] = screen.start_child(0, "levelname2");
        if (slots[kLevelName2] >= 0) put_text(screen, slots[kLevelName2], *second, font);
    }
    if (const auto briefing = lookup("level_briefing")) {
        slots[kBriefing] = screen.start_child(0, "briefing");
        if (slots[kBriefing] >= 0) put_text(screen, slots[kBriefing], *briefing, font);
    }
}

// With the hold at 2 the answers are false, false, true. The gate does not raise the hold again;
// draw_loading_frame does, so a caller that gets true and does not draw gets true again next time.
// With count false the hold is untouched.
bool loading_frame_gate(LoadingFrameState& state, bool count) {
    if (!count) return false;
    if (state.hold == 0) return true;
    --state.hold;
    return false;
}

void draw_loading_frame(GuiDrawList& list, IeDrawState& draw_state, LoadingFrameState& state,
                        const LoadingFrameServices& services) {
    if (!services.clock) throw std::invalid_argument("loading frame: no clock");
    if (state.screen == nullptr) throw std::invalid_argument("loading frame: no screen");
    const std::uint64_t clock = services.clock();
    // The first frame takes its own time as the previous one, so the animations advance by 0
    // instead of by the whole clock.
    if (!state.started) {
        state.last_clock = clock;
        state.started = true;
    }
    state.hold = 2;
    draw_state.flags = 0;

    if (state.loading_text) {
        // A triangle wave over one second gives the alpha: clock 25000 gives pulse 0.25 and alpha
        // 0.5, 50000 gives alpha 1, and 75000 folds back to 0.25 and alpha 0.5.
        float pulse = static_cast<float>(clock % kClockSecond) / static_cast<float>(kClockSecond);
        if (pulse > 0.5f) pulse = 1.0f - pulse;
        const std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 2.0f * pulse};
        const GuiFont* font = font_of(services, state.font, "loading frame: no font for handle ");
        std::vector<std::uint8_t> text(state.loading_text->begin(), state.loading_text->end());
        // The run ends with a zero byte, which is counted in the size passed on.
        text.push_back(0);
        draw_text_run(list, *font, text.data(), text.size(), colour,
                      kLoadingTextX - static_cast<float>(services.wide_margin), kLoadingTextY,
                      kLoadingTextDepth);
    }

    IeScreen& screen = state.screen->screen;
    // The step is in seconds: a difference of 5005 units is 0.05005. The subtraction is unsigned,
    // so the clock must not run backwards.
    screen.advance(static_cast<float>(clock - state.last_clock) / static_cast<float>(kClockSecond));
    state.last_clock = clock;
    {
        // The scope ends before the text objects are drawn, so they no longer see the backdrop's
        // pair. The node is -1 when the screen has no such node.
        const BackdropBand band(draw_state, node_named(screen, kBackdropNode));
        host_slot(services.screen_draw, kFrameServices, "screen_draw", render::kHudScreenDraw)(
            list, draw_state, screen);
    }
    draw_text_objects(list, state, services, clock);
}

void reset_loading_elements(LoadingScreen& loading) {
    if (loading.reset) return;
    IeScreen& screen = loading.screen;
    for (std::int32_t& slot : loading.slots) {
        // Absent slots, indexes past the element list and elements already freed are skipped, but
        // the slot is cleared in each case.
        if (slot >= 0 && static_cast<std::size_t>(slot) < screen.elements.size() &&
            !screen.elements[static_cast<std::size_t>(slot)].freed) {
            screen.remove_element(slot);
        }
        slot = -1;
    }
    screen.set_node_active(0, false, true);
    loading.reset = true;
}

// The pointers lead into the assets, so the map must not outlive them. emplace keeps the first
// entry, so a font page wins over a HOG image with the same handle.
std::map<std::int32_t, const Texture*> loading_textures(const LoadingScreenAssets& assets) {
    std::map<std::int32_t, const Texture*> textures;
    if (assets.fonts) {
        for (const auto& [handle, image] : assets.fonts->textures()) {
            textures.emplace(static_cast<std::int32_t>(handle), &image);
        }
    }
    if (assets.textures) {
        for (const auto& [handle, image] : assets.textures->textures()) {
            textures.emplace(handle, &image);
        }
    }
    return textures;
}

}  // namespace tovik
