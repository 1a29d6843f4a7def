// The world effect natives (blasts, tremors, particles, lights, shattering
// glass), radar marks, checkpoints, the level end and the level animations,
// and the HUD style natives that the interface script runs: text and lock
// colours and fonts.

#include <bit>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hud_interface_settings.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "mission_script_npcs.h"

namespace tovik {
namespace {

using Position = MissionScriptWorld::Position;

// The words of arguments first to first + count, each refused with `refusal`
// when it is not a word.
std::vector<std::uint32_t> words_of(const std::vector<Value>& arguments, std::size_t first,
                                    std::size_t count, const std::string& refusal) {
    // The words come back in argument order. refuse throws, so a caller gets either all count
    // words or nothing, never a shorter list it would have to test.
    std::vector<std::uint32_t> words;
    // With first 2 and count 3 this reads arguments 2, 3 and 4.
    for (std::size_t i = first; i < first + count; ++i) {
        // at() throws std::out_of_range when the script passed too few arguments, so a short list
        // ends the call like a refusal does.
        const auto* word = std::get_if<std::uint32_t>(&arguments.at(i));
        if (word == nullptr) refuse(refusal);
        words.push_back(*word);
    }
    return words;
}

// The bits are kept and only their type changes: the word 0x3F800000 gives 1.0f, where a
// static_cast would give 1065353216.0f. Scripts hand floats over as words, so each float argument
// must pass through here.
float as_float(std::uint32_t word) {
    return std::bit_cast<float>(word);
}

}  // namespace

// Matches the function by name and returns true when the name is one of its own, even if nothing
// visible happened; served carries that second answer, mostly straight from the world call. False
// means that no branch matched and no argument was touched. Arguments that break a rule end the
// call by an exception from refuse, before the world is asked for the effect.
bool MissionScriptHost::effect_native(const Script& script, const Function& function,
                                      const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    const std::size_t params = function.params.size();
    // Null covers three cases at once: the argument is no handle, it names an AI or player
    // controller instead of the object itself, or the object is gone. Callers word their own
    // refusal. The pointer points into arguments, so it must not outlive that vector.
    const auto live_object = [&](std::size_t index) -> const RuntimeObjectHandle* {
        const auto* handle = std::get_if<RuntimeObjectHandle>(&arguments.at(index));
        return handle != nullptr && handle->kind == kObjectKind && objects.registry.is_live(*handle)
                   ? handle
                   : nullptr;
    };
    // An id without an entry in kinds matches no kind. find is used so that asking about an
    // unknown id does not add it to the table.
    const auto kind_is = [&](std::uint32_t id, std::string_view kind) {
        const auto found = objects.kinds.find(id);
        return found != objects.kinds.end() && found->second == kind;
    };
    // An actor's position for a particle or light placed at it; none when the
    // object is no actor (the effect goes to the object itself).
    const auto effect_position = [&](std::uint32_t id, const std::string& label,
                                     bool id_in_npc_texts) -> std::optional<Position> {
        // An empty result has one meaning for the callers, "not an actor", and makes them use the
        // object itself. An actor whose position cannot be had must therefore throw instead of
        // returning empty, or its effect would silently take the other path.
        if (id == objects.player_id) {
            const auto position = world.player_position();
            if (!position) refuse(label + ": the world has no player actor");
            return position;
        }
        // Remote players are tested before the NPC kind, so an id in remote_players gets its
        // position from the world and never from the NPC host.
        if (remote_players.contains(id)) {
            const auto position = world.remote_player_position(id);
            if (!position) refuse(label + ": remote player has no live +e4");
            return position;
        }
        if (!kind_is(id, "npc")) return std::nullopt;
        // The flag changes only the wording of the two NPC refusals: lights append the object id,
        // particles do not.
        const std::string suffix = id_in_npc_texts ? ": " + std::to_string(id) : std::string();
        MissionScriptNpcs* npcs = world.script_npcs();
        if (npcs == nullptr) refuse(label + " of an NPC while NPCs are not hosted" + suffix);
        const auto position = npcs->position(id);
        if (!position) refuse(label + " of an NPC the world does not host" + suffix);
        return position;
    };
    // The id must already be known to be in nodes, because the pose is dereferenced without a
    // test; both checkpoint natives check that first. The fourth position component is set to 0,
    // and the yaw is returned beside the position because add_checkpoint takes it separately.
    const auto checkpoint_position = [&](std::uint32_t node) {
        const NodePose pose = *node_pose(node);
        return std::pair{Position{pose.x, pose.y, pose.z, 0.0f}, pose.yaw};
    };

    if (name == "game::CreateBlast") {
        // The declared parameter list is checked before any argument is read, since the fixed
        // indexes below rely on that order. Each branch does the same with its own list.
        check_native_signature(
            script, function, kTypeNone,
            {"object:GOBJ", "primitive:1", "primitive:2", "primitive:2", "primitive:2"});
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr) refuse("game::CreateBlast without a live world object");
        // Arguments 0 and 1 are the object and the integer, so the three floats sit at 2, 3 and 4.
        const auto floats =
            words_of(arguments, 2, 3, "game::CreateBlast: a float argument is not a word");
        // The word is read as a signed number, so 0xFFFFFFFF reaches the world as -1.
        const auto kind = static_cast<std::int32_t>(argument_word(arguments, 1));
        served = world.create_blast(object->id, kind, as_float(floats[0]), as_float(floats[1]),
                                    as_float(floats[2]));
        return true;
    }
    if (name == "game::AddTremor") {
        check_native_signature(script, function, kTypeNone,
                               {"object:GOBJ", "primitive:2", "primitive:2", "primitive:2"});
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr) {
            refuse("game::AddTremor without a live world object (0012f910 calls its virtual +e4)");
        }
        // Here no integer stands between the object and the floats, so they start at index 1.
        const auto floats =
            words_of(arguments, 1, 3, "game::AddTremor: a float argument is not a word");
        served = world.add_tremor(object->id, as_float(floats[0]), as_float(floats[1]),
                                  as_float(floats[2]));
        return true;
    }
    if (name == "game::SpawnParticle") {
        check_native_signature(script, function, kTypeNone, {"enum:EffectName", "object:GOBJ"});
        // The effect comes first in this native, which puts the object at index 1, not at 0 as in
        // the other effects.
        const RuntimeObjectHandle* object = live_object(1);
        if (object == nullptr) {
            refuse(
                "game::SpawnParticle without a live world object (002307b0 calls its virtual "
                "+e4)");
        }
        // Only the low byte of the enum word counts: 0x105 becomes effect 5.
        const auto effect = static_cast<std::uint8_t>(argument_word(arguments, 0) & 0xFFu);
        const std::optional<Position> at = effect_position(object->id, name, false);
        // An actor's effect is placed at the position just read and still carries the object id;
        // for anything else the world gets only the id and has to place the effect itself.
        served = at ? world.spawn_particle_at(object->id, *at, effect)
                    : world.spawn_particle(object->id, effect);
        return true;
    }
    if (name == "game::SpawnLight") {
        check_native_signature(script, function, kTypeNone,
                               {"object:GOBJ", "primitive:2", "primitive:2"});
        const RuntimeObjectHandle* object = live_object(0);
        if (object == nullptr) {
            refuse("game::SpawnLight without a live world object (00230660 calls its virtual +e4)");
        }
        const auto floats =
            words_of(arguments, 1, 2, "game::SpawnLight: a float argument is not a word");
        // Follows the particle rule: an actor's light is placed at its current position, another
        // object's light goes by its id alone.
        const std::optional<Position> at = effect_position(object->id, name, true);
        served =
            at ? world.spawn_light_at(object->id, *at, as_float(floats[0]), as_float(floats[1]))
               : world.spawn_light(object->id, as_float(floats[0]), as_float(floats[1]));
        return true;
    }
    if (name == "game::Shatter") {
        check_native_signature(script, function, kTypeNone, {"object:GOBJ", "object:GOBJ"});
        const RuntimeObjectHandle* glass = live_object(0);
        if (glass == nullptr) refuse("game::Shatter without a live glass GOBJ");
        const RuntimeObjectHandle* other = live_object(1);
        if (other == nullptr) refuse("game::Shatter without a live other GOBJ");
        // The glass is what breaks, but the position handed to the world is that of the other
        // object, so everything below works on its id.
        const std::uint32_t id = other->id;
        const bool player = id == objects.player_id;
        // Each branch below fills this, returns or throws, which is what allows the plain
        // dereference in the shatter call. A new branch has to keep to that.
        std::optional<Position> position;
        if (player) {
            position = world.player_position();
            if (!position) refuse("game::Shatter: the world has no player actor");
        } else if (remote_players.contains(id)) {
            // Another console's player (a LAN partner whose box this host's
            // scripts answer) is an actor here too: its figure stands where
            // the glass breaks. Before its figure is placed nothing breaks,
            // and the call's line says it was not served.
            position = world.remote_player_position(id);
            if (!position) {
                served = false;
                return true;
            }
        } else {
            // A position is required here, so an object that is no actor is refused, where the
            // particle and light natives would fall back to the object itself.
            if (!kind_is(id, "npc")) {
                refuse("game::Shatter: the other GOBJ is not an actor (+e4 not hosted): " +
                       std::to_string(id));
            }
            MissionScriptNpcs* npcs = world.script_npcs();
            if (npcs == nullptr) {
                refuse("game::Shatter of an NPC while NPCs are not hosted: " + std::to_string(id));
            }
            position = npcs->position(id);
            if (!position) {
                refuse("game::Shatter of an NPC the world does not host: " + std::to_string(id));
            }
        }
        // The world gets the actor's id and also whether it is the local player, so it need not
        // compare ids itself.
        served = world.shatter(glass->id, *position, id, player);
        return true;
    }
    // The parameter count is part of the match: a function of the same name with another count
    // falls through to the final false instead of failing the signature check.
    if ((name == "game::SetRadarBlip" || name == "game::ClearRadarBlip") && params == 1) {
        check_native_signature(script, function, kTypeNone, {"object:GOBJ"});
        // live_object is not used here because it would turn an AI handle into null; reading the
        // handle directly lets that case have its own refusal below.
        const auto* handle = std::get_if<RuntimeObjectHandle>(&arguments[0]);
        if (handle == nullptr || !objects.registry.is_live(*handle)) {
            refuse(name + " without a live object (reads +c of null)");
        }
        if (handle->kind == kAiKind)
            refuse(name + ": an AI component handle as the GOBJ (not hosted)");
        // One world call serves both natives: true sets the blip, false clears it.
        served = world.set_radar_blip(handle->id, name == "game::SetRadarBlip");
        return true;
    }
    if (name == "game::RequestLevelEnd") {
        check_native_signature(script, function, kTypeNone, {});
        served = world.request_level_end(0);
        return true;
    }
    if (name == "game::SetPlayersCheckpoint") {
        check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:3"});
        const RuntimeObjectHandle* node = live_object(0);
        if (node == nullptr) refuse(name + " without a live node object");
        // This test has to come before checkpoint_position, which dereferences the node's pose.
        if (!nodes.contains(node->id)) {
            refuse(name + " on a non-node record (001b3b60 reads node +80 / +8c): " +
                   std::to_string(node->id));
        }
        const std::string* label = text_argument(arguments, 1);
        if (label == nullptr) refuse(name + " without a label string");
        const auto [position, yaw] = checkpoint_position(node->id);
        // served reports the checkpoint added on this machine. The sends that follow do not change
        // it.
        served = world.add_checkpoint(node->id, position, yaw, *label);
        if (networked) {
            // In a network game the checkpoint goes out once without a player id and then once for
            // each remote player, so two remote players make three sends. Their results are
            // dropped on purpose, to leave served as the local result.
            static_cast<void>(world.send_checkpoint(std::nullopt, node->id, *label));
            for (const std::uint32_t remote : remote_players) {
                static_cast<void>(world.send_checkpoint(remote, node->id, *label));
            }
        }
        return true;
    }
    if (name == "game::SetCheckpoint") {
        check_native_signature(script, function, kTypeNone,
                               {"object:Player", "object:GOBJ", "primitive:3"});
        const auto* player = std::get_if<RuntimeObjectHandle>(&arguments[0]);
        // The null test comes first because the other tests read through the pointer. The handle
        // must be a player controller, not the player's object, and its id must be the local
        // player's or one in remote_players.
        if (player == nullptr || player->kind != kPlayerKind ||
            !objects.registry.is_live(*player) ||
            (player->id != objects.player_id && !remote_players.contains(player->id))) {
            refuse(
                "game::SetCheckpoint is hosted only for the local player and the remote players");
        }
        const RuntimeObjectHandle* node = live_object(1);
        if (node == nullptr) refuse("game::SetCheckpoint without a live node object");
        if (!nodes.contains(node->id)) {
            refuse("game::SetCheckpoint on a non-node record: " + std::to_string(node->id));
        }
        const std::string* label = text_argument(arguments, 2);
        if (label == nullptr) refuse("game::SetCheckpoint without a label string");
        // A remote player's checkpoint is only sent: nothing is added on this machine, and served
        // is the result of the send.
        if (player->id != objects.player_id) {
            served = world.send_checkpoint(player->id, node->id, *label);
            return true;
        }
        const auto [position, yaw] = checkpoint_position(node->id);
        served = world.add_checkpoint(node->id, position, yaw, *label);
        // For the local player the checkpoint is added here first; the send without a player id
        // follows only in a network game and does not affect served.
        if (networked) static_cast<void>(world.send_checkpoint(std::nullopt, node->id, *label));
        return true;
    }
    if (name == "game::LoadAnimation") {
        check_native_signature(script, function, kTypeNone, {"primitive:3"});
        const std::string* animation = text_argument(arguments, 0);
        if (animation == nullptr) refuse("game::LoadAnimation without a name string");
        // Loading is tied to the activity label. RunningAfter sets the label back to "running"
        // when a step ends, so a call made under any label but "start_level" is refused with the
        // animation's name in the message.
        if (activity != "start_level") {
            refuse("game::LoadAnimation outside the script start (SKALEVEL.HOG is closed): " +
                   *animation);
        }
        std::optional<LoadedAnimation> load = world.load_level_animation(*animation);
        served = load.has_value();
        // A loaded animation is moved into the request queue in call order. An animation that
        // could not be loaded adds nothing and leaves served false, without throwing.
        if (load) animation_requests.push_back(std::move(*load));
        return true;
    }
    return false;
}

// Keeps the same contract as effect_native: true for a name it knows, served for the outcome, an
// exception for bad arguments. The natives differ in what they do without a settings object: the
// text and lock colours fall back to the HUD's own and refuse if there is none, while the other
// colours and the fonts just report that they were not served.
bool MissionScriptHost::hud_style_native(const Script& script, const Function& function,
                                         const std::vector<Value>& arguments, bool& served) {
    const std::string& name = function.name;
    const std::string primitive_refusal = name + " without a primitive argument";
    const bool text_colour =
        name == "game::SetInterfaceTextColor" || name == "game::SetNVInterfaceTextColor";
    if (text_colour) {
        check_native_signature(script, function, kTypeNone,
                               {"primitive:1", "primitive:1", "primitive:1", "primitive:2"});
        const auto w = words_of(arguments, 0, 4, primitive_refusal);
        // interface_settings wins when it is set; otherwise the settings inside the live HUD
        // object are changed. Only when both are missing is the call refused.
        HudInterfaceSettings* target = interface_settings;
        if (target == nullptr && hud != nullptr) target = &hud->interface_settings;
        if (target == nullptr) {
            refuse(name + ": the hud colour tables are not hosted outside the level load");
        }
        // The NV name writes table 1 and the plain name table 0. The first three words are signed
        // integers and the fourth is a float in word form, hence the different conversions.
        target->set_text_colour(name == "game::SetNVInterfaceTextColor" ? 1 : 0,
                                static_cast<std::int32_t>(w[0]), static_cast<std::int32_t>(w[1]),
                                static_cast<std::int32_t>(w[2]), as_float(w[3]));
        return true;
    }
    if (name == "game::SetLockColor" || name == "game::SetNVLockColor") {
        check_native_signature(
            script, function, kTypeNone,
            {"primitive:1", "primitive:2", "primitive:1", "primitive:1", "primitive:1"});
        // The float is the second argument here, not the last: words 0, 2, 3 and 4 are integers
        // and word 1 goes through as_float.
        const auto w = words_of(arguments, 0, 5, primitive_refusal);
        HudInterfaceSettings* target = interface_settings;
        if (target == nullptr && hud != nullptr) target = &hud->interface_settings;
        if (target == nullptr) {
            refuse(name + ": the lock colour ramps are not hosted outside the level load");
        }
        target->set_lock_segment(name == "game::SetNVLockColor", static_cast<std::int32_t>(w[0]),
                                 as_float(w[1]), static_cast<std::int32_t>(w[2]),
                                 static_cast<std::int32_t>(w[3]), static_cast<std::int32_t>(w[4]));
        return true;
    }
    // Stays null when the name is none of the five below, and the code then goes on to the font
    // natives. Otherwise it points at the member to overwrite.
    Colour* colour = nullptr;
    if (name == "game::SetPickupTextColor") colour = &pickup_text_colour;
    if (name == "game::SetObjectiveColor") colour = &objective_colour;
    if (name == "game::SetObjectiveCurrColor") colour = &current_objective_colour;
    if (name == "game::SetObjectiveSuccColor") colour = &objective_success_colour;
    if (name == "game::SetObjectiveFailColor") colour = &objective_failure_colour;
    if (colour != nullptr) {
        check_native_signature(script, function, kTypeNone,
                               {"primitive:1", "primitive:1", "primitive:1", "primitive:2"});
        // No fallback to the HUD's settings here: without interface_settings the stored colour
        // stays as it was and the arguments are not read.
        if (interface_settings == nullptr) {
            served = false;
            return true;
        }
        const auto w = words_of(arguments, 0, 4, primitive_refusal);
        const HudColour made =
            make_interface_colour(static_cast<std::int32_t>(w[0]), static_cast<std::int32_t>(w[1]),
                                  static_cast<std::int32_t>(w[2]), as_float(w[3]));
        *colour = Colour{made[0], made[1], made[2], made[3]};
        // The flag records that a script has chosen the pickup colour; the other four colours have
        // no such flag here.
        if (colour == &pickup_text_colour) pickup_text_colour_set = true;
        return true;
    }
    const bool font = name == "game::SetInfoBarFont" || name == "game::SetInterfaceFont" ||
                      name == "game::SetObjectivesFont" || name == "game::SetObjectivesHeaderFont";
    if (font) {
        check_native_signature(script, function, kTypeNone, {"enum:FontType"});
        if (interface_settings == nullptr) {
            served = false;
            return true;
        }
        // Only the low byte is used, so the word 0x103 selects font 3.
        const auto number =
            static_cast<std::uint8_t>(words_of(arguments, 0, 1, name + " without a FontType")[0]);
        if (name == "game::SetInfoBarFont") {
            interface_settings->set_info_bar_font(number);
        } else if (name == "game::SetInterfaceFont") {
            // With a table of four fonts the numbers 0 to 3 pass and 4 is refused. This native
            // alone needs the table, because it stores the font's key; the other three store the
            // number.
            if (interface_fonts == nullptr || number >= interface_fonts->size()) {
                refuse(name + ": font " + std::to_string(number) + " outside the font table");
            }
            interface_settings->set_interface_font_key((*interface_fonts)[number]);
        } else if (name == "game::SetObjectivesFont") {
            // The two objective fonts are kept in the host itself, not in interface_settings,
            // although that object must exist for the call to get here.
            objectives_font = number;
        } else {
            objectives_header_font = number;
        }
        return true;
    }
    return false;
}

}  // namespace tovik
