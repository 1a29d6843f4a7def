/*
 * Turns a frame's filed records, character spans and particle keys into draw items.
 * build_scene_draw_order() adds each entry with its source at the same index, hands the entries to
 * build_draw_order(), then follows the returned indices back through the sources to surface spans
 * or hook calls. Sort keys come from the 4:3 matrix, while walked_scene_records() tests visibility
 * with the wide one. Both functions read the records' not_filed flags, so those must be set for
 * the frame beforehand.
 */
#include "scene_draw_order.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "box_clip_flags.h"
#include "character_draw.h"
#include "draw_hooks.h"
#include "level_object_hooks.h"
#include "skybox.h"

namespace tovik::play {
namespace {

// Draw-order buckets are signed 16-bit values while records hold the unsigned code, so codes from
// 0x8000 up turn negative: 0x8150 becomes -32432. Comparisons must convert one side to the other's
// type first.
constexpr std::int16_t order_list(std::uint16_t code) { return static_cast<std::int16_t>(code); }

constexpr std::int16_t kSortedModelList = order_list(0x5120);
constexpr std::int16_t kPlayerList = order_list(0x7140);
constexpr std::int16_t kTranslucentPlayerList = order_list(0x10E0);
constexpr std::int16_t kNpcList = order_list(0x8150);

std::uint32_t order_float_bits(float value) {
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool order_routine_hosted(std::uint32_t routine) {
    return std::find(std::begin(kSceneDrawHookOrder), std::end(kSceneDrawHookOrder), routine) !=
           std::end(kSceneDrawHookOrder);
}

// Takes an end but stores a length: first 10 and end 14 give an item of 10 and 4. An empty or
// reversed span adds no item, so callers need not test for one.
void order_span_item(std::vector<DrawPlanItem>& items, std::uint8_t kind, std::uint64_t first,
                     std::uint64_t end) {
    if (end <= first) return;
    items.push_back({kind, static_cast<std::uint32_t>(first),
                     static_cast<std::uint32_t>(end - first), false});
}

}  // namespace

std::vector<SceneObjectRecord> level_scene_objects(
    std::span<const LitModelRecord> records,
    std::span<const std::optional<std::array<float, 16>>> placements) {
    if (records.size() < placements.size()) {
        throw std::runtime_error("Scene objects: " + std::to_string(records.size()) +
                                 " draw records but " + std::to_string(placements.size()) +
                                 " placements");
    }
    std::vector<SceneObjectRecord> objects;
    objects.reserve(placements.size());
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const LitModelRecord& r = records[i];
        SceneObjectRecord record;
        record.list_id = static_cast<std::uint16_t>(r.light_mode);
        record.bounds_min = {r.min_corner[0], r.min_corner[1], r.min_corner[2]};
        record.bounds_max = {r.max_corner[0], r.max_corner[1], r.max_corner[2]};
        record.placement = placements[i];
        record.first_surface = r.first_surface;
        record.surface_count = r.surface_count;
        objects.push_back(record);
    }
    return objects;
}

FrameViewPlanes frame_view_planes(const CameraFrame& frame, std::uint32_t width,
                                  std::uint32_t height) {
    // The character draw's near and far planes: both tests see one frustum.
    const float aspect = height == 0 ? 4.0f / 3.0f : float(width) / float(height);
    // A zero height falls back to 4:3 above instead of dividing by zero. At 1920 by 1080 the first
    // matrix uses an aspect of about 1.78 and the second stays at 1.33.
    return {camera_clip_matrix(frame, aspect, 0.1f, 1000.0f),
            camera_clip_matrix(frame, 4.0f / 3.0f, 0.1f, 1000.0f)};
}

RecordClip clip_scene_record(const SceneObjectRecord& record, const ConsoleMatrix& view) {
    ClipObject object;
    if (record.placement) {
        object.transform = *record.placement;
        object.has_transform = true;
    }
    const std::uint64_t flags = clip_box_flags(view, std::numeric_limits<float>::max(),
                                               record.bounds_min, record.bounds_max, object);
    // The tester packs two results into 64 bits: the low half is the clip code and the high half
    // the sort key.
    return {static_cast<std::uint32_t>(flags), static_cast<std::uint32_t>(flags >> 32)};
}

std::vector<bool> walked_scene_records(std::span<const SceneObjectRecord> records,
                                       const FrameViewPlanes& planes) {
    std::set<std::int16_t> walked_lists;
    // Step kinds 0 to 2 walk a list of entries; kinds 3 and 4 call routines and have no list to
    // collect. Mode 0 is used here whatever vision mode the frame has.
    for (const DrawStep& step : draw_step_sequence(0))
        if (step.kind <= 2) walked_lists.insert(step.bucket);
    std::vector<bool> walked(records.size(), false);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const SceneObjectRecord& record = records[r];
        if (record.not_filed != 0 || !record.placement) continue;
        if (walked_lists.count(static_cast<std::int16_t>(record.list_id)) == 0) continue;
        walked[r] = clip_scene_record(record, planes.wide).code != 0x80;
    }
    return walked;
}

SceneDrawOrderFrame build_scene_draw_order(const SceneDrawOrderInputs& in) {
    if (in.planes == nullptr) {
        throw std::invalid_argument("Scene draw order: the frame has no view planes");
    }
    SceneDrawOrderFrame frame;
    // The only place that grows the two vectors, always together, because the order's indices
    // refer to entries and are looked up in sources.
    const auto add = [&frame](std::int16_t list, std::uint32_t parameter, std::uint8_t flag,
                              SceneDrawOrderFrame::Source source, std::uint64_t index) {
        frame.entries.push_back({list, parameter, flag});
        frame.sources.push_back({source, index});
    };
    for (std::size_t r = 0; r < in.records.size(); ++r) {
        const SceneObjectRecord& record = in.records[r];
        if (record.not_filed != 0) continue;
        // Only records in the sorted list are clip-tested here, and only for their key: the code
        // is ignored, so a record outside the view still becomes an entry. Records in other lists
        // carry 0.
        const std::uint32_t parameter =
            record.list_id == static_cast<std::uint16_t>(kSortedModelList)
                ? clip_scene_record(record, in.planes->four_three).sort_key
                : 0u;
        add(static_cast<std::int16_t>(record.list_id), parameter, 1,
            SceneDrawOrderFrame::Source::record, r);
    }

    // The player's span, and the first drawn NPC's start (or the overlay's
    // end) that bounds the parts after it.
    std::uint64_t player_end = 0;
    // One past the last span stands for no player. The player's entry is added even then, but
    // player_end stays 0, so its span is empty and draws nothing. If several spans are marked as
    // player, the last one counts.
    std::uint64_t player_span = in.characters.size();
    for (std::size_t c = 0; c < in.characters.size(); ++c) {
        const CharacterSpan& span = in.characters[c];
        // Written as a subtraction so that a huge count cannot wrap the sum: with 50 overlay
        // surfaces, a span starting at 45 may hold 5 but not 6.
        if (span.first > in.overlay_surfaces || span.count > in.overlay_surfaces - span.first) {
            throw std::runtime_error("Scene draw order: a character's surfaces lie outside the overlay");
        }
        if (span.player) {
            player_end = span.first + span.count;
            player_span = c;
        }
    }
    // Taking the first match relies on the spans being in mesh order. If the player ends at 20 and
    // the first drawn NPC starts at 30, the part after the player is 20 to 30; with no drawn NPC
    // it runs to the overlay's end.
    std::uint64_t first_npc = in.overlay_surfaces;
    for (const CharacterSpan& span : in.characters) {
        if (!span.player && span.drawn) {
            first_npc = span.first;
            break;
        }
    }
    add(in.player_draw_value == 128 ? kPlayerList : kTranslucentPlayerList,
        order_float_bits(in.player_parameter), 1, SceneDrawOrderFrame::Source::player,
        player_span);
    if (first_npc > player_end) {
        add(kPlayerList, order_float_bits(0.0f), 0, SceneDrawOrderFrame::Source::after_player, 0);
    }
    for (std::size_t c = 0; c < in.characters.size(); ++c) {
        const CharacterSpan& span = in.characters[c];
        if (span.player || !span.drawn) continue;
        add(kNpcList, order_float_bits(span.parameter), 1, SceneDrawOrderFrame::Source::npc, c);
    }
    // Particles share list 0x5120 with the sorted records, so their keys must be comparable with
    // the records' clip keys.
    for (std::size_t p = 0; p < in.particle_keys.size(); ++p) {
        add(kSortedModelList, order_float_bits(in.particle_keys[p]), 1,
            SceneDrawOrderFrame::Source::particle, p);
    }

    // Any mode other than 1 or 2 is built as mode 0.
    frame.order = build_draw_order(in.vision_mode == 1 || in.vision_mode == 2 ? in.vision_mode : 0,
                                   frame.entries);

    std::vector<DrawPlanItem>& items = frame.items;
    items.reserve(in.sky.size() + frame.order.indices.size() + 16);
    items.assign(in.sky.begin(), in.sky.end());
    const DrawOrder& order = frame.order;
    for (std::size_t s = 0; s < order.steps.size(); ++s) {
        const DrawStep& step = order.steps[s];
        if (step.kind == 3 || step.kind == 4) {
            const std::uint32_t routine =
                step.kind == 4 ? step.routine : (step.value != 0 ? kCoronaPass0Hook : kCoronaPass1Hook);
            if (order_routine_hosted(routine)) items.push_back({DrawPlanItem::kHook, routine, 0, false});
            continue;
        }
        // Step s owns the indices from step_starts[s] up to step_starts[s + 1], so there must be
        // one more start than steps. Starts 0, 3, 3 give step 0 the first three indices and step 1
        // none.
        for (std::uint64_t i = order.step_starts[s]; i < order.step_starts[s + 1]; ++i) {
            const SceneDrawOrderFrame::EntrySource& source = frame.sources.at(order.indices.at(i));
            switch (source.source) {
                case SceneDrawOrderFrame::Source::record: {
                    const SceneObjectRecord& record = in.records[source.index];
                    order_span_item(items, DrawPlanItem::kScene, record.first_surface,
                                    record.first_surface + record.surface_count);
                    break;
                }
                // Starts at surface 0 and not at the player's own first, so overlay surfaces ahead
                // of the player in the mesh are drawn with this entry.
                case SceneDrawOrderFrame::Source::player:
                    order_span_item(items, DrawPlanItem::kOverlay, 0, player_end);
                    break;
                case SceneDrawOrderFrame::Source::after_player:
                    order_span_item(items, DrawPlanItem::kOverlay, player_end, first_npc);
                    break;
                case SceneDrawOrderFrame::Source::npc: {
                    const CharacterSpan& span = in.characters[source.index];
                    order_span_item(items, DrawPlanItem::kOverlay, span.first, span.first + span.count);
                    break;
                }
                // The particle's index travels inside the routine number: particle 5 becomes hook
                // 0xF0000005. These hooks are pushed without the hosted-routine check used for
                // steps.
                case SceneDrawOrderFrame::Source::particle:
                    items.push_back({DrawPlanItem::kHook,
                                     0xF0000000u + static_cast<std::uint32_t>(source.index), 0, false});
                    break;
            }
        }
    }
    // An order that draws nothing still hands over an item, since no items
    // at all would draw the whole scene.
    if (items.empty()) items.push_back({DrawPlanItem::kScene, 0, 0, false});
    return frame;
}

std::string scene_draw_order_text(const SceneDrawOrderFrame& frame) {
    // Keyed by the unsigned code so that 8150 prints after 7140; the signed bucket would sort it
    // first.
    std::map<std::uint16_t, std::uint64_t> lists;
    for (const DrawItem& entry : frame.entries) ++lists[static_cast<std::uint16_t>(entry.bucket)];
    std::ostringstream text;
    bool first = true;
    for (const auto& [list, count] : lists) {
        // std::hex stays in force on the stream, so std::dec must return before the count, or 16
        // entries would print as 10.
        text << (first ? "" : " ") << std::hex << list << std::dec << "=" << count;
        first = false;
    }
    text << "; " << frame.order.overflow << " past 0x400, " << frame.order.unsorted_buckets.size()
         << " sorted walk(s) in list order (no NPC distance)";
    return text.str();
}

}  // namespace tovik::play
