/*
 * Gives the combat one flat index space over four sorts of level objects: event objects,
 * population objects, hotboxes and sounds. An index is a sort's base plus a position in that
 * sort's list. combat_host_index_of_id finds the index of an object ID, and combat_host_object
 * reads the object's current state into a fresh CombatHostObject at each call. Separately,
 * update_nie_collision_owners carries the event objects' world matrices into their collision
 * geometry and records which of them collide; it keeps its state in the owners, so it has to run
 * again whenever event objects may have moved or switched.
 */
#include "combat_host_objects.h"

#include <algorithm>
#include <stdexcept>

#include "host_slot.h"
#include "hotbox_registry.h"
#include "ni_event_world.h"
#include "sound_objects.h"

namespace tovik::play {

namespace {

// Row 3 of the result holds the translation, which is why callers take an object's position from
// world[3].
ZhMatrix host_object_matrix(const PopulationVec3& position, const PopulationBasis& basis) {
    return object_transform({position.x, position.y, position.z}, basis);
}

void set_bounds(CombatHostObject& object, const WxmBounds& bounds) {
    object.bounds_min = bounds.min;
    object.bounds_max = bounds.max;
    object.has_bounds = true;
}

std::optional<CombatHostObject> sound_host_object(const CombatHostWorld& world,
                                                  const PopulationSoundObject& record) {
    // With no sound host the list is empty, so the search below fails and raises before the null
    // pointer could be used for the state.
    const auto& known = world.sound_objects == nullptr
                            ? std::vector<PopulationSoundObject>{}
                            : world.sound_objects->records();
    bool found = false;
    for (const PopulationSoundObject& r : known) found = found || r.id == record.id;
    if (!found) {
        throw std::runtime_error("SND " + std::to_string(record.id) +
                                 " as a combat object: the sound objects are not hosted (00212ee0)");
    }
    const SoundGOBJState& state = world.sound_objects->state(record.id);
    CombatHostObject object;
    object.object_id = record.id;
    object.enabled = state.enabled;
    object.present = state.present;
    object.world = host_object_matrix(record.position, record.basis);
    object.position = object.world[3];
    // The bounds serve only the target point here: set_bounds is not called, so a sound never
    // reports a box of its own. Without a sound_bounds callback, wxm_bounds_of gets an empty
    // optional.
    const std::optional<WxmBounds> bounds =
        world.sound_bounds ? world.sound_bounds(record) : std::nullopt;
    object.target_point = wxm_bounds_of(object.world, bounds);
    object.sound_or_ni_marker = 1;
    return object;
}

std::optional<CombatHostObject> nie_host_object(const CombatHostWorld& world, std::uint32_t id) {
    if (world.ni_world == nullptr) return std::nullopt;
    const NiEventWorld& ni = *world.ni_world;
    CombatHostObject object;
    object.object_id = id;
    // Health is optional: without a map, or an entry in it, the field keeps its default. A missing
    // node matrix further down raises instead, since position and world both depend on it.
    if (world.nie_health != nullptr) {
        if (const auto h = world.nie_health->find(id); h != world.nie_health->end()) {
            object.health = h->second;
        }
    }
    object.enabled = ni.collidable(id);
    object.present = ni.present(id);
    const std::optional<ZhMatrix> node = ni.node_world(id);
    if (!node) {
        throw std::runtime_error("NIE " + std::to_string(id) +
                                 " as a combat object: its +50 world is not established (" +
                                 ni.node_reason(id) + ")");
    }
    object.world = *node;
    object.position = node->at(3);
    object.target_point = ni.bounds_position(id);
    const std::uint32_t kind = ni.kind(id);
    // Bounds are demanded only from these kinds, and only while the object is switched on, present
    // and collidable. In any other state the object is returned without a box, and missing bounds
    // raise nothing.
    const bool bounded_kind = kind == 1 || kind == 2 || kind == 3 || kind == 6;
    if (ni.switched_on(id) && object.present && object.enabled && bounded_kind) {
        const WxmBounds* bounds = nullptr;
        // Kind 2 skips the map even if it holds an entry, so in this state it ends in the error
        // below.
        if (kind != 2 && world.nie_bounds != nullptr) {
            if (const auto entry = world.nie_bounds->find(id); entry != world.nie_bounds->end()) {
                bounds = &entry->second;
            }
        }
        if (bounds == nullptr) {
            throw std::runtime_error("0023a250: the bounds of NIE " + std::to_string(id) +
                                     " (its asset's vt+88) are not hosted");
        }
        set_bounds(object, *bounds);
    }
    object.sound_or_ni_marker = 1;
    return object;
}

CombatHostObject hotbox_host_object(const Hotbox& box) {
    CombatHostObject object;
    // Hotbox IDs are signed, so -1 becomes 4294967295 here; combat_host_index_of_id casts back
    // before its search, which keeps such IDs matching.
    object.object_id = static_cast<std::uint32_t>(box.id);
    object.enabled = box.enabled != 0;
    object.present = box.armed != 0;
    object.third_flag = box.suppressed != 0;
    const std::array<float, 16> m = box.world_matrix();
    for (std::size_t r = 0; r < 4; ++r) {
        // The box's matrix is flat and row by row: row 3, column 1 is m[13].
        for (std::size_t c = 0; c < 4; ++c) object.world[r][c] = m[r * 4 + c];
    }
    object.position = box.object_position();
    object.target_point = object.position;
    object.bounds_min = {box.bounds_min[0], box.bounds_min[1], box.bounds_min[2], 1.0f};
    object.bounds_max = {box.bounds_max[0], box.bounds_max[1], box.bounds_max[2], 1.0f};
    object.has_bounds = true;
    return object;
}

// The caller must have checked that the population exists and that gob lies within its object
// list; neither is checked again here.
CombatHostObject gob_host_object(const CombatHostWorld& world, std::uint64_t gob) {
    const PopulationObject& record = world.population->objects[gob];
    CombatHostObject object;
    object.object_id = record.id;
    // Kinds 2 and 3 take their matrix from the moved_placement callback rather than from the
    // placement in the population record.
    object.world = (record.kind == 2 || record.kind == 3)
                       ? host_slot(world.moved_placement, "CombatHostWorld", "moved_placement")(record)
                       : host_object_matrix(record.position, record.basis);
    object.position = object.world[3];
    // The session's GOB callbacks are called unchecked by the console; an
    // empty one is the standard library's bad call.
    object.health = world.gob_health(gob);
    object.enabled = world.gob_enabled(gob);
    object.present = world.gob_present(gob);
    object.target_point = world.gob_target_point(gob);
    if (world.gob_bounds) {
        if (const std::optional<WxmBounds> bounds = world.gob_bounds(gob)) set_bounds(object, *bounds);
    }
    return object;
}

}  // namespace

// Each test knows only the lower end of its range, so the bases must be tried from highest to
// lowest; otherwise a sound index would be taken for a lower sort. An index past the end of its
// own list gives nothing and does not fall through to the next range.
std::optional<CombatHostObject> combat_host_object(const CombatHostWorld& world,
                                                   std::uint64_t index) {
    if (world.population == nullptr) return std::nullopt;
    const Population& population = *world.population;
    if (index >= kSoundHostBase) {
        const std::uint64_t i = index - kSoundHostBase;
        if (i >= population.sound_objects.size()) return std::nullopt;
        return sound_host_object(world, population.sound_objects[i]);
    }
    if (index >= kHotboxHostBase) {
        const std::uint64_t i = index - kHotboxHostBase;
        if (world.hotboxes == nullptr || i >= world.hotboxes->boxes.size()) return std::nullopt;
        return hotbox_host_object(world.hotboxes->boxes[i]);
    }
    if (index >= kGobHostBase) {
        const std::uint64_t i = index - kGobHostBase;
        if (i >= population.objects.size()) return std::nullopt;
        return gob_host_object(world, i);
    }
    if (index >= kNieHostBase) {
        const std::uint64_t i = index - kNieHostBase;
        if (i >= population.event_objects.size()) return std::nullopt;
        return nie_host_object(world, population.event_objects[i].id);
    }
    return std::nullopt;
}

// The inverse of combat_host_object: an ID found at event_objects[2] gives kNieHostBase + 2. If
// sorts share an ID, the first match wins, in the order population objects, event objects, sounds,
// hotboxes.
std::optional<std::uint64_t> combat_host_index_of_id(const CombatHostWorld& world, std::uint32_t id) {
    if (world.population == nullptr) return std::nullopt;
    const Population& population = *world.population;
    for (std::size_t i = 0; i < population.objects.size(); ++i)
        if (population.objects[i].id == id) return kGobHostBase + i;
    for (std::size_t i = 0; i < population.event_objects.size(); ++i)
        if (population.event_objects[i].id == id) return kNieHostBase + i;
    for (std::size_t i = 0; i < population.sound_objects.size(); ++i)
        if (population.sound_objects[i].id == id) return kSoundHostBase + i;
    if (world.hotboxes != nullptr)
        if (const std::optional<std::uint64_t> box = world.hotboxes->find_box(static_cast<std::int32_t>(id)))
            return kHotboxHostBase + *box;
    return std::nullopt;
}

namespace {

// A NaN in either counts as a change.
bool same_world(const ZhMatrix& a, const ZhMatrix& b) {
    // The comparison is exact, without tolerance, so the slightest drift moves the geometry again.
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (!(a[r][c] == b[r][c])) return false;
        }
    }
    return true;
}

void trace_when(std::ostream& trace, std::int64_t frame) {
    if (frame < 0) {
        trace << "at load";
    } else {
        trace << "at frame " << frame;
    }
}

}  // namespace

// Needs a valid trace stream once the event world and owners are set. An owner whose node has no
// matrix keeps its last placement, but its colliding state is still brought up to date.
void update_nie_collision_owners(NieCollisionWorld& world, std::int64_t frame) {
    if (world.ni_world == nullptr || world.owners == nullptr) return;
    const NiEventWorld& ni = *world.ni_world;
    std::ostream& trace = *world.trace;
    for (NieCollisionOwner& owner : *world.owners) {
        const std::optional<ZhMatrix> node = ni.node_world(owner.id);
        if (node && (!owner.has_transform || !same_world(*node, owner.last_world))) {
            host_slot(world.move_geometry, "NieCollisionWorld", "move_geometry")(owner.geometry,
                                                                                 *node);
            // The first placement is not counted as a move: an owner placed once and then shifted
            // twice has moves at 2.
            if (owner.has_transform) {
                ++owner.moves;
            } else {
                // The extremes start inverted so that the first vertex replaces both. An owner
                // without vertices prints these start values as its span.
                std::array<float, 3> low{1e30f, 1e30f, 1e30f};
                std::array<float, 3> high{-1e30f, -1e30f, -1e30f};
                for (const std::array<float, 3>& v : owner.vertices) {
                    for (std::size_t a = 0; a < 3; ++a) {
                        // Vertices are row vectors: with an identity basis and a translation of 10
                        // along x, a vertex at x = 2 lands at 12.
                        const float w = v[0] * (*node)[0][a] + v[1] * (*node)[1][a] +
                                        v[2] * (*node)[2][a] + (*node)[3][a];
                        low[a] = std::min(low[a], w);
                        high[a] = std::max(high[a], w);
                    }
                }
                trace << "NIE COL " << owner.id << " (" << owner.name
                      << ") owner: the NIE's +50 world, at (" << (*node)[3][0] << ", "
                      << (*node)[3][1] << ", " << (*node)[3][2] << ") ";
                trace_when(trace, frame);
                trace << "; its " << owner.vertices.size() << " vertices span (" << low[0] << ", "
                      << low[1] << ", " << low[2] << ") - (" << high[0] << ", " << high[1] << ", "
                      << high[2] << ")\n";
            }
            // Stored only after move_geometry returns, so if that throws, the next call still sees
            // a change and tries again.
            owner.last_world = *node;
            owner.has_transform = true;
        }
        const bool on = ni.switched_on(owner.id);
        const bool present = ni.present(owner.id);
        const bool colliding = on && present && ni.collidable(owner.id);
        // Only a change is traced. This follows the placement step, so the move count printed
        // already includes a move made in this same call.
        if (colliding != owner.colliding) {
            trace << "NIE COL " << owner.id << " (" << owner.name
                  << (colliding ? ") collides" : ") stops colliding") << " (0023fed0: +dc "
                  << (on ? 1 : 0) << ", +2d " << (present ? 1 : 0) << ") ";
            trace_when(trace, frame);
            trace << ", " << owner.moves << " owner moves so far\n";
            owner.colliding = colliding;
        }
    }
}

}  // namespace tovik::play
