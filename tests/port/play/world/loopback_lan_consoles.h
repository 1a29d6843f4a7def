#pragma once
// Two consoles of one LAN game, each over its own LAN core with the
// translated network library, carried by the port's game transports on the
// loopback network: the host (client 0) and the client (client 1), in a
// running network game with the generic messages registered and the level's
// authored NPC registered on both. What reaches a console's transport is
// kept for its dispatch, which the test does as the engine's does: the
// received bytes to the generic receive routine.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lan_core_fixture.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace tovik::test {

inline constexpr std::uint32_t kLoopbackNpc = 0x00070002;
inline constexpr std::uint32_t kLoopbackHostPlayer = 0x01000001;
inline constexpr std::uint32_t kLoopbackClientPlayer = 0x02000001;

struct LoopbackConsole {
    static constexpr std::uint32_t kGenericRegistration = 0x005061C8;
    static constexpr std::uint32_t kGenericReceive = 0x002822F0;
    static constexpr std::uint32_t kReceivedAt = 0x00E40000;

    lan::test::RecordingLibrary library;
    lan::LanTransport* wire = nullptr;
    std::unique_ptr<lan::LanNetCore> core;
    std::vector<std::vector<unsigned char>> received;

    static std::uint32_t clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
        return 0x700;
    }

    void start(lan::LanTransport& transport, bool host) {
        wire = &transport;
        lan::LanNetLibrary l = library.library();
        l.routines = lan::lan_translated_routines();
        // The engine's send of a game message (flags, world, client, 2,
        // registration, size, bytes) goes out on this console's transport.
        l.engine_api_call = [this](lan::LanHne*, LevelLoadMemory& m, std::uint32_t address,
                                   std::span<const std::uint32_t> w) -> std::uint32_t {
            if (address != 0x002EA0A0) return 7;
            std::vector<unsigned char> bytes;
            for (std::uint32_t i = 0; i < w[5]; ++i)
                bytes.push_back(static_cast<unsigned char>(m.read(w[6] + i, 1)));
            return wire->send(static_cast<std::uint16_t>(w[2]), bytes,
                              static_cast<std::uint8_t>(w[0])) == 0
                       ? 0u
                       : 7u;
        };
        core = std::make_unique<lan::LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, host, std::move(l));
        core->bind_routine("tovik::lan::network_clock", clock);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        core->memory.write(0x005721C0, 1, host ? 1 : 0);
        core->memory.write(kGenericRegistration, 4, 0x21);
        core->humans().local_human_bound = true;
        core->object_manager().register_npc(kLoopbackNpc, -1);
    }
    // The bytes to this console's generic receive, as the engine's
    // dispatch hands them over; answers the bytes taken.
    std::uint32_t deliver(const std::vector<unsigned char>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            core->memory.write(kReceivedAt + static_cast<std::uint32_t>(i), 1, bytes[i]);
        library.payload_length = static_cast<std::uint32_t>(bytes.size());
        const std::vector<std::uint32_t> args{0, 0, 1, kReceivedAt};
        return core->call(core->memory, kGenericReceive, args);
    }
};

struct LoopbackConsoles {
    static constexpr std::uint16_t kPort = 7121;
    static constexpr unsigned kHostAddress = 0x7F000001u;

    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(20000);
    std::shared_ptr<lan::LanLoopbackNetwork> network =
        std::make_shared<lan::LanLoopbackNetwork>([now = now] { return *now; }, 1);
    std::unique_ptr<lan::LanTransport> host_wire = make(kHostAddress, "Host");
    std::unique_ptr<lan::LanTransport> client_wire = make(kHostAddress + 1, "Joiner");
    LoopbackConsole host;
    LoopbackConsole client;
    bool joined = false;

    std::unique_ptr<lan::LanTransport> make(unsigned address, const char* name) {
        return lan::test::loopback_transport(*network, address, name, now);
    }
    // One millisecond of both transports; what arrives is kept.
    void poll() {
        const auto keep = [](LoopbackConsole& console) {
            lan::LanTransportHandlers on;
            on.payload = [&console](std::uint16_t, std::span<const unsigned char> bytes) {
                console.received.emplace_back(bytes.begin(), bytes.end());
            };
            return on;
        };
        ++*now;
        host_wire->poll(keep(host));
        client_wire->poll(keep(client));
    }
    // Polls until the console has a message, for at most 50 ms of the
    // network's clock.
    bool arrives(const LoopbackConsole& console) {
        for (int ms = 0; ms < 50 && console.received.empty(); ++ms) poll();
        return !console.received.empty();
    }
    LoopbackConsoles() {
        if (!host_wire->host(kPort)) return;
        host.start(*host_wire, true);
        if (!client_wire->join({kHostAddress, kPort})) return;
        for (int ms = 0; ms < 50; ++ms) poll();
        joined = static_cast<lan::LanTransportState>(client_wire->state()) ==
                 lan::LanTransportState::joined;
        client.library.local_index = 1;
        client.library.session_host_slot = 0;
        client.start(*client_wire, false);
        // Each console's slot of the other is live.
        host.core->memory.write(0x0055C780 + 1, 1, 2);
        client.core->memory.write(0x0055C780, 1, 2);
        host.received.clear();
        client.received.clear();
    }
};

}  // namespace tovik::test
