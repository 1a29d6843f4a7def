#pragma once
// A LAN peer's agent rebuilt in place when it gets a new network
// incarnation: a new figure from the look the peer sent, a new animation and
// AI controller, the actor rebuilt in the actor world and re-registered with
// combat, lighting and the script NPCs.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player_look.h"

namespace tovik {

// The actor world as the rebuild needs it; the actor simulation stands
// behind this until it lands in play.
class RebuildActorWorld {
public:
    virtual ~RebuildActorWorld() = default;
    virtual bool enabled(std::uint64_t actor) const = 0;
    virtual std::uint64_t& random_state() = 0;
    // Rebuilds the actor on the new animation and controller; it refers to
    // both from then on.
    virtual void rebuild(std::uint64_t actor, SoloActorAnimation& animation,
                         FigureAiController& controller) = 0;
    // Keeps a shared copy for the lifetime of the world.
    virtual void retain(std::shared_ptr<PlayFigure> figure) = 0;
    virtual void set_controlled(std::uint64_t actor, std::uint32_t value) = 0;
};

// A controller the rebuild turns into a network player's stand-in.
class RebuildAiController : public FigureAiController {
public:
    virtual void set_team(std::uint8_t team) = 0;
    virtual void set_player_standin() = 0;
};

// The combat play session's part of a rebuild.
class RebuildCombatSession {
public:
    virtual ~RebuildCombatSession() = default;
    virtual void apply_remote_flashlight(std::uint64_t actor) = 0;
    // Builds the actor's secondary motion registry from the figure's motion
    // set and resets the actor's combat state with it and the attach model.
    virtual void reset_actor(std::uint64_t actor, const std::optional<ActorAttachModel>& attach,
                             const PlayFigure& figure) = 0;
    virtual const PlayFigure* combat_figure(std::uint64_t actor) const = 0;
    // Gives the controller its combat link and, when the AI perception world
    // exists, its perception link.
    virtual void link_controller(RebuildAiController& controller, std::uint64_t actor) = 0;
    virtual void clear_combat_flag(std::uint64_t actor) = 0;
};

struct RemoteFigureRebuild {
    RebuildActorWorld* world = nullptr;
    NpcFigureBuilder* builder = nullptr;
    const AnimationClipLibrary* clips = nullptr;
    std::string default_root;
    // Sets the new animation's clock, morph functions and flag.
    std::function<void(CharacterAnimation&)> configure_animation;
    // (roster number, actor index, the world's random state).
    std::function<std::unique_ptr<RebuildAiController>(std::uint32_t, std::uint64_t,
                                                       std::uint64_t&)>
        make_controller;
    RebuildCombatSession* combat = nullptr;                                      // may be absent
    std::function<void(std::uint64_t)> clear_light_level;                        // may be empty
    std::function<void(std::uint32_t, RebuildAiController&)> rebind_script_npc;  // may be empty
    std::function<void(std::uint32_t, std::uint64_t)> rebuilt_roster_actor;      // may be empty
    std::function<void(std::uint64_t)> rebuilt_actor;                            // may be empty
    std::vector<std::shared_ptr<PlayFigure>>* figures = nullptr;
    const std::vector<RosterRecord>* roster = nullptr;
    std::function<void(std::string_view)> print;  // standard output when empty
    bool rebuilt = false;
};

// The agent's key and the place of its current figure in the figure list.
struct NetworkIncarnation {
    std::uint32_t key = 0;
    std::size_t figure_slot = 0;
};

// Rebuilds the figure in place. The old figure's animation and controller
// stay alive until the actor world has taken the new ones, so a failure
// before that leaves the actor on live objects; a failure after it leaves
// the actor rebuilt with the new animation.
void rebuild_remote_agent_figure(RemoteFigureRebuild& context,
                                 const NetworkIncarnation& incarnation,
                                 const AppearanceManifest& manifest, std::string_view why,
                                 const Matrix16& placement);

}  // namespace tovik
