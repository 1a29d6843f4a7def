/*
 * Keeps callouts in a flat vector that find scans for an object and slot; set and clear both go
 * through it, which keeps each pair unique.
 */
#include "callouts.h"

#include <algorithm>

namespace tovik {

std::vector<Callout>::iterator CalloutList::find(std::int32_t object, std::int32_t slot) {
    return std::find_if(callouts_.begin(), callouts_.end(),
                        [&](const Callout& c) { return c.object == object && c.slot == slot; });
}

bool CalloutList::set(std::int32_t object, std::int32_t slot, std::string text, float number, bool flag) {
    const auto found = find(object, slot);
    if (found != callouts_.end()) {
        found->text = std::move(text);
        found->number = number;
        // The flag argument is dropped on this path.
        return false;
    }
    callouts_.push_back(Callout{object, number, slot, std::move(text), flag});
    return true;
}

bool CalloutList::clear(std::int32_t object, std::int32_t slot) {
    const auto found = find(object, slot);
    if (found == callouts_.end())
        return false;
    // Erasing moves the later callouts up without changing their order.
    callouts_.erase(found);
    return true;
}

}  // namespace tovik
