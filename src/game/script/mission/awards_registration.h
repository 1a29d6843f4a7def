#pragma once
// The AWARDS script's registrations. The front end runs awards::Init once
// under a recording host and builds the award registries and tables from the
// recorded calls; the level start instead reads awards::Init as data, and
// accepts only the plain shape of its objective and level registrations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "award_registries.h"
#include "parts_prn.h"
#include "script_host.h"
#include "script_image.h"
#include "string_pool.h"

namespace tovik {

struct AgentData;

// A registration native: its exact name and one letter per parameter (S a
// text, I an integer, A a score type, B a special bonus type).
struct AwardsNative {
    std::string_view name;
    std::string_view signature;
};

// Indexed by the native code.
extern const std::array<AwardsNative, 26> awards_native_table;

// A word, or a text that may be absent (the script passed the word 0).
using AwardArgument = std::variant<std::uint32_t, std::optional<std::string>>;

struct RecordedAwardCall {
    std::uint8_t code = 0;
    std::vector<AwardArgument> arguments;
    bool operator==(const RecordedAwardCall&) const = default;
};

// Records the registration natives instead of serving them.
class RecordingHost final : public Host {
public:
    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    std::uint32_t external_enum(const ScriptEnum& enumeration,
                                std::uint32_t member_position) override;

    const std::vector<RecordedAwardCall>& calls() const { return calls_; }
    std::vector<RecordedAwardCall> take_calls() { return std::move(calls_); }

private:
    std::vector<RecordedAwardCall> calls_;
};

// Whether a function has no handler data: four -1 words and no flags.
bool ordinary_dispatch(const Function& function);

// The values the AWARDS hosts give the members of the two external enums;
// shared by the recording host and the awards agent host.
std::uint32_t awards_external_enum(const ScriptEnum& enumeration, std::uint32_t member_position);

// Runs awards::Init and returns its registration calls in call order.
std::vector<RecordedAwardCall> record_awards_registry(const Script& awards_script);

AwardRegistries build_award_registries(const StringPool& pool,
                                       const std::vector<std::string>& weapon_names,
                                       const std::vector<RecordedAwardCall>& calls);

AwardTables build_award_tables(const AwardRegistries& registries, const StringPool& pool,
                               const std::vector<std::string>& weapon_names);

// Built by the front end at start-up; read-only afterwards.
struct ProfileAwards {
    Script script;
    StringPool pool;
    std::vector<std::string> weapon_names;
    AwardRegistries registries;
    AwardTables tables;
    std::vector<PartsPrnRow> parts;

    // The port's level unlock: the unlock bit of every level registration,
    // in order, then the GUI's level lock cleared (kept when a bit fails).
    void unlock_levels(AgentData& record, bool& level_lock) const;
    // The port's rank rewards: every unlock value of the first award list,
    // then each listed unlock bit (the bits some rank row adds to a fresh
    // agent's; past the record: "port cheat: an unlock bit past +b4f").
    void unlock_rank_parts(AgentData& record, const std::vector<std::uint32_t>& rank_bits) const;
};

struct AwardsObjective {
    std::uint32_t index = 0;
    std::string name;
    std::int32_t value = 0;
    bool flag_a = false;
    bool flag_b = false;
    std::size_t call_position = 0;
    bool operator==(const AwardsObjective&) const = default;
};

struct AwardsObjectiveRead {
    std::size_t groups_begin = 0;
    std::size_t groups_end = 0;
    std::vector<AwardsObjective> objectives;
};

struct AwardsLevel {
    std::string name;
    std::int32_t fourth_value = 0;
    std::int32_t first_value = 0;
    std::int32_t second_value = 0;
    std::size_t call_position = 0;
    bool operator==(const AwardsLevel&) const = default;
};

AwardsObjectiveRead parse_awards_objectives(const Script& awards_script);
std::vector<AwardsLevel> parse_awards_levels(const Script& awards_script);
// The fourth value of the level of that name (ASCII case-blind); 22 when no
// level has it.
std::uint32_t awards_level_number(const std::vector<AwardsLevel>& levels, std::string_view name);

}  // namespace tovik
