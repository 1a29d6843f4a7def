/*
 * Packs rank, two ratios, statistic counters, flags and a copied block into a fixed-size byte
 * record. build_online_stats_record reads counters through the source's callback, hands the same
 * callback to stat_percent for the ratios, and writes each value at a fixed offset. The first byte
 * of the record tells whether it was already prepared.
 */
#include "online_stats_record.h"

#include <algorithm>
#include <stdexcept>

#include "binary_writer.h"

namespace tovik {

std::int32_t stat_percent(const std::function<std::uint32_t(int)>& statistic, int a, int b) {
    // Tested before the divisor, so 0 over 0 gives 0 and not a saturated value.
    if (statistic(a) == 0) return 0;
    const auto divisor = static_cast<std::int32_t>(statistic(b));
    const auto dividend = static_cast<std::int32_t>(statistic(a));
    if (divisor == 0) return dividend > 0 ? INT32_MAX : INT32_MIN;
    const float x = static_cast<float>(dividend) / static_cast<float>(divisor) * 100.0f;
    // Casting a float outside the int32 range is undefined, so both bounds are caught first.
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

void build_online_stats_record(OnlineStatsRecord& record, const OnlineStatsSource& source) {
    if (!source.statistic) {
        throw std::invalid_argument("Online stats record: the source has no statistic reader.");
    }
    // Bytes 14, 15 and 232 to 251 are not written below, so a record of another kind is cleared
    // first.
    if (record[0] != kOnlineStatsRecordKind) {
        std::fill(record.begin(), record.end(), std::uint8_t{0});
        record[0] = kOnlineStatsRecordKind;
    }
    const MutableByteSpan out(record);
    record[1] = source.rank ? static_cast<std::uint8_t>(*source.rank) : 0;
    // Only the low byte of the percentage is kept: 300 is stored as 44.
    record[2] = static_cast<std::uint8_t>(stat_percent(source.statistic, 12, 11));
    record[3] = static_cast<std::uint8_t>(stat_percent(source.statistic, 10, 9));
    struct Field {
        std::size_t offset;
        std::size_t width;
        int counter;
    };
    static constexpr Field kFields[] = {{4, 2, 13}, {6, 2, 1},  {8, 2, 4},   {10, 2, 6},
                                        {12, 2, 7}, {16, 4, 9}, {20, 4, 10}, {24, 4, 2},
                                        {28, 4, 0}, {32, 4, 8}};
    for (const Field& f : kFields) put_le_at(out, f.offset, source.statistic(f.counter), f.width);
    std::uint32_t flags = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(24, source.rating_bytes.size()); ++i) {
        if (source.rating_bytes[i] != 0) flags |= 1u << i;
    }
    // Award i takes bit 24 + i, above the 24 rating bits; award 2 sets bit 26.
    for (std::size_t i = 0; i < std::min<std::size_t>(8, source.award_bytes.size()); ++i) {
        if (source.award_bytes[i] != 0) flags |= 1u << (24 + i);
    }
    put_le_at(out, 36, flags, 4);
    std::copy(source.profile_block.begin(), source.profile_block.end(), record.begin() + 40);
}

}  // namespace tovik
