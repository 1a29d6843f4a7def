/*
 * Routes the scripts' objective calls to two tables that share one set of IDs: `stages_` holds
 * stage, state and outcome, `configuration_` holds texts and settings. Calls picked out by
 * is_objective_native go to call(), which answers stage and outcome natives itself and passes the
 * others to the configuration host. Succeed and Fail continue in succeed_or_fail, which logs a
 * record with its text and voice cue. In network games the same steps also invoke the installed
 * services, which have to be in place before the first objective is added. Awards objectives take
 * a separate path that turns a pool key into a bit in the reached sets.
 */
#include "objective_natives.h"

#include <algorithm>
#include <stdexcept>

#include "awards_registration.h"
#include "game_sound_manager.h"
#include "host_slot.h"
#include "mission_host_internal.h"
#include "mission_script_host.h"
#include "sound_descriptors.h"

namespace tovik {
namespace {

// A name listed here that call() does not answer itself also needs a row in config_natives(),
// otherwise the configuration host rejects it as an unsupported signature.
constexpr std::string_view kObjectiveNativeNames[] = {
    "game::IsMultiplayer",
    "game::GetObjectiveManager",
    "game::GetString",
    "AddObjective",
    "GetObjective",
    "IsComplete",
    "WasFailed",
    "IsActive",
    "SetName",
    "SetMenuString",
    "SetMapString",
    "SetAddString",
    "SetCompleteString",
    "SetFailString",
    "SetType",
    "SetNotifyType",
    "SetMultiType",
    "SetMaxOwners",
    "StartStage",
    "Activate",
    "Deactivate",
    "Succeed",
    "Fail",
    "DestroyObjectives",
};

constexpr std::uint32_t kHalfDoneCue = 22;
constexpr std::uint32_t kAllDoneCue = 23;
constexpr std::uint32_t kSucceededCap = 20;

// -1 passes as the "no key" value; anything lower throws.
void check_pool_id(std::int32_t pool_id) {
    if (pool_id < -1) throw std::runtime_error("Unsupported objective string-pool ID");
}

// Bit 70, for example, is bit 6 of word 2. There is no range check, so callers must stay below
// 256, which the registration limit ensures.
void set_bit(ObjectiveBitSet& set, std::uint32_t bit) {
    set[bit / 32] |= std::uint32_t{1} << (bit % 32);
}

}  // namespace

std::uint32_t ObjectiveRegistrationTable::add_registration(std::int32_t pool_id, std::int32_t value,
                                                           bool flag_a, bool flag_b) {
    check_pool_id(pool_id);
    // The check comes before the push because the new index is also a bit number, and eight 32-bit
    // words have room for 0 to 255 only.
    if (entries.size() >= kLimit)
        throw std::runtime_error("Objective registration exceeds 256-bit native boundary");
    // The size before the push is the new entry's position, so the third registration gets index
    // 2. Entries must stay in this order, or the bits already set would refer to other objectives.
    const auto index = static_cast<std::uint32_t>(entries.size());
    entries.push_back({pool_id, index, value});
    if (flag_a) set_bit(registered_a, index);
    if (flag_b) set_bit(registered_b, index);
    return index;
}

// Linear search in registration order. If a pool ID was registered twice, both entries own a bit
// but only the earlier one is found here.
std::uint32_t ObjectiveRegistrationTable::registration_index(std::int32_t pool_id) const {
    check_pool_id(pool_id);
    for (const ObjectiveRegistration& entry : entries)
        if (entry.pool_id == pool_id) return entry.index;
    return 0;
}

// Sets the same bit in both sets. A pool ID without an entry resolves to index 0 and so shares the
// first registration's bit.
void mark_reached(ObjectiveReachedSets& reached, const ObjectiveRegistrationTable& table,
                  std::int32_t pool_id) {
    const std::uint32_t bit = table.registration_index(pool_id);
    set_bit(reached.first, bit);
    set_bit(reached.second, bit);
}

// `pools` is needed three times: to seed the localization, to look up the awards keys and finally
// to become the mission's base pool. It is therefore moved only at the end; moving it earlier
// would leave the lookups with a moved-from pool.
MissionObjectiveInputs build_mission_objective_inputs(
    const Script& awards_script, StringPool pools, std::string_view level_name,
    std::optional<StringPool> localization_source) {
    MissionObjectiveInputs inputs;
    if (localization_source) {
        inputs.localization.emplace(pools);
        inputs.localization->add_pool(std::move(*localization_source));
    }
    inputs.level_number = awards_level_number(parse_awards_levels(awards_script), level_name);
    ObjectiveRegistrationTable table;
    for (const AwardsObjective& objective : parse_awards_objectives(awards_script).objectives) {
        // Keys are looked up in the base pool alone, not in the localization pool added above. A
        // negative row throws, so no awards objective is registered under -1.
        const std::int32_t pool_id = pools.find_key(objective.name);
        if (pool_id < 0)
            throw std::runtime_error("AWARDS objective key outside the base pool: " +
                                     objective.name);
        table.add_registration(pool_id, objective.value, objective.flag_a, objective.flag_b);
    }
    inputs.registrations = std::move(table);
    inputs.string_pools = std::move(pools);
    return inputs;
}

ObjectiveNatives::ObjectiveNatives(MissionObjectiveInputs inputs) : inputs_(std::move(inputs)) {
    // The observer captures `this`, so the object must stay at one address; the deleted copy
    // operations keep it there. Each marker change is appended to the event list in the order it
    // is reported.
    markers_.add_observer([this](MarkerAction action, const ObjectiveMarker& marker) {
        marker_events_.push_back({action, marker});
    });
}

// Names with the "game::" prefix are decided by the name alone. The others are ordinary method
// names that another script class could also use, so the first parameter must be the objective
// manager or an objective. An "Activate" on some other object type is not claimed.
bool ObjectiveNatives::is_objective_native(const Script& script, const Function& function) {
    const std::string& name = function.name;
    if (std::find(std::begin(kObjectiveNativeNames), std::end(kObjectiveNativeNames), name) ==
        std::end(kObjectiveNativeNames))
        return false;
    if (name.starts_with("game::")) return true;
    if (function.params.empty()) return false;
    const std::string first = script.type_name(function.params[0]);
    return first == "object:ObjectiveMan" || first == "object:Objective";
}

std::optional<Value> ObjectiveNatives::call(const Script& script, const Function& function,
                                            const std::vector<Value>& arguments,
                                            GameSoundManager* sound) {
    const std::string& name = function.name;
    if (name == "Succeed" || name == "Fail") {
        check_native_signature(script, function, kTypeNone,
                               {"object:ObjectiveMan", "object:Objective"});
        return succeed_or_fail(name, arguments, sound);
    }
    if (name == "IsComplete" || name == "WasFailed" || name == "IsActive") {
        check_native_signature(script, function, kTypeInt, {"object:Objective"});
        const std::uint32_t id =
            typed_objective_id(arguments.at(0), name + " expected a typed objective");
        // A null objective answers 0 to all three questions, while a nonzero ID that is unknown or
        // removed throws.
        if (id == 0) return Value{std::uint32_t{0}};
        const ObjectiveStages::Record* record = stages_.objective(id);
        if (record == nullptr)
            throw std::runtime_error(name + " on an objective outside the stage");
        // State 1 means active; outcome 1 is success and 2 is failure. State and outcome are
        // independent, so a completed objective can still be active.
        const bool yes = name == "IsActive"     ? record->state == 1
                         : name == "IsComplete" ? record->outcome == 1
                                                : record->outcome == 2;
        return Value{std::uint32_t{yes ? 1u : 0u}};
    }
    if (name == "DestroyObjectives") {
        check_native_signature(script, function, kTypeNone, {"object:ObjectiveMan"});
        check_objective_manager(arguments.at(0));
        // The removal service must run before destroy_all(), which flags every record as removed
        // and would leave nothing for this loop to report.
        if (networked_)
            for (const ObjectiveStages::Record& record : stages_.records())
                if (!record.removed)
                    host_slot(services_.removal, "ObjectiveNetworkServices",
                              "removal")(static_cast<std::uint32_t>(record.id));
        stages_.destroy_all();
        configuration_.remove_all();
        return std::nullopt;
    }
    if (name == "StartStage") {
        check_native_signature(script, function, kTypeNone, {"object:ObjectiveMan", "primitive:1"});
        check_objective_manager(arguments.at(0));
        const std::uint32_t stage = argument_word(arguments, 1);
        // Stays empty outside network games, and set_current_stage then skips the notification.
        // Otherwise it sends an "inactive" for each objective of the stage being left.
        std::function<void(std::uint32_t)> deactivated;
        if (networked_)
            deactivated = [this](std::uint32_t id) {
                host_slot(services_.activation, "ObjectiveNetworkServices", "activation")(id,
                                                                                          false);
            };
        stages_.set_current_stage(stage, deactivated);
        return std::nullopt;
    }
    if (name == "Activate" || name == "Deactivate") {
        check_native_signature(script, function, kTypeNone, {"object:Objective"});
        const std::uint32_t id =
            typed_objective_id(arguments.at(0), "Objective activation expected a typed objective");
        if (id == 0) return std::nullopt;
        const bool active = name == "Activate";
        // set_state throws for an ID that is not live, so the activation service is told only
        // about changes that took effect locally.
        stages_.set_state(id, active ? 1 : 0);
        if (networked_)
            host_slot(services_.activation, "ObjectiveNetworkServices", "activation")(id, active);
        return std::nullopt;
    }
    if (name == "AddObjective") {
        // The count is checked here because the arguments are read before the configuration host
        // does its own checks.
        if (arguments.size() != 2)
            throw std::runtime_error("AddObjective expects manager and stage");
        check_objective_manager(arguments[0]);
        // The script's word is reinterpreted as signed, so 0xFFFFFFFF becomes -1, the stage of
        // objectives that belong to every stage.
        const auto stage = static_cast<std::int32_t>(argument_word(arguments, 1));
        const std::uint32_t id = stages_.add(stage);
        // A full stage answers 0 without touching the configuration. Creating a prototype anyway
        // would shift its IDs away from the stage table's.
        if (id == 0) return Value{std::uint32_t{0}};
        std::optional<Value> result = configuration_.call(script, function, arguments);
        // Both tables number their objectives independently and must arrive at the same ID, since
        // one ID later addresses both.
        const auto* word = result ? std::get_if<std::uint32_t>(&*result) : nullptr;
        if (word == nullptr || *word != id)
            throw std::runtime_error("Stage/configuration objective identities diverged");
        if (networked_) {
            // Off the server, a new objective is made inactive before its creation is reported.
            if (!services_.server) stages_.set_state(id, 0);
            host_slot(services_.creation, "ObjectiveNetworkServices", "creation")(id);
        }
        return result;
    }
    if (name == "game::GetString") {
        // The configuration host checks the signature and hands the key back. Without a
        // localization that key itself is the script's answer.
        std::optional<Value> result = configuration_.call(script, function, arguments);
        if (!inputs_.localization) return result;
        const std::string key = std::get<std::string>(*result);
        const std::int32_t id = inputs_.localization->id_of(key);
        if (id < 0)
            throw std::runtime_error("game::GetString: key not in the loaded pools: " + key);
        std::string text(*inputs_.localization->text(id));
        text_log_.push_back({key, id, text});
        return Value{std::move(text)};
    }
    return configuration_.call(script, function, arguments);
}

// Decides one objective. The outcome is worked out on a copy of the stage table, and the live
// table and log change only once the whole record is built. A null objective is ignored; one that
// is not live throws.
std::optional<Value> ObjectiveNatives::succeed_or_fail(const std::string& name,
                                                       const std::vector<Value>& arguments,
                                                       GameSoundManager* sound) {
    check_objective_manager(arguments.at(0));
    const std::uint32_t id =
        typed_objective_id(arguments.at(1), name + " expected a typed objective");
    if (id == 0) return std::nullopt;
    if (!stages_.is_live(id)) throw std::runtime_error(name + " on an objective outside the stage");
    const bool success = name == "Succeed";
    // Fetched first because a property that is not a single string throws, and that then happens
    // before the outcome service is called.
    const std::optional<std::string> text = configuration_.outcome_text(id, success);
    if (networked_)
        host_slot(services_.outcome, "ObjectiveNetworkServices", "outcome")(id, success);

    ObjectiveStages applied = stages_;
    applied.set_outcome(id, success);
    ObjectiveOutcomeRecord record;
    record.id = id;
    record.success = success;
    const auto current = static_cast<std::int32_t>(applied.current_stage());
    for (const ObjectiveStages::Record& objective : applied.records()) {
        // Progress covers the live objectives of the current stage plus those with stage -1. An
        // inactive one still raises `counted` but cannot raise `succeeded`, even if it was
        // completed.
        if (objective.removed || (objective.stage != current && objective.stage != -1)) continue;
        ++record.counted;
        if (objective.state == 1 && objective.outcome == 1) ++record.succeeded;
    }
    record.succeeded = std::min(record.succeeded, kSucceededCap);
    if (text) record.elements.emplace_back(*text);
    // Integer division rounds the half down: with 5 counted, the second success gives 2 == 5 / 2
    // and picks the half-done cue. With 1 counted and 1 succeeded both numbers match the total,
    // and the all-done cue wins. A failure never sets a cue.
    if (success && (record.succeeded == record.counted || record.succeeded == record.counted / 2)) {
        record.progress_cue = record.succeeded == record.counted ? kAllDoneCue : kHalfDoneCue;
        const auto level = static_cast<std::int32_t>(inputs_.level_number);
        // Without a positive level number no cue name exists, so the cue stays noted in
        // `progress_cue` but adds no element.
        if (level > 0)
            record.elements.emplace_back(
                ObjectiveVoiceCue{level, static_cast<std::int32_t>(*record.progress_cue), 1});
    }
    stages_ = std::move(applied);
    outcome_log_.push_back(std::move(record));

    // Without a sound manager the record keeps `cues_played` false and its cue elements remain in
    // the log. With one, the flag is set even if the record held no cue.
    if (sound != nullptr) {
        ObjectiveOutcomeRecord& logged = outcome_log_.back();
        for (const auto& element : logged.elements) {
            const auto* cue = std::get_if<ObjectiveVoiceCue>(&element);
            if (cue == nullptr) continue;
            if (const std::optional<std::string> cue_name = objective_voice_cue_name(*cue))
                sound->post(voice_line_message(*sound, *cue_name));
        }
        logged.cues_played = true;
    }
    return std::nullopt;
}

std::optional<std::string> objective_voice_cue_name(const ObjectiveVoiceCue& cue) {
    return sound_descriptor_name(cue.level_number, cue.code, cue.third);
}

// Serves game::AddObjective, which is_objective_native does not claim, so the caller has to route
// it here. It marks the key's bit as reached and logs the key; it creates no entry in the stage
// table.
bool ObjectiveNatives::add_awards_objective(const Script& script, const Function& function,
                                            const std::vector<Value>& arguments) {
    check_native_signature(script, function, kTypeNone, {"primitive:7"});
    if (!inputs_.registrations || !inputs_.string_pools) return false;
    const std::string* key = text_argument(arguments, 0);
    if (key == nullptr) throw std::runtime_error("game::AddObjective without a key string");
    const std::int32_t pool_id = award_pool_key(*inputs_.string_pools, *key);
    mark_reached(reached_, *inputs_.registrations, pool_id);
    awards_key_log_.push_back(
        {*key, pool_id,
         static_cast<std::int32_t>(inputs_.registrations->registration_index(pool_id))});
    // Unlike the other four services this one is optional, hence the test before the call.
    if (networked_ && services_.registration_notice) services_.registration_notice(pool_id);
    return true;
}

// Takes the services out of the caller's struct before any check, so that struct is left empty
// even when this throws. On a throw the object's own services stay as they were.
void ObjectiveNatives::install_network_services(ObjectiveNetworkServices& services) {
    ObjectiveNetworkServices taken = std::move(services);
    services = ObjectiveNetworkServices{};
    // Destroyed objectives keep their records, so installing after DestroyObjectives is refused as
    // well.
    if (networked_ || !stages_.records().empty())
        throw std::runtime_error(
            "Objective network services must be installed once before objective creation");
    if (!taken.creation || !taken.removal || !taken.outcome || !taken.activation)
        throw std::runtime_error("Incomplete objective network services");
    services_ = std::move(taken);
    networked_ = true;
}

// Applies an outcome decided elsewhere. It calls no service, so nothing is sent back out, and it
// computes no progress: `counted` and `succeeded` stay 0 in the logged record.
bool ObjectiveNatives::record_outcome(std::uint32_t id, bool success) {
    if (!stages_.is_live(id)) return false;
    ObjectiveOutcomeRecord record;
    record.id = id;
    record.success = success;
    if (std::optional<std::string> text = configuration_.outcome_text(id, success))
        record.elements.emplace_back(std::move(*text));
    stages_.set_outcome(id, success);
    outcome_log_.push_back(std::move(record));
    return true;
}

// Marks the bit as add_awards_objective does, but writes no log entry and sends no notice.
bool ObjectiveNatives::receive_registration(std::int32_t pool_id) {
    if (!inputs_.registrations) return false;
    mark_reached(reached_, *inputs_.registrations, pool_id);
    return true;
}

bool ObjectiveNatives::add_object_marker(std::uint32_t object_id, const std::string& tag,
                                         const std::optional<std::string>& text) {
    if (!inputs_.localization) return false;
    // A tag without a text is passed on as an absent label instead of raising an error.
    const std::optional<std::string_view> label = inputs_.localization->text_for_key(tag);
    markers_.add_named_marker(object_id, label ? std::optional<std::string>(*label) : std::nullopt,
                              text);
    return true;
}

}  // namespace tovik
