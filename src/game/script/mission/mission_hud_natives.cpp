// The natives that put texts on the HUD (callouts over objects, the location
// line, PDA quips, the interact prompt), drive the choose menu, the camera
// stack and the weather presets, and the receipt of the HUD messages other
// machines of a network game send for them.

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host_slot.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "quick_chat.h"

namespace tovik {
namespace {

// These three hold the same values as kObjectKind, kAiKind and kPlayerKind in the shared header
// and must stay equal to them, since both sets are compared with the kind of the same run-time
// handles.
constexpr std::uint32_t kOwnerKind = 0;
constexpr std::uint32_t kAiControllerKind = 1;
constexpr std::uint32_t kPlayerControllerKind = 2;
// These three are values of a message's kind, not of a handle's. receive_net_hud tests for them
// first, and a message of another kind is sorted by its notice instead.
constexpr std::uint32_t kCalloutKind = 1;
constexpr std::uint32_t kLocationKind = 2;
constexpr std::uint32_t kMarkerRemovedKind = 3;
// A value of notice, matched by case 2 in receive_net_hud; sender and receiver have to agree on
// it.
constexpr std::uint8_t kPdaQuipNotice = 2;

// The weather presets' natives, by kind.
constexpr std::array<std::string_view, 5> kAtmosphereNatives = {
    "game::SmokeToronto3", "game::RainTokyo", "game::RainLorelei", "game::SnowBelarus2",
    "game::FogMyanmar"};

}  // namespace

// Target and slot together are the key, so an object has at most one callout per slot as long as
// entries are added through here. Setting one again rewrites it in place and keeps its position in
// the list.
void MissionScriptHost::HudState::set_callout(std::uint32_t target, std::uint32_t slot,
                                              std::string text, float number, bool flag) {
    const auto found = std::find_if(callouts.begin(), callouts.end(), [&](const Callout& c) {
        return c.target == target && c.slot == slot;
    });
    // Only text and number are replaced; the entry keeps the flag it was created with. The new
    // flag is used just when an entry is added.
    if (found != callouts.end()) {
        found->text = std::move(text);
        found->number = number;
        return;
    }
    callouts.push_back(Callout{target, number, slot, std::move(text), flag});
}

// Removing a callout that does not exist does nothing, so scripts may clear without having set
// one.
void MissionScriptHost::HudState::remove_callout(std::uint32_t target, std::uint32_t slot) {
    std::erase_if(callouts, [&](const Callout& c) { return c.target == target && c.slot == slot; });
}

// at() throws for an index outside the table, so callers check the range before passing an index
// from outside. The entry is replaced whole, with its flag turned on.
void MissionScriptHost::HudState::set_client_location(std::size_t index, std::uint32_t location) {
    client_locations.at(index) = ClientLocation{location, true};
}

// Tries its names in order and returns true as soon as one matches; served then tells whether the
// host could act on the call. Names it does not know go to choose_menu_native, whose answer
// becomes the result, so false comes only from there.
bool MissionScriptHost::hud_native(const Script& script, const Function& function,
                                   const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    const std::size_t count = function.params.size();
    // The parameter count belongs to the match, and it also guarantees callout_native at least one
    // parameter, which that method reads without a test.
    if (((name == "game::SetCallout" || name == "game::SetCalloutLabel") &&
         (count == 3 || count == 4)) ||
        (name == "game::ClearCallout" && count == 1)) {
        callout_native(script, function, arguments, served);
        return true;
    }
    if (name == "game::SetLocation") {
        set_location(script, function, arguments, served);
        return true;
    }
    if (name == "game::AddPDAQuip") {
        add_pda_quip(script, function, arguments, served);
        return true;
    }
    if (name == "game::DisplayInteract" || name == "game::ClearInteract") {
        interact_native(script, function, arguments, served);
        return true;
    }
    // The sound natives are asked in the middle of the chain: a name that sound_native takes never
    // reaches the tests below.
    if (sound_native(script, function, arguments, served)) return true;
    if (name == "game::setFxLightDist") {
        check_native_signature(script, function, kTypeNone,
                               {"enum:VisionFxMan_Mode", "primitive:2"});
        const std::uint32_t mode = argument_word(arguments, 0);
        // A mode beyond the table is ignored without a refusal, and the call still counts as
        // handled. The distance is stored as the raw argument word, not converted to a float here.
        if (mode < fx_light_distances.size()) {
            fx_light_distances[mode] = FxLightDistance{argument_word(arguments, 1), true};
        }
        return true;
    }
    if (name == "game::PlayXA") {
        const bool second = function.params.size() == 2;
        if (second) {
            check_native_signature(script, function, kTypeNone, {"primitive:7", "primitive:3"});
        } else {
            check_native_signature(script, function, kTypeNone, {"primitive:7"});
        }
        // Both strings are checked before the player is looked for, so a malformed call is refused
        // even on a host that plays nothing.
        const std::string* first_text = text_argument(arguments, 0);
        if (first_text == nullptr) throw std::runtime_error(name + " without a string");
        std::optional<std::string> second_text;
        if (second) {
            const std::string* text = text_argument(arguments, 1);
            if (text == nullptr) throw std::runtime_error(name + " without its second string");
            second_text = *text;
        }
        // Without a player the call is handled but not served, so the script goes on.
        if (!xa_player) {
            served = false;
            return true;
        }
        xa_player(*first_text, second_text);
        return true;
    }
    if (name == "PushCurrent" && function.params.size() == 1) {
        check_native_signature(script, function, kTypeNone, {"object:GameCamera"});
        const auto* camera = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
        // Two tests follow each other: first the handle must be live, then it must name the object
        // itself and be listed as "camera". A live object of another kind is refused with its id.
        if (camera == nullptr || !objects.registry.is_live(*camera)) {
            throw std::runtime_error(
                "PushCurrent: 00131320 without a live GameCamera (the original calls its virtual "
                "+5c)");
        }
        const auto kind = objects.kinds.find(camera->id);
        if (camera->kind != kOwnerKind || kind == objects.kinds.end() || kind->second != "camera") {
            throw std::runtime_error("PushCurrent: the object is not a CAM: camera: " +
                                     std::to_string(camera->id));
        }
        served = world.push_current(camera->id);
        return true;
    }
    if (name == "PopCurrent" && function.params.size() == 1) {
        check_native_signature(script, function, kTypeNone, {"object:GameCamera"});
        // The camera argument is covered by the signature check only; pop_current gets no id, so
        // the handle has no influence on what is popped.
        served = world.pop_current();
        return true;
    }
    // The position in kAtmosphereNatives is the preset's number: "game::RainTokyo" is found at 1,
    // so preset 1 is started.
    for (std::uint32_t kind = 0; kind < kAtmosphereNatives.size(); ++kind) {
        if (name != kAtmosphereNatives[kind]) continue;
        check_native_signature(script, function, kTypeNone, {});
        served = start_atmosphere_effect(kind);
        return true;
    }
    return choose_menu_native(script, function, arguments, served);
}

// Starts the preset in this machine's world and, in a network game, passes its number on. The
// result is the world's answer alone; sending does not change it.
bool MissionScriptHost::start_atmosphere_effect(std::uint32_t kind) {
    using Effect = MissionScriptWorld::AtmosphereEffect;
    // The order has to match kAtmosphereNatives, because the index is the only link:
    // "game::SnowBelarus2" stands at 3 there and so gets the fourth entry here, the one that
    // begins with 22. Moving a line in one table alone would start the wrong weather.
    static const std::array<Effect, 5> kPresets = {
        Effect{21, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {0.0f, 0.0f, 0.0f}},
        Effect{23, 300, {0.0f, 25.0f, 45.0f, 1.0f}, {10.0f, 20.0f, 0.5f}},
        Effect{24, 500, {0.0f, 25.0f, 45.0f, 1.0f}, {20.0f, 40.0f, 1.0f}},
        Effect{22, 1200, {0.0f, 15.0f, 45.0f, 0.4f}, {10.0f, 20.0f, 0.5f}},
        Effect{20, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {0.0f, 0.0f, 0.0f}},
    };
    // A number without a preset starts nothing and is not sent.
    if (kind >= kPresets.size()) return false;
    const bool world_result = world.atmosphere_effect(kPresets[kind]);
    if (networked) {
        // A set authority_query decides; is_server counts only when there is none. Only the
        // machine with authority sends, so a preset that several machines run is not sent by each
        // of them.
        const bool authoritative = authority_query ? authority_query() : is_server;
        if (authoritative && send_atmosphere) send_atmosphere(kind);
    }
    return world_result;
}

// Turns the four menu calls into one ChooseMenuCall for menu_sink. Everything is checked before
// the sink is looked for, so a bad call is refused even where there is no menu.
bool MissionScriptHost::choose_menu_native(const Script& script, const Function& function,
                                           const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    const bool receiver = name == "SetMenuReceiver";
    const bool title = name == "SetMenuTitle";
    const bool choice = name == "AddMenuChoice";
    const bool launch = name == "LaunchChooseMenu";
    // The first parameter's type is part of the match, so a function of the same name on another
    // type is left alone. params.empty() must stand before the read of params[0].
    if ((!receiver && !title && !choice && !launch) || function.params.empty() ||
        script.type_name(function.params[0]) != "object:Player") {
        return false;
    }
    if (launch) {
        check_native_signature(script, function, kTypeNone, {"object:Player"});
    } else if (receiver) {
        check_native_signature(script, function, kTypeNone, {"object:Player", "object:GOBJ"});
    } else {
        check_native_signature(script, function, kTypeNone, {"object:Player", "primitive:3"});
    }
    const auto* player = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
    // The handle has to be the controller of the local player; the object handle of the same
    // player or a remote player's controller is refused.
    if (player == nullptr || player->kind != kPlayerControllerKind ||
        player->id != objects.player_id || !objects.registry.is_live(*player)) {
        throw std::runtime_error(name + " is hosted only for the local player's component");
    }
    // Kind 1 is the title, 2 a choice and 3 the launch. The receiver branch sets only the object
    // id and relies on the default kind of ChooseMenuCall.
    ChooseMenuCall call;
    if (receiver) {
        const auto* object = std::get_if<RuntimeObjectHandle>(&arguments.at(1));
        if (object == nullptr || object->kind != kOwnerKind || !objects.registry.is_live(*object)) {
            throw std::runtime_error(name + " without a live GOBJ");
        }
        call.receiver = object->id;
    } else if (title || choice) {
        const std::string* text = text_argument(arguments, 1);
        if (text == nullptr) throw std::runtime_error(name + " without a string");
        call.kind = title ? 1 : 2;
        call.text = *text;
    } else {
        call.kind = 3;
    }
    if (!menu_sink) {
        served = false;
        return true;
    }
    menu_sink(call);
    return true;
}

// Serves the set, label and clear calls in both their NPC and GOBJ forms. All of them are first
// reduced to one target id, so a callout set through one form can be cleared through the other.
void MissionScriptHost::callout_native(const Script& script, const Function& function,
                                       const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    const bool npc_form = script.type_name(function.params[0]) == "object:NPC";
    const std::string_view target_type = npc_form ? "object:NPC" : "object:GOBJ";
    const bool clear = name == "game::ClearCallout";
    const bool label = name == "game::SetCalloutLabel";
    // A label is declared with another text type because it is a key to look up, while the plain
    // form carries the words to show.
    const std::string_view text_type = label ? "primitive:7" : "primitive:3";
    if (clear) {
        check_native_signature(script, function, kTypeNone, {target_type});
    } else if (function.params.size() == 3) {
        check_native_signature(script, function, kTypeNone,
                               {target_type, text_type, "primitive:1"});
    } else {
        check_native_signature(script, function, kTypeNone,
                               {target_type, text_type, "primitive:1", "primitive:1"});
    }
    const auto* object = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
    if (object == nullptr || !objects.registry.is_live(*object)) {
        throw std::runtime_error(name + " without a live object");
    }
    std::uint32_t target = 0;
    if (npc_form) {
        if (object->kind != kAiControllerKind) {
            throw std::runtime_error(name + "(NPC) without an AI controller handle");
        }
        // An NPC argument is an AI controller handle, so the id of the object it drives is taken.
        // Using the controller's own id would give the NPC a second callout, apart from the one
        // reached by its GOBJ.
        target = objects.registry.owner_of(*object).id;
    } else {
        if (object->kind != kOwnerKind) {
            throw std::runtime_error(name + "(GOBJ) without a world object");
        }
        target = object->id;
    }
    // A spawned NPC is replaced by its mapped actor id. This has to happen before the clear and
    // set paths part, or the clear would look for another id than the set had stored.
    if (const auto actor = spawned_npc_actors.find(target); actor != spawned_npc_actors.end()) {
        target = actor->second;
    }
    if (clear) {
        // In a network game the clear is sent as well, even if no callout is stored here for the
        // target. The local entry in slot 0 goes in either case.
        if (net_hud) {
            NetHudMessage message;
            message.kind = kCalloutKind;
            message.clear = true;
            message.id = target;
            host_slot(net_hud->send, "NetHudLink", "send")(message);
        }
        hud_state.remove_callout(target, 0);
        return;
    }
    const std::string* text = text_argument(arguments, 1);
    if (text == nullptr) throw std::runtime_error(name + " without a string");
    // The word is taken as signed before it becomes a float: 0xFFFFFFFF gives -1.0f, not about
    // 4.29 billion.
    const auto number = static_cast<float>(static_cast<std::int32_t>(argument_word(arguments, 2)));
    // The three-argument form has no flag and gets false; the size test keeps argument 3 from
    // being read in that case.
    const bool flag = arguments.size() == 4 && argument_word(arguments, 3) != 0;
    if (!label) {
        // A plain text is shown here only: other machines could not look it up.
        hud_state.set_callout(target, 0, *text, number, flag);
        return;
    }
    const auto& localization = objective_natives.inputs().localization;
    if (!localization) {
        served = false;
        return;
    }
    const std::optional<std::string_view> shown = localization->text_for_key(*text);
    // An unknown key ends the call quietly: no callout, no message, and served is left as it came
    // in.
    if (!shown) return;
    hud_state.set_callout(target, 0, std::string(*shown), number, flag);
    if (net_hud) {
        NetHudMessage message;
        message.kind = kCalloutKind;
        message.id = target;
        // The key is sent, not the text found here, so the receiver looks it up in its own
        // localization and shows its own language.
        message.label = *text;
        message.number = number;
        message.second_flag = flag;
        host_slot(net_hud->send, "NetHudLink", "send")(message);
    }
}

HudObject::Localize MissionScriptHost::hud_localize() const {
    // The function captures this and must not outlive the host. It asks for the localization at
    // each call, so one that is set or removed later is respected, and it copies the text so that
    // the result does not depend on the localization's storage.
    return [this](const std::string& key) -> std::optional<std::string> {
        const auto& localization = objective_natives.inputs().localization;
        if (!localization) return std::nullopt;
        const std::optional<std::string_view> text = localization->text_for_key(key);
        return text ? std::optional<std::string>(*text) : std::nullopt;
    };
}

void MissionScriptHost::add_pda_quip(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments, bool& served) {
    check_native_signature(script, function, kTypeNone, {"primitive:3", "primitive:3"});
    const std::string* quip_name = text_argument(arguments, 0);
    const std::string* quip_text = text_argument(arguments, 1);
    // Both strings are needed and are checked before the HUD, so a wrong argument is refused even
    // when there is no HUD to show the quip.
    if (quip_name == nullptr || quip_text == nullptr) {
        throw std::runtime_error(function.name + " without name and text strings");
    }
    if (hud == nullptr || !objective_natives.inputs().localization) {
        served = false;
        return;
    }
    // The HUD is told whether a network link exists and may hand back a pair to pass on. Only then
    // is a message sent, with the first part as label and the second as text.
    const auto broadcast =
        hud->add_pda_message(*quip_name, *quip_text, hud_localize(), net_hud.has_value());
    if (broadcast && net_hud) {
        NetHudMessage message;
        message.notice = kPdaQuipNotice;
        message.label = broadcast->first;
        message.text = broadcast->second;
        host_slot(net_hud->send, "NetHudLink", "send")(message);
    }
}

// Display and clear each have a form with an object and one without. Only the object form passes
// interact_filter, and only its display shows a localized key; the plain form shows its text as
// given.
void MissionScriptHost::interact_native(const Script& script, const Function& function,
                                        const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    const std::size_t count = function.params.size();
    const bool display = name == "game::DisplayInteract";
    // Display counts as the object form from three parameters up, clear as soon as it has one. A
    // two-parameter display is thus a text with a button, not an object with a key.
    const bool object_form = display ? count >= 3 : count != 0;
    if (!display) {
        if (count == 0) {
            check_native_signature(script, function, kTypeNone, {});
        } else {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ"});
        }
    } else if (object_form) {
        check_native_signature(script, function, kTypeNone,
                               {"object:GOBJ", "primitive:7", "enum:JoystickButton"});
    } else if (count == 2) {
        check_native_signature(script, function, kTypeNone, {"primitive:3", "enum:JoystickButton"});
    } else {
        check_native_signature(script, function, kTypeNone, {"primitive:3"});
    }
    // Stays empty when the script passes a null object, which is allowed; the filter then sees a
    // call without an object. A handle that is not live is refused.
    std::optional<std::uint32_t> object;
    const std::string* key = nullptr;
    if (object_form) {
        const Value& argument = arguments.at(0);
        if (!null_object_argument(argument)) {
            const auto* handle = std::get_if<RuntimeObjectHandle>(&argument);
            if (handle == nullptr || !objects.registry.is_live(*handle)) {
                throw std::runtime_error(name + " without a live GOBJ");
            }
            // With the projection bit masked off, a controller handle and the handle of its object
            // give the filter the same id.
            object = objects.registry.id_of(*handle) & ~RuntimeObjectRegistry::kProjectionBit;
        }
        if (display) {
            key = text_argument(arguments, 1);
            if (key == nullptr) throw std::runtime_error(name + " without a key string");
        }
    }
    // 1 is the button used when the script names none, which is the case for a display with only a
    // text and for every clear.
    std::uint32_t button = 1;
    if (display && object_form) {
        button = argument_word(arguments, 2);
    } else if (display && arguments.size() >= 2) {
        button = argument_word(arguments, 1);
    }
    const auto button_byte = static_cast<std::uint8_t>(button & 0xFFu);
    // The filter runs before the HUD test, so it is asked even on a host without a prompt. When it
    // returns false the call ends there, with the prompt and served left alone.
    if (object_form && interact_filter) {
        const std::optional<std::string> filtered_key =
            key != nullptr ? std::optional<std::string>(*key) : std::nullopt;
        if (!interact_filter(object, filtered_key, button_byte)) return;
    }
    if (hud == nullptr || interact_prompt == nullptr) {
        served = false;
        return;
    }
    if (!display) {
        set_interact_prompt_state(interact_prompt, true);
        return;
    }
    if (!object_form) {
        const std::string* text = text_argument(arguments, 0);
        if (text == nullptr) throw std::runtime_error(name + " without a text string");
        show_script_interact_text(interact_prompt, true, *text, button_byte);
        return;
    }
    // Only the key form needs the localization, so it is tested this late: a clear or a plain text
    // works without one.
    if (!objective_natives.inputs().localization) {
        served = false;
        return;
    }
    // key is set here, because a display in the object form has already refused a missing string.
    show_script_interact_key(interact_prompt, true, *key, button_byte, hud_localize());
}

void MissionScriptHost::set_location(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:3"});
    const auto* object = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
    if (object == nullptr || object->kind != kOwnerKind || !objects.registry.is_live(*object)) {
        throw std::runtime_error(name + " without a live world object");
    }
    const std::string* text = text_argument(arguments, 1);
    if (text == nullptr) throw std::runtime_error(name + " without a string");
    const auto& localization = objective_natives.inputs().localization;
    if (!localization) {
        served = false;
        return;
    }
    const std::int32_t location = localization->id_of(*text);
    // Without a network link there is just one client, and its location is entry 0, whichever
    // object the script names.
    if (!net_hud) {
        hud_state.set_client_location(0, static_cast<std::uint32_t>(location));
        return;
    }
    std::optional<std::uint32_t> client;
    if (net_hud->client_of) client = net_hud->client_of(*object);
    // An object that belongs to no client, or to one outside the table, is passed over silently.
    // This test also keeps set_client_location from throwing.
    if (!client || *client >= hud_state.client_locations.size()) return;
    hud_state.set_client_location(*client, static_cast<std::uint32_t>(location));
    // The location is stored here for each client, but a message goes out only when the client is
    // not the local one.
    if (static_cast<std::int32_t>(*client) != net_hud->local_client) {
        NetHudMessage message;
        message.kind = kLocationKind;
        message.id = object->id;
        message.client = static_cast<std::int32_t>(*client);
        // -1 marks a plain location update; receive_net_hud treats a location message with any
        // other value as a quick chat line for the ticker.
        message.quick_chat = -1;
        message.value = location;
        host_slot(net_hud->send, "NetHudLink", "send")(message);
    }
}

// Applies one message and returns a line that tells what was done or why nothing was. Messages
// that cannot be applied are answered in that line and not by an exception, unlike the refusals of
// the natives. Apart from the marker removal, every kind waits for a localization.
std::string MissionScriptHost::receive_net_hud(const NetHudMessage& message) {
    const std::string id = std::to_string(message.id);
    // Removing a marker needs no text, so it is handled before the localization test and works
    // without one.
    if (message.kind == kMarkerRemovedKind) {
        if (!objects.registry.is_live(objects.registry.lookup(message.id))) {
            return "0040c540: no object " + id + ", nothing";
        }
        objective_natives.markers().remove_marker(message.id);
        return "00275030 HUD objective removed from " + id;
    }
    const auto& localization = objective_natives.inputs().localization;
    if (!localization) return "not applied (no localization)";
    if (message.kind == kLocationKind && message.quick_chat == -1) {
        const auto client = static_cast<std::int32_t>(message.id);
        // The valid indexes are 0 to 3; 4 is reported as outside the table and never gets to
        // set_client_location.
        if (message.id > 3) {
            return "0012f5c0: client index " + std::to_string(client) + " outside the table";
        }
        hud_state.set_client_location(message.id, static_cast<std::uint32_t>(message.value));
        return "0012f5c0 location of client " + std::to_string(client) + " = " +
               std::to_string(message.value);
    }
    if (message.kind == kLocationKind) {
        // The sender is numbered from 1 in the text: id 0 is passed as 1, id 3 as 4.
        const std::string text =
            format_quick_chat(*localization, message.quick_chat,
                              static_cast<std::int32_t>(message.id) + 1, message.value);
        // Without a HUD the line is still built and returned, only not shown.
        if (hud != nullptr) hud->set_ticker_text(text, hud->current_interface_colour(), 1, false);
        return "002b1190 ticker \"" + text + "\"";
    }
    // The clear has to be tested before the general callout case, which would otherwise look for a
    // label and report that there is no text.
    if (message.kind == kCalloutKind && message.clear) {
        hud_state.remove_callout(message.id, message.slot);
        return "00242b40 callout cleared";
    }
    if (message.kind == kCalloutKind) {
        // The label is a key and is looked up on this machine. A message without a label and one
        // with an unknown key end the same way, with the existing callout unchanged.
        const std::optional<std::string_view> text =
            message.label ? localization->text_for_key(*message.label) : std::nullopt;
        if (!text) return "00242e40: no text for the tag, nothing";
        hud_state.set_callout(message.id, message.slot, std::string(*text), message.number,
                              message.second_flag);
        return "00242e40 callout set: " + std::string(*text);
    }
    switch (message.notice) {
        case 0: {
            std::optional<std::string> text;
            if (message.label) {
                if (const auto found = localization->text_for_key(*message.label)) text = *found;
            }
            // The notice is posted even when no text was found; the HUD then gets an empty
            // optional, and the returned line says "(null)".
            if (hud != nullptr) hud->post_ticker_notice(text);
            return "00227a90 display label notice: " + text.value_or("(null)");
        }
        case 1: {
            // The object may be gone on this machine by the time the message is handled, so it is
            // looked up again before a marker is put on it.
            if (!objects.registry.is_live(objects.registry.lookup(message.id))) {
                return "0040c540: no object " + id + ", nothing";
            }
            if (!message.label) return "002750e0: a null label, nothing";
            const std::optional<std::string_view> text = localization->text_for_key(*message.label);
            // An empty text counts as none here, while a callout accepts one.
            if (!text || text->empty()) return "002750e0: no text for the label, nothing";
            // The text found above only decides whether there is a marker and fills the returned
            // line; the marker itself is given the label key.
            objective_natives.add_object_marker(message.id, *message.label, message.text);
            return "002750e0 HUD objective on " + id + ": " + std::string(*text);
        }
        case 2:
            if (!message.label) return "001c6200: a null name, nothing";
            if (hud == nullptr) return "001c6200: not applied (no HUD object)";
            // The quip arrived from another machine, so it is not sent on.
            hud->add_pda_message(message.label, message.text, hud_localize(), false);
            return "001c6200 PDA quip " + *message.label + " / " + message.text.value_or("(null)");
        default:
            // An unknown notice changes nothing and is only named in the returned line.
            return "002d2650: kind " + std::to_string(message.notice) + " does nothing";
    }
}

}  // namespace tovik
