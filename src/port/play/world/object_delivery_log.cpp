/*
 * Builds an observer that writes one line per delivered message and, for a trigger no script
 * consumed, also routes it onward. The observer therefore has an effect on the game besides
 * logging: leaving it out would also drop that routing. It owns its copy of the log's parts, but
 * the pointers inside still refer to the session's objects.
 */
#include "object_delivery_log.h"

#include <ostream>
#include <stdexcept>
#include <utility>

namespace tovik::play {

PathWorld::DeliveryObserver log_object_delivery(ObjectDeliveryLog log) {
    // Checked once here because the observer dereferences these on each delivery. Only the
    // manager's slot must exist; the manager in it is read at delivery time.
    if (log.manager == nullptr || log.trigger_queue == nullptr || log.frame == nullptr ||
        log.out == nullptr)
        throw std::logic_error("Object delivery log: its manager slot, trigger queue, frame and "
                               "output are required");
    return [log = std::move(log)](const ObjectDelivery& delivery) {
        std::ostream& out = *log.out;
        const ObjectMessage& message = delivery.message;
        // Notices end here, so they are never routed, whatever their outcome.
        if (message.kind == 1) {
            out << "PathedNotice " << message.word_a << " (waypoint " << message.value << ") -> "
                << delivery.object_id << " at frame " << *log.frame
                << (delivery.outcome == ObjectDeliveryOutcome::consumed
                        ? ": script handler"
                        : ": no script handler (00219070 -> 003cea10 -> 003caca0: empty +0x20 "
                          "child list, dropped)")
                << "\n";
            return;
        }
        // Routing runs before the trigger's own line is written, so anything it prints comes
        // first.
        if (delivery.outcome == ObjectDeliveryOutcome::default_applied) {
            route_pathed_trigger_event(*log.manager, log.targets, delivery.object_id,
                                       *log.trigger_queue, out);
        }
        out << "GOBJTriggerEventMsg " << message.word_a << " -> pathed " << delivery.object_id
            << " at frame " << *log.frame;
        switch (delivery.outcome) {
            case ObjectDeliveryOutcome::consumed:
                out << ": script handler";
                break;
            case ObjectDeliveryOutcome::default_applied:
                out << ": no script handler, 00219070 restarts the motion";
                break;
            // Any outcome other than the two above is logged as stale.
            default:
                out << ": stale";
                break;
        }
        out << "\n";
    };
}

}  // namespace tovik::play
