// The UDP socket over BSD sockets. Linux reports no port-unreachable errors to
// an unconnected UDP socket, so nothing stands for Winsock's connection-reset
// switch; a datagram longer than the buffer is cut by the kernel, which gives
// the buffer's size as Winsock does.

#include "udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>

namespace tovik::lan {

namespace {

// The cast back to int undoes the one in open_socket, so a handle made there comes back as the
// same descriptor.
int fd_of(NativeSocket handle) {
    return static_cast<int>(handle);
}

// Takes address and port in host byte order and stores them in network order: 0x7F000001 becomes
// 127.0.0.1. The braces zero the record, so its padding bytes go to the kernel as zeros.
sockaddr_in to_sockaddr(std::uint32_t address, std::uint16_t port) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = htonl(address);
    record.sin_port = htons(port);
    return record;
}

}  // namespace

// The timeout of 0 makes this a probe that never waits. A result of -1, poll's own failure, also
// counts as ready, so the caller's next socket call meets the error instead of the caller waiting
// on.
bool socket_ready(NativeSocket handle, bool for_writing) {
    // poll rather than select: a descriptor above FD_SETSIZE would overrun
    // select's set. Errors and hang-ups are always reported.
    pollfd entry{};
    entry.fd = fd_of(handle);
    entry.events = for_writing ? POLLOUT : POLLIN;
    return ::poll(&entry, 1, 0) != 0;
}

// The flags are read first because F_SETFL replaces the whole set, and writing O_NONBLOCK alone
// would drop the others. A failed read stops here, since -1 has every bit set and must not be
// written back.
bool set_non_blocking(NativeSocket handle) {
    const int flags = ::fcntl(fd_of(handle), F_GETFL, 0);
    return flags != -1 && ::fcntl(fd_of(handle), F_SETFL, flags | O_NONBLOCK) == 0;
}

// The socket is not needed, as getifaddrs lists the addresses of the whole host. An empty vector
// means that no IPv4 address was found, while nullopt means that the list could not be read or has
// more than kLanInterfaceListCapacity entries.
std::optional<std::vector<LanInterfaceEntry>> read_interface_list(NativeSocket) {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) {
        return std::nullopt;
    }
    std::vector<LanInterfaceEntry> entries;
    bool fits = true;
    for (const ifaddrs* at = first; at != nullptr; at = at->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test comes before the
        // family is read. The family test in turn makes the sockaddr_in casts below valid. An
        // interface with two IPv4 addresses gives two entries.
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET ||
            at->ifa_netmask == nullptr) {
            continue;
        }
        // Tested before the entry is added, so a list of exactly the capacity still passes and one
        // more refuses it. The loop is left with break, not return, so that freeifaddrs still
        // runs.
        if (entries.size() == kLanInterfaceListCapacity) {
            fits = false;
            break;
        }
        LanInterfaceEntry entry;
        // The system's flag bits are translated one by one into the kLanInterface bits; other
        // flags are dropped.
        entry.flags = ((at->ifa_flags & IFF_UP) ? kLanInterfaceUp : 0) |
                      ((at->ifa_flags & IFF_BROADCAST) ? kLanInterfaceBroadcast : 0) |
                      ((at->ifa_flags & IFF_LOOPBACK) ? kLanInterfaceLoopback : 0);
        entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr.s_addr);
        entry.netmask =
            ntohl(reinterpret_cast<const sockaddr_in*>(at->ifa_netmask)->sin_addr.s_addr);
        entries.push_back(entry);
    }
    ::freeifaddrs(first);
    if (!fits) {
        return std::nullopt;
    }
    return entries;
}

namespace udp_platform {

bool start() {
    return true;
}

NativeSocket open_socket() {
    // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd < 0 ? kInvalidNativeSocket : static_cast<NativeSocket>(fd);
}

void set_reuse(NativeSocket handle) {
    const int one = 1;
    (void)::setsockopt(fd_of(handle), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

void set_broadcast(NativeSocket handle) {
    const int one = 1;
    (void)::setsockopt(fd_of(handle), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
}

void disable_reset_reports(NativeSocket) {}  // unconnected sockets get none here

// The size is a request: the kernel may adjust or cap it, and a refusal is ignored.
void set_receive_buffer(NativeSocket handle, int bytes) {
    (void)::setsockopt(fd_of(handle), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Port 0 lets the kernel pick a free port, which bound_port then reads back.
bool bind_socket(NativeSocket handle, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in bound = to_sockaddr(address, port);
    return ::bind(fd_of(handle), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == 0;
}

// Returns 0 when the query fails, which cannot be mistaken for the port of a bound socket.
std::uint16_t bound_port(NativeSocket handle) {
    sockaddr_in actual{};
    socklen_t length = sizeof actual;
    if (::getsockname(fd_of(handle), reinterpret_cast<sockaddr*>(&actual), &length) != 0) {
        return 0;
    }
    return ntohs(actual.sin_port);
}

void close_socket(NativeSocket handle) {
    ::close(fd_of(handle));
}

// True means that the kernel took the whole datagram, not that it arrived. On a non-blocking
// socket a full send buffer gives false.
bool send_datagram(NativeSocket handle, const LanAddress& to, std::span<const unsigned char> data) {
    const sockaddr_in target = to_sockaddr(to.address, to.port);
    const ssize_t sent = ::sendto(fd_of(handle), data.data(), data.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent >= 0 && static_cast<std::size_t>(sent) == data.size();
}

Received receive_datagram(NativeSocket handle, std::span<unsigned char> buffer, LanAddress& from,
                          std::size_t& size) {
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    // Without MSG_TRUNC the kernel cuts a long datagram to the buffer and
    // reports the bytes stored, which is the buffer's size.
    const ssize_t got = ::recvfrom(fd_of(handle), buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&sender), &length);
    // Zero is a valid result here: UDP allows empty datagrams, and they do not mean that the peer
    // closed.
    if (got >= 0) {
        from = LanAddress{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
        size = static_cast<std::size_t>(got);
        return Received::datagram;
    }
    // These errors say nothing about the queue, where a datagram may still wait, so the caller is
    // told to try again. Others, such as EAGAIN on an empty queue, end the reading. Neither case
    // writes from or size.
    if (errno == ECONNREFUSED || errno == ECONNRESET || errno == EINTR) {
        return Received::retry;
    }
    return Received::nothing;
}

}  // namespace udp_platform

}  // namespace tovik::lan
