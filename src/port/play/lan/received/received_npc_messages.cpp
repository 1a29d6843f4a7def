#include "received_npc_messages.h"
#include "lan_net_received.h"

#include <bit>
#include <sstream>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "hotbox_registry.h"
#include "mission_script_host.h"
#include "mission_script_npcs.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "peer_message_rejected.h"
#include "play_lan_bindings.h"
#include "solo_actor_simulation.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

namespace tovik::play {

namespace {

bool in(std::uint8_t type, std::initializer_list<int> types) {
    for (const int t : types)
        if (t == type) return true;
    return false;
}

bool remote_switch_takes(std::uint8_t type) { return in(type, {7, 14, 24, 33, 42, 45, 46, 50, 51, 52, 55, 57}); }

bool owner_switch_takes(std::uint8_t type) {
    return (type >= 1 && type <= 4) || (type >= 6 && type <= 18) || (type >= 20 && type <= 22) ||
           (type >= 24 && type <= 26) || (type >= 30 && type <= 33) || type == 36 || type == 37 ||
           (type >= 39 && type <= 42) || type == 44 || (type >= 46 && type <= 49) || (type >= 51 && type <= 57) ||
           type == 59;
}

// A remote human's proxy figure carries its player's key: a client byte of
// 1 to 4 over 0x000001.
bool player_key(std::uint32_t key) { return (key & 0x00FFFFFFu) == 1 && (key >> 24) >= 1 && (key >> 24) <= 4; }

std::string hex_of(std::uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// NPC message 42: another console's scripts made its NPC (a) interactable,
// a type-3 hotbox (b) around it; this console puts the same box around its
// copy of the NPC. What this console cannot do with the message (its NPC is
// not here or takes no triggers, the box is already here) drops it with its
// line: a peer's hotbox never ends the level.
void receive_npc_hotbox(ReceivedNpcMessages& messages, const lan::RemoteNpcMessage& message,
                        std::ostream& out, std::uint32_t frame) {
    const std::uint32_t object = message.first;
    const std::uint32_t hotbox = message.second;
    const auto drop = [&](const std::string& why) { out << ": dropped, " << why << " at frame " << frame << "\n"; };
    MissionScriptHost* scripts = messages.scripts;
    const auto known = [scripts](std::uint32_t id) {
        return scripts != nullptr &&
               (scripts->objects.registry.has_registration(id) || scripts->objects.kinds.contains(id));
    };
    ActorWorldScriptNpcs* npcs = messages.script_npcs;
    const std::optional<std::uint64_t> source = npcs != nullptr ? npcs->live_npc_actor(object) : std::nullopt;
    if (!source) {
        // Only an NPC is made interactable; another object the scripts know
        // has no transform or bounds this level hosts for a hotbox.
        if (known(object)) {
            drop("GOBJ 0x" + hex_of(object) + " is no live NPC here (00170360: a live GOBJ payload without hosted "
                 "transform/GetBBox)");
            return;
        }
        out << ": payload a GOBJ missing (0040c540), nothing at frame " << frame << "\n";
        return;
    }
    if (!npcs->is_trigger_npc(*source)) {
        drop("the hotbox's NPC is a human without a hosted trigger receiver (00172598)");
        return;
    }
    if (scripts == nullptr || messages.world == nullptr) {
        drop("this level runs no mission scripts to name the hotbox (00170360)");
        return;
    }
    lan::LanNetCore& core = binding_core(messages.core, "receive_remote_npc_message");
    HotboxRegistry& boxes = messages.world->actor(messages.player).hotboxes();
    // An ID with the top bit is a script projection, never an object's.
    if ((hotbox & 0x80000000u) != 0) {
        drop("hotbox 0x" + hex_of(hotbox) + " is no object ID (00170360)");
        return;
    }
    if (hotbox == 0 || known(hotbox) || boxes.find_box(static_cast<std::int32_t>(hotbox)) ||
        core.object_manager().received_hotbox_blocks.contains(hotbox)) {
        drop("hotbox 0x" + hex_of(hotbox) + " is zero or already here (00170360)");
        return;
    }
    // The core first: a key its network map already gives another object
    // refuses the box before the scripts or the hotbox table hold it.
    try {
        core.object_manager().register_received_hotbox(hotbox);
    } catch (const std::runtime_error& e) {
        drop(e.what());
        return;
    }
    const HotboxBounds box = interact_hotbox_bounds(npcs->interact_bounds(object));
    scripts->register_received_npc_hotbox(hotbox);
    messages.world->actor(messages.player)
        .add_network_npc_box(static_cast<std::int32_t>(hotbox), static_cast<std::int32_t>(object), box.min, box.max);
    out << ": network type-3 hotbox 0x" << hex_of(hotbox) << " linked to GOBJ 0x" << hex_of(object) << " at frame "
        << frame << "\n";
}

}  // namespace

void receive_remote_npc_message(ReceivedNpcMessages& messages, const lan::RemoteNpcMessage& message,
                                std::uint32_t frame) {
    std::ostream& out = binding_out(messages.out, "receive_remote_npc_message");
    if (messages.rosters == nullptr || messages.keys == nullptr)
        throw std::logic_error("receive_remote_npc_message without the rosters and the actor key map");
    const std::uint8_t type = message.type;
    out << "LAN (134lt6): cNetNPCMsgs type 0x" << hex_of(type) << " for +c 0x" << hex_of(message.npc_key)
        << " (a 0x" << hex_of(message.first) << ", b 0x" << hex_of(message.second) << ")";
    const auto actor = messages.keys->actor_of_lan_key(message.npc_key, true, message.object);
    netbind::NpcFigure* figure = nullptr;
    if (actor)
        for (std::uint64_t i = 0; i < messages.rosters->npc_figures().size(); ++i)
            if (messages.rosters->figure(i).actor == *actor) figure = &messages.rosters->figure(i);
    if (figure == nullptr || !figure->controller) {
        out << ": no controller here (002d63e0 does nothing) at frame " << frame << "\n";
        return;
    }
    NpcAiController& controller = *figure->controller;
    const bool remote = controller.remote != 0 || player_key(figure->key);
    if (!(remote ? remote_switch_takes(type) : owner_switch_takes(type))) {
        out << ": original controller switch does nothing at frame " << frame << "\n";
        return;
    }
    // The script NPCs' routine of the message, which the local script
    // method runs too; an NPC they do not hold (or a type their routine does
    // not take) raises the branch's error.
    const auto script_npcs = [&](const char* error) -> ActorWorldScriptNpcs& {
        if (messages.script_npcs == nullptr) throw std::runtime_error(error);
        return *messages.script_npcs;
    };
    const auto answered = [](bool applied, const char* error) {
        if (!applied) throw std::runtime_error(error);
    };
    const auto script_method = [&](const char* error) {
        answered(script_npcs(error).receive_npc_method_002d63e0(*actor, type, message.first), error);
    };
    // A node this console's graph does not have is the sender's fault: the
    // message is dropped with its line, not the level.
    const auto node_known = [&](std::uint32_t word) {
        const auto node = static_cast<std::int32_t>(word);
        if (node >= 0 && node < controller.nodes.node_count()) return true;
        out << ": node " << node << " outside this level's " << controller.nodes.node_count()
            << " path nodes, dropped at frame " << frame << "\n";
        return false;
    };
    if (!remote && type >= 8 && type <= 13) {
        if (!controller.apply_owner_method(type, static_cast<std::int32_t>(message.first),
                                           static_cast<std::int32_t>(message.second)))
            throw std::runtime_error("002d63e0: active NPC owner method lost its controller role");
        out << ": active aim/fire state applied without echo at frame " << frame << "\n";
        return;
    }
    // The live object an object identifier of the message names here. A
    // peer's identifier this level cannot resolve drops the message with its
    // line instead of ending the level.
    std::optional<std::optional<std::uint64_t>> looked_up;
    const auto target_of = [&](std::uint32_t id) -> bool {
        if (!messages.method_target) {
            out << ": dropped, this level has no lookup of the objects it names at frame " << frame << "\n";
            return false;
        }
        try {
            looked_up = messages.method_target(id);
        } catch (const std::runtime_error& e) {
            out << ": dropped, " << e.what() << " at frame " << frame << "\n";
            return false;
        }
        return true;
    };
    if (!remote) {
        if (in(type, {16, 17, 18, 20, 21, 22, 26})) {
            constexpr const char* error = "002d63e0: active NPC motion method target missing from the script actor host";
            answered(script_npcs(error).receive_motion(*actor, type, message.first, message.second), error);
            out << ": active NPC look/travel/action/movement method applied without owner echo at frame " << frame
                << "\n";
            return;
        }
        if (type == 39 || type == 40) {
            constexpr const char* error = "002d63e0: active deactivation target has no script actor host";
            ActorWorldScriptNpcs& npcs = script_npcs(error);
            if (type == 40 && !target_of(message.first)) return;
            answered(npcs.receive_deactivation(*actor, type, message.first,
                                               type == 40 ? *looked_up : std::nullopt),
                     error);
            out << ": NPC deactivation method handled at frame " << frame << "\n";
            return;
        }
        if (type == 30) {
            constexpr const char* error = "002d63e0: active grenade target has no script actor host";
            ActorWorldScriptNpcs& npcs = script_npcs(error);
            if (!target_of(message.first)) return;
            answered(npcs.receive_grenade_target(*actor, message.first, message.second, message.third, *looked_up),
                     error);
            out << ": NPC grenade target " << (looked_up->has_value() ? "applied" : "lookup missing, skipped")
                << " at frame " << frame << "\n";
            return;
        }
        if (type == 14 || type == 15) {
            constexpr const char* error = "002d63e0: active NPC look target missing from the script actor host";
            if (!target_of(message.first)) return;
            if (!looked_up->has_value()) {
                out << ": 0040c540 of look GOBJ +c finds nothing at frame " << frame << "\n";
                return;
            }
            answered(script_npcs(error).receive_look(*actor, type, message.first, message.second, message.third,
                                                     *looked_up),
                     error);
            out << ": active NPC look/facial method applied without owner echo at frame " << frame << "\n";
            return;
        }
        if (in(type, {1, 2, 3, 4, 6, 37, 41, 44, 47, 48, 49, 53, 54})) {
            constexpr const char* error = "002d63e0: active NPC path method target missing from the script actor host";
            ActorWorldScriptNpcs& npcs = script_npcs(error);
            const bool named = in(type, {3, 37, 41, 44}) || (type == 53 && message.first != 0xFFFFFFFFu);
            if (named) {
                if (!target_of(message.first)) return;
                // Only the resend goes on without its object: the awareness
                // changes have nothing to change, and the carry and the move
                // would dereference the missing body or object.
                if (!looked_up->has_value() && type != 53) {
                    out << ": 0040c540 of awareness GOBJ +c finds nothing at frame " << frame << "\n";
                    return;
                }
            }
            // A body to carry that is no body here (a door, a pickup) is
            // the sender's fault too.
            if (type == 37 && !npcs.carries_body(**looked_up)) {
                out << ": dropped, GOBJ 0x" << hex_of(message.first) << " is no body a carry can take here at frame "
                    << frame << "\n";
                return;
            }
            if (in(type, {6, 47, 48, 49}) && !node_known(message.first)) return;
            if ((type == 1 && message.second != 0xFFFFFFFFu && !node_known(message.second)) ||
                (type == 37 && !node_known(message.second)))
                return;
            answered(npcs.receive_path_method(*actor, type, message.first, message.second,
                                              named ? *looked_up : std::nullopt),
                     error);
            out << ": active NPC path/awareness method applied without cNetNPC owner echo at frame " << frame
                << "\n";
            return;
        }
    } else if (type == 14) {
        // The owner's NPC looks: this console's copy looks with it through
        // the combat's actions, which a level without combat does not run.
        if (!messages.queue_actor_action) {
            out << ": dropped, this level runs no actor actions (no combat) for the head look at frame " << frame
                << "\n";
            return;
        }
        bool unresolved = false;
        const std::optional<NpcAiSend> action = received_head_look(
            message.first, message.second, message.third, [&](std::uint64_t id, std::uint64_t, std::uint64_t) {
                unresolved = !target_of(static_cast<std::uint32_t>(id));
                return !unresolved && looked_up->has_value();
            });
        if (unresolved) return;
        if (action) {
            // The combat knows fewer objects than the message lookup (a
            // host object it does not aim at): its refusal drops the look.
            try {
                messages.queue_actor_action(*actor, *action);
            } catch (const lan::PeerMessageRejected& refusal) {
                out << ": " << refusal.what() << " at frame " << frame << "\n";
                return;
            }
        }
        out << (action ? ": remote head-look action queued" : ": missing look GOBJ, no action") << " at frame "
            << frame << "\n";
        return;
    }
    if (type == 42) {
        receive_npc_hotbox(messages, message, out, frame);
        return;
    }
    if (in(type, {24, 33, 46, 57})) {
        if (messages.world == nullptr)
            throw std::logic_error("receive_remote_npc_message without the actor world");
        SoloActorSimulation& simulation = messages.world->actor(*actor);
        controller.apply_received_state(simulation, type, message.first != 0);
        out << ": quiet state effect; pickupable " << static_cast<int>(simulation.pickupable())
            << ", disguise " << static_cast<int>(simulation.has_disguise()) << ", invulnerable "
            << static_cast<int>(simulation.health().invulnerable) << ", flags141 0x"
            << hex_of(controller.component.ai_flags) << " at frame " << frame << "\n";
        return;
    }
    if (type == 7 && !node_known(message.first)) return;
    if (in(type, {7, 51, 52})) {
        script_method("002d63e0: NPC method target missing from the script actor host");
        out << ": " << (remote ? "remote" : "active") << " NPC method applied; radius squared "
            << controller.component.activation_radius_sq << " at frame " << frame << "\n";
        return;
    }
    if (!remote && in(type, {25, 31, 32, 36, 56})) {
        script_method("002d63e0: active Kill/weapon/SetTeam/SetHitPoints target has no script actor host");
        out << ": active NPC Kill/weapon/SetTeam/SetHitPoints applied at frame " << frame << "\n";
        return;
    }
    if (type == 55) {
        set_skill(controller.component, std::bit_cast<float>(message.first));
        lan::LanNetCore& core = binding_core(messages.core, "receive_remote_npc_message");
        if (core.memory.read(0x005721C0, 1) != 0) core.level_network().send_npc_message(message.npc_key, 55, 4, message.first, 0, 0);
        out << ": skill " << controller.component.skill << " at frame " << frame << "\n";
        return;
    }
    if (type == 45) {
        // Another console's NPC reached a node: the one this console steers
        // stands there now.
        if (!node_known(message.first)) return;
        const auto node = static_cast<std::int32_t>(message.first);
        controller.remote_set_node(node);
        out << ": cNetNPC_NodeReachedByLocalNpc 002d3ff0 node " << node << " at frame " << frame << "\n";
        return;
    }
    if (type == 50) {
        if (!target_of(message.first)) return;
        if (messages.world == nullptr)
            throw std::logic_error("receive_remote_npc_message without the actor world");
        // The owner's NPC follows object a, or stops when a names nothing
        // live here: byte 4 of the follow word says whether it has a target.
        const bool follows = looked_up->has_value();
        const std::uint64_t word = follows ? (std::uint64_t{1} << 32 | message.first) : 0;
        controller.remote_follow(messages.world->actor(*actor), word, std::bit_cast<float>(message.second),
                                 std::bit_cast<float>(message.third));
        out << ": cNetNPC_NetFollow 002d2ca0 ";
        if (follows)
            out << "follows actor id " << message.first;
        else
            out << "stops (no target)";
        out << " at frame " << frame << "\n";
        return;
    }
    if (type == 59) {
        if (message.second == 0xFFFFFFFFu) {
            out << ": b -1, nothing at frame " << frame << "\n";
            return;
        }
        if (!target_of(message.second)) return;
        const std::optional<std::uint64_t> target = *looked_up;
        if (!target) {
            out << ": 0040c540 of b finds nothing at frame " << frame << "\n";
            return;
        }
        if (messages.world == nullptr)
            throw std::logic_error("receive_remote_npc_message without the actor world");
        // A level whose NPCs do not perceive (no --npc-perception) has no
        // ears for a sound another console sends this console's NPC.
        if (controller.perception_link == nullptr) {
            out << ": dropped, this console's NPC does not perceive, so it hears nothing at frame " << frame
                << "\n";
            return;
        }
        const auto cause = static_cast<std::uint8_t>(message.first & 0xFF);
        controller.hear_landed_projectile(messages.world->actor(*actor), cause, *target, 0.0f);
        out << ": the owner's AI heard cause " << static_cast<int>(cause) << " from GOBJ handle " << *target
            << " (Hear +d0) at frame " << frame << "\n";
        return;
    }
    throw std::logic_error("receive_remote_npc_message: type " + std::to_string(type) + " reached no branch");
}

void bind_received_npc_messages(lan::LanNetCore& core, ReceivedNpcMessages& messages) {
    ReceivedNpcMessages* bound = &messages;
    core.session().bind_npc_receiver([bound](const lan::RemoteNpcMessage& message) {
        if (bound->keys == nullptr || bound->rosters == nullptr || !bound->frame_count)
            throw std::logic_error("the NPC message receiver without the rosters, the key map and the frame");
        const auto actor = bound->keys->actor_of_lan_key(message.npc_key, true, message.object);
        if (!actor) return false;
        bool controlled = false;
        for (const netbind::NpcFigure& f : bound->rosters->npc_figures())
            if (f.actor == *actor && f.controller) controlled = true;
        if (!controlled) return false;
        receive_remote_npc_message(*bound, message, bound->frame_count());
        return true;
    });
}

void list_empty_received_npc_hooks(const ReceivedNpcMessages& messages, EmptyHostSlots& empty) {
    list_if_empty(empty, messages.method_target, "ReceivedNpcMessages", "method_target",
                  "002d63e0's object lookup of the objects a received NPC message names (0040c540)");
    list_if_empty(empty, messages.queue_actor_action, "ReceivedNpcMessages", "queue_actor_action",
                  "the combat session's actor actions, which take a remote NPC's received head look");
}

}  // namespace tovik::play
