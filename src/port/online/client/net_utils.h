#pragma once
// Small IPv4 socket routines of the online lobby, shared by the lobby
// connection, the UPnP client and the port mapping: a UDP port, the local
// address toward a destination, name resolution, host and port texts and a
// one-shot TCP request and response exchange (HTTP). Everything runs on the
// calling thread and waits only with a time limit. No routine throws.

#include "udp_socket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::online {

using lan::kInvalidNativeSocket;
using lan::NativeSocket;

// Starts the platform's sockets once per process; later calls do nothing.
void ensure_socket_library();
// Makes the socket non-blocking; `status` (when given) becomes
// "ioctlsocket(FIONBIO) " and the call's result.
bool set_non_blocking(NativeSocket socket, std::string* status = nullptr);
// "socket error " and the calling thread's last socket error number.
std::string socket_error_text();
// Waits until the socket is readable (or writable); false at the deadline, on
// a failed wait or when the socket reports an exception.
bool wait_socket(std::chrono::steady_clock::time_point deadline, NativeSocket socket,
                 bool for_writing);

struct UdpDatagram {
    std::uint32_t address = 0;  // host order
    std::uint16_t port = 0;
    std::vector<unsigned char> payload{};
};

class UdpPort {
public:
    UdpPort() = default;
    ~UdpPort() { close(); }
    UdpPort(const UdpPort&) = delete;
    UdpPort& operator=(const UdpPort&) = delete;

    // Closes any earlier socket, then binds to the address and port (0: any).
    bool bind(std::uint32_t address, std::uint16_t port, std::string* error = nullptr);
    // The next datagram; port-unreachable and too-long reports are skipped.
    std::optional<UdpDatagram> receive_from();
    // True when every byte was handed on.
    bool send_to(std::uint32_t address, std::uint16_t port, std::span<const unsigned char> bytes);
    void close();

    bool is_open() const { return socket_ != kInvalidNativeSocket; }
    std::uint16_t local_port() const { return local_port_; }

private:
    NativeSocket socket_ = kInvalidNativeSocket;
    std::uint16_t local_port_ = 0;
    bool wait_for_select_ = false;
};

// The local address the system would send from toward `destination` (host
// order); no value when there is no route (never 0.0.0.0).
std::optional<std::uint32_t> default_route_address(std::uint32_t destination);
// A dotted address directly, else the first IPv4 address the resolver gives.
std::optional<std::uint32_t> resolve_ipv4(const std::string& host);

struct HostPort {
    std::string host;
    std::uint16_t port = 0;

    friend bool operator==(const HostPort&, const HostPort&) = default;
};
// "host" or "host:port" (1 to 5 digits, 1 to 65,535).
std::optional<HostPort> parse_host_port(std::string_view text, std::uint16_t default_port);

// The most an HTTP answer (a gateway's description or a SOAP answer) may
// hold; a gateway sending more is refused, however long it would go on.
inline constexpr std::size_t kHttpAnswerLimit = 64 * 1024;

// Connects, sends the whole request and reads until the peer closes, the
// response is complete, it grew past kHttpAnswerLimit (the read stops there)
// or the time limit passes; the bytes received, no value when none were.
std::optional<std::vector<unsigned char>> tcp_exchange(std::uint32_t address, std::uint16_t port,
                                                       std::span<const unsigned char> request,
                                                       int timeout_ms);

// A replacement for tcp_exchange, as a simulated gateway offers one.
using ExchangeFunction = std::function<std::optional<std::vector<unsigned char>>(
    std::uint32_t address, std::uint16_t port, std::span<const unsigned char> request)>;
struct ExchangeOptions {
    int timeout_ms = 2000;
    ExchangeFunction exchange{};
};
// The answer by tcp_exchange or the replacement; an answer longer than
// kHttpAnswerLimit is refused (no value) and `refusal` says so.
std::optional<std::vector<unsigned char>> exchange_request(const ExchangeOptions& options,
                                                           std::uint32_t address,
                                                           std::uint16_t port,
                                                           std::span<const unsigned char> request,
                                                           std::string* refusal = nullptr);

// An HTTP response is complete once its headers ended and a Content-Length
// of body bytes followed them; without the header only the close ends it.
bool response_complete(std::string_view response);
// The number after the first space (the status line's code); 0 without a space.
int status_code_of(std::string_view response);
std::string to_lower(std::string_view text);

// Where the online lobby's diagnostic lines go; nothing when no sink is set.
using TraceSink = std::function<void(const std::string& line)>;
void set_trace_sink(TraceSink sink);
void trace(const std::string& line);
bool trace_enabled();

// The platform's side, one file per platform.
namespace net_platform {
NativeSocket open_tcp_socket();
enum class ConnectStart { connected, pending, failed };
ConnectStart start_connect(NativeSocket socket, std::uint32_t address, std::uint16_t port);
// The socket's pending error (SO_ERROR); -1 when it cannot be read.
int pending_error(NativeSocket socket);
// A loopback connect toward a free port inside the ephemeral range can be
// given that very port as its own and open onto itself; such a socket talks
// to nobody.
bool connected_to_itself(NativeSocket socket);
// Bytes handed over or read; 0 from receive is the peer's close; -1 would
// block; -2 any other error.
long send_some(NativeSocket socket, std::span<const unsigned char> bytes);
long receive_some(NativeSocket socket, std::span<unsigned char> buffer);
// getsockname's address after connecting a UDP socket toward the destination.
std::optional<std::uint32_t> connected_local_address(std::uint32_t destination, std::uint16_t port);
std::optional<std::uint32_t> lookup_ipv4(const std::string& host);
// The routing table's best route toward the destination: its next hop (host
// order) and whether it is direct (the destination on the local link).
struct RouteHop {
    std::uint32_t next_hop = 0;
    bool direct = false;
};
std::optional<RouteHop> best_route(std::uint32_t destination);
int last_error();
void set_no_delay(NativeSocket socket);
bool bind_local(NativeSocket socket, std::uint32_t address);
// One select() over the socket for at most `timeout_ms`; the result as
// select() gives it, and which of the asked sets the socket landed in.
struct SelectResult {
    int result = 0;
    bool readable = false;
    bool writable = false;
    bool failed = false;
};
SelectResult select_socket(NativeSocket socket, bool read, bool write, int timeout_ms);
}  // namespace net_platform

// The best route toward the destination in a table written as Linux's
// /proc/net/route writes it: among the routes that are up and match, the
// longest prefix, then the lowest metric.
std::optional<net_platform::RouteHop> parse_route_table(std::string_view table,
                                                        std::uint32_t destination);

}  // namespace tovik::online
