#pragma once
// awards::SetAwardsAndBonuses run against one agent: the AWARDS script gets
// the agent as a word and asks through the AgentData natives what it has
// earned, then unlocks levels, weapons, bonuses, parts and requirements.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent_data.h"
#include "agent_load_state.h"
#include "award_registries.h"
#include "awards_registration.h"
#include "script_host.h"

namespace tovik {

// The word that stands for the agent inside a run.
inline constexpr std::uint32_t kAwardsAgentWord = 0x5A6E7401;

struct AgentAwardsContext {
    AgentData& record;
    AgentLoadState& state;
    const AwardRegistries& registries;
    const AwardTables& tables;
    const StringPool& pool;
    const std::vector<PartsPrnRow>& parts;
    std::vector<std::string>& messages;
    // A rank row chosen by the front end instead of the agent's points.
    std::optional<std::int32_t> rank_override;
};

// One AgentData native: parameter type names after the receiver, and the
// return type name.
struct AgentDataNative {
    std::string_view name;
    std::vector<std::string_view> params;
    std::string_view returns;
};

const std::array<AgentDataNative, 29>& agent_data_native_table();

// Runs one native on the context's agent; no value for the unlocks.
std::optional<std::uint32_t> call_agent_data_native(AgentAwardsContext& context,
                                                    std::string_view name,
                                                    const std::vector<Value>& arguments);

class AwardsAgentHost final : public Host {
public:
    explicit AwardsAgentHost(AgentAwardsContext& context) : context_(context) {}
    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    std::uint32_t external_enum(const ScriptEnum& enumeration,
                                std::uint32_t member_position) override;

private:
    AgentAwardsContext& context_;
    std::uint32_t agent_word_ = kAwardsAgentWord;
};

void run_set_awards_and_bonuses(const ProfileAwards& awards, AgentAwardsContext& context);

// The refill host whose refill runs awards::SetAwardsAndBonuses through the
// awards agent host; the messages of the run are appended to `messages`.
AgentRefillHost awards_refill_host(const ProfileAwards& awards, std::vector<std::string>& messages,
                                   std::optional<std::int32_t> rank_override,
                                   std::function<std::uint32_t(std::uint64_t)> rank_key);

}  // namespace tovik
