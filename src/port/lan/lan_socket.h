#pragma once
// The datagram socket every LAN and online game message travels through, the
// factory and clock types the LAN layer hands around, and the small address
// helpers. Every socket is non-blocking: a receive that finds nothing returns
// at once with no value and a send never waits, so callers poll once per
// frame or pump step. No socket is thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

// An IPv4 endpoint in host byte order: 192.168.1.10 has 192 in its top byte.
// Address 0 means any address, 0xFFFFFFFF the limited broadcast address.
struct LanAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    friend bool operator==(const LanAddress&, const LanAddress&) = default;
};

inline constexpr std::uint32_t kLanLimitedBroadcast = 0xFFFFFFFFu;

struct LanSocketOptions {
    bool broadcast = false;  // the socket may send to broadcast addresses
    bool reuse = false;      // several sockets may bind the same address and port
};

class LanSocket {
public:
    // Closes the socket if open.
    virtual ~LanSocket() = default;
    // Closes any previous binding, then binds to `port` (0: the system or the
    // network chooses). True when bound.
    virtual bool open(std::uint16_t port, const LanSocketOptions& options) = 0;
    // Releases the binding; harmless when closed.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // The bound port; 0 when closed or when the system did not report it.
    virtual std::uint16_t local_port() const = 0;
    // True when the whole datagram was handed on; false when closed or on any failure.
    virtual bool send_to(const LanAddress& to, std::span<const unsigned char> data) = 0;
    // The next waiting datagram copied into `buffer` (cut to its size; the
    // rest is lost), its sender in `from`. No value when nothing is waiting,
    // when closed or on error; never waits.
    virtual std::optional<std::size_t> receive_from(LanAddress& from,
                                                    std::span<unsigned char> buffer) = 0;
    // Where a broadcast to `port` goes, one datagram to each.
    virtual std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const = 0;
    // True when the socket could not be made non-blocking, so its own reads
    // and writes are guarded by a readiness test that does not wait.
    virtual bool is_blocking() const { return false; }
};

// Each call returns a new socket that is not yet open; the caller owns it.
using LanSocketFactory = std::function<std::unique_ptr<LanSocket>()>;

// A monotonic clock in milliseconds.
using LanClock = std::function<std::uint64_t()>;

// A factory of UDP sockets that bind to `bind_address` (host order; 0: all
// interfaces).
LanSocketFactory lan_udp_socket_factory(unsigned int bind_address);

// Whole milliseconds of `machine` since its reading when this is called,
// counted from 1: a time of 0 stays free for "never", and the count is as
// fine and as far from the 32-bit network milliseconds' wrap however long
// the machine has been up.
LanClock lan_clock_from_start(LanClock machine);

// The steady clock in whole milliseconds since the program first asked for
// it (lan_clock_from_start); every call returns the same clock.
LanClock lan_steady_clock();

// "a.b.c.d:port".
std::string format_endpoint(const LanAddress& endpoint);

// Four dot-separated decimal parts of one to three digits, each at most 255,
// nothing before or after (leading zeros allowed); the address in host order.
std::optional<std::uint32_t> parse_ipv4(const std::string& text);

}  // namespace tovik::lan
