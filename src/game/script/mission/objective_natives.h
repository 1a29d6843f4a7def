#pragma once
// The mission's objective subsystem as far as the mission script host needs
// it yet: the inputs it is built from (the level's number and the optional
// text lookup), the configuration host's multiplayer answer, which the host
// sets when it learns its network context, and the mission's map markers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "localization.h"
#include "marker_observers.h"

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
    MarkerObservers& markers() { return markers_; }
    const MarkerObservers& markers() const { return markers_; }

    // Marks an object on the map with the localized text of `tag` and the
    // optional text. False without a localization; true otherwise, even when
    // the markers added nothing (an empty label, an object already marked).
    bool add_object_marker(std::uint32_t object_id, const std::string& tag,
                           const std::optional<std::string>& text) {
        if (!inputs_.localization) return false;
        const std::optional<std::string_view> label = inputs_.localization->text_for_key(tag);
        markers_.add_named_marker(object_id,
                                  label ? std::optional<std::string>(*label) : std::nullopt, text);
        return true;
    }

private:
    MissionObjectiveInputs inputs_;
    ObjectiveHost configuration_;
    MarkerObservers markers_;
};

}  // namespace tovik
