// The UDP socket over Winsock 2. Winsock starts once per process, on the first
// open, and is never shut down: sockets may live until the process ends.

#include "udp_socket.h"

// winsock2.h comes first: the other Winsock headers build on it.
#include <winsock2.h>

#include <mstcpip.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>

#ifndef SIO_UDP_CONNRESET
// Supplies the control code when the headers above leave it undefined; disable_reset_reports needs
// it.
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace tovik::lan {

namespace {

SOCKET socket_of(NativeSocket handle) {
    return static_cast<SOCKET>(handle);
}

// Expects host byte order and converts to network order, so port 0x1234 is stored as the bytes 12
// 34.
sockaddr_in to_sockaddr(std::uint32_t address, std::uint16_t port) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = htonl(address);
    record.sin_port = htons(port);
    return record;
}

// Room for 32 INTERFACE_INFO entries of 76 bytes.
constexpr std::size_t kInterfaceEntryBytes = 76;
// With 32 entries this is 32 * 76 = 2432 bytes, small enough for the stack buffer in
// read_interface_list.
constexpr std::size_t kInterfaceListBytes = kLanInterfaceListCapacity * kInterfaceEntryBytes;
// Stops the build if the structure's size differs from the constant, as the buffer would then no
// longer hold the promised number of entries.
static_assert(sizeof(INTERFACE_INFO) == kInterfaceEntryBytes);

}  // namespace

// A zero timeout makes this a probe that never waits. The socket is also put in the failed set, so
// a pending error counts as ready, and so does select's own failure, because SOCKET_ERROR is not
// 0. Winsock's fd_set is an array of handles, so a large handle value cannot overrun it.
bool socket_ready(NativeSocket handle, bool for_writing) {
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socket_of(handle), &wanted);
    FD_SET(socket_of(handle), &failed);
    timeval zero{0, 0};
    // Winsock ignores the first argument. The set for the direction not asked about is passed as
    // null, so that readiness to write does not answer a question about reading.
    const int result = ::select(0, for_writing ? nullptr : &wanted, for_writing ? &wanted : nullptr,
                                &failed, &zero);
    return result != 0;
}

bool set_non_blocking(NativeSocket handle) {
    u_long on = 1;
    return ::ioctlsocket(socket_of(handle), FIONBIO, &on) == 0;
}

// Unlike getifaddrs, this query goes through a socket, so the handle must be open. When the list
// does not fit the buffer, WSAIoctl fails and the result is nullopt, not a shortened list.
std::optional<std::vector<LanInterfaceEntry>> read_interface_list(NativeSocket handle) {
    alignas(INTERFACE_INFO) unsigned char buffer[kInterfaceListBytes];
    std::memset(buffer, 0, sizeof buffer);
    DWORD returned = 0;
    if (::WSAIoctl(socket_of(handle), SIO_GET_INTERFACE_LIST, nullptr, 0, buffer,
                   static_cast<DWORD>(sizeof buffer), &returned, nullptr, nullptr) != 0) {
        return std::nullopt;
    }
    // The byte count gives the number of entries: 228 bytes are 228 / 76 = 3. The cap keeps the
    // loop inside the buffer.
    const std::size_t count =
        std::min<std::size_t>(returned / sizeof(INTERFACE_INFO), kLanInterfaceListCapacity);
    std::vector<LanInterfaceEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        INTERFACE_INFO info;
        // Copying into a real INTERFACE_INFO avoids reading the byte buffer through a pointer of
        // another type.
        std::memcpy(&info, buffer + i * sizeof info, sizeof info);
        LanInterfaceEntry entry;
        // The bits are passed on as Winsock gives them, so the kLanInterface constants must keep
        // the values of Winsock's IFF flags.
        entry.flags = static_cast<std::uint32_t>(info.iiFlags);
        entry.address = ntohl(info.iiAddress.AddressIn.sin_addr.s_addr);
        entry.netmask = ntohl(info.iiNetmask.AddressIn.sin_addr.s_addr);
        entries.push_back(entry);
    }
    return entries;
}

namespace udp_platform {

// Winsock 2.2, started once under the runtime's one-time initialisation of a
// function-local static; a failure is remembered and never retried. Winsock
// is never shut down: sockets may live until the process ends.
bool start() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// SOCKET is unsigned, so failure is found by comparing with INVALID_SOCKET; a test for a negative
// value would never hold.
NativeSocket open_socket() {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return s == INVALID_SOCKET ? kInvalidNativeSocket : static_cast<NativeSocket>(s);
}

void set_reuse(NativeSocket handle) {
    const BOOL one = TRUE;
    (void)::setsockopt(socket_of(handle), SOL_SOCKET, SO_REUSEADDR,
                       reinterpret_cast<const char*>(&one), sizeof one);
}

void set_broadcast(NativeSocket handle) {
    const BOOL one = TRUE;
    (void)::setsockopt(socket_of(handle), SOL_SOCKET, SO_BROADCAST,
                       reinterpret_cast<const char*>(&one), sizeof one);
}

void set_receive_buffer(NativeSocket handle, int bytes) {
    (void)::setsockopt(socket_of(handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                       sizeof bytes);
}

// With these reports on, an ICMP port-unreachable answer to an earlier send makes a later recvfrom
// fail with WSAECONNRESET. The result is ignored because receive_datagram turns that error into a
// retry anyway.
void disable_reset_reports(NativeSocket handle) {
    BOOL reports = FALSE;
    DWORD returned = 0;
    (void)::WSAIoctl(socket_of(handle), SIO_UDP_CONNRESET, &reports, sizeof reports, nullptr, 0,
                     &returned, nullptr, nullptr);
}

bool bind_socket(NativeSocket handle, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in bound = to_sockaddr(address, port);
    return ::bind(socket_of(handle), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == 0;
}

// Useful after binding to port 0, where the system picks the port. A failed query gives 0.
std::uint16_t bound_port(NativeSocket handle) {
    sockaddr_in actual{};
    int length = sizeof actual;
    if (::getsockname(socket_of(handle), reinterpret_cast<sockaddr*>(&actual), &length) != 0) {
        return 0;
    }
    return ntohs(actual.sin_port);
}

void close_socket(NativeSocket handle) {
    ::closesocket(socket_of(handle));
}

bool send_datagram(NativeSocket handle, const LanAddress& to, std::span<const unsigned char> data) {
    const sockaddr_in target = to_sockaddr(to.address, to.port);
    // Winsock takes and returns lengths as int. A failed sendto gives SOCKET_ERROR, which is -1
    // and so never equals the size of a datagram.
    const int size = static_cast<int>(data.size());
    return ::sendto(socket_of(handle), reinterpret_cast<const char*>(data.data()), size, 0,
                    reinterpret_cast<const sockaddr*>(&target), sizeof target) == size;
}

Received receive_datagram(NativeSocket handle, std::span<unsigned char> buffer, LanAddress& from,
                          std::size_t& size) {
    sockaddr_in sender{};
    int length = sizeof sender;
    const int got = ::recvfrom(socket_of(handle), reinterpret_cast<char*>(buffer.data()),
                               static_cast<int>(buffer.size()), 0,
                               reinterpret_cast<sockaddr*>(&sender), &length);
    if (got >= 0) {
        from = LanAddress{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
        size = static_cast<std::size_t>(got);
        return Received::datagram;
    }
    // The error is read straight after recvfrom, before another Winsock call can replace it.
    switch (::WSAGetLastError()) {
        // Winsock reports a datagram longer than the buffer as an error, though it has filled the
        // buffer and the sender's address. So from is set here, but size keeps the value the
        // caller passed in.
        case WSAEMSGSIZE:
            from = LanAddress{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
            return Received::truncated;
        // The report concerns an earlier send, not the queue, so a datagram may still be waiting
        // behind it.
        case WSAECONNRESET:
            return Received::retry;
        // This covers WSAEWOULDBLOCK, the usual answer of a non-blocking socket with an empty
        // queue.
        default:
            return Received::nothing;
    }
}

}  // namespace udp_platform

}  // namespace tovik::lan
