/*
 * Drives one object along its waypoints. The constructor checks the path and works out segment
 * lengths; step then raises t_ from 0 to 1 over a segment, blends the two end poses and decides at
 * each arrival whether to go on, wait, turn or stop. The current waypoint, the direction and the
 * recorded stop target are mirrored in three storage words: sync reads them before a decision and
 * write_back stores the ones that changed. Motion commands and step clear the notice list first,
 * so a caller has to collect it before the next call.
 */
#include "path_motion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tovik {
namespace {

constexpr float kSmallestNormal = 1.17549435e-38f;  // 2^-126

// The console has no denormal numbers: a result below the smallest normal
// becomes a zero of its sign.
float flushed(float value) {
    // NaN and infinity fail the magnitude test and pass through unchanged.
    if (value != 0.0f && std::fabs(value) < kSmallestNormal) return std::copysign(0.0f, value);
    return value;
}

[[noreturn]] void path_motion_fail(const char* message) {
    throw std::runtime_error(message);
}

[[noreturn]] void unsupported_motion(const char* what) {
    throw std::runtime_error(std::string("Unsupported motion ") + what);
}

bool finite_all(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

// Does not normalise, so q must already have unit length. A quarter turn about z, (0, 0, 0.7071,
// 0.7071), gives a first row of about (0, 1, 0).
PathBasis path_rotation_basis(const PathQuaternion& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {(1.0f - 2.0f * y * y) - 2.0f * z * z, 2.0f * w * z + 2.0f * x * y,
            2.0f * z * x - 2.0f * w * y,          2.0f * x * y - 2.0f * w * z,
            (1.0f - 2.0f * x * x) - 2.0f * z * z, 2.0f * z * y + 2.0f * w * x,
            2.0f * w * y + 2.0f * z * x,          2.0f * z * y - 2.0f * w * x,
            (1.0f - 2.0f * x * x) - 2.0f * y * y};
}

PathQuaternion path_rotation_blend(const PathQuaternion& q0, PathQuaternion q1, float t) {
    const float dot = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // q and -q are the same rotation. A negative dot means the blend would take the long way
    // round, so one end is negated.
    if (dot < 0.0f) {
        for (float& c : q1) c = -c;
    }
    PathQuaternion result{};
    for (std::size_t k = 0; k < 4; ++k) result[k] = (t * q1[k] + q0[k]) - q0[k] * t;
    const float squared = result[0] * result[0] + result[1] * result[1] + result[2] * result[2] +
                          result[3] * result[3];
    // For unit inputs the flip above keeps the squared length at about one half or more. The
    // negated comparison also catches NaN.
    if (!std::isfinite(squared) || !(squared > 0.0f))
        path_motion_fail("Invalid interpolated quaternion");
    const float length = std::sqrt(squared);
    for (float& c : result) c = c / length;
    return result;
}

// A new motion is stopped, at waypoint 0 with direction 1 and no target, and the local block
// starts with the same three values. step does nothing until resume or a move to a target clears
// stopped_. The checks run in the body, so a bad path throws and no motion exists.
PathMotion::PathMotion(const PopulationObject& object)
    : kind_(object.kind),
      key_(object.id),
      asset_name_(object.model),
      second_name_(object.label),
      position_{object.position.x, object.position.y, object.position.z},
      basis_(object.basis),
      lists_{object.references_a, object.references_b, object.references_c} {
    for (const auto& p : object.path_points) points_.push_back({p.x, p.y, p.z});
    for (const auto& r : object.path_rotations) rotations_.push_back({r.x, r.y, r.z, r.w});

    // The local block's accessor holds it weakly, so it fails cleanly once the
    // block is released or the motion is gone.
    local_block_ = std::make_shared<std::array<std::uint32_t, 3>>(
        std::array<std::uint32_t, 3>{0, 1, 0xFFFFFFFFu});
    std::weak_ptr<std::array<std::uint32_t, 3>> weak = local_block_;
    auto word_of = [weak](std::uint32_t offset) {
        // Offsets count bytes: 0, 4 and 8 reach words 0, 1 and 2, while 6 or 12 is refused.
        if (offset > 8 || offset % 4 != 0)
            path_motion_fail("Pathed local block: invalid word offset");
        auto block = weak.lock();
        if (!block) path_motion_fail("Pathed local block already released");
        // Returning the shared pointer with the index keeps the block alive until the caller has
        // finished its access.
        return std::make_pair(block, offset / 4);
    };
    local_accessor_.read = [word_of](std::uint32_t offset) {
        auto [block, index] = word_of(offset);
        return (*block)[index];
    };
    local_accessor_.write = [word_of](std::uint32_t offset, std::int32_t value) {
        auto [block, index] = word_of(offset);
        (*block)[index] = static_cast<std::uint32_t>(value);
    };
    local_accessor_.local = true;
    storage_ = local_accessor_;

    if (!finite_all({position_[0], position_[1], position_[2]}))
        path_motion_fail("Nonfinite stored object position");
    if (!std::all_of(basis_.begin(), basis_.end(), [](float v) { return std::isfinite(v); })) {
        path_motion_fail("Nonfinite stored object basis");
    }
    // An empty path is accepted here; step returns early for it. The size limit keeps later casts
    // of the count to a signed integer in range.
    if (kind_ != 2 || (object.path_mode != 1 && object.path_mode != 3) ||
        points_.size() != rotations_.size() || points_.size() > 0xFFFF) {
        path_motion_fail(
            "Only kind-2 paths in mode 1 or 3 (00216c60) with matching point/rotation arrays are "
            "supported");
    }
    mode_ = static_cast<std::int32_t>(object.path_mode);
    // The word holds a float's bit pattern, not a count: 0x3F800000 is a delay of 1.0.
    end_delay_ = std::bit_cast<float>(object.path_delay);
    if (!std::isfinite(end_delay_)) path_motion_fail("Nonfinite path delay word (+c4)");
    // The file speed is doubled, but set_speed stores its argument as given: 3.0 from the file
    // moves at 6.0, 3.0 from a script at 3.0.
    speed_ = object.path_speed * 2.0f;
    if (!std::isfinite(speed_) || speed_ < 0.0f) unsupported_motion("file speed");
    for (const auto& q : rotations_) {
        float sum = 0.0f;
        for (float c : q) {
            if (!std::isfinite(c)) path_motion_fail("Nonfinite path quaternion");
            sum = sum + c * c;
        }
        // snap_to uses the stored quaternions without normalising them, so their length is checked
        // once here.
        if (std::fabs(sum - 1.0f) > 0.001f)
            path_motion_fail("Non-unit endpoint quaternion is unsupported");
    }
    for (const auto& p : points_) {
        if (!finite_all({p[0], p[1], p[2]})) path_motion_fail("Nonfinite path point");
    }
    for (std::size_t j = 1; j < points_.size(); ++j) {
        const float dx = points_[j][0] - points_[j - 1][0];
        const float dy = points_[j][1] - points_[j - 1][1];
        const float dz = points_[j][2] - points_[j - 1][2];
        float length = std::sqrt((dy * dy + dx * dx) + dz * dz);
        if (!std::isfinite(length)) path_motion_fail("Nonfinite path distance");
        // Nearly coincident points count as one unit apart, which keeps the division in step
        // bounded. At speed 2 such a segment takes half a second.
        if (length <= 0.01f) length = 1.0f;
        distances_.push_back(length);
    }
    // Entry i is the length from point i to i + 1. The extra zero for the last point makes any
    // clamped waypoint index valid here, and step treats it as a segment that ends at once.
    if (!points_.empty()) distances_.push_back(0.0f);
}

// Installing an accessor reads nothing; the motion takes over its words at the next sync.
void PathMotion::set_storage(std::optional<PathedStorageAccessor> accessor) {
    if (accessor && (!accessor->read || !accessor->write))
        path_motion_fail("PathedGOBJ incomplete storage accessor");
    storage_ = std::move(accessor);
}

void PathMotion::set_root_pose(const PathMatrix& matrix) {
    if (!std::all_of(matrix.begin(), matrix.end(), [](float v) { return std::isfinite(v); })) {
        path_motion_fail("Nonfinite carried object root");
    }
    notices_.clear();
    for (std::size_t row = 0; row < 3; ++row) {
        // Skips the fourth column: matrix element 6, row 1 column 2, lands in basis_[5].
        for (std::size_t column = 0; column < 3; ++column)
            basis_[row * 3 + column] = matrix[row * 4 + column];
    }
    position_ = {matrix[12], matrix[13], matrix[14]};
    report("pose", -1);
}

void PathMotion::release_local_attachment() {
    if (!storage_ || !storage_->local)
        path_motion_fail("PathedGOBJ local release without a local attachment");
    // storage_ still holds the local accessor after this, so a sync throws until another accessor
    // is installed.
    local_block_.reset();
}

void PathMotion::sync() {
    if (!storage_) path_motion_fail("unhosted(0x00216c60): PathedGOBJ dereferences null +d0");
    std::array<std::int32_t, 3> words{};
    // All three words are read before a member changes, so a read that throws leaves the motion as
    // it was.
    for (std::uint32_t i = 0; i < 3; ++i)
        words[i] = static_cast<std::int32_t>(storage_->read(4 * i));
    last_synced_ = words;
    current_ = words[0];
    direction_ = words[1];
    // Only the recorded target follows the storage; stop_target_, which step compares against, is
    // left alone.
    record_stop_target_ = words[2];
}

std::int32_t PathMotion::sync_segment() {
    const std::int32_t before = current_;
    sync();
    if (current_ != before) t_ = 0.0f;
    return current_;
}

void PathMotion::write_back() {
    if (!storage_) path_motion_fail("PathedGOBJ write through null +d0");
    const std::array<std::int32_t, 3> values{current_, direction_, record_stop_target_};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Writes only what differs from the last sync, so a word changed by another writer is not
        // overwritten with an old value. When only the direction turns, offset 4 alone is written.
        if (values[i] != last_synced_[i]) storage_->write(4 * i, values[i]);
    }
    last_synced_ = values;
}

// An out-of-range waypoint is ignored without an error or a notice, and so is the waypoint the
// motion is already at. The sync comes first because the storage may hold a newer current
// waypoint, which decides the direction: from 4 to 1 gives -1.
void PathMotion::move_to_target(std::int32_t waypoint) {
    if (waypoint < 0 || static_cast<std::size_t>(waypoint) >= points_.size()) return;
    sync();
    if (waypoint == current_) return;
    t_ = 0.0f;
    record_stop_target_ = stop_target_ = waypoint;
    direction_ = current_ < waypoint ? 1 : -1;
    stopped_ = false;
    write_back();
    report("moving", waypoint);
}

void PathMotion::set_position(std::int32_t waypoint) {
    notices_.clear();
    move_to_target(waypoint);
}

void PathMotion::set_stop_target(std::int32_t waypoint) {
    notices_.clear();
    move_to_target(waypoint);
    // Runs even when move_to_target returned early, so this call restarts the motion where
    // set_position would not. A move to waypoint 3 reports "moving" 3 and then "moving" 0.
    stopped_ = false;
    report("moving", 0);
}

void PathMotion::set_speed(float speed) {
    notices_.clear();
    if (!std::isfinite(speed) || speed < 0.0f) unsupported_motion("script speed");
    speed_ = speed;
}

// Leaves the remaining delay, the direction and the storage alone, so a wait still in progress
// runs out before the object moves.
void PathMotion::resume() {
    notices_.clear();
    stopped_ = false;
    report("moving", -1);
    t_ = 0.0f;
}

void PathMotion::reset_segment() {
    notices_.clear();
    t_ = 0.0f;
}

// Segment lengths come from the untransformed points, so a transform changes where the object goes
// but not how long a segment takes.
void PathMotion::set_waypoint_transform(std::function<PathMatrix(std::size_t)> transform) {
    waypoint_transform_ = std::move(transform);
}

PathPoint PathMotion::waypoint_position(std::size_t index) const {
    const PathPoint& p = points_.at(index);
    if (!waypoint_transform_) return p;
    // The callback receives three times the waypoint index: waypoint 2 asks for 6.
    const PathMatrix m = waypoint_transform_(3 * index);
    PathPoint out{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Each product and each sum is flushed on its own; flushing only the final sum could give
        // different bits.
        float sum = flushed(flushed(p[0] * m[c]) + flushed(p[1] * m[4 + c]));
        sum = flushed(sum + flushed(p[2] * m[8 + c]));
        // Adding positive zero turns a negative zero into a positive one.
        sum = flushed(sum + 0.0f);
        out[c] = flushed(sum + m[12 + c]);
    }
    return out;
}

// With no points, last is -1 and index 0 would answer -1, so callers must rule out an empty path
// first, as step does.
std::int32_t PathMotion::clamp_index(std::int32_t index) const {
    const auto last = static_cast<std::int32_t>(points_.size()) - 1;
    if (index > last) return last;
    if (index < 0) return 0;
    return index;
}

void PathMotion::pose_between(std::int32_t a, std::int32_t b, float t) {
    const PathPoint from = waypoint_position(static_cast<std::size_t>(a));
    const PathPoint to = waypoint_position(static_cast<std::size_t>(b));
    for (std::size_t c = 0; c < 3; ++c) position_[c] = (to[c] - from[c]) * t + from[c];
    basis_ = path_rotation_basis(path_rotation_blend(rotations_[static_cast<std::size_t>(a)],
                                                     rotations_[static_cast<std::size_t>(b)], t));
    report("pose", -1);
}

void PathMotion::snap_to(std::int32_t a, std::int32_t rotation) {
    position_ = waypoint_position(static_cast<std::size_t>(a));
    basis_ = path_rotation_basis(rotations_[static_cast<std::size_t>(rotation)]);
    report("pose", -1);
}

// Passes at most one waypoint per call, however long the timestep.
void PathMotion::step(float seconds) {
    notices_.clear();
    if (!std::isfinite(seconds) || seconds < 0.0f) unsupported_motion("timestep");
    const auto n = static_cast<std::int32_t>(points_.size());
    if (stopped_ || n == 0) return;
    // The call that ends a wait goes on to move for its full timestep; the time spent waiting is
    // not taken off.
    if (delay_remaining_ > 0.0f) {
        delay_remaining_ = flushed(delay_remaining_ - seconds);
        if (delay_remaining_ > 0.0f) return;
        report("delay_end", -1);
    }
    sync();

    std::int32_t index = 0;
    // Forward travel from waypoint 3 uses length 3, backward travel uses length 2, the segment
    // between 2 and 3.
    if (direction_ == 1) {
        index = clamp_index(current_);
    } else {
        if (current_ == -1) current_ = 0;
        // There is nothing before waypoint 0, so the direction becomes 0 and the motion stays
        // there until t_ fills.
        if (direction_ == -1 && current_ == 0) direction_ = 0;
        if (current_ >= n) current_ = n - 1;
        index = clamp_index(current_ + direction_);
    }
    const float distance = distances_[static_cast<std::size_t>(index)];
    const float travelled = flushed(seconds * speed_);
    float increment = 0.0f;
    if (distance != 0.0f) {
        increment = flushed(travelled / distance);
    } else {
        // The console's division by zero gives the largest magnitude.
        const float sign = travelled == 0.0f ? 1.0f : travelled * distance;
        increment = std::copysign(std::numeric_limits<float>::max(), sign);
    }
    // Over a distance of 10 at speed 4, half a second travels 2 and adds 0.2. Travel beyond the
    // waypoint is dropped, not carried into the next segment.
    t_ = std::min(flushed(increment + t_), 1.0f);

    if (t_ < 1.0f) {
        // Also stores the corrections made above to the waypoint and direction.
        write_back();
        pose_between(clamp_index(current_), clamp_index(current_ + direction_), t_);
        return;
    }
    current_ += direction_;
    write_back();
    report("waypoint", current_);

    // Tested before the path ends, so a target on the last waypoint stops the object there without
    // a wait or a turn.
    if (current_ == stop_target_) {
        snap_to(clamp_index(stop_target_), clamp_index(stop_target_));
        stopped_ = true;
        report("stopped", current_);
        stop_target_ = -1;
        t_ = 0.0f;
        write_back();
        return;
    }
    t_ = 0.0f;
    const std::int32_t end = clamp_index(std::min(current_, n - 1));
    if (current_ >= n - 1) {
        // Mode 1 stops at the far end but already faces back, so a later resume starts the return
        // trip.
        if (mode_ == 1) {
            stopped_ = true;
            report("stopped", current_);
            delay_remaining_ = 0.0f;
            direction_ = -1;
            current_ = n - 1;
            write_back();
            snap_to(current_, end);
            write_back();
        } else {
            // Mode 3 waits at the far end, then travels back on its own.
            delay_remaining_ = end_delay_;
            direction_ = -1;
            current_ = n - 1;
            write_back();
        }
        return;
    }
    // An intermediate waypoint changes no pose; the next call starts the new segment from t_ 0.
    if (current_ > 0) {
        write_back();
        return;
    }
    // Back at the start both modes stop and face forward, so another round trip needs a resume.
    snap_to(0, 0);
    stopped_ = true;
    report("stopped", current_);
    if (mode_ == 3) t_ = 1.0f;
    delay_remaining_ = 0.0f;
    current_ = 0;
    direction_ = 1;
    write_back();
}

}  // namespace tovik
