/*
 * Decides which GOB records are filed in a frame and turns not_filed flags into the surface spans
 * left to draw. GobFilingGate::file() writes the flags and keeps each model's enabled state to
 * compare on the next call. filed_span_items() only reads the flags, so it must run after they are
 * set for the frame.
 */
#include "scene_filing.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace tovik::play {

void GobFilingGate::file(const std::vector<GobModelEntry>& entries,
                         std::vector<SceneObjectRecord>& records, std::uint32_t frame,
                         std::ostream& out) {
    if (!enabled || !zone_present) {
        throw std::invalid_argument("GobFilingGate: the script and zone lookups are needed");
    }
    // The summary is the level's first frame only: a level without GOB
    // models keeps no states, so their emptiness cannot say it.
    const bool first = !filed_once_;
    filed_once_ = true;
    if (first) previous_.assign(entries.size(), true);
    // States are matched to models by position, so the entries must also keep their order between
    // frames; only their number is checked.
    if (previous_.size() != entries.size()) {
        throw std::invalid_argument("GobFilingGate: the GOB models changed during the level");
    }
    std::uint64_t absent = 0;
    std::vector<std::uint32_t> disabled;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const GobModelEntry& entry = entries[i];
        if (entry.record >= records.size()) {
            throw std::runtime_error("GOB filing: model " + std::to_string(entry.id) +
                                     " names scene object record " + std::to_string(entry.record) +
                                     " of " + std::to_string(records.size()));
        }
        const bool on = enabled(entry.id);
        const bool zone = zone_present(entry.id);
        records[entry.record].not_filed = on && zone ? 0 : 1;
        // The two counts are independent: a disabled model in an absent zone adds to both, so
        // their sum can exceed the number of models not filed.
        if (!zone) ++absent;
        if (!on) disabled.push_back(entry.id);
        // Only a change of the enabled state is logged. A zone coming or going changes the filing
        // without a line.
        if (!first && on != previous_[i]) {
            out << "GOB " << entry.id << " (" << entry.name << ") " << (on ? "enabled" : "disabled")
                << " at frame " << frame << ": "
                << (!on    ? "not filed"
                    : zone ? "drawn"
                           : "filed once its zone is present")
                << " (0013e250 +2c " << (on ? 1 : 0) << ", +2d " << (zone ? 1 : 0) << ")\n";
        }
        previous_[i] = on;
    }
    absent_frames += absent;
    disabled_frames += disabled.size();
    if (!first) return;
    out << "GOB filing gate (0013e250: +2c, +2d, not +2e, +2f) at frame " << frame << ": "
        << entries.size() << " GOB models, " << absent << " in absent zones, " << disabled.size()
        << " disabled";
    for (const std::uint32_t id : disabled) out << " " << id;
    out << "\n";
}

std::vector<DrawPlanItem> filed_span_items(const std::vector<SceneObjectRecord>& records,
                                           std::uint64_t surfaces,
                                           const std::vector<DrawPlanItem>& sky,
                                           std::uint64_t overlay_surfaces) {
    std::vector<const SceneObjectRecord*> unfiled;
    for (const SceneObjectRecord& record : records) {
        if (record.not_filed == 0) continue;
        if (record.first_surface > surfaces ||
            record.surface_count > surfaces - record.first_surface) {
            throw std::runtime_error("Scene filing: an object's surfaces lie outside the scene");
        }
        unfiled.push_back(&record);
    }
    // An empty result asks for the whole scene, so the sky and overlay items are left out here
    // too.
    if (unfiled.empty()) return {};
    // The cursor only moves forward, so the gaps come out right only when the records are visited
    // by rising first surface.
    std::sort(unfiled.begin(), unfiled.end(),
              [](const SceneObjectRecord* a, const SceneObjectRecord* b) {
                  return a->first_surface < b->first_surface;
              });
    std::vector<DrawPlanItem> items = sky;
    std::uint64_t cursor = 0;
    const auto span_to = [&](std::uint64_t end) {
        if (end > cursor) {
            items.push_back({DrawPlanItem::kScene, static_cast<std::uint32_t>(cursor),
                             static_cast<std::uint32_t>(end - cursor), false});
        }
    };
    for (const SceneObjectRecord* record : unfiled) {
        span_to(record->first_surface);
        // The maximum keeps a span nested in an earlier one from pulling the cursor back. With 100
        // surfaces and unfiled spans 10 to 30 and 15 to 20, the cursor stays at 30 and the items
        // are 0 to 10 and 30 to 100.
        cursor = std::max(cursor, record->first_surface + record->surface_count);
    }
    // Covers the tail after the last unfiled record, and adds nothing if that record reaches the
    // scene's end.
    span_to(surfaces);
    if (overlay_surfaces != 0) {
        items.push_back(
            {DrawPlanItem::kOverlay, 0, static_cast<std::uint32_t>(overlay_surfaces), false});
    }
    // Nothing left to draw: one empty span, since no items at all would draw
    // the whole scene.
    if (items.empty()) items.push_back({DrawPlanItem::kScene, 0, 0, false});
    return items;
}

}  // namespace tovik::play
