/*
 * Turns one snapshot of an actor into an ordered list of heading and floor-root commands, and
 * sends such lists through the host's callbacks. produce_heading checks the snapshot, reads the
 * facing angle out of the world rotation and picks one case by mode and flags, while a
 * HeadingCommands object collects the result. run_actor_heading_step drives it and takes fresh
 * snapshots between sends, since the commands may have changed the actor. The flag command goes
 * out last, from the final snapshot.
 */
#include "actor_heading.h"

#include <cmath>
#include <stdexcept>

#include "actor_animation_records.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

constexpr std::size_t kMaxHistory = 4096;
constexpr int kMaxWrapSteps = 4096;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Refuses a nonfinite component first, then a squared length more than 1e-4 away from 1: (0, 0,
// 0.6, 0.8) passes with 0.36 + 0.64 = 1, while (0, 0, 0.6, 0.81) sums to 1.0161 and throws.
void check_unit(const Float4& q, const char* message) {
    for (const float v : q) {
        if (!std::isfinite(v)) throw std::runtime_error(message);
    }
    float norm = 0.0f;
    for (const float v : q) norm = actor_add(norm, actor_square(v));
    if (std::fabs(norm - 1.0f) > 1e-4f) throw std::runtime_error(message);
}

float twice(float a, float b) {
    return actor_mul(2.0f, actor_mul(a, b));
}

// The heading angle about the vertical axis of a unit quaternion.
float yaw_of(const Float4& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Both forms agree for a pure turn about z, where x and y are 0. With z = w = 0.7071 the test
    // compares 0 with 0, the second form is used, and atan2(1, 0) gives pi / 2.
    if (actor_sub(twice(x, z), twice(y, w)) < actor_add(twice(x, w), twice(y, z))) {
        return actor_atan2(actor_add(twice(z, w), twice(x, y)),
                           actor_sub(actor_sub(1.0f, twice(y, y)), twice(z, z)));
    }
    return actor_atan2(actor_sub(twice(z, w), twice(x, y)),
                       actor_sub(actor_sub(1.0f, twice(x, x)), twice(z, z)));
}

class HeadingCommands {
public:
    // Keeps a reference to the snapshot, which has to outlive this object, and expects
    // check_heading to have passed: face reads history.back(), which needs a nonempty history.
    explicit HeadingCommands(const ActorHeadingSnapshot& h)
        : h_(h), current_(h.history_index + 1 == h.history.size()) {
        // A step emits a handful of commands: one block instead of doublings.
        out_.reserve(8);
    }

    bool current() const { return current_; }

    // Writes the angle into the history; the heading takes it only when the
    // entry written is the newest one.
    void face(float a, float blend = -1.0f) {
        out_.push_back({0, h_.history_index, a, {}, -1.0f});
        // With 3 entries and index 1, the angle goes into entry 1 while the heading is set to
        // entry 2, the newest.
        out_.push_back({1, 0, current_ ? a : h_.history.back(), {}, blend});
    }

    void floor(float a) {
        const float half = actor_mul(a, 0.5f);
        const float s = actor_sin(half);
        const float c = actor_cos(half);
        // The aim view's heading closes on the view's by a constant factor a
        // frame and never arrives: a turn too small to square is no turn.
        out_.push_back(
            {2, 0, a, settled_rotation({actor_mul(0.0f, s), actor_mul(0.0f, s), s, c}), -1.0f});
        // Has to follow the rotation command, because it applies whatever floor-root rotation is
        // stored by then.
        out_.push_back({3, 0, 0.0f, {}, -1.0f});
    }

    void flag(bool set) { out_.push_back({4, 0, set ? 1.0f : 0.0f, {}, -1.0f}); }

    std::vector<ActorHeadingCommand> take() { return std::move(out_); }

private:
    const ActorHeadingSnapshot& h_;
    bool current_;
    std::vector<ActorHeadingCommand> out_;
};

void check_heading(const ActorHeadingSnapshot& h) {
    // From run_actor_heading_step, mode 16 gets here only with state bit 0x1000 set; the other
    // ladder case is passed on as mode 7.
    if (h.mode == 16) throw std::runtime_error("Actor heading mode is outside proved producer");
    if (h.history.empty() || h.history.size() > kMaxHistory ||
        h.history_index >= h.history.size()) {
        throw std::runtime_error("Actor heading history is outside bounded domain");
    }
    for (const float v : h.history) actor_checked(v);
    actor_checked(h.turn_angle);
    actor_checked(h.turn_rate);
    actor_checked(h.elapsed);
    if (!(h.elapsed > 0.0f))
        throw std::runtime_error("Actor heading elapsed time must be positive");
    check_unit(h.world_rotation, "Actor heading requires unit world rotation");
}

// Brings an angle into [-pi, pi] one turn at a time.
float wrapped(float x) {
    // The angle 3.2 becomes 3.2 - 6.2831855 = -3.0831855 in one step. The step limit also ends the
    // loop for a float so large that taking a turn off rounds back to the same value.
    for (int steps = 0; x > kPi || x < -kPi; ++steps) {
        if (steps == kMaxWrapSteps) {
            throw std::runtime_error("Actor heading wrap exceeds bounded iteration count");
        }
        x = x > kPi ? actor_sub(x, kTwoPi) : actor_add(x, kTwoPi);
    }
    return x;
}

}  // namespace

std::vector<ActorHeadingCommand> produce_heading(const ActorHeadingSnapshot& h) {
    check_heading(h);
    const float R = yaw_of(h.world_rotation);
    const std::int32_t m = h.mode;
    const bool bit22 = (h.state_flags & 0x400000u) != 0;
    const bool turning = m == 0 || m == 2 || m == 21 || m == 28 || bit22 ||
                         (m == 10 && (h.transition_flags & 0x1c00u) == 0);
    const bool held = turning && (m == 0 || m == 21 || (bit22 && m != 28)) &&
                      (h.heading_flags & 1u) != 0 && h.hold_a != 0 && h.hold_b != 0;
    HeadingCommands out(h);
    const bool S = out.current();
    if (m == 1 || m == 7 || m == 8) {
        out.face(R);
    } else if ((m == 4 || m == 5) && (h.transition_flags & 0x400u) != 0) {
        // The heading is written only when the transition enters 4 from another value; the floor
        // root follows turn_angle either way.
        if (h.transition_from != 4 && h.transition_to == 4) {
            check_unit(h.transition_rotation, "Actor transition requires unit world rotation");
            const auto& q = h.transition_rotation;
            float a = actor_atan2(actor_sub(twice(q[2], q[3]), twice(q[0], q[1])),
                                  actor_sub(actor_sub(1.0f, twice(q[0], q[0])), twice(q[2], q[2])));
            if (h.mirror != 0) a = -a;
            out.face(a, 0.5f);
        }
        out.floor(h.turn_angle);
    } else if (!turning) {
        if (m != 27 && S) {
            out.face(R);
        } else {
            out.floor(h.turn_angle);
        }
    } else if (!S) {
        // An older entry is current, so no turn is added up: the newest heading is copied into
        // that entry.
        out.floor(h.turn_angle);
        out.face(h.history.back());
    } else if (held) {
        out.face(R);
    } else {
        const float x = wrapped(actor_add(actor_mul(h.turn_rate, h.elapsed), R));
        out.face(x);
        out.floor(x);
    }
    out.flag((h.heading_flags & 1u) != 0);
    return out.take();
}

void run_actor_heading_step(const ActorHeadingHost& host) {
    if (!host.snapshot || !host.send) throw std::runtime_error("Actor heading host is incomplete");
    const ActorHeadingSnapshot h = host.snapshot();
    const auto send_all_but_flag = [&](const std::vector<ActorHeadingCommand>& commands) {
        for (const ActorHeadingCommand& c : commands) {
            // The flag in the list comes from an earlier snapshot. Skipping it here lets kind 4 go
            // out once a step, with the bit as it stands after the other commands.
            if (c.kind != 4) host.send(c);
        }
    };
    if (h.mode == 16 && (h.state_flags & 0x1000u) == 0) {
        // On a ladder the floor root takes the ladder's rotation; the heading
        // then follows as in a neutral action.
        ActorHeadingSnapshot check = h;
        // A trial run whose result is dropped: a bad snapshot or a ladder rotation that is not of
        // unit length throws here, before the first send.
        check.mode = 7;
        check.world_rotation = h.ladder_rotation;
        produce_heading(check);
        host.send({2, 0, 0.0f, h.ladder_rotation, -1.0f});
        host.send({3, 0, 0.0f, {}, -1.0f});
        ActorHeadingSnapshot h2 = host.snapshot();
        h2.mode = 7;
        send_all_but_flag(produce_heading(h2));
    } else {
        send_all_but_flag(produce_heading(h));
    }
    const ActorHeadingSnapshot h3 = host.snapshot();
    host.send({4, 0, (h3.heading_flags & 1u) != 0 ? 1.0f : 0.0f, {}, -1.0f});
}

}  // namespace tovik
