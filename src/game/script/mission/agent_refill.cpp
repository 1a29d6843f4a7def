/*
 * Rebuilds what can be derived from an agent's record: objective counts, award and rating states,
 * unlock bits and rank. refill_agent is the centre: it checks that lists and counts agree, updates
 * the level records, clears the unlock bits, then runs the host's refill and the award refresh
 * twice. create_agent calls it on a reset profile, while end_agent_level books one finished level
 * and leaves the refill to its own host. The functions share the record, addressed by byte offset,
 * and the load state, whose lists must match the counts stored in the record.
 */
#include "agent_refill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "agent_profile.h"
#include "agent_unlock_points.h"
#include "host_slot.h"

namespace tovik {
namespace {

constexpr std::size_t kAgentRefillStatistics = 8;
constexpr std::size_t kLevelCount = 200;
constexpr std::size_t kAwardCountWords = 2732;
constexpr std::size_t kUnlockBits = 2824;
// A refill clears 2824 to 2859; the words from 2860 on keep their bits.
constexpr std::size_t kRefilledUnlockEnd = 2860;
constexpr std::size_t kAgentRefillRankWord = 2896;
constexpr std::size_t kPartsCount = 2908;
// 576 bits are 72 bytes, so from 2824 they end at 2895, just below the rank word.
constexpr std::int32_t kUnlockBitLimit = 576;

[[noreturn]] void agent_refill_fail(const std::string& reason) {
    throw std::runtime_error("Agent refill: " + reason);
}

// Two key texts alike but for the case of ASCII letters.
bool same_key(std::string_view a, std::string_view b) {
    // The size test keeps a '*' in the first text from matching a second text of another length.
    return a.size() == b.size() && profile_pattern_match(a, b);
}

std::int32_t stat(const AgentData& record, std::int32_t s) {
    return record.word(kAgentRefillStatistics + 4 * static_cast<std::size_t>(s));
}
void add_stat(AgentData& record, std::int32_t s) {
    record.set_word(kAgentRefillStatistics + 4 * static_cast<std::size_t>(s), stat(record, s) + 1);
}

// Bit `bit` of objective set A, as the console addressed it: the word
// 33 + bit / 32 from the record start.
bool objective_done(const AgentData& record, std::int32_t bit) {
    // Bit 40 gives word 34, offset 136, and bit 8 within it.
    const std::int64_t offset = 4 * (33 + static_cast<std::int64_t>(bit / 32));
    // Bits 0 to 511 pass; bit 512 would start at offset 196 and is refused.
    if (offset < 8 || offset + 4 > 196) agent_refill_fail("an objective bit lies outside +8..+c3");
    const auto word = static_cast<std::uint32_t>(record.word(static_cast<std::size_t>(offset)));
    return ((word >> (bit & 31)) & 1u) != 0;
}

std::int32_t rating_stat(const AgentData& record, const AwardTableRating& rating) {
    // These two would fall at offsets 196 and 204, on either side of the level count at 200.
    if (rating.score_type == 47 || rating.score_type == 49)
        agent_refill_fail("a rating reads the level vector's pointer words");
    return stat(record, rating.score_type);
}

void check_award_lists(const AgentData& record, const AgentLoadState& state) {
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k) {
        // The count words lie 16 bytes apart, one per kind. A negative count is taken as zero and
        // so demands an empty list.
        const std::int32_t count = record.word(kAwardCountWords + 16 * k);
        if (state.award_lists[k].size() != static_cast<std::size_t>(std::max(count, 0)))
            agent_refill_fail("an award list does not match its count word");
    }
}

// Forcing sets 2 whatever was there. Otherwise 0 becomes 1, and a status already at 1 or 2 stays.
void settle_status(std::uint8_t& status, bool force) {
    if (force)
        status = 2;
    else if (status == 0)
        status = 1;
}

AgentRankResult refresh_agent_awards(AgentData& record, AgentLoadState& state,
                                     const AwardTables& tables, bool force,
                                     const AgentRefillHost& host) {
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k)
        for (std::size_t j = 0; j < state.award_lists[k].size(); ++j) {
            AgentAwardElement& element = state.award_lists[k][j];
            // refresh_award_element repeats this test. Making it here first means that an award
            // not yet met needs no entry in the tables.
            if (!std::all_of(element.requirements.begin(), element.requirements.end(),
                             [](std::uint8_t r) { return r == 2; }))
                continue;
            if (j >= tables.award_lists[k].size())
                agent_refill_fail("an award element has no tables entry");
            refresh_award_element(record, tables, element, tables.award_lists[k][j].extra, force);
        }
    for (std::size_t j = 0; j < tables.ratings.size(); ++j) {
        const AwardTableRating& rating = tables.ratings[j];
        // The fourth value is the threshold; a statistic equal to it already earns the rating.
        if (rating_stat(record, rating) < rating.fourth_value) continue;
        if (j >= state.rating_bytes.size()) agent_refill_fail("a rating has no rating state");
        settle_status(state.rating_bytes[j], force);
        agent_unlock(record, tables, rating.extra);
    }
    AgentRankResult result;
    // Must follow the award loop, because the points are worked out from the earned bytes it
    // settles.
    const std::int32_t points = agent_rank_points(record, state, tables);
    for (std::size_t j = 0; j < tables.ranks.size(); ++j) {
        // There is no break: each row within the points unlocks its extra, and the last such row
        // in table order supplies the rank word and the result. With row values 0, 10 and 20 and
        // 15 points, rows 0 and 1 unlock and index 1 is returned.
        if (tables.ranks[j].value > points) continue;
        agent_unlock(record, tables, tables.ranks[j].extra);
        if (!host.rank_key) agent_refill_fail("no +b50 value for a rank row");
        record.set_word(
            kAgentRefillRankWord,
            static_cast<std::int32_t>(host_slot(host.rank_key, "AgentRefillHost", "rank_key")(j)));
        result = {j, true};
    }
    return result;
}

void count_level_objectives(const AgentData& record, const AwardTables& tables,
                            const std::string& level_key_text, AgentLevelRecord& level) {
    // The first three characters plus a closing digit: "abc12" looks for "abc2_*". level_prefix
    // builds the same prefix and the two must agree.
    std::string pattern = level_key_text.substr(0, 3);
    const char last = level_key_text.empty() ? '\0' : level_key_text.back();
    if (level_key_text.size() > 2 && last >= '0' && last <= '9') pattern.push_back(last);
    pattern += "_*";
    level.objective_count = 0;
    level.completed_objectives = 0;
    for (const AwardTableObjective& objective : tables.objectives) {
        // The _COMPLETED objective is set by end_agent_level for the level as a whole, so it is
        // left out of both counts.
        if (!profile_pattern_match(pattern, objective.key) ||
            profile_pattern_match("*_COMPLETED", objective.key))
            continue;
        ++level.objective_count;
        if (objective_done(record, objective.objective_bit)) ++level.completed_objectives;
    }
}

}  // namespace

// Turns an extra into an unlock bit and sets it. Below 0 there is nothing to unlock, above 9999
// the bit is computed, and in between the number indexes the weapon keys.
void agent_unlock(AgentData& record, const AwardTables& tables, std::int32_t extra) {
    if (extra < 0) return;
    std::int32_t bit = 0;
    if (extra > 9999) {
        // 10000 gives 9984 % 256 = 0 and 10005 gives 5, so the results repeat every 256 extras.
        bit = (extra - 16) % 256;
    } else {
        if (tables.weapon_keys.empty())
            agent_refill_fail("an unlock names a weapon with no weapon records");
        const auto index = static_cast<std::size_t>(extra);
        // An index past the end falls back to the first key, which is why an empty list is refused
        // above.
        const std::string& key = tables.weapon_keys[index < tables.weapon_keys.size() ? index : 0];
        // The first weapon with the key decides. Without a match, or with a negative unlock bit,
        // bit 0 is set.
        for (const AwardTableWeapon& weapon : tables.weapons)
            if (same_key(weapon.key, key)) {
                bit = std::max(weapon.unlock_bit, 0);
                break;
            }
    }
    if (bit >= kUnlockBitLimit)
        agent_refill_fail("an unlock bit lies past +b4f (the rank pointer +b50)");
    set_agent_record_bit(record, kUnlockBits, bit);
}

// Makes no range check of its own: the bit must not be negative and its word must lie in the
// record. From base 2824, bit 40 is bit 8 of the word at 2828.
void set_agent_record_bit(AgentData& record, std::size_t base, std::int32_t bit) {
    const std::size_t offset = base + 4 * static_cast<std::size_t>(bit / 32);
    record.set_word(offset,
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(record.word(offset)) |
                                              (std::uint32_t{1} << (bit % 32))));
}

// Returns 0 for an unknown name and for a negative bit, so a caller cannot tell either from a real
// bit 0.
std::int32_t objective_bit_by_name(const AwardTables& tables, std::string_view name) {
    for (const AwardTableObjective& objective : tables.objectives)
        if (same_key(objective.key, name)) return std::max(objective.objective_bit, 0);
    return 0;
}

void refresh_award_element(AgentData& record, const AwardTables& tables, AgentAwardElement& element,
                           std::int32_t extra, bool force) {
    if (!std::all_of(element.requirements.begin(), element.requirements.end(),
                     [](std::uint8_t r) { return r == 2; }))
        return;
    settle_status(element.earned, force);
    // Runs even when the status was settled earlier, because a refill has cleared the unlock bits
    // and they must be set again.
    agent_unlock(record, tables, extra);
}

// Gathers the earned bytes and table values into the form agent_unlock_points takes, without
// changing record or state. Both go in by list order, so entry j of the tables must describe
// element j of the state.
std::int32_t agent_rank_points(const AgentData& record, const AgentLoadState& state,
                               const AwardTables& tables) {
    AgentExtras extras;
    AgentLevelData level;
    for (std::size_t k = 0; k < kAgentAwardKinds; ++k) {
        for (const AgentAwardElement& element : state.award_lists[k])
            extras[k].push_back(element.earned);
        for (const AwardTableListEntry& entry : tables.award_lists[k])
            level.award_values[k].push_back(entry.first_value);
    }
    for (const AwardTableObjective& objective : tables.objectives)
        level.objectives.push_back({objective.objective_bit, objective.value});
    for (const AwardTableRating& rating : tables.ratings)
        level.ratings.push_back({rating.score_type, rating.first_value, rating.fourth_value});
    return agent_unlock_points(record, extras, level);
}

// With force, awards and ratings that are met get status 2, otherwise new ones get 1. With
// recount, statistics 14 to 17 are rebuilt from the level records; without it they stay as they
// are. The result is the rank found by the second pass.
AgentRankResult refill_agent(AgentData& record, AgentLoadState& state, const AwardTables& tables,
                             bool force, bool recount, const AgentRefillHost& host) {
    check_award_lists(record, state);
    const std::int32_t count = record.word(kLevelCount);
    if (static_cast<std::int64_t>(state.level_records.size()) != count)
        agent_refill_fail("the level records do not match the +c8 count");
    if (!host.refill) agent_refill_fail("awards::SetAwardsAndBonuses is not hosted");
    // Zeroed first because the loop below adds to them; otherwise a second recount would double
    // the totals.
    if (recount)
        for (std::int32_t s = 14; s <= 17; ++s)
            record.set_word(kAgentRefillStatistics + 4 * static_cast<std::size_t>(s), 0);
    // The last level record is left out: with a count of 5, indices 0 to 3 are refreshed. A count
    // of 0 or 1 runs no step.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index >= tables.levels.size()) agent_refill_fail("a level record has no tables level");
        const AwardTableLevel& table_level = tables.levels[index];
        AgentLevelRecord& level = state.level_records[index];
        count_level_objectives(record, tables, table_level.key, level);
        level.first_par = table_level.first_value;
        level.second_par = table_level.second_value;
        // Without a second par there is no valid mode 1 time, and -1 fails the > 0 test in the
        // recount.
        if (table_level.second_value <= 0) level.best_time_mode1 = -1;
        if (recount) {
            // A time of 0 or less counts as none, and a time equal to the par still counts: par 60
            // with best 60 adds one.
            if (level.best_time_mode0 > 0 && table_level.first_value >= level.best_time_mode0)
                add_stat(record, 14);
            if (level.best_time_mode1 > 0 && level.second_par >= level.best_time_mode1)
                add_stat(record, 15);
            // end_agent_level keeps the lowest value seen here, with a negative one for no run
            // yet, so zero means a successful run that ended with this statistic at zero.
            if (level.min_stat26 == 0) add_stat(record, 16);
            if (level.min_stat25 == 0) add_stat(record, 17);
        }
    }
    // agent_unlock can add bits but not remove them, so stale ones have to go before the passes.
    std::fill(record.record.begin() + kUnlockBits, record.record.begin() + kRefilledUnlockEnd,
              std::uint8_t{0});
    record.set_word(kPartsCount, 0);
    state.parts.clear();
    AgentRankResult result;
    // The host's second refill sees the unlock bits, award states and rank word that the first
    // refresh wrote.
    for (int pass = 0; pass < 2; ++pass) {
        host_slot(host.refill, "AgentRefillHost", "refill")(
            std::span<std::uint8_t, kAgentRecordSize>(record.record), state);
        result = refresh_agent_awards(record, state, tables, force, host);
    }
    return result;
}

std::int32_t create_agent(AgentData& record, AgentLoadState& state, const AwardTables& tables,
                          std::int32_t slot, std::int32_t first_selector,
                          std::int32_t second_selector, const AgentRefillHost& refill_host,
                          const AgentSaveHost& save_host) {
    if (state.level_count < 0 ||
        static_cast<std::size_t>(state.level_count) != tables.levels.size())
        throw std::runtime_error("Agent create: *00532af4 is the level table's count");
    reset_agent_profile(record, state);
    // Recounting also sets statistics 14 to 17 for the fresh level records.
    refill_agent(record, state, tables, false, true, refill_host);
    record.set_word(4, slot);
    record.record[2928] = 1;
    // Either selector being nonzero skips the save and returns 0; otherwise the caller gets the
    // save's own result.
    if (first_selector != 0 || second_selector != 0) return 0;
    if (!save_host.save) throw std::runtime_error("Agent create: no save");
    return host_slot(save_host.save, "AgentSaveHost", "save")(record, state);
}

void set_agent_name(AgentData& record, std::string_view name, bool& changed) {
    // One closing NUL is accepted and dropped, so the NUL stored below is not doubled; one further
    // inside is refused.
    if (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    if (name.find('\0') != std::string_view::npos)
        throw std::runtime_error("Agent name: a NUL inside the name");
    constexpr std::size_t kName = 2220;
    constexpr std::size_t kNameEnd = 2468;
    // At most 247 characters and the NUL fit below 2468. encode_agent_data asks for more: it
    // refuses a name of 16 or more characters, having no NUL in the first 16 bytes.
    if (kName + name.size() + 1 > kNameEnd)
        throw std::runtime_error("Agent name: the name overruns the appearance pointer +9a4");
    std::copy(name.begin(), name.end(), record.record.begin() + kName);
    record.record[kName + name.size()] = 0;
    // The flag works both ways: when set, it is passed on to the record's byte 2930 and cleared
    // for the caller. When clear, that byte is left alone.
    if (changed) {
        record.record[2930] = 1;
        changed = false;
    }
}

namespace {

constexpr std::string_view kEndLevel = "Agent end level 00335830: ";

[[noreturn]] void end_level_fail(const std::string& reason) {
    throw std::runtime_error(std::string(kEndLevel) + reason);
}

// Gives "abc2" for "abc12", the prefix shared by the level's objective keys.
std::string level_prefix(std::string_view name) {
    if (name.size() < 2)
        end_level_fail("a level name under 2 characters (the prefix reads past its NUL)");
    for (const char c : name)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80)
            end_level_fail("a level name byte >= 0x80 or NUL (ctype index)");
    std::string prefix(name.substr(0, 3));
    const char last = name.back();
    if (name.size() > 2 && last >= '0' && last <= '9') prefix.push_back(last);
    return prefix;
}

// The bit must lie in 0 to 255, since neither the index nor the shift is checked; callers test
// that first.
bool bit_set(const std::array<std::uint32_t, 8>& set, std::int32_t bit) {
    return ((set[static_cast<std::size_t>(bit) / 32] >> (bit % 32)) & 1u) != 0;
}

}  // namespace

void end_agent_level(AgentData& record, AgentLoadState& state, const AwardTables& tables,
                     const AgentLevelResult& result, const AgentEndLevelHost& host) {
    for (const char c : result.level_name)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80)
            end_level_fail("a level name byte >= 0x80 or NUL (00128e80's ctype index)");
    record.record[2932] = result.success ? 1 : 0;
    float level_time = std::bit_cast<float>(record.word(212));
    // isnormal is false for zero, hence the extra test. NaN, infinities and denormals are refused,
    // so the comparisons below have a defined outcome.
    if (!std::isnormal(level_time) && level_time != 0.0f)
        end_level_fail("a +d4 with exponent 255 or a denormal (ZH FPU operand) is not hosted");
    // A negative time means none was recorded. The clock's value is also stored, so the host steps
    // at the end find it in the record.
    if (level_time < 0) {
        if (!host.mission_clock) end_level_fail("the mission clock 00245890 is not hosted");
        level_time =
            host_slot(host.mission_clock, "AgentEndLevelHost", "mission_clock", 0x245890)();
        record.set_word(212, std::bit_cast<std::int32_t>(level_time));
    }
    const std::int32_t count = record.word(kLevelCount);
    if (static_cast<std::int64_t>(state.level_records.size()) != count)
        end_level_fail("the level records do not match the +c8 count");
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) && i < tables.levels.size(); ++i) {
        // A failed run passes over each level and goes straight to the refill. There is no break,
        // so levels sharing a key are each updated.
        if (!result.success || !same_key(tables.levels[i].key, result.level_name)) continue;
        add_stat(record, 13);
        const std::string prefix = level_prefix(result.level_name);
        const auto& run = result.mode ? result.second_objectives : result.first_objectives;
        std::array<std::uint32_t, 8> set_b{};
        for (std::size_t w = 0; w < 8; ++w)
            set_b[w] = static_cast<std::uint32_t>(record.word(164 + 4 * w));
        bool newly_achieved = false;
        // Looks for one objective reached in this run that set B does not hold yet; a single hit
        // is enough.
        for (const AwardTableObjective& objective : tables.objectives) {
            if (!profile_pattern_match(prefix + "_*", objective.key) ||
                profile_pattern_match("*_COMPLETED", objective.key))
                continue;
            // Tested before bit_set, whose eight words end at bit 255.
            if (objective.objective_bit > 255)
                end_level_fail("an objective bit past +c3 (the +a4 / requirement words)");
            if (objective.objective_bit >= 0 && !bit_set(set_b, objective.objective_bit) &&
                bit_set(run, objective.objective_bit)) {
                newly_achieved = true;
                break;
            }
        }
        AgentLevelRecord& level = state.level_records[i];
        // The run's time competes only when it brought no new objective; then byte 2929 is set and
        // the best time of the mode played is compared.
        if (!newly_achieved) {
            record.record[2929] = 1;
            std::int32_t& best = result.mode ? level.best_time_mode1 : level.best_time_mode0;
            // Below 2^24 each whole number is exact as a float, so the comparison that follows
            // does not round the stored time.
            if (best >= (1 << 24))
                end_level_fail("a time word of 2^24 or more (cvt.s.w rounding) is not hosted");
            // A negative best means no time yet. Storing drops the fraction: 61.7 becomes 61, and
            // a later 61.5 does not replace it.
            if (best < 0 || static_cast<float>(best) > level_time) {
                // Converting a float outside the integer's range is undefined in C++, so it is
                // refused before the cast.
                if (!(level_time >= -2147483648.0f && level_time < 2147483648.0f))
                    end_level_fail("a +d4 outside the cvt.w.s range is not hosted");
                best = static_cast<std::int32_t>(level_time);
            }
        }
        // Keeps the lowest value over successful runs, with a negative one standing for none. This
        // happens whether or not the time counted.
        if (level.min_stat26 < 0 || level.min_stat26 > stat(record, 26))
            level.min_stat26 = stat(record, 26);
        if (level.min_stat25 < 0 || level.min_stat25 > stat(record, 25))
            level.min_stat25 = stat(record, 25);
        const std::int32_t completed = objective_bit_by_name(tables, prefix + "_COMPLETED");
        // Bit 255 lies in set B's last word at 192; bit 256 would land at 196, beyond the set.
        if (completed > 255)
            throw std::runtime_error(
                "Agent objective 00333b90: a bit past +a3 (its +a4 word lies past +c3)");
        // The completion bit goes into both sets, A at 132 and B at 164.
        set_agent_record_bit(record, 132, completed);
        set_agent_record_bit(record, 164, completed);
    }
    // Runs after a failed level too, and after the loop so that it works on the updated bits,
    // times and statistics.
    if (!host.refill) end_level_fail("the refill 00335e50 is not hosted");
    host_slot(host.refill, "AgentEndLevelHost", "refill", 0x335e50)(record, state);
    if (!host.parts_tail)
        end_level_fail("the parts tail 002888c0 / 00332500 / 00405a60 / 002887c0 is not hosted");
    host_slot(host.parts_tail, "AgentEndLevelHost", "parts_tail", 0x2888c0)(record, state);
}

}  // namespace tovik
