#pragma once
// Boot resources whose AWARDS script's SetAwardsAndBonuses unlocks the gun
// (bit 6) for every agent and the knife (bit 40) for agents of the "ace"
// rank row (row 1) and up; the rank rows are rookie, ace, then "row<i>".

#include <cstddef>
#include <string>

#include "awards_registration.h"
#include "script_image_writer.h"
#include "string_pool.h"

namespace tovik::frontend_fixture {

inline ProfileAwards gun_and_knife_awards(std::size_t rank_rows = 2) {
    ProfileAwards awards;
    for (const char* key : {"gun", "knife"}) {
        StringPoolEntry entry;
        std::copy_n(key, std::char_traits<char>::length(key), entry.key.begin());
        awards.pool.entries.push_back(entry);
    }
    awards.weapon_names = {"gun", "knife"};
    awards.registries.weapons = {{0, 6, 0}, {1, 40, 1}};
    for (std::size_t i = 0; i < rank_rows; ++i) {
        const std::string name = i == 0 ? "rookie" : i == 1 ? "ace" : "row" + std::to_string(i);
        awards.registries.ranks.push_back(
            {name, static_cast<std::int32_t>(i), static_cast<std::int32_t>(40 * i), -1, {}, false, -1});
    }
    awards.tables = build_award_tables(awards.registries, awards.pool, awards.weapon_names);

    test::ScriptBuilder b;
    const std::uint32_t agent = b.type(ScriptType{"AgentData", true, std::nullopt, {}});
    const std::uint32_t weapon = b.native("UnlockWeapon", {agent, kTypeStrictText});
    const std::uint32_t rank = b.native("HasRank", {agent, kTypeStrictText}, kTypeInt);
    b.function("awards::SetAwardsAndBonuses", {agent});
    const auto strict = [&](const char* text) {
        b.op(ScriptOp::push_string_strict, static_cast<std::int32_t>(b.string(std::string(text))));
    };
    b.enter(0);
    strict("gun");
    b.arg(1).op(ScriptOp::load).call(weapon);
    strict("ace");
    b.arg(1).op(ScriptOp::load).call(rank);
    b.jump_if_false("done");
    strict("knife");
    b.arg(1).op(ScriptOp::load).call(weapon);
    b.label("done").ret(1);
    awards.script = b.build();
    return awards;
}

}  // namespace tovik::frontend_fixture
