/*
 * Wraps a LanSocket so that traffic to virtual addresses travels through a relay while other
 * traffic passes straight through. Sending wraps the payload in a relay frame, and receiving
 * unwraps delivered frames and consumes the relay's control replies. The ticket, registration
 * state and counters live in a RelayLink that several sockets may share. There is no timer:
 * registration is renewed from inside open, send_to and receive_from, so the socket must be used
 * regularly to stay registered.
 */
#include "relay_socket.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tovik {

using online::RelayDatagram;
using online::RelayKind;

namespace {

constexpr std::size_t kRelayReceiveBuffer = 2048;

std::uint8_t kind_byte(RelayKind kind) {
    return static_cast<std::uint8_t>(kind);
}

}  // namespace

// Raising generation makes every socket on this link register again at its next use, without
// waiting out the interval. registered stays false until the relay confirms the new ticket.
void RelayLink::set_ticket(std::uint32_t relay_address, const RelayTicket& held) {
    active = true;
    relay = {relay_address, held.port};
    ticket = held.ticket;
    virtual_address = held.virtual_address;
    ++generation;
    registered = false;
}

// With active false, sockets stop registering, refuse virtual destinations and treat all incoming
// datagrams as ordinary.
void RelayLink::clear() {
    ++generation;
    active = false;
    registered = false;
    virtual_address = 0;
}

RelaySocket::RelaySocket(std::unique_ptr<lan::LanSocket> inner, std::shared_ptr<RelayLink> link)
    : inner_(std::move(inner)), link_(std::move(link)) {}

bool RelaySocket::open(std::uint16_t port, const lan::LanSocketOptions& options) {
    if (!inner_->open(port, options)) {
        return false;
    }
    // Forgets any earlier registration, so a reopened socket registers at once.
    register_sent_ = false;
    refresh_registration();
    return true;
}

void RelaySocket::refresh_registration() {
    if (!link_->active || !inner_->is_open()) {
        return;
    }
    const std::uint64_t now = link_->clock();
    const bool same_ticket = registered_generation_ == link_->generation;
    // Skips only when this socket has registered with the current ticket less than one interval
    // ago; at exactly one interval it registers again.
    if (register_sent_ && same_ticket && now - last_register_ < kRelayRegisterIntervalMs) {
        return;
    }
    RelayDatagram frame;
    frame.kind = kind_byte(RelayKind::register_ticket);
    frame.token = link_->ticket;
    // Goes to the inner socket directly: this class's own send_to calls refresh_registration first
    // and would recurse.
    inner_->send_to(link_->relay, online::encode_relay_datagram(frame));
    // Logs the first registration after opening and after a ticket change, not the periodic
    // renewals. It must run before the fields below are updated, since they decide this test.
    if ((!register_sent_ || !same_ticket) && link_->log) {
        link_->log("relay: Register from local port " + std::to_string(inner_->local_port()) +
                   " to " + lan::format_endpoint(link_->relay) + " (virtual " +
                   online::ipv4_text(link_->virtual_address) + ")");
    }
    register_sent_ = true;
    registered_generation_ = link_->generation;
    last_register_ = now;
}

bool RelaySocket::send_to(const lan::LanAddress& to, std::span<const unsigned char> data) {
    refresh_registration();
    if (!online::is_virtual_address(to.address)) {
        return inner_->send_to(to, data);
    }
    // A virtual address has no direct route, so without an active relay, or with a payload too
    // large for one frame, the send fails instead of going to the inner socket.
    if (!link_->active || data.size() > online::kRelayMaxPayload) {
        return false;
    }
    RelayDatagram frame;
    frame.kind = kind_byte(RelayKind::send);
    frame.token = link_->ticket;
    frame.address = to.address;
    frame.payload.assign(data.begin(), data.end());
    if (!inner_->send_to(link_->relay, online::encode_relay_datagram(frame))) {
        return false;
    }
    // Counted only after a successful send, and in payload bytes without the relay framing.
    ++link_->sent_datagrams;
    link_->sent_bytes += data.size();
    return true;
}

// Loops until there is a datagram for the caller or the inner socket has none left, so control
// replies from the relay never surface as received data.
std::optional<std::size_t> RelaySocket::receive_from(lan::LanAddress& from,
                                                     std::span<unsigned char> buffer) {
    refresh_registration();
    // Frames are read into a separate buffer because they are longer than the payload the caller
    // made room for.
    std::array<unsigned char, kRelayReceiveBuffer> own{};
    for (;;) {
        own.fill(0);
        lan::LanAddress sender;
        const auto size = inner_->receive_from(sender, own);
        if (!size) {
            return std::nullopt;
        }
        const std::span<const unsigned char> datagram(own.data(), *size);
        std::optional<RelayDatagram> frame;
        // Only the relay speaks relay frames: from anyone else the same bytes
        // are an ordinary datagram.
        if (link_->active && sender == link_->relay) {
            frame = online::decode_relay_datagram(datagram);
        }
        // Also covers bytes from the relay's address that do not decode as a frame. What does not
        // fit the caller's buffer is cut off.
        if (!frame) {
            const std::size_t count = std::min(datagram.size(), buffer.size());
            std::copy_n(datagram.begin(), count, buffer.begin());
            from = sender;
            return count;
        }
        switch (static_cast<RelayKind>(frame->kind)) {
            case RelayKind::registered:
                // A confirmation for a different virtual address, such as a late reply to an
                // earlier ticket, is ignored. Repeated confirmations change nothing and are not
                // logged.
                if (frame->address == link_->virtual_address && !link_->registered) {
                    link_->registered = true;
                    if (link_->log) {
                        link_->log("relay: registered as " + online::ipv4_text(frame->address));
                    }
                }
                break;
            case RelayKind::deliver: {
                // The caller sees the sending peer's address from the frame, not the relay's, with
                // a fixed port. A payload larger than the buffer is cut, yet received_bytes counts
                // its full size.
                const std::size_t count = std::min(frame->payload.size(), buffer.size());
                std::copy_n(frame->payload.begin(), count, buffer.begin());
                from = {frame->address, kRelayedSourcePort};
                ++link_->received_datagrams;
                link_->received_bytes += frame->payload.size();
                return count;
            }
            // Registration attempts go on at the usual interval after a refusal. Only the link's
            // first refusal is logged, as set_ticket does not reset the count.
            case RelayKind::refused:
                ++link_->refusals;
                link_->registered = false;
                if (link_->refusals == 1 && link_->log) {
                    link_->log("relay: Register refused (code " + std::to_string(frame->code) +
                               ")");
                }
                break;
            default:
                break;  // a client's own kinds mean nothing coming from the relay
        }
    }
}

lan::LanSocketFactory relay_socket_factory(lan::LanSocketFactory inner,
                                           std::shared_ptr<RelayLink> link) {
    // Sockets made by the returned factory share one link, so a new ticket reaches all of them. A
    // missing inner factory is reported when a socket is requested, not when the factory is
    // wrapped.
    return [inner = std::move(inner), link = std::move(link)]() -> std::unique_ptr<lan::LanSocket> {
        if (!inner)
            throw std::invalid_argument("Relay socket: there is no inner socket factory to wrap.");
        return std::make_unique<RelaySocket>(inner(), link);
    };
}

}  // namespace tovik
