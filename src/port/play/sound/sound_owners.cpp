/*
 * Answers the sound host's questions about the object a sound belongs to: its current serial, its
 * view (flags, kind and position), its damage or life state, and the figure whose lips move. The
 * queries for serial, view and state first test whether the key is a non-actor object and turn to
 * the actor table last, because that lookup throws when it finds nothing. The speech queries go
 * straight to the actor and its figure. What they know comes from the session's world of tables
 * and callbacks, and `install` ties them to the host's slots.
 */
#include "sound_owners.h"

#include <stdexcept>

#include "morph_resources.h"
#include "sound_trm_host.h"

namespace tovik::play {

namespace {

// Hands the query back, so that a caller can check it and call it in one expression.
template <typename Function>
const Function& sound_owners_required(const Function& query, const char* what) {
    return required_query(query, "Sound owners", what);
}

std::string decimal(std::uint32_t key) {
    return std::to_string(key);
}

}  // namespace

// The values are positions in `records`, and population_view uses them to index the world's
// population, so both must hold the same records in the same order. Keys 7, 9, 7 give 7 -> 0 and 9
// -> 1.
std::shared_ptr<const SoundObjectMap> build_sound_object_map(
    std::span<const SoundPopulationRecord> records) {
    auto map = std::make_shared<SoundObjectMap>();
    for (std::size_t i = 0; i < records.size(); ++i) {
        map->emplace(records[i].key, i);  // a repeated key keeps its first index
    }
    return map;
}

// Returns 3 for no health left and 0 otherwise. So 0.9 and -0.9 give 3, while 1.0 gives 0, and so
// does -1.0 or anything below it.
std::uint8_t object_damage_state(float health) {
    // Truncation toward zero: any health in (-1, 1) counts as none left.
    return health > -1.0f && health < 1.0f ? 3 : 0;
}

// The player is matched first and by the exact key, and needs no table entry: it answers with
// actor index 0. `subject` only serves the error text.
SoundOwnerActorRef SoundOwners::find_sound_owner_actor(std::uint32_t key,
                                                       std::string_view subject) const {
    if (key == world_.player_key) {
        return {0, key};
    }
    // The first live match in table order wins, and the entry's own key is returned, not the one
    // asked for: 0x02000005 finds an entry with 0x01000005 and yields 0x01000005.
    for (const ActorTableEntry& entry : world_.actor_table) {
        // A key whose top byte differs (an older serial of the slot) still
        // names the actor by its object key.
        if (entry.live &&
            (entry.full_key == key || (entry.full_key & 0xFFFFFFu) == (key & 0xFFFFFFu))) {
            return {entry.actor_index, entry.full_key};
        }
    }
    // An unknown key is an error, not an empty answer, so callers that also accept objects must
    // rule those out first.
    throw std::runtime_error("gameSound: " + std::string(subject) + " of object " + decimal(key) +
                             ", not a hosted actor");
}

SoundFigure& SoundOwners::find_sound_owner_figure(std::uint32_t key,
                                                  std::string_view subject) const {
    const SoundOwnerActorRef actor = find_sound_owner_actor(key, subject);
    SoundFigure* found = nullptr;
    // Compares the resolved key, because the player's figure is kept apart from the figure table.
    // If the actor table lists the player, an older serial of that slot still leads to the
    // player's figure.
    if (actor.full_key == world_.player_key) {
        found = world_.player_figure;
    } else {
        for (const SoundFigureEntry& entry : world_.figures) {
            if (entry.in_use && entry.actor_index == actor.actor_index) {
                found = entry.figure;
                break;
            }
        }
    }
    if (found == nullptr) {
        throw std::runtime_error("gameSound: " + std::string(subject) + " of object " +
                                 decimal(key) + ", no figure");
    }
    return *found;
}

// A map that is not set reads as an empty population.
std::optional<std::size_t> SoundOwners::sound_object_index(std::uint32_t key) const {
    if (world_.object_map) {
        const auto found = world_.object_map->find(key);
        if (found != world_.object_map->end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

bool SoundOwners::in_population(std::uint32_t key) const {
    return sound_object_index(key).has_value();
}

bool SoundOwners::is_event_object(std::uint32_t key) const {
    return sound_owners_required(world_.event_contains, "the event-object world")(key);
}

// The event-object query runs for every key outside the population, actors included, so it has to
// be set even in a level without event objects.
bool SoundOwners::is_object_owner(std::uint32_t key) const {
    return in_population(key) || is_event_object(key) || world_.node_keys.contains(key) ||
           world_.sound_object_keys.contains(key) || world_.fire_zone_keys.contains(key);
}

std::uint8_t SoundOwners::object_enabled(std::uint32_t key) const {
    // A key without an entry counts as enabled; only an entry holding false disables it.
    const auto found = world_.object_enabled.find(key);
    return found == world_.object_enabled.end() || found->second ? 1 : 0;
}

// Objects answer their own key, present or not; on_owner_view tells that. An actor answers the key
// its slot has now, so a caller holding 0x01000005 that gets 0x02000005 can tell that the slot was
// reused.
std::uint32_t SoundOwners::on_owner_serial(std::uint32_t key) const {
    if (is_object_owner(key)) {
        return key;
    }
    const SoundOwnerActorRef actor = find_sound_owner_actor(key, "00150c60");
    // A retired slot answers 0, so the sounds of its earlier occupant end.
    return sound_owners_required(world_.actor_deleted,
                                 "the actor world's deletion query")(actor.actor_index)
               ? 0
               : actor.full_key;
}

GameSoundOwnerView SoundOwners::population_view(std::uint32_t key, std::size_t index) const {
    if (!world_.zone_active) {
        throw std::runtime_error("gameSound: GOB " + decimal(key) +
                                 "'s +2d before the zone tracker exists");
    }
    // Catches an object map that was built from a longer list than the population held here.
    if (index >= world_.population.size()) {
        throw std::runtime_error("gameSound: GOB " + decimal(key) + " has no population record");
    }
    const SoundPopulationRecord& record = world_.population[index];
    GameSoundOwnerView view;
    view.enabled = object_enabled(key);
    view.present = world_.zone_active(key) ? 1 : 0;
    view.kind = record.name == "no_wxm" ? 14 : 15;
    // Types 2 and 3 get their position from the path and elevator worlds at each call. The others
    // use the translation stored in their record.
    if (record.type == 2) {
        view.position = sound_owners_required(world_.path_receiver_position, "the path world")(key);
    } else if (record.type == 3) {
        const auto lift = sound_owners_required(world_.lift_position, "the elevator world")(key);
        if (!lift) {
            throw std::runtime_error("gameSound: GOB " + decimal(key) + " has no lift");
        }
        view.position = *lift;
    } else {
        view.position = record.translation;
    }
    return view;
}

// Tests the same five groups as is_object_owner before it falls through to the actors. A new group
// must be added to both, or its keys end in the actor lookup and throw. Fields that a branch
// leaves unset keep the view's defaults.
GameSoundOwnerView SoundOwners::on_owner_view(std::uint32_t key) const {
    if (const auto index = sound_object_index(key)) {
        return population_view(key, *index);
    }
    GameSoundOwnerView view;
    if (world_.node_keys.contains(key)) {
        if (!world_.zone_active) {
            throw std::runtime_error("gameSound: node " + decimal(key) +
                                     "'s +2d before the zone tracker exists");
        }
        view.enabled = object_enabled(key);
        view.present = world_.zone_active(key) ? 1 : 0;
        view.kind = 10;
        // Only a node that is both enabled and present raises the error. One that is off or absent
        // returns with its position unset, which is enough for a caller that checks the flags
        // first.
        if (view.enabled != 0 && view.present != 0) {
            throw std::runtime_error("gameSound: present node " + decimal(key) +
                                     "'s +50 root (001c7a48 on a null +50) is not hosted");
        }
        return view;
    }
    if (is_event_object(key)) {
        view.enabled = sound_owners_required(world_.event_collidable,
                                             "the event-object world's collidable query")(key)
                           ? 1
                           : 0;
        view.present = sound_owners_required(world_.event_present,
                                             "the event-object world's present query")(key);
        view.kind = 16;
        // The position is asked for only when both flags are set, so it means nothing when either
        // is 0.
        if (view.enabled != 0 && view.present != 0) {
            view.position = sound_owners_required(world_.event_node_position,
                                                  "the event-object world's node position")(key);
        }
        return view;
    }
    if (world_.sound_object_keys.contains(key)) {
        // The keys can be registered before the objects can answer, so the flag is checked ahead
        // of the query.
        if (!world_.sound_objects_constructed) {
            throw std::runtime_error("gameSound: SND " + decimal(key) +
                                     "'s view (001c75c0) during its constructor 00212ee0");
        }
        const SoundObjectOwner owner =
            sound_owners_required(world_.sound_object, "the sound objects")(key);
        view.enabled = owner.enabled;
        view.present = owner.present;
        view.kind = 11;
        view.position = owner.translation;
        return view;
    }
    if (world_.fire_zone_keys.contains(key)) {
        // An empty callback and a callback that finds no zone end in the same error.
        const std::optional<FireZoneOwner> zone =
            world_.fire_zone_of ? world_.fire_zone_of(key) : std::nullopt;
        if (!zone) {
            throw std::runtime_error("gameSound: FIR: owner " + decimal(key) +
                                     "'s view (001c75c0) without the combat session's fire zone");
        }
        view.enabled = zone->enabled;
        view.present = zone->present;
        view.retired = zone->retired;
        view.kind = 18;
        view.position = {0.0f, 0.0f, 0.0f, 1.0f};
        return view;
    }
    const SoundOwnerActorRef ref = find_sound_owner_actor(key, "the owner view (001c75c0)");
    const SoundOwnerActor actor =
        sound_owners_required(world_.actor, "the actor world")(ref.actor_index);
    // The first three root bytes are, in order, the enabled, present and retired flags.
    view.enabled = actor.root[0];
    view.present = actor.root[1];
    view.retired = actor.root[2];
    view.kind = GameSoundOwnerView::kActor;
    // A published position takes precedence; the current one stands in until there is one.
    view.position = actor.has_published_position ? actor.position : actor.current_position;
    return view;
}

// Two scales share this result: objects give 0 or 3 from their health, while actors pass their
// life state through unchanged.
std::uint8_t SoundOwners::on_owner_state(std::uint32_t key) const {
    if (is_object_owner(key)) {
        const std::optional<float> health =
            sound_owners_required(world_.object_health, "the combat world's object health")(key);
        // An object without a health value is taken as 0.0 and so reports 3, the same as one with
        // none left.
        return object_damage_state(health.value_or(0.0f));
    }
    const SoundOwnerActorRef ref = find_sound_owner_actor(key, "virtual +108 (001c8e10)");
    return sound_owners_required(world_.actor, "the actor world")(ref.actor_index).life_state;
}

// The speaker is resolved before the table is read, so a key without a figure throws before any
// parsing. The result is always 0; the effect is the speech started on the figure.
std::uint32_t SoundOwners::on_quip_lip_sync(std::uint32_t key, const std::string& /*name*/,
                                            std::span<const std::uint8_t> lpd) const {
    SoundFigure& figure = find_sound_owner_figure(key, "00391810");
    figure.start_speech(read_lpd_table(lpd), world_.lip_sync_start);
    return 0;
}

// The counterpart of on_quip_lip_sync: it stops the figure's speech, and its 0 carries no
// information. It also throws when the key has no figure.
std::uint32_t SoundOwners::on_owner_value(std::uint32_t key) const {
    find_sound_owner_figure(key, "+2dc8 (001c76c0)").stop_speech();
    return 0;
}

// Replaces whatever the five slots held, so layers over them must be added afterwards. The
// functions capture `this`, so this object must neither move nor die while the host can still call
// them.
void SoundOwners::install(SoundTrmHost& host) const {
    host.on_owner_serial = [this](std::uint32_t key) { return on_owner_serial(key); };
    host.on_owner_view = [this](std::uint32_t key) { return on_owner_view(key); };
    host.on_owner_state = [this](std::uint32_t key) -> std::uint32_t {
        return on_owner_state(key);
    };
    host.on_quip_lip_sync = [this](std::uint32_t key, const std::string& name,
                                   std::span<const std::uint8_t> lpd) {
        return on_quip_lip_sync(key, name, lpd);
    };
    host.on_owner_value = [this](std::uint32_t key) { return on_owner_value(key); };
}

}  // namespace tovik::play
