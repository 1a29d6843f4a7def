#pragma once
// The mission scripts' NPCs of one level, carried out on the local NPC AI.
// The play session builds one per level over its actor world and NPC AI
// system, registers every authored NPC with `add` right after creating its
// controller and actor, and hands it to the mission script world; the NPC
// natives then name NPCs by number and this object finds the actor and the
// controller. In a network game an operation on an NPC that another peer
// drives also goes out as a cNetNPCMsgs message through the senders the
// network binding installs.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "host_slot.h"
#include "hotbox_registry.h"
#include "mission_script_npcs.h"
#include "solo_actor_frame.h"

namespace tovik {

class ActorWorld;
class MissionScriptHost;
class NpcAiController;
class SoloActorSimulation;
struct ActorAiNotification;

class ActorWorldScriptNpcs final : public MissionScriptNpcs {
public:
    struct Entry {
        std::uint64_t actor = 0;
        NpcAiController* controller = nullptr;
    };
    // Follow in a network game: the sender gets the actor, the target, the
    // two floats and whether the NPC is driven by another peer.
    struct FollowSend {
        std::function<void(std::uint64_t actor, std::optional<std::uint32_t> target, float, float,
                           bool remote)>
            send;
        std::uint8_t hosting = 1;
    };
    using PlayerSlots = std::array<std::optional<std::uint64_t>, 4>;
    // The activation-link hooks of a network game.
    struct LinkNet {
        std::function<std::int32_t(std::optional<std::uint32_t> owner)> activate_link;
        std::uint8_t hosting = 0;  // this peer hosted the session when the binding built it
        std::function<void(std::uint64_t actor, std::int32_t slot)> activate_global;
        std::function<bool(std::uint64_t actor, std::int32_t slot)> deactivate_request;
        std::function<std::optional<std::int32_t>(std::int32_t slot)> slot_owner;
    };
    // What the play session's reset host built: the same actor key with a
    // new controller.
    struct ResetActor {
        std::uint64_t actor = 0;
        NpcAiController* controller = nullptr;
    };
    // The play session's reset host: given the NPC, its actor key and the
    // deactivation it must call exactly once, it tears the NPC down and
    // rebuilds it in place.
    using ResetHost = std::function<ResetActor(std::uint32_t npc, std::uint64_t actor,
                                               const std::function<void()>& deactivate)>;
    // Runs the reset step once (in a network game inside the LAN core's load
    // transaction).
    using ResetWrapper = std::function<void(const std::function<void()>& step)>;

    // Fails unless `player_actor` is a player-controlled actor of the world.
    ActorWorldScriptNpcs(ActorWorld& world, NpcAiSystem& ai_system, std::uint64_t player_actor);
    ~ActorWorldScriptNpcs() override;

    // ---- The table ----
    void add(std::uint32_t npc, std::uint64_t actor, NpcAiController& controller);
    void remove(std::uint32_t npc);
    void replace_controller(std::uint32_t npc, NpcAiController* controller);
    const Entry& npc_entry(std::uint32_t npc) const;
    std::uint64_t actor_key(std::uint32_t npc) const;
    NpcAiController& controller_of(std::uint32_t npc) const;
    // The actor registered for the NPC, deleted or not; none for a number
    // the table does not hold.
    std::optional<std::uint64_t> registered_actor(std::uint32_t npc) const;
    std::size_t size() const { return entries_.size(); }

    // ---- Event wiring ----
    // Stores the host, hands it `node_limit`, wires every NPC in number
    // order, then the player's receivers. NPCs added later are wired by
    // `add`, a replaced controller by `replace_controller`.
    void connect(MissionScriptHost& host);
    // Installs on the actor (the player's) a hotbox link sink that routes
    // link messages to script NPCs, then routes the actor's current hotbox
    // links once.
    void connect_hotbox_links(SoloActorSimulation& actor,
                              std::function<bool(const HotboxLinkMessage&)> handler);
    void route_hotbox_link(const HotboxLinkMessage& message);
    // A type-3 hotbox trigger for an NPC (also received from peers).
    void route_type3_trigger(const HotboxType3Trigger& trigger);
    bool route_ai_notification(std::uint32_t npc, const ActorAiNotification& notification);
    // The script object ID of an actor handle; empty for the player.
    std::optional<std::uint32_t> script_id_of(std::uint64_t handle) const;
    // A source the scripts do not know (neither the player nor a script NPC)
    // that the play session's hook calls unscripted.
    bool unscripted_source(std::uint64_t handle) const;

    // ---- cNetNPCMsgs that other peers send about this peer's script NPCs ----
    // Each finds the NPC by its actor key and answers false when none has it;
    // `handle` is the world handle the binding resolved from the message's
    // object word (empty when it found none).
    bool receive_npc_method_002d63e0(std::uint64_t actor, std::uint8_t type, std::uint32_t word);
    bool receive_motion(std::uint64_t actor, std::uint8_t type, std::uint32_t a, std::uint32_t b);
    bool receive_look(std::uint64_t actor, std::uint8_t type, std::uint32_t first,
                      std::uint32_t second, std::uint32_t third,
                      std::optional<std::uint64_t> handle);
    bool receive_grenade_target(std::uint64_t actor, std::uint32_t first, std::uint32_t second,
                                std::uint32_t third, std::optional<std::uint64_t> handle);
    bool receive_deactivation(std::uint64_t actor, std::uint8_t type, std::uint32_t word,
                              std::optional<std::uint64_t> handle);
    bool receive_path_method(std::uint64_t actor, std::uint8_t type, std::uint32_t first,
                             std::uint32_t second, std::optional<std::uint64_t> handle);
    // Whether `handle` names a body a carry can take here: the player's or
    // a script NPC's.
    bool carries_body(std::uint64_t handle) const;
    // Engages the activation-link hooks and makes every NPC actor's link
    // messages (and those of NPCs added later) go to `receive_link_net`.
    void set_link_net(LinkNet value);
    // A link message of NPC `npc`'s actor in a network game: 0 nothing done
    // here, 3 activated, 4 deactivation refused, 5 deactivated through the
    // network.
    SoloActorFrame::LinkMessageEvent::Effect receive_link_net(std::uint32_t npc, bool activate,
                                                              std::int32_t owner);
    // Whether a received type-3 hotbox link may go to this actor: a live
    // script NPC that is neither a stand-in nor a remote player.
    bool is_trigger_npc(std::uint64_t actor) const;
    // The live actor of an NPC number, through `npc_actor_resolver` when set.
    std::optional<std::uint64_t> live_npc_actor(std::uint32_t npc) const;
    void set_npc_actor_resolver(std::function<std::optional<std::uint64_t>(std::uint32_t)> value) {
        npc_actor_resolver_ = std::move(value);
    }

    // ---- Services of the play session's NPC AI hosts ----
    // The player slot nearest the actor (0 without `network_players`).
    std::int32_t closest_player_slot(std::uint64_t actor) const;
    // The squared distance from the actor to the nearest player.
    float closest_player_distance_of(std::uint64_t actor) const;
    // The network identity of a script object (awareness numbering: 0 actor,
    // 1 node, 2 GOB), as messages name targets.
    std::uint32_t owner_of(std::uint32_t npc, const Target& object) const;
    // The world handle of a script object (same numbering); `name` begins
    // the error for a GOB the world does not host.
    std::uint64_t handle_of(std::uint32_t npc, const Target& object, const std::string& name) const;
    // Kill's local part: the NPC event hook with the actor's hit points.
    bool kill_npc(std::uint64_t actor);

    // ---- Setters of the play session's hooks ----
    void set_follow(FollowSend value) { follow = std::move(value); }
    void set_skill_sender(std::function<void(std::uint64_t, float)> value) {
        skill_sender = std::move(value);
    }
    void set_goggles_hook(std::function<void(std::uint64_t, bool)> value) {
        goggles_hook_ = std::move(value);
    }
    void set_npc_event_hook(
        std::function<void(std::uint64_t, std::uint8_t kind, std::uint8_t code, float)> value) {
        npc_event_hook_ = std::move(value);
    }
    void set_node_limit(std::int32_t limit);
    // The number of the population's nodes the scripts' notices may name;
    // none before the mission scripts are connected.
    std::optional<std::size_t> script_node_count() const;
    void set_type3_trigger_fallback(std::function<bool(const HotboxType3Trigger&)> value) {
        type3_trigger_fallback_ = std::move(value);
    }
    void set_script_id_of_handle(std::function<std::optional<std::uint32_t>(std::uint64_t)> value) {
        script_id_of_handle_ = std::move(value);
    }
    void set_unscripted_source_hook(std::function<bool(std::uint64_t)> value) {
        unscripted_source_hook_ = std::move(value);
    }
    void set_trigger_hooks(std::function<bool(std::uint32_t, const HotboxTrigger&)> trigger,
                           std::function<void(std::uint32_t, std::uint64_t, std::int32_t)> handle) {
        hotbox_trigger_hook_ = std::move(trigger);
        handle_hook_ = std::move(handle);
    }
    void set_reset_host(ResetHost value) { reset_host_ = std::move(value); }
    void set_reset_wrapper(ResetWrapper value) { reset_wrapper_ = std::move(value); }
    void set_gob_handle(std::function<std::optional<std::uint64_t>(std::uint32_t)> value) {
        gob_handle_ = std::move(value);
    }
    void set_hotbox_handle(std::function<std::optional<std::uint64_t>(std::uint32_t)> value) {
        hotbox_handle_ = std::move(value);
    }
    void set_sound_handle(std::function<std::optional<std::uint64_t>(std::uint32_t)> value) {
        sound_handle_ = std::move(value);
    }

    // Adds each of the play session's hooks still empty to `empty`.
    void list_empty_hooks(EmptyHostSlots& empty) const;

    // ---- MissionScriptNpcs ----
#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback) \
    result name parameters override;
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT

    // ---- Network members, assigned by the play session's network binding ----
    FollowSend follow;
    std::function<void(std::uint64_t actor)> deactivate_global;
    std::function<std::int32_t(std::uint32_t identity)> owner_slot_of_npc;
    std::function<bool(std::uint64_t actor, std::int32_t slot)> deactivate_local;
    std::function<void(std::uint64_t actor, std::int32_t team)> team_sender;
    std::function<void(std::uint64_t actor, float skill)> skill_sender;

private:
    ActorWorld& world_;
    NpcAiSystem& ai_system_;
    std::uint64_t player_actor_ = 0;

public:
    std::function<PlayerSlots()> network_players;
    std::uint8_t network_game = 0;
    std::uint8_t hosting = 0;
    std::function<void(std::uint64_t, std::uint8_t type, std::uint8_t routing, std::uint32_t)>
        npc_message_sender;
    std::function<void(std::uint64_t, std::uint8_t type, std::uint8_t routing, std::uint32_t,
                       std::uint32_t)>
        path_sender;
    std::function<void(std::uint64_t, std::uint8_t type, std::uint8_t routing, std::uint32_t,
                       std::uint32_t, std::uint32_t)>
        look_sender;
    std::function<std::uint32_t(std::uint64_t actor)> network_key_of;
    // Writes an NPC's word that its network character object publishes
    // (the 16-bit word at +0x30); the network binding installs it.
    std::function<void(std::uint64_t actor, std::int32_t value)> network_state_word;
    std::uint8_t state_network = 0;
    std::function<void(std::uint64_t, std::uint8_t type, std::uint32_t value)> state_sender;
    std::function<void(std::uint64_t actor, std::optional<std::uint32_t> player)> activate_sender;
    std::optional<LinkNet> link_net;

private:
    // What one call may do in a network game: apply here, send, or both.
    struct Gate {
        bool local = true;
        bool send = false;
    };
    struct Looked {
        const Entry* entry = nullptr;
        SoloActorSimulation* sim = nullptr;
        NpcAiController* controller = nullptr;
    };

    // The NPC of a received message that this peer drives.
    struct Received {
        std::uint32_t npc = 0;
        Looked looked;
    };

    Looked look_up(std::uint32_t npc) const;
    // Empty for an actor of no script NPC, a stand-in or an NPC another peer
    // drives: those receivers act only here.
    std::optional<Received> driven_here(std::uint64_t actor) const;
    const Entry* find_entry(std::uint32_t npc) const;
    std::uint64_t actor_handle(std::optional<std::uint32_t> npc) const;
    std::uint64_t gob_handle_or_fail(std::uint32_t gob, const std::string& name) const;
    Gate path_gate(const NpcAiController& controller, const char* absent) const;
    void send_path(const Looked& l, std::uint8_t type, std::uint32_t a, std::uint32_t b) const;
    // A method only the driving peer applies: true when it went to that peer
    // (or nowhere outside a network game) instead of running here.
    bool sent_to_driver(const Looked& l, const char* absent, std::uint8_t type, std::uint32_t a,
                        std::uint32_t b) const;
    bool motion_method(std::uint32_t npc, std::uint8_t selector, std::uint32_t a, std::uint32_t b);
    bool path_region_method(std::uint32_t npc, std::uint8_t selector, std::int32_t node);
    bool look_method(
        std::uint32_t npc, std::uint8_t kind,
        const std::function<std::optional<std::pair<std::uint64_t, std::uint32_t>>(const Looked&)>&
            target,
        float time);
    // The one-word methods whose announcement and request both go out
    // (ActivateByRadius, ActivateByRadiusOff).
    void radius_method(const Looked& l, std::uint8_t type, std::uint32_t word, const char* absent,
                       const std::function<void()>& apply);
    bool has_inventory(const NpcAiController& controller) const;
    bool has_look_links(const NpcAiController& controller) const;
    std::optional<std::uint32_t> local_player_id() const;
    void connect_one(std::uint32_t npc, const Entry& entry);
    void install_link_receiver(std::uint32_t npc, const Entry& entry);
    bool reset_step(std::uint32_t npc);
    const std::pair<const std::uint32_t, Entry>* entry_of_actor(std::uint64_t actor) const;
    const std::pair<const std::uint32_t, Entry>* entry_of_handle(std::uint64_t handle) const;
    bool live(std::uint64_t actor) const;
    bool deactivate_with(std::uint32_t npc, std::optional<std::uint32_t> identity, bool flag);
    std::uint32_t received_owner(std::optional<std::uint64_t> handle, std::uint32_t fallback) const;
    void apply_motion(const Looked& l, std::uint8_t selector, std::uint32_t a, std::uint32_t b);
    void apply_look(const Looked& l, std::uint8_t kind, std::uint64_t handle,
                    std::uint32_t identity, float value, std::int32_t priority);
    std::function<void()> deactivate_once(const Entry& entry, bool& deactivated);
    bool remote_player(std::uint32_t npc) const;

    std::map<std::uint32_t, Entry> entries_;
    MissionScriptHost* mission_host_ = nullptr;
    std::int32_t node_limit_ = -1;
#define TOVIK_SCRIPT_NPC_HOOK(member, name, serves, ...) __VA_ARGS__ member;
#include "script_npc_hooks.inl"
#undef TOVIK_SCRIPT_NPC_HOOK
};

// The radius word of an ActivateByRadius message: the radius truncated
// toward zero; fails outside 0 .. 2^32 or when not finite.
std::uint32_t npc_radius_word(float radius);

}  // namespace tovik
