// Any bytes as a peer's AgentData packet: a decode either refuses the packet
// with an error or gives an update whose encoded form is the same packet.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "agent_data_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the receiving slot's level count.
    if (size == 0) return 0;
    const std::size_t levels = data[0] % 64;
    const std::span<const std::uint8_t> packet(data + 1, size - 1);
    tovik::AgentDataUpdate update;
    try {
        update = tovik::decode_agent_data(packet, levels);
    } catch (const std::exception&) {
        return 0;
    }
    if (update.kind == 0 && (update.level_times.size() != levels || update.name.size() > 15))
        __builtin_trap();
    // Re-encode through a record holding the decoded fields.
    tovik::AgentData record;
    tovik::AgentLoadState state;
    state.level_records.resize(update.level_times.size());
    for (std::size_t i = 0; i < update.level_times.size(); ++i)
        state.level_records[i].best_time_mode0 = update.level_times[i];
    record.set_word(200, static_cast<std::int32_t>(update.level_times.size()));
    for (std::size_t i = 0; i < 8; ++i)
        record.set_word(132 + 4 * i, static_cast<std::int32_t>(update.objective_set_a[i]));
    for (std::size_t i = 0; i < 31; ++i) record.set_word(8 + 4 * i, update.statistics[i]);
    if (update.kind != 0)
        for (std::size_t i = 0; i < 17; ++i)
            record.set_word(64 + 4 * i, update.statistics_14_to_30[i]);
    std::memcpy(record.record.data() + 2220, update.name.data(), update.name.size());
    record.set_word(212, static_cast<std::int32_t>(update.level_time_word));
    record.record[2932] = update.success;
    const auto again =
        tovik::encode_agent_data(update.client, update.kind, update.continuing, record, state);
    if (again.size() != packet.size() || std::memcmp(again.data(), packet.data(), packet.size()) != 0)
        __builtin_trap();
    return 0;
}
