#pragma once
// The objectives menu: one entry per row of the mission's objective table,
// with the type and menu text the objective scripts set, and the two lists
// the objective screens and the mission time cues walk: the objectives of
// every stage, then those of the current stage. Built afresh on each query.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "script_value.h"

namespace tovik {

// One row of the objective table as the menu reads it.
struct ObjectiveMenuRow {
    std::uint32_t id = 0;
    std::int32_t stage = 0;  // -1: every stage
    std::uint8_t active = 0;
    std::uint8_t outcome = 0;  // 0 undecided, 1 complete, 2 failed
    bool removed = false;
};

// The properties an objective script set: method name to its arguments.
using ObjectiveProperties = std::map<std::string, std::vector<Value>>;

struct ObjectiveMenuEntry {
    std::uint8_t outcome = 0;
    bool active = false;
    std::uint8_t type = 0;  // "SetType"
    std::string menu_text;  // "SetMenuString"
    bool has_menu_text = false;
    std::int32_t objective_id = 0;
};

struct ObjectiveMenuLists {
    std::vector<const ObjectiveMenuEntry*> every_stage;
    std::vector<const ObjectiveMenuEntry*> current_stage;
    std::size_t count() const { return every_stage.size() + current_stage.size(); }
};

struct ObjectiveMenu {
    std::vector<ObjectiveMenuEntry> entries;
    std::vector<std::size_t> every_stage;    // rows of stage -1, removed ones left out
    std::vector<std::size_t> current_stage;  // rows of the current stage
    ObjectiveMenuLists lists() const;
};

// Five tests in order: active, decided (outcome 1 or 2), type 5, complete,
// failed; each -1 any, 1 must hold, another value must not hold.
struct ObjectiveFilter {
    std::int8_t active = -1;
    std::int8_t decided = -1;
    std::int8_t type5 = -1;
    std::int8_t complete = -1;
    std::int8_t failed = -1;

    static ObjectiveFilter open() { return {1, 0, 0, -1, -1}; }
    static ObjectiveFilter open_type5() { return {1, 0, 1, -1, -1}; }
    static ObjectiveFilter completed(bool include_type5) {
        return {1, -1, static_cast<std::int8_t>(include_type5 ? -1 : 0), 1, -1};
    }
    static ObjectiveFilter failed_objectives() { return {1, -1, -1, -1, 1}; }

    bool passes(const ObjectiveMenuEntry& entry) const;
};

// `properties` runs parallel to `rows`; a row past its end has none.
ObjectiveMenu build_objective_menu(std::span<const ObjectiveMenuRow> rows, std::uint32_t current_stage,
                                   std::span<const ObjectiveProperties> properties);

// The every-stage list, then the current-stage list, keeping the entries
// that pass, until `limit` are kept (none for a limit of 0 or less).
std::vector<const ObjectiveMenuEntry*> filter_objectives(const ObjectiveMenuLists& lists,
                                                         std::int32_t limit,
                                                         const ObjectiveFilter& filter);

}  // namespace tovik
