#pragma once
// Every actor of a level. Each actor has an index (its slot, never reused),
// a first handle (index + 0x100000) that translated routines, messages, other
// actors and the network know it by, a second handle (index + 0x200000) and
// a key ((slot generation << 32) | (index + 1)) that tells a rebuilt slot
// apart from its predecessor. The world also owns what its actors share: the
// collision world, the random state, the frame count, the water effects and
// the movement host through which actors see each other.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "actor_animation_tuning.h"
#include "actor_movement_world_host.h"
#include "host_slot.h"
#include "solo_actor_frame.h"
#include "solo_actor_records.h"
#include "solo_actor_simulation.h"
#include "solo_collision_world.h"
#include "water_effects.h"

namespace tovik {

class SoloActorAnimation;

class ActorWorld {
public:
    static constexpr std::uint64_t kFirstHandleBase = 0x100000;
    static constexpr std::uint64_t kSecondHandleBase = 0x200000;
    static constexpr std::uint64_t kMaxActors = 0x100000;

    // The world's answers to the movement routines of its actors.
    class MovementHost final : public ActorMovementWorldHost {
    public:
        explicit MovementHost(ActorWorld& world) : world_(world) {}

        // The slot index of a first handle; an unknown or deleted handle is
        // an error, never a default answer.
        std::uint64_t actor_index(Handle handle) const;

        bool status_bit(Handle actor) override;
        std::uint8_t life_state(Handle actor) override;
        std::optional<bool> agent_friendly(Handle actor) override;
        std::optional<bool> agent_hostile(Handle actor) override;
        std::optional<std::uint8_t> default_team() override;
        std::uint32_t movement_mode(Handle actor) override;
        bool movement_host_flag(Handle actor) override;
        std::array<float, 6> body_shape(Handle actor) override;
        std::array<float, 16> root_transform(Handle actor) override;
        bool root_enabled(Handle actor) override;
        bool root_present(Handle actor) override;
        bool root_retired(Handle actor) override;
        std::uint8_t controlled(Handle actor) override;
        std::uint8_t handle_kind(Handle actor) override;
        std::array<float, 4> position(Handle actor) override;
        bool same_relation_root(Handle first, Handle second) override;
        std::uint64_t reserved_zero() override;
        std::uint64_t link_query() override;
        Handle next_handle(Handle handle) override;
        std::optional<Handle> movement_list_entry(std::uint64_t position) override;
        std::optional<Handle> checked_handle(Handle actor) override;
        std::optional<Handle> agent_handle(std::uint64_t slot) override;
        float edge_anchor_value(Handle actor) override;
        float ladder_anchor_value(Handle actor) override;
        void send_action(Handle sender, Handle target, std::uint32_t action) override;
        bool movement_list_may_push_unfriendly() override { return list_may_push_unfriendly_; }

        const std::vector<std::uint64_t>& movement_list() const { return movement_list_; }

    private:
        SoloActorSimulation& target(Handle handle) const;

        ActorWorld& world_;
        std::vector<std::uint64_t> movement_list_;
        bool list_may_push_unfriendly_ = false;
        // What the list was made from: the provider's version and the
        // world's roster version; empty when it must be made again.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> list_made_from_;
    };

    // The water effects' view of the world's actors, by 32-bit first handle.
    class WaterActors final : public WaterEffectActorHost {
    public:
        explicit WaterActors(ActorWorld& world) : world_(world) {}
        std::optional<std::int32_t> generation(std::uint32_t key) const override;
        bool may_ripple(std::uint32_t key) const override;
        WaterActorBounds bounds(std::uint32_t key) const override;
        std::uint8_t water_state(std::uint32_t key) const override;
        WaterVector position(std::uint32_t key) const override;
        WaterVector ripple_position(std::uint32_t key) const override;

    private:
        std::uint64_t index_of(std::uint32_t key) const;
        ActorWorld& world_;
    };

    // Forwards to the play session's sink once one is set; answers the
    // default style and drops requests before.
    class DefaultWaterSink final : public WaterEffectSink {
    public:
        WaterEffectStyle style() const override;
        void deliver(const WaterEffectRequest& request) override;
        void splash(std::int32_t kind, const WaterVector& point,
                    const WaterVector& owner_position) override;
        void set_target(WaterEffectSink* target) { target_ = target; }

    private:
        WaterEffectSink* target_ = nullptr;
    };

    using StateReport = std::function<void(std::uint64_t index, std::uint8_t kind, std::uint8_t value)>;
    using FrameHook = std::function<void(std::uint32_t frame_count)>;
    using MovementListProvider = std::function<std::vector<std::uint64_t>()>;
    // A number that moves whenever the provider's answer may change other
    // than through the world's own actors (added, deleted, rebuilt, agent
    // slots): the list is then made once and kept while neither moves.
    using MovementListVersion = std::function<std::uint64_t()>;
    using ActionSink = std::function<void(std::uint64_t sender, std::uint64_t target)>;
    // One line of an actor's report (no newline), for what an actor skips
    // instead of ending the level.
    using LogSink = std::function<void(std::string_view line)>;

    explicit ActorWorld(SoloCollisionWorld collision_world);
    ~ActorWorld();
    ActorWorld(const ActorWorld&) = delete;
    ActorWorld& operator=(const ActorWorld&) = delete;

    // ---- Adding actors ----
    std::uint64_t add_player(const SoloActorConfig& config, SoloActorAnimation* animation,
                             std::optional<ActorAnimationTuning> tuning,
                             SoloActorControlFields control_fields, bool present);
    std::uint64_t add_ai_actor(const SoloActorConfig& config, SoloActorAnimation* animation,
                               ActorAnimationTuning tuning, const SoloActorController& controller,
                               bool present, SoloActorControlFields control_fields);

    // ---- Lifecycle of a slot ----
    void remove(std::uint64_t index);
    bool removal_requested(std::uint64_t index) const;
    bool removal_pending(std::uint64_t index) const;
    bool traversable(std::uint64_t index) const;
    void delete_actor(std::uint64_t index);
    bool deleted(std::uint64_t index) const;
    void rebuild(std::uint64_t index, const SoloActorConfig& config, SoloActorAnimation* animation,
                 ActorAnimationTuning tuning, const SoloActorController& controller, bool present,
                 SoloActorControlFields control_fields, bool replace);
    void activate(std::uint64_t index);
    void deactivate(std::uint64_t index, bool run_hook);

    // ---- Queries ----
    SoloActorSimulation& actor(std::uint64_t index);
    const SoloActorSimulation& actor(std::uint64_t index) const;
    std::uint64_t size() const { return actors_.size(); }
    std::uint64_t key(std::uint64_t index) const;
    bool is_agent(std::uint64_t index) const;
    std::optional<std::uint64_t> agent_slot(int slot) const;
    std::uint32_t frame_count() const { return frame_count_; }
    std::uint64_t* random_state() { return &random_state_; }
    SoloCollisionWorld& collision_world() { return *collision_world_; }
    WaterEffectSet& water_effects() { return *water_effects_; }
    WaterEffectActorHost& water_actors() { return *water_actors_; }
    MovementHost& movement_host() { return *movement_host_; }
    std::optional<float> world_step() const { return world_step_; }
    bool stepping() const { return stepping_; }

    // ---- Setters ----
    void set_agent_slot(int slot, std::optional<std::uint64_t> index);
    void set_combat_host(ActorCombatHostCallbacks callbacks);
    void set_step(float step);
    void set_state_report(StateReport report);
    // Without a version the list is asked for by every mover.
    void set_movement_list_provider(MovementListProvider provider,
                                    MovementListVersion version = {});
    void set_ai_done_hook(FrameHook hook);
    void set_logic_done_hook(FrameHook hook);
    void set_action_sink(ActionSink sink);
    // Every actor's report lines, made before or after, go to the sink.
    void set_log_sink(LogSink sink);
    void set_water_sink_target(WaterEffectSink* target);
    // The cheats and partner table every actor's damage obeys: given to the
    // actors there are and to every one added or rebuilt later, so a spawned
    // or reset NPC obeys the same rules as the level's first actors.
    void set_damage_rules(const SoloActorDamageRules& rules);
    // Adds each hook of the world and of its combat host still empty to `empty`.
    void list_empty_hooks(EmptyHostSlots& empty) const;
    void move_geometry(std::uint64_t handle, const CollisionTransform& transform);

    // ---- The message stage ----
    // Every actor's queue becomes its snapshot; messages queued from now on
    // wait for the next stage.
    void snapshot_messages();
    // Delivers the snapshotted messages of all actors in ascending sequence
    // order, stopping at the first one above `limit`.
    void deliver_snapshots(std::uint64_t limit = UINT64_MAX);
    // ---- The staged step ----
    // The play session's pump: called once per step with the message pump
    // and the advance function, which it must call exactly once after every
    // snapshot message was delivered.
    using MessagePumpDriver =
        std::function<void(ActorMessagePump& pump, const std::function<void()>& advance)>;
    // Fresh inputs, one per slot, taken when the traversal starts (may be empty).
    using InputRefresh = std::function<std::span<const SoloActorFrameInput>()>;
    // Steps every actor once in fixed stages; one input per slot in, one
    // frame per slot of the world at the end of the step out.
    std::vector<SoloActorFrame> step_staged(std::span<const SoloActorFrameInput> inputs,
                                            const MessagePumpDriver& pump,
                                            const InputRefresh& refresh);
    // The same step with the frames written into the caller's list, which
    // it resizes to the slot count: a caller that keeps the list from one
    // step to the next steps without allocating. A step that fails leaves
    // the list as it was.
    void step_staged(std::span<const SoloActorFrameInput> inputs, const MessagePumpDriver& pump,
                     const InputRefresh& refresh, std::vector<SoloActorFrame>& frames);
    // Keeps a share of the resource until the running step ends; outside a
    // step only drops the given share.
    void retain(std::shared_ptr<void> resource);

private:
    friend class MovementHost;
    friend class WaterActors;
    // Tests fill the table to its limit without building a million actors.
    friend struct ActorWorldTesting;

    // The lists of the running step that a rebuild inside it works on.
    struct StepContext {
        std::vector<SoloActorSimulation*>* traversal = nullptr;
        std::vector<std::uint64_t>* indexes = nullptr;
        std::vector<SoloActorFrame>* frames = nullptr;
        std::vector<SoloActorFrameInput>* inputs = nullptr;
    };
    // The per-step lists, kept between steps so a steady step reuses them.
    struct StepBuffers {
        std::vector<SoloActorSimulation*> traversal;
        std::vector<std::uint64_t> indexes;
        std::vector<SoloActorFrameInput> inputs;
        std::vector<std::uint8_t> flags;
        std::vector<SoloActorFrame> frames;
    };

    std::uint64_t add(const SoloActorConfig& config, SoloActorAnimation* animation,
                      std::optional<ActorAnimationTuning> tuning,
                      SoloActorControlFields control_fields, const SoloActorController& controller,
                      bool present);
    std::unique_ptr<SoloActorSimulation> make(std::uint64_t index, const SoloActorConfig& config,
                                              SoloActorAnimation* animation,
                                              std::optional<ActorAnimationTuning> tuning,
                                              SoloActorControlFields control_fields,
                                              const SoloActorController& controller, bool present);
    SoloActorSimulation* resolve(std::uint64_t handle) const;
    static bool bit(const std::vector<std::uint32_t>& bits, std::uint64_t index);
    static void set_bit(std::vector<std::uint32_t>& bits, std::uint64_t index);
    // Every slot whose removal was requested leaves the traversal.
    void take_removals();

    bool stepping_ = false;
    bool delivering_ = false;
    StepContext step_context_;
    StepBuffers step_buffers_;
    std::vector<std::unique_ptr<SoloActorSimulation>> retired_;
    std::vector<std::shared_ptr<void>> retained_;
    std::shared_ptr<SoloCollisionWorld> collision_world_;
    std::vector<std::unique_ptr<SoloActorSimulation>> actors_;
    std::optional<float> explicit_step_;
    std::optional<float> world_step_;
    SoloActorDamageRules damage_rules_;
    std::vector<std::uint32_t> removal_requested_bits_;
    std::vector<std::uint32_t> removed_bits_;
    std::vector<std::uint32_t> deleted_bits_;
    std::vector<std::uint32_t> generations_;
    std::uint64_t random_state_ = 0;
    std::uint32_t frame_count_ = 0;
#define TOVIK_ACTOR_WORLD_HOOK(member, name, serves, type) type member;
#include "actor_world_hooks.inl"
#undef TOVIK_ACTOR_WORLD_HOOK
    ActorCombatHostCallbacks combat_host_;
    std::array<std::optional<std::uint64_t>, 4> agent_slots_{};
    // Moves with every change of what the movement list reads of the world
    // (its size, deletions, rebuilt slots, agent slots).
    std::uint64_t roster_version_ = 0;
    MovementListVersion movement_list_version_;
    std::unique_ptr<MovementHost> movement_host_;
    std::unique_ptr<WaterEffectSet> water_effects_;
    std::unique_ptr<WaterActors> water_actors_;
    std::unique_ptr<DefaultWaterSink> default_water_sink_;
};

}  // namespace tovik
