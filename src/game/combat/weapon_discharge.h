#pragma once
// Fires the weapon one actor holds: checks that it may fire, reports the
// sound, muzzle, noise and ammunition events of the shot, rolls the hit
// against a designated target, spreads the shot and hands bullets to the
// bullet pool or one projectile to the launcher, all through the callbacks
// of a `WeaponDischargeHost`. The console's arithmetic is kept: the angles,
// the speeds and the order of the random draws are part of the result.
//
// Error texts (std::runtime_error), each beginning "Weapon discharge: ":
//   "current slot outside the slot array", "hold class 5 (00266200) is not hosted",
//   "active hand outside 0/1", "non-ASCII fire sound name", "empty fire sound name",
//   "no shot frame (controller +64)", "no attached-model flag",
//   "no effect id lookup (00236f20)", "the effect service host (003ebfb0) is required",
//   "no hit roll", "no target stance", "no game RNG", "no bullet pool (00277e20)",
//   "pellet linking with a full bullet pool (00275750) is not hosted",
//   "no pellet linking (00275750)",
//   "launched projectile weapons (0025d730 / 0025d4b0) are not hosted",
//   "no launch target point (target +e4)", "the aim-view range (inventory +f4) is unset",
//   "ammo slot outside the slot array"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {

// Rows: right (0), forward (1), up (2), position (3).
using CombatMatrix = std::array<std::array<float, 4>, 4>;
using CombatPoint = std::array<float, 4>;

// One shot handed to the bullet pool or the launcher.
struct ShotRequest {
    CombatMatrix frame{};  // row 1 the flight direction, row 3 the muzzle (w = 1)
    float speed = 0;
    std::uint64_t shooter = 0;
    std::uint64_t target = 0;  // the designated target when the hit roll ran
    std::int32_t target_node = 0;
    std::uint8_t hit = 0;
    std::uint8_t aim_view = 0;
    std::uint8_t tracer = 0;
    float range = 0;  // the hitscan length
    std::int32_t weapon_id = 0;
    std::int32_t slot_index = -1;
    float tracer_scale = 1.0f;
    friend bool operator==(const ShotRequest&, const ShotRequest&) = default;
};

// What the discharge, the weapon update and the actor fire request report.
// Kinds 0 fire sound, 1 shot frame asked, 2 hit roll, 3 target stance,
// 4 muzzle effect, 5 shot kick, 6 bullet added, 7 pellets linked, 8 muzzle
// flash, 9 shot noise, 10 target notice, 11 clip empty, 12 out of
// ammunition, 13 shot done, 14 dry fire sound, 15 muzzle smoke, 16 fire
// sound stop, 17 inventory level, 18 projectile shot, 19 projectile aim.
struct WeaponEvent {
    // Provided, like the combat event's, so that an event made in its list
    // is not first cleared byte by byte before its members' initialisers.
    WeaponEvent() {}
    std::int32_t kind = 0;
    std::string sound_name;
    std::int32_t value = 0;
    std::int32_t value2 = 0;
    std::uint8_t flag = 0;
    float amount = 0;
    float amount2 = 0;
    std::uint8_t flag2 = 0;
    std::optional<ShotRequest> shot;
    std::optional<CombatMatrix> frame;
    std::optional<CombatPoint> point;
    std::uint64_t handle = 0;
    std::uint64_t handle2 = 0;
    friend bool operator==(const WeaponEvent&, const WeaponEvent&) = default;
};

// Where a weapon routine's events go, each made in its place there: a list
// of the routine's own, or another list whose records hold a weapon event
// (the combat world's events of one actor), through `make`, which appends a
// record and gives its weapon event. A routine fills each event as soon as
// it is made, before it calls any host, so the reference stays valid.
class WeaponEventList {
public:
    // The routine's own list (implicit: a list of weapon events is one).
    WeaponEventList(std::vector<WeaponEvent>& list) : target_(&list), make_(&append_to_list) {}
    WeaponEventList(void* target, WeaponEvent& (*make)(void* target)) : target_(target), make_(make) {}

    WeaponEvent& emplace_back() { return make_(target_); }
    void push_back(WeaponEvent&& event) { emplace_back() = std::move(event); }
    void push_back(const WeaponEvent& event) { emplace_back() = event; }

private:
    static WeaponEvent& append_to_list(void* list) {
        return static_cast<std::vector<WeaponEvent>*>(list)->emplace_back();
    }
    void* target_;
    WeaponEvent& (*make_)(void*);
};

// Built by the combat world for one actor for one discharge, fire request
// or weapon update. A member the combat world cannot serve stays empty.
struct WeaponDischargeHost {
    std::function<std::uint32_t()> random;  // below 2^31, one draw a call
    std::function<CombatMatrix(bool second_hand, bool aim_view)> shot_frame;
    std::function<bool()> hit_roll;
    std::function<std::uint8_t()> target_stance;
    std::function<std::uint64_t(const ShotRequest&)> add_bullet;  // 1..50, 0 pool full
    std::function<void(std::uint64_t handle, std::uint64_t handle2)> link_pellets;
    std::function<std::int32_t(std::int32_t number)> effect_id;
    std::function<bool()> effect_service;
    std::function<bool(std::int32_t model)> attached_model_flag;
    std::function<void(std::int32_t hold_class)> throw_motion;
    std::function<void()> melee_attack;
    std::function<void(bool second_hand)> shell_eject;
    std::function<CombatPoint()> launch_target_point;
    std::function<void(const ShotRequest&, const CombatPoint& point, float)> launch_projectile;
    std::function<bool(std::uint64_t target, bool aim_view, std::int32_t node)> hold_class_5_fire;
    std::uint64_t shooter = 0;
    std::int32_t shooter_id = 0;  // the noise source
    std::uint8_t player = 0;
    std::uint8_t target_notice = 0;
    std::uint8_t controlled = 0;
    std::uint8_t no_out_of_ammo_event = 0;
};

struct WeaponDischargeInput {
    std::uint64_t target = 0;  // 0 for none
    std::int32_t target_id = 0;
    std::int32_t target_node = -1;
    std::uint8_t aim_view = 0;         // through the scope: no roll, no spread
    std::uint8_t burst_follow_up = 0;  // a later shot of a burst already started
};

// True when a shot left the weapon and its ammunition was spent (or the
// hold-class-5 callback took the shot).
bool discharge_weapon(WeaponInventory& inventory, const WeaponDatabase& database,
                      const WeaponDischargeInput& input, const WeaponDischargeHost& host,
                      WeaponEventList events);

// Steps of the discharge.
CombatMatrix request_shot_frame(const WeaponDischargeHost& host, bool second_hand, bool aim_view,
                                WeaponEventList events);
void emit_muzzle_effect(const WeaponDischargeHost& host, const ShotRequest& shot, std::uint8_t hand,
                        bool model_flag, WeaponEventList events);
std::uint64_t add_shot_bullet(const WeaponDischargeHost& host, const ShotRequest& shot,
                              WeaponEventList events);
bool launch_projectile_shot(const WeaponInventory& inventory, const WeaponRecord& record,
                            const WeaponDischargeInput& input, const WeaponDischargeHost& host,
                            const ShotRequest& shot, WeaponEventList events);
// The frame's rows 0..2 become R(a, b, c) times the base's rows 0..2 (w 0):
// a tilts the flight direction toward row 2, c toward row 0, b turns the
// frame about row 1. Row 3 is left as it is.
void rotate_shot_frame(CombatMatrix& frame, const CombatMatrix& base, float a, float b, float c);
// The frame turned about the world's up axis (rows 0..2; row 3, the muzzle,
// stays) until its flight direction heads, seen from above, at `aim`: a
// figure that shows another console's player shoots where that player aimed,
// though its body has not turned there yet. Unchanged for an aim within 4
// units of the muzzle across the ground (its direction means little there,
// as a figure's aim facing takes none) or a frame pointing straight up or
// down.
CombatMatrix shot_frame_toward(const CombatMatrix& frame, const CombatPoint& aim);
// The frame turned about its origin (row 3, the muzzle, stays) by the
// smallest turn that carries its flight direction (row 1) onto the line from
// the muzzle to `aim`; rows 0 and 2 turn with it. Unchanged for an aim within
// half a unit of the muzzle, or one straight behind the flight direction,
// where no one turn is the smallest.
CombatMatrix shot_frame_at(const CombatMatrix& frame, const CombatPoint& aim);
// Where another console's player aimed, as a figure that shows that player
// here turns the shots it fires.
struct ReplicaShotAim {
    CombatPoint point{};
    // Whether the owner's rounds left along the line to the point (the aim
    // view's point out along the view, a locked target's eye). Otherwise the
    // point says only which way they went (the aim ahead's heading far out
    // along the owner's facing, a target's place).
    bool on_line = false;
    friend bool operator==(const ReplicaShotAim&, const ReplicaShotAim&) = default;
};
// The hand's frame of such a figure turned the way its owner's rounds left:
// onto the line to the point (shot_frame_at), or toward it across the
// ground only (shot_frame_toward).
CombatMatrix replica_shot_frame(const CombatMatrix& frame, const ReplicaShotAim& aim);
// One draw divided by 2^31.
float random_unit(const WeaponDischargeHost& host);

}  // namespace tovik
