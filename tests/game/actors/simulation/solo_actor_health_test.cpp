/*
 * Checks how life_state combines hit points, the killed byte and the top action, and that the
 * health setters write the record and report invulnerability to the network notifier once one is
 * installed.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_health_test {

using tovik::SoloActorSimulation;

std::unique_ptr<SoloActorSimulation> make_actor() { return tovik::test::lone_actor(); }

TEST(ActorHealthOperations, LifeStateFollowsHitPointsKillAndThePriorityAction) {
    auto actor = make_actor();
    actor->impl().receiver_state.top_action = 0;
    struct Case {
        float hit_points;
        std::uint8_t killed;
        std::int32_t action;
        std::uint8_t state;
    };
    // State 3 comes from 0.9 hit points, from the killed byte, or from action 31 at a full 50.
    // Action 27 gives 2 even at 0 hit points, so it is decided ahead of them.
    const Case cases[] = {{50.0f, 0, 0, 0},  {0.9f, 0, 0, 3},  {50.0f, 1, 0, 3},
                          {50.0f, 0, 27, 2}, {0.0f, 0, 27, 2}, {50.0f, 0, 31, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // One actor serves all the cases, so all three inputs are written each time and nothing
        // carries over.
        actor->set_health(c.hit_points);
        actor->set_killed(c.killed);
        actor->impl().receiver_state.top_action = c.action;
        EXPECT_EQ(actor->life_state(), c.state);
    }
}

TEST(ActorHealthOperations, SettersWriteTheRecordAndTellTheNetwork) {
    auto actor = make_actor();
    actor->set_health(3.5f);
    EXPECT_EQ(actor->health().hit_points, 3.5f);
    actor->restore_health();
    EXPECT_EQ(actor->health().hit_points, 100.0f);
    actor->set_armour(7, 40);
    EXPECT_EQ(actor->health().armour, 7);
    EXPECT_EQ(actor->health().max_armour, 40);
    actor->set_burning(1);
    EXPECT_EQ(actor->health().no_ignition, 1);

    actor->set_invulnerable(1);  // no notifier: only the record changes
    EXPECT_EQ(actor->health().invulnerable, 1);
    std::vector<std::pair<bool, std::uint8_t>> told;
    actor->set_network_burning_notifier([&](bool on, std::uint8_t controlled) {
        told.emplace_back(on, controlled);
    });
    // The notifier gets the new value and this byte, hence {false, 1}. The earlier call with 1
    // came before it was installed and is not replayed.
    actor->impl().receiver_state.controlled = 1;
    actor->set_invulnerable(0);
    EXPECT_EQ(actor->health().invulnerable, 0);
    EXPECT_EQ(told, (std::vector<std::pair<bool, std::uint8_t>>{{false, 1}}));
}

}  // namespace solo_actor_health_test
