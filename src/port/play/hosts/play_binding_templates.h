#pragma once
// The small templates that join the play session's actors and NPC controllers
// to the mission script host. Each installs callbacks that capture the
// services by pointer, so they hold only while the level's objects live.

#include <cstdint>
#include <functional>

#include "hotbox_registry.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

// Installs into the controller a factory of its script message target for
// the script object `key`: the target is live while the object is
// registered, and a message goes to the object's script as a controller
// message ("GameGobjController" when `controller_object` is set).
template <class Controller>
void bind_controller_script_target(Controller& controller, MissionScriptHost& host,
                                   std::uint32_t key, bool controller_object) {
    MissionScriptHost* h = &host;
    const RuntimeObjectHandle handle = host.objects.registry.lookup(key);
    controller.message_target = [h, handle, controller_object] {
        typename Controller::ControllerMessageTarget target;
        target.still_valid = [h, handle] { return h->objects.registry.is_live(handle); };
        target.consumed = [h, handle, controller_object] {
            return h->deliver_controller_message(handle, controller_object);
        };
        return target;
    };
}

// A remote human's actor and controller: the controller as above, and the
// actor's script query and hotbox events to the script receiver of the LAN
// key, which is kept across queued delivery. The receiver is asked for
// first, so a key whose record is no actor stops the binding with the
// host's "HotboxMsg to a non-actor record: <key>" before anything is bound.
template <class Actor, class Controller>
void bind_actor_script_target(Actor& actor, Controller& controller, MissionScriptHost& host,
                              std::uint32_t lan_key, bool controller_object) {
    MissionScriptHost* h = &host;
    const MissionScriptHost::RetainedActorReceiver receiver = host.hotbox_receiver(lan_key);
    bind_controller_script_target(controller, host, lan_key, controller_object);
    actor.set_script_query([h, receiver] {
        return h->deliver_actor_message_retained("Message", [receiver] { return receiver; });
    });
    actor.set_hotbox_event_receiver([h, receiver](const HotboxActorEvent& event) {
        return h->deliver_actor_hotbox(receiver, event.action);
    });
}

// The console globals of the level memory the network bindings read.
inline constexpr std::uint32_t kBindingSessionHost = 0x005721C0;

// A remote human's weapon-visibility changes reach the scripts only on the
// session host, while the LAN key still names the same human block and that
// block is owned by another console; the change then goes to the key's
// script object as WeaponVisChangeMsg. `owner_token` answers the token of
// the key's registered block.
template <class Actor>
void bind_network_visibility(Actor& actor, lan::LanNetCore& core, MissionScriptHost& host,
                             std::uint32_t lan_key, std::uint32_t raw_block,
                             std::function<std::uint64_t()> owner_token) {
    lan::LanNetCore* c = &core;
    MissionScriptHost* h = &host;
    actor.set_weapon_visibility_receiver(
        [c, h, lan_key, raw_block, owner_token = std::move(owner_token)](std::int32_t visibility) {
            if (c->object_manager().human_block_of_key(lan_key) != raw_block) return false;
            if (c->memory.read(kBindingSessionHost, 1) == 0) return false;
            const std::optional<bool> differs =
                c->object_manager().npc_block_owner_differs(lan_key, owner_token ? owner_token() : 0);
            if (!differs || !*differs) return false;
            return h->deliver_weapon_vis_change(visibility, lan_key);
        });
}

}  // namespace tovik::play
