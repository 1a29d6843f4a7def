#pragma once
// Game datagrams through the online server's relay. Each player holds a relay
// ticket (the relay's port, the player's virtual address inside
// 198.18.0.0/15 and a 16-byte token), registers its game socket with the
// relay and reaches other players by their virtual addresses. `RelaySocket`
// wraps an ordinary socket: datagrams to virtual addresses travel as relay
// frames, relayed datagrams come out as if sent by the peer's virtual address
// (port 47525), and all other traffic passes through unchanged. No lock: the
// link and its sockets are used from one thread at a time.

#include "lan_socket.h"
#include "relay_datagram.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovik {

struct RelayTicket {
    std::uint16_t port = 0;  // the relay's port
    std::uint32_t virtual_address = 0;
    online::RelayToken ticket{};
};

// The relay state shared by the front end, the online lobby and every relay
// socket of the program.
struct RelayLink {
    bool active = false;  // a ticket is held
    lan::LanAddress relay{};
    online::RelayToken ticket{};
    std::uint32_t virtual_address = 0;
    std::uint32_t generation = 0;  // grows whenever the ticket is set or cleared
    bool registered = false;       // the relay confirmed this player
    std::uint64_t sent_datagrams = 0;
    std::uint64_t sent_bytes = 0;
    std::uint64_t received_datagrams = 0;
    std::uint64_t received_bytes = 0;
    std::uint64_t refusals = 0;
    lan::LanClock clock = lan::lan_steady_clock();
    std::function<void(const std::string&)> log{};

    // The relay is `relay_address` (the online server's) at the ticket's port.
    void set_ticket(std::uint32_t relay_address, const RelayTicket& ticket);
    // No ticket: sockets stop registering and sends to virtual addresses fail.
    void clear();
};

// The port a relayed datagram seems to come from: the LAN game port.
inline constexpr std::uint16_t kRelayedSourcePort = 47525;
// A held ticket is registered again this often.
inline constexpr std::uint64_t kRelayRegisterIntervalMs = 5000;

class RelaySocket final : public lan::LanSocket {
public:
    RelaySocket(std::unique_ptr<lan::LanSocket> inner, std::shared_ptr<RelayLink> link);
    ~RelaySocket() override = default;
    RelaySocket(const RelaySocket&) = delete;
    RelaySocket& operator=(const RelaySocket&) = delete;

    bool open(std::uint16_t port, const lan::LanSocketOptions& options) override;
    void close() override { inner_->close(); }
    bool is_open() const override { return inner_->is_open(); }
    std::uint16_t local_port() const override { return inner_->local_port(); }
    // To a virtual address: a Send frame to the relay; false without a
    // ticket or above 1400 bytes. Else straight through the inner socket.
    bool send_to(const lan::LanAddress& to, std::span<const unsigned char> data) override;
    // Only datagrams from the relay are read as relay frames; anything else,
    // and relay datagrams that are no relay frame, come up unchanged.
    std::optional<std::size_t> receive_from(lan::LanAddress& from,
                                            std::span<unsigned char> buffer) override;
    std::vector<lan::LanAddress> broadcast_endpoints(std::uint16_t port) const override {
        return inner_->broadcast_endpoints(port);
    }

private:
    void refresh_registration();

    std::unique_ptr<lan::LanSocket> inner_;
    std::shared_ptr<RelayLink> link_;
    std::uint32_t registered_generation_ = 0;
    std::uint64_t last_register_ = 0;
    bool register_sent_ = false;
};

// Wraps every socket of `inner` in a relay socket on `link`. Calling the
// result when `inner` is empty throws std::invalid_argument.
lan::LanSocketFactory relay_socket_factory(lan::LanSocketFactory inner,
                                           std::shared_ptr<RelayLink> link);

}  // namespace tovik
