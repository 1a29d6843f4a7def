#pragma once
// The two tables a mission's objectives live in, moved in step by the
// objective natives: the stage table with every objective's run-time state
// and the mission's current stage, and the configuration host with each
// objective's set-up as the objective script made it. IDs start at 1; 0 is
// the null objective, which every operation takes as no objective.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script_host.h"

namespace tovik {

class ObjectiveStages {
public:
    static constexpr std::size_t kStageBuckets = 32;
    static constexpr std::size_t kBucketCapacity = 32;
    static constexpr std::size_t kEveryStageBucket = 32;  // the bucket of stage -1

    struct Record {
        std::int32_t id = 0;
        std::int32_t stage = 0;    // -1: every stage
        std::uint8_t state = 1;    // 0 inactive, 1 active
        std::uint8_t outcome = 0;  // 0 none, 1 succeeded, 2 failed
        bool removed = false;
        bool operator==(const Record&) const = default;
    };

    // The new objective's ID, or 0 when its stage's bucket is full.
    std::uint32_t add(std::int32_t stage);
    const Record* objective(std::uint32_t id) const;
    bool is_live(std::uint32_t id) const { return objective(id) != nullptr; }
    void set_state(std::uint32_t id, std::uint8_t state);
    void set_outcome(std::uint32_t id, bool success);
    void set_current_stage(std::uint32_t stage,
                           const std::function<void(std::uint32_t id)>& on_deactivated = {});
    void destroy_all();

    std::uint32_t current_stage() const { return current_stage_; }
    std::uint32_t next_id() const { return next_id_; }
    const std::vector<Record>& records() const { return records_; }

private:
    Record* live(std::uint32_t id);

    std::uint32_t current_stage_ = 0;
    std::uint32_t next_id_ = 1;
    std::array<std::uint32_t, 33> buckets_{};
    std::vector<Record> records_;
};

// Serves the configuration natives of the objective scripts and keeps what
// they set, one prototype per objective.
class ObjectiveHost final : public Host {
public:
    static constexpr std::size_t kPrototypeLimit = 1024;

    struct Prototype {
        std::uint32_t id = 0;
        std::uint32_t stage = 0;
        std::map<std::string, std::vector<Value>> properties;
        bool removed = false;
    };
    struct CallLogEntry {
        std::string native;
        std::vector<Value> arguments;
    };

    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    std::uint32_t external_enum(const ScriptEnum& enumeration,
                                std::uint32_t member_position) override;

    // The "SetMapString" property of objective `id`; none when never set.
    std::optional<std::string> map_string(std::uint32_t id) const;
    // The "SetCompleteString" or "SetFailString" property.
    std::optional<std::string> outcome_text(std::uint32_t id, bool success) const;
    void remove_all();

    const std::vector<Prototype>& prototypes() const { return prototypes_; }
    std::vector<Prototype>& prototypes() { return prototypes_; }
    const std::vector<CallLogEntry>& call_log() const { return call_log_; }

    std::uint32_t multiplayer_answer = 0;

private:
    std::vector<Prototype> prototypes_;
    std::vector<CallLogEntry> call_log_;
};

// The manager handle and typed objectives as scripts see them.
inline constexpr std::uint32_t kObjectiveManagerKind = 0;
inline constexpr std::uint32_t kTypedObjectiveKind = 1;

// Refuses anything but the manager handle.
void check_objective_manager(const Value& value);
// The ID of a typed objective argument; `message` when it is none.
std::uint32_t typed_objective_id(const Value& value, const std::string& message);

}  // namespace tovik
