// Two consoles on 127.0.0.1 that registered the same objective: the host's
// activation and success of it reach the joiner, as its state report and
// its outcome record, and only there (the host does not hear its own).

#include "lan_udp_console.h"
#include "lan_net_received.h"
#include "lan_net_engine_objects_takes.h"
#include "lan_net_typed_receives_takes.h"
#include "lan_net_engine_objects.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

#include <gtest/gtest.h>

#include <vector>

namespace lan_objective_messages_test {

namespace test = tovik::lan::test;
using tovik::lan::LanNetCore;

constexpr std::uint32_t kNetReadyByte = 0x005721D0;
// Both consoles register this same id; the message key is looked up from it on each side.
constexpr std::uint32_t kScriptId = 40;

TEST(LanObjectiveMessages, TheHostsActivationAndOutcomeReachTheJoiner) {
    test::UdpConsole host("objhost");
    test::UdpConsole joiner("objjoin");
    ASSERT_TRUE(test::host_and_join(host, joiner));
    const auto pump = [&] { test::pump_pair(host, joiner); };
    // Joining is seen from the joiner's side first, perhaps, so wait until the host lists its one
    // peer; a send before that could have nobody to go to.
    test::poll_until([&] { return host.transport->connected_peers().size() == 1; }, pump);
    for (test::UdpConsole* c : {&host, &joiner}) {
        c->core->memory.write(kNetReadyByte, 1, 1);
        c->core->object_manager().register_objective(kScriptId);
    }
    // Each console works out the key for itself. They must agree, since the key is what the
    // messages carry to name the objective.
    const std::uint32_t key = joiner.core->object_manager().objective_blocks.at(kScriptId).key;
    ASSERT_EQ(host.core->object_manager().objective_blocks.at(kScriptId).key, key);

    host.core->level_network().send_objective_activation(kScriptId, true);
    EXPECT_EQ(host.core->level_network().send_objective_outcome(kScriptId, true), 1u);
    // Activation and outcome are separate messages, so the wait ends only when both lists have an
    // entry.
    test::poll_until(
        [&] {
            return !joiner.core->engine_objects().objective_state_reports.empty() &&
                   !joiner.core->typed_receives().received_objective_outcomes.empty();
        },
        pump);

    // Comparing the whole list also rules out a second report. The middle 1 is the active state.
    EXPECT_EQ(joiner.core->engine_objects().take_received_objective_activations(),
              (std::vector<tovik::lan::ObjectiveStateReport>{{kScriptId, 1, key}}));
    const auto outcomes = joiner.core->typed_receives().take_received_objective_outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].registration, kScriptId);
    EXPECT_EQ(outcomes[0].objective_key, key);
    EXPECT_TRUE(outcomes[0].succeeded);
    // The values the joiner gets when the host's call names nothing beyond the id and the success.
    EXPECT_EQ(outcomes[0].first, 0xFFFFFFFFu);
    EXPECT_EQ(outcomes[0].second, 0u);
    // Looked at last, after the pumping that brought both messages to the joiner, so an echo to
    // the host had time to arrive.
    EXPECT_TRUE(host.core->engine_objects().objective_state_reports.empty());
    EXPECT_TRUE(host.core->typed_receives().received_objective_outcomes.empty());
}

}  // namespace lan_objective_messages_test
