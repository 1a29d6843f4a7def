// The methods that move things along paths: pathed objects, script tanks
// (with game::CreateTank) and lifts. The pathed objects, the tanks and the
// lifts belong to the world; these natives check their arguments and hand
// each call to the one object it names.

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "elevator.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "path_world.h"
#include "script_tanks.h"
#include "water_effects.h"

namespace tovik {
namespace {

// Run-time tanks are world objects of this category (IDs 0x00F90000 on).
constexpr std::int32_t kTankCategory = 249;

// Exact, case-sensitive comparison against a short list; a matching prefix is not enough.
bool mission_mover_natives_named(std::string_view name,
                                 std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Reinterprets the bits of the argument word instead of converting its number: 0x3F800000 gives
// 1.0f, where a plain cast would give 1065353216.0f.
float argument_float(const std::vector<Value>& arguments, std::size_t position) {
    return std::bit_cast<float>(argument_word(arguments, position));
}

// Script integers go back as unsigned words with their bits kept, so -1 leaves as 0xFFFFFFFF.
std::uint32_t word_of(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// Each receiver's block runs in the same order: match the name, check the signature, resolve the
// live object, find the world's part that owns it, then act. True means the call was claimed here,
// with served set to false if a command had to be skipped; false means no block matched.
bool MissionScriptHost::mover_native(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments, bool& served,
                                     std::optional<Value>& result) {
    const std::string& name = function.name;
    const std::size_t params = function.params.size();
    // Empty for a function without parameters, so such a function matches none of the receivers
    // below.
    const std::string receiver = params >= 1 ? script.type_name(function.params[0]) : "";
    const std::string return_name = script.type_name(function.return_type);
    // Code after a refuse call goes on to dereference what was just found to be null, so this
    // whole method relies on refuse not returning.
    const auto unsupported = [&] {
        refuse("Unsupported native signature: " + native_signature_text(script, function));
    };
    // Gives null for an argument that is not an object handle, for a handle of another kind and
    // for a handle whose object is gone. Callers that must tell these cases apart, such as AimAt,
    // read the argument themselves.
    const auto live_object = [&](std::size_t position) -> const RuntimeObjectHandle* {
        const auto* handle = std::get_if<RuntimeObjectHandle>(&arguments.at(position));
        if (handle == nullptr || handle->kind != kObjectKind || !objects.registry.is_live(*handle))
            return nullptr;
        return handle;
    };
    // An ID without a recorded type yields an empty optional, which compares unequal to any
    // number, so the kind checks below turn it away without a separate test.
    const auto object_type = [&](std::uint32_t id) -> std::optional<std::uint32_t> {
        const auto found = objects.object_types.find(id);
        if (found == objects.object_types.end()) return std::nullopt;
        return found->second;
    };

    // Pathed objects.
    if (params >= 1 && receiver == "object:PathedGOBJ" &&
        mission_mover_natives_named(name, {"SetSpeed", "SetPos", "GetPos", "Trigger", "State"})) {
        if (name == "SetSpeed") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:PathedGOBJ", "primitive:2"});
        } else if (name == "SetPos") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:PathedGOBJ", "primitive:1"});
        } else if (name == "Trigger") {
            check_native_signature(script, function, kTypeNone, {"object:PathedGOBJ"});
        } else if (name == "GetPos") {
            check_native_signature(script, function, kTypeInt, {"object:PathedGOBJ"});
        } else if (params != 1 || return_name != "enum:PathedGOBJ_ObjectStates") {
            // Only State gets here. It returns an enum instead of one of the plain types the other
            // checks use, so its parameter count and return type are compared by hand.
            unsupported();
        }
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr) refuse(name + "(PathedGOBJ) without a live object");
        const std::uint32_t id = object->id;
        const std::string id_text = std::to_string(id);
        // Has to come before the kind-2 test below, which would refuse a lift.
        if (name == "GetPos" && object_type(id) == 3u) {
            // A lift answers its floor; its path is its own, not a pathed object's.
            ElevatorWorld* lifts = world.lift_world();
            if (lifts == nullptr)
                refuse("GetPos(PathedGOBJ) on lift " + id_text + " without the world's lifts");
            result.emplace(word_of(lifts->lift(id).current()));
            return true;
        }
        if (object_type(id) != 2u)
            refuse(name + "(PathedGOBJ) on a record that is not a kind-2 object: " + id_text);
        PathWorld* paths = world.pathed_world();
        // Without the world's paths a question has no answer and is refused, while SetSpeed,
        // SetPos and Trigger are skipped and reported as not served.
        if (paths == nullptr) {
            if (name == "GetPos" || name == "State")
                refuse(name + "(PathedGOBJ) without the world's pathed objects");
            served = false;
            return true;
        }
        PathMotion& motion = paths->receiver(id);
        // SetSpeed and Trigger return before the moving-object test below, so they work even when
        // the world does not run pathed objects.
        if (name == "SetSpeed") {
            paths->set_speed(id, argument_float(arguments, 1));
            return true;
        }
        if (name == "Trigger") {
            paths->trigger(id);
            // The peers move their copy through the notice; whether the
            // world could send it changes nothing here.
            if (networked) world.send_path_trigger(id, 0, 0, 0, 0);
            return true;
        }
        // A stopped object can be read or placed without updates. One that is under way in a world
        // that does not advance it would give stale answers, so GetPos, State and SetPos are
        // refused.
        if (!motion.stopped() && !world.runs_pathed_objects()) {
            refuse(name + "(PathedGOBJ) on moving object " + id_text +
                   ": the world does not run its update 00216c60");
        }
        if (name == "GetPos") {
            // sync has to run before the waypoint is read; State and SetPos do without it.
            motion.sync();
            result.emplace(word_of(motion.current_waypoint()));
        } else if (name == "State") {
            // 0 while stopped, 1 while moving.
            result.emplace(std::uint32_t{motion.stopped() ? 0u : 1u});
        } else {
            // SetPos is the only name left at this point; its argument is a signed number.
            paths->set_position(id, static_cast<std::int32_t>(argument_word(arguments, 1)));
        }
        return true;
    }

    // game::CreateTank.
    if (name == "game::CreateTank") {
        // The return type is an object type, so the signature is compared by hand here too.
        if (params != 1 || receiver != "object:NIEventOBJ" || return_name != "object:Tank")
            unsupported();
        const RuntimeObjectHandle* body = live_object(0);
        if (body == nullptr) refuse("game::CreateTank 002840d0 without a live NIEventOBJ");
        // A live handle of the right kind may still belong to any sort of world object; the
        // population's kind string tells whether it is an event object.
        const auto kind = objects.kinds.find(body->id);
        if (kind == objects.kinds.end() || kind->second != "event_object")
            refuse("game::CreateTank 002840d0 on a record that is not an NIE: " +
                   std::to_string(body->id));
        // Tested before create_world_object, so a refusal at this point leaves no half-made tank
        // object behind.
        ScriptTankList* tanks = world.tank_list();
        ScriptTankHost* services = world.tank_services();
        if (tanks == nullptr || services == nullptr)
            refuse("game::CreateTank 002840d0: the tanks (00284100) are not hosted");
        const std::uint32_t body_id = body->id;
        const RuntimeObjectHandle tank = create_world_object(kTankCategory);
        // try_emplace leaves an existing entry alone and reports false, so a clash of IDs is
        // refused instead of overwriting another object's kind.
        if (!objects.kinds.try_emplace(tank.id, "tank").second)
            refuse("game::CreateTank: tank ID already in the population: " +
                   std::to_string(tank.id));
        // The tank has an ID of its own, apart from its body's. The script gets the handle with
        // the tank's ID, and later Tank calls use that ID to find this entry.
        tanks->create(tank.id, body_id, world.tank_address(tank.id), *services);
        result.emplace(tank);
        return true;
    }

    // Tanks: every method name is claimed.
    if (params >= 1 && receiver == "object:Tank") {
        // Builds the expected parameter list from the number of event objects after the receiver:
        // nie_count(2) expects a Tank followed by two NIEventOBJ, three parameters in all.
        const auto nie_count = [&](std::size_t count) {
            std::vector<std::string_view> types{"object:Tank"};
            types.insert(types.end(), count, "object:NIEventOBJ");
            check_native_signature(script, function, kTypeNone, types);
        };
        if (name == "SetTurret") {
            // Five parameters mean four parts. Any other number is checked against the three-part
            // form, so a call with, say, three parameters fails the signature check.
            nie_count(params == 5 ? 4 : 3);
        } else if (name == "SetLeftTread" || name == "SetRightTread") {
            nie_count(2);
        } else if (name == "AimAt") {
            check_native_signature(script, function, kTypeNone, {"object:Tank", "object:GOBJ"});
        } else if (mission_mover_natives_named(
                       name, {"ResumeAiming", "ClearEnemy", "StopFiring", "Reset", "NetCreate"})) {
            check_native_signature(script, function, kTypeNone, {"object:Tank"});
        } else if (name == "SetRotLimit" || name == "SetPitchLimit") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:Tank", "primitive:2", "primitive:2"});
        } else if (mission_mover_natives_named(name, {"Move", "SetTurretAccel", "SetFiringCone"})) {
            check_native_signature(script, function, kTypeNone, {"object:Tank", "primitive:2"});
        } else if (name == "SetWeapon" || name == "SetHitpoints") {
            check_native_signature(script, function, kTypeNone, {"object:Tank", "primitive:1"});
        } else if (name == "GetHitpoints") {
            check_native_signature(script, function, kTypeInt, {"object:Tank"});
        } else if (name == "GetGobj") {
            // The last accepted name. As its return type is an object, it is checked by hand.
            if (params != 1 || return_name != "object:GOBJ") unsupported();
        } else {
            refuse("Unhosted Tank native " + native_signature_text(script, function));
        }
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr) refuse(name + "(Tank) without a live tank");
        ScriptTankList* tanks = world.tank_list();
        ScriptTankHost* services = world.tank_services();
        if (tanks == nullptr || services == nullptr)
            refuse(name + "(Tank) without the world's tanks");
        // Found by the tank's own ID, whereas hit points and GetGobj below go through tank.body.
        ScriptTank& tank = tanks->tank(object->id);
        // Turns the argument at a position into an object ID, after making sure that it is live
        // and an event object. Position 0 is the tank, so parts start at 1.
        const auto nie = [&](std::size_t position) {
            const RuntimeObjectHandle* part = live_object(position);
            if (part == nullptr) refuse(name + "(Tank) without a live NIEventOBJ argument");
            const auto kind = objects.kinds.find(part->id);
            if (kind == objects.kinds.end() || kind->second != "event_object")
                refuse(name +
                       "(Tank) with a record that is not an NIE: " + std::to_string(part->id));
            return part->id;
        };
        if (name == "SetTurret") {
            // Read from the highest position down, as the console does.
            const std::uint32_t origin = params == 5 ? nie(4) : 0;
            // Declarators in one statement are initialised from left to right, so position 3 is
            // checked first and position 1 last. With several bad arguments the highest position
            // is the one reported. set_turret then takes the parts in ascending position.
            const std::uint32_t flash = nie(3), pitch = nie(2), yaw = nie(1);
            tank.set_turret(yaw, pitch, flash, origin);
        } else if (name == "SetLeftTread" || name == "SetRightTread") {
            // Same descending order: the wheel at position 2 is checked before the model at
            // position 1.
            const std::uint32_t wheel = nie(2), model = nie(1);
            if (name == "SetLeftTread") {
                tank.set_left_tread(model, static_cast<std::int32_t>(wheel), *services);
            } else {
                tank.set_right_tread(model, static_cast<std::int32_t>(wheel), *services);
            }
        } else if (name == "AimAt") {
            // Read without live_object because a dead target is a valid case here: it clears the
            // enemy, just as ClearEnemy does. Only an argument that is no object handle at all is
            // refused.
            const auto* target = std::get_if<RuntimeObjectHandle>(&arguments.at(1));
            if (target == nullptr) refuse("AimAt(Tank, GOBJ) without an object");
            if (!objects.registry.is_live(*target)) {
                tank.set_enemy(kNoTankTarget, *services);
            } else {
                // A live target that the world cannot turn into a tank reference is refused, and
                // the tank keeps the enemy it had.
                const std::optional<TankObjectRef> reference = world.tank_target(target->id);
                if (!reference) {
                    refuse("AimAt(Tank, GOBJ) 002830f0: the target " + std::to_string(target->id) +
                           " is not hosted");
                }
                tank.set_enemy(*reference, *services);
            }
        } else if (name == "ResumeAiming") {
            tank.resume_aiming(*services);
        } else if (name == "ClearEnemy") {
            tank.set_enemy(kNoTankTarget, *services);
        } else if (name == "StopFiring") {
            tank.stop_firing(*services);
        } else if (name == "Reset") {
            tank.reset(*services);
        } else if (name == "NetCreate") {
            tank.net_create(*services);
        } else if (name == "SetRotLimit") {
            tank.set_rot_limit(argument_float(arguments, 1), argument_float(arguments, 2));
        } else if (name == "SetPitchLimit") {
            tank.set_pitch_limit(argument_float(arguments, 1), argument_float(arguments, 2));
        } else if (name == "Move") {
            tank.move(argument_float(arguments, 1), *services);
        } else if (name == "SetTurretAccel") {
            tank.set_turret_accel(argument_float(arguments, 1));
        } else if (name == "SetFiringCone") {
            tank.set_firing_cone(argument_float(arguments, 1));
        } else if (name == "SetWeapon") {
            tank.set_weapon(static_cast<std::int32_t>(argument_word(arguments, 1)));
        } else if (name == "SetHitpoints") {
            // Hit points live in the host's map under the body's ID, not in the tank. They are
            // stored as a float, which cannot hold every integer beyond 16777216, so GetHitpoints
            // may answer a very large value slightly changed.
            hit_points[tank.body] =
                int_to_float_truncated(static_cast<std::int32_t>(argument_word(arguments, 1)));
        } else if (name == "GetHitpoints") {
            // find is used because operator[] would insert a zero entry for a body that has none
            // and hide the unset case.
            const auto found = hit_points.find(tank.body);
            if (found == hit_points.end()) {
                refuse(
                    "GetHitpoints(Tank) 00282ab0: the body's +40 read before any SetHitpoints: " +
                    std::to_string(tank.body));
            }
            const float value = found->second;
            // Converting a float outside the int32 range is undefined in C++. The upper bound is
            // exclusive because 2147483648 itself does not fit, and the negated form also catches
            // NaN, which fails both comparisons.
            if (!(value >= -2147483648.0f && value < 2147483648.0f))
                refuse("GetHitpoints: +40 outside the cvt.w.s range");
            // The cast drops the fraction towards zero, so 99.9 answers 99.
            result.emplace(word_of(static_cast<std::int32_t>(value)));
        } else {
            // GetGobj answers the handle the registry keeps under the body's ID with the
            // projection bit set, not the handle of the body itself.
            result.emplace(
                objects.registry.lookup(tank.body | RuntimeObjectRegistry::kProjectionBit));
        }
        return true;
    }

    // Lifts.
    if (params >= 1 && receiver == "object:ElevatorGOBJ" &&
        mission_mover_natives_named(
            name, {"SetFloorName", "SetLoopSound", "SetStopSound", "SetStartSound", "SetDingSound",
                   "LockFloor", "UnlockFloor", "SeekFloor", "GetCurrentFloor", "GetDestFloor",
                   "GetState", "ChooseFloor", "Passengers"})) {
        // Marks the methods that owe the script a value, which decides further down whether a
        // world without lifts leads to a refusal or a skipped call.
        bool answers = false;
        if (name == "SetFloorName") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:ElevatorGOBJ", "primitive:1", "primitive:3"});
        } else if (mission_mover_natives_named(
                       name, {"SetLoopSound", "SetStopSound", "SetStartSound", "SetDingSound"})) {
            check_native_signature(script, function, kTypeNone,
                                   {"object:ElevatorGOBJ", "primitive:3"});
        } else if (name == "LockFloor" || name == "UnlockFloor") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:ElevatorGOBJ", "primitive:1"});
        } else if (name == "SeekFloor") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:ElevatorGOBJ", "primitive:1", "primitive:1"});
        } else if (name == "ChooseFloor") {
            check_native_signature(script, function, kTypeNone,
                                   {"object:ElevatorGOBJ", "object:GOBJ"});
        } else if (name == "GetState") {
            if (params != 1 || return_name != "enum:ElevatorGOBJ_ElevatorStates") unsupported();
            answers = true;
        } else {
            // Leaves GetCurrentFloor, GetDestFloor and Passengers, which share one signature with
            // an integer result.
            check_native_signature(script, function, kTypeInt, {"object:ElevatorGOBJ"});
            answers = true;
        }
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr) refuse(name + "(ElevatorGOBJ) without a live object");
        // The script type of the parameter does not prove that the object is a lift; the recorded
        // object type does.
        if (object_type(object->id) != 3u)
            refuse(name + "(ElevatorGOBJ) on a record that is not a kind-3 object: " +
                   std::to_string(object->id));
        ElevatorWorld* lifts = world.lift_world();
        if (lifts == nullptr) {
            // The same rule as for pathed objects: a question is refused, a command is skipped and
            // reported as not served.
            if (answers) refuse(name + "(ElevatorGOBJ) without the world's lifts");
            served = false;
            return true;
        }
        ElevatorGOBJ& lift = lifts->lift(object->id);
        // Returns a copy of the string, and refuses before the lift is touched if the argument is
        // not text.
        const auto text = [&](std::size_t position) {
            const std::string* value = text_argument(arguments, position);
            if (value == nullptr) refuse(name + "(ElevatorGOBJ) without a string argument");
            return *value;
        };
        if (name == "SetFloorName") {
            // The name is fetched first, so a missing string is refused before the floor number is
            // read.
            const std::string floor_name = text(2);
            lift.set_floor_name(static_cast<std::int32_t>(argument_word(arguments, 1)), floor_name);
        } else if (name == "SetLoopSound") {
            lift.set_sound(ElevatorGOBJ::kMoveSound, text(1));
        } else if (name == "SetStopSound") {
            lift.set_sound(ElevatorGOBJ::kStopSound, text(1));
        } else if (name == "SetStartSound") {
            lift.set_sound(ElevatorGOBJ::kStartSound, text(1));
        } else if (name == "SetDingSound") {
            lift.set_sound(ElevatorGOBJ::kBellSound, text(1));
        } else if (name == "LockFloor") {
            lift.lock_floor(static_cast<std::int32_t>(argument_word(arguments, 1)), false);
        } else if (name == "UnlockFloor") {
            lift.unlock_floor(static_cast<std::int32_t>(argument_word(arguments, 1)), false);
        } else if (name == "SeekFloor") {
            // Any nonzero word counts as true for the last argument.
            lift.go_to_floor(static_cast<std::int32_t>(argument_word(arguments, 1)),
                             argument_word(arguments, 2) != 0);
        } else if (name == "ChooseFloor") {
            // Only the local player's choice moves the lift. A dead handle, a missing one or
            // another actor does nothing, yet the call still counts as served.
            const RuntimeObjectHandle* chooser = std::get_if<RuntimeObjectHandle>(&arguments.at(1));
            if (chooser != nullptr && objects.registry.is_live(*chooser) &&
                chooser->id == objects.player_id)
                lift.go_to_floor(-1, true);
        } else if (name == "GetCurrentFloor") {
            result.emplace(word_of(lift.current()));
        } else if (name == "GetDestFloor") {
            result.emplace(word_of(lift.target()));
        } else if (name == "Passengers") {
            // A yes or no answer, not a head count: three riders give 1, an empty lift gives 0.
            result.emplace(std::uint32_t{lift.riders().empty() ? 0u : 1u});
        } else {
            // Only GetState is left, since the name list at the top of the block admits nothing
            // else.
            result.emplace(word_of(lift.state_code()));
        }
        return true;
    }
    // Reached by names or receivers that no block claims, with served and result untouched. A Tank
    // receiver does not get this far, because its unknown methods are refused above.
    return false;
}

}  // namespace tovik
