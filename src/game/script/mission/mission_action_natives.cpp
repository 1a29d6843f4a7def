// The actor action natives: scripted actions (optionally with an interactive
// object), stopping them, weapon hardpoints, holstering, shock deaths, body
// switches, gas immunity, an actor's active weapon and the player's weapons.
// The player's requests go to the mission-script world, the others' to the
// script NPCs or the world's actor services.

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host_slot.h"
#include "mission_actor_arguments.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "mission_script_npcs.h"

namespace tovik {
namespace {

// The action code of every named (animation) action.
constexpr std::uint32_t kNamedAction = 37;
// One less than the array size below, so the last byte of a name is always zero and the name stays
// terminated.
constexpr std::size_t kActionNameLimit = 47;

using ActionName = std::array<std::uint8_t, 48>;

// The name cut at its first NUL and after 47 characters, in small letters.
ActionName action_name(const std::string& text) {
    // Zero-filled first, so every byte after the copied name is zero.
    ActionName name{};
    // Without a NUL, find gives npos and the minimum is 47, so the loop also needs the size test:
    // "Wave" has end 47 but stops after four characters.
    const std::size_t end = std::min(text.find('\0'), kActionNameLimit);
    for (std::size_t i = 0; i < end && i < text.size(); ++i) {
        // Read as unsigned so that bytes above 0x7F keep their value. Only A to Z change, whatever
        // the locale.
        const auto c = static_cast<unsigned char>(text[i]);
        name[i] = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

// -2.0 asks for the action to last: the largest finite float; anything else
// (-1.0, the default length, included) passes unchanged.
float action_time(float time) {
    // The exact comparison works because -2.0 has an exact float form; a value merely close to it
    // passes through as an ordinary length.
    return time == -2.0f ? std::numeric_limits<float>::max() : time;
}

// A text that begins with a NUL counts as no name, since action_name would cut it to nothing.
// Callers pass null when the native has no name parameter.
bool named(const std::string* text) {
    return text != nullptr && !text->empty() && text->front() != '\0';
}

// Copies only the node and its pose; the callers hand last_reference to the world as a separate
// argument.
MissionScriptWorld::ObjectNode object_node(const MissionScriptHost::InteractNode& node) {
    return MissionScriptWorld::ObjectNode{node.node, node.pose.x, node.pose.y, node.pose.z,
                                          node.pose.yaw};
}

// Who a body-family native acts on.
struct BodyTarget {
    // Starts as nobody, so a record that body_target neither recognises nor refuses ends as a
    // target on which nothing is done.
    enum class Kind { local, npc, remote, nobody } kind = Kind::nobody;
    std::uint32_t id = 0;
    // The id is dropped for the local player, because an empty key is what addresses that player.
    ActorKey key() const { return kind == Kind::local ? ActorKey{} : ActorKey{id}; }
};

}  // namespace

// Returns true when the name and parameter count belong to this group, and false to leave the call
// to others. A false `served` means the world could not carry the request out; paths that have
// nothing to do return true and leave it as the caller set it. `result` is filled only by
// game::GetActiveWeapon. The code after each refuse counts on it not returning, so pointers are
// used there without another test.
bool MissionScriptHost::action_native(const Script& script, const Function& function,
                                      const std::vector<Value>& arguments, bool& served,
                                      std::optional<Value>& result) {
    const std::string& name = function.name;
    const std::size_t params = function.params.size();
    // Gives null when the argument holds another type of value; an index past the end throws from
    // at().
    const auto handle_at = [&](std::size_t index) {
        return std::get_if<RuntimeObjectHandle>(&arguments.at(index));
    };
    const auto word_at = [&](std::size_t index) {
        return std::get_if<std::uint32_t>(&arguments.at(index));
    };
    // The pointer leads into the kinds map and is null for an id that has no record there.
    const auto kind_of = [&](std::uint32_t id) -> const std::string* {
        const auto found = objects.kinds.find(id);
        return found == objects.kinds.end() ? nullptr : &found->second;
    };
    // The actor a hardpoint or body native names by a live handle: the local
    // player, an NPC, a remote player (where `remote_accepted`) or nobody (a
    // record of another kind, on which the native does nothing).
    const auto body_target = [&](const RuntimeObjectHandle& object, bool remote_accepted) {
        BodyTarget target;
        target.id = object.id;
        // A player-kind handle must be the local player, or a remote one where the caller takes
        // those; otherwise it is refused, never treated as nobody.
        if (object.kind == kPlayerKind) {
            if (object.id == objects.player_id) {
                target.kind = BodyTarget::Kind::local;
            } else if (remote_accepted && remote_players.contains(object.id)) {
                target.kind = BodyTarget::Kind::remote;
            } else {
                refuse(name + ": a player handle of another record");
            }
        } else if (object.kind == kAiKind) {
            refuse(name + ": an AI component handle as the GOBJ (not hosted)");
        } else {
            const std::string* kind = kind_of(object.id);
            // Must come before the kind is read: an id without a record has no string to compare.
            if (kind == nullptr) {
                refuse(name + ": GOBJ outside the population (its class +4c is not hosted): " +
                       std::to_string(object.id));
            }
            if (*kind == "npc") {
                // The local player's record can also be of kind "npc", so the id decides between
                // the two.
                target.kind = object.id == objects.player_id ? BodyTarget::Kind::local
                                                             : BodyTarget::Kind::npc;
            } else if (*kind == "remote_player" && remote_accepted &&
                       remote_players.contains(object.id)) {
                // A remote player's world object that the caller does not accept fails the
                // condition above and stays nobody, while its player-kind handle is refused.
                target.kind = BodyTarget::Kind::remote;
            }
        }
        return target;
    };

    // One table serves the three overloads: the span takes its first `params` types, so a call
    // with two parameters is checked against the receiver and the action only.
    if (name == "game::PerformAction" && params >= 2 && params <= 4) {
        static constexpr std::string_view types[] = {"object:System", "enum:CAS_Action",
                                                     "primitive:3", "primitive:2"};
        check_native_signature(script, function, kTypeNone, std::span(types, params));
        const ActorKey actor = actor_receiver_argument(*this, arguments, 0, name);
        const std::uint32_t* action = word_at(1);
        if (action == nullptr) refuse("game::PerformAction without an action word");
        // Stays null in the two-parameter form, which makes named() false and selects the numeric
        // action below.
        const std::string* text = nullptr;
        if (params >= 3) {
            text = text_argument(arguments, 2);
            if (text == nullptr) refuse("game::PerformAction without a name string");
        }
        float time = -1.0f;
        if (params == 4) {
            const std::uint32_t* given = word_at(3);
            if (given == nullptr) refuse("game::PerformAction without a time");
            // Script floats travel as 32-bit words, so the bits are reinterpreted, not converted:
            // 0x3F800000 becomes 1.0.
            time = std::bit_cast<float>(*given);
        }
        MissionScriptWorld::ActionOrder order;
        // A usable name overrides the action word: action 5 with the name "Wave" is sent as action
        // 37 with the motion "wave".
        if (named(text)) {
            order.action = kNamedAction;
            order.motion = action_name(*text);
            // Without the mark the world plays the action's own motion and
            // the name is lost.
            order.has_motion = true;
        } else {
            // Only the low byte of the word is the action: 0x105 is sent as 5.
            order.action = *action & 0xFFu;
        }
        order.time = action_time(time);
        served = world.perform_action(actor, order);
        return true;
    }
    if (name == "game::PerformAction_WithObject" && params >= 3 && params <= 6) {
        static constexpr std::string_view types[] = {"object:System", "enum:CAS_Action",
                                                     "object:GOBJ",   "primitive:3",
                                                     "primitive:2",   "primitive:1"};
        check_native_signature(script, function, kTypeNone, std::span(types, params));
        // The receiver is resolved here and not through actor_receiver_argument, because an empty
        // key must choose a different world call, not just a different actor.
        const RuntimeObjectHandle* actor = handle_at(0);
        if (actor == nullptr || !objects.registry.is_live(*actor)) {
            refuse("game::PerformAction_WithObject without a live actor");
        }
        // Empty: the player way; else the actor way with this actor ID.
        ActorKey actor_id;
        if (actor->kind == kPlayerKind) {
            if (actor->id != objects.player_id) {
                refuse("game::PerformAction_WithObject: a player handle of another record");
            }
        } else if (actor->kind == kAiKind) {
            actor_id = actor->id;
        } else if (actor->kind == kObjectKind) {
            // Remote players are tested first, since the world acts on their figure: the record id
            // is exchanged for the figure's actor ID, and a player without a figure is refused.
            if (remote_players.contains(actor->id)) {
                const auto figure = remote_player_figures.find(actor->id);
                if (figure == remote_player_figures.end()) {
                    refuse("game::PerformAction_WithObject to a remote player without a figure: " +
                           std::to_string(actor->id));
                }
                // From here the remote player takes the same path as an NPC.
                actor_id = figure->second;
            } else if (actor->id != objects.player_id) {
                // Reached only for ids other than the player's; for the player's own object
                // actor_id stays empty and the player way is taken without looking at the kind.
                const std::string* kind = kind_of(actor->id);
                if (kind == nullptr || *kind != "npc") {
                    refuse(
                        "game::PerformAction_WithObject to a GOBJ that is not an actor (its CAS "
                        "receiver is not hosted): " +
                        std::to_string(actor->id));
                }
                actor_id = actor->id;
            }
        } else {
            refuse("game::PerformAction_WithObject to an unhosted receiver kind");
        }
        const std::uint32_t* action_word = word_at(1);
        if (action_word == nullptr) refuse("game::PerformAction_WithObject without an action word");
        // Masked once here, so the short form and the long form use the same low byte.
        const std::uint32_t action = *action_word & 0xFFu;
        const RuntimeObjectHandle* object = handle_at(2);
        // The object has to be a live world object; a controller handle is refused even when it is
        // live.
        if (object == nullptr || object->kind != kObjectKind ||
            !objects.registry.is_live(*object)) {
            refuse("game::PerformAction_WithObject without a live object");
        }
        // Comes back empty for a record that offers no interaction node, and without a node there
        // is no place to pass to the world.
        const std::optional<InteractNode> interact = interact_gobj_node(object->id);
        if (!interact) {
            refuse("game::PerformAction_WithObject on a non-InteractGOBJ record: " +
                   std::to_string(object->id));
        }
        const MissionScriptWorld::ObjectNode node = object_node(*interact);
        // The short form has no name, time or flag, so the NPC call gets no request at all and the
        // player has a call of its own without one.
        if (params == 3) {
            served = actor_id ? world.npc_object_action(*actor_id, action, std::nullopt, object->id,
                                                        node, interact->last_reference)
                              : world.player_node_action(action, object->id, node,
                                                         interact->last_reference);
            return true;
        }
        const std::string* text = text_argument(arguments, 3);
        if (text == nullptr) refuse("game::PerformAction_WithObject without a name string");
        // Used by the four-parameter form, which has a name but no time.
        float time = -1.0f;
        if (params >= 5) {
            const std::uint32_t* given = word_at(4);
            if (given == nullptr) refuse("game::PerformAction_WithObject without a time");
            time = std::bit_cast<float>(*given);
        }
        MissionScriptWorld::ActionRequest request;
        // As in game::PerformAction, a name replaces the given action by 37; without one the
        // motion keeps its default.
        request.action = named(text) ? kNamedAction : action;
        if (named(text)) request.motion = action_name(*text);
        request.time = action_time(time);
        // The sixth argument is read only when it exists, because the test of the count comes
        // first. Any nonzero word becomes 1.
        request.flag = params == 6 && argument_word(arguments, 5) != 0 ? 1 : 0;
        // The NPC call takes the action from the request, not from the argument, so that a named
        // action arrives as 37 in both places.
        served = actor_id ? world.npc_object_action(*actor_id, request.action, request, object->id,
                                                    node, interact->last_reference)
                          : world.player_object_action(request, object->id, node,
                                                       interact->last_reference);
        return true;
    }
    if (name == "game::StopPerformingAction" && params == 1) {
        check_native_signature(script, function, kTypeNone, {"object:System"});
        served = world.stop_performing_action(actor_receiver_argument(*this, arguments, 0, name));
        return true;
    }
    if (name == "game::SetHardpointVis" && params == 3) {
        check_native_signature(script, function, kTypeNone,
                               {"object:GOBJ", "enum:Weapon_WpnSlot", "primitive:1"});
        // Null is tested before the live check: a null object is quietly ignored, whereas a dead
        // handle is refused.
        if (is_null_object(arguments[0])) return true;
        const RuntimeObjectHandle* object = handle_at(0);
        if (object == nullptr || !objects.registry.is_live(*object)) {
            refuse(name + ": 003cc820 without a live object (the original reads +4c of it)");
        }
        // Only the low byte selects the slot.
        const auto slot = static_cast<std::uint8_t>(argument_word(arguments, 1) & 0xFFu);
        const bool visible = argument_word(arguments, 2) != 0;
        // Remote players are not accepted here, so a remote player's world object gives nobody and
        // the call ends without effect.
        const BodyTarget target = body_target(*object, false);
        if (target.kind == BodyTarget::Kind::nobody) return true;
        const ActorKey actor = target.key();
        served = world.set_hardpoint_visible(actor, slot, visible);
        return true;
    }
    // The parameter count is part of the test: one of these names with another count falls through
    // to the final false.
    const bool body_family =
        ((name == "game::ShockToDeath" || name == "game::ForceHolster" ||
          name == "game::GetActiveWeapon" || name == "game::RestoreBody") &&
         params == 1) ||
        ((name == "game::SetNotGasable" || name == "game::SwitchBodies") && params == 2);
    if (body_family) {
        // The signatures differ in the second parameter, and game::GetActiveWeapon is the only one
        // that returns a value.
        if (name == "game::GetActiveWeapon") {
            check_native_signature(script, function, kTypeInt, {"object:GOBJ"});
        } else if (name == "game::SetNotGasable") {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:1"});
        } else if (name == "game::SwitchBodies") {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ", "object:NPC"});
        } else {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ"});
        }
        const bool weapon_query = name == "game::GetActiveWeapon";
        // The word of -1, the answer for an actor that has no weapon to report.
        const auto no_weapon = [&] { result.emplace(0xFFFFFFFFu); };
        // Null means "no weapon" for the query and nothing to do for the two natives below; the
        // other three go on to the live-handle check.
        if (is_null_object(arguments[0])) {
            if (weapon_query) {
                no_weapon();
                return true;
            }
            if (name == "game::ShockToDeath" || name == "game::ForceHolster") return true;
        }
        const RuntimeObjectHandle* object = handle_at(0);
        if (object == nullptr || !objects.registry.is_live(*object)) {
            refuse(name +
                   ": GObj_IdentityB without a live object (the original reads +4c of null)");
        }
        // For the three natives not listed, a remote player's world object resolves to nobody.
        const bool remote_accepted = name == "game::SwitchBodies" || name == "game::RestoreBody" ||
                                     name == "game::ForceHolster";
        const BodyTarget target = body_target(*object, remote_accepted);
        if (target.kind == BodyTarget::Kind::nobody) {
            // The query must still leave a result, even when there is no actor to ask.
            if (weapon_query) no_weapon();
            return true;
        }
        const bool local = target.kind == BodyTarget::Kind::local;
        // Null both for the local player and when the world hosts no script NPCs, so each branch
        // below tests `local` first and then the pointer.
        MissionScriptNpcs* npcs = local ? nullptr : world.script_npcs();
        if (name == "game::SetNotGasable") {
            const std::uint32_t* flag = word_at(1);
            if (flag == nullptr) refuse("game::SetNotGasable without an int");
            if (local) {
                served = world.set_player_not_gasable(*flag != 0);
            } else if (npcs != nullptr) {
                npcs->set_not_gasable(target.id, *flag != 0);
            } else {
                served = false;
            }
        } else if (weapon_query) {
            // Wide enough to hold any unsigned word from the player's side; the cast back to 32
            // bits below keeps the low word, so -1 would become 0xFFFFFFFF.
            std::optional<std::int64_t> weapon;
            if (local) {
                weapon = world.player_active_weapon();
            } else if (npcs != nullptr && npcs->component(target.id) != nullptr) {
                weapon = npcs->active_weapon(target.id);
            }
            // `served` has to be cleared before the refusal, which does not come back.
            if (!weapon) {
                served = false;
                refuse(
                    "game::GetActiveWeapon: the world does not host the actor's weapon inventory "
                    "(+3524)");
            }
            result.emplace(static_cast<std::uint32_t>(*weapon));
        } else if (name == "game::ForceHolster") {
            if (local) {
                served = world.force_player_holster();
            } else {
                // target.id is still the remote player's record id, but the component belongs to
                // the figure, so the figure's actor ID replaces it.
                std::uint32_t actor = target.id;
                if (target.kind == BodyTarget::Kind::remote) {
                    const auto figure = remote_player_figures.find(target.id);
                    if (figure == remote_player_figures.end()) {
                        refuse("game::ForceHolster on a remote player without its local figure");
                    }
                    actor = figure->second;
                }
                // The tests run from left to right: without script NPCs or without the component
                // the holster is not tried and the call counts as not served.
                served = npcs != nullptr && npcs->component(actor) != nullptr &&
                         npcs->force_holster(actor);
            }
            // Sent whether or not the local holster succeeded, and with the id from the script's
            // handle, not the figure's ID used above.
            if (networked && send_force_holster) {
                host_slot(send_force_holster, "MissionScriptHost",
                          "send_force_holster")(object->id);
            }
        } else if (name == "game::RestoreBody") {
            served = world.restore_body(target.key());
        } else if (name == "game::ShockToDeath") {
            served = world.shock_to_death(target.key());
        } else {
            // Only game::SwitchBodies is left here. Its second argument is an AI component handle,
            // and its id must also name an "npc" record, since that id is what the world receives.
            const RuntimeObjectHandle* other = handle_at(1);
            if (other == nullptr || other->kind != kAiKind || !objects.registry.is_live(*other)) {
                refuse("game::SwitchBodies: 0014a690 without a live NPC component");
            }
            const std::string* kind = kind_of(other->id);
            if (kind == nullptr || *kind != "npc") {
                refuse("game::SwitchBodies: NPC component without a population actor: " +
                       std::to_string(other->id));
            }
            served = world.switch_bodies(target.key(), other->id);
        }
        return true;
    }
    if (name == "game::SetPlayerWeapons") {
        check_native_signature(script, function, kTypeNone, {"primitive:1", "primitive:1"});
        // Passed as signed numbers, so the word 0xFFFFFFFF arrives as -1.
        served = world.set_player_weapons(static_cast<std::int32_t>(argument_word(arguments, 0)),
                                          static_cast<std::int32_t>(argument_word(arguments, 1)));
        return true;
    }
    if (name == "StealPlayerWeapons") {
        static constexpr std::string_view types[] = {"object:Backpack", "enum:Weapon_WpnSlot",
                                                     "enum:Weapon_WpnSlot", "enum:Weapon_WpnSlot"};
        // Any count other than four is checked against the three-type form.
        check_native_signature(script, function, kTypeNone, std::span(types, params == 4 ? 4 : 3));
        const RuntimeObjectHandle* backpack = handle_at(0);
        if (backpack == nullptr || backpack->kind != kObjectKind ||
            !objects.registry.is_live(*backpack)) {
            refuse(name + " without a live backpack");
        }
        // The declared parameter type does not prove the record's kind, so the population is asked
        // as well.
        const std::string* kind = kind_of(backpack->id);
        if (kind == nullptr || *kind != "backpack") {
            refuse(name + " of a record that is not a backpack: " + std::to_string(backpack->id));
        }
        // The third slot keeps 8 in the three-parameter form: the arguments (backpack, 1, 2) give
        // {1, 2, 8}, and a fourth argument of 5 gives {1, 2, 5}.
        MissionScriptWorld::WeaponSlots slots{0, 0, 8};
        for (std::size_t i = 1; i < params; ++i) {
            // Argument 0 is the backpack, hence the shift by one; each slot is the low byte of its
            // word.
            slots[i - 1] = static_cast<std::uint8_t>(argument_word(arguments, i) & 0xFFu);
        }
        served = world.steal_player_weapons(backpack->id, slots);
        return true;
    }
    return false;
}

}  // namespace tovik
