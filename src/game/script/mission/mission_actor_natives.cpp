// The actor and player natives: which objects are NPCs or players, teams and
// enemies, the player's active weapon, object hit points, distances and the
// game's random numbers; and the argument rules the actor natives share.

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console_int_float.h"
#include "mission_actor_arguments.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "mission_script_npcs.h"
#include "npc_ai_component.h"

namespace tovik {
namespace {

// Null when the argument is not a handle; an index past the end throws from at().
const RuntimeObjectHandle* handle_at(const std::vector<Value>& arguments, std::size_t index) {
    return std::get_if<RuntimeObjectHandle>(&arguments.at(index));
}

// A live handle of the given kind, or null.
const RuntimeObjectHandle* live_of_kind(const MissionScriptHost& host,
                                        const std::vector<Value>& arguments, std::size_t index,
                                        std::uint32_t kind) {
    // The kind is compared before the registry is asked, so a live handle of another kind also
    // gives null. The pointer leads into the argument list and lasts only as long as that does.
    const RuntimeObjectHandle* handle = handle_at(arguments, index);
    return handle != nullptr && handle->kind == kind && host.objects.registry.is_live(*handle)
               ? handle
               : nullptr;
}

// The pointer leads into the host's kinds map, so it must not be kept across changes to the
// population.
const std::string* kind_of(const MissionScriptHost& host, std::uint32_t id) {
    const auto found = host.objects.kinds.find(id);
    return found == host.objects.kinds.end() ? nullptr : &found->second;
}

// An id without a record matches no kind, so callers need no separate null test.
bool kind_is(const MissionScriptHost& host, std::uint32_t id, std::string_view kind) {
    const std::string* found = kind_of(host, id);
    return found != nullptr && *found == kind;
}

// Turns a remote player's key into the actor ID of the figure that stands for that player; empty
// while there is none.
std::optional<std::uint32_t> figure_of(const MissionScriptHost& host, std::uint32_t key) {
    const auto found = host.remote_player_figures.find(key);
    if (found == host.remote_player_figures.end()) return std::nullopt;
    return found->second;
}

// The client index a remote player key carries in bits 24 to 30, less one.
std::int32_t remote_player_team(std::uint32_t key) {
    // Bit 31 is masked off. The key 0x03000010 carries 3 and gives team 2; a key with zero in
    // these bits gives -1.
    return static_cast<std::int32_t>((key >> 24) & 0x7Fu) - 1;
}

// Outside a network game the local player is on team 0. In one, the team is the client index,
// which must be set before any script asks for it.
std::int32_t local_player_team(const MissionScriptHost& host) {
    if (!host.networked) return 0;
    if (!host.local_client) {
        refuse(
            "Team of the local player in a network game without its client index "
            "(set_local_client)");
    }
    return static_cast<std::int32_t>(*host.local_client);
}

// Reinterprets the bits of a script word and converts nothing: 0x40000000 is 2.0. It serves random
// bounds and general float arguments as well as times.
float seconds_of(std::uint32_t word) {
    return std::bit_cast<float>(word);
}

// The inverse of seconds_of: a float result goes back to the script as its bit pattern.
Value float_value(float value) {
    return Value{std::bit_cast<std::uint32_t>(value)};
}

// Lets the natives below tell overloads of one name apart, as with Team for a GOBJ and for a
// Player, before check_native_signature would refuse the other one.
bool single_parameter_of(const Script& script, const Function& function, std::string_view type) {
    return function.params.size() == 1 && script.type_name(function.params[0]) == type;
}

// A bound of game::RandomInt: a float parameter holding a word whose
// magnitude fits an int, truncated toward zero.
std::int32_t random_bound_argument(const Script& script, const Function& function,
                                   const std::vector<Value>& arguments, std::size_t index) {
    // Both tests are needed: the declared type must be float, and the value passed must really
    // hold a word.
    const auto* word = std::get_if<std::uint32_t>(&arguments.at(index));
    if (function.params[index] != kTypeFloat || word == nullptr) {
        refuse("Unsupported native signature: " + native_signature_text(script, function));
    }
    const float bound = seconds_of(*word);
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    // The conversion below would be undefined for values out of range.
    if (!(std::fabs(bound) < 2147483648.0f)) {
        refuse("game::RandomInt: bound outside the integer range");
    }
    // Drops the fraction: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<std::int32_t>(bound);
}

}  // namespace

// ---- The shared argument rules ----

ActorKey actor_key_argument(const MissionScriptHost& host, const std::vector<Value>& arguments,
                            std::size_t index, const std::string& name) {
    const RuntimeObjectHandle* handle = live_of_kind(host, arguments, index, kObjectKind);
    if (handle == nullptr) refuse(name + " without a live GOBJ");
    const std::uint32_t id = handle->id;
    // Tested before the record's kind, so the player's own object gives the empty key whatever
    // kind is recorded for it.
    if (id == host.objects.player_id) return std::nullopt;
    if (host.remote_players.contains(id)) {
        // The key that goes out is the figure's actor ID, not the id in the handle.
        const std::optional<std::uint32_t> figure = figure_of(host, id);
        if (!figure) refuse(name + " of a remote player without a figure: " + std::to_string(id));
        return figure;
    }
    // An NPC's record id is also its actor ID, so it is returned as it stands.
    if (kind_is(host, id, "npc")) return id;
    refuse(name + " of a GOBJ that is not an actor (not hosted): " + std::to_string(id));
}

ActorKey actor_receiver_argument(const MissionScriptHost& host, const std::vector<Value>& arguments,
                                 std::size_t index, const std::string& name) {
    // Taken without a kind test, unlike in actor_key_argument, because controllers are valid
    // receivers too; the switch sorts the kinds out.
    const RuntimeObjectHandle* handle = handle_at(arguments, index);
    if (handle == nullptr || !host.objects.registry.is_live(*handle)) {
        refuse(name + " without a live actor");
    }
    const std::uint32_t id = handle->id;
    switch (handle->kind) {
        case kPlayerKind:
            // Only the local player's controller is accepted; a remote player has to be named by
            // its world object.
            if (id != host.objects.player_id) refuse(name + ": a player handle of another record");
            return std::nullopt;
        // An AI controller's id is the actor ID, so no lookup in the population is made.
        case kAiKind:
            return id;
        case kObjectKind:
            if (host.remote_players.contains(id)) {
                const std::optional<std::uint32_t> figure = figure_of(host, id);
                if (!figure) {
                    refuse(name + " to a remote player without a figure: " + std::to_string(id));
                }
                return figure;
            }
            // The record must be an "npc" before the player's id is compared; that id then gives
            // the empty key and any other id itself.
            if (kind_is(host, id, "npc")) {
                if (id == host.objects.player_id) return std::nullopt;
                return id;
            }
            refuse(name + " to a GOBJ that is not an actor (its CAS receiver is not hosted): " +
                   std::to_string(id));
        default:
            refuse(name + " to an unhosted receiver kind");
    }
}

std::int32_t node_index_argument(const MissionScriptHost& host, const std::vector<Value>& arguments,
                                 std::size_t index, const std::string& name) {
    const RuntimeObjectHandle* handle = live_of_kind(host, arguments, index, kObjectKind);
    if (handle == nullptr) refuse(name + " without a live node object");
    // Scans the whole list and returns the first match. With node_ids {40, 41, 57}, the object 57
    // gives index 2; an id outside the list is refused and never reported as -1.
    for (std::size_t i = 0; i < host.node_ids.size(); ++i) {
        if (host.node_ids[i] == handle->id) return static_cast<std::int32_t>(i);
    }
    refuse(name + " on a non-node record: " + std::to_string(handle->id));
}

std::optional<std::int32_t> team_of_argument(const MissionScriptHost& host,
                                             const std::vector<Value>& arguments, std::size_t index,
                                             const std::string& label) {
    const RuntimeObjectHandle* handle = live_of_kind(host, arguments, index, kObjectKind);
    if (handle == nullptr) refuse(label + " without a live GOBJ");
    const std::uint32_t id = handle->id;
    // The local player goes first, because its team comes from the host and not from an NPC
    // component or a key.
    if (id == host.objects.player_id) return local_player_team(host);
    // The local player has already returned, so a handle that projects to a player here belongs to
    // another player. Its team is read from the key in a network game and is 0 otherwise.
    if (host.objects.registry.project_actor(*handle, true).kind == kPlayerKind) {
        return host.networked ? remote_player_team(id) : 0;
    }
    const std::string* kind = kind_of(host, id);
    // A node has no team. The callers decide what that means: Team answers -1, and Enemy treats a
    // node in first place as an enemy.
    if (kind != nullptr && *kind == "node") return std::nullopt;
    if (kind != nullptr && *kind == "npc") {
        // An NPC's team is kept in its component, so both the NPC host and the component must
        // exist; there is no default team to fall back on.
        MissionScriptNpcs* npcs = host.world.script_npcs();
        if (npcs == nullptr) {
            refuse(label + " of an NPC while NPCs are not hosted: " + std::to_string(id));
        }
        const NpcAiComponent* component = npcs->component(id);
        if (component == nullptr) {
            refuse(label + " of an NPC the world does not host: " + std::to_string(id));
        }
        return team(*component);
    }
    refuse(label + " of a GOBJ that is not an actor (+58 not hosted): " + std::to_string(id));
}

MissionScriptWorld::Position object_position_argument(MissionScriptHost& host, const Script& script,
                                                      const Function& function,
                                                      const std::vector<Value>& arguments,
                                                      std::size_t index) {
    // The declared type, not the handle, decides which kind of handle is expected.
    const std::string type = script.type_name(function.params.at(index));
    const RuntimeObjectHandle* given = handle_at(arguments, index);
    RuntimeObjectHandle handle;
    if (type == "object:GOBJ") {
        // Only null is caught here; whether the handle is live and a world object is tested once
        // for all types below.
        if (given == nullptr) refuse("game::Distance without a live GOBJ");
        handle = *given;
    } else {
        // Every type other than GOBJ and NPC is taken as a player, so callers must let through
        // only the three types that game::Distance accepts.
        const std::uint32_t kind = type == "object:NPC" ? kAiKind : kPlayerKind;
        if (given == nullptr || given->kind != kind || !host.objects.registry.is_live(*given)) {
            // Names the type without its prefix: "object:NPC" is reported as "NPC".
            refuse("game::Distance without a live " + type.substr(type.find(':') + 1) +
                   " controller");
        }
        // Positions belong to world objects, so the controller is exchanged for its owner, which
        // then has to pass the same live test as a GOBJ.
        handle = host.objects.registry.owner_of(*given);
    }
    if (handle.kind != kObjectKind || !host.objects.registry.is_live(handle)) {
        refuse("game::Distance without a live GOBJ");
    }
    const std::uint32_t id = handle.id;
    const std::string ids = std::to_string(id);
    // The local player's position comes from its own world call and is settled before any record
    // kind is looked at.
    if (id == host.objects.player_id) {
        const auto position = host.world.player_position();
        if (!position) refuse("game::Distance: the world has no player actor");
        return *position;
    }
    const std::string* kind = kind_of(host, id);
    // An id without a record becomes an empty kind, which matches none of the branches and reaches
    // the last refusal.
    const std::string record = kind == nullptr ? std::string() : *kind;
    if (record == "object" || record == "event_object") {
        const auto position = host.world.object_position(id);
        if (!position) refuse("game::Distance of a GOB whose +e4 (003cd260) is not hosted: " + ids);
        return *position;
    }
    if (record == "node") {
        const auto pose = host.node_pose(id);
        if (!pose) refuse("game::Distance of an unknown node: " + ids);
        // A node has only a pose, so the fourth component is filled with 1.0; game::Distance does
        // not use it.
        return MissionScriptWorld::Position{pose->x, pose->y, pose->z, 1.0f};
    }
    if (record == "remote_player") {
        const auto position = host.world.remote_player_position(id);
        if (!position) refuse("game::Distance of a remote player the world does not host: " + ids);
        return *position;
    }
    if (record == "npc") {
        // A null host and an unknown NPC are refused with different texts, which shows whether
        // NPCs are absent altogether or just this one.
        MissionScriptNpcs* npcs = host.world.script_npcs();
        if (npcs == nullptr) refuse("game::Distance of an NPC while NPCs are not hosted: " + ids);
        const auto position = npcs->position(id);
        if (!position) refuse("game::Distance of an NPC the world does not host: " + ids);
        return *position;
    }
    refuse("game::Distance of a GOBJ that is not an actor (+e4 not hosted): " + ids);
}

float float_argument(const std::vector<Value>& arguments, std::size_t index,
                     const std::string& name) {
    const std::uint32_t word = argument_word(arguments, index);
    // An exponent of all ones means infinity or NaN: 0x7F800000 and 0x7FC00000 are refused, while
    // 1.0, which is 0x3F800000, passes.
    if ((word & 0x7F800000u) == 0x7F800000u) refuse(name + ": nonfinite argument");
    return seconds_of(word);
}

// ---- The natives ----

bool MissionScriptHost::actor_native(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments, bool& served,
                                     std::optional<Value>& result) {
    // Each block takes one native, checks its signature, resolves its arguments and returns true;
    // a name that no block takes returns false. Natives that answer a question write `result`, and
    // only game::Randomize changes `served`.
    const std::string& name = function.name;
    const std::size_t params = function.params.size();
    // For natives whose parameter or return types are compared here by hand instead of by
    // check_native_signature.
    const auto signature_refusal = [&] {
        refuse("Unsupported native signature: " + native_signature_text(script, function));
    };

    // IsNPC with other parameters falls through to the end, but game::CastNPC is taken by name
    // alone and refused when its signature differs.
    if ((name == "IsNPC" && single_parameter_of(script, function, "object:GOBJ")) ||
        name == "game::CastNPC") {
        const bool cast = name == "game::CastNPC";
        if (cast) {
            if (!single_parameter_of(script, function, "object:GOBJ") ||
                script.type_name(function.return_type) != "object:NPC") {
                signature_refusal();
            }
        } else {
            check_native_signature(script, function, kTypeInt, {"object:GOBJ"});
        }
        const RuntimeObjectHandle* object = live_of_kind(*this, arguments, 0, kObjectKind);
        if (object == nullptr) {
            refuse(name + " without a live GOBJ (the original reads +58 of null)");
        }
        // The projection turns the world object into its actor's controller where it has one, and
        // the kind of that handle answers both natives.
        const RuntimeObjectHandle actor = objects.registry.project_actor(*object, true);
        // A handle that is still a world object has no actor behind it. That is accepted for a
        // node, which then counts as not an NPC, and refused for every other record.
        if (actor.kind == kObjectKind && !kind_is(*this, object->id, "node")) {
            refuse(name + " of a GOBJ that is not an actor (+58 not hosted): " +
                   std::to_string(object->id));
        }
        if (cast) {
            // The cast gives the AI controller itself, or an empty handle for a player or a node.
            result = Value{actor.kind == kAiKind ? actor : RuntimeObjectHandle{}};
        } else {
            result = Value{actor.kind == kAiKind ? 1u : 0u};
        }
        return true;
    }
    if (name == "Team" && single_parameter_of(script, function, "object:GOBJ")) {
        check_native_signature(script, function, kTypeInt, {"object:GOBJ"});
        const std::optional<std::int32_t> team =
            team_of_argument(*this, arguments, 0, "Team(GOBJ)");
        // A node's absent team becomes -1, which the script receives as the word 0xFFFFFFFF.
        result = Value{static_cast<std::uint32_t>(team.value_or(-1))};
        return true;
    }
    if (name == "Team" && single_parameter_of(script, function, "object:Player")) {
        check_native_signature(script, function, kTypeInt, {"object:Player"});
        const RuntimeObjectHandle* player = handle_at(arguments, 0);
        // Worked out once, so that neither branch below follows a null pointer or uses a dead
        // handle.
        const bool live =
            player != nullptr && player->kind == kPlayerKind && objects.registry.is_live(*player);
        if (live && remote_players.contains(player->id)) {
            result = Value{static_cast<std::uint32_t>(remote_player_team(player->id))};
        } else if (live && player->id == objects.player_id) {
            result = Value{static_cast<std::uint32_t>(local_player_team(*this))};
        } else {
            refuse("Team(Player) requires the local player's component");
        }
        return true;
    }
    if (name == "Enemy" && params == 2) {
        check_native_signature(script, function, kTypeInt, {"object:GOBJ", "object:GOBJ"});
        const std::optional<std::int32_t> a =
            team_of_argument(*this, arguments, 0, "Enemy(GOBJ, GOBJ) a");
        // A first object without a team is an enemy at once; the second argument is not resolved
        // then and so cannot cause a refusal.
        if (!a) {
            result = Value{1u};
            return true;
        }
        // A node in second place is not decided here but goes to the table test as team -1.
        const std::int32_t b =
            team_of_argument(*this, arguments, 1, "Enemy(GOBJ, GOBJ) b").value_or(-1);
        result = Value{teams_are_enemies(team_table, static_cast<std::uint32_t>(*a), b) ? 1u : 0u};
        return true;
    }
    if (name == "IsPlayer" && single_parameter_of(script, function, "object:GOBJ")) {
        check_native_signature(script, function, kTypeInt, {"object:GOBJ"});
        const RuntimeObjectHandle* object = live_of_kind(*this, arguments, 0, kObjectKind);
        if (object == nullptr) refuse("IsPlayer(GOBJ) without a live GOBJ");
        const std::uint32_t id = object->id;
        // Both kinds of player are settled by id before the record kinds are considered.
        if (id == objects.player_id || remote_players.contains(id)) {
            result = Value{1u};
            return true;
        }
        const std::string* kind = kind_of(*this, id);
        // Zero is answered only for records listed here; a kind outside the list is refused rather
        // than reported as not a player.
        bool actorless = kind != nullptr && (*kind == "fire" || *kind == "node" || *kind == "npc");
        if (kind != nullptr && *kind == "object") {
            const auto type = objects.object_types.find(id);
            // Plain objects need a recorded type as well: types 1 and 5 answer zero, while another
            // type, or none recorded, is refused.
            actorless =
                type != objects.object_types.end() && (type->second == 1 || type->second == 5);
        }
        if (!actorless) {
            refuse("IsPlayer(GOBJ) of a GOBJ that is not an actor (+58 not hosted): " +
                   std::to_string(id));
        }
        result = Value{0u};
        return true;
    }
    if (name == "GetActiveWeapon" && single_parameter_of(script, function, "object:Player")) {
        check_native_signature(script, function, kTypeInt, {"object:Player"});
        const RuntimeObjectHandle* player = live_of_kind(*this, arguments, 0, kPlayerKind);
        // Only the local player's controller is answered, because the world call takes no actor.
        if (player == nullptr || player->id != objects.player_id) {
            refuse("GetActiveWeapon(Player) requires the local player's component");
        }
        const std::optional<std::uint32_t> weapon = world.player_active_weapon();
        // An empty answer means the inventory is unknown, which is refused and not passed to the
        // script as a weapon number.
        if (!weapon) {
            refuse(
                "GetActiveWeapon(Player): the world does not host the actor's weapon inventory "
                "(+3524)");
        }
        result = Value{*weapon};
        return true;
    }
    // The count is tested first because params[0] is read in the same condition.
    if ((name == "SetHitpoints" || name == "GetHitpoints") && params >= 1 &&
        script.type_name(function.params[0]) == "object:GOBJ") {
        const bool set = name == "SetHitpoints";
        if (set) {
            check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:1"});
        } else {
            check_native_signature(script, function, kTypeInt, {"object:GOBJ"});
        }
        const RuntimeObjectHandle* object = live_of_kind(*this, arguments, 0, kObjectKind);
        if (object == nullptr) refuse(name + " without a live world object");
        const std::uint32_t id = object->id;
        const std::string* kind = kind_of(*this, id);
        // Hit points are kept here only for these three kinds; for an NPC or a player the call is
        // refused.
        if (kind == nullptr || (*kind != "object" && *kind != "event_object" && *kind != "node")) {
            refuse(name + ": +40 of this record class is not hosted: " + std::to_string(id) +
                   (kind == nullptr ? std::string() : " (" + *kind + ")"));
        }
        if (set) {
            const auto value = static_cast<std::int32_t>(argument_word(arguments, 1));
            // Creates or overwrites the entry. It is held as a float with 24 significant bits, so
            // values up to 16777216 come back exactly and larger ones may not.
            hit_points[id] = int_to_float_truncated(value);
            return true;
        }
        const auto stored = hit_points.find(id);
        // Nothing was stored yet: a node reads as 0, while the other two kinds are refused because
        // their starting value is not known here.
        if (stored == hit_points.end()) {
            if (*kind != "node") {
                refuse(
                    "GetHitpoints: +40 read before any SetHitpoints (initial value not "
                    "established): " +
                    std::to_string(id));
            }
            result = Value{0u};
            return true;
        }
        // The lower bound is included and the upper one is not, matching what a 32-bit int can
        // hold. The negation also refuses NaN.
        if (!(stored->second >= -2147483648.0f && stored->second < 2147483648.0f)) {
            refuse("GetHitpoints: +40 outside the cvt.w.s range");
        }
        result = Value{static_cast<std::uint32_t>(static_cast<std::int32_t>(stored->second))};
        return true;
    }
    if (name == "game::Distance") {
        if (params != 2 || function.return_type != kTypeFloat) signature_refusal();
        const std::string a = script.type_name(function.params[0]);
        const std::string b = script.type_name(function.params[1]);
        // The order of the types matters: an NPC or a player may come first with a GOBJ second,
        // but a GOBJ first allows only another GOBJ, and two players are refused.
        const bool accepted = (a == "object:GOBJ" && b == "object:GOBJ") ||
                              (a == "object:NPC" && (b == "object:NPC" || b == "object:GOBJ")) ||
                              (a == "object:Player" && (b == "object:NPC" || b == "object:GOBJ"));
        if (!accepted) {
            refuse("Unsupported native parameter: " + native_signature_text(script, function));
        }
        // The operands are resolved in separate statements so that the first one is always
        // reported first when both would be refused.
        const MissionScriptWorld::Position pa =
            object_position_argument(*this, script, function, arguments, 0);
        const MissionScriptWorld::Position pb =
            object_position_argument(*this, script, function, arguments, 1);
        const float dx = pa.x - pb.x;
        const float dy = pa.y - pb.y;
        const float dz = pa.z - pb.z;
        // The y and x squares are added before z. Float addition depends on order in its last
        // bits, so regrouping the sum could change results slightly. Differences of 3, 4 and 12
        // give 25, then 169, and a distance of 13.
        const float yx = dy * dy + dx * dx;
        result = float_value(std::sqrt(std::fabs(yx + dz * dz)));
        return true;
    }
    if (name == "game::RandomInt") {
        if (function.return_type != kTypeFloat || params < 1 || params > 2) signature_refusal();
        // Drawn before the bounds are read, so a call with a bad bound has already taken its
        // number from the generator.
        const std::uint32_t draw = world.next_random();
        // Keeps 31 bits and scales them by 2 to the power -31: a draw of 0x40000000 gives 0.5. The
        // direction of rounding matters at the top, where 0x7FFFFFFF rounded to the nearest float
        // would be 2 to the power 31 and give a fraction of exactly 1.
        const float fraction =
            int_to_float_truncated(static_cast<std::int32_t>(draw & 0x7FFFFFFFu)) * 0x1p-31f;
        float drawn = 0;
        if (params == 1) {
            const std::int32_t bound = random_bound_argument(script, function, arguments, 0);
            // With one parameter the range starts at zero: a bound of 6 and a fraction of 0.5 give
            // 3.
            drawn = int_to_float_truncated(bound) * fraction;
        } else {
            const std::int32_t low = random_bound_argument(script, function, arguments, 0);
            const std::int32_t high = random_bound_argument(script, function, arguments, 1);
            // Subtracted as unsigned words because signed overflow is undefined; a span too wide
            // for an int wraps instead.
            const auto span = static_cast<std::int32_t>(static_cast<std::uint32_t>(high) -
                                                        static_cast<std::uint32_t>(low));
            // Bounds 10 and 20 with a fraction of 0.5 give a span of 10 and a result of 15.
            drawn = int_to_float_truncated(span) * fraction + int_to_float_truncated(low);
        }
        // Adding the lower bound can leave the int range even when both bounds fit, so the sum is
        // tested before it is converted.
        if (!(std::fabs(drawn) < 2147483648.0f)) {
            refuse("game::RandomInt: result outside the integer range");
        }
        // The result is a whole number but is returned as a float, as the native declares. The cut
        // is toward zero: bounds -3 and 0 with a fraction of 0.5 give -1.5 and then -1.
        result = float_value(int_to_float_truncated(static_cast<std::int32_t>(drawn)));
        return true;
    }
    if (name == "game::Randomize") {
        check_native_signature(script, function, kTypeNone, {});
        const std::optional<std::uint32_t> seed = world.randomize_seed();
        // Without a seed from the world the generator is left alone and the call counts as not
        // served.
        served = seed.has_value() && world.set_random_seed(*seed);
        return true;
    }
    if (name == "game::Print") {
        // Only the signature is checked; the text is dropped and the call counts as handled.
        check_native_signature(script, function, kTypeNone, {"primitive:3"});
        return true;
    }
    return false;
}

}  // namespace tovik
