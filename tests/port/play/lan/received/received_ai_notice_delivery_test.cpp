// A joiner's AI notices delivered to the session host's NPC through the
// ordered world messages: the values each kind carries, the sender looked up
// on the host, and the network state applied first.

#include "received_ai_notice_delivery.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "lan_frame_exchange.h"
#include "npc_binding_fixture.h"
#include "play_lan_fixture.h"
#include "solo_actor_simulation.h"
#include "lan_net_object_manager.h"

namespace received_ai_notice_delivery_test {

using tovik::ActorAiNotification;
using tovik::lan::LanNetCore;
using tovik::play_lan_test::kGuardKey;
using tovik::play_lan_test::NpcBindingConsole;
using tovik::play_lan_test::PeerCores;

// Client 1 and the session host over peer cores; the host's guard records
// the notices posted to it.
struct Delivery {
    PeerCores peers;
    NpcBindingConsole joiner{false, &peers.sender};
    NpcBindingConsole host{true, &peers.receiver};
    tovik::play::AiNoticeNetwork joiner_notices{*joiner.binding, {}, {}, nullptr, {}};
    tovik::play::AiNoticeNetwork host_notices{*host.binding, {}, {}, nullptr, {}};
    std::vector<ActorAiNotification> posted;
    std::vector<std::uint64_t> states;

    Delivery() {
        // The joiner's registrations of the notice classes' type words.
        for (const std::uint32_t type : {0x004FF0E8u, 0x004FF0F0u, 0x004FF108u, 0x004FF110u})
            joiner.core().memory.write(type, 4, 0x23);
        peers.receiver.library.netmap[kGuardKey] = {0, host.core().object_manager().npc_blocks.at(kGuardKey)};
        tovik::play::ReceivedAiNoticeSources sources;
        sources.apply_network_state = [this](std::uint64_t actor) { states.push_back(actor); };
        host_notices.deliver = tovik::play::received_ai_notice_delivery(host_notices, sources);
        host.world.actor(host.guard).set_ai_notification_receivers(
            [this](const ActorAiNotification& n) {
                posted.push_back(n);
                return true;
            },
            {});
    }
    // The joiner's guard raises the notice; the host receives it with the
    // routine of its class and delivers it when the world pump runs.
    void carry(std::uint32_t kind, std::int32_t argument, bool with_sender, std::uint32_t routine) {
        ActorAiNotification n;
        n.key = kind;
        n.argument = argument;
        if (with_sender) n.sender = joiner.world.actor(joiner.guard).handle();
        ASSERT_TRUE(tovik::play::forward_ai_notice_to_host(joiner_notices, joiner.guard, n));
        peers.deliver(peers.sent.back().bytes, routine);
        tovik::play::drain_received_ai_notices(host_notices);
        tovik::play::netbind::LanReceivePump pump{&host.core(), {}, {}, {}};
        pump.deliver_generator_notice = [](const tovik::lan::GeneratorNotice&) {};
        ASSERT_TRUE(tovik::play::netbind::run_lan_receive_pump(pump, 15));
    }
};

TEST(ReceivedAiNoticeDelivery, EachKindCarriesItsValueAndTheSenderIsTheHostsActor) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint32_t routine;
        std::int32_t argument;
        bool with_sender;
        std::int32_t posted_argument;
    };
    const Case cases[] = {
        {"awareness: the value", 0x004FF298, 0x0026F850, 7, true, 7},
        {"body moved: the value's low byte", 0x004FF2B0, 0x0026F610, 0x1FF, true, 0xFF},
        {"quiet: no value", 0x004FF278, 0x00270030, 5, true, 0},
        {"deactivated: -1 and no sender", 0x004FF270, 0x00270210, 5, false, -1},
    };
    for (const Case& c : cases) {
        Delivery d;
        d.carry(c.kind, c.argument, c.with_sender, c.routine);
        ASSERT_EQ(d.posted.size(), 1u) << c.name;
        const ActorAiNotification& n = d.posted[0];
        EXPECT_EQ(n.key, c.kind) << c.name;
        EXPECT_EQ(n.argument, c.posted_argument) << c.name;
        // The joiner named its guard; here that key is the host's guard.
        EXPECT_EQ(n.sender, c.with_sender ? d.host.world.actor(d.host.guard).handle() : 0u) << c.name;
        EXPECT_EQ(d.states, std::vector<std::uint64_t>{d.host.guard}) << c.name;
    }
}

TEST(ReceivedAiNoticeDelivery, WithoutTheNetworkStateTheDeliveryNamesIt) {
    Delivery d;
    d.host_notices.deliver =
        tovik::play::received_ai_notice_delivery(d.host_notices, tovik::play::ReceivedAiNoticeSources{});
    const std::string error = tovik::test::error_of([&] { d.carry(0x004FF270, 0, false, 0x00270210); });
    EXPECT_NE(error.find("apply_network_state"), std::string::npos) << error;
    EXPECT_TRUE(d.posted.empty());
}

}  // namespace received_ai_notice_delivery_test
