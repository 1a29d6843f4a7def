#pragma once
// The actor side of combat over the level's actor world: answers the combat
// world's 33 questions from each actor's simulation, keeps what the actors
// themselves do not hold (hit models with their attach points, the upper-body
// secondary layers, gore, torch light hosts), forwards static-object questions
// to the play session's callbacks and queues what combat does to actors
// (damage results, hit locations, secondary steps, torch light commands) for
// the session to take at the end of the frame.
//
// Error texts begin "Combat actors: " (a few that stand for a console routine
// begin with its address); the actor world's out-of-range error for an index
// past its end.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "actor_world.h"
#include "aim_actions.h"
#include "attach_points.h"
#include "character_gore.h"
#include "combat_actors.h"
#include "combat_world.h"
#include "console_matrix.h"
#include "inventory_view.h"
#include "secondary_aim.h"
#include "secondary_states.h"
#include "torch_light.h"

namespace tovik {

struct LevelLights;

// The aim record the secondary step and the AI aim action share.
using ActorAimRecord = ActorAimState;
// The secondary motion state of one actor (curves and the two node layers).
using SecondaryMotionState = SecondaryAimState;
// The last secondary motion result: its first float is the aim pitch.
using SecondaryMotionResult = SecondaryAimResult;

// An actor's model data for combat: the hit parts, their inverse binds (the
// hit volumes), ten attach points (0 and 1 the hands) and whether those are
// built and whether the model is there at all.
struct ActorHitModel {
    std::vector<HitPart> parts;
    std::vector<ConsoleMatrix> inverse_binds;
    AttachSet attach_points{};
    std::uint8_t attach_built = 0;
    std::uint8_t present = 0;
};

// An actor's gore: one record per model part, and the pending flag (a
// growth counter above 0).
using ActorGore = ActorGoreState;

// The stamp the session puts on each hit location for its effects.
struct ActorHitEffect {
    struct Cursor {
        std::array<std::uint64_t, 2> words{};
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };
};

// One place a bullet touched an actor: the record's position and direction
// and its kind, with the session's cursor.
struct ActorHitLocation {
    std::uint64_t actor = 0;
    CombatPoint position{};
    CombatPoint direction{};
    std::int32_t kind = 0;
    ActorHitEffect::Cursor cursor{};
    friend bool operator==(const ActorHitLocation&, const ActorHitLocation&) = default;
};

// One light operation of an actor's torch, carried out by the play session.
// Kinds: 0 create (with the new handle and the effect), 1 start, 2 attach an
// emitter (effect), 3 release the emitter, 4 intensity (value), 5 position,
// 6 stop, 7 release (value: the delay).
struct TorchLightCommand {
    std::uint64_t actor = 0;
    std::int32_t kind = 0;
    std::uint32_t handle = 0;
    std::int32_t effect = -1;
    float value = 0;
    CombatPoint position{};
    friend bool operator==(const TorchLightCommand&, const TorchLightCommand&) = default;
};

struct ActorWorldCombatConfig {
    std::vector<std::uint32_t> object_ids;  // one per world actor
    std::function<std::uint32_t(std::uint64_t actor)> object_id_override;
    std::vector<ActorHitModel> models;  // one per world actor
    std::optional<std::uint8_t> agent_unlock_0;
    std::function<std::optional<BulletStaticHit>(const CombatPoint& point,
                                                 const std::optional<BulletStaticHit>& previous,
                                                 std::uint64_t ignore)>
        bullet_static_collision;
    std::function<std::int32_t(std::uint64_t handle)> static_object_generation;
    std::function<void(std::uint64_t, std::uint64_t, std::uint8_t, float)> damage_static_object;
    std::uint8_t effects_optional = 0;
    std::function<std::int32_t(std::int32_t number)> effect_table;
    std::function<std::int32_t(std::uint64_t actor)> weapon_rating;
    std::function<float()> video_frame_rate;
    std::function<CombatMatrix(std::uint64_t actor)> aim_view_camera;
    LevelLights* light_manager = nullptr;  // null: torch lights not hosted
    std::function<std::optional<CombatPoint>(std::uint64_t actor, std::uint8_t hand)> attach_offset;
    std::function<const MaterialRow*(const BulletStaticHit&)> static_material;
};

class ActorWorldCombat final : public CombatActors {
public:
    using ThrowMotion =
        std::function<void(std::uint64_t actor, std::int32_t hold_class, const WeaponFireInput*)>;
    using MeleeAttack = std::function<void(std::uint64_t actor)>;
    using SecondaryPlayback =
        std::function<void(std::uint64_t actor, const SecondaryStep&, bool, float dt)>;

    // Fails with "Combat actors: one object ID and one model entry per world
    // actor" unless the config lists one of each per world actor.
    ActorWorldCombat(ActorWorld& world, ActorWorldCombatConfig config);
    ~ActorWorldCombat() override;

#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback) \
    result name parameters override;
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT

    // ---- Actors joining and reset ----
    void append_actor(std::uint32_t object_id, ActorHitModel model);
    void reset_actor(std::uint64_t actor, ActorHitModel model);
    void reset_secondary(std::uint64_t actor);

    // ---- The hit model ----
    void set_attach_points(std::uint64_t actor, const AttachSet& points, std::uint8_t built);
    void body_switch(std::uint64_t actor, std::vector<HitPart> parts);
    const AttachSet* attach_points(std::uint64_t actor) const;
    std::optional<CombatMatrix> attach_frame(std::uint64_t actor, std::uint8_t point);
    std::optional<CombatMatrix> attach_node_frame(std::uint64_t actor, std::uint8_t point);
    CombatMatrix hand_attach_frame(std::uint64_t actor, std::uint8_t hand, const AttachSlot& point);
    const ActorHitModel& model(std::uint64_t actor) const;

    // ---- Per-actor records ----
    ActorAimRecord& actor_attach_record(std::uint64_t actor);
    ActorSecondaryState& secondary_state(std::uint64_t actor);
    SecondaryMotionResult& secondary_result(std::uint64_t actor);
    // The actor's aim layer record: the secondary aim solve's state, which a
    // shot's kick moves and the player's aim view through the head reads.
    SecondaryMotionState& aim_layer(std::uint64_t actor) { return motion_states_.at(actor); }
    std::uint16_t apply_secondary_request(std::uint64_t actor, const SecondaryModeInput& request);
    ActorAiController::ControllerView controller_view(std::uint64_t actor) const;

    // ---- Damage outside the bullet hit ----
    void queue_actor_effect(std::uint64_t actor, const ActorHitRequest& input);
    void apply_actor_hit_effect(std::uint64_t actor, std::optional<std::uint64_t> source,
                                std::int32_t zone, std::int32_t type, std::int32_t amount);

    // ---- Callbacks of the session and the throw session ----
    void set_light_manager(LevelLights* value);
    void set_throw_motion(ThrowMotion callback);
    void set_melee_attack(MeleeAttack callback);
    void set_secondary_playback(SecondaryPlayback callback);
    void set_hit_effect_cursor(std::function<ActorHitEffect::Cursor()> callback);

    // ---- Inventory views (status record <-> combat inventory) ----
    void read_inventory_view(std::uint64_t actor, CombatWorld& combat);
    void read_inventory_views(CombatWorld& combat);
    void write_inventory_view(std::uint64_t actor, CombatWorld& combat);
    void write_inventory_views(CombatWorld& combat);

    // ---- The secondary motion step ----
    void attach_secondary_update();
    SecondaryStep step_secondary(std::uint64_t actor, float dt);

    // ---- The frame's queues ----
    std::vector<std::pair<std::uint64_t, ActorDamageResult>> take_damage_results();
    std::vector<ActorHitLocation> take_hit_locations();
    std::vector<std::pair<std::uint64_t, SecondaryStep>> take_secondary_steps();
    std::vector<TorchLightCommand> take_torch_commands();

    // ---- Read-only views for the session and tests ----
    ActorWorld& actor_world() { return world_; }
    const ActorWorldCombatConfig& configuration() const {
        return config_;
    }
    float secondary_pitch(std::uint64_t actor) const {
        return secondary_pitches_.at(actor);
    }
    // Where the actor's last secondary aim solve pointed its aim (a world
    // point), while its layer aims at the point of its aim record and, for
    // the player, that record names the object aimed at (for an NPC, names
    // none: it aims at a point only); none otherwise.
    const std::optional<CombatPoint>& aimed_point(std::uint64_t actor) const {
        return aimed_points_.at(actor);
    }
    // Whether the player's shots leave its gun toward its aimed point (the
    // session holds the gun there while its lock holds a target); an NPC's
    // always do while it has an aimed point.
    void hold_gun_at_aim(std::uint64_t actor, bool held) { gun_held_at_aim_.at(actor) = held ? 1 : 0; }
    const ActorGore& gore(std::uint64_t actor) const {
        return gore_.at(actor);
    }
    std::uint8_t gore_state(std::uint64_t actor) const {
        return gore_states_.at(actor);
    }
    std::uint8_t hit_mark(std::uint64_t actor) const {
        return hit_marks_.at(actor);
    }
    std::uint64_t gore_updates() const {
        return gore_updates_;
    }
    bool secondary_attached() const {
        return secondary_attached_;
    }

private:
    // Whether an AI drives the actor (not the local player): its aim record's
    // point is its own aim, which its shots follow.
    bool ai_aimed(std::uint64_t actor);
    void update_actor(std::uint64_t actor, float dt);
    void attach_update(std::uint64_t actor);
    // The actor's attach point when its model is present, its points built
    // and the point written; else null.
    const AttachSlot* written_attach_point(std::uint64_t actor, std::uint8_t point) const;
    ActorHitRequest hit_request(std::optional<std::uint64_t> source);
    void queue_damage(std::uint64_t actor, const ActorHitRequest& request,
                      std::int32_t* penetration);
    void install_torch_host(std::uint64_t actor, TorchLightHost& host);
    // The matrix of the actor's root pose.
    Matrix16 root_matrix(std::uint64_t actor);
    void queue_torch(const TorchLightCommand& command) {
        torch_commands_.push_back(command);
    }

    ActorWorld& world_;
    ActorWorldCombatConfig config_;
    std::vector<ActorSecondaryState> secondary_states_;
    std::vector<SecondaryMotionState> motion_states_;
    std::vector<ActorAimRecord> aim_records_;
    std::vector<float> secondary_pitches_;
    std::vector<SecondaryMotionResult> secondary_results_;
    std::vector<std::optional<CombatPoint>> aimed_points_;
    std::vector<std::uint8_t> gun_held_at_aim_;
    std::vector<std::pair<std::uint64_t, SecondaryStep>> secondary_steps_;
    std::vector<ActorGore> gore_;
    std::vector<std::uint8_t> hit_marks_;
    std::vector<std::uint8_t> gore_states_;
    std::uint64_t gore_updates_ = 0;
    std::vector<std::pair<std::uint64_t, ActorDamageResult>> damage_results_;
    std::vector<ActorHitLocation> hit_locations_;
    // The hit location routine's records of the last call, kept for their
    // storage.
    std::vector<HitEffectRecord> hit_records_;
    // The bounds of each actor's node matrices as last computed: the bullet
    // scan asks for them every frame, mostly of actors that did not move.
    struct BoundsMemo {
        std::vector<Matrix16> nodes;
        CombatBounds bounds{};
        bool valid = false;
    };
    std::vector<BoundsMemo> bounds_memo_;
    struct RootMemo {
        std::array<float, 8> pose{};
        Matrix16 matrix{};
        bool valid = false;
    };
    std::vector<RootMemo> root_memo_;
    std::function<ActorHitEffect::Cursor()> hit_effect_cursor_;
    ThrowMotion throw_motion_callback_;
    MeleeAttack melee_callback_;
    std::vector<TorchLightHost> torch_hosts_;
    std::vector<TorchLightCommand> torch_commands_;
    std::int32_t torch_handle_counter_ = 0;
    SecondaryPlayback secondary_playback_;
    bool secondary_attached_ = false;
};

}  // namespace tovik
