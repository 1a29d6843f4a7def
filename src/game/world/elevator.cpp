/*
 * Runs a lift along a path of floor points and reports its movement, doors, sounds and messages as
 * events appended in call order. Requests arrive through receive, which passes them to go_to_floor
 * or queues them while the lift is busy. Each call to step first moves the car and then decides,
 * from the parked flag, the target and the doors, whether to open, close, depart or take the next
 * request. Door and rider states are read through view callbacks, which must be set before a lift
 * with doors or riders runs. ElevatorWorld owns the lifts and finds them by key.
 */
#include "elevator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console_float.h"

namespace tovik {
namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

PathMatrix identity_matrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Row-vector product a x b; every partial sum is flushed as the console's
// vector unit does.
PathMatrix product(const PathMatrix& a, const PathMatrix& b) {
    PathMatrix out{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < 4; ++k)
                sum = add_flush_denormal(sum, mul_flush_denormal(a[r * 4 + k], b[k * 4 + c]));
            out[r * 4 + c] = sum;
        }
    }
    return out;
}

PathMatrix transposed(const PathMatrix& m) {
    PathMatrix out{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
    }
    return out;
}

// A (group, index) reference names a key only while both fit their fields.
std::uint32_t reference_key(std::uint32_t lift, const PopulationReference& reference) {
    // The group goes above the 16-bit index, so (2, 5) becomes 0x20005. A larger index would spill
    // into the group and name another door.
    if (reference.first > 255 || reference.second > 0xFFFF) {
        fail("ElevatorGOBJ " + std::to_string(lift) + ": reference (" +
             std::to_string(reference.first) + ", " + std::to_string(reference.second) +
             ") is not a 0040c480 key");
    }
    return (reference.first << 16) | reference.second;
}

}  // namespace

ElevatorGOBJ::ElevatorGOBJ(const PopulationObject& object, std::uint64_t box_count)
    : box_count_(box_count), key_(object.id) {
    if (object.path_points.size() != object.path_rotations.size() ||
        object.path_points.size() > 0xFFFF) {
        fail("ElevatorGOBJ requires matching point and rotation arrays");
    }
    if (!std::isfinite(object.path_speed)) fail("Nonfinite lift speed");
    speed_ = div_flush_denormal(mul_flush_denormal(object.path_speed, 2.0f), 2.0f);
    for (const auto& p : object.path_points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            fail("Nonfinite lift path point");
        points_.push_back({p.x, p.y, p.z});
    }
    for (const auto& q : object.path_rotations) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
            !std::isfinite(q.w))
            fail("Nonfinite lift path quaternion");
        rotations_.push_back({q.x, q.y, q.z, q.w});
    }
    // Entry i is the distance from floor i to floor i + 1, so a ride down from floor i uses entry
    // i - 1. The last floor has no segment above it and gets 0.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (i + 1 == points_.size()) {
            lengths_.push_back(0.0f);
            break;
        }
        const PathPoint& a = points_[i];
        const PathPoint& b = points_[i + 1];
        const float dx = sub_flush_denormal(b[0], a[0]);
        const float dy = sub_flush_denormal(b[1], a[1]);
        const float dz = sub_flush_denormal(b[2], a[2]);
        float squared = add_flush_denormal(mul_flush_denormal(dx, dx), mul_flush_denormal(dy, dy));
        squared = add_flush_denormal(squared, mul_flush_denormal(dz, dz));
        float length = flush_denormal(std::sqrt(squared));
        // Coincident floors would divide by nothing; they count as one unit.
        if (length <= 0.01f) length = 1.0f;
        lengths_.push_back(length);
    }
    locks_.assign(points_.size(), 0);
    for (std::size_t i = 0; i < points_.size(); ++i)
        floor_names_.push_back("Floor " + std::to_string(i + 1));
    matrix_ = identity_matrix();
    if (!points_.empty()) {
        for (std::size_t c = 0; c < 3; ++c) matrix_[12 + c] = points_[0][c];
    }
    if (object.kind != 3) fail("ElevatorGOBJ requires a kind-3 population object");
    name_ = object.label;
    for (const auto& reference : object.references_a)
        linked_doors_.push_back(reference_key(key_, reference));
    for (const auto& reference : object.references_b)
        floor_doors_.push_back(reference_key(key_, reference));
    // The start pose comes from the object's own basis and position. Rows 0 to 2 hold the rotation
    // and row 3 the position, the row-vector layout that apply_pose also writes.
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) matrix_[r * 4 + c] = object.basis[r * 3 + c];
        matrix_[r * 4 + 3] = 0.0f;
    }
    matrix_[12] = object.position.x;
    matrix_[13] = object.position.y;
    matrix_[14] = object.position.z;
    matrix_[15] = 1.0f;
}

void ElevatorGOBJ::emit(std::uint8_t kind, std::int32_t a, std::int32_t b, std::int32_t c,
                        const PathMatrix& matrix, std::int32_t d) {
    events_.push_back({kind, a, b, c, matrix, d});
}

void ElevatorGOBJ::emit_boxes(std::uint8_t kind) {
    for (std::uint64_t i = 0; i < box_count_; ++i) emit(kind, static_cast<std::int32_t>(i));
}

// With an empty path last is -1 and the result is still 0, which is no valid index; move returns
// early in that case.
std::int32_t ElevatorGOBJ::clamp(std::int32_t index) const {
    const auto last = static_cast<std::int32_t>(points_.size()) - 1;
    return std::max(0, std::min(index, last));
}

// A negative floor only asks for the chooser, and a locked or unknown one is refused; both leave
// the target as it was. The floor the car is already at just opens the doors. state_ is left to
// receive and step.
void ElevatorGOBJ::go_to_floor(std::int32_t floor, bool allow_chooser) {
    if (floor < 0) {
        if (allow_chooser) emit(8, current_);
        return;
    }
    if (static_cast<std::size_t>(floor) >= points_.size() ||
        locks_[static_cast<std::size_t>(floor)] != 0) {
        emit(1, 4, floor);
        return;
    }
    target_ = floor;
    if (current_ == floor) {
        direction_ = 0;
        operate_doors(true);
        return;
    }
    emit(1, 1, floor);
    direction_ = current_ < floor ? 1 : -1;
    emit_boxes(7);
}

bool ElevatorGOBJ::receive(std::int32_t type, std::int32_t floor, std::int32_t sender_kind,
                           std::int32_t sender, std::int32_t value) {
    switch (type) {
        case 1:
        case 4: {
            // An idle lift obeys at once, while a busy one queues up to five different floors and
            // drops the rest. On a network only a sender of kind 1 may bring up the chooser.
            if (floor < 0 || state_ == 0) {
                go_to_floor(floor, !network_ || sender_kind == 1);
                if (floor >= 0) state_ = 1;
            } else if (floor != target_ && request_count_ < 5) {
                const auto end = requests_.begin() + request_count_;
                if (std::find(requests_.begin(), end, floor) == end)
                    requests_[static_cast<std::size_t>(request_count_++)] = floor;
            }
            // Relayed whether the request was obeyed, queued or dropped.
            if (network_ && relay_) emit(13, floor, type, sender, {}, value);
            return true;
        }
        case 5:
            // Passing true for from_network keeps a lock that came in as a message from being
            // announced again with event 12.
            lock_floor(floor, true);
            return true;
        case 6:
            unlock_floor(floor, true);
            return true;
        case 10:
            if (sender_kind == 1) {
                go_to_floor(-1, true);
            } else if (sender_kind == 2) {
                emit(14, sender, 0, sender);
            }
            return true;
        default:
            emit(5);
            return false;
    }
}

// Locks are checked only in go_to_floor, so a ride already under way still reaches a floor locked
// meanwhile, while a queued request for it is refused when its turn comes.
void ElevatorGOBJ::lock_floor(std::int32_t floor, bool from_network) {
    if (floor < 0 || static_cast<std::size_t>(floor) >= locks_.size()) return;
    locks_[static_cast<std::size_t>(floor)] = 1;
    if (network_ && !from_network) emit(12, floor, 1);
}

void ElevatorGOBJ::unlock_floor(std::int32_t floor, bool from_network) {
    if (floor < 0 || static_cast<std::size_t>(floor) >= locks_.size()) return;
    locks_[static_cast<std::size_t>(floor)] = 0;
    if (network_ && !from_network) emit(12, floor, 0);
}

// Restarts the current segment from its beginning; target and direction stay as they were, and the
// next move carries on with them.
void ElevatorGOBJ::resume() {
    parked_ = false;
    emit(0, 1, -1);
    progress_ = 0.0f;
}

void ElevatorGOBJ::post_choice(std::int32_t choice, std::int32_t flag) {
    if (choice != -255) emit(9, choice, flag);
}

void ElevatorGOBJ::hand_on() {
    emit(5);
}

// Riders are compared by the key they count with, which is 0 for one the view no longer confirms.
// A second rider that counts as 0 is therefore not added while another such entry is listed.
// apply_pose later drops these entries.
void ElevatorGOBJ::add_rider(const LiftRider& rider) {
    auto counted = [this](const LiftRider& entry) -> std::uint32_t {
        if (entry.key == 0) return 0;
        if (!rider_view_)
            fail("ElevatorGOBJ: no rider view for rider " + std::to_string(entry.key));
        return rider_view_(entry) ? entry.key : 0;
    };
    const std::uint32_t key = counted(rider);
    for (const auto& listed : riders_) {
        if (counted(listed) == key) return;
    }
    riders_.push_back(rider);
}

void ElevatorGOBJ::set_floor_name(std::int32_t floor, const std::string& name) {
    if (floor < 0 || static_cast<std::size_t>(floor) >= floor_names_.size()) return;
    floor_names_[static_cast<std::size_t>(floor)] = name;
}

std::string& ElevatorGOBJ::sound_slot(std::int32_t descriptor) {
    switch (descriptor) {
        case kBellSound:
            return sounds_[0];
        case kMoveSound:
            return sounds_[1];
        case kStartSound:
            return sounds_[2];
        case kStopSound:
            return sounds_[3];
        default:
            fail("Unknown lift sound descriptor");
    }
}

void ElevatorGOBJ::set_sound(std::int32_t descriptor, const std::string& name) {
    sound_slot(descriptor) = name;
}

const std::string& ElevatorGOBJ::sound(std::int32_t descriptor) const {
    return const_cast<ElevatorGOBJ*>(this)->sound_slot(descriptor);
}

// Gives 1 while a request is being served, 0 when the doors stand fully open or fully closed, and
// 2 in between. A lift without linked doors never gives 2, since an empty list counts as all open.
std::int32_t ElevatorGOBJ::state_code() const {
    if (state_ == 1) return 1;
    if ((linked_doors_all(false) && floor_doors_all(false)) || linked_doors_all(true)) return 0;
    return floor_doors_all(true) ? 0 : 2;
}

LiftDoor ElevatorGOBJ::door(std::uint32_t key) const {
    if (!door_view_) fail("ElevatorGOBJ: no door view for link / extra " + std::to_string(key));
    return door_view_(key);
}

// State 0 is closed and the last state is open, so a door with 3 states is open at 2. Doors that
// are absent or of another kind are skipped, and a list with none left to check passes for both
// open and closed.
bool ElevatorGOBJ::linked_doors_all(bool open) const {
    for (std::uint32_t key : linked_doors_) {
        const LiftDoor view = door(key);
        if (!view.present || view.kind != 2) continue;
        const std::int32_t wanted = open ? view.state_count - 1 : 0;
        if (!view.has_state || view.state != wanted) return false;
    }
    return true;
}

bool ElevatorGOBJ::floor_doors_all(bool open) const {
    if (current_ < 0) return false;
    // Each floor owns two neighbouring entries, floor 3 having 6 and 7. Entries past the end of
    // the list are ignored, so a floor without doors passes.
    const auto first = static_cast<std::size_t>(current_) * 2;
    for (std::size_t i = first; i < first + 2 && i < floor_doors_.size(); ++i) {
        const LiftDoor view = door(floor_doors_[i]);
        if (view.kind != 2) continue;
        const std::int32_t wanted = open ? view.state_count - 1 : 0;
        if (!view.has_state || view.state != wanted) return false;
    }
    return true;
}

// Opening runs when the doors stand all closed and closing when they stand
// all open; the floor doors only follow the car's own.
bool ElevatorGOBJ::operate_doors(bool open) {
    // Event 10 names a door but no direction, so this test for the opposite end position is what
    // ties it to opening or closing. It also keeps doors that are still moving from being
    // triggered again.
    if (linked_doors_all(!open)) {
        emit(3, kMoveSound);
        for (std::size_t i = 0; i < linked_doors_.size(); ++i) {
            const LiftDoor view = door(linked_doors_[i]);
            if (view.present && view.kind == 2)
                emit(10, 0, static_cast<std::int32_t>(i),
                     static_cast<std::int32_t>(linked_doors_[i]));
        }
        if (!linked_doors_.empty()) emit(1, open ? 2 : 3);
        if (open) emit(2, kBellSound);
    }
    // This passes only for a current_ of 0 or more, which the conversion to an unsigned index
    // below relies on.
    if (floor_doors_all(!open)) {
        const auto first = static_cast<std::size_t>(current_) * 2;
        for (std::size_t i = first; i < first + 2 && i < floor_doors_.size(); ++i) {
            if (door(floor_doors_[i]).kind == 2)
                emit(10, 1, static_cast<std::int32_t>(i),
                     static_cast<std::int32_t>(floor_doors_[i]));
        }
    }
    return !linked_doors_.empty();
}

void ElevatorGOBJ::apply_pose(const PathBasis& rows, const PathPoint& position, bool arrived) {
    const PathMatrix old = matrix_;
    matrix_ = {rows[0], rows[1], rows[2], 0.0f, rows[3],     rows[4],     rows[5],     0.0f,
               rows[6], rows[7], rows[8], 0.0f, position[0], position[1], position[2], 1.0f};
    emit(4, arrived ? 1 : 0, 0, 0, matrix_);
    // The pose event above is sent in any case; the rest is needed only when riders or linked
    // doors have to follow the car.
    if (riders_.empty() && linked_doors_.empty()) return;
    const PathMatrix delta = product(transposed(old), matrix_);
    std::vector<LiftRider> kept;
    for (const auto& rider : riders_) {
        if (rider.key == 0) continue;
        if (!rider_view_)
            fail("ElevatorGOBJ: no rider view for rider " + std::to_string(rider.key));
        // Riders the view no longer confirms get no event and are left out of the new list, so the
        // list cleans itself as the car moves.
        if (!rider_view_(rider)) continue;
        kept.push_back(rider);
        PathMatrix carry{};
        if (arrived) {
            carry = identity_matrix();
            for (std::size_t c = 0; c < 3; ++c) carry[12 + c] = delta[12 + c];
            carry[15] = 0.0f;
        } else {
            for (std::size_t c = 0; c < 4; ++c) carry[12 + c] = delta[12 + c];
        }
        emit(15, static_cast<std::int32_t>(rider.word), arrived ? 1 : 0,
             static_cast<std::int32_t>(rider.key), carry);
    }
    riders_ = std::move(kept);
    for (std::size_t i = 0; i < linked_doors_.size(); ++i) {
        const LiftDoor view = door(linked_doors_[i]);
        emit(11, static_cast<std::int32_t>(i), arrived ? 1 : 0,
             static_cast<std::int32_t>(linked_doors_[i]), product(view.matrix, delta));
    }
}

void ElevatorGOBJ::move() {
    const auto n = static_cast<std::int32_t>(points_.size());
    if (parked_ || n == 0) return;
    float segment = 0.0f;
    if (direction_ == 1) {
        segment = lengths_[static_cast<std::size_t>(clamp(current_))];
    } else {
        // Brings current_ and direction_ back into range before they choose a segment. At floor 0
        // a downward direction becomes 0, so the car arrives where it is instead of reaching floor
        // -1.
        if (current_ == -1) current_ = 0;
        if (direction_ == -1 && current_ == 0) direction_ = 0;
        if (current_ >= n) current_ = n - 1;
        segment = lengths_[static_cast<std::size_t>(clamp(current_ + direction_))];
    }
    // Progress is a fraction of the segment: speed 2 with a timestep of 0.5 over a length of 4
    // adds 0.25. Whatever passes 1 is cut off, not carried into the next segment.
    const float advance = div_flush_denormal(mul_flush_denormal(speed_, dt_), segment);
    progress_ = std::min(1.0f, add_flush_denormal(progress_, advance));
    if (progress_ < 1.0f) {
        const PathPoint& a = points_[static_cast<std::size_t>(clamp(current_))];
        const PathPoint& b = points_[static_cast<std::size_t>(clamp(current_ + direction_))];
        PathPoint position{};
        for (std::size_t c = 0; c < 3; ++c)
            position[c] = add_flush_denormal(
                a[c], mul_flush_denormal(sub_flush_denormal(b[c], a[c]), progress_));
        const PathQuaternion rotation = path_rotation_blend(
            rotations_[static_cast<std::size_t>(clamp(current_))],
            rotations_[static_cast<std::size_t>(clamp(current_ + direction_))], progress_);
        apply_pose(path_rotation_basis(rotation), position, false);
        return;
    }
    // The car parks at every floor on its way, and step sends it on if this is not the target. The
    // pose is taken straight from the arrays, so rounding from the blend does not build up.
    current_ += direction_;
    emit(0, 2, current_);
    progress_ = 0.0f;
    if (current_ < 0 || current_ >= n) fail("Lift path read outside the point array (00216c60)");
    const auto at = static_cast<std::size_t>(current_);
    apply_pose(path_rotation_basis(rotations_[at]), points_[at], true);
    parked_ = true;
    emit(0, 0, current_);
    progress_ = 1.0f;
}

void ElevatorGOBJ::step(float dt) {
    if (!std::isfinite(dt)) fail("Nonfinite lift timestep");
    dt_ = dt;
    // Movement comes first, so a car that arrives in this call can open its doors or set off again
    // in the same call.
    move();
    if (state_ == 0) {
        // A floor taken from the queue below leaves state_ at 0; this turns the lift busy on the
        // next step.
        if (current_ != target_) state_ = 1;
        return;
    }
    if (!parked_) return;
    if (current_ == target_) {
        // Without linked doors there is nothing to wait for, so the arrival events go out and the
        // request ends in the same step. With doors, the lift opens them and stays busy until a
        // later step finds the car's or the floor's doors fully open.
        if (linked_doors_.empty()) {
            emit(3, kMoveSound);
            emit(2, kBellSound);
            emit(1, 0);
            emit_boxes(6);
        } else if (linked_doors_all(false) && floor_doors_all(false)) {
            emit(1, 0);
            operate_doors(true);
            return;
        }
        if (linked_doors_.empty() || linked_doors_all(true) || floor_doors_all(true)) {
            state_ = 0;
            emit_boxes(6);
            if (request_count_ > 0) {
                // The newest request is served first: after 2 and then 5 were queued, the lift
                // goes to 5 before 2.
                const std::int32_t next = requests_[static_cast<std::size_t>(--request_count_)];
                if (next != -1) go_to_floor(next, true);
            }
        }
        return;
    }
    // Before leaving, open doors are told to close, and the car departs only once all stand
    // closed. While they are between the two, neither branch runs and the lift waits. After
    // departure the first movement comes with the next step.
    if (!linked_doors_.empty() && (linked_doors_all(true) || floor_doors_all(true))) {
        operate_doors(false);
    } else if (linked_doors_.empty() || (linked_doors_all(false) && floor_doors_all(false))) {
        emit(2, kStartSound);
        emit(2, kMoveSound);
        parked_ = false;
        progress_ = 0.0f;
    }
}

// Takes ownership of the lift and refuses a key already in use. Each lift is held by its own
// pointer, so the returned reference stays valid when more are added.
ElevatorGOBJ& ElevatorWorld::add(std::uint32_t key, std::unique_ptr<ElevatorGOBJ> lift) {
    if (find_lift(key) != nullptr)
        fail("ElevatorWorld: lift " + std::to_string(key) + " registered twice");
    entries_.emplace_back(key, std::move(lift));
    return *entries_.back().second;
}

ElevatorGOBJ* ElevatorWorld::find_lift(std::uint32_t key) const {
    for (const auto& [k, lift] : entries_) {
        if (k == key) return lift.get();
    }
    return nullptr;
}

// For callers that need the lift to exist: an unknown key throws here, while find_lift returns
// null.
ElevatorGOBJ& ElevatorWorld::lift(std::uint32_t key) const {
    ElevatorGOBJ* found = find_lift(key);
    if (found == nullptr) fail("ElevatorWorld: " + std::to_string(key) + " is not a hosted lift");
    return *found;
}

}  // namespace tovik
