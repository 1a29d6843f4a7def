#pragma once
// What the combat play session lends the NPC AI: the level's perception world
// that the play session hands over, and the session's line-of-sight query
// object, which answers from the registry of the (at most 30) objects that
// sight questions may be asked about.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "npc_perception.h"

namespace tovik {

class CombatPlaySession;
class NpcAiController;
struct NpcAiSystem;
class NpcNodeGraph;

// Given by the play session; moved into the session and kept for the level.
struct CombatPerceptionWorld {
    std::function<NpcAiController*(std::uint64_t actor)> controllers;  // null: none
    NpcAiSystem* ai_system = nullptr;
    std::function<std::int32_t(std::uint64_t actor)> light_level;
    std::function<std::int32_t(std::int32_t slot)> player_region;
    std::function<std::int32_t(const NpcPoint& position, std::int32_t region_group,
                               std::optional<float> fallback, std::string_view caller)>
        nearest_node;
    const NpcNodeGraph* node_graph = nullptr;
    std::function<void(std::uint64_t actor, const std::vector<std::uint64_t>& objects)>
        sight_request;
};

// The session's NpcVisibilityQuery: sight between two keys through the
// session's target visibility, and a script's target registration.
class SessionVisibility : public NpcVisibilityQuery {
public:
    SessionVisibility(CombatPlaySession& session,
                      std::function<void(std::uint64_t key)> registration);
    std::uint64_t visibility(std::uint64_t from, std::uint64_t to) const;
    void register_target(std::uint64_t key) const;

private:
    CombatPlaySession& session_;
    std::function<void(std::uint64_t)> registration_;
};

}  // namespace tovik
