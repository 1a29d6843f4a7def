/*
 * Builds one menu entry per objective row, sorts the row indices into two stage lists, and walks
 * those lists through a filter. build_objective_menu keeps indices rather than pointers, so a menu
 * can be moved or copied without its lists going stale. lists() turns the indices into pointers
 * just before filter_objectives reads them, and those pointers last only while the menu's entries
 * vector stays alive and unresized.
 */
#include "hud_objective_menu.h"

namespace tovik {
namespace {

// A value other than -1 and 1 demands a false fact, so test 0 passes only when fact is false.
bool objective_test_holds(std::int8_t test, bool fact) {
    if (test == -1) return true;
    return fact == (test == 1);
}

}  // namespace

ObjectiveMenuLists ObjectiveMenu::lists() const {
    ObjectiveMenuLists out;
    for (const std::size_t i : every_stage) out.every_stage.push_back(&entries.at(i));
    for (const std::size_t i : current_stage) out.current_stage.push_back(&entries.at(i));
    return out;
}

bool ObjectiveFilter::passes(const ObjectiveMenuEntry& entry) const {
    return objective_test_holds(active, entry.active) &&
           objective_test_holds(decided, entry.outcome == 1 || entry.outcome == 2) &&
           objective_test_holds(type5, entry.type == 5) &&
           objective_test_holds(complete, entry.outcome == 1) &&
           objective_test_holds(failed, entry.outcome == 2);
}

ObjectiveMenu build_objective_menu(std::span<const ObjectiveMenuRow> rows, std::uint32_t current_stage,
                                   std::span<const ObjectiveProperties> properties) {
    ObjectiveMenu menu;
    menu.entries.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ObjectiveMenuRow& row = rows[i];
        ObjectiveMenuEntry entry;
        entry.outcome = row.outcome;
        entry.active = row.active != 0;
        entry.objective_id = static_cast<std::int32_t>(row.id);
        if (i < properties.size()) {
            const ObjectiveProperties& props = properties[i];
            if (const auto type = props.find("SetType"); type != props.end() && type->second.size() == 1) {
                // The type is taken only from a single unsigned argument and cut to its low byte,
                // so 0x105 gives 5; otherwise it stays 0.
                if (const auto* number = std::get_if<std::uint32_t>(&type->second[0]))
                    entry.type = static_cast<std::uint8_t>(*number & 0xFF);
            }
            if (const auto text = props.find("SetMenuString"); text != props.end() && text->second.size() == 1) {
                if (const auto* string = std::get_if<std::string>(&text->second[0])) {
                    entry.menu_text = *string;
                    entry.has_menu_text = true;
                }
            }
        }
        // Removed rows get an entry too, because the lists index entries by row number and
        // skipping one here would shift every later index.
        menu.entries.push_back(std::move(entry));
        if (row.removed) continue;
        if (row.stage == -1) {
            menu.every_stage.push_back(i);
        } else if (row.stage >= 0 && static_cast<std::uint32_t>(row.stage) == current_stage) {
            menu.current_stage.push_back(i);
        }
    }
    return menu;
}

std::vector<const ObjectiveMenuEntry*> filter_objectives(const ObjectiveMenuLists& lists,
                                                         std::int32_t limit,
                                                         const ObjectiveFilter& filter) {
    std::vector<const ObjectiveMenuEntry*> kept;
    // The limit is tested below only after an entry is added, so without this check a limit of 0
    // would still return one.
    if (limit <= 0) return kept;
    for (const auto* list : {&lists.every_stage, &lists.current_stage}) {
        for (const ObjectiveMenuEntry* entry : *list) {
            if (!filter.passes(*entry)) continue;
            kept.push_back(entry);
            if (kept.size() >= static_cast<std::size_t>(limit)) return kept;
        }
    }
    return kept;
}

}  // namespace tovik
