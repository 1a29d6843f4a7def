#include "lan_link_measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tovik::lan {

namespace {

// Smoothing weights of a new round trip and of a new send: about the last
// eight acknowledgements and the last sixteen sends count.
constexpr double kRoundTripWeight = 1.0 / 8.0;
constexpr double kResendWeight = 1.0 / 16.0;

// 1 at or below `full`, 0 at or above `worst`, a straight line between; a
// value that is no number is the worst.
double falling_part(double value, double full, double worst) {
    if (std::isnan(value)) return 0.0;
    if (value <= full) return 1.0;
    if (value >= worst) return 0.0;
    return (worst - value) / (worst - full);
}

}  // namespace

void LanLinkMeasure::count(bool resend) {
    resend_share_ += ((resend ? 1.0 : 0.0) - resend_share_) * kResendWeight;
}

void LanLinkMeasure::sent(bool resend) {
    if (!resend) {
        count(false);
        return;
    }
    // Bounded: a peer that is never heard from again is dropped by its
    // transport long before this many.
    if (unsettled_resends_ < 100000) ++unsettled_resends_;
}

void LanLinkMeasure::heard(std::uint64_t now) {
    // A clock that went back (the transport's reading is taken once a poll,
    // a later send may have read a newer one) is no silence.
    const bool stalled = heard_ && now > last_heard_ && now - last_heard_ >= stall_ms_;
    if (!stalled)
        for (std::uint32_t i = 0; i < unsettled_resends_; ++i) count(true);
    unsettled_resends_ = 0;
    if (!heard_ || now > last_heard_) last_heard_ = now;
    heard_ = true;
}

void LanLinkMeasure::acknowledged(std::uint64_t round_trip_ms) {
    const auto sample = static_cast<double>(round_trip_ms);
    recent_[recent_next_] = sample;
    recent_next_ = (recent_next_ + 1) % recent_.size();
    recent_count_ = std::min(recent_count_ + 1, recent_.size());
    if (!timed_) {
        round_trip_ms_ = sample;
        timed_ = true;
        return;
    }
    round_trip_ms_ += (sample - round_trip_ms_) * kRoundTripWeight;
}

LanLinkSample LanLinkMeasure::sample() const {
    // While the peer is silent its link reads as if the resends into the
    // silence were lost: a player whose console stopped answering shows a
    // worse link until it answers again, and a full one after if it was
    // only held back. (The share after n more resends, in closed form.)
    const double share =
        unsettled_resends_ == 0
            ? resend_share_
            : 1.0 - (1.0 - resend_share_) * std::pow(1.0 - kResendWeight, static_cast<double>(unsettled_resends_));
    if (recent_count_ == 0) return {timed_, round_trip_ms_, share};
    const double least = *std::min_element(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(recent_count_));
    return {timed_, least, share};
}

float lan_link_status(const LanLinkSample& sample) {
    const double timing =
        sample.timed ? falling_part(sample.round_trip_ms, kLanLinkFullRoundTripMs, kLanLinkWorstRoundTripMs)
                     : 1.0;
    const double resends =
        falling_part(sample.resend_share, kLanLinkFullResendShare, kLanLinkWorstResendShare);
    const double status = std::clamp(timing * resends, 0.0, 1.0);
    return static_cast<float>(status);
}

}  // namespace tovik::lan
