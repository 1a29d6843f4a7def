/*
 * Owns the pathed motions by object id and the queue of messages about them. A command runs on its
 * motion through run_motion, which then turns the motion's notices into queued messages. pump
 * takes the queue as a snapshot and hands it out in sequence order; a filter may consume a
 * message, and an unconsumed kind 0 message resumes its object. Messages posted during delivery
 * wait for the next pump. An exception inside a motion command or a delivery sets failed_, and
 * check_usable then refuses further work.
 */
#include "path_world.h"

#include <limits>
#include <mutex>
#include <stdexcept>

namespace tovik {
namespace {

constexpr const char* kWorldFailed = "Object world failed; construct a new world before continuing";

[[noreturn]] void path_world_fail(const char* message) {
    throw std::runtime_error(message);
}

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialisation.
std::mutex& sequence_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::uint64_t sequence_counter = 0;

}  // namespace

// One counter serves all worlds in the process, so the numbers within one queue rise but may have
// gaps. The first number is 1.
std::uint64_t next_message_sequence() {
    std::lock_guard lock(sequence_mutex());
    return ++sequence_counter;
}

// One pump's snapshot and its progress.
struct PathWorld::Delivery {
    std::vector<QueuedMessage> snapshot;
    // Also the index of the next message to hand out.
    std::size_t delivered = 0;
    bool delivering = false;
    std::vector<ObjectDelivery> deliveries;
    const DeliveryObserver* on_delivery = nullptr;
};

PathWorld::PathWorld(std::uint64_t object_queue_limit) : queue_limit_(object_queue_limit) {
    if (object_queue_limit == 0) path_world_fail("Object queue limit must be positive");
}

void PathWorld::check_usable() const {
    if (failed_) path_world_fail(kWorldFailed);
}

PathWorld::Receiver& PathWorld::lookup(std::uint32_t id) {
    check_usable();
    const auto found = receivers_.find(id);
    if (found == receivers_.end()) path_world_fail("Unknown object receiver");
    return found->second;
}

// Answers 0 for an unknown id instead of throwing, and works on a failed world too.
std::uint64_t PathWorld::generation_of(std::uint32_t id) const {
    const auto found = receivers_.find(id);
    return found == receivers_.end() ? 0 : found->second.generation;
}

void PathWorld::register_receiver(const PopulationObject& object) {
    check_usable();
    if (receivers_.contains(object.id)) path_world_fail("Duplicate object receiver");
    if (next_generation_ == std::numeric_limits<std::uint64_t>::max())
        path_world_fail("Object receiver generation exhausted");
    // Built before the map is touched, so a path the constructor refuses leaves no entry and uses
    // up no generation.
    auto motion = std::make_unique<PathMotion>(object);
    receivers_.emplace(object.id, Receiver{next_generation_, std::move(motion)});
    ++next_generation_;
}

PathMotion* PathWorld::find_receiver(std::uint32_t id) {
    check_usable();
    const auto found = receivers_.find(id);
    return found == receivers_.end() ? nullptr : found->second.motion.get();
}

// Unlike find_receiver this skips check_usable, so a motion can still be inspected after the world
// has failed.
PathMotion& PathWorld::receiver(std::uint32_t id) {
    const auto found = receivers_.find(id);
    if (found == receivers_.end()) path_world_fail("Unknown object receiver");
    return *found->second.motion;
}

void PathWorld::post(std::uint32_t id, const ObjectMessage& message) {
    Receiver& target = lookup(id);
    if (message.kind > 1) path_world_fail("Unsupported object message kind");
    if (message.kind == 1 && message.word_a > 2)
        path_world_fail("Unsupported pathed notice action");
    // Counts only messages waiting for the next pump, not the snapshot being delivered. With a
    // limit of 2 the third post throws, before it draws a sequence number.
    if (queue_.size() >= queue_limit_) path_world_fail("Object pending queue limit exceeded");
    queue_.push_back({id, target.generation, message, next_message_sequence()});
}

void PathWorld::post_notices(std::uint32_t id, const PathMotion& motion) {
    for (const PathNotice& notice : motion.notices()) {
        // Every notice is kept for take_motion_notices, but "pose" and "delay_end" produce no
        // message. A "waypoint" notice with value 3 is posted as {1, 2, 3, 0, 0}.
        notices_.push_back({id, notice.name, notice.value});
        std::uint32_t action = 0;
        if (notice.name == "pose" || notice.name == "delay_end") continue;
        if (notice.name == "stopped")
            action = 0;
        else if (notice.name == "moving")
            action = 1;
        else if (notice.name == "waypoint")
            action = 2;
        else
            path_world_fail("Unsupported motion notice");
        post(id, ObjectMessage{1, action, notice.value, 0, 0});
    }
}

void PathWorld::run_motion(std::uint32_t id, const std::function<void(PathMotion&)>& operation) {
    // The lookup stays outside the try block, so an unknown id throws without failing the world.
    PathMotion& motion = *lookup(id).motion;
    try {
        operation(motion);
        post_notices(id, motion);
    } catch (...) {
        // The motion may be half changed and only some of its notices posted, a state that cannot
        // be undone, so the world is closed to further commands.
        failed_ = true;
        throw;
    }
}

void PathWorld::trigger(std::uint32_t id) {
    // Posted first, so a refused post leaves the motion untouched. The object does not start here:
    // it resumes when a pump delivers this message and no filter consumes it.
    post(id, ObjectMessage{0, 0, -1, 0, 0});
    PathMotion& motion = *receivers_.at(id).motion;
    motion.clear_notices();
    motion.reset_segment();
}

void PathWorld::resume(std::uint32_t id) {
    run_motion(id, [](PathMotion& motion) { motion.resume(); });
}

void PathWorld::set_position(std::uint32_t id, std::int32_t waypoint) {
    run_motion(id, [waypoint](PathMotion& motion) { motion.set_position(waypoint); });
}

void PathWorld::set_stop_target(std::uint32_t id, std::int32_t waypoint) {
    run_motion(id, [waypoint](PathMotion& motion) { motion.set_stop_target(waypoint); });
}

void PathWorld::set_speed(std::uint32_t id, float speed) {
    // Bypasses run_motion because a speed change reports no notices; a refused speed throws but
    // leaves the world usable.
    lookup(id).motion->set_speed(speed);
}

void PathWorld::set_carried_root(std::uint32_t id, const PathMatrix& matrix) {
    run_motion(id, [&matrix](PathMotion& motion) { motion.set_root_pose(matrix); });
}

void PathWorld::step(std::uint32_t id, float seconds) {
    run_motion(id, [seconds](PathMotion& motion) { motion.step(seconds); });
}

void PathWorld::set_waypoint_transform(std::uint32_t id,
                                       std::function<PathMatrix(std::size_t)> transform) {
    lookup(id).motion->set_waypoint_transform(std::move(transform));
}

void PathWorld::set_object_filter(ObjectFilter filter) {
    check_usable();
    // Replacing the filter while deliver_through is running it could destroy the callable in use.
    if (pumping_) path_world_fail("Cannot replace object filter during delivery");
    filter_ = std::move(filter);
}

void PathWorld::set_authority_query(AuthorityQuery query) {
    check_usable();
    if (pumping_) path_world_fail("Cannot replace object authority query during delivery");
    authority_ = std::move(query);
}

std::vector<MotionNoticeEntry> PathWorld::take_motion_notices() {
    std::vector<MotionNoticeEntry> taken;
    // The swap leaves notices_ empty, so each entry is handed out once.
    taken.swap(notices_);
    return taken;
}

void PathWorld::deliver_through(Delivery& delivery, std::uint64_t bound) {
    if (delivery.delivering) path_world_fail("Recursive object message snapshot delivery");
    delivery.delivering = true;
    // Clears the flag on every way out, including an exception from the filter or the observer.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{delivery.delivering};

    // The bound is inclusive: with sequences 5, 6 and 9, a bound of 6 delivers two messages and
    // leaves 9 for a later call.
    while (delivery.delivered < delivery.snapshot.size() &&
           delivery.snapshot[delivery.delivered].sequence <= bound) {
        // The snapshot is not touched while it is delivered: posts go to the
        // queue and a second delivery is refused above.
        const QueuedMessage& queued = delivery.snapshot[delivery.delivered];
        // Counted before any callback runs, so next_sequence already names the following message
        // if it is asked during this one.
        ++delivery.delivered;
        auto current = [&]() -> PathMotion* {
            const auto found = receivers_.find(queued.object_id);
            // A differing generation means the id now belongs to another receiver than the one the
            // message was posted to, so the message is stale.
            if (found == receivers_.end() || found->second.generation != queued.generation)
                return nullptr;
            return found->second.motion.get();
        };
        ObjectDeliveryOutcome outcome = ObjectDeliveryOutcome::stale;
        if (PathMotion* motion = current(); motion != nullptr) {
            bool consumed = false;
            // Without an authority query the filter always runs; with one, it runs only when the
            // query answers true, which is asked again for each message.
            if (filter_ && !(authority_ && !authority_())) {
                // The filter may call back into this world and swallow an error, so failed_ is
                // tested as soon as it returns.
                consumed = filter_(queued.object_id, queued.message);
                // The filter runs script code: look the receiver up again.
                if (failed_) path_world_fail(kWorldFailed);
                motion = current();
            }
            if (motion == nullptr) {
                outcome = ObjectDeliveryOutcome::stale;
            } else if (consumed) {
                outcome = ObjectDeliveryOutcome::consumed;
            } else if (queued.message.kind == 1) {
                // Notices have no default action; only kind 0 goes on to resume the motion.
                outcome = ObjectDeliveryOutcome::not_consumed;
            } else {
                motion->resume();
                // The resume reports "moving", which goes to the queue and is delivered by the
                // next pump.
                post_notices(queued.object_id, *motion);
                outcome = ObjectDeliveryOutcome::default_applied;
            }
        }
        delivery.deliveries.push_back({queued.object_id, queued.message, outcome});
        if (delivery.on_delivery && *delivery.on_delivery)
            (*delivery.on_delivery)(delivery.deliveries.back());
    }
}

std::vector<ObjectDelivery> PathWorld::pump(const Dispatcher& dispatcher,
                                            const DeliveryObserver& on_delivery) {
    check_usable();
    // Thrown before the try block, so the refusal does not itself mark the world as failed.
    if (pumping_) path_world_fail("Reentrant object queue pump is unsupported");
    pumping_ = true;
    Delivery delivery;
    delivery.on_delivery = &on_delivery;
    try {
        // The queue and a spare of the same capacity trade places, so a level
        // that posts about as much each frame allocates nothing.
        delivery.snapshot.swap(queue_);
        queue_.swap(spare_);
        queue_.clear();
        // Each message yields one outcome, so the list never has to grow during delivery.
        delivery.deliveries.reserve(delivery.snapshot.size());
        if (dispatcher) {
            // Its callbacks refer to the local delivery, so a dispatcher must not keep them after
            // it returns.
            MessagePump pump_handle;
            pump_handle.next_sequence = [&delivery]() -> std::optional<std::uint64_t> {
                if (delivery.delivered >= delivery.snapshot.size()) return std::nullopt;
                return delivery.snapshot[delivery.delivered].sequence;
            };
            pump_handle.deliver_through = [this, &delivery](std::uint64_t bound) {
                deliver_through(delivery, bound);
            };
            dispatcher(pump_handle);
            // A dispatcher has to drain the whole snapshot: a leftover message would be lost with
            // it, so this counts as a failure.
            if (delivery.delivered < delivery.snapshot.size()) {
                path_world_fail("Object message dispatch returned with an undelivered snapshot");
            }
        } else {
            deliver_through(delivery, std::numeric_limits<std::uint64_t>::max());
        }
    } catch (...) {
        pumping_ = false;
        // Messages not yet delivered disappear with the snapshot, so the world cannot go on as if
        // they had arrived.
        failed_ = true;
        throw;
    }
    pumping_ = false;
    delivery.snapshot.clear();
    // Hands the emptied buffer back for the next pump to use as its queue.
    spare_.swap(delivery.snapshot);
    // A member of a local is not moved implicitly on return, so without the move the list would be
    // copied.
    return std::move(delivery.deliveries);
}

}  // namespace tovik
