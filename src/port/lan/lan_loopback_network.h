#pragma once
// A datagram network inside the process, so several LAN peers can run in one
// program without touching the operating system. Each datagram is copied into
// the queue of every receiving endpoint and comes out after the link's latency,
// measured on the network's clock. A small link model (loss, duplication,
// extra delay, isolated addresses) is driven by a seeded generator; with the
// default link every datagram reaches each receiver once, 1 ms after it was
// sent, in sending order. The network has no lock: its sockets are used from
// one thread at a time.

#include "lan_socket.h"
#include "lan_splitmix64.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tovik::lan {

// The link model, fixed when the network is made.
struct LanLoopbackLink {
    double loss = 0;          // chance that a datagram to one receiver is dropped
    double duplicate = 0;     // chance that a second copy is delivered
    double delay_chance = 0;  // chance that a datagram gets extra delay
    std::uint64_t latency_ms = 1;
    std::uint64_t jitter_ms = 40;           // range of the extra delay; 0 switches it off
    std::vector<std::uint32_t> isolated{};  // addresses cut off from the network
};

class LanLoopbackNetwork : public std::enable_shared_from_this<LanLoopbackNetwork> {
public:
    struct Datagram {
        LanAddress from;
        std::vector<unsigned char> data;
        std::uint64_t due = 0;
        std::uint64_t sequence = 0;
    };

    struct Endpoint {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        bool open = false;
        bool broadcast = false;
        bool reuse = false;
        std::vector<Datagram> queue;
    };

    // First port tried for a system-chosen port, and where the search wraps.
    static constexpr std::uint16_t kFirstDynamicPort = 49152;
    static constexpr int kDynamicPortTries = 16384;

    // Own it with std::shared_ptr: factories and sockets hold shared references.
    LanLoopbackNetwork(LanClock clock, std::uint64_t seed, LanLoopbackLink link = {});

    // A factory of closed sockets at `address` on this network; it keeps the
    // network alive, as does every socket. Throws std::bad_weak_ptr when the
    // network is not owned by a std::shared_ptr.
    LanSocketFactory factory(unsigned int address);

    // The network's own operations, used by its sockets.
    std::shared_ptr<Endpoint> attach(std::uint32_t address, std::uint16_t port,
                                     const LanSocketOptions& options);
    void detach(const std::shared_ptr<Endpoint>& endpoint);
    bool send(const Endpoint& sender, const LanAddress& to, std::span<const unsigned char> data);
    std::optional<Datagram> take_due(Endpoint& endpoint);

    std::uint64_t sent() const { return sent_; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t duplicated() const { return duplicated_; }
    std::uint64_t delayed() const { return delayed_; }
    std::uint64_t delivered() const { return delivered_; }

private:
    LanClock clock_;
    SplitMix64 rng_;
    LanLoopbackLink link_;
    std::vector<std::shared_ptr<Endpoint>> endpoints_;
    std::uint64_t next_sequence_ = 0;
    std::uint16_t next_port_ = kFirstDynamicPort;
    std::uint64_t sent_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t duplicated_ = 0;
    std::uint64_t delayed_ = 0;
    std::uint64_t delivered_ = 0;
};

// A socket of a loopback network at a fixed address.
class LoopbackSocket final : public LanSocket {
public:
    LoopbackSocket(std::shared_ptr<LanLoopbackNetwork> network, std::uint32_t address)
        : network_(std::move(network)), address_(address) {}
    ~LoopbackSocket() override;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool open(std::uint16_t port, const LanSocketOptions& options) override;
    void close() override;
    bool is_open() const override { return endpoint_ != nullptr; }
    std::uint16_t local_port() const override { return endpoint_ ? endpoint_->port : 0; }
    bool send_to(const LanAddress& to, std::span<const unsigned char> data) override;
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override;
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const override;

private:
    std::shared_ptr<LanLoopbackNetwork> network_;
    std::uint32_t address_;
    std::shared_ptr<LanLoopbackNetwork::Endpoint> endpoint_;
};

}  // namespace tovik::lan
