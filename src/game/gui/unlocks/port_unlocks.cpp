/*
 * Turns award registrations into unlocks on one agent record, either by setting an unlock bit
 * directly or by calling the natives the scripts use, with a key, number or part name as argument.
 * The natives share one context that borrows the record, the load state and the award tables. Pool
 * texts pass a validity test first, and entries that fail it get the plain bit for levels and are
 * skipped for requirements.
 */
#include "port_unlocks.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "agent_refill.h"
#include "awards_agent_host.h"
#include "script_value.h"

namespace tovik {
namespace {

// The 576 bits fill 72 bytes, +0xB08 to +0xB4F.
constexpr std::size_t kUnlockBits = 0xB08;
constexpr std::uint32_t kUnlockBitCount = 576;
constexpr std::int32_t kSpecialCount = 6;

// In the order of the registries' five award lists.
constexpr std::array<std::string_view, kAgentAwardKinds> kRequirementNatives = {
    "UnlockSpecialRatingRequirement", "UnlockCommendationRequirement", "UnlockMedalRequirement",
    "UnlockBonusLevelRequirement", "UnlockTovikRequirement"};

}  // namespace

void set_port_unlock_bit(AgentData& record, std::uint32_t bit) {
    // A negative registration bit, cast to unsigned by the callers, becomes a huge number and is
    // stopped here too.
    if (bit >= kUnlockBitCount) throw std::runtime_error("port cheat: an unlock bit past +b4f");
    set_agent_record_bit(record, kUnlockBits, static_cast<std::int32_t>(bit));
}

std::optional<std::string> port_unlock_key(const StringPool& pool, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pool.entries.size()) return std::nullopt;
    const auto& field = pool.entries[static_cast<std::size_t>(index)].key;
    std::string text;
    for (const char c : field) {
        if (c == '\0') break;
        if (c < 32 || c > 126) return std::nullopt;
        text.push_back(c);
    }
    // A field without its NUL holds sixteen characters, one more than a key.
    if (text.empty() || text.size() >= field.size()) return std::nullopt;
    // When two entries share a text, the lookup answers one index for both. The other entry is
    // refused, since a native given that text would act on the wrong one.
    if (pool.find_key(text) != index) return std::nullopt;
    return text;
}

void port_unlock_weapons(AgentData& record, const ProfileAwards& awards) {
    for (const AwardWeaponRow& weapon : awards.registries.weapons)
        set_port_unlock_bit(record, static_cast<std::uint32_t>(weapon.unlock_bit));
}

void port_unlock_all(AgentData& record, AgentLoadState& state, const ProfileAwards& awards,
                     bool& level_lock) {
    std::vector<std::string> messages;
    AgentAwardsContext context{record,      state,        awards.registries, awards.tables,
                               awards.pool, awards.parts, messages,          std::nullopt};
    const auto native = [&context](std::string_view name, Value argument) {
        call_agent_data_native(context, name, {std::move(argument)});
    };
    for (const AwardLevelRow& level : awards.registries.levels) {
        if (const std::optional<std::string> key = port_unlock_key(awards.pool, level.name_key))
            native("UnlockLevel", Value{*key});
        else
            set_port_unlock_bit(record, static_cast<std::uint32_t>(level.unlock_bit));
    }
    port_unlock_weapons(record, awards);
    for (std::int32_t special = 0; special < kSpecialCount; ++special)
        native("UnlockSpecial", Value{static_cast<std::uint32_t>(special)});
    for (const PartsPrnRow& part : awards.parts) native("UnlockPart", Value{part.name});
    for (std::size_t list = 0; list < kRequirementNatives.size(); ++list)
        for (const AwardListRow& row : awards.registries.award_lists[list]) {
            // Indexes past the pool name nothing, so a huge count ends there.
            const std::int64_t end =
                std::min<std::int64_t>(std::int64_t{row.second_key} + row.third_value,
                                       static_cast<std::int64_t>(awards.pool.entries.size()));
            // A negative first index starts at 0 but still counts towards the end: first -2 with
            // count 5 gives end 3 and visits 0, 1 and 2. The sum is taken in 64 bits so that it
            // cannot overflow.
            for (std::int64_t index = std::max(row.second_key, 0); index < end; ++index)
                if (const std::optional<std::string> key =
                        port_unlock_key(awards.pool, static_cast<std::int32_t>(index)))
                    native(kRequirementNatives[list], Value{*key});
        }
    level_lock = false;
}

}  // namespace tovik
