#pragma once
// The working view of an actor's physical state that one pull-up, one ledge
// catch or one air-state step acts on (with the jump launch it may run). The
// actor simulation makes it from the physical frame state and, when the
// actor is physical and the view `present`, copies the fields marked
// "written back" into the state afterwards; a second view while one exists
// is its error ("Solo actor: nested jump/hang physical views").

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovik {

struct ActorMotionPriority {
    std::int32_t top = -1;
    std::uint32_t mask = 0;
};

// The motion priority words a ladder or ledge routine changes in place: a
// record of the caller's, or the requested mode pair of an actor's physical
// state, so that what the routine raises is the mode the next physical frame
// takes (the top index stored as the signed word's bits, -1 as 0xffffffff).
class ActorMotionPriorityRef {
public:
    ActorMotionPriorityRef() = default;
    ActorMotionPriorityRef(std::nullptr_t) {}
    ActorMotionPriorityRef(ActorMotionPriority* record)
        // The unsigned type corresponding to the top's may name it.
        : top_(record != nullptr ? reinterpret_cast<std::uint32_t*>(&record->top) : nullptr),
          mask_(record != nullptr ? &record->mask : nullptr) {}
    ActorMotionPriorityRef(std::uint32_t& top, std::uint32_t& mask) : top_(&top), mask_(&mask) {}

    std::int32_t top() const { return static_cast<std::int32_t>(*top_); }
    std::uint32_t mask() const { return *mask_; }
    void set(std::int32_t top, std::uint32_t mask) const {
        *top_ = static_cast<std::uint32_t>(top);
        *mask_ = mask;
    }

    friend bool operator==(const ActorMotionPriorityRef& ref, std::nullptr_t) {
        return ref.mask_ == nullptr;
    }

private:
    std::uint32_t* top_ = nullptr;
    std::uint32_t* mask_ = nullptr;
};

struct ActorHangPhysicalView {
    std::uint8_t present = 0;
    ActorMotionPriority motion_priority;     // written back
    std::uint8_t keep_contacts = 0;          // written back
    float body_radius_limit = 0;             // written back
    std::array<float, 4> launch_velocity{};  // written back
    std::array<float, 4> velocity{};
    std::array<float, 4> force{};
    float inverse_mass = 0;
    std::uint8_t body_query_enabled = 0;
    std::uint8_t dynamic = 0;
    std::uint8_t free = 0;      // the last floor response found no floor
    std::uint8_t standing = 0;  // a landing is due
    float height_above_floor = 0;
    std::array<float, 4> carrier_velocity{};
    std::uint8_t carrier_moving = 0;
    // The bits a routine raised in `motion_priority` (set or not before),
    // which the write-back raises again over what the routine's motion
    // events lowered in the state meanwhile.
    std::uint32_t raised_priority = 0;
};

// Raises `bit` of the view's motion priority and records it as raised.
void raise_view_priority(ActorHangPhysicalView& view, std::uint32_t bit);

// The actor simulation's guard against a second view of one actor while a
// first is open: opening one while the flag is set raises "Solo actor: nested
// jump/hang physical views"; the scope clears the flag when it ends.
class ActorHangViewScope {
public:
    explicit ActorHangViewScope(bool& open);
    ~ActorHangViewScope();
    ActorHangViewScope(const ActorHangViewScope&) = delete;
    ActorHangViewScope& operator=(const ActorHangViewScope&) = delete;

private:
    bool& open_;
};

// An actor's jump: kind 1 a take-off point only, 2 a full take-off pose; the
// launch writes the target and the solver's arc.
struct ActorJumpState {
    std::uint8_t kind = 0;
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 4> position{};
    std::array<float, 4> target{};
    std::array<float, 4> arc{};
    float air_time = 0;
    float fall_start_height = -3.4028235e38f;  // the lowest float when not falling
    float fall_distance = 0;
};

}  // namespace tovik
