/*
 * Gives the LAN layer its UDP socket factory, a shared millisecond clock, IPv4 text conversion and
 * the list of addresses a broadcast must reach. The clock wraps the machine's steady clock so that
 * it counts from its first use. A socket's broadcast list starts with the limited address and
 * gains one directed address for each distinct usable subnet. Bad text or a missing interface list
 * yields an empty or shorter result, not an error.
 */
#include "lan_socket.h"

#include "udp_socket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace tovik::lan {

LanSocketFactory lan_udp_socket_factory(unsigned int bind_address) {
    return [bind_address]() -> std::unique_ptr<LanSocket> {
        return std::make_unique<UdpSocket>(bind_address);
    };
}

namespace {

std::uint64_t machine_steady_ms() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 1000000);
}

}  // namespace

// The first reading is taken here, so a machine clock at 5000 now gives 1 at 5000 and 17 at 5016.
// A reading below the start also gives 1 where the unsigned subtraction would wrap.
LanClock lan_clock_from_start(LanClock machine) {
    const std::uint64_t start = machine();
    return [machine = std::move(machine), start] {
        const std::uint64_t now = machine();
        return (now > start ? now - start : 0) + 1;
    };
}

LanClock lan_steady_clock() {
    // One start for the whole program: its transports, discovery and
    // network clock read one time.
    static const LanClock clock = lan_clock_from_start(machine_steady_ms);
    return clock;
}

std::string format_endpoint(const LanAddress& endpoint) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", (endpoint.address >> 24) & 0xFFu,
                  (endpoint.address >> 16) & 0xFFu, (endpoint.address >> 8) & 0xFFu,
                  endpoint.address & 0xFFu, static_cast<unsigned>(endpoint.port));
    return text;
}

std::optional<std::uint32_t> parse_ipv4(const std::string& text) {
    std::uint32_t result = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Stopping at the fourth digit keeps `value` at 999 or less, so it cannot overflow
            // before the range test.
            if (++digits > 3) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        if (digits == 0 || value > 255) {
            return std::nullopt;
        }
        result = (result << 8) | value;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return result;
}

std::vector<LanAddress> broadcast_endpoints_from(
    const std::optional<std::vector<LanInterfaceEntry>>& interfaces, std::uint16_t port) {
    std::vector<LanAddress> list{{kLanLimitedBroadcast, port}};
    if (!interfaces || interfaces->size() > kLanInterfaceListCapacity) {
        return list;
    }
    constexpr std::uint32_t kWanted = kLanInterfaceUp | kLanInterfaceBroadcast;
    for (const LanInterfaceEntry& entry : *interfaces) {
        // Passes an entry that is up and can broadcast and is not loopback; one masked comparison
        // tests all three flags.
        if ((entry.flags & (kWanted | kLanInterfaceLoopback)) != kWanted) {
            continue;
        }
        // The entry's own broadcast field is not trusted: the subnet's
        // broadcast is computed from its address and mask.
        const std::uint32_t directed = entry.address | ~entry.netmask;
        // A zero mask makes every bit one, which the list already holds as its first entry.
        if (directed == 0 || directed == kLanLimitedBroadcast) {
            continue;
        }
        const LanAddress endpoint{directed, port};
        if (std::find(list.begin(), list.end(), endpoint) == list.end()) {
            list.push_back(endpoint);
        }
    }
    return list;
}

std::vector<LanAddress> UdpSocket::broadcast_endpoints(std::uint16_t port) const {
    if (bind_address_ != 0) {
        // Tied to one interface: such sockets send no broadcasts, and
        // discovery asks known addresses instead.
        return {};
    }
    if (!is_open()) {
        // A closed socket has no handle to query, so the limited broadcast stands alone.
        return broadcast_endpoints_from(std::nullopt, port);
    }
    return broadcast_endpoints_from(read_interface_list(handle_), port);
}

}  // namespace tovik::lan
