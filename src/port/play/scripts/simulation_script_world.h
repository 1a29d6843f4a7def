#pragma once
// The world the mission scripts act on, as the play session serves it: a few
// operations reach the local player's actor or the actor world directly, the
// rest go to handlers the level setup installs. An operation whose handler or
// service is missing answers false, empty or null, and the mission script
// host turns that into its own "not served" message.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "actor_motion_registry.h"
#include "disc_image.h"
#include "host_slot.h"
#include "mission_script_world.h"
#include "water_effects.h"

namespace tovik {
class ActorWorld;
class SoloActorSimulation;
}  // namespace tovik

namespace tovik::play {

class SimulationScriptWorld final : public MissionScriptWorld {
public:
    using AtmosphereHandler = std::function<bool(const AtmosphereEffect&)>;
    using ObjectSwitch = std::function<bool(std::uint32_t object, bool on)>;
    using ObjectCall = std::function<bool(std::uint32_t object)>;
    using PositionQuery = std::function<std::optional<Position>(std::uint32_t object)>;
    using NpcArgument = std::optional<std::uint32_t>;

    // `player` is the local player's actor, `random_state` the actor world's
    // random state; both outlive the world. Lines go to `out`.
    SimulationScriptWorld(SoloActorSimulation& player, std::uint64_t& random_state,
                          std::ostream& out);

    // ---- Services and handlers the level setup fills in; none is owned ----
#define TOVIK_SCRIPT_WORLD_SERVICE(name, serves, ...) __VA_ARGS__ name{};
#include "script_world_services.inl"
#undef TOVIK_SCRIPT_WORLD_SERVICE
    // Adds each service and handler still empty to `empty`.
    void list_empty_services(EmptyHostSlots& empty) const;

    // game::LoadAnimation's sources: the level's graph with its motion set,
    // an optional second pair (listed first), the clip bank it fills, and the
    // disc and bone count its clip loader reads SKALEVEL.HOG members with.
    HostedMotionModel level_model;
    std::optional<HostedMotionModel> extra_model;
    AnimationClipBank* clip_bank = nullptr;
    DiscImage* disc = nullptr;
    std::uint32_t clip_bone_count = 0;

    // Enable states of the population's hotboxes that are not live boxes of
    // the player (see record_hotbox_enables).
    std::map<std::uint32_t, bool> hotbox_enables;
    std::uint32_t randomize_serial = 0xFFFFFFFFu;
    std::int32_t randomize_count = 0;

    // The last atmosphere effect recorded without a handler and its derived
    // values.
    AtmosphereEffect last_atmosphere;
    float atmosphere_a8 = 0, atmosphere_ac = 0, atmosphere_b0 = 0, atmosphere_b4 = 0;
    bool atmosphere_recorded = false;
    std::uint32_t atmosphere_replaced = 0;

    // The play session's frame number, written every frame.
    std::uint32_t frame = 0;

    // One entry per hotbox record of the population, keyed by its ID: enabled
    // unless one of its links is the pair (-1, -1).
    void record_hotbox_enables(const Population& population);

    // ---- MissionScriptWorld ----
    bool activate_body_toss(std::uint32_t object, bool on) override;
    bool enable_super_jump(std::uint32_t object, bool on) override;
    bool set_hotbox_enabled(std::uint32_t object, bool on) override;
    std::optional<bool> hotbox_occupied(std::uint32_t object) override;
    bool set_hotbox_interact_message(std::uint32_t object,
                                     const std::optional<std::string>& text) override;
    bool create_runtime_hotbox(std::uint32_t hotbox, std::uint32_t npc,
                               const HotboxBounds& box) override;
    std::uint32_t next_random() override;
    std::optional<std::uint32_t> randomize_seed() override;
    bool set_random_seed(std::uint32_t seed) override;
    bool atmosphere_effect(const AtmosphereEffect& effect) override;
    bool add_checkpoint(std::uint32_t node, const Position& position, float yaw,
                        const std::string& label) override;
    bool send_path_trigger(std::uint32_t object, std::uint32_t word_a, std::uint32_t word_b,
                           std::uint32_t word_c, std::uint32_t word_d) override;
    bool send_respawn(std::optional<std::uint32_t> remote_player) override;
    bool send_checkpoint(std::optional<std::uint32_t> remote_player, std::uint32_t node,
                         const std::string& label) override;
    bool player_node_action(std::uint32_t action, std::uint32_t object, const ObjectNode& node,
                            std::uint32_t link) override;
    bool player_object_action(const ActionRequest& request, std::uint32_t object,
                              const ObjectNode& node, std::uint32_t link) override;
    bool npc_object_action(std::uint32_t npc, std::uint32_t action,
                           const std::optional<ActionRequest>& request, std::uint32_t object,
                           const ObjectNode& node, std::uint32_t link) override;
    bool perform_action(std::optional<std::uint32_t> npc, const ActionOrder& order) override;
    bool stop_performing_action(std::optional<std::uint32_t> npc) override;
    bool set_radar_blip(std::uint32_t object, bool on) override;
    MissionScriptNpcs* script_npcs() override { return npcs; }
    PathWorld* pathed_world() override { return pathed_objects; }
    ElevatorWorld* lift_world() override { return lifts; }
    GeneratorWorld* generator_world() override { return generators; }
    ScriptTankList* tank_list() override { return tanks; }
    ScriptTankHost* tank_services() override { return tank_host; }
    std::optional<TankObjectRef> tank_target(std::uint32_t object) override;
    bool set_player_weapons(std::int32_t first, std::int32_t second) override;
    bool steal_player_weapons(std::uint32_t backpack, const WeaponSlots& slots) override;
    bool create_blast(std::uint32_t object, std::int32_t kind, float a, float b, float c) override;
    bool add_tremor(std::uint32_t object, float a, float b, float c) override;
    bool spawn_particle(std::uint32_t object, std::uint8_t effect) override;
    bool spawn_particle_at(std::uint32_t object, const Position& position,
                           std::uint8_t effect) override;
    bool spawn_light(std::uint32_t object, float a, float b) override;
    bool spawn_light_at(std::uint32_t object, const Position& position, float a, float b) override;
    bool shatter(std::uint32_t glass, const Position& position, std::uint32_t other,
                 bool other_is_player) override;
    bool set_fire_enabled(std::uint32_t object, bool on) override;
    bool set_particle_object_enabled(std::uint32_t object, bool on) override;
    bool scale_particle_object(std::uint32_t object, float scale) override;
    bool sound_object(std::uint32_t object, bool trigger) override;
    bool play_event_object(std::uint32_t object, bool light) override;
    bool reset_event_object(std::uint32_t object) override;
    bool stop_event_object(std::uint32_t object) override;
    bool end_event_object(std::uint32_t object) override;
    bool set_event_object_enabled(std::uint32_t object, bool on) override;
    bool set_event_camera(std::uint32_t object, bool deactivate) override;
    bool request_level_end(std::uint8_t kind) override;
    std::optional<Position> player_position() override;
    std::optional<Position> object_position(std::uint32_t object) override;
    std::optional<Position> remote_player_position(std::uint32_t object) override;
    std::optional<LoadedAnimation> load_level_animation(const std::string& name) override;
    bool set_player_not_gasable(bool on) override;
    bool set_player_invulnerable(bool on) override;
    bool set_player_footstep_radius(float radius) override;
    bool respawn_player() override;
    bool force_player_holster() override;
    bool set_hardpoint_visible(std::optional<std::uint32_t> npc, std::uint8_t weapon_slot,
                               bool visible) override;
    bool push_current(std::uint32_t camera) override;
    bool pop_current() override;
    std::optional<std::uint32_t> player_active_weapon() override;
    bool add_player_weapon(std::int32_t weapon) override;
    bool remove_player_weapon(std::int32_t weapon) override;
    bool remove_all_backpacks() override;
    bool reset_level() override;
    bool switch_bodies(std::optional<std::uint32_t> npc, std::uint32_t other) override;
    bool restore_body(std::optional<std::uint32_t> npc) override;
    bool shock_to_death(std::optional<std::uint32_t> npc) override;

private:
    // The NPC's actor, or the player without an NPC number; null when an
    // NPC's actor cannot be reached.
    SoloActorSimulation* actor_of(const NpcArgument& npc);
    // The index of the player's live hotbox with this ID.
    std::optional<std::uint64_t> live_hotbox(std::uint32_t object);

    SoloActorSimulation* player_;
    std::uint64_t* random_state_;
    std::ostream* out_;
};

// The water effects' sink of the level: the splash and ripple textures the
// level's effect table names, and the effect and splash requests handed on
// to two handlers (dropped while a handler is empty).
class PlayWaterSink final : public WaterEffectSink {
public:
    WaterEffectStyle textures;
    std::function<void(const WaterEffectRequest&)> effect_handler;
    std::function<void(std::int32_t kind, const WaterVector& point,
                       const WaterVector& owner_position)>
        particle_handler;

    WaterEffectStyle style() const override { return textures; }
    void deliver(const WaterEffectRequest& request) override;
    void splash(std::int32_t kind, const WaterVector& point,
                const WaterVector& owner_position) override;
};

}  // namespace tovik::play
