#pragma once
// The IPv4 UDP socket over the operating system (Winsock 2 on Windows, BSD
// sockets elsewhere), and the pieces of it that both platforms share.

#include "lan_socket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovik::lan {

// The platform's socket handle, widened: a Winsock SOCKET, or a POSIX file
// descriptor. kInvalidNativeSocket stands for INVALID_SOCKET (and for -1).
using NativeSocket = std::uintptr_t;
inline constexpr NativeSocket kInvalidNativeSocket = ~NativeSocket{0};
// What an open socket asks the system to hold of datagrams not yet read.
inline constexpr int kReceiveBufferBytes = 1 << 20;

// One zero-time-out readiness test of `handle` for reading (or writing), with
// errors asked for too. A failing test counts as ready: the send or receive
// that follows meets the error itself.
bool socket_ready(NativeSocket handle, bool for_writing);

// Makes the socket non-blocking; true on success.
bool set_non_blocking(NativeSocket handle);

// One IPv4 interface as the system lists it. `flags` carries the bits of
// Winsock's interface list: kLanInterfaceUp, kLanInterfaceBroadcast and
// kLanInterfaceLoopback; the addresses are in host order.
struct LanInterfaceEntry {
    std::uint32_t flags = 0;
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
};
inline constexpr std::uint32_t kLanInterfaceUp = 1;
inline constexpr std::uint32_t kLanInterfaceBroadcast = 2;
inline constexpr std::uint32_t kLanInterfaceLoopback = 4;
// The interface list is read into room for this many entries; a longer list
// fails to be read, as Winsock's does when its buffer is too small.
inline constexpr std::size_t kLanInterfaceListCapacity = 32;

// The broadcast list of an unbound-address socket: 255.255.255.255 first, then
// one directed broadcast per distinct subnet of the interfaces that are up,
// can broadcast and are not loopback, in the order listed. `interfaces` is
// empty when the list could not be read; a list longer than
// kLanInterfaceListCapacity counts as unread.
std::vector<LanAddress> broadcast_endpoints_from(
    const std::optional<std::vector<LanInterfaceEntry>>& interfaces, std::uint16_t port);

// The system's IPv4 interfaces, in its order, as seen through `handle`; no
// value when they cannot be read or do not fit kLanInterfaceListCapacity.
std::optional<std::vector<LanInterfaceEntry>> read_interface_list(NativeSocket handle);

// The operating system's side of the UDP socket, one file per platform; the
// socket's own rules (retries, the broadcast list) are written once on top.
namespace udp_platform {

// Starts the platform's sockets once per process (Winsock 2.2); false, for
// good, when that failed.
bool start();
// A new IPv4 UDP socket, or kInvalidNativeSocket.
NativeSocket open_socket();
void set_reuse(NativeSocket handle);
void set_broadcast(NativeSocket handle);
// Keeps a peer's port-unreachable report from failing later receives.
void disable_reset_reports(NativeSocket handle);
// Asks the system to hold up to `bytes` of datagrams not yet read; the
// system may give less.
void set_receive_buffer(NativeSocket handle, int bytes);
bool bind_socket(NativeSocket handle, std::uint32_t address, std::uint16_t port);
// The bound port, 0 when the system does not report it.
std::uint16_t bound_port(NativeSocket handle);
void close_socket(NativeSocket handle);
// True when the whole datagram was handed to the system.
bool send_datagram(NativeSocket handle, const LanAddress& to, std::span<const unsigned char> data);

enum class Received {
    datagram,   // `size` bytes stored, the sender in `from`
    truncated,  // longer than the buffer: the buffer is full, the rest is lost
    retry,      // a port-unreachable report (or an interrupted call): try again
    nothing,    // nothing waiting, or an error
};
Received receive_datagram(NativeSocket handle, std::span<unsigned char> buffer, LanAddress& from,
                          std::size_t& size);

}  // namespace udp_platform

class UdpSocket final : public LanSocket {
public:
    explicit UdpSocket(std::uint32_t bind_address) : bind_address_(bind_address) {}
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool open(std::uint16_t port, const LanSocketOptions& options) override;
    void close() override;
    bool is_open() const override { return handle_ != kInvalidNativeSocket; }
    std::uint16_t local_port() const override { return local_; }
    bool send_to(const LanAddress& to, std::span<const unsigned char> data) override;
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override;
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const override;
    bool is_blocking() const override { return blocking_; }

private:
    std::uint32_t bind_address_ = 0;
    NativeSocket handle_ = kInvalidNativeSocket;
    std::uint16_t local_ = 0;
    bool blocking_ = false;
};

}  // namespace tovik::lan
