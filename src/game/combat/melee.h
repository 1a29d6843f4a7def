#pragma once
// Close combat with the knife, the stun baton and the torch: whom a swing
// reaches and whether a silent takedown is possible, the attack itself (a
// takedown with its paired motions, or a plain stab or baton swing), and the
// hit when the swing's motion reaches its hit frame. Also the two arithmetic
// steps the takedown camera shares with the takedown.
//
// Error texts (std::runtime_error), all beginning "Actor melee: ":
//   "host <callback> is not hosted"
//   "nonfinite arithmetic"
//   "the retained motion (+326c) is unresolved"
// and "Takedown camera: nonfinite arithmetic" from takedown_flush.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "actor_motion_registry.h"
#include "console_divide.h"
#include "player_targeting.h"

namespace tovik {

inline constexpr std::uint8_t kMeleeKnife = 3;
inline constexpr std::uint8_t kMeleeBaton = 4;
inline constexpr std::uint8_t kMeleeTorch = 10;
inline constexpr std::uint8_t kMeleeHitKind = 5;
// The empty hand: a takedown by it snaps the neck.
inline constexpr std::uint8_t kMeleeNeckSnap = 11;
// The end code a swing's one-shot reports to its attacker when its clip
// ends: the animation receivers clear the status record's second hold byte
// (+25, the running attack) for it.
inline constexpr std::int32_t kMeleeSwingEndCode = 4;

struct MeleeRecord {
    std::uint8_t type = 0;
    std::int32_t damage = 0;
    std::int32_t second = 0;  // passed on to the damage callback
};

struct MeleeHit {
    std::uint8_t kind = 0;
    std::uint32_t record_id = 0;
    std::uint64_t attacker = 0;
    std::uint64_t victim = 0;
    bool lethal = false;
    bool armed = false;
};

enum class MeleeOutcome : std::uint8_t {
    nothing = 0,
    unhurt = 1,
    stunned = 2,
    ignited = 3,
    damaged = 4
};

struct MeleeHitResult {
    MeleeOutcome outcome = MeleeOutcome::nothing;
    bool statistic_counted = false;
    bool hit_volume_shown = false;
    friend bool operator==(const MeleeHitResult&, const MeleeHitResult&) = default;
};

struct MeleeTargetPick {
    std::uint64_t target = 0;
    bool takedown = false;
    friend bool operator==(const MeleeTargetPick&, const MeleeTargetPick&) = default;
};

struct MeleeHost {
    std::function<std::int32_t(std::uint64_t)> object_id;         // object_id (+c)
    std::function<bool(std::uint64_t)> player;                    // player (controller +58 / +54)
    std::function<std::uint8_t(std::uint64_t)> life_state;        // life_state (virtual +108)
    std::function<bool(std::uint64_t)> actor_class;               // actor_class_4c (+4c)
    std::function<CombatPoint(std::uint64_t)> position;           // position_e4 (virtual +e4)
    std::function<CombatMatrix(std::uint64_t)> matrix;            // matrix_f4 (virtual +f4)
    std::function<CombatPoint(std::uint64_t)> eye;                // eye_c0 (virtual +c0)
    std::function<bool(std::uint64_t)> invulnerable;              // invulnerable_33a4 (001b8740)
    std::function<std::optional<float>(std::uint64_t)> velocity;  // velocity_310 (physical +310)
    std::function<std::optional<MeleeRecord>(std::uint32_t)> record;  // record (00147840)
    std::function<bool(const CombatPoint& from, const CombatPoint& delta, std::int32_t mask)>
        blocked;                                     // blocked (003caa50 / 00148290)
    std::function<bool(std::uint64_t)> stun_immune;  // stun_immune_346a (+346a)
    std::function<bool(std::uint64_t)> byte_14;      // byte_14 (+14)
    std::function<void(std::int32_t statistic, std::int32_t count)> statistic;  // (00333f10)
    std::function<void(std::uint64_t victim, std::uint64_t source, std::int32_t, float, float)>
        stun;  // stun (00184ce0)
    std::function<void(const CombatPoint& from, const CombatPoint& direction, std::int32_t, float)>
        hit_volumes;  // hit_volumes (00188140)
    std::function<void(std::uint64_t victim, std::uint64_t attacker, std::int32_t damage_class,
                       std::int32_t damage_kind, std::int32_t second, float amount)>
        damage;  // damage (virtual +100)
    std::function<void(std::uint64_t victim, bool on, std::uint64_t attacker, std::int32_t,
                       std::int32_t, float)>
        ignite;  // ignite (00186360)
};

// The attacker's melee state between attacks.
struct MeleeState {
    bool busy = false;            // an attack runs; nothing new starts
    bool networked = false;       // attacks are replicated to the other consoles
    std::int32_t target_id = -1;  // object ID of the busy attack's target
};

// What the attacker asks for.
struct TakedownRequest {
    std::uint64_t attacker = 0;
    std::uint64_t target = 0;  // 0: none
    std::int32_t target_id = -1;
    std::uint8_t type = 0;  // 11 neck snap, 4 and 10 baton swing, other knife
    bool takedown = false;
    bool swing = false;           // a plain swing may play its one-shot clip
    bool clear_attacker = false;  // clear the physical state first
    bool clear_target = false;
    bool target_is_actor = false;
    // A networked attacker starts only once this has run down to 0.
    float count = 0.0f;
    // Where the paired pose puts the target, in the attacker's frame.
    CombatPoint pose_offset{0.0f, 0.0f, 0.0f, 1.0f};
};

struct MeleeAttackResult {
    bool started = false;
    bool takedown = false;
    bool one_shot_accepted = false;
    bool replicated = false;
    bool one_shot_asked = false;  // the swing's clip was asked for, whatever the answer
    friend bool operator==(const MeleeAttackResult&, const MeleeAttackResult&) = default;
};

struct MeleeAttackHost {
    std::function<std::uint8_t(std::uint64_t)> life_state;  // life_state (target virtual +108)
    std::function<void(std::uint64_t)> clear_physical;      // clear_physical_3d0 (physical +3d0)
    std::function<void(std::uint64_t)> physical_reset;      // physical_reset_11 (physical +11)
    std::function<ActorMotionRegistration(std::uint64_t, std::string_view motion)>
        resolve;                                                     // resolve (0018c5a0)
    std::function<ActorMotionRegistration(std::uint64_t)> retained;  // retained (+326c)
    std::function<void(std::uint64_t, const ActorMotionRegistration&)> install;  // (003ad500)
    std::function<CombatMatrix(std::uint64_t)> matrix;  // matrix_f4 (actor virtual +f4)
    std::function<void(std::uint64_t, const CombatMatrix& pose)> teleport;  // (message 0055d4e0)
    std::function<void(std::uint64_t, std::string_view motion, std::uint8_t code)>
        death_motion;                                             // death_motion (0018c9d0)
    decltype(MeleeHost::damage) damage;                           // damage (target virtual +100)
    std::function<bool(std::uint64_t)> player;                    // player (controller +58 / +54)
    std::function<void(std::uint64_t victim)> push_world_object;  // (00131540)
    std::function<bool(std::uint64_t, std::string_view clip)> one_shot;  // one_shot (001cae20)
    std::function<CombatPoint(std::uint64_t)> position;  // position_e4 (actor virtual +e4)
    std::function<void(const CombatPoint& at)> sound;    // sound (0020f860)
    std::function<void(std::uint64_t attacker, std::uint64_t target, bool takedown)>
        replicate;  // replicate (message 004eeee8)
};

// The nearest candidate in reach (5.5 units across, under 2.0 up or down,
// within 1.1 rad of the attacker's facing) and whether it can be taken
// down: not invulnerable, facing away by more than 2.0 rad and standing still.
MeleeTargetPick pick_melee_target(std::uint64_t attacker, const std::vector<TargetRef>& candidates,
                                  const MeleeHost& host);

MeleeHitResult apply_melee_hit(const MeleeHit& hit, const MeleeHost& host);

// Starts the attack when the state is idle: a takedown of a living target
// with the knife or the bare hand, else the swing's one-shot clip.
MeleeAttackResult perform_melee(MeleeState& state, const TakedownRequest& request,
                                const MeleeAttackHost& host);

// The row vector times the matrix, under the melee check.
CombatPoint transform_point4(const CombatPoint& v, const CombatMatrix& m);

// The console's flush under the takedown camera's guard.
float takedown_flush(float value);

}  // namespace tovik
