// Any bytes as an agent save stream in the card buffer: the loader either
// refuses the stream with an error or a status, or loads it without reading
// past the 20000-byte buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "agent_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> buffer(tovik::kAgentSaveBufferSize, 0);
    std::copy_n(data, std::min(size, buffer.size()), buffer.begin());
    tovik::AgentData record;
    tovik::AgentLoadState state;
    state.level_count = 3;
    state.level_records.resize(3);
    record.set_word(200, 3);
    try {
        const auto result = tovik::read_agent_stream(buffer, record, 0, state);
        if (result.position > buffer.size() || result.status < 0 || result.status > 2)
            __builtin_trap();
        if (state.message_count < 0 || state.message_count > 64) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
