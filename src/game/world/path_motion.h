#pragma once
// One pathed object's motion: a population object that follows a polyline of
// waypoints (a moving platform, a vehicle on rails). The motion advances along
// the current segment at its speed, interpolates position and orientation,
// stops at a target waypoint or at the path's ends, and reports what happened
// as named notices.
//
// The console kept three words of the motion (current waypoint, direction,
// stop target) in a record the object pointed to; translated routines and the
// network code read them there. The motion reaches them only through a
// storage accessor: its own three-word local block, or the network core's
// pathed storage in a network game.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "population.h"

namespace tovik {

struct PathedStorageAccessor {
    std::function<std::uint32_t(std::uint32_t offset)> read;
    std::function<void(std::uint32_t offset, std::int32_t value)> write;
    std::uint64_t opaque = 0;  // carried for the network core's pathed storage
    bool local = false;        // the motion's own local block
};
// The name the network core and the play session's pathed bindings use: a
// storage made here (local) or by the core over a network object's data.
using PathedStorage = PathedStorageAccessor;

struct PathNotice {
    std::string name;
    std::int32_t value = 0;
    bool operator==(const PathNotice&) const = default;
};

using PathPoint = std::array<float, 3>;
using PathQuaternion = std::array<float, 4>;
using PathBasis = std::array<float, 9>;
using PathMatrix = std::array<float, 16>;

// The rotation rows (right, forward, up) of a unit quaternion (x, y, z, w).
PathBasis path_rotation_basis(const PathQuaternion& q);
// The normalised linear blend of two path rotations, along the shorter arc;
// a blend that cannot be normalised fails with "Invalid interpolated
// quaternion".
PathQuaternion path_rotation_blend(const PathQuaternion& from, PathQuaternion to, float t);

class PathMotion {
public:
    // Validates the path block and builds the motion with its local block.
    explicit PathMotion(const PopulationObject& object);

    // Installs an accessor (both callbacks required) or, with none, removes
    // the installed one.
    void set_storage(std::optional<PathedStorageAccessor> accessor);
    // The pose of an object carried by another: basis rows from rows 0..2 of
    // the row-major matrix, position from row 3.
    void set_root_pose(const PathMatrix& matrix);
    void release_local_attachment();
    // The local block's accessor, as installed at construction.
    const PathedStorageAccessor& local_accessor() const { return local_accessor_; }
    // The storage the motion reads its words through: the local block's
    // until the network code installs another; empty once removed.
    const std::optional<PathedStorageAccessor>& storage() const { return storage_; }
    // Set when the motion is built; the network binding clears it once the
    // object's words are the session host's.
    bool local_motion() const { return local_motion_; }
    void clear_local_motion() { local_motion_ = false; }
    // Re-reads the three words; when the current waypoint moved, the
    // segment's progress starts again. Answers the current waypoint.
    std::int32_t sync_segment();

    void sync();
    void write_back();
    void set_position(std::int32_t waypoint);
    void set_stop_target(std::int32_t waypoint);
    void set_speed(float speed);
    void resume();
    void reset_segment();
    void step(float seconds);
    PathPoint waypoint_position(std::size_t index) const;
    // The matrix (column order, translation in 12..14) a waypoint index maps
    // through; empty removes the transform.
    void set_waypoint_transform(std::function<PathMatrix(std::size_t)> transform);

    const std::vector<PathNotice>& notices() const { return notices_; }
    void clear_notices() { notices_.clear(); }

    std::uint32_t object_id() const { return key_; }
    std::uint32_t kind() const { return kind_; }
    const PathPoint& position() const { return position_; }
    const PathBasis& basis() const { return basis_; }
    std::int32_t current_waypoint() const { return current_; }
    std::int32_t direction() const { return direction_; }
    std::int32_t stop_target() const { return stop_target_; }
    float segment_parameter() const { return t_; }
    float delay_remaining() const { return delay_remaining_; }
    float speed() const { return speed_; }
    bool stopped() const { return stopped_; }
    std::int32_t mode() const { return mode_; }
    float end_delay() const { return end_delay_; }
    const std::vector<float>& segment_distances() const { return distances_; }
    std::size_t waypoint_count() const { return points_.size(); }

private:
    void report(const char* name, std::int32_t value) { notices_.push_back({name, value}); }
    std::int32_t clamp_index(std::int32_t index) const;
    void move_to_target(std::int32_t waypoint);
    void pose_between(std::int32_t a, std::int32_t b, float t);
    void snap_to(std::int32_t a, std::int32_t rotation);

    std::uint32_t kind_ = 0;
    std::uint32_t key_ = 0;
    std::string asset_name_;
    std::string second_name_;
    PathPoint position_{};
    PathBasis basis_{};
    std::array<std::vector<PopulationReference>, 3> lists_;
    std::vector<PathPoint> points_;
    std::vector<PathQuaternion> rotations_;
    std::int32_t current_ = 0;
    std::int32_t direction_ = 1;
    std::int32_t stop_target_ = -1;
    std::int32_t record_stop_target_ = -1;
    float t_ = 1.0f;
    float delay_remaining_ = 0.0f;
    float speed_ = 0.0f;
    bool stopped_ = true;
    std::array<std::int32_t, 3> last_synced_{};
    std::shared_ptr<std::array<std::uint32_t, 3>> local_block_;
    PathedStorageAccessor local_accessor_;
    std::optional<PathedStorageAccessor> storage_;
    bool local_motion_ = true;
    std::vector<float> distances_;
    std::int32_t mode_ = 0;
    float end_delay_ = 0.0f;
    std::vector<PathNotice> notices_;
    std::function<PathMatrix(std::size_t)> waypoint_transform_;
};

}  // namespace tovik
