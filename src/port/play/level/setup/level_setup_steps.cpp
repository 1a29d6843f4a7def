/*
 * Collects the setup's steps into slots indexed by the setup order, then runs them in that order.
 * Mistakes in a single step are thrown by add while the rooms register; a forgotten step shows
 * only when walk calls check_complete, before any step has run.
 */
#include "level_setup_steps.h"

#include <stdexcept>
#include <utility>

namespace tovik::play {

void LevelSetupSteps::add(std::string_view name, LevelSetupStep step, std::initializer_list<std::string_view> needs) {
    const std::optional<std::size_t> index = setup_order_index(name);
    if (!index) throw std::runtime_error("Level setup: step " + std::string(name) + " has no place in the setup order");
    if (steps_[*index]) throw std::runtime_error("Level setup: step " + std::string(name) + " is added twice");
    if (!step) throw std::runtime_error("Level setup: step " + std::string(name) + " is added empty");
    // A step reads what the steps it needs built, so each of them runs first.
    for (const std::string_view need : needs) {
        const std::optional<std::size_t> before = setup_order_index(need);
        if (!before) {
            throw std::runtime_error("Level setup: step " + std::string(name) + " needs step " + std::string(need) +
                                     ", which has no place in the setup order");
        }
        // An equal index fails too, so a step cannot need itself. Only positions are compared: a
        // needed row may still be skipped by its gate.
        if (*before >= *index) {
            throw std::runtime_error("Level setup: step " + std::string(name) + " needs step " + std::string(need) +
                                     ", which follows it");
        }
    }
    // Stored last, so a refused add leaves the slots as they were.
    steps_[*index] = std::move(step);
}

void LevelSetupSteps::check_complete() const {
    for (std::size_t i = 0; i < kSetupOrderSize; ++i) {
        if (!steps_[i]) {
            throw std::runtime_error("Level setup: step " + std::string(level_setup_order[i].name) +
                                     " is missing");
        }
    }
}

bool LevelSetupSteps::walk(LevelSetup& setup, const std::function<bool(SetupGate)>& open) const {
    check_complete();
    for (std::size_t i = 0; i < kSetupOrderSize; ++i) {
        // The gate is asked here and not up front, because an earlier step may have set what it
        // reads, as with the LAN session.
        if (!steps_[i] || !open(level_setup_order[i].gate)) continue;
        if (!steps_[i](setup)) return false;
    }
    return true;
}

std::vector<std::string> LevelSetupSteps::names() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kSetupOrderSize; ++i) {
        if (steps_[i]) out.emplace_back(level_setup_order[i].name);
    }
    return out;
}

}  // namespace tovik::play
