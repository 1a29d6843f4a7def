#pragma once
// The world of the level's pathed objects: one receiver per object with its
// motion, a queue of object messages (triggers and the motions' notices), and
// a pump that offers the messages in sequence order to the mission scripts'
// object filter and gives what they leave its default effect.
//
// The per-frame message pump of play interleaves these messages with the
// actor world's and the sound manager's by sequence number, so the sequence
// is one counter for the whole process.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "path_motion.h"

namespace tovik {

// The next number of the process-wide message sequence: the first is 1, and
// numbers rise across every thread and world.
std::uint64_t next_message_sequence();

struct ObjectMessage {
    std::uint32_t kind = 0;    // 0 trigger, 1 pathed notice
    std::uint32_t word_a = 0;  // kind 1: the notice action (0 stopped, 1 moving, 2 waypoint)
    std::int32_t value = 0;
    std::uint32_t word_b = 0;
    std::uint64_t extra = 0;
    bool operator==(const ObjectMessage&) const = default;
};
static_assert(sizeof(ObjectMessage) == 24);

enum class ObjectDeliveryOutcome : std::uint32_t {
    consumed = 0,
    default_applied = 1,
    not_consumed = 2,
    stale = 3
};

struct ObjectDelivery {
    std::uint32_t object_id = 0;
    ObjectMessage message;
    ObjectDeliveryOutcome outcome = ObjectDeliveryOutcome::consumed;
    bool operator==(const ObjectDelivery&) const = default;
};

struct MotionNoticeEntry {
    std::uint32_t object_id = 0;
    std::string name;
    std::int32_t value = 0;
    bool operator==(const MotionNoticeEntry&) const = default;
};

class PathWorld {
public:
    struct MessagePump {
        // The sequence number of the first message of the pump's snapshot not
        // yet delivered; none when all are.
        std::function<std::optional<std::uint64_t>()> next_sequence;
        // Delivers, in order, every undelivered snapshot message whose
        // sequence number is at most the bound.
        std::function<void(std::uint64_t)> deliver_through;
    };
    using ObjectFilter = std::function<bool(std::uint32_t, const ObjectMessage&)>;
    using AuthorityQuery = std::function<bool()>;
    using Dispatcher = std::function<void(MessagePump&)>;
    using DeliveryObserver = std::function<void(const ObjectDelivery&)>;

    static constexpr std::size_t kLevelQueueLimit = 16384;

    explicit PathWorld(std::uint64_t object_queue_limit);

    void register_receiver(const PopulationObject& object);
    PathMotion* find_receiver(std::uint32_t id);
    PathMotion& receiver(std::uint32_t id);

    void post(std::uint32_t id, const ObjectMessage& message);
    void trigger(std::uint32_t id);
    void resume(std::uint32_t id);
    void set_position(std::uint32_t id, std::int32_t waypoint);
    void set_stop_target(std::uint32_t id, std::int32_t waypoint);
    void set_speed(std::uint32_t id, float speed);
    void set_carried_root(std::uint32_t id, const PathMatrix& matrix);
    void step(std::uint32_t id, float seconds);
    void set_waypoint_transform(std::uint32_t id, std::function<PathMatrix(std::size_t)> transform);

    void set_object_filter(ObjectFilter filter);
    void set_authority_query(AuthorityQuery query);
    std::vector<MotionNoticeEntry> take_motion_notices();
    std::vector<ObjectDelivery> pump(const Dispatcher& dispatcher = {},
                                     const DeliveryObserver& on_delivery = {});

    bool failed() const { return failed_; }
    std::size_t queued() const { return queue_.size(); }
    std::uint64_t generation_of(std::uint32_t id) const;

private:
    struct Receiver {
        std::uint64_t generation = 0;
        std::unique_ptr<PathMotion> motion;
    };
    struct QueuedMessage {
        std::uint32_t object_id = 0;
        std::uint64_t generation = 0;
        ObjectMessage message;
        std::uint64_t sequence = 0;
    };
    struct Delivery;

    void check_usable() const;
    Receiver& lookup(std::uint32_t id);
    // Runs a motion operation, posts its notices, and fails the world on any
    // error from either.
    void run_motion(std::uint32_t id, const std::function<void(PathMotion&)>& operation);
    void post_notices(std::uint32_t id, const PathMotion& motion);
    void deliver_through(Delivery& delivery, std::uint64_t bound);

    std::map<std::uint32_t, Receiver> receivers_;
    std::vector<QueuedMessage> queue_;
    std::vector<QueuedMessage> spare_;
    std::vector<MotionNoticeEntry> notices_;
    ObjectFilter filter_;
    AuthorityQuery authority_;
    std::uint64_t queue_limit_ = 0;
    std::uint64_t next_generation_ = 1;
    bool pumping_ = false;
    bool failed_ = false;
};

}  // namespace tovik
