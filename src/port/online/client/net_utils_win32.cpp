// The online sockets over Winsock 2, started once per process by the LAN
// layer and never stopped.

#include "net_utils.h"

// winsock2.h comes first: the other Winsock headers build on it.
#include <winsock2.h>

#include <ws2tcpip.h>
// iphlpapi.h needs the Winsock types above.
#include <iphlpapi.h>

#include <algorithm>
#include <climits>

namespace tovik::online {

namespace {

// Winsock's SOCKET is an unsigned, pointer-sized handle and not a small descriptor number, so it
// must not pass through an int on the way.
SOCKET socket_of(NativeSocket socket) {
    return static_cast<SOCKET>(socket);
}

sockaddr_in to_sockaddr(std::uint32_t address, std::uint16_t port) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = htonl(address);
    record.sin_port = htons(port);
    return record;
}

// Decides between the results -1 (try again later) and -2 (give up) in send_some and receive_some.
bool would_block(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

}  // namespace

bool set_non_blocking(NativeSocket socket, std::string* status) {
    // ioctlsocket expects a u_long here; a non-zero value turns non-blocking mode on.
    u_long on = 1;
    const int result = ::ioctlsocket(socket_of(socket), FIONBIO, &on);
    if (status) {
        *status = "ioctlsocket(FIONBIO) " + std::to_string(result);
    }
    return result == 0;
}

// Winsock keeps the last error per thread, and later Winsock calls can replace it, so ask directly
// after the failing call.
std::string socket_error_text() {
    return "socket error " + std::to_string(::WSAGetLastError());
}

bool wait_socket(std::chrono::steady_clock::time_point deadline, NativeSocket socket,
                 bool for_writing) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
        return false;
    }
    // Rounded up so that a rest below one microsecond does not turn into a wait of zero. timeval
    // takes seconds and microseconds apart: 2.5 s left gives 2,500,000, split below into 2 and
    // 500,000.
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - now).count();
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socket_of(socket), &wanted);
    // Winsock reports a failed non-blocking connect in the exception set and not in the write set.
    // Without this entry, waiting for a refused connect would last until the deadline.
    FD_SET(socket_of(socket), &failed);
    timeval limit{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
    // Winsock ignores the first argument. On return the sets hold only the sockets that are ready,
    // which is what the FD_ISSET tests below rely on.
    const int result = ::select(0, for_writing ? nullptr : &wanted, for_writing ? &wanted : nullptr,
                                &failed, &limit);
    if (result <= 0 || FD_ISSET(socket_of(socket), &failed)) {
        return false;
    }
    return FD_ISSET(socket_of(socket), &wanted) != 0;
}

namespace net_platform {

// INVALID_SOCKET becomes kInvalidNativeSocket, the one value shared code compares against.
NativeSocket open_tcp_socket() {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return socket == INVALID_SOCKET ? kInvalidNativeSocket : static_cast<NativeSocket>(socket);
}

ConnectStart start_connect(NativeSocket socket, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in target = to_sockaddr(address, port);
    if (::connect(socket_of(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) ==
        0) {
        return ConnectStart::connected;
    }
    // WSAEWOULDBLOCK is the usual result of a non-blocking connect that has begun. The error is
    // stored once, so all three comparisons look at the same value.
    const int error = ::WSAGetLastError();
    return (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEALREADY)
               ? ConnectStart::pending
               : ConnectStart::failed;
}

int pending_error(NativeSocket socket) {
    int error = 0;
    int length = sizeof error;
    // Reading SO_ERROR resets it, so the first result has to be kept. Winsock declares the value
    // pointer as char*, hence the cast.
    if (::getsockopt(socket_of(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                     &length) != 0) {
        return -1;
    }
    return error;
}

// Compares both ends of the connection. The values stay in network order, as equality does not
// depend on the byte order. A socket without a peer makes getpeername fail and gives false.
bool connected_to_itself(NativeSocket socket) {
    sockaddr_in local{};
    sockaddr_in peer{};
    int local_length = sizeof local;
    int peer_length = sizeof peer;
    if (::getsockname(socket_of(socket), reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(socket_of(socket), reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
        return false;
    }
    return local.sin_family == AF_INET && peer.sin_family == AF_INET &&
           local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

long send_some(NativeSocket socket, std::span<const unsigned char> bytes) {
    // Winsock takes lengths as int, and a larger size would turn negative in the cast. The rest is
    // not lost: the caller sees how many bytes went out and goes on from there.
    const int count = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int sent =
        ::send(socket_of(socket), reinterpret_cast<const char*>(bytes.data()), count, 0);
    if (sent != SOCKET_ERROR) {
        return sent;
    }
    return would_block(::WSAGetLastError()) ? -1 : -2;
}

long receive_some(NativeSocket socket, std::span<unsigned char> buffer) {
    // The same int limit applies to reading; a capped read only fills less of the buffer.
    const int count = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
    const int got = ::recv(socket_of(socket), reinterpret_cast<char*>(buffer.data()), count, 0);
    if (got != SOCKET_ERROR) {
        return got;
    }
    return would_block(::WSAGetLastError()) ? -1 : -2;
}

std::optional<std::uint32_t> connected_local_address(std::uint32_t destination,
                                                     std::uint16_t port) {
    // A UDP connect sends nothing. It only makes the system pick the route and the source address
    // that getsockname reads back.
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) {
        return std::nullopt;
    }
    const sockaddr_in target = to_sockaddr(destination, port);
    sockaddr_in local{};
    int length = sizeof local;
    const bool ok =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::closesocket(socket);
    if (!ok) {
        return std::nullopt;
    }
    return ntohl(local.sin_addr.s_addr);
}

std::optional<RouteHop> best_route(std::uint32_t destination) {
    MIB_IPFORWARDROW row{};
    // The IP helper takes and returns addresses in network order, so both directions are
    // converted. The 0 stands for no particular source address.
    if (GetBestRoute(htonl(destination), 0, &row) != NO_ERROR) {
        return std::nullopt;
    }
    return RouteHop{ntohl(row.dwForwardNextHop), row.dwForwardType == MIB_IPROUTE_TYPE_DIRECT};
}

// Restricting the hints to AF_INET guarantees that ai_addr points to a sockaddr_in. The first
// entry is read before the list is freed, and no port is filled in as no service was named.
std::optional<std::uint32_t> lookup_ipv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const auto address =
        ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

int last_error() {
    return ::WSAGetLastError();
}

}  // namespace net_platform

}  // namespace tovik::online

namespace tovik::online::net_platform {

// Sends small writes at once instead of letting Nagle's algorithm gather them. A failure is
// ignored, as it costs only delay.
void set_no_delay(NativeSocket socket) {
    BOOL on = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY,
                 reinterpret_cast<const char*>(&on), sizeof on);
}

// Fixes the local address only; the port is left 0 for the system to choose.
bool bind_local(NativeSocket socket, std::uint32_t address) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    return ::bind(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&local),
                  sizeof local) == 0;
}

SelectResult select_socket(NativeSocket socket, bool read, bool write, int timeout_ms) {
    const SOCKET handle = static_cast<SOCKET>(socket);
    fd_set readers;
    fd_set writers;
    fd_set failures;
    FD_ZERO(&readers);
    FD_ZERO(&writers);
    FD_ZERO(&failures);
    // The socket is put into all three sets, but select() below receives null for a direction that
    // was not asked for. The flags are masked with `read` and `write` for the same reason: a set
    // that was not passed on still contains the socket.
    FD_SET(handle, &readers);
    FD_SET(handle, &writers);
    FD_SET(handle, &failures);
    // A negative timeout becomes 0, a single look without waiting. 2,500 ms is split into 2 s and
    // 500,000 microseconds.
    const int ms = std::max(timeout_ms, 0);
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    SelectResult out;
    out.result =
        ::select(0, read ? &readers : nullptr, write ? &writers : nullptr, &failures, &limit);
    // After a timeout (0) or an error (negative) the sets are not consulted, so all flags stay
    // false.
    if (out.result > 0) {
        out.readable = read && FD_ISSET(handle, &readers);
        out.writable = write && FD_ISSET(handle, &writers);
        // A refused non-blocking connect shows up here and not in `writable`, so a caller waiting
        // for a connect has to check both.
        out.failed = FD_ISSET(handle, &failures) != 0;
    }
    return out;
}

}  // namespace tovik::online::net_platform
