#pragma once
// The 252-byte summary of the player's agent that the online lobby uploads:
// rank, two ratios, statistic counters, earned rating and award flags and a
// 192-byte block of the agent record, little-endian.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tovik {

inline constexpr std::size_t kOnlineStatsRecordSize = 252;
inline constexpr std::size_t kOnlineStatsProfileBlockSize = 192;
inline constexpr std::uint8_t kOnlineStatsRecordKind = 11;

struct OnlineStatsSource {
    std::optional<std::uint32_t> rank;
    std::function<std::uint32_t(int)> statistic;  // counter index -> value
    std::span<const std::uint8_t> rating_bytes;   // one per rating row
    std::span<const std::uint8_t> award_bytes;    // earned byte of each award of kind 0
    std::array<std::uint8_t, kOnlineStatsProfileBlockSize>
        profile_block{};  // agent record from 0x9A8
};

using OnlineStatsRecord = std::array<std::uint8_t, kOnlineStatsRecordSize>;

// The percentage of counter a over counter b in single precision, saturated
// to int32; 0 when counter a is 0.
std::int32_t stat_percent(const std::function<std::uint32_t(int)>& statistic, int a, int b);

// Fills the record; a record that already has its kind byte keeps the bytes
// this does not write. An empty statistic reader is refused.
void build_online_stats_record(OnlineStatsRecord& record, const OnlineStatsSource& source);

}  // namespace tovik
