#pragma once
// A console of a LAN test on 127.0.0.1: a game transport over a real UDP
// socket, the core with the whole translated network library over it, and
// the engine's handler and receive-counter tables of its game messages.

#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_test_wait.h"
#include "lan_transport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovik::lan::test {

struct UdpConsole {
    static constexpr std::uint32_t kHandlerTable = 0x004912F0;
    static constexpr std::uint32_t kReceiveCounters = 0x004912F8;
    static constexpr std::uint32_t kTypesPerClass = 0x00529808;

    std::unique_ptr<LanTransport> transport;
    std::unique_ptr<LanNetCore> core;
    // The core's clock when set before `build` (a test's made-up one);
    // otherwise the machine's.
    LanClock core_clock;
    // The transport the core talks through when set before `build` (one
    // that watches `transport`); otherwise `transport` itself.
    LanGameTransport* core_transport = nullptr;

    explicit UdpConsole(const std::string& name) {
        LanTransportConfig config;
        config.name = name;
        config.clock = lan_steady_clock();
        config.socket_factory = lan_udp_socket_factory(kLocalhost);
        transport = std::make_unique<LanTransport>(std::move(config));
    }
    void build(bool host) {
        core = std::make_unique<LanNetCore>(core_transport ? *core_transport : *transport,
                                            core_clock ? core_clock : lan_steady_clock(), host,
                                            lan_net_library());
        // The lobby's admission routine is not part of these tests.
        transport->set_join_gate([] { return true; });
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    // The word of a message's slot in one of the engine's tables.
    std::uint32_t slot(std::uint32_t table, std::uint32_t category, std::uint32_t id) {
        LevelLoadMemory& m = core->memory;
        return m.read(table, 4) + 4 * (category * m.read(kTypesPerClass, 4) + id);
    }
    // Points the engine's callback of a message at a routine.
    void handle(std::uint32_t category, std::uint32_t id, std::uint32_t routine) {
        core->memory.write(slot(kHandlerTable, category, id), 4, routine);
    }
    std::uint32_t received(std::uint32_t category, std::uint32_t id) {
        return core->memory.read(slot(kReceiveCounters, category, id), 4);
    }
};

// One engine update of both consoles; a joiner without its core yet polls
// its transport.
template <class Console>
void pump_pair(Console& host, Console& joiner) {
    host.call(0x002EC4F8, {});
    if (joiner.core)
        joiner.call(0x002EC4F8, {});
    else
        joiner.transport->poll({});
}

// Hosts a game on `host` with its core, joins `joiner` to it as client 1 and
// builds the joiner's core; false when a step did not come through in time.
template <class Console>
bool host_and_join(Console& host, Console& joiner) {
    if (!host.transport->host(0)) return false;
    host.build(true);
    if (!joiner.transport->join({kLocalhost, host.transport->local_port()})) return false;
    poll_until([&] { return joiner.transport->local_index() == 1; }, [&] { pump_pair(host, joiner); });
    if (joiner.transport->local_index() != 1) return false;
    joiner.build(false);
    return true;
}

// `host_and_join`, then both transports polled until each sees the other,
// as a front end's lobby leaves them before a level starts; false when a
// step did not come through in time.
template <class Console>
bool host_join_and_connect(Console& host, Console& joiner) {
    if (!host_and_join(host, joiner)) return false;
    const auto connected = [&] {
        return !host.transport->connected_peers().empty() && !joiner.transport->connected_peers().empty();
    };
    poll_until(connected, [&] {
        host.transport->poll({});
        joiner.transport->poll({});
    });
    return connected();
}

}  // namespace tovik::lan::test
