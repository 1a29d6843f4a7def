#pragma once
// The mission's objective subsystem as far as the mission script host needs
// it yet: the inputs it is built from (the level's number and the optional
// text lookup) and the configuration host's multiplayer answer, which the
// host sets when it learns its network context.

#include <cstdint>
#include <optional>

#include "localization.h"

namespace tovik {

struct MissionObjectiveInputs {
    std::uint32_t level_number = 22;  // a level the awards do not register
    std::optional<Localization> localization;
};

// The objectives' configuration host; game::IsMultiplayer answers its word.
struct ObjectiveHost {
    std::uint32_t multiplayer_answer = 0;
};

class ObjectiveNatives {
public:
    explicit ObjectiveNatives(MissionObjectiveInputs inputs) : inputs_(std::move(inputs)) {}
    ObjectiveNatives(const ObjectiveNatives&) = delete;
    ObjectiveNatives& operator=(const ObjectiveNatives&) = delete;

    const MissionObjectiveInputs& inputs() const { return inputs_; }
    ObjectiveHost& configuration() { return configuration_; }
    const ObjectiveHost& configuration() const { return configuration_; }

private:
    MissionObjectiveInputs inputs_;
    ObjectiveHost configuration_;
};

}  // namespace tovik
