/*
 * Builds a mission's HUD from the disc's GUI data and the interface script, then moves it on by
 * one world step at a time. Set-up runs the script before the HUD object is built, because the
 * object is made from the settings that the script may change, and then lends pointers to the
 * script host. A step goes in a fixed order: meters and tuning, radar and markers, ticker and
 * screen, then the mission clock and the timers that run on it. The small host classes answer
 * callbacks from the HUD, cue and timer code, and throw where they have no answer. LevelHud holds
 * the state that passes from step to step, and its destructor takes the lent pointers back.
 */
#include "level_hud.h"
#include "disc_reading.h"

#include "lan_game_transport.h"
#include "lan_net_core.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <variant>

#include "actor_world.h"
#include "disc_image.h"
#include "game_sound_manager.h"
#include "hud_timers.h"
#include "gui_decor_assets.h"
#include "level_frame_loop.h"
#include "level_mission_scripts.h"
#include "marker_observers.h"
#include "mission_objective_menu.h"
#include "mission_script_host.h"
#include "play_script_bindings.h"
#include "play_gui_host.h"
#include "play_options.h"
#include "population.h"
#include "script_image.h"
#include "solo_actor_simulation.h"
#include "sound_descriptors.h"
#include "zh_math.h"

namespace tovik::play {
namespace {

constexpr std::uint32_t kHudAddress = 0x004ffb8c;

// The console's font manager table as the interface script's font natives
// see it: the HUD object keys of the overlay's three HUD fonts.
std::vector<std::uint32_t> hud_font_table(HudServices& services) {
    // The position in the table is the font number, so entry 1 is 0xF0000001, the same key that
    // set-up gives the settings as the default interface font.
    return {services.hud_object_key(0), services.hud_object_key(1), services.hud_object_key(2)};
}

void print_hud_colour(std::ostream& out, const std::array<float, 4>& c) {
    out << format_float4(c[0], c[1], c[2], c[3]);
}

std::array<float, 4> host_colour(const MissionScriptHost::Colour& c) {
    return {c.r, c.g, c.b, c.a};
}

// A 32-bit engine cell; another value is an error of the script context.
std::uint32_t hud_engine_word(MissionScriptHost& host, const std::string& name) {
    // The cell is a variant and get_if does no conversion, so a cell that holds another type
    // throws here. A float variable therefore has to arrive as its 32-bit pattern, which
    // read_hud_tuning turns back with a bit cast.
    const Value& cell = host.context.engine_cell(name);
    if (const auto* word = std::get_if<std::uint32_t>(&cell)) return *word;
    throw std::runtime_error("Script context: the engine variable " + name +
                             " does not hold a 32-bit value");
}

// Writes one summary of what the interface script set, then one line for each native call that was
// not served. With 12 calls of which 9 were served, the summary reads "12 native calls (3
// deferred)" and three lines follow. It reads the script's results, so it has to run after
// run_interface_script.
void report_interface_script(const LevelHud& level, const MissionScriptHost& host,
                             std::ostream& out) {
    const HudInterfaceSettings& settings = level.interface_settings;
    std::size_t deferred = 0;
    for (const auto& call : host.interface_calls) deferred += call.served ? 0 : 1;
    out << "Interface script iarcade::Init (00136990): " << host.interface_calls.size()
        << " native calls (" << deferred << " deferred); text colours 004f7d60 = ";
    print_hud_colour(out, settings.text_colour(0));
    out << ", 004f7d70 = ";
    print_hud_colour(out, settings.text_colour(1));
    out << "; fonts 004f7d40 = " << static_cast<unsigned>(settings.info_bar_font())
        << ", *0055a278 = 0x" << std::hex << settings.interface_font_key() << std::dec
        << "; pickup 004f7e70 = ";
    print_hud_colour(out, host_colour(host.pickup_text_colour));
    out << " (004f7e80 = " << (host.pickup_text_colour_set ? 1 : 0) << "); objectives 004f7580 = ";
    print_hud_colour(out, host_colour(host.objective_colour));
    out << ", 004f7590 = ";
    print_hud_colour(out, host_colour(host.current_objective_colour));
    out << ", 004f75a0 = ";
    print_hud_colour(out, host_colour(host.objective_success_colour));
    out << ", 004f75b0 = ";
    print_hud_colour(out, host_colour(host.objective_failure_colour));
    out << ", fonts 0048ab20 = " << static_cast<unsigned>(host.objectives_font)
        << ", 004f7560 = " << static_cast<unsigned>(host.objectives_header_font)
        << " (readers not hosted)\n";
    for (const auto& call : host.interface_calls) {
        if (call.served) continue;
        out << "Interface script call deferred: " << call.native << " with (";
        for (std::size_t i = 0; i < call.arguments.size(); ++i)
            out << (i == 0 ? "" : ", ") << call.arguments[i];
        out << ")\n";
    }
}

// Being noreturn, this lets PlayMissionCueHost::network_time end without a return value, and lets
// the timer host go straight on to its LAN call after the null check.
[[noreturn]] void refuse_solo_network_clock() {
    throw std::runtime_error("unhosted(0x42b1a0): the network clock requested in solo play");
}

// The objective counts read the mission host's objectives menu.
const MissionScriptHost& objective_host(const MissionScriptHost* host) {
    // Having no script host is an error here and not a count of zero, so a summary cannot show "0
    // of 0" for a level whose objectives were not loaded.
    if (host == nullptr) {
        throw std::runtime_error("unhosted(0x225cd0): objectives without the mission scripts");
    }
    return *host;
}

}  // namespace

// Splits the path at backslashes into the component list that the disc reader takes:
// "GAMEDATA\COMMON\X.HOG" becomes three components. Forward slashes are not separators and stay
// inside a component.
void PlayHudServices::read_hog_member(std::vector<std::uint8_t>& out, const std::string& hog_path,
                                      const std::string& member) {
    DiscPath path;
    std::string component;
    for (char c : hog_path) {
        if (c == '\\') {
            path.push_back(component);
            component.clear();
        } else {
            component.push_back(c);
        }
    }
    // The last component has no backslash after it, so the loop leaves it in hand and it is added
    // here. An empty path thus gives one empty component, and a trailing backslash gives an empty
    // last one.
    path.push_back(component);
    out = disc_.read_hog_member(path, member);
}

// The key carries just the low byte of the font number: font 2 gives 0xF0000002, and 0x102 would
// give the same key.
std::uint32_t PlayHudServices::hud_object_key(std::uint32_t font_number) {
    return 0xF0000000u | (font_number & 0xFFu);
}

// The arguments are ignored and the handle is fixed, so it identifies one HUD screen at most. The
// next method answers with a different constant, which keeps the two kinds of screen apart.
std::uint32_t PlayHudServices::hud_screen_handle(std::uint32_t, const std::string&) {
    return 0xA0000001u;
}

std::uint32_t PlayHudServices::screen_handle(const std::string&, const std::string&) {
    return 0xA0000002u;
}

// A handle is the base plus the widget's position in the list, so the third widget gets base + 2.
// PlayHudTimerHost::timer_widget undoes this by subtraction, which holds only while both classes
// see the same list in the same order. If two widgets share a name, the first one wins; an unknown
// name, or no list at all, gives no handle.
std::optional<std::uint32_t> PlayHudServices::widget_handle(std::uint32_t,
                                                            const std::string& widget) {
    if (timer_widgets == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < timer_widgets->size(); ++i) {
        if ((*timer_widgets)[i].name == widget)
            return kTimerWidgetHandleBase + static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

std::uint32_t PlayMissionCueHost::network_time() {
    refuse_solo_network_clock();
}

std::int32_t PlayMissionCueHost::par_time(std::uint8_t asked) {
    // One par time is loaded, for one session mode. A question about the other mode throws, since
    // the stored number would be a wrong answer to it.
    if (asked != mode) {
        throw std::runtime_error(
            "unhosted(0x330c30): the loaded par time does not match the session mode");
    }
    if (!par_time_seconds) {
        throw std::runtime_error(
            "unhosted(0x330c30): par time: " +
            (par_time_reason.empty() ? std::string("no AWARDS level rows") : par_time_reason));
    }
    return *par_time_seconds;
}

std::uint32_t PlayMissionCueHost::objective_total() {
    return mission_objective_total(objective_host(mission_host));
}

std::uint32_t PlayMissionCueHost::objectives_complete() {
    return mission_objectives_complete(objective_host(mission_host));
}

// Turns a cue number into a sound name for this level and plays it. Without a script host, level 0
// is used for the lookup. The log line is written whether or not there is a sound manager, so a
// silent run still shows which cues were due.
void PlayMissionCueHost::mission_cue(std::int32_t cue) {
    const std::int32_t level =
        mission_host != nullptr
            ? static_cast<std::int32_t>(mission_host->objective_natives.inputs().level_number)
            : 0;
    const std::optional<std::string> name = sound_descriptor_name(level, 0x15, cue);
    if (out != nullptr) {
        *out << "Mission time cue at frame " << frame << ": 00245400(0x15, " << cue << ") -> "
             << name.value_or("(cue <= 0: nothing)")
             << (name && sound == nullptr ? " (no sound)" : "") << "\n";
    }
    if (name && sound != nullptr) sound->deliver(voice_line_message(*sound, *name));
    // A cue without a name is recorded as an empty string, so the list keeps one entry per call,
    // in call order.
    cues_played.push_back(name.value_or(""));
}

TimerTextWidget& PlayHudTimerHost::timer_widget(std::uint32_t handle) {
    if (timer_widgets == nullptr) {
        throw std::runtime_error("unhosted(0x244d10): the HUD timer text widgets");
    }
    // The range is checked before the subtraction is used as an index. With four widgets, base + 3
    // is the last handle accepted and base + 4 throws. The result is a reference into the list
    // itself, so the setters below change the hosted widget directly.
    if (handle < kTimerWidgetHandleBase ||
        handle - kTimerWidgetHandleBase >= timer_widgets->size()) {
        throw std::runtime_error("00244d10: timer widget handle " + std::to_string(handle) +
                                 " is not a hosted GAMEGUI widget");
    }
    return (*timer_widgets)[handle - kTimerWidgetHandleBase];
}

std::uint16_t PlayHudTimerHost::widget_flags(std::uint32_t widget) {
    return timer_widget(widget).flags;
}

void PlayHudTimerHost::set_widget_flags(std::uint32_t widget, std::uint16_t flags) {
    timer_widget(widget).flags = flags;
}

void PlayHudTimerHost::set_widget_colour(std::uint32_t widget, const std::array<float, 4>& colour) {
    timer_widget(widget).colour = colour;
}

void PlayHudTimerHost::set_widget_text(std::uint32_t widget, const std::string& text) {
    TimerTextWidget& record = timer_widget(widget);
    // The text passed in can be the widget's own string, read from the same record; in that case
    // there is nothing to copy.
    if (&record.text != &text) record.text = text;
}

std::uint32_t PlayHudTimerHost::widget_text_length(std::uint32_t widget) {
    return static_cast<std::uint32_t>(timer_widget(widget).text.size());
}

// Passes an expiry on to the mission scripts. The flag for the global timer (kind 1) is set before
// the host check, so it stays set even when the call then throws. The personal value is reduced to
// 0 or 1 for the script message, while the log shows it as it came.
void PlayHudTimerHost::timer_expired(std::uint8_t kind, std::int32_t personal) {
    if (kind == 1) global_expired = true;
    if (mission_host == nullptr) {
        throw std::runtime_error("unhosted(0x244d10): TimerExpiredMsg without the mission scripts");
    }
    const bool handled = mission_host->deliver_timer_expired(personal != 0 ? 1 : 0);
    // The message has been delivered by this point; without an output stream just the log line is
    // dropped.
    if (out == nullptr) return;
    *out << "TimerExpiredMsg at frame " << frame << ": HUD timer " << (kind == 1 ? "+6c4" : "+6ac")
         << " expired (kind " << static_cast<unsigned>(kind) << ", value " << personal
         << ") -> player" << (handled ? ": script handler" : ": no script handler, dropped")
         << "\n";
}

std::uint32_t PlayHudTimerHost::network_time() {
    if (lan_core == nullptr) refuse_solo_network_clock();
    // The network clock in milliseconds, as the console's own routine
    // answers it (the host's clock, or a joiner's with its offset).
    const std::uint32_t args[] = {0};
    return lan_core->call(lan_core->memory, 0x0042B1A0, args);
}

// Solo play has no LAN core and answers false, so callers can ask without first checking for a
// network game.
bool PlayHudTimerHost::is_network_host() {
    return lan_core != nullptr && lan_core->transport.is_host();
}

// A snapshot for report_expiries. step_level_hud takes it just before update_hud_timers, because
// after the update a timer that has expired can't be told from one that was not running.
PlayHudTimerHost::Running PlayHudTimerHost::running() const {
    return {update_fields.personal.running, update_fields.global.running};
}

// Finds expiries by comparing the snapshot with the timers as they stand now: running before and
// stopped after counts as one. A timer that was idle before the update gives no line. The personal
// timer is handled first because the global part returns early when that timer did not stop.
void PlayHudTimerHost::report_expiries(Running before, float mission_clock, std::int64_t wall_ms,
                                       std::ostream& lines) {
    if (before.personal && !update_fields.personal.running) {
        lines << "HUD timer +6ac expired at frame " << frame << ": end " << update_fields.personal.end
              << ", mission clock " << mission_clock << ", wall " << wall_ms
              << " ms (personal: TimerExpiredMsg kind 2 on this console)\n";
    }
    if (!before.global || update_fields.global.running) return;
    global_expired = true;
    // The end time is formatted in a stream of its own, so that fixed notation with three decimals
    // (12.5 becomes "12.500") does not stick to the caller's stream and change the numbers printed
    // after it.
    std::ostringstream end;
    end.setf(std::ios::fixed, std::ios::floatfield);
    end.precision(3);
    end << update_fields.global.end;
    lines << "HUD timer +6c4 expired at frame " << frame << ": end " << end.str();
    if (lan_core != nullptr) {
        // The console's clock routine answers the session's network time
        // for 0 and this console's own clock for 1.
        const std::uint32_t session[] = {0};
        const std::uint32_t local[] = {1};
        const std::uint32_t session_ms = lan_core->call(lan_core->memory, 0x0042B1A0, session);
        const std::uint32_t local_ms = lan_core->call(lan_core->memory, 0x0042B1A0, local);
        lines << ", session clock " << session_ms << " ms, local LAN clock " << local_ms << " ms";
    } else {
        lines << ", mission clock " << mission_clock;
    }
    lines << ", wall " << wall_ms << " ms; TimerExpired "
          << (!bound() || is_network_host() ? "posted (authority)"
                                            : "not posted (client, 005721c0 clear)")
          << "\n";
}

// Par time, objective counts and cues are answered by PlayMissionCueHost. On the timer host these
// four calls throw, so a timer update that came to need one of them would stop with a message and
// not go on with an invented number.
std::int32_t PlayHudTimerHost::par_time(std::uint8_t) {
    throw std::runtime_error("HUD timers: par time not read");
}

std::uint32_t PlayHudTimerHost::objective_total() {
    throw std::runtime_error("HUD timers: objective total not read");
}

std::uint32_t PlayHudTimerHost::objectives_complete() {
    throw std::runtime_error("HUD timers: objectives not read");
}

void PlayHudTimerHost::mission_cue(std::int32_t) {
    throw std::runtime_error("HUD timers: no mission cue");
}

void PlayHudTimerHost::log_value_timer(std::ostream& lines) {
    const std::uint32_t handle = update_fields.global.value_widget;
    if (handle == 0 || timer_widgets == nullptr) return;
    const TimerTextWidget& widget = timer_widget(handle);
    const bool shown = (widget.flags & HudTimerWidgets::kShown) != 0;
    // A line is written when the widget is shown or hidden, and again every 300 frames while it
    // stays shown. Shown and logged at frame 100, it is next logged at frame 400 unless it is
    // hidden earlier. A widget that stays hidden adds nothing to the log.
    if (shown == logged_shown && !(shown && frame >= last_log_frame + 300)) return;
    lines << "HUD timer widget at frame " << frame << ": value_timer ";
    if (shown) {
        lines << "shown \"" << widget.text << "\"";
    } else {
        lines << "hidden";
    }
    lines << " colour (" << widget.colour[0] << ", " << widget.colour[1] << ", " << widget.colour[2]
        << ", " << widget.colour[3] << ")\n";
    logged_shown = shown;
    last_log_frame = frame;
}

// Runs while the player and the script host still exist, since it calls into both; they have to
// outlive this object. Each host pointer is cleared only if it still points here, so a HUD that
// has since taken the host's slot keeps it.
LevelHud::~LevelHud() {
    if (pad_prompt_installed && player != nullptr) release_pad_interact_prompt(*player);
    if (host == nullptr) return;
    if (hud && host->hud == &*hud) host->hud = nullptr;
    if (host->interact_prompt == &interact) host->interact_prompt = nullptr;
}

// Needs a mission with a script host and throws without one. The host must outlive the returned
// LevelHud, which keeps its address and captures it by reference in a callback.
std::unique_ptr<LevelHud> set_up_mission_hud(DiscImage& disc, const PlayOptions& options,
                                             MissionScriptLevel& mission, std::ostream& out) {
    if (!mission.host) {
        throw std::runtime_error("The HUD set-up needs the mission script host");
    }
    MissionScriptHost& host = *mission.host;
    auto level = std::make_unique<LevelHud>();
    level->gui_overlay = options.gui_overlay;
    level->map_marker = options.map_marker;
    level->waypoint = options.waypoint;
    level->player = mission.player;
    // The decorator assets are loaded just for the drawn GUI. Otherwise decor stays null, and the
    // services below are built with that null pointer, so this block has to come before them.
    if (options.gui_overlay) {
        level->decor = std::make_unique<GuiDecorAssets>(disc);
        load_decor_ie(*level->decor, "IARCADEN");
    }
    level->services = std::make_unique<PlayHudServices>(disc, level->decor.get());
    {
        const DiscReadingScope reading;
        const std::vector<std::uint8_t> gui = load_gui_file(disc, "GAMEGUI");
        level->game_gui = parse_gui_file(gui.data(), gui.size());
    }

    // The interface data at its defaults, then the interface script.
    HudInterfaceSettings& settings = level->interface_settings;
    // These defaults go in before the script runs, so whatever the script sets replaces them. Set
    // after it, they would wipe out the script's choices.
    settings.set_interface_font_key(level->services->hud_object_key(1));
    settings.set_current_text_colour({1.0f, 1.0f, 0.0f, 1.0f});
    const std::vector<std::uint32_t> fonts = hud_font_table(*level->services);
    {
        const DiscReadingScope reading;  // the interface script's image
        const std::vector<std::uint8_t> image =
            disc.read_hog_member({"GAMEDATA", "COMMON", "IARCADEN.HOG"}, "IARCADE.SO");
        host.run_interface_script(parse_script_image(image), &settings, fonts);
    }
    report_interface_script(*level, host, out);

    level->hud.emplace(HudObject::build_parts(*level->services, kHudAddress, "IARCADEN", "IAMAP",
                                              settings, options.gui_overlay));
    // The HUD object lives inside the LevelHud on the heap. Returning the unique_ptr moves the
    // pointer and not the object, so this address and those given to the bindings below stay valid
    // for the caller.
    host.hud = &*level->hud;
    level->host = &host;
    level->headshots.scripts = &host;
    host.interact_prompt = &level->interact;
    PlayHudCombatBindings& bindings = level->combat_bindings;
    bindings.hud = &*level->hud;
    bindings.drawn = options.gui_overlay;
    bindings.lock_alphas = [&host] { return script_lock_alphas(host); };
    // Captures the address of the headshots member and not the local unique_ptr, which is emptied
    // when the function returns.
    bindings.headshot_popup = [headshots = &level->headshots](std::int32_t object) {
        headshots->popup(object);
    };
    level->timers = std::make_unique<PlayHudTimerHost>();
    level->timers->mission_host = &host;
    return level;
}

void report_level_hud(const LevelHud& level, std::ostream& out) {
    if (!level.hud || !level.hud->screen) return;
    const IeScreen& screen = *level.hud->screen;
    out << "HUD object (00245f00): screen IARCADEN.IE " << screen.nodes.size() << " nodes, "
        << screen.elements.size() << " elements, ticker element " << level.hud->info_bar_element
        << (level.gui_overlay ? ", drawn by 003e7670 (--gui-overlay)\n"
                              : ", not drawn without --gui-overlay\n");
}

// Starts from the default configurations, which stand as they are when there is no script host. It
// runs in each HUD step, before the radar and the blips, so a value that a script changes takes
// effect in the same step.
void read_hud_tuning(LevelHud& level) {
    level.radar_config = HudRadarConfig{};
    level.danger_config = HudDangerConfig{};
    if (level.host == nullptr) return;
    MissionScriptHost& host = *level.host;
    auto word = [&](const char* name) { return hud_engine_word(host, name); };
    // The script keeps floats as raw words, so the bits are reinterpreted: 0x3F800000 reads as
    // 1.0, where a numeric cast would give 1065353216. The frame numbers and the pixel radius are
    // true integers and are cast by value.
    level.danger_config.magnitude = std::bit_cast<float>(word("game::DangerMag"));
    level.danger_config.first_frame = static_cast<std::int32_t>(word("game::dangerFirstFrame"));
    level.danger_config.last_frame = static_cast<std::int32_t>(word("game::dangerLastFrame"));
    level.danger_config.dim_frame = static_cast<std::int32_t>(word("game::dangerDimFrame"));
    level.radar_config.radius = static_cast<std::int32_t>(word("game::RadarPixWid"));
    level.radar_config.inner_distance = std::bit_cast<float>(word("game::RadarMaxDist"));
    level.radar_config.inner_scale = std::bit_cast<float>(word("game::RadarMaxScale"));
}

// The throwing form of lookup_hud_waypoint, for an object named on the command line: an ID that
// nothing has ends the run with a message. Callers that can go on without the object use the
// lookup itself.
HudWaypointObject find_hud_waypoint(const HudWaypointWorld& world, std::int32_t id) {
    if (const std::optional<HudWaypointObject> found = lookup_hud_waypoint(world, id)) return *found;
    throw std::runtime_error("--waypoint " + std::to_string(id) + ": no such actor or GOB");
}

// Actors are searched before GOBs, so an ID found in both means the actor. actor_object_ids runs
// parallel to the actor list: entry i is the ID of actor i. The wanted ID is compared as unsigned,
// so -1 matches 0xFFFFFFFF.
std::optional<HudWaypointObject> lookup_hud_waypoint(const HudWaypointWorld& world, std::int32_t id) {
    const auto wanted = static_cast<std::uint32_t>(id);
    for (std::size_t i = 0; i < world.actor_object_ids.size(); ++i) {
        if (world.actor_object_ids[i] != wanted) continue;
        // The ID is known but its actor is not in the world. This leaves the actor search and
        // still tries the GOBs.
        if (world.actors == nullptr || i >= world.actors->size()) break;
        return HudWaypointObject{false, i, 0, &world.actors->actor(i)};
    }
    if (world.population != nullptr) {
        const std::vector<PopulationObject>& gobs = world.population->objects;
        for (std::size_t i = 0; i < gobs.size(); ++i) {
            // A GOB's key is its position in the population added to 0xB0000000, so the sixth
            // object gets 0xB0000005. Actors carry 0 in this field.
            if (gobs[i].id == wanted) return HudWaypointObject{true, i, 0xB0000000u + i, &gobs[i]};
        }
    }
    return std::nullopt;
}

std::array<float, 4> hud_waypoint_position(const HudWaypointWorld& world,
                                           const HudWaypointObject& object) {
    // The index is checked again here because the object may have been found in an earlier step
    // and kept, as step_hud_radar does with its waypoint.
    if (!object.gob) {
        if (world.actors == nullptr || object.index >= world.actors->size()) {
            throw std::runtime_error("--waypoint: an object the sandbox does not host");
        }
        return world.actors->actor(object.index).world_transform();
    }
    if (world.population == nullptr || object.index >= world.population->objects.size()) {
        throw std::runtime_error("--waypoint: an object the sandbox does not host");
    }
    if (!world.gobs_placed) {
        throw std::runtime_error("--waypoint: a GOB's +e4 needs --combat --mission-scripts");
    }
    const PopulationObject& gob = world.population->objects[object.index];
    return {gob.position.x, gob.position.y, gob.position.z, 1.0f};
}

namespace {

// --map-marker: once the scripts have placed the marker, its display text
// goes on the ticker as a map label would (priority 2, replacing); until
// then the search is repeated every step.
void show_map_marker(LevelHud& level, FrameLoop& loop) {
    // Works once per level: after the text has been shown, the flag ends the search for good.
    // Until a marker with the wanted ID turns up, the loop finds nothing and the next step tries
    // again.
    if (!level.map_marker || level.map_marker_shown || level.host == nullptr) return;
    for (const ObjectiveMarker& marker : level.host->objective_natives.markers().markers()) {
        if (marker.object_id != *level.map_marker) continue;
        if (marker.kind == 1) {
            throw std::runtime_error(
                "unhosted(0x00274a60): --map-marker on a kind-1 record (its label is the "
                "objective's +6c)");
        }
        const std::optional<Localization>& localization =
            level.host->objective_natives.inputs().localization;
        if (!localization) {
            throw std::runtime_error("002749b0: GetString 003fdb50 needs the localization");
        }
        const std::optional<std::string> text = marker_display_text(
            make_marker_view(marker), true,
            [&localization](const std::string& key) -> std::optional<std::string> {
                const std::optional<std::string_view> found = localization->text_for_key(key);
                if (!found) return std::nullopt;
                return std::string(*found);
            });
        loop.out << "HUD map marker at frame " << loop.frame << ": " << marker.object_id
                 << " cue \"" << marker.name << "\" -> 002749b0 \"" << text.value_or("(null)")
                 << "\" (--map-marker: 0026c570 -> 003fa3f0 ticker)\n";
        // A marker without display text still counts as shown: the ticker gets an empty string,
        // while the log line above says "(null)".
        level.hud->set_ticker_text(text.value_or(std::string()), HudColour{1.0f, 1.0f, 1.0f, 1.0f},
                                   2, true);
        level.map_marker_shown = true;
        return;
    }
}

// The radar's frame from the update fields: the player, the camera's rows
// and, with --waypoint, the selected object. The object is found and the
// HUD map focused on it once the HUD's screen is bound; the radar's arrow
// towards it is reported when it flips.
void step_hud_radar(LevelHud& level, FrameLoop& loop) {
    HudObject& hud = *level.hud;
    HudRadarFrame frame;
    if (level.waypoint) {
        // The lookup is done once and the result kept, while the position below is read anew in
        // each step, so the arrow follows an actor that moves. An unknown ID throws on the first
        // step that gets here.
        if (!level.waypoint_object) {
            const HudWaypointObject found =
                find_hud_waypoint(level.waypoint_world, *level.waypoint);
            hud.set_map_focus(found.record, static_cast<std::int32_t>(found.index));
            loop.out << "HUD waypoint at frame " << loop.frame << ": 00272d10 selects "
                     << *level.waypoint
                     << " (--waypoint, port-only stand-in for the map screen's selection)\n";
            level.waypoint_object = found;
        }
        frame.waypoint = hud_waypoint_position(level.waypoint_world, *level.waypoint_object);
        frame.has_waypoint = true;
    }
    // Comes after the waypoint block on purpose: the map is focused on the waypoint even when the
    // HUD has no radar.
    if (!hud.radar_hosted || level.player == nullptr) return;
    frame.player = level.player->world_transform();
    frame.maximum_distance = level.radar_config.inner_distance;
    // Stands in until the camera can give its rows: axes along the world's own and a view along
    // +y. The heading then keeps its default.
    frame.orientation = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
    frame.facing = {0.0f, 1.0f, 0.0f, 0.0f};
    if (level.camera_rows) {
        if (const auto rows = level.camera_rows()) {
            for (std::size_t r = 0; r < 3; ++r) frame.orientation[r] = (*rows)[r];
            // The camera looks along its second axis; the radar turns with
            // its heading about the vertical.
            frame.facing = (*rows)[1];
            // With atan2's usual y, x order, a camera looking along +y gives heading 0, and one
            // looking along +x gives -atan2(-1, 0), a quarter turn of about +1.571. The vertical
            // part of the view direction is left out.
            frame.heading = -zh_math::atan2f(-(*rows)[1][0], (*rows)[1][1]);
        }
    }
    hud.radar_value(frame);
    const std::int32_t arrow = hud.radar.selected_waypoint;
    if (!frame.has_waypoint || arrow < 0) return;
    // Read after radar_value has run for this step, then compared with the last reported state, so
    // the log gets a line when the arrow flips and not in each step.
    const bool shown = hud.screen->element(arrow).shown;
    if (shown == level.waypoint_arrow_shown) return;
    const float dx = frame.waypoint[0] - frame.player[0];
    const float dy = frame.waypoint[1] - frame.player[1];
    const float dz = frame.waypoint[2] - frame.player[2];
    loop.out << "HUD waypoint at frame " << loop.frame << ": arrow " << (shown ? "shown" : "hidden")
             << " (distance " << std::sqrt(dx * dx + dy * dy + dz * dz) << ", RadarMaxDist "
             << frame.maximum_distance << ")\n";
    level.waypoint_arrow_shown = shown;
}

// The mission's objective markers whose objects are gone are ended.
void step_objective_markers(LevelHud& level, FrameLoop& loop) {
    // Without the callback nothing can tell which objects are gone, so all markers are kept.
    if (level.host == nullptr || !level.marker_object_known) return;
    MarkerObservers& markers = level.host->objective_natives.markers();
    const std::size_t before = markers.markers().size();
    markers.update(level.marker_object_known);
    const std::size_t after = markers.markers().size();
    if (after != before) {
        loop.out << "HUD objective markers at frame " << loop.frame << ": 00273b40 ends "
                 << before - after << " record(s) whose object is gone\n";
    }
}

// The scripts' marker notices since the last step join the objective-
// marker queue, which builds and removes their radar and map records.
void queue_objective_markers(LevelHud& level, FrameLoop& loop) {
    if (level.host == nullptr) return;
    const std::vector<ObjectiveMarkerEvent>& events = level.host->objective_natives.marker_events();
    PlayObjectiveMarkers& markers = level.objective_markers;
    // The counter is a cursor into the host's list of notices, which is read here and not emptied.
    // With 3 handled and 5 in the list, entries 3 and 4 are queued and the cursor ends at 5. This
    // relies on the list only growing.
    for (; level.marker_events_queued < events.size(); ++level.marker_events_queued) {
        const ObjectiveMarkerEvent& event = events[level.marker_events_queued];
        // The queue stores the kind in one byte. Without this check, 256 would be cut to 0 and
        // taken for another kind.
        if (event.marker.kind > 0xFFu) {
            throw std::runtime_error("HUD objective marker: kind " + std::to_string(event.marker.kind) +
                                     " of object " + std::to_string(event.marker.object_id) +
                                     " does not fit the marker's byte");
        }
        markers.queue.push_back({event.action == MarkerAction::removed, event.marker.object_id,
                                 static_cast<std::uint8_t>(event.marker.kind)});
    }
    markers.hud = &*level.hud;
    markers.frame = &loop.frame;
    markers.out = &loop.out;
    // Runs in steps without new notices too, so entries that are still in the queue get their
    // turn.
    markers.run();
}

// The HUD targets' blips: the combat frames' changes reach the radar, faded
// blips are released a tenth of a second after their fade ends, and the
// live ones are placed around the player as the camera turns the radar.
// The same targets on the overlay's map screen: each change reaches the
// map's sprites, faded sprites are released a tenth of a second later (kept
// without the scripts' scheduler) and the live ones lie where their objects
// stand, at the map's sprite scale, whether the map is shown or not, so an
// opened map shows them in place at once.
void step_target_map_sprites(LevelHud& level, FrameLoop& loop, const std::vector<HudSpriteEvent>& events) {
    PlayGuiHost* host = level.objective_markers.host;
    // The overlay sets this host when it is built and clears it when it goes, so without an
    // overlay the map part is skipped and the radar goes on alone.
    if (host == nullptr || !host->map_screen) return;
    IeScreen& screen = *host->map_screen;
    HudMarkerSet& sprites = host->map_markers;
    const HudObject& hud = *level.hud;
    for (const HudSpriteEvent& event : events) {
        // Operation 0 adds a sprite, so its key may be new. Any other operation on a key the map
        // does not have is dropped.
        if (event.operation != 0 && !sprites.sprite_of(event.key)) continue;
        sprites.update_map_sprite(screen, host->map_nodes, event, hud.danger_dim, level.danger_config.magnitude);
    }
    for (const std::size_t faded : sprites.collect_faded(screen, level.blip_object_alive)) {
        if (level.host != nullptr) level.map_sprite_releases.push_back({faded, loop.game_time + 0.1});
    }
    // std::erase_if applies the test once to each entry, so the release can be done inside it:
    // true both frees the sprite and drops its entry. A sprite that faded at 12.0 waits until the
    // first step whose game time has reached 12.1.
    std::erase_if(level.map_sprite_releases, [&](const LevelHud::BlipRelease& r) {
        if (r.due > loop.game_time) return false;
        sprites.release_map_sprite(screen, r.sprite);
        return true;
    });
    if (level.map_sprite_pose) {
        const float scale = host->map_state ? host->map_state->camera.sprite_scale : 1.0f;
        sprites.place_map_sprites(screen, level.map_sprite_pose, scale);
    }
}

void step_target_blips(LevelHud& level, FrameLoop& loop) {
    HudObject& hud = *level.hud;
    // Takes the whole list and leaves an empty one, so a change is handled once. The map and the
    // radar work from the same copy. Changes that arrive while no radar is hosted are used up here
    // and not saved for later.
    const std::vector<HudSpriteEvent> events = std::exchange(level.target_sprites, {});
    step_target_map_sprites(level, loop, events);
    if (!hud.radar_hosted) return;
    HudMarkerSet& blips = hud.radar_markers;
    IeScreen& screen = *hud.screen;
    for (const HudSpriteEvent& event : events) {
        if (hud.radar.triangle < 0) {
            if (!level.blips_without_nodes_reported)
                loop.out << "HUD blips at frame " << loop.frame
                         << ": the HUD screen has no \"radartriangle\" node; its targets are not on the radar\n";
            level.blips_without_nodes_reported = true;
            break;
        }
        // A change of a blip the radar never had (its add came before the
        // radar) has nothing to change.
        if (event.operation != 0 && !blips.sprite_of(event.key)) continue;
        blips.update_blip(screen, hud.radar, event, hud.danger_dim, level.danger_config.magnitude);
    }
    for (const std::size_t faded : blips.collect_faded(screen, level.blip_object_alive)) {
        // Without the script host no release is queued, and the faded blip keeps its place. The
        // notice is printed once per level.
        if (level.host == nullptr) {
            if (!level.blips_without_scheduler_reported)
                loop.out << "HUD blips: the deferred release 003cb230 needs --mission-scripts (its event "
                            "queue); released blips stay\n";
            level.blips_without_scheduler_reported = true;
            continue;
        }
        level.blip_releases.push_back({faded, loop.game_time + 0.1});
    }
    std::erase_if(level.blip_releases, [&](const LevelHud::BlipRelease& r) {
        if (r.due > loop.game_time) return false;
        blips.release_blip(screen, r.sprite);
        return true;
    });
    if (level.blip_pose && level.player != nullptr && level.camera_rows) {
        // When the camera has no rows yet, the blips stay where they were last placed.
        if (const auto rows = level.camera_rows()) {
            HudRadarViewInput view;
            view.camera = *rows;
            view.player[3] = level.player->world_transform();
            view.valid = true;
            blips.place_blips(screen, radar_view_matrix(view), level.blip_pose, level.radar_config);
        }
    }
    const std::size_t live = blips.live_count();
    if (live != level.blips_reported) {
        loop.out << "HUD blips at frame " << loop.frame << ": " << live << " radar blips ("
                 << blips.sprites.size() << " built)\n";
        level.blips_reported = live;
    }
}

// The HUD's weapon display: the player's ammo text and weapon value, set
// on the HUD's "ammocount" when they change (a text set again would restart
// its scroll and fade each step).
void show_weapon_state(LevelHud& level) {
    // Needs both a source for the weapon's state and the HUD's ammo element, and does nothing if
    // either is absent.
    if (!level.weapon_state || level.hud->ammo_element < 0) return;
    const HudWeaponState now = level.weapon_state();
    if (level.weapon_shown == now) return;
    level.hud->set_ammo_text(now.ammo_text, static_cast<std::int32_t>(now.weapon_value),
                             static_cast<std::uint8_t>(now.second));
    level.weapon_shown = now;
}

// Port-only: the player's health and armour and where their meter elements
// stand, in every step in which one of them changed (the level's first
// step only sets the baseline), so a run shows the meters playing towards
// what the hits leave.
void report_hud_meters(LevelHud& level, FrameLoop& loop) {
    if (level.player == nullptr || !level.hud->screen) return;
    HudObject& hud = *level.hud;
    const ActorHealth& health = level.player->health();
    const auto meter = [&hud](std::int32_t element) {
        if (element < 0) return std::string("absent");
        const IePlayhead& playhead = hud.screen->element(element).playhead;
        std::ostringstream text;
        text << "at " << playhead.time;
        // A meter in motion shows where it is and where it is going, such as "at 0.5 (to 0.25)".
        // Direction 0 means it is at rest, and just its time is shown.
        if (playhead.direction != 0.0f) text << " (to " << playhead.end << ")";
        return text.str();
    };
    std::ostringstream now;
    now << "health " << health.hit_points << " of " << health.max_hit_points << ", meter "
        << meter(hud.health_meter) << "; armour " << health.armour << " of " << health.max_armour
        << ", meter " << meter(hud.armour_meter);
    // Has to be read before the text is stored below, since an empty stored text is what marks the
    // first step.
    const bool first = level.meters_reported.empty();
    if (now.str() == level.meters_reported) return;
    level.meters_reported = now.str();
    if (!first) loop.out << "HUD meters at frame " << loop.frame << " (port-only): " << now.str() << "\n";
}

}  // namespace

// Does nothing without a HUD object or a player. The prompt keeps pointers into the loop and the
// script host's localization, so both must last as long as the prompt is installed.
void install_level_pad_prompt(LevelHud& hud, CombatPlaySession* combat, const FrameLoop& loop) {
    if (!hud.hud || hud.player == nullptr) return;
    PlayHudBindings& prompt = hud.pad_prompt;
    prompt.hud = &*hud.hud;
    prompt.mission = hud.host;
    if (hud.host != nullptr && hud.host->objective_natives.inputs().localization)
        prompt.strings = &*hud.host->objective_natives.inputs().localization;
    prompt.frame = &loop.frame;
    prompt.out = &loop.out;
    prompt.interact = &hud.interact;
    prompt.overlay = hud.gui_overlay;
    prompt.combat = combat;
    // Without the in-game GUI there is no map screen: the map button says so
    // and the prompt goes on.
    if (!prompt.map_toggle) {
        prompt.map_toggle = [&loop](GameScreenInteract&, PadInteractServices&) {
            loop.out << "HUD map at frame " << loop.frame << ": the map button opens no map without --gui-overlay\n";
            return false;
        };
    }
    prompt.install_pad_interact_prompt(*hud.player);
    // The destructor releases the prompt from the player only if this is set, so it goes with the
    // install call above.
    hud.pad_prompt_installed = true;
}

void step_level_hud(LevelHud& level, FrameLoop& loop, float dt) {
    if (!level.hud) return;
    HudObject& hud = *level.hud;
    // The combat events of this step report with its frame.
    level.combat_bindings.frame = &loop.frame;
    level.combat_bindings.out = &loop.out;
    level.headshots.frame = loop.frame;
    level.headshots.out = &loop.out;
    if (level.player != nullptr) {
        const ActorHealth& health = level.player->health();
        // The order is health, maximum health, maximum armour, armour. For 80 of 100 health and 30
        // of 50 armour it is {80, 100, 50, 30}; the two armour values are the other way round from
        // the health pair.
        hud.set_meters(
            {health.hit_points, health.max_hit_points, health.max_armour, health.armour});
    }
    read_hud_tuning(level);
    // The danger of the step's throw frame reaches the environmental meter;
    // a step without one shows the carry from the step before.
    if (hud.radar_hosted) hud.update_radar(true, level.danger_carry, level.danger_config);
    // Cleared after the radar update has read it, so one throw counts for one step. It is cleared
    // without a radar as well, so old danger does not pile up.
    level.danger_carry = 0.0f;

    // The scripts' callouts reach the HUD once the overlay lends it its
    // text layout.
    if (level.host != nullptr) {
        std::vector<HudScriptCallout> now;
        for (const MissionScriptHost::HudState::Callout& c : level.host->hud_state.callouts)
            now.push_back({c.target, c.slot, c.text, c.number, c.flag});
        // The full list is handed over in each step, along with the record of what was set before,
        // so callouts that the scripts have dropped can be told from new ones.
        hud.sync_script_callouts(now, level.script_callouts);
    }

    show_map_marker(level, loop);
    if (hud.screen) {
        step_hud_radar(level, loop);
        step_objective_markers(level, loop);
        queue_objective_markers(level, loop);
        step_target_blips(level, loop);
        show_weapon_state(level);
    }

    hud.update_ticker(dt);
    hud.advance_screen(dt);
    report_hud_meters(level, loop);
    // The text clock is the time at the end of the step, in whole milliseconds: game time 2.0 with
    // a step of 0.25 gives 2250.
    hud.screen->step_text(
        static_cast<std::int32_t>(std::floor((loop.game_time + static_cast<double>(dt)) * 1000.0)),
        {});

    // The mission clock advances with the cues' check; the HUD timers run on
    // it.
    float mission_clock = static_cast<float>(loop.game_time + dt);
    if (level.cues != nullptr) {
        level.cues->frame = loop.frame;
        // With cues, their own clock takes over from the end-of-step game time, so the HUD timers
        // and the cues agree on the time.
        check_mission_time_cues(level.cue_clock, level.last_cue, dt, *level.cues);
        mission_clock = level.cue_clock.clock;
    }
    if (level.timers) {
        PlayHudTimerHost& timers = *level.timers;
        timers.update_fields.clock = mission_clock;
        timers.frame = loop.frame;
        // The order matters: the clock and frame are set first, then the snapshot is taken, then
        // the timers are updated, and the reports come last because they compare and print the
        // result.
        const PlayHudTimerHost::Running before = timers.running();
        update_hud_timers(timers.update_fields, timers);
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
            frame_loop_now(loop).time_since_epoch());
        timers.report_expiries(before, mission_clock, static_cast<std::int64_t>(wall.count()),
                               loop.out);
        timers.log_value_timer(loop.out);
    }

    const std::int32_t current = hud.ticker_current;
    // A line is written when the current slot changes. If one slot directly replaces another, just
    // the new one is logged. The "retired" line appears when no slot is current and prints the
    // number still held in ticker_reported, which is why that is updated last.
    if (current != level.ticker_reported) {
        loop.out << "HUD ticker at frame " << loop.frame
                 << (level.gui_overlay ? " (003f9e60, drawn by 003e7670): "
                                       : " (003f9e60, not drawn without --gui-overlay): ");
        if (current >= 0) {
            loop.out << "shows slot " << current << " \""
                     << hud.ticker_slots[static_cast<std::size_t>(current)].text << "\"\n";
        } else {
            loop.out << "slot " << level.ticker_reported << " retired\n";
        }
        level.ticker_reported = current;
    }
}

}  // namespace tovik::play
