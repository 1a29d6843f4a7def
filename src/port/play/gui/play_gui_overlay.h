#pragma once
// The in-level GUI overlay's frame step: it replays the HUD text commands
// the translated HUD code queued (the interact prompt's lines) on the
// overlay's text widget, copies the HUD text objects' states into their
// bound widgets, runs the GUI runtime and its decorator bridge, and prints
// the GUI messages of the frame.
//
// Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_screen_interact.h"
#include "hud_callouts.h"
#include "wxm_model.h"

namespace tovik {
namespace gfx {
struct StaticReplacement;
}
struct DiscImage;
class GameScreenInteract;
class GuiDecor;
class GuiDecorAssets;
class GuiFont;
struct GuiViewProjection;
class HudObject;
class IeScreen;
class PlayGuiHost;
class SceneRenderer;
struct GuiDrawList;
class WeaponModelLibrary;
struct FigureOverlay;
struct PickupMenuPreview;
struct Texture;
namespace gui {
class GuiRuntime;
struct Widget;
}  // namespace gui

// One named HUD text object's state: flags (bit value 2 visible), value
// and text.
struct HudTextObjectState {
    std::string name;
    std::uint16_t flags = 0;
    std::int32_t value = 0;
    std::string text;
};

// The button edges of the pad the overlay has taken (button bits in the low
// 16 bits): a button down when the overlay took the pad counts as pressed
// only after it has been seen up once.
struct PadEdges {
    std::uint32_t released = 0;  // seen up since the overlay took the pad
    std::uint32_t pressed = 0;   // went down this frame after being seen up
    std::uint32_t held = 0;      // down, having been seen up
    std::uint32_t previous = 0;  // last frame's held
    std::uint32_t raw = 0;       // this frame's buttons
    bool enabled = false;
    std::uint32_t consume_mask = 0xFFFFFFFFu;  // bits the next consume drops
};

// The pad's quick chat of network games and the partner command menu.
struct QuickChatState {
    bool open = false;
    std::uint32_t page = 0;  // 0 opens pages 1 to 4
};

// One model of the HUD map: the model (a mod's replacement when there is
// one), its materials' map texture indices (-1 untextured) and the disc
// model's bounds.
struct HudMapModel {
    WxmModel model;
    std::vector<std::int32_t> material_slots;
    std::array<float, 3> minimum{};
    std::array<float, 3> maximum{};
    std::shared_ptr<const gfx::StaticReplacement> replacement;
};

// The play session's way of sending work that needs the HUD side: the
// answer runs a callback at once while `ready` is set, else keeps it at the
// end of `deferred` for the session to run later. Both stay the session's.
std::function<void(std::function<void()>)> run_or_defer(bool& ready,
                                                         std::vector<std::function<void()>>& deferred);

namespace play {
// The element of an interface tree (the HUD's) that its single-child
// wrappers lead to: from the root, down through every element that has
// exactly one child and no items of its own; a child that does not follow
// its parent is refused, since the walk would never end.
std::int32_t innermost_single_child(IeScreen& tree);
}  // namespace play

class PlayGuiOverlay {
public:
    static constexpr std::uint16_t kVisible = 2;

    // The frame-step state alone, over parts the caller owns (its pointer
    // members below).
    PlayGuiOverlay();
    // The overlay of a level (--gui-overlay): reads STRINGS.DAT, the fonts
    // and GAMEGUI.GUI from the disc, builds the play GUI host, the GUI
    // runtime over it with GAMEGUI's hosted children as its canvas content,
    // the painter, the GUI renderer on the scene's device and the decorator
    // bridge, and prints the hosted-children report to `out`. The pointer
    // members then point into these parts.
    PlayGuiOverlay(DiscImage& disc, SceneRenderer& scene, GuiDecorAssets& decor_assets,
                   WeaponModelLibrary* weapons, bool partner_menu, bool network_game,
                   std::ostream& out);
    ~PlayGuiOverlay();
    PlayGuiOverlay(const PlayGuiOverlay&) = delete;
    PlayGuiOverlay& operator=(const PlayGuiOverlay&) = delete;

    // The second stage of a level's overlay: the level's STRINGS.DAT, the
    // GUI archives of NTSC.HOG for the host, the in-level mode and the
    // runtime's popup message box "POPUP".
    void host_menu(DiscImage& disc, const std::string& level);
    // Lends the HUD the overlay's fonts as its text layout, which lets the
    // scripts' callouts reach it.
    void lend_text_layout(HudObject& hud);
    // After the scene: the HUD screen, the canvas and the HUD's text
    // objects into the overlay's draw list, drawn on the scene's target,
    // then the wide side fill; the wide layout's reports go to `out`.
    void draw(SceneRenderer& scene, int clock_ms, float frame_time, HudObject* hud,
              std::uint32_t frame, const GuiViewProjection* view, std::ostream& out);
    // Only batches of one HUD screen draw, from batch `first`, on a wide
    // target: free elements leave their anchor for their layout element.
    void fix_free_hud_elements(const HudObject& hud, std::size_t first, std::uint32_t frame,
                               std::ostream& out);
    // The HUD screen's text objects that hold a text, each reported once
    // per level with its place, colour and font.
    void draw_hud_texts(IeScreen& screen, std::uint32_t frame, std::ostream& out);
    // The figures of the GUI screens (gun models and characters) with the
    // services the level lends them: the weapon models are the constructor's,
    // the decoded gun textures, weapon records, attach points and display
    // actor builders the level setup's; null for the frame-step state alone.
    FigureOverlay* figures();
    // The GUI textures the play session keeps (id to image), installed in
    // the renderer at each frame draw and removed once the map drops them;
    // the map must outlive the overlay or be handed back as null.
    void hand_textures(const std::map<std::uint32_t, Texture>* textures);
    // The front end's texture table for the length of the debrief, whose
    // pages load their pictures through the front end; null ends the lend
    // and the next frame draw removes what it installed.
    void lend_textures(const std::map<std::int32_t, Texture>* textures);
    // What the level's overlay owns; null for the frame-step state alone.
    struct Parts;
    Parts* parts() { return parts_.get(); }

    // One frame: the host's frame counter, the text commands (none: null),
    // the bindings, the runtime's update with its subtitle expiry line, the
    // bridge step, then the host's and the runtime's messages of the frame
    // with " at frame " F.
    void step(std::uint64_t frame_counter, float seconds, const GameScreenInteract* commands,
              std::uint32_t frame, std::ostream& out);
    // The commands added since the last call, in order; then the text
    // widget's visibility from the list's flags.
    void apply_text_commands(const GameScreenInteract& commands);
    // Each binding takes the first state of its name; bindings without one
    // keep their widget.
    void apply_widget_bindings(const std::vector<HudTextObjectState>& states);
    // The HUD map of the level (--gui-overlay): its models from MAPWXM.HOG,
    // their textures from MAPTEX.HOG (decoded and installed only when
    // textured), the map state and the IAMAP screen for the host; the
    // report line goes to `out`.
    void build_map(DiscImage& disc, const std::string& level, bool textured, std::ostream& out);
    // While the map is open: the visible models' surfaces and the IAMAP
    // sprites appended to `list`; the first frame's report to the stream
    // of the frame draw.
    void draw_map(GuiDrawList& list);
    // The models not wholly outside the projection, nearest first (equal
    // depths in list order); the others counted in `culled`.
    std::vector<std::size_t> visible_map_models(const std::array<float, 16>& projection,
                                                std::size_t& culled) const;
    std::vector<HudMapModel> map_models;
    bool map_drawn = false;
    std::ostream* map_out = nullptr;
    // Fits the text background to the prompt's text.
    void resize_background();

    // The loadout setup screen of a network game once its go-ahead came;
    // answers the log lines (the play session adds " at frame " F).
    std::vector<std::string> push_loadout_setup(bool open);
    // The loadout flow starts: "eqmodify" at once, or in a network game the
    // setup screen once the go-ahead comes.
    void open_loadout_modify();
    // The panel and its four texts; a text shows exactly when not empty.
    void show_text_panel(bool show, const std::array<std::string, 4>& texts);
    // One overlay frame: the runtime's state bytes and root removal, then,
    // unless the level state is 19, the pad clock by `step` and the pad.
    void advance_overlay(std::uint8_t state, std::uint8_t sub_state, std::uint32_t step);
    // Start on a fresh press toggles the start menu, unless a screen is up
    // or the level state is 19.
    void pause_shortcut(std::uint8_t state);
    bool overlay_takes_input() const;
    // What the HUD's callouts read of the overlay once its menus are hosted:
    // a page that holds the pad (the loadout, the pause menu or the port
    // menu with any of their pages), whether a screen of the runtime is up
    // (an awake popup, a focused widget) and the runtime's weapon-select
    // state. In a network game the world runs on
    // under those pages, and the names over the players' figures would
    // stand on them.
    HudCalloutGui callout_gui() const;
    // A page of the overlay takes the pad: a loadout screen, or the pause
    // or port menu with their pages (in a network game too, where the
    // world runs on under them).
    bool takes_menu_keys() const;
    // A request of the port menu's hotkey or test (`label` names which) at
    // the level's frame with the player's level-end state byte: closes an
    // open port menu, or opens it while the level is in play (0x0f) and no
    // loadout screen is up; one line says what it did.
    void port_menu_request(std::uint8_t level_state, const char* label, std::uint32_t frame, std::ostream& out);
    // The port menu is open, which holds the level's world outside a
    // network game.
    bool port_menu_holds_world() const;
    void update_pad_edges(std::uint32_t buttons);
    void consume_pad_edges();
    // The pad-record reset the GUI host runs when a screen comes to the top
    // or goes: the play session's controls then read the buttons of the reset
    // mask as released until they are let go (`host_pad_reset` hands the
    // mask on), and the GUI's own edges drop them as the consume does.
    void reset_pad_records();
    std::function<void(std::uint32_t mask)> host_pad_reset;
    // The loadout screens finished: the player's flow takes the pad again.
    void end_loadout_flow();
    // A network game's tail closed the loadout screens.
    void close_loadout_for_network();
    void set_consume_mask(std::int32_t mask) { pad_edges.consume_mask = static_cast<std::uint32_t>(mask); }
    // Finds GAMEGUI's "quickchat" and its "dpad0" to "dpad3" under `root`.
    void bind_quick_chat();
    // Open: shows "quickchat" and each entry whose text is not empty, with
    // its text; closed: hides all five. Nothing without "quickchat".
    void show_quick_chat(bool open, const std::array<std::string, 4>& texts);


    // One network player of the game as the overlay last saw it on the
    // network player map: the record (its key, then its local, status and
    // headset bytes) and whether the entry is in use.
    struct NetworkPlayerEntry {
        static constexpr std::size_t kRecordBytes = 200;
        std::array<std::uint8_t, kRecordBytes> record{};
        bool in_use = false;
    };
    static constexpr std::size_t kNetworkPlayers = 4;
    std::array<NetworkPlayerEntry, kNetworkPlayers> network_players{};
    // Each frame of a network game's play, before the debrief: the entries
    // follow the host's network player map (an index without a player is
    // released). Nothing without the LAN core or the map's lookup.
    void refresh_network_players();
    // The debrief releases every entry: its record cleared and its in-use
    // flag with it. Answers how many were in use.
    std::size_t release_network_players();

    PlayGuiHost* host = nullptr;
    gui::GuiRuntime* runtime = nullptr;
    GuiDecor* decor = nullptr;
    gui::Widget* text_widget = nullptr;
    gui::Widget* text_background = nullptr;
    // The prompt background's first shape and measured width; the fonts the
    // prompt's text is measured in (the level's overlay sets it).
    InteractBackground background_fit;
    std::function<const GuiFont*(std::uint32_t handle)> font_lookup;
    gui::Widget* root = nullptr;  // the GAMEGUI root the background is found under
    std::vector<HudTextObjectState> text_states;
    std::vector<std::pair<std::string, gui::Widget*>> widget_bindings;
    std::size_t applied_commands = 0;
    std::size_t host_log_read = 0;
    QuickChatState quick_chat_state;
    gui::Widget* quick_chat = nullptr;
    std::array<gui::Widget*, 4> quick_chat_entries{};

    bool overlay_active = false;
    bool loadout_active = false;
    bool loadout_flag = false;
    bool setup_pending = false;
    bool modal_input = false;
    // The pad clock in 1/576000 s (a 60 Hz frame is 9600).
    std::uint64_t overlay_clock = 0;
    std::uint64_t frame_count = 0;
    std::int32_t loadout_global = 0;
    bool loadout_open = false;
    gui::Widget* text_panel = nullptr;
    std::array<gui::Widget*, 4> text_panel_texts{};
    PadEdges pad_edges;
    // The two ports' buttons this frame, and at the last overlay frame.
    std::array<std::uint32_t, 2> pad_words{};
    std::array<std::uint32_t, 2> previous_pad_words{};
    // The console game's loadout word (0 when not installed).
    std::function<std::int32_t()> loadout_word;
    // The LAN core's byte 00572400: the network tail closed the loadout.
    std::function<bool()> network_tail_closed;
    // The pickup menu's preview of a handle (the combat session's
    // `menu_preview`); unset without a session, null for a handle it does
    // not know.
    std::function<const PickupMenuPreview*(std::uint32_t handle)> pickup_preview;

    // The gun an HUD element's data word names: its own weapon display
    // (0x634) or a pickup menu preview; other data is an error naming
    // `routine`. 0 shows no gun.
    std::uint32_t element_data_model(const HudObject& hud, std::uint32_t data, std::string_view routine) const;
    // The same for the draw hooks, where a HUD file's element naming no gun
    // of this level (other data, a gun not loaded) must not end the level:
    // 0 and the refusal's text, which the hooks say once; the element is
    // left empty.
    std::pair<std::uint32_t, std::string> element_model_or_refusal(const HudObject& hud, std::uint32_t data,
                                                                   std::string_view routine) const;

private:
    // The draw state's hooks of the HUD's elements that fit a gun into
    // their text box; cleared for a frame without a HUD.
    void install_element_hooks(const HudObject* hud);
    // The painter's weapon display and figure hooks, through the figures.
    void wire_figures(WeaponModelLibrary* weapons);

    std::unique_ptr<Parts> parts_;
};

}  // namespace tovik
