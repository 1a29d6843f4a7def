#pragma once
// The level's trigger volumes as one actor watches them: the registry built
// from the population's BOX records (checked so that every type and link can
// be served), the boxes added at run time around network NPCs, objects and
// run-time actors, and the occupancy queries the actor simulation asks each
// frame. The queries only compute records; delivering them is the actor
// simulation's work.
//
// Box geometry follows the console's single-precision rule: every
// intermediate that would be denormal becomes a zero of the same sign.
// Boxes are never erased: removal only marks them, so indices held by
// occupancy states and events stay valid for the registry's life.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "population.h"

namespace tovik {

using HotboxPoint = std::array<float, 4>;

struct Hotbox {
    std::int32_t type = 0;
    std::uint32_t key_high = 0;
    std::uint32_t key_low = 0;
    std::int32_t id = 0;
    // A pair of two all-ones words disables the box.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> associations;
    std::int32_t value = 0;  // -1 for boxes added at run time
    // The record's position in the population's box section; -1 for boxes
    // added at run time.
    std::int32_t population_index = -1;
    std::array<float, 3> bounds_min{};
    std::array<float, 3> bounds_max{};
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
    std::array<float, 3> translation{};
    std::uint8_t has_transform = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> link_pairs;
    std::uint8_t enabled = 1;
    std::uint8_t armed = 0;
    std::uint8_t suppressed = 0;
    std::int32_t spare_word = 0;
    std::int32_t occupancy = 0;  // counted occupants, 0..3
    std::int32_t priority = 10;  // the highest wins an interaction
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint8_t has_world_matrix = 0;
    std::vector<std::uint64_t> linked_boxes;  // registry indices of earlier boxes
    std::vector<std::int32_t> links;          // every accepted target id, in file order
    std::optional<std::string> text_value;
    std::uint8_t camera_first = 0;  // type 11: the first link is a camera
    std::uint8_t removed = 0;

    bool live() const { return removed == 0; }
    bool usable() const { return live() && enabled != 0 && armed != 0 && suppressed == 0; }

    // The world matrix, or the identity when the box has none.
    std::array<float, 16> world_matrix() const;
    // The centre of the bounds carried through the world matrix, or
    // (0, 0, 0, 1) without one.
    HotboxPoint object_position() const;
    // Faces count as inside; a difference of -0 counts as outside.
    bool contains(const HotboxPoint& point) const;
};

// The level's ids that links may name.
struct HotboxHostIds {
    std::vector<std::int32_t> registered_objects;
    std::vector<std::int32_t> hosted_actors;
    std::vector<std::int32_t> cameras;
    std::vector<std::int32_t> environments;
    std::vector<std::int32_t> world_objects;  // take enable and disable messages
    std::vector<std::int32_t> type3_targets;
};

// ---- Occupancy records -----------------------------------------------------------

struct HotboxOccupancy {
    float cooldown = 0;
    std::vector<std::uint64_t> inside;  // in order of entry
    // Boxes removed while the actor was inside: the next update reports them
    // left.
    std::vector<std::uint64_t> departed;
};

struct HotboxOccupancyChange {
    std::uint64_t box = 0;
    std::uint8_t action = 0;  // 0 entered, 2 left
    std::int32_t type = 0;
    std::uint8_t box_class = 0;  // 1 for types 5 and 18, 2 for the others
    bool operator==(const HotboxOccupancyChange&) const = default;
};

struct HotboxTrigger {
    std::uint64_t box = 0;
    std::uint64_t link_position = 0;
    std::int32_t target = 0;
    std::int32_t message = 0;  // 4 object trigger, 7 action 3
    std::int32_t value = 0;
    std::int32_t box_id = 0;
    bool operator==(const HotboxTrigger&) const = default;
};

struct HotboxLinkMessage {
    std::uint64_t box = 0;
    std::int32_t target = 0;
    std::uint8_t enable = 0;
    std::int32_t zero = 0;
    std::int32_t listing = 0;  // the console's listing flag: 0 in every message sent
    bool operator==(const HotboxLinkMessage&) const = default;
};

struct HotboxType3Trigger {
    std::uint64_t box = 0;
    std::int32_t target = 0;
    std::int32_t zero0 = 0;
    std::int32_t zero1 = 0;
    std::int32_t box_id = 0;
    bool operator==(const HotboxType3Trigger&) const = default;
};

struct HotboxEnvironmentAction {
    std::uint8_t kind = 0;  // 0 switch to the environment, 1 switch back
    std::uint32_t environment = 0;
    bool operator==(const HotboxEnvironmentAction&) const = default;
};

struct HotboxCameraSwitch {
    std::uint8_t on = 0;
    std::uint32_t camera = 0;
    bool operator==(const HotboxCameraSwitch&) const = default;
};

struct HotboxActorEvent {
    std::int32_t type = 0;
    std::uint8_t action = 0;
    std::int32_t value = 0;
    bool operator==(const HotboxActorEvent&) const = default;
};

struct HotboxInteraction {
    std::uint64_t box = 0;
    bool found = false;
    std::vector<HotboxTrigger> triggers;
    bool multiplayer = false;
};

// ---- The registry -------------------------------------------------------------------

class HotboxRegistry {
public:
    std::vector<Hotbox> boxes;                // an index never changes
    std::vector<std::uint64_t> runtime_list;  // boxes added by add_runtime_box

    std::uint64_t add_network_npc_box(std::int32_t id, std::int32_t value, const HotboxPoint& min,
                                      const HotboxPoint& max);
    std::uint64_t add_object_box(std::int32_t id, std::int32_t value, const HotboxPoint& min,
                                 const HotboxPoint& max);
    std::uint64_t add_runtime_box(std::int32_t id, std::int32_t value, const HotboxPoint& min,
                                  const HotboxPoint& max);
    void remove_box(HotboxOccupancy& occupancy, std::uint64_t index);
    std::optional<std::uint64_t> find_box(std::int32_t id) const;

    // Leave pass, then enter pass; returns the changes in the order made.
    std::vector<HotboxOccupancyChange> update_occupancy(HotboxOccupancy& occupancy,
                                                        const HotboxPoint& point, bool counting);
    HotboxInteraction interact(HotboxOccupancy& occupancy, std::int32_t priority_action,
                               bool multiplayer);
    std::optional<std::uint64_t> interaction_box(const HotboxOccupancy& occupancy,
                                                 std::int32_t priority_action) const;
    std::vector<HotboxTrigger> object_triggers(std::uint64_t index) const;
    std::vector<HotboxLinkMessage> link_messages(std::uint64_t index, std::uint8_t action) const;
    std::vector<HotboxType3Trigger> type3_triggers(std::uint64_t index) const;
    std::optional<HotboxEnvironmentAction> environment_action(std::uint64_t index,
                                                              std::uint8_t action) const;
    std::optional<HotboxCameraSwitch> camera_switch(std::uint64_t index, std::uint8_t action) const;
    std::optional<HotboxActorEvent> actor_event(std::uint64_t index, std::uint8_t action) const;
    // Whether the walk from `from` to `to` (both raised by 0.5) runs through
    // 1.0 or more of a type-9 box that holds neither end; removed boxes
    // are no longer in the level.
    bool segment_crosses_type9_box(const HotboxPoint& from, const HotboxPoint& to) const;

private:
    std::uint64_t add_box(const char* what, std::int32_t type, std::int32_t spare_word,
                          std::int32_t id, std::int32_t value, const HotboxPoint& min,
                          const HotboxPoint& max);
    void drop_from_inside(HotboxOccupancy& occupancy, std::uint64_t index) const;
};

bool hotbox_type_served(std::int64_t type);

HotboxRegistry build_hotbox_registry(std::span<const PopulationHotbox> records, std::uint8_t arm,
                                     const HotboxHostIds& ids);

// The records whose types and links can be served, the others dropped.
std::vector<PopulationHotbox> hostable_hotbox_records(std::span<const PopulationHotbox> records,
                                                      const HotboxHostIds& ids);

// Action 3 of a type-12 box: one trigger to its first link.
HotboxTrigger apply_hotbox_link_action(const HotboxRegistry& registry, std::uint64_t index);

struct HotboxBounds {
    HotboxPoint min{};
    HotboxPoint max{};
    bool operator==(const HotboxBounds&) const = default;
};

// A box around an actor at `centre` whose model spans [model_min, model_max].
HotboxBounds runtime_hotbox_bounds(const HotboxPoint& centre, const HotboxPoint& model_min,
                                   const HotboxPoint& model_max, bool wide);

}  // namespace tovik
