#pragma once
// The steps of a level's setup, each under its name in the setup order
// (level_setup_order.h): `steps.add("hud", fn)`, from the room that owns it,
// in any order; the walk follows the setup order alone. A name the order does
// not know, one added twice, a step that needs one the order puts after it,
// or a step the order has that nobody added is refused with an error naming
// it.

#include <array>
#include <functional>
#include <initializer_list>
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
    // `needs`: the steps whose objects this one uses, which must stand above
    // it in the order.
    void add(std::string_view name, LevelSetupStep step, std::initializer_list<std::string_view> needs = {});
    // Refuses the first row of the order nobody added.
    void check_complete() const;
    // Runs every row whose gate `open` says is open, in the order, once every
    // row has its step; false when a step ended the run.
    bool walk(LevelSetup& setup, const std::function<bool(SetupGate)>& open) const;
    // The added steps' names in the order.
    std::vector<std::string> names() const;

private:
    std::array<LevelSetupStep, kSetupOrderSize> steps_{};
};

}  // namespace tovik::play
