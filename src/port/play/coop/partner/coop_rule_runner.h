#pragma once
// Plays the level's command rules for one partner, once per frame: offers
// the first applicable rule as a prompt, starts one on a fresh Triangle
// press, automatically when it needs the partner in its area, or by the
// level-tasks role, drives the partner into the rule's box, waits there for
// the carriers and the cue, and reports done, cancelled, stalled and the
// waits. The partner logic acts on the answers.

#include <cstdint>
#include <optional>
#include <vector>

#include "coop_box_trip.h"
#include "coop_command_rules.h"

namespace tovik {

inline constexpr std::int32_t kCoopRuleCooldown = 90;
inline constexpr std::uint32_t kCoopRuleStallFrames = 300;

struct CoopRuleRunner {
    std::uint64_t rule = 0;
    bool active = false;
    CoopBoxTrip trip;
    std::optional<std::uint64_t> prompted;
    bool previous_triangle = false;
    bool reported = false;
    std::vector<std::uint64_t> done_rules;
    std::vector<std::uint32_t> seen_flags;
    std::uint8_t last_kind = 0;
    std::optional<std::uint64_t> held_box;
    CoopPoint start_position{0, 0, 0, 1};
    std::uint32_t start_frame = 0;
    std::int32_t cooldown = 0;

    bool available(const std::vector<CoopCommandRule>& rules, std::uint64_t index) const;
};

struct CoopRuleStep {
    CoopBoxStep box;  // its entered member is the done box, left the cancelled one
    std::optional<std::uint64_t> prompt;
    bool hide_prompt = false;
    std::optional<std::uint64_t> started;
    std::optional<std::uint64_t> done;
    std::optional<std::uint64_t> cancelled;
    std::optional<std::uint64_t> waiting_for_carriers;
    std::optional<std::uint64_t> waiting_for_cue;
    std::optional<std::uint64_t> stalled;
    bool no_task_open = false;
};

CoopRuleStep coop_rule_runner_step(CoopRuleRunner& runner, const std::vector<CoopCommandRule>& rules,
                                   const CoopRuleContext& context, const HotboxRegistry& hotboxes,
                                   const NpcNodeGraph& graph, const CoopPoint& partner,
                                   float height, const CoopPointTest& point_test);

}  // namespace tovik
