/*
 * Connects events of the player's actor to the mission scripts on this console and to the other
 * consoles of a LAN game. The make functions build sets of callbacks and the install functions
 * hand them to the actor's setters; two further functions cover a client's hotbox message on its
 * way to the session host and a remote player's message arriving there. The callbacks hold
 * references to the actor, script host, network core or output stream, so those must outlive them.
 */
#include "level_player_hooks.h"

#include <string>

#include "lan_net_core.h"
#include "mission_script_host.h"
#include "solo_actor_simulation.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

namespace tovik::play {
namespace {

// Both script deliveries of hotbox messages ask this first, so a box the scripts do not know is
// answered with false and no delivery is tried.
bool known_to_scripts(const MissionScriptHost& host, std::uint32_t id) {
    return host.objects.kinds.contains(id);
}

}  // namespace

PlayerScriptHooks make_player_script_hooks(SoloActorSimulation& player, MissionScriptHost& host) {
    PlayerScriptHooks hooks;
    hooks.hotbox_message = [&player, &host](std::uint64_t index, std::uint8_t message) {
        // The actor names a box by its index in the registry, but the scripts know it by ID. The
        // ID is looked up when the event happens, and at() throws for an index outside the
        // registry.
        const auto id = static_cast<std::uint32_t>(player.hotboxes().boxes.at(index).id);
        if (!known_to_scripts(host, id)) return false;
        // No occupant is named for the local player; deliver_remote_hotbox_message passes the
        // remote player's key in this place.
        return host.deliver_hotbox_message(id, message, std::nullopt);
    };
    hooks.gobj_trigger = [&host](const HotboxTrigger& trigger) {
        return host.deliver_gobj_trigger_event(
            static_cast<std::uint32_t>(trigger.target), static_cast<std::uint32_t>(trigger.message),
            {std::nullopt, static_cast<std::uint32_t>(trigger.value)});
    };
    hooks.checkpoint_notice = [&host] { return host.deliver_notify_checkpoint(std::nullopt); };
    hooks.out_of_ammo = [&host](std::int32_t weapon) { return host.deliver_out_of_ammo(weapon); };
    hooks.weapon_visibility = [&host](std::int32_t visibility) {
        return host.deliver_weapon_vis_change(visibility, std::nullopt);
    };
    return hooks;
}

void install_player_script_hooks(SoloActorSimulation& player, const PlayerScriptHooks& hooks) {
    player.set_hotbox_message_receiver(hooks.hotbox_message);
    player.set_trigger_receiver(hooks.gobj_trigger);
    // The revive's NotifyCheckpointMsg; AddCheckpointMsg stays the script
    // NPCs' own gate of the player, which stores the checkpoint unless a
    // script takes it.
    player.set_npc_query(hooks.checkpoint_notice);
    player.set_out_of_ammo_query(hooks.out_of_ammo);
    player.set_weapon_visibility_query(hooks.weapon_visibility);
}

std::function<void(std::uint64_t index, std::uint8_t message, std::int32_t type)>
send_hotbox_message_to_host(SoloActorSimulation& player, lan::LanNetCore& core,
                            std::function<std::uint32_t()> frame, std::ostream& out) {
    // The frame source is kept and called for each message, so the line names the frame at sending
    // and not the one at setup.
    return [&player, &core, frame = std::move(frame), &out](
               std::uint64_t index, std::uint8_t message, std::int32_t type) {
        const auto id = static_cast<std::uint32_t>(player.hotboxes().boxes.at(index).id);
        // Only the interaction (message 3) goes without the flag.
        core.world_receives().send_hotbox_message(id, message, static_cast<std::uint32_t>(type), 0,
                                 core.object_manager().local_player_key(), 0, message == 3 ? 0u : 64u);
        out << "LAN (133lt4): HotboxMsg " << static_cast<unsigned>(message) << " (type " << type
            << ") of box " << id << " sent to the session host (003c9420 kind 2) after frame "
            << frame() << "\n";
    };
}

std::function<bool(std::uint64_t index, std::uint8_t message, std::uint32_t occupant)>
deliver_remote_hotbox_message(SoloActorSimulation& player, MissionScriptHost* scripts,
                              std::ostream& out) {
    return [&player, scripts, &out](std::uint64_t index, std::uint8_t message,
                                    std::uint32_t occupant) {
        const auto id = static_cast<std::uint32_t>(player.hotboxes().boxes.at(index).id);
        // The null test must come first, since the lookup dereferences the pointer. The pointer
        // itself is captured by value, so a script host created later is not picked up by this
        // callback.
        if (scripts == nullptr || !known_to_scripts(*scripts, id)) return false;
        const bool taken = scripts->deliver_hotbox_message(id, message, occupant);
        // Printed after the delivery because the ending depends on its answer. The stream keeps
        // std::hex once set, so std::dec restores decimal for whatever is written next.
        out << "LAN (133lt4): HotboxMsg " << static_cast<unsigned>(message) << " -> box " << id
            << " with Who = player 0x" << std::hex << occupant << std::dec
            << (taken ? ": script handler\n" : ": no script handler (native receiver)\n");
        return taken;
    };
}

PlayerLanBroadcasts make_player_lan_broadcasts(lan::LanNetCore& core,
                                               std::function<std::uint32_t()> frame,
                                               std::ostream& out) {
    // Every client's copy, in the recipient mask's own every-client form.
    constexpr std::uint32_t kEveryClient = 0x1FFFF;
    PlayerLanBroadcasts broadcasts;
    // The trigger's words after its target, in the message's order: the
    // event (its low 16 bits), the +28 word, the box's word at +2c (where a
    // receiver looks for the box) and no agent at +30 (the record names
    // none: a type-3 box's trigger is not a player's own).
    broadcasts.type3_trigger = [&core, &out](const HotboxType3Trigger& trigger) {
        // Only the event word is cut to 16 bits, so 0x00012345 would go out as 0x2345; the other
        // words are sent at their full 32 bits.
        const auto target = static_cast<std::uint32_t>(trigger.target);
        core.world_receives().send_gobj_trigger_event(
            target, static_cast<std::uint16_t>(static_cast<std::uint32_t>(trigger.zero0) & 0xFFFFu),
            static_cast<std::uint32_t>(trigger.zero1), static_cast<std::uint32_t>(trigger.box_id),
            0, kEveryClient);
        out << "LAN (133lt4): 00172598's GOBJTriggerEventMsg to " << target
            << " sent to every client (byte +20 5)\n";
    };
    // The event's object is the box's (for a type-18 box the object it
    // belongs to), its value the enter or leave byte; the local player is
    // both the sender and the event's owner.
    broadcasts.hotbox_event = [&core, frame, &out](const HotboxActorEvent& event) {
        // Leaving here skips the log line as well as the message.
        if (event.type == 9 || event.type == 15 || event.type == 16) return;
        // Asked for at each event instead of being captured once, so the message carries the key
        // the core holds at that moment.
        const std::uint32_t key = core.object_manager().local_player_key();
        const auto object = static_cast<std::uint32_t>(event.value);
        // The flag is 64 only for a type-13 event without an object: type 13 with object 0 gives
        // 64, while type 13 with object 7, or type 12 with object 0, gives 0.
        const std::uint32_t flag = event.type == 13 && object == 0 ? 64 : 0;
        core.world_receives().send_hotbox_message(key, event.action, static_cast<std::uint32_t>(event.type), object,
                                 key, kEveryClient, flag);
        out << "LAN (133lt4): HotboxMsg " << static_cast<unsigned>(event.action) << " (type "
            << event.type << ") of object " << object << " for player 0x" << std::hex << key
            << std::dec << " sent to every client (0x1ffff) at frame " << frame() << "\n";
    };
    broadcasts.notify_checkpoint = [&core, &out] {
        core.world_receives().send_notify_checkpoint(core.object_manager().local_player_key());
        out << "LAN (133lt4): 001898f0's MSGGAME_NOTIFY_CHECKPOINT sent to every client (byte +20 "
               "5)\n";
    };
    // The hotbox callback above has already copied frame, so its last user may take it by move. A
    // callback that needs frame has to make its copy before this point.
    broadcasts.respawn = [&core, frame = std::move(frame), &out] {
        const std::uint32_t key = core.object_manager().local_player_key();
        core.world_receives().send_respawn(key, 0);
        out << "LAN (134lt15): 00177c60's MSGGAME_RESPAWN for player 0x" << std::hex << key
            << std::dec << " sent to every client (byte +20 5) at frame " << frame() << "\n";
    };
    // Unlike its neighbours this one sends and prints nothing: it runs the clock routine in the
    // core's memory with a single 0 argument and hands back the result.
    broadcasts.frame_stamp = [&core] {
        constexpr std::uint32_t kNetworkClock = 0x0042B1A0;
        const std::uint32_t args[] = {0};
        return core.call(core.memory, kNetworkClock, args);
    };
    return broadcasts;
}

// Each of these callbacks refers to the core, and all but the stamp source to the output stream
// too, so the actor must not call them once those are gone.
void install_player_lan_broadcasts(SoloActorSimulation& player,
                                   const PlayerLanBroadcasts& broadcasts) {
    player.set_network_type3_trigger_sink(broadcasts.type3_trigger);
    player.set_hotbox_event_observer(broadcasts.hotbox_event);
    player.set_network_revive_callback(broadcasts.notify_checkpoint);
    player.set_respawn_callback(broadcasts.respawn);
    player.set_frame_stamp_source(broadcasts.frame_stamp);
}

// The filter passes the host's answer back unchanged. It holds a reference to the host, which
// therefore has to live as long as the paths may still filter messages.
void bind_object_messages(PathWorld& paths, MissionScriptHost& host) {
    paths.set_object_filter([&host](std::uint32_t id, const ObjectMessage& message) {
        return host.deliver_pathed_message(id, message);
    });
}

}  // namespace tovik::play
