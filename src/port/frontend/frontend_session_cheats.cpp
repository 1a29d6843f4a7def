// The port's Cheats page in the front end and the unlock actions it shares
// with the play session: no level runs here, so the toggles only change the
// shared cheat state for the next level, End Level is refused, and the
// unlocks change the front end's agent at once and stay on for every later
// refill of it.

#include <stdexcept>
#include <string>

#include "agent_profile.h"
#include "agent_refill.h"
#include "frontend_session.h"
#include "port_cheats.h"
#include "port_unlocks.h"

namespace tovik {

namespace {

// Turns a Cheats row into a change of the shared cheat state or of agent_.data, and answers
// level-state questions from that same agent. select_port_cheat dispatches to the unlock methods,
// which pair a flag in unlocks_ with an edit of the agent; unlock_all_from_boot sets its flag
// alone, and grant_max_rank also runs refill_port_agent. The methods that take a profile handle
// pass it to check_agent_profile before they touch agent_.data.
constexpr std::uint32_t kMissionStart = 0x3328D0;
// Offset in the agent record of the level-state entries, 4 bytes each: level, first value, second
// value, then a byte not read here. Entry 2 starts at 0xDC + 8 = 0xE4.
constexpr std::size_t kLevelStates = 0xDC;

}  // namespace

bool FrontendSession::port_cheats_available() {
    // The runtime asks for strings while it is being built, before the
    // session holds it.
    return services_.has_port_menu && runtime_ && runtime_->port_menu_open != 0;
}

std::int32_t FrontendSession::port_cheat_row_count() {
    // The tovik:: prefix is needed: without it the name finds this member first and the call
    // recurses without end. The same holds for port_cheat_row_is_action and the profile_level_
    // wrappers below.
    return tovik::port_cheat_row_count();
}

bool FrontendSession::port_cheat_row_is_action(std::int32_t row) {
    return tovik::port_cheat_row_is_action(row);
}

std::uint8_t FrontendSession::port_cheat_state(std::uint32_t row) {
    return port_cheat_on(port_cheat_of_row(row));
}

// Every branch returns false, whether the row was applied, toggled or refused; the outcome shows
// in the note.
bool FrontendSession::select_port_cheat(std::int32_t row) {
    const PortCheat cheat = port_cheat_of_row(static_cast<std::uint32_t>(row));
    const std::string name(port_cheat_name(cheat));
    switch (cheat) {
        case PortCheat::EndLevel:
            note_once("port-only cheat End Level: no level is running (the front end)");
            return false;
        case PortCheat::UnlockAllWeapons:
        case PortCheat::UnlockAllLevels:
        case PortCheat::MaxRank:
        case PortCheat::UnlockAllRankRewards:
            // A std::exception from an unlock ends here as a "not applied" note, so a failed
            // unlock does not leave the page through an exception.
            try {
                if (cheat == PortCheat::UnlockAllWeapons) unlock_all_weapons();
                if (cheat == PortCheat::UnlockAllLevels) unlock_all_levels();
                if (cheat == PortCheat::MaxRank) grant_max_rank();
                if (cheat == PortCheat::UnlockAllRankRewards) unlock_rank_rewards();
                note_once("port-only cheat " + name + " applied (the front end's agent)");
            } catch (const std::exception& error) {
                note_once("port-only cheat " + name + " not applied: " + error.what());
            }
            return false;
        default:
            // Flips the state: 0 becomes on, any other value becomes off. The note reads the state
            // back, so it reports what was stored rather than what was asked for.
            set_port_cheat(cheat, port_cheat_on(cheat) == 0);
            note_once("port-only cheat " + name + (port_cheat_on(cheat) != 0 ? " On" : " Off") +
                      " (from the next level)");
            return false;
    }
}

void FrontendSession::unlock_all_weapons() {
    unlocks_.weapons = true;
    port_unlock_weapons(agent_.data, *services_.boot);
    note_once("PORT-ONLY cheat: unlock all weapons in the loadout (port_cheats)");
}

void FrontendSession::unlock_all_levels() {
    unlocks_.levels = true;
    // Dereferences runtime_ without a test, so the runtime must exist before this is called.
    services_.boot->unlock_levels(agent_.data, runtime_->level_unlock_check);
    note_once("PORT-ONLY cheat: unlock all registered levels");
}

void FrontendSession::grant_max_rank() {
    set_highest_rank(agent_.data, *services_.boot);
    // Set after set_highest_rank, so a throw there leaves the flag as it was, and before the
    // refill, so the flag is already up while refill_agent runs.
    unlocks_.max_rank = true;
    refill_port_agent();
    note_once("PORT-ONLY cheat: highest registered rank eligibility (statistics unchanged)");
}

void FrontendSession::unlock_rank_rewards() {
    const std::vector<std::uint32_t>& rows = port_rank_rewards();
    unlocks_.rank_rewards = true;
    services_.boot->unlock_rank_parts(agent_.data, rows);
    note_once("PORT-ONLY cheat: unlock registered rank rewards and authored rank parts");
}

// Leaves agent_.data alone: the unlock shows in the agent once a refill runs after this call.
void FrontendSession::unlock_all_from_boot() {
    unlocks_.all = true;
    note_once("PORT-ONLY cheat: unlock all from boot (applied by the agent's refill, port_cheats)");
}

void FrontendSession::refill_port_agent() {
    // The false and true are the "(0, 1)" of the note below; refill_hook changes just the note's
    // wording in this method.
    refill_agent(agent_.data, agent_.state, services_.boot->tables, false, true, refill_host());
    note_once(std::string("port-only: 00335e50 agent refill (0, 1)") +
              (refill_hook ? " with the port agent patch" : ""));
}

std::int32_t FrontendSession::profile_level_completed(std::uint32_t profile,
                                                      const std::string& level) {
    check_agent_profile(profile);
    const ProfileAwards& awards = *services_.boot;
    return tovik::profile_level_completed(agent_.data, awards.registries, awards.pool, level) ? 1
                                                                                              : 0;
}

std::int32_t FrontendSession::profile_level_bonus(std::uint32_t profile, std::int32_t level,
                                                  std::int32_t value) {
    check_agent_profile(profile);
    return tovik::profile_level_bonus(agent_.data, level, value);
}

// Has two kinds of answer. When the entry (level, first, second) exists, its flag is set to status
// and status comes back. Otherwise nothing is written and the answer is a second value or the
// count. With entries (3,1,0), (3,1,2), (4,1,5), asking for (3,1,7) gives 2, and asking for level
// 5 gives the count, 3.
std::int32_t FrontendSession::mission_start(std::uint32_t profile, std::int32_t level,
                                            std::int32_t first, std::int32_t second,
                                            std::uint8_t status) {
    check_agent_profile(profile);
    AgentData& agent = agent_.data;
    const std::int32_t count = profile_level_state_count(agent, kMissionStart);
    if (find_level_state(agent, count, level, first, second) >= 0) {
        profile_set_level_state_flag(agent, level, first, second, status);
        return status;
    }
    // No such entry: the second value of the last entry of that level and
    // first value, else the count.
    std::int32_t answer = count;
    // Runs to the end without a break so that a later match replaces an earlier one. With a count
    // of 0 the loop is skipped and the answer stays 0.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t at = kLevelStates + 4 * static_cast<std::size_t>(i);
        // The bytes are compared as signed values, so a stored 0xFF matches an argument of -1, not
        // 255.
        if (static_cast<std::int8_t>(agent.record[at]) == level &&
            static_cast<std::int8_t>(agent.record[at + 1]) == first)
            answer = static_cast<std::int8_t>(agent.record[at + 2]);
    }
    return answer;
}

// The LAN lobby's hand-off calls this too, with its level index plus one: index 4 arrives here as
// level 5.
void FrontendSession::add_level_state(std::uint32_t profile, std::int32_t level, std::int32_t first,
                                      std::int32_t second) {
    check_agent_profile(profile);
    profile_add_level_state(agent_.data, level, first, second);
    note_once("00332a10 level state " + std::to_string(level) + " " + std::to_string(first) + " " +
              std::to_string(second));
}

}  // namespace tovik
