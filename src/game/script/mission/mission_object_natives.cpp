// The methods of the level's world objects: spawn generators, fire zones,
// particle placements, sound objects, game objects and NI event objects;
// the hotbox methods with game::MakeNPCInteractable; and the controller
// methods that lead from an actor's controller to its world object.

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host_slot.h"
#include "hotbox_registry.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "mission_script_npcs.h"

namespace tovik {
namespace {

// Run-time hotboxes are world objects of this category (IDs 0x00F40000 on).
constexpr std::int32_t kRuntimeHotboxCategory = 244;

// Matches whole names with case, so "Enable" in a list does not admit "EnableBy". Each accepted
// method name has to be listed in full.
bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The receiver check of a world object method: the record kind it needs and
// its two refusals (the second followed by the ID).
struct ObjectMethod {
    // Compared with the kind stored for the ID in objects.kinds. It is only a view, so the text
    // must outlive the call; the callers pass string literals.
    std::string_view record_kind;
    std::string not_live;
    std::string wrong_kind;  // the ID follows
};

// The object types whose enable state the host keeps: GameGOBJ (1),
// PathedGOBJ (2), InteractGOBJ (5), 6 and 14.
bool kept_enable_state(std::uint32_t type) {
    // A type outside the list, such as 3, makes Enable and Disable on a GameGOBJ report unserved
    // instead of storing a state.
    return type == 1 || type == 2 || type == 5 || type == 6 || type == 14;
}

HotboxPoint hotbox_point(const MissionScriptWorld::Position& p) {
    return HotboxPoint{p.x, p.y, p.z, p.w};
}

}  // namespace

// Stands outside the unnamed namespace, so other files can get the same box from an NPC's bounds.
// Position, minimum and maximum are passed on in that order with all four components.
HotboxBounds interact_hotbox_bounds(const MissionScriptNpcs::InteractBounds& bounds) {
    return runtime_hotbox_bounds(hotbox_point(bounds.position), hotbox_point(bounds.minimum),
                                 hotbox_point(bounds.maximum), true);
}

// Returns true once a branch has claimed the native and false when none matches. A claimed native
// can still come back with served false, when the world could not carry it out. Branches that fill
// result, and the stored enable state of a GameGOBJ, do not write served, so the caller's value
// stands there. Bad signatures, handles and records end in refuse, which must not return: the code
// after it relies on the check having passed.
bool MissionScriptHost::object_native(const Script& script, const Function& function,
                                      const std::vector<Value>& arguments, bool& served,
                                      std::optional<Value>& result) {
    const std::string& name = function.name;
    const std::size_t params = function.params.size();
    // The receiver comes from the declared type of the first parameter, not from the handle passed
    // at run time. The handle is checked separately in each branch.
    const std::string receiver = params >= 1 ? script.type_name(function.params[0]) : "";
    // The receiver, checked live and of its record kind; its ID.
    const auto receiver_id = [&](const ObjectMethod& method) {
        // The tests run left to right, so the null test guards the two that read the handle.
        // get_if gives null when the value holds something other than an object handle.
        const auto* handle = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
        if (handle == nullptr || handle->kind != kObjectKind ||
            !objects.registry.is_live(*handle)) {
            refuse(method.not_live);
        }
        const auto kind = objects.kinds.find(handle->id);
        // An ID with no recorded kind is refused just like one of the wrong kind.
        if (kind == objects.kinds.end() || kind->second != method.record_kind) {
            refuse(method.wrong_kind + std::to_string(handle->id));
        }
        return handle->id;
    };

    // Generators.
    if (params >= 1 && receiver == "object:Generator" &&
        one_of(name, {"Enable", "Disable", "EnableBy", "DisableBy", "EnableAnon", "DisableAnon",
                      "Pause", "Unpause", "ResetPulse", "SetMinSpawnDistance"})) {
        // The three signature shapes are told apart by name, because the branch above admits one
        // or more parameters. A new generator method with an extra argument needs its own case
        // here.
        if (name == "EnableBy" || name == "DisableBy") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:Generator", "object:GOBJ"});
        } else if (name == "SetMinSpawnDistance") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:Generator", "primitive:2"});
        } else {
            check_native_signature(script, function, kTypeNone, {"object:Generator"});
        }
        // The handle is checked before the world is asked for its generators, so a bad handle is
        // refused even where no generator world exists.
        const std::uint32_t id =
            receiver_id({"generator", name + "(Generator) without a live generator",
                         name + "(Generator) on a record that is not a generator: "});
        GeneratorWorld* const generators = world.generator_world();
        // Without a generator world the call is claimed but unserved. A generator missing from an
        // existing world is refused further down.
        if (generators == nullptr) {
            served = false;
            return true;
        }
        // The generator world belongs to the play session, beyond what game
        // code links; its operations reach the natives through the bundle the
        // play session installs.
        if (!generator_ops.find) {
            refuse(name +
                   "(Generator): the generator world's operations are not hosted "
                   "(GeneratorWorld::find of " +
                   std::to_string(id) + ")");
        }
        constexpr const char* kOps = "GeneratorScriptHost";
        // The result of find is used only as a yes or no; the operations below look the generator
        // up again by ID.
        if (!host_slot(generator_ops.find, kOps, "find")(*generators, id)) {
            refuse(name + "(Generator) on a generator the world does not host: " +
                   std::to_string(id));
        }
        // The prefix gathers the three Enable and three Disable names, so EnableBy and EnableAnon
        // end in the same call as Enable, with the flag true.
        if (name.starts_with("Enable") || name.starts_with("Disable")) {
            host_slot(generator_ops.set_enabled, kOps, "set_enabled")(*generators, id,
                                                                     name.starts_with("Enable"));
        } else if (name == "Pause" || name == "Unpause") {
            host_slot(generator_ops.set_paused, kOps, "set_paused")(*generators, id,
                                                                   name == "Pause");
        } else if (name == "ResetPulse") {
            host_slot(generator_ops.reset_pulse, kOps, "reset_pulse")(*generators, id);
        } else {
            // Only SetMinSpawnDistance is left here, given the name list above. The argument is a
            // raw 32-bit word holding a float, so its bits are reinterpreted: 0x41200000 becomes
            // 10.0, where a numeric conversion would give 1092616192.
            host_slot(generator_ops.set_min_spawn_distance, kOps, "set_min_spawn_distance")(
                *generators, id, std::bit_cast<float>(argument_word(arguments, 1)));
        }
        served = true;
        return true;
    }
    // With exactly one parameter required, an Enable on a FireObj that takes more arguments is not
    // claimed here and falls through to the later branches.
    if (params == 1 && receiver == "object:FireObj" && one_of(name, {"Enable", "Disable"})) {
        check_native_signature(script, function, kTypeNone, {"object:FireObj"});
        const std::uint32_t id =
            receiver_id({"fire", name + "(FireObj) without a live fire zone",
                         name + "(FireObj) on a record that is not a FIR: zone: "});
        served = world.set_fire_enabled(id, name == "Enable");
        return true;
    }
    if (params >= 1 && receiver == "object:PARTICLE_GOBJ" &&
        one_of(name, {"Enable", "Disable", "ScaleBBox"})) {
        if (name == "ScaleBBox") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:PARTICLE_GOBJ", "primitive:2"});
        } else {
            check_native_signature(script, function, kTypeNone, {"object:PARTICLE_GOBJ"});
        }
        const std::uint32_t id = receiver_id(
            {"placement", name + "(PARTICLE_GOBJ) without a live particle object",
             name + "(PARTICLE_GOBJ) on a record that is not a PLR: placement (its vtable is not "
                    "004daa10; not hosted): "});
        // ScaleBBox reads its factor as float bits, as SetMinSpawnDistance does. Otherwise the
        // name is Enable or Disable, and the world's answer becomes served.
        served = name == "ScaleBBox" ? world.scale_particle_object(
                                           id, std::bit_cast<float>(argument_word(arguments, 1)))
                                     : world.set_particle_object_enabled(id, name == "Enable");
        return true;
    }
    if (params == 1 && receiver == "object:SoundGOBJ" && one_of(name, {"Trigger", "KillSnd"})) {
        check_native_signature(script, function, kTypeNone, {"object:SoundGOBJ"});
        const std::uint32_t id =
            receiver_id({"sound", name + "(SoundGOBJ) without a live sound object",
                         name + "(SoundGOBJ) on a record that is not an SND: object: "});
        // One world call covers both methods: true for Trigger, false for KillSnd.
        served = world.sound_object(id, name == "Trigger");
        return true;
    }
    if (params == 1 && receiver == "object:GameGOBJ" && one_of(name, {"Enable", "Disable"})) {
        check_native_signature(script, function, kTypeNone, {"object:GameGOBJ"});
        // The handle is checked by hand because two record kinds are accepted here, "hotbox" and
        // "object", while receiver_id allows just one.
        const auto* handle = std::get_if<RuntimeObjectHandle>(&arguments[0]);
        if (handle == nullptr || handle->kind != kObjectKind ||
            !objects.registry.is_live(*handle)) {
            refuse(name + "(GameGOBJ) without a live object");
        }
        const auto kind = objects.kinds.find(handle->id);
        const auto type = objects.object_types.find(handle->id);
        if (kind != objects.kinds.end() && kind->second == "hotbox") {
            // A hotbox passed as a GameGOBJ takes the same world call as Enable and Disable on a
            // Hotbox, so both routes change the same state.
            served = world.set_hotbox_enabled(handle->id, name == "Enable");
        } else if (kind != objects.kinds.end() && kind->second == "object" &&
                   type != objects.object_types.end() && kept_enable_state(type->second)) {
            // The state is kept in the host under the object's ID, and a repeated call overwrites
            // it.
            object_enable_states[handle->id] = name == "Enable";
        } else {
            // Reached by other record kinds, by objects with no recorded type and by types whose
            // state is not kept.
            served = false;
        }
        return true;
    }
    const bool play = name == "Play" && params == 1 &&
                      (receiver == "object:NIEventOBJ" || receiver == "object:NIEventLight");
    if (play) {
        const bool light = receiver == "object:NIEventLight";
        check_native_signature(script, function, kTypeNone, {receiver});
        const std::string tag = light ? "NIEventLight" : "NIEventOBJ";
        // The receiver type picks the record kind, so Play on an NIEventLight refuses an
        // "event_object" record, and Play on an NIEventOBJ refuses an "event_light" one.
        const std::uint32_t id = receiver_id({light ? "event_light" : "event_object",
                                              "Play(" + tag + ") without a live event object",
                                              "Play(" + tag + ") on a record that is not an " +
                                                  (light ? "NIL:" : "NIE:") + " object: "});
        served = world.play_event_object(id, light);
        return true;
    }
    // && binds tighter than ||, so SetEndState enters by name alone, whatever its receiver or
    // parameter count. The signature check that follows is what holds it to a single NIEventOBJ.
    const bool event_method = (params == 1 && receiver == "object:NIEventOBJ" &&
                               one_of(name, {"Reset", "Stop", "Enable", "Disable", "ActivateCamera",
                                             "DeactivateCamera"})) ||
                              name == "SetEndState";
    if (event_method) {
        check_native_signature(script, function, kTypeNone, {"object:NIEventOBJ"});
        const std::uint32_t id =
            receiver_id({"event_object", name + "(NIEventOBJ) without a live event object",
                         name + "(NIEventOBJ) on a record that is not an NIE: object: "});
        if (name == "Reset") {
            served = world.reset_event_object(id);
        } else if (name == "Stop") {
            served = world.stop_event_object(id);
        } else if (name == "Enable" || name == "Disable") {
            served = world.set_event_object_enabled(id, name == "Enable");
        } else if (name == "SetEndState") {
            served = world.end_event_object(id);
        } else {
            // Only the two camera methods are left. The flag runs opposite to Enable:
            // ActivateCamera passes false and DeactivateCamera passes true.
            served = world.set_event_camera(id, name == "DeactivateCamera");
        }
        return true;
    }

    // Hotboxes.
    if (name == "game::MakeNPCInteractable") {
        if (params != 1 || receiver != "object:NPC" ||
            script.type_name(function.return_type) != "object:Hotbox") {
            refuse("Unsupported native signature: " + native_signature_text(script, function));
        }
        const auto* npc = std::get_if<RuntimeObjectHandle>(&arguments[0]);
        // An NPC handle must be of kAiKind, so receiver_id, which demands kObjectKind, cannot be
        // used.
        if (npc == nullptr || npc->kind != kAiKind || !objects.registry.is_live(*npc)) {
            refuse(name + " without a live AI component");
        }
        const std::string npc_id = std::to_string(npc->id);
        MissionScriptNpcs* npcs = world.script_npcs();
        if (npcs == nullptr) refuse(name + " while NPCs are not hosted: " + npc_id);
        // The NPC's own ID serves as the key, and engaged tells whether the world hosts that NPC;
        // the bounds are used only after that test.
        const MissionScriptNpcs::InteractBounds bounds = npcs->interact_bounds(npc->id);
        if (!bounds.engaged) refuse(name + " on an NPC the world does not host: " + npc_id);
        const HotboxBounds box = interact_hotbox_bounds(bounds);
        // Tested before the hotbox is created, so a networked mission with no sender refuses
        // without leaving a new object behind.
        if (networked && !send_npc_hotbox) refuse(name + ": unhosted cNetNPCMsgs 0x2a sender");
        const RuntimeObjectHandle hotbox = create_world_object(kRuntimeHotboxCategory);
        // Recording the kind is what lets Enable, Occupied and SetInteractMessage accept this
        // handle later. try_emplace leaves an existing entry as it is and reports false, which
        // exposes a duplicate ID.
        if (!objects.kinds.try_emplace(hotbox.id, "hotbox").second) {
            refuse(name + ": hotbox ID already in the population: " + std::to_string(hotbox.id));
        }
        if (!world.create_runtime_hotbox(hotbox.id, npc->id, box)) {
            refuse(name + ": the world does not host run-time hotboxes");
        }
        if (networked) {
            // Sent only after the world has accepted the box, so the message never names a hotbox
            // that failed to be created locally.
            host_slot(send_npc_hotbox, "MissionScriptHost", "send_npc_hotbox")(npc->id, hotbox.id);
        }
        result.emplace(hotbox);
        return true;
    }
    if (params == 1 && receiver == "object:Hotbox" &&
        one_of(name, {"Enable", "Disable", "Occupied"})) {
        // Occupied must return an integer and the other two nothing. A mismatch is refused before
        // the handle is looked at.
        const std::uint32_t expected = name == "Occupied" ? kTypeInt : kTypeNone;
        if (function.return_type != expected) {
            refuse("Unsupported hotbox native: " + native_signature_text(script, function));
        }
        const auto* box = std::get_if<RuntimeObjectHandle>(&arguments[0]);
        if (box == nullptr || box->kind != kObjectKind || !objects.registry.is_live(*box)) {
            refuse("Hotbox native without a live box: " + name);
        }
        const auto kind = objects.kinds.find(box->id);
        if (kind == objects.kinds.end() || kind->second != "hotbox") {
            refuse("Hotbox native on a non-hotbox record: " + std::to_string(box->id));
        }
        if (name == "Occupied") {
            // The optional keeps two cases apart: no value means the world does not host the box
            // and is refused, while false is a valid answer and gives 0.
            const std::optional<bool> occupied = world.hotbox_occupied(box->id);
            if (!occupied) {
                refuse("Occupied(Hotbox) on a box the world does not host: " +
                       std::to_string(box->id));
            }
            result.emplace(*occupied ? 1u : 0u);
        } else {
            served = world.set_hotbox_enabled(box->id, name == "Enable");
        }
        return true;
    }
    // Claimed by name alone; the signature check then requires a Hotbox first, plus the key
    // argument when setting.
    if (name == "SetInteractMessage" || name == "ClearInteractMessage") {
        const bool set = name == "SetInteractMessage";
        if (set) {
            check_native_signature(script, function, kTypeNone, {"object:Hotbox", "primitive:7"});
        } else {
            check_native_signature(script, function, kTypeNone, {"object:Hotbox"});
        }
        const std::uint32_t id = receiver_id(
            {"hotbox", name + " without a live box", name + " on a non-hotbox record: "});
        // Stays empty for ClearInteractMessage, and an empty message is what the world call
        // receives to clear the box.
        std::optional<std::string> message;
        if (set) {
            const std::string* key = text_argument(arguments, 1);
            if (key == nullptr) refuse(name + " without a key string");
            const auto& localization = objective_natives.inputs().localization;
            // Without localization the call ends unserved before reaching the world, so this call
            // does not touch the box's message.
            if (!localization) {
                served = false;
                return true;
            }
            // The text is copied into a string of its own. A key with no text leaves the message
            // empty, so the world gets the same call as for a clear.
            if (const auto text = localization->text_for_key(*key)) message = std::string(*text);
        }
        served = world.set_hotbox_interact_message(id, message);
        return true;
    }

    // Controllers.
    const bool controller_method =
        params == 1 && ((name == "GetGOBJ" && receiver == "object:AI") ||
                        (name == "Gobj" && receiver == "object:GameGobjController") ||
                        (name == "GetPlayerObject" && receiver == "object:Player"));
    if (controller_method) {
        if (script.type_name(function.return_type) != "object:GOBJ") {
            refuse("Unsupported native signature: " + native_signature_text(script, function));
        }
        const auto* controller = std::get_if<RuntimeObjectHandle>(&arguments[0]);
        if (controller == nullptr) refuse(name + " requires a controller handle");
        // GetGOBJ and GetPlayerObject each insist on their own handle kind. Gobj has no such test
        // and takes a handle of any kind.
        if (name == "GetGOBJ" && controller->kind != kAiKind) {
            refuse("GetGOBJ(AI) requires an AI controller handle");
        }
        if (name == "GetPlayerObject" && controller->kind != kPlayerKind) {
            refuse("GetPlayerObject(Player) requires a player controller handle");
        }
        // All three methods share this lookup: the registry's owner of the controller is the
        // returned object.
        result.emplace(objects.registry.owner_of(*controller));
        return true;
    }
    // No branch claimed the native; served and result are as the caller passed them.
    return false;
}

}  // namespace tovik
