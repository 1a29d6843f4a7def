#pragma once
// What the console kept behind pointers in the 2936-byte agent record, held
// natively beside it: the award and rating progress, the per-level records,
// the parts unlocked one by one, the appearance and the queued messages. The
// mission script host loads and refills the pair; the profile accessors and
// the save writer read it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "agent_data.h"

namespace tovik {

inline constexpr std::size_t kAgentAwardKinds = 5;

// One award of an agent: its status (0 open, 1 earned, 2 earned and
// confirmed) and one state byte per requirement (0 open, 1 unlocked,
// 2 complete).
struct AgentAwardElement {
    std::uint8_t earned = 0;
    std::vector<std::uint8_t> requirements;
};

// 32 bytes a level, little-endian in saves and on the LAN.
struct AgentLevelRecord {
    std::int32_t best_time_mode0 = -1;
    std::int32_t best_time_mode1 = -1;
    std::int32_t first_par = 0;
    std::int32_t second_par = 0;
    std::int32_t min_stat25 = -1;
    std::int32_t min_stat26 = -1;
    std::int32_t objective_count = 0;
    std::int32_t completed_objectives = 0;
};

struct AgentLoadState {
    std::array<std::vector<AgentAwardElement>, kAgentAwardKinds> award_lists;
    std::vector<std::uint8_t> rating_bytes;  // one per registered rating
    std::vector<AgentLevelRecord> level_records;
    std::vector<std::int32_t> parts;
    std::array<std::uint8_t, 1088> appearance{};
    std::array<std::uint8_t, 128> string_scratch{};
    std::int32_t message_count = 0;
    std::array<std::array<std::uint8_t, 172>, 64> messages{};
    std::int32_t level_count = 0;  // the levels the awards tables register
    std::int32_t default_objective_count = 0;
    std::int32_t default_completed_objectives = 0;
    std::uint32_t card_word = 0;
};

// How a refill runs the awards script on a record and turns a rank row's
// index into the rank word kept at +b50.
struct AgentRefillHost {
    std::function<void(std::span<std::uint8_t, kAgentRecordSize>, AgentLoadState&)> refill;
    std::function<std::uint32_t(std::uint64_t)> rank_key;
};

}  // namespace tovik
