#pragma once
// A test network for the game transports: a socket that wraps another and, on
// the way out, drops, holds back (and so reorders) and duplicates datagrams by
// chance, drawn from a seeded generator. Incoming datagrams are not touched.
// The impairment is written as comma-separated key=value pairs, for example
// "loss=0.05,dup=0.01,reorder=0.1,reorder_ms=40,seed=7".

#include "lan_socket.h"
#include "lan_splitmix64.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

struct LanImpairment {
    double loss = 0;                // chance that an outgoing datagram is dropped
    double dup = 0;                 // chance that an extra copy is sent later
    double reorder = 0;             // chance that a datagram is held back and sent later
    std::uint64_t reorder_ms = 40;  // largest delay of a held-back datagram or copy
    std::uint64_t seed = 1;

    friend bool operator==(const LanImpairment&, const LanImpairment&) = default;
};

// Counters shared by every socket of one factory. Plain integers: all those
// sockets are used from one thread at a time.
struct LanImpairmentStats {
    std::uint64_t sent = 0;  // datagrams offered to an open socket
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;  // extra copies queued
    std::uint64_t delayed = 0;     // datagrams held back
    std::uint64_t forwarded = 0;   // datagrams the inner socket accepted
};

// Reads an impairment text. On failure no value, and the one-sentence reason
// in `*error` when `error` is not null.
std::optional<LanImpairment> parse_lan_impairment(const std::string& spec,
                                                  std::string* error = nullptr);

// "loss 0.1, dup 0, reorder 0 (1..40 ms), seed 1".
std::string describe_lan_impairment(const LanImpairment& impairment);

// Wraps every socket of `inner` in an ImpairedSocket. All sockets of the
// returned factory and its copies share `stats` (a new record when null) and
// one socket counter, whose value becomes each socket's number.
LanSocketFactory lan_impaired_socket_factory(LanSocketFactory inner,
                                             const LanImpairment& impairment,
                                             std::shared_ptr<LanImpairmentStats> stats,
                                             LanClock clock);

class ImpairedSocket final : public LanSocket {
public:
    struct Delayed {
        LanAddress to;
        std::vector<unsigned char> data;
        std::uint64_t due = 0;
        std::uint64_t sequence = 0;
    };

    // The generator starts at seed * 1099511628211 (the 64-bit FNV prime) +
    // `number`, so the sockets of one factory draw different streams.
    ImpairedSocket(std::unique_ptr<LanSocket> inner, const LanImpairment& impairment,
                   LanClock clock, std::shared_ptr<LanImpairmentStats> stats, std::uint64_t number);
    ~ImpairedSocket() override = default;
    ImpairedSocket(const ImpairedSocket&) = delete;
    ImpairedSocket& operator=(const ImpairedSocket&) = delete;

    bool open(std::uint16_t port, const LanSocketOptions& options) override;
    void close() override;
    bool is_open() const override { return inner_->is_open(); }
    std::uint16_t local_port() const override { return inner_->local_port(); }
    bool send_to(const LanAddress& to, std::span<const unsigned char> data) override;
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override;
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const override {
        return inner_->broadcast_endpoints(port);
    }

private:
    void release_due();

    std::unique_ptr<LanSocket> inner_;
    LanImpairment impairment_;
    LanClock clock_;
    std::shared_ptr<LanImpairmentStats> stats_;
    SplitMix64 rng_;
    std::uint64_t next_sequence_ = 0;
    std::vector<Delayed> queue_;
};

}  // namespace tovik::lan
