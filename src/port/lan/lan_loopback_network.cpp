/*
 * Carries datagrams between sockets of one process by way of a shared list of bound endpoints.
 * Opening a socket attaches an endpoint to the list; a send finds the endpoints it reaches,
 * applies the link model to each separately and queues a copy with a due time; a receive takes the
 * earliest copy that has come due on the receiver's own queue. Sockets and factories keep the
 * network alive, while the endpoints do not refer back to it, so no ownership cycle arises.
 */
#include "lan_loopback_network.h"

#include <algorithm>
#include <cstring>

namespace tovik::lan {

namespace {

// Treats any address whose last byte is 255 as a subnet broadcast, which fits networks of 256
// addresses: 0x0A0000FF is one.
bool is_broadcast(std::uint32_t address) {
    return address == kLanLimitedBroadcast || (address & 0xFFu) == 0xFFu;
}

}  // namespace

LanLoopbackNetwork::LanLoopbackNetwork(LanClock clock, std::uint64_t seed, LanLoopbackLink link)
    : clock_(std::move(clock)), rng_(seed), link_(std::move(link)) {}

LanSocketFactory LanLoopbackNetwork::factory(unsigned int address) {
    std::shared_ptr<LanLoopbackNetwork> self = shared_from_this();
    return [self, address]() -> std::unique_ptr<LanSocket> {
        return std::make_unique<LoopbackSocket>(self->shared_from_this(), address);
    };
}

std::shared_ptr<LanLoopbackNetwork::Endpoint> LanLoopbackNetwork::attach(
    std::uint32_t address, std::uint16_t port, const LanSocketOptions& options) {
    const auto bound = [&](std::uint16_t candidate) {
        return std::find_if(endpoints_.begin(), endpoints_.end(), [&](const auto& endpoint) {
            return endpoint->address == address && endpoint->port == candidate;
        });
    };
    // A fixed port can be shared only if the endpoint already there and the new one both ask for
    // reuse.
    if (port != 0) {
        for (const auto& endpoint : endpoints_) {
            if (endpoint->address == address && endpoint->port == port &&
                !(endpoint->reuse && options.reuse)) {
                return nullptr;
            }
        }
    } else {
        // The 16384 tries cover 49152 to 65535 exactly once. A port already bound at this address
        // is passed over even when both sides allow reuse.
        for (int tried = 0;; ++tried) {
            if (tried == kDynamicPortTries) {
                return nullptr;
            }
            // The search resumes after the last port handed out, so a port just closed is not
            // given out again at once.
            const std::uint16_t candidate = next_port_;
            next_port_ =
                candidate == 65535 ? kFirstDynamicPort : static_cast<std::uint16_t>(candidate + 1);
            if (bound(candidate) == endpoints_.end()) {
                port = candidate;
                break;
            }
        }
    }
    auto endpoint = std::make_shared<Endpoint>();
    endpoint->address = address;
    endpoint->port = port;
    endpoint->open = true;
    endpoint->broadcast = options.broadcast;
    endpoint->reuse = options.reuse;
    // Appending keeps the list in binding order, which decides who gets a unicast on a shared
    // port.
    endpoints_.push_back(endpoint);
    return endpoint;
}

void LanLoopbackNetwork::detach(const std::shared_ptr<Endpoint>& endpoint) {
    if (!endpoint) {
        return;
    }
    endpoint->open = false;
    std::erase(endpoints_, endpoint);
}

// Returns false only for a broadcast from an endpoint not allowed to broadcast. A datagram that
// reaches nobody or is dropped still returns true, so the result says nothing about delivery.
bool LanLoopbackNetwork::send(const Endpoint& sender, const LanAddress& to,
                              std::span<const unsigned char> data) {
    const bool broadcast = is_broadcast(to.address);
    if (broadcast && !sender.broadcast) {
        return false;
    }
    ++sent_;
    const LanAddress from{sender.address, sender.port};

    std::vector<Endpoint*> receivers;
    for (const auto& endpoint : endpoints_) {
        if (endpoint->port != to.port) {
            continue;
        }
        // A subnet broadcast compares the upper 24 bits: 0x0A0000FF reaches 0x0A000005 but not
        // 0x0A000105. The sender is not left out, so it hears its own broadcast if bound to that
        // port.
        const bool reached = to.address == kLanLimitedBroadcast ||
                             (broadcast ? (endpoint->address >> 8) == (to.address >> 8)
                                        : endpoint->address == to.address);
        if (!reached) {
            continue;
        }
        receivers.push_back(endpoint.get());
        if (!broadcast) {
            break;  // a unicast reaches only the endpoint bound first
        }
    }

    const std::uint64_t now = clock_();
    const auto isolated = [&](std::uint32_t address) {
        return std::find(link_.isolated.begin(), link_.isolated.end(), address) !=
               link_.isolated.end();
    };
    for (Endpoint* receiver : receivers) {
        // Drawn for each receiver before the isolation test, so cutting off one address does not
        // shift the draws of the others. The drop count is also per receiver, while `sent_` rises
        // once per send.
        const auto [a, b, c, d] = rng_.next_four();
        if (isolated(sender.address) || isolated(receiver->address) ||
            link_.loss > SplitMix64::fraction(a)) {
            ++dropped_;
            continue;
        }
        std::uint64_t due = now + link_.latency_ms;
        // The test for a zero jitter also guards the remainder. With now 1000, latency 1, jitter
        // 40 and d = 83, the datagram is due at 1001 + 3 + 1 = 1005, and a duplicate 83 % 7 + 1 =
        // 7 ms later, at 1012.
        if (link_.delay_chance > SplitMix64::fraction(c) && link_.jitter_ms != 0) {
            ++delayed_;
            due += d % link_.jitter_ms + 1;
        }
        const std::vector<unsigned char> copy(data.begin(), data.end());
        receiver->queue.push_back(Datagram{from, copy, due, next_sequence_++});
        if (link_.duplicate > SplitMix64::fraction(b)) {
            receiver->queue.push_back(Datagram{from, copy, due + d % 7 + 1, next_sequence_++});
            ++duplicated_;
        }
    }
    return true;
}

std::optional<LanLoopbackNetwork::Datagram> LanLoopbackNetwork::take_due(Endpoint& endpoint) {
    const std::uint64_t now = clock_();
    auto best = endpoint.queue.end();
    for (auto it = endpoint.queue.begin(); it != endpoint.queue.end(); ++it) {
        if (it->due > now) {
            continue;
        }
        // The queue stays in sending order, so the whole of it is searched. The sequence breaks
        // ties, which keeps datagrams due at the same time in the order they were sent.
        if (best == endpoint.queue.end() || it->due < best->due ||
            (it->due == best->due && it->sequence < best->sequence)) {
            best = it;
        }
    }
    if (best == endpoint.queue.end()) {
        return std::nullopt;
    }
    Datagram taken = std::move(*best);
    endpoint.queue.erase(best);
    ++delivered_;
    return taken;
}

LoopbackSocket::~LoopbackSocket() {
    // The network's list shares ownership of the endpoint, so without this it would stay bound and
    // go on collecting datagrams after the socket is gone.
    close();
}

bool LoopbackSocket::open(std::uint16_t port, const LanSocketOptions& options) {
    // Gives up the old port first, so reopening on the same port does not clash with itself. If
    // attaching then fails, the socket is left closed.
    close();
    endpoint_ = network_->attach(address_, port, options);
    return endpoint_ != nullptr;
}

void LoopbackSocket::close() {
    if (endpoint_) {
        network_->detach(endpoint_);
        endpoint_.reset();
    }
}

bool LoopbackSocket::send_to(const LanAddress& to, std::span<const unsigned char> data) {
    return endpoint_ && network_->send(*endpoint_, to, data);
}

std::optional<std::size_t> LoopbackSocket::receive_from(LanAddress& from,
                                                        std::span<unsigned char> buffer) {
    if (!endpoint_) {
        return std::nullopt;
    }
    std::optional<LanLoopbackNetwork::Datagram> datagram = network_->take_due(*endpoint_);
    if (!datagram) {
        return std::nullopt;
    }
    from = datagram->from;
    // The datagram has already left the queue, so whatever does not fit the buffer is lost. An
    // empty datagram returns 0, unlike the missing value for nothing due.
    const std::size_t count = std::min(datagram->data.size(), buffer.size());
    if (count != 0) {
        std::memcpy(buffer.data(), datagram->data.data(), count);
    }
    return count;
}

std::vector<LanAddress> LoopbackSocket::broadcast_endpoints(std::uint16_t port) const {
    return {LanAddress{kLanLimitedBroadcast, port}};
}

}  // namespace tovik::lan
