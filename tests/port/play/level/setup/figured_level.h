#pragma once
// A combat level of the play session's tests: the player and two NPCs, each
// NPC with its AI controller, over the combat world's fixture.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "combat_world_fixture.h"
#include "level_combat.h"
#include "level_npc_figures.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_fight.h"
#include "team_table.h"

namespace tovik::test {

// The player and two NPCs whose figures carry object IDs 501 and 502, each
// with an AI controller of the NPC AI on team 6.
struct FiguredLevel {
    tovik::test::CombatActorsWorld actors{2};
    tovik::WeaponDatabase database = tovik::test::combat_weapons(5);
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes = tovik::test::two_nodes();
    std::uint64_t rng = 7;
    std::vector<std::shared_ptr<play::LevelNpcFigure>> figures;
    tovik::TeamTable teams{};

    FiguredLevel() {
        for (std::uint64_t i = 1; i <= 2; ++i) {
            auto figure = std::make_shared<play::LevelNpcFigure>();
            figure->actor = i;
            figure->actor_id = static_cast<std::uint32_t>(500 + i);
            figure->controller =
                std::make_unique<tovik::NpcAiController>(system, nodes, -1, 0, rng);
            tovik::set_team(figure->controller->component, 6);
            figures.push_back(std::move(figure));
        }
    }
    tovik::play::LevelCombatInputs inputs() {
        tovik::play::LevelCombatInputs in{
            actors.world,     database, 500, figures, &teams,  {},           false,  {},
            {"GEARPACK.GUN"}, false,    0,   nullptr, nullptr, std::nullopt, nullptr};
        return in;
    }
};

}  // namespace tovik::test
