#pragma once
// The map markers the mission scripts place on objects, and the observers
// (the HUD map, the objective bindings) told of every marker added or
// removed. Kind 2 is a named marker with an optional label tag; kind 1 a text
// marker of the objectives with a value and an optional text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

struct ObjectiveMarker {
    std::uint32_t object_id = 0;
    std::uint32_t kind = 0;
    std::string name;
    std::string label;
    std::int32_t value = 0;
    bool operator==(const ObjectiveMarker&) const = default;
};

enum class MarkerAction : std::uint32_t { added = 0, removed = 1 };

struct MarkerView {
    std::uint32_t kind = 0;
    bool show_text_a = false;
    bool show_text_b = false;
    std::optional<std::string> text;
    std::string name;
    std::string label;
    bool operator==(const MarkerView&) const = default;
};

class MarkerObservers {
public:
    using Observer = std::function<void(MarkerAction, const ObjectiveMarker&)>;
    using ObjectLookup = std::function<bool(std::uint32_t)>;

    void add_observer(Observer observer);
    bool add_named_marker(std::uint32_t object_id, const std::optional<std::string>& name,
                          const std::optional<std::string>& label);
    bool add_text_marker(std::uint32_t object_id, std::int32_t value,
                         const std::optional<std::string>& text);
    bool add_text_marker_if(bool skip, std::optional<std::uint32_t> object_id, std::int32_t value,
                            const std::optional<std::string>& text);
    bool remove_marker(std::uint32_t object_id);
    // Drops the markers whose objects the lookup no longer finds.
    void update(const ObjectLookup& lookup);

    const std::vector<ObjectiveMarker>& markers() const { return markers_; }
    const std::vector<std::uint32_t>& live_ids() const { return live_ids_; }
    std::uint32_t updated() const { return updated_; }
    bool failed() const { return failed_; }

private:
    void check_mutable() const;
    bool has_marker(std::uint32_t object_id) const;
    void tell(MarkerAction action, const ObjectiveMarker& marker);

    std::vector<ObjectiveMarker> markers_;
    std::vector<std::uint32_t> live_ids_;
    std::uint32_t updated_ = 0;
    std::vector<Observer> observers_;
    bool mutating_ = false;
    bool failed_ = false;
};

MarkerView make_marker_view(const ObjectiveMarker& marker);
MarkerView make_marker_text_view(const ObjectiveMarker& marker,
                                 const std::optional<std::string>& text);
std::optional<std::string> marker_display_text(
    const MarkerView& view, bool enabled,
    const std::function<std::optional<std::string>(const std::string&)>& label_lookup);

}  // namespace tovik
