#pragma once
// The steps of a level's setup, each under its name in the setup order
// (level_setup_order.h): `steps.add("hud", fn)`. A name the order does not
// know, one added twice, one added after a step that follows it, or a step
// the order has that nobody added is refused with an error naming it.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "level_setup_order.h"

namespace tovik::play {

// The state the steps share: what the pass lends and what the rows above
// built (level_setup.cpp).
struct LevelSetup;

// A step; false ends the run quietly (the window was closed while the level
// loaded, or the loadout screen was left).
using LevelSetupStep = std::function<bool(LevelSetup&)>;

class LevelSetupSteps {
public:
    void add(std::string_view name, LevelSetupStep step);
    // Refuses the first row of the order nobody added.
    void check_complete() const;
    // Runs every row whose gate `open` says is open, in the order, once every
    // row has its step; false when a step ended the run.
    bool walk(LevelSetup& setup, const std::function<bool(SetupGate)>& open) const;
    // The added steps' names in the order.
    std::vector<std::string> names() const;

private:
    std::array<LevelSetupStep, kSetupOrderSize> steps_{};
    std::size_t next_ = 0;  // rows before this one can no longer be added
};

}  // namespace tovik::play
