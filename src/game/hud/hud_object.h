#pragma once
// The in-level HUD of the translated game: one object per level pass that
// owns the HUD's interface-element screen (built from "IARCADEN") and the
// state the console HUD routines kept in their HUD object: the meters, the
// gadget icon, the ammo text, the "nofire" mark, the radar and its blips,
// the PDA message list, the ticker in the info bar, the map focus, the
// interface colours and the log of the console GUI routines it stands for.
// Callouts, trackers and target locks join it with their own code.
//
// Everything runs on the game thread. Errors of its own operations read
// "HUD " + the console routine's address + ": " + a sentence.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "held_reticle.h"
#include "hud_callouts.h"
#include "hud_interface_settings.h"
#include "hud_locks.h"
#include "hud_markers.h"
#include "hud_services.h"
#include "hud_values.h"
#include "ie_screen.h"

namespace tovik {

// The data word of the weapon panel's element: the HUD's own weapon display
// (its ammo value and mode below), fitted into the panel's text box.
inline constexpr std::uint32_t kHudWeaponDisplayData = 0x634;

class HudObject {
public:
    static constexpr std::size_t kTickerSlots = 8;

    struct PdaRecord {
        bool read = false;
        std::string text;
        std::string name;
        friend bool operator==(const PdaRecord&, const PdaRecord&) = default;
    };
    struct TickerSlot {
        std::string text;
        std::array<float, 3> colour{};
        float alpha = 0;
        std::uint8_t priority = 0;  // 0: shown only when nothing else is
        bool in_use = false;
        float shown = 0;    // seconds displayed so far
        float waiting = 0;  // seconds spent waiting for display
        friend bool operator==(const TickerSlot&, const TickerSlot&) = default;
    };
    // A key's text, or none.
    using Localize = std::function<std::optional<std::string>(const std::string& key)>;

    // The text services the play session installs from the in-game GUI
    // overlay's fonts: lines a text object's text takes, line height of a
    // font key.
    using LineCount = std::function<std::int32_t(const IeTextObject&)>;
    using FontHeight = std::function<std::int32_t(std::int32_t font_key)>;
    // The index of a map record, for the map focus check.
    using MapRecordIndex = std::function<std::int32_t(const void* record)>;

    // Builds the HUD in place from the screen resource (its HOG under
    // GAMEDATA\COMMON) and the map resource, with the pending interface
    // settings of the level's interface script; the radar record only when
    // the radar is hosted. A missing required node stops the build.
    static HudObject build_parts(HudServices& services, std::uint32_t hud_address,
                                 const std::string& screen_name, const std::string& map_name,
                                 const HudInterfaceSettings& settings, bool host_radar);

    void log_call(std::string entry) { hosted_calls.push_back(std::move(entry)); }

    // Plays the meter elements toward the fills of the player's values.
    void set_meters(const HudMeterInput& meters);
    void set_ammo_text(const std::string& text, std::int32_t value, std::uint8_t mode);
    void show_gadget_icon(std::uint8_t gadget);
    void switch_gadget_icon(std::uint8_t gadget, bool on);
    void show_nofire();
    void hide_nofire();
    void show_info_bar(bool shown);
    void advance_screen(float seconds);
    void set_night_vision(bool on);
    void set_map_focus(const void* record, std::int32_t index);
    const void* focused_map_record(const MapRecordIndex& index_of) const;
    // The danger (or, environmental, the environmental) meter at this
    // level; keeps the danger meter's dim value when it gives one.
    void update_radar(bool environmental, float level, const HudDangerConfig& config);
    // The north indicator, the waypoint arrow and the player marker.
    void radar_value(const HudRadarFrame& frame);

    // Adds a radio message to the PDA list, its name (at most 30 bytes) and
    // text (at most 46) kept whole, and announces it on the ticker. Nothing
    // without a name. Answers the name and text when asked to return them.
    std::optional<std::pair<std::string, std::string>> add_pda_message(
        const std::optional<std::string>& name, const std::optional<std::string>& text,
        const Localize& localize, bool return_message);

    // A notice on the ticker in the current interface colour, priority 1,
    // not replacing; nothing for an absent text.
    void post_ticker_notice(const std::optional<std::string>& text);
    // Takes the first free slot (a full ticker drops the text); with
    // `replace`, first frees the waiting slots of the same priority and
    // fades the shown one out to make room.
    void set_ticker_text(std::string_view text, const HudColour& colour, std::uint8_t priority,
                         bool replace);
    // Once a frame: picks the next text, counts display times, fades.
    void update_ticker(float seconds);
    void remove_ticker_priority(std::uint8_t priority, bool immediately);
    void set_ticker_minimum(std::uint8_t minimum);
    void clear_ticker();
    // Recorded as the console's GUI call while the game screen is there.
    void show_subtitle(const std::string& text);

    // Interface text colour 1 while night vision colours the HUD, else 0.
    HudColour current_interface_colour() const;

    // Creates the callout of (object key, kind), or updates the text and
    // timer of the one there is; a ramp above 0 needs the lock alphas.
    bool place_callout(std::uint32_t object_key, const std::optional<std::string>& text,
                       std::uint32_t kind, bool map_callout, bool edge_capable, float timer,
                       float ramp, const HudLockAlpha* alphas);
    // False when there is no such callout. Its tracker starts closing.
    bool clear_callouts(std::uint32_t object_key, std::uint32_t kind, bool immediately,
                        bool network, bool broadcast);
    void set_callout_text(std::int32_t element, const std::optional<std::string>& text,
                          std::string_view code);
    // Once a frame: visibility, distance test and timers.
    void update_callouts(const HudCalloutUpdate& update);
    // Once a frame before drawing: refreshes tracker positions and returns
    // the trackers whose closing animation ended, for delayed deletion.
    std::vector<std::int32_t> collect_finished_trackers(const HudTrackerPosition& position);
    void delete_tracker(std::int32_t index);
    void draw_trackers(const std::optional<ConsoleMatrix>& camera_view,
                       const HudRenderCamera* camera, const HudMapView* map);
    void draw_map_path(const std::optional<ConsoleMatrix>& camera_view, const HudMapView* map);
    // Brings the callouts in line with the scripts' list: new or changed
    // entries are placed (not on the map, ramp 0), entries gone from the
    // list are cleared as the scripts' clear does. Nothing while the text
    // layout is not bound; `shown` is the list last brought in.
    void sync_script_callouts(const std::vector<HudScriptCallout>& now,
                              std::vector<HudScriptCallout>& shown);
    // Moves edge-capable callouts that leave the screen onto its edges.
    void callout_edges(const std::optional<HudCalloutEdgeCamera>& camera,
                       const HudTrackerPosition& position, float width, float height);

    // The lock element operations on this HUD's screen; the alphas may be
    // null, which refuses the lock colour.
    HudLockOps lock_ops(const HudLockAlpha* alphas);
    void lock_on(std::uint32_t object_key, std::int32_t sub_target);
    void drop_lock();
    void release_lock();
    void lock_progress(float progress, const HudLockAlpha* alphas);
    void colour_lock(float ramp, const HudLockAlpha* alphas);
    void place_thrown_marker(const ConsoleMatrix& camera, const ConsoleVector& point,
                             const std::optional<ConsoleVector>& direction);
    // The bounds-testing accessor of the tracker list.
    HudTracker& tracker(std::int32_t index, std::string_view code);
    void add_reticles(const std::vector<std::string>& names);
    HudReticleSwitch switch_reticle(std::int32_t index, const HudCrosshairRecord& held);

    LineCount line_count;
    FontHeight font_height;
    // Set by the play session once the in-game GUI overlay lends its text
    // layout; the scripts' callouts reach the HUD only while it is set.
    bool text_layout_bound = false;
    std::uint32_t hud_address = 0;
    std::int32_t thrown_marker_node = -1;
    std::int32_t target_lock_node = -1;
    std::int32_t lock_switch_node = -1;
    std::int32_t lock_tracker = -1;
    std::int32_t lock_element = -1;
    std::uint32_t reticle_capacity = 0;
    std::uint32_t reticle_count = 0;
    std::vector<std::int32_t> reticle_elements;
    std::int32_t health_meter = -1;
    std::int32_t armour_meter = -1;
    std::int32_t gadget_icon = -1;
    std::int32_t nofire = -1;
    std::int32_t current_reticle = -1;
    float danger_dim = 1.0f;
    const void* focused_map = nullptr;
    std::int32_t focused_map_index = -1;
    std::uint32_t hud_key = 0;
    std::int32_t weapon_panel = -1;
    std::int32_t ammo_element = -1;
    // The weapon display: the held weapon's model handle and its table
    // index (7: no gun when the handle is 0).
    std::int32_t ammo_value = 0;
    std::uint8_t ammo_mode = 7;
    std::uint32_t map_screen_handle = 0;
    std::uint32_t game_screen_handle = 0;
    bool map_shown = false;
    HudRadarNodes radar;
    bool radar_hosted = false;
    HudMarkerSet radar_markers;
    std::optional<IeScreen> screen;
    std::array<TickerSlot, kTickerSlots> ticker_slots{};
    std::int32_t ticker_current = -1;  // the slot shown now, -1 none
    std::uint8_t ticker_minimum = 0;
    std::int32_t info_bar_element = -1;
    std::int32_t info_bar_text = -1;
    bool fading_in = false;
    bool fading_out_after_maximum = false;
    bool fading_out_for_room = false;
    float fade_in_time = 0.5f;
    float fade_out_after_maximum_time = 5.0f;
    float fade_out_for_room_time = 0.5f;
    float minimum_display = 1.5f;
    float maximum_display = 5.0f;  // 0 or less: no maximum
    std::vector<PdaRecord> pda_messages;
    HudInterfaceSettings interface_settings;
    std::array<IeRect, 4> callout_rectangles{};
    std::uint8_t colour_index = 0;  // 0 normal, 1 night vision
    std::optional<std::uint32_t> timer_description_widget;
    std::optional<std::uint32_t> timer_value_widget;
    std::vector<std::string> hosted_calls;
    std::vector<HudCallout> callouts;
    std::vector<HudTracker> trackers;

private:
    IeScreen& live_screen();
    IeTextObject& info_text();
    void fade_ticker(float target, float seconds);
    void start_room_fade();
    void free_current_slot();
    std::int32_t callout_node(std::size_t slot) const;
    void colour_callout(std::int32_t element, float ramp, const HudLockAlpha* alphas);
    void draw_tracker(HudTracker& tracker, const std::optional<ConsoleMatrix>& camera_view,
                      const HudRenderCamera* camera, const HudMapView* map);
    void close_tracker(std::int32_t index, std::string_view code);
    std::int32_t append_lock_tracker(std::int32_t element);
};

// A player's name as callouts and lists show it: the optional prefix, then
// a blank (or a line break) and "[" 0x11 name 0x10 "]", the name being the
// buffer up to its first NUL and at most 15 bytes. The string stops growing
// past 125 bytes, where a line break ends it.
std::string player_display_name(const std::optional<std::string>& prefix,
                                 std::span<const std::uint8_t> name, bool new_line);

}  // namespace tovik
