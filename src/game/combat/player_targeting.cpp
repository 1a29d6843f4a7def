/*
 * Decides once per frame what the player aims at, and scores the candidates for automatic and
 * manual picks. player_targeting wraps the caller's state, lock and event list in a
 * TargetingFrame, whose methods change them in place and append events in the order they run. The
 * pick functions further down work from a separate TargetPickHost; the frame reaches a pick
 * through the lock_pick and auto_pick callbacks instead of calling them directly. Timers, the
 * lock, the last target and the lock cycle list carry over between frames, so the caller has to
 * pass the same objects back each time.
 */
#include "player_targeting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "combat_hosts.h"
#include "console_int_float.h"
#include "guarded_float.h"
#include "zh_math.h"

namespace tovik {
namespace {

constexpr std::string_view kTargeting = "Player targeting 00247d60";
constexpr std::string_view kPick = "Target pick (0022b660 / 0022ad30)";
constexpr float kPi = 3.14159265f;
constexpr float kLockHold = 0.25f;
constexpr float kNoTargetGrace = 0.5f;
constexpr float kSubtargetReach2 = 1024.0f;  // 32 units
constexpr std::size_t kScoredCandidates = 16;

float unguarded(float v) { return v; }
using C = GuardedFloat<unguarded>;

template <class Callback>
const Callback& player_targeting_need(const Callback& callback, std::string_view name) {
    return require_host_member(callback, kTargeting, name);
}

template <class Callback>
const Callback& need_pick(const Callback& callback, std::string_view name) {
    return require_host_member(callback, kPick, name);
}

// Leaves out the fourth component and stays squared, so it can be compared with kSubtargetReach2
// or a squared weapon range without a root.
float squared_distance3(const CombatPoint& a, const CombatPoint& b) {
    const float dx = C::sub(b[0], a[0]);
    const float dy = C::sub(b[1], a[1]);
    const float dz = C::sub(b[2], a[2]);
    return C::add(C::add(C::mul(dx, dx), C::mul(dy, dy)), C::mul(dz, dz));
}

// (100 / (100 - s))^2: how much farther a stealthy candidate seems.
float stealth_scale(std::int32_t stealth) {
    // A stealth of 50 gives a ratio of 2 and a scale of 4, as if the candidate stood twice as far
    // away. At 100 the divisor would be zero, so both picks skip such candidates before they call
    // this.
    const float ratio = C::div(100.0f, int_to_float_truncated(100 - stealth));
    return C::mul(ratio, ratio);
}

TargetingEvent aim_event(std::uint8_t code, std::uint8_t variant) {
    TargetingEvent event;
    event.kind = TargetingEventKind::aim_action;
    event.code = code;
    event.variant = variant;
    return event;
}

TargetingEvent kind_event(TargetingEventKind kind) {
    TargetingEvent event;
    event.kind = kind;
    return event;
}

// One frame's run over the session's state; the host is checked member by
// member as the frame reaches it.
struct TargetingFrame {
    std::vector<TargetingEvent>& events;
    TargetingState& state;
    LockState& lock;
    const PlayerTargetingHost& host;
    float dt;

    // The zero test comes first, so object_id is not asked about handle 0.
    bool valid(const TargetRef& ref) const {
        return ref.object != 0 &&
               player_targeting_need(host.object_id, "object_id")(ref.object) == ref.id;
    }
    TargetRef reference(std::uint64_t object) const {
        if (object == 0) return {};
        return {object, player_targeting_need(host.object_id, "object_id")(object)};
    }
    // Needs a valid lock.lock, since its handle goes straight to position_e4; handle_lock checks
    // that before each call.
    float lock_distance2() const {
        const auto& position = player_targeting_need(host.position_e4, "position_e4");
        const CombatPoint at_lock = position(lock.lock.object);
        return squared_distance3(at_lock, position(host.player));
    }
    bool blocked(std::uint64_t object, std::int32_t min_age) const {
        return player_targeting_need(host.blocker, "blocker")(object, min_age, false) != 0;
    }
    // Outside multiplayer write_record may be left empty. In multiplayer a missing writer throws
    // instead of losing the record silently.
    void write(const TargetingRecord& record) const {
        if (!host.multiplayer) return;
        if (!host.write_record)
            throw std::runtime_error(std::string(kTargeting) +
                                     ": the multiplayer record writes (00249420, 00249490, "
                                     "002494e0) are not hosted");
        host.write_record(record);
    }
    void set_target(std::int32_t id) {
        TargetingEvent event = aim_event(kSetTargetCode, kSetTargetVariant);
        event.value_a = id;
        events.push_back(event);
    }
    void clear_target() { events.push_back(aim_event(kClearTargetCode, 0)); }
    void aim_point(const CombatPoint& point) {
        TargetingEvent event = aim_event(kAimCode, kAimPointVariant);
        event.point = point;
        events.push_back(event);
    }

    // While the timer runs the lock only waits; once it has run out the lock
    // and the cycle list are forgotten.
    void drop_lock() {
        // The call that brings the timer to zero still keeps the lock; the next one forgets it.
        // With dt at 0.1, 0.25 falls to 0.15, 0.05 and 0, and the fourth call goes past this
        // block.
        if (lock.lock_timer > 0.0f) {
            lock.lock_timer = std::max(0.0f, C::sub(lock.lock_timer, dt));
            return;
        }
        // The cycle list is not held in either state struct, so an event asks for it to be
        // cleared. Once the timer is at zero, each further call sends the event again, whether or
        // not there was a lock.
        events.push_back(kind_event(TargetingEventKind::forget_lock_cycle));
        lock.lock = {};
        state.subtarget = -1;
    }

    // A lock left over from the other modes keeps running out here. The target comes from the
    // view's own pick, except that a thrown item or no item at all leaves it empty.
    void aim_view(bool lock_button) {
        drop_lock();
        if (player_targeting_need(host.current_item, "current_item")() < 0) {
            state.target = {};
            TargetingEvent event = kind_event(TargetingEventKind::no_current_item);
            event.value = 0.0f;
            events.push_back(event);
        } else {
            if (player_targeting_need(host.hold_class, "hold_class")() == 1) {
                state.target = {};
                events.push_back(kind_event(TargetingEventKind::thrown_from_aim_view));
            } else {
                state.target =
                    reference(player_targeting_need(host.aim_view_pick, "aim_view_pick")());
            }
            const CombatMatrix camera = player_targeting_need(host.camera_da0, "camera_da0")();
            CombatPoint point{};
            // Goes 100 units along row 1 from the origin in row 3. The fourth component is summed
            // too, so a usual 0 in row 1 and 1 in row 3 give a point with 1 there.
            for (std::size_t k = 0; k < 4; ++k)
                point[k] = C::add(camera[3][k], C::mul(100.0f, camera[1][k]));
            aim_point(point);
            // The other consoles' figures of this player aim and fire at the
            // record's point: where its rounds go, where the host knows it.
            if (host.multiplayer)
                write({TargetingRecordKind::aim_point, 0, -1, -1,
                       host.view_point ? host.view_point() : point});
        }
        // In this mode the set or clear action follows the aim action; in the other modes it comes
        // before it.
        if (valid(state.target))
            set_target(state.target.id);
        else
            clear_target();
        state.set_flags(state.flags & ~kTargetLockShown);
        // Recorded here as well, so that a button held while leaving the aim view counts as held,
        // not as a new press, if the lock is still valid.
        lock.button_was_down = lock_button ? 1 : 0;
    }

    void handle_lock(bool lock_button, bool subtarget_button) {
        // Release resets dropped, which lets the next press pick again. The lock itself lingers
        // until its timer runs out, so a quick second press still finds it and can move on from
        // it.
        if (!lock_button) {
            lock.dropped = 0;
            drop_lock();
        } else if (lock.dropped != 0) {
            drop_lock();
        } else if (lock.button_was_down != 0 && valid(lock.lock)) {
            const RootBytes bytes =
                player_targeting_need(host.root_bytes, "root_bytes")(lock.lock.object);
            // A dead root, or a blocker reported for a minimum age of 50, loses the lock. A
            // blocker that shows up just for age 0 costs no more than the subtarget. The distance
            // test has to stay in the else branch, because lock.lock is empty after a loss.
            if (!root_live(bytes) || blocked(lock.lock.object, 50)) {
                lock.lock = {};
                lock.dropped = 1;
            } else if (lock_distance2() > kSubtargetReach2 || blocked(lock.lock.object, 0)) {
                state.subtarget = -1;
            }
            // Refreshed even on the frame that lost the lock, so the cycle list outlasts the loss
            // by the hold time.
            lock.lock_timer = kLockHold;
        } else {
            // Reached on a new press, and also while the button is held without a valid lock. A
            // press that found nothing therefore tries again each frame until something qualifies.
            const std::uint64_t current = valid(lock.lock) ? lock.lock.object : 0;
            lock.lock = reference(player_targeting_need(host.lock_pick, "lock_pick")(current));
            state.subtarget = -1;
            lock.lock_timer = kLockHold;
        }

        // Steps once for every frame in which subtarget_button is true, with no edge test here.
        // With three subtargets the index runs -1, 0, 1, 2 and back to -1, which stands for the
        // whole object. At exactly 32 units it neither steps nor is reset by the distance test
        // above.
        if (valid(lock.lock) && subtarget_button &&
            player_targeting_need(host.agent_unlock_2, "agent_unlock_2")() &&
            !blocked(lock.lock.object, 0) && lock_distance2() < kSubtargetReach2) {
            ++state.subtarget;
            if (state.subtarget >= player_targeting_need(host.subtarget_count_d0,
                                                         "subtarget_count_d0")(lock.lock.object))
                state.subtarget = -1;
        }

        // An empty lock empties the target too, which is what sends player_targeting on to the
        // automatic pick.
        state.target = lock.lock;
        // The flag goes out once the timer is down to 0.05, about 0.2 after release, while the
        // lingering lock remains the target a little longer.
        const bool shown = valid(lock.lock) && lock.lock_timer > C::sub(kLockHold, 0.2f);
        state.set_flags(shown ? state.flags | kTargetLockShown : state.flags & ~kTargetLockShown);
    }

    // Runs when neither a lock nor an automatic pick gave a target. It reads no_target_timer as
    // the previous frame left it, because player_targeting updates the timer after this.
    void no_target() {
        lock.no_target = 1;
        const bool plain_item = player_targeting_need(host.item_kind, "item_kind")() != 5;
        const bool pointer = player_targeting_need(host.pointer_33ec, "pointer_33ec")();
        if (!plain_item || pointer || state.no_target_timer > 0.0f) {
            // The offset applies to an item kind other than 5 with pointer_33ec set, once the
            // grace time is spent. Against 5000 forward, -750 along row 2 tilts the aim down by
            // about 8.5 degrees.
            const float offset =
                plain_item && pointer && state.no_target_timer <= 0.0f ? -750.0f : 0.0f;
            const CombatMatrix matrix =
                player_targeting_need(host.actor_matrix_f4, "actor_matrix_f4")();
            // No origin is added, so this is a direction from the actor and not a world position,
            // although it travels in the same point field as one.
            CombatPoint direction{};
            for (std::size_t k = 0; k < 4; ++k)
                direction[k] = C::add(C::mul(5000.0f, matrix[1][k]), C::mul(offset, matrix[2][k]));
            clear_target();
            aim_point(direction);
            write({TargetingRecordKind::aim_point, 0, -1, -1, direction});
        } else {
            // With the grace time spent, no pointer and a kind other than 5, no direction is sent;
            // the aim action carries a zero flag instead.
            clear_target();
            TargetingEvent event = aim_event(kAimCode, kAimFlagVariant);
            event.flag = 0;
            events.push_back(event);
            write({TargetingRecordKind::no_target, 0, -1, -1, {}});
        }
    }
};

}  // namespace

void TargetingState::set_flags(std::uint32_t value) {
    flags = value;
    // The flag word is stored whole, but just bits 0 to 11 count towards the index: 0x20 has bit
    // width 6 and gives 5, and 0x1020 gives 5 as well.
    const std::uint32_t low = value & 0xFFFu;
    top_flag = low == 0 ? -1 : static_cast<std::int32_t>(std::bit_width(low)) - 1;
}

bool root_live(const RootBytes& bytes) {
    return bytes[0] != 0 && bytes[1] != 0 && bytes[2] == 0;
}

std::vector<TargetingEvent>& player_targeting(std::vector<TargetingEvent>& events,
                                              TargetingState& state, LockState& lock,
                                              bool lock_button, bool subtarget_button, float dt,
                                              const PlayerTargetingHost& host) {
    events.clear();
    TargetingFrame frame{events, state, lock, host, dt};
    // Taken before the lock handling overwrites state.target, so that auto_pick learns what was
    // targeted last frame.
    const std::uint64_t previous = frame.valid(state.target) ? state.target.object : 0;
    lock.no_target = 0;
    bool auto_picked = false;

    if (lock.mode == kLockModeAimView) {
        frame.aim_view(lock_button);
    } else {
        frame.handle_lock(lock_button, subtarget_button);
        bool shown = frame.valid(state.target);
        if (!shown) {
            const std::uint64_t picked =
                player_targeting_need(host.auto_pick, "auto_pick")(previous);
            state.target = frame.reference(picked);
            // Sets both flags at once. auto_picked stays false for a manual lock, and the HUD
            // events and aim_update below depend on that difference.
            shown = auto_picked = picked != 0;
        }
        if (shown) {
            frame.set_target(state.target.id);
            TargetingEvent event = aim_event(kAimCode, kAimAtObjectVariant);
            event.value_a = state.target.id;
            event.value_b = state.subtarget;
            events.push_back(event);
            frame.write({TargetingRecordKind::target, state.target.object, state.target.id,
                         state.subtarget, {}});
        } else {
            frame.no_target();
        }

        // A reported change takes precedence over the other two events, so exactly one of the
        // three is sent per frame outside the aim view.
        if (player_targeting_need(host.hud_target_changed, "hud_target_changed")()) {
            events.push_back(kind_event(TargetingEventKind::hud_refresh));
        } else if (auto_picked || !shown) {
            events.push_back(kind_event(TargetingEventKind::hud_released));
        } else {
            TargetingEvent event = kind_event(TargetingEventKind::hud_lock_on);
            event.hud_object = state.target.id;
            event.hud_subtarget = state.subtarget;
            events.push_back(event);
        }
        lock.button_was_down = lock_button ? 1 : 0;
    }

    // A manual lock that merely lingers after release is still the target but is not handed to
    // aim_update, which gets 0 unless the target was picked automatically or the button is down.
    const bool target_valid = frame.valid(state.target);
    const std::uint64_t aim_target =
        target_valid && (auto_picked || lock_button) ? state.target.object : 0;
    const std::int32_t item = player_targeting_need(host.current_item, "current_item")();
    const std::array<float, 2> aim =
        player_targeting_need(host.aim_update, "aim_update")(aim_target, item, state.subtarget);
    if (!auto_picked && target_valid && lock.mode != kLockModeAimView) {
        TargetingEvent event = kind_event(TargetingEventKind::hud_strength);
        event.value = C::mul(aim[0], aim[1]);
        events.push_back(event);
    }

    // The timer runs down only over successive frames without a target and is refilled by any
    // other frame, aim view included. With dt at 0.25, no_target sees 0.5, then 0.25, then 0 on
    // the third frame.
    if (lock.no_target != 0 && lock.mode != kLockModeHoldTimer)
        state.no_target_timer = std::max(0.0f, C::sub(state.no_target_timer, dt));
    else
        state.no_target_timer = kNoTargetGrace;
    return events;
}

FrameBearing bearing_in_frame(const CombatMatrix& frame, const CombatPoint& point) {
    const auto dot3 = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
        return C::add(C::add(C::mul(a[0], b[0]), C::mul(a[1], b[1])), C::mul(a[2], b[2]));
    };
    const std::array<float, 4>& origin = frame[3];
    const bool placed = origin[0] != 0.0f || origin[1] != 0.0f || origin[2] != 0.0f ||
                        origin[3] != 0.0f;
    std::array<float, 3> local{};
    for (std::size_t n = 0; n < 3; ++n) {
        // Taking off the origin's own projection measures the point from the origin when its
        // fourth component is 1. With origin x 10, row 0 along x and a point at x 13, local[0] is
        // 13 - 10 = 3. The rows must be perpendicular and of unit length for the angles to hold.
        const float translation = placed ? -dot3(origin, frame[n]) : 0.0f;
        local[n] = C::add(dot3(frame[n], point), C::mul(translation, point[3]));
    }
    FrameBearing bearing;
    bearing.horizontal =
        std::sqrt(std::fabs(C::add(C::mul(local[0], local[0]), C::mul(local[1], local[1]))));
    bearing.pitch = zh_math::atan2f(local[2], bearing.horizontal);
    // The sign is turned, so a point towards row 0 has a negative yaw: local (1, 1, 0) gives minus
    // a quarter of pi and a pitch of 0.
    bearing.yaw = zh_math::atan2f(-local[0], local[1]);
    return bearing;
}

bool target_pickable(const TargetPickHost& host, std::uint64_t object) {
    if (object == 0) return false;
    // Empty handles and dead roots are turned away before the enemy and kind questions are asked.
    if (!root_live(need_pick(host.root_bytes, "root_bytes")(object))) return false;
    if (object == host.player) return false;
    if (!need_pick(host.enemy, "enemy")(object)) return false;
    return need_pick(host.kind_c4, "kind_c4")(object) == 2;
}

std::optional<float> held_target_range(const TargetPickHost& host) {
    const std::optional<HeldTargetRecord> record = need_pick(host.held_record, "held_record")();
    if (!record) return std::nullopt;
    // Masking matters, since a stored 0x103 counts as class 3. An empty result makes both picks
    // return 0 without looking at a candidate.
    switch (record->hold_class & 0xFF) {
        case 1:
        case 3:
        case 4:
        case 10: return std::nullopt;
        default: break;
    }
    const float range = int_to_float_truncated(record->range);
    return C::mul(range, range);
}

namespace {

bool pick_valid(const TargetPickHost& host, const TargetRef& ref) {
    return ref.object != 0 && need_pick(host.object_id, "object_id")(ref.object) == ref.id;
}

}  // namespace

// Returns the nearest candidate inside a narrow cone ahead of the actor, or 0. Angle decides who
// may compete, and distance decides who wins.
std::uint64_t pick_auto_target(const TargetPickHost& host, std::uint64_t current_target) {
    const CombatPoint player = need_pick(host.position_e4, "position_e4")(host.player);
    const CombatMatrix matrix = need_pick(host.actor_matrix_f4, "actor_matrix_f4")();
    const std::optional<float> range2 = held_target_range(host);
    if (!range2) return 0;
    // Starting from the squared range makes it the first bar to beat. The strict comparison below
    // leaves out a candidate at exactly that range and keeps the earlier of two equal ones.
    float best = *range2;
    std::uint64_t result = 0;
    for (const TargetRef& candidate : host.candidates) {
        if (!pick_valid(host, candidate) || !target_pickable(host, candidate.object)) continue;
        if (need_pick(host.blocker, "blocker")(candidate.object, 0, false) != 0) continue;
        const FrameBearing bearing =
            bearing_in_frame(matrix, need_pick(host.position_e4, "position_e4")(candidate.object));
        const float off_axis = std::sqrt(std::fabs(
            C::add(C::mul(bearing.yaw, bearing.yaw), C::mul(bearing.pitch, bearing.pitch))));
        // The 0.85 bar admits angles below 0.15 pi, or 27 degrees. The bonus widens that to 36
        // degrees for the current target, which keeps it from flickering at the edge, but does not
        // help it against a nearer candidate.
        float score = C::sub(1.0f, C::div(off_axis, kPi));
        if (candidate.object == current_target) score = C::add(score, 0.05f);
        if (score <= 0.85f) continue;
        float weight =
            squared_distance3(need_pick(host.eye_c0, "eye_c0")(candidate.object), player);
        if (host.effect_timer > 0.0f) continue;
        if (host.vision_mode != 1) {
            const std::int32_t stealth = need_pick(host.stealth_44, "stealth_44")(candidate.object);
            if (stealth >= 100) continue;
            if (stealth >= 1) weight = C::mul(weight, stealth_scale(stealth));
        }
        if (weight < best) {
            best = weight;
            result = candidate.object;
        }
    }
    return result;
}

// Ranks the candidates, takes the best one that is not blocked and moves it to the back of the
// cycle list. The current lock is held back as a fallback.
std::uint64_t pick_lock_target(const TargetPickHost& host, std::uint64_t current_lock,
                               std::vector<TargetRef>& cycle) {
    const CombatMatrix frame = need_pick(host.actor_frame_d8, "actor_frame_d8")();
    CombatPoint eye_point{};
    for (std::size_t k = 0; k < 4; ++k) eye_point[k] = C::add(C::mul(5.0f, frame[2][k]), frame[3][k]);
    CombatMatrix view = need_pick(host.camera_frame_d8, "camera_frame_d8")();
    // Bearings follow the camera's directions but start from a point 5 units up the actor's row 2,
    // not from the camera's place.
    view[3] = eye_point;
    const std::optional<float> range2 = held_target_range(host);
    if (!range2) return 0;

    struct Scored {
        std::uint64_t object;
        float score;
    };
    std::vector<Scored> scored;
    bool lock_qualifies = false;
    for (const TargetRef& candidate : host.candidates) {
        if (!pick_valid(host, candidate) || !target_pickable(host, candidate.object)) continue;
        if (need_pick(host.actor_flag_346c, "actor_flag_346c")(candidate.object)) continue;
        if (host.effect_timer > 0.0f) continue;
        const std::int32_t stealth =
            host.vision_mode == 1 ? 0 : need_pick(host.stealth_44, "stealth_44")(candidate.object);
        if (stealth >= 100) continue;
        const float eye_distance2 =
            squared_distance3(need_pick(host.eye_c0, "eye_c0")(candidate.object), eye_point);
        const float seen2 =
            stealth != 0 ? C::mul(eye_distance2, stealth_scale(stealth)) : eye_distance2;
        // A candidate out of range keeps a score of zero, which the choice below passes over.
        float score = 0.0f;
        if (seen2 < *range2) {
            const FrameBearing bearing = bearing_in_frame(
                view, need_pick(host.position_e4, "position_e4")(candidate.object));
            // Yaw alone counts, not pitch. The limits 0.75, 0.5 and 0.15 lie at 45, 90 and 153
            // degrees to either side, and anything seen within 5 units gets grade 1 whatever its
            // direction.
            const float facing = C::sub(1.0f, C::div(std::fabs(bearing.yaw), kPi));
            std::int32_t grade = facing > 0.75f || seen2 < 25.0f ? 1
                                 : facing > 0.5f                 ? 2
                                 : facing > 0.15f                ? 3
                                                                 : 4;
            const std::optional<TargetPickThreat> threat =
                need_pick(host.controller, "controller")(candidate.object);
            // Uses the true distance instead of the stealth-scaled one: a threat to the player
            // within about 14 units ranks as if straight ahead.
            if (threat && threat->object == host.player && eye_distance2 < 200.0f &&
                threat->progress > 0.75f)
                grade = 1;
            std::int32_t position = -1;
            for (std::size_t k = 0; k < cycle.size(); ++k) {
                if (cycle[k].object == candidate.object && pick_valid(host, cycle[k])) {
                    position = static_cast<std::int32_t>(k);
                    break;
                }
            }
            // Grades 1 to 4 give 1.2, 0.8, 0.4 and 0.
            const float grade_term =
                C::mul(C::div(int_to_float_truncated(4 - grade), 3.0f), 1.2f);
            const float range_term = C::div(C::mul(C::sub(*range2, seen2), 0.25f), *range2);
            // A candidate not in the list gets 20, index 0 about 16.7, and each later index 3.3
            // less. The other terms add up to at most 1.65, so the least recently chosen goes
            // first and they settle ties. From index 6 on the total is negative and the entry
            // cannot be chosen.
            const float cycle_term =
                C::mul(C::div(int_to_float_truncated(5 - position), 6.0f), 20.0f);
            score = C::add(C::add(C::add(grade_term, range_term), cycle_term),
                           C::mul(0.2f, facing));
        }
        if (score > 0.0f && candidate.object == current_lock) {
            lock_qualifies = true;
            continue;
        }
        // Zero scores take up a place too; a current lock that qualifies does not.
        if (scored.size() == kScoredCandidates)
            throw std::runtime_error(
                "Lock pick 0022ad30: more than 16 scored candidates overflow the original's "
                "stack arrays");
        scored.push_back({candidate.object, score});
    }

    for (;;) {
        Scored* best = nullptr;
        for (Scored& entry : scored)
            if (entry.score > 0.0f && (best == nullptr || entry.score > best->score)) best = &entry;
        if (best == nullptr) break;
        // Retiring the entry before the blocker test makes the loop end, as a blocked candidate
        // cannot come up again.
        best->score = -1.0f;
        if (need_pick(host.blocker, "blocker")(best->object, 0, true) != 0) continue;
        const std::uint64_t chosen = best->object;
        std::vector<TargetRef> rewritten;
        rewritten.reserve(cycle.size() + 1);
        // Removing the old entry before appending keeps the choice last: choosing 1 from 1, 2, 3
        // leaves 2, 3, 1, so the next press favours 2.
        for (const TargetRef& entry : cycle)
            if (!(pick_valid(host, entry) && entry.object == chosen)) rewritten.push_back(entry);
        rewritten.push_back({chosen, need_pick(host.object_id, "object_id")(chosen)});
        cycle = std::move(rewritten);
        return chosen;
    }
    // With no other choice the lock stays where it is, and the cycle list is left unchanged.
    return lock_qualifies ? current_lock : 0;
}

}  // namespace tovik
