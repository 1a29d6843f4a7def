#pragma once
// The combat session's part of a LAN peer's figure rebuilt in place
// (002c6b70 -> 001b8130): the old incarnation's flashlight goes, the actor's
// combat side starts afresh on the new figure, the combat figure list takes
// the new figure at the actor's index, and the new NPC controller gets the
// session's combat link and, with NPC perception, its perception link.
//
// Errors (std::runtime_error), besides the session's own:
//   "002c6b70 -> 001b8130: the rebuild's controller is not an NPC AI controller"
//   "002c6b70 -> 001b8130: the rebuild's controller was made without its NPC AI controller"
//   "002c6b70 -> 001b8130: the combat rebuild was given no combat session" (or combat figure list)
//   "002c6b70 -> 001b8130: the combat flag of the rebuilt actor's combat record is not hosted"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "actor_world_combat.h"
#include "figure_builder.h"
#include "remote_figure_rebuild.h"
#include "secondary_playback.h"

namespace tovik {

class CombatPlaySession;
class NpcAiController;
struct NpcPerceptionLink;

// The combat model of an actor from its attach model: the parts, the
// skeleton's inverse bind matrices, and the attach points when they were
// computed.
ActorHitModel actor_hit_model(const ActorAttachModel& model);

// An NPC AI controller as the rebuild makes and hands it on: the team and
// the network player's stand-in mode are the NPC AI's own.
class NpcRebuildController final : public RebuildAiController {
public:
    explicit NpcRebuildController(std::unique_ptr<NpcAiController> controller);
    ~NpcRebuildController() override;
    void set_team(std::uint8_t team) override;
    void set_player_standin() override;
    NpcAiController& controller() { return *controller_; }
    // Hands the controller to the figure that keeps it for the level.
    std::unique_ptr<NpcAiController> release();

private:
    std::unique_ptr<NpcAiController> controller_;
};

// What the combat part of a rebuild works on; the level pass owns each.
struct RebuildCombatServices {
    CombatPlaySession* session = nullptr;
    // One figure per actor index, the player's entry empty; a rebuild
    // replaces the actor's entry in place.
    std::vector<const PlayFigure*>* combat_figures = nullptr;
    // The session's perception link, when the level links NPC perception.
    const NpcPerceptionLink* perception = nullptr;
    // The actor's secondary motion registry from the figure's motion set;
    // empty where the level has none to build (the session then refuses a
    // reset that its throw flow needs one for).
    std::function<std::optional<SecondaryMotionRegistry>(const PlayFigure&)> motion_registry;
    // Clears the combat flag of the actor's combat record.
    std::function<void(std::uint64_t actor)> clear_combat_flag;
};

class SessionRebuildCombat final : public RebuildCombatSession {
public:
    explicit SessionRebuildCombat(RebuildCombatServices services);
    // The old incarnation's flashlight, its point lights and lit spot, goes.
    void apply_remote_flashlight(std::uint64_t actor) override;
    // The actor's combat side afresh, without starting weapons: a remote
    // human's weapons come over the network (give_remote_human_inventory).
    void reset_actor(std::uint64_t actor, const std::optional<ActorAttachModel>& attach,
                     const PlayFigure& figure) override;
    const PlayFigure* combat_figure(std::uint64_t actor) const override;
    void link_controller(RebuildAiController& controller, std::uint64_t actor) override;
    void clear_combat_flag(std::uint64_t actor) override;

private:
    RebuildCombatServices services_;
};

}  // namespace tovik
