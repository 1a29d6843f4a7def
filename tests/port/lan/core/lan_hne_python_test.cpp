// A host core against a misbehaving client written with Python's socket
// module (lan_hne_peer.py, started by the tovik_lan_hne_peer fixture, which
// hands its port in TOVIK_LAN_PEER_PORT): every malformed engine frame the
// client sends is refused with one line in the host's log, and the host's
// other joiner keeps receiving its game messages throughout.

#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_test_wait.h"
#include "lan_transport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lan_hne_python_test {

using tovik::lan::LanNetCore;
using tovik::lan::LanTransport;
namespace test = tovik::lan::test;

constexpr std::uint32_t kHandlerTable = 0x004912F0;
constexpr std::uint32_t kReceiveCounters = 0x004912F8;
constexpr std::uint32_t kTypesPerClass = 0x00529808;
// A console routine the core answers with 1: a callback that takes one byte.
constexpr std::uint32_t kTakesOneByte = 0x0012ED00;
constexpr std::uint32_t kMessageByte = 0x00E00000;

struct Console {
    std::unique_ptr<LanTransport> transport;
    std::unique_ptr<LanNetCore> core;

    explicit Console(const std::string& name) {
        tovik::lan::LanTransportConfig config;
        config.name = name;
        config.clock = tovik::lan::lan_steady_clock();
        config.socket_factory = tovik::lan::lan_udp_socket_factory(test::kLocalhost);
        transport = std::make_unique<LanTransport>(std::move(config));
    }
    void build(bool host) {
        core = std::make_unique<LanNetCore>(*transport, tovik::lan::lan_steady_clock(), host,
                                            tovik::lan::lan_net_library());
        // The lobby's admission routine is not part of this test.
        transport->set_join_gate([] { return true; });
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    // Points the engine's callback of a message at a routine.
    void handle(std::uint32_t category, std::uint32_t id, std::uint32_t routine) {
        tovik::LevelLoadMemory& m = core->memory;
        m.write(m.read(kHandlerTable, 4) + 4 * (category * m.read(kTypesPerClass, 4) + id), 4,
                routine);
    }
    std::uint32_t received(std::uint32_t category, std::uint32_t id) {
        tovik::LevelLoadMemory& m = core->memory;
        return m.read(m.read(kReceiveCounters, 4) + 4 * (category * m.read(kTypesPerClass, 4) + id),
                      4);
    }
};

TEST(LanHnePython, MalformedFramesOfOneClientAreRefusedAndTheOthersPlayOn) {
    const auto peer = test::python_peer_from_env();
    if (!peer) {
        GTEST_SKIP() << "runs in the tovik_lan_hne_python test, which starts the Python engine "
                        "client and sets TOVIK_LAN_PEER_PORT";
    }
    Console host("cpphost");
    ASSERT_TRUE(host.transport->host(0));
    host.build(true);
    Console joiner("cppjoin");
    ASSERT_TRUE(joiner.transport->join({test::kLocalhost, host.transport->local_port()}));
    const auto pump = [&] {
        host.call(0x002EC4F8, {});
        if (joiner.core)
            joiner.call(0x002EC4F8, {});
        else
            joiner.transport->poll({});
    };
    test::poll_until([&] { return joiner.transport->local_index() == 1; }, pump);
    ASSERT_EQ(joiner.transport->local_index(), 1);
    joiner.build(false);

    // The message the host sends all along, and the ones the client's frames
    // name: (2, 0) is taken, (2, 9) has no callback.
    joiner.handle(2, 5, kTakesOneByte);
    host.handle(2, 0, kTakesOneByte);
    host.handle(2, 9, 0);
    host.core->memory.write(kMessageByte, 1, 'g');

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
    const std::vector<std::string> expected{
        control_frame, control_frame, control_frame, join_order, join_order,
        dropped + "LanHne: a malformed client-record frame from client 2",
        backpack, backpack, backpack,
        dropped + "LanHne: a frame on an unknown channel from client 2",
        game, game,
        registry + "outside the registry (category 7, id 0)" + tail,
        registry + "without a callback (category 2, id 9)" + tail,
    };
    std::vector<std::string> refusals;
    for (const std::string& line : host.core->log_lines)
        if (line.rfind("LanHne: ", 0) == 0) refusals.push_back(line);
    EXPECT_EQ(refusals, expected);
    EXPECT_EQ(host.core->memory.read(0x005227E0, 4), 7u);
    EXPECT_EQ(host.received(2, 0), 1u);
    EXPECT_GE(sent, 20u);
    EXPECT_EQ(joiner.received(2, 5), sent);
    EXPECT_EQ(test::python_peer_status(*peer), "status hne ok index 2 sent 14");
}

}  // namespace lan_hne_python_test
