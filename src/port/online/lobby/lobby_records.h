#pragma once
// Reading the lobby server's answer records as the online lobby host does:
// a 32-bit value lying beyond the record's end reads as 0, a fixed text field
// ends at its first zero byte, its width or the record's end.

#include "frontend_lobby.h"
#include "lobby_protocol.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace tovik::online {

inline std::int32_t signed_at(std::span<const unsigned char> record, std::size_t offset) {
    return static_cast<std::int32_t>(read_u32(record, offset));
}

inline std::string text_at(std::span<const unsigned char> record, std::size_t offset,
                           std::size_t width) {
    return read_fixed_string(record, offset, width);
}

// The game entry of an agent statistics record, little-endian.
inline void put_u32(AccountStatsRecord& record, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// "more than `limit` ms since `last`", which always holds when `last` is 0.
inline bool more_than_since(std::int64_t now, std::int64_t last, std::int64_t limit) {
    return last == 0 || now - last > limit;
}

// An agent record of the client's cache stored at most 29,999,999,999 ns
// of the steady clock before `now` (under 30 s) is used as it is.
inline bool fresh_agent_record(std::chrono::steady_clock::time_point now,
                               std::chrono::steady_clock::time_point stored) {
    const auto age = std::chrono::duration_cast<std::chrono::nanoseconds>(now - stored).count();
    return age >= 0 && age <= 29'999'999'999;
}

}  // namespace tovik::online
