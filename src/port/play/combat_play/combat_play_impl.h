#pragma once
// The session's private state, shared by its source files.

#include <deque>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "combat_play.h"

namespace tovik {

[[noreturn]] void combat_play_fail(const std::string& sentence);

struct CombatPlaySession::Impl {
    Impl(ActorWorld& world, const WeaponDatabase& database, CombatPlayConfig config);
    ~Impl();

    ActorWorld& world;
    const WeaponDatabase& database;
    CombatPlayConfig config;
    std::unique_ptr<ActorWorldCombat> combat_actors;
    std::unique_ptr<CombatWorld> combat_world;
    // Each actor's handle by index (fixed per slot), scanned by the lookups.
    std::vector<std::uint64_t> handles;
    std::vector<AreaObjectEntry> registrations;
    std::function<std::optional<ListedObject>(std::uint64_t handle)> listed_object;
    std::function<std::uint64_t(std::int32_t object_id)> handle_of_id;
    std::function<std::int32_t(std::uint64_t actor)> id_of_actor;
    std::vector<TargetRef> candidates;
    TargetingState targeting;
    LockState lock;
    std::vector<TargetRef> lock_history;
    std::vector<float> aim_penalties;
    std::int32_t frame_counter = 0;
    bool in_frame = false;
    CombatPlayFrameInput input;
    CombatPlayFrame frame;
    bool in_bullet_update = false;
    std::uint64_t bullet_update_start = 0;
    std::deque<CombatActorAction> actions;
    std::vector<std::function<void(std::uint64_t, bool)>> fire_notices;
    std::unique_ptr<CombatThrows> throws;
    WeaponSwitchState switch_state;
    std::uint32_t deaths_counted = 0;
    // Lines written outside a frame wait for the next frame's report.
    std::vector<std::string> pending_lines;

    // ---- Lookups ----
    // The index of the actor with the handle; handles.size() when none.
    std::uint64_t find_actor(std::uint64_t handle) const {
        const std::uint64_t* const first = handles.data();
        const std::size_t count = handles.size();
        std::size_t i = 0;
        while (i < count && first[i] != handle) ++i;
        return i;
    }
    std::uint64_t actor_index(std::uint64_t handle, std::source_location where) const;
    std::int32_t actor_object_id(std::uint64_t actor) const;
    std::int32_t object_id(std::uint64_t handle) const;
    std::uint64_t actor_of(std::int32_t id) const;  // 0 none
    std::optional<ListedObject> listed(std::uint64_t handle) const;
    bool is_actor_handle(std::uint64_t handle) const;
    bool player_driven(std::uint64_t actor) const;
    std::optional<bool> increased_ammo(std::uint64_t actor) const;
    WeaponInventory& inventory(std::uint64_t actor) { return combat_world->inventory(actor); }
    const WeaponRecord* held_record(std::uint64_t actor);
    void line(std::string text);

    // ---- Construction and hooks ----
    void give_starting_weapons(std::uint64_t actor);
    void hook(std::uint64_t actor);
    void unhook(std::uint64_t actor);
    void build_throws();

    // ---- Frame ----
    void combat_update(std::uint64_t actor, float dt);
    void aim_penalty_update(std::size_t from);
    void statistics_update();
    void add_statistic(std::uint8_t counter, const char* routine);

    // ---- Weapons ----
    void switch_body(bool forward);
    void pad_to_targeting(const PadCombatFields& pad);
    void targeting_to_pad(PadCombatFields& pad) const;
    void fire_notices_from(std::size_t from);
    void fire_event_followups(std::size_t from);
};

}  // namespace tovik
