// The screens' derived views of the agent's progress: its level records, the
// objective rows of a level, the requirement and award lists of each award
// kind and its rating rows. They read the agent record and its load state
// through the profile accessors and change nothing, except that looking at
// the Tovik requirements grants their reward once all of them are met, as
// the console's list did.

#include "agent_profile.h"
#include "agent_refill.h"
#include "frontend_session.h"

namespace tovik {

namespace {

constexpr std::uint32_t kTovikKind = 4;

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

}  // namespace tovik
