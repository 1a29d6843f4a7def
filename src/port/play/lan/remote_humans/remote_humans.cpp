/*
 * Applies what other consoles' humans do to the figures that stand in for them here.
 * pump_remote_humans takes the journal's events, dispatches the unordered ones at once and puts
 * the ordered ones in the world message queue, from where they pass the script filter before they
 * reach an actor. It then applies the frame states, empties lists that no figure takes and places
 * figures whose walk has stalled. The shared state is the rosters' maps from key to token and from
 * block to actor, together with the slots: a token names one incarnation of a human, and the paths
 * that compare it drop events of an earlier one. Removal retires a slot, and DeleteNow later
 * destroys the actor and its network object.
 */
#include "remote_humans.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>

#include "appearance_block.h"
#include "appearance_keys.h"
#include "appearance_manifest.h"
#include "network_block_state.h"
#include "remote_look_check.h"
#include "peer_message_rejected.h"
#include "zh_math.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"

namespace tovik::play::netbind {
namespace {

using Lifecycle = lan::RemoteHumanLifecycle;

// The first two are read through the core's memory as single bytes by
// filter_network_actor_message; the other two are routines run through core_.call.
constexpr std::uint32_t kNetworkGame = 0x005721C8;
constexpr std::uint32_t kSessionHost = 0x005721C0;
constexpr std::uint32_t kNetworkClock = 0x0042B1A0;
constexpr std::uint32_t kDestroyNetworkObject = 0x003CB330;
// 180 divided by pi, used only to print a heading: 1.5708 radians is logged as about 90 degrees.
constexpr float kDegreesPerRadian = 57.29578f;
// The remote controller's aim posts: the aim action and the hold state.
constexpr std::uint32_t kAimAction = 63;
// What this action carries depends on its parameter kind: the code below posts it with kind 1 for
// a plain hold state, kind 4 for an aim at a point and kind 11 for an aim at a target with a
// value.
constexpr std::uint32_t kHoldStateAction = 57;
// A remote controller's aim at its target and its repeat fire.
constexpr std::uint32_t kTargetAction = 62;
constexpr std::uint32_t kFireAction = 59;
// The aim view's point lies 100 units out along its view; the aim ahead at
// no target is a heading 5000 units out along the owner's facing (from the
// world's origin, not from the owner), whose height says nothing of the
// owner's gun. An aimed point farther than this from the figure is such a
// heading.
constexpr float kHeadingDistance = 1000.0f;

// An operation the play session has not wired: the sentence names it.
template <class Operation>
const Operation& wired(const Operation& operation, const char* what) {
    return play::wired_operation(operation, "the remote humans' bindings", what);
}

// A message of a peer this console refuses (a combat effect it cannot
// replay) leaves its sentence as a line; the records after it still apply.
template <class Apply>
void apply_or_drop_refused(std::ostream& out, const Apply& apply) {
    // Only a refusal is caught, so a bad message from a peer costs just that message. Other
    // exceptions, such as the one for a missing combat session, mean this console is set up
    // wrongly and pass through.
    try {
        apply();
    } catch (const lan::PeerMessageRejected& refusal) {
        out << refusal.what() << "\n";
    }
}

float float_of(std::uint32_t word) { return std::bit_cast<float>(word); }

// Kinds that answer true wait in the world message queue; the rest are dispatched within the pump.
// Kind 10 is absent because only a move-dependent effect has to wait, and the pump deals with that
// before it asks here. An immediate kind 16 goes through the dispatcher's default case and so
// skips the script filter too.
bool ordered_kind(const Lifecycle& event) {
    switch (event.kind) {
        case 2: case 9: case 12: case 13: case 14: case 15: case 20: case 24: return true;
        // A captured combat action posted for immediate delivery skips the
        // world message queue.
        case 16: return event.captured.post_flags != 1;
        default: return false;
    }
}

}  // namespace

// Queued deliveries capture `this`, so those still waiting have to leave the queue before the
// binding goes, or the queue would call into a destroyed object. Entries of other receivers stay.
RemoteHumanBinding::~RemoteHumanBinding() {
    std::erase_if(core_.system_messages().world_messages,
                  [this](const lan::QueuedWorldMessage& m) { return m.receiver == this; });
}

// The top byte of a key is the client index plus one: key 0x02000005 gives 2 and finds the slot of
// client 1. The slot is found whatever key it holds and even when it is retired, which activation
// needs; events about a living figure go through applying_slot.
LanRemote* RemoteHumanBinding::first_slot_of(std::uint32_t key) {
    if (key == 0) return nullptr;
    for (LanRemote& slot : rosters_.lan_remotes)
        if (slot.client + 1 == key >> 24) return &slot;
    return nullptr;
}

// Beyond the client match this demands the exact key, a figure and a slot that is not retired, so
// a state sent under an earlier key of the same client finds nothing.
LanRemote* RemoteHumanBinding::applying_slot(std::uint32_t key) {
    LanRemote* slot = first_slot_of(key);
    if (slot == nullptr || slot->retired || slot->key != key || slot->figure == nullptr) return nullptr;
    return slot;
}

// A key without a recorded token counts as current, so a true answer does not prove that the human
// exists; both callers also resolve a live actor. With token 7 recorded, an event carrying 5 is
// refused.
bool RemoteHumanBinding::current_incarnation(std::uint32_t key, std::uint64_t token) const {
    const auto known = rosters_.human_token_of_key.find(key);
    return known == rosters_.human_token_of_key.end() || known->second == token;
}

// ---- The pump ----

void RemoteHumanBinding::pump_remote_humans(std::uint32_t frame) {
    // Methods that take no frame argument, such as the controller update with its shot timeouts,
    // read this member, so it is set before the first event is dispatched.
    frame_ = frame;
    for (Lifecycle& event : core_.journal().take_remote_human_lifecycle()) {
        if (event.kind == 10 && event.spec_fx.move_dependent) {
            // The effect's pose is the human's after the move it arrived
            // behind: it waits in the world message queue under its own
            // number, which comes after that move's.
            std::function<void()> deliver = [this, fx = event.spec_fx, frame] {
                apply_or_drop_refused(out_, [&] { apply_remote_spec_fx(fx, frame); });
            };
            core_.system_messages().queue_world_message(this, deliver, event.order);
            continue;
        }
        if (!ordered_kind(event)) {
            apply_or_drop_refused(out_, [&] { dispatch_remote_human_event(event); });
            continue;
        }
        // Queued under the number the core gave the event, so that it
        // reaches the world interleaved with the other world messages in
        // the order the console game would have delivered it.
        std::function<void()> deliver = [this, e = event, frame] {
            // True from the filter means the message is finished with, so the actor receives only
            // what the filter leaves. The event is held as a copy because delivery can come after
            // this loop has let go of its list.
            apply_or_drop_refused(out_, [&] {
                if (!filter_network_actor_message(e)) deliver_received_death_action(e, frame);
            });
        };
        core_.system_messages().queue_world_message(this, deliver, event.order);
    }
    // Runs after the loop, so a human activated in this very pass already has its key and figure
    // when its frame state is looked up.
    apply_frame_states(frame);
    take_unjournaled_human_records();
    place_stalled_figures(frame);
}

void RemoteHumanBinding::take_unjournaled_human_records() {
    // What the journal carried is gone from these lists already. The rest
    // are the posts this console's own remote controller of a human makes
    // while it replays its owner's state record (the kind-18 event plays
    // them on the figure, so they are not applied a second time), and posts
    // to keys no remote human of this console holds, which no figure takes.
    // Taken each pass, they no longer pile up for the whole level.
    static_cast<void>(core_.journal().take_remote_human_actions());
    static_cast<void>(core_.journal().take_remote_human_body_events());
}

void RemoteHumanBinding::dispatch_remote_human_event(const Lifecycle& event) {
    switch (event.kind) {
        case 0: activate_remote_human(event.human, frame_); return;
        case 1:
            // The game names the departed player before its figure goes.
            if (player_left) player_left(event.lifecycle.client);
            remove_remote_human(event.lifecycle);
            return;
        case 3: receive_remote_shock(event.shock, frame_); return;
        case 4: receive_remote_star_throw(event.star_throw); return;
        case 5: receive_remote_melee_attack(event.melee_attack); return;
        case 6: receive_remote_taser(event.taser, frame_); return;
        case 7: receive_remote_grenade(event.grenade, frame_); return;
        case 8: receive_remote_force_holster(event.force_holster, frame_); return;
        case 10: apply_remote_spec_fx(event.spec_fx, frame_); return;
        case 11: {
            const auto actor = live_actor(event.super_jump.head.target_key, event.super_jump.object);
            if (!actor) return;
            wired(world.set_super_jump, "SoloActorSimulation::set_super_jump")(*actor, event.super_jump.on);
            out_ << "LAN generic28 received target 0x" << lan::hex8_text(event.super_jump.head.target_key)
                 << " super jump " << (event.super_jump.on ? "on" : "off") << " at frame " << frame_ << "\n";
            return;
        }
        case 17: apply_remote_body_event(event.body_event); return;
        case 18:
            apply_remote_controller_update(
                event.controller_update,
                [this](std::uint64_t actor, const play::NetworkCombatAction& action) {
                    forward_npc_ai_send(actor, action);
                });
            return;
        case 21: apply_live_inventory(event.inventory); return;
        case 22: apply_body_toss(event.body_toss); return;
        case 23: apply_human_flag(event.human_flag); return;
        // Without a combat session the message is ignored. With one, the receipt may refuse it,
        // and the pump turns that refusal into a log line.
        case 25: {
            const auto actor = live_actor(event.goggles.head.target_key, event.goggles.object);
            if (!actor || !combat) return;
            const std::uint32_t word =
                wired(combat->receive_goggles, "CombatPlaySession::receive_goggles")(*actor, event.goggles.on);
            out_ << "LAN generic2 received target 0x" << lan::hex8_text(event.goggles.head.target_key)
                 << " goggles " << (event.goggles.on ? "on" : "off") << ": switch 0x" << lan::hex8_text(word)
                 << " at frame " << frame_ << "\n";
            return;
        }
        // Takes the kinds not named above, among them an immediate combat action (kind 16). A kind
        // that is unknown there as well is dropped with a line.
        default: deliver_received_death_action(event, frame_); return;
    }
}

// Stricter than the locomotion path: an unknown key is refused here, because an effect needs a
// human that has already been activated under exactly this token.
void RemoteHumanBinding::apply_remote_spec_fx(const lan::RemoteSpecFx& effect,
                                              std::uint32_t frame) {
    const std::uint32_t key = effect.inner_key;
    const auto known = rosters_.human_token_of_key.find(key);
    if (known == rosters_.human_token_of_key.end() || known->second != effect.human_token)
        throw lan::PeerMessageRejected("00230ce0/00230980: remote SpecFx creation was not materialized in order");
    lan::RemoteSpecFx placed = effect;
    // Other effects keep the pose they came with. This one reads the figure's position at
    // delivery, after the move queued ahead of it has been applied.
    if (effect.move_dependent) {
        const LanRemote* slot = first_slot_of(key);
        if (slot == nullptr || slot->retired || slot->figure == nullptr)
            throw lan::PeerMessageRejected("00230ce0/00230980: ordered move has no live SpecFx human");
        const std::uint64_t actor = slot->figure->actor;
        const Point4 at = wired(world.root_position, "SoloActorSimulation::world_transform")(actor);
        // The play names an effect's actor by its handle, as the effects
        // the core placed at once do.
        placed.target.object = states_.handle(actor);
        placed.target.position = {at[0], at[1], at[2]};
        placed.target.scale = 1.0f;
    }
    if (!world.create_spec_fx)
        throw std::runtime_error("00230ce0/00230980: network SpecFx effect service is unavailable");
    world.create_spec_fx(placed, frame);
}

// Replays an aim on the human's figure, using the weapon the figure itself holds. Token 0, an
// outdated token and a figure that is deleted or out of the traversal are ignored, while a missing
// inventory throws. A target number that resolves to nobody is passed on as an empty target and
// not refused.
void RemoteHumanBinding::apply_remote_body_event(const lan::RemoteHumanBodyEvent& event) {
    const auto known = rosters_.human_token_of_key.find(event.key);
    if (event.token == 0 || known == rosters_.human_token_of_key.end() || known->second != event.token) return;
    const auto actor = keys_.actor_of_lan_key(event.key);
    if (!actor || !combat) return;
    if (states_.deleted(*actor) || !states_.traversable(*actor)) return;
    const std::optional<std::uint64_t> target =
        combat->actor_of ? combat->actor_of(static_cast<std::int32_t>(event.target_object)) : std::nullopt;
    if (!combat->held_weapon) throw std::runtime_error("Controller aim requires live inventory");
    const std::optional<std::int32_t> weapon = combat->held_weapon(*actor);
    if (!weapon) throw std::runtime_error("Controller aim has no live inventory");
    wired(combat->aim, "the combat link's aim")(*actor, target, *weapon, event.aim_value, 1.0f);
}

// Works in a fixed order: vet the target, choose one posture (keep the last aim, hold, aim at a
// point, hold unaimed, aim at a target), record the aim and turn the figure, then fire or queue
// the shot. The posture comes before the shot because shot_aim answers from what is recorded here.
// Shots go to `ordered` when it is given, otherwise straight to the combat session.
void RemoteHumanBinding::apply_remote_controller_update(
    const lan::RemoteControllerUpdate& update, const OrderedCombatReceiver& ordered) {
    const auto known = rosters_.human_token_of_key.find(update.key);
    if (update.token == 0 || known == rosters_.human_token_of_key.end() || known->second != update.token)
        return;
    const auto actor = keys_.actor_of_lan_key(update.key);
    if (!actor || !combat) return;
    if (states_.deleted(*actor) || !states_.traversable(*actor)) return;
    std::optional<std::uint64_t> target;
    // Stays -1 unless the target passes the checks below, and then takes the combat's own value
    // for it, which is not the object number the owner sent.
    std::int32_t aimed_at = -1;
    if (update.has_target) {
        target = combat->actor_of ? combat->actor_of(static_cast<std::int32_t>(update.target_object))
                                  : std::nullopt;
        if (target) {
            const std::optional<RemoteCombat::TargetState> state =
                combat->target_state ? combat->target_state(*target) : std::nullopt;
            if (!state) throw std::runtime_error("002d83c0: target virtual state is not hosted");
            // A target of kind 3, one that is not ready in both parts or one that is blocking
            // counts as no target. If the owner sent no point either, the update turns into a hold
            // further down.
            if (state->kind == 3 || state->ready[0] == 0 || state->ready[1] == 0 || state->blocking != 0) {
                target.reset();
            } else {
                aimed_at = state->value;
                if (!combat->held_weapon) throw std::runtime_error("Controller update requires live inventory");
                const std::optional<std::int32_t> weapon = combat->held_weapon(*actor);
                if (!weapon) throw std::runtime_error("Controller update has no live inventory");
                wired(combat->aim, "the combat link's aim")(*actor, target, *weapon, -1, 1.0f);
            }
        }
    }
    const auto& receive = wired(combat->receive_actor_action, "CombatPlaySession::receive_actor_action");
    const auto value = static_cast<std::int32_t>(update.value);
    std::optional<Point4> aim_point;
    ShotAim::Kind aim_kind = ShotAim::Kind::point;
    std::string followed;
    std::deque<WaitingShot>& waiting = waiting_shots_[update.key];
    // Another incarnation's shots are not this figure's.
    std::erase_if(waiting,
                  [&update](const WaitingShot& shot) { return shot.token != update.token; });
    // The owner is not aiming when it names no target, when its target was turned down and it
    // gives no point, or when its act flag is clear. This also guards the last branch below: an
    // update that is no hold and has no vector must have a resolved target, so dereferencing
    // `target` there is valid.
    const bool holds = !update.has_target || (!target && !update.vector) || !update.act;
    const auto last_aim = shot_aims_.find(*actor);
    if ((holds || (!update.vector && !update.aimed)) && !waiting.empty() &&
        last_aim != shot_aims_.end()) {
        // Its owner let go of its aim after shots that still wait for the
        // figure's hands (a bunched burst of its updates): the figure keeps
        // aiming where they were fired, so that its hands come up and they
        // leave, and holds once they are gone.
        play::NetworkCombatAction action{kHoldStateAction, 4, 0, std::nullopt};
        const Point4 at = last_aim->second.point;
        action.vector = play::ActionVector{at[0], at[1], at[2], at[3]};
        receive(*actor, action);
        aim_point = at;
        aim_kind = last_aim->second.kind;
        followed = "aims at a point";
        // The insert succeeds only the first time, so the line is written once per run of waiting
        // shots. The mark is cleared below as soon as none are waiting.
        if (aim_kept_.insert(update.key).second)
            out_ << "LAN (port-only, 132ln5h): 002d83c0: a waiting shot keeps the aim of the "
                 << "remote human " << lan::hex8_text(update.key)
                 << " after its owner let go of it at frame " << frame_ << "\n";
    } else if (holds) {
        apply_hold_state(*actor, update.hold_plain);
        followed = "holds (state " + std::to_string(update.hold_plain) + ")";
    } else if (update.vector) {
        play::NetworkCombatAction action{kHoldStateAction, 4, 0, std::nullopt};
        // The four floats arrive packed in two 64-bit words, low half first. A point[0] of
        // 0x400000003F800000 unpacks to x = 1.0 (0x3F800000) and y = 2.0 (0x40000000); point[1]
        // holds z and the fourth component in the same way.
        action.vector = play::ActionVector{
            float_of(static_cast<std::uint32_t>(update.point[0])),
            float_of(static_cast<std::uint32_t>(update.point[0] >> 32)),
            float_of(static_cast<std::uint32_t>(update.point[1])),
            float_of(static_cast<std::uint32_t>(update.point[1] >> 32))};
        receive(*actor, action);
        aim_point = Point4{(*action.vector)[0], (*action.vector)[1], (*action.vector)[2], 1.0f};
        const Point4 at = wired(world.root_position, "SoloActorSimulation::root_matrix")(*actor);
        const float dx = (*aim_point)[0] - at[0];
        const float dy = (*aim_point)[1] - at[1];
        const float dz = (*aim_point)[2] - at[2];
        // The comparison is negated so that a distance that is not a number counts as a heading
        // too. An offset of (600, 700, 0) gives 850000, within the squared limit of 1000000, and
        // stays a point; (600, 900, 0) gives 1170000 and becomes a heading.
        if (!(dx * dx + dy * dy + dz * dz <= kHeadingDistance * kHeadingDistance))
            aim_kind = ShotAim::Kind::heading;
        followed = "aims at a point";
    } else if (!update.aimed) {
        apply_hold_state(*actor, update.hold_unaimed);
        followed = "holds unaimed (state " + std::to_string(update.hold_unaimed) + ")";
    } else {
        // An aim at a target takes two messages: this one names the target, and the next posts the
        // hold action with the target and the owner's value.
        receive(*actor, play::NetworkCombatAction{kTargetAction, 5, aimed_at, std::nullopt});
        play::NetworkCombatAction aim{kHoldStateAction, 11, 0, std::nullopt};
        aim.second = aimed_at;
        aim.third = value;
        receive(*actor, aim);
        // Empty when no live actor carries the handle. The figure is then not turned, and its
        // recorded aim is erased below.
        aim_point = place_of_handle(*target);
        aim_kind = ShotAim::Kind::target;
        followed = "aims at object " + std::to_string(aimed_at);
    }
    // The owner turned to its aim without a step, which sends no
    // locomotion: the figure turns to the aim itself, before it fires. It
    // turns at the walk's rate, so its shots take the aim themselves: the
    // owner's left where it aimed, not where this figure faces yet.
    if (aim_point) {
        face_aim(update.key, *actor, *aim_point);
        shot_aims_[*actor] = ShotAim{*aim_point, aim_kind};
    } else {
        // With no aim recorded, shot_aim answers nothing for this actor, so a shot fired from a
        // hold does not reuse an old aim.
        shot_aims_.erase(*actor);
    }
    if (waiting.empty()) aim_kept_.erase(update.key);
    if (update.fire) {
        play::NetworkCombatAction fire{kFireAction, 11, 0, std::nullopt};
        // A shot at a point names no target and sends -1. Otherwise the object number goes on just
        // as the owner sent it, even when the target was turned down for aiming above.
        fire.second = update.vector ? -1 : static_cast<std::int32_t>(update.target_object);
        fire.third = value;
        // A shot also waits when earlier ones do, even if the hands are up at this moment, so that
        // shots leave in the order they were fired.
        const bool waits = !waiting.empty() || wired(combat->fire_waits_for_hands,
                                                     "the figure's fire state (its hands)")(*actor);
        if (!waits) {
            deliver_shot(*actor, fire, ordered);
        } else if (waiting.size() >= kMostWaitingShots) {
            // A full queue drops the newest shot and keeps the ones fired before it.
            out_ << "LAN (port-only, 132ln5h): 002d83c0: a shot of the remote human "
                 << lan::hex8_text(update.key) << " is dropped: " << kMostWaitingShots
                 << " of its shots wait for its figure's hands already"
                 << " at frame " << frame_ << "\n";
        } else {
            const std::optional<std::int32_t> weapon =
                wired(combat->held_weapon, "the figure's held weapon")(*actor);
            // The shot remembers its incarnation, the weapon in hand (-1 for none) and the last
            // frame on which it may leave. With a wait of W frames, a shot fired at frame 100 can
            // still be taken at frame 100 + W and lapses at 101 + W.
            waiting.push_back({update.token, fire, weapon.value_or(-1), frame_ + kShotWaitFrames});
            out_ << "LAN (port-only, 132ln5h): 002d83c0: a shot of the remote human "
                 << lan::hex8_text(update.key)
                 << " waits for its figure's hands to come up at frame " << frame_ << "\n";
        }
        followed += " and fires";
    }
    // Called whether or not this update fires, so shots queued by earlier updates can still leave
    // once the hands come up.
    take_waiting_shot(update.key, *actor, ordered);
    // A figure follows its owner's controller every frame; the line tells
    // when what it does changes.
    std::string& logged = controller_logged_[update.key];
    if (logged == followed) return;
    logged = followed;
    out_ << "LAN (port-only, 132ln5h): 002d83c0: the remote human " << lan::hex8_text(update.key)
         << " follows its controller: " << followed << " at frame " << frame_ << "\n";
}

// A given receiver replaces the direct call and does not add to it, so a shot is delivered once.
// The receiver the pump passes ends at the same combat operation.
void RemoteHumanBinding::deliver_shot(std::uint64_t actor, const play::NetworkCombatAction& fire,
                                      const OrderedCombatReceiver& ordered) {
    if (ordered)
        ordered(actor, fire);
    else
        wired(combat->receive_actor_action, "CombatPlaySession::receive_actor_action")(actor, fire);
}

// Works from the front of the queue: lapsed shots are dropped until one can be taken, the hands
// are found down or nothing is left. It returns after one delivery, so a burst that waited leaves
// one shot per controller update.
void RemoteHumanBinding::take_waiting_shot(std::uint32_t key, std::uint64_t actor,
                                           const OrderedCombatReceiver& ordered) {
    std::deque<WaitingShot>& waiting = waiting_shots_[key];
    // Popping the front ends the life of the loop's `shot` reference. The reason text is built
    // before the call, and the loop has to continue right after it without touching `shot` again.
    const auto lapse = [&](const std::string& why) {
        out_ << "LAN (port-only, 132ln5h): 002d83c0: a shot of the remote human "
             << lan::hex8_text(key) << " lapsed: " << why << " at frame " << frame_ << "\n";
        waiting.pop_front();
    };
    while (!waiting.empty()) {
        const WaitingShot& shot = waiting.front();
        // Age is tested before the hands, so a figure whose hands stay down still sheds its old
        // shots.
        if (frame_ > shot.until) {
            lapse("its figure's hands did not come up within " + std::to_string(kShotWaitFrames) +
                  " frames");
            continue;
        }
        if (wired(combat->fire_waits_for_hands, "the figure's fire state (its hands)")(actor))
            return;
        // Fired with one weapon, it is not taken with the next the owner
        // switched to.
        const std::int32_t weapon =
            wired(combat->held_weapon, "the figure's held weapon")(actor).value_or(-1);
        if (weapon != shot.weapon) {
            lapse("it was fired with item " + std::to_string(shot.weapon) +
                  ", its figure holds item " + std::to_string(weapon));
            continue;
        }
        // Copied out first because `shot` refers to the element about to be popped. Popping before
        // delivery means that a delivery that throws does not leave the shot to be fired again.
        const play::NetworkCombatAction fire = shot.fire;
        waiting.pop_front();
        out_ << "LAN (port-only, 132ln5h): 002d83c0: a waiting shot of the remote human "
             << lan::hex8_text(key) << " is taken, its figure's hands up, at frame " << frame_
             << "\n";
        deliver_shot(actor, fire, ordered);
        return;
    }
}

// Tells whether the figure should put off a weapon change because its oldest waiting shot was
// fired with the weapon in hand; changing now would make take_waiting_shot drop that shot. Holding
// item 4 and wanting item 9, a front shot fired with 4 answers true, and one fired with 9 answers
// false. Only the front shot counts, so the change goes through once the shots of the old weapon
// have left or lapsed.
bool RemoteHumanBinding::keeps_weapon_for_waiting_shots(std::uint32_t key, std::int32_t held,
                                                        std::int32_t wanted, std::uint32_t frame) {
    const auto waiting = waiting_shots_.find(key);
    const bool keeps = wanted != held && waiting != waiting_shots_.end() &&
                       !waiting->second.empty() && waiting->second.front().weapon == held;
    if (!keeps) {
        weapon_kept_.erase(key);
        return false;
    }
    if (weapon_kept_.insert(key).second)
        out_ << "LAN (port-only, 132ln5h): 001439b0: the remote human " << lan::hex8_text(key)
             << " keeps item " << held << " for its " << waiting->second.size()
             << " waiting shot(s) before it takes item " << wanted << " at frame " << frame << "\n";
    return true;
}

// Answers where a shot of this actor should go, from the aim its last controller update recorded;
// empty when it has none. The flag is true for a point the owner aimed at and for the point the
// combat gives for a lock, and false for a heading and for a target's bare position.
std::optional<ReplicaShotAim> RemoteHumanBinding::shot_aim(std::uint64_t actor) const {
    const auto aim = shot_aims_.find(actor);
    if (aim == shot_aims_.end()) return std::nullopt;
    const ShotAim& shot = aim->second;
    switch (shot.kind) {
        case ShotAim::Kind::point:
            return ReplicaShotAim{shot.point, true};
        case ShotAim::Kind::heading:
            return ReplicaShotAim{shot.point, false};
        case ShotAim::Kind::target:
            break;
    }
    // The owner's gun held at its lock fired at the target's eye, where the
    // figure's own aim on the same target points; before that aim has
    // settled, toward the target's place.
    if (combat && combat->aimed_point)
        if (const std::optional<Point4> eye = combat->aimed_point(actor))
            return ReplicaShotAim{*eye, true};
    return ReplicaShotAim{shot.point, false};
}

std::optional<Point4> RemoteHumanBinding::place_of_handle(std::uint64_t handle) const {
    // The combat names its objects by handle; the world places actors.
    const std::uint64_t count = wired(world.actor_count, "ActorWorld::size")();
    // Deleted actors are passed over before their handle is compared, and the first live match
    // answers.
    for (std::uint64_t a = 0; a < count; ++a)
        if (!states_.deleted(a) && states_.handle(a) == handle)
            return wired(world.root_position, "SoloActorSimulation::root_matrix")(a);
    return std::nullopt;
}

// Turns the figure by sending its own goal again with a new heading, so the turn never gives it
// another place to walk to.
void RemoteHumanBinding::face_aim(std::uint32_t key, std::uint64_t actor, const Point4& aim) {
    const Point4 at = wired(world.root_position, "SoloActorSimulation::root_matrix")(actor);
    const float dx = aim[0] - at[0];
    const float dy = aim[1] - at[1];
    const float dz = aim[2] - at[2];
    // An aim point within 4 units gives no facing, as an NPC's aim does.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz) || dx * dx + dy * dy + dz * dz < 16.0f)
        return;
    // A figure still walking to where its owner stands walks on first: its
    // walk would slow to a crawl and slide while turned away from it. Once
    // within a unit of that goal (where its walk counts it arrived) it
    // turns there at the walk's own turn rate (forward is (-sin h, cos h)).
    const LocomotionPlacement& placed = locomotion_placements[core_.object_manager().human_block_of_key(key)];
    // A figure that has had no locomotion yet uses its own place as the goal, so the distance is 0
    // and it turns where it stands. An offset of (0.6, 0.7) squares to 0.85 and lets it turn;
    // (0.8, 0.7) squares to 1.13 and keeps it walking.
    const Point4 goal = placed.goal.value_or(Point4{at[0], at[1], at[2], 1.0f});
    const float gx = goal[0] - at[0];
    const float gy = goal[1] - at[1];
    if (gx * gx + gy * gy >= 1.0f) return;
    // With forward as (-sin h, cos h), an aim straight along +y gives heading 0, and one along +x
    // gives atan2(-dx, 0) = -pi/2, whose forward is (1, 0).
    wired(world.set_placement, "SoloActorSimulation::set_placement")(actor, goal, zh_math::atan2f(-dx, dy));
}

void RemoteHumanBinding::forward_npc_ai_send(std::uint64_t actor, const play::NetworkCombatAction& action) {
    if (!combat) throw std::runtime_error("ordered combat action requires combat session");
    wired(combat->receive_actor_action, "CombatPlaySession::receive_actor_action")(actor, action);
}

void RemoteHumanBinding::apply_hold_state(std::uint64_t actor, std::uint8_t state) {
    if (!combat) throw std::runtime_error("ordered combat action requires combat session");
    wired(combat->receive_actor_action, "CombatPlaySession::receive_actor_action")(
        actor, play::NetworkCombatAction{57, 1, state, std::nullopt});
}

// The scripts keep inventories by script identity, so the actor is translated first: actor 0 is
// this console's player, a registered remote human goes by its network key, and another figure by
// its roster key. The remote test has to come before the roster search, because a remote human's
// figure is in the roster as well, under its script key.
void RemoteHumanBinding::apply_live_inventory(const lan::RemoteInventory& r) {
    const std::uint32_t key = r.head.target_key;
    const auto actor = live_actor(key, r.object);
    if (!actor) return;
    if (mission == nullptr) throw std::runtime_error("00470b20: live inventory without the mission scripts");
    std::optional<std::uint32_t> id;
    if (*actor == 0) {
        id = mission->objects.player_id;
    } else if (mission->remote_players.contains(key)) {
        id = key;
    } else {
        for (const NpcFigure& figure : rosters_.npc_figures())
            if (figure.actor == *actor) {
                id = figure.key;
                break;
            }
    }
    if (!id) throw std::runtime_error("00470b20: live inventory target has no script actor identity");
    const auto item = static_cast<std::int16_t>(r.first);
    mission->apply_inventory_change(*id, item, r.second, r.flag);
    // The count is read back from the scripts after the change, so the line shows what the actor
    // holds now and not just what was sent.
    out_ << "LAN generic32 received target 0x" << lan::hex8_text(key) << " item " << item
         << (r.flag ? " added " : " removed ") << static_cast<unsigned>(r.second) << ": script actor "
         << *id << " holds " << mission->item_list(*id).count(item) << "\n";
}

void RemoteHumanBinding::apply_body_toss(const lan::RemoteBodyToss& r) {
    const std::uint32_t key = r.head.target_key;
    const auto actor = live_actor(key, r.object);
    if (!actor) return;
    // Actor 0 is switched directly. A registered remote human's figure is left alone, and so is a
    // figure whose controller runs in network mode; another figure is switched through the script
    // NPCs by its key.
    if (*actor == 0) {
        wired(world.receive_body_toss, "SoloActorSimulation::receive_body_toss")(0, r.on);
        out_ << "LAN generic33 received target 0x" << lan::hex8_text(key) << " body toss "
             << (r.on ? "on" : "off") << " at frame " << frame_ << "\n";
        return;
    }
    if (mission != nullptr && mission->remote_players.contains(key)) return;
    for (const NpcFigure& figure : rosters_.npc_figures()) {
        if (figure.actor != *actor || !figure.controller) continue;
        if (wired(world.runs_network_controller, "the controllers' network mode")(figure)) return;
        wired(world.activate_body_toss, "ActorWorldScriptNpcs::activate_body_toss")(figure.key, r.on);
        return;
    }
}

void RemoteHumanBinding::apply_human_flag(const lan::RemoteHumanFlag& r) {
    const auto actor = live_actor(r.target_key, r.object);
    if (!actor) return;
    wired(world.post_script_message, "SoloActorSimulation::post_script_message")(*actor, r.flag, r.value);
    out_ << "LAN generic3 received target 0x" << lan::hex8_text(r.target_key) << " flag "
         << static_cast<unsigned>(r.flag) << " value " << static_cast<unsigned>(r.value) << " at frame "
         << frame_ << "\n";
    // The message above is posted for any flag. Flag 1 alone also goes to the controller of each
    // roster figure of this actor, and figures entered without a controller are passed over.
    if (r.flag != 1) return;
    for (const NpcFigure& figure : rosters_.npc_figures())
        if (figure.actor == *actor && figure.controller)
            wired(world.set_network_flag, "the controllers' network flag")(figure, r.value);
}

void RemoteHumanBinding::apply_frame_states(std::uint32_t frame) {
    for (const auto& state : core_.humans().take_remote_human_frame_states()) {
        LanRemote* slot = applying_slot(state.key);
        // A state sent under a former key, or for a human whose figure is already retired, is
        // dropped here.
        if (slot == nullptr) continue;
        wired(world.apply_frame_state, "frame state of a remote human's actor")(slot->figure->actor, state);
        // The core reads the human's flashlight byte of its network record
        // into the state's `invulnerable` slot.
        if (state.invulnerable && combat && combat->follow_flashlight)
            combat->follow_flashlight(slot->figure->actor, *state.invulnerable);
        const std::uint32_t summary = network_block_summary(state);
        // The state has been applied by now; only the log line is held back while the summary
        // stays the same. A reported health value is always logged, and bits_logged lets the first
        // summary through even if it equals the slot's starting value.
        if (slot->bits_logged && slot->last_net_bits == summary && !state.reported_health) continue;
        out_ << "LAN (132ln5h4): 001b1710: remote human key " << lan::hex8_text(state.key)
             << " animation fields at frame " << frame << ": +3248 net bits 0x"
             << lan::hex8_text(state.state_bits & kNetworkStatusBits)
             << ((state.state_bits & 2u) != 0 ? " (crouch)" : "") << ", +31b3 " << state.flag_31b3
             << ", +31b4 " << state.flag_31b4 << ", +31b5 " << state.flag_31b5 << ", +33a5 "
             << state.flag_33a5;
        if (state.reported_action)
            out_ << ", action 0x43 physical +12 " << static_cast<unsigned>(*state.reported_action);
        if (state.reported_health) out_ << ", health 003cc990 " << *state.reported_health;
        out_ << "\n";
        slot->last_net_bits = summary;
        slot->bits_logged = true;
    }
}

// ---- Activation, removal and DeleteNow ----

void RemoteHumanBinding::activate_remote_human(const lan::RemoteHuman& human,
                                               std::uint32_t frame) {
    // The order matters from here on: retire an older incarnation, rebuild the figure if the slot
    // is retired, register the key with the scripts, apply the look, place the figure, give it its
    // weapons, and only then record block and token. If a step throws, the maps do not yet name
    // the new incarnation.
    const std::uint32_t key = human.key;
    const Point4 at{human.position[0], human.position[1], human.position[2], 1.0f};
    out_ << "LAN (port-only, 132ln5f): 002c6b70: remote human key " << lan::hex8_text(key)
         << " from client " << ((key >> 24) - 1) << " at (" << at[0] << ", " << at[1] << ", " << at[2]
         << ") health " << human.hit_points << " at frame " << frame;
    LanRemote* slot = first_slot_of(key);
    if (slot == nullptr || !world.place_remote_human) {
        out_ << "; no figure to place\n";
        // Remembers a block that has no figure, so that its later DeleteNow can release the
        // network object without an actor. A block that already has an actor is left out, because
        // DeleteNow handles it through that actor.
        if (rosters_.human_actor_of_block.find(human.block) == rosters_.human_actor_of_block.end())
            unplaced_blocks.insert(human.block);
        return;
    }
    // A token other than the one the slot's figure was materialised under
    // is a new incarnation of the client: its old figure leaves for good.
    const auto known = rosters_.human_token_of_key.find(key);
    // With token 7 recorded, a repeat under 7 keeps the figure and merely places it again, while
    // token 9 retires it. A slot already retired by a departure skips this and goes straight to
    // the rebuild.
    if (known != rosters_.human_token_of_key.end() && known->second != 0 &&
        known->second != human.token && !slot->retired && slot->figure != nullptr) {
        const std::uint64_t old_actor = slot->figure->actor;
        wired(world.retire_actor, "ActorWorld::remove of a retired figure")(old_actor);
        shot_aims_.erase(old_actor);
        slot->retired = true;
        // Has to run while human_actor_of_block still lists the old actor, since the script
        // receiver is filed under the block found there.
        retire_remote_script_identity(key, old_actor);
    }
    if (slot->retired) {
        out_ << "\n";
        const std::uint64_t figure = wired(world.rebuild_returning_human,
                                           "reconstruction of a returning human's figure (001b8130)")(
            *slot, frame, at);
        // Points the slot at the new figure and clears what it remembered of the old one: the
        // look, the last logged bits, the shot count and the bone scale. The builder above needed
        // the old figure pointer, so the change comes only after it.
        slot->figure = &rosters_.figure(figure);
        slot->retired = false;
        slot->appearance_present = false;
        slot->bits_logged = false;
        controller_logged_.erase(key);
        slot->shot_count = 0;
        slot->bone_scale_name.clear();
        out_ << "\nLAN (port-only, 132ln5f): 002c6b70: remote human key " << lan::hex8_text(key);
    }
    // From here on applying_slot accepts events sent under this key and refuses those of the
    // slot's previous one.
    slot->key = key;
    if (mission != nullptr && slot->figure != nullptr) {
        // The scripts get both names of the human: its network key, and the script key of the
        // figure that plays it.
        mission->register_remote_player(key);
        mission->set_remote_player_figure(key, slot->figure->key);
    }
    if (slot->figure == nullptr) {
        out_ << "; no figure to place\n";
        return;
    }
    const std::uint64_t actor = slot->figure->actor;
    // The look comes before the placement because the rebuild gives the actor a new controller,
    // and the placement acts on the one it finds in the proxy list. A look that is turned down
    // does not stop the arrival; the figure keeps its present parts.
    if (human.appearance) {
        apply_remote_appearance(*slot, human, at);
        out_ << "LAN (port-only, 132ln5f): 002c6b70: remote human key " << lan::hex8_text(key);
    }
    world.place_remote_human(actor, key, human.token, at, human.hit_points);
    // The figure carries what the human carries: its weapon words as a
    // hosted inventory, whose default object is the air taser the other
    // console's fire and hits replay on.
    if (combat && combat->adopt_inventory) {
        std::array<std::int16_t, 6> weapons{};
        for (std::size_t i = 0; i < weapons.size(); ++i)
            weapons[i] = static_cast<std::int16_t>(human.items[i]);
        combat->adopt_inventory(actor, weapons);
    }
    const Point4 placed = world.root_position ? world.root_position(actor) : at;
    out_ << "; " << slot->figure->name << " (" << slot->figure->key << ") activated at (" << placed[0]
         << ", " << placed[1] << ", " << placed[2] << ")\n";
    if (!human.appearance)
        out_ << "LAN (132ln5h6): no appearance with key " << lan::hex8_text(key)
             << " (no part cache): " << slot->figure->name << " keeps the player's parts\n";
    // DeleteNow finds the actor through this block, and later events are compared with this token.
    rosters_.human_actor_of_block[human.block] = actor;
    rosters_.human_token_of_key[key] = human.token;
    // The client index is the key's top byte less one, so key 0x03000001 reports client 2.
    if (player_arrived) player_arrived(static_cast<std::uint16_t>((key >> 24) - 1));
}

// A look that cannot be used is no error: each refusal logs its reason and answers false with the
// slot's look fields untouched. They are written only after the rebuild has succeeded, so they
// describe the look the figure really wears.
bool RemoteHumanBinding::apply_remote_appearance(LanRemote& slot,
                                                 const lan::RemoteHuman& human,
                                                 const Point4& at) {
    constexpr std::string_view kWhy = "new network incarnation";
    out_ << "\n";
    const std::string who = "the look client " + std::to_string((human.key >> 24) - 1) +
                            " sent for key " + lan::hex8_text(human.key);
    const std::string kept = ": " + slot.figure->name + " keeps the player's parts\n";
    const std::shared_ptr<const AgentPartCache> cache = core_.humans().appearance_cache;
    if (!cache) {
        out_ << "LAN (132ln5h6): " << who << " came without the level's part cache" << kept;
        return false;
    }
    // Checked at the door: nothing of this console builds from a look whose
    // parts the disc does not have.
    const RemoteLookNames* disc = world.look_names ? world.look_names() : nullptr;
    // The names the level lends come first; without them the look is checked against the names in
    // the part cache.
    const RemoteLookCheck check =
        check_remote_look(*human.appearance, disc != nullptr ? *disc : part_cache_names(*cache));
    if (!check.manifest) {
        out_ << "LAN (132ln5h6): " << who << " is dropped: " << check.problem << kept;
        return false;
    }
    const AppearanceManifest& manifest = *check.manifest;
    // A runtime_error means the look cannot be built here, and the figure stays as it is. A
    // logic_error, such as a rebuild that yields no controller, is not caught.
    try {
        wired(world.rebuild_remote_look, "the rebuild of a remote human's figure in its look")(
            slot.figure->actor, human.key, manifest, kWhy, at);
    } catch (const std::runtime_error& error) {
        out_ << "LAN (132ln5h6): " << who << " could not be built here (" << error.what() << ")"
             << kept;
        return false;
    }
    slot.model_name = manifest.key;
    slot.part_pairs = static_cast<std::uint8_t>(manifest_pair_count(manifest.packing));
    // A bone scale the disc's bone presets do not list is none.
    slot.bone_scale_name.clear();
    // BONENOSCALE leaves the name empty. Another preset name is kept only if its key is among
    // those in the cache, and an empty name never matches.
    if (manifest.bone_preset != "BONENOSCALE") {
        const AppearanceKey bone = appearance_key_from_name(manifest.bone_preset);
        for (const AppearanceKey& listed : cache->bone_preset_keys)
            if (!manifest.bone_preset.empty() && listed == bone) slot.bone_scale_name = manifest.bone_preset;
    }
    std::copy(human.appearance->begin(), human.appearance->end(), slot.appearance.begin());
    slot.appearance_present = true;
    return true;
}

void RemoteHumanBinding::remove_remote_human(const lan::RemoteHumanRemoval& removal) {
    out_ << "LAN (port-only, 132ln5g): 001b2e90: remote human key " << lan::hex8_text(removal.key)
         << " of client " << removal.client << " removed at frame " << frame_ << " (HUD message \""
         << removal.text << "\")";
    // What the departed client held is released on every console, or no
    // one else could ever take it.
    if (removal.backpack_released != 0 && combat && combat->release_backpack_holds)
        out_ << "; 00257040: " << combat->release_backpack_holds(removal.client) << " backpack(s) of client "
             << removal.client << " released";
    // The lookup comes after the backpacks are released, so they are freed even when the departed
    // human had no figure here.
    LanRemote* slot = applying_slot(removal.key);
    if (slot == nullptr) {
        out_ << "; no matching figure\n";
        return;
    }
    const std::uint64_t actor = slot->figure->actor;
    // The listener and the flashlight are served while the slot still has its living figure. Once
    // the slot is marked retired, applying_slot finds nothing for the key, and a return of the
    // client builds a new figure.
    if (player_figure_gone) player_figure_gone(slot->figure->key);
    if (combat && combat->remove_flashlight) combat->remove_flashlight(actor);
    wired(world.remove_remote_human, "removal of a remote human's figure")(actor);
    shot_aims_.erase(actor);
    slot->retired = true;
    retire_remote_script_identity(removal.key, actor);
    out_ << "; " << slot->figure->name << " (" << slot->figure->key
         << ") removed from the traversal (0040b720) and deactivated (+60)\n";
}

// Moves the human's script receiver out of the scripts' table and files it under the raw block
// address. Messages still queued for the departed human can then reach its script object until
// DeleteNow destroys it. Without mission scripts there is nothing to keep; with them, an actor
// that no block maps to throws.
void RemoteHumanBinding::retire_remote_script_identity(std::uint32_t key, std::uint64_t actor) {
    if (mission == nullptr) return;
    for (const auto& [block, materialised] : rosters_.human_actor_of_block)
        if (materialised == actor) {
            retained_receivers.insert_or_assign(block, mission->unregister_remote_player(key));
            return;
        }
    throw std::runtime_error("Remote script retirement without its raw human address");
}

void RemoteHumanBinding::bind_remote_delete_receiver() {
    // The session keeps a callback that captures this binding, so the binding has to live for as
    // long as the session may call it.
    core_.run_load_transaction([this] {
        core_.session().bind_remote_delete(
            [this](std::uint32_t block, std::uint64_t value) { receive_remote_delete_now(block, value); });
    });
}

std::uint32_t RemoteHumanBinding::receive_remote_delete_now(std::uint32_t block, std::uint64_t) {
    // Both ways through end in the routine that destroys the network object, with the block as its
    // argument, and return its result. They differ in whether there is an actor to delete first.
    const auto found = rosters_.human_actor_of_block.find(block);
    if (found == rosters_.human_actor_of_block.end()) {
        // A human that left a level where it never had a figure: there is no
        // actor to delete, but its network object still goes, or the level
        // of every console it left would stop here. A human that left before
        // this console's play took its creation had its creation dropped
        // with the departure, so it was never even unplaced here.
        const bool unplaced = unplaced_blocks.erase(block) != 0;
        // The insert fails for a block that was released before, so a repeated DeleteNow answers 0
        // and does not destroy the network object twice.
        if (!released_blocks.insert(block).second) {
            out_ << "LAN (port-only, 132ln5f): DeleteNow of remote human block 0x" << lan::hex8_text(block)
                 << " again: its network object is already released\n";
            return 0;
        }
        out_ << "LAN (port-only, 132ln5f): DeleteNow of remote human block 0x" << lan::hex8_text(block)
             << (unplaced ? ", which had no figure here" : ", whose creation was dropped as it left")
             << ": no actor to delete\n";
        const std::uint32_t args[] = {block, 0};
        return core_.call(core_.memory, kDestroyNetworkObject, args);
    }
    const std::uint64_t actor = found->second;
    // Deletion is the second of two steps: the figure must already have left the traversal, by
    // departure or by retirement. An actor still in it throws before anything is changed.
    if (!wired(world.removal_requested, "ActorWorld::removal_requested")(actor))
        throw std::runtime_error("Remote DeleteNow before scene removal admission");
    // An actor that is already deleted is not deleted again, but the clean-up of its aim,
    // placement and script receiver still runs.
    if (!states_.deleted(actor)) wired(world.delete_actor, "ActorWorld::delete_actor")(actor);
    shot_aims_.erase(actor);
    locomotion_placements.erase(block);
    // The receiver kept at retirement ends here. With its entry gone, a message still queued for
    // this block no longer finds it.
    if (const auto retained = retained_receivers.find(block); retained != retained_receivers.end()) {
        if (mission != nullptr) mission->destroy_retained_player(retained->second);
        retained_receivers.erase(retained);
    }
    const std::uint32_t args[] = {block, 0};
    return core_.call(core_.memory, kDestroyNetworkObject, args);
}

// ---- The ordered events ----

bool RemoteHumanBinding::filter_network_actor_message(const Lifecycle& event) {
    return play::filter_network_actor_message(event, core_, mission, retained_receivers);
}

// The common gate for a message's target: it answers an actor that exists and is not deleted, or
// nothing. Actor 0 is this console's player and a valid answer, so test the optional and not the
// number.
std::optional<std::uint64_t> RemoteHumanBinding::live_actor(std::uint32_t key, std::uint32_t hint) {
    const std::optional<std::uint64_t> actor = keys_.actor_of_lan_key(key, true, hint);
    if (!actor || states_.deleted(*actor)) return std::nullopt;
    return actor;
}

// For messages that waited in the queue. The object manager turns the queued target into a key at
// delivery time, and only then is the actor looked up and checked.
std::optional<std::uint64_t> RemoteHumanBinding::target_actor(
    const lan::QueuedActorTarget& target) {
    const std::optional<std::uint32_t> key = core_.object_manager().queued_body_native_target(target);
    if (!key) return std::nullopt;
    return live_actor(*key, target.receiver);
}

void RemoteHumanBinding::deliver_received_death_action(const Lifecycle& event, std::uint32_t frame) {
    // Despite the method's name this delivers all the kinds that ordered_kind can queue, of which
    // the death action is kind 15. It is reached from the queue after the script filter, and
    // directly from the dispatcher for kinds not handled there.
    switch (event.kind) {
        case 2: apply_remote_locomotion(event.locomotion, frame); return;
        case 9:
            wired(world.deliver_timer_expired, "LanNetCore::deliver_timer_expired")(event.timer_expired);
            return;
        case 12: {
            if (const auto actor = target_actor(event.respawn.target)) {
                // Both halves or neither: the block must follow the actor.
                const auto& write_back = wired(world.apply_queued_death_state, "LanNetCore::apply_queued_death_state");
                wired(world.receive_respawn, "SoloActorSimulation::receive_respawn")(*actor, event.respawn.value);
                write_back(event.respawn.target, event.respawn.value, *actor);
            }
            return;
        }
        case 13: {
            if (actions == nullptr)
                throw std::runtime_error("the remote humans' bindings have no typed character actions");
            play::apply_ordered_typed_action(*actions, keys_, states_, core_, event.typed_action);
            return;
        }
        case 14:
            if (const auto actor = target_actor(event.char_action.target))
                apply_ordered_basic_action(*actor, event.char_action.action, event.char_action.kind);
            return;
        case 24: {
            const auto actor = target_actor(event.max_active_npc_count.target);
            // The limit belongs to the local player's scripts, so a message whose target resolves
            // to another actor is ignored.
            if (!actor || *actor != 0) return;
            if (!world.set_max_active_npcs)
                throw std::runtime_error("00177380: local player has no script controller state");
            world.set_max_active_npcs(event.max_active_npc_count.count);
            out_ << "LAN generic11 received target 0x"
                 << lan::hex8_text(event.max_active_npc_count.head.target_key) << " at most "
                 << event.max_active_npc_count.count << " active NPCs at frame " << frame << "\n";
            return;
        }
        case 15: {
            const auto& death = event.death_action;
            if (const auto actor = target_actor(death.target)) {
                wired(world.receive_death_action, "SoloActorSimulation::receive_death_action")(*actor, death.value);
                out_ << "LAN: the received death action delivered to actor " << *actor << " key 0x"
                     << lan::hex8_text(death.key) << " code " << death.value << " incarnation "
                     << wired_world_key(*actor) << " at frame " << frame << "\n";
            } else {
                out_ << "LAN: received death action has no live recipient key 0x"
                     << lan::hex8_text(death.key) << " at frame " << frame << "\n";
            }
            return;
        }
        case 16: {
            const auto& c = event.captured;
            const auto actor = live_actor(c.target_key, c.target_object);
            if (!actor) return;
            if (!combat && c.post_flags == 1 && (c.kind == kAimAction || c.kind == kHoldStateAction)) {
                // The aim and hold actions this console's own remote
                // controller posts to a proxy every frame, armed or not: a
                // level without combat has no weapons for the figure to aim
                // or hold, and would otherwise end at the human's arrival.
                if (!immediate_combat_reported_) {
                    immediate_combat_reported_ = true;
                    out_ << "LAN (port-only, 132ln5h): without --combat the remote humans' figures take no "
                            "combat actions (action "
                         << c.kind << " kind " << static_cast<unsigned>(c.subkind) << " to key 0x"
                         << lan::hex8_text(c.target_key) << " at frame " << frame << " and those after it)\n";
                }
                return;
            }
            // An immediate aim or hold has returned above. Another combat action in a level
            // without combat is treated as a setup fault and throws.
            if (!combat) throw std::runtime_error("ordered combat action requires combat session");
            play::NetworkCombatAction action;
            action.action = c.kind;
            action.kind = c.subkind;
            action.parameter = static_cast<std::int32_t>(c.word1);
            wired(combat->receive_actor_action, "CombatPlaySession::receive_actor_action")(*actor, action);
            return;
        }
        case 20: {
            // Another console's human took or used up a weapon: its figure
            // here carries the same, and the human's console block follows.
            const lan::RemoteWeaponMessage& w = event.weapon;
            const auto actor = target_actor(w.target);
            if (!actor || !combat) return;
            const std::string done =
                wired(combat->apply_weapon_operation, "CombatPlaySession::apply_remote_weapon_operation")(
                    *actor, w.operation, w.argument, w.value);
            // The inventory is read back after the operation, so the block receives what the
            // figure really carries and not what the message asked for.
            if (const std::optional<WeaponInventory> carried =
                    wired(combat_inventory, "the combat's weapon inventories")(*actor))
                static_cast<void>(core_.humans().apply_queued_inventory_snapshot(w.target, *carried));
            out_ << "LAN: cNetWeaponMsg key 0x" << lan::hex8_text(w.target_key) << " operation "
                 << unsigned{w.operation} << " -> " << done << " at frame " << frame << "\n";
            return;
        }
        default:
            // Another console's event this binding has no delivery for is
            // dropped with a line: a peer's message never ends the level.
            out_ << "LAN (port-only, 132ln5h): a remote human's event of kind " << static_cast<unsigned>(event.kind)
                 << " at frame " << frame << " has no delivery here; dropped\n";
            return;
    }
}

void RemoteHumanBinding::apply_remote_locomotion(const lan::RemoteLocomotion& p,
                                                 std::uint32_t frame) {
    // The block serves twice: as the hint for finding the actor and as the key of
    // locomotion_placements, which DeleteNow erases by the same block.
    const std::uint32_t receiver = core_.object_manager().human_block_of_key(p.key);
    if (!current_incarnation(p.key, p.incarnation)) return;
    const auto actor = live_actor(p.key, receiver);
    if (!actor) return;
    // Only an older record is dropped; one with an equal stamp still applies. An actor stamped 50
    // refuses 49 and takes 50.
    if (p.stamp < wired(world.network_stamp, "SoloActorSimulation::network_stamp")(*actor)) return;
    const std::uint32_t no_args[] = {0};
    const std::uint32_t now = core_.call(core_.memory, kNetworkClock, no_args);
    LocomotionPlacement& state = locomotion_placements[receiver];
    // The message's +0x30 row is the sender's position (its fourth word the
    // row's 1), +0x40 the four-float vector and +0x50 the heading.
    const Point4 target{float_of(p.motion[0]), float_of(p.motion[1]), float_of(p.motion[2]), 1.0f};
    const Point4 motion{float_of(p.motion[4]), float_of(p.motion[5]), float_of(p.motion[6]),
                        float_of(p.motion[7])};
    const float heading = float_of(p.word50);
    const Point4 c = wired(world.root_position, "SoloActorSimulation::root_matrix")(*actor);
    std::string verdict = "walks";
    const bool moved = target[0] != c[0] || target[1] != c[1] || target[2] != c[2];
    // The line is checked at most once per 150 clock units: after a check at 1000, a record at
    // 1149 just walks and one at 1150 is checked again. A target equal to the present position
    // skips the check and leaves last_check as it was.
    if (now - state.last_check >= 150 &&
        wired(world.placement_checkable, "the actor's hidden and status state")(*actor) && moved) {
        const Point4 along{target[0] - c[0], target[1] - c[1], target[2] - c[2], 0.0f};
        const auto& blocked = wired(world.line_blocked, "the world line-of-sight query");
        // Two parallel lines are tested, 4.5 and 2.5 units above the root, and a hit on either
        // places the figure. An obstacle too low for the upper line is thus still noticed by the
        // lower one.
        const bool high = blocked(*actor, {c[0], c[1], c[2] + 4.5f, c[3]}, along);
        const bool low = blocked(*actor, {c[0], c[1], c[2] + 2.5f, c[3]}, along);
        if (high || low) {
            verdict = wired(world.teleport, "SoloActorSimulation::teleport")(*actor, target)
                          ? "placed (its line blocked)"
                          : "placed (its line blocked), NOT applied";
        }
        state.last_check = now;
    }
    // Also needed after a teleport, which carries no heading. For a figure that was not placed,
    // this is what makes it walk to the target.
    wired(world.set_placement, "SoloActorSimulation::set_placement")(*actor, target, heading);
    state.goal = target;
    // Key and incarnation are kept beside the goal so that place_stalled_figures can tell whether
    // the goal still belongs to the human now using this block.
    state.key = p.key;
    state.incarnation = p.incarnation;
    wired(world.set_network_motion, "SoloActorSimulation::set_network_motion")(*actor, motion);
    // The same four words are the destination's plane: the figure is a
    // remote one from now on and keeps above it. A plane that is not finite
    // would throw the figure anywhere, so it guards nothing.
    const bool finite_plane = std::isfinite(motion[0]) && std::isfinite(motion[1]) &&
                              std::isfinite(motion[2]) && std::isfinite(motion[3]);
    wired(world.set_remote_plane, "SoloActorSimulation::set_remote_plane")(
        *actor, finite_plane ? motion : Point4{0.0f, 0.0f, 0.0f, 0.0f});
    // Recording the stamp is what makes the test at the top refuse a record that arrives late.
    wired(world.apply_network_stamp, "SoloActorSimulation::apply_network_stamp")(*actor, p.stamp);
    const float dx = target[0] - state.logged[0];
    const float dy = target[1] - state.logged[1];
    // Logs the first record, a placement, or a target more than 0.5 units across from the last
    // logged one. A step of (0.3, 0.3) measures 0.42 and stays silent; (0.4, 0.4) measures 0.57
    // and is logged.
    if (!state.logged_once || std::sqrt(dx * dx + dy * dy) > 0.5f || verdict.starts_with("placed")) {
        state.logged = {target[0], target[1], target[2]};
        state.logged_once = true;
        out_ << "LAN (132ln5h3): 001a92a0: remote human key " << lan::hex8_text(p.key) << " locomotion (stamp "
             << p.stamp << ") at frame " << frame << ": to (" << target[0] << ", " << target[1] << ", "
             << target[2] << ") heading " << heading * kDegreesPerRadian << " deg; the figure " << verdict
             << " (at (" << c[0] << ", " << c[1] << ", " << c[2] << "))\n";
    }
}

// A locomotion record only gives the figure a goal to walk to. This pass finds figures that have
// stopped making way before they got there and teleports them to the goal.
void RemoteHumanBinding::place_stalled_figures(std::uint32_t frame) {
    for (auto& [receiver, state] : locomotion_placements) {
        // Goals outlive the figures they were set for, so an entry counts only while its key, its
        // incarnation and its slot are all still current.
        if (!state.goal || !current_incarnation(state.key, state.incarnation) ||
            applying_slot(state.key) == nullptr)
            continue;
        const auto actor = live_actor(state.key, receiver);
        if (!actor) continue;
        const Point4 c = wired(world.root_position, "SoloActorSimulation::root_matrix")(*actor);
        const Point4& goal = *state.goal;
        const float across = std::hypot(goal[0] - c[0], goal[1] - c[1]);
        // Distance across and difference in height are judged separately, so a figure directly
        // above or below its goal counts as short of it too.
        const bool short_of_goal =
            across >= kStallDistance || std::fabs(goal[2] - c[2]) >= kStallHeight;
        const float way = std::sqrt((c[0] - state.way_from[0]) * (c[0] - state.way_from[0]) +
                                    (c[1] - state.way_from[1]) * (c[1] - state.way_from[1]) +
                                    (c[2] - state.way_from[2]) * (c[2] - state.way_from[2]));
        // Standing at its goal, or still making way toward it, the figure's
        // stall count starts again from where it stands.
        if (!state.way_set || !short_of_goal || way >= kStallWay || frame < state.way_frame) {
            // A frame number behind way_frame also restarts the count, since the difference taken
            // below only makes sense going forward.
            state.way_from = c;
            state.way_frame = frame;
            state.way_set = true;
            continue;
        }
        if (frame - state.way_frame < kStallFrames) continue;
        // An actor that may not be placed now keeps its stall count, so it is placed in the first
        // pass that allows it, unless it has moved on by then.
        if (!wired(world.placement_checkable, "the actor's hidden and status state")(*actor))
            continue;
        const bool placed = wired(world.teleport, "SoloActorSimulation::teleport")(*actor, goal);
        out_ << "LAN (port-only, 132ln5h3): 001a92a0: remote human key "
             << lan::hex8_text(state.key) << ": its figure's walk stalled at (" << c[0] << ", "
             << c[1] << ", " << c[2] << ") short of its goal (" << goal[0] << ", " << goal[1]
             << ", " << goal[2] << ") at frame " << frame << "; "
             << (placed ? "placed there" : "placed there, NOT applied") << "\n";
        // A refused placement waits out another stall before it is tried
        // again.
        state.way_from = placed ? goal : c;
        // The count starts again whether or not the placement took, so a refused one is retried
        // after a further kStallFrames and not on each pass.
        state.way_frame = frame;
    }
}

// ---- Basic character actions ----

namespace {
// Splits the basic actions: these three codes go to the combat session, the others to the actor's
// own message handling. Both the ordered and the frame path ask here.
bool combat_basic_action(std::uint8_t action) { return action == 58 || action == 60 || action == 63; }
// The codes an actor's basic message handling takes (the ladder exits only
// on an actor its AI runs: not this console's player, actor 0).
bool hosted_basic_action(std::uint64_t actor, std::uint8_t action) {
    switch (action) {
        case 1: case 2: case 6: case 8: case 9: case 10: case 15: case 16: case 17: case 19: case 23:
        case 26: case 27: case 28: case 29: case 40: case 41: case 44: case 45: case 64: case 65:
            return true;
        default:
            return action >= 30 && action <= 35 && actor != 0;
    }
}
}  // namespace

// The ordered path acts at once, through receive_actor_action or receive_basic_action, whereas
// apply_frame_basic_action queues its combat actions. A parameter kind other than 0 throws a plain
// runtime_error here, which the pump does not turn into a dropped message.
void RemoteHumanBinding::apply_ordered_basic_action(std::uint64_t actor, std::uint8_t action,
                                                    std::uint8_t kind) {
    if (kind != 0) throw std::runtime_error("Unclassified retained basic action");
    if (combat_basic_action(action)) {
        if (!combat) throw std::runtime_error("ordered combat action requires combat session");
        wired(combat->receive_actor_action, "CombatPlaySession::receive_actor_action")(
            actor, play::NetworkCombatAction{action, 0, 0, std::nullopt});
        return;
    }
    // Another console's code this console's actors have no handling for is
    // that console's to answer for.
    if (!hosted_basic_action(actor, action))
        throw lan::PeerMessageRejected("LAN: a received basic character action " + std::to_string(action) +
                                       " for actor " + std::to_string(actor) +
                                       " that no actor takes (001a92a0): dropped");
    wired(world.receive_basic_action, "SoloActorSimulation::receive_basic_action")(actor, action);
}

// These messages are resolved by key alone, with no token to compare. A key without an actor is
// ignored; an action with a parameter kind is refused and logged by the caller.
void RemoteHumanBinding::apply_frame_basic_action(std::uint32_t key, std::uint16_t client,
                                                  std::uint8_t action, std::uint8_t kind,
                                                  std::uint32_t frame) {
    const std::optional<std::uint64_t> actor = keys_.actor_of_lan_key(key);
    if (!actor) return;
    // No sender posts a basic action with a parameter kind: such a message
    // is a peer's fault, dropped with its sentence by the caller.
    if (kind != 0)
        throw lan::PeerMessageRejected("unhosted(0x001a92a0): base network action " + std::to_string(action) +
                                       " parameter kind " + std::to_string(kind));
    if (combat_basic_action(action)) {
        if (!combat) throw std::runtime_error("received combat action needs --combat");
        wired(combat->queue_actor_action, "CombatPlaySession::queue_actor_action")(
            *actor, play::NetworkCombatAction{action, 0, 0, std::nullopt});
    } else {
        wired(world.apply_ai_action, "SoloActorSimulation::apply_ai_action")(*actor, action);
    }
    out_ << "LAN: cCharActionMsg action " << static_cast<unsigned>(action) << " kind "
         << static_cast<unsigned>(kind) << " key 0x" << lan::hex8_text(key) << " from client " << client
         << ": queued to actor " << *actor << " at frame " << frame << "\n";
}

void RemoteHumanBinding::apply_frame_basic_actions(const std::vector<lan::RemoteCharAction>& received,
                                                   std::uint32_t frame) {
    // Each message is wrapped by itself, so a refused one costs only its own effect and the rest
    // of the list still applies.
    for (const lan::RemoteCharAction& r : received)
        apply_or_drop_refused(out_, [&] { apply_frame_basic_action(r.target_key, r.client, r.action, r.kind, frame); });
}

}  // namespace tovik::play::netbind

namespace tovik::play {

// Offers a queued message to the mission scripts before the actor gets it. True means it is
// finished with, either taken by the scripts or void because its target is gone; false leaves it
// to the actor. The switch gathers target, token and message name for each kind, and the tests
// after it choose between two script routes, one for targets whose script receiver may have been
// retained and one resolved by key.
bool filter_network_actor_message(const lan::RemoteHumanLifecycle& event, lan::LanNetCore& core,
                                  MissionScriptHost* scripts,
                                  const std::map<std::uint32_t, RuntimeObjectHandle>& retained) {
    using Target = lan::QueuedActorTarget;
    Target target;
    std::uint64_t token = 0;
    const char* message = "Message";
    // Kinds 2 and 16 always take the retained route, kinds 9 and 24 never do, and kinds 12, 13,
    // 14, 15 and 20 take it only when their target carries a token.
    bool retained_route = false;
    std::optional<std::int32_t> personal;
    switch (event.kind) {
        case 2:
            token = event.locomotion.incarnation;
            // A move without an incarnation belongs to no human, so it is reported as finished
            // with and reaches neither scripts nor actor.
            if (token == 0) return true;
            target.human_token = token;
            target.receiver = core.object_manager().human_block_of_key(event.locomotion.key);
            target.key = event.locomotion.key;
            retained_route = true;
            break;
        case 16:
            // A captured action carries a key and an object but no token, so the token is looked
            // up from the key when the message is delivered.
            token = core.object_manager().object_for_key(event.captured.target_key);
            target.human_token = token;
            target.receiver = event.captured.target_object;
            target.key = event.captured.target_key;
            retained_route = true;
            break;
        case 12:
            target = event.respawn.target;
            token = target.token;
            message = "RespawnMsg";
            retained_route = token != 0;
            break;
        case 13:
            target = event.typed_action.target;
            token = target.token;
            retained_route = token != 0;
            break;
        case 15:
            target = event.death_action.target;
            token = target.token;
            retained_route = token != 0;
            break;
        case 9:
            target = event.timer_expired.target;
            message = "TimerExpiredMsg";
            // Only the timer message has this value, reduced to 1 or 0. It is passed along the
            // resolved route, the one kind 9 takes.
            personal = event.timer_expired.value != 0 ? 1 : 0;
            break;
        case 20:
            target = event.weapon.target;
            token = target.token;
            retained_route = token != 0;
            break;
        case 24: target = event.max_active_npc_count.target; break;
        case 14:
            target = event.char_action.target;
            token = target.token;
            retained_route = token != 0;
            break;
        default: throw std::runtime_error("Script filter for an unclassified network queue event");
    }
    // A target that went while its message waited makes the message void. Answering true keeps it
    // from an actor that may since stand for someone else.
    if (!core.object_manager().queued_target_alive(target)) return true;
    // On a console that joined a session (the first byte set, the second clear) the scripts are
    // not offered the message, and the actor takes it directly.
    const bool joining = core.memory.read(netbind::kNetworkGame, 1) != 0 && core.memory.read(netbind::kSessionHost, 1) == 0;
    // Before the scripts start (the network lobby holds the level, while its
    // network goes on) they have no receivers for the message.
    if (joining || scripts == nullptr || !scripts->started) return false;
    // A remote human that has no figure here has no script object either:
    // its messages are not the scripts' to take.
    const bool human = target.key != 0 && std::any_of(core.humans().remote_humans.begin(), core.humans().remote_humans.end(),
                                                      [&](const auto& h) { return h.key == target.key; });
    if (retained_route && human && !scripts->remote_players.contains(target.key)) return false;
    if (retained_route) {
        return scripts->deliver_actor_message_retained(message, [&] {
            const lan::QueuedClassCall call = core.object_manager().queued_target_class_call(target);
            // A retained receiver comes first. It is filed by block, so it still leads to the
            // departed human's own script object after the client's key has been unregistered or
            // taken up by a new incarnation.
            if (const auto found = retained.find(target.receiver); found != retained.end())
                return MissionScriptHost::RetainedActorReceiver{found->second, false, call.changed};
            if (!core.object_manager().npc_block_owner_differs(call.key, token))
                // The event named a key whose object has no registered
                // block here (a peer's garbled key): its message is dropped.
                throw lan::PeerMessageRejected("Retained remote actor message has no script owner (key 0x" +
                                               lan::hex8_text(call.key) + "): dropped");
            MissionScriptHost::RetainedActorReceiver receiver = scripts->hotbox_receiver(call.key);
            receiver.controller = call.changed;
            return receiver;
        });
    }
    return scripts->deliver_actor_message_resolved(
        message,
        [&]() -> std::pair<std::uint32_t, bool> {
            const lan::QueuedClassCall call = core.object_manager().queued_target_class_call(target);
            // The scripts know this console's player by player_id and not by its network key, so
            // that one key is translated; other keys pass unchanged.
            const std::uint32_t id = call.key == core.object_manager().local_player_key() ? scripts->objects.player_id : call.key;
            return {id, call.changed};
        },
        personal);
}

// Makes the same offer for a message that names only a raw block address. False means the scripts
// have not started or have no receiver for the block, and the message is left to its usual
// handling.
bool filter_raw_network_message(std::uint32_t /*clone*/, std::uint32_t target, lan::LanNetCore& core,
                                MissionScriptHost& scripts,
                                const std::map<std::uint32_t, RuntimeObjectHandle>& retained) {
    constexpr std::uint32_t kLocalPlayerBlock = 0x01D40000;
    if (!scripts.started) return false;
    const auto kept = retained.find(target);
    // The local player's block stands for the scripts' player_id. For another block the identity
    // is the 4-byte word at offset 0x0C, so target 0x1000 reads address 0x100C.
    const std::uint32_t id = target == kLocalPlayerBlock ? scripts.objects.player_id
                                                         : core.memory.read(target + 0x0C, 4);
    if (kept == retained.end()) {
        // A block under a key the scripts never registered (another
        // console's object, or a peer's made-up key) has no script receiver;
        // the host must not trip over it.
        std::uint32_t record = id;
        // The word may be an actor number and not a script key. With spawned entry 501 mapped to
        // actor 7, an id of 7 is looked up as record 501; without a match the id itself is the
        // record. Only the kind lookup uses the record, and the receiver still gets the id.
        for (const auto& [key, actor] : scripts.spawned_npc_actors)
            if (actor == id) {
                record = key;
                break;
            }
        const auto kind = scripts.objects.kinds.find(record);
        if (kind == scripts.objects.kinds.end() ||
            (kind->second != "npc" && kind->second != "remote_player"))
            return false;
    }
    return scripts.deliver_actor_message_projected("Message", [&]() -> MissionScriptHost::ActorMessageReceiver {
        lan::QueuedActorTarget queued;
        queued.receiver = target;
        const lan::QueuedClassCall call = core.object_manager().queued_target_class_call(queued);
        // A retained receiver is named by its handle with id 0, the others by id with no handle.
        // Since its block skipped the kind check above, this works even after the scripts have
        // unregistered the key.
        if (kept != retained.end()) return {0, call.changed, kept->second, false};
        return {id, call.changed, std::nullopt, false};
    });
}

}  // namespace tovik::play
