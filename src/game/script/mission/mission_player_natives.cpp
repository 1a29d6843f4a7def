// The natives of the player and the level: objective queries, the global and
// personal timers, respawns, invulnerability, the player's weapons, the
// active NPC limit, super jump, body toss, level reset and backpack removal.

#include <bit>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host_slot.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "mission_script_npcs.h"

namespace tovik {
namespace {

// Answers script calls about the player and the level by matching the name, checking the signature
// and passing the work to the world, to a hook or to the HUD. The argument helpers turn a wrong or
// dead handle into null, and each branch decides whether that null is an error. As a rule true
// means the call was taken and served tells whether it was carried out; false leaves the name to
// others. Local player, remote players and NPCs are told apart by id against objects.player_id and
// remote_players, and in a network game some actions are also sent out.
constexpr std::uint32_t kPlayerComponentKind = 2;

// Gives null when the argument holds something other than an object handle; a position past the
// end throws from at().
const RuntimeObjectHandle* handle_argument(const std::vector<Value>& arguments,
                                           std::size_t position) {
    return std::get_if<RuntimeObjectHandle>(&arguments.at(position));
}

// Returns a copy of the string, or nothing when the argument is not a string. Callers that need a
// key treat the empty result as an error before using it.
std::optional<std::string> optional_text(const std::vector<Value>& arguments,
                                         std::size_t position) {
    if (const auto* text = std::get_if<std::string>(&arguments.at(position))) return *text;
    return std::nullopt;
}

// Looks at the declared parameter type, not at the value passed. The count is compared first, so
// params[0] is read only when count, which must be at least 1, matches.
bool first_parameter_is(const Script& script, const Function& function, std::size_t count,
                        std::string_view type) {
    return function.params.size() == count && script.type_name(function.params[0]) == type;
}

}  // namespace

bool MissionScriptHost::player_native(const Script& script, const Function& function,
                                      const std::vector<Value>& arguments, bool& served,
                                      std::optional<Value>& result) {
    const std::string& name = function.name;
    const std::size_t params = function.params.size();
    // Null stands for all three failures at once: no handle, a kind other than 0, or an object
    // that is no longer live.
    const auto live_object = [&](std::size_t position) -> const RuntimeObjectHandle* {
        const RuntimeObjectHandle* handle = handle_argument(arguments, position);
        return handle != nullptr && handle->kind == 0 && objects.registry.is_live(*handle)
                   ? handle
                   : nullptr;
    };
    // A live player component (kind 2) of the local player or a remote player.
    const auto player_component = [&](bool remote) -> const RuntimeObjectHandle* {
        const RuntimeObjectHandle* handle = handle_argument(arguments, 0);
        if (handle == nullptr || handle->kind != kPlayerComponentKind ||
            !objects.registry.is_live(*handle)) {
            return nullptr;
        }
        // One component can be asked about twice, once for each side. A live player component that
        // belongs to neither set gives null both times, which the callers turn into an exception.
        const bool matches =
            remote ? remote_players.contains(handle->id) : handle->id == objects.player_id;
        return matches ? handle : nullptr;
    };

    if (name == "game::IsObjectiveComplete" && params == 2) {
        check_native_signature(script, function, kTypeInt, {"object:GOBJ", "primitive:7"});
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr) {
            throw std::runtime_error("game::IsObjectiveComplete (0032f5c0) without a live GOBJ");
        }
        const std::optional<std::string> key = optional_text(arguments, 1);
        if (!key) {
            throw std::runtime_error(
                "game::IsObjectiveComplete (0032f5c0): a null key reaches 003fda40");
        }
        // Objectives are kept in the agent record of the player who plays
        // here; another player's (a LAN partner entering a box) or any other
        // object's are not on this console, so the answer is "not complete"
        // and the script plays on. The call log's line shows the answer.
        if (object->id != objects.player_id) {
            result = Value{0u};
            return true;
        }
        // Needed only once the object is known to be the local player. Unlike the timers below, a
        // missing query throws instead of clearing served.
        if (!objective_query) {
            throw std::runtime_error(
                "unhosted(0x00333b10): game::IsObjectiveComplete needs the play agent record");
        }
        result =
            Value{host_slot(objective_query, "MissionScriptHost", "objective_query", 0x333B10)(*key)
                      ? 1u
                      : 0u};
        return true;
    }
    // A parameter count other than 2 is held against the one-parameter signature, so odd forms are
    // left to that check.
    if (name == "game::StartGlobalTimer") {
        if (params == 2) {
            check_native_signature(script, function, kTypeNone, {"primitive:2", "primitive:7"});
            if (!optional_text(arguments, 1)) {
                throw std::runtime_error("game::StartGlobalTimer (0012f820) without a key string");
            }
        } else {
            check_native_signature(script, function, kTypeNone, {"primitive:2"});
        }
        // The hook is optional. Signature and key are checked before this point, so a malformed
        // call is refused even when no timer is attached.
        if (!start_global_timer) {
            served = false;
            return true;
        }
        // The argument word holds the bits of a float, so it is reinterpreted, not converted:
        // 0x41200000 becomes 10.0, while a numeric conversion would give 1092616192.
        host_slot(start_global_timer, "MissionScriptHost", "start_global_timer", 0x12F820)(
            std::bit_cast<float>(argument_word(arguments, 0)),
            params == 2 ? optional_text(arguments, 1) : std::nullopt);
        return true;
    }
    if (name == "game::SetPersonalTimer") {
        if (params == 3) {
            check_native_signature(script, function, kTypeNone,
                                   {"object:GOBJ", "primitive:2", "primitive:7"});
            if (!optional_text(arguments, 2)) {
                throw std::runtime_error("game::SetPersonalTimer (00267810) without a key string");
            }
        } else {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:2"});
        }
        // The live object is required even if no hook is set. Any object of kind 0 passes; whether
        // it is a player is not tested here.
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr)
            throw std::runtime_error("game::SetPersonalTimer without a live GOBJ");
        if (!set_personal_timer) {
            served = false;
            return true;
        }
        host_slot(set_personal_timer, "MissionScriptHost", "set_personal_timer", 0x267810)(
            object->id, std::bit_cast<float>(argument_word(arguments, 1)),
            params == 3 ? optional_text(arguments, 2) : std::nullopt);
        return true;
    }
    if (name == "game::ReSpawn") {
        check_native_signature(script, function, kTypeNone, {"object:Player"});
        // A remote player's respawn is only sent; the local player is untouched. The local test
        // comes second and decides between respawning here and the exception.
        if (const RuntimeObjectHandle* remote = player_component(true)) {
            served = world.send_respawn(remote->id);
        } else if (player_component(false) != nullptr) {
            served = world.respawn_player();
            // In a network game the local respawn is announced with no id. The result of this send
            // is not kept, so served still reports respawn_player alone.
            if (networked) world.send_respawn(std::nullopt);
        } else {
            throw std::runtime_error(
                "game::ReSpawn(Player) requires the local or a remote player's component");
        }
        return true;
    }
    if (name == "game::SetPlayerInvulnerability") {
        check_native_signature(script, function, kTypeNone, {"primitive:1"});
        served = world.set_player_invulnerable(argument_word(arguments, 0) != 0);
        return true;
    }
    // These names count only with two parameters and a Player first. A SetInvulnerable declared on
    // another type runs on to the end and returns false.
    const bool on_player = first_parameter_is(script, function, 2, "object:Player");
    if (on_player && (name == "SetInvulnerable" || name == "AddWeapon" || name == "RemoveWeapon")) {
        check_native_signature(script, function, kTypeNone, {"object:Player", "primitive:1"});
        // Only the local player qualifies; a remote player's component ends in the exception
        // instead of being sent on.
        if (player_component(false) == nullptr) {
            throw std::runtime_error(name + "(Player) requires the local player's component");
        }
        const std::uint32_t value = argument_word(arguments, 1);
        // The same argument word is read as a flag for invulnerability and as a signed number for
        // the two weapon calls.
        served = name == "SetInvulnerable" ? world.set_player_invulnerable(value != 0)
                 : name == "AddWeapon"
                     ? world.add_player_weapon(static_cast<std::int32_t>(value))
                     : world.remove_player_weapon(static_cast<std::int32_t>(value));
        return true;
    }
    if (on_player && name == "SetMaxActiveNpcCount") {
        check_native_signature(script, function, kTypeNone, {"object:Player", "primitive:1"});
        const std::uint32_t count = argument_word(arguments, 1);
        // The limit is stored here for the local player and forwarded for a remote one, so a
        // remote call leaves max_active_npcs unchanged.
        if (player_component(false) != nullptr) {
            max_active_npcs = static_cast<std::int32_t>(count);
        } else if (const RuntimeObjectHandle* remote = player_component(true)) {
            if (!send_max_active_npcs) {
                served = false;
                return true;
            }
            host_slot(send_max_active_npcs, "MissionScriptHost", "send_max_active_npcs")(remote->id,
                                                                                         count);
        } else {
            throw std::runtime_error(
                "SetMaxActiveNpcCount(Player) requires a live Player component");
        }
        return true;
    }
    const bool super_jump = name == "game::EnableSuperJump";
    if (super_jump || name == "game::ActivateBodyToss") {
        if (params == 1) {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ"});
        } else {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:1"});
        }
        // Super jump insists on a live object of kind 0. Body toss takes a live handle of whatever
        // kind, which lets player and NPC components through.
        const RuntimeObjectHandle* handle =
            super_jump ? live_object(0) : handle_argument(arguments, 0);
        if (handle == nullptr || !objects.registry.is_live(*handle)) {
            throw std::runtime_error(super_jump ? "EnableSuperJump without a live GOBJ"
                                                : name + " without a live object");
        }
        // The projection bit is cleared so that the id can be compared with player_id and the keys
        // of remote_players; with the bit set those comparisons would miss.
        const std::uint32_t id = handle->id & ~RuntimeObjectRegistry::kProjectionBit;
        // The one-parameter form means on, and so does a nonzero second argument. The
        // short-circuit keeps argument 1 from being read when it does not exist.
        const bool on = params == 1 || argument_word(arguments, 1) != 0;
        const auto& sender = super_jump ? send_super_jump : send_body_toss;
        // The send is in addition to the local action below and comes first. Without a sender the
        // action still happens here.
        if (networked && sender) {
            host_slot(sender, "MissionScriptHost",
                      super_jump ? "send_super_jump" : "send_body_toss")(id, on);
        }
        if (super_jump) {
            served = world.enable_super_jump(id, on);
        } else if (id == objects.player_id || remote_players.contains(id)) {
            served = world.activate_body_toss(id, on);
        } else {
            // An id that belongs to no player is taken as an NPC. Without the NPC service the call
            // is recognised but not served.
            MissionScriptNpcs* npcs = world.script_npcs();
            served = npcs != nullptr && npcs->activate_body_toss(id, on ? 1 : 0);
        }
        return true;
    }
    if (name == "game::ResetLevel" || name == "game::RemoveAllBackpacks") {
        check_native_signature(script, function, kTypeNone, {});
        served = name == "game::ResetLevel" ? world.reset_level() : world.remove_all_backpacks();
        // A level reset starts the radio log and the ticker afresh.
        if (name == "game::ResetLevel" && hud != nullptr) {
            // Depends on the name and the HUD, not on served, so the log and ticker are emptied
            // even when reset_level answers false. RemoveAllBackpacks leaves them alone.
            hud->pda_messages.clear();
            hud->clear_ticker();
        }
        return true;
    }
    (void)result;
    return false;
}

}  // namespace tovik
