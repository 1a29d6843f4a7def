#pragma once
// Script tanks: a keyframed NI event object that a mission turns into a tank.
// The body moves along its own track when told to, two treads scroll their
// textures with the turning of a wheel object, and a turret finds targets by
// itself, turns toward them with an acceleration-limited speed law and fires
// a weapon of the weapon database through the combat world. Everything the
// tanks need of the world comes through ScriptTankHost.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "mission_script_world.h"
#include "weapon_discharge.h"

namespace tovik {

using TankVector = std::array<float, 4>;
using TankRows = std::array<std::array<float, 4>, 3>;

// The null target: no object and ID -1.
inline constexpr TankObjectRef kNoTankTarget{0, 0xFFFFFFFFu};

struct TankCandidate {
    std::uint64_t object = 0;
    std::array<std::uint8_t, 5> flags{};  // qualifies with 1, 2, 4, 5 set and 3 clear
};

struct TankWeapon {
    std::int32_t range = 0;
    std::int32_t tracer_interval = 0;  // 0: no tracers
    float rate = 0.0f;                 // shots per second
};

struct ScriptTankTread {
    struct Scroll {
        float u = 0.0f;
        float v = 0.0f;
        float u_factor = 0.0f;
        float v_factor = 0.0f;
        bool operator==(const Scroll&) const = default;
    };
    std::uint32_t model = 0;
    std::int32_t wheel = 0;
    std::vector<Scroll> scrolls;
    float last_wheel_angle = 0.0f;
    bool scrolls_read = false;
};

struct ScriptTankTurret {
    std::uint32_t yaw = 0;
    std::uint32_t pitch = 0;
    std::uint32_t flash = 0;
    std::uint32_t origin = 0;
    float refire_timer = 0.0f;
    std::int32_t shots = 0;
    float pitch_min = -0.06f;
    float pitch_max = 0.03f;
    float rotation_min = -2.0f;
    float rotation_max = -2.0f;  // equal limits: rotation is free
    float max_speed = 10.0f;
    float acceleration = 0.5f;
    float heading = 0.0f;
    float heading_speed = 0.0f;
    float pitch_angle = 0.0f;
    float pitch_speed = 0.0f;
    TankVector last_enemy_position{};
    float firing_cone = 0.1f;
    bool hold_fire = false;
    bool sound_on = false;
    TankObjectRef enemy = kNoTankTarget;
    std::uint64_t last_enemy = 0;
    bool weapon_set = false;
    std::int32_t weapon_id = 0;
};

class ScriptTankHost {
public:
    std::function<CombatMatrix(std::uint32_t nie)> nie_world;
    std::function<std::uint32_t(std::uint32_t nie)> nie_parent;
    std::function<void(std::uint32_t nie, const TankRows& rows)> set_nie_rotation;
    std::function<float(std::uint32_t nie)> nie_rotation_angle;
    std::function<void(std::uint32_t nie, float speed)> set_nie_speed;
    std::function<void(std::uint32_t nie)> play_nie;
    std::function<void(std::uint32_t nie)> stop_nie;
    std::function<void(std::uint32_t nie)> reset_nie;
    std::function<std::int32_t(std::uint64_t object)> object_id;
    std::function<bool(const TankObjectRef& enemy)> enemy_valid;
    std::function<TankVector(std::uint64_t object)> object_position;
    std::function<std::vector<TankCandidate>()> candidates;
    std::function<void(std::uint32_t nie)> register_body;
    std::function<void(const ShotRequest& shot)> fire_shot;
    std::function<TankWeapon(std::int32_t weapon)> weapon;
    std::function<void(std::uint32_t nie, bool on)> turret_sound;
    std::function<bool(std::uint32_t nie)> tread_model_loaded;
    std::function<std::vector<std::array<float, 2>>(std::uint32_t nie)> tread_scroll_speeds;
    std::function<void(std::uint32_t nie, std::uint64_t index, float u, float v)> set_tread_scroll;
    std::function<void(std::uint32_t body, std::uint32_t tank)> send_create;
    bool networked = false;
    bool is_host = false;
    std::function<void(std::uint32_t tank, std::uint8_t subtype, std::int32_t value, float number)>
        send_update;
    std::function<TankObjectRef(std::int32_t id)> resolve_object;
};

struct TankShotOptions {
    bool authoritative = true;
    std::uint64_t zero64 = 0;
    std::uint32_t zero32 = 0;
    float scale = 1.0f;
};
TankShotOptions tank_shot_options(bool networked, bool is_host);

class ScriptTank {
public:
    std::uint32_t id = 0;
    std::uint32_t body = 0;
    std::uint64_t object_handle = 0;
    std::optional<ScriptTankTread> left_tread;
    std::optional<ScriptTankTread> right_tread;
    std::optional<ScriptTankTurret> turret;
    bool auto_target = true;
    float search_timer = 0.0f;

    void set_turret(std::uint32_t yaw, std::uint32_t pitch, std::uint32_t flash,
                    std::uint32_t origin = 0);
    void set_left_tread(std::uint32_t model, std::int32_t wheel, const ScriptTankHost& host);
    void set_right_tread(std::uint32_t model, std::int32_t wheel, const ScriptTankHost& host);
    void set_pitch_limit(float min_degrees, float max_degrees);
    void set_rot_limit(float min_degrees, float max_degrees);
    void set_turret_accel(float acceleration);
    void set_firing_cone(float degrees);
    void set_weapon(std::int32_t weapon);
    void move(float speed, const ScriptTankHost& host);
    void set_enemy(const TankObjectRef& target, const ScriptTankHost& host);
    void resume_aiming(const ScriptTankHost& host);
    void stop_firing(const ScriptTankHost& host);
    void reset(const ScriptTankHost& host);
    void net_create(const ScriptTankHost& host);
    void apply_update(std::uint32_t subtype, std::int32_t value, float number,
                      const ScriptTankHost& host);

    void update(float dt, const ScriptTankHost& host);
    bool aim(float dt, const ScriptTankHost& host);
    std::uint64_t find_target(const ScriptTankHost& host) const;
    void fire(const ScriptTankHost& host);

private:
    void replicate(std::uint8_t subtype, std::int32_t value, float number,
                   const ScriptTankHost& host, const char* what) const;
    void scroll(ScriptTankTread& tread, const ScriptTankHost& host);
};

// One steering step of a turret axis: an acceleration-limited speed toward
// the target angle, clamped to the limits when they differ.
void tank_steer_axis(float target, float dt, float minimum, float maximum, float max_speed,
                     float acceleration, float& speed, float& angle);

// cNetCreateTankMsg, addressed to the body NIE: a tank's set-up as the host
// sends it once. The tread and turret fields count only with their flags;
// the origin NIE is not carried, so received turrets shoot from the pitch
// part.
struct TankCreateMessage {
    std::uint32_t tank = 0;
    bool both_treads = false;
    bool turret = false;
    bool auto_target = true;
    std::uint32_t left_model = 0;
    std::int32_t left_wheel = 0;
    std::uint32_t right_model = 0;
    std::int32_t right_wheel = 0;
    std::uint32_t yaw = 0;
    std::uint32_t pitch = 0;
    std::uint32_t flash = 0;
    float pitch_min = 0.0f;
    float pitch_max = 0.0f;
    float rotation_min = 0.0f;
    float rotation_max = 0.0f;
    float max_speed = 0.0f;
    float acceleration = 0.0f;
    float firing_cone = 0.0f;
    std::int32_t weapon = 0;
    bool operator==(const TankCreateMessage&) const = default;
};

TankCreateMessage tank_create_message(const ScriptTank& tank);
// A received create's set-up of its tank: the treads, the turret with its
// limits as they came (radians) and its weapon, and the aiming flag.
void apply_tank_create(ScriptTank& tank, const TankCreateMessage& message,
                       const ScriptTankHost& host);

class ScriptTankList {
public:
    ScriptTank& create(std::uint32_t id, std::uint32_t body, std::uint64_t object_handle,
                       const ScriptTankHost& host);
    ScriptTank& tank(std::uint32_t id);
    ScriptTank* find(std::uint32_t id);
    void update(float dt, const ScriptTankHost& host);
    const std::vector<ScriptTank>& tanks() const { return tanks_; }
    void clear() { tanks_.clear(); }

private:
    std::vector<ScriptTank> tanks_;
};

}  // namespace tovik
