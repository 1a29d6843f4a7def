#pragma once
// The AI controller of one NPC actor. It runs no AI logic of its own: every
// operation the actor world calls builds a fresh host for the actor it was
// given, runs the translated routine that stands for the console one over
// the NPC's AI record, and keeps what the routine returns in the frame
// record. It also owns the NPC's two message queues, which the actor world
// drains in its message pass in the global order of all messages.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actor_ai_controller.h"
#include "npc_ai_component.h"
#include "npc_ai_host.h"
#include "npc_ai_messages.h"
#include "npc_combat_link.h"
#include "npc_death.h"
#include "npc_perception.h"
#include "npc_sub_hosts.h"
#include "npc_thinker.h"
#include "npc_transfer_record.h"
#include "weapon_inventory.h"

namespace tovik {

struct NpcAiSystem;
struct NpcRouteClient;

// What the AI did in the current frame; cleared by `bind_actor`. Nothing
// reads it back: it traces the frame.
struct NpcAiFrameRecord {
    std::vector<NpcAiMessage> messages;
    std::vector<NpcAiSend> sends;
    NpcNotes notes;
    std::uint8_t think_flag = 0;
    std::vector<std::uint64_t> hit_objects;
    std::vector<NpcDeathNoticeEvent> death_results;
    std::vector<WeaponInventoryEvent> inventory_events;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> weapon_fired_offers;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> dead_object_offers;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> mode_offers;
};

// A network game's services for an NPC loaded with the level.
struct NpcNetworkHost {
    std::uint8_t runs_here = 1;
    std::function<bool()> active_on_remote;
    std::function<std::int32_t()> activate_for_player;
    std::function<void()> deactivate_global_begin;
    std::function<void()> deactivate_global_end;
    std::function<void(std::int32_t)> radius_report;
};

// Network reports of a locally run NPC.
struct NpcNetMotionLink {
    std::function<void(bool grounded, const std::array<float, 4>& position)> position;
    std::function<void(float)> travel_speed;
    std::function<void(float heading)> heading;
    std::function<void()> activated;
    std::function<void(const NpcNetPath&)> route;
};

// The owner's aim record of a remote NPC.
struct NpcRemoteAim {
    std::uint8_t has_target = 0;
    std::uint8_t firing = 0;
    std::uint8_t aim_at_point = 0;
    std::uint32_t target_key = 0;
    std::uint8_t aim_byte = 0;
    std::array<float, 4> aim_point{0.0f, 0.0f, 0.0f, 1.0f};
};

// The owner's motion record of a remote NPC.
struct NpcRemoteMotion {
    float speed = 0.0f;
    float heading = 0.0f;
    std::array<float, 4> position{0.0f, 0.0f, 0.0f, 1.0f};
};

// The network binding's callbacks for one NPC key: what the owner of a
// remote NPC publishes and the releases of its owning object.
struct NpcRemoteLink {
    std::function<std::optional<NpcRemoteAim>()> aim;
    std::function<bool()> fire_counter;
    std::function<std::optional<NpcRemoteMotion>()> motion;
    std::function<void(const std::array<float, 4>&)> teleport;
    std::function<std::uint32_t()> owner_key;
    std::function<bool(std::uint32_t)> owner_present;
    std::function<std::uint64_t(std::uint32_t)> object_of_key;
    std::function<void(std::uint32_t)> release_owner;
    std::function<void(bool)> local_release;
    std::function<void()> terrain_activation;
    // Whether the remote controller can follow its owner through this link:
    // the members every remote frame calls are all there.
    bool complete() const {
        return aim && motion && teleport && owner_key && owner_present && object_of_key &&
               release_owner;
    }
};

// What a remote NPC keeps of its owner's published state between updates.
struct NpcRemoteState {
    std::int32_t node = -1;
    std::int32_t destination_node = -1;
    std::int32_t next_node = -1;
    float speed_blend = 0.0f;
    float contact_timer = 0.0f;
    std::int16_t shots_left = 0;
    std::uint8_t approach = 0;  // 0 none, 1 speed up, 2 slow down
    std::uint8_t flags = 0;     // bit 0 following, bit 1 route pending, bit 2 node teleport
    std::int32_t route_target = -1;
    std::array<float, 4> route_point{};
    float fire_interval = 0.0f;
};

// The disguise byte to store for a request: the current byte when the
// request matches the effective state (enabled and disguised), else the
// request.
std::uint8_t disguise_kept_value(std::uint8_t enabled, std::uint8_t current,
                                 std::uint8_t requested);

// The received head-look selector 0x0e as the action to queue for the actor:
// value 0 stops looking; a non-zero `a` looks at the point whose x, y, z are
// the bits of value, a and b; otherwise the object `value` when the live
// object lookup confirms it (nothing when it does not).
std::optional<NpcAiSend> received_head_look(
    std::uint64_t value, std::uint64_t a, std::uint64_t b,
    const std::function<bool(std::uint64_t, std::uint64_t, std::uint64_t)>& lookup);

class NpcAiController final : public ActorAiController {
public:
    // The mission script's view of the NPC's category-3 events.
    struct ControllerMessageTarget {
        std::function<bool()> still_valid;
        std::function<bool()> consumed;
    };

    struct QueuedMessage {
        NpcAiMessage message;
        std::function<bool()> still_valid;
        std::function<bool()> consumed;
        std::uint64_t sequence = 0;
    };

    NpcAiController(NpcAiSystem& system, const NpcNodeGraph& nodes, std::int32_t start_node,
                    std::uint32_t ai_seed, std::uint64_t& random_state);
    NpcAiController(const NpcAiController&) = delete;
    NpcAiController& operator=(const NpcAiController&) = delete;

    // ---- The actor world's operations ----
    void pre_step(SoloActorSimulation& actor, float elapsed) override;
    void think(SoloActorSimulation& actor, float elapsed) override;
    void activated(SoloActorSimulation& actor) override;
    void deactivated(SoloActorSimulation& actor) override;
    bool dying_check(SoloActorSimulation& actor) override;
    bool radius_check_enabled() override;
    void begin_message_pass() override;
    void flush_messages(SoloActorSimulation& actor) override;
    bool bind_actor(SoloActorSimulation& actor) override;
    std::optional<std::uint64_t> next_message_sequence() override;
    void deliver_messages(SoloActorSimulation& actor, std::uint64_t bound) override;
    void discard_messages() override;
    std::uint8_t death_code_84(SoloActorSimulation& actor, std::uint8_t code) override;
    void hit_notice_78(SoloActorSimulation& actor, std::uint64_t attacker,
                       std::uint64_t detail) override;
    void death_notice_7c(SoloActorSimulation& actor, const ActorDeathNotice& notice) override;
    void dead_state_drop(SoloActorSimulation& actor) override;
    void post_ai_event(SoloActorSimulation& actor, std::int32_t code) override;
    void deliver_hotbox(SoloActorSimulation& actor, const HotboxActorEvent& event) override;
    void body_toss(SoloActorSimulation& actor, std::int32_t flag) override;
    void deliver_ai_event(SoloActorSimulation& actor, std::int32_t code) override;
    void store_1d6() override;
    void dead_landing_done() override;
    ControllerView controller_view() override;

    // ---- The controller's own operations ----
    NpcAiHost host(SoloActorSimulation& actor);
    void deactivate(SoloActorSimulation& actor);
    void deactivate_anonymous(SoloActorSimulation& actor);
    std::int32_t radius_half(SoloActorSimulation& actor);
    void set_net_motion_link(NpcNetMotionLink link) {
        net_motion_link = std::move(link);
        ++links_epoch_;
    }
    void set_network_host(NpcNetworkHost host) {
        network_host = std::move(host);
        ++links_epoch_;
    }
    // The NPC's sense view of the world, which the combat play session fills;
    // without it the NPC runs without perception.
    void set_perception_link(NpcPerceptionHost* link) {
        perception_link = link;
        ++links_epoch_;
    }
    // The combat play session's perception link: the controller makes its
    // perception host from it at every host build.
    void set_perception_link(NpcPerceptionLink link);
    // The combat play session's link for this actor; replaces the whole link,
    // drops the attack host so the next host is built against the new link,
    // marks the inventory AI-driven and registers the fire notice.
    void set_combat_link(NpcCombatLink link);
    // A shot the combat session reports for this NPC (0014f460).
    void fire_notice(std::uint64_t object, bool from_network);
    void activate_by_radius(float radius, std::function<std::optional<float>()> closest);
    void queue_message(const NpcAiMessage& message);
    // A sound the NPC hears: its cause, the object it came from and the
    // distance (0.0 for a landed projectile whose thrower it sees).
    void hear_landed_projectile(SoloActorSimulation& actor, std::uint8_t cause,
                                std::uint64_t source, float value);

    // ---- Death handling ----
    NpcCorpseView corpse_view(SoloActorSimulation& actor);
    // The host member that decides whether this NPC's corpse may go now.
    bool dead_removal_allowed(SoloActorSimulation& actor);
    // Whether the NPC may be woken again (controller slot 5): a living NPC
    // may; a dying or dead one when its corpse allows its removal.
    bool corpse_removable(SoloActorSimulation& actor);

    // ---- Script methods ----
    void script_add_weapon(std::int32_t weapon);
    void port_add_weapon_loaded(std::int32_t weapon);
    void script_change_weapon();
    void script_draw_weapon(std::int32_t weapon);
    void script_remove_weapon(std::int32_t weapon);
    void script_store_weapon();
    bool net_hold_item(std::int32_t item);
    std::int32_t script_active_weapon();
    float script_aim_percent();
    bool script_move_to_node(std::int32_t node);
    bool script_move_to_gobj(std::int32_t key);
    void script_set_mode_at_node(SoloActorSimulation& actor, std::int32_t mode, std::int32_t node);
    void script_stop_movement(SoloActorSimulation& actor, std::int32_t priority, float seconds);
    void reset_path_distance();
    void script_add_group_to_path_region(std::int32_t node);
    void script_remove_group_from_path_region(std::int32_t node);
    void script_restrict_movement_to_node_group(std::int32_t node);
    // The node's group word (its ID word); "NPC path: node index N out of
    // range" outside the node graph.
    std::int32_t node_group(std::int32_t node);
    // A script's motion request: 16 look around (a: priority), 17 clears the
    // looks at the identity a (ResumeAILookAt), 18 travel speed (a: the
    // float's bits), 20 posture request a at priority b (RequestAction), 21
    // stop movement (a: whole seconds, b: priority), 22 resume movement, 26
    // firing threshold (a: the float's bits). False for a stand-in and any
    // other selector.
    bool motion_method(SoloActorSimulation& actor, std::uint8_t selector, std::uint32_t a,
                       std::uint32_t b);
    // A script's look request (value: the float's bits of the look time, then
    // the priority): type 14 looks at the object through the first look entry,
    // type 15 (facial) takes the third entry over the AI's own looks. False
    // for a stand-in and any other type.
    bool look_request(std::uint8_t type, std::uint64_t handle, std::uint32_t identity,
                      std::uint32_t value, std::uint32_t priority);
    // SetNotGasable: gas leaves the NPC alone while set.
    void set_not_gasable(bool on) { not_gasable = on ? 1 : 0; }
    std::uint64_t node_key(std::int32_t node);
    void script_remove_awareness(SoloActorSimulation& actor, std::uint64_t key);
    void script_add_awareness(SoloActorSimulation& actor, std::uint64_t key);
    // The flashlight's sight request: AddAwareness of the key with the
    // caller's reason `a` and distance `b` (a lit NPC sees the flashlight's
    // owner with reason 6 at distance 0); its notices go out as AddAwareness's.
    void add_sight_awareness(SoloActorSimulation& actor, std::uint64_t key, std::int32_t a,
                             std::int32_t b);
    void script_add_awareness_node(SoloActorSimulation& actor, std::int32_t node);
    void script_resend_new_awareness(SoloActorSimulation& actor, std::uint64_t key);
    bool script_in_view_cone(SoloActorSimulation& actor, std::uint64_t key);
    void script_set_target(SoloActorSimulation& actor, std::uint64_t key);
    void script_set_target_node(SoloActorSimulation& actor, std::int32_t node);
    void script_set_grenade_target(SoloActorSimulation& actor, std::uint64_t key);
    void script_set_grenade_target_node(SoloActorSimulation& actor, std::int32_t node);
    void script_resume_ai_targeting(SoloActorSimulation& actor);
    void script_resume_ai_mode(SoloActorSimulation& actor);
    void script_stop_and_look_around(SoloActorSimulation& actor);
    void route_to_node(SoloActorSimulation& actor, std::int32_t node);
    void script_teleport_to_node(SoloActorSimulation& actor, std::int32_t node);
    // The co-op partner's route to a point in mode 7: the route request's
    // answer (empty when the manager queued nothing).
    std::optional<bool> route_to_point(SoloActorSimulation& actor,
                                       const std::array<float, 4>& point);
    void script_add_awareness_of_players(SoloActorSimulation& actor);
    void script_send_new_awareness_of_players();
    // The actor's disguise byte after a SetHasDisguise request.
    void set_has_disguise_kept(SoloActorSimulation& actor, bool requested);
    // The weapon operations whose inventory state the weapon inventory does
    // not keep yet; each fails naming what it needs.
    void script_force_holster();
    bool script_dont_drop_weapons();
    // ResumeMovement. On a finished path there is nothing to resume yet, so
    // the resume waits (`resume_waits_for_route_start`) and is carried out
    // when the next route starts; a StopMovement in between cancels it.
    void resume_movement(SoloActorSimulation& actor);
    void script_force_weapon_fire(SoloActorSimulation& actor, std::int32_t shots, std::int32_t item,
                                  float seconds);
    void script_set_view_cone_radius(float radius);
    void script_set_view_cone_angle(float degrees);
    void script_deactivate_dead(std::int32_t allow);
    void script_set_pickupable(SoloActorSimulation& actor, bool pickupable);
    void script_activate_by_radius_off();
    void flush_climb_event();
    void set_use_extra_links(bool on);
    // The owner message a remote NPC's owner method becomes.
    struct OwnerMessage {
        std::uint8_t selector = 0;
        std::uint8_t size = 8;
        std::int32_t a = 0;
        std::int32_t b = 0;
        std::int32_t zero = 0;
        bool operator==(const OwnerMessage&) const = default;
    };
    std::optional<OwnerMessage> owner_method(std::uint8_t selector, std::int32_t a,
                                             std::uint8_t force, std::int32_t b);
    bool apply_owner_method(std::uint8_t selector, std::int32_t a, std::int32_t b);

    // ---- Teardown and stand-in ----
    // Tears the NPC's AI down; an empty release callback uses `release_hook`.
    void destroy_component(SoloActorSimulation& actor, const std::function<void()>& release);
    // The teardown of a script reset, which needs the actor deactivated first.
    void reset_teardown(SoloActorSimulation& actor);
    // The teardown of a deleted spawned NPC: a deactivated actor, an NPC no
    // level loaded and the owner's release, checked in that order, then the
    // teardown with that release.
    void delete_spawned(SoloActorSimulation& actor, const std::function<void()>& release);
    std::function<void()> generator_release();
    void reset_ai_state();
    void set_player_standin(bool on);

    // ---- Network NPCs ----
    void run_remote_controller(SoloActorSimulation& actor);
    void become_remote(SoloActorSimulation& actor, bool activate);
    void restore_local_control(SoloActorSimulation& actor, bool activate);
    void convert_to_npc(SoloActorSimulation& actor, const NpcTransferRecord& record);
    void apply_transfer(SoloActorSimulation& actor, const NpcTransferRecord& record);
    void remote_activate(SoloActorSimulation& actor);
    void remote_deactivate(SoloActorSimulation& actor, std::uint32_t word);
    void remote_dead(SoloActorSimulation& actor, NpcAiHost& host);
    void apply_received_state(SoloActorSimulation& actor, std::int32_t selector, bool flag);
    bool remote_set_node(std::int32_t node);
    bool received_teleport_node(std::int32_t node);
    bool remote_set_next_node(std::int32_t node);
    bool received_radius(std::uint64_t word, std::function<std::optional<float>()> provider);
    bool received_radius_off();
    void remote_restart_path(NpcAiHost& host);
    // The per-frame update of a remote NPC: replays the owner's aim, shots,
    // position and speed, then runs the locomotion.
    void remote_update(SoloActorSimulation& actor, float elapsed);
    // Whether a remote NPC has reached its node (the node graph's test of the
    // node's association); false for a local NPC or without a node.
    bool remote_node_test(SoloActorSimulation& actor);
    void remote_follow(SoloActorSimulation& actor, std::uint64_t follow_word, float x, float y);
    bool remote_route(SoloActorSimulation& actor, std::int32_t node, std::int32_t route_target,
                      bool with_point, const std::array<float, 4>& point);
    // Why another console's route request (node, target, whether it ends at
    // a point) cannot be taken here: a node outside this level's graph, or a
    // node route in a level without the route manager. None when it can.
    std::optional<std::string> remote_route_refusal(std::int32_t node, std::int32_t route_target,
                                                    bool with_point) const;
    // Whether a remote NPC's update prints its trace line now
    // (TOVIK_NPC_REMOTE_TRACE: every N-th update of each NPC, from the first).
    // The unset case is one relaxed load and test of the cached number,
    // inline: the number is all that is published, and a reader that still
    // sees -1 goes through the one-time read, which orders it.
    static bool remote_trace_due(const SoloActorSimulation& actor) {
        const std::int64_t every = remote_trace_every_.load(std::memory_order_relaxed);
        if (every == 0) [[likely]]
            return false;
        return remote_trace_count(actor, every);
    }

    // ---- Fields, in the console record's order ----
    std::int32_t start_node = -1;
    std::uint8_t remote = 0;
    // While above 0, a sound directed at this NPC that another console runs
    // is not sent to its owner again; set to 2 at a send and counted down by
    // each remote update, so a player pressing on the NPC sends every other
    // frame at most.
    std::int32_t directed_sound_hold = 0;
    std::int32_t death_count = 0;
    std::function<void(float)> pre_step_hook;
    std::optional<NpcNetworkHost> network_host;
    NpcAiSystem& system;
    const NpcNodeGraph& nodes;
    std::uint32_t ai_seed = 0;
    std::uint64_t& rng;
    std::uint8_t loaded_with_level = 1;
    std::function<void()> release_hook;
    std::function<void()> local_conversion_hook;
    std::shared_ptr<NpcRouteClient> route_client;
    SoloActorSimulation* actor = nullptr;
    std::uint8_t last_path_event = 0;
    std::uint8_t path_event_seen = 0;
    std::uint8_t resume_waits_for_route_start = 0;
    std::uint8_t climb_latch_armed = 0;
    std::uint8_t climb_latch_fired = 0;
    std::uint8_t standin = 0;
    std::uint8_t not_gasable = 0;
    // Set by the network once this NPC's state went to the console that
    // runs it now (the hand-over's +98(1)); the AI itself never reads it.
    std::uint8_t network_latch = 0;

private:
    // Set by every write to the frame record (through `record`), so that
    // binding the actor empties the record only after a frame that wrote to
    // it; kept beside the fields every frame reads.
    bool frame_record_used_ = false;

public:
    NpcNetMotionLink net_motion_link;
    float last_elapsed = 0.0f;
    std::uint8_t stepped = 0;
    float elapsed_accumulator = 0.0f;
    std::uint8_t burst_latch = 0;
    std::int32_t burst_latch_count = 0;
    NpcAiComponent component;
    NpcPerception perception;
    NpcPerceptionHost* perception_link = nullptr;
    // The session's link and the host made from it (perception_link points at it).
    NpcPerceptionLink made_perception_link;
    std::optional<NpcPerceptionHost> perception_host;
    float aggressiveness_copy = 0.0f;
    std::function<ControllerMessageTarget()> message_target;
    std::deque<QueuedMessage> incoming;
    std::deque<QueuedMessage> current;
    std::uint64_t epoch = 0;
    std::uint64_t epoch_at_pass = 0;
    NpcAiFrameRecord frame_record;
    // The frame record for writing.
    NpcAiFrameRecord& record() {
        frame_record_used_ = true;
        return frame_record;
    }
    std::function<std::optional<float>()> closest_player_eye;
    std::function<bool(std::uint64_t object, std::uint8_t flag, std::int32_t value,
                       std::int32_t value2)>
        weapon_fired_hook;
    std::function<bool(std::uint64_t object)> dead_object_hook;
    std::function<bool(std::uint8_t type)> mode_change_hook;
    std::function<bool()> time_elapsed_hook;
    NpcCombatLink combat_link;
    std::unique_ptr<NpcAttackHost> attack_host;
    std::unique_ptr<NpcFollowHost> follow_host;
    std::unique_ptr<NpcCarryHost> carry_host;
    std::unique_ptr<NpcGoToBodyHost> go_to_body_host;
    std::uint64_t last_dropped_object = 0;
    NpcRemoteLink remote_link;
    NpcTransferLink transfer_link;
    NpcRemoteState remote_state;

private:
    // What a host is built from, beside the links (counted by links_epoch_)
    // and the system's services (counted by NpcAiSystem::host_epoch).
    struct HostKey {
        const SoloActorSimulation* actor = nullptr;
        const NpcAiActorHost* actors = nullptr;
        std::uint64_t links_epoch = 0;
        std::uint64_t system_epoch = 0;
        const NpcRouteManager* routes = nullptr;
        const NpcAttackHost* attack = nullptr;
        const NpcPerceptionHost* perception_link = nullptr;
        const NpcRouteClient* route_client = nullptr;
        std::array<std::int32_t*, 3> counters{};
        std::uint8_t remote = 0;
        std::uint8_t loaded_with_level = 0;
        std::uint8_t network_game = 0;
        std::uint8_t system_callbacks = 0;  // one bit per optional system callback
        bool operator==(const HostKey&) const = default;
    };
    HostKey host_key(SoloActorSimulation& actor) const;
    // The remote update's trace line (TOVIK_NPC_REMOTE_TRACE).
    void print_remote_trace(NpcAiHost& host, const std::optional<NpcRemoteMotion>& motion,
                            const std::array<float, 4>& position);
    // The think step's host: built as `host` builds it, then kept while its
    // key holds, with the bytes a call may write reset for every call.
    NpcAiHost& think_host(SoloActorSimulation& actor);

    // The trace interval, -1 until the environment has been read.
    static std::atomic<std::int64_t> remote_trace_every_;
    // Cold: it runs only while the trace is asked for, and the mark keeps its
    // call out of the callers' straight path, so the unset switch costs them
    // one load, test and branch that is not taken.
    [[gnu::cold]] static bool remote_trace_count(const SoloActorSimulation& actor,
                                                 std::int64_t every);

    std::uint64_t links_epoch_ = 0;
    std::unique_ptr<NpcAiHost> kept_host_;
    HostKey kept_key_;
    bool kept_in_use_ = false;
    const SoloActorSimulation* sub_hosts_actor_ = nullptr;  // the sub-hosts' last binding
    NpcThinkResult think_result_;

    void hand_to_ai(const NpcAiMessage& message, NpcAiHost& host);
    void deliver_at_once(SoloActorSimulation& actor, const NpcAiMessage& message);
    void handle_send(SoloActorSimulation& actor, const NpcAiSend& record);
    void deliver_now(SoloActorSimulation& actor, const NpcAiSend& record);
    void answer_route_client(const NpcAiMessage& message, const char* before_actor);
    void add_notes(const NpcNotes& notes);
    void run_deactivation(SoloActorSimulation& actor, std::function<void()> kept);
    NpcAiActorHost& actors() const;
    void bind_sub_hosts(SoloActorSimulation& actor, NpcAiHost& host);
    void bind_attack_host();
    // The actor's combat inventory; without one: routine + " for an actor
    // without a combat inventory".
    WeaponInventory& combat_inventory(const char* routine) const;
    // A remote NPC's inventory for `routine` ("Activate 002d40a0", ...): the
    // combat link must carry the inventory getter and the weapon database.
    WeaponInventory& remote_inventory(const char* routine) const;
    void remote_snap(NpcAiHost& host, const std::array<float, 4>& position);
    // One weapon operation on the combat inventory, named in its messages.
    void run_inventory_op(const char* name, const std::function<void(WeaponInventoryOps&)>& op);
    std::function<bool()> random_coin() const;
    // "NPC AI: the perception is not hosted (...)" without the perception link.
    void require_perception_link() const;
    // A fresh aggressiveness in [0.25, 0.75) from the game RNG, or the
    // controller's own generator without it.
    float draw_aggressiveness();
    // Puts this NPC's record in the think list, or in the dead list, as the
    // death handling and the pickupable switch move its body.
    void list_as_thinking(SoloActorSimulation& actor, std::uint8_t kind);
    void list_as_dead(SoloActorSimulation& actor);
    // The death of an NPC in a level without combat: it holds nothing to
    // drop, so only its awareness, the script's notice and the lists move.
    void death_without_inventory(SoloActorSimulation& actor, const ActorDeathNotice& notice);
    // The hold class of the weapon in the actor's current slot, 11 for none.
    std::int32_t held_hold_class(const char* routine) const;
};

}  // namespace tovik
