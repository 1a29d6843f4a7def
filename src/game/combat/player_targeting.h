#pragma once
// The player's targeting, once per combat frame (00247d60): the manual lock
// the lock button sets, holds, cycles and drops, the locked object's
// subtargets, the automatic target (0022b660) as a fallback and, with no
// target at all, aiming straight ahead; the lock pick (0022ad30) scores the
// candidates and walks the lock cycle list so repeated presses move through
// them. Nothing here acts on the world: the frame's aim actions, HUD lock-on
// changes and session commands come back as events, and a network game's
// targeting records go to a writer.
//
// Objects are the session's 64-bit handles (0 none). A reference kept across
// frames is the handle with the identity `object_id` gave when it was taken;
// it is valid only while the object still answers that identity.
//
// Error texts (std::runtime_error):
//   "Player targeting 00247d60: host <operation> required"
//   "Player targeting 00247d60: the multiplayer record writes (00249420, 00249490, 002494e0)
//    are not hosted"
//   "Target pick (0022b660 / 0022ad30): host <operation> required"
//   "Lock pick 0022ad30: more than 16 scored candidates overflow the original's stack arrays"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "weapon_discharge.h"

namespace tovik {

struct TargetRef {
    std::uint64_t object = 0;
    std::int32_t id = -1;
    friend bool operator==(const TargetRef&, const TargetRef&) = default;
};

inline constexpr std::uint32_t kTargetLockShown = 0x20;
// Lock mode words of the player's pad: targets come from the aim view; the
// no-target timer is held.
inline constexpr std::int32_t kLockModeAimView = 8;
inline constexpr std::int32_t kLockModeHoldTimer = 5;

struct TargetingState {
    std::uint32_t status = 0;
    std::int32_t top_flag = -1;  // highest set bit of flags among bits 0..11, or -1
    std::uint32_t flags = 0;
    std::uint8_t trigger_was_down = 0;
    float held_time = 0.0f;
    float no_target_timer = 0.0f;
    float retrigger_timer = 0.0f;
    TargetRef target;
    CombatPoint aim_point{};
    float held_value = 0.0f;  // the throw charge of the pad weapon block
    std::int32_t subtarget = -1;

    // Writes the flag word and its top-bit index together.
    void set_flags(std::uint32_t value);
};

struct LockState {
    std::int32_t mode = 0;
    std::uint8_t button_was_down = 0;
    std::uint8_t dropped = 0;  // a held lock was lost: no new pick until release
    std::uint8_t no_target = 0;
    TargetRef lock;
    float lock_timer = 0.0f;
};

enum class TargetingEventKind : std::uint8_t {
    aim_action = 0,
    no_current_item = 1,
    hud_refresh = 2,
    hud_lock_on = 3,
    hud_released = 4,
    hud_strength = 5,
    forget_lock_cycle = 6,
    thrown_from_aim_view = 7,
};

inline constexpr std::uint8_t kAimCode = 0x39;
inline constexpr std::uint8_t kSetTargetCode = 0x3E;
inline constexpr std::uint8_t kClearTargetCode = 0x3F;
inline constexpr std::uint8_t kAimFlagVariant = 1;
inline constexpr std::uint8_t kAimPointVariant = 4;
inline constexpr std::uint8_t kSetTargetVariant = 5;
inline constexpr std::uint8_t kAimAtObjectVariant = 11;

struct TargetingEvent {
    TargetingEventKind kind = TargetingEventKind::aim_action;
    std::uint8_t code = 0;
    std::uint8_t variant = 0;
    std::int32_t value_a = -1;
    std::int32_t value_b = -1;
    std::uint8_t flag = 0;
    CombatPoint point{};
    std::int32_t hud_object = -1;
    std::int32_t hud_subtarget = -1;
    float value = 0.0f;
    friend bool operator==(const TargetingEvent&, const TargetingEvent&) = default;
};

enum class TargetingRecordKind : std::uint8_t { target = 0, no_target = 1, aim_point = 2 };

struct TargetingRecord {
    TargetingRecordKind kind = TargetingRecordKind::target;
    std::uint64_t target = 0;
    std::int32_t target_id = -1;
    std::int32_t subtarget = -1;
    CombatPoint point{};
    friend bool operator==(const TargetingRecord&, const TargetingRecord&) = default;
};

// Status bytes of an object's root: live when bytes 0 and 1 are set and 2 is not.
using RootBytes = std::array<std::uint8_t, 3>;
bool root_live(const RootBytes& bytes);

struct PlayerTargetingHost {
    std::function<std::int32_t(std::uint64_t object)> object_id;
    std::function<RootBytes(std::uint64_t object)> root_bytes;
    std::function<CombatPoint(std::uint64_t object)> position_e4;
    std::function<std::int32_t(std::uint64_t object)> subtarget_count_d0;
    std::uint64_t player = 0;
    std::function<CombatMatrix()> actor_matrix_f4;
    std::function<std::int32_t()> current_item;  // negative: none
    std::function<std::uint8_t()> hold_class;   // 1: thrown
    std::function<std::uint8_t()> item_kind;    // 5: no aim offset
    std::function<bool()> pointer_33ec;
    std::function<bool()> agent_unlock_2;
    std::function<std::uint64_t(std::uint64_t current_lock)> lock_pick;
    std::function<std::uint64_t(std::uint64_t previous_target)> auto_pick;
    std::function<std::uint64_t(std::uint64_t object, std::int32_t min_age, bool fresh)> blocker;
    std::function<std::uint64_t()> aim_view_pick;
    std::function<CombatMatrix()> camera_da0;
    // Where the aim view's rounds go: out along the line they leave by (the
    // view the aim view draws, which the head's aim turns off `camera_da0`)
    // as far as the view's pick found it strikes something. The record the
    // other consoles read takes it, so that their figures of this player
    // fire where its rounds go. Empty: the record takes the aim point.
    std::function<CombatPoint()> view_point;
    std::function<bool()> hud_target_changed;
    std::function<std::array<float, 2>(std::uint64_t target, std::int32_t item,
                                       std::int32_t subtarget)>
        aim_update;
    bool multiplayer = false;
    std::function<void(const TargetingRecord&)> write_record;
};

struct TargetPickThreat {
    std::uint64_t object = 0;
    float progress = 0.0f;
};

struct HeldTargetRecord {
    std::int32_t hold_class = 0;  // its low byte is the class
    std::int32_t range = 0;
};

struct TargetPickHost {
    std::uint64_t player = 0;
    std::function<std::int32_t(std::uint64_t object)> object_id;
    std::function<RootBytes(std::uint64_t object)> root_bytes;
    std::function<CombatPoint(std::uint64_t object)> position_e4;
    std::function<CombatPoint(std::uint64_t object)> eye_c0;
    std::function<std::uint8_t(std::uint64_t object)> kind_c4;  // 2: a targetable actor
    std::function<std::int32_t(std::uint64_t object)> stealth_44;
    std::function<bool(std::uint64_t object)> actor_flag_346c;  // never a lock candidate
    std::function<std::optional<TargetPickThreat>(std::uint64_t object)> controller;
    std::function<bool(std::uint64_t object)> enemy;
    std::function<std::uint64_t(std::uint64_t object, std::int32_t min_age, bool fresh)> blocker;
    std::function<CombatMatrix()> actor_matrix_f4;
    std::function<CombatMatrix()> actor_frame_d8;
    std::function<CombatMatrix()> camera_frame_d8;
    std::function<std::optional<HeldTargetRecord>()> held_record;
    float effect_timer = 0.0f;  // while above zero nothing qualifies
    std::uint8_t vision_mode = 0;  // 1: stealth is ignored
    std::vector<TargetRef> candidates;
};

// Clears `events`, runs one frame and returns them.
std::vector<TargetingEvent>& player_targeting(std::vector<TargetingEvent>& events,
                                              TargetingState& state, LockState& lock,
                                              bool lock_button, bool subtarget_button, float dt,
                                              const PlayerTargetingHost& host);

std::uint64_t pick_auto_target(const TargetPickHost& host, std::uint64_t current_target);
std::uint64_t pick_lock_target(const TargetPickHost& host, std::uint64_t current_lock,
                               std::vector<TargetRef>& cycle);

bool target_pickable(const TargetPickHost& host, std::uint64_t object);
// The held weapon's targeting range squared; nothing without a held record
// or for classes 1, 3, 4 and 10.
std::optional<float> held_target_range(const TargetPickHost& host);

struct FrameBearing {
    float pitch = 0.0f;
    float zero_1 = 0.0f;
    float yaw = 0.0f;
    float zero_3 = 0.0f;
    float horizontal = 0.0f;
    friend bool operator==(const FrameBearing&, const FrameBearing&) = default;
};

// The angles of a point off the frame's forward axis (row 1), up being row 2.
FrameBearing bearing_in_frame(const CombatMatrix& frame, const CombatPoint& point);

}  // namespace tovik
