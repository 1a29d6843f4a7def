#pragma once
// How good a link is, from what its reliable frames show: the round trip of
// the acknowledged ones and the share of sends that had to be resends. The
// transports keep one per link and the scores screen's connection icons
// show it, as a status from 0 (unplayable) to 1 (as good as a LAN gets).

#include "lan_game_transport.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovik::lan {

// A round trip up to this is a full-quality link: the peers answer once a
// frame, and a frame of a loaded machine under the sanitizers takes most of
// it. From here to kLanLinkWorstRoundTripMs the status falls to nothing.
inline constexpr double kLanLinkFullRoundTripMs = 250.0;
inline constexpr double kLanLinkWorstRoundTripMs = 1500.0;
// Up to this share of resent reliable sends a link is full quality; at
// kLanLinkWorstResendShare every other frame is lost and the status is 0.
inline constexpr double kLanLinkFullResendShare = 0.1;
inline constexpr double kLanLinkWorstResendShare = 0.6;
// A peer heard from again only after this long was held back, not cut off
// by a lossy link: a live peer sends at least once per keep-alive (500 ms)
// and answers each frame that reaches it at once, so even a link that drops
// two datagrams in five is this silent only when four of the peer's
// datagrams in a row are lost, while a process a loaded machine stopped, or
// a program busy loading, is silent for seconds. The resends that went into
// such a silence are not counted: they repeated frames that waited in the
// peer's socket all along.
inline constexpr std::uint64_t kLanLinkStallMs = 2000;

class LanLinkMeasure {
public:
    // `stall_ms`: the silence after which a peer counts as held back (the
    // console wire's peers send a heartbeat only every five seconds).
    LanLinkMeasure() = default;
    explicit LanLinkMeasure(std::uint64_t stall_ms) : stall_ms_(stall_ms) {}
    // A reliable frame went out; `resend` when it had gone before. A resend
    // is settled once the peer is next heard from (`heard`).
    void sent(bool resend);
    // A datagram of the peer arrived at `now` (the transport's clock): the
    // resends since the last one count as loss unless the peer had been
    // silent `stall_ms` or more.
    void heard(std::uint64_t now);
    // A reliable frame that went out once was acknowledged this long after
    // it went (a resent frame's acknowledgement could be of either send).
    void acknowledged(std::uint64_t round_trip_ms);
    // The sample's round trip is the least of the last kLanLinkRecentTrips:
    // the link's own delay. A peer whose frames stall now and then (a slow
    // machine drawing a new page) acknowledges late at those times only,
    // which says nothing of the link; a slow link is slow every time.
    // Resends not yet settled by the peer's next datagram count for now.
    LanLinkSample sample() const;

private:
    void count(bool resend);

    static constexpr std::size_t kLanLinkRecentTrips = 16;
    std::uint64_t stall_ms_ = kLanLinkStallMs;
    bool timed_ = false;
    double round_trip_ms_ = 0.0;
    std::array<double, kLanLinkRecentTrips> recent_{};
    std::size_t recent_count_ = 0;
    std::size_t recent_next_ = 0;
    double resend_share_ = 0.0;
    bool heard_ = false;
    std::uint64_t last_heard_ = 0;
    std::uint32_t unsettled_resends_ = 0;
};

// The status of a sample: the round trip's part times the resends' part,
// always within 0..1 (a sample with a value that is no number counts as the
// worst link).
float lan_link_status(const LanLinkSample& sample);

}  // namespace tovik::lan
