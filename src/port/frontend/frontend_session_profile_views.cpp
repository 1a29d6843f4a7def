// The screens' derived views of the agent's progress: its level records, the
// objective rows of a level, the requirement and award lists of each award
// kind and its rating rows. They read the agent record and its load state
// through the profile accessors and change nothing, except that looking at
// the Tovik requirements grants their reward once all of them are met, as
// the console's list did.

#include <stdexcept>
#include <string>

#include "agent_profile.h"
#include "agent_refill.h"
#include "award_registries.h"
#include "frontend_session.h"

namespace tovik {

namespace {

constexpr std::uint32_t kTovikKind = 4;
// The screens cut a level's name to this many characters before asking.
constexpr std::size_t kLevelKeyLimit = 16;

std::uint32_t award_kind(std::int32_t kind) { return static_cast<std::uint32_t>(kind); }

}  // namespace

std::vector<gui::LevelRecord> FrontendSession::agent_level_records(std::uint32_t profile) {
    check_agent_profile(profile);
    std::vector<gui::LevelRecord> views;
    for (const AgentLevelRecord& level : agent_.state.level_records)
        views.push_back({{level.best_time_mode0, level.best_time_mode1, level.first_par, level.second_par,
                          level.min_stat25, level.min_stat26, level.objective_count, level.completed_objectives}});
    return views;
}

std::vector<gui::LevelRecord> FrontendSession::level_results(std::uint32_t profile) {
    std::vector<gui::LevelRecord> results = agent_level_records(profile);
    // The statistics table has a row for each of the game's 17 levels; a
    // disc whose registries name fewer leaves it empty, which a person
    // should hear of rather than meet a blank page.
    constexpr std::size_t kTableLevels = 17;
    if (results.size() < kTableLevels)
        note_once("statistics: the agent has " + std::to_string(results.size()) +
                  " level records, not the table's 17 (the disc's registries name fewer levels): the table stays empty");
    return results;
}

std::vector<gui::ObjectiveRow> FrontendSession::level_objective_rows(std::uint32_t profile, const std::string& level) {
    check_agent_profile(profile);
    const ProfileAwards& boot = *services_.boot;
    std::vector<gui::ObjectiveRow> rows;
    for (const std::string& key : level_objective_names(boot.registries, boot.pool, level)) {
        gui::ObjectiveRow row;
        row.key = key;
        row.state = tovik::profile_flag(agent_.data, boot.registries, boot.pool, key) ? 2 : 1;
        if (services_.text_for_key) row.display_name = services_.text_for_key(key);
        row.preview_id = -1;  // a level's objectives preview no item
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string> FrontendSession::level_award_key(std::uint32_t profile, const std::string& level) {
    check_agent_profile(profile);
    return level;
}

std::vector<gui::RequirementRecord> FrontendSession::requirement_list(std::uint32_t profile, std::int32_t kind,
                                                                      std::int32_t index) {
    check_agent_profile(profile);
    const ProfileAwards& boot = *services_.boot;
    const auto text_of = [this](const std::optional<std::string>& key) -> std::optional<std::string> {
        if (!key || !services_.text_for_key) return std::nullopt;
        return services_.text_for_key(*key);
    };
    std::vector<gui::RequirementRecord> rows;
    if (award_kind(kind) != kTovikKind) {
        for (const ProfileBonusItem& item :
             tovik::profile_bonus_items(agent_.state.award_lists, boot.registries, boot.pool, award_kind(kind), index))
            rows.push_back({item.name, item.state, text_of(item.name), 0, 0, 0, -1});
        return rows;
    }
    const auto tovik_row = [&](const ProfileTovikItem& item) {
        rows.push_back({item.name, item.state, text_of(item.name), item.values[0], item.values[1], item.values[2],
                        item.values[3]});
    };
    std::vector<AgentAwardElement>& tovik_list = agent_.state.award_lists[kTovikKind];
    for (const ProfileTovikItem& item : profile_tovik_items(tovik_list, boot.registries, index)) tovik_row(item);
    if (tovik_list.empty()) raise_not_hosted(0x00333418, "00335350 on an empty tovik list");
    if (boot.registries.award_lists[kTovikKind].empty())
        raise_not_hosted(0x00333408, "00335350 with no tovik registry row");
    // Once every requirement is met the list is granted and its unlock
    // applied; a granted list shows its reward as the last row.
    refresh_award_element(agent_.data, boot.tables, tovik_list.front(),
                          boot.registries.award_lists[kTovikKind].front().extra, false);
    if (tovik_list.front().earned != 0) tovik_row(last_tovik_requirement_item(boot.registries));
    return rows;
}

std::vector<gui::BonusItem> FrontendSession::profile_bonus_items(std::uint32_t profile, std::int32_t kind,
                                                                 std::int32_t index) {
    std::vector<gui::BonusItem> items;
    for (const gui::RequirementRecord& row : requirement_list(profile, kind, index))
        items.push_back({row.key, static_cast<std::uint8_t>(row.state & 0xFF)});
    return items;
}

std::vector<gui::AwardRecord> FrontendSession::award_list(std::uint32_t profile, std::int32_t kind) {
    check_agent_profile(profile);
    const ProfileAwards& boot = *services_.boot;
    std::vector<gui::AwardRecord> rows;
    for (const ProfileBonusEntry& entry :
         tovik::profile_bonus_vector(agent_.state.award_lists, boot.registries, award_kind(kind)))
        rows.push_back({static_cast<std::uint32_t>(entry.id), entry.earned, entry.value, 0});
    return rows;
}

std::vector<std::int32_t> FrontendSession::profile_bonus_vector(std::uint32_t profile, std::int32_t kind) {
    std::vector<std::int32_t> words;
    for (const gui::AwardRecord& row : award_list(profile, kind)) {
        words.push_back(static_cast<std::int32_t>(row.id));
        words.push_back(static_cast<std::int32_t>(row.earned));
        words.push_back(row.preview_id);
    }
    return words;
}

std::vector<gui::RatingRow> FrontendSession::agent_rating_rows(std::uint32_t profile) {
    check_agent_profile(profile);
    std::vector<gui::RatingRow> rows;
    for (const ProfileRatingRow& rating :
         tovik::agent_rating_rows(agent_.data, agent_.state.rating_bytes, services_.boot->registries)) {
        gui::RatingRow row;
        row.id = rating.id;
        row.state = rating.rating;
        row.preview_id = rating.extra;
        row.value = rating.percentage;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int32_t FrontendSession::agent_rank_number(std::uint32_t profile) { return agent_rank_row(profile).number; }

std::vector<gui::PersonnelRecord> FrontendSession::rank_list() {
    const std::vector<AwardRankRecord>& ranks = services_.boot->registries.ranks;
    std::vector<gui::PersonnelRecord> rows;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        gui::PersonnelRecord row;
        row.key = ranks[i].name;
        row.number = static_cast<std::int32_t>(i);
        row.required_rank = row.number;
        row.preview_id = ranks[i].extra;
        row.voice_name = ranks[i].text;
        row.has_voice = ranks[i].text_present ? 1 : 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<gui::PersonnelRecord> FrontendSession::dossier_list() {
    const AwardRegistries& registries = services_.boot->registries;
    std::vector<gui::PersonnelRecord> rows;
    for (const AwardRankRecord& dossier : registries.dossiers) {
        // The registration kept the named rank's points, not its row; the
        // first rank row of those points is the rank it named. No such row
        // (no ranks registered) asks for none.
        std::int32_t required = 0;
        for (std::size_t i = 0; i < registries.ranks.size(); ++i)
            if (registries.ranks[i].value == dossier.value) {
                required = static_cast<std::int32_t>(i);
                break;
            }
        gui::PersonnelRecord row;
        row.key = dossier.name;
        row.number = dossier.position;
        row.required_rank = required;
        row.preview_id = dossier.extra;
        row.voice_name = dossier.text;
        row.has_voice = dossier.text_present ? 1 : 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int32_t FrontendSession::level_played(std::uint32_t profile, const std::string& level) {
    check_agent_profile(profile);
    if (level.size() > kLevelKeyLimit)
        throw std::runtime_error("Front end: a level name of more than 16 characters asks whether it was played");
    // A pool key holds at most 15 characters and its NUL, so a name of 16
    // names no registered level: not played, rather than a pool error.
    if (level.size() == kLevelKeyLimit) return 0;
    return profile_level_completed(profile, level);
}

std::string FrontendSession::award_name_key(std::int32_t id) {
    const StringPool& pool = services_.boot->pool;
    if (id < 0 || static_cast<std::size_t>(id) >= pool.entries.size())
        throw std::runtime_error("Front end: award id " + std::to_string(id) + " names no string-pool key");
    return pool_key_text(pool, id);
}

}  // namespace tovik
