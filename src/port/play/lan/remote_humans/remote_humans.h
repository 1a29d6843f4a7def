#pragma once
// The humans of the other consoles in this console's play world: their
// activation on a proxy figure of a remote client's slot, the retirement of
// that figure when the client leaves or comes back under a new incarnation,
// the ordered events the core journals for actors (applied after the mission
// scripts had their chance to consume them), the received character actions
// and the combat effects other consoles' humans cause here, and the pump
// that takes the core's journal and per-frame lists once a network frame.
//
// What the binding changes in the play world goes through `RemoteHumanWorld`,
// the actor world's, the figures' and the mission scripts' operations as the
// play session wires them; `RemoteCombat` is the combat session's part and is
// absent without --combat. An operation a received record needs that the
// play session has not wired raises a sentence naming it. Records that no
// longer match (no slot, a replaced incarnation, a stale stamp, a receiver
// that is gone) are dropped, not raised; a record the combat refuses
// (lan::PeerMessageRejected: an effect it cannot replay) is dropped with its
// sentence as a line, and the pump goes on with the later records.
//
// Game thread only; the take operations refuse to run while the load pump
// runs.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "received_character_actions.h"
#include "script_value.h"
#include "weapon_discharge.h"
#include "weapon_inventory.h"
#include "lan_net_humans.h"

namespace tovik {
struct AppearanceManifest;
}

namespace tovik::play::netbind {

struct RemoteLookNames;
using Point4 = std::array<float, 4>;

// The play world's operations the binding calls, by the owners' names.
struct RemoteHumanWorld {
    // ActorWorld::size and ActorWorld::key (the actor's incarnation there).
    std::function<std::uint64_t()> actor_count;
    std::function<std::uint64_t(std::uint64_t actor)> world_key;
    // ActorWorld::removal_requested, ActorWorld::remove with
    // ActorWorld::deactivate (flag 1) and the figure's body switch state
    // cleared, and ActorWorld::delete_actor.
    std::function<bool(std::uint64_t actor)> removal_requested;
    std::function<void(std::uint64_t actor)> retire_actor;
    std::function<void(std::uint64_t actor)> delete_actor;
    // A fresh figure for a returning client's slot from its old figure's
    // population record, appended to the figures; answers its index.
    std::function<std::uint64_t(const LanRemote& slot, std::uint32_t frame, const Point4& position)>
        rebuild_returning_human;
    // SoloActorSimulation::reset_for_spawn with the placement and the hit
    // points, the network visibility and a still network motion, the
    // script and hotbox receivers of the key, and the activation of a
    // disabled actor; for a human without an appearance block the mode-2
    // teleport to the placement and the controller's path reset and stop
    // (priority 100, 3600).
    std::function<void(std::uint64_t actor, std::uint32_t key, std::uint64_t token,
                       const Point4& position, std::int32_t hit_points)>
        place_remote_human;
    // The proxy figure of the actor rebuilt in place in the look its
    // console sent (the checked "CUSTOM" manifest), at the position, with
    // the reason given; the proxy and the rosters follow its new
    // controller. Empty in a level without the figure builders.
    std::function<void(std::uint64_t actor, std::uint32_t key, const AppearanceManifest& manifest,
                       std::string_view why, const Point4& position)>
        rebuild_remote_look;
    // Whether the disc has the parts and textures another console's look
    // names; none: the level's part cache lists stand for the disc.
    std::function<const RemoteLookNames*()> look_names;
    // SoloActorSimulation::root_matrix's position, network_stamp.
    std::function<Point4(std::uint64_t actor)> root_position;
    std::function<std::uint32_t(std::uint64_t actor)> network_stamp;
    // Whether a line check may place the actor: not hidden while its
    // physical state moves, and bits 0x30 of its status byte 4 clear.
    std::function<bool(std::uint64_t actor)> placement_checkable;
    // The world line-of-sight query along `along` from `from` (flags 0x400,
    // the actor's own handle excluded): true when blocked.
    std::function<bool(std::uint64_t actor, const Point4& from, const Point4& along)> line_blocked;
    // SoloActorSimulation::teleport in mode 2 with the identity rotation;
    // true when applied.
    std::function<bool(std::uint64_t actor, const Point4& target)> teleport;
    // SoloActorSimulation::set_placement (target, heading, 1.0) and
    // set_network_motion.
    std::function<void(std::uint64_t actor, const Point4& target, float heading)> set_placement;
    std::function<void(std::uint64_t actor, const Point4& motion)> set_network_motion;
    // SoloActorSimulation::set_remote_plane: the ground plane the sender's
    // destination carries (its own floor under its human), which keeps the
    // figure here from sinking through a floor its console stands on.
    std::function<void(std::uint64_t actor, const Point4& plane)> set_remote_plane;
    // SoloActorSimulation::apply_network_stamp of an applied locomotion, so
    // that an older record arriving late is stale.
    std::function<void(std::uint64_t actor, std::uint32_t stamp)> apply_network_stamp;
    std::function<void(std::uint64_t actor, std::uint32_t code)> receive_death_action;
    std::function<void(std::uint64_t actor, std::uint32_t value)> receive_respawn;
    std::function<void(std::uint64_t actor, bool on)> set_super_jump;
    // SoloActorSimulation::receive_basic_action (ordered) and
    // apply_ai_action (per frame).
    std::function<void(std::uint64_t actor, std::uint8_t action)> receive_basic_action;
    std::function<void(std::uint64_t actor, std::uint8_t action)> apply_ai_action;
    // The frame state of a remote human: its status bits, locomotion bytes,
    // paired state bytes, health and +33a5.
    std::function<void(std::uint64_t actor, const lan::RemoteHumanFrameState&)>
        apply_frame_state;
    // The removal of a remote human whose client left (its figure's actor
    // leaves the traversal).
    std::function<void(std::uint64_t actor)> remove_remote_human;
    // A received body toss: SoloActorSimulation::receive_body_toss of the
    // local player; ActorWorldScriptNpcs::activate_body_toss of a script
    // NPC's figure key (false when the script NPCs do not know the key).
    std::function<void(std::uint64_t actor, bool on)> receive_body_toss;
    std::function<bool(std::uint32_t figure_key, bool on)> activate_body_toss;
    // Whether a figure's controller runs as a network controller, and its
    // network flag.
    std::function<bool(const NpcFigure& figure)> runs_network_controller;
    std::function<void(const NpcFigure& figure, bool on)> set_network_flag;
    // LanNetCore::apply_queued_death_state of a respawn (the respawn value,
    // the actor's hit points, health flag and network state byte written
    // into the receiver's block), and LanNetCore::deliver_timer_expired.
    std::function<void(const lan::QueuedActorTarget& receiver, std::uint32_t value,
                       std::uint64_t actor)>
        apply_queued_death_state;
    std::function<void(const lan::RemoteTimerExpired&)> deliver_timer_expired;
    // The local player's script controller state's maximum of active NPCs;
    // empty when the play has no such state.
    std::function<void(std::uint32_t count)> set_max_active_npcs;
    // SoloActorSimulation::post_script_message (type, value, 1).
    std::function<void(std::uint64_t actor, std::uint8_t type, std::uint8_t value)> post_script_message;
    // The play session's network SpecFx effect service: creates a received
    // effect at its target; empty while the service is missing.
    std::function<void(const lan::RemoteSpecFx& effect, std::uint32_t frame)> create_spec_fx;
};

// The combat session's operations on remote humans' effects.
struct RemoteCombat {
    // Whether the session has its combat throws.
    bool throws = true;
    std::function<void(std::uint64_t actor, bool lethal, float duration, float value)> receive_shock;
    std::function<void(std::uint64_t actor, std::uint32_t star, const Point4& at)> receive_star_throw;
    std::function<void(std::uint64_t actor, std::optional<std::uint64_t> victim, bool takedown)>
        receive_melee;
    std::function<void(std::uint64_t actor, std::uint8_t mode, std::optional<std::uint64_t> victim,
                       std::uint8_t node, std::int8_t aim, const Point4& at)>
        receive_taser;
    std::function<void(std::uint64_t actor, std::uint32_t grenade, const Point4& at,
                       std::uint32_t value)>
        receive_grenade;
    // CombatPlaySession::give_remote_human_inventory: the figure of an
    // activated remote human takes the human's six weapon words as its
    // hosted inventory, whose default object is the air taser; then its
    // flashlight record (CombatPlaySession::create_remote_flashlight).
    std::function<void(std::uint64_t actor, const std::array<std::int16_t, 6>& weapons)> adopt_inventory;
    // CombatPlaySession::actor_of an object ID (the victims' handles).
    std::function<std::optional<std::uint64_t>(std::int32_t object_id)> actor_of;
    // The held weapon and active slot before and after a holster: the
    // player's inventory, and a figure's controller.
    struct Holster {
        std::int32_t weapon_before = -1;
        std::int32_t weapon_after = -1;
        std::int32_t slot_before = -1;
        std::int32_t slot_after = -1;
    };
    std::function<Holster()> holster_player;
    std::function<std::optional<Holster>(const NpcFigure& figure)> holster_figure;
    // CombatPlaySession::receive_actor_action and queue_actor_action with a
    // combat action record of source 2.
    std::function<void(std::uint64_t actor, const play::NetworkCombatAction&)> receive_actor_action;
    std::function<void(std::uint64_t actor, const play::NetworkCombatAction&)> queue_actor_action;
    // The actor's combat link: the held weapon of its live inventory (none
    // when the link has no inventory), and its aim at a target.
    std::function<std::optional<std::int32_t>(std::uint64_t actor)> held_weapon;
    std::function<void(std::uint64_t actor, std::optional<std::uint64_t> target, std::int32_t weapon,
                       std::int32_t aim, float weight)>
        aim;
    // CombatPlaySession::apply_remote_weapon_operation of another console's
    // cNetWeaponMsg: what it did.
    std::function<std::string(std::uint64_t actor, std::uint8_t operation, std::uint8_t slot,
                              std::int32_t value)>
        apply_weapon_operation;
    // Whether the figure's shot would be refused now only because its hands
    // are still coming up: it holds a gun and lives, and the two secondary
    // states the fire asks for are not both in their aim entries yet.
    std::function<bool(std::uint64_t actor)> fire_waits_for_hands;
    // CombatPlaySession::receive_goggles: the switch's word.
    std::function<std::uint32_t(std::uint64_t actor, bool on)> receive_goggles;
    // What a remote controller's target is to it: its kind (3 no target),
    // two readiness bytes, a blocking byte and the value its aim names.
    struct TargetState {
        std::uint8_t kind = 0;
        std::array<std::uint8_t, 2> ready{};
        std::uint8_t blocking = 0;
        std::int32_t value = -1;
    };
    std::function<std::optional<TargetState>(std::uint64_t actor)> target_state;
    // Where the actor's own aim solve points while it aims at its aim
    // record's target (ActorWorldCombat::aimed_point): for a figure aiming at
    // its owner's target, that target's eye.
    std::function<std::optional<Point4>(std::uint64_t actor)> aimed_point;
    // CombatPlaySession::release_backpack_holds: the backpacks the departed
    // client held are free for the others to take; how many.
    std::function<std::size_t(std::uint16_t client)> release_backpack_holds;
    // The departed figure's flashlight record and its lit spot go with it.
    std::function<void(std::uint64_t actor)> remove_flashlight;
    // The figure's flashlight follows the human's: switched when its
    // record exists and is not already in that state.
    std::function<void(std::uint64_t actor, bool on)> follow_flashlight;
};


// A receiver's placement state of the locomotion line check.
struct LocomotionPlacement {
    std::uint32_t last_check = 0;
    std::array<float, 3> logged{};
    bool logged_once = false;
    // The last locomotion's goal: an aim turns the figure on it.
    std::optional<Point4> goal;
    // The key and incarnation that goal was sent under, and where and in
    // which frame the figure last made way toward it (the walk's stall
    // check, `RemoteHumanBinding::place_stalled_figures`).
    std::uint32_t key = 0;
    std::uint64_t incarnation = 0;
    Point4 way_from{};
    std::uint32_t way_frame = 0;
    bool way_set = false;
};

class RemoteHumanBinding {
public:
    RemoteHumanBinding(NetworkRosters& rosters, const LanActorKeys& keys, lan::LanNetCore& core,
                       const LanActorStates& states, std::ostream& out)
        : rosters_(rosters), keys_(keys), core_(core), states_(states), out_(out) {}
    // The core outlives a level's binding; the ordered events this binding
    // queued and the world did not run yet leave with it rather than run
    // against a binding that is gone.
    ~RemoteHumanBinding();
    RemoteHumanBinding(const RemoteHumanBinding&) = delete;
    RemoteHumanBinding& operator=(const RemoteHumanBinding&) = delete;

    RemoteHumanWorld world;
    // Absent without --combat.
    std::optional<RemoteCombat> combat;
    // The combat's weapon inventory of an actor (its view applied), which a
    // human's console block takes after a received weapon operation; empty
    // without --combat.
    std::function<std::optional<WeaponInventory>(std::uint64_t actor)> combat_inventory;
    // Absent without mission scripts.
    MissionScriptHost* mission = nullptr;
    // Tells this console's player that a client left the game (its human's
    // removal); empty where the level shows no notice.
    std::function<void(std::uint16_t client)> player_left;
    // Names a client's player over its figure once its human stands here:
    // the agent data that names it may have come before the human had a
    // figure to name. Empty where the level shows no names.
    std::function<void(std::uint16_t client)> player_arrived;
    // Takes the name off a departed player's figure (the figure's key), so
    // it does not stay where the figure last stood. Empty where the level
    // shows no names.
    std::function<void(std::uint32_t figure_key)> player_figure_gone;
    // The typed character actions' operations, for the ordered kind 13.
    play::CharacterActionWorld* actions = nullptr;
    // Console objects whose scripts keep a retained identity: receiver ->
    // the scripts' handle.
    std::map<std::uint32_t, RuntimeObjectHandle> retained_receivers;
    // receiver -> placement state, for the level.
    std::map<std::uint32_t, LocomotionPlacement> locomotion_placements;
    // The blocks of remote humans that arrived with no figure to place here
    // (no slot, or no script NPCs): their DeleteNow has no actor to delete.
    std::set<std::uint32_t> unplaced_blocks;
    // The figureless humans' blocks whose DeleteNow released their network
    // object: a second DeleteNow of one has nothing left to release.
    std::set<std::uint32_t> released_blocks;

    // One pass: the journal in order (the ordered kinds queued as world
    // messages, the others applied at once), then the frame states.
    void pump_remote_humans(std::uint32_t frame);
    void dispatch_remote_human_event(const lan::RemoteHumanLifecycle& event);

    void activate_remote_human(const lan::RemoteHuman& human, std::uint32_t frame);
    void remove_remote_human(const lan::RemoteHumanRemoval& removal);
    // The core's remote DeleteNow of a materialised human's block, and its
    // binding on the core.
    std::uint32_t receive_remote_delete_now(std::uint32_t block, std::uint64_t ignored);
    void bind_remote_delete_receiver();
    // The scripts' handle of a retired human, kept under its block for the
    // messages that still name it.
    void retire_remote_script_identity(std::uint32_t key, std::uint64_t actor);
    // The look the human's console sent, checked against the disc's parts,
    // on the slot's figure; false (with its line) when the figure keeps the
    // look it has.
    bool apply_remote_appearance(LanRemote& slot, const lan::RemoteHuman& human,
                                 const Point4& at);

    // The ordered path of an event: the scripts' filter, then the delivery.
    bool filter_network_actor_message(const lan::RemoteHumanLifecycle& event);
    void deliver_received_death_action(const lan::RemoteHumanLifecycle& event,
                                       std::uint32_t frame);
    void apply_remote_locomotion(const lan::RemoteLocomotion& motion, std::uint32_t frame);
    // A figure walks to its owner's last sent place, and the line check
    // places it there only when a wall stands between (and only as a record
    // arrives). A player who was teleported, respawned or put back at a
    // checkpoint sends one record of the new place and then, standing,
    // none: a figure whose walk there ran into something lower than the
    // line check's heights (a lift's platform, a crate) would stand short of
    // it for the rest of the level. Once a figure has made less than
    // kStallWay of way for kStallFrames while still short of its goal (by
    // more than the walk's own arrival allows), it is placed there, with a
    // line. Each pass of the pump runs it.
    void place_stalled_figures(std::uint32_t frame);
    // Two seconds of 60 world steps: longer than a figure's turn about on
    // the spot before it walks.
    static constexpr std::uint32_t kStallFrames = 120;
    static constexpr float kStallWay = 0.5f;
    // Short of the goal: half a unit past the walk's arrival radius
    // across, or the walk's arrival height up or down.
    static constexpr float kStallDistance = 1.5f;
    static constexpr float kStallHeight = 3.0f;

    // The combat effects (journal kinds 3 to 8).
    void receive_remote_shock(const lan::RemoteShock& r, std::uint32_t frame);
    void receive_remote_star_throw(const lan::RemoteStarThrow& r);
    void receive_remote_melee_attack(const lan::RemoteMeleeAttack& r);
    void receive_remote_taser(const lan::RemoteTaser& r, std::uint32_t frame);
    void receive_remote_grenade(const lan::RemoteGrenade& r, std::uint32_t frame);
    void receive_remote_force_holster(const lan::RemoteForceHolster& r,
                                      std::uint32_t frame);

    // A basic character action: ordered (kind 14) and per frame.
    void apply_ordered_basic_action(std::uint64_t actor, std::uint8_t action, std::uint8_t kind);
    void apply_frame_basic_action(std::uint32_t key, std::uint16_t client, std::uint8_t action,
                                  std::uint8_t kind, std::uint32_t frame);
    // The frame's list of basic actions, in order; a refused one leaves its
    // line and the others still apply.
    void apply_frame_basic_actions(const std::vector<lan::RemoteCharAction>& received,
                                   std::uint32_t frame);

    // A SpecFx another console made on one of its humans (journal kind 10):
    // on the incarnation it was made on, and for one that waited for the
    // human's move, at the figure's place once that move ran.
    void apply_remote_spec_fx(const lan::RemoteSpecFx& effect, std::uint32_t frame);

    // A remote human's aim at a target (journal kind 17).
    void apply_remote_body_event(const lan::RemoteHumanBodyEvent& event);
    // The actions and body events the journal did not carry, taken after it.
    void take_unjournaled_human_records();
    // Combat action 57 with parameter kind 1 and the hold state byte.
    void apply_hold_state(std::uint64_t actor, std::uint8_t state);
    // Turns the figure to where its owner aims (the aim update).
    void face_aim(std::uint32_t key, std::uint64_t actor, const Point4& aim);
    // Where the actor of a combat handle stands; none: no live actor has it.
    std::optional<Point4> place_of_handle(std::uint64_t handle) const;
    // A remote human's controller state (journal kind 18) replayed on its
    // figure: the aim at its target and the hold, aim or repeat fire its
    // owner's controller posts there. The fire goes to `ordered` when given.
    using OrderedCombatReceiver =
        std::function<void(std::uint64_t actor, const play::NetworkCombatAction&)>;
    void apply_remote_controller_update(const lan::RemoteControllerUpdate& update,
                                        const OrderedCombatReceiver& ordered);
    // Where a figure's owner aims, from its last controller update that
    // aimed at a point or a target; none once it holds, or for an actor that
    // is no remote human's figure. Its shots here leave that way: onto the
    // line to a point near enough to be where the owner's rounds went (the
    // aim view's), or to the target's eye where the figure's own aim
    // points at it (as the owner's gun is held at its lock); toward the
    // aim ahead's far heading, or a target's place, across the ground only.
    std::optional<ReplicaShotAim> shot_aim(std::uint64_t actor) const;
    // Whether `key`'s figure keeps the weapon it holds (`held`) at `frame`
    // instead of taking the one its owner's state names now (`wanted`): the
    // oldest of its shots that wait for its hands was fired with `held`,
    // and its owner fired them before it switched, so they are taken (or
    // lapse) first. One line when it starts keeping it.
    bool keeps_weapon_for_waiting_shots(std::uint32_t key, std::int32_t held, std::int32_t wanted,
                                        std::uint32_t frame);
    // An ordered combat action handed to the combat session.
    void forward_npc_ai_send(std::uint64_t actor, const play::NetworkCombatAction& action);

    // The slot a key names while it applies: not retired, holding the key,
    // with a figure.
    LanRemote* applying_slot(std::uint32_t key);

private:
    LanRemote* first_slot_of(std::uint32_t key);
    // Whether a token is the one the key's human was materialised under
    // (true for a key never materialised here).
    bool current_incarnation(std::uint32_t key, std::uint64_t token) const;
    void apply_frame_states(std::uint32_t frame);
    void apply_live_inventory(const lan::RemoteInventory& r);
    void apply_body_toss(const lan::RemoteBodyToss& r);
    void apply_human_flag(const lan::RemoteHumanFlag& r);
    std::optional<std::uint64_t> live_actor(std::uint32_t key, std::uint32_t hint);
    std::optional<std::uint64_t> target_actor(const lan::QueuedActorTarget& target);
    std::optional<std::uint64_t> accepted_actor(std::uint32_t key, bool remote_human,
                                                std::uint32_t object, std::uint64_t token,
                                                std::uint64_t key_stamp, bool shock,
                                                const lan::RemoteShock* shock_record);
    std::uint64_t victim_world_key(std::int32_t victim_key);
    std::uint64_t wired_world_key(std::uint64_t actor) const;
    std::optional<std::uint64_t> handle_of_bound_block(std::uint32_t block);

    NetworkRosters& rosters_;
    const LanActorKeys& keys_;
    lan::LanNetCore& core_;
    const LanActorStates& states_;
    std::ostream& out_;
    std::uint32_t frame_ = 0;
    bool immediate_combat_reported_ = false;
    // Per key, the last controller state logged, so that a line says when
    // a figure's aim or hold changes rather than every frame.
    std::map<std::uint32_t, std::string> controller_logged_;
    // Per figure actor, its owner's aim (shot_aim): the point, and whether
    // it is a point aimed at, a heading or the target's place.
    struct ShotAim {
        enum class Kind : std::uint8_t { point, heading, target };
        Point4 point{};
        Kind kind = Kind::point;
    };
    std::map<std::uint64_t, ShotAim> shot_aims_;

    // A shot the owner fired with its hands up that reached the figure
    // while the figure's hands still came up (its aim came a few frames
    // before, or with it, over a slow link): refused then, it would be lost
    // here though the owner saw it leave. It waits for the hands, as a
    // player's own press does, with the weapon it was fired with.
    struct WaitingShot {
        std::uint64_t token = 0;
        play::NetworkCombatAction fire;
        std::int32_t weapon = -1;
        std::uint32_t until = 0;  // the last frame it may still be taken
    };
    // Three quarters of a second of 60 world steps, as long as a player's
    // own press waits for its hands; and at most this many waiting per key.
    static constexpr std::uint32_t kShotWaitFrames = 45;
    static constexpr std::size_t kMostWaitingShots = 8;
    // Per key, the shots waiting in the order they were fired.
    std::map<std::uint32_t, std::deque<WaitingShot>> waiting_shots_;
    // The keys whose figures keep their weapon for their waiting shots, and
    // those whose figures keep their aim for them.
    std::set<std::uint32_t> weapon_kept_;
    std::set<std::uint32_t> aim_kept_;
    // The figure takes the oldest waiting shot once its hands are up (one an
    // update, as its controller posts them); lapsed ones are dropped, each
    // with its line.
    void take_waiting_shot(std::uint32_t key, std::uint64_t actor,
                           const OrderedCombatReceiver& ordered);
    void deliver_shot(std::uint64_t actor, const play::NetworkCombatAction& fire,
                      const OrderedCombatReceiver& ordered);
};

}  // namespace tovik::play::netbind

namespace tovik::play {

// The mission scripts' chance at an ordered event before it is applied:
// true when they consumed it or it must be dropped (a token-less
// locomotion, a receiver no longer live). A joining console's scripts, and
// a play without scripts, never see it.
bool filter_network_actor_message(const lan::RemoteHumanLifecycle& event,
                                  lan::LanNetCore& core, MissionScriptHost* scripts,
                                  const std::map<std::uint32_t, RuntimeObjectHandle>& retained);

// The mission scripts' chance at a console message queued to a level object
// (the receive pump's native filter, called with the message's clone and its
// target block): the script event "Message" goes to the target's script
// receiver, the retained handle of a retired human's block or else the
// block's script ID (the local player's for the player's own block). True
// when a handler took it. Before the scripts start, and for a block no
// script actor stands for, the scripts have no receiver: the message goes on
// to the target's own handler.
bool filter_raw_network_message(std::uint32_t clone, std::uint32_t target, lan::LanNetCore& core,
                                MissionScriptHost& scripts,
                                const std::map<std::uint32_t, RuntimeObjectHandle>& retained);

}  // namespace tovik::play
