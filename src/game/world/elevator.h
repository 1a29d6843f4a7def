#pragma once
// Lifts: a level object that carries riders along a path whose points are its
// floors. A lift never touches the world itself; every decision becomes a
// lift event in its list, which the play session drains after each call and
// turns into sounds, door triggers, poses, script notices and network
// messages. The path mover is the console routine 00216c60.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "path_motion.h"
#include "population.h"

namespace tovik {

// What the play session answers about one door of a lift.
struct LiftDoor {
    bool present = false;
    std::int32_t kind = 0;  // 2 = an animated door
    bool has_state = false;
    std::int32_t state = 0;  // 0 closed, state_count - 1 open
    std::int32_t state_count = 0;
    PathMatrix matrix{};
};

// One lift event; the meaning of a, b, c, matrix and d depends on the kind
// (0 path point, 1 floor, 2/3 play/stop sound, 4 pose, 5 hand on, 6/7 rider
// box at rest/moving, 8 chooser, 9 choice, 10 door trigger, 11 linked door
// pose, 12 lock announce, 13 relay, 14 hand the chooser on, 15 carry a rider).
struct LiftEvent {
    std::uint8_t kind = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    PathMatrix matrix{};
    std::int32_t d = 0;
    bool operator==(const LiftEvent&) const = default;
};

struct LiftRider {
    std::uint32_t key = 0;
    std::uint32_t word = 0;
    bool operator==(const LiftRider&) const = default;
};

class ElevatorGOBJ {
public:
    static constexpr std::int32_t kBellSound = 336;
    static constexpr std::int32_t kMoveSound = 736;
    static constexpr std::int32_t kStartSound = 1136;
    static constexpr std::int32_t kStopSound = 1536;

    ElevatorGOBJ(const PopulationObject& object, std::uint64_t box_count);

    void step(float dt);
    bool receive(std::int32_t type, std::int32_t floor, std::int32_t sender_kind,
                 std::int32_t sender, std::int32_t value);
    void go_to_floor(std::int32_t floor, bool allow_chooser);
    void lock_floor(std::int32_t floor, bool from_network);
    void unlock_floor(std::int32_t floor, bool from_network);
    void resume();
    void post_choice(std::int32_t choice, std::int32_t flag);
    void hand_on();
    void add_rider(const LiftRider& rider);
    void set_floor_name(std::int32_t floor, const std::string& name);
    void set_sound(std::int32_t descriptor, const std::string& name);
    const std::string& sound(std::int32_t descriptor) const;
    std::int32_t state_code() const;

    void set_network(bool network, bool relay) {
        network_ = network;
        relay_ = relay;
    }
    void set_rider_view(std::function<bool(const LiftRider&)> view) {
        rider_view_ = std::move(view);
    }
    void set_door_view(std::function<LiftDoor(std::uint32_t)> view) {
        door_view_ = std::move(view);
    }

    std::vector<LiftEvent>& events() { return events_; }
    const std::vector<LiftEvent>& events() const { return events_; }
    std::uint32_t key() const { return key_; }
    const std::string& name() const { return name_; }
    std::size_t floor_count() const { return points_.size(); }
    const std::vector<float>& lengths() const { return lengths_; }
    bool locked(std::size_t floor) const { return locks_.at(floor) != 0; }
    const std::string& floor_name(std::size_t floor) const { return floor_names_.at(floor); }
    float speed() const { return speed_; }
    std::int32_t current() const { return current_; }
    std::int32_t direction() const { return direction_; }
    std::int32_t target() const { return target_; }
    std::int32_t state() const { return state_; }
    bool parked() const { return parked_; }
    float progress() const { return progress_; }
    std::vector<std::int32_t> requests() const {
        return {requests_.begin(), requests_.begin() + request_count_};
    }
    const PathMatrix& matrix() const { return matrix_; }
    const std::vector<LiftRider>& riders() const { return riders_; }
    const std::vector<std::uint32_t>& linked_doors() const { return linked_doors_; }

private:
    void emit(std::uint8_t kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0,
              const PathMatrix& matrix = {}, std::int32_t d = 0);
    void emit_boxes(std::uint8_t kind);
    std::int32_t clamp(std::int32_t index) const;
    LiftDoor door(std::uint32_t key) const;
    bool linked_doors_all(bool open) const;
    bool floor_doors_all(bool open) const;
    bool operate_doors(bool open);
    void move();
    void apply_pose(const PathBasis& rows, const PathPoint& position, bool arrived);
    std::string& sound_slot(std::int32_t descriptor);

    std::vector<PathPoint> points_;
    std::vector<PathQuaternion> rotations_;
    std::vector<float> lengths_;
    std::vector<std::uint8_t> locks_;
    std::vector<std::string> floor_names_;
    std::array<std::string, 4> sounds_{"O_PASSENG_BELL", "O_PASSENG_MOVE", "O_PASSENG_START",
                                       "O_PASSENG_STOP"};
    float speed_ = 0.0f;
    std::uint64_t box_count_ = 0;
    std::int32_t current_ = 0;
    std::int32_t direction_ = 1;
    std::int32_t target_ = 0;
    std::int32_t state_ = 0;
    bool parked_ = true;
    float progress_ = 1.0f;
    float dt_ = 0.0f;  // the step's time, for the mover
    std::int32_t request_count_ = 0;
    std::array<std::int32_t, 5> requests_{};
    PathMatrix matrix_{};
    std::vector<LiftEvent> events_;
    bool network_ = false;
    bool relay_ = false;
    std::vector<LiftRider> riders_;
    std::uint32_t key_ = 0;
    std::string name_;
    std::function<bool(const LiftRider&)> rider_view_;
    std::vector<std::uint32_t> linked_doors_;
    std::vector<std::uint32_t> floor_doors_;
    std::function<LiftDoor(std::uint32_t)> door_view_;
};

// The level's lifts by population key, in registration order.
class ElevatorWorld {
public:
    ElevatorGOBJ& add(std::uint32_t key, std::unique_ptr<ElevatorGOBJ> lift);
    ElevatorGOBJ& lift(std::uint32_t key) const;
    ElevatorGOBJ* find_lift(std::uint32_t key) const;
    const std::vector<std::pair<std::uint32_t, std::unique_ptr<ElevatorGOBJ>>>& entries() const {
        return entries_;
    }

private:
    std::vector<std::pair<std::uint32_t, std::unique_ptr<ElevatorGOBJ>>> entries_;
};

}  // namespace tovik
