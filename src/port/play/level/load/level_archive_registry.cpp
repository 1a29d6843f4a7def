/*
 * Keeps archive entries in the order they were added and looks them up by a linear scan over both
 * names.
 */
#include "level_archive_registry.h"

#include <utility>

#include "gui_arith.h"

namespace tovik {

void LevelArchiveRegistry::add(std::uint64_t index, std::string name,
                               std::optional<std::string> second_name) {
    entries_.push_back(Entry{index, std::move(name), std::move(second_name)});
}

std::optional<std::uint64_t> LevelArchiveRegistry::find_either(std::string_view name) const {
    // For a name added twice the earlier index is returned; an absent second name matches nothing.
    for (const Entry& entry : entries_) {
        if (gui::equals_ignore_case(entry.name, name) ||
            (entry.second_name && gui::equals_ignore_case(*entry.second_name, name))) {
            return entry.index;
        }
    }
    return std::nullopt;
}

}  // namespace tovik
