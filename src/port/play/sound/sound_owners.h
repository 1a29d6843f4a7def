#pragma once
// The owners of game sounds in a level. The game sound manager knows an owner
// only as a 32-bit key and asks the sound host for its serial, view, state
// and lip sync; these lookups answer from the level's live objects: the
// player, other actors, population objects, scene nodes, event objects,
// sound objects and fire zones.
//
// The level's worlds reach the lookups through `SoundOwnerWorld`, a bundle of
// small queries that play fills at level set-up; a query that is needed but
// not filled raises "Sound owners: <what> is not set".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game_sound_host.h"
#include "morph_host.h"

namespace tovik {
class SoundTrmHost;
}

namespace tovik::play {

// A query of a bundle that play fills; unfilled, it raises
// "<area>: <what> is not set".
template <typename Query>
const Query& required_query(const Query& query, std::string_view area, std::string_view what) {
    if (!query) {
        throw std::runtime_error(std::string(area) + ": " + std::string(what) + " is not set");
    }
    return query;
}

// One live entry of the play session's actor table.
struct ActorTableEntry {
    bool live = false;
    std::uint32_t full_key = 0;  // low 24 bits: the object key
    std::uint64_t actor_index = 0;
};

// What the lookups read of an actor's simulation.
struct SoundOwnerActor {
    std::array<std::uint8_t, 3> root{};  // enabled, present, retired
    bool has_published_position = false;
    std::array<float, 4> position{};          // published
    std::array<float, 4> current_position{};  // working
    std::uint8_t life_state = 0;              // 0 alive, 2 dying, 3 dead
};

// One record of the population's objects (GOBs), in the population's order.
struct SoundPopulationRecord {
    std::uint32_t key = 0;
    std::string name;
    std::uint32_t type = 0;              // 2 pathed object, 3 lift
    std::array<float, 4> translation{};  // of the record's transform
};

// A sound object's (SND) state and the translation of its record's transform.
struct SoundObjectOwner {
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::array<float, 4> translation{};
};

// A fire zone's lifecycle bytes.
struct FireZoneOwner {
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
};

// The animated character of an owner, as far as lip sync goes.
class SoundFigure {
public:
    virtual ~SoundFigure() = default;
    virtual void start_speech(const SpeechChannels& channels, std::int32_t start_time) = 0;
    virtual void stop_speech() = 0;
};

struct SoundFigureEntry {
    bool in_use = false;
    std::uint64_t actor_index = 0;
    SoundFigure* figure = nullptr;
};

using SoundObjectMap = std::unordered_map<std::uint32_t, std::size_t>;

struct SoundOwnerWorld {
    // The actor world and its table.
    std::uint32_t player_key = 0;
    std::vector<ActorTableEntry> actor_table;
    std::function<bool(std::uint64_t)> actor_deleted;
    std::function<SoundOwnerActor(std::uint64_t)> actor;

    // Population objects.
    std::shared_ptr<const SoundObjectMap> object_map;
    std::vector<SoundPopulationRecord> population;
    std::unordered_map<std::uint32_t, bool> object_enabled;  // absent: enabled
    std::function<std::array<float, 4>(std::uint32_t)> path_receiver_position;
    std::function<std::optional<std::array<float, 4>>(std::uint32_t)> lift_position;
    // Empty until the zone tracker exists.
    std::function<bool(std::uint32_t)> zone_active;

    // Scene nodes, sound objects and fire-zone owners.
    std::unordered_set<std::uint32_t> node_keys;
    std::unordered_set<std::uint32_t> sound_object_keys;
    std::unordered_set<std::uint32_t> fire_zone_keys;
    bool sound_objects_constructed = false;
    std::function<SoundObjectOwner(std::uint32_t)> sound_object;
    // Empty while the combat session has no throws; none for an unknown key.
    std::function<std::optional<FireZoneOwner>(std::uint32_t)> fire_zone_of;

    // The event-object world.
    std::function<bool(std::uint32_t)> event_contains;
    std::function<bool(std::uint32_t)> event_collidable;
    std::function<std::uint8_t(std::uint32_t)> event_present;
    std::function<std::array<float, 4>(std::uint32_t)> event_node_position;

    // The combat world's object health; none for a key without health.
    std::function<std::optional<float>(std::uint32_t)> object_health;

    // Figures for lip sync.
    SoundFigure* player_figure = nullptr;
    std::vector<SoundFigureEntry> figures;
    std::int32_t lip_sync_start = 0;
};

struct SoundOwnerActorRef {
    std::uint64_t actor_index = 0;
    std::uint32_t full_key = 0;
    bool operator==(const SoundOwnerActorRef&) const = default;
};

// Key to index in the records; a repeated key keeps its first index.
std::shared_ptr<const SoundObjectMap> build_sound_object_map(
    std::span<const SoundPopulationRecord> records);

// 3 (dead) when the health truncates to zero, else 0.
std::uint8_t object_damage_state(float health);

class SoundOwners {
public:
    explicit SoundOwners(const SoundOwnerWorld& world) : world_(world) {}

    SoundOwnerActorRef find_sound_owner_actor(std::uint32_t key, std::string_view subject) const;
    SoundFigure& find_sound_owner_figure(std::uint32_t key, std::string_view subject) const;
    std::optional<std::size_t> sound_object_index(std::uint32_t key) const;

    std::uint32_t on_owner_serial(std::uint32_t key) const;
    GameSoundOwnerView on_owner_view(std::uint32_t key) const;
    std::uint8_t on_owner_state(std::uint32_t key) const;
    std::uint32_t on_quip_lip_sync(std::uint32_t key, const std::string& name,
                                   std::span<const std::uint8_t> lpd) const;
    std::uint32_t on_owner_value(std::uint32_t key) const;

    // Sets the host's owner callbacks to these lookups; they must outlive
    // the host's use of them.
    void install(SoundTrmHost& host) const;

private:
    bool in_population(std::uint32_t key) const;
    bool is_event_object(std::uint32_t key) const;
    bool is_object_owner(std::uint32_t key) const;
    std::uint8_t object_enabled(std::uint32_t key) const;
    GameSoundOwnerView population_view(std::uint32_t key, std::size_t index) const;

    const SoundOwnerWorld& world_;
};

}  // namespace tovik::play
