/*
 * Turns object IDs into 64-bit keys by scanning a family's record list and adding the position
 * found to that family's base. Population, event and sound lookups share one linear scan, while
 * hotboxes ask their registry. A tank target tries the world actors before these keys. Nothing is
 * cached, so a key stands for a list position at the time of the call.
 */
#include "combat_object_keys.h"

#include <stdexcept>

#include "actor_world.h"
#include "combat_play.h"
#include "hotbox_registry.h"
#include "level_npc_figures.h"

namespace tovik::play {
namespace {

// A family has room for 0x10000000 positions before the next base: event position 0x10000000 would
// already give 0xb0000000, the key of population object 0.
constexpr std::uint64_t kEventObjectKey = 0xa0000000;
constexpr std::uint64_t kPopulationObjectKey = 0xb0000000;
constexpr std::uint64_t kHotboxKey = 0xf0000000;
// This base needs 33 bits, so keys must stay 64-bit; cut to 32 bits, a sound key would shrink to
// its bare position.
constexpr std::uint64_t kSoundObjectKey = 0x100000000;

template <typename Record>
std::optional<std::uint64_t> first_with_id(const std::vector<Record>& records, std::uint32_t id,
                                           std::uint64_t base) {
    // A match in the third record with base 0xb0000000 gives 0xb0000002.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].id == id) return base + i;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> script_object_key(const Population& population, std::uint32_t id,
                                               bool event_objects) {
    if (const auto key = first_with_id(population.objects, id, kPopulationObjectKey)) return key;
    if (event_objects) return first_with_id(population.event_objects, id, kEventObjectKey);
    return std::nullopt;
}

std::optional<std::uint64_t> event_object_key(const Population& population, std::uint32_t id) {
    return first_with_id(population.event_objects, id, kEventObjectKey);
}

std::optional<std::uint64_t> hotbox_key(const HotboxRegistry& hotboxes, std::uint32_t id) {
    const std::optional<std::uint64_t> index = hotboxes.find_box(static_cast<std::int32_t>(id));
    if (!index) return std::nullopt;
    return kHotboxKey + *index;
}

std::optional<std::uint64_t> sound_object_key(const Population& population, std::uint32_t id,
                                              bool built) {
    if (!built) return std::nullopt;
    return first_with_id(population.sound_objects, id, kSoundObjectKey);
}

std::optional<TankObjectRef> tank_target(const CombatPlaySession& session,
                                         const Population& population, std::uint32_t id,
                                         bool event_objects) {
    // Handle 0 counts as no actor here and sends the search on to the population and event lists.
    if (const std::uint64_t actor = session.actor_of(static_cast<std::int32_t>(id)); actor != 0)
        return TankObjectRef{actor, id};
    if (const auto key = script_object_key(population, id, event_objects)) return TankObjectRef{*key, id};
    return std::nullopt;
}

const NiEventWorld& tank_event_objects(const NiEventWorld* world) {
    if (world == nullptr)
        throw std::runtime_error("Tank: the NI event objects are not hosted (--objects --mission-scripts)");
    return *world;
}

std::optional<std::uint64_t> object_actor_index(const ActorWorld& world,
                                                const std::vector<std::int32_t>& actor_ids,
                                                std::int32_t id) {
    // The ID list and the world may differ in length, so the scan stops at the shorter of the two.
    for (std::uint64_t i = 0; i < actor_ids.size() && i < world.size(); ++i)
        if (actor_ids[i] == id && !world.deleted(i) && world.traversable(i)) return i;
    return std::nullopt;
}

std::int32_t player_region_slot(const std::array<std::int32_t, 4>& regions, std::int32_t slot) {
    if (slot < 0 || slot > 3)
        throw std::runtime_error("NPC perception: player region slot outside 004ed9c0");
    return regions[static_cast<std::size_t>(slot)];
}

}  // namespace tovik::play
