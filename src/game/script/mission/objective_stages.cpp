/*
 * Implements the two tables behind the objective natives. ObjectiveStages tracks each objective's
 * stage, state and outcome and limits how many a stage can hold; ObjectiveHost checks
 * configuration calls against a signature table and stores what the setters supply. In both, an ID
 * is the entry's position plus one, and removal only sets a flag, so IDs are never reused and the
 * tables stay in step as long as objectives are added to both together.
 */
#include "objective_stages.h"

#include <stdexcept>
#include <string_view>

namespace tovik {

// Returns the new ID, or 0 when the stage's bucket is full; only a stage outside -1 to 31 throws.
// Stage -1 has a bucket of its own, so those objectives use up no room in a numbered stage.
std::uint32_t ObjectiveStages::add(std::int32_t stage) {
    if (stage < -1 || stage > 31)
        throw std::runtime_error("Objective stage outside supported bucket range");
    std::uint32_t& bucket =
        buckets_[stage < 0 ? kEveryStageBucket : static_cast<std::size_t>(stage)];
    if (bucket >= kBucketCapacity) return 0;
    const std::uint32_t id = next_id_;
    records_.push_back({static_cast<std::int32_t>(id), stage, 1, 0, false});
    ++bucket;
    ++next_id_;
    return id;
}

// Gives null for ID 0, for an ID not handed out yet and for a removed objective, so one null check
// covers all three. With two records, ID 2 reads index 1 and ID 3 gives null.
const ObjectiveStages::Record* ObjectiveStages::objective(std::uint32_t id) const {
    if (id == 0 || id >= next_id_ || id > records_.size()) return nullptr;
    const Record& record = records_[id - 1];
    return record.removed ? nullptr : &record;
}

ObjectiveStages::Record* ObjectiveStages::live(std::uint32_t id) {
    // The cast is sound because this method is not const and the records are not const objects; it
    // lets writers share the lookup above.
    return const_cast<Record*>(objective(id));
}

void ObjectiveStages::set_state(std::uint32_t id, std::uint8_t state) {
    Record* record = live(id);
    if (record == nullptr) throw std::runtime_error("Invalid nonnull staged objective ID");
    record->state = state;
}

void ObjectiveStages::set_outcome(std::uint32_t id, bool success) {
    Record* record = live(id);
    if (record == nullptr) throw std::runtime_error("Invalid nonnull objective outcome ID");
    // 0 stays reserved for undecided. The state is left alone, and a later outcome overwrites an
    // earlier one.
    record->outcome = success ? 1 : 2;
}

// Deactivates the objectives of the stage being left; those of the new stage are not activated
// here. Objectives with stage -1 do not match a numbered stage and keep their state.
void ObjectiveStages::set_current_stage(std::uint32_t stage,
                                        const std::function<void(std::uint32_t)>& on_deactivated) {
    if (stage > 31)
        throw std::runtime_error("Current objective stage outside supported bucket range");
    // Starting the current stage again must change nothing, otherwise its own objectives would be
    // switched off.
    if (stage == current_stage_) return;
    for (Record& record : records_) {
        if (record.removed || record.stage != static_cast<std::int32_t>(current_stage_)) continue;
        record.state = 0;
        // Called for every live objective of the old stage, including ones that were already
        // inactive, and while `current_stage_` still has its old value. The callback must not add
        // objectives, since that could reallocate the records during the loop.
        if (on_deactivated) on_deactivated(static_cast<std::uint32_t>(record.id));
    }
    current_stage_ = stage;
}

// The records stay in place because lookups use ID - 1 as the index, and erasing them would give
// old IDs to new objectives. Clearing the buckets makes every stage's full capacity available
// again.
void ObjectiveStages::destroy_all() {
    for (Record& record : records_) record.removed = true;
    buckets_.fill(0);
}

namespace {

enum class Param { manager, objective, number, text, enum_types, enum_notify, enum_multi };

struct ConfigNative {
    std::string_view name;
    std::vector<Param> params;
    std::string_view result;
};

// Maps a parameter kind to its script type name. Text ends up at the final return, but call() does
// not rely on that because it accepts two text types.
std::string_view param_type(Param p) {
    switch (p) {
        case Param::manager:
            return "object:ObjectiveMan";
        case Param::objective:
            return "object:Objective";
        case Param::number:
            return "primitive:1";
        case Param::enum_types:
            return "enum:Objective_Types";
        case Param::enum_notify:
            return "enum:Objective_NotifyTypes";
        case Param::enum_multi:
            return "enum:Objective_MultiTypes";
        case Param::text:
            break;
    }
    return "primitive:3";
}

// The signatures the configuration host accepts. A further setter with one value needs only a row
// here, since the last branch of call() stores it under its name; anything else needs its own
// branch too.
const std::vector<ConfigNative>& config_natives() {
    using enum Param;
    static const std::vector<ConfigNative> table = {
        {"game::IsMultiplayer", {}, "primitive:1"},
        {"game::GetObjectiveManager", {}, "object:ObjectiveMan"},
        {"game::GetString", {text}, "primitive:3"},
        {"AddObjective", {manager, number}, "primitive:1"},
        {"GetObjective", {manager, number}, "object:Objective"},
        {"SetName", {objective, text}, "primitive:4"},
        {"SetMenuString", {objective, text}, "primitive:4"},
        {"SetMapString", {objective, text}, "primitive:4"},
        {"SetAddString", {objective, text}, "primitive:4"},
        {"SetCompleteString", {objective, text}, "primitive:4"},
        {"SetFailString", {objective, text}, "primitive:4"},
        {"SetType", {objective, enum_types}, "primitive:4"},
        {"SetNotifyType", {objective, enum_notify}, "primitive:4"},
        {"SetMultiType", {objective, enum_multi, number}, "primitive:4"},
        {"SetMaxOwners", {objective, number}, "primitive:4"},
    };
    return table;
}

// Member counts of the objective enums; a value is its member's index.
std::optional<std::uint32_t> enum_members(std::string_view name) {
    if (name == "Objective_Types") return 6;
    if (name == "Objective_MultiTypes") return 4;
    if (name == "Objective_NotifyTypes") return 3;
    if (name == "Objective_States") return 3;
    return std::nullopt;
}

std::uint32_t objective_stages_word_of(const Value& value) {
    const auto* word = std::get_if<std::uint32_t>(&value);
    if (word == nullptr) throw std::runtime_error("Objective callback expected a numeric word");
    return *word;
}

// A property that was never set gives no value, which is normal. One that is set must hold exactly
// one string, otherwise it throws with the caller's message.
std::optional<std::string> one_string(const ObjectiveHost::Prototype& prototype,
                                      const std::string& property, const char* error) {
    const auto found = prototype.properties.find(property);
    if (found == prototype.properties.end()) return std::nullopt;
    if (found->second.size() != 1 || !std::holds_alternative<std::string>(found->second[0]))
        throw std::runtime_error(error);
    return std::get<std::string>(found->second[0]);
}

}  // namespace

// Validates the whole call first and changes anything only afterwards, so a rejected signature or
// argument leaves the prototypes and the log untouched.
std::optional<Value> ObjectiveHost::call(const Script& script, const Function& function,
                                         const std::vector<Value>& arguments) {
    const std::string& name = function.name;
    // Must come first, because the loop below indexes `arguments` by parameter position.
    if (arguments.size() != function.params.size())
        throw std::runtime_error("Objective callback argument count mismatch");
    const ConfigNative* native = nullptr;
    for (const ConfigNative& row : config_natives())
        if (row.name == name) native = &row;
    if (native == nullptr || script.type_name(function.return_type) != native->result ||
        function.params.size() != native->params.size())
        throw std::runtime_error("Unsupported callback signature: " + name);
    Prototype* objective = nullptr;
    for (std::size_t i = 0; i < native->params.size(); ++i) {
        const Param param = native->params[i];
        const std::string type = script.type_name(function.params[i]);
        // Scripts may declare a text parameter as either of these types; every other kind has
        // exactly one type name.
        const bool text_type = type == "primitive:3" || type == "primitive:7";
        if (param == Param::text ? !text_type : type != param_type(param))
            throw std::runtime_error("Unsupported callback parameter type: " + name);
        const Value& argument = arguments[i];
        switch (param) {
            case Param::manager: {
                const auto* handle = std::get_if<ObjectHandle>(&argument);
                if (handle == nullptr || handle->kind != kObjectiveManagerKind ||
                    handle->index != 0)
                    throw std::runtime_error("Objective callback expected the manager handle");
                break;
            }
            case Param::objective: {
                const auto* handle = std::get_if<ObjectHandle>(&argument);
                // A null objective is an error for the setters, whereas Activate and Succeed in
                // ObjectiveNatives ignore it.
                if (handle == nullptr || handle->kind != kTypedObjectiveKind ||
                    handle->index == 0 || handle->index > prototypes_.size() ||
                    prototypes_[handle->index - 1].removed)
                    throw std::runtime_error("Invalid objective receiver");
                // The pointer stays valid because only AddObjective grows `prototypes_`, and that
                // native has no objective parameter.
                objective = &prototypes_[handle->index - 1];
                break;
            }
            case Param::text:
                if (!std::holds_alternative<std::string>(argument))
                    throw std::runtime_error("Objective callback expected text");
                break;
            case Param::number:
                objective_stages_word_of(argument);
                break;
            default: {
                // Dropping the five characters of "enum:" leaves the name enum_members knows.
                // Objective_Types has 6 members, so 5 passes and 6 throws.
                const std::string enum_name(param_type(param).substr(5));
                if (objective_stages_word_of(argument) >= *enum_members(enum_name))
                    throw std::runtime_error("Unresolved external enum member: " + enum_name);
                break;
            }
        }
    }

    std::optional<Value> result;
    if (name == "game::IsMultiplayer") {
        result = Value{multiplayer_answer};
    } else if (name == "game::GetObjectiveManager") {
        result = Value{ObjectHandle{kObjectiveManagerKind, 0}};
    } else if (name == "game::GetString") {
        result = arguments[0];
    } else if (name == "AddObjective") {
        if (prototypes_.size() >= kPrototypeLimit)
            throw std::runtime_error("Prototype objective limit reached");
        // Removed prototypes still count in the size, which keeps the IDs increasing and equal to
        // those of the stage table.
        const auto id = static_cast<std::uint32_t>(prototypes_.size() + 1);
        prototypes_.push_back({id, objective_stages_word_of(arguments[1]), {}, false});
        result = Value{id};
    } else if (name == "GetObjective") {
        const std::uint32_t id = objective_stages_word_of(arguments[1]);
        // An unknown or removed ID yields a handle with index 0 instead of an error, and the
        // natives that accept a null objective rely on that.
        const bool present = id != 0 && id <= prototypes_.size() && !prototypes_[id - 1].removed;
        result = Value{ObjectHandle{kTypedObjectiveKind, present ? id : 0}};
    } else if (name == "SetMultiType") {
        objective->properties[name] = {arguments[1], arguments[2]};
    } else if (name != "SetMaxOwners") {
        objective->properties[name] = {arguments[1]};
    }
    call_log_.push_back({name, arguments});
    return result;
}

void check_objective_manager(const Value& value) {
    const auto* handle = std::get_if<ObjectHandle>(&value);
    if (handle == nullptr || handle->kind != kObjectiveManagerKind || handle->index != 0)
        throw std::runtime_error("Objective callback expected the manager handle");
}

// Checks only that the value is an objective handle. The result can be 0 or name a removed
// objective, so callers test for both.
std::uint32_t typed_objective_id(const Value& value, const std::string& message) {
    const auto* handle = std::get_if<ObjectHandle>(&value);
    if (handle == nullptr || handle->kind != kTypedObjectiveKind) throw std::runtime_error(message);
    return handle->index;
}

std::uint32_t ObjectiveHost::external_enum(const ScriptEnum& enumeration,
                                           std::uint32_t member_position) {
    // BOOL counts backwards: its first member has the value 1 and its second 0. In the other enums
    // the value equals the position.
    if (enumeration.name == "BOOL") {
        if (member_position > 1) throw std::runtime_error("Unresolved external enum member: BOOL");
        return member_position == 0 ? 1 : 0;
    }
    const std::optional<std::uint32_t> count = enum_members(enumeration.name);
    if (!count || member_position >= *count)
        throw std::runtime_error("Unresolved external enum member: " + enumeration.name);
    return member_position;
}

std::optional<std::string> ObjectiveHost::map_string(std::uint32_t id) const {
    // ID 0 wraps to a huge index, which at() rejects by throwing. Removal is not checked, so the
    // text of a removed objective can still be read.
    return one_string(prototypes_.at(id - 1), "SetMapString",
                      "SetMapString property without one string");
}

// The property names are the setter natives' own names, because call() files each value under the
// name it was called by.
std::optional<std::string> ObjectiveHost::outcome_text(std::uint32_t id, bool success) const {
    return one_string(prototypes_.at(id - 1), success ? "SetCompleteString" : "SetFailString",
                      "Objective outcome text is not a string");
}

// Counterpart of ObjectiveStages::destroy_all(); the two must run together, or an ID would be live
// in one table and gone in the other.
void ObjectiveHost::remove_all() {
    for (Prototype& prototype : prototypes_) prototype.removed = true;
}

}  // namespace tovik
