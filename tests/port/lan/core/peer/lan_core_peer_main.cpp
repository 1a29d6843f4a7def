// One console of a LAN game on 127.0.0.1, for the multi-process start test:
// a LAN game core over the port's game transport on UDP starts the game the
// way a level does (the engine's thread, then the session start) and writes
// a transcript of what the engine reported.
//
//   tovik_lan_core_peer host DIR NAME PLAYERS EXPECT [--impair TEXT]
//   tovik_lan_core_peer join DIR NAME PLAYERS EXPECT PORT [--impair TEXT]
//
// PLAYERS: consoles present before this one starts its session (itself
// included); EXPECT: clients whose join orders it waits for. The host writes
// its game port to DIR/port. Each writes DIR/NAME.started once its session
// started and DIR/NAME.txt once it knows EXPECT join orders, then keeps its
// session up until DIR/stop exists. It then stops running its session, writes
// DIR/NAME.stopped and leaves only once DIR/quit exists: the script writes
// quit after every console stopped, so no console ever sees another leave
// (a departure runs the game's player-left routine, which is no part of this
// test). TEXT describes the impaired socket
// ("loss=0.2,dup=0.1,reorder=0.2,seed=7"). Exit 0 after a quit, 1 on a
// failure or after 90 s.

#include "lan_impaired_socket.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovik::lan::LanNetCore;

constexpr std::uint32_t kLoopback = 0x7F000001u;
constexpr std::uint64_t kGiveUpMs = 90000;
constexpr std::uint32_t kWorlds = 0x0051FED8;
constexpr std::uint32_t kConnectionState = 0x005724B0;

struct Options {
    bool host = false;
    fs::path dir;
    std::string name;
    std::size_t players = 1;
    std::uint32_t expect = 1;
    std::uint16_t port = 0;
    std::string impairment;
};

// Writes a file whole: readers never see half of it.
void publish(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(temporary, path);
}

std::uint32_t join_order(tovik::LevelLoadMemory& memory, std::uint32_t client) {
    const std::uint32_t world = memory.read(kWorlds, 4);
    if (world == 0) return 0;
    const std::uint32_t record = memory.read(world + 4 * client, 4);
    return record == 0 ? 0 : memory.read(record + 36, 4);
}

int run(const Options& o) {
    const tovik::lan::LanClock clock = tovik::lan::lan_steady_clock();
    const std::uint64_t began = clock();
    const auto late = [&] { return clock() - began > kGiveUpMs; };

    tovik::lan::LanTransportConfig config;
    config.name = o.name;
    config.clock = clock;
    config.socket_factory = tovik::lan::lan_udp_socket_factory(kLoopback);
    if (!o.impairment.empty()) {
        std::string error;
        const auto impairment = tovik::lan::parse_lan_impairment(o.impairment, &error);
        if (!impairment) {
            std::fprintf(stderr, "bad impairment: %s\n", error.c_str());
            return 1;
        }
        config.socket_factory = tovik::lan::lan_impaired_socket_factory(
            config.socket_factory, *impairment, nullptr, clock);
    }
    tovik::lan::LanTransport transport(std::move(config));
    if (o.host) {
        if (!transport.host(0)) return 1;
        publish(o.dir / "port", std::to_string(transport.local_port()) + "\n");
    } else {
        if (!transport.join({kLoopback, o.port})) return 1;
        while (transport.state() != static_cast<std::uint32_t>(tovik::lan::LanTransportState::joined)) {
            if (late() || transport.state() == static_cast<std::uint32_t>(tovik::lan::LanTransportState::failed))
                return 1;
            transport.poll({});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::vector<std::string> transcript;
    tovik::lan::LanNetLibrary library = tovik::lan::lan_net_library();
    auto started = library.on_session_started;
    library.on_session_started = [&transcript, started](tovik::LevelLoadMemory& m,
                                                        tovik::LevelLoadHost& h, std::uint32_t record) {
        transcript.push_back("start callback status " + std::to_string(m.read(record, 4)));
        started(m, h, record);
    };
    LanNetCore core(transport, clock, o.host, std::move(library));
    // The lobby's admission routine is not part of this test: every console
    // that asks is let in.
    transport.set_join_gate([] { return true; });
    const auto call = [&](std::uint32_t address) {
        return core.call(core.memory, address, std::span<const std::uint32_t>());
    };
    std::uint64_t last = clock();
    const auto tick = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint64_t now = clock();
        core.network_tick(static_cast<double>(now - last));
        last = now;
    };

    // The engine's thread runs until every console of the start is here.
    call(0x0042A770);
    while (transport.connected_peers().size() + 1 < o.players) {
        if (late()) return 1;
        tick();
    }
    call(0x0042A1B0);
    const std::uint32_t state = core.memory.read(kConnectionState, 1);
    publish(o.dir / (o.name + ".started"), "state " + std::to_string(state) + "\n");
    if (state != 10) {
        std::fprintf(stderr, "%s: the session did not start (state %u)\n", o.name.c_str(), state);
        return 1;
    }
    call(0x0042A770);
    last = clock();

    bool written = false;
    while (!fs::exists(o.dir / "stop")) {
        if (late()) {
            std::fprintf(stderr, "%s: timed out\n", o.name.c_str());
            return 1;
        }
        tick();
        if (written) continue;
        std::string orders;
        bool all = true;
        for (std::uint32_t c = 0; c < o.expect; ++c) {
            const std::uint32_t order = join_order(core.memory, c);
            all = all && order != 0;
            orders += " " + std::to_string(order);
        }
        // The start callback may come after the joined callbacks moved the
        // session on: the transcript waits for it too.
        if (!all || transcript.empty()) continue;
        std::string text = "client " + std::to_string(transport.local_index()) + "\n";
        for (const std::string& line : transcript) text += line + "\n";
        text += "join orders" + orders + "\n";
        for (const std::string& line : core.log_lines) text += "log: " + line + "\n";
        publish(o.dir / (o.name + ".txt"), text);
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        written = true;
    }
    // No more ticks: the session stays open but idle, so this console neither
    // leaves nor sees a leave while another console still runs its session.
    publish(o.dir / (o.name + ".stopped"), "stopped\n");
    while (!fs::exists(o.dir / "quit")) {
        if (late()) {
            std::fprintf(stderr, "%s: timed out waiting for quit\n", o.name.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    Options o;
    const bool host = !a.empty() && a[0] == "host";
    const std::size_t fixed = host ? 5 : 6;
    const bool impaired = a.size() == fixed + 2 && a[fixed] == "--impair";
    if ((a.size() != fixed && !impaired) || (!host && a[0] != "join")) {
        std::fprintf(stderr,
                     "usage: tovik_lan_core_peer host DIR NAME PLAYERS EXPECT [--impair TEXT]\n"
                     "       tovik_lan_core_peer join DIR NAME PLAYERS EXPECT PORT [--impair TEXT]\n");
        return 2;
    }
    o.host = host;
    o.dir = a[1];
    o.name = a[2];
    o.players = static_cast<std::size_t>(std::stoul(a[3]));
    o.expect = static_cast<std::uint32_t>(std::stoul(a[4]));
    if (!host) o.port = static_cast<std::uint16_t>(std::stoul(a[5]));
    if (impaired) o.impairment = a[fixed + 1];
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", o.name.c_str(), e.what());
        return 1;
    }
}
