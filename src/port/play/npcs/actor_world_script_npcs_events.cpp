// The script NPCs' event wiring: the receivers that turn the player's and the
// NPCs' actor events into deliveries of the mission script host, and the
// routing of the AI notifications and hotbox links they carry.

#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "mission_script_host.h"
#include "npc_ai_controller.h"
#include "play_binding_templates.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

// The message classes of the AI notifications, by console address.
constexpr std::uint32_t kAiActivated = 0x004FF268;
constexpr std::uint32_t kAiDead = 0x004FF278;
constexpr std::uint32_t kAiNewAwareness = 0x004FF298;
constexpr std::uint32_t kAiBodyMoved = 0x004FF2B0;
constexpr std::uint32_t kAiDisguiseTaken = 0x004FF2B8;
constexpr std::uint32_t kAiUnconscious = 0x004FF2C0;
constexpr std::uint32_t kDamageMessage = 0x005716F0;

// Keeps only the low eight bits and ignores the sign: 0x102 becomes 2 and -1 becomes 0xFF.
std::uint8_t low_byte_of(std::int32_t value) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

// The damage notification's two bytes: the damage type, then where it hit.
bool deliver_damage_notification(MissionScriptHost& host, std::optional<std::uint32_t> receiver,
                                 bool unscripted, std::optional<std::uint32_t> attacker,
                                 const ActorAiNotification& n) {
    // Only the low byte of the word is used; the damage type comes from n.byte and n.argument goes
    // through unchanged.
    const auto where = static_cast<std::uint8_t>(n.word & 0xFFu);
    // With an unscripted source the attacker is not passed at all. Both callers hand in no
    // attacker in that case, because looking up an id for such a source could throw.
    if (unscripted) return host.deliver_unattributed_damage(receiver, n.argument, n.byte, where);
    return host.deliver_damage(receiver, attacker, n.argument, n.byte, where);
}

// The receivers the player and every NPC share: the actor's script query,
// hotbox events, checkpoints and respawns, delivered to script object `id`.
void install_actor_messages(SoloActorSimulation& actor, MissionScriptHost* h, std::uint32_t id) {
    // The lambdas below copy this callable, the id and the host pointer, since they run long after
    // this function has returned. The host is held by raw pointer, so it has to outlive the
    // receivers.
    const auto yes = [] { return true; };
    actor.set_script_query([h, id, yes] { return h->deliver_plain_actor_message(id, yes); });
    actor.set_hotbox_event_receiver([h, id](const HotboxActorEvent& event) {
        return h->deliver_hotbox_to_actor(id, event.action);
    });
    actor.set_checkpoint_query(
        [h, id, yes] { return h->deliver_actor_message(id, "AddCheckpointMsg", yes); });
    actor.set_respawn_query(
        [h, id, yes] { return h->deliver_actor_message(id, "RespawnMsg", yes); });
}

}  // namespace

// An empty result means that connect has not run yet, which is different from a connected host
// with zero nodes.
std::optional<std::size_t> ActorWorldScriptNpcs::script_node_count() const {
    if (mission_host_ == nullptr) return std::nullopt;
    return mission_host_->node_handles.size();
}

// Works before or after connect: the value is kept here for connect to copy, and a connected host
// is updated at once, so that route_ai_notification and the host apply the same limit.
void ActorWorldScriptNpcs::set_node_limit(std::int32_t limit) {
    node_limit_ = limit;
    if (mission_host_ != nullptr) mission_host_->node_limit = limit;
}

// Answers false while no host is connected.
bool ActorWorldScriptNpcs::remote_player(std::uint32_t npc) const {
    return mission_host_ != nullptr && mission_host_->remote_players.contains(npc);
}

// Has three outcomes: no id for the player, an id for a hosted NPC or for an object the id hook
// knows, and an exception for anything else. An empty result therefore means the player, so
// callers must report a missing source separately.
std::optional<std::uint32_t> ActorWorldScriptNpcs::script_id_of(std::uint64_t handle) const {
    if (handle == world_.actor(player_actor_).handle()) return std::nullopt;
    for (const auto& [npc, entry] : entries_) {
        // The index is compared with the world's size first, so an entry that points past the end
        // is passed over instead of being looked up.
        if (entry.actor < world_.size() && world_.actor(entry.actor).handle() == handle) return npc;
    }
    // The hook is asked last, so a hosted NPC's own id wins over it. An empty answer falls through
    // to the exception.
    if (script_id_of_handle_) {
        if (const std::optional<std::uint32_t> id = script_id_of_handle_(handle)) return id;
    }
    std::ostringstream text;
    text << "Script NPCs: an object that is neither the player nor a hosted NPC (handle 0x"
         << std::hex << handle << ")";
    throw std::runtime_error(text.str());
}

// The player and the hosted NPCs are ruled out before the hook is asked, so the hook cannot
// reclassify them. Without a hook no source counts as unscripted, and an unknown handle then makes
// script_id_of throw.
bool ActorWorldScriptNpcs::unscripted_source(std::uint64_t handle) const {
    if (!unscripted_source_hook_) return false;
    if (handle == world_.actor(player_actor_).handle()) return false;
    for (const auto& [npc, entry] : entries_) {
        if (entry.actor < world_.size() && world_.actor(entry.actor).handle() == handle) {
            return false;
        }
    }
    return unscripted_source_hook_(handle);
}

// Needs a connected host, which is dereferenced unchecked. The result is the host's answer, or
// false when the notification is dropped here. The order of the tests matters: damage first, then
// remote NPCs, then unscripted sources, then the single message classes.
bool ActorWorldScriptNpcs::route_ai_notification(std::uint32_t npc, const ActorAiNotification& n) {
    MissionScriptHost& host = *mission_host_;
    const std::uint64_t source = n.sender;
    // The id is empty both for no source and for the player, so deliveries pass a flag beside it.
    // Sender 0 gives false and no id, the player gives true and no id, and NPC 12 gives true and
    // 12.
    const auto source_id = [&]() -> std::optional<std::uint32_t> {
        return source != 0 ? script_id_of(source) : std::nullopt;
    };
    // Damage is handled ahead of the remote test below, so a remotely driven NPC's script still
    // receives it while its other notifications are dropped.
    if (n.key == kDamageMessage) {
        const bool unscripted = unscripted_source(source);
        return deliver_damage_notification(host, npc, unscripted,
                                           unscripted ? std::nullopt : script_id_of(source), n);
    }
    if (remote_player(npc)) return false;
    const bool source_optional = n.byte != 0;
    // A source the scripts have no object for (a fire) is reported as none;
    // a death says so itself.
    if (n.key != kAiDead && source != 0 && unscripted_source(source)) {
        // The copy is routed once more and no further, because a sender of 0 fails the test above.
        // Setting the byte marks the source as optional; without it the awareness, body and
        // disguise cases would look up an id for handle 0.
        ActorAiNotification unnamed = n;
        unnamed.sender = 0;
        unnamed.byte = 1;
        return route_ai_notification(npc, unnamed);
    }
    switch (n.key) {
        case kAiDead:
            if (source != 0 && unscripted_source(source)) {
                return host.deliver_ai_dead_unattributed(npc, low_byte_of(n.argument));
            }
            return host.deliver_ai_dead(npc, source != 0, source_id(), low_byte_of(n.argument));
        case kAiNewAwareness:
        case kAiBodyMoved:
        case kAiDisguiseTaken: {
            // A zero byte means a source is required, so its handle is looked up whatever it is.
            // With a nonzero byte, sender 0 gives no id and named false, while any other sender is
            // looked up as usual.
            const bool named = !source_optional || source != 0;
            const std::optional<std::uint32_t> id =
                named ? script_id_of(source) : std::optional<std::uint32_t>();
            if (n.key == kAiNewAwareness) {
                return host.deliver_ai_new_awareness(npc, id, low_byte_of(n.argument), named);
            }
            if (n.key == kAiBodyMoved) {
                return host.deliver_ai_body_moved(npc, id, low_byte_of(n.argument), named);
            }
            return host.deliver_ai_disguise_taken(npc, id, named);
        }
        case kAiUnconscious:
            return host.deliver_ai_unconscious(npc, source != 0, source_id());
        default:
            break;
    }
    // A negative limit means no limit. With a limit of 10, values 0 to 9 pass and 10 is dropped.
    // The cases above have already returned, so the limit touches only the keyed notices.
    if (node_limit_ >= 0 && n.first >= node_limit_) return false;
    // Only an activation whose byte is nonzero carries its real source. Every other keyed notice
    // goes out with no id and a true flag, the same pair the player produces.
    if (n.key == kAiActivated && source_optional) {
        return host.deliver_ai_keyed_notice(npc, n.key, n.first, source_id(), source != 0);
    }
    return host.deliver_ai_keyed_notice(npc, n.key, n.first, std::nullopt, true);
}

// The host pointer is stored before anything else because connect_one and remote_player read it.
// Entries present at this moment are wired here, and the host must outlive them all.
void ActorWorldScriptNpcs::connect(MissionScriptHost& host) {
    mission_host_ = &host;
    host.node_limit = node_limit_;
    for (const auto& [npc, entry] : entries_) connect_one(npc, entry);
    SoloActorSimulation& player = world_.actor(player_actor_);
    const std::uint32_t id = host.objects.player_id;
    MissionScriptHost* h = &host;
    install_actor_messages(player, h, id);
    // The player accepts damage only; any other class throws. The empty receiver passed to the
    // delivery stands for the player, where an NPC would pass its id.
    player.set_ai_notification_receivers(
        [this, h](const ActorAiNotification& n) {
            if (n.key != kDamageMessage) {
                throw std::runtime_error(
                    "Script NPCs: an AI notification queued to the player actor");
            }
            const bool unscripted = unscripted_source(n.sender);
            return deliver_damage_notification(*h, std::nullopt, unscripted,
                                               unscripted ? std::nullopt : script_id_of(n.sender),
                                               n);
        },
        nullptr);
}

// Needs the host pointer set and a controller in the entry. The hooks capture the npc id and not
// the entry, so they do not depend on the reference passed in.
void ActorWorldScriptNpcs::connect_one(std::uint32_t npc, const Entry& entry) {
    MissionScriptHost* h = mission_host_;
    NpcAiController& c = *entry.controller;
    SoloActorSimulation& a = world_.actor(entry.actor);
    // The remote state is handed over once, as it stands now, whereas the hooks further down ask
    // again at each event.
    play::bind_controller_script_target(c, *h, npc, remote_player(npc));
    c.local_conversion_hook = [h, npc] { h->reattach_npc_script(npc); };
    install_actor_messages(a, h, npc);
    a.set_link_query([h, npc](bool enable) { return h->deliver_ai_link(npc, enable); });
    a.set_trigger_event_query([h, npc](const HotboxType3Trigger& trigger) {
        return h->deliver_type3_hotbox_trigger(npc, static_cast<std::uint32_t>(trigger.zero0),
                                               static_cast<std::uint32_t>(trigger.zero1),
                                               static_cast<std::uint32_t>(trigger.box_id));
    });
    a.set_ai_notification_receivers(
        [this, npc](const ActorAiNotification& n) { return route_ai_notification(npc, n); },
        nullptr);
    a.set_npc_query([h, npc] { return h->deliver_notify_checkpoint(npc); });
    // An interact object the NPC triggers hears it from the NPC.
    a.set_trigger_receiver([h, npc](const HotboxTrigger& trigger) {
        return h->deliver_gobj_trigger_event(static_cast<std::uint32_t>(trigger.target),
                                             static_cast<std::uint32_t>(trigger.message),
                                             {npc, static_cast<std::uint32_t>(trigger.value)});
    });
    // The hook is read when a trigger arrives, so it may be installed or replaced after
    // connecting. Without one the trigger counts as not handled.
    a.set_hotbox_trigger_receiver([this, npc](const HotboxTrigger& trigger) {
        return hotbox_trigger_hook_ ? hotbox_trigger_hook_(npc, trigger) : false;
    });
    a.set_handle_receiver([this, npc](std::uint64_t value, std::int32_t word) {
        if (handle_hook_) handle_hook_(npc, value, word);
    });
    // A source of 0 is reported as no source. Any other handle must be one that script_id_of can
    // resolve, or the exception leaves through this hook.
    c.weapon_fired_hook = [this, h, npc](std::uint64_t source, std::uint8_t thrown,
                                         std::int32_t weapon, std::int32_t count) {
        if (remote_player(npc)) return false;
        const std::optional<std::uint32_t> id =
            source != 0 ? script_id_of(source) : std::optional<std::uint32_t>();
        return h->deliver_ai_weapon_fired(npc, source != 0, id, thrown, weapon, count);
    };
    // The source is looked up without a test for 0, so the controller has to supply a handle that
    // script_id_of knows.
    c.dead_object_hook = [this, h, npc](std::uint64_t source) {
        if (remote_player(npc)) return false;
        return h->deliver_ai_pickupable_awareness(npc, script_id_of(source));
    };
    c.mode_change_hook = [this, h, npc](std::uint8_t mode) {
        if (remote_player(npc)) return false;
        return h->deliver_ai_mode_change(npc, mode);
    };
    c.time_elapsed_hook = [this, h, npc] {
        if (remote_player(npc)) return false;
        return h->deliver_ai_time_elapsed(npc);
    };
}

// The handler is stored before the sinks are set and the list is replayed, since both paths
// consult it. There is one handler for the whole object, so a later call replaces it for actors
// connected earlier too.
void ActorWorldScriptNpcs::connect_hotbox_links(
    SoloActorSimulation& actor, std::function<bool(const HotboxLinkMessage&)> handler) {
    hotbox_link_handler_ = std::move(handler);
    actor.set_hotbox_link_sink([this](const HotboxLinkMessage& m) { route_hotbox_link(m); });
    actor.set_type3_trigger_sinks(
        [this](const HotboxType3Trigger& trigger) { route_type3_trigger(trigger); }, nullptr);
    // Links already in the actor's list are routed right away, through the same path as those the
    // sink will receive later.
    for (const SoloActorSimulation::HotboxListEntry& e : actor.hotbox_list()) {
        route_hotbox_link(HotboxLinkMessage{e.box, static_cast<std::int32_t>(e.key),
                                            static_cast<std::uint8_t>(e.zero0),
                                            static_cast<std::int32_t>(e.zero1), e.one});
    }
}

// A hosted NPC takes its link directly; the handler is asked only about other targets, and a true
// answer ends the routing. If it declines, the target still goes to npc_entry below.
void ActorWorldScriptNpcs::route_hotbox_link(const HotboxLinkMessage& m) {
    const auto target = static_cast<std::uint32_t>(m.target);
    if (!entries_.contains(target) && hotbox_link_handler_ && hotbox_link_handler_(m)) return;
    // Outside a network game the owner is none (-1). In one, the link names
    // the owner of its occupant: a remote occupant's key, or the local
    // player's when the occupant is this console's.
    std::int32_t owner = -1;
    if (link_net) {
        if (!link_net->activate_link) {
            throw std::runtime_error(
                "Script NPCs: a network game's hotbox link message without 003fb340");
        }
        owner = link_net->activate_link(
            m.zero != 0 ? std::optional(static_cast<std::uint32_t>(m.zero)) : std::nullopt);
    }
    // An owner of -1 enters the queue as 0xFFFFFFFF.
    world_.actor(npc_entry(target).actor)
        .queue_link_message(m.enable, static_cast<std::uint32_t>(owner));
}

// A resolver, when set, replaces the entry table completely, even if it finds nothing. A live
// target gets the trigger queued; otherwise the fallback is asked, and if it declines, a resolver
// that is set turns the miss into an exception.
void ActorWorldScriptNpcs::route_type3_trigger(const HotboxType3Trigger& trigger) {
    const auto npc = static_cast<std::uint32_t>(trigger.target);
    std::optional<std::uint64_t> actor;
    if (npc_actor_resolver_) {
        actor = npc_actor_resolver_(npc);
    } else if (const Entry* entry = find_entry(npc)) {
        actor = entry->actor;
    }
    if (actor && live(*actor)) {
        const auto* item = world_.actor(*actor).is_player() ? nullptr : entry_of_actor(*actor);
        if (item == nullptr || item->second.controller->standin != 0 ||
            remote_player(item->first)) {
            throw std::runtime_error(
                "00172598: resolved human has no hosted type-3 trigger receiver");
        }
        world_.actor(*actor).queue_trigger_event(trigger);
        return;
    }
    if (type3_trigger_fallback_ && type3_trigger_fallback_(trigger)) return;
    if (npc_actor_resolver_) {
        throw std::runtime_error(
            "00172598: trigger target has no live actor or hosted GOBJ receiver");
    }
    world_.actor(npc_entry(npc).actor).queue_trigger_event(trigger);
}

}  // namespace tovik
