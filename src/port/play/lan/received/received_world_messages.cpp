/*
 * Takes the records that the LAN core queued from other consoles and turns them into calls on the
 * mission scripts, the tank list and the NI event queues. Each apply function drains one kind of
 * record, checks that what it names still exists here, applies it and usually prints a line.
 * Label, callout, quick chat and removal records all become one HUD message type, told apart by
 * its kind. Tank updates depend on earlier creates through the tank numbers kept in the context.
 * Content this console cannot use drops a single record, while an unbound hook throws.
 */
#include "received_world_messages.h"

#include <bit>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "lan_net_typed_receives_takes.h"
#include "lan_net_generic_records.h"
#include "localization.h"
#include "ni_event_world.h"
#include "play_lan_bindings.h"
#include "quick_chat.h"
#include "runtime_object_registry.h"
#include "script_tanks.h"
#include "tank_create_body.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

namespace tovik::play {
namespace {

using Message = MissionScriptHost::NetHudMessage;

constexpr const char* kNoScripts = "not applied (no mission scripts)";
// peer_tank_error recognises errors by these texts, and some of them are thrown by code that does
// not use these constants. The wording has to stay equal on both sides: a text that no longer
// matches is rethrown by apply_received_tanks instead of dropping one record.
constexpr std::string_view kTankRegistered = "00283e10: received tank ID already registered";
constexpr std::string_view kNoTank = "Tank: no tank with the ID ";
constexpr std::string_view kTankOutside = "00283e10: received tank ID outside the registration IDs";
constexpr std::string_view kTankBodyAbsent = "00283e10: received tank body NIE is absent";

std::ostream& world_log(const ReceivedWorldMessages& context) {
    return binding_out(context.out, "received world messages");
}

lan::LanNetCore& world_core(const ReceivedWorldMessages& context) {
    return binding_core(context.core, "received world messages");
}

// The tank errors that a peer's record causes; everything else is this
// console's.
bool peer_tank_error(std::string_view text) {
    // Two texts are compared whole. The other two are prefixes because a tank ID follows them, as
    // in "Tank: no tank with the ID 7".
    return text == kTankRegistered || text == kTankBodyAbsent || text.starts_with(kNoTank) ||
           text.starts_with(kTankOutside);
}

void drop_tank_record(const ReceivedWorldMessages& context, const lan::RemoteTank& r,
                      const std::string& text, std::uint32_t frame) {
    world_log(context) << "LAN: " << text << " (cNetMsg ID" << static_cast<unsigned>(r.inner_id)
                       << " for NIE " << r.head.target_key << " dropped) at frame " << frame
                       << "\n";
}

// The text thrown here is deliberately absent from peer_tank_error, so a missing tank world leaves
// apply_received_tanks as an exception rather than as a dropped record.
ScriptTankList& tank_list_of(MissionScriptHost& scripts) {
    ScriptTankList* list = scripts.world.tank_list();
    if (list == nullptr) throw std::runtime_error("00283e10: received tank world is absent");
    return *list;
}

const ScriptTankHost& tank_host_of(MissionScriptHost& scripts) {
    const ScriptTankHost* host = scripts.world.tank_services();
    if (host == nullptr) throw std::runtime_error("00283e10: received tank world is absent");
    return *host;
}

// In a create record the target key is the NIE that carries the tank, and the tank's own ID comes
// out of the body. Any runtime_error thrown on the way is sorted by apply_received_tanks.
void apply_tank_create_record(ReceivedWorldMessages& context, MissionScriptHost& scripts,
                              const lan::RemoteTank& r,
                              std::map<std::uint32_t, std::uint64_t>& numbers,
                              std::uint32_t frame) {
    const TankCreateMessage message = decode_tank_create_body(r.body);
    lan::LanNetCore& core = world_core(context);
    // The record counts only while its NIE key still looks up to the object the record was tied
    // to. A zero object or a different one ends it without a log line.
    if (r.body_object == 0 || r.body_object != core.generic_messages().lan_object_lookup(r.head.target_key, true))
        return;
    // A registration ID never carries the projection bit: such a tank ID is
    // the peer's fault, not a state this console could be in.
    if ((message.tank & RuntimeObjectRegistry::kProjectionBit) != 0)
        throw std::runtime_error(std::string(kTankOutside) + " (" + std::to_string(message.tank) + ")");
    // Registration comes before the number is stored. When it throws because the ID is already
    // taken, the number kept for the earlier tank stays as it was, and updates for that tank still
    // match.
    scripts.register_received_tank(message.tank, r.head.target_key);
    numbers[message.tank] = r.tank_number;
    ScriptTank& tank = tank_list_of(scripts).tank(message.tank);
    apply_tank_create(tank, message, tank_host_of(scripts));
    world_log(context) << "LAN ID24 tank " << message.tank << " on NIE " << r.head.target_key
                       << " at frame " << frame << "\n";
}

// In an update record the target key is the tank's ID, not the NIE key as in a create. Every
// mismatch before the body is read returns silently, so a stale update leaves no line.
void apply_tank_update_record(ReceivedWorldMessages& context, MissionScriptHost& scripts,
                              const lan::RemoteTank& r,
                              const std::map<std::uint32_t, std::uint64_t>& numbers,
                              std::uint32_t frame) {
    const std::uint32_t key = r.head.target_key;
    // A nonzero tank number ties the update to one particular create. If the create stored number
    // 3 for tank 7, an update for key 7 passes with number 3 and is ignored with number 4, or when
    // no create for 7 was recorded. With number 0 the object found under the key is compared
    // instead.
    if (r.tank_number != 0) {
        const auto found = numbers.find(key);
        if (found == numbers.end() || found->second != r.tank_number) return;
    } else if (r.body_object == 0 ||
               r.body_object != world_core(context).generic_messages().lan_object_lookup(key, false)) {
        return;
    }
    // Unlike a create, an update accepts a missing tank list or tank and does nothing, so
    // tank_list_of, which throws, is not used here.
    ScriptTankList* list = scripts.world.tank_list();
    ScriptTank* tank = list != nullptr ? list->find(key) : nullptr;
    if (tank == nullptr) return;
    const TankUpdateBody body = read_tank_update_body(r.body);
    tank->apply_update(body.subtype, static_cast<std::int32_t>(body.word), body.value,
                       tank_host_of(scripts));
    world_log(context) << "LAN ID25 tank " << tank->id << " subtype "
                       << static_cast<unsigned>(body.subtype) << " at frame " << frame << "\n";
}

// Whom a sighting or beam names, as a script ID of this console: the
// sender's key of the seen human checked against what the key names here
// now. None when it no longer names the same thing.
std::optional<std::uint32_t> seen_script_id(const ReceivedWorldMessages& context,
                                            const MissionScriptHost& scripts, std::int32_t seen,
                                            std::uint64_t token, std::uint64_t handle) {
    // A nonzero token must equal the object the key stands for now, otherwise the sighting names
    // something that has since changed and the result stays empty. A zero token falls back to the
    // handle alone.
    lan::LanNetCore& core = *context.core;
    const auto key = static_cast<std::uint32_t>(seen);
    std::optional<std::uint32_t> id;
    if (token != 0 && token == core.object_manager().object_for_key(key)) {
        if (key == core.object_manager().local_player_key()) {
            id = scripts.objects.player_id;
        } else {
            // These hooks are needed only for a key other than the local player's, so a sighting
            // of this console's player resolves without them.
            if (!context.actor_of_key || !context.spawned_npc_id || !context.remote_human_current)
                throw std::runtime_error(
                    "a received sighting without the play's actor/LAN key map and rosters");
            // The cases go from specific to general: a spawned NPC gives its own script ID, a
            // remote human still current under this token gives the key, and any other actor gives
            // the key only if it is not registered as an NPC. A registered NPC without a spawned
            // ID here therefore stays unnamed.
            const std::optional<std::uint64_t> actor = context.actor_of_key(key);
            if (actor) {
                if (const std::optional<std::uint32_t> npc = context.spawned_npc_id(*actor))
                    id = npc;
                else if (context.remote_human_current(key, token))
                    id = key;
                else if (core.object_manager().registered_npc_object(key) == 0)
                    id = key;
            }
        }
    } else if (token == 0 && handle != 0 &&
               scripts.projected_actor_handle(key).generation == handle) {
        // Example: key 12 with token 0 and handle 5 gives ID 12 while the actor's generation is 5,
        // and nothing once it is 6.
        id = key;
    }
    // When the key itself serves as the ID, a nonzero handle must also match its current
    // generation, even if the token matched. An ID translated to something other than the key
    // skips this, because the handle is only compared for the key.
    if (handle != 0 && id == key && scripts.projected_actor_handle(id).generation != handle)
        id.reset();
    return id;
}

// Shared by sightings and beams, which differ only in the fields that name the seen thing and in
// the queue. Record needs a head with the target key and a target handle.
template <class Record>
void queue_ni_notice(const ReceivedWorldMessages& context, const Record& r, std::int32_t seen,
                     std::uint64_t token, std::uint64_t handle,
                     const ReceivedWorldMessages::NiQueue& queue, const char* what) {
    MissionScriptHost* scripts = context.scripts;
    const std::uint32_t object = r.head.target_key;
    if (scripts == nullptr || context.ni_events == nullptr || !context.ni_events->contains(object))
        return;
    // The target must still have the generation the record carries, so a notice meant for an
    // earlier object under the same ID does not reach its successor.
    if (scripts->projected_actor_handle(object).generation != r.target_handle) return;
    const RuntimeObjectHandle seen_handle =
        scripts->projected_actor_handle(seen_script_id(context, *scripts, seen, token, handle));
    // Checked after the discards above, so an unbound queue throws only when there is a notice to
    // put in it.
    if (!queue) throw std::runtime_error(std::string("the NI event world's ") + what + " is not hosted");
    // A notice is queued even when the seen thing could not be named: generation 0 then goes along
    // with an empty ID.
    queue(object, r.target_handle,
          seen_handle.generation != 0 ? std::optional<std::uint32_t>(seen_handle.id) : std::nullopt,
          seen_handle.generation);
}

std::string receive_or_absent(MissionScriptHost* scripts, const Message& message) {
    return scripts != nullptr ? scripts->receive_net_hud(message) : std::string(kNoScripts);
}

}  // namespace

// Empty both for -1, which means no tag, and when the level has no localization. An ID the texts
// lack throws a runtime_error, which apply_received_labels catches to drop the message.
std::optional<std::string> label_tag_text(const MissionScriptHost& scripts, std::int32_t id) {
    if (id == -1) return std::nullopt;
    const std::optional<Localization>& localization =
        scripts.objective_natives.inputs().localization;
    if (!localization) return std::nullopt;
    return localization->tag_text(id);
}

// Fills everything but the label, which apply_received_callouts adds once the tag is resolved.
Message callout_hud_message(bool clear, std::uint32_t object, std::uint32_t extra_a,
                            std::uint32_t extra_b, std::uint32_t extra_c, std::uint8_t style_a,
                            std::uint8_t style_b) {
    Message message;
    message.kind = 1;
    message.clear = clear;
    message.id = object;
    message.slot = extra_a;
    // The word goes through a signed integer before it becomes a float: 0xFFFFFFFF gives -1.0, not
    // about 4.29 billion.
    message.number = static_cast<float>(static_cast<std::int32_t>(extra_b));
    message.extra = static_cast<std::int32_t>(extra_c);
    message.first_flag = style_a != 0;
    message.second_flag = style_b != 0;
    return message;
}

// Not part of apply_received_world_messages, so the caller has to run it separately. Sightings are
// all queued before beams, and nothing is printed, which is why the frame is unnamed.
void apply_received_sightings_and_beams(ReceivedWorldMessages& context, std::uint32_t) {
    lan::LanNetCore& core = world_core(context);
    for (const auto& r : core.generic_messages().take_received_human_seen())
        queue_ni_notice(context, r, r.seen_key, r.seen_token, r.seen_handle,
                        context.queue_human_seen, "queue_human_seen");
    for (const auto& r : core.generic_messages().take_received_beams())
        queue_ni_notice(context, r, r.beam_key, r.beam_token, r.beam_handle, context.queue_beam,
                        "queue_beam");
}

void apply_received_tanks(ReceivedWorldMessages& context, std::uint32_t frame) {
    // The records are taken before the scripts are checked, so without mission scripts they are
    // discarded rather than left to wait.
    const std::vector<lan::RemoteTank> records = world_core(context).generic_messages().take_received_tanks();
    if (context.scripts == nullptr) return;
    MissionScriptHost& scripts = *context.scripts;
    // The map lives in the context because an update may arrive in a later frame than the create
    // whose number it must match.
    std::map<std::uint32_t, std::uint64_t>& numbers = context.tank_numbers;
    for (const lan::RemoteTank& r : records) {
        // The try block sits inside the loop so that one bad record does not cost the ones behind
        // it. Records with any other inner ID are passed over.
        try {
            if (r.inner_id == lan::generic_inner_id(lan::GenericKindId::create_tank))
                apply_tank_create_record(context, scripts, r, numbers, frame);
            else if (r.inner_id == lan::generic_inner_id(lan::GenericKindId::update_tank))
                apply_tank_update_record(context, scripts, r, numbers, frame);
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // Errors from reading a body are known by their prefix, since the rest of the text may
            // vary. Whatever is neither one of these nor a peer's tank error is rethrown and ends
            // the whole pass.
            const bool body_error = text.starts_with("00283e10: truncated") ||
                                    text.starts_with("002842f0:") || text.starts_with("00283910:");
            if (!body_error && !peer_tank_error(text)) throw;
            drop_tank_record(context, r, text, frame);
        }
    }
}

void apply_received_atmospheric_effects(ReceivedWorldMessages& context, std::uint32_t frame) {
    for (const auto& r : world_core(context).generic_messages().take_received_atmospheric_effects()) {
        // Kinds 0 to 4 are accepted. Kind 5 prints accepted 0 and local effect 0, and the scripts
        // are never asked; an accepted kind can still print local effect 0 when the scripts start
        // nothing.
        const bool accepted = context.scripts != nullptr && r.effect <= 4;
        const bool local = accepted && context.scripts->start_atmosphere_effect(r.effect);
        world_log(context) << "LAN: cAtmosphericEffectMsg kind " << static_cast<unsigned>(r.effect)
                           << " accepted " << (accepted ? 1 : 0) << " local effect "
                           << (local ? 1 : 0) << " frame " << frame << "\n";
    }
}

void apply_received_hud_removals(ReceivedWorldMessages& context, std::uint32_t frame) {
    // Thrown even when no removal is waiting, so the hook must be bound before the first call.
    if (!context.take_hud_removals)
        throw std::runtime_error(
            "cNetRemoveHudObjectiveMsg: the LAN core's take_received_hud_removals has not landed");
    for (const ReceivedHudRemoval& r : context.take_hud_removals()) {
        Message message;
        // Kind 3 is a removal, and the object ID is the only other field it sets.
        message.kind = 3;
        message.id = r.object;
        world_log(context) << "LAN: cNetRemoveHudObjectiveMsg from client " << r.client << ": "
                           << receive_or_absent(context.scripts, message) << " at frame " << frame
                           << "\n";
    }
}

void apply_received_labels(ReceivedWorldMessages& context, std::uint32_t frame) {
    for (const lan::RemoteLabel& r : world_core(context).typed_receives().take_received_labels()) {
        // Both tag words are reread as signed, so 0xFFFFFFFF becomes -1, which label_tag_text
        // takes as no text and the line prints as "null".
        const auto first = static_cast<std::int32_t>(r.value);
        const auto second = static_cast<std::int32_t>(r.extra);
        std::string result = kNoScripts;
        std::optional<std::string> first_text;
        std::optional<std::string> second_text;
        if (context.scripts != nullptr) {
            // Both texts are resolved before the HUD is touched. If the second tag is unknown, the
            // first is not shown alone; the whole label is dropped.
            try {
                first_text = label_tag_text(*context.scripts, first);
                second_text = label_tag_text(*context.scripts, second);
            } catch (const std::runtime_error& error) {
                // The peer named a tag this console's texts do not have.
                world_log(context) << "LAN: NetLabelMsg from client " << r.client << " dropped: "
                                   << error.what() << " at frame " << frame << "\n";
                continue;
            }
            Message message;
            // Kind 0 marks the HUD message as a label; the kind the peer sent is a separate value
            // and goes into notice.
            message.kind = 0;
            message.notice = r.kind;
            message.id = r.object;
            message.label = first_text;
            message.text = second_text;
            result = context.scripts->receive_net_hud(message);
        }
        world_log(context) << "LAN (134on3): NetLabelMsg received from client " << r.client
                           << ": kind " << static_cast<unsigned>(r.kind) << " object " << r.object
                           << " keys " << first << " (" << first_text.value_or("null") << "), "
                           << second << " (" << second_text.value_or("null") << "): " << result
                           << " at frame " << frame << "\n";
    }
}

void apply_received_quick_chats(ReceivedWorldMessages& context, std::uint32_t frame) {
    lan::LanNetCore& core = world_core(context);
    for (const lan::RemoteQuickChat& r : core.generic_messages().take_received_quick_chats()) {
        // The local player's key is tested first, so the remote roster hook is needed only for
        // other keys.
        bool known = r.target_key == core.object_manager().local_player_key();
        if (!known) {
            if (!context.live_remote_key)
                throw std::runtime_error(
                    "cNetQuickChatMsg: the play's LAN remote roster (lan_remotes) is not bound");
            known = context.live_remote_key(r.target_key);
        }
        std::string result = "no object of the key here (00323ad0: nothing)";
        if (known && context.scripts == nullptr) {
            result = kNoScripts;
        } else if (known) {
            Message message;
            message.kind = 2;
            message.quick_chat = static_cast<std::int32_t>(r.first);
            message.value = static_cast<std::int32_t>(r.second);
            // The player index is the key's top byte without its highest bit, less one: key
            // 0x02000005 gives 1. A top byte of 0 wraps to 0xFFFFFFFF, and the + 1 in the
            // formatting call below brings it back to 0.
            message.id = ((r.target_key >> 24) & 0x7Fu) - 1u;
            // The line's string and its argument's come from the peer's
            // words: a line this level's texts lack, or an argument past
            // its pools, is the peer's fault and drops the chat alone.
            const std::optional<Localization>& localization =
                context.scripts->objective_natives.inputs().localization;
            try {
                // A trial run: the formatted text is thrown away and only a possible exception
                // matters, so an unusable chat is caught before receive_net_hud sees it. Without
                // localization there is nothing to try and the chat goes straight on.
                if (localization)
                    (void)format_quick_chat(*localization, message.quick_chat,
                                            static_cast<std::int32_t>(message.id) + 1, message.value);
            } catch (const std::runtime_error& error) {
                world_log(context) << "LAN: cNetQuickChatMsg from client " << r.client << " {" << r.first
                                   << ", " << r.second << "} dropped: " << error.what() << " at frame "
                                   << frame << "\n";
                continue;
            }
            result = context.scripts->receive_net_hud(message);
        }
        world_log(context) << "LAN (134on3): cNetQuickChatMsg received from client " << r.client
                           << ": {" << r.first << ", " << r.second << "} key 0x"
                           << lan::hex8_text(r.target_key) << ": " << result << " at frame "
                           << frame << "\n";
    }
}

void apply_received_callouts(ReceivedWorldMessages& context, std::uint32_t frame) {
    for (const lan::RemoteCallout& r : world_core(context).typed_receives().take_received_callouts()) {
        // Word 0 is the label's tag, word 1 the object, and words 2 to 4 are the extras passed to
        // callout_hud_message in that order.
        const auto value = static_cast<std::int32_t>(r.words[0]);
        const std::uint32_t object = r.words[1];
        std::string result = kNoScripts;
        if (context.scripts != nullptr) {
            Message message = callout_hud_message(r.clear, object, r.words[2], r.words[3],
                                                  r.words[4], r.style_a, r.style_b);
            const std::optional<Localization>& localization =
                context.scripts->objective_natives.inputs().localization;
            try {
                // With -1 or without localization the callout still goes to the HUD, only without
                // a label. An unknown tag drops it, and that applies to a clear as well as a set.
                if (value != -1 && localization) message.label = localization->tag_text(value);
            } catch (const std::runtime_error& error) {
                world_log(context) << "LAN: NetCalloutMsg from client " << r.client
                                   << " dropped: " << error.what() << " at frame " << frame
                                   << "\n";
                continue;
            }
            result = context.scripts->receive_net_hud(message);
        }
        world_log(context) << "LAN (134on3): NetCalloutMsg received from client " << r.client
                           << ": " << (r.clear ? "clear" : "set") << " object " << object
                           << " key " << value << ": " << result << " at frame " << frame << "\n";
    }
}

// Records are applied kind by kind, so the order in which different kinds arrived is not kept. A
// removal taken in the same pass as a callout for the same object runs first, and the callout is
// applied after it. An exception from one step skips the steps after it.
void apply_received_world_messages(ReceivedWorldMessages& context, std::uint32_t frame) {
    apply_received_tanks(context, frame);
    apply_received_atmospheric_effects(context, frame);
    apply_received_hud_removals(context, frame);
    apply_received_labels(context, frame);
    apply_received_quick_chats(context, frame);
    apply_received_callouts(context, frame);
}

}  // namespace tovik::play
