#pragma once
// Lobby players' account records as a Python writer packs them with struct
// from the record's field table (make_account_record_model.py), with the
// statistics, ratings and awards the agent info screen should show.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct AccountRecordCase {
    std::vector<std::uint8_t> record;  // 252 bytes, the look left zero
    std::int32_t rank_index;
    std::array<std::int32_t, 12> stats;  // in display order
    std::vector<std::int32_t> ratings;   // earned rating numbers
    std::vector<std::int32_t> awards;    // earned award numbers
    std::int32_t cell;
};

extern const std::vector<AccountRecordCase> kAccountRecordCases;

}  // namespace tovik::test
