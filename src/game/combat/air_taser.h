#pragma once
// The air taser: a dart that flies at a fixed speed trailing a wire back to
// the gun, steers gently toward its target point (homing on a live target's
// node), stops at the first actor or object the bullet scan finds, and
// either attaches to an actor or lets go. Attached, the actor is stunned, the
// wire's end follows the struck bone, sparks run down the wire and after
// three seconds the shock is delivered; let go, the wire retracts with a
// random sway until it is gone.
//
// Everything the taser does to the world goes through the AirTaserHost the
// throws build per actor; they also hold one AirTaserState per actor.
//
// Error texts (std::runtime_error), all beginning "Air taser: ":
//   "<member> is not hosted" (the member names are given beside the members)
//   "value not finite"
//   "the light manager 00535d20 is not hosted"
//   "bone outside the node table 0049d020"
//   "cvt.w.s outside the int range"
//   "spark position outside the wire"
//   "light position not finite",
//   "denormal light position difference (WX zero flag not established)"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bullet_records.h"
#include "level_lights.h"
#include "point_light_slots.h"
#include "weapon_discharge.h"

namespace tovik {

inline constexpr std::uint8_t kTaserIdle = 0;
inline constexpr std::uint8_t kTaserFlying = 1;
inline constexpr std::uint8_t kTaserAttached = 2;
inline constexpr std::uint8_t kTaserRetracting = 3;

// Taser commands for the network peers.
inline constexpr std::uint8_t kTaserSendFire = 0;
inline constexpr std::uint8_t kTaserSendAttach = 1;
inline constexpr std::uint8_t kTaserSendRelease = 2;

inline constexpr std::uint32_t kTaserFireSound = 0x4F1130;
inline constexpr std::uint32_t kTaserHumSound = 0x4F12D0;
inline constexpr std::uint32_t kTaserShockSound = 0x4F1470;
inline constexpr std::uint32_t kTaserShockStartSound = 0x4F1610;

inline constexpr std::int32_t kTaserDartEffect = 198;
inline constexpr std::int32_t kTaserSparkEffect = 571;
inline constexpr std::int32_t kTaserSparkRanOff = 553;
inline constexpr std::int32_t kTaserSparkReleased = 661;
inline constexpr std::int32_t kTaserDartReleased = 667;

struct AirTaserObjectFacts {
    std::int32_t identity = -1;  // what an actor is recognised by; -1 none
    std::uint8_t is_actor = 0;
    std::int32_t action_state = 0;
    std::uint8_t invulnerable = 0;
    std::uint8_t immune = 0;  // the second immunity byte
    std::uint8_t flak = 0;
};

struct AirTaserHost {
    // 0 (optional): a command for the network peers: kind, object, flag,
    // value and four floats (fire: target, free aim, node, target point;
    // attach: actor, false, bone, offset; release: zeros).
    std::function<void(std::uint8_t kind, std::uint64_t object, bool flag, std::int32_t value,
                       const CombatPoint& point)>
        send;
    // 1 "the controller's vcall +64": the owner's weapon frame (row 1
    // forward, row 3 the muzzle); the flag is free aim when firing.
    std::function<CombatMatrix(bool free_aim)> weapon_frame;
    // 2 "the aim range (inventory +f4)"
    std::function<float()> aim_range;
    // 3 "the target's vcall +c0": an actor's node position.
    std::function<CombatPoint(std::uint64_t object, std::uint32_t node)> target_node;
    // 4 "the object fields"
    std::function<AirTaserObjectFacts(std::uint64_t object)> object_facts;
    // 5 "the hit object's vcall +108": life state (2 dying, 3 dead).
    std::function<std::uint8_t(std::uint64_t object)> life_state;
    // 6 "the owner's controller vcall +54" / "the hit object's controller
    // vcall +54": whether the actor is a player; empty for a non-actor.
    std::function<std::optional<bool>(std::uint64_t object)> is_player;
    // 7 "0020f860"
    std::function<void(std::uint32_t sound, const CombatPoint& at)> sound_at;
    // 8 "0020f990"
    std::function<void(std::uint32_t sound, std::uint64_t actor)> sound_on;
    // 9 "0020eba0"
    std::function<void(std::uint32_t sound, std::uint64_t actor)> sound_stop;
    // 10 "00185d40"
    std::function<void(std::uint64_t actor, std::int32_t kind, std::int32_t on, float value)>
        effect;
    // 11 "the stun action": 1 stunned, 0 back on its feet.
    std::function<void(std::uint64_t actor, std::int32_t code)> stun_action;
    // 12 "the victim's vcall +100"
    std::function<void(std::uint64_t victim, std::uint64_t attacker, std::int32_t a, std::int32_t b,
                       float amount)>
        damage;
    // 13 "00333f10": a knockout for the agent statistics.
    std::function<void()> count_knockout;
    // 14 "00131540": the attacker's takedown camera around the victim.
    std::function<void(std::uint64_t victim, std::uint64_t attacker)> takedown_camera;
    // 15 "00131510": the owner's takedown camera is let go.
    std::function<void()> release_camera;
    // 16 "0022ba30": the bullet scan with bullet index 0.
    std::function<void(BulletHitRequest& request)> scan;
    // 17 "the LOS service 004ea0b0": true when the level blocks the segment.
    std::function<bool(const CombatPoint& start, const CombatPoint& delta, std::uint64_t excluded)>
        los_blocked;
    // 18 "00174080": whether the object still carries the identity word.
    std::function<bool(std::uint64_t object, std::int32_t identity)> identity_matches;
    // 19 "00133ed0"
    std::function<CombatMatrix(std::uint64_t actor, std::uint32_t node)> node_matrix;
    // 20 "00132910"
    std::function<CombatPoint(std::uint64_t actor, std::uint32_t node)> node_world_position;
    // 21 "001ae3a0 / 001a91a0"
    std::function<CombatPoint(std::uint64_t actor)> root_position;
    // 22 "00127dd0": the game's random generator.
    std::function<std::uint32_t()> random;
    // 23 "0036b180 / 003a2dd0"
    std::function<std::uint64_t(std::int32_t effect, const CombatMatrix& frame)> create_effect;
    // 24 "003a2400"
    std::function<void(std::uint64_t object, const CombatMatrix& frame, float dt)> move_effect;
    // 25 "003a2ba0"
    std::function<void(std::uint64_t object, std::int32_t code)> destroy_effect;
    // 26 "00232120"
    std::function<void(const CombatMatrix& frame)> burn;
    // 27 "00242fa0"
    std::function<void(std::uint64_t object)> flak;
    // 28 "0016b420": a noise the AI can hear.
    std::function<void(std::int32_t noise, const CombatPoint& at, float radius)> noise;
    // "the light manager 00535d20": the level's point-light pool, null when
    // the level has none.
    LevelLights* pool = nullptr;
};

struct AirTaserOwner {
    std::uint64_t handle = 0;
    std::int32_t noise_id = 0;
    // Hit tests, wire cuts, range limits and network sends happen only on the
    // machine that simulates the owner.
    std::uint8_t simulated = 0;
    const WeaponRecord* record = nullptr;
    std::uint32_t max_range = 0;  // record +60
    float noise_radius = 0.0f;    // record +252
};

struct WireNode {
    CombatPoint world{};
    CombatPoint local{};  // in the wire frame
    CombatPoint velocity{};
    CombatPoint colour{0.65f, 0.65f, 1.0f, 1.0f};
    friend bool operator==(const WireNode&, const WireNode&) = default;
};

struct TaserSpark {
    std::uint64_t object = 0;
    float position = 0.0f;  // along the wire, in nodes
    CombatMatrix frame{};   // rows 0 to 2 the weapon frame's, row 3 the spark's point
    std::array<std::uint8_t, 4> tail{};
    friend bool operator==(const TaserSpark&, const TaserSpark&) = default;
};

struct AirTaserState {
    std::int32_t weapon_id = -1;
    std::uint8_t has_record = 0;
    std::uint8_t state = kTaserIdle;
    PointLightClaim light;
    std::vector<WireNode> wire;  // node 0 at the muzzle
    std::vector<TaserSpark> sparks;
    std::uint64_t target = 0;
    std::int32_t target_identity = -1;
    std::uint8_t no_homing = 0;
    std::uint32_t target_node = 0;
    std::int32_t attach_bone = -1;
    CombatPoint attach_offset{};
    CombatPoint steering{};  // x: pitch step, z: yaw step, radians a frame
    // Flying: the dart (row 1 forward, row 3 position); attached or
    // retracting: the wire frame.
    CombatMatrix dart_frame{};
    CombatPoint target_point{};
    float distance_flown = 0.0f;
    float time_attached = 0.0f;
    float spark_timer = 0.0f;
    std::uint8_t shocked = 0;
    std::uint8_t warned = 0;
    std::uint64_t dart_object = 0;
    float sway_x = 0.0f;
    float sway_z = 0.0f;
    float sway_step = 0.0f;  // the sway's step divisor
};

// Fires when idle; false when busy.
bool fire_air_taser(AirTaserState& state, std::uint64_t target, bool free_aim,
                    std::uint32_t target_node, const AirTaserOwner& owner,
                    const AirTaserHost& host);
// Also the handler of a fire command from the network.
void launch_air_taser(AirTaserState& state, std::uint64_t target, bool free_aim,
                      std::uint32_t target_node, const CombatPoint& target_point,
                      const AirTaserOwner& owner, const AirTaserHost& host);
// One frame of the current state: flight, attachment or retraction.
void update_air_taser(AirTaserState& state, float dt, const AirTaserOwner& owner,
                      const AirTaserHost& host);

// The target while it still carries the identity word it had when chosen,
// else 0.
std::uint64_t taser_target(const AirTaserState& state, const AirTaserHost& host);
// Whether the level comes between the gun and the wire's end.
bool taser_wire_cut(const AirTaserState& state, const AirTaserOwner& owner,
                    const AirTaserHost& host);
void smooth_taser_wire(AirTaserState& state, float strength, bool tapered);
// Node 0 goes to the muzzle and the state's frame lies along the wire.
void taser_wire_frame(AirTaserState& state, const CombatPoint& muzzle);
// The wire frame, then every node's local position in it.
void taser_wire_to_local(AirTaserState& state, const CombatPoint& muzzle);

void attach_air_taser(AirTaserState& state, std::uint64_t actor, std::int32_t bone,
                      const AirTaserOwner& owner, const AirTaserHost& host);
// Also the handler of an attach command from the network.
void begin_taser_attachment(AirTaserState& state, std::uint64_t actor, std::int32_t bone,
                            const CombatPoint& offset, const AirTaserOwner& owner,
                            const AirTaserHost& host);
void hold_air_taser(AirTaserState& state, float dt, const AirTaserOwner& owner,
                    const AirTaserHost& host);
// Also the handler of a release command and of the owner's release request.
void release_air_taser(AirTaserState& state, const AirTaserOwner& owner, const AirTaserHost& host);
void retract_air_taser(AirTaserState& state, float dt, const AirTaserOwner& owner,
                       const AirTaserHost& host);

void taser_wire_springs(AirTaserState& state, bool boost, float dt);
void sway_taser_wire(AirTaserState& state, float dt, float w_difference);
// The next random number over 2^31.
float taser_random01(const AirTaserHost& host);

}  // namespace tovik
