#pragma once
// The navigation driver of an actor steered by a goal rather than a pad (an
// NPC walking to a node, a partner following, an actor climbing a ladder to a
// height): each frame it reads the actor's navigation input, computes a plan
// (a local move direction, a speed, a turn rate, ladder requests), hands the
// plan back and updates the climbing model's playback rate.
//
// All arithmetic is single precision; every operand and result must be
// finite and normal or zero. Unlike the pad routines, a denormal here is an
// error, not a zero.

#include <array>
#include <cstdint>
#include <functional>
#include <istream>

namespace tovik {

using NavVector = std::array<float, 4>;

// Three numbers of the console game, read from the file the derived-data
// builder writes ("TOVIK_NAVIGATION_TUNING 1" and the three values).
struct NavigationTuning {
    float ladder_height_offset = 0.0f;
    float ladder_stop_distance = 0.0f;  // at least 0
    float speed_distance = 1.0f;        // above 0: a goal this far away gives full speed
};

struct ActorNavigationInput {
    std::uint8_t enabled = 0;
    std::uint8_t active = 0;
    std::uint32_t mode = 0;         // 0, 2, 7, 8, 16 (ladder), 21, 28
    std::uint8_t move_flags = 0;    // bit 4: face and walk
    std::uint32_t state_flags = 0;  // bit 13: arrived on the ladder; bit 14: no ladder start report
    NavVector orientation{0.0f, 0.0f, 0.0f, 1.0f};
    NavVector position{0.0f, 0.0f, 0.0f, 1.0f};
    NavVector goal{0.0f, 0.0f, 0.0f, 1.0f};
    float heading = 0.0f;
    float speed_limit = 0.0f;
    std::uint8_t turn_only_allowed = 0;
    std::uint8_t deliver_goal = 0;
    std::uint8_t engaged = 0;
    std::uint8_t rate_hold = 0;
    std::uint8_t equipment_present = 0;
    std::array<std::uint8_t, 2> equipment_flags{};
    std::uint8_t equipment_kind = 0;  // compared with 16
    std::uint8_t stance = 0;          // compared with 6
    std::uint8_t further_flag = 0;
    NavVector equipment_orientation{0.0f, 0.0f, 0.0f, 1.0f};
    NavVector ladder_anchor_a{0.0f, 0.0f, 0.0f, 1.0f};
    float ladder_weight_a = 0.0f;
    NavVector ladder_anchor_b{0.0f, 0.0f, 0.0f, 1.0f};
    float ladder_weight_b = 0.0f;
    NavVector ladder_fallback{0.0f, 0.0f, 0.0f, 1.0f};
};

struct ActorNavigationPlan {
    std::uint8_t active = 0;
    std::uint8_t arrived = 0;
    std::uint8_t turn_only = 0;
    std::uint8_t spare = 0;
    NavVector direction{};  // local frame: x to the side, y forward, z up
    float speed = 0.0f;
    float turn_rate = 0.0f;  // radians per second
    std::uint8_t action_code = 0;
    std::uint8_t action_requested = 0;
    std::uint8_t ladder_code = 0;
    std::uint8_t ladder_move = 0;
    NavVector goal{};
    std::uint8_t goal_set = 0;
    float curve_time = 0.2f;
};

// Eight operations, each of which may be empty.
struct ActorNavigationHost {
    std::function<ActorNavigationInput()> read_input;
    std::function<void(const ActorNavigationPlan&)> deliver_plan;
    std::function<void(std::uint8_t code)> start_ladder_move;
    std::function<void(bool)> report_ladder_start;
    std::function<void(float curve_time, const NavVector& goal)> follow_goal_curve;
    std::function<float()> model_rate_a;
    std::function<float()> model_rate_b;
    std::function<void(float)> set_model_rate;
};

// At most 512 characters: the two header words, then the ladder height
// offset, the ladder stop distance and the speed distance.
NavigationTuning read_navigation_tuning(std::istream& stream);

ActorNavigationPlan compute_navigation_plan(const ActorNavigationInput& input,
                                            const NavigationTuning& tuning);
// One frame of the driver.
void run_actor_navigation(const ActorNavigationHost& host, const NavigationTuning& tuning);
// 1.25 * a^8 * b + 1.
float navigation_model_rate(float a, float b);
// v turned by q, or by the inverse of q; w of v stays.
NavVector rotate_by_quaternion(const NavVector& q, const NavVector& v, bool inverse);

// ---- Checked arithmetic ----
float nav_check(float x);
float nav_add(float a, float b);
float nav_sub(float a, float b);
float nav_mul(float a, float b);
float nav_div(float a, float b);
float nav_dot3(const NavVector& a, const NavVector& b);
NavVector nav_normalize3(const NavVector& v);
NavVector nav_require_affine(const NavVector& v);
NavVector nav_check_vector(const NavVector& v);

}  // namespace tovik
