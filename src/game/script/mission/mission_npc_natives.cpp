// The NPC methods: scripts drive their NPCs through methods whose receiver is
// the NPC's AI controller. Most forward to one operation of the script NPC
// interface; a few read or write the NPC's AI component directly; those
// naming a second object (awareness, targets, looks, movement) first decide
// what kind of object it is.

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mission_actor_arguments.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "mission_script_npcs.h"
#include "npc_ai_component.h"
#include "npc_attack_stages.h"

namespace tovik {
namespace {

// The 74 names that take the NPC route whatever their receiver.
const std::set<std::string, std::less<>>& npc_method_names() {
    // Built once, on the first call, and shared afterwards. The transparent comparator std::less<>
    // permits lookups by string_view without building a std::string. Each name here, the node
    // getters and GetClosestPlayer aside, also needs an entry in method_forms, because
    // check_method_signature fetches the forms with at(), which throws for an unknown name.
    static const std::set<std::string, std::less<>> names = {"ActivateAnon",
                                                             "ActivateByRadius",
                                                             "SetTeam",
                                                             "SetSkill",
                                                             "SetFiringThreshold",
                                                             "GetTravelSpeed",
                                                             "SetTravelSpeed",
                                                             "SetNotGasable",
                                                             "SetMaxActiveNpcCount",
                                                             "GetClosestPlayer",
                                                             "DeactivateForAllPlayers",
                                                             "AddAwareness",
                                                             "AddAwarenessOfPlayers",
                                                             "SetTarget",
                                                             "ResumeAITargeting",
                                                             "ResumeAIMode",
                                                             "SetMode",
                                                             "LookAround",
                                                             "StopAndLookAround",
                                                             "MoveToNode",
                                                             "MoveToGobj",
                                                             "SetGrenadeTarget",
                                                             "SetAggressiveness",
                                                             "GetHitPoints",
                                                             "AddWeapon",
                                                             "DrawWeapon",
                                                             "GetCurrentNode",
                                                             "RequestFacial",
                                                             "EquipGoggles",
                                                             "RequestAction",
                                                             "RequestLookAt",
                                                             "ResumeAILookAt",
                                                             "DeactivateDead",
                                                             "SetHitPoints",
                                                             "SetInvulnerable",
                                                             "DontDropWeapons",
                                                             "SetOnFire",
                                                             "ResumeMovement",
                                                             "RestrictMovementToNodeGroup",
                                                             "Teleport",
                                                             "SetUnconscious",
                                                             "SetPickupable",
                                                             "SetHasDisguise",
                                                             "ActivateByRadiusOff",
                                                             "AddGroupToPathRegion",
                                                             "StoreWeapon",
                                                             "ResumeAIAiming",
                                                             "ClearTarget",
                                                             "ResumeAITravelSpeed",
                                                             "ResendNewAwarenessMessage",
                                                             "SetAimMode",
                                                             "SetAimSubtarget",
                                                             "RemoveAwareness",
                                                             "InViewCone",
                                                             "SetViewConeRadius",
                                                             "SetViewConeAngle",
                                                             "SetNotTaserable",
                                                             "SetFireInvulnerability",
                                                             "StopMovement",
                                                             "GetNextNode",
                                                             "SetGrenadeThrowAngle",
                                                             "SendNewAwarenessOfPlayers",
                                                             "RemoveGroupFromPathRegion",
                                                             "SetWeaponPreference",
                                                             "GetDestinationNode",
                                                             "GetWeapon",
                                                             "CarryBodyToNode",
                                                             "Follow",
                                                             "SendTimeElapsedMessage",
                                                             "SetDesiredDistance",
                                                             "SetWeaponPreferenceDistance",
                                                             "ChangeWeapon",
                                                             "SetDarkness",
                                                             "GetAimPercent"};
    return names;
}

// Calls outside the name set that take the route by name, parameter count
// and receiver type.
bool routed_by_form(const Script& script, const Function& function) {
    // Counts here include the receiver, so Activate with a count of 2 is the receiver plus one
    // GOBJ. A false result is not an error: npc_native then reports that the call is not its own,
    // which leaves names such as Activate or Kill free for other receiver types.
    const std::string_view name = function.name;
    const std::size_t count = function.params.size();
    // Must come before the receiver is read, since params[0] does not exist for a function without
    // parameters.
    if (count == 0) return false;
    const std::string receiver = script.type_name(function.params[0]);
    // Tested ahead of the NPC check below, because Team is declared on the AI type and that check
    // would turn it away.
    if (name == "Team") return count == 1 && receiver == "object:AI";
    if (receiver != "object:NPC") return false;
    if (name == "Activate" || name == "Deactivate") return count == 1 || count == 2;
    if (name == "game::ResetNpc" || name == "Kill") return count == 1;
    // Two counts are the short form (receiver and one int) and the long one (receiver, two ints
    // and a float). A count of 3 matches neither and is not routed.
    if (name == "ForceWeaponFire") return count == 2 || count == 4;
    if (name == "RemoveWeapon") return count == 2;
    return false;
}

// One accepted declaration of a method: its parameters after the receiver
// and its result type.
struct Form {
    // Both arguments have defaults, so Form{} describes a method that takes nothing beyond its
    // receiver and returns nothing.
    Form(std::vector<std::string_view> parameters_in = {}, std::uint32_t result_in = kTypeNone)
        : parameters(std::move(parameters_in)), result(result_in) {}
    std::vector<std::string_view> parameters;
    std::uint32_t result = kTypeNone;
};

// Type names are compared as text. kGobj and kNode are matched directly against Script::type_name,
// so their spelling has to agree with it exactly.
constexpr std::string_view kInt = "primitive:1";
constexpr std::string_view kFloat = "primitive:2";
constexpr std::string_view kGobj = "object:GOBJ";
constexpr std::string_view kNode = "object:Node";

// The declarations each method accepts, keyed by name. Where a name has several forms, they differ
// in parameter count, and check_method_signature relies on that to tell them apart. The first form
// listed is also the one a call is compared with when no count fits.
const std::map<std::string, std::vector<Form>, std::less<>>& method_forms() {
    static const std::map<std::string, std::vector<Form>, std::less<>> forms = [] {
        std::map<std::string, std::vector<Form>, std::less<>> f;
        // Methods with neither parameters nor a result. Kill and game::ResetNpc are listed
        // although they are not in npc_method_names, because calls routed by form go through the
        // same signature check.
        for (const char* name : {"ActivateAnon",          "DeactivateForAllPlayers",
                                 "AddAwarenessOfPlayers", "ResumeAITargeting",
                                 "ResumeAIMode",          "LookAround",
                                 "StopAndLookAround",     "ResumeAILookAt",
                                 "DontDropWeapons",       "SetOnFire",
                                 "ResumeMovement",        "SetUnconscious",
                                 "ActivateByRadiusOff",   "StoreWeapon",
                                 "ResumeAIAiming",        "ClearTarget",
                                 "ResumeAITravelSpeed",   "SendNewAwarenessOfPlayers",
                                 "ChangeWeapon",          "Kill",
                                 "game::ResetNpc"}) {
            f[name] = {Form{}};
        }
        // One int and no result. Several of these ints are read later as plain flags, where
        // nonzero means true.
        for (const char* name :
             {"SetTeam", "SetNotGasable", "SetMaxActiveNpcCount", "AddWeapon", "EquipGoggles",
              "DeactivateDead", "SetHitPoints", "SetInvulnerable", "SetPickupable",
              "SetHasDisguise", "SetNotTaserable", "SetFireInvulnerability", "RemoveWeapon",
              "SetDarkness"}) {
            f[name] = {Form{{kInt}}};
        }
        for (const char* name :
             {"ActivateByRadius", "SetSkill", "SetTravelSpeed", "SetAggressiveness",
              "SendTimeElapsedMessage", "SetWeaponPreferenceDistance", "SetGrenadeThrowAngle",
              "StopMovement", "SetViewConeRadius", "SetViewConeAngle"}) {
            f[name] = {Form{{kFloat}}};
        }
        // The declared type is GOBJ for all four, so the signature cannot tell a node from an
        // object or an actor. npc_native sorts that out from the object itself at call time.
        for (const char* name :
             {"AddAwareness", "SetTarget", "SetGrenadeTarget", "RemoveAwareness"}) {
            f[name] = {Form{{kGobj}}};
        }
        for (const char* name : {"Teleport", "RestrictMovementToNodeGroup", "AddGroupToPathRegion",
                                 "RemoveGroupFromPathRegion"}) {
            f[name] = {Form{{kNode}}};
        }
        // Overloaded methods. The dispatch in npc_native tells the forms apart by the same count,
        // receiver included: ForceWeaponFire has 2 or 4 parameters there, SetMode 2 or 3.
        f["Activate"] = {Form{}, Form{{kGobj}}};
        f["Deactivate"] = {Form{}, Form{{kGobj}}};
        f["ResendNewAwarenessMessage"] = {Form{}, Form{{kGobj}}};
        f["DrawWeapon"] = {Form{}, Form{{kInt}}};
        f["ForceWeaponFire"] = {Form{{kInt}}, Form{{kInt, kInt, kFloat}}};
        f["SetMode"] = {Form{{"enum:NPC_Mode"}}, Form{{"enum:NPC_Mode", kNode}}};
        f["RequestAction"] = {Form{{"enum:NPC_Action"}}};
        f["SetAimMode"] = {Form{{"enum:NPC_AimMode"}}};
        f["SetAimSubtarget"] = {Form{{"enum:NPC_AimSubtarget"}}};
        f["SetWeaponPreference"] = {Form{{kInt, "enum:NPC_WeaponPreference"}}};
        f["SetDesiredDistance"] = {Form{{kFloat, kFloat}}};
        f["RequestFacial"] = {Form{{kGobj, kFloat}}};
        f["RequestLookAt"] = {Form{{kGobj, kFloat}}};
        f["Follow"] = {Form{{kGobj, kFloat, kFloat}}};
        // Methods that answer with a number. The result type matters beyond the signature: when
        // the world does not host the NPC, a method with a result is refused, while one without is
        // only reported as not served.
        f["Team"] = {Form{{}, kTypeInt}};
        f["GetHitPoints"] = {Form{{}, kTypeInt}};
        f["GetAimPercent"] = {Form{{}, kTypeFloat}};
        f["SetFiringThreshold"] = {Form{{kFloat}, kTypeFloat}};
        f["GetTravelSpeed"] = {Form{{"enum:NPC_TravelSpeed"}, kTypeFloat}};
        f["GetWeapon"] = {Form{{"enum:NPC_WeaponPreference"}, kTypeInt}};
        f["InViewCone"] = {Form{{kGobj}, kTypeInt}};
        f["MoveToNode"] = {Form{{kNode}, kTypeInt}};
        f["MoveToGobj"] = {Form{{kGobj}, kTypeInt}};
        f["CarryBodyToNode"] = {Form{{kGobj, kNode}, kTypeInt}};
        return f;
    }();
    return forms;
}

// Used twice: to give these names their own signature check, and to send them to the shared route
// branch in npc_native.
bool is_node_getter(std::string_view name) {
    return name == "GetCurrentNode" || name == "GetNextNode" || name == "GetDestinationNode";
}

// Checks a declaration before its arguments are touched, so the dispatch can index arguments and
// pick overloads by count. The caller chooses the receiver type, as a few methods are declared on
// AI instead of NPC.
void check_method_signature(const Script& script, const Function& function,
                            std::string_view receiver) {
    const std::string& name = function.name;
    // These return an object, not a number. Their result is compared by type name, which the
    // numeric result in Form does not express, so they have no entry in method_forms and must
    // leave before the at() below.
    if (is_node_getter(name) || name == "GetClosestPlayer") {
        const std::string_view wanted = name == "GetClosestPlayer" ? kGobj : kNode;
        if (function.params.size() != 1 || script.type_name(function.params[0]) != receiver ||
            script.type_name(function.return_type) != wanted) {
            refuse("Unsupported native signature: " + native_signature_text(script, function));
        }
        return;
    }
    const std::vector<Form>& forms = method_forms().at(name);
    // Selection goes by count alone, with types compared afterwards. For SetMode with 3 parameters
    // the second form fits, as 2 + 1 == 3. With 5 parameters nothing fits, the first form stays
    // chosen, and the comparison below is made against it.
    const Form* chosen = &forms.front();
    for (const Form& form : forms) {
        if (form.parameters.size() + 1 == function.params.size()) chosen = &form;
    }
    // The receiver goes in front because a Form lists only the parameters after it.
    std::vector<std::string_view> types{receiver};
    types.insert(types.end(), chosen->parameters.begin(), chosen->parameters.end());
    check_native_signature(script, function, chosen->result, std::span(types));
}

// Receivers of deleted NPCs: the methods that return quietly, and the text
// that the refusal of every other one goes on with.
bool quiet_on_deleted_npc(std::string_view name) {
    // None of these four has a result, so returning without setting one leaves the script nothing
    // undefined to read.
    return name == "ResumeAIMode" || name == "SetMode" || name == "AddAwarenessOfPlayers" ||
           name == "SetViewConeRadius";
}

// Builds the refusal for a method called on an NPC that no longer exists. Two names get their own
// explanation and the rest share the last one. npc_native asks for the ResendNewAwarenessMessage
// text only while freed_ai_resend_skip is off, and never asks for the names quiet_on_deleted_npc
// accepts.
std::string deleted_npc_text(const std::string& name, std::uint32_t npc) {
    std::string text =
        name + " through a kept AI pointer to the deleted NPC " + std::to_string(npc);
    if (name == "ResendNewAwarenessMessage") {
        return text +
               " (0040bf50 -> 001b57c0 freed its component, 003ccf30 -> 0036b130): the root "
               "vtable 004dfde0 +f4 = 003cde00 loads the freed word +50 (the pending byte "
               "0016f5b0 writes and three bytes no constructor writes) and calls its vtable +c "
               "when nonzero; not hosted";
    }
    if (name == "RequestAction") {
        return text +
               ": 00149ce0 calls the root vtable 004dfde0 +150 = 003cd090, a vector getter that "
               "loads word 0x50(a1) with a1 = the action byte (an address error on the ZH when "
               "the action is not a multiple of 4; Checkpoint 132ms3); not hosted";
    }
    return text +
           " (0040bf50 -> 001b57c0 freed its component, 003ccf30 -> 0036b130): the original calls "
           "the native's slot of the root vtable 004dfde0 on freed memory (003df710 -> "
           "003e0ab0); not hosted";
}

// While this flag is set, Deactivate with an object and DeactivateForAllPlayers do nothing. The
// one-parameter Deactivate does not consult it here.
bool radius_activation_pending(const NpcAiComponent& component) {
    return (component.ai_flags & kNpcRadiusSet) != 0;
}

// Reinterprets the bits and converts nothing: the word 0x3F800000 becomes 1.0, while the integer
// word 1 becomes a tiny denormal. Any pattern passes, NaN included, as no float check is made
// here.
float word_as_float(const std::vector<Value>& arguments, std::size_t index) {
    return std::bit_cast<float>(argument_word(arguments, index));
}

// Tests the whole word, so 0x100 is true here, although low_byte would turn the same word into 0.
bool flag_argument(const std::vector<Value>& arguments, std::size_t index) {
    return argument_word(arguments, index) != 0;
}

// Enum arguments are cut to one byte: 0x101 gives 1, and -1 gives 255. Code that branches on an
// enum being zero therefore looks at these eight bits only.
std::uint8_t low_byte(const std::vector<Value>& arguments, std::size_t index) {
    return static_cast<std::uint8_t>(argument_word(arguments, index) & 0xFFu);
}

}  // namespace

// Reports the count that npc_native raises each time it lets a ResendNewAwarenessMessage on a
// deleted NPC pass instead of refusing it.
std::string MissionScriptHost::freed_ai_resend_skip_line() const {
    return "Freed-AI resend skip (port-only aid): " + std::to_string(skipped_resends) +
           " calls skipped";
}

// Reports how often a node getter in npc_native answered null because the node's index was at or
// above node_limit.
std::string MissionScriptHost::overlay_node_line() const {
    return "Co-op overlay nodes (port-only): " + std::to_string(suppressed_node_answers) +
           " node-native answers null (no script object)";
}

// Returns false only when the call does not belong to this route. Otherwise it returns true, and
// served tells whether the world carried the operation out; branches that do not assign served
// leave it as the caller set it. Methods with a result place it in result as a raw word or an
// object handle. The order is fixed: signature, receiver, deleted NPC, hosting world, then the
// dispatch by name. Bad calls end in refuse, and the code after those calls counts on it not
// returning.
bool MissionScriptHost::npc_native(const Script& script, const Function& function,
                                   const std::vector<Value>& arguments, bool& served,
                                   std::optional<Value>& result) {
    const std::string& name = function.name;
    if (!npc_method_names().contains(name) && !routed_by_form(script, function)) return false;
    const std::size_t params = function.params.size();
    // These three are declared on the AI type. A declaration that uses the NPC type for them is a
    // signature mismatch, and the reverse holds for the other methods.
    const bool ai_receiver =
        name == "SetTeam" || name == "Team" || name == "SendTimeElapsedMessage";
    check_method_signature(script, function, ai_receiver ? "object:AI" : "object:NPC");

    // The receiver must be a handle of the AI kind. Its id is also the NPC's id, which is what the
    // calls on the NPC interface below take.
    const auto* receiver = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
    if (receiver == nullptr || receiver->kind != kAiKind) {
        refuse(name + " without a live AI component");
    }
    const std::uint32_t npc = receiver->id;
    // Liveness is settled before any component is fetched, so the code below never looks up a
    // deleted NPC. Quiet methods return with served and result untouched. The resend case is let
    // through only when its option is on, and is counted so the skip stays visible in the report
    // line.
    if (!objects.registry.is_live(*receiver)) {
        if (quiet_on_deleted_npc(name)) return true;
        if (name == "ResendNewAwarenessMessage" && freed_ai_resend_skip) {
            ++skipped_resends;
            return true;
        }
        refuse(deleted_npc_text(name, npc));
    }
    // Shared exit for an NPC the world cannot act on. A method without a result can be passed over
    // with served false, but a script waiting for a value would go on with nothing, so those calls
    // are refused instead.
    const auto not_hosted = [&]() -> bool {
        served = false;
        if (function.return_type != kTypeNone) {
            refuse(name + " on an NPC the world does not host: " + std::to_string(npc));
        }
        return true;
    };
    MissionScriptNpcs* npcs = world.script_npcs();
    if (npcs == nullptr) return not_hosted();
    // The limit belongs to the host and not to one NPC, so it is stored before the component
    // lookup and works even on an NPC without a component. It still needs a world with an NPC
    // interface, and a live receiver.
    if (name == "SetMaxActiveNpcCount") {
        max_active_npcs = static_cast<std::int32_t>(argument_word(arguments, 1));
        return true;
    }
    NpcAiComponent* component = npcs->component(npc);
    if (component == nullptr) return not_hosted();
    // A reference into the world's own component, not a copy: the branches that assign through ai
    // change the NPC directly.
    NpcAiComponent& ai = *component;
    const auto word_result = [&](std::uint32_t word) { result.emplace(word); };
    // Float results travel as their bit pattern in a word, the counterpart of word_as_float: 1.0
    // is returned as 0x3F800000.
    const auto float_result = [&](float value) {
        result.emplace(std::bit_cast<std::uint32_t>(value));
    };
    // Unpacks a three-way outcome. An empty optional means the world cannot do it and is refused,
    // with the NPC id added to the text; false and true become the words 0 and 1. The dereference
    // is valid only because refuse does not come back.
    const auto answer = [&](std::optional<bool> done, const std::string& refusal) {
        if (!done) refuse(refusal + std::to_string(npc));
        word_result(*done ? 1u : 0u);
    };

    // The second object of the target methods, by class.
    const auto* other = params >= 2 ? std::get_if<RuntimeObjectHandle>(&arguments[1]) : nullptr;
    // The numeric kind in the handle is separate from the text that record_kind looks up. Here it
    // must be 0, which keeps out handles of other kinds, and the object must still be live.
    const auto live_owner = [&](const RuntimeObjectHandle* h) {
        return h != nullptr && h->kind == 0 && objects.registry.is_live(*h);
    };
    // Gives the object's position in node_ids, which is the node number the NPC interface works
    // with. With node_ids holding 40, 52, 61, the object 52 is node 1. Empty means the object is
    // null, deleted or not a listed node, and callers then try the next class.
    const auto node_of = [&](const RuntimeObjectHandle* h) -> std::optional<std::int32_t> {
        if (!live_owner(h)) return std::nullopt;
        const auto found = std::find(node_ids.begin(), node_ids.end(), h->id);
        if (found == node_ids.end()) return std::nullopt;
        return static_cast<std::int32_t>(found - node_ids.begin());
    };
    // Looks up by id alone and does not ask whether the object is live, so a caller that cares has
    // to check that itself, as live_of_kind does. An unknown id or a null handle gives an empty
    // string, which matches no class.
    const auto record_kind = [&](const RuntimeObjectHandle* h) -> std::string {
        if (h == nullptr) return {};
        const auto found = objects.kinds.find(h->id);
        return found == objects.kinds.end() ? std::string() : found->second;
    };
    const auto live_of_kind = [&](const RuntimeObjectHandle* h,
                                  std::initializer_list<std::string_view> kinds) {
        if (h == nullptr || !objects.registry.is_live(*h)) return false;
        const std::string kind = record_kind(h);
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    // Sorts the second object for RemoveAwareness, InViewCone and ResendNewAwarenessMessage: a
    // listed node first, then a live plain object, and whatever is left is treated as an actor.
    // The kind numbers depend on the operation: a node is 1 here but 2 for SetGrenadeTarget, and
    // an object is 2 here but 3 there and in Deactivate. Targets must not be swapped between those
    // calls.
    const auto awareness_target = [&]() {
        MissionScriptNpcs::Target target;
        if (const auto node = node_of(other)) {
            target.kind = 1;
            target.node = *node;
        } else if (live_of_kind(other, {"object"})) {
            target.kind = 2;
            target.object = other->id;
        } else {
            target.actor = actor_key_argument(*this, arguments, 1, name);
        }
        return target;
    };
    const auto node_argument = [&](std::size_t index) {
        return node_index_argument(*this, arguments, index, name);
    };

    // The one-parameter form has to be tested first, because the next branch matches the name with
    // any count.
    if (name == "Activate" && params == 1) {
        served = npcs->activate(npc);
    } else if (name == "Activate") {
        // A deleted or null object is not refused. It becomes an empty id, which makes the call
        // the same as ActivateAnon.
        const bool live = other != nullptr && objects.registry.is_live(*other);
        npcs->activate_for(npc, live ? std::optional<std::uint32_t>(other->id) : std::nullopt);
    } else if (name == "ActivateAnon") {
        npcs->activate_for(npc, std::nullopt);
    } else if (name == "Deactivate" && params == 1) {
        served = npcs->deactivate(npc);
    } else if (name == "Deactivate") {
        // Comes before the object is examined, so while a radius activation is pending even a
        // deleted GOBJ as second argument is passed over without a refusal.
        if (radius_activation_pending(ai)) return true;
        MissionScriptNpcs::Target target;
        // A null object is allowed and leaves the target at its defaults. Only an object that is
        // given but not live is refused.
        if (!is_null_object(arguments[1])) {
            if (!live_owner(other)) refuse("Deactivate(NPC,GOBJ) without a live GOBJ");
            // The local player, the remote players and NPCs are actors and are named by their
            // actor key. Anything else is passed by object id under its own kind number.
            if (other->id == objects.player_id || remote_players.contains(other->id) ||
                record_kind(other) == "npc") {
                target.kind = 1;
                target.actor = actor_key_argument(*this, arguments, 1, name);
            } else {
                target.kind = 3;
                target.object = other->id;
            }
        }
        served = npcs->deactivate_for(npc, target);
    } else if (name == "DeactivateForAllPlayers") {
        if (!radius_activation_pending(ai)) npcs->deactivate_for_all_players(npc);
    } else if (name == "Kill") {
        served = npcs->kill(npc);
    } else if (name == "game::ResetNpc") {
        served = npcs->reset_npc(npc);
    } else if (name == "AddAwarenessOfPlayers") {
        served = npcs->add_awareness_of_players(npc);
    } else if (name == "ResumeAITargeting") {
        served = npcs->resume_ai_targeting(npc);
    } else if (name == "ResumeAIMode") {
        served = npcs->resume_ai_mode(npc);
    } else if (name == "LookAround") {
        served = npcs->look_around(npc);
    } else if (name == "StopAndLookAround") {
        served = npcs->stop_and_look_around(npc);
    } else if (name == "ResumeAILookAt") {
        served = npcs->resume_ai_look_at(npc);
    } else if (name == "DontDropWeapons") {
        served = npcs->dont_drop_weapons(npc);
    } else if (name == "SetOnFire") {
        served = npcs->set_on_fire(npc);
    } else if (name == "ResumeMovement") {
        served = npcs->resume_movement(npc);
    } else if (name == "SetUnconscious") {
        served = npcs->set_unconscious(npc);
    } else if (name == "ActivateByRadiusOff") {
        served = npcs->activate_by_radius_off(npc);
    } else if (name == "StoreWeapon") {
        served = npcs->store_weapon(npc);
    } else if (name == "ClearTarget") {
        served = npcs->clear_target(npc);
    } else if (name == "SendNewAwarenessOfPlayers") {
        served = npcs->send_new_awareness_of_players(npc);
    } else if (name == "ChangeWeapon") {
        served = npcs->change_weapon(npc);
    } else if (name == "ResumeAIAiming") {
        // owner_method takes an operation number and two words. In this function 8 goes with
        // SetAggressiveness, 9 with SetAimMode, 10 with SetAimSubtarget and 11 with this call,
        // which has no argument and passes zeros.
        served = npcs->owner_method(npc, 11, 0, 0);
    } else if (name == "ResumeAITravelSpeed") {
        clear_travel_speed_priority(ai);
    } else if (name == "SetTeam") {
        const auto team = static_cast<std::int32_t>(argument_word(arguments, 1));
        // The world gets the first chance. Only when it returns false is the team written straight
        // to the component, so the call succeeds either way and served is left alone. SetSkill
        // follows the same pattern.
        if (!npcs->set_team(npc, team)) set_team(ai, team);
    } else if (name == "SetNotGasable") {
        npcs->set_not_gasable(npc, flag_argument(arguments, 1));
    } else if (name == "AddWeapon") {
        served = npcs->add_weapon(npc, static_cast<std::int32_t>(argument_word(arguments, 1)));
    } else if (name == "DrawWeapon") {
        // -1 stands for no weapon named, so a script that passes -1 itself gets the same call as
        // the short form.
        const std::int32_t weapon =
            params == 2 ? static_cast<std::int32_t>(argument_word(arguments, 1)) : -1;
        served = npcs->draw_weapon(npc, weapon);
    } else if (name == "EquipGoggles") {
        served = npcs->equip_goggles(npc, flag_argument(arguments, 1));
    } else if (name == "DeactivateDead") {
        served = npcs->deactivate_dead(npc, flag_argument(arguments, 1));
    } else if (name == "SetHitPoints") {
        served = npcs->set_hit_points(npc, static_cast<std::int32_t>(argument_word(arguments, 1)));
    } else if (name == "SetInvulnerable") {
        served = npcs->set_invulnerable(npc, flag_argument(arguments, 1));
    } else if (name == "SetPickupable") {
        served = npcs->set_pickupable(npc, flag_argument(arguments, 1));
    } else if (name == "SetHasDisguise") {
        served = npcs->set_has_disguise(npc, flag_argument(arguments, 1));
    } else if (name == "SetNotTaserable") {
        served = npcs->set_not_taserable(npc, flag_argument(arguments, 1));
    } else if (name == "SetFireInvulnerability") {
        served = npcs->set_fire_invulnerability(npc, flag_argument(arguments, 1));
    } else if (name == "RemoveWeapon") {
        served = npcs->remove_weapon(npc, static_cast<std::int32_t>(argument_word(arguments, 1)));
    } else if (name == "ForceWeaponFire" && params == 2) {
        // The short form orders a burst of the held weapon straight on the
        // record; 0.0 makes the record space the shots by its reaction delay.
        set_forced_burst(ai, static_cast<std::int32_t>(argument_word(arguments, 1)), 0.0f);
    } else if (name == "ForceWeaponFire") {
        served =
            npcs->force_weapon_fire(npc, static_cast<std::int32_t>(argument_word(arguments, 1)),
                                    static_cast<std::int32_t>(argument_word(arguments, 2)),
                                    float_argument(arguments, 3, name));
    } else if (name == "SetDarkness") {
        // The argument is still read, though no NPC state takes it.
        static_cast<void>(argument_word(arguments, 1));
    } else if (name == "SetMode" && params == 2) {
        served = npcs->set_mode(npc, low_byte(arguments, 1));
    } else if (name == "SetMode") {
        // Read into a local so that the mode is taken before the node is resolved. C++ leaves the
        // evaluation order of function arguments open, so writing both reads inside the call would
        // not fix that order.
        const std::uint8_t mode = low_byte(arguments, 1);
        served = npcs->set_mode_at_node(npc, mode, node_argument(2));
    } else if (name == "RequestAction") {
        served = npcs->request_action(npc, low_byte(arguments, 1));
    } else if (name == "SetAimMode" || name == "SetAimSubtarget") {
        served =
            npcs->owner_method(npc, name == "SetAimMode" ? 9 : 10, argument_word(arguments, 1), 0);
    } else if (name == "SetWeaponPreference") {
        // The preference byte selects the slot: nonzero writes held_weapon, zero writes
        // stored_weapon. With weapon 5 and preference 1, held_weapon becomes 5 and GetWeapon with
        // 1 then answers 5. GetWeapon must keep the same test, or scripts would read back the
        // other slot.
        const auto weapon = static_cast<std::int32_t>(argument_word(arguments, 1));
        (low_byte(arguments, 2) != 0 ? ai.held_weapon : ai.stored_weapon) = weapon;
    } else if (name == "GetWeapon") {
        word_result(static_cast<std::uint32_t>(low_byte(arguments, 1) != 0 ? ai.held_weapon
                                                                           : ai.stored_weapon));
    } else if (name == "ActivateByRadius") {
        npcs->activate_by_radius(npc, float_argument(arguments, 1, name));
    } else if (name == "SetSkill") {
        const float skill = float_argument(arguments, 1, name);
        if (!npcs->set_skill(npc, skill)) set_skill(ai, skill);
    } else if (name == "SetTravelSpeed") {
        served = npcs->set_travel_speed(npc, float_argument(arguments, 1, name));
    } else if (name == "SetAggressiveness") {
        const float aggressiveness = float_argument(arguments, 1, name);
        // owner_method accepts words only, so the float is handed over as its bits.
        served = npcs->owner_method(npc, 8, std::bit_cast<std::uint32_t>(aggressiveness), 0);
    } else if (name == "SendTimeElapsedMessage") {
        ai.notice_timer = float_argument(arguments, 1, name);
    } else if (name == "SetWeaponPreferenceDistance") {
        ai.close_weapon_range = float_argument(arguments, 1, name);
    } else if (name == "SetDesiredDistance") {
        // Both floats are read before set_range runs, so a refused second argument leaves the
        // component's range unchanged.
        const float distance = float_argument(arguments, 1, name);
        const float width = float_argument(arguments, 2, name);
        set_range(ai, 100, distance, width);
    } else if (name == "SetGrenadeThrowAngle") {
        // Taken as raw bits through word_as_float, unlike the neighbouring fields, which go
        // through float_argument.
        ai.throw_pitch = word_as_float(arguments, 1);
    } else if (name == "StopMovement") {
        served = npcs->stop_movement(npc, word_as_float(arguments, 1));
    } else if (name == "SetViewConeRadius") {
        served = npcs->set_view_cone_radius(npc, word_as_float(arguments, 1));
    } else if (name == "SetViewConeAngle") {
        served = npcs->set_view_cone_angle(npc, word_as_float(arguments, 1));
    } else if (name == "Team") {
        // Reads the component, while SetTeam may have been handled by the world. A script sees
        // such a change only if that operation also updates the component.
        word_result(static_cast<std::uint32_t>(team(ai)));
    } else if (name == "GetHitPoints") {
        // No number could stand in for unknown health without misleading the script, so an empty
        // answer is refused instead of returned as 0. GetAimPercent and InViewCone do likewise.
        const std::optional<std::int32_t> health = npcs->hit_points(npc);
        if (!health) {
            served = false;
            refuse("GetHitPoints(NPC): the world does not host NPC health: " + std::to_string(npc));
        }
        word_result(static_cast<std::uint32_t>(*health));
    } else if (name == "GetAimPercent") {
        const std::optional<float> aim = npcs->aim_percent(npc);
        if (!aim) {
            served = false;
            refuse("GetAimPercent(NPC): the world does not host the NPC's aim block: " +
                   std::to_string(npc));
        }
        float_result(*aim);
    } else if (name == "SetFiringThreshold") {
        const float threshold = float_argument(arguments, 1, name);
        // Sets and answers in one call: the script receives the threshold the interface hands
        // back. If the interface has none, the component's own set_firing_threshold does the work
        // and its return value is the answer.
        const std::optional<float> previous = npcs->set_firing_threshold(npc, threshold);
        float_result(previous ? *previous : set_firing_threshold(ai, threshold));
    } else if (name == "GetTravelSpeed") {
        // The speed depends on the travel speed argument alone. The NPC only has to be live and
        // hosted.
        float_result(npc_travel_speed(low_byte(arguments, 1)));
    } else if (name == "GetClosestPlayer") {
        // The distance does not steer the answer, which is the registry's handle for player_id
        // with the projection bit set.
        static_cast<void>(npcs->closest_player_distance(npc));
        result = Value{
            objects.registry.lookup(objects.player_id | RuntimeObjectRegistry::kProjectionBit)};
    } else if (is_node_getter(name)) {
        MissionScriptNpcs::RouteNodes route = npcs->route_nodes(npc);
        // Without an answer from the world the record's own path follower
        // says where the NPC stands, walks to and heads for.
        if (!route.engaged)
            route = {ai.path.current_node, ai.path.next_node, ai.path.mode_node, true};
        const std::int32_t index = name == "GetCurrentNode" ? route.current
                                   : name == "GetNextNode"  ? route.next
                                                            : route.destination;
        // The order of these tests matters. A negative index means there is no such node, and the
        // script gets a null handle. The node_limit test has to precede the size test, so that an
        // index past the limit answers null instead of being refused.
        if (index < 0) {
            result = Value{RuntimeObjectHandle{}};
        } else if (node_limit >= 0 && index >= node_limit) {
            ++suppressed_node_answers;
            result = Value{RuntimeObjectHandle{}};
        } else if (static_cast<std::size_t>(index) >= node_ids.size()) {
            refuse(name + (name == "GetCurrentNode" ? ": hold node" : ": route node") +
                   " outside the population's node list");
        } else {
            // node_handles is indexed like node_ids and has to run parallel to it. The size test
            // above looks only at node_ids, and at() throws if the handle list is shorter.
            result = Value{node_handles.at(static_cast<std::size_t>(index))};
        }
    } else if (name == "AddAwareness") {
        // Same order as awareness_target, but each class has its own operation here. The actor
        // operation also receives the object's id next to the key.
        if (const auto node = node_of(other)) {
            served = npcs->add_awareness_of_node(npc, *node);
        } else if (live_of_kind(other, {"object"})) {
            served = npcs->add_awareness_of_gob(npc, other->id);
        } else {
            const ActorKey key = actor_key_argument(*this, arguments, 1, name);
            served = npcs->add_awareness_of_key(npc, key, other->id);
        }
    } else if (name == "SetTarget") {
        // Event objects count as plain objects for SetTarget. AddAwareness does not list them, so
        // there they fall through to the actor case.
        if (const auto node = node_of(other)) {
            served = npcs->set_target_node(npc, *node);
        } else if (live_of_kind(other, {"object", "event_object"})) {
            served = npcs->set_target_gob(npc, other->id);
        } else {
            served = npcs->set_target_key(npc, actor_key_argument(*this, arguments, 1, name));
        }
    } else if (name == "SetGrenadeTarget") {
        // Unlike the other target methods, null is a valid argument here and is sent on as kind 0.
        // The test has to come first, since a null object would otherwise end up in the actor
        // case.
        MissionScriptNpcs::Target target;
        if (is_null_object(arguments[1])) {
            target.kind = 0;
        } else if (const auto node = node_of(other)) {
            target.kind = 2;
            target.node = *node;
        } else if (live_of_kind(other, {"object"})) {
            target.kind = 3;
            target.object = other->id;
        } else {
            target.kind = 1;
            target.actor = actor_key_argument(*this, arguments, 1, name);
        }
        served = npcs->set_grenade_target(npc, target);
    } else if (name == "RemoveAwareness") {
        served = npcs->remove_awareness(npc, awareness_target());
    } else if (name == "InViewCone") {
        const std::optional<bool> seen = npcs->in_view_cone(npc, awareness_target());
        if (!seen) {
            served = false;
            refuse("InViewCone: the world does not host the NPC's perception: " +
                   std::to_string(npc));
        }
        word_result(*seen ? 1u : 0u);
    } else if (name == "ResendNewAwarenessMessage") {
        // The target is worked out only for the two-parameter form. With the receiver alone, an
        // empty optional is passed and arguments[1] is not examined as a target.
        served = npcs->resend_new_awareness(
            npc, params == 1 ? std::nullopt : std::optional(awareness_target()));
    } else if (name == "RequestFacial" || name == "RequestLookAt") {
        // Both requests sort their object in the same way and differ only in the operation called,
        // so a new class of object has to be added for both at once.
        const bool facial = name == "RequestFacial";
        const float time = word_as_float(arguments, 2);
        const std::string kind = record_kind(other);
        // Tests the recorded kind instead of node_of. An object recorded as a node but absent from
        // node_ids is therefore left to node_argument, and does not slip into the actor case at
        // the end.
        if (kind == "node") {
            const std::int32_t node = node_argument(1);
            served = facial ? npcs->request_facial_node(npc, node, time)
                            : npcs->request_look_at_node(npc, node, time);
        } else if (live_of_kind(other, {"object", "event_object"})) {
            served = facial ? npcs->request_facial_gob(npc, other->id, time)
                            : npcs->request_look_at_gob(npc, other->id, time);
        } else if (live_of_kind(other, {"hotbox"})) {
            served = facial ? npcs->request_facial_hotbox(npc, other->id, time)
                            : npcs->request_look_at_hotbox(npc, other->id, time);
        } else if (live_of_kind(other, {"sound"})) {
            served = facial ? npcs->request_facial_sound(npc, other->id, time)
                            : npcs->request_look_at_sound(npc, other->id, time);
        } else {
            const ActorKey key = actor_key_argument(*this, arguments, 1, name);
            served = facial ? npcs->request_facial_key(npc, key, other->id, time)
                            : npcs->request_look_at_key(npc, key, other->id, time);
        }
    } else if (name == "Follow") {
        // Only an argument that holds no object handle is refused. A handle to a deleted object is
        // accepted and passed on as an empty id, together with the two floats as raw bits.
        if (other == nullptr) refuse("Follow (001488f0) without an object argument");
        const bool live = objects.registry.is_live(*other);
        served =
            npcs->follow_target(npc, live ? std::optional<std::uint32_t>(other->id) : std::nullopt,
                                word_as_float(arguments, 2), word_as_float(arguments, 3));
    } else if (name == "MoveToNode") {
        // The script gets 1 or 0 from the world's answer. An empty answer is refused, since a 0
        // would look like an ordinary failed move.
        answer(npcs->move_to_node(npc, node_argument(1)),
               "MoveToNode on an NPC the world does not host: ");
    } else if (name == "MoveToGobj") {
        if (!live_owner(other)) refuse("MoveToGobj without a live GOBJ (0014be20 reads +c)");
        // Only a listed node or an object recorded as an NPC can be a destination. Liveness was
        // checked just above, so other->id can be used from here on.
        if (!node_of(other) && record_kind(other) != "npc") {
            refuse("MoveToGobj toward a GOBJ that is neither an actor nor a node (not hosted): " +
                   std::to_string(other->id));
        }
        answer(npcs->move_to_gobj(npc, other->id),
               "MoveToGobj on an NPC the world does not host: ");
    } else if (name == "CarryBodyToNode") {
        // Only liveness is checked for the body, not its class. The node is the third argument,
        // index 2, because the receiver holds index 0.
        if (!live_owner(other)) refuse("CarryBodyToNode (0014bd60) without a live GOBJ");
        answer(npcs->carry_body_to_node(npc, other->id, node_argument(2)),
               "CarryBodyToNode (0014bd60) on an NPC the world does not host: ");
    } else if (name == "Teleport") {
        // These last four pass a node number, not an object id; node_argument makes the conversion
        // from the script's object.
        served = npcs->teleport(npc, node_argument(1));
    } else if (name == "RestrictMovementToNodeGroup") {
        served = npcs->restrict_movement_to_node_group(npc, node_argument(1));
    } else if (name == "AddGroupToPathRegion") {
        served = npcs->add_group_to_path_region(npc, node_argument(1));
    } else if (name == "RemoveGroupFromPathRegion") {
        served = npcs->remove_group_from_path_region(npc, node_argument(1));
    } else {
        // Reached when a name passes the routing and signature checks but has no branch above. A
        // new method therefore needs three things: routing by name or form, an entry in
        // method_forms, and a branch here.
        refuse("NPC method without its operation: " + name);
    }
    // True even when served is false: the call belonged to this route, whatever the world made of
    // it.
    return true;
}

}  // namespace tovik
