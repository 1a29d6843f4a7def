#pragma once
// The mission's objective subsystem: the stage table and the configuration
// host, the awards registrations the level counts, the map markers, the
// outcome records with their ticker texts and voice cues, and the network
// services through which the game's host decides objectives for everyone.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "localization.h"
#include "marker_observers.h"
#include "objective_stages.h"
#include "script_host.h"
#include "string_pool.h"

namespace tovik {

class GameSoundManager;

using ObjectiveBitSet = std::array<std::uint32_t, 8>;  // bit n: word n / 32, bit n % 32

struct ObjectiveRegistration {
    std::int32_t pool_id = -1;
    std::uint32_t index = 0;  // its bit number
    std::int32_t value = 0;
    bool operator==(const ObjectiveRegistration&) const = default;
};

// At most 256 registrations, one bit each.
struct ObjectiveRegistrationTable {
    static constexpr std::size_t kLimit = 256;

    std::vector<ObjectiveRegistration> entries;
    ObjectiveBitSet registered_a{};
    ObjectiveBitSet registered_b{};

    std::uint32_t add_registration(std::int32_t pool_id, std::int32_t value, bool flag_a,
                                   bool flag_b);
    // The first entry with that pool ID, 0 when none has it.
    std::uint32_t registration_index(std::int32_t pool_id) const;
};

struct ObjectiveReachedSets {
    ObjectiveBitSet first{};
    ObjectiveBitSet second{};
};

void mark_reached(ObjectiveReachedSets& reached, const ObjectiveRegistrationTable& table,
                  std::int32_t pool_id);

struct MissionObjectiveInputs {
    std::uint32_t level_number = 22;  // a level the awards do not register
    std::optional<StringPool> string_pools;
    std::optional<ObjectiveRegistrationTable> registrations;
    std::optional<Localization> localization;
};

// The level start's inputs from the AWARDS script: the level's number, and
// the awards objectives keyed by their rows in the base pool.
MissionObjectiveInputs build_mission_objective_inputs(
    const Script& awards_script, StringPool pools, std::string_view level_name,
    std::optional<StringPool> localization_source = std::nullopt);

// Handed over once, before the first objective, in network games.
struct ObjectiveNetworkServices {
    std::function<void(std::uint32_t id)> creation;
    std::function<void(std::uint32_t id)> removal;
    std::function<void(std::uint32_t id, bool success)> outcome;
    std::function<void(std::uint32_t id, bool active)> activation;
    bool server = false;
    std::function<void(std::int32_t pool_id)> registration_notice;
};

struct ObjectiveVoiceCue {
    std::int32_t level_number = 0;
    std::int32_t code = 0;
    std::int32_t third = 1;
    bool operator==(const ObjectiveVoiceCue&) const = default;
};

// "level_code_1"; none for a level number that is not above 0.
std::optional<std::string> objective_voice_cue_name(const ObjectiveVoiceCue& cue);

struct ObjectiveOutcomeRecord {
    std::uint32_t id = 0;
    bool success = false;
    std::uint32_t counted = 0;
    std::uint32_t succeeded = 0;  // at most 20
    std::optional<std::uint32_t> progress_cue;
    std::vector<std::variant<std::string, ObjectiveVoiceCue>> elements;
    bool cues_played = false;
    bool texts_shown = false;
};

struct ObjectiveTextLogEntry {
    std::string key;
    std::int32_t id = -1;
    std::string text;
    bool operator==(const ObjectiveTextLogEntry&) const = default;
};

struct ObjectiveAwardsKey {
    std::string key;
    std::int32_t pool_id = -1;
    std::int32_t registration_index = 0;
    bool operator==(const ObjectiveAwardsKey&) const = default;
};

struct ObjectiveMarkerEvent {
    MarkerAction action = MarkerAction::added;
    ObjectiveMarker marker;
    bool operator==(const ObjectiveMarkerEvent&) const = default;
};

class ObjectiveNatives {
public:
    explicit ObjectiveNatives(MissionObjectiveInputs inputs);
    ObjectiveNatives(const ObjectiveNatives&) = delete;
    ObjectiveNatives& operator=(const ObjectiveNatives&) = delete;

    // Whether the native is one of the objective natives this class serves.
    static bool is_objective_native(const Script& script, const Function& function);
    // Serves an objective native; voice cues go to `sound` when there is one.
    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments, GameSoundManager* sound);
    // game::AddObjective (key): false without registrations or pools.
    bool add_awards_objective(const Script& script, const Function& function,
                              const std::vector<Value>& arguments);

    void install_network_services(ObjectiveNetworkServices& services);
    bool networked() const { return networked_; }
    bool is_server() const { return services_.server; }
    // A received outcome: no voice cue; false when the objective is not live.
    bool record_outcome(std::uint32_t id, bool success);
    bool receive_registration(std::int32_t pool_id);

    const MissionObjectiveInputs& inputs() const { return inputs_; }
    ObjectiveHost& configuration() { return configuration_; }
    const ObjectiveHost& configuration() const { return configuration_; }
    ObjectiveStages& stages() { return stages_; }
    const ObjectiveStages& stages() const { return stages_; }
    MarkerObservers& markers() { return markers_; }
    const MarkerObservers& markers() const { return markers_; }
    std::vector<ObjectiveOutcomeRecord>& outcome_log() { return outcome_log_; }
    const std::vector<ObjectiveOutcomeRecord>& outcome_log() const { return outcome_log_; }
    const std::vector<ObjectiveTextLogEntry>& text_log() const { return text_log_; }
    const std::vector<ObjectiveAwardsKey>& awards_key_log() const { return awards_key_log_; }
    const ObjectiveReachedSets& reached() const { return reached_; }
    const std::vector<ObjectiveMarkerEvent>& marker_events() const { return marker_events_; }

    // Marks an object on the map with the localized text of `tag` and the
    // optional text. False without a localization; true otherwise, even when
    // the markers added nothing (an empty label, an object already marked).
    bool add_object_marker(std::uint32_t object_id, const std::string& tag,
                           const std::optional<std::string>& text);

private:
    std::optional<Value> succeed_or_fail(const std::string& name,
                                         const std::vector<Value>& arguments,
                                         GameSoundManager* sound);

    ObjectiveNetworkServices services_;
    bool networked_ = false;
    MissionObjectiveInputs inputs_;
    std::vector<ObjectiveTextLogEntry> text_log_;
    ObjectiveHost configuration_;
    ObjectiveStages stages_;
    std::vector<ObjectiveOutcomeRecord> outcome_log_;
    std::vector<ObjectiveAwardsKey> awards_key_log_;
    ObjectiveReachedSets reached_;
    MarkerObservers markers_;
    std::vector<ObjectiveMarkerEvent> marker_events_;
};

}  // namespace tovik
