// The once-a-frame world pump over a core of the recording fixture: world
// messages and generator notices merged by order number, the caller's world
// pump interleaving its delivery, and the refusals.

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "path_world.h"

#include "error_text.h"
#include "lan_net_system_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lan_world_pump_test {

using tovik::lan::LanNetCore;
using tovik::test::error_of;

// World messages and generator notices both end up as strings in one list, so a single vector
// comparison checks the merged order across the two sources.
class WorldPump : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build(true); }
    // Queues a world message that records `name`, at `order` when given.
    void queue(const std::string& name, std::optional<std::uint64_t> order = std::nullopt) {
        // The name is captured by value because the action runs later, inside a pump, when the
        // argument of this call may be gone.
        std::function<void()> action = [this, name] { delivered.push_back(name); };
        core->system_messages().queue_world_message(this, action, order);
    }
    void notice(std::uint32_t generator) {
        tovik::lan::GeneratorNotice n;
        n.generator_key = generator;
        // The notice draws its number when it is queued, so its place among the world messages
        // follows the order of the calls in a test.
        n.order = tovik::next_message_sequence();
        core->system_messages().generator_notices.push_back(n);
    }
    tovik::lan::LanSystemMessages::GeneratorReceiver generators() {
        return [this](const tovik::lan::GeneratorNotice& n) {
            delivered.push_back("generator " + std::to_string(n.generator_key));
        };
    }
    std::vector<std::string> delivered;
};

TEST_F(WorldPump, DeliversEverySourceInOrderNumberOrder) {
    queue("first");
    notice(7);
    // Notices sit in their own list, so the last world message is still "first" even though a
    // notice was queued after it.
    const std::uint64_t reserved = core->system_messages().world_messages.back().order;  // first's number
    queue("second");
    // Queued last with a number taken before the notice's: delivered before it.
    queue("late, same number as first", reserved);
    core->system_messages().pump_world_messages({}, {}, generators(), {});
    // If "first" holds number n, the notice and "second" hold later ones and the late message
    // holds n again. The tie at n goes to the message queued earlier, then the notice and "second"
    // follow.
    EXPECT_EQ(delivered, (std::vector<std::string>{"first", "late, same number as first", "generator 7",
                                                   "second"}));
    EXPECT_TRUE(core->system_messages().world_messages.empty());
    EXPECT_TRUE(core->system_messages().generator_notices.empty());
}

TEST_F(WorldPump, TheCallersPumpInterleavesAndMustDeliverAll) {
    queue("a");
    queue("b");
    std::vector<std::string> seen;
    core->system_messages().pump_world_messages({}, {}, generators(), [&](const tovik::lan::WorldMessagePump& pump) {
        const std::uint64_t first = *pump.next_order();
        pump.deliver_through(first);
        // Copied between the two deliveries: had the first call also delivered "b", it would show
        // up here ahead of "own".
        seen = delivered;
        seen.push_back("own");
        pump.deliver_through(*pump.next_order());
        // An empty optional means that nothing is left to deliver, which is the state a caller's
        // pump has to reach before it returns.
        EXPECT_FALSE(pump.next_order());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "own"}));
    EXPECT_EQ(delivered, (std::vector<std::string>{"a", "b"}));

    queue("c");
    queue("d");
    EXPECT_EQ(error_of([&] {
                  // This pump delivers "c" and returns with "d" still pending, so the outer call
                  // throws.
                  core->system_messages().pump_world_messages({}, {}, generators(),
                                            [](const tovik::lan::WorldMessagePump& pump) {
                                                pump.deliver_through(*pump.next_order());
                                            });
              }),
              "LAN message dispatch returned with an undelivered snapshot");
    // The mark is cleared after the failure: the next pump runs.
    core->system_messages().pump_world_messages({}, {}, generators(), {});
}

TEST_F(WorldPump, Refusals) {
    queue("kept");
    // A missing generator receiver is refused even though no notice is queued.
    EXPECT_EQ(error_of([&] { core->system_messages().pump_world_messages({}, {}, {}, {}); }),
              "World message pump without generator receiver");
    tovik::lan::RemoteNetPath path;
    path.order = tovik::next_message_sequence();
    core->system_messages().received_net_paths.push_back(path);
    EXPECT_EQ(error_of([&] { core->system_messages().pump_world_messages({}, {}, generators(), {}); }),
              "LAN actor message pump without its path receiver");
    // Nothing was taken by the refused pumps.
    EXPECT_EQ(core->system_messages().world_messages.size(), 1u);
    // A path left here would make the next pump refuse for want of a path receiver before it
    // reached the recursion case.
    core->system_messages().received_net_paths.clear();

    // Runs as a message of the outer pump, so the nested call starts while that pump is still
    // delivering, and its error comes out through the outer call.
    std::function<void()> inner = [this] { core->system_messages().pump_world_messages({}, {}, generators(), {}); };
    core->system_messages().queue_world_message(this, inner);
    EXPECT_EQ(error_of([&] { core->system_messages().pump_world_messages({}, {}, generators(), {}); }),
              "Recursive LAN actor message pump");
    // "kept" appears once: the two refused pumps did not deliver it, and the last one did so
    // before it reached the nested pump.
    EXPECT_EQ(delivered, (std::vector<std::string>{"kept"}));
}

}  // namespace lan_world_pump_test
