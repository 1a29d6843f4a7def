/*
 * Builds the in-level HUD from an interface-element screen and then drives its meters, gadget
 * icon, ammo text, radar, map focus, PDA list and info-bar ticker. build_parts has to come first:
 * it creates the screen and finds the element indexes that the other methods use, with -1 standing
 * for an absent element. Ticker texts enter through set_ticker_text, wait in a fixed set of slots,
 * and are chosen, faded in, timed and faded out by update_ticker, which shares the current slot
 * index and three fade flags with the removal methods. Operations that stand for console routines
 * also append an entry to hosted_calls, so the order of steps shows in that log. The last function
 * formats player names and touches no HUD state.
 */
#include "hud_object.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "ie_file.h"

namespace tovik {
namespace {

// Both PDA limits are inclusive: a name of exactly 30 bytes and a text of exactly 46 are accepted.
constexpr std::size_t kPdaNameLimit = 30;
constexpr std::size_t kPdaTextLimit = 46;
constexpr const char* kPdaNameCode = "00241db8";
constexpr const char* kPdaTextCode = "00241dc4";
// Exclusive, unlike the PDA limits: 127 bytes fit and 128 are refused.
constexpr std::size_t kTickerTextLimit = 128;

[[noreturn]] void hud_error(std::string_view code, std::string_view text) {
    throw std::runtime_error("HUD " + std::string(code) + ": " + std::string(text));
}

// A required node or element the build or an operation goes through.
std::int32_t hud_required(std::int32_t index, std::string_view code, std::string_view name) {
    if (index < 0) {
        hud_error(code, "the IE screen has no " + std::string(name) + " (null dereference)");
    }
    return index;
}

// Logs the exact bit pattern instead of a rounded decimal, so that two fades compare equal in the
// log just when their floats are identical; 0.5f, for example, has the bits 0x3f000000.
std::string hud_float_bits(float value) { return hex8(std::bit_cast<std::uint32_t>(value)); }

// Writes the index as four raw bytes in the machine's own byte order. Copying avoids alignment and
// aliasing trouble in the byte array. The offset is not checked, so the caller must leave four
// bytes from it inside the settings.
void store_settings_node(HudInterfaceSettings& settings, std::size_t offset, std::int32_t node) {
    std::memcpy(settings.bytes.data() + offset, &node, sizeof node);
}

}  // namespace

// An empty result does not mean the message was dropped: it also comes back when return_message is
// false. Just an absent name skips the message; an empty name is still stored.
std::optional<std::pair<std::string, std::string>> HudObject::add_pda_message(
    const std::optional<std::string>& name, const std::optional<std::string>& text,
    const Localize& localize, bool return_message) {
    if (!name) return std::nullopt;
    // An absent or empty text is replaced before the length check, so the record, the limit and
    // the returned pair all see the same string.
    const std::string shown = text && !text->empty() ? *text : std::string("PDAMsg");
    // Both lengths are checked before the list or the log changes, so a refused message leaves no
    // trace in either.
    if (name->size() > kPdaNameLimit) {
        hud_error(kPdaNameCode, "a PDA name longer than 30 bytes overruns the frame");
    }
    if (shown.size() > kPdaTextLimit) {
        hud_error(kPdaTextCode, "a PDA text longer than 46 bytes overruns the frame");
    }
    // The console lays both strings into one 33-byte record, where a text
    // of 16 bytes or more runs over the sender's name (and a 16-byte name
    // loses its end); each is kept whole here, within the display's limits.
    PdaRecord record;
    record.text = shown;
    record.name = *name;
    log_call("41e0f0 10 5");
    pda_messages.push_back(std::move(record));
    log_call("3fdb50 PDAMsg");
    if (!localize)
        throw std::invalid_argument(
            "The PDA message's ticker notice needs a localization function.");
    // A key without a text posts no notice, but the stored message stays and is still returned on
    // request.
    if (const std::optional<std::string> notice = localize("PDAMsg")) {
        set_ticker_text(*notice, current_interface_colour(), 1, false);
    }
    if (!return_message) return std::nullopt;
    return std::pair<std::string, std::string>{*name, shown};
}

void HudObject::post_ticker_notice(const std::optional<std::string>& text) {
    // An empty text is not an absent one: it is posted and takes up a slot.
    if (text) set_ticker_text(*text, current_interface_colour(), 1, false);
}

// The colour's first three values and its fourth, the alpha, are copied into the slot. A later
// change of interface colour therefore leaves queued texts as they were.
void HudObject::set_ticker_text(std::string_view text, const HudColour& colour,
                                std::uint8_t priority, bool replace) {
    if (replace) {
        for (std::size_t i = 0; i < ticker_slots.size(); ++i) {
            TickerSlot& slot = ticker_slots[i];
            if (!slot.in_use || slot.priority != priority) continue;
            // The slot on screen is not freed here. It stays in use until update_ticker sees its
            // fade end, so the new text goes into another slot and cannot overwrite the one being
            // faded.
            if (static_cast<std::int32_t>(i) == ticker_current) {
                start_room_fade();
            } else {
                slot.in_use = false;
            }
        }
    }
    for (TickerSlot& slot : ticker_slots) {
        if (slot.in_use) continue;
        // The length is tested once a free slot turns up, so with a full ticker an overlong text
        // is dropped silently like any other and raises no error.
        if (text.size() >= kTickerTextLimit) {
            hud_error("003fa43c", "a ticker text of 128 bytes or more overruns the slot");
        }
        // Assigning the whole slot also resets its shown and waiting times; otherwise the new text
        // would inherit the age of the slot's last one.
        slot = TickerSlot{std::string(text),
                          {colour[0], colour[1], colour[2]},
                          colour[3],
                          priority,
                          true,
                          0.0f,
                          0.0f};
        return;
    }
}

HudColour HudObject::current_interface_colour() const {
    return interface_settings.text_colour(colour_index != 0 ? 1 : 0);
}

IeScreen& HudObject::live_screen() {
    if (!screen) hud_error("00245f00", "the HUD screen is not built (build_parts not run)");
    return *screen;
}

// Requires both a built screen and the info bar's text object, and throws if either is absent. The
// ticker's fades and colour go through here.
IeTextObject& HudObject::info_text() {
    IeScreen& s = live_screen();
    hud_required(info_bar_text, "003fa564", "infobar text object");
    return s.text_object(info_bar_text);
}

HudObject HudObject::build_parts(HudServices& services, std::uint32_t hud_address,
                                 const std::string& screen_name, const std::string& map_name,
                                 const HudInterfaceSettings& settings, bool host_radar) {
    HudObject hud;
    // The HUD works on its own copy: the node indexes and colours written below do not reach the
    // caller's settings.
    hud.interface_settings = settings;
    hud.hud_address = hud_address;

    // The screen name serves twice: "IARCADEN" gives the archive GAMEDATA\COMMON\IARCADEN.HOG and
    // the member IARCADEN.IE inside it.
    const std::string path = "GAMEDATA\\COMMON\\" + screen_name + ".HOG";
    const std::string member = screen_name + ".IE";
    hud.log_call("file " + path + " " + member);
    std::vector<std::uint8_t> bytes;
    services.read_hog_member(bytes, path, member);
    const IeFile file = parse_ie_file(bytes.data(), bytes.size());
    hud.screen.emplace(file, static_cast<std::int32_t>(settings.interface_font_key()),
                       services.textures());
    // Refers into the optional held by hud, so the screen must not be emplaced again or reset
    // while this reference is in use.
    IeScreen& screen = *hud.screen;
    screen.text_colour = hud.interface_settings.current_text_colour();

    hud.thrown_marker_node = screen.find_child(0, "fptarget");
    hud.target_lock_node = screen.find_child(0, "target_lock");
    hud.lock_switch_node = screen.find_child(0, "target_lockswitch");
    hud.log_call("222b60 H+a8");
    hud.danger_dim = 1.0f;
    hud.focused_map = nullptr;
    hud.focused_map_index = -2;
    hud.interface_settings.bytes[57] = 1;

    const std::int32_t radar_group = screen.find_child(0, "radargroup");
    // Without a hosted radar the group's node is merely logged, as 0 when it is missing.
    // radar_hosted then stays false, which makes update_radar and radar_value throw.
    if (host_radar) {
        hud.radar = bind_hud_radar(screen, radar_group);
        hud.radar_hosted = true;
    } else {
        hud.log_call("2619b0 H+d0 " +
                     (radar_group < 0 ? std::string("0") : "N" + std::to_string(radar_group)));
    }

    hud.hud_key = services.hud_object_key(hud.interface_settings.info_bar_font());

    hud.info_bar_element =
        hud_required(screen.start_child(0, "infobar"), "003fa564", "infobar element");
    // Each ticker line brings its own colour (a departed player's red, a
    // notice's interface colour of the moment): the screen's text colour,
    // which the draw would give the info bar every frame once a fade-in
    // ends, must not overwrite it.
    screen.element(hud.info_bar_element).follows_screen_colour = false;
    hud.info_bar_text = screen.element(hud.info_bar_element).text_object;
    if (hud.info_bar_text < 0) {
        hud_error("003fa564", "the infobar element has no text object (003d08b0 on null)");
    }
    screen.set_text(hud.info_bar_text, "");
    screen.text_object(hud.info_bar_text).font = static_cast<std::int32_t>(hud.hud_key);
    hud.log_call("259420 H+634");

    hud.map_screen_handle = services.hud_screen_handle(hud_address, map_name);
    hud.log_call("26e070 " + hex8(hud_address) + " " + map_name);

    // These two nodes were looked up earlier but become mandatory here. The thrown marker's node
    // stays optional and is skipped when absent.
    screen.set_node_visible(hud_required(hud.target_lock_node, "00246138", "target_lock node"),
                            true);
    screen.set_node_visible(
        hud_required(hud.lock_switch_node, "00246144", "target_lockswitch node"), true);
    // The lock tracker and the thrown marker place their elements in the
    // camera's space (x right, y ahead, z up), not on the screen: their nodes
    // start from the draw's clip matrix, and what they draw is projected
    // through the GUI's perspective camera onto the target.
    screen.set_node_absolute(hud.target_lock_node, true);
    screen.set_node_absolute(hud.lock_switch_node, true);
    if (hud.thrown_marker_node >= 0) screen.set_node_absolute(hud.thrown_marker_node, true);

    const std::int32_t meters = hud_required(screen.find_child(0, "armorhealthmeter"), "00246168",
                                             "armorhealthmeter node");
    screen.set_node_active(meters, true, true);
    // The parent node is required but the two meters are not; set_meters tells the fill
    // calculation which of them exist.
    hud.health_meter = screen.start_child(meters, "healthmeter");
    hud.armour_meter = screen.start_child(meters, "armormeter");
    hud.gadget_icon = screen.start_child(0, "gadgeticon");
    // Starts on the frames of gadget 0, the same 200 to 210 run that show_gadget_icon(0) plays.
    if (hud.gadget_icon >= 0) {
        screen.set_element_time(hud.gadget_icon, 200.0f);
        screen.play_element_to(hud.gadget_icon, 210.0f);
    }
    hud.current_reticle = -1;
    screen.text_object(hud.info_bar_text).mode = 2;

    hud.weapon_panel = hud_required(screen.start_child(0, "weaponselectpanel"), "002461e0",
                                    "weaponselectpanel element");
    screen.element(hud.weapon_panel).bounds_id = kHudWeaponDisplayData;
    // Nodes and elements are numbered separately: start_child takes a parent node but returns an
    // element. The panel's element index must be turned into its node before searching below it.
    const auto panel_node = static_cast<std::int32_t>(screen.element(hud.weapon_panel).node);
    hud.ammo_element = hud_required(screen.start_child(panel_node, "ammocount"), "00246208",
                                    "ammocount element");
    // A missing text object is tolerated while building; set_ammo_text is what refuses it later.
    if (const std::int32_t text = screen.element(hud.ammo_element).text_object; text >= 0) {
        // The console's layout byte at +30 of the text object.
        screen.text_object(text).single_line = true;
        screen.text_object(text).mode = 2;
    }

    const std::int32_t callout =
        hud_required(screen.find_child(0, "hscallout"), "0024626c", "hscallout node");
    screen.set_node_offset_order(callout, 1);
    // The callout nodes lie in a row of 4-byte fields from kCalloutNode: the callout at +0, left,
    // right, top and bottom at +4, +8, +12 and +16, and the origin node at +20. The order of
    // kEdges fixes these places, and callout_rectangles follows it too.
    store_settings_node(hud.interface_settings, HudInterfaceSettings::kCalloutNode, callout);
    static constexpr std::array<const char*, 4> kEdges = {"hscallout_left", "hscallout_right",
                                                          "hscallout_top", "hscallout_bottom"};
    static constexpr std::array<const char*, 4> kEdgeCodes = {"002462d0", "002462dc", "002462e8",
                                                              "002462f8"};
    std::array<std::int32_t, 4> edges{};
    for (std::size_t i = 0; i < 4; ++i) {
        edges[i] = hud_required(screen.find_child(0, kEdges[i]), kEdgeCodes[i], "hscallout_* node");
        screen.set_node_offset_order(edges[i], 1);
        store_settings_node(hud.interface_settings, HudInterfaceSettings::kCalloutNode + 4 + 4 * i,
                            edges[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) hud.callout_rectangles[i] = screen.evaluate_node(edges[i], 10.0f);
    const std::int32_t origin =
        hud_required(screen.find_child(0, "origincallout2"), "00246320", "origincallout2 node");
    screen.set_node_offset_order(origin, 1);
    screen.set_node_active(origin, false, true);
    store_settings_node(hud.interface_settings, HudInterfaceSettings::kCalloutNode + 20, origin);

    hud.nofire = hud_required(screen.start_child(0, "nofire"), "003e8df4", "nofire element");
    screen.set_element_visible(hud.nofire, false);
    // Puts the HUD in the state set_night_vision(false) gives: flag, colour index, current text
    // colour and screen colour have to agree.
    hud.interface_settings.bytes[HudInterfaceSettings::kNightVision] = 0;
    hud.colour_index = 0;
    const HudColour normal = hud.interface_settings.text_colour(0);
    hud.interface_settings.set_current_text_colour(normal);
    screen.text_colour = normal;
    hud.log_call("2cb3d0 1");
    // The handle must be fetched before the two timer widgets, which are looked up through it.
    hud.game_screen_handle = services.screen_handle("GuiGameScreen", "GAMEGUI");
    hud.log_call("4187c0 GuiGameScreen GAMEGUI");
    hud.log_call("4147a0+64 GUI 0");
    hud.timer_description_widget =
        services.widget_handle(hud.game_screen_handle, "value_timer_description");
    hud.log_call("41db80 value_timer_description");
    hud.timer_value_widget = services.widget_handle(hud.game_screen_handle, "value_timer");
    hud.log_call("41db80 value_timer");
    hud.log_call("418a80 GuiStartMenuBackdrop GAMEBACK");
    hud.log_call("418a80 GuiStartMenu INGAMENU");
    return hud;
}

void HudObject::set_meters(const HudMeterInput& meters) {
    // The flags say which meter elements exist. No index is checked again below, so a fill for an
    // absent meter would pass -1 on to the screen. An empty fill leaves its meter as it is.
    const HudMeterFill fill = hud_meter_fill(meters, health_meter >= 0, armour_meter >= 0);
    if (fill.health) live_screen().play_element_to(health_meter, *fill.health);
    if (fill.second) live_screen().play_element_to(armour_meter, *fill.second);
}

// The value and mode are stored last, so when the element or its text object is missing the call
// throws with the previous ones still in place.
void HudObject::set_ammo_text(const std::string& text, std::int32_t value, std::uint8_t mode) {
    if (ammo_element < 0) hud_error("003e7ec4", "the ammo text on a null element (+69c)");
    IeScreen& s = live_screen();
    const std::int32_t object = s.element(ammo_element).text_object;
    if (object < 0) {
        hud_error("003d08e4", "the ammocount element has no text object (003d08b0 on null)");
    }
    s.set_text(object, text);
    ammo_value = value;
    ammo_mode = mode;
}

void HudObject::show_gadget_icon(std::uint8_t gadget) {
    if (gadget_icon < 0) return;
    // Each gadget owns 30 time units of the icon's animation. Gadget 2 has base 60, so its icon
    // starts at 260 and plays to 270.
    const float base = static_cast<float>(gadget * 30);
    live_screen().set_element_time(gadget_icon, base + 200.0f);
    live_screen().play_element_to(gadget_icon, base + 210.0f);
}

void HudObject::switch_gadget_icon(std::uint8_t gadget, bool on) {
    if (gadget_icon < 0) return;
    const float base = static_cast<float>(gadget * 30);
    // On and off run the same stretch in opposite directions. For gadget 2, switching on plays 270
    // to 280 and switching off plays 280 back to 270.
    live_screen().set_element_time(gadget_icon, base + (on ? 210.0f : 220.0f));
    live_screen().play_element_to(gadget_icon, base + (on ? 220.0f : 210.0f));
}

void HudObject::show_nofire() {
    if (nofire >= 0) live_screen().set_element_visible(nofire, true);
}

void HudObject::hide_nofire() {
    if (nofire >= 0) live_screen().set_element_visible(nofire, false);
}

void HudObject::show_info_bar(bool shown) {
    if (info_bar_element >= 0) live_screen().set_element_visible(info_bar_element, shown);
}

void HudObject::advance_screen(float seconds) { live_screen().advance(seconds); }

void HudObject::set_night_vision(bool on) {
    interface_settings.bytes[HudInterfaceSettings::kNightVision] = on ? 1 : 0;
    colour_index = on ? 1 : 0;
    const HudColour colour = interface_settings.text_colour(on ? 1 : 0);
    interface_settings.set_current_text_colour(colour);
    // May be called before the screen exists; the settings and colour index change all the same.
    // Texts already in the ticker keep their colour, and later notices take the new one.
    if (screen) screen->text_colour = colour;
}

void HudObject::set_map_focus(const void* record, std::int32_t index) {
    focused_map = record;
    // Clearing the focus forces the index to -1 whatever the caller passed, so no old index
    // outlives its record.
    focused_map_index = record == nullptr ? -1 : index;
}

// Confirms that the remembered record still has the index it had when focused. If the map now
// gives it another index the answer is null, but the stored focus is not cleared.
const void* HudObject::focused_map_record(const MapRecordIndex& index_of) const {
    if (focused_map == nullptr) return nullptr;
    if (!index_of) {
        throw std::invalid_argument("The HUD's map focus check needs the map's record index.");
    }
    return index_of(focused_map) == focused_map_index ? focused_map : nullptr;
}

void HudObject::update_radar(bool environmental, float level, const HudDangerConfig& config) {
    if (!radar_hosted) {
        hud_error("00261540", "the radar +d0 is not hosted (constructed without host_radar)");
    }
    // No value means the dim is unchanged, so danger_dim keeps its last value and is not reset.
    if (const std::optional<float> dim =
            hud_danger_meter(live_screen(), radar, environmental, level, config)) {
        danger_dim = *dim;
    }
}

void HudObject::radar_value(const HudRadarFrame& frame) {
    if (!radar_hosted) {
        hud_error("00261690", "the radar +d0 is not hosted (constructed without host_radar)");
    }
    hud_radar_draw(live_screen(), radar, frame);
}

void HudObject::fade_ticker(float target, float seconds) {
    info_text().fade_to(target, seconds);
    log_call("3d0850 T" + std::to_string(info_bar_text) + " " + hud_float_bits(target) + " " +
             hud_float_bits(seconds));
}

// Sets exactly one of the three fade flags, so update_ticker knows what the end of the fade means.
// The slot stays current until then.
void HudObject::start_room_fade() {
    fading_in = false;
    fading_out_after_maximum = false;
    fading_out_for_room = true;
    fade_ticker(0.0f, fade_out_for_room_time);
}

void HudObject::free_current_slot() {
    if (ticker_current < 0) {
        hud_error("003fa158", "a fade-out finishing with no current slot stores through null");
    }
    // The slot is released before the index is cleared, since the index is what finds it.
    ticker_slots[static_cast<std::size_t>(ticker_current)].in_use = false;
    ticker_current = -1;
    live_screen().set_text(info_bar_text, "");
}

// Works in three steps: pick the best waiting text, discard waiting priority-0 texts, then either
// start the pick or age the text on screen. With the default times and another text waiting, a
// text fades in for 0.5 seconds, stays a little over 1.5 and fades out for 0.5.
void HudObject::update_ticker(float seconds) {
    std::int32_t candidate = -1;
    for (std::size_t i = 0; i < ticker_slots.size(); ++i) {
        TickerSlot& slot = ticker_slots[i];
        if (!slot.in_use || static_cast<std::int32_t>(i) == ticker_current) continue;
        // Waiting time grows before the minimum is tested, so a text held back by its priority
        // keeps its seniority for when the minimum drops.
        slot.waiting += seconds;
        if (slot.priority < ticker_minimum) continue;
        if (candidate < 0) {
            candidate = static_cast<std::int32_t>(i);
            continue;
        }
        const TickerSlot& best = ticker_slots[static_cast<std::size_t>(candidate)];
        // Higher priority wins, then longer waiting; a full tie keeps the lower slot. Priority 1
        // after 3 seconds beats priority 1 after 2, yet a priority 2 that has just arrived beats
        // both.
        if (slot.priority > best.priority ||
            (slot.priority == best.priority && slot.waiting > best.waiting)) {
            candidate = static_cast<std::int32_t>(i);
        }
    }
    // Priority-0 texts never wait.
    for (std::size_t i = 0; i < ticker_slots.size(); ++i) {
        TickerSlot& slot = ticker_slots[i];
        if (!slot.in_use || static_cast<std::int32_t>(i) == ticker_current || slot.priority != 0)
            continue;
        slot.in_use = false;
        // With a text on screen, a priority-0 pick must not trigger the room fade below. Nothing
        // else is lost by dropping it: being the pick means no eligible waiting text had a higher
        // priority.
        if (static_cast<std::int32_t>(i) == candidate && ticker_current >= 0) candidate = -1;
    }
    if (ticker_current < 0) {
        if (candidate < 0) return;
        const TickerSlot& slot = ticker_slots[static_cast<std::size_t>(candidate)];
        ticker_current = candidate;
        live_screen().set_text(info_bar_text, slot.text);
        // Alpha starts at 0 so that the fade brings the text up from invisible to the slot's own
        // alpha.
        info_text().set_colour({slot.colour[0], slot.colour[1], slot.colour[2], 0.0f});
        fade_ticker(slot.alpha, fade_in_time);
        fading_in = true;
        return;
    }
    TickerSlot& current = ticker_slots[static_cast<std::size_t>(ticker_current)];
    // Display time starts once the fade-in is over, so the minimum and maximum measure time at
    // full strength.
    if (!fading_in) current.shown += seconds;
    IeTextObject& text = info_text();
    // In mode 3 the display limits do not apply; the text object's scroll_done ends the text
    // instead.
    if (text.mode == 3) {
        if (text.scroll_done) {
            current.in_use = false;
            ticker_current = -1;
            live_screen().set_text(info_bar_text, "");
        }
    } else if (candidate >= 0 && current.shown > minimum_display && !fading_out_for_room) {
        start_room_fade();
    } else if (maximum_display > 0.0f && current.shown > maximum_display &&
               !fading_out_after_maximum) {
        fading_out_after_maximum = true;
        fade_ticker(0.0f, fade_out_after_maximum_time);
    }
    // A set flag with the text object no longer fading means the fade has ended. After a fade-in
    // the text simply stays; after a fade-out its slot is freed, and the next call can pick
    // another text.
    if ((fading_in || fading_out_after_maximum || fading_out_for_room) && !info_text().fading) {
        fading_in = false;
        if (fading_out_after_maximum || fading_out_for_room) {
            fading_out_after_maximum = false;
            fading_out_for_room = false;
            free_current_slot();
        }
    }
}

// Waiting texts of the priority go at once in either case; `immediately` decides just whether the
// one on screen is cut off or faded out.
void HudObject::remove_ticker_priority(std::uint8_t priority, bool immediately) {
    for (std::size_t i = 0; i < ticker_slots.size(); ++i) {
        TickerSlot& slot = ticker_slots[i];
        if (slot.in_use && slot.priority == priority &&
            static_cast<std::int32_t>(i) != ticker_current)
            slot.in_use = false;
    }
    if (ticker_current < 0 ||
        ticker_slots[static_cast<std::size_t>(ticker_current)].priority != priority)
        return;
    if (!immediately) {
        start_room_fade();
        return;
    }
    free_current_slot();
    // The cut may come in the middle of a fade, so the alpha is restored and the flags are
    // cleared. A leftover fade-out flag would make update_ticker free the next text as soon as its
    // fade-in ended.
    info_text().fade_to(1.0f, 0.0f);
    fading_in = fading_out_after_maximum = fading_out_for_room = false;
}

void HudObject::set_ticker_minimum(std::uint8_t minimum) {
    // A shown text below the new minimum is faded out. Waiting ones above priority 0 keep their
    // slots: with a minimum of 2, a priority-1 text is passed over until the minimum falls to 1 or
    // less.
    if (ticker_current >= 0 &&
        ticker_slots[static_cast<std::size_t>(ticker_current)].priority < minimum)
        start_room_fade();
    ticker_minimum = minimum;
}

void HudObject::clear_ticker() {
    for (TickerSlot& slot : ticker_slots) slot.in_use = false;
    if (ticker_current < 0) return;
    // Resets the index directly instead of calling free_current_slot, which throws without a
    // screen; this way the ticker can be cleared even when none is built.
    ticker_current = -1;
    if (screen && info_bar_text >= 0) {
        screen->set_text(info_bar_text, "");
        info_text().fade_to(1.0f, 0.0f);
    }
    fading_in = fading_out_after_maximum = fading_out_for_room = false;
}

void HudObject::show_subtitle(const std::string& text) {
    // Handle 0, the value before build_parts fetches one, counts as no game screen, and the text
    // is then dropped without a log entry.
    if (game_screen_handle == 0) return;
    log_call("45ce10 GUI " + text + " " + hex8(0) + " " + hex8(0));
}

namespace {

constexpr std::size_t kDisplayNameLimit = 125;

// Appends up to the text's end or first NUL; past the limit the string ends
// with a line break and takes nothing more.
void append_display_text(std::string& out, std::string_view text) {
    if (out.size() > kDisplayNameLimit) return;
    for (char c : text) {
        if (c == '\0') break;
        out.push_back(c);
        // The 126th byte is still kept and the line break follows as the 127th. A prefix of
        // exactly 125 bytes gets no break yet; the first byte of the next piece adds it. The size
        // test at the top then turns later pieces away.
        if (out.size() > kDisplayNameLimit) {
            out.push_back('\n');
            return;
        }
    }
}

}  // namespace

std::string player_display_name(const std::optional<std::string>& prefix,
                                std::span<const std::uint8_t> name, bool new_line) {
    std::string out;
    if (prefix) append_display_text(out, *prefix);
    std::string shown;
    // The buffer needs no terminating NUL: the loop also stops at its end or after 15 bytes.
    for (std::size_t i = 0; i < name.size() && i < 15 && name[i] != 0; ++i)
        shown.push_back(static_cast<char>(name[i]));
    std::string piece = new_line ? "\n" : " ";
    // The piece is at most 20 bytes: separator, two brackets, two control bytes and 15 of name.
    // After a prefix of up to 105 bytes it fits whole; a longer one can cost the end of the name
    // and the closing bracket.
    piece += "[\x11" + shown + "\x10]";
    append_display_text(out, piece);
    return out;
}

}  // namespace tovik
