// The objective natives the mission host serves with the objective natives'
// state: the co-op partner aid's answer to game::IsMultiplayer, the label
// natives, the display label and string, HUD objectives and the objectives'
// map objects.

#include <array>
#include <stdexcept>

#include "console_address.h"
#include "host_slot.h"
#include "hud_object.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"

namespace tovik {
namespace {

// Answers script calls that label objectives, post display notices and put objective markers on
// world objects. One member function tries the called name against its branches: false means no
// branch took the call, while true means one did, with served set to false when a needed service
// could not carry it out. The branches check the declared signature first, then the arguments, and
// only then change state, so a refused call leaves markers and properties as they were. Label text
// goes through the localization input into the objective's prototype. SetMapObject and
// ClearMapObject share objective_map_objects, which remembers whose marker belongs to which
// objective.
constexpr std::uint32_t kMissionObjectiveNativesOwnerKind = 0;
// The display label and the added marker both go out under this kind; the notice byte below tells
// them apart.
constexpr std::uint32_t kNoticeKind = 0;
constexpr std::uint32_t kMissionObjectiveNativesMarkerRemovedKind = 3;
constexpr std::uint8_t kDisplayLabelNotice = 0;
constexpr std::uint8_t kMarkerAddedNotice = 1;

// Ties a label native to the objective property that receives its text. The routine number only
// appears as hex in the report of unresolved keys.
struct LabelNative {
    std::string_view name;
    std::string_view property;
    std::uint32_t routine;
};

// The names are distinct, so at most one row matches a call. SetMapLabel with key K stores the
// found text under SetMapString and K itself under SetMapLabel.
constexpr std::array<LabelNative, 5> kLabelNatives = {{
    {"SetMenuLabel", "SetMenuString", 0x228940},
    {"SetMapLabel", "SetMapString", 0x228850},
    {"SetAddLabel", "SetAddString", 0x228760},
    {"SetCompleteLabel", "SetCompleteString", 0x228670},
    {"SetFailLabel", "SetFailString", 0x228580},
}};

// The call sites of the co-op aid: the objective scripts that ask whether the
// game is a multiplayer one to decide objectives for a CPU partner.
struct CoOpSite {
    std::string_view module;
    std::string_view function;
    std::uint64_t position;
};

// A call site matches only when module, function and position all agree. The position is needed
// because objectives::CreateObjectives is listed four times, at 318, 867, 1158 and 198, and any
// other position in that function gets the ordinary answer.
constexpr std::array<CoOpSite, 13> kCoOpSites = {{
    {"objectives", "objectives::CreateObjectives", 318},
    {"objectives", "objectives::AddObjective_Laptop", 1296},
    {"streets", "streets::AddLaptop", 1300},
    {"objectives", "objectives::CreateObjectives", 867},
    {"mill", "mill::CheckAddWorker", 3212},
    {"mill", "mill::WorkerFinished", 4614},
    {"mill", "mill::WorkerFinished", 4671},
    {"mill", "mill::WorkerFinished", 4726},
    {"objectives", "objectives::CreateObjectives", 1158},
    {"belarus2", "belarus2::AddBridgeObjective", 9456},
    {"belarus2", "belarus2::Tank2Chateau", 9128},
    {"objectives", "objectives::CreateObjectives", 198},
    {"base", "base::LaunchMissile", 19146},
}};

}  // namespace

// Returns false for a name or parameter count it does not take. After a true return the caller
// still has to look at served. Only the multiplayer branch can fill result; the other natives here
// return nothing to the script.
bool MissionScriptHost::objective_host_native(const Script& script, const Function& function,
                                              const std::vector<Value>& arguments, bool& served,
                                              std::optional<Value>& result) {
    const std::string& name = function.name;
    const std::size_t count = function.params.size();
    // With the aid off or a network game running, this name matches no later branch either and the
    // function ends in false.
    if (name == "game::IsMultiplayer" && co_op_aid && !networked) {
        CoOpCallSite site;
        // Without a call site there is nothing to compare, so the table search is skipped and the
        // site is still logged.
        if (const auto found = context.native_call_site(script)) {
            site.module = found->module;
            site.function = found->function;
            site.position = found->position;
            for (const CoOpSite& listed : kCoOpSites)
                site.matched = site.matched ||
                               (listed.module == site.module && listed.function == site.function &&
                                listed.position == site.position);
        }
        // Logged before the call is made, matched or not, so the entry remains even when the call
        // throws.
        co_op_call_sites.push_back(site);
        ObjectiveHost& configuration = objective_natives.configuration();
        // The answer is lent to the shared configuration for this one call. It must be set before
        // objective_natives.call, which is handed no call site of its own.
        configuration.multiplayer_answer = site.matched ? 1 : 0;
        try {
            result = objective_natives.call(script, function, arguments, sound);
        } catch (...) {
            // Both ways out put the answer back to 0. Without this reset on the throwing path, a 1
            // would stay in the shared configuration after the matched site is left.
            configuration.multiplayer_answer = 0;
            throw;
        }
        configuration.multiplayer_answer = 0;
        return true;
    }
    for (const LabelNative& label : kLabelNatives) {
        if (name != label.name) continue;
        check_native_signature(script, function, kTypeNone, {"object:Objective", "primitive:7"});
        const std::uint32_t id =
            typed_objective_id(arguments.at(0), name + " expected a typed objective");
        const std::string* key = text_argument(arguments, 1);
        if (key == nullptr) throw std::runtime_error(name + " without a key string");
        // Id 0 is accepted as a call that does nothing. The test has to come before the liveness
        // check and before id - 1, which would wrap around for 0.
        if (id == 0) return true;
        if (!objective_natives.stages().is_live(id))
            throw std::runtime_error(name + " on an objective outside the stage");
        const auto& localization = objective_natives.inputs().localization;
        // The call is recognised but not carried out: true with served false, and no property has
        // been written yet.
        if (!localization) {
            served = false;
            return true;
        }
        const std::optional<std::string_view> text = localization->text_for_key(*key);
        // A key the string pools lack would have the console read a null
        // text (its strlen of NULL); the level goes on with the key itself
        // as the objective's text, and the report says so once.
        if (!text) unresolved_labels.push_back({name + " " + hex8(label.routine), *key});
        // Ids count from 1 and prototypes from 0, so id 3 uses element 2. An id past the end
        // throws from at().
        auto& properties = objective_natives.configuration().prototypes().at(id - 1).properties;
        // Assignment replaces an earlier value, so a second call with another key overwrites the
        // first text. The view is copied into a string that the property owns.
        properties[std::string(label.property)] = {Value{text ? std::string(*text) : *key}};
        // The key itself is kept under the label native's name: the level's
        // events (the co-op partners' sections) know an objective by its key,
        // whatever words the string pools give it.
        properties[std::string(label.name)] = {Value{*key}};
        return true;
    }
    // The parameter count is part of the match: a SetDisplayLabel with one or four parameters
    // falls through to false instead of reaching the signature check.
    if (name == "SetDisplayLabel" && (count == 2 || count == 3)) {
        if (count == 2)
            check_native_signature(script, function, kTypeNone,
                                   {"object:ObjectiveMan", "primitive:7"});
        else
            check_native_signature(script, function, kTypeNone,
                                   {"object:ObjectiveMan", "primitive:7", "object:GOBJ"});
        check_objective_manager(arguments.at(0));
        const std::string* key = text_argument(arguments, 1);
        if (key == nullptr) throw std::runtime_error("SetDisplayLabel without a key string");
        const auto& localization = objective_natives.inputs().localization;
        if (!localization) {
            served = false;
            return true;
        }
        std::optional<std::string> text;
        if (const auto found = localization->text_for_key(*key)) text = std::string(*found);
        // Recorded even when the key has no text; in that case the entry holds an empty optional
        // and no ticker notice is posted here.
        display_labels.push_back({*key, text});
        // Stays true unless a network game names an object whose client is another one. A missing
        // or null third argument therefore shows the label here too.
        bool show_here = true;
        if (net_hud) {
            NetHudMessage message;
            message.kind = kNoticeKind;
            message.notice = kDisplayLabelNotice;
            message.label = *key;
            if (count == 3 && !null_object_argument(arguments[2])) {
                const auto* object = std::get_if<RuntimeObjectHandle>(&arguments[2]);
                if (object == nullptr)
                    throw std::runtime_error("SetDisplayLabel without a GOBJ handle");
                if (!net_hud->client_of)
                    throw std::runtime_error(
                        "unhosted(0x227a90): SetDisplayLabel's GOBJ owner (cNetObj_GetOwner "
                        "003fb340) without the network game's NetMap");
                const std::optional<std::uint32_t> client = net_hud->client_of(*object);
                // An object with no owning client is sent as -1. If the owner is client 2 and the
                // local client is 0, the message is addressed to 2 and the ticker here stays
                // quiet.
                message.client = client ? static_cast<std::int32_t>(*client) : -1;
                show_here = message.client == net_hud->local_client;
            }
            if (show_here && hud != nullptr && text) hud->post_ticker_notice(*text);
            // The message carries the key, not the text, and goes out whether or not the notice
            // was shown here or the key was found here.
            host_slot(net_hud->send, "NetHudLink", "send")(message);
        } else if (hud != nullptr && text) {
            hud->post_ticker_notice(*text);
        }
        return true;
    }
    // Posts the argument itself with no key lookup and sends nothing over the network.
    // Localization must still be present for the call to count as served.
    if (name == "SetDisplayString") {
        check_native_signature(script, function, kTypeNone, {"object:ObjectiveMan", "primitive:3"});
        check_objective_manager(arguments.at(0));
        const std::string* text = text_argument(arguments, 1);
        if (text == nullptr) throw std::runtime_error("SetDisplayString without a string");
        if (!objective_natives.inputs().localization) {
            served = false;
            return true;
        }
        display_strings.push_back(*text);
        if (hud != nullptr) hud->post_ticker_notice(*text);
        return true;
    }
    if ((name == "game::AddHudObjective" && (count == 2 || count == 3)) ||
        (name == "game::RemoveHudObjective" && (count == 1 || count == 2))) {
        const bool add = name == "game::AddHudObjective";
        if (add && count == 2)
            check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:3"});
        else if (add)
            check_native_signature(script, function, kTypeNone,
                                   {"object:GOBJ", "primitive:3", "primitive:3"});
        else if (count == 1)
            check_native_signature(script, function, kTypeNone, {"object:GOBJ"});
        else
            check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:1"});
        // Checked ahead of the split between adding and removing, so a removal also needs an
        // object that is still live, with kind 0.
        const auto* object = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
        if (object == nullptr || object->kind != kMissionObjectiveNativesOwnerKind ||
            !objects.registry.is_live(*object))
            throw std::runtime_error(name + " without a live world object");
        if (!add) {
            // A nonzero second argument only holds back the network message.
            // RemoveHudObjective(object, 1) removes the marker here and tells nobody; with 0 or no
            // second argument the removal is sent as well.
            const bool keep = count == 2 && argument_word(arguments, 1) != 0;
            if (net_hud && !keep) {
                NetHudMessage message;
                message.kind = kMissionObjectiveNativesMarkerRemovedKind;
                message.id = object->id;
                host_slot(net_hud->send, "NetHudLink", "send")(message);
            }
            objective_natives.markers().remove_marker(object->id);
            return true;
        }
        const std::string* label = text_argument(arguments, 1);
        if (label == nullptr) throw std::runtime_error(name + " without a label string");
        // Empty when the three-parameter form was not used, which keeps a missing cue distinct
        // from an empty cue string.
        std::optional<std::string> cue;
        if (count == 3) {
            const std::string* given = text_argument(arguments, 2);
            if (given == nullptr) throw std::runtime_error(name + " without a cue string");
            cue = *given;
        }
        const auto& localization = objective_natives.inputs().localization;
        if (net_hud && localization) {
            const auto text = localization->text_for_key(*label);
            // The notice is sent only when the label resolves to non-empty text. The local marker
            // below is attempted regardless, and its result decides served.
            if (text && !text->empty()) {
                NetHudMessage message;
                message.kind = kNoticeKind;
                message.notice = kMarkerAddedNotice;
                message.id = object->id;
                message.label = *label;
                message.text = cue;
                host_slot(net_hud->send, "NetHudLink", "send")(message);
            }
        }
        served = objective_natives.add_object_marker(object->id, *label, cue);
        return true;
    }
    if ((name == "SetMapObject" && (count == 2 || count == 3)) ||
        (name == "ClearMapObject" && count == 1)) {
        if (name == "ClearMapObject")
            check_native_signature(script, function, kTypeNone, {"object:Objective"});
        else if (count == 2)
            check_native_signature(script, function, kTypeNone,
                                   {"object:Objective", "object:GOBJ"});
        else
            check_native_signature(script, function, kTypeNone,
                                   {"object:Objective", "object:GOBJ", "primitive:7"});
        const std::uint32_t id =
            typed_objective_id(arguments.at(0), name + " expected a typed objective");
        if (id == 0) return true;
        if (!objective_natives.stages().is_live(id))
            throw std::runtime_error(name + " on an objective outside the stage");
        const auto mapped = objective_map_objects.find(id);
        // An entry can outlast its object. A dead object counts as absent, so SetMapObject may
        // replace the entry without a ClearMapObject first.
        const bool present =
            mapped != objective_map_objects.end() && objects.registry.is_live(mapped->second);
        if (name == "ClearMapObject") {
            // The marker goes first because mapped points into the entry that the next line
            // erases. Erasing an id that has no entry does nothing.
            if (present) objective_natives.markers().remove_marker(mapped->second.id);
            objective_map_objects.erase(id);
            return true;
        }
        std::optional<std::string> cue;
        // The cue is checked before the early return below, so a bad cue throws even when the call
        // would have changed nothing.
        if (count == 3) {
            const std::string* given = text_argument(arguments, 2);
            if (given == nullptr) throw std::runtime_error(name + " without a cue string");
            cue = *given;
        }
        // The first live mapping wins: a second SetMapObject for the same objective is ignored
        // until ClearMapObject is called or the object dies.
        if (present || null_object_argument(arguments[1])) return true;
        const auto* object = std::get_if<RuntimeObjectHandle>(&arguments[1]);
        if (object == nullptr || object->kind != kMissionObjectiveNativesOwnerKind ||
            !objects.registry.is_live(*object))
            throw std::runtime_error(name + " without a live world object");
        // The mapping is recorded only when the marker was really added, so a later ClearMapObject
        // does not remove a marker that this call did not place.
        if (objective_natives.markers().add_text_marker_if(false, object->id,
                                                           static_cast<std::int32_t>(id), cue))
            objective_map_objects[id] = *object;
        return true;
    }
    return false;
}

}  // namespace tovik
