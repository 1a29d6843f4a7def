#include "udp_socket.h"

#include <climits>

namespace tovik::lan {

namespace {

// Port-unreachable reports skipped in a row within one receive.
constexpr int kResetRetries = 64;

}  // namespace

UdpSocket::~UdpSocket() {
    close();
}

bool UdpSocket::open(std::uint16_t port, const LanSocketOptions& options) {
    close();
    if (!udp_platform::start()) {
        return false;
    }
    handle_ = udp_platform::open_socket();
    if (handle_ == kInvalidNativeSocket) {
        return false;
    }
    // Failed settings do not stop the open.
    if (options.reuse) {
        udp_platform::set_reuse(handle_);
    }
    if (options.broadcast) {
        udp_platform::set_broadcast(handle_);
    }
    udp_platform::disable_reset_reports(handle_);
    // A level's start brings every peer's burst at once, and a frame that
    // takes long leaves them unread: the system's default (a few hundred
    // small datagrams on Linux, fewer on Windows) drops the rest.
    udp_platform::set_receive_buffer(handle_, kReceiveBufferBytes);
    blocking_ = !set_non_blocking(handle_);
    if (!udp_platform::bind_socket(handle_, bind_address_, port)) {
        close();
        return false;
    }
    local_ = udp_platform::bound_port(handle_);
    return true;
}

void UdpSocket::close() {
    if (handle_ != kInvalidNativeSocket) {
        udp_platform::close_socket(handle_);
    }
    handle_ = kInvalidNativeSocket;
    local_ = 0;
    blocking_ = false;
}

bool UdpSocket::send_to(const LanAddress& to, std::span<const unsigned char> data) {
    // The size travels as a 32-bit int: a larger span is refused, not cut.
    if (!is_open() || data.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    if (blocking_ && !socket_ready(handle_, true)) {
        return false;  // the datagram is dropped rather than waited for
    }
    return udp_platform::send_datagram(handle_, to, data);
}

std::optional<std::size_t> UdpSocket::receive_from(LanAddress& from,
                                                   std::span<unsigned char> buffer) {
    if (!is_open()) {
        return std::nullopt;
    }
    if (buffer.size() > static_cast<std::size_t>(INT_MAX)) {
        buffer = buffer.first(static_cast<std::size_t>(INT_MAX));
    }
    for (int attempt = 0; attempt < kResetRetries; ++attempt) {
        if (blocking_ && !socket_ready(handle_, false)) {
            return std::nullopt;
        }
        std::size_t size = 0;
        switch (udp_platform::receive_datagram(handle_, buffer, from, size)) {
            case udp_platform::Received::datagram:
                return size;
            case udp_platform::Received::truncated:
                return buffer.size();
            case udp_platform::Received::retry:
                continue;
            case udp_platform::Received::nothing:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace tovik::lan
