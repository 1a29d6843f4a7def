#include "remote_rebuild_combat.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "combat_play.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"

namespace tovik {
namespace {

[[noreturn]] void rebuild_combat_fail(const std::string& message) {
    throw std::runtime_error("002c6b70 -> 001b8130: " + message);
}

// Turns a null service into the rebuild's own exception, naming what was absent. The constructor
// uses it purely as a check and drops the returned reference.
template <class T>
T& rebuild_service(T* pointer, const char* what) {
    if (pointer == nullptr) rebuild_combat_fail(std::string("the combat rebuild was given no ") + what);
    return *pointer;
}

}  // namespace

ActorHitModel actor_hit_model(const ActorAttachModel& model) {
    ActorHitModel hit;
    hit.parts = model.parts;
    hit.inverse_binds = model.inverse_binds;
    hit.attach_points = model.slots;
    hit.attach_built = model.slots_present ? 1 : 0;
    // Set even when the attach model has no slots. An actor without any attach model is expressed
    // by an empty optional in reset_actor instead.
    hit.present = 1;
    return hit;
}

NpcRebuildController::NpcRebuildController(std::unique_ptr<NpcAiController> controller)
    : controller_(std::move(controller)) {
    if (!controller_) rebuild_combat_fail("the rebuild's controller was made without its NPC AI controller");
}

NpcRebuildController::~NpcRebuildController() = default;

std::unique_ptr<NpcAiController> NpcRebuildController::release() { return std::move(controller_); }

void NpcRebuildController::set_team(std::uint8_t team) {
    // The qualification is needed: a plain set_team here would find this member and hide the free
    // function.
    tovik::set_team(controller_->component, team);
}

void NpcRebuildController::set_player_standin() { controller_->set_player_standin(true); }

SessionRebuildCombat::SessionRebuildCombat(RebuildCombatServices services)
    : services_(std::move(services)) {
    // The checks read the member, because the parameter has already been moved from.
    rebuild_service(services_.session, "combat session");
    rebuild_service(services_.combat_figures, "combat figure list");
}

void SessionRebuildCombat::apply_remote_flashlight(std::uint64_t actor) {
    services_.session->remove_remote_flashlight(actor);
}

void SessionRebuildCombat::reset_actor(std::uint64_t actor,
                                       const std::optional<ActorAttachModel>& attach,
                                       const PlayFigure& figure) {
    std::optional<SecondaryMotionRegistry> registry;
    if (services_.motion_registry) registry = services_.motion_registry(figure);
    std::optional<ActorHitModel> model;
    if (attach) model = actor_hit_model(*attach);
    services_.session->reset_actor(actor, std::move(model), ActorLoadoutEntry{}, std::move(registry));
    // The list follows the actor world: an actor past its end has no entry
    // to replace, which the rebuild's check then reports.
    std::vector<const PlayFigure*>& figures = *services_.combat_figures;
    // Stores the address and not a copy, so the figure must outlive its entry in the list.
    if (actor < figures.size()) figures[actor] = &figure;
}

const PlayFigure* SessionRebuildCombat::combat_figure(std::uint64_t actor) const {
    const std::vector<const PlayFigure*>& figures = *services_.combat_figures;
    return actor < figures.size() ? figures[actor] : nullptr;
}

void SessionRebuildCombat::link_controller(RebuildAiController& controller, std::uint64_t actor) {
    // The pointer form of the cast gives null for another controller type, which lets the failure
    // carry the rebuild's message.
    auto* npc = dynamic_cast<NpcRebuildController*>(&controller);
    if (npc == nullptr) rebuild_combat_fail("the rebuild's controller is not an NPC AI controller");
    npc->controller().set_combat_link(services_.session->npc_combat_link(actor));
    if (services_.perception != nullptr) npc->controller().set_perception_link(*services_.perception);
}

void SessionRebuildCombat::clear_combat_flag(std::uint64_t actor) {
    if (!services_.clear_combat_flag)
        rebuild_combat_fail("the combat flag of the rebuilt actor's combat record is not hosted");
    services_.clear_combat_flag(actor);
}

}  // namespace tovik
