/*
 * Keeps at most one marker per object id and tells the observers of each change before the list
 * itself is altered. Mutators first pass check_mutable, then validate, then notify, then store or
 * erase. An observer that throws puts the whole context into a lasting failed state. The free
 * functions at the end turn a marker into a view and a view into display text.
 */
#include "marker_observers.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {
namespace {

[[noreturn]] void marker_observers_fail(const std::string& message) {
    throw std::runtime_error(message);
}

void refuse_embedded_nul(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        marker_observers_fail("Marker strings with embedded NUL are unsupported");
}

}  // namespace

void MarkerObservers::check_mutable() const {
    if (failed_) marker_observers_fail("Marker observer context previously failed");
    if (mutating_) marker_observers_fail("Reentrant marker mutation is unsupported");
}

bool MarkerObservers::has_marker(std::uint32_t object_id) const {
    return std::any_of(markers_.begin(), markers_.end(),
                       [object_id](const ObjectiveMarker& m) { return m.object_id == object_id; });
}

// While observers run, mutating_ makes any mutator they call throw. If an exception leaves an
// observer, some observers may have heard of a change the list never received, so failed_ blocks
// all later mutations.
void MarkerObservers::tell(MarkerAction action, const ObjectiveMarker& marker) {
    mutating_ = true;
    try {
        for (const Observer& observer : observers_) observer(action, marker);
    } catch (...) {
        mutating_ = false;
        failed_ = true;
        throw;
    }
    mutating_ = false;
}

void MarkerObservers::add_observer(Observer observer) {
    check_mutable();
    if (!observer) marker_observers_fail("Empty marker observer");
    observers_.push_back(std::move(observer));
}

bool MarkerObservers::add_named_marker(std::uint32_t object_id,
                                       const std::optional<std::string>& name,
                                       const std::optional<std::string>& label) {
    check_mutable();
    if (!name || name->empty()) return false;
    refuse_embedded_nul(*name);
    // A duplicate id is refused without an event, and the existing marker stays as it was.
    if (has_marker(object_id)) return false;
    if (label) refuse_embedded_nul(*label);
    ObjectiveMarker marker{object_id, 2, *name, label.value_or(""), 0};
    // Observers that read markers() during this call do not see the new marker yet.
    tell(MarkerAction::added, marker);
    markers_.push_back(std::move(marker));
    return true;
}

bool MarkerObservers::add_text_marker(std::uint32_t object_id, std::int32_t value,
                                      const std::optional<std::string>& text) {
    check_mutable();
    if (has_marker(object_id)) return false;
    if (text) refuse_embedded_nul(*text);
    ObjectiveMarker marker{object_id, 1, "", text.value_or(""), value};
    tell(MarkerAction::added, marker);
    markers_.push_back(std::move(marker));
    return true;
}

bool MarkerObservers::add_text_marker_if(bool skip, std::optional<std::uint32_t> object_id,
                                         std::int32_t value,
                                         const std::optional<std::string>& text) {
    if (skip || !object_id) return false;
    // The result is not passed on: true means the add was attempted, even if the object already
    // had a marker.
    add_text_marker(*object_id, value, text);
    return true;
}

bool MarkerObservers::remove_marker(std::uint32_t object_id) {
    check_mutable();
    const auto found =
        std::find_if(markers_.begin(), markers_.end(),
                     [object_id](const ObjectiveMarker& m) { return m.object_id == object_id; });
    if (found == markers_.end()) return false;
    // The observers get a reference into the list, so the erase must wait until they have
    // returned.
    tell(MarkerAction::removed, *found);
    live_ids_.erase(std::remove(live_ids_.begin(), live_ids_.end(), object_id), live_ids_.end());
    markers_.erase(found);
    return true;
}

// Rebuilds live_ids_ from scratch in marker order. With markers 7, 8 and 9 and object 8 gone,
// observers hear of the removal of 8 and live_ids_ ends as 7, 9.
void MarkerObservers::update(const ObjectLookup& lookup) {
    check_mutable();
    if (!lookup)
        marker_observers_fail(
            "unhosted(0x273b40): the marker update without Object_LookupById 0040c540");
    live_ids_.clear();
    updated_ = 1;
    for (std::size_t i = 0; i < markers_.size();) {
        if (lookup(markers_[i].object_id)) {
            live_ids_.push_back(markers_[i].object_id);
            ++i;
            continue;
        }
        tell(MarkerAction::removed, markers_[i]);
        // The index stays put because the next marker moves into this slot.
        markers_.erase(markers_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

MarkerView make_marker_view(const ObjectiveMarker& marker) {
    return {marker.kind, false, false, std::nullopt, marker.name, marker.label};
}

MarkerView make_marker_text_view(const ObjectiveMarker& marker,
                                 const std::optional<std::string>& text) {
    if (marker.kind != 1) {
        marker_observers_fail("A kind-1 marker text record for a kind-" +
                              std::to_string(marker.kind) + " marker");
    }
    // A value of zero hides the text, since marker_display_text needs both flags set for kind 1.
    const bool shown = marker.value != 0;
    return {1, shown, shown, text, "", marker.label};
}

// Kind 1 shows its text, kind 2 its name; a resolved label follows after a space. The name "Gate"
// with a label that looks up to "North" gives "Gate North", and an unresolved label gives just
// "Gate".
std::optional<std::string> marker_display_text(
    const MarkerView& view, bool enabled,
    const std::function<std::optional<std::string>(const std::string&)>& label_lookup) {
    if (!enabled) return std::nullopt;
    std::string base;
    if (view.kind == 1 && view.show_text_a && view.show_text_b && view.text) {
        base = *view.text;
    } else if (view.kind == 2) {
        base = view.name;
    } else {
        return std::nullopt;
    }
    if (view.label.empty() || !label_lookup) return base;
    if (const auto label = label_lookup(view.label)) return base + " " + *label;
    return base;
}

}  // namespace tovik
