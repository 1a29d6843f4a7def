#include "objective_network_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "play_lan_fixture.h"
#include "lan_net_object_manager.h"

namespace objective_network_host_test {

using tovik::play_lan_test::PeerCores;

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The services wait in the play's queue until it opens: an objective added
// while the level loads has no network key yet, and once the queue runs
// the objectives take the keys of their order; a removal gives the key up
// and the registration notice goes out with its line.
TEST(ObjectiveNetworkHost, ObjectivesTakeTheirKeysInOrderOnceTheQueueOpens) {
    PeerCores cores;
    tovik::lan::LanNetCore& core = *cores.sender.core;
    std::ostringstream lines;
    std::vector<std::function<void()>> waiting;
    bool open = false;
    tovik::play::ObjectiveNetworkHost host;
    host.core = &core;
    host.run_or_defer = [&](std::function<void()> call) {
        if (open)
            call();
        else
            waiting.push_back(std::move(call));
    };
    host.out = &lines;
    tovik::ObjectiveNetworkServices services = tovik::play::objective_network_services(host);
    services.creation(7);
    services.creation(3);
    services.registration_notice(12);
    EXPECT_TRUE(core.object_manager().objective_blocks.empty());
    EXPECT_TRUE(cores.sent.empty());
    open = true;
    for (const std::function<void()>& call : waiting) call();
    ASSERT_EQ(core.object_manager().objective_blocks.size(), 2u);
    // The order of creation, not the script IDs, numbers the keys.
    EXPECT_EQ(core.object_manager().objective_blocks.at(7).key, 0x00F60001u);
    EXPECT_EQ(core.object_manager().objective_blocks.at(3).key, 0x00F60002u);
    EXPECT_EQ(lines.str(), "LAN (134lt12): cNetAddObjectiveMsg sent: string index 12\n");
    EXPECT_EQ(cores.sent.size(), 1u);
    services.removal(7);
    EXPECT_FALSE(core.object_manager().objective_blocks.contains(7));
    EXPECT_TRUE(core.object_manager().objective_blocks.contains(3));
    // A second registration of a live objective is the core's refusal.
    EXPECT_EQ(error_of([&] { services.creation(3); }),
              "unhosted(0x00229900): an objective registered twice (3)");
}

TEST(ObjectiveNetworkHost, AHostWithoutItsPartsIsRefusedWhereTheServicesAreMade) {
    PeerCores cores;
    std::ostringstream lines;
    const auto defer = [](std::function<void()> call) { call(); };
    struct Case {
        const char* name;
        tovik::play::ObjectiveNetworkHost host;
        std::string error;
    };
    std::vector<Case> cases = {
        {"no core",
         {nullptr, defer, &lines},
         "The objective network services need the level's LAN core"},
        {"no queue",
         {cores.sender.core.get(), nullptr, &lines},
         "The objective network services need the play's run-or-defer"},
        {"no output",
         {cores.sender.core.get(), defer, nullptr},
         "The objective network services need the level's output"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            error_of([&] { static_cast<void>(tovik::play::objective_network_services(c.host)); }),
            c.error);
    }
}

}  // namespace objective_network_host_test
