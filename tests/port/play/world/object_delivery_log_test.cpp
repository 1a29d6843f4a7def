/*
 * Passes hand-built deliveries to the observer that log_object_delivery returns and compares the
 * exact text it writes and the length of the trigger queue. Message kind and outcome together pick
 * the path: of the cases here, only an unhandled kind 0 message goes on to the object's
 * references, where it queues a trigger for the sound object. Log owns the state that the observer
 * reaches through pointers, so each check starts from a fresh one.
 */
#include "object_delivery_log.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "error_text.h"

namespace object_delivery_log_test {

using tovik::ObjectDelivery;
using tovik::ObjectDeliveryOutcome;
using tovik::ObjectMessage;
using tovik::Population;
namespace play = tovik::play;

// The expected lines print these in decimal: 0x00030001 is 196609 and 0x00060001 is 393217.
constexpr std::uint32_t kPathed = 0x00030001, kSound = 0x00060001;

struct Log {
    Population population;
    std::set<std::uint32_t> sounds{kSound};
    std::map<std::uint32_t, std::vector<std::uint32_t>> references{{kPathed, {kSound}}};
    tovik::GameSoundManager* manager = nullptr;
    std::vector<std::uint32_t> queue;
    std::uint32_t frame = 12;
    std::ostringstream out;

    // The observer is given the addresses of this Log's members, so the Log must stay alive and in
    // place for as long as the observer is called.
    tovik::PathWorld::DeliveryObserver observer() {
        play::ObjectDeliveryLog log;
        log.manager = &manager;
        log.targets.population = &population;
        log.targets.sound_objects = &sounds;
        log.targets.references = &references;
        log.trigger_queue = &queue;
        log.frame = &frame;
        log.out = &out;
        return play::log_object_delivery(log);
    }
};

// For kind 1 the line shows word as the notice and value as its waypoint; for kind 0 it shows word
// as the event and value does not appear.
ObjectDelivery delivery(std::uint32_t kind, std::uint32_t word, std::int32_t value,
                        ObjectDeliveryOutcome outcome) {
    ObjectDelivery d;
    d.object_id = kPathed;
    d.message.kind = kind;
    d.message.word_a = word;
    d.message.value = value;
    d.outcome = outcome;
    return d;
}

TEST(ObjectDeliveryLog, OneLinePerDeliveryAndUnhandledTriggersReachTheReferences) {
    struct Case {
        const char* name;
        ObjectDelivery delivery;
        std::string line;
        std::size_t queued;
    };
    const Case cases[] = {
        {"notice taken", delivery(1, 2, 3, ObjectDeliveryOutcome::consumed),
         "PathedNotice 2 (waypoint 3) -> 196609 at frame 12: script handler\n", 0},
        {"notice dropped", delivery(1, 0, 1, ObjectDeliveryOutcome::default_applied),
         "PathedNotice 0 (waypoint 1) -> 196609 at frame 12: no script handler (00219070 -> "
         "003cea10 -> 003caca0: empty +0x20 child list, dropped)\n",
         0},
        {"trigger taken", delivery(0, 5, 0, ObjectDeliveryOutcome::consumed),
         "GOBJTriggerEventMsg 5 -> pathed 196609 at frame 12: script handler\n", 0},
        {"trigger restarts",
         delivery(0, 5, 0, ObjectDeliveryOutcome::default_applied),
         "Pathed object 196609 (00219070): GOBJTriggerEventMsg -> sound object 393217 (queued)\n"
         "GOBJTriggerEventMsg 5 -> pathed 196609 at frame 12: no script handler, 00219070 "
         "restarts the motion\n",
         1},
        {"trigger stale", delivery(0, 5, 0, ObjectDeliveryOutcome::stale),
         "GOBJTriggerEventMsg 5 -> pathed 196609 at frame 12: stale\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        log.observer()(c.delivery);
        EXPECT_EQ(log.out.str(), c.line);
        EXPECT_EQ(log.queue.size(), c.queued);
    }

    // An unhandled trigger of a pathed object without references stops the
    // frame before its line.
    Log log;
    // With no entry for kPathed the lookup throws. The references are handled before the
    // delivery's own line is written, as the order of the two lines in the restart case shows, so
    // out stays empty.
    log.references.clear();
    EXPECT_EQ(tovik::test::error_of([&] {
                  log.observer()(delivery(0, 5, 0, ObjectDeliveryOutcome::default_applied));
              }),
              "invalid map<K, T> key");
    EXPECT_EQ(log.out.str(), "");
}

}  // namespace object_delivery_log_test
