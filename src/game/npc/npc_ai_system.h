#pragma once
// The level's shared NPC AI services: the think list and the choice of the
// frame's thinker, think groups, the dead list, the route manager and the
// network callbacks. Made and filled by the level setup before the first
// controller and shared by reference by all of them; it outlives them.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <optional>
#include <utility>

#include "npc_ai_component.h"
#include "npc_look_slots.h"

namespace tovik {

class NpcAiActorHost;
class NpcRouteManager;
class NpcLosService;
struct NpcCorpseView;
struct NpcDeathCall;
struct NpcDropCall;
struct NpcLosWorld;

class SoloActorSimulation;
class WeaponDatabase;
class WeaponInventory;

// The think list, in think order. Its version moves with every change of
// which entries it holds or of their order, so what is made from the list
// once (the world's movement order) is made again only when it changed. An
// entry's own fields may be changed in place; its component may not.
class NpcThinkList {
public:
    using Entries = std::list<NpcThinkListEntry>;

    NpcThinkList() = default;
    NpcThinkList(std::initializer_list<NpcThinkListEntry> entries) : entries_(entries) {}
    NpcThinkList& operator=(std::initializer_list<NpcThinkListEntry> entries) {
        entries_ = entries;
        ++version_;
        return *this;
    }

    void push_back(NpcThinkListEntry entry) {
        entries_.push_back(std::move(entry));
        ++version_;
    }
    template <class Predicate>
    Entries::size_type remove_if(Predicate predicate) {
        const Entries::size_type removed = entries_.remove_if(predicate);
        if (removed != 0) ++version_;
        return removed;
    }
    void clear() {
        entries_.clear();
        ++version_;
    }

    Entries::iterator begin() { return entries_.begin(); }
    Entries::iterator end() { return entries_.end(); }
    Entries::const_iterator begin() const { return entries_.begin(); }
    Entries::const_iterator end() const { return entries_.end(); }
    NpcThinkListEntry& front() { return entries_.front(); }
    const NpcThinkListEntry& front() const { return entries_.front(); }
    Entries::size_type size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    std::uint64_t version() const { return version_; }

private:
    Entries entries_;
    std::uint64_t version_ = 0;
};

struct NpcAiSystem {
    // How many world steps make one AI logic frame (the console thinks at
    // 30 Hz; a 60 Hz world step counts two).
    std::int32_t ai_frame_divisor = 1;
    // True in a LAN game whose session says so; empty outside a LAN game.
    std::function<bool()> network_game_check;
    NpcThinkList think_list;
    std::int32_t think_group_index = 0;
    std::uint32_t think_groups = 0;  // 0 and 1 both mean every frame
    // Every NPC of a frame reads the same frame counter: its split into the
    // group index and the place in the group is worked out once per frame.
    struct ThinkPhase {
        std::uint32_t frame = 0;
        std::uint32_t groups = 0;    // 0: nothing worked out yet
        std::int32_t index = 0;      // frame / groups
        bool last_in_group = false;  // frame % groups == groups - 1
    };
    ThinkPhase think_phase_cache;
    const ThinkPhase& think_phase(std::uint32_t frame) {
        const std::uint32_t n = think_groups > 1 ? think_groups : 1;
        if (think_phase_cache.groups != n || think_phase_cache.frame != frame) {
            think_phase_cache.frame = frame;
            think_phase_cache.groups = n;
            think_phase_cache.index = static_cast<std::int32_t>(frame / n);
            think_phase_cache.last_in_group = frame % n == n - 1;
        }
        return think_phase_cache;
    }
    std::function<std::array<float, 2>()> dropped_ammo_bounds;
    // The level's one radius of NPC sight and wakefulness: a perception
    // reset takes it as the sight range, activation by radius falls back to
    // it and the route and dead searches reach as far. The level setup gives
    // it the far distance of the level's light environment.
    float search_radius = 0.0f;
    // The world frame count a perception reset starts from; the level setup
    // keeps it current.
    std::int32_t frame_count = 0;
    std::uint8_t network_game = 0;
    std::function<bool()> session_authority;
    std::function<void(std::uint32_t seed, std::int32_t value)> net_sender;
    std::function<std::optional<std::int32_t>(std::uint32_t seed)> carrier_slot;
    std::list<std::pair<NpcAiComponent*, std::function<NpcCorpseView()>>> dead_list;
    // The camera object's position; empty answer without a camera object.
    std::function<std::optional<std::array<float, 4>>()> camera_position;
    // The local player's position (the actor world's actor 0); the level
    // load gives it.
    std::function<std::optional<std::array<float, 4>>()> player_position;
    std::function<std::optional<std::array<std::uint8_t, 3>>(const std::array<float, 4>& position,
                                                             std::uint64_t actor)>
        region_lookup;
    NpcRouteManager* routes = nullptr;
    // The level's line-of-sight service and the world segment queries.
    NpcLosService* los = nullptr;
    const NpcLosWorld* world_los = nullptr;
    std::array<std::int32_t*, 3> counters{};
    // The most living NPCs the level holds; the generators spawn only below
    // it. The level setup gives it.
    std::int32_t npc_limit = 0;
    NpcNodeEligibility node_eligibility;
    // The combat world's secondary state table 0049f790 (1 for the aiming
    // states), which the aim facing reads; the level setup gives it.
    std::function<bool(std::uint8_t state)> secondary_state_entry;

    // The actor's frame counter and the divisor that turns it into the AI's
    // frame number (below 2 counts as 1); a fire notice refreshes the frame.
    std::function<std::int32_t(SoloActorSimulation& actor)> actor_frame_counter;
    std::int32_t frame_divisor = 1;
    // The firing threshold of NPCs whose own threshold is below 0; the level
    // setup gives it.
    float default_firing_threshold = 0.0f;
    // The combat world's test of whether an inventory's held weapon can fire
    // now (false when nothing is held); the level setup gives it, as the
    // combat libraries link this one.
    std::function<bool(WeaponInventory&, const WeaponDatabase&)> can_fire_current;

    // The combat world's death routine (0014f680) and dead-state drop
    // (001a3520), which the level setup binds; a death that needs one it
    // lacks fails naming it.
    std::function<void(NpcDeathCall&)> death_routine;
    std::function<void(NpcDropCall&)> dead_state_drop_routine;

    // The frame's thinker (one per AI frame).
    std::array<NpcLookSlot, 16> look_slots{};

    NpcAiComponent* thinker = nullptr;
    std::int32_t thinker_frame = 0;
    std::uint8_t thinker_chosen = 0;

    // How the NPC AI reads and moves the actors it drives; the level setup
    // installs the actor world's. Without it no host can be built.
    NpcAiActorHost* actors = nullptr;
    // Raised by the level setup whenever it replaces one of the services
    // above after the controllers' first frame: each controller then builds
    // the host it keeps for its think step again.
    std::uint64_t host_epoch = 0;
};

}  // namespace tovik
