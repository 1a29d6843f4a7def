/*
 * Delivers one pump's worth of world messages. route_world_message checks the context and builds a
 * Router, which swaps the waiting queues into the context's taken set and walks them in a fixed
 * order, tracing as it goes. Where a mission script can answer a message it is asked first, and
 * the built-in receiver runs only if the script declines. The bind functions at the end wrap the
 * script host, the combat session, the sound world and the LAN core as tables of callables, which
 * is how the router reaches them.
 */
#include "world_message_routing.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "actor_world_blast_objects.h"
#include "combat_play.h"
#include "elevator.h"
#include "generator_net.h"
#include "generator_world.h"
#include "host_slot.h"
#include "interact_link.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "lan_net_received.h"
#include "lift_effects.h"
#include "mission_script_host.h"
#include "ni_event_world.h"
#include "npc_host_services.h"
#include "solo_actor_simulation.h"
#include "sound_objects.h"
#include "world_trace.h"
#include "zone_tracker.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

namespace tovik::play {

namespace {

constexpr const char* kWorldScripts = "WorldScripts";
constexpr const char* kWorldCombat = "WorldCombat";
// Given to each pump's deliver_through as its bound; no 64-bit value lies above it.
constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
// The word a backpack must hold at offset 4 for backpack_live to accept it.
constexpr std::uint32_t kBackpackMark = 0xbebaafdeu;

const char* handled_text(bool handled) {
    return handled ? ": script handler" : ": no script handler";
}

const char* link_name(bool enable) { return enable ? "EnableMsg" : "DisableMsg"; }

// The router's state for one pump.
class Router {
public:
    // Members are initialised in declaration order, so host_ is ready when scripts_tried_ reads
    // it. host_ says that a script host exists; scripts_tried_ also needs this console to be the
    // session host, which holds without a LAN core. On a LAN client with scripts, host_ is true
    // and scripts_tried_ is false: messages are still taken but go straight to the built-in
    // receivers.
    explicit Router(WorldRouterContext& context)
        : c_(context),
          out_(*context.trace, context.trace_line),
          frame_(*context.frame),
          host_(context.scripts != nullptr),
          scripts_tried_(host_ && lan_session_host(context.lan)) {}

    void run(PathWorld::MessagePump* object_pump, const GameSoundManager::MessagePump* sound_pump);

private:
    void take_queues();
    void route_ni();
    void route_effect_notes();
    void route_ai_sounds();
    void route_object_damage();
    void route_actor_blast_damage();
    std::uint32_t network_damage_source(std::uint64_t source) const;
    std::uint32_t local_damage_sender(std::uint64_t source) const;
    void route_menu_choices();
    void route_lift_notices();
    void route_lift_triggers();
    void route_generator_links();
    void route_sound_objects();
    void route_interact_links();
    void route_crates();
    void route_inventory();
    void route_generator_notices();

    bool backpack_live(std::size_t index, std::uint32_t& object_id) const;
    ElevatorGOBJ& lift(std::uint32_t id) const { return c_.lifts->lift(id); }
    // Applies what a lift's message left to do. Callers pass forward_handled as true when they
    // have already passed the message on themselves, through hand_on or resume, and false when the
    // lift took it directly. The effects host is required on every call, so it must be set
    // wherever an unhandled lift message can arrive.
    void run_lift_events(std::uint32_t id, ElevatorGOBJ& lift, bool forward_handled) {
        if (c_.lift_effects == nullptr) {
            throw std::runtime_error("World message routing: lift " + std::to_string(id) +
                                     " has events but the lift effects are not hosted");
        }
        apply_lift_effects(*c_.lift_effects, id, lift, forward_handled);
    }
    WorldScripts& scripts() const { return *c_.scripts; }
    // The bundles a handler is given are built once a pump, at their first
    // use: none of what they read changes while the router runs.
    const InteractLinkCombat* interact_combat() {
        // Without a combat session the result is null, and apply_interact_link is then called with
        // a null pointer. Otherwise the pointer refers to the optional member, which is never
        // reset, so it stays valid for the whole pump.
        if (c_.combat == nullptr) return nullptr;
        if (!interact_combat_) {
            interact_combat_.emplace();
            interact_combat_->unregister_host_object = c_.combat->unregister_host_object;
        }
        return &*interact_combat_;
    }
    const GeneratorNetHost& generator_net_host() {
        if (!net_host_) net_host_.emplace(c_.generators->net_host());
        return *net_host_;
    }
    const GeneratorNetPrelogicHost& generator_prelogic() {
        // The slot is touched only when a networked link that is not load-time reaches this point,
        // so a pump without one never asks for it.
        if (!prelogic_) {
            prelogic_.emplace(
                host_slot(c_.generator_prelogic, "WorldRouterContext", "generator_prelogic")());
        }
        return *prelogic_;
    }
    // No map, or no entry for the ID, counts as enabled; only a stored zero means disabled.
    bool interact_enabled(std::uint32_t id) const {
        if (c_.interact_states == nullptr) return true;
        const auto entry = c_.interact_states->find(id);
        return entry == c_.interact_states->end() || entry->second != 0;
    }

    WorldRouterContext& c_;
    // An alias for the context's own vectors, not a copy. They outlive the router, so their
    // storage is reused from pump to pump. c_ has to be declared before it, because this
    // initialiser reads c_.
    WorldMessageQueues& t_ = c_.taken;
    TraceWriter out_;
    const std::uint32_t frame_;
    const bool host_;
    const bool scripts_tried_;
    // Carries the answer of take_pending from take_queues to route_ni, because the sound pump runs
    // between the two.
    bool ni_pending_ = false;
    std::vector<HostObjectDamage> host_damage_;
    std::optional<InteractLinkCombat> interact_combat_;
    std::optional<GeneratorNetHost> net_host_;
    std::optional<GeneratorNetPrelogicHost> prelogic_;
};

// Everything taken here is taken before the first message is routed, so the handlers work on one
// snapshot. A queue whose condition fails is left alone: its records stay in the live queue and
// the matching route step finds an empty vector. With has_overlay false, for example, menu choices
// stay where they are.
void Router::take_queues() {
    WorldMessageQueues& q = *c_.queues;
    if (c_.has_overlay) take_queue(q.menu_choices, t_.menu_choices);
    take_queue(q.sound_triggers, t_.sound_triggers);
    take_queue(q.shared_triggers, t_.shared_triggers);
    take_queue(q.particle_notes, t_.particle_notes);
    take_queue(q.light_notes, t_.light_notes);
    take_queue(q.ai_sounds, t_.ai_sounds);
    take_queue(q.generator_notices, t_.generator_notices);
    if (c_.sound_objects != nullptr) take_queue(q.sound_links, t_.sound_links);
    // The test is host_, not scripts_tried_: a LAN client must also take these, since its lifts
    // and generators still receive them even though its scripts are not asked.
    if (host_) {
        take_queue(q.generator_links, t_.generator_links);
        take_queue(q.interact_links, t_.interact_links);
        take_queue(q.lift_notices, t_.lift_notices);
        take_queue(q.lift_triggers, t_.lift_triggers);
        // route_crates and route_inventory reach backpack_live, which dereferences c_.combat
        // without a check. Taking these two queues only with a combat session is what keeps those
        // loops empty otherwise.
        if (c_.combat != nullptr) {
            take_queue(q.crates, t_.crates);
            take_queue(q.inventory, t_.inventory);
        }
    }
    if (c_.ni_world != nullptr) ni_pending_ = c_.ni_world->take_pending() != 0;
    // Only damage to host objects belongs to the snapshot. Damage to actors is taken later, when
    // route_actor_blast_damage runs, so it includes whatever was recorded up to then.
    if (c_.blast_objects != nullptr) host_damage_ = c_.blast_objects->take_host_damage();
}

void Router::route_ni() {
    if (c_.ni_world == nullptr) return;
    NiEventWorld& ni = *c_.ni_world;
    // Delivery comes before the three result lists are read, so results it records are traced in
    // this same pump. The lists are read even when nothing was pending, so results already waiting
    // there are traced too.
    if (ni_pending_) ni.deliver_all();
    for (const NiNoticeResult& notice : ni.take_notices()) {
        out_ << "NINotice " << notice.value << " -> event object " << notice.id << " at frame "
             << frame_ << handled_text(notice.handled) << "\n";
    }
    for (const NiBeamHitResult& beam : ni.take_beam_hits()) {
        out_ << "BeamMsg (actor " << beam.actor << ", 00188140 flags " << beam.hit_flags
             << ") -> event object " << beam.id << " at frame " << frame_
             << handled_text(beam.handled) << "\n";
    }
    for (const NiHumanSeenResult& seen : ni.take_human_seen()) {
        out_ << "HumanSeenMsg (actor " << seen.actor << ") -> event object " << seen.id
             << " at frame " << frame_ << handled_text(seen.handled) << "\n";
    }
}

void Router::route_effect_notes() {
    constexpr const char* kDropped =
        ": no script handler (the GOB receiver -> 003cea10 -> 003caca0: empty +0x20 child list, "
        "dropped)";
    for (const ParticleSpawnNote& note : t_.particle_notes) {
        out_ << "cNetSpawnParticleMsg (effect " << note.effect << ") -> object " << note.object_id
             << " at frame " << frame_ << kDropped << "\n";
    }
    // on_actor picks both the kind of target named and the reason given for the drop; no handler
    // is called for either kind.
    for (const LightSpawnNote& note : t_.light_notes) {
        out_ << "cNetSpawnLightMsg (outer " << note.outer_radius << ", " << note.duration << ") -> "
             << (note.on_actor != 0 ? "actor " : "object ") << note.object_id << " at frame "
             << frame_
             << (note.on_actor != 0 ? ": no script handler (001b3b60 -> 003cea10 -> 003caca0: "
                                      "the actor's +0x20 child list, not forwarded)"
                                    : kDropped)
             << "\n";
    }
}

void Router::route_ai_sounds() {
    // Leaving on an empty queue comes first, so a session without combat throws only when there
    // really is a sound to deliver.
    if (t_.ai_sounds.empty()) return;
    if (c_.combat == nullptr) {
        throw std::runtime_error("0016adb0: AI Sound System messages without the combat session");
    }
    const auto& ai_sound = host_slot(c_.combat->ai_sound, kWorldCombat, "ai_sound", 0x0016adb0u);
    for (const AiSoundEvent& event : t_.ai_sounds) {
        ai_sound(event);
        out_ << "AI sound at frame " << frame_ << ": kind " << static_cast<int>(event.kind)
             << ", cause " << static_cast<int>(event.cause) << ", from " << event.source;
        // A kind 2 sound is traced with its target, any other kind with its radius.
        if (event.kind == 2) {
            out_ << " to " << event.target;
        } else {
            out_ << ", radius " << event.radius;
        }
        out_ << " (0016adb0)\n";
    }
}

// The actor slot whose first handle is `handle`, if any; deleted slots only
// when asked for.
std::optional<std::uint64_t> actor_of_handle(const ActorWorld& actors, std::uint64_t handle,
                                             bool include_deleted) {
    // An actor handle is the base plus the slot index, so the base plus 3 gives slot 3, or nothing
    // when there are only three slots. Testing against the base first keeps the unsigned
    // subtraction from wrapping round.
    if (handle < ActorWorld::kFirstHandleBase) return std::nullopt;
    const std::uint64_t index = handle - ActorWorld::kFirstHandleBase;
    if (index >= actors.size()) return std::nullopt;
    if (!include_deleted && actors.deleted(index)) return std::nullopt;
    return index;
}

// Finds the key that names a damage source to other consoles. A live actor with a non-zero LAN key
// wins; a deleted actor, a zero key or a source that is no actor falls through to the blast
// object's ID, and to 0 if there is none. An unknown source is therefore sent as 0, while
// local_damage_sender throws for it.
std::uint32_t Router::network_damage_source(std::uint64_t source) const {
    if (c_.actors != nullptr) {
        if (const auto index = actor_of_handle(*c_.actors, source, false)) {
            const std::uint32_t key = host_slot(c_.lan_key_of_actor, "WorldRouterContext",
                                                "lan_key_of_actor")(*index);
            if (key != 0) return key;
        }
    }
    return static_cast<std::uint32_t>(c_.blast_objects->object_id_of(source).value_or(0));
}

// Finds the key that names a damage source to the local scripts. Host objects are tried first,
// then actors, with deleted ones included so that damage from an actor removed since the hit still
// has a sender. An entry in key_overrides beats the plain key table: for slot 2 with an override
// of 77 the result is 77, otherwise actor_keys[2].
std::uint32_t Router::local_damage_sender(std::uint64_t source) const {
    if (const auto host = c_.blast_objects->index_of(source)) {
        return static_cast<std::uint32_t>(c_.blast_objects->host_object(*host).object_id);
    }
    const auto index =
        c_.actors != nullptr ? actor_of_handle(*c_.actors, source, true) : std::nullopt;
    if (!index) {
        throw std::runtime_error(
            "Object DamageMsg: a source that is neither an actor nor a host object");
    }
    if (c_.key_overrides != nullptr) {
        const auto found = c_.key_overrides->find(*index);
        if (found != c_.key_overrides->end()) return found->second;
    }
    return c_.actor_keys->at(static_cast<std::size_t>(*index));
}

// Reports each hit on a host object, then sends its messages. An outcome can carry a network
// message, a local one, both or neither, and each is dealt with on its own. The health shown is
// the value stored in the damage record.
void Router::route_object_damage() {
    for (const HostObjectDamage& damage : host_damage_) {
        const std::uint32_t object =
            static_cast<std::uint32_t>(c_.blast_objects->host_object(damage.host).object_id);
        const HostDamageOutcome& outcome = damage.outcome;
        out_ << "Object damage at frame " << frame_ << ": " << object << " type "
             << static_cast<int>(damage.hit.kind) << " amount " << damage.hit.amount << " health "
             << damage.health;
        if (outcome.destroyed) out_ << " (destroyed: +40 = 0, +10c without a controller)";
        if (!outcome.local_message) out_ << ", no DamageMsg (+40 was <= 0)";
        out_ << "\n";
        // Without a LAN core the network message is dropped with no trace line.
        if (outcome.network_message && c_.lan != nullptr) {
            const ObjectDamageMessage& message = *outcome.network_message;
            const std::uint32_t key = network_damage_source(message.source);
            const bool queued_here = host_slot(c_.lan->send_damage, "WorldLanCore", "send_damage",
                                               0x003ccb00u)(object, key, 2, message.kind,
                                                            message.blast, outcome.msg_2e,
                                                            message.amount);
            out_ << "LAN (134lt5): 003ccb00 network DamageMsg " << message.amount << " of object "
                 << object << " (source 0x" << TraceHex{key} << ", +20 2, +2e "
                 << static_cast<int>(outcome.msg_2e)
                 << "): " << (queued_here ? "queued here" : "sent to the host") << " at frame "
                 << frame_ << "\n";
        }
        if (outcome.local_message) {
            const ObjectDamageMessage& message = *outcome.local_message;
            // The sender is looked up before the script host is tested, so a source that is
            // neither an actor nor a host object throws even when no scripts are loaded.
            const std::uint32_t sender = local_damage_sender(message.source);
            // Damage is offered to the scripts whenever a host exists, so a LAN client's scripts
            // see it too, unlike the lift and link messages, which go by scripts_tried_. The test
            // must stay on the left, because scripts() dereferences a pointer that is null without
            // a host.
            const bool handled =
                host_ && host_slot(scripts().object_damage, kWorldScripts, "object_damage")(
                             object, sender, message.amount, message.kind, message.blast);
            out_ << "DamageMsg " << message.amount << " from " << sender << " -> object " << object
                 << " at frame " << frame_
                 << (handled ? ": script handler"
                             : ": no script handler (003cea10 -> 003caca0: empty +0x20 child "
                               "list, dropped)")
                 << "\n";
        }
    }
}

// Only writes trace lines; no damage is applied here. The health printed is the actor's value at
// this moment, not at the hit, so two records for one actor in the same pump show the same number.
void Router::route_actor_blast_damage() {
    if (c_.blast_objects == nullptr) return;
    for (const ActorBlastDamage& damage : c_.blast_objects->take_actor_damage()) {
        out_ << "Blast damage at frame " << frame_ << ": "
             << c_.actor_keys->at(static_cast<std::size_t>(damage.actor)) << " type "
             << static_cast<int>(damage.hit.kind) << " amount " << damage.hit.amount << " health "
             << c_.actors->actor(damage.actor).health().hit_points;
        // The damage routine's result carries the death code in its counter word.
        if (damage.result.penetration) out_ << " (death code " << *damage.result.penetration << ")";
        out_ << "\n";
    }
}

void Router::route_menu_choices() {
    for (const LiftMenuChoice& choice : t_.menu_choices) {
        // The looked-up pointer is kept for the steps below. An ID that is not a lift stops the
        // pump with an exception before anything is traced or offered to a script.
        ElevatorGOBJ* found = c_.lifts->find_lift(choice.lift_id);
        if (found == nullptr) {
            throw std::runtime_error("MSGGAME_MENU_CHOICE " + std::to_string(choice.choice) +
                                     " (003c9420 from 0045be68 / 0045bfe8) to GOBJ " +
                                     std::to_string(choice.lift_id) +
                                     ", not a lift: its receive is not hosted");
        }
        out_ << "MSGGAME_MENU_CHOICE " << choice.choice << " -> lift " << choice.lift_id
             << " at frame " << frame_ << " (00214aa0)\n";
        // The script gets only the low 32 bits of the chooser, while the lift gets just whether
        // there was one. A chooser of 0x100000005 reaches the script as 5 and post_choice as 1; a
        // chooser of 0 gives 0 in both.
        const bool handled =
            scripts_tried_ &&
            host_slot(scripts().menu_choice, kWorldScripts, "menu_choice")(
                choice.lift_id, choice.choice, static_cast<std::uint32_t>(choice.chooser));
        // A script that takes the choice replaces the lift's own reaction completely: the choice
        // is not posted and no lift events run.
        if (handled) continue;
        found->post_choice(choice.choice, choice.chooser != 0 ? 1 : 0);
        run_lift_events(choice.lift_id, *found, false);
    }
}

// A script may swallow a notice, and the lift is then left untouched. Otherwise the lift hands it
// on and its events run with forward_handled set, because the handing on has already happened
// here.
void Router::route_lift_notices() {
    for (const LiftNotice& notice : t_.lift_notices) {
        ElevatorGOBJ& target = lift(notice.lift_id);
        out_ << (notice.elevator_notice != 0 ? "ElevatorNotice " : "PathedNotice ")
             << notice.action << " (" << notice.data << ") -> lift " << notice.lift_id
             << " at frame " << frame_;
        const bool handled = scripts_tried_ &&
                             host_slot(scripts().lift_notice, kWorldScripts, "lift_notice")(
                                 notice.lift_id, notice.elevator_notice != 0, notice.action,
                                 notice.data);
        if (handled) {
            out_ << ": script handler\n";
            continue;
        }
        out_ << ": no script handler (00214640 -> 00219070 -> 003cea10 -> 003caca0: dropped)\n";
        target.hand_on();
        run_lift_events(notice.lift_id, target, true);
    }
}

// Offers each trigger to the scripts, then to the lift itself. The lift's own answer decides the
// rest: an accepted trigger only has its events run, while a refused one is passed on by
// restarting the lift and its attached sounds first.
void Router::route_lift_triggers() {
    for (const LiftTrigger& trigger : t_.lift_triggers) {
        ElevatorGOBJ& target = lift(trigger.lift_id);
        std::optional<std::uint32_t> sender;
        // An empty sender tells the script that the local player did it. A source of 0 is not the
        // same thing: it gives a sender holding 0, as long as the local player's handle is not 0
        // itself.
        if (trigger.source != c_.local_player) sender = static_cast<std::uint32_t>(trigger.source);
        // Triggers that came from an agent skip the scripts and go directly to the lift.
        const bool handled =
            trigger.from_agent == 0 && scripts_tried_ &&
            host_slot(scripts().gobj_trigger_event, kWorldScripts, "gobj_trigger_event")(
                trigger.lift_id, trigger.trigger, sender, trigger.word_28);
        out_ << "GOBJTriggerEventMsg " << trigger.trigger << " (+28 " << trigger.word_28
             << ") -> lift " << trigger.lift_id << " at frame " << frame_;
        if (handled) {
            out_ << ": script handler\n";
            continue;
        }
        // The lift is told the class of the sender: 0 for no source, 1 for the local player, 2 for
        // anyone else. Zero is tested first, so a missing source is never taken for the player.
        const std::int32_t sender_class = trigger.source == 0                ? 0
                                          : trigger.source == c_.local_player ? 1
                                                                             : 2;
        const bool accepted = target.receive(trigger.trigger, static_cast<std::int32_t>(trigger.word_28),
                                             sender_class,
                                             static_cast<std::int32_t>(static_cast<std::uint32_t>(trigger.source)),
                                             static_cast<std::int32_t>(trigger.extra));
        // Written after receive, so the state and the target floor are those the trigger led to.
        out_ << ": 00214640, state " << target.state() << ", floor " << target.current() << " -> "
             << target.target() << "\n";
        if (!accepted) {
            out_ << "Lift " << trigger.lift_id << ": trigger " << trigger.trigger
                 << " forwarded to 00219070 (restart, PathedNotice 1)\n";
            target.resume();
            if (c_.trigger_attached_sounds) c_.trigger_attached_sounds(trigger.lift_id, c_.sound_objects);
        }
        // Accepted triggers pass false and refused ones true, since resume has already done the
        // forwarding for the latter.
        run_lift_events(trigger.lift_id, target, !accepted);
    }
}

// Switches generators on or off. A script may take the message; otherwise the change is made
// directly when the generator world has no net host, or through the network routines when it has
// one, which also need to know the owner of the sender.
void Router::route_generator_links() {
    for (const GeneratorLinkMessage& message : t_.generator_links) {
        const bool enable = message.enable != 0;
        bool load_time = false;
        // The counter says how many of the next messages come from loading the level. With a count
        // of 2 and three messages, the first two are load-time and the third is not, so this
        // relies on the queue keeping its order. It is lowered before the script is asked, so a
        // message the script takes is still counted.
        if (c_.generator_load_messages != nullptr && *c_.generator_load_messages != 0) {
            load_time = true;
            --*c_.generator_load_messages;
        }
        const bool handled =
            scripts_tried_ && host_slot(scripts().generator_link, kWorldScripts,
                                        "generator_link")(message.generator_id, enable);
        if (handled) {
            out_ << link_name(enable) << " -> generator " << message.generator_id << " at frame "
                 << frame_ << ": script handler\n";
            continue;
        }
        // Looked up only after the script has declined, so a script may answer for an ID that has
        // no generator; an unanswered one throws.
        GeneratorState* generator = c_.generators->find(message.generator_id);
        if (generator == nullptr) {
            throw std::runtime_error("Generator " + std::to_string(message.generator_id) +
                                     ": a link message to an ID that is not a generator");
        }
        const int before = generator->enabled != 0 ? 1 : 0;
        if (!c_.generators->net_host) {
            GeneratorWorld::set_enabled(*generator, enable);
            out_ << link_name(enable) << " -> generator " << message.generator_id << " at frame "
                 << frame_ << ": 00221610 +2c " << before << " -> "
                 << (generator->enabled != 0 ? 1 : 0) << "\n";
            continue;
        }
        const GeneratorNetHost& net = generator_net_host();
        // Load-time messages keep the owner at -1 and never reach the prelogic host or the local
        // player's key.
        std::int32_t owner = -1;
        if (load_time) {
            if (enable) {
                throw std::runtime_error("Generator " + std::to_string(message.generator_id) +
                                         ": a load-time EnableMsg (00172ae0 sends only DisableMsgs)");
            }
        } else {
            // The owner is worked out from the sender's key when the message carries one, and from
            // the local player's key otherwise.
            const GeneratorNetPrelogicHost& prelogic = generator_prelogic();
            const std::uint32_t key =
                message.has_sender_key != 0
                    ? message.sender_key
                    : host_slot(c_.lan == nullptr ? std::function<std::uint32_t()>{}
                                                  : c_.lan->local_player_key,
                                "WorldLanCore", "local_player_key")();
            owner = host_slot(prelogic.npc_owner_434440, "GeneratorNetPrelogicHost",
                              "npc_owner_434440", 0x00434440u)(key);
        }
        if (enable) {
            GeneratorWorld::enable_network(*generator, net, owner);
        } else {
            GeneratorWorld::disable_network(*generator, net, owner);
        }
        // These strings affect only the trace. On the host, an enable with owner 3 that turns the
        // generator on reads: 00221610 +64(3) host (00220fd0) +2c 0 -> 1.
        const bool hosting = net.hosting != 0;
        const char* label = hosting ? (enable ? "+64(" : "+68(") : (enable ? "+28(" : "+2c(");
        const char* role = hosting ? (enable ? ") host (00220fd0) +2c " : ") host (00220d70) +2c ")
                                   : (enable ? ") client (00220e60) +2c " : ") client (00220d00) +2c ");
        out_ << link_name(enable) << " -> generator " << message.generator_id << " at frame "
             << frame_ << ": 00221610 " << label << owner << role << before << " -> "
             << (generator->enabled != 0 ? 1 : 0) << ", +cc 0x" << TraceHex{generator->interest_mask}
             << "\n";
    }
}

// Routes plain triggers first, then the enable and disable links, so when both reach one sound
// object in a pump the trigger goes first. Without sound objects nothing is routed, and triggers
// already taken are discarded by the clean-up in route_world_message.
void Router::route_sound_objects() {
    if (c_.sound_objects == nullptr) return;
    SoundGOBJ& sounds = *c_.sound_objects;
    for (const std::uint32_t id : t_.sound_triggers) {
        out_ << "GOBJTriggerEventMsg -> sound object " << id << " " << sounds.record(id).label
             << " at frame " << frame_ << ": 00212c80 trigger\n";
        // The script slot takes one action number for both kinds of message: 0 is a trigger, 256 a
        // disable and 257 an enable. bind_world_scripts turns it back into an optional flag.
        const bool handled = scripts_tried_ &&
                             host_slot(scripts().sound_object, kWorldScripts, "sound_object")(id, 0);
        if (handled) continue;
        // A trigger whose ID is also in shared_triggers is played on this console without being
        // sent on. Each entry covers one trigger: with one shared 7 and two unhandled triggers for
        // 7, the first plays here only and the second takes the ordinary path.
        const auto shared = std::find(t_.shared_triggers.begin(), t_.shared_triggers.end(), id);
        if (shared == t_.shared_triggers.end() || !c_.sound_objects_here_only) {
            sounds.receive(id, 0);
            continue;
        }
        // The iterator is not valid after this and is not used again.
        t_.shared_triggers.erase(shared);
        // Puts the flag back to false when the block ends, also when receive throws; otherwise
        // later sounds would be kept from the other consoles. It holds a reference to the
        // context's function, not a copy.
        struct HereOnly {
            const std::function<void(bool)>& set;
            ~HereOnly() { set(false); }
        } here_only{c_.sound_objects_here_only};
        here_only.set(true);
        sounds.receive(id, 0);
    }
    for (const LinkMessage& message : t_.sound_links) {
        const bool enable = message.enable != 0;
        out_ << link_name(enable) << " -> sound object " << message.object_id << " "
             << sounds.record(message.object_id).label << " at frame " << frame_ << ": 00212c80 "
             << (enable ? "play" : "stop") << "\n";
        const bool handled = scripts_tried_ &&
                             host_slot(scripts().sound_object, kWorldScripts, "sound_object")(
                                 message.object_id, 256 + (enable ? 1 : 0));
        // The sound object's own codes differ from the script's: 0 triggers, 1 plays and 2 stops.
        if (!handled) sounds.receive(message.object_id, enable ? 1 : 2);
    }
}

// Applies enable and disable links to InteractGOBJs the script did not take. The enabled state and
// the zone state are read before and after the change, so the trace shows what really changed and
// not what was asked for.
void Router::route_interact_links() {
    for (const LinkMessage& message : t_.interact_links) {
        const bool enable = message.enable != 0;
        const std::uint32_t id = message.object_id;
        bool load_time = false;
        // Works like the generator counter, except that a load-time enable throws here at once,
        // before the script is offered the message.
        if (c_.interact_load_messages != nullptr && *c_.interact_load_messages != 0) {
            --*c_.interact_load_messages;
            load_time = true;
            if (enable) {
                throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                         ": a load-time EnableMsg (00172ae0 sends only DisableMsgs)");
            }
        }
        const bool handled = scripts_tried_ && host_slot(scripts().interact_link, kWorldScripts,
                                                         "interact_link")(id, enable);
        out_ << link_name(enable) << " -> InteractGOBJ " << id << " at frame " << frame_;
        if (handled) {
            out_ << ": script handler\n";
            continue;
        }
        const int enabled_before = interact_enabled(id) ? 1 : 0;
        const int zone_before = c_.zones != nullptr && ZoneTracker::is_active(*c_.zones, id) ? 1 : 0;
        // Checked only for messages the script left, so a session whose scripts answer them all
        // can run without the two maps. The zone tracker is optional, and a missing one shows as 0
        // on both sides of the trace.
        if (c_.interact_states == nullptr || c_.population == nullptr) {
            throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                     ": 0021abc0 needs the InteractGOBJ state map and the "
                                     "population records");
        }
        apply_interact_link(id, enable, load_time, *c_.population, *c_.interact_states, c_.zones,
                            interact_combat());
        const int enabled_after = interact_enabled(id) ? 1 : 0;
        const int zone_after = c_.zones != nullptr && ZoneTracker::is_active(*c_.zones, id) ? 1 : 0;
        // A load-time change is traced without the zone's before and after values.
        if (load_time) {
            out_ << ": 003cea10 (load: +2d 0), +2c " << enabled_before << " -> " << enabled_after
                 << "\n";
        } else {
            out_ << ": 003cea10 +2c " << enabled_before << " -> " << enabled_after << ", +2d "
                 << zone_before << " -> " << zone_after << "\n";
        }
    }
}

// Decides whether a queued note still has a receiver, and writes object_id only when it returns
// true. An index past the end throws, because no valid note can hold one. A backpack that has no
// address, is marked removed or lacks the mark gives false, and the callers then skip the note
// without a trace line.
bool Router::backpack_live(std::size_t index, std::uint32_t& object_id) const {
    const WorldCombat& combat = *c_.combat;
    const std::size_t count = host_slot(combat.backpack_count, kWorldCombat, "backpack_count")();
    if (index >= count) throw std::out_of_range("backpack index past the end of the backpacks");
    const WorldBackpack backpack = host_slot(combat.backpack, kWorldCombat, "backpack")(index);
    if (backpack.address == 0 || backpack.removed) return false;
    const auto& field = host_slot(combat.backpack_field_u32, kWorldCombat, "backpack_field_u32");
    if (field(index, 4) != kBackpackMark) return false;
    object_id = field(index, 12);
    return true;
}

void Router::route_crates() {
    for (const CrateInteractNote& note : t_.crates) {
        std::uint32_t crate = 0;
        if (!backpack_live(static_cast<std::size_t>(note.backpack), crate)) continue;
        std::optional<std::uint32_t> sender;
        // Without an actor the sender stays empty, and the script gets no key instead of a made-up
        // 0.
        if (note.has_actor != 0) sender = c_.actor_keys->at(static_cast<std::size_t>(note.actor));
        const bool handled =
            scripts_tried_ && host_slot(scripts().crate_interact, kWorldScripts, "crate_interact")(
                                  crate, note.taken, note.given, sender);
        if (!handled) {
            // backpack_live has already fetched these slots through host_slot for this note, so
            // they are called directly from here on.
            const auto& field = c_.combat->backpack_field_u32;
            const std::uint32_t address = c_.combat->backpack(note.backpack).address;
            // An empty child list is recognised by the word at 0x28 pointing back at the
            // backpack's own offset 0x24: for an address of 0x1000 it must hold 0x1024. Any other
            // value means there are children who should get the message, which is not supported,
            // so the pump stops.
            if (field(note.backpack, 0x28) != address + 0x24) {
                throw std::runtime_error(
                    "CrateInteractMsg: 003caca0 over a non-empty +20 child list is not ported");
            }
        }
        out_ << "CrateInteractMsg (flags " << note.flags << ") taken " << note.taken << " given "
             << note.given << " -> crate " << crate << " at frame " << frame_
             << (handled ? ": script handler"
                         : ": no script handler (00254600 -> 003cea10 -> 003caca0: empty +20 child "
                           "list)")
             << "\n";
    }
}

// Follows the same path as the crates: notes for backpacks that are gone are skipped, the script
// is asked next, and an unhandled message is dropped only once the child list is known to be
// empty.
void Router::route_inventory() {
    for (const InventoryNote& note : t_.inventory) {
        std::uint32_t backpack = 0;
        if (!backpack_live(static_cast<std::size_t>(note.backpack), backpack)) continue;
        const bool handled =
            scripts_tried_ && host_slot(scripts().inventory, kWorldScripts, "inventory")(
                                  backpack, note.item, note.count);
        if (!handled) {
            const std::uint32_t address = c_.combat->backpack(note.backpack).address;
            if (c_.combat->backpack_field_u32(note.backpack, 0x28) != address + 0x24) {
                throw std::runtime_error(
                    "InventoryMsg: 003caca0 over a non-empty +20 child list is not ported");
            }
        }
        out_ << "InventoryMsg item " << note.item << " count " << note.count << " -> backpack "
             << backpack << " at frame " << frame_
             << (handled ? ": script handler"
                         : ": no script handler (00254600 -> 003cea10 -> 003caca0: empty +20 child "
                           "list)")
             << "\n";
    }
}

void Router::route_generator_notices() {
    for (const GeneratorNoticeRecord& notice : t_.generator_notices) {
        const bool spawned = notice.spawned == 1;
        bool handled = false;
        // As with object damage, a script host is enough here, so a LAN client's scripts are told
        // as well.
        if (host_) {
            const std::uint32_t slot = notice.actor_slot;
            handled = host_slot(scripts().generator_notice, kWorldScripts, "generator_notice")(
                notice.generator_id, spawned,
                [slot]() -> std::optional<std::uint32_t> { return slot; });
        }
        out_ << (spawned ? "SpawnedNPCMsg" : "DespawnedNPCMsg") << " -> " << notice.generator_id
             << " (actor slot " << notice.actor_slot << ") at frame " << frame_
             << handled_text(handled) << "\n";
    }
}

// clear leaves the capacity in place. take_queue then swaps these emptied vectors into the live
// queues, so each queue alternates between two buffers.
template <class... Queues>
void clear_taken(Queues&... queues) {
    (queues.clear(), ...);
}

// The order here is part of the behaviour. The whole snapshot is taken first; the sound pump then
// runs ahead of the routed messages, the object pump between the lift messages and the generator
// links, and the actor pump last. Each pump may be null and is then skipped.
void Router::run(PathWorld::MessagePump* object_pump,
                 const GameSoundManager::MessagePump* sound_pump) {
    take_queues();
    if (sound_pump != nullptr) {
        host_slot(sound_pump->deliver_through, "GameSoundManager::MessagePump", "deliver_through")(kAll);
    }
    route_ni();
    route_effect_notes();
    route_ai_sounds();
    route_object_damage();
    route_actor_blast_damage();
    route_menu_choices();
    route_lift_notices();
    route_lift_triggers();
    if (object_pump != nullptr) {
        host_slot(object_pump->deliver_through, "PathWorld::MessagePump", "deliver_through")(kAll);
    }
    route_generator_links();
    route_sound_objects();
    route_interact_links();
    route_crates();
    route_inventory();
    route_generator_notices();
    if (c_.actor_pump != nullptr) {
        host_slot(c_.actor_pump->deliver_through, "ActorMessagePump", "deliver_through")(kAll);
    }
}

}  // namespace

std::uint8_t lan_byte(const WorldLanCore& core, std::uint32_t address) {
    return host_slot(core.byte, "WorldLanCore", "byte")(address);
}

// No LAN core means solo play, which counts as hosting; this is what lets scripts be tried outside
// a network session. With a core, any non-zero value of its session host byte counts.
bool lan_session_host(const WorldLanCore* core) {
    return core == nullptr || lan_byte(*core, WorldLanCore::kSessionHostByte) != 0;
}

// Runs one pump. The five pointers tested here are dereferenced later without a check. The others,
// such as the scripts, combat, LAN core and sound objects, may be null, and the route steps that
// need them test for that.
void route_world_message(WorldRouterContext& context, PathWorld::MessagePump* object_pump,
                         const GameSoundManager::MessagePump* sound_pump) {
    if (context.queues == nullptr || context.lifts == nullptr || context.generators == nullptr ||
        context.frame == nullptr || context.trace == nullptr) {
        throw std::runtime_error(
            "World message routing: the queues, lifts, generators, frame and trace are required");
    }
    Router router(context);
    // Empties the taken vectors on the way out, also when a handler throws. This matters because
    // take_queues passes over a queue whose condition fails: records left from an earlier pump
    // would then still be there and be routed a second time.
    struct ClearTaken {
        WorldMessageQueues& t;
        ~ClearTaken() {
            clear_taken(t.menu_choices, t.sound_triggers, t.shared_triggers, t.particle_notes,
                        t.light_notes, t.ai_sounds, t.generator_links, t.sound_links,
                        t.interact_links, t.crates, t.inventory, t.generator_notices,
                        t.lift_notices, t.lift_triggers);
        }
    } clear{context.taken};
    router.run(object_pump, sound_pump);
}

// Builds the table of script handlers the router calls, converting its argument types to those of
// the host. The lambdas hold the host by reference, so it must outlive the table and any copy of
// it. Each returns the host's answer on whether a handler took the message.
WorldScripts bind_world_scripts(MissionScriptHost& host) {
    WorldScripts scripts;
    scripts.menu_choice = [&host](std::uint32_t lift, std::int32_t choice, std::uint32_t who) {
        return host.deliver_menu_choice(lift, choice, who);
    };
    scripts.lift_notice = [&host](std::uint32_t lift, bool elevator, std::int32_t action,
                                  std::int32_t data) {
        // The cast keeps the bits, so a data value of -1 arrives as 0xFFFFFFFF.
        return host.deliver_lift_notice(lift, elevator, action, static_cast<std::uint32_t>(data));
    };
    scripts.gobj_trigger_event = [&host](std::uint32_t id, std::int32_t trigger,
                                         std::optional<std::uint32_t> sender, std::uint32_t word) {
        return host.deliver_gobj_trigger_event(id, static_cast<std::uint32_t>(trigger),
                                               MissionScriptHost::TriggerSource{sender, word});
    };
    scripts.generator_link = [&host](std::uint32_t id, bool enable) {
        return host.deliver_generator_link(id, enable);
    };
    scripts.sound_object = [&host](std::uint32_t id, std::int32_t action) {
        // Undoes the router's numbering: 0 becomes an empty optional for a trigger, 257 becomes
        // true and 256 false.
        const std::optional<bool> enable =
            action == 0 ? std::nullopt : std::optional<bool>(action == 257);
        return host.deliver_sound_message(id, enable);
    };
    scripts.interact_link = [&host](std::uint32_t id, bool enable) {
        return host.deliver_interact_link(id, enable);
    };
    scripts.crate_interact = [&host](std::uint32_t crate, std::int32_t taken, std::int32_t given,
                                     std::optional<std::uint32_t> sender) {
        return host.deliver_crate_interact(crate, taken, given, sender);
    };
    scripts.inventory = [&host](std::uint32_t backpack, std::int32_t item, std::int32_t count) {
        return host.deliver_inventory(backpack, item, count);
    };
    scripts.object_damage = [&host](std::uint32_t id, std::uint32_t sender, std::int32_t amount,
                                    std::uint8_t kind, std::uint8_t blast) {
        return host.deliver_object_damage(id, sender, amount, kind, blast);
    };
    scripts.generator_notice = [&host](std::uint32_t generator, bool spawned,
                                       const std::function<std::optional<std::uint32_t>()>& slot) {
        // The host expects 1 for a spawn and 2 for a despawn. The slot callable is passed through
        // without being called here.
        return host.deliver_generator_notice_resolved(generator, spawned ? 1 : 2, slot);
    };
    return scripts;
}

// Gives the router its view of the combat session. Backpacks are fetched anew by index on each
// call, so no reference into the session's list is kept between calls. The session is held by
// reference and must outlive the table.
WorldCombat bind_world_combat(CombatPlaySession& session) {
    WorldCombat combat;
    combat.backpack_count = [&session] { return session.backpacks().size(); };
    combat.backpack = [&session](std::size_t index) {
        // at throws for an index past the end, so a bad index cannot read beyond the list.
        const CombatBackpack& backpack = session.backpacks().at(index);
        return WorldBackpack{backpack.address, backpack.deleted != 0};
    };
    combat.backpack_field_u32 = [&session](std::size_t index, std::uint32_t offset) {
        return backpack_field_u32(session.backpacks().at(index).object, offset);
    };
    combat.unregister_host_object = [&session](std::uint64_t handle) {
        // The router's slot returns nothing, so the session's result is dropped on purpose.
        static_cast<void>(session.unregister_host_object(handle));
    };
    combat.move_rider = [&session](std::uint64_t rider, bool arrived, const PathMatrix& matrix) {
        // Turns the flat row-major matrix into four rows of four: element 13, for example, lands
        // in row 3, column 1.
        CombatMatrix rows{};
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c) rows[r][c] = matrix[r * 4 + c];
        session.move_rider(static_cast<std::uint32_t>(rider), arrived, rows);
    };
    return combat;
}

// Makes the callable that route_ai_sounds hands its events to, copying each event into the form
// the NPC sound system uses. Unlike the binders that hold references, this one shares ownership of
// the sound world and keeps it alive for as long as the callable exists. The pointer must not be
// null, as it is dereferenced on each event.
std::function<void(const AiSoundEvent&)> world_ai_sound(
    std::shared_ptr<const NpcSoundWorld> hearing) {
    return [hearing = std::move(hearing)](const AiSoundEvent& event) {
        NpcAiSound sound;
        sound.kind = event.kind;
        sound.cause = event.cause;
        sound.radius = event.radius;
        sound.source_id = event.source;
        sound.target_id = event.target;
        sound.point = event.point;
        broadcast_ai_sound(sound, *hearing);
    };
}

// Builds the table of network calls from the LAN core. The core is held by reference and must
// outlive the table. The parts that send messages are asked for on each call and not stored.
WorldLanCore bind_world_lan_core(lan::LanNetCore& core) {
    WorldLanCore bound;
    bound.byte = [&core](std::uint32_t address) {
        // Reads a single byte, so the narrowing loses nothing; lan_session_host relies on this
        // slot.
        return static_cast<std::uint8_t>(core.memory.read(address, 1));
    };
    bound.local_player_key = [&core] { return core.object_manager().local_player_key(); };
    bound.run_load_transaction = [&core](const std::function<void()>& step) {
        core.run_load_transaction(step);
    };
    bound.send_gobj_trigger_event = [&core](std::uint32_t object, std::int16_t trigger,
                                            std::uint32_t word_28, std::uint32_t extra,
                                            std::uint32_t agent_key, std::uint32_t route) {
        // Going from signed to unsigned 16 bits keeps the pattern: a trigger of -1 is sent as
        // 65535.
        core.world_receives().send_gobj_trigger_event(object, static_cast<std::uint16_t>(trigger), word_28, extra,
                                     agent_key, route);
    };
    // The router's word 2 is the DamageMsg's routing byte (+20: to the
    // session host, queued here on the host); the message's kind, blast and
    // "+2e" bytes are its +44, +45 and delivery bytes, which the receiver
    // reads as the damage type and the category (the blast byte).
    bound.send_damage = [&core](std::uint32_t object, std::uint32_t source_key, std::uint32_t word,
                                std::uint8_t kind, std::uint8_t blast, std::uint8_t byte_2e,
                                std::int32_t amount) {
        return core.humans().send_damage({object, source_key, 0, static_cast<std::uint8_t>(word), kind,
                                 blast, byte_2e, static_cast<std::uint32_t>(amount)});
    };
    bound.send_lock_elevator = [&core](std::uint32_t lift, std::int32_t floor, bool locked) {
        core.world_receives().send_lift_lock(lift, static_cast<std::uint32_t>(floor), locked);
    };
    // The hotbox message's value is its event byte (+8); the third word and
    // the key again are its value (+16) and extra word (+20).
    bound.send_hotbox_message = [&core](std::uint32_t key, std::uint32_t value, std::int32_t type,
                                        std::uint32_t word, std::uint32_t key_again,
                                        std::uint32_t route, std::uint8_t flag) {
        core.world_receives().send_hotbox_message(key, static_cast<std::uint8_t>(value),
                                 static_cast<std::uint32_t>(type), word, key_again, route, flag);
    };
    // The scripts' spawned particles and lights go out as the core's SpecFx
    // messages, short (a particle) and long (a light).
    bound.send_spawn_particle = [&core](std::uint32_t key, std::int8_t effect) {
        // The effect number keeps its bits when made unsigned, so -1 goes out as 255.
        tovik::lan::send_spec_fx_particle(core, key, static_cast<std::uint8_t>(effect));
    };
    bound.send_spawn_light = [&core](std::uint32_t key, float outer, float duration) {
        tovik::lan::send_spec_fx_light(core, key, outer, duration);
    };
    // An InteractGOBJ's action goes to every client as the ID47 object
    // action: the object, then -1 and -1.0 for the two values the pairing
    // leaves unset, and a zero last byte.
    bound.broadcast_interact_action = [&core](std::uint32_t human_key, std::int32_t action,
                                              std::uint32_t object) {
        // Tested before the cast, because a negative action would otherwise turn into a large
        // unsigned number.
        if (action < 0 || action > 0xFF)
            throw std::runtime_error("an object action outside the packed action byte");
        // bit_cast passes on the bit pattern of -1.0, which is 0xBF800000; an ordinary conversion
        // would try to turn the number itself into an unsigned integer.
        core.typed_receives().send_object_action(human_key, static_cast<std::uint32_t>(action), object, 0xFFFFFFFFu,
                                std::bit_cast<std::uint32_t>(-1.0f), 0);
    };
    // A released agent that another console owns is told there: the cancel
    // request of kind 2 with the count 1, sent to its owner; the core says
    // whether it took the release (false for this console's own agents).
    bound.offer_release = [&core](std::uint32_t lan_key) { return core.typed_receives().send_cancel_count(lan_key, 1); };
    return bound;
}

}  // namespace tovik::play
