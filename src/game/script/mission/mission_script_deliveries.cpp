// Game events handed to the mission scripts: every delivery checks that the
// scripts have started, resolves and checks its receiver (and source), labels
// the host's activity, builds the message and answers whether a handler ran.

#include <stdexcept>
#include <string>

#include "mission_running_after.h"
#include "mission_script_host.h"

namespace tovik {
namespace {

constexpr std::uint32_t kAiController = 1;
constexpr std::uint32_t kPlayerController = 2;

Value word(std::int32_t value) { return Value{static_cast<std::uint32_t>(value)}; }
Value word(std::uint32_t value) { return Value{value}; }

void require_started(bool started, const std::string& refusal) {
    if (!started) throw std::runtime_error(refusal);
}

ScriptContext::Message message_of(std::string name,
                                  std::vector<std::pair<std::string, Value>> fields = {}) {
    ScriptContext::Message message;
    message.name = std::move(name);
    MissionScriptHost::add_message_fields(message.fields, fields);
    return message;
}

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
    const RunningAfter running(activity);
    return context.deliver(receiver, std::move(message));
}

bool MissionScriptHost::deliver_labelled(const std::string& label,
                                         const ScriptContext::ReceiverResolver& resolver,
                                         ScriptContext::Message message) {
    activity = label;
    const RunningAfter running(activity);
    return context.deliver_resolved(resolver, std::move(message));
}

RuntimeObjectHandle MissionScriptHost::object_handle(std::uint32_t id) const {
    return objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
}

RuntimeObjectHandle MissionScriptHost::projected_actor_handle(
    std::optional<std::uint32_t> id) const {
    if (!id || !objects.kinds.contains(*id)) return RuntimeObjectHandle{};
    return object_handle(*id);
}

// ---- Actor messages ----

bool MissionScriptHost::deliver_actor_message(std::uint32_t actor, const std::string& name,
                                              const std::function<bool()>& controller_query) {
    if (!controller_query) {
        throw std::runtime_error("Actor Message without its script projection service");
    }
    return deliver_actor_message_projected(name, [actor, controller_query] {
        return ActorMessageReceiver{actor, controller_query(), std::nullopt, false};
    });
}

bool MissionScriptHost::deliver_plain_actor_message(
    std::uint32_t actor, const std::function<bool()>& controller_query) {
    return deliver_actor_message(actor, "Message", controller_query);
}

bool MissionScriptHost::deliver_actor_message_resolved(
    const std::string& name, const std::function<std::pair<std::uint32_t, bool>()>& resolver,
    std::optional<std::int32_t> personal) {
    if (!resolver) {
        throw std::runtime_error("Actor Message without its script projection service");
    }
    return deliver_actor_message_projected(
        name,
        [resolver] {
            const auto [id, controller] = resolver();
            return ActorMessageReceiver{id, controller, std::nullopt, false};
        },
        personal);
}

bool MissionScriptHost::deliver_actor_message_projected(const std::string& name,
                                                        const ActorMessageResolver& resolver,
                                                        std::optional<std::int32_t> personal) {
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
    if (timer) message.fields.emplace("IsPersonal", word(*personal != 0 ? 1u : 0u));
    const auto receive = [this, resolver, timer]() -> ScriptContext::Receiver {
        const ActorMessageReceiver target = resolver();
        if (target.retained) {
            return actor_receiver(*target.retained, target.remote_controller, target.controller);
        }
        std::uint32_t record = target.id;
        for (const auto& [key, actor] : spawned_npc_actors) {
            if (actor == target.id) {
                record = key;
                break;
            }
        }
        const PopulationReceiver population = population_receiver(record);
        const std::string& kind = objects.kinds.at(record);
        if (!timer && kind != "npc" && kind != "remote_player") {
            throw std::runtime_error("Actor Message to a non-actor script receiver: " +
                                     std::to_string(record));
        }
        if (target.controller) return population.receiver;
        return ScriptContext::Receiver{Value{object_handle(record)}, record, "GOBJ"};
    };
    return deliver_labelled("Message -> current actor", receive, std::move(message));
}

bool MissionScriptHost::deliver_actor_message_retained(
    const std::string& name, const std::function<RetainedActorReceiver()>& resolver) {
    if (name != "Message" && name != "RespawnMsg") {
        throw std::runtime_error("Unsupported queued actor script message type");
    }
    require_started(started, "Actor Message before the mission scripts started");
    if (!resolver) {
        throw std::runtime_error("Actor Message without its script projection service");
    }
    const auto receive = [this, resolver] {
        const RetainedActorReceiver target = resolver();
        return actor_receiver(target.owner, target.remote_controller, target.controller);
    };
    return deliver_labelled("Message -> retained actor", receive, message_of(name));
}

ScriptContext::Receiver MissionScriptHost::actor_receiver(const RuntimeObjectHandle& owner,
                                                          bool remote_controller,
                                                          bool controller) const {
    const RuntimeObjectHandle projected = objects.registry.project_actor(owner, controller);
    const std::string type_name =
        projected.kind == 0 ? "GOBJ" : controller_type_name(projected.kind, remote_controller);
    return ScriptContext::Receiver{Value{projected}, owner.id, type_name};
}

MissionScriptHost::RetainedActorReceiver MissionScriptHost::hotbox_receiver(
    std::uint32_t actor) const {
    const std::uint32_t record = remote_key_of_figure(actor).value_or(actor);
    const PopulationReceiver population = population_receiver(record);
    if (population.kind != "player" && population.kind != "ai") {
        throw std::runtime_error("HotboxMsg to a non-actor record: " + std::to_string(record));
    }
    return RetainedActorReceiver{object_handle(record),
                                 population.receiver.type_name == "GameGobjController", true};
}

bool MissionScriptHost::deliver_actor_hotbox(const RetainedActorReceiver& receiver,
                                             std::uint32_t value) {
    require_started(started, "HotboxMsg before the mission scripts started");
    ScriptContext::Message message = make_hotbox_message(value, receiver.owner);
    const auto receive = [this, receiver] {
        return actor_receiver(receiver.owner, receiver.remote_controller, true);
    };
    return deliver_labelled(
        "HotboxMsg " + std::to_string(value) + " -> actor " + std::to_string(receiver.owner.id),
        receive, std::move(message));
}

bool MissionScriptHost::deliver_hotbox_to_actor(std::uint32_t actor, std::uint32_t value) {
    require_started(started, "HotboxMsg before the mission scripts started");
    return deliver_actor_hotbox(hotbox_receiver(actor), value);
}

bool MissionScriptHost::deliver_controller_message(const RuntimeObjectHandle& controller,
                                                   bool remote_controller) {
    require_started(started, "Controller Message before the mission scripts started");
    if (controller.kind != kAiController && controller.kind != kPlayerController) {
        throw std::runtime_error("Controller Message requires a controller target");
    }
    if (!objects.registry.is_live(controller)) return false;
    const ScriptContext::Receiver receiver{
        Value{controller}, controller.id, controller_type_name(controller.kind, remote_controller)};
    return deliver_labelled("Message -> exact controller", receiver, message_of("Message"));
}

// ---- Damage, backpacks, player and menu notices ----

MissionScriptHost::PopulationReceiver MissionScriptHost::actor_controller_receiver(
    std::optional<std::uint32_t> id, const std::string& refusal) const {
    const std::uint32_t record = id.value_or(objects.player_id);
    PopulationReceiver receiver = population_receiver(record);
    const bool accepted =
        id ? (receiver.kind == "player" || receiver.kind == "ai") : receiver.kind == "player";
    if (!accepted) throw std::runtime_error(refusal + std::to_string(record));
    return receiver;
}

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
    const std::uint32_t source = attacker.value_or(objects.player_id);
    check_hosted_attacker(source, "DamageMsg attacker record that is not hosted: ");
    return deliver_labelled("DamageMsg -> " + std::to_string(target.receiver.id), target.receiver,
                            message_of("DamageMsg", {{"Damage", word(damage)},
                                                     {"Attacker", Value{object_handle(source)}},
                                                     {"Where", word(std::uint32_t{where})},
                                                     {"Type", word(std::uint32_t{type})}}));
}

bool MissionScriptHost::deliver_unattributed_damage(std::optional<std::uint32_t> receiver,
                                                    std::int32_t damage, std::uint8_t type,
                                                    std::uint8_t where) {
    require_started(started, "DamageMsg before the mission scripts started");
    const PopulationReceiver target = actor_controller_receiver(
        receiver, "DamageMsg to a record that is not an actor controller (props are not hosted): ");
    return deliver_labelled("DamageMsg -> " + std::to_string(target.receiver.id), target.receiver,
                            message_of("DamageMsg", {{"Damage", word(damage)},
                                                     {"Where", word(std::uint32_t{where})},
                                                     {"Type", word(std::uint32_t{type})}}));
}

bool MissionScriptHost::deliver_object_damage(std::uint32_t id,
                                              std::optional<std::uint32_t> attacker,
                                              std::int32_t damage, std::uint8_t type,
                                              std::uint8_t where) {
    require_started(started, "DamageMsg before the mission scripts started");
    const PopulationReceiver target = population_receiver(id);
    if (!target.kind.starts_with("object/") && target.kind != "event_object" &&
        target.kind != "event_light") {
        throw std::runtime_error(
            "Object DamageMsg to a record that is not a GOB:/NIE:/NIL: object: " +
            std::to_string(id));
    }
    const std::uint32_t source = attacker.value_or(objects.player_id);
    check_hosted_attacker(source, "Object DamageMsg attacker record that is not hosted: ");
    return deliver_labelled("DamageMsg -> " + std::to_string(id), target.receiver,
                            message_of("DamageMsg", {{"Damage", word(damage)},
                                                     {"Attacker", Value{object_handle(source)}},
                                                     {"Where", word(std::uint32_t{where})},
                                                     {"Type", word(std::uint32_t{type})}}));
}

std::uint32_t MissionScriptHost::backpack_record(std::uint32_t key, bool low_bits) const {
    const auto found = runtime_backpacks.find(key);
    if (found != runtime_backpacks.end()) return found->second;
    return low_bits ? key & 0x00FFFFFFu : key;
}

MissionScriptHost::PopulationReceiver MissionScriptHost::backpack_receiver(
    std::uint32_t key, bool low_bits, const std::string& refusal) const {
    PopulationReceiver receiver = population_receiver(backpack_record(key, low_bits));
    if (receiver.kind != "backpack") {
        // The local crate refusal names the record; the others name the key.
        throw std::runtime_error(refusal +
                                 std::to_string(low_bits ? key : receiver.receiver.id));
    }
    return receiver;
}

bool MissionScriptHost::deliver_crate_interact(std::uint32_t key, std::int32_t taken,
                                               std::int32_t given,
                                               std::optional<std::uint32_t> who) {
    require_started(started, "CrateInteractMsg before the mission scripts started");
    const PopulationReceiver target =
        backpack_receiver(key, false, "CrateInteractMsg to a record that is not a backpack: ");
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
    const RuntimeObjectHandle live = objects.registry.is_live(who) ? who : RuntimeObjectHandle{};
    return deliver_labelled(
        "CrateInteractMsg received -> " + std::to_string(target.receiver.id), target.receiver,
        message_of("CrateInteractMsg",
                   {{"Taken", word(taken)}, {"Given", word(given)}, {"Who", Value{live}}}));
}

bool MissionScriptHost::deliver_inventory(std::uint32_t key, std::int32_t taken,
                                          std::int32_t count) {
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
    const RuntimeObjectHandle live = objects.registry.is_live(who) ? who : RuntimeObjectHandle{};
    return deliver_labelled(
        "InventoryMsg received -> " + std::to_string(target.receiver.id), target.receiver,
        message_of("InventoryMsg",
                   {{"Taken", word(taken)}, {"Count", word(count)}, {"Who", Value{live}}}));
}

bool MissionScriptHost::deliver_menu_choice(std::uint32_t id, std::int32_t choice,
                                            std::uint32_t who) {
    require_started(started, "MenuChoiceMsg before the mission scripts started");
    const PopulationReceiver target = population_receiver(id);
    return deliver_labelled(
        "MenuChoiceMsg -> " + std::to_string(id), target.receiver,
        message_of("MenuChoiceMsg",
                   {{"Choice", word(choice)},
                    {"Who", Value{who == 0 ? RuntimeObjectHandle{} : object_handle(who)}}}));
}

bool MissionScriptHost::deliver_notify_checkpoint(std::optional<std::uint32_t> id) {
    require_started(started, "NotifyCheckpointMsg before the mission scripts started");
    const PopulationReceiver target = actor_controller_receiver(
        id, "NotifyCheckpointMsg to a record that is not an actor controller: ");
    return deliver_labelled("NotifyCheckpointMsg -> " + std::to_string(target.receiver.id),
                            target.receiver, message_of("NotifyCheckpointMsg"));
}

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
    return deliver_labelled("OutOfAmmoMsg -> " + std::to_string(objects.player_id),
                            target.receiver, message_of("OutOfAmmoMsg", {{"Weapon", word(weapon)}}));
}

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
    if (target && !remote_players.contains(*target)) return false;
    const std::uint32_t id = target.value_or(objects.player_id);
    const PopulationReceiver receiver = population_receiver(id);
    if (receiver.kind != "player") {
        throw std::runtime_error("WeaponVisChangeMsg: target is not a player controller");
    }
    return deliver_labelled("WeaponVisChangeMsg -> " + std::to_string(id), receiver.receiver,
                            message_of("WeaponVisChangeMsg", {{"Visibility", word(visibility)}}));
}

}  // namespace tovik
