/*
 * Empties the owned list from its back and builds the callback that prints each name.
 */
#include "level_objects.h"

#include <ostream>

namespace tovik::play {

void LevelObjects::release() {
    while (!entries_.empty()) {
        // The entry leaves the list before its object is destroyed, so names() called meanwhile no
        // longer lists it.
        Entry entry = std::move(entries_.back());
        entries_.pop_back();
        entry.object.reset();
        if (released_) released_(entry.name);
    }
}

std::vector<std::string> LevelObjects::names() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_) names.push_back(entry.name);
    return names;
}

LevelObjects::Released report_released(std::ostream& out) {
    return [&out](const std::string& name) {
        out << "Level pass (port-only): " << name << " released\n";
    };
}

}  // namespace tovik::play
