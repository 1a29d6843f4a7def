/*
 * Builds the hotboxes of a level from population records, tracks which boxes an actor is inside,
 * and turns entering (action 0), leaving (action 2) and interacting into triggers and messages for
 * the caller to carry out. Building goes in record order, since a link to a box resolves only if
 * that box is already registered. Afterwards a box is named by its index in boxes; remove_box only
 * marks the entry, so stored indexes keep their meaning. update_occupancy maintains each actor's
 * HotboxOccupancy, which interaction_box and interact then read. Unsupported types and links raise
 * std::runtime_error.
 */
#include "hotbox_registry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "wxm_world_bounds.h"

namespace tovik {

namespace {

// Limits the high part to 8 bits and the low part to 16, so a packed id is at most 255 * 65536 +
// 65535 = 16777215 and never negative.
bool key_in_range(std::uint32_t high, std::uint32_t low) {
    return high < 256 && low <= 0xFFFFu;
}

// The pair (2, 5) packs to 2 * 65536 + 5 = 131077.
std::int32_t packed_id(std::uint32_t high, std::uint32_t low) {
    return static_cast<std::int32_t>(high * 65536u + low);
}

bool listed(const std::vector<std::int32_t>& ids, std::int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string type_text(std::uint32_t type) {
    return std::to_string(type);
}

bool all_finite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Resolves the links of one level box; fills linked boxes, links and the
// camera flag or raises.
void resolve_links(const HotboxRegistry& registry, Hotbox& box, const HotboxHostIds& ids) {
    // The order of the tests below matters. Type 5 is settled before the box lookup, so it accepts
    // environments only; for the other types an id that matches an earlier box is taken as that
    // box, even if an id list holds it too.
    const std::uint32_t type = static_cast<std::uint32_t>(box.type);
    for (const auto& [high, low] : box.link_pairs) {
        // A pair outside the key range is skipped without an error, so links can be shorter than
        // link_pairs and positions in the two need not match.
        if (!key_in_range(high, low)) continue;
        const std::int32_t target = packed_id(high, low);
        if (type == 5) {
            if (!listed(ids.environments, target)) {
                throw std::runtime_error(
                    "Type-5 hotbox link to an object that is not an ENV environment (00172688 "
                    "passes +60 entry 0 to 001781a0 unchecked)");
            }
            box.links.push_back(target);
            continue;
        }
        // The box being built isn't in the registry yet, so a link to itself or to a later box
        // isn't found here. A match goes into both lists: linked_boxes holds the index and links
        // the id.
        if (const auto earlier = registry.find_box(target)) {
            box.linked_boxes.push_back(*earlier);
            box.links.push_back(target);
            continue;
        }
        if (type == 11) {
            if (!listed(ids.cameras, target)) {
                throw std::runtime_error(
                    "Type-11 hotbox link to an object that is neither an earlier box nor a CAM: "
                    "camera (its class byte +49, read by 00172878 / 0017230c, is not "
                    "established)");
            }
            // Set only when the camera is the first resolved link. camera_switch relies on this to
            // read links[0] as a camera, so the test has to come before the push.
            if (box.links.empty()) box.camera_first = 1;
            box.links.push_back(target);
            continue;
        }
        if (type == 3 && (listed(ids.hosted_actors, target) || listed(ids.type3_targets, target))) {
            box.links.push_back(target);
            continue;
        }
        if (type == 1 || type == 6 || type == 7) {
            if (!listed(ids.hosted_actors, target) && !listed(ids.world_objects, target)) {
                throw std::runtime_error(
                    "Type-" + type_text(type) +
                    " hotbox link to an object that is neither a hosted actor nor a hosted world "
                    "object (EnableMsg/DisableMsg receiver)");
            }
            box.links.push_back(target);
            continue;
        }
        if (!listed(ids.registered_objects, target)) {
            throw std::runtime_error(
                "Hotbox link to an object that is not an earlier hosted hotbox or a registered "
                "object");
        }
        // Only types 8, 12 and 18 may link to a plain registered object. Types such as 9 or 15,
        // which have no branch of their own above, can therefore link only to earlier boxes.
        if (type != 8 && type != 12 && type != 18) {
            throw std::runtime_error("Type-" + type_text(type) +
                                     " hotbox link to a non-box object is not hosted");
        }
        box.links.push_back(target);
    }
    // These types send their links on as targets outside the registry, so a link that resolved to
    // a box is refused once the whole list is known.
    if ((type == 1 || type == 3 || type == 6 || type == 7) && !box.linked_boxes.empty()) {
        throw std::runtime_error("Type-" + type_text(type) +
                                 " hotbox links to boxes (0021b790 / EnableMsg / DisableMsg) are "
                                 "not hosted");
    }
}

}  // namespace

// The one list of accepted types, used both when building and in actor_event. A type added here
// also needs its link rules in resolve_links and a case in hostable_hotbox_records, which drops
// types it doesn't know.
bool hotbox_type_served(std::int64_t type) {
    switch (type) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
            return true;
        default:
            return false;
    }
}

// ---- Boxes ----------------------------------------------------------------------------

std::array<float, 16> Hotbox::world_matrix() const {
    // Matrices hold one row after another for row vectors, with the translation in elements 12 to
    // 14; a box without one gets the identity.
    if (has_world_matrix) return matrix;
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

HotboxPoint Hotbox::object_position() const {
    // Without a matrix the position is the origin, whatever the bounds are.
    if (!has_world_matrix) return {0, 0, 0, 1};
    const WxmBounds bounds{{bounds_min[0], bounds_min[1], bounds_min[2], 1.0f},
                           {bounds_max[0], bounds_max[1], bounds_max[2], 1.0f},
                           true};
    return wxm_bounds_of(matrix, bounds);
}

// Carries the point into the box's own space and compares it there with the unrotated bounds. With
// no rotation and a translation of (10, 0, 0), the point (12, 0, 0) becomes (2, 0, 0). The
// transpose is the inverse only for a pure rotation, so a scaled matrix would give wrong local
// coordinates. A non-finite point raises instead of counting as outside.
bool Hotbox::contains(const HotboxPoint& point) const {
    if (!all_finite(point)) throw std::runtime_error("Nonfinite hotbox query point");
    std::array<float, 3> local{point[0], point[1], point[2]};
    if (has_world_matrix) {
        const auto& w = matrix;
        // The inverse of a rotation-and-translation: the block transposed, and
        // the translation carried back through it.
        std::array<std::array<float, 3>, 3> t{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t[i][j] = w[4 * j + i];
        std::array<float, 3> back{0, 0, 0};
        // With a zero translation, back stays zero and the products are skipped.
        if (w[12] != 0.0f || w[13] != 0.0f || w[14] != 0.0f) {
            for (int j = 0; j < 3; ++j) {
                const float a = mul_flush_denormal(t[0][j], -w[12]);
                const float b = mul_flush_denormal(t[1][j], -w[13]);
                const float c = mul_flush_denormal(t[2][j], -w[14]);
                back[j] = add_flush_denormal(c, add_flush_denormal(b, a));
            }
        }
        // The sums are built in a fixed order with the flushing helpers. Regrouping them can
        // change the rounding, and with it the answer for a point close to a face.
        for (int j = 0; j < 3; ++j) {
            float sum = mul_flush_denormal(point[0], t[0][j]);
            sum = add_flush_denormal(mul_flush_denormal(point[1], t[1][j]), sum);
            sum = add_flush_denormal(mul_flush_denormal(point[2], t[2][j]), sum);
            local[j] = add_flush_denormal(mul_flush_denormal(1.0f, back[j]), sum);
        }
    }
    for (int k = 0; k < 3; ++k) {
        // Tests the sign bit rather than comparing with zero, so a difference of minus zero would
        // count as outside. With bounds 0 to 4, a local 5 gives 4 - 5 = -1 and is rejected.
        if (std::signbit(sub_flush_denormal(local[k], bounds_min[k])) ||
            std::signbit(sub_flush_denormal(bounds_max[k], local[k]))) {
            return false;
        }
    }
    return true;
}

// ---- Building -------------------------------------------------------------------------

HotboxRegistry build_hotbox_registry(std::span<const PopulationHotbox> records, std::uint8_t arm,
                                     const HotboxHostIds& ids) {
    // The registry is local until the return, so a record that raises leaves the caller without a
    // partly built one.
    HotboxRegistry registry;
    for (const PopulationHotbox& record : records) {
        // The type is checked while still unsigned, before it is narrowed to int32 below.
        if (!hotbox_type_served(record.type)) {
            throw std::runtime_error("Hotbox type " + type_text(record.type) +
                                     " is not hosted (only 1, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, "
                                     "15, 16, 17 and 18; 00172400 / 00171ed0 cases 2, 4, 10)");
        }
        if (!key_in_range(record.id_high, record.id_low)) {
            throw std::runtime_error("Hotbox ID outside the registry key range of 0040c480");
        }
        const std::int32_t id = packed_id(record.id_high, record.id_low);
        // Ids must be unique among the boxes found by find_box, because links are resolved by id
        // alone.
        if (registry.find_box(id)) throw std::runtime_error("Duplicate hotbox ID");
        Hotbox box;
        box.bounds_min = {record.bounds_a.x, record.bounds_a.y, record.bounds_a.z};
        box.bounds_max = {record.bounds_b.x, record.bounds_b.y, record.bounds_b.z};
        if (!all_finite(box.bounds_min) || !all_finite(box.bounds_max)) {
            throw std::runtime_error("Nonfinite hotbox bounds");
        }
        box.type = static_cast<std::int32_t>(record.type);
        box.key_high = record.id_high;
        box.key_low = record.id_low;
        box.id = id;
        for (const PopulationReference& pair : record.associations)
            box.associations.emplace_back(pair.first, pair.second);
        box.value = static_cast<std::int32_t>(record.value_a);
        // Taken before the push, so it equals the index the box is about to get.
        box.population_index = static_cast<std::int32_t>(registry.boxes.size());
        // The transform holds nine rotation values followed by three of translation.
        std::copy_n(record.transform.begin(), 9, box.rotation.begin());
        std::copy_n(record.transform.begin() + 9, 3, box.translation.begin());
        // A box that is only moved places it as much as a rotated one does.
        box.has_transform = record.oriented || box.translation[0] != 0.0f ||
                                    box.translation[1] != 0.0f || box.translation[2] != 0.0f
                                ? 1
                                : 0;
        for (const PopulationReference& pair : record.links)
            box.link_pairs.emplace_back(pair.first, pair.second);
        // A record with an all-ones association starts disabled. Of the code here, link_messages
        // reads this flag, and only for leave actions.
        box.enabled = hotbox_has_all_ones_association(record) ? 0 : 1;
        box.armed = arm;
        if (box.has_transform) {
            const auto& r = box.rotation;
            const auto& t = box.translation;
            // Widens the 3x3 rotation and the translation to the 4x4 row layout that contains()
            // undoes.
            box.matrix = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0,
                          r[6], r[7], r[8], 0, t[0], t[1], t[2], 1};
            if (!all_finite(box.matrix)) throw std::runtime_error("Nonfinite hotbox transform");
            box.has_world_matrix = 1;
        }
        // Has to run before the push, so that find_box sees earlier boxes only.
        resolve_links(registry, box, ids);
        registry.boxes.push_back(std::move(box));
    }
    return registry;
}

// Keeps the records whose links resolve_links would accept for their type and drops the rest
// quietly, where build_hotbox_registry would raise. Types 9 and 13 to 17 are kept without a look
// at their links, and types without a case are dropped.
std::vector<PopulationHotbox> hostable_hotbox_records(std::span<const PopulationHotbox> records,
                                                      const HotboxHostIds& ids) {
    std::vector<PopulationHotbox> kept;
    std::vector<std::int32_t> kept_ids;
    for (const PopulationHotbox& record : records) {
        const std::uint32_t type = record.type;
        // True when no usable link is refused, so a record without links passes. Pairs outside the
        // key range are ignored, as in resolve_links.
        const auto every_target = [&](auto&& accepted) {
            for (const PopulationReference& link : record.links) {
                if (key_in_range(link.first, link.second) &&
                    !accepted(packed_id(link.first, link.second)))
                    return false;
            }
            return true;
        };
        bool keep = false;
        switch (type) {
            case 9:
            case 13:
            case 14:
            case 15:
            case 16:
            case 17:
                keep = true;
                break;
            case 5:
                keep = every_target([&](std::int32_t l) { return listed(ids.environments, l); });
                break;
            case 11:
                // kept_ids grows as the loop runs, so a link to a box counts only if that box came
                // earlier and was itself kept. A dropped box can in this way cause later ones to
                // be dropped too.
                keep = every_target(
                    [&](std::int32_t l) { return listed(kept_ids, l) || listed(ids.cameras, l); });
                break;
            case 1:
            case 3:
            case 6:
            case 7:
                // Boxes are not accepted as targets here, since resolve_links refuses them for
                // these types. World objects serve types 1, 6 and 7, and the type-3 target list
                // serves type 3.
                keep = every_target([&](std::int32_t l) {
                    return listed(ids.hosted_actors, l) ||
                           (type != 3 && listed(ids.world_objects, l)) ||
                           (type == 3 && listed(ids.type3_targets, l));
                });
                break;
            case 8:
            case 12:
            case 18:
                keep = every_target([&](std::int32_t l) {
                    return listed(kept_ids, l) || listed(ids.registered_objects, l);
                });
                break;
            default:
                break;
        }
        if (keep) {
            kept.push_back(record);
            kept_ids.push_back(static_cast<std::int32_t>(record.id));
        }
    }
    return kept;
}

// ---- Run-time boxes ---------------------------------------------------------------------

std::uint64_t HotboxRegistry::add_box(const char* what, std::int32_t type, std::int32_t spare_word,
                                      std::int32_t id, std::int32_t value, const HotboxPoint& min,
                                      const HotboxPoint& max) {
    // Checked before anything is changed. find_box passes over boxes that aren't live(), so the id
    // of such a box can be used again.
    if (find_box(id)) throw std::runtime_error(std::string(what) + std::to_string(id));
    Hotbox box;
    box.bounds_min = {min[0], min[1], min[2]};
    box.bounds_max = {max[0], max[1], max[2]};
    // A NaN corner would make containment depend on the NaN's sign bit.
    if (!all_finite(box.bounds_min) || !all_finite(box.bounds_max)) {
        throw std::runtime_error("Nonfinite hotbox bounds");
    }
    const auto key = static_cast<std::uint32_t>(id);
    box.type = type;
    // Splits the id the way packed_id joins it: 131077 gives high 2 and low 5. Going through
    // unsigned keeps the shift free of sign bits.
    box.key_high = key >> 16;
    box.key_low = key & 0xFFFFu;
    box.id = id;
    box.value = -1;
    box.enabled = 1;
    box.armed = 1;
    box.suppressed = 0;
    box.spare_word = spare_word;
    box.priority = 10;
    // The value argument becomes the single link, the target of later triggers, while box.value
    // stays -1. Nothing is resolved or checked here, unlike for boxes built from records.
    box.links = {value};
    boxes.push_back(std::move(box));
    return boxes.size() - 1;
}

// Makes the same type-3 box as add_runtime_box but doesn't enter it in runtime_list.
std::uint64_t HotboxRegistry::add_network_npc_box(std::int32_t id, std::int32_t value,
                                                  const HotboxPoint& min, const HotboxPoint& max) {
    return add_box("Network NPC hotbox ID already in the world: ", 3, 3, id, value, min, max);
}

// Type 18 makes the box a candidate for interaction_box, and interacting with it gives one
// trigger, aimed at value.
std::uint64_t HotboxRegistry::add_object_box(std::int32_t id, std::int32_t value,
                                             const HotboxPoint& min, const HotboxPoint& max) {
    return add_box("Object hotbox ID already in the world: ", 18, 0, id, value, min, max);
}

std::uint64_t HotboxRegistry::add_runtime_box(std::int32_t id, std::int32_t value,
                                              const HotboxPoint& min, const HotboxPoint& max) {
    const std::uint64_t index =
        add_box("Run-time hotbox ID already in the world: ", 3, 3, id, value, min, max);
    // If recording the index fails, the new box is taken out again, so no run-time box exists
    // without its entry in runtime_list. It is the last element, so pop_back removes exactly that
    // one.
    try {
        runtime_list.push_back(index);
    } catch (...) {
        boxes.pop_back();
        throw;
    }
    return index;
}

// Moves the index from inside to departed instead of just erasing it, so the next update_occupancy
// still reports the leave. An index that isn't inside is ignored.
void HotboxRegistry::drop_from_inside(HotboxOccupancy& occupancy, std::uint64_t index) const {
    const auto it = std::find(occupancy.inside.begin(), occupancy.inside.end(), index);
    if (it == occupancy.inside.end()) return;
    occupancy.inside.erase(it);
    occupancy.departed.push_back(index);
}

// Marks the box and keeps its slot, because erasing it would shift the indexes held in
// occupancies, linked_boxes and runtime_list. Only the occupancy passed in is adjusted. A second
// removal raises, as does an index out of range.
void HotboxRegistry::remove_box(HotboxOccupancy& occupancy, std::uint64_t index) {
    Hotbox& box = boxes.at(index);
    if (box.removed) throw std::runtime_error("00170db0: the box is not in the global list");
    box.removed = 1;
    drop_from_inside(occupancy, index);
}

std::optional<std::uint64_t> HotboxRegistry::find_box(std::int32_t id) const {
    for (std::uint64_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].live() && boxes[i].id == id) return i;
    }
    return std::nullopt;
}

// ---- Occupancy --------------------------------------------------------------------------

namespace {

// Types 5 and 18 are reported with class 1 and the others with class 2.
HotboxOccupancyChange change_of(const Hotbox& box, std::uint64_t index, std::uint8_t action) {
    const std::uint8_t box_class = box.type == 5 || box.type == 18 ? 1 : 2;
    return {index, action, box.type, box_class};
}

}  // namespace

// Reports leaves before enters: first boxes removed while occupied, then boxes no longer
// containing the point or no longer usable, then newly entered ones. With counting false the
// occupancy lists still change but the boxes' own counters do not.
std::vector<HotboxOccupancyChange> HotboxRegistry::update_occupancy(HotboxOccupancy& occupancy,
                                                                    const HotboxPoint& point,
                                                                    bool counting) {
    // Checked before any state changes, so a bad point leaves the cooldown and the lists as they
    // were.
    if (!all_finite(point)) throw std::runtime_error("Nonfinite hotbox query point");
    // The cooldown drops by 0.3 per call and stops at 0. The 10 set by interact is therefore used
    // up after 34 calls, as 33 take off only about 9.9.
    occupancy.cooldown = std::max(0.0f, sub_flush_denormal(occupancy.cooldown, 0.3f));
    std::vector<HotboxOccupancyChange> changes;
    const auto leave = [&](std::uint64_t index) {
        Hotbox& box = boxes.at(index);
        // The counter is held at 0 or above here and raised to at most 3 in the entry loop below.
        if (counting && box.occupancy > 0) --box.occupancy;
        changes.push_back(change_of(box, index, 2));
    };
    // Boxes removed while the actor was inside it are left first.
    for (const std::uint64_t index : occupancy.departed) leave(index);
    occupancy.departed.clear();
    // The kept indexes go into a separate list, because the loop is still walking
    // occupancy.inside.
    std::vector<std::uint64_t> still_inside;
    still_inside.reserve(occupancy.inside.size());
    for (const std::uint64_t index : occupancy.inside) {
        const Hotbox& box = boxes.at(index);
        if (box.contains(point) && box.usable()) {
            still_inside.push_back(index);
        } else {
            leave(index);
        }
    }
    occupancy.inside = std::move(still_inside);
    for (std::uint64_t index = 0; index < boxes.size(); ++index) {
        Hotbox& box = boxes[index];
        if (!box.usable() || !box.contains(point)) continue;
        // Boxes kept by the loop above are already in the list and must not be reported as entered
        // again.
        if (std::find(occupancy.inside.begin(), occupancy.inside.end(), index) !=
            occupancy.inside.end())
            continue;
        if (counting && box.occupancy < 3) ++box.occupancy;
        occupancy.inside.push_back(index);
        changes.push_back(change_of(box, index, 0));
    }
    return changes;
}

// Picks the box an interaction would use without changing anything; interact does the committing.
std::optional<std::uint64_t> HotboxRegistry::interaction_box(const HotboxOccupancy& occupancy,
                                                             std::int32_t priority_action) const {
    if (occupancy.cooldown > 0.0f) return std::nullopt;
    std::optional<std::uint64_t> best;
    for (const std::uint64_t index : occupancy.inside) {
        const Hotbox& box = boxes.at(index);
        if (!box.usable()) continue;
        // A usable type-12 box with one of these actions cancels the whole interaction, even if a
        // better box was already found or comes later in the list.
        if (box.type == 12 &&
            (priority_action == 7 || priority_action == 8 || priority_action == 10)) {
            return std::nullopt;
        }
        if (box.type != 8 && box.type != 12 && box.type != 18) continue;
        // The strict comparison lets the box entered first win a tie: priorities 10, 10 and 12
        // choose the third, while 10 and 10 choose the first.
        if (!best || box.priority > boxes[*best].priority) best = index;
    }
    return best;
}

HotboxInteraction HotboxRegistry::interact(HotboxOccupancy& occupancy, std::int32_t priority_action,
                                           bool multiplayer) {
    HotboxInteraction result;
    const auto chosen = interaction_box(occupancy, priority_action);
    if (!chosen) return result;
    const Hotbox& box = boxes[*chosen];
    // Triggers are built before the cooldown is set, so an exception leaves the occupancy
    // unchanged. A type-12 box gets none here; apply_hotbox_link_action builds its trigger.
    if (box.type == 8 || box.type == 18) result.triggers = object_triggers(*chosen);
    occupancy.cooldown = 10.0f;
    result.box = *chosen;
    result.found = true;
    result.multiplayer = box.type == 12 && multiplayer;
    return result;
}

// ---- Messages -----------------------------------------------------------------------------

std::vector<HotboxTrigger> HotboxRegistry::object_triggers(std::uint64_t index) const {
    const Hotbox& box = boxes.at(index);
    if (box.type != 8 && box.type != 18) {
        throw std::runtime_error("Hotbox +0x114 (00171c90) for a box of type " +
                                 std::to_string(box.type) + " (only 8 and 0x12)");
    }
    std::vector<HotboxTrigger> triggers;
    // Makes one trigger per link, in link order, and passes the link's position along. Links that
    // are boxes are included, by id.
    for (std::uint64_t i = 0; i < box.links.size(); ++i) {
        triggers.push_back({index, i, box.links[i], 4, box.value, box.id});
    }
    return triggers;
}

// Uses only the first link, so any further links of the box have no effect here.
HotboxTrigger apply_hotbox_link_action(const HotboxRegistry& registry, std::uint64_t index) {
    const Hotbox& box = registry.boxes.at(index);
    if (box.type != 12) {
        throw std::runtime_error("Hotbox +0x114 by HotboxMsg action 3 for a box of type " +
                                 std::to_string(box.type) + " is not hosted (only 12, 00171880)");
    }
    if (box.links.empty()) {
        throw std::runtime_error("Type-12 hotbox without a link (00171880 reads +68[0] unchecked)");
    }
    return {index, 0, box.links[0], 7, box.value, box.id};
}

// Type 1 enables its targets on enter and disables them on leave; type 6 acts only on enter and
// type 7 only on leave. A disabled box sends no leave messages, but enter messages don't depend on
// the flag.
std::vector<HotboxLinkMessage> HotboxRegistry::link_messages(std::uint64_t index,
                                                             std::uint8_t action) const {
    const Hotbox& box = boxes.at(index);
    std::uint8_t enable = 0;
    if (action == 0 && (box.type == 1 || box.type == 6)) {
        enable = 1;
    } else if (action == 2 && (box.type == 1 || box.type == 7) && box.enabled) {
        enable = 0;
    } else {
        return {};
    }
    std::vector<HotboxLinkMessage> messages;
    for (const std::int32_t target : box.links) messages.push_back({index, target, enable, 0, 0});
    return messages;
}

// Makes one trigger per link. A box made by add_runtime_box or add_network_npc_box has one link,
// the value it was given.
std::vector<HotboxType3Trigger> HotboxRegistry::type3_triggers(std::uint64_t index) const {
    const Hotbox& box = boxes.at(index);
    if (box.type != 3) {
        throw std::runtime_error("Type-3 enter triggers of a box of type " +
                                 std::to_string(box.type));
    }
    std::vector<HotboxType3Trigger> triggers;
    for (const std::int32_t target : box.links) triggers.push_back({index, target, 0, 0, box.id});
    return triggers;
}

std::optional<HotboxEnvironmentAction> HotboxRegistry::environment_action(
    std::uint64_t index, std::uint8_t action) const {
    const Hotbox& box = boxes.at(index);
    if (box.type != 5) return std::nullopt;
    // Entering names the first environment and does nothing without one. Leaving needs no link and
    // always gives the action with 0 as its environment.
    if (action == 0 && !box.links.empty())
        return HotboxEnvironmentAction{0, static_cast<std::uint32_t>(box.links[0])};
    if (action == 2) return HotboxEnvironmentAction{1, 0};
    return std::nullopt;
}

std::optional<HotboxCameraSwitch> HotboxRegistry::camera_switch(std::uint64_t index,
                                                                std::uint8_t action) const {
    const Hotbox& box = boxes.at(index);
    // The links can be earlier boxes as well as cameras, so camera_first has to be set before
    // links[0] may be read as a camera.
    if (box.type != 11 || !box.camera_first || box.links.empty()) return std::nullopt;
    const auto camera = static_cast<std::uint32_t>(box.links[0]);
    if (action == 0) return HotboxCameraSwitch{1, camera};
    if (action == 2) return HotboxCameraSwitch{0, camera};
    return std::nullopt;
}

std::optional<HotboxActorEvent> HotboxRegistry::actor_event(std::uint64_t index,
                                                            std::uint8_t action) const {
    const Hotbox& box = boxes.at(index);
    // Action 3 raises, while other actions besides 0 and 2 give no event.
    if (action == 3)
        throw std::runtime_error("Hotbox event payload 3 (virtual +0x114) is not hosted");
    if (action != 0 && action != 2) return std::nullopt;
    if (!hotbox_type_served(box.type)) {
        throw std::runtime_error("Hotbox type " + std::to_string(box.type) +
                                 " events are not hosted");
    }
    switch (box.type) {
        case 8:
        case 9:
        case 12:
        case 13:
        case 14:
        case 18:
            return HotboxActorEvent{box.type, action, box.value};
        case 15:
        case 16:
            // Leaving a jump zone reports the box's own value, whereas entering reports the id of
            // the first linked box. linked_boxes is read rather than links because an index into
            // boxes is needed.
            if (action == 2) return HotboxActorEvent{box.type, 2, box.value};
            if (box.linked_boxes.empty()) {
                throw std::runtime_error(
                    "Jump-zone hotbox without a link (00172898 reads link 0 unchecked)");
            }
            return HotboxActorEvent{box.type, 0, boxes.at(box.linked_boxes[0]).id};
        default:
            return std::nullopt;
    }
}

// Gives a box centred on the actor from the size of its model; an off-centre model doesn't shift
// it. For a model from -3 to 3 on axis 0 and centre 10, the extent 6 is halved to a reach of 3,
// giving 7 to 13; with wide it stays 6, giving 4 to 16.
HotboxBounds runtime_hotbox_bounds(const HotboxPoint& centre, const HotboxPoint& model_min,
                                   const HotboxPoint& model_max, bool wide) {
    if (!all_finite(centre) || !all_finite(model_min) || !all_finite(model_max)) {
        throw std::runtime_error(
            "Run-time hotbox bounds from a non-finite actor transform or model bounds");
    }
    std::array<float, 4> extent{};
    for (int k = 0; k < 4; ++k) extent[k] = sub_flush_denormal(model_max[k], model_min[k]);
    // Axis 2 is halved even with wide, so the flag doesn't change that reach.
    extent[2] = div_flush_denormal(extent[2], 2.0f);
    if (!wide) {
        for (const int k : {0, 1, 3}) extent[k] = div_flush_denormal(extent[k], 2.0f);
    }
    // Small models still get a reach of at least 2.5 on axes 0 and 1 and 4 on axis 2. The fourth
    // component has no minimum, so equal fourth components in the model bounds leave the centre's
    // value in both corners.
    const std::array<float, 4> reach{std::max(2.5f, extent[0]), std::max(2.5f, extent[1]),
                                     std::max(4.0f, extent[2]), extent[3]};
    HotboxBounds bounds;
    for (int k = 0; k < 4; ++k) {
        bounds.min[k] = sub_flush_denormal(centre[k], reach[k]);
        bounds.max[k] = add_flush_denormal(centre[k], reach[k]);
    }
    return bounds;
}

}  // namespace tovik
