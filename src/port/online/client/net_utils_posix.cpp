// The online sockets over BSD sockets. Waits use poll(), which has no
// descriptor limit; non-blocking mode is switched with the same FIONBIO
// request Winsock uses, so the status text reads alike on both.

#include "net_utils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace tovik::online {

namespace {

// NativeSocket is the handle type shared by both platforms. Here it carries a plain file
// descriptor, so this undoes the cast made in open_tcp_socket.
int fd_of(NativeSocket socket) {
    return static_cast<int>(socket);
}

sockaddr_in to_sockaddr(std::uint32_t address, std::uint16_t port) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = htonl(address);
    record.sin_port = htons(port);
    return record;
}

// An interrupted call counts as "would block": nothing was transferred, so the caller can simply
// try again.
bool would_block(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EINTR;
}

}  // namespace

bool set_non_blocking(NativeSocket socket, std::string* status) {
    int on = 1;
    // FIONBIO reads an int through the pointer; a non-zero value turns non-blocking mode on.
    const int result = ::ioctl(fd_of(socket), FIONBIO, &on);
    if (status) {
        *status = "ioctlsocket(FIONBIO) " + std::to_string(result);
    }
    return result == 0;
}

// errno holds the latest failure only until another call overwrites it, so this belongs directly
// after the call that failed.
std::string socket_error_text() {
    return "socket error " + std::to_string(errno);
}

bool wait_socket(std::chrono::steady_clock::time_point deadline, NativeSocket socket,
                 bool for_writing) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
        return false;
    }
    // Rounded up, because 0.3 ms left would otherwise become a timeout of 0, and a caller looping
    // until the deadline would spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd entry{};
    entry.fd = fd_of(socket);
    entry.events = for_writing ? POLLOUT : POLLIN;
    // poll() takes an int and waits forever on a negative value, so a far deadline is capped at
    // INT_MAX milliseconds instead of being cut down by the cast.
    const int result = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (result <= 0) {
        return false;
    }
    // A hang-up still lets the reader see the close (and the bytes before it).
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0) {
        return false;
    }
    return (entry.revents & (for_writing ? POLLOUT : (POLLIN | POLLHUP))) != 0;
}

namespace net_platform {

// Maps any negative descriptor to kInvalidNativeSocket, so that shared code compares against one
// value on both platforms.
NativeSocket open_tcp_socket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    return fd < 0 ? kInvalidNativeSocket : static_cast<NativeSocket>(fd);
}

ConnectStart start_connect(NativeSocket socket, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in target = to_sockaddr(address, port);
    if (::connect(fd_of(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return ConnectStart::connected;
    }
    // On a non-blocking socket these errors mean the connect goes on in the background, even after
    // EINTR. Its outcome shows once the socket turns writable, and pending_error then tells
    // success from failure.
    return (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EALREADY || errno == EINTR)
               ? ConnectStart::pending
               : ConnectStart::failed;
}

int pending_error(NativeSocket socket) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call reports 0 for the same failure. Keep the
    // first result.
    if (::getsockopt(fd_of(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return -1;
    }
    return error;
}

bool connected_to_itself(NativeSocket socket) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    // getpeername fails while the socket is not connected, which counts here as "not connected to
    // itself".
    if (::getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(fd_of(socket), reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
        return false;
    }
    return local.sin_family == AF_INET && peer.sin_family == AF_INET &&
           local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

long send_some(NativeSocket socket, std::span<const unsigned char> bytes) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed raises SIGPIPE, which ends the
    // process by default. With it the failure comes back as an error and becomes -2. Fewer bytes
    // than asked may be taken, so the caller must go on from the returned count.
    const ssize_t sent = ::send(fd_of(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
        return static_cast<long>(sent);
    }
    return would_block(errno) ? -1 : -2;
}

long receive_some(NativeSocket socket, std::span<unsigned char> buffer) {
    const ssize_t got = ::recv(fd_of(socket), buffer.data(), buffer.size(), 0);
    if (got >= 0) {
        return static_cast<long>(got);
    }
    return would_block(errno) ? -1 : -2;
}

std::optional<std::uint32_t> connected_local_address(std::uint32_t destination,
                                                     std::uint16_t port) {
    // Connecting a UDP socket sends no packet. It makes the system choose a route, and with it the
    // local address that getsockname then reads.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    const sockaddr_in target = to_sockaddr(destination, port);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return ntohl(local.sin_addr.s_addr);
}

// Reads the kernel's routing table as text and leaves the choice to parse_route_table. Where the
// file does not exist there is no answer.
std::optional<RouteHop> best_route(std::uint32_t destination) {
    std::FILE* file = std::fopen("/proc/net/route", "r");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string table;
    char chunk[4096];
    std::size_t got = 0;
    // Files under /proc do not report their real size, so the table is read in chunks until
    // nothing more comes.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        table.append(chunk, got);
    }
    std::fclose(file);
    return parse_route_table(table, destination);
}

std::optional<std::uint32_t> lookup_ipv4(const std::string& host) {
    addrinfo hints{};
    // Asking for AF_INET alone is what makes the cast of ai_addr to sockaddr_in below valid. The
    // socket type keeps the resolver from listing each address once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // The address is copied out before freeaddrinfo releases the list that holds it.
    const auto address =
        ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

int last_error() {
    return errno;
}

}  // namespace net_platform

}  // namespace tovik::online

#include <netinet/tcp.h>

namespace tovik::online::net_platform {

// Turns off Nagle's algorithm, so small writes leave at once. The result is ignored because the
// connection works without the option, only with more delay.
void set_no_delay(NativeSocket socket) {
    int on = 1;
    ::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The port stays 0 from the initialisation, so the system picks one and only the local address is
// fixed.
bool bind_local(NativeSocket socket, std::uint32_t address) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    return ::bind(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&local),
                  sizeof local) == 0;
}

// Gives poll() the shape of select(): the result is above 0 when something happened, 0 on a
// timeout and negative on an error. In the last two cases all three flags stay false.
SelectResult select_socket(NativeSocket socket, bool read, bool write, int timeout_ms) {
    pollfd entry{};
    entry.fd = static_cast<int>(socket);
    entry.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    SelectResult out;
    // A negative timeout would make poll() wait without end; here it means "look once and return".
    out.result = ::poll(&entry, 1, std::max(timeout_ms, 0));
    if (out.result > 0) {
        // A hang-up or an error counts as readable, since the next receive returns at once and
        // reports it. An error therefore sets both `readable` and `failed`.
        out.readable = read && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        out.writable = write && (entry.revents & POLLOUT) != 0;
        // poll() reports these two events even when they were not asked for, so `failed` works
        // with neither read nor write requested.
        out.failed = (entry.revents & (POLLERR | POLLNVAL)) != 0;
    }
    return out;
}

}  // namespace tovik::online::net_platform
