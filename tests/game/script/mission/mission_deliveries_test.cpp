/*
 * Checks how the mission script host turns game events into script messages: which receiver gets
 * one, what its fields read back, and when a delivery is declined or refused. level_scripts builds
 * a script image in memory from the wanted handlers, and Level surrounds it with a small fixed
 * population, a recording world and a host. A delivery runs the handler, its game::Mark calls land
 * in mission_calls, and Level::log flattens them into strings for the tables to compare. A
 * delivery returns true when a handler ran, false when none did, or raises an error whose text
 * error_of captures.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_deliveries_test {

using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::RuntimeObjectHandle;
using tovik::RuntimeObjectRegistry;
using tovik::Script;
using tovik::ScriptOp;
using tovik::ScriptType;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// A handler of one message type on every receiver: it reports each named
// field through the unhosted native game::Mark, so the call log shows the
// delivery's label and the field values in order. A field "!" makes the
// handler read a field no message has, which raises.
struct HandlerSpec {
    // Serves both as the script type's name and, after "On", as the handler's function name.
    // "Message" is the base type itself and gets no derived type.
    std::string message;
    // Order counts: the handler reports the fields in this order, and the expected logs list the
    // values the same way. An empty list still leaves one entry in the log, the leading 0.
    std::vector<std::string> fields;
};

// Writes the modules "init" and "utils" and parses them back, so the host receives them in the
// form that parse_script_image gives. The handlers go into "init"; a spec list should name each
// message once, since every spec defines its own On function.
std::map<std::string, Script> level_scripts(const std::vector<HandlerSpec>& handlers) {
    ScriptBuilder init;
    // Declared with an int parameter, as the getters are declared with an int result, even for
    // fields such as Who that the host answers with a handle. The log then shows that handle's
    // text instead of a number.
    const std::uint32_t mark = init.native("game::Mark", {kTypeInt}, kTypeNone);
    const std::uint32_t base_message = init.type(ScriptType{"Message", false, std::nullopt, {}});
    const std::uint32_t thing = init.type(ScriptType{"Thing", false, std::nullopt, {}});
    // Each of these types names Thing as its base and each handler takes a Thing, so a single
    // handler per message serves whichever type the host gives the receiver. A receiver type
    // missing from this list would have no declared link to Thing.
    for (const char* receiver : {"Player", "NPC", "GOBJ", "PathedGOBJ", "Backpack", "NIEventOBJ",
                                 "GameGobjController", "Node", "GameGOBJ", "Generator", "Hotbox",
                                 "SoundGOBJ", "NIEventLight", "ElevatorGOBJ", "InteractGOBJ"}) {
        init.type(ScriptType{receiver, false, std::string("Thing"), {}});
    }
    // Maps a field name to its native, so a getter that several handlers read is declared once.
    // The handlers below look their getters up here, which is why this pass over the fields comes
    // before any handler is written.
    std::map<std::string, std::uint32_t> getters;
    for (const HandlerSpec& spec : handlers) {
        for (const std::string& field : spec.fields) {
            // The marker "!" becomes a native called Missing. Declaring it lets the script image
            // be built and loaded; the failure comes only when a handler calls it.
            const std::string name = field == "!" ? "Missing" : field;
            if (!getters.contains(name)) {
                getters[name] = init.native(name, {base_message}, kTypeInt);
            }
        }
    }
    // Init returns 1 and the two level functions return nothing. None of them calls Mark, so
    // starting a level adds no entry of that kind to the log.
    init.function("init::Init", {}, kTypeInt);
    init.enter(0).push_int(1).ret(0);
    init.function("init::ClientStartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    init.function("init::StartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    for (const HandlerSpec& spec : handlers) {
        // Reuses the base index for "Message", because declaring that name again would make a
        // second type. Other messages derive from it, which lets them be passed to getters
        // declared on base_message.
        const std::uint32_t type =
            spec.message == "Message"
                ? base_message
                : init.type(ScriptType{spec.message, false, std::string("Message"), {}});
        init.function("On" + spec.message, {thing, type}, kTypeNone);
        // Reports a 0 before reading any field, so a handler that was entered is visible in the
        // log even when its message has no fields, and the delivery's label has a call to hang on.
        init.enter(0).push_int(0).call(mark);
        for (const std::string& field : spec.fields) {
            // Loads the message argument afresh for each field, since a getter takes it as its
            // parameter, and passes the result straight on to Mark. With Damage and Attacker the
            // log values are 0, the damage, then the attacker.
            init.arg(2).op(ScriptOp::load).call(getters.at(field == "!" ? "Missing" : field));
            init.call(mark);
        }
        // The 2 matches the handler's two parameters, receiver and message; the functions without
        // parameters return with 0.
        init.ret(2);
    }
    ScriptBuilder utils;
    utils.function("utils::Nothing", {}, kTypeNone);
    utils.enter(0).ret(0);
    return {{"init", tovik::parse_script_image(init.image())},
            {"utils", tovik::parse_script_image(utils.image())}};
}

// Player 1, NPC 2, pathed object 3, nodes 4 and 9, event object 5, backpacks
// 7 and 16777223, plain object 8, generator 10, hotbox 11, sound 12, event
// light 13, lift 14, interact object 15, terrain piece 16.
struct Level {
    // Declared, like the population, before the host that is built from them. Members are
    // destroyed in reverse order, so the host goes first, while both still exist.
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;

    // With start false the host is built but start_level is not called, which the tests of early
    // deliveries and of plain lookups use. The handlers are compiled in either way.
    explicit Level(const std::vector<HandlerSpec>& handlers, bool start = true) {
        population.npcs.resize(2);
        // The player is simply the first entry of npcs, with id 1. Many expected logs rely on it,
        // because several deliveries fall back to this record when no sender or target is given.
        population.npcs[0].id = 1;
        population.npcs[1].id = 2;
        population.objects.resize(4);
        population.objects[0].id = 3;
        // The kind decides what an object is to the deliveries: 2 makes it pathed, 3 a lift and 5
        // an interact object. Object 8 keeps the default kind and serves as the plain one that
        // several deliveries refuse.
        population.objects[0].kind = 2;
        population.objects[1].id = 8;
        population.objects[2].id = 14;
        population.objects[2].kind = 3;
        population.objects[3].id = 15;
        population.objects[3].kind = 5;
        population.nodes.resize(2);
        // List order matters here as well as the ids: AI waypoint notices name a node by its
        // index, so index 0 is node 4, index 1 is node 9, and index 2 is already outside the list.
        population.nodes[0].id = 4;
        population.nodes[1].id = 9;
        population.generators.resize(1);
        population.generators[0].id = 10;
        population.hotboxes.resize(1);
        population.hotboxes[0].id = 11;
        population.sound_objects.resize(1);
        population.sound_objects[0].id = 12;
        population.event_lights.resize(1);
        population.event_lights[0].id = 13;
        population.terrain_pieces.resize(1);
        population.terrain_pieces[0].id = 16;
        population.event_objects.resize(1);
        population.event_objects[0].id = 5;
        population.crates.resize(2);
        population.crates[0].id = 7;
        // Equals 0x01000007, that is 16777216 + 7, so its low 24 bits match backpack 7. Labels for
        // this backpack therefore read "-> 7" although the delivery was given the full id.
        population.crates[1].id = 16777223;
        host = std::make_unique<MissionScriptHost>(level_scripts(handlers), population, world,
                                                   tovik::MissionObjectiveInputs{});
        if (start) host->start_level();
        // Drops whatever the start logged, so that log() takes its label from the delivery under
        // test.
        host->mission_calls.clear();
    }
    // Setting the projection bit asks the registry for the record's object handle. Looking up the
    // bare id gives the controller handle instead, and the tests use both: object(2) and lookup(2)
    // name the same NPC but are not interchangeable.
    RuntimeObjectHandle object(std::uint32_t id) const {
        return host->objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
    }
    // Formats the handle with the host's own value_text, so expected strings need no hard-coded
    // slot or generation numbers.
    std::string object_text(std::uint32_t id) const {
        return MissionScriptHost::value_text(Value{object(id)});
    }
    // The label of the first logged call, then the value of every call.
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        // Only the first call's label is kept. If no handler ran the result is an empty vector,
        // without a label.
        if (!host->mission_calls.empty()) out.push_back(host->mission_calls.front().activity);
        // Assumes that every logged call has at least one argument, as Mark does; at() throws
        // otherwise.
        for (const auto& call : host->mission_calls) out.push_back(call.arguments.at(0));
        return out;
    }
};

// The text of a handle whose parts are all zero, quotation marks included. It is what a field
// reads when the message has no sender or the sender cannot be resolved.
const std::string kNull = "\"runtime 0:0/0\"";

// Builds the receiver record that a projection callback returns, with the two remaining members
// left at nothing and false. The controller flag matters: plain object 8 is accepted with false
// and refused with true.
MissionScriptHost::ActorMessageReceiver actor_at(std::uint32_t id, bool controller) {
    return MissionScriptHost::ActorMessageReceiver{id, controller, std::nullopt, false};
}

// Runs each delivery twice: on a level that handles the message, where the label and each field
// value must match, and on one that does not, where the same call must return false and log
// nothing.
TEST(MissionDeliveries, FieldsOfEveryDelivery) {
    struct Case {
        HandlerSpec handler;
        std::function<bool(Level&)> deliver;
        // A function and not a plain vector, because the expected text contains handles that exist
        // only once the level has been built.
        std::function<std::vector<std::string>(Level&)> log;  // label, 0, fields
    };
    using L = Level&;
    const std::vector<Case> cases = {
        {{"DamageMsg", {"Damage", "Attacker", "Where", "Type"}},
         [](L l) { return l.host->deliver_damage(2, std::nullopt, -5, 3, 4); },
         [](L l) {
             // Values are logged as unsigned 32-bit numbers, so -5 reads 4294967291, which is 2^32
             // - 5. The missing attacker becomes the player. The last two arguments arrive in the
             // order Type, Where: 3 is read as Type and 4 as Where.
             return std::vector<std::string>{"DamageMsg -> 2", "0", "4294967291",
                                             l.object_text(1), "4", "3"};
         }},
        {{"DamageMsg", {"Damage", "Attacker", "Where", "Type"}},
         [](L l) { return l.host->deliver_unattributed_damage(std::nullopt, 9, 1, 2); },
         [](L) {
             // Here the missing target is the player, and Attacker stays null. That is the
             // difference from deliver_damage, which replaces a missing attacker with the player.
             return std::vector<std::string>{"DamageMsg -> 1", "0", "9", kNull, "2", "1"};
         }},
        {{"DamageMsg", {"Damage", "Attacker", "Where", "Type"}},
         [](L l) { return l.host->deliver_object_damage(3, 2, 7, 5, 6); },
         [](L l) {
             return std::vector<std::string>{"DamageMsg -> 3", "0", "7",
                                             l.object_text(2), "6", "5"};
         }},
        {{"DamageMsg", {"Damage", "Attacker"}},
         [](L l) { return l.host->deliver_object_damage(5, std::nullopt, 1, 0, 0); },
         [](L l) {
             // An event object can take object damage as well as a pathed one, and a missing
             // attacker again means the player.
             return std::vector<std::string>{"DamageMsg -> 5", "0", "1", l.object_text(1)};
         }},
        {{"CrateInteractMsg", {"Taken", "Given", "Who"}},
         [](L l) { return l.host->deliver_crate_interact(7, -2, 5, std::nullopt); },
         [](L l) {
             // The label prints the signed amount, -2, while the field reads back as 2^32 - 2, or
             // 4294967294.
             return std::vector<std::string>{"CrateInteractMsg -2/5 -> 7 (backpack)", "0",
                                             "4294967294", "5", l.object_text(1)};
         }},
        {{"CrateInteractMsg", {"Taken", "Given", "Who"}},
         [](L l) { return l.host->deliver_received_crate_interact(16777223, 1, 2, l.object(2)); },
         [](L l) {
             // The received form is given a handle for Who and passes it on, where the local form
             // above takes an optional and falls back to the player.
             return std::vector<std::string>{"CrateInteractMsg received -> 7", "0", "1", "2",
                                             l.object_text(2)};
         }},
        {{"InventoryMsg", {"Taken", "Count", "Who"}},
         [](L l) { return l.host->deliver_inventory(16777223, 1, 3); },
         [](L l) {
             return std::vector<std::string>{"InventoryMsg 1 x3 -> 7 (backpack)", "0", "1", "3",
                                             l.object_text(1)};
         }},
        {{"InventoryMsg", {"Taken", "Count", "Who"}},
         [](L l) {
             // This handle matches no live record. The delivery still goes through, and Who reads
             // null instead of raising an error.
             return l.host->deliver_received_inventory(7, 0, 2, RuntimeObjectHandle{0, 2, 99});
         },
         [](L) {
             return std::vector<std::string>{"InventoryMsg received -> 7", "0", "0", "2", kNull};
         }},
        {{"MenuChoiceMsg", {"Choice", "Who"}},
         [](L l) { return l.host->deliver_menu_choice(4, 3, 0); },
         [](L) {
             // A sender of 0 reads as null here, not as the player; deliveries that take an
             // optional sender use an empty one for the player.
             return std::vector<std::string>{"MenuChoiceMsg -> 4", "0", "3", kNull};
         }},
        {{"MenuChoiceMsg", {"Choice", "Who"}},
         [](L l) { return l.host->deliver_menu_choice(8, 1, 2); },
         [](L l) {
             return std::vector<std::string>{"MenuChoiceMsg -> 8", "0", "1", l.object_text(2)};
         }},
        {{"NotifyCheckpointMsg", {}},
         [](L l) { return l.host->deliver_notify_checkpoint(2); },
         [](L) {
             return std::vector<std::string>{"NotifyCheckpointMsg -> 2", "0"};
         }},
        {{"OutOfAmmoMsg", {"Weapon"}},
         [](L l) { return l.host->deliver_out_of_ammo(6); },
         [](L) {
             // No target is passed: the message goes to the player.
             return std::vector<std::string>{"OutOfAmmoMsg -> 1", "0", "6"};
         }},
        {{"TimerExpiredMsg", {"IsPersonal"}},
         [](L l) { return l.host->deliver_timer_expired(2); },
         [](L) {
             // The 2 passed in reads back as 1, and so does the 5 in the projected delivery
             // further down, so IsPersonal acts as a flag and does not carry the raw value.
             return std::vector<std::string>{"TimerExpiredMsg -> 1", "0", "1"};
         }},
        {{"WeaponVisChangeMsg", {"Visibility"}},
         [](L l) { return l.host->deliver_weapon_vis_change(1, std::nullopt); },
         [](L) {
             return std::vector<std::string>{"WeaponVisChangeMsg -> 1", "0", "1"};
         }},
        {{"TimerExpiredMsg", {"IsPersonal"}},
         [](L l) {
             // The receiver comes from a callback, not from an id passed up front. The label is
             // the generic "Message -> current actor" whatever the message type, so a log alone
             // does not tell which type was sent.
             return l.host->deliver_actor_message_projected(
                 "TimerExpiredMsg", [] { return actor_at(8, false); }, 5);
         },
         [](L) {
             return std::vector<std::string>{"Message -> current actor", "0", "1"};
         }},
        {{"RespawnMsg", {}},
         [](L l) {
             // This variant's callback returns the receiver's id together with its controller
             // flag, where the projected variant's returns a whole receiver record.
             return l.host->deliver_actor_message_resolved("RespawnMsg", [] {
                 return std::pair<std::uint32_t, bool>{2, true};
             });
         },
         [](L) {
             return std::vector<std::string>{"Message -> current actor", "0"};
         }},
        {{"AddCheckpointMsg", {}},
         [](L l) {
             // The id is fixed by the caller and the callback supplies just the flag. Passing no
             // callback is an error, covered in RefusalsOfStartedDeliveries.
             return l.host->deliver_actor_message(1, "AddCheckpointMsg", [] { return false; });
         },
         [](L) {
             return std::vector<std::string>{"Message -> current actor", "0"};
         }},
        {{"Message", {}},
         [](L l) {
             // The callback hands back a handle, not an id. It captures the level by reference,
             // which holds because the level outlives the delivery call.
             return l.host->deliver_actor_message_retained("Message", [&l] {
                 return MissionScriptHost::RetainedActorReceiver{l.object(2), false, true};
             });
         },
         [](L) {
             return std::vector<std::string>{"Message -> retained actor", "0"};
         }},
        {{"HotboxMsg", {"Action", "Who"}},
         [](L l) { return l.host->deliver_hotbox_to_actor(2, 12); },
         [](L l) {
             // Who is the receiving actor itself, not a separate sender.
             return std::vector<std::string>{"HotboxMsg 12 -> actor 2", "0", "12",
                                             l.object_text(2)};
         }},
        {{"Message", {}},
         [](L l) {
             // Needs the controller handle, hence the lookup without the projection bit. The
             // object handle of the same NPC is refused.
             return l.host->deliver_controller_message(l.host->objects.registry.lookup(2), false);
         },
         [](L) {
             return std::vector<std::string>{"Message -> exact controller", "0"};
         }},
        {{"AIBodyMovedMsg", {"Who", "GetGOBJ", "PickedUp"}},
         [](L l) { return l.host->deliver_ai_body_moved(2, std::nullopt, 1, true); },
         [](L l) {
             // The absent source becomes the player, and both Who and GetGOBJ answer with the same
             // handle. The 1 in the label is the third argument.
             return std::vector<std::string>{"AIBodyMovedMsg 1 -> 2", "0", l.object_text(1),
                                             l.object_text(1), "1"};
         }},
        {{"AIDeadMsg", {"Attacker", "DamageType"}},
         [](L l) { return l.host->deliver_ai_dead(2, false, 3, 4); },
         [](L) {
             // The false says that the death has no attacker to report, so Attacker reads null
             // even though record 3 is passed.
             return std::vector<std::string>{"AIDeadMsg -> 2", "0", kNull, "4"};
         }},
        {{"AIDeadMsg", {"Attacker", "DamageType"}},
         [](L l) { return l.host->deliver_ai_dead(2, true, std::nullopt, 4); },
         [](L l) {
             // With the flag true, a missing attacker means the player. Together with the case
             // above this shows that the flag is looked at before the record.
             return std::vector<std::string>{"AIDeadMsg -> 2", "0", l.object_text(1), "4"};
         }},
        {{"AIDeadMsg", {"Attacker", "DamageType"}},
         [](L l) { return l.host->deliver_ai_dead_unattributed(2, 9); },
         [](L) {
             return std::vector<std::string>{"AIDeadMsg -> 2", "0", kNull, "9"};
         }},
        {{"AIDisguiseTakenMsg", {"Who", "GetGOBJ"}},
         [](L l) { return l.host->deliver_ai_disguise_taken(2, 3, true); },
         [](L l) {
             return std::vector<std::string>{"AIDisguiseTakenMsg -> 2", "0", l.object_text(3),
                                             l.object_text(3)};
         }},
        {{"AIModeChangeMsg", {"GetAiMode"}},
         [](L l) { return l.host->deliver_ai_mode_change(2, 3); },
         [](L) {
             return std::vector<std::string>{"AIModeChangeMsg 3 -> 2", "0", "3"};
         }},
        {{"AIActivatedMsg", {"Who", "GetGOBJ"}},
         [](L l) { return l.host->deliver_ai_keyed_notice(2, 0x4FF268, 0, 5, true); },
         [](L l) {
             // The key selects the message type; this one gives AIActivatedMsg, whose source is
             // record 5.
             return std::vector<std::string>{"AIActivatedMsg -> 2", "0", l.object_text(5),
                                             l.object_text(5)};
         }},
        {{"AIDeactivatedMsg", {}},
         [](L l) { return l.host->deliver_ai_keyed_notice(2, 0x4FF270, 99, 77, true); },
         [](L) {
             // Neither node 99 nor record 77 exists in the level, yet the delivery succeeds:
             // AIDeactivatedMsg makes no use of them.
             return std::vector<std::string>{"AIDeactivatedMsg -> 2", "0"};
         }},
        {{"AIWaypointReachedMsg", {"GetNode"}},
         [](L l) { return l.host->deliver_ai_keyed_notice(2, 0x4FF288, -1, std::nullopt, false); },
         [](L) {
             // A node index of -1 means no node, so GetNode reads null. An index past the end of
             // the list raises an error instead.
             return std::vector<std::string>{"AIWaypointReachedMsg -> 2", "0", kNull};
         }},
        {{"AIDestinationReachedMsg", {"GetNode"}},
         [](L l) { return l.host->deliver_ai_keyed_notice(2, 0x4FF290, 1, std::nullopt, false); },
         [](L l) {
             // Index 1 is the second entry of the population's nodes, which has id 9; the argument
             // is a position, not an id.
             return std::vector<std::string>{"AIDestinationReachedMsg -> 2", "0", l.object_text(9)};
         }},
        {{"AIPickupableAwarenessMsg", {"Who", "GetGOBJ"}},
         [](L l) { return l.host->deliver_ai_pickupable_awareness(2, std::nullopt); },
         [](L l) {
             return std::vector<std::string>{"AIPickupableAwarenessMsg -> 2", "0", l.object_text(1),
                                             l.object_text(1)};
         }},
        {{"AITimeElapsedMsg", {}},
         [](L l) { return l.host->deliver_ai_time_elapsed(2); },
         [](L) {
             return std::vector<std::string>{"AITimeElapsedMsg -> 2", "0"};
         }},
        {{"AIUnconsciousMsg", {"Who"}},
         [](L l) { return l.host->deliver_ai_unconscious(2, true, 5); },
         [](L l) {
             return std::vector<std::string>{"AIUnconsciousMsg -> 2", "0", l.object_text(5)};
         }},
        {{"AIWeaponFiredMsg", {"Who", "GetGOBJ", "WeaponId", "Count", "IsThrownWeapon"}},
         [](L l) { return l.host->deliver_ai_weapon_fired(2, false, std::nullopt, 1, 17, -1); },
         [](L) {
             // After the missing source come the thrown flag 1, weapon 17 and count -1. The count
             // is logged as 2^32 - 1, and with the flag argument false the source reads null and
             // not the player.
             return std::vector<std::string>{
                 "AIWeaponFiredMsg -> 2", "0", kNull, kNull, "17", "4294967295", "1"};
         }},
        {{"AINewAwarenessMsg", {"Who", "Cause", "GetGOBJ"}},
         [](L l) { return l.host->deliver_ai_new_awareness(2, 1, 6, true); },
         [](L l) {
             return std::vector<std::string>{"AINewAwarenessMsg -> 2", "0", l.object_text(1), "6",
                                             l.object_text(1)};
         }},
        {{"BeamMsg", {"Who"}},
         [](L l) { return l.host->deliver_beam(5, l.object(2)); },
         [](L l) {
             return std::vector<std::string>{"BeamMsg -> 5", "0", l.object_text(2)};
         }},
        {{"BeamMsg", {"Who"}},
         [](L l) {
             return l.host->deliver_beam(5, RuntimeObjectHandle{0, 2, 99});
         },
         [](L) {
             return std::vector<std::string>{"BeamMsg -> 5", "0", kNull};
         }},
        {{"HumanSeenMsg", {"Who"}},
         [](L l) { return l.host->deliver_human_seen_by_id(5, 2); },
         [](L l) {
             return std::vector<std::string>{"HumanSeenMsg -> 5", "0", l.object_text(2)};
         }},
        {{"HumanSeenMsg", {"Who"}},
         [](L l) { return l.host->deliver_human_seen_by_id(5, 77); },
         [](L) {
             // Record 77 does not exist, and Who simply reads null. Damage is stricter: an
             // attacker that is not hosted makes that delivery fail.
             return std::vector<std::string>{"HumanSeenMsg -> 5", "0", kNull};
         }},
        {{"NINotice", {"Action"}},
         [](L l) { return l.host->deliver_ni_notice(5, 200); },
         [](L) {
             return std::vector<std::string>{"NINotice -> 5", "0", "200"};
         }},
        {{"PathedNotice", {"Action", "Data"}},
         [](L l) { return l.host->deliver_lift_notice(14, false, 258, 7); },
         [](L) {
             // The label keeps the whole code, 258, while Action holds its low byte: 258 - 256 =
             // 2. The false argument selects PathedNotice over ElevatorNotice.
             return std::vector<std::string>{"PathedNotice 258 -> 14", "0", "2", "7"};
         }},
        // A pathed notice takes its data from the notice, never the trigger word.
        {{"PathedNotice", {"Action", "Data"}},
         [](L l) {
             return l.host->deliver_pathed_message(3, tovik::ObjectMessage{1, 2, 7, 9, 0});
         },
         [](L) {
             // In the message {1, 2, 7, 9, 0} the leading 1 selects a notice, 2 is the action, 7
             // the notice data and 9 the trigger word, so Data must read 7.
             return std::vector<std::string>{"PathedNotice 2 -> 3", "0", "2", "7"};
         }},
        {{"GOBJTriggerEventMsg", {"Action", "Who", "Data"}},
         [](L l) {
             return l.host->deliver_pathed_message(3, tovik::ObjectMessage{0, 0x105, -1, 6, 2});
         },
         [](L l) {
             // A leading 0 selects the trigger. 0x105 is 261 in the label and 5 in Action, again
             // the low byte; Data now comes from the trigger word, 6, and the last member, 2,
             // names the agent that becomes Who.
             return std::vector<std::string>{"GOBJTriggerEventMsg 261 -> 3 (object/PathedGOBJ)",
                                             "0", "5", l.object_text(2), "6"};
         }},
        {{"GOBJTriggerEventMsg", {"Who"}},
         [](L l) {
             return l.host->deliver_pathed_message(3, tovik::ObjectMessage{0, 1, -1, 0, 1});
         },
         [](L l) {
             return std::vector<std::string>{"GOBJTriggerEventMsg 1 -> 3 (object/PathedGOBJ)", "0",
                                             l.object_text(1)};
         }},
        {{"GOBJTriggerEventMsg", {"Who"}},
         [](L l) {
             return l.host->deliver_pathed_message(3, tovik::ObjectMessage{0, 1, -1, 0, 0});
         },
         [](L) {
             // An agent of 0 means that there is none, so Who is null; it does not fall back to
             // the player.
             return std::vector<std::string>{"GOBJTriggerEventMsg 1 -> 3 (object/PathedGOBJ)", "0",
                                             kNull};
         }},
        {{"GOBJTriggerEventMsg", {"Who"}},
         [](L l) {
             return l.host->deliver_pathed_message(3, tovik::ObjectMessage{0, 1, -1, 0, 11});
         },
         [](L l) {
             // The agent may also be a hotbox, such as 11. Other kinds of record, such as plain
             // object 8, are refused.
             return std::vector<std::string>{"GOBJTriggerEventMsg 1 -> 3 (object/PathedGOBJ)", "0",
                                             l.object_text(11)};
         }},
        {{"ElevatorNotice", {"Action"}},
         [](L l) { return l.host->deliver_lift_notice(14, true, 1, 7); },
         [](L) {
             // The same call as for PathedNotice, with the flag true. Only the action is read
             // here.
             return std::vector<std::string>{"ElevatorNotice 1 -> 14", "0", "1"};
         }},
        {{"GOBJTriggerEventMsg", {"Action", "Data", "Who"}},
         [](L l) { return l.host->deliver_sound_message(12, std::nullopt); },
         [](L) {
             // An empty optional sends a trigger whose action and data are 0 and whose sender is
             // null; a value sends a link message instead, true being EnableMsg.
             return std::vector<std::string>{"GOBJTriggerEventMsg -> sound 12", "0", "0", "0",
                                             kNull};
         }},
        {{"EnableMsg", {}},
         [](L l) { return l.host->deliver_sound_message(12, true); },
         [](L) {
             return std::vector<std::string>{"EnableMsg -> sound 12", "0"};
         }},
        {{"GOBJTriggerEventMsg", {"Action", "Who", "Data"}},
         [](L l) {
             return l.host->deliver_gobj_trigger_event(3, 4, {2, 8});
         },
         [](L l) {
             // The braces hold the agent and the data: 2 becomes Who and 8 becomes Data.
             return std::vector<std::string>{"GOBJTriggerEventMsg 4 -> 3 (object/PathedGOBJ)", "0",
                                             "4", l.object_text(2), "8"};
         }},
        {{"GOBJTriggerEventMsg", {"Who"}},
         [](L l) {
             return l.host->deliver_gobj_trigger_event(11, 1, {std::nullopt, 0});
         },
         [](L l) {
             // An empty agent stands for the player here, whereas in a pathed object message the
             // agent value 0 reads as null.
             return std::vector<std::string>{"GOBJTriggerEventMsg 1 -> 11 (hotbox)", "0",
                                             l.object_text(1)};
         }},
        {{"GOBJTriggerEventMsg", {"Action", "Who", "Data"}},
         [](L l) { return l.host->deliver_type3_hotbox_trigger(2, 5, 6, 11); },
         [](L l) {
             // The box, not an actor, is the sender: Who is record 11.
             return std::vector<std::string>{"GOBJTriggerEventMsg 5 (box 11) -> 2 (ai)", "0", "5",
                                             l.object_text(11), "6"};
         }},
        {{"HotboxMsg", {"Action", "Who", "WhoPlayer", "WhoNPC"}},
         [](L l) { return l.host->deliver_hotbox_message(11, 3, std::nullopt); },
         [](L l) {
             // Who gives the object handle, while WhoPlayer gives the controller handle of the
             // same player, looked up without the projection bit. WhoNPC is null because the
             // sender is the player.
             return std::vector<std::string>{
                 "HotboxMsg 3 -> 11",
                 "0",
                 "3",
                 l.object_text(1),
                 MissionScriptHost::value_text(Value{l.host->objects.registry.lookup(1)}),
                 kNull};
         }},
        {{"Message", {}},
         [](L l) { return l.host->deliver_generator_data(10); },
         [](L) {
             return std::vector<std::string>{"Message -> generator 10", "0"};
         }},
        {{"SpawnedNPCMsg", {"GetNPC"}},
         [](L l) { return l.host->deliver_generator_notice_resolved(10, 1, [] { return 2u; }); },
         [](L l) {
             // The callback supplies the id of the spawned NPC, and GetNPC answers with its
             // controller handle, not its object handle.
             return std::vector<std::string>{
                 "SpawnedNPCMsg -> 10", "0",
                 MissionScriptHost::value_text(Value{l.host->objects.registry.lookup(2)})};
         }},
        {{"GeneratorMessageBase", {"GetNPC"}},
         [](L l) {
             // Kind 0 sends the base generator message. The callback finding no NPC is a normal
             // answer and reads as null, unlike an id that belongs to something other than an NPC.
             return l.host->deliver_generator_notice_resolved(
                 10, 0, [] { return std::optional<std::uint32_t>{}; });
         },
         [](L) {
             return std::vector<std::string>{"GeneratorMessageBase -> 10", "0", kNull};
         }},
        {{"DisableMsg", {}},
         [](L l) { return l.host->deliver_generator_link(10, false); },
         [](L) {
             return std::vector<std::string>{"DisableMsg -> 10", "0"};
         }},
        {{"EnableMsg", {}},
         [](L l) { return l.host->deliver_ai_link(2, true); },
         [](L) {
             return std::vector<std::string>{"EnableMsg -> 2", "0"};
         }},
        {{"EnableMsg", {}},
         [](L l) { return l.host->deliver_interact_link(15, true); },
         [](L) {
             return std::vector<std::string>{"EnableMsg -> 15", "0"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler.message);
        // A fresh level for each case, so neither logged calls nor registry state carry over from
        // one delivery to the next.
        Level handled(std::vector<HandlerSpec>{c.handler});
        EXPECT_TRUE(c.deliver(handled));
        // The log is read after the delivery, and the expected values are computed on the same
        // level so that the handles agree.
        EXPECT_EQ(handled.log(), c.log(handled));
        EXPECT_EQ(handled.host->activity, "running");
        // No handler of that message: the game's own receiver acts.
        Level unhandled(std::vector<HandlerSpec>{{"Unrelated", {}}});
        EXPECT_FALSE(c.deliver(unhandled));
        EXPECT_TRUE(unhandled.host->mission_calls.empty());
    }
}

// Before start_level a delivery must raise an error and leave the activity label as it was. Two
// cases show a check that comes even earlier, the one on the message type.
TEST(MissionDeliveries, BeforeTheStart) {
    struct Case {
        std::function<bool(MissionScriptHost&)> deliver;
        std::string error;
    };
    // Some arguments would fail or be declined on a started host, such as remote player 99 for
    // WeaponVisChangeMsg. The start check comes first, so the error is about the start.
    const std::vector<Case> cases = {
        {[](MissionScriptHost& h) { return h.deliver_damage(2, 1, 1, 0, 0); },
         "DamageMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_crate_interact(7, 1, 1, std::nullopt); },
         "CrateInteractMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_inventory(7, 1, 1); },
         "InventoryMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_menu_choice(2, 1, 0); },
         "MenuChoiceMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_timer_expired(1); },
         "TimerExpiredMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_weapon_vis_change(1, 99); },
         "WeaponVisChangeMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_plain_actor_message(2, [] { return true; }); },
         "Actor Message before the mission scripts started"},
        {[](MissionScriptHost& h) {
             // The type is refused before the start is checked. Unlike the accepted
             // TimerExpiredMsg delivery in the first test, this call passes no third argument.
             return h.deliver_actor_message_projected("TimerExpiredMsg",
                                                      [] { return actor_at(0, false); });
         },
         "Unsupported queued actor script message type"},
        {[](MissionScriptHost& h) {
             // The empty callback is never reached: the message type is rejected first.
             return h.deliver_actor_message_retained("AddCheckpointMsg", nullptr);
         },
         "Unsupported queued actor script message type"},
        {[](MissionScriptHost& h) { return h.deliver_pathed_message(3, {}); },
         "PathedNotice before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_hotbox_to_actor(2, 1); },
         "HotboxMsg before the mission scripts started"},
        {[](MissionScriptHost& h) {
             // An empty handle is no controller either, but the missing start is reported ahead of
             // that.
             return h.deliver_controller_message(RuntimeObjectHandle{}, false);
         },
         "Controller Message before the mission scripts started"},
    };
    for (const Case& c : cases) {
        Level level(std::vector<HandlerSpec>{{"Message", {}}}, false);
        // Sets a known label so that any write to it shows up: a refused early delivery must not
        // touch it.
        level.host->activity = "before";
        EXPECT_EQ(error_of([&] { c.deliver(*level.host); }), c.error);
        EXPECT_EQ(level.host->activity, "before") << c.error;
    }
}

// Pins down the refusals of a started host by their exact text and by the stage they happen at.
// Most bad records are caught before the label changes; those found only once the message is being
// dispatched leave it at "running".
TEST(MissionDeliveries, RefusalsOfStartedDeliveries) {
    struct Case {
        std::function<bool(Level&)> deliver;
        std::string error;
        std::string activity;  // "running" once the message was being dispatched
    };
    using L = Level&;
    const std::vector<Case> cases = {
        {[](L l) {
             // Changes the player's registry entry before the delivery. The empty target still
             // resolves to record 1, which then no longer passes as an actor controller.
             l.host->objects.registry.project_controller(1, 1);  // the player now reads "ai"
             return l.host->deliver_damage(std::nullopt, 2, 1, 0, 0);
         },
         "DamageMsg to a record that is not an actor controller (props are not hosted): 1",
         "before"},
        {[](L l) { return l.host->deliver_damage(3, 2, 1, 0, 0); },
         "DamageMsg to a record that is not an actor controller (props are not hosted): 3",
         "before"},
        {[](L l) { return l.host->deliver_damage(2, 7, 1, 0, 0); },
         "DamageMsg attacker record that is not hosted: 7", "before"},
        {[](L l) { return l.host->deliver_object_damage(7, 2, 1, 0, 0); },
         "Object DamageMsg to a record that is not a GOB:/NIE:/NIL: object: 7", "before"},
        {[](L l) { return l.host->deliver_object_damage(3, 99, 1, 0, 0); },
         "Object DamageMsg attacker record that is not hosted: 99", "before"},
        {[](L l) { return l.host->deliver_crate_interact(16777223 + 1, 1, 1, std::nullopt); },
         "Receiver outside the population: 16777224", "before"},
        {[](L l) { return l.host->deliver_crate_interact(2, 1, 1, std::nullopt); },
         "CrateInteractMsg to a record that is not a backpack: 2", "before"},
        {[](L l) { return l.host->deliver_inventory(0x01000002u, 1, 1); },
         "InventoryMsg to a record that is not a backpack: 16777218", "before"},
        {[](L l) { return l.host->deliver_menu_choice(77, 1, 0); },
         "Receiver outside the population: 77", "before"},
        {[](L l) { return l.host->deliver_notify_checkpoint(8); },
         "NotifyCheckpointMsg to a record that is not an actor controller: 8", "before"},
        {[](L l) {
             // The callback runs as part of the dispatch, so its bad answer is noticed late and
             // the label already reads "running". The same record with the flag false is accepted.
             return l.host->deliver_actor_message_projected("Message",
                                                            [] { return actor_at(8, true); });
         },
         "Actor Message to a non-actor script receiver: 8", "running"},
        {[](L l) { return l.host->deliver_actor_message(2, "Message", nullptr); },
         "Actor Message without its script projection service", "before"},
        {[](L l) { return l.host->deliver_hotbox_to_actor(3, 1); },
         "HotboxMsg to a non-actor record: 3", "before"},
        {[](L l) { return l.host->deliver_controller_message(l.object(2), false); },
         "Controller Message requires a controller target", "before"},
        {[](L l) { return l.host->deliver_ai_body_moved(3, 99, 0, true); },
         "AI notification to a record without an AI component: 3", "before"},
        {[](L l) { return l.host->deliver_ai_pickupable_awareness(2, 16); },
         "AIPickupableAwarenessMsg source GOBJ record that is not hosted: 16", "before"},
        {[](L l) { return l.host->deliver_ai_keyed_notice(2, 0x4FF278, 0, std::nullopt, false); },
         "AI notification key not hosted", "before"},
        {[](L l) { return l.host->deliver_ai_keyed_notice(2, 0x4FF288, 2, std::nullopt, false); },
         "AI notification node outside the population's node list", "running"},
        {[](L l) { return l.host->deliver_ai_keyed_notice(2, 0x4FF268, 0, 16, true); },
         "AIActivatedMsg source GOBJ record that is not hosted: 16", "running"},
        {[](L l) { return l.host->deliver_beam(13, RuntimeObjectHandle{}); },
         "BeamMsg to a record that is not an NIE: object: 13", "before"},
        {[](L l) { return l.host->deliver_lift_notice(3, false, 1, 0); },
         "PathedNotice from a lift to a non-ElevatorGOBJ record: 3", "before"},
        {[](L l) { return l.host->deliver_pathed_message(14, {}); },
         "PathedNotice to a non-PathedGOBJ record: 14", "before"},
        {[](L l) {
             // 0 is a trigger and 1 a notice; 2 is neither and is refused.
             return l.host->deliver_pathed_message(3, tovik::ObjectMessage{2, 0, 0, 0, 0});
         },
         "Pathed object message other than a PathedNotice or a trigger offered to the scripts",
         "before"},
        {[](L l) {
             // One more than the largest 32-bit number, so it cannot be a record id. The ull
             // suffix is needed because shifting a 32-bit int by 32 is undefined.
             return l.host->deliver_pathed_message(3,
                                                   tovik::ObjectMessage{0, 0, -1, 0, 1ull << 32});
         },
         "Pathed object trigger from an unkeyed agent", "before"},
        {[](L l) {
             return l.host->deliver_pathed_message(3, tovik::ObjectMessage{0, 0, -1, 0, 8});
         },
         "Pathed object trigger from a record that is neither an NPC nor a box: 8", "before"},
        {[](L l) { return l.host->deliver_sound_message(5, true); },
         "SoundGOBJ message to a non-sound record", "before"},
        {[](L l) {
             // Record 3 is in the population, but as a pathed object; this delivery wants its
             // agent to be an NPC.
             return l.host->deliver_gobj_trigger_event(3, 1, {3, 0});
         },
         "GOBJTriggerEventMsg from a record that is not an NPC: 3", "before"},
        {[](L l) { return l.host->deliver_type3_hotbox_trigger(1, 1, 1, 11); },
         "Type-3 hotbox trigger to a record without an AI component: 1", "before"},
        {[](L l) { return l.host->deliver_hotbox_message(3, 1, std::nullopt); },
         "HotboxMsg to a non-hotbox record: 3", "before"},
        {[](L l) { return l.host->deliver_hotbox_message(11, 1, 2); },
         "HotboxMsg from an unregistered remote player: 2", "before"},
        {[](L l) { return l.host->deliver_generator_data(2); }, "GeneratorData to a non-generator",
         "before"},
        {[](L l) { return l.host->deliver_generator_notice_resolved(2, 2, nullptr); },
         "DespawnedNPCMsg to a record that is not a generator: 2", "before"},
        {[](L l) { return l.host->deliver_generator_notice_resolved(10, 4, nullptr); },
         "GeneratorBase notice kind outside 0..3", "before"},
        {[](L l) { return l.host->deliver_generator_notice_resolved(10, 1, [] { return 3u; }); },
         // Raised while the handler reads GetNPC, so the handler is named first.
         "OnSpawnedNPCMsg at word 28: SpawnedNPCMsg about a record that is not an NPC: 3",
         "running"},
        {[](L l) { return l.host->deliver_generator_link(2, true); },
         "Hotbox link message to a record that is not a generator: 2", "before"},
        {[](L l) { return l.host->deliver_ai_link(10, true); },
         "Hotbox link message to a record without an AI component: 10", "before"},
        {[](L l) { return l.host->deliver_interact_link(3, false); },
         "Hotbox link message to a record that is not an InteractGOBJ: 3 (object/PathedGOBJ)",
         "before"},
        // A handler that raises leaves the label at "running" too.
        {[](L l) {
             // Runs the handler that reads "!". The expected error is left empty because the loop
             // checks this case by a part of its text.
             return l.host->deliver_actor_message_resolved("RespawnMsg", [] {
                 return std::pair<std::uint32_t, bool>{2, false};
             });
         },
         "", "running"},
    };
    for (const Case& c : cases) {
        // One set of handlers serves the whole table. The "word 28" in one expected error is a
        // position in the generated script, so a change to the code that level_scripts emits may
        // shift it.
        Level level(std::vector<HandlerSpec>{
            {"RespawnMsg", {"!"}}, {"Message", {}}, {"SpawnedNPCMsg", {"GetNPC"}}});
        level.host->activity = "before";
        const std::string error = error_of([&] { c.deliver(level); });
        if (c.error.empty()) {
            // Looks for the part that names the getter and the message, leaving the rest of the
            // error text open.
            EXPECT_NE(error.find("Message getter is not answered: Missing(RespawnMsg)"),
                      std::string::npos)
                << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(level.host->activity, c.activity) << c.error;
    }
}

// Covers how an actor id becomes a receiver, and the cases where the host answers with false or an
// empty handle and raises nothing.
TEST(MissionDeliveries, ActorResolutionAndQuietAnswers) {
    Level level(std::vector<HandlerSpec>{{"Message", {}}, {"WeaponVisChangeMsg", {}}});
    MissionScriptHost& host = *level.host;
    // Two spawned NPCs share actor 50: the smaller key receives.
    host.add_spawned_npc(31, 50);
    host.add_spawned_npc(30, 50);
    EXPECT_TRUE(
        host.deliver_actor_message_projected("Message", [] { return actor_at(50, false); }));
    // The handler's receiver was the object handle of record 30, a GOBJ.
    EXPECT_EQ(host.mission_calls.back().activity, "Message -> current actor");
    // The last flag changes the type that the receiver is given: the same object handle is a GOBJ
    // with false and an NPC with true. The player, passed with both flags true, becomes a
    // GameGobjController.
    EXPECT_EQ(host.actor_receiver(level.object(30), false, false).type_name, "GOBJ");
    EXPECT_EQ(host.actor_receiver(level.object(30), false, true).type_name, "NPC");
    EXPECT_EQ(host.actor_receiver(level.object(1), true, true).type_name, "GameGobjController");
    // A target that is not a registered remote player answers false at once,
    // even the player record.
    host.mission_calls.clear();
    EXPECT_FALSE(host.deliver_weapon_vis_change(1, 1));
    EXPECT_TRUE(host.mission_calls.empty());
    // A stale controller answers false.
    EXPECT_FALSE(host.deliver_controller_message(RuntimeObjectHandle{1, 2, 99}, false));
    // No id and an unknown id both give the all-zero handle, without an error. Record 3 shows that
    // the lookup also answers for a pathed object, despite the method's name.
    EXPECT_EQ(host.projected_actor_handle(std::nullopt), RuntimeObjectHandle{});
    EXPECT_EQ(host.projected_actor_handle(77), RuntimeObjectHandle{});
    EXPECT_EQ(host.projected_actor_handle(3), level.object(3));
}

// Works on a host that was never started: binding a sound script and reading a node's pose do not
// depend on start_level.
TEST(MissionDeliveries, SoundBindingAndNodePose) {
    Level level(std::vector<HandlerSpec>{{"Message", {}}}, false);
    MissionScriptHost& host = *level.host;
    // Record 5 exists but is no sound, while 77 does not exist at all, and each has its own error
    // text.
    EXPECT_EQ(error_of([&] { host.bind_sound_script(5, "hum"); }),
              "Sound script binding to a non-SND record: 5");
    EXPECT_EQ(error_of([&] { host.bind_sound_script(77, "hum"); }),
              "Receiver outside the population: 77");
    // The refused binding must leave no entry behind for record 5.
    EXPECT_FALSE(host.scripted_objects.contains(5));
    // A stale record is reset; "hum" has no module, so no cells and no bound module.
    host.entity_store.records[12].cells = {Value{std::uint32_t{9}}};
    host.entity_store.records[12].bound_module = "old";
    host.bind_sound_script(12, "hum");
    EXPECT_TRUE(host.scripted_objects.contains(12));
    // The name is kept although no module of that name exists; only the bound module and the cells
    // are emptied.
    EXPECT_EQ(host.entity_store.records.at(12).script_name, "hum");
    EXPECT_EQ(host.entity_store.records.at(12).bound_module, "");
    EXPECT_TRUE(host.entity_store.records.at(12).cells.empty());

    // Record 2 is an NPC, so there is no pose and the result is empty; that is not an error.
    EXPECT_FALSE(host.node_pose(2).has_value());
    host.nodes.at(9).position = {1.5f, -2.0f, 3.0f};
    // Sets the part of the basis that the yaw is read from to finite values. An infinity in entry
    // 3 makes the same call fail further down.
    host.nodes.at(9).basis[3] = 0.0f;
    host.nodes.at(9).basis[4] = 1.0f;
    const auto pose = host.node_pose(9);
    // Must be an ASSERT: the lines below dereference the optional, so the test has to stop here if
    // it is empty.
    ASSERT_TRUE(pose.has_value());
    EXPECT_EQ(pose->x, 1.5f);
    EXPECT_EQ(pose->y, -2.0f);
    EXPECT_EQ(pose->z, 3.0f);
    // Compared with node_yaw on the same node, so the check is that node_pose uses that function,
    // not that the angle has a particular value.
    EXPECT_EQ(pose->yaw, tovik::node_yaw(host.nodes.at(9)));
    host.nodes.at(9).basis[3] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { host.node_pose(9); }), "Node yaw: nonfinite basis row");
}

// An interact object carries a list of references, and its last two count: the one before the last
// names the node, and the last is packed into a key.
TEST(MissionDeliveries, InteractNode) {
    using Ref = tovik::PopulationReference;
    struct Case {
        // Each pair is a high and a low part. {0, 9} names record 9, and {2, 3} as the last entry
        // packs to 2 * 65536 + 3 = 131075.
        std::vector<Ref> references;
        std::optional<std::uint32_t> last;  // none: refused with `error`
        std::string error;
    };
    // In the three-entry case {7, 7} is ignored and {0, 9} gives the node. An out-of-range last
    // entry only yields key 0, but an out-of-range node entry, such as {0x10000, 9}, raises an
    // error, as does a record that is no node.
    const std::vector<Case> cases = {
        {{{0, 9}, {2, 3}}, 2u * 65536u + 3u, ""},
        {{{7, 7}, {0, 9}, {256, 3}}, 0u, ""},  // a last reference out of range gives key 0
        {{{0, 9}},
         std::nullopt,
         "game::PerformAction_WithObject: InteractGOBJ with fewer than two references"},
        {{{0x10000, 9}, {0, 0}},
         std::nullopt,
         "game::PerformAction_WithObject: unresolved InteractGOBJ reference"},
        {{{0, 5}, {0, 0}},
         std::nullopt,
         "game::PerformAction_WithObject: InteractGOBJ +a8 is not a node: 5"},
    };
    for (const Case& c : cases) {
        Level level(std::vector<HandlerSpec>{}, false);
        MissionScriptHost& host = *level.host;
        // The position is set on the host's node before the query, since the returned pose is
        // compared with these numbers.
        host.nodes.at(9).position = {4.0f, 5.0f, 6.0f};
        // Keyed by record id; 15 is the level's interact object.
        host.interact_references[15] = c.references;
        if (!c.last) {
            EXPECT_EQ(error_of([&] { host.interact_gobj_node(15); }), c.error);
            // A refused case has no result to inspect, so the checks below are skipped.
            continue;
        }
        const auto node = host.interact_gobj_node(15);
        ASSERT_TRUE(node.has_value());
        EXPECT_EQ(node->node, 9u);
        EXPECT_EQ(node->pose.x, 4.0f);
        EXPECT_EQ(node->pose.z, 6.0f);
        EXPECT_EQ(node->last_reference, *c.last);
    }
    Level level(std::vector<HandlerSpec>{}, false);
    // Another kind of object gives an empty result, even though it has no references either; the
    // error about too few references is kept for interact objects.
    EXPECT_FALSE(level.host->interact_gobj_node(3).has_value());  // a pathed object
}

}  // namespace mission_deliveries_test
