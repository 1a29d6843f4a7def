#include "ni_event_network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "ni_event_world.h"
#include "play_lan_fixture.h"
#include "lan_net_engine_objects.h"

namespace ni_event_network_test {

using tovik::play_lan_test::PeerCores;
using tovik::play_lan_test::ScriptLevel;

constexpr std::uint32_t kShuttleReceive = 0x0023F9A0;
constexpr std::uint32_t kCameraReceive = 0x0023F680;
constexpr std::uint32_t kObject = 40;

// Where the announces and receipts are told; these cases read the effects.
std::ostringstream& told() {
    static std::ostringstream out;
    return out;
}

// A networked host whose announcements are counted before they go out.
tovik::NiEventWorldHost counted_host(tovik::lan::LanNetCore& core,
                                     std::vector<std::uint32_t>& announced) {
    tovik::NiEventWorldHost host;
    tovik::play::netbind::network_ni_event_host(host, core, {}, told());
    host.play_announce = [&announced, send = std::move(host.play_announce)](std::uint32_t id,
                                                                            std::uint32_t mode) {
        announced.push_back(id);
        send(id, mode);
    };
    return host;
}

// The session host drives the event objects and a client does not; both
// announce a local Play to the others.
TEST(NiEventNetwork, TheHostDrivesTheObjectsAndEveryConsoleAnnouncesItsPlays) {
    PeerCores cores;
    tovik::NiEventWorldHost client;
    tovik::play::netbind::network_ni_event_host(client, *cores.sender.core, {}, told());
    tovik::NiEventWorldHost host;
    tovik::play::netbind::network_ni_event_host(host, *cores.receiver.core, {}, told());
    EXPECT_TRUE(client.networked);
    EXPECT_FALSE(client.default_authority);
    EXPECT_TRUE(host.default_authority);
    ScriptLevel level;
    std::vector<std::uint32_t> announced;
    // The shuttle's registration (its message template's word).
    cores.sender.core->memory.write(0x004F7C40, 4, 0x21);
    tovik::NiEventWorld world(level.population, counted_host(*cores.sender.core, announced));
    announced.clear();  // the world's autoplay, if any
    world.play(kObject);
    EXPECT_EQ(announced, std::vector<std::uint32_t>{kObject});
    ASSERT_EQ(cores.sent.size(), 1u);
    EXPECT_EQ(cores.sent[0].bytes.size(), 12u);
}

// After a camera action the session host tells every client whether the
// camera is on (the byte the camera receiver reads); a client tells nobody.
TEST(NiEventNetwork, TheSessionHostsCameraActionsGoToEveryClient) {
    PeerCores cores;
    cores.record_host_sends();
    for (tovik::lan::LanNetCore* core : {cores.sender.core.get(), cores.receiver.core.get()})
        core->memory.write(0x004F7C48, 4, 0x21);  // the camera message's registration
    std::ostringstream out;
    tovik::NiEventWorldHost client;
    tovik::play::netbind::network_ni_event_host(client, *cores.sender.core, {}, out);
    tovik::NiEventWorldHost host;
    tovik::play::netbind::network_ni_event_host(host, *cores.receiver.core, {}, out);
    ASSERT_TRUE(client.camera_notice);
    client.camera_notice(kObject, false);
    EXPECT_TRUE(cores.sent.empty());
    ASSERT_TRUE(host.camera_notice);
    host.camera_notice(kObject, false);
    host.camera_notice(kObject, true);
    ASSERT_EQ(cores.sent.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(cores.sent[i].bytes.size(), 12u);
        EXPECT_EQ(cores.sent[i].bytes[4], kObject);
        EXPECT_EQ(cores.sent[i].bytes[8], i == 0 ? 1u : 0u);
    }
    EXPECT_EQ(out.str(),
              "LAN (port-only): 0023f920 NI event camera 0x00000028 activated, told to every client\n"
              "LAN (port-only): 0023f920 NI event camera 0x00000028 deactivated, told to every client\n");
}

// A joiner's beam that crossed a player goes to the session host with that
// player's key and the beam's object; a player without a key (its human not
// bound yet) sends nothing and says so.
TEST(NiEventNetwork, AJoinersBeamHitGoesToTheHostWithThePlayersKey) {
    PeerCores cores;
    cores.record_host_sends();
    std::ostringstream out;
    tovik::NiEventWorldHost client;
    tovik::play::netbind::network_ni_event_host(
        client, *cores.sender.core,
        [](std::uint64_t actor) { return actor == 3 ? 0x02000001u : 0u; }, out);
    ASSERT_TRUE(client.beam_host_route);
    client.beam_host_route(kObject, 3);
    client.beam_host_route(kObject, 5);
    ASSERT_EQ(cores.sent.size(), 1u);
    ASSERT_EQ(cores.sent[0].bytes.size(), 16u);
    EXPECT_EQ(cores.sent[0].bytes[12], kObject);
    EXPECT_EQ(out.str(),
              "LAN (port-only): 003c9420 NI event beam 0x00000028 crossed player key 0x02000001: sent "
              "to the host\n"
              "LAN (port-only): 003c9420 NI event beam 0x00000028 crossed actor 5, which has no LAN "
              "key: not sent to the host\n");
}

// A received shuttle queues its play mode on the object without announcing
// it again; one for an object the level lacks, or with no world, changes
// nothing; the receivers go with the level.
TEST(NiEventNetwork, AReceivedShuttleQueuesItsPlayModeWithoutAnEcho) {
    PeerCores cores;
    tovik::lan::LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    std::vector<std::uint32_t> announced;
    auto world =
        std::make_unique<tovik::NiEventWorld>(level.population, counted_host(core, announced));
    announced.clear();
    {
        std::ostringstream out;
        const tovik::play::netbind::NiEventNetworkReceivers receivers(core, world, out);
        const std::size_t queued = world->queued();
        struct Case {
            std::uint32_t object;
            std::size_t more;
        };
        for (const Case c : {Case{kObject, 1}, Case{kObject + 1, 0}}) {
            SCOPED_TRACE(c.object);
            const std::size_t before = world->queued();
            EXPECT_EQ(
                cores.deliver(tovik::play_lan_test::le_words({0, c.object, 1}), kShuttleReceive),
                12u);
            EXPECT_EQ(world->queued(), before + c.more);
        }
        EXPECT_EQ(world->queued(), queued + 1);
        EXPECT_TRUE(announced.empty());
        // A camera switch for an object that is no camera is no camera action.
        EXPECT_EQ(cores.deliver(tovik::play_lan_test::le_words({0, kObject, 1}), kCameraReceive),
                  12u);
        std::unique_ptr<tovik::NiEventWorld> gone = std::move(world);
        EXPECT_EQ(cores.deliver(tovik::play_lan_test::le_words({0, kObject, 1}), kShuttleReceive),
                  12u);
        world = std::move(gone);
        EXPECT_EQ(out.str(),
                  "LAN (port-only): 0023f9a0 NI event object 0x00000028 takes play mode 1 from the "
                  "network: queued\n"
                  "LAN (port-only): 0023f9a0 NI event object 0x00000029 takes play mode 1 from the "
                  "network: no such object here\n"
                  "LAN (port-only): 0023f680 NI event camera 0x00000028 activated from the network: "
                  "no live camera here\n"
                  "LAN (port-only): 0023f9a0 NI event object 0x00000028 takes play mode 1 from the "
                  "network: no such object here\n");
    }
    EXPECT_FALSE(core.engine_objects().ni_shuttle_receiver);
    EXPECT_FALSE(core.engine_objects().ni_event_camera_receiver);
}

}  // namespace ni_event_network_test
