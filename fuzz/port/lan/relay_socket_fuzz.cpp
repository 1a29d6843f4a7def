// A relay socket's receive path fed any datagrams through a fake inner
// socket: each record of the input is one byte choosing the sender (the relay
// or a stranger), two bytes of length and the datagram. Nothing may crash it;
// what comes up never exceeds the caller's buffer, and only the relay's Deliver
// frames come up from a virtual address.

#include "relay_socket.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace {

using tovik::lan::LanAddress;

constexpr LanAddress kRelay{0x7F000009u, 40000};
constexpr LanAddress kStranger{0xC6120009u, 47525};  // a real sender may use any address

struct Inbox {
    std::deque<std::pair<LanAddress, std::vector<unsigned char>>> datagrams;
};

class FakeSocket final : public tovik::lan::LanSocket {
public:
    explicit FakeSocket(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}
    bool open(std::uint16_t, const tovik::lan::LanSocketOptions&) override {
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    std::uint16_t local_port() const override { return open_ ? 50000 : 0; }
    bool send_to(const LanAddress&, std::span<const unsigned char>) override { return open_; }
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override {
        if (inbox_->datagrams.empty()) {
            return std::nullopt;
        }
        auto [sender, bytes] = std::move(inbox_->datagrams.front());
        inbox_->datagrams.pop_front();
        from = sender;
        const std::size_t n = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), n, buffer.begin());
        return n;
    }
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t) const override { return {}; }

private:
    std::shared_ptr<Inbox> inbox_;
    bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto inbox = std::make_shared<Inbox>();
    std::size_t at = 0;
    while (at + 3 <= size) {
        const LanAddress sender = (data[at] & 1) != 0 ? kRelay : kStranger;
        const std::size_t length =
            std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        inbox->datagrams.emplace_back(
            sender, std::vector<unsigned char>(data + at + 3, data + at + 3 + length));
        at += 3 + length;
    }
    auto link = std::make_shared<tovik::RelayLink>();
    std::uint64_t now = 0;
    link->clock = [&now] { return now += 1000; };
    link->log = [](const std::string&) {};
    tovik::online::RelayToken token{};
    link->set_ticket(kRelay.address,
                     {.port = kRelay.port, .virtual_address = 0xC6120005u, .ticket = token});
    tovik::RelaySocket socket(std::make_unique<FakeSocket>(inbox), link);
    socket.open(0, {});
    std::vector<unsigned char> buffer(64);
    LanAddress from;
    while (const auto n = socket.receive_from(from, buffer)) {
        if (*n > buffer.size()) {
            __builtin_trap();
        }
        if (from.port == tovik::kRelayedSourcePort &&
            tovik::online::is_virtual_address(from.address) && from != kStranger &&
            link->received_datagrams == 0) {
            __builtin_trap();
        }
    }
    return 0;
}
