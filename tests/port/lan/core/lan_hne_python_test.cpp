// A host core against a misbehaving client written with Python's socket
// module (lan_hne_peer.py, started by the tovik_lan_hne_peer fixture, which
// hands its port in TOVIK_LAN_PEER_PORT): every malformed engine frame the
// client sends, and every malformed generic cNetMsg, is refused with one line
// in the host's log; the well-formed messages after them are queued, the
// host's other joiner keeps receiving its game messages throughout, and a
// quip sent before the game is ready again is consumed without a trace.

#include "lan_udp_console.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "lan_net_generic_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lan_hne_python_test {

namespace test = tovik::lan::test;

// A console routine the core answers with 1: a callback that takes one byte.
constexpr std::uint32_t kTakesOneByte = 0x0012ED00;
constexpr std::uint32_t kMessageByte = 0x00E00000;
constexpr std::uint32_t kGenericReceive = 0x002822F0;
constexpr std::uint32_t kNetReadyByte = 0x005721D0;

using Console = test::UdpConsole;

TEST(LanHnePython, MalformedFramesOfOneClientAreRefusedAndTheOthersPlayOn) {
    const auto peer = test::python_peer_from_env();
    if (!peer) {
        GTEST_SKIP() << "runs in the tovik_lan_hne_python test, which starts the Python engine "
                        "client and sets TOVIK_LAN_PEER_PORT";
    }
    Console host("cpphost");
    Console joiner("cppjoin");
    ASSERT_TRUE(test::host_and_join(host, joiner));
    const auto pump = [&] { test::pump_pair(host, joiner); };

    // The message the host sends all along, and the ones the client's frames
    // name: (2, 0) is taken, (2, 9) has no callback.
    joiner.handle(2, 5, kTakesOneByte);
    host.handle(2, 0, kTakesOneByte);
    host.handle(2, 9, 0);
    host.core->memory.write(kMessageByte, 1, 'g');
    // (2, 6) is the generic cNetMsg; with the game live its bodies are
    // checked kind by kind.
    host.handle(2, 6, kGenericReceive);
    host.core->memory.write(kNetReadyByte, 1, 1);
    // The play's body for a created tank.
    host.core->generic_messages().object_lookup = [](std::uint32_t key, bool) { return 0x100000000ull | key; };

    auto control = tovik::lan::lan_udp_socket_factory(test::kLocalhost)();
    ASSERT_TRUE(control->open(0, {}));
    const std::string ask = "ctl hne " + std::to_string(host.transport->local_port());
    ASSERT_TRUE(control->send_to(*peer, {reinterpret_cast<const unsigned char*>(ask.data()), ask.size()}));

    std::uint32_t sent = 0;
    test::poll_until(
        [&] { return host.received(2, 0) == 1 && joiner.received(2, 5) == sent && sent >= 20; },
        [&] {
            pump();
            if (host.transport->connected_peers().size() == 2 && sent < 200 &&
                host.call(0x002EA0A0, {0, 0, 1, 2, 5, 1, kMessageByte}) == 0)
                ++sent;
        });

    const std::string dropped = "LanHne: dropped a frame from client 2: ";
    const std::string control_frame = dropped + "LanHne: a malformed HNE control frame from client 2";
    const std::string join_order = dropped + "LanHne: an invalid join-order frame";
    const std::string backpack = dropped + "LanHne: a malformed backpack frame from client 2";
    const std::string game = dropped + "LanHne: a malformed game message frame from client 2";
    const std::string registry = dropped + "unhosted(0x00305a48): a game message ";
    const std::string tail = " (the HNE API in LAN mode, LanHne)";
    std::vector<std::string> expected{
        control_frame, control_frame, control_frame, join_order, join_order,
        dropped + "LanHne: a malformed client-record frame from client 2",
        backpack, backpack, backpack,
        dropped + "LanHne: a frame on an unknown channel from client 2",
        game, game,
        registry + "outside the registry (category 7, id 0)" + tail,
        registry + "without a callback (category 2, id 9)" + tail,
    };
    const std::string generic = dropped + "unhosted(0x002822f0): ";
    const std::string tank = dropped + "unhosted(0x00283da0): an invalid cNetCreateTankMsg body size";
    for (const std::string& line : std::vector<std::string>{
             generic + "a truncated generic cNetMsg header",
             generic + "an oversized generic cNetMsg body",
             generic + "a truncated generic cNetMsg body",
             generic + "an unsupported generic cNetMsg inner ID",
             tank, tank, tank, tank,
             dropped + "unhosted(0x0027bb70): an invalid cNetTaserMsg payload size",
             dropped + "unhosted(0x001c7340): an invalid cPlayQuipMsg payload size",
             dropped + "unhosted(0x0027bb70): a cNetTaserMsg mode with the wrong body length",
             dropped + "unhosted(0x0027bb70): a cNetTaserMsg mode with the wrong body length",
             dropped + "unhosted(0x0012f0d0): an AgentUpdate client outside four slots",
             // The global timer is the session host's alone: the peer's two
             // are refused whatever their keys.
             dropped + "unhosted(0x00245750): a message from client 2, which only the session host sends",
             dropped + "unhosted(0x00245750): a message from client 2, which only the session host sends",
         })
        expected.push_back(line);
    std::vector<std::string> refusals;
    for (const std::string& line : host.core->log_lines)
        if (line.rfind("LanHne: ", 0) == 0) refusals.push_back(line);
    EXPECT_EQ(refusals, expected);
    EXPECT_EQ(host.core->memory.read(0x005227E0, 4), 7u);
    EXPECT_EQ(host.received(2, 0), 1u);
    EXPECT_GE(sent, 20u);
    EXPECT_EQ(joiner.received(2, 5), sent);
    // The well-formed quip after them reached its queue: nothing the
    // refused messages carried did.
    const auto quips = host.core->generic_messages().take_received_quips();
    ASSERT_EQ(quips.size(), 1u);
    EXPECT_EQ(quips[0].head.client, 2u);
    EXPECT_EQ(quips[0].head.target_key, 0x03000001u);
    EXPECT_EQ(quips[0].quip, 7);
    EXPECT_EQ(quips[0].value, 9u);
    // So did the four tank creates, each of a length its flag bytes allow;
    // nothing else the peer sent, and no timer: only the host starts one.
    EXPECT_TRUE(host.core->generic_messages().take_received_global_timers().empty());
    std::vector<std::size_t> tanks;
    for (const auto& created : host.core->generic_messages().take_received_tanks()) tanks.push_back(created.body.size());
    EXPECT_EQ(tanks, (std::vector<std::size_t>{7, 23, 51, 67}));
    EXPECT_TRUE(host.core->generic_messages().generic_queues().received_tasers.empty());
    EXPECT_TRUE(host.core->generic_messages().take_received_agent_updates().empty());
    EXPECT_EQ(test::python_peer_status(*peer), "status hne ok index 2 sent 34");

    // Before the game is ready a well-formed message is consumed and
    // nothing comes of it: the peer's late quip, followed by a marker on
    // (2, 0) that tells its delivery, leaves no quip and no line.
    host.core->memory.write(kNetReadyByte, 1, 0);
    const std::size_t lines = host.core->log_lines.size();
    const std::string late = "ctl late";
    ASSERT_TRUE(control->send_to(*peer, {reinterpret_cast<const unsigned char*>(late.data()), late.size()}));
    test::poll_until([&] { return host.received(2, 0) == 2; }, pump);
    ASSERT_EQ(host.received(2, 0), 2u);
    EXPECT_TRUE(host.core->generic_messages().take_received_quips().empty());
    EXPECT_EQ(host.core->log_lines.size(), lines);
}

}  // namespace lan_hne_python_test
