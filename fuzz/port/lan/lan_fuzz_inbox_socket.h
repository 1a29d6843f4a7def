/*
 * Datagrams queued in the inbox come out of receive_from oldest first, each once, while sent ones
 * go to the check and no further. Opening and closing change only the port, so queued datagrams
 * survive both.
 */
#pragma once
// The socket of the LAN fuzz targets: it receives the datagrams the input
// queued in a shared inbox, and hands every datagram sent to an optional check.

#include "lan_socket.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tovik::lan::fuzz {

// Each entry pairs the sender's address with the bytes; shared ownership lets a target go on
// filling the queue after handing the socket over.
struct Inbox {
    std::deque<std::pair<LanAddress, std::vector<unsigned char>>> datagrams;
};

class InboxSocket final : public LanSocket {
public:
    using SendCheck = std::function<void(std::span<const unsigned char>)>;

    explicit InboxSocket(std::shared_ptr<Inbox> inbox, SendCheck check = {})
        : inbox_(std::move(inbox)), check_(std::move(check)) {}
    bool open(std::uint16_t port, const LanSocketOptions&) override {
        // Zero marks a closed socket, so a request for port 0 reports 50000 instead.
        port_ = port == 0 ? 50000 : port;
        return true;
    }
    void close() override { port_ = 0; }
    bool is_open() const override { return port_ != 0; }
    std::uint16_t local_port() const override { return port_; }
    bool send_to(const LanAddress&, std::span<const unsigned char> data) override {
        // An empty std::function throws when called, hence the test; the check runs even while the
        // socket is closed.
        if (check_) {
            check_(data);
        }
        return port_ != 0;
    }
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override {
        if (inbox_->datagrams.empty()) {
            return std::nullopt;
        }
        // Moved out first, since pop_front destroys the entry.
        auto [sender, bytes] = std::move(inbox_->datagrams.front());
        inbox_->datagrams.pop_front();
        from = sender;
        // A datagram longer than the buffer is cut: 1500 bytes into 1024 returns 1024 and loses
        // 476. An empty one returns 0, unlike the nullopt of an empty queue.
        const std::size_t n = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), n, buffer.begin());
        return n;
    }
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t) const override { return {}; }

private:
    std::shared_ptr<Inbox> inbox_;
    SendCheck check_;
    std::uint16_t port_ = 0;
};

}  // namespace tovik::lan::fuzz
