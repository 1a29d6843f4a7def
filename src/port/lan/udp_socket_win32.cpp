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
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace tovik::lan {

namespace {

SOCKET socket_of(NativeSocket handle) {
    return static_cast<SOCKET>(handle);
}

sockaddr_in to_sockaddr(std::uint32_t address, std::uint16_t port) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = htonl(address);
    record.sin_port = htons(port);
    return record;
}

// Winsock 2.2, started once under the runtime's one-time initialisation of a
// function-local static; a failure is remembered and never retried.
bool winsock_started() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Port-unreachable reports skipped in a row within one receive.
constexpr int kResetRetries = 64;

// Room for 32 INTERFACE_INFO entries of 76 bytes.
constexpr std::size_t kInterfaceEntryBytes = 76;
constexpr std::size_t kInterfaceListBytes = kLanInterfaceListCapacity * kInterfaceEntryBytes;
static_assert(sizeof(INTERFACE_INFO) == kInterfaceEntryBytes);

}  // namespace

bool socket_ready(NativeSocket handle, bool for_writing) {
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socket_of(handle), &wanted);
    FD_SET(socket_of(handle), &failed);
    timeval zero{0, 0};
    const int result = ::select(0, for_writing ? nullptr : &wanted, for_writing ? &wanted : nullptr,
                                &failed, &zero);
    return result != 0;
}

bool set_non_blocking(NativeSocket handle) {
    u_long on = 1;
    return ::ioctlsocket(socket_of(handle), FIONBIO, &on) == 0;
}

std::optional<std::vector<LanInterfaceEntry>> read_interface_list(NativeSocket handle) {
    alignas(INTERFACE_INFO) unsigned char buffer[kInterfaceListBytes];
    std::memset(buffer, 0, sizeof buffer);
    DWORD returned = 0;
    if (::WSAIoctl(socket_of(handle), SIO_GET_INTERFACE_LIST, nullptr, 0, buffer,
                   static_cast<DWORD>(sizeof buffer), &returned, nullptr, nullptr) != 0) {
        return std::nullopt;
    }
    const std::size_t count =
        std::min<std::size_t>(returned / sizeof(INTERFACE_INFO), kLanInterfaceListCapacity);
    std::vector<LanInterfaceEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        INTERFACE_INFO info;
        std::memcpy(&info, buffer + i * sizeof info, sizeof info);
        LanInterfaceEntry entry;
        entry.flags = static_cast<std::uint32_t>(info.iiFlags);
        entry.address = ntohl(info.iiAddress.AddressIn.sin_addr.s_addr);
        entry.netmask = ntohl(info.iiNetmask.AddressIn.sin_addr.s_addr);
        entries.push_back(entry);
    }
    return entries;
}

UdpSocket::~UdpSocket() {
    close();
}

bool UdpSocket::open(std::uint16_t port, const LanSocketOptions& options) {
    close();
    if (!winsock_started()) {
        return false;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        return false;
    }
    handle_ = static_cast<NativeSocket>(s);
    const BOOL one = TRUE;
    if (options.reuse) {
        (void)::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one),
                           sizeof one);
    }
    if (options.broadcast) {
        (void)::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one),
                           sizeof one);
    }
    // A peer's port-unreachable report would otherwise fail the next receive.
    BOOL reports = FALSE;
    DWORD returned = 0;
    (void)::WSAIoctl(s, SIO_UDP_CONNRESET, &reports, sizeof reports, nullptr, 0, &returned, nullptr,
                     nullptr);
    blocking_ = !set_non_blocking(handle_);
    const sockaddr_in bound = to_sockaddr(bind_address_, port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        close();
        return false;
    }
    sockaddr_in actual{};
    int length = sizeof actual;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&actual), &length) == 0) {
        local_ = ntohs(actual.sin_port);
    }
    return true;
}

void UdpSocket::close() {
    if (handle_ != kInvalidNativeSocket) {
        ::closesocket(socket_of(handle_));
    }
    handle_ = kInvalidNativeSocket;
    local_ = 0;
    blocking_ = false;
}

bool UdpSocket::send_to(const LanAddress& to, std::span<const unsigned char> data) {
    if (!is_open() || data.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    if (blocking_ && !socket_ready(handle_, true)) {
        return false;
    }
    const sockaddr_in target = to_sockaddr(to.address, to.port);
    const int size = static_cast<int>(data.size());
    const int sent = ::sendto(socket_of(handle_), reinterpret_cast<const char*>(data.data()), size,
                              0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent == size;
}

std::optional<std::size_t> UdpSocket::receive_from(LanAddress& from,
                                                   std::span<unsigned char> buffer) {
    if (!is_open()) {
        return std::nullopt;
    }
    const int room = static_cast<int>(std::min(buffer.size(), static_cast<std::size_t>(INT_MAX)));
    for (int attempt = 0; attempt < kResetRetries;) {
        if (blocking_ && !socket_ready(handle_, false)) {
            return std::nullopt;
        }
        sockaddr_in sender{};
        int length = sizeof sender;
        const int got = ::recvfrom(socket_of(handle_), reinterpret_cast<char*>(buffer.data()), room,
                                   0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (got >= 0) {
            from = LanAddress{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
            return static_cast<std::size_t>(got);
        }
        const int error = ::WSAGetLastError();
        if (error == WSAEMSGSIZE) {
            // Longer than the buffer: the rest of the datagram is gone.
            from = LanAddress{ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port)};
            return static_cast<std::size_t>(room);
        }
        if (error == WSAECONNRESET) {
            ++attempt;
            continue;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tovik::lan
