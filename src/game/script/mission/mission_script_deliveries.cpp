// Game events handed to the mission scripts: every delivery checks that the
// scripts have started, resolves and checks its receiver (and source), labels
// the host's activity, builds the message and answers whether a handler ran.

#include <stdexcept>
#include <string>

#include "mission_host_internal.h"
#include "mission_script_host.h"

namespace tovik {
namespace {

// Turns game events into named messages for the mission scripts and reports whether a handler ran.
// A delivery checks that the scripts have started, finds a receiver of a permitted kind, turns
// source ids into object handles, and ends in the shared labelling step, which hands the message
// to the script context. Receivers are either looked up at once or, for queued actor messages,
// worked out by a callback. An absent source often means the local player, while nobody is
// expressed by the null handle, so the two must be kept apart. The end of the file also binds
// sound scripts and reads node poses.
constexpr std::uint32_t kAiController = 1;
constexpr std::uint32_t kPlayerController = 2;

// Stores a signed number by its bits, so -1 becomes 0xFFFFFFFF in the message field.
Value word(std::int32_t value) {
    return Value{static_cast<std::uint32_t>(value)};
}
// Bytes are widened to uint32_t by the callers to reach this overload. A bare uint8_t would
// promote to int and take the signed one, though with the same word as result.
Value word(std::uint32_t value) {
    return Value{value};
}

// Called at the head of the deliveries so that an early event throws with its own message name
// instead of reaching a context whose scripts have not started.
void require_started(bool started, const std::string& refusal) {
    if (!started) throw std::runtime_error(refusal);
}

// Builds a message from a name and its ready fields; without fields the message carries its name
// alone. Computed getters and late fields are added by the caller afterwards.
ScriptContext::Message message_of(std::string name,
                                  std::vector<std::pair<std::string, Value>> fields = {}) {
    ScriptContext::Message message;
    message.name = std::move(name);
    MissionScriptHost::add_message_fields(message.fields, fields);
    return message;
}

// DamageMsg: Damage, the attacker when one is named, Where, Type.
ScriptContext::Message damage_message(std::int32_t damage,
                                      std::optional<RuntimeObjectHandle> attacker,
                                      std::uint8_t type, std::uint8_t where) {
    // A damage no script object stands for (a fire) still answers its
    // Attacker getter, with the null handle, so that a handler can test it
    // rather than end the level on reading it.
    std::vector<std::pair<std::string, Value>> fields = {
        {"Damage", word(damage)}, {"Attacker", Value{attacker.value_or(RuntimeObjectHandle{})}}};
    // Type comes before Where in the parameter list but after it here. Both are bytes, so the
    // compiler would not notice if a caller swapped them.
    fields.emplace_back("Where", word(std::uint32_t{where}));
    fields.emplace_back("Type", word(std::uint32_t{type}));
    return message_of("DamageMsg", std::move(fields));
}

// The remote flag outranks the kind. Without it, kind 2 gives Player and any other kind gives NPC,
// so callers must sort out kind 0 beforehand.
std::string controller_type_name(std::uint32_t kind, bool remote_controller) {
    if (remote_controller) return "GameGobjController";
    return kind == kPlayerController ? "Player" : "NPC";
}

}  // namespace

// ---- The frame ----

bool MissionScriptHost::deliver_labelled(const std::string& label,
                                         const ScriptContext::Receiver& receiver,
                                         ScriptContext::Message message) {
    activity = label;
    // The guard needs a name: an unnamed temporary would be destroyed at once and reset the label
    // before the delivery ran. Because it resets on destruction, a throwing handler also leaves
    // the label at running.
    const RunningAfter running(activity);
    return context.deliver(receiver, std::move(message));
}

bool MissionScriptHost::deliver_labelled(const std::string& label,
                                         const ScriptContext::ReceiverResolver& resolver,
                                         ScriptContext::Message message) {
    // Same frame as the other overload, except that the context gets a callback and the receiver
    // need not be known when the label is set.
    activity = label;
    const RunningAfter running(activity);
    return context.deliver_resolved(resolver, std::move(message));
}

// Swaps a dead handle for the null handle, so a handler gets something it can test instead of a
// reference to an object that has gone.
RuntimeObjectHandle MissionScriptHost::live_or_null(const RuntimeObjectHandle& handle) const {
    return objects.registry.is_live(handle) ? handle : RuntimeObjectHandle{};
}

// Sets the projection bit before the lookup. Because it is or-ed in, an id that already carries
// the bit gives the same handle.
RuntimeObjectHandle MissionScriptHost::object_handle(std::uint32_t id) const {
    return objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
}

RuntimeObjectHandle MissionScriptHost::projected_actor_handle(
    std::optional<std::uint32_t> id) const {
    // No id and an unknown id both give the null handle without throwing, unlike the source checks
    // for damage and AI notices.
    if (!id || !objects.kinds.contains(*id)) return RuntimeObjectHandle{};
    return object_handle(*id);
}

// ---- Actor messages ----

bool MissionScriptHost::deliver_actor_message(std::uint32_t actor, const std::string& name,
                                              const std::function<bool()>& controller_query) {
    // Must be tested here: the lambda below is never empty, so the resolver check further down
    // would not notice a missing query.
    if (!controller_query) {
        throw std::runtime_error("Actor Message without its script projection service");
    }
    // The query is copied into the callback and asked only when the receiver is worked out, so the
    // choice between controller and object is not fixed at the moment of this call.
    return deliver_actor_message_projected(name, [actor, controller_query] {
        return ActorMessageReceiver{actor, controller_query(), std::nullopt, false};
    });
}

// Shorthand for the message named Message, with the same checks and the same late query.
bool MissionScriptHost::deliver_plain_actor_message(std::uint32_t actor,
                                                    const std::function<bool()>& controller_query) {
    return deliver_actor_message(actor, "Message", controller_query);
}

bool MissionScriptHost::deliver_actor_message_resolved(
    const std::string& name, const std::function<std::pair<std::uint32_t, bool>()>& resolver,
    std::optional<std::int32_t> personal) {
    // Checked before wrapping for the same reason as the controller query: the wrapping lambda
    // would hide an empty function.
    if (!resolver) {
        throw std::runtime_error("Actor Message without its script projection service");
    }
    return deliver_actor_message_projected(
        name,
        [resolver] {
            // Here id and controller flag come from one call, so they describe the same moment.
            // The null optional marks the target as not retained, which sends it through the
            // record lookup.
            const auto [id, controller] = resolver();
            return ActorMessageReceiver{id, controller, std::nullopt, false};
        },
        personal);
}

bool MissionScriptHost::deliver_actor_message_projected(const std::string& name,
                                                        const ActorMessageResolver& resolver,
                                                        std::optional<std::int32_t> personal) {
    // A timer message is accepted only together with a personal value; for the other three names a
    // personal value is ignored.
    const bool timer = name == "TimerExpiredMsg";
    if (!(name == "Message" || name == "RespawnMsg" || name == "AddCheckpointMsg" ||
          (timer && personal))) {
        throw std::runtime_error("Unsupported queued actor script message type");
    }
    require_started(started, "Actor Message before the mission scripts started");
    if (!resolver) {
        throw std::runtime_error("Actor Message without its script projection service");
    }
    ScriptContext::Message message = message_of(name);
    // Any nonzero value becomes 1, so a handler can compare IsPersonal with 1. The dereference is
    // valid because the name check demanded a value for timers.
    if (timer) message.fields.emplace("IsPersonal", word(*personal != 0 ? 1u : 0u));
    const auto receive = [this, resolver, timer]() -> ScriptContext::Receiver {
        const ActorMessageReceiver target = resolver();
        // A retained target brings its own owner handle, so it skips both the record search and
        // the kind check below.
        if (target.retained) {
            return actor_receiver(*target.retained, target.remote_controller, target.controller);
        }
        std::uint32_t record = target.id;
        // The table runs from record to actor, so the actor is searched for by value and the first
        // hit wins. With an entry 40 to 7, target 7 becomes record 40; an actor without an entry
        // is its own record.
        for (const auto& [key, actor] : spawned_npc_actors) {
            if (actor == target.id) {
                record = key;
                break;
            }
        }
        const PopulationReceiver population = population_receiver(record);
        const std::string& kind = objects.kinds.at(record);
        // Timer messages are exempt from the actor check; the other names must reach an npc or a
        // remote_player record.
        if (!timer && kind != "npc" && kind != "remote_player") {
            throw std::runtime_error("Actor Message to a non-actor script receiver: " +
                                     std::to_string(record));
        }
        // The controller flag picks the record's own population receiver. Otherwise the same
        // record is addressed through its object handle as a plain GOBJ.
        if (target.controller) return population.receiver;
        return ScriptContext::Receiver{Value{object_handle(record)}, record, "GOBJ"};
    };
    return deliver_labelled("Message -> current actor", receive, std::move(message));
}

bool MissionScriptHost::deliver_actor_message_retained(
    const std::string& name, const std::function<RetainedActorReceiver()>& resolver) {
    // Narrower than the projected form: checkpoint and timer messages are refused here.
    if (name != "Message" && name != "RespawnMsg") {
        throw std::runtime_error("Unsupported queued actor script message type");
    }
    require_started(started, "Actor Message before the mission scripts started");
    if (!resolver) {
        throw std::runtime_error("Actor Message without its script projection service");
    }
    // The owner handle comes from the resolver and is projected only when the callback runs.
    const auto receive = [this, resolver] {
        const RetainedActorReceiver target = resolver();
        return actor_receiver(target.owner, target.remote_controller, target.controller);
    };
    return deliver_labelled("Message -> retained actor", receive, message_of(name));
}

ScriptContext::Receiver MissionScriptHost::actor_receiver(const RuntimeObjectHandle& owner,
                                                          bool remote_controller,
                                                          bool controller) const {
    // The type name follows the kind the projection returned, not the flag that was passed in. If
    // a controller was asked for but the result has kind 0, the receiver is a GOBJ. The receiver's
    // id remains the owner's id either way.
    const RuntimeObjectHandle projected = objects.registry.project_actor(owner, controller);
    const std::string type_name =
        projected.kind == 0 ? "GOBJ" : controller_type_name(projected.kind, remote_controller);
    return ScriptContext::Receiver{Value{projected}, owner.id, type_name};
}

MissionScriptHost::RetainedActorReceiver MissionScriptHost::hotbox_receiver(
    std::uint32_t actor) const {
    // A figure that stands for a remote player is replaced by that player's key; any other actor
    // number is used as the record itself.
    const std::uint32_t record = remote_key_of_figure(actor).value_or(actor);
    const PopulationReceiver population = population_receiver(record);
    // Other records are refused, because the result is addressed as a controller by the delivery
    // that takes it.
    if (population.kind != "player" && population.kind != "ai") {
        throw std::runtime_error("HotboxMsg to a non-actor record: " + std::to_string(record));
    }
    // Whether the controller is remote is read back from the receiver's type name, the same name
    // that actor_receiver produces again for a remote controller.
    return RetainedActorReceiver{object_handle(record),
                                 population.receiver.type_name == "GameGobjController", true};
}

bool MissionScriptHost::deliver_actor_hotbox(const RetainedActorReceiver& receiver,
                                             std::uint32_t value) {
    require_started(started, "HotboxMsg before the mission scripts started");
    // The owner is both the sender named in the message and the receiver. The message is therefore
    // built before the callback projects that owner to its controller.
    ScriptContext::Message message = make_hotbox_message(value, receiver.owner);
    const auto receive = [this, receiver] {
        return actor_receiver(receiver.owner, receiver.remote_controller, true);
    };
    return deliver_labelled(
        "HotboxMsg " + std::to_string(value) + " -> actor " + std::to_string(receiver.owner.id),
        receive, std::move(message));
}

bool MissionScriptHost::deliver_hotbox_to_actor(std::uint32_t actor, std::uint32_t value) {
    // The check is repeated in deliver_actor_hotbox, but hotbox_receiver runs first as its
    // argument and would otherwise look up records before the scripts have started.
    require_started(started, "HotboxMsg before the mission scripts started");
    return deliver_actor_hotbox(hotbox_receiver(actor), value);
}

bool MissionScriptHost::deliver_controller_message(const RuntimeObjectHandle& controller,
                                                   bool remote_controller) {
    require_started(started, "Controller Message before the mission scripts started");
    // A wrong kind throws even for a dead handle, while a dead controller of the right kind merely
    // returns false.
    if (controller.kind != kAiController && controller.kind != kPlayerController) {
        throw std::runtime_error("Controller Message requires a controller target");
    }
    if (!objects.registry.is_live(controller)) return false;
    // The handle is used exactly as given, with no projection and no lookup by record, so the
    // message reaches this very controller or nothing.
    const ScriptContext::Receiver receiver{
        Value{controller}, controller.id, controller_type_name(controller.kind, remote_controller)};
    return deliver_labelled("Message -> exact controller", receiver, message_of("Message"));
}

// ---- Damage, backpacks, player and menu notices ----

MissionScriptHost::PopulationReceiver MissionScriptHost::actor_controller_receiver(
    std::optional<std::uint32_t> id, const std::string& refusal) const {
    // No id stands for the local player.
    const std::uint32_t record = id.value_or(objects.player_id);
    PopulationReceiver receiver = population_receiver(record);
    // A named record may be a player or an AI, but the default must really be a player, so a local
    // player record of another kind is refused.
    const bool accepted =
        id ? (receiver.kind == "player" || receiver.kind == "ai") : receiver.kind == "player";
    if (!accepted) throw std::runtime_error(refusal + std::to_string(record));
    return receiver;
}

// Throws for an id missing from the kinds table as well as for a kind that is not hosted. The
// caller's text ends where the id is appended.
void MissionScriptHost::check_hosted_attacker(std::uint32_t id, const std::string& refusal) const {
    const auto kind = objects.kinds.find(id);
    if (kind == objects.kinds.end() || !is_hosted_kind(kind->second)) {
        throw std::runtime_error(refusal + std::to_string(id));
    }
}

bool MissionScriptHost::deliver_damage(std::optional<std::uint32_t> receiver,
                                       std::optional<std::uint32_t> attacker, std::int32_t damage,
                                       std::uint8_t type, std::uint8_t where) {
    require_started(started, "DamageMsg before the mission scripts started");
    const PopulationReceiver target = actor_controller_receiver(
        receiver, "DamageMsg to a record that is not an actor controller (props are not hosted): ");
    // A missing attacker means the local player here, not nobody. Damage that no one caused has to
    // go through deliver_unattributed_damage.
    const std::uint32_t source = attacker.value_or(objects.player_id);
    check_hosted_attacker(source, "DamageMsg attacker record that is not hosted: ");
    return deliver_labelled("DamageMsg -> " + std::to_string(target.receiver.id), target.receiver,
                            damage_message(damage, object_handle(source), type, where));
}

bool MissionScriptHost::deliver_unattributed_damage(std::optional<std::uint32_t> receiver,
                                                    std::int32_t damage, std::uint8_t type,
                                                    std::uint8_t where) {
    require_started(started, "DamageMsg before the mission scripts started");
    const PopulationReceiver target = actor_controller_receiver(
        receiver, "DamageMsg to a record that is not an actor controller (props are not hosted): ");
    // The empty attacker becomes the null handle in the message, and no attacker check is made
    // because there is no id to check.
    return deliver_labelled("DamageMsg -> " + std::to_string(target.receiver.id), target.receiver,
                            damage_message(damage, std::nullopt, type, where));
}

bool MissionScriptHost::deliver_object_damage(std::uint32_t id,
                                              std::optional<std::uint32_t> attacker,
                                              std::int32_t damage, std::uint8_t type,
                                              std::uint8_t where) {
    require_started(started, "DamageMsg before the mission scripts started");
    const PopulationReceiver target = population_receiver(id);
    // The first test is on a prefix, so object/PathedGOBJ and object/ElevatorGOBJ both pass; the
    // other two kinds must match exactly. Actors are refused and belong to deliver_damage.
    if (!target.kind.starts_with("object/") && target.kind != "event_object" &&
        target.kind != "event_light") {
        throw std::runtime_error(
            "Object DamageMsg to a record that is not a GOB:/NIE:/NIL: object: " +
            std::to_string(id));
    }
    // As for actors, a missing attacker is the local player, who must then be of a hosted kind
    // like any other attacker.
    const std::uint32_t source = attacker.value_or(objects.player_id);
    check_hosted_attacker(source, "Object DamageMsg attacker record that is not hosted: ");
    return deliver_labelled("DamageMsg -> " + std::to_string(id), target.receiver,
                            damage_message(damage, object_handle(source), type, where));
}

std::uint32_t MissionScriptHost::backpack_record(std::uint32_t key, bool low_bits) const {
    // The table is searched with the whole key, and a hit wins over masking. On a miss with
    // low_bits set the upper byte is dropped: 0x05000012 becomes record 0x12.
    const auto found = runtime_backpacks.find(key);
    if (found != runtime_backpacks.end()) return found->second;
    return low_bits ? key & 0x00FFFFFFu : key;
}

// Resolves the key to a record and insists that it is a backpack, so the crate and inventory
// deliveries share one lookup and differ only in masking and wording.
MissionScriptHost::PopulationReceiver MissionScriptHost::backpack_receiver(
    std::uint32_t key, bool low_bits, const std::string& refusal) const {
    PopulationReceiver receiver = population_receiver(backpack_record(key, low_bits));
    if (receiver.kind != "backpack") {
        // The local crate refusal names the record; the others name the key.
        throw std::runtime_error(refusal + std::to_string(low_bits ? key : receiver.receiver.id));
    }
    return receiver;
}

bool MissionScriptHost::deliver_crate_interact(std::uint32_t key, std::int32_t taken,
                                               std::int32_t given,
                                               std::optional<std::uint32_t> who) {
    require_started(started, "CrateInteractMsg before the mission scripts started");
    // The local crate event passes its key unmasked when the table has no entry, while the
    // received form below drops the upper byte.
    const PopulationReceiver target =
        backpack_receiver(key, false, "CrateInteractMsg to a record that is not a backpack: ");
    // Taken from the receiver, not from the key, since the table may have led to a different
    // record.
    const std::uint32_t id = target.receiver.id;
    return deliver_labelled(
        "CrateInteractMsg " + std::to_string(taken) + "/" + std::to_string(given) + " -> " +
            std::to_string(id) + " (" + target.kind + ")",
        target.receiver,
        message_of("CrateInteractMsg",
                   {{"Taken", word(taken)},
                    {"Given", word(given)},
                    {"Who", Value{object_handle(who.value_or(objects.player_id))}}}));
}

bool MissionScriptHost::deliver_received_crate_interact(std::uint32_t key, std::int32_t taken,
                                                        std::int32_t given,
                                                        const RuntimeObjectHandle& who) {
    require_started(started, "CrateInteractMsg before the mission scripts started");
    const PopulationReceiver target =
        backpack_receiver(key, true, "CrateInteractMsg to a record that is not a backpack: ");
    // The other player's object may be gone by the time the message is delivered; the handler then
    // sees a null Who, and the crate event itself still arrives.
    const RuntimeObjectHandle live = live_or_null(who);
    return deliver_labelled(
        "CrateInteractMsg received -> " + std::to_string(target.receiver.id), target.receiver,
        message_of("CrateInteractMsg",
                   {{"Taken", word(taken)}, {"Given", word(given)}, {"Who", Value{live}}}));
}

bool MissionScriptHost::deliver_inventory(std::uint32_t key, std::int32_t taken,
                                          std::int32_t count) {
    // The taker is the local player without exception here; deliver_received_inventory serves the
    // takers named by a handle.
    require_started(started, "InventoryMsg before the mission scripts started");
    const PopulationReceiver target =
        backpack_receiver(key, true, "InventoryMsg to a record that is not a backpack: ");
    return deliver_labelled(
        "InventoryMsg " + std::to_string(taken) + " x" + std::to_string(count) + " -> " +
            std::to_string(target.receiver.id) + " (" + target.kind + ")",
        target.receiver,
        message_of("InventoryMsg", {{"Taken", word(taken)},
                                    {"Count", word(count)},
                                    {"Who", Value{object_handle(objects.player_id)}}}));
}

bool MissionScriptHost::deliver_received_inventory(std::uint32_t key, std::int32_t taken,
                                                   std::int32_t count,
                                                   const RuntimeObjectHandle& who) {
    require_started(started, "InventoryMsg before the mission scripts started");
    const PopulationReceiver target =
        backpack_receiver(key, true, "InventoryMsg to a record that is not a backpack: ");
    // A dead taker turns into null instead of stopping the delivery, as with received crate
    // messages.
    const RuntimeObjectHandle live = live_or_null(who);
    return deliver_labelled(
        "InventoryMsg received -> " + std::to_string(target.receiver.id), target.receiver,
        message_of("InventoryMsg",
                   {{"Taken", word(taken)}, {"Count", word(count)}, {"Who", Value{live}}}));
}

bool MissionScriptHost::deliver_menu_choice(std::uint32_t id, std::int32_t choice,
                                            std::uint32_t who) {
    require_started(started, "MenuChoiceMsg before the mission scripts started");
    // No kind is demanded beyond what population_receiver itself accepts, so the menu's owner can
    // be any such record.
    const PopulationReceiver target = population_receiver(id);
    // A who of 0 becomes the null handle without a lookup. This differs from the optional sources
    // elsewhere, where absence means the local player.
    return deliver_labelled(
        "MenuChoiceMsg -> " + std::to_string(id), target.receiver,
        message_of("MenuChoiceMsg",
                   {{"Choice", word(choice)},
                    {"Who", Value{who == 0 ? RuntimeObjectHandle{} : object_handle(who)}}}));
}

bool MissionScriptHost::deliver_notify_checkpoint(std::optional<std::uint32_t> id) {
    require_started(started, "NotifyCheckpointMsg before the mission scripts started");
    // Without an id the notice goes to the local player; a named record may also be an AI.
    const PopulationReceiver target = actor_controller_receiver(
        id, "NotifyCheckpointMsg to a record that is not an actor controller: ");
    return deliver_labelled("NotifyCheckpointMsg -> " + std::to_string(target.receiver.id),
                            target.receiver, message_of("NotifyCheckpointMsg"));
}

// Always resolves the local player's record and refuses it if its kind is not player. The refusal
// is complete as passed, with no id appended.
MissionScriptHost::PopulationReceiver MissionScriptHost::player_receiver(
    const std::string& refusal) const {
    PopulationReceiver receiver = population_receiver(objects.player_id);
    if (receiver.kind != "player") throw std::runtime_error(refusal);
    return receiver;
}

bool MissionScriptHost::deliver_out_of_ammo(std::int32_t weapon) {
    require_started(started, "OutOfAmmoMsg before the mission scripts started");
    const PopulationReceiver target =
        player_receiver("OutOfAmmoMsg: the player record is not the player controller");
    // Weapon is stored by its bits, so a negative number arrives as a large word, for example -1
    // as 0xFFFFFFFF.
    return deliver_labelled("OutOfAmmoMsg -> " + std::to_string(objects.player_id), target.receiver,
                            message_of("OutOfAmmoMsg", {{"Weapon", word(weapon)}}));
}

// The direct route for the local player's timer: the receiver is looked up now, while the queued
// route through deliver_actor_message_projected leaves it to a callback. Both reduce the value to
// 0 or 1.
bool MissionScriptHost::deliver_timer_expired(std::int32_t personal) {
    require_started(started, "TimerExpiredMsg before the mission scripts started");
    const PopulationReceiver target =
        player_receiver("TimerExpiredMsg: the player record is not the player controller");
    return deliver_labelled(
        "TimerExpiredMsg -> " + std::to_string(objects.player_id), target.receiver,
        message_of("TimerExpiredMsg", {{"IsPersonal", word(personal != 0 ? 1u : 0u)}}));
}

bool MissionScriptHost::deliver_weapon_vis_change(std::int32_t visibility,
                                                  std::optional<std::uint32_t> target) {
    require_started(started, "WeaponVisChangeMsg before the mission scripts started");
    // A target that is not a registered remote player is answered with false, not with an
    // exception. The local player is reached by leaving the target empty.
    if (target && !remote_players.contains(*target)) return false;
    const std::uint32_t id = target.value_or(objects.player_id);
    const PopulationReceiver receiver = population_receiver(id);
    // Even a registered remote target must have a record of kind player, so this second check can
    // still throw.
    if (receiver.kind != "player") {
        throw std::runtime_error("WeaponVisChangeMsg: target is not a player controller");
    }
    return deliver_labelled("WeaponVisChangeMsg -> " + std::to_string(id), receiver.receiver,
                            message_of("WeaponVisChangeMsg", {{"Visibility", word(visibility)}}));
}

}  // namespace tovik

namespace tovik {
namespace {

// These keys choose the message in deliver_ai_keyed_notice; a key outside the four is refused
// there.
constexpr std::uint32_t kAiActivatedKey = 0x4FF268;
constexpr std::uint32_t kAiDeactivatedKey = 0x4FF270;
constexpr std::uint32_t kAiWaypointReachedKey = 0x4FF288;
constexpr std::uint32_t kAiDestinationReachedKey = 0x4FF290;

std::string byte_text(std::uint8_t value) {
    return std::to_string(unsigned{value});
}

}  // namespace

// Kinds are compared for exact equality, so object/PathedGOBJ must be spelled out in full. The
// refusal text is complete as passed, and callers that want the id shown add it themselves.
MissionScriptHost::PopulationReceiver MissionScriptHost::receiver_of_kind(
    std::uint32_t id, std::initializer_list<std::string_view> kinds,
    const std::string& refusal) const {
    PopulationReceiver receiver = population_receiver(id);
    for (std::string_view kind : kinds) {
        if (receiver.kind == kind) return receiver;
    }
    throw std::runtime_error(refusal);
}

// ---- AI notifications ----

MissionScriptHost::PopulationReceiver MissionScriptHost::ai_receiver(std::uint32_t id) const {
    // The check stands here because the AI notices fetch their receiver first; it therefore runs
    // before any record or source is looked at.
    require_started(started, "AI notification before the mission scripts started");
    return receiver_of_kind(
        id, {"ai"}, "AI notification to a record without an AI component: " + std::to_string(id));
}

RuntimeObjectHandle MissionScriptHost::hosted_source(bool has_source,
                                                     std::optional<std::uint32_t> source,
                                                     const std::string& refusal) const {
    // Three cases: has_source false gives the null handle and ignores source; true without an id
    // gives the local player; true with an id gives that record. The last two must be of a hosted
    // kind or the caller's refusal is thrown.
    if (!has_source) return RuntimeObjectHandle{};
    const std::uint32_t id = source.value_or(objects.player_id);
    check_hosted_attacker(id, refusal);
    return object_handle(id);
}

// Takes the receiver already checked by ai_receiver, so a notice that goes through here has passed
// the started and kind checks before its label is set.
bool MissionScriptHost::deliver_ai_notice(const PopulationReceiver& receiver,
                                          const std::string& label, const std::string& name,
                                          std::vector<std::pair<std::string, Value>> fields) {
    return deliver_labelled(label, receiver.receiver, message_of(name, std::move(fields)));
}

bool MissionScriptHost::deliver_ai_body_moved(std::uint32_t id, std::optional<std::uint32_t> source,
                                              std::uint8_t picked_up, bool has_source) {
    const PopulationReceiver receiver = ai_receiver(id);
    // The source is resolved before the label is set, so a refusal leaves the activity untouched.
    // The same handle is then stored as both Who and GetGOBJ, so handlers may read either name.
    const Value who{hosted_source(has_source, source,
                                  "AIBodyMovedMsg source GOBJ record that is not hosted: ")};
    return deliver_ai_notice(
        receiver, "AIBodyMovedMsg " + byte_text(picked_up) + " -> " + std::to_string(id),
        "AIBodyMovedMsg",
        {{"Who", who}, {"GetGOBJ", who}, {"PickedUp", word(std::uint32_t{picked_up})}});
}

bool MissionScriptHost::deliver_ai_dead(std::uint32_t id, bool has_attacker,
                                        std::optional<std::uint32_t> attacker,
                                        std::uint8_t damage_type) {
    const PopulationReceiver receiver = ai_receiver(id);
    // With has_attacker false the attacker id is not looked at, and the handler finds a null
    // Attacker.
    const Value who{
        hosted_source(has_attacker, attacker, "AIDeadMsg attacker record that is not hosted: ")};
    return deliver_ai_notice(receiver, "AIDeadMsg -> " + std::to_string(id), "AIDeadMsg",
                             {{"Attacker", who}, {"DamageType", word(std::uint32_t{damage_type})}});
}

// A kill no script object stands for (a fire) names the null handle as its
// attacker: the handlers read Attacker on every death and test it.
bool MissionScriptHost::deliver_ai_dead_unattributed(std::uint32_t id, std::uint8_t damage_type) {
    return deliver_ai_dead(id, false, std::nullopt, damage_type);
}

bool MissionScriptHost::deliver_ai_disguise_taken(std::uint32_t id,
                                                  std::optional<std::uint32_t> source,
                                                  bool has_source) {
    const PopulationReceiver receiver = ai_receiver(id);
    // An unhosted source throws before anything is delivered; no source at all still delivers,
    // with both names null.
    const Value who{hosted_source(has_source, source,
                                  "AIDisguiseTakenMsg source GOBJ record that is not hosted: ")};
    return deliver_ai_notice(receiver, "AIDisguiseTakenMsg -> " + std::to_string(id),
                             "AIDisguiseTakenMsg", {{"Who", who}, {"GetGOBJ", who}});
}

bool MissionScriptHost::deliver_ai_mode_change(std::uint32_t id, std::uint8_t mode) {
    const PopulationReceiver receiver = ai_receiver(id);
    // The mode is put in the label as a number too, so successive mode changes of one actor can be
    // told apart in the recorded activity.
    return deliver_ai_notice(receiver,
                             "AIModeChangeMsg " + byte_text(mode) + " -> " + std::to_string(id),
                             "AIModeChangeMsg", {{"GetAiMode", word(std::uint32_t{mode})}});
}

// One entry for four notices. Only the activated notice uses source and has_source, only the
// waypoint and destination notices use node_index, and the deactivated notice uses neither; unused
// arguments are ignored without a check.
bool MissionScriptHost::deliver_ai_keyed_notice(std::uint32_t id, std::uint32_t key,
                                                std::int32_t node_index,
                                                std::optional<std::uint32_t> source,
                                                bool has_source) {
    const PopulationReceiver receiver = ai_receiver(id);
    std::string name;
    // An unknown key throws here, before the label is changed.
    switch (key) {
        case kAiActivatedKey:
            name = "AIActivatedMsg";
            break;
        case kAiDeactivatedKey:
            name = "AIDeactivatedMsg";
            break;
        case kAiWaypointReachedKey:
            name = "AIWaypointReachedMsg";
            break;
        case kAiDestinationReachedKey:
            name = "AIDestinationReachedMsg";
            break;
        default:
            throw std::runtime_error("AI notification key not hosted");
    }
    // The label comes first here: a refused source or node leaves it "running".
    activity = name + " -> " + std::to_string(id);
    const RunningAfter running(activity);
    ScriptContext::Message message = message_of(name);
    // Fields are added after the message exists because they depend on the key; deactivation
    // passes both branches and stays without fields.
    if (key == kAiActivatedKey) {
        const Value who{hosted_source(has_source, source,
                                      "AIActivatedMsg source GOBJ record that is not hosted: ")};
        add_message_fields(message.fields, {{"Who", who}, {"GetGOBJ", who}});
    } else if (key != kAiDeactivatedKey) {
        RuntimeObjectHandle node;
        // A negative index means no node and gives the null handle. The sign is tested before the
        // cast, since -1 as size_t would be huge. With three handles, index 2 is the last that
        // works and 3 throws.
        if (node_index >= 0) {
            if (static_cast<std::size_t>(node_index) >= node_handles.size()) {
                throw std::runtime_error("AI notification node outside the population's node list");
            }
            node = node_handles[static_cast<std::size_t>(node_index)];
        }
        message.fields.emplace("GetNode", Value{node});
    }
    return context.deliver(receiver.receiver, std::move(message));
}

bool MissionScriptHost::deliver_ai_pickupable_awareness(std::uint32_t id,
                                                        std::optional<std::uint32_t> source) {
    const PopulationReceiver receiver = ai_receiver(id);
    // The fixed true means a missing source is read as the local player, so this notice cannot
    // name nobody.
    const Value who{hosted_source(
        true, source, "AIPickupableAwarenessMsg source GOBJ record that is not hosted: ")};
    return deliver_ai_notice(receiver, "AIPickupableAwarenessMsg -> " + std::to_string(id),
                             "AIPickupableAwarenessMsg", {{"Who", who}, {"GetGOBJ", who}});
}

// Carries no fields; the receiver itself is all a handler learns.
bool MissionScriptHost::deliver_ai_time_elapsed(std::uint32_t id) {
    const PopulationReceiver receiver = ai_receiver(id);
    return deliver_ai_notice(receiver, "AITimeElapsedMsg -> " + std::to_string(id),
                             "AITimeElapsedMsg", {});
}

bool MissionScriptHost::deliver_ai_unconscious(std::uint32_t id, bool has_source,
                                               std::optional<std::uint32_t> source) {
    const PopulationReceiver receiver = ai_receiver(id);
    const Value who{hosted_source(has_source, source,
                                  "AIUnconsciousMsg source GOBJ record that is not hosted: ")};
    // Only Who is filled here, without the GetGOBJ twin that most notices with a source carry.
    return deliver_ai_notice(receiver, "AIUnconsciousMsg -> " + std::to_string(id),
                             "AIUnconsciousMsg", {{"Who", who}});
}

// The flag has_source stands before source here, as in deliver_ai_unconscious, but last in the
// awareness and disguise notices. Check the order when copying a call from one to another.
bool MissionScriptHost::deliver_ai_weapon_fired(std::uint32_t id, bool has_source,
                                                std::optional<std::uint32_t> source,
                                                std::uint8_t thrown, std::int32_t weapon,
                                                std::int32_t count) {
    const PopulationReceiver receiver = ai_receiver(id);
    const Value who{hosted_source(has_source, source,
                                  "AIWeaponFiredMsg source GOBJ record that is not hosted: ")};
    // Weapon and count keep their bits as signed numbers, while thrown is widened from a byte and
    // passed on as it is, not reduced to 0 or 1.
    return deliver_ai_notice(receiver, "AIWeaponFiredMsg -> " + std::to_string(id),
                             "AIWeaponFiredMsg",
                             {{"Who", who},
                              {"GetGOBJ", who},
                              {"WeaponId", word(weapon)},
                              {"Count", word(count)},
                              {"IsThrownWeapon", word(std::uint32_t{thrown})}});
}

// Here has_source comes last and cause before it; both are small integer-like types that convert
// silently, so swapped arguments would compile.
bool MissionScriptHost::deliver_ai_new_awareness(std::uint32_t id,
                                                 std::optional<std::uint32_t> source,
                                                 std::uint8_t cause, bool has_source) {
    const PopulationReceiver receiver = ai_receiver(id);
    const Value who{hosted_source(has_source, source,
                                  "AINewAwarenessMsg source GOBJ record that is not hosted: ")};
    return deliver_ai_notice(
        receiver, "AINewAwarenessMsg -> " + std::to_string(id), "AINewAwarenessMsg",
        {{"Who", who}, {"Cause", word(std::uint32_t{cause})}, {"GetGOBJ", who}});
}

// ---- Object and world notices ----

bool MissionScriptHost::deliver_beam(std::uint32_t id, const RuntimeObjectHandle& who) {
    require_started(started, "BeamMsg before the mission scripts started");
    const PopulationReceiver receiver =
        receiver_of_kind(id, {"event_object"},
                         "BeamMsg to a record that is not an NIE: object: " + std::to_string(id));
    // A dead object does not stop the beam message; its Who becomes null.
    const RuntimeObjectHandle live = live_or_null(who);
    return deliver_labelled("BeamMsg -> " + std::to_string(id), receiver.receiver,
                            message_of("BeamMsg", {{"Who", Value{live}}}));
}

bool MissionScriptHost::deliver_human_seen(std::uint32_t id, const RuntimeObjectHandle& who) {
    require_started(started, "HumanSeenMsg before the mission scripts started");
    // Restricted to event_object records, like the beam message and the NI notice, so other kinds
    // throw before the handle is examined.
    const PopulationReceiver receiver = receiver_of_kind(
        id, {"event_object"},
        "HumanSeenMsg to a record that is not an NIE: object: " + std::to_string(id));
    const RuntimeObjectHandle live = live_or_null(who);
    return deliver_labelled("HumanSeenMsg -> " + std::to_string(id), receiver.receiver,
                            message_of("HumanSeenMsg", {{"Who", Value{live}}}));
}

bool MissionScriptHost::deliver_human_seen_by_id(std::uint32_t id,
                                                 std::optional<std::uint32_t> record) {
    // An unknown or absent record becomes the null handle, so the message is still delivered, with
    // a null Who.
    return deliver_human_seen(id, projected_actor_handle(record));
}

bool MissionScriptHost::deliver_ni_notice(std::uint32_t id, std::uint8_t action) {
    require_started(started, "NINotice before the mission scripts started");
    const PopulationReceiver receiver =
        receiver_of_kind(id, {"event_object"},
                         "NINotice to a record that is not an NIE: object: " + std::to_string(id));
    // The whole byte is passed as Action; no range is imposed here.
    return deliver_labelled("NINotice -> " + std::to_string(id), receiver.receiver,
                            message_of("NINotice", {{"Action", word(std::uint32_t{action})}}));
}

bool MissionScriptHost::deliver_lift_notice(std::uint32_t id, bool elevator, std::int32_t action,
                                            std::uint32_t data) {
    // The name is chosen first because both refusals and the label use it. Either way the receiver
    // must be an ElevatorGOBJ, even when the message is a PathedNotice.
    const std::string name = elevator ? "ElevatorNotice" : "PathedNotice";
    require_started(started, name + " before the mission scripts started");
    const PopulationReceiver receiver =
        receiver_of_kind(id, {"object/ElevatorGOBJ"},
                         name + " from a lift to a non-ElevatorGOBJ record: " + std::to_string(id));
    // Scripts see only the low byte of the action while the label shows the full number: 258
    // arrives as 2 and -1 as 255.
    ScriptContext::Message message =
        message_of(name, {{"Action", word(static_cast<std::uint32_t>(action) & 0xFFu)}});
    // Only the PathedNotice form has Data; for an elevator the argument is dropped.
    if (!elevator) message.fields.emplace("Data", word(data));
    return deliver_labelled(name + " " + std::to_string(action) + " -> " + std::to_string(id),
                            receiver.receiver, std::move(message));
}

// Accepts 0, meaning no agent, and the local player without a lookup. The kinds table is consulted
// before population_receiver, so an unknown id gives false; of the known records only ai and
// hotbox pass.
bool MissionScriptHost::trigger_agent_known(std::uint32_t agent) const {
    if (agent == 0 || agent == objects.player_id) return true;
    if (!objects.kinds.contains(agent)) return false;
    const std::string kind = population_receiver(agent).kind;
    return kind == "ai" || kind == "hotbox";
}

bool MissionScriptHost::deliver_pathed_message(std::uint32_t id, const ObjectMessage& message) {
    require_started(started, "PathedNotice before the mission scripts started");
    const PopulationReceiver receiver =
        receiver_of_kind(id, {"object/PathedGOBJ"},
                         "PathedNotice to a non-PathedGOBJ record: " + std::to_string(id));
    // Both message forms below hand scripts the low byte, while their labels keep the whole word.
    const std::uint32_t action = message.word_a & 0xFFu;
    // Kind 1 is a notice and takes Data from value. Kind 0 is a trigger and takes Data from word_b
    // and its agent from extra, so the two must not share field code.
    if (message.kind == 1) {
        return deliver_labelled(
            "PathedNotice " + std::to_string(message.word_a) + " -> " + std::to_string(id),
            receiver.receiver,
            message_of("PathedNotice", {{"Action", word(action)}, {"Data", word(message.value)}}));
    }
    if (message.kind != 0) {
        throw std::runtime_error(
            "Pathed object message other than a PathedNotice or a trigger offered to the scripts");
    }
    // Tested before the narrowing cast: 0x100000001 would otherwise be cut to agent 1 and blamed
    // on the wrong record.
    if (message.extra > 0xFFFFFFFFu) {
        throw std::runtime_error("Pathed object trigger from an unkeyed agent");
    }
    const auto agent = static_cast<std::uint32_t>(message.extra);
    // A refused agent throws here, so object_handle below is reached only for the local player, an
    // AI or a box, or skipped for 0.
    if (!trigger_agent_known(agent)) {
        throw std::runtime_error(
            "Pathed object trigger from a record that is neither an NPC nor a box: " +
            std::to_string(agent));
    }
    return deliver_labelled(
        "GOBJTriggerEventMsg " + std::to_string(message.word_a) + " -> " + std::to_string(id) +
            " (" + receiver.kind + ")",
        receiver.receiver,
        message_of("GOBJTriggerEventMsg",
                   {{"Action", word(action)},
                    {"Who", Value{agent == 0 ? RuntimeObjectHandle{} : object_handle(agent)}},
                    {"Data", word(message.word_b)}}));
}

bool MissionScriptHost::deliver_sound_message(std::uint32_t id, std::optional<bool> enable) {
    require_started(started, "SoundGOBJ message before the mission scripts started");
    const PopulationReceiver receiver =
        receiver_of_kind(id, {"sound"}, "SoundGOBJ message to a non-sound record");
    // The optional has three meanings: empty sends a trigger event with zero action, zero data and
    // a null Who; true sends EnableMsg; false sends DisableMsg.
    ScriptContext::Message message =
        !enable
            ? message_of(
                  "GOBJTriggerEventMsg",
                  {{"Action", word(0u)}, {"Data", word(0u)}, {"Who", Value{RuntimeObjectHandle{}}}})
        : *enable ? message_of("EnableMsg")
                  : message_of("DisableMsg");
    // Copied out before the message is moved into the delivery on the next line.
    const std::string label = message.name + " -> sound " + std::to_string(id);
    return deliver_labelled(label, receiver.receiver, std::move(message));
}

bool MissionScriptHost::deliver_gobj_trigger_event(std::uint32_t id, std::uint32_t action,
                                                   const TriggerSource& trigger) {
    require_started(started, "GOBJTriggerEventMsg before the mission scripts started");
    // An absent source means the local player and needs no check; a remote player passes by
    // registration, and anything else must be an AI.
    if (trigger.source && !remote_players.contains(*trigger.source)) {
        const auto kind = objects.kinds.find(*trigger.source);
        // The table is searched first, so an id without a record counts as not an NPC and gets
        // this delivery's own refusal.
        const bool ai =
            kind != objects.kinds.end() && population_receiver(*trigger.source).kind == "ai";
        if (!ai) {
            throw std::runtime_error("GOBJTriggerEventMsg from a record that is not an NPC: " +
                                     std::to_string(*trigger.source));
        }
    }
    // The receiver may be any kind population_receiver accepts; its kind is shown in the label
    // only.
    const PopulationReceiver receiver = population_receiver(id);
    return deliver_labelled(
        "GOBJTriggerEventMsg " + std::to_string(action) + " -> " + std::to_string(id) + " (" +
            receiver.kind + ")",
        receiver.receiver,
        message_of("GOBJTriggerEventMsg",
                   {{"Action", word(action)},
                    {"Who", Value{object_handle(trigger.source.value_or(objects.player_id))}},
                    {"Data", word(trigger.data)}}));
}

bool MissionScriptHost::deliver_type3_hotbox_trigger(std::uint32_t id, std::uint32_t action,
                                                     std::uint32_t data, std::uint32_t box) {
    require_started(started, "GOBJTriggerEventMsg before the mission scripts started");
    // The receiver must be an AI. The box number is only turned into the Who handle and the label
    // text; its kind is not tested here.
    const PopulationReceiver receiver = receiver_of_kind(
        id, {"ai"},
        "Type-3 hotbox trigger to a record without an AI component: " + std::to_string(id));
    return deliver_labelled("GOBJTriggerEventMsg " + std::to_string(action) + " (box " +
                                std::to_string(box) + ") -> " + std::to_string(id) + " (ai)",
                            receiver.receiver,
                            message_of("GOBJTriggerEventMsg", {{"Action", word(action)},
                                                               {"Who", Value{object_handle(box)}},
                                                               {"Data", word(data)}}));
}

bool MissionScriptHost::deliver_hotbox_message(std::uint32_t id, std::uint32_t value,
                                               std::optional<std::uint32_t> sender) {
    require_started(started, "HotboxMsg before the mission scripts started");
    const PopulationReceiver receiver =
        receiver_of_kind(id, {"hotbox"}, "HotboxMsg to a non-hotbox record: " + std::to_string(id));
    // A sender must be a registered remote player. The local player is expressed by leaving it
    // empty, and passing the local id explicitly would be refused unless it is registered too.
    if (sender && !remote_players.contains(*sender)) {
        throw std::runtime_error("HotboxMsg from an unregistered remote player: " +
                                 std::to_string(*sender));
    }
    ScriptContext::Message message =
        make_hotbox_message(value, object_handle(sender.value_or(objects.player_id)));
    return deliver_labelled("HotboxMsg " + std::to_string(value) + " -> " + std::to_string(id),
                            receiver.receiver, std::move(message));
}

// Sends the plain Message with no fields, although the refusal texts speak of GeneratorData.
bool MissionScriptHost::deliver_generator_data(std::uint32_t id) {
    require_started(started, "GeneratorData before mission scripts started");
    const PopulationReceiver receiver =
        receiver_of_kind(id, {"generator"}, "GeneratorData to a non-generator");
    return deliver_labelled("Message -> generator " + std::to_string(id), receiver.receiver,
                            message_of("Message"));
}

bool MissionScriptHost::deliver_generator_notice_resolved(
    std::uint32_t id, std::uint8_t kind,
    const std::function<std::optional<std::uint32_t>()>& npc_resolver) {
    // Checked before the name is chosen. Kinds 1 and 2 have names of their own; 0 and 3 share
    // GeneratorMessageBase, so a handler cannot tell those two apart by name.
    if (kind > 3) throw std::runtime_error("GeneratorBase notice kind outside 0..3");
    const std::string name = kind == 1   ? "SpawnedNPCMsg"
                             : kind == 2 ? "DespawnedNPCMsg"
                                         : "GeneratorMessageBase";
    require_started(started, name + " before the mission scripts started");
    const PopulationReceiver receiver = receiver_of_kind(
        id, {"generator"}, name + " to a record that is not a generator: " + std::to_string(id));
    ScriptContext::Message message = message_of(name);
    // GetNPC is a computed getter: the resolver is asked when the getter is evaluated, not when
    // the notice is built. Name and resolver are captured by copy, but the host by pointer, so the
    // host must outlive the message.
    message.computed["GetNPC"] = [this, name, npc_resolver]() -> Value {
        // An empty resolver is allowed and behaves like one that finds nobody: the getter gives
        // the null handle.
        const std::optional<std::uint32_t> npc = npc_resolver ? npc_resolver() : std::nullopt;
        if (!npc) return Value{RuntimeObjectHandle{}};
        const auto kind_of = objects.kinds.find(*npc);
        // This refusal comes out of the getter, so a handler that does not read GetNPC does not
        // meet it.
        if (kind_of == objects.kinds.end() || kind_of->second != "npc") {
            throw std::runtime_error(name +
                                     " about a record that is not an NPC: " + std::to_string(*npc));
        }
        // Looks up the bare id, without the projection bit that object_handle would add.
        return Value{objects.registry.lookup(*npc)};
    };
    return deliver_labelled(name + " -> " + std::to_string(id), receiver.receiver,
                            std::move(message));
}

// Shared body of the three hotbox links. The caller supplies the one accepted kind and the
// refusal; refusal_names_kind adds the kind that was found, so record 12 of kind sound would end
// the text with 12 (sound).
bool MissionScriptHost::deliver_link(std::uint32_t id, bool enable, std::string_view kind,
                                     const std::string& refusal, bool refusal_names_kind) {
    require_started(started, "Hotbox link message before the mission scripts started");
    const PopulationReceiver receiver = population_receiver(id);
    if (receiver.kind != kind) {
        throw std::runtime_error(refusal + std::to_string(id) +
                                 (refusal_names_kind ? " (" + receiver.kind + ")" : ""));
    }
    // The message has no fields; its name alone says whether to enable or disable.
    const std::string name = enable ? "EnableMsg" : "DisableMsg";
    return deliver_labelled(name + " -> " + std::to_string(id), receiver.receiver,
                            message_of(name));
}

bool MissionScriptHost::deliver_generator_link(std::uint32_t id, bool enable) {
    return deliver_link(id, enable, "generator",
                        "Hotbox link message to a record that is not a generator: ", false);
}

bool MissionScriptHost::deliver_ai_link(std::uint32_t id, bool enable) {
    return deliver_link(id, enable, "ai",
                        "Hotbox link message to a record without an AI component: ", false);
}

bool MissionScriptHost::deliver_interact_link(std::uint32_t id, bool enable) {
    return deliver_link(id, enable, "object/InteractGOBJ",
                        "Hotbox link message to a record that is not an InteractGOBJ: ", true);
}

}  // namespace tovik

namespace tovik {

// ---- Bindings and poses beside the deliveries ----

void MissionScriptHost::bind_sound_script(std::uint32_t id, const std::string& script_name) {
    // Checked before anything is stored, so a refused id leaves the entity store and the scripted
    // set as they were.
    if (population_receiver(id).kind != "sound") {
        throw std::runtime_error("Sound script binding to a non-SND record: " + std::to_string(id));
    }
    // Replaces any earlier record for this id with an empty one. Record and set entry are in place
    // before bind_entity_script runs.
    entity_store.records[id] = EntityStorage::Record{};
    scripted_objects.insert(id);
    bind_entity_script(id, script_name);
}

// An unknown node gives an empty result, not an exception, which lets the caller word its own
// refusal. The position is copied and the yaw derived from the node record.
std::optional<MissionScriptHost::NodePose> MissionScriptHost::node_pose(std::uint32_t node) const {
    const auto found = nodes.find(node);
    if (found == nodes.end()) return std::nullopt;
    const PopulationNode& record = found->second;
    return NodePose{record.position.x, record.position.y, record.position.z, node_yaw(record)};
}

}  // namespace tovik

namespace tovik {

std::optional<MissionScriptHost::InteractNode> MissionScriptHost::interact_gobj_node(
    std::uint32_t id) const {
    const auto found = interact_references.find(id);
    // An object without stored references is an ordinary empty answer; references that exist but
    // cannot be used throw.
    if (found == interact_references.end()) return std::nullopt;
    const std::vector<PopulationReference>& references = found->second;
    // Guards the subtraction below: size() is unsigned, so size() - 2 would wrap around for zero
    // or one reference.
    if (references.size() < 2) {
        throw std::runtime_error(
            "game::PerformAction_WithObject: InteractGOBJ with fewer than two references");
    }
    const PopulationReference& node_reference = references[references.size() - 2];
    // Both halves must fit in 16 bits, or the packing below would let one half spill into the
    // other or overflow.
    if (node_reference.first > 0xFFFFu || node_reference.second > 0xFFFFu) {
        throw std::runtime_error(
            "game::PerformAction_WithObject: unresolved InteractGOBJ reference");
    }
    // Packs the pair into one node key: first 2 and second 5 give 2 * 65536 + 5 = 131077. The
    // largest allowed pair just fills 32 bits.
    const std::uint32_t key = node_reference.first * 65536u + node_reference.second;
    const std::optional<NodePose> pose = node_pose(key);
    if (!pose) {
        throw std::runtime_error(
            "game::PerformAction_WithObject: InteractGOBJ +a8 is not a node: " +
            std::to_string(key));
    }
    // With exactly two references, the first names the node and the second is this last one.
    const PopulationReference& last = references.back();
    // The last reference is optional in effect: out of range it becomes key 0 instead of throwing.
    // Its first half is limited to 0xFF, so 1 and 3 give 65539 while 256 and 3 give 0.
    const std::uint32_t last_key =
        last.first <= 0xFFu && last.second <= 0xFFFFu ? last.first * 65536u + last.second : 0;
    return InteractNode{key, *pose, last_key};
}

}  // namespace tovik
