// The in-game GUI host's HUD map slots: opening and closing the map screen
// over the HUD's ticker, the camera's reset, hold and release, the waypoint
// steps with the selected marker's highlight and commit, and the callouts
// of the session players while the map is open.
#include <algorithm>
#include <ostream>
#include <span>
#include <stdexcept>

#include "combat_play.h"
#include "hud_object.h"
#include "localization.h"
#include "mission_script_host.h"
#include "play_gui_host.h"
#include "gui_runtime.h"

namespace tovik {
namespace {

// The ticker's times while the map is open: map labels move on quickly and
// never time out.
constexpr float kMapRoomFadeOut = 0.25f;
constexpr float kMapMinimumDisplay = 0.5f;
constexpr float kMapMaximumDisplay = -1.0f;
// The level shared by the whole open map: hud_map_open makes it the ticker's minimum, map_commit
// sends its text at it and hud_map_close removes it. The three must use the same value, or the
// text would outlive the map or miss the level set for it.
constexpr std::uint8_t kMapTickerPriority = 2;
// The hold before the map re-centres on the held waypoint.
constexpr float kMapHoldSeconds = 0.25f;
// This value and the next are what the camera's steer returns, and they are also sent unchanged as
// the message number to the canvas.
constexpr std::uint16_t kMapStartedMoving = 16;
constexpr std::uint16_t kMapStoppedMoving = 17;
constexpr HudColour kMapTickerColour{1.0f, 1.0f, 1.0f, 1.0f};
// The radar blip's colour once a marker loses the selection; the next one is for the marker that
// gains it.
constexpr std::array<float, 4> kPlainMarker{1.0f, 1.0f, 1.0f, 1.0f};
constexpr std::array<float, 4> kSelectedMarker{0.694f, 0.345f, 0.103f, 1.0f};

// The marker list is signed while the selection works on unsigned ids. The cast keeps the bits, so
// -1 becomes 4294967295 and turns back into -1 when cast again. Order and duplicates are kept.
std::vector<std::uint32_t> as_unsigned_ids(const std::vector<std::int32_t>& ids) {
    std::vector<std::uint32_t> out;
    out.reserve(ids.size());
    for (std::int32_t id : ids) out.push_back(static_cast<std::uint32_t>(id));
    return out;
}

// The figures after the text are fixed words, not the arguments really passed. They mirror the 4,
// true, false, -1, -1 given to place_callout by both callers and have to be changed along with
// them.
std::string map_callout_line(const std::string& tag, std::int32_t id, const std::string& text,
                             const std::string& why) {
    return tag + ": 00242fa0(hud, " + std::to_string(id) + ", \"" + escape_log_text(text) +
           "\", 4, 1, 0, -1.0, -1.0) (" + why + ")";
}

}  // namespace

// The gate for the map slots: once it returns, the callers use `hud` without another check. It
// does not cover `map_screen`, which those that need it test themselves. The tag only tells which
// slot failed.
HudMapState& PlayGuiHost::map_state_required(std::uint32_t tag) {
    if (!map_state) throw_play_gui_unhosted(tag, "the HUD map (hud + 6a0) needs --gui-overlay --textured");
    if (hud == nullptr) throw_play_gui_unhosted(tag, "the HUD map without the HUD");
    return *map_state;
}

// Collects what the camera needs for one update. The yaw falls back to 0 when no source is bound,
// but a missing local player is an error because the camera has nothing to centre on.
MapCameraFrame PlayGuiHost::map_camera() {
    MapCameraFrame frame;
    frame.yaw = hud_call_b ? hud_call_b() : 0.0f;
    if (!local_player.valid) throw_play_gui_unhosted(0x26d040, "the HUD map camera without the player's id *004f82a0");
    frame.player_key = static_cast<std::uint32_t>(local_player.player);
    // The lookup is copied into the closure, so the frame does not depend on this host's member
    // staying unchanged. An unbound lookup and an unknown object both answer with no position.
    frame.position = [lookup = object_position_call](std::uint32_t key) -> std::optional<std::array<float, 4>> {
        if (!lookup) return std::nullopt;
        const std::optional<ObjectPosition> found = lookup(static_cast<std::int32_t>(key));
        if (!found) return std::nullopt;
        return found->position;
    };
    return frame;
}

void PlayGuiHost::hud_map_open() {
    HudMapState& state = map_state_required(0x26dbc0);
    // Set early because map_commit, called further down, writes the ticker text only while this
    // flag is true.
    map_open = true;
    if (!map_screen) throw_play_gui_unhosted(0x26dbc0, "the IAMAP screen *(map + 8)");
    map_screen->set_node_active(0, true, false);
    map_screen->set_node_active(map_nodes[0], true, true);
    map_screen->set_node_active(map_nodes[1], true, true);
    std::optional<std::uint32_t> player;
    if (local_player.valid) player = static_cast<std::uint32_t>(local_player.player);
    map_markers.place_player_arrow(*map_screen, map_nodes[0], player);
    // A step of zero seconds gives the camera the present yaw and player position without letting
    // time pass.
    state.camera.update(0.0f, map_camera());
    show_player_callouts();
    // A second open saves the map's own times, which the next close restores.
    ticker_times_before_map =
        std::array<float, 3>{hud->minimum_display, hud->maximum_display, hud->fade_out_for_room_time};
    // Overwritten only after the three times were saved; the other way round the close would
    // restore the map's own values.
    hud->minimum_display = kMapMinimumDisplay;
    hud->maximum_display = kMapMaximumDisplay;
    hud->fade_out_for_room_time = kMapRoomFadeOut;
    hud->set_ticker_minimum(kMapTickerPriority);
    hud->map_shown = true;
    // Comes after the ticker's times and minimum level are set, so the selected waypoint's text
    // arrives under the map's rules.
    map_commit();
    // The map opens with no followed object, no easing under way and no pending re-centre,
    // whatever the last session left in the camera.
    state.camera.followed = 0;
    state.camera.previous = 0;
    state.camera.ease_time = 0.0f;
    state.camera.refollow_time = 0.0f;
    host_log.push_back("0026dbc0: the HUD map opened (ticker 0.5 / -1 / 0.25, level 2)");
}

// Undoes the opening: arrow, callouts and screen first, then the ticker, then the camera. The
// waypoint selection and its highlight are left as they are.
void PlayGuiHost::hud_map_close() {
    HudMapState& state = map_state_required(0x26d720);
    if (!map_screen) throw_play_gui_unhosted(0x26d720, "the IAMAP screen *(map + 8)");
    map_markers.release_player_arrow(*map_screen);
    clear_player_callouts();
    map_screen->set_node_active(0, false, false);
    map_open = false;
    // Before the first open the saved times read zero.
    const std::array<float, 3> saved = ticker_times_before_map.value_or(std::array<float, 3>{});
    hud->minimum_display = saved[0];
    hud->maximum_display = saved[1];
    hud->fade_out_for_room_time = saved[2];
    // Lowers the minimum back to 0 and takes out the entries at the map's level, so that ordinary
    // notices show again and no waypoint label stays behind.
    hud->set_ticker_minimum(0);
    hud->remove_ticker_priority(kMapTickerPriority, true);
    hud->map_shown = false;
    // steer_map_camera returns at once while the map is closed, so a movement still under way
    // would not get its stop message there. It is sent here instead, and the flag is cleared even
    // when there is no runtime to tell.
    if (state.camera.moving) {
        if (runtime != nullptr) runtime->send_message(nullptr, &runtime->canvas, kMapStoppedMoving, 9, 0);
        state.camera.moving = false;
    }
    host_log.push_back("0026d720: the HUD map closed");
}

void PlayGuiHost::hud_map_reset() {
    // Resets the camera alone; the selection, the ticker and the open flag keep their values.
    map_state_required(0x26c130).camera.reset();
    host_log.push_back("0026c130: the HUD map reset");
}

// Arms the timer that hud_map_frame runs down. Each call starts the quarter second afresh, and
// hud_map_release sets it to zero.
void PlayGuiHost::hud_map_hold() { map_state_required(0x26d710).camera.refollow_time = kMapHoldSeconds; }

bool PlayGuiHost::hud_map_previous_waypoint() { return step_map_waypoint(0x26c180, false); }

bool PlayGuiHost::hud_map_next_waypoint() { return step_map_waypoint(0x26c3b0, true); }

// Shared by both directions; the waypoint list is read anew on each step. When the selection does
// not move, nothing is restyled or committed and the caller gets false.
bool PlayGuiHost::step_map_waypoint(std::uint32_t tag, bool forward) {
    HudMapState& state = map_state_required(tag);
    const std::vector<std::uint32_t> ids = as_unsigned_ids(marker_waypoints());
    const bool moved = forward ? state.selection.select_next(ids) : state.selection.select_previous(ids);
    if (moved) {
        map_highlight();
        map_commit();
    }
    return moved;
}

void PlayGuiHost::hud_map_release() {
    HudMapState& state = map_state_required(0x26d6d0);
    if (!local_player.valid) throw_play_gui_unhosted(0x26d6d0, "the player's id *004f82a0");
    // Returns the camera to the player. The timer is cleared as well, or a hold still counting
    // down could centre the waypoint after the release.
    state.camera.follow(static_cast<std::uint32_t>(local_player.player));
    state.camera.refollow_time = 0.0f;
    host_log.push_back("0026d6d0: the L1 / R1 release, centred object " +
                       std::to_string(static_cast<std::int32_t>(state.camera.followed)));
}

// Brings the marker styles in line with the selection, touching only what changed. If 5 was
// highlighted and 7 is now selected, 5 gets the plain style, 7 the selected one, and 7 is
// remembered. With no selection the old marker just goes back to plain.
void PlayGuiHost::map_highlight() {
    HudMapState& state = map_state_required(0x272ad0);
    std::optional<std::int32_t> selected;
    if (state.selection.has_selection) selected = static_cast<std::int32_t>(state.selection.selected);
    if (selected == highlighted) return;
    if (highlighted) objective_marker_style(static_cast<std::uint32_t>(*highlighted), map_nodes[2], kPlainMarker);
    if (selected) objective_marker_style(static_cast<std::uint32_t>(*selected), map_nodes[3], kSelectedMarker);
    highlighted = selected;
}

void PlayGuiHost::objective_marker_style(std::uint32_t objective, std::int32_t style_node,
                                         const std::array<float, 4>& colour) {
    const auto record = map_records.find(objective);
    // Both the map and the radar must have a sprite for the record, otherwise neither is touched
    // and the two views stay alike. The order of the tests matters: the record is read only after
    // the lookup succeeded, and the HUD only after its null check.
    const bool hosted = record != map_records.end() && hud != nullptr && hud->screen && map_screen &&
                        map_markers.sprite_of(record->second) && hud->radar_markers.sprite_of(record->second);
    if (!hosted) {
        log_unhosted_once("272ad0",
                          "00272ad0's sprites of a record the HUD hosts no radar / map sprites for (needs --combat)");
        return;
    }
    // The map takes its look from the style node, while the radar blip takes the colour, so a new
    // style needs both arguments to agree.
    map_markers.rebuild_map_sprite(*map_screen, style_node, record->second, objective);
    hud->radar_markers.set_blip_colour(*hud->screen, record->second, colour);
}

void PlayGuiHost::log_unhosted_once(const std::string& tag, const std::string& text) {
    // The insert succeeds only for a tag not seen before, so later texts under the same tag are
    // dropped. A different message needs a tag of its own.
    if (unhosted_logged.insert(tag).second) host_log.push_back(text);
}

// Separates two failures: no localization at all throws, while a key without text gives an empty
// result that the caller can replace.
std::optional<std::string> PlayGuiHost::localized_text(const std::string& key) {
    const std::optional<Localization>* localization =
        mission != nullptr ? &mission->objective_natives.inputs().localization : nullptr;
    if (localization == nullptr || !*localization) {
        throw std::runtime_error("002749b0: GetString 003fdb50 needs the localization");
    }
    const std::optional<std::string_view> text = (*localization)->text_for_key(key);
    if (!text) return std::nullopt;
    // Copied into a string so that the result does not hang on the table's storage.
    return std::string(*text);
}

// Only kind 1 takes its text from the mission's objectives; other kinds use the plain view.
MarkerView PlayGuiHost::marker_action(const ObjectiveMarker& record) {
    if (record.kind != 1) return make_marker_view(record);
    std::optional<std::string> text;
    // An objective number past the objectives has no text, as one never set.
    if (mission != nullptr && record.value > 0 &&
        static_cast<std::size_t>(record.value) <= mission->objective_natives.configuration().prototypes().size()) {
        text = mission->objective_natives.configuration().map_string(static_cast<std::uint32_t>(record.value));
    }
    return make_marker_text_view(record, text);
}

// Publishes the current selection in three places: the ticker text, the HUD's map focus and the
// camera's field of view. It runs after each change of selection and at opening. No selection, or
// one without a record, clears the text and the focus rather than leaving old ones.
void PlayGuiHost::map_commit() {
    HudMapState& state = map_state_required(0x26c570);
    const ObjectiveMarker* record = nullptr;
    // Declared outside the block because `record` points into it and is used until the end of the
    // function.
    std::vector<ObjectiveMarker> records;
    if (state.selection.has_selection && mission != nullptr) {
        records = mission->objective_natives.markers().markers();
        for (const ObjectiveMarker& r : records) {
            if (r.object_id == state.selection.selected) {
                record = &r;
                break;
            }
        }
    }
    // A closed map leaves the ticker to the ordinary notices, but the focus below is still
    // updated, so the selection carries over to the next opening.
    if (map_open) {
        std::string text;
        if (record != nullptr) {
            text = marker_display_text(marker_action(*record), true,
                                       [this](const std::string& key) { return localized_text(key); })
                       .value_or(std::string());
        }
        // An empty text is sent too, which replaces the label of a waypoint that is no longer
        // selected.
        hud->set_ticker_text(text, kMapTickerColour, kMapTickerPriority, true);
        host_log.push_back("0026c570: 003fa3f0(hud + 100, \"" + escape_log_text(text) +
                           "\", 004ff090 (1, 1, 1, 1), 2, 1)");
    }
    std::optional<ObjectPosition> object;
    if (record != nullptr) {
        if (!object_position_call) throw_play_gui_unhosted(0x40c540, "the HUD map's object lookup");
        object = object_position_call(static_cast<std::int32_t>(record->object_id));
    }
    // A record whose object cannot be found is treated like no selection for the focus; only the
    // log line tells the two apart.
    if (object) {
        hud->set_map_focus(object->handle, static_cast<std::int32_t>(record->object_id));
        host_log.push_back("0026c570: 00272d10 selects the waypoint " +
                           std::to_string(static_cast<std::int32_t>(record->object_id)));
    } else {
        hud->set_map_focus(nullptr, -1);
        host_log.push_back(std::string("0026c570: 00272d10(manager, 0)") +
                           (record != nullptr ? " (the record's object is not hosted)" : ""));
    }
    // Having an object implies the lookup is bound, so it can be called again here. The view is
    // fitted to two positions, waypoint and player, which is why a missing player object throws
    // instead of being skipped.
    if (object && local_player.valid) {
        const std::optional<ObjectPosition> player = object_position_call(local_player.player);
        if (!player) {
            throw std::runtime_error("0026c694: the player's vt +e4 (object " +
                                     std::to_string(local_player.player) + " not found)");
        }
        state.camera.fit_fov(object->position, player->position, 640.0f, 480.0f);
    }
}

std::vector<std::int32_t> PlayGuiHost::marker_waypoints() {
    if (mission == nullptr) return {};
    // Before the HUD's targets update first ran (a marker the level start
    // added while the equipment screen still stood) the live list is the
    // empty one the manager starts with: no waypoint yet.
    const MarkerObservers& markers = mission->objective_natives.markers();
    // The order of the live list is kept, since this is the list the selection steps through.
    std::vector<std::int32_t> ids;
    for (std::uint32_t id : markers.live_ids()) ids.push_back(static_cast<std::int32_t>(id));
    return ids;
}

// Lists (object id, team) for those who get a callout on the map: tracked targets that exist and
// are the local player or an agent, followed by the local player. Anyone whose team is outside 0
// to 3 is left out.
std::vector<std::pair<std::int32_t, std::int32_t>> PlayGuiHost::marker_players(std::uint32_t tag) {
    std::vector<std::pair<std::int32_t, std::int32_t>> players;
    // The team number doubles as the index of a name slot and of an agent slot, hence the limit to
    // 0 to 3.
    const auto slot_of = [this](std::int32_t id) -> std::optional<std::int32_t> {
        const std::int32_t team = network_team(id);
        if (team < 0 || team > 3) return std::nullopt;
        return team;
    };
    if (player_actor != nullptr) {
        for (const TrackedTarget& target : player_actor->hud_targets().entries) {
            // Checked inside the loop, so an unbound lookup is an error only when there is a
            // target to look up.
            if (!object_position_call) throw_play_gui_unhosted(tag, "Object_LookupById 0040c540 of a marker");
            if (!object_position_call(target.id)) continue;
            const bool local = local_player.valid && local_player.player == target.id;
            bool agent = false;
            // The first slot decides whether the agent table counts at all. Within it, validity is
            // tested with the id, so that an id left in an unused slot does not match.
            if (agent_slots[0].valid) {
                for (const AgentSlot& slot : agent_slots) agent = agent || (slot.valid && slot.player == target.id);
            }
            if (!local && !agent) continue;
            if (const std::optional<std::int32_t> slot = slot_of(target.id)) players.emplace_back(target.id, *slot);
        }
    }
    // The local player is added whether or not the targets above held them, because the tracked
    // list need not contain the player.
    if (local_player.valid && object_position_call && object_position_call(local_player.player)) {
        if (const std::optional<std::int32_t> slot = slot_of(local_player.player)) {
            players.emplace_back(local_player.player, *slot);
        }
    }
    return players;
}

// Reads the name text for a slot, so slot 2 asks for "PlayerName2". The mission's localization
// comes first and the host's own strings are used only when that is absent; a key missing from the
// chosen source throws without trying the other.
std::string PlayGuiHost::player_name_slot(std::int32_t slot, std::uint32_t tag) {
    const std::string key = "PlayerName" + std::to_string(slot);
    const Localization* source = nullptr;
    if (mission != nullptr && mission->objective_natives.inputs().localization) {
        source = &*mission->objective_natives.inputs().localization;
    } else if (strings != nullptr) {
        source = strings;
    }
    if (source == nullptr) {
        throw_play_gui_unhosted(tag, "the name slot's GetString(\"" + key + "\") (00135168)");
    }
    const std::optional<std::string_view> text = source->text_for_key(key);
    if (!text) throw std::runtime_error("00135178: GetString(\"" + key + "\") is NULL (strncpy of NULL)");
    return std::string(*text);
}

std::string PlayGuiHost::map_player_callout_name(std::int32_t slot) {
    // With an agent table the slot must lie in 0 to 3 and be valid; the range is tested before the
    // array is indexed. Without one only slot 0 exists, so a player of team 1 throws.
    const bool present = agent_slots[0].valid ? slot >= 0 && slot < 4 && agent_slots[static_cast<std::size_t>(slot)].valid
                                              : slot == 0;
    if (!present) {
        throw_play_gui_unhosted(0x2c9238, "002c9170 found no player of team " + std::to_string(slot) +
                                              " (the buffer stays unset)");
    }
    std::optional<std::string> agent;
    // Only slot 0 can carry an agent name, and not when the second listed flag is set while the
    // first is clear. The front end is asked first; the combat actor's callout agent is used only
    // when there is no front end.
    if (slot == 0 && !(listed_flags.second && !listed_flags.first) && frontend != nullptr) {
        // The front end's agent while it plays the level, as the agent name
        // slot reads it.
        agent = frontend->agent_name(0);
    } else if (slot == 0 && !(listed_flags.second && !listed_flags.first) && player_actor != nullptr &&
               player_actor->callout_agent().present && !player_actor->callout_agent().name.empty()) {
        agent = player_actor->callout_agent().name;
    }
    // Otherwise the level plays no agent (no front end, and no combat
    // session that names one): the callout takes the player's name slot
    // alone.
    const std::string name = player_name_slot(slot, 0x3fdb50);
    // The span points into `name`, which therefore has to be a named local that lives through the
    // call.
    return player_display_name(agent, std::span<const std::uint8_t>(
                                          reinterpret_cast<const std::uint8_t*>(name.data()), name.size()),
                               false);
}

void PlayGuiHost::show_player_callouts() {
    // Checked once before the loop, so that a missing text layout fails before the first callout
    // is placed.
    if (hud == nullptr || !hud->text_layout_bound) {
        throw_play_gui_unhosted(0x26d940, "the player callouts 00242fa0 need the overlay's text layout");
    }
    for (const auto& [id, slot] : marker_players(0x26d940)) {
        const std::string text = map_player_callout_name(slot);
        hud->place_callout(static_cast<std::uint32_t>(id), text, 4, true, false, -1.0f, -1.0f, nullptr);
        host_log.push_back(map_callout_line("0026d940", id, text, "origincallout2"));
    }
}

void PlayGuiHost::clear_player_callouts() {
    for (const auto& [id, slot] : marker_players(0x26d810)) {
        // Passes the same 4, true and false that the placements use. A null HUD counts as having
        // no record, so closing logs it instead of failing.
        const bool had = hud != nullptr && hud->clear_callouts(static_cast<std::uint32_t>(id), 4, true, false, false);
        host_log.push_back("0026d810: 00242b40(hud, " + std::to_string(id) + ", 4, 1, 0)" +
                           (had ? "" : " (no record)"));
    }
}

// Covers players whose marker appears after the map was opened, whom show_player_callouts could
// not have listed. States 1 and 2 are only logged, and state 0 places a callout if the map is open
// and the object is a session player on team 0 to 3.
void PlayGuiHost::map_marker_added(std::int32_t id, std::uint32_t state) {
    if (state == 1 || state == 2) {
        // One bit for each state, 2 for state 1 and 4 for state 2, so each is reported once
        // without silencing the other.
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << state);
        if ((marker_states_reported & bit) == 0) {
            marker_states_reported |= bit;
            host_log.push_back("0026c910: the map listener's highlight of a state-" + std::to_string(state) +
                               " marker is not hosted; nothing is highlighted");
        }
        return;
    }
    if (state != 0 || !map_open) return;
    if (!object_position_call) throw_play_gui_unhosted(0x26c95c, "Object_LookupById 0040c540 of an added marker");
    if (!object_position_call(id) || !is_session_player(id)) return;
    const std::int32_t slot = network_team(id);
    if (slot < 0 || slot > 3) return;
    if (hud == nullptr || !hud->text_layout_bound) {
        throw_play_gui_unhosted(0x26ca48, "the player callouts 00242fa0 need the overlay's text layout");
    }
    const std::string text = map_player_callout_name(slot);
    hud->place_callout(static_cast<std::uint32_t>(id), text, 4, true, false, -1.0f, -1.0f, nullptr);
    host_log.push_back(map_callout_line("0026c8d0", id, text, "an added marker"));
}

// Feeds both sticks to the camera while the map is open. The camera answers 0 when its motion
// neither starts nor stops, so messages and lines come at those changes and not on each frame.
void PlayGuiHost::steer_map_camera(const std::array<float, 2>& first, const std::array<float, 2>& second,
                                   std::uint32_t frame, std::ostream& out) {
    if (!map_state || !map_open) return;
    HudMapCamera& camera = map_state->camera;
    const std::int32_t answer = camera.steer(first[0], first[1], second[0], second[1]);
    if (answer == 0) return;
    if (runtime != nullptr) runtime->send_message(nullptr, &runtime->canvas, static_cast<std::uint16_t>(answer), 9, 0);
    out << "HUD map at frame " << frame << ": ";
    if (answer == kMapStartedMoving)
        out << "the sticks steer the map (message 16)\n";
    else
        out << "the map stops at pitch " << camera.pitch << ", zoom " << camera.field_of_view << " (message 17)\n";
}

// Runs whether or not the map is open, so a first waypoint can be selected and focused beforehand.
void PlayGuiHost::hud_map_frame(float seconds, std::uint32_t frame, std::ostream& out) {
    if (!map_state) return;
    HudMapState& state = *map_state;
    // The second test runs only while nothing is selected, so a choice already made is not stepped
    // on by the frame update. An empty waypoint list leaves this to be tried again next frame.
    if (!state.selection.has_selection && state.selection.select_next(as_unsigned_ids(marker_waypoints()))) {
        map_highlight();
        map_commit();
    }
    // The timer and the followed object are read before the tick so that its expiry can be
    // recognised. With 0.01 seconds left and a 0.016 second frame, the timer was above zero and
    // then is not; the line is written if the followed object changed too.
    const bool holding = state.camera.refollow_time > 0.0f;
    const std::uint32_t before = state.camera.followed;
    std::optional<std::uint32_t> held;
    if (state.selection.has_selection) held = state.selection.selected;
    state.camera.tick_refollow(seconds, held);
    if (holding && state.camera.refollow_time <= 0.0f && state.camera.followed != before) {
        out << "HUD map at frame " << frame << ": 0026d620 centres object "
            << static_cast<std::int32_t>(state.camera.followed) << " (the L1 / R1 hold)\n";
    }
    // Comes after the timer, so that an object newly centred in this frame is already the one the
    // camera moves toward.
    state.camera.update(seconds, map_camera());
    if (map_screen) map_screen->advance(seconds);
}

}  // namespace tovik
