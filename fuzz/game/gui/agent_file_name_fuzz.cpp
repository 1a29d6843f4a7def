// Any bytes as a card entry name: a name that decodes spells its agent back
// into the same entry, and the slot list built over the name never throws
// anything but its own errors.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t range = data[0] + (data[1] & 1u) * 256u;
    const std::string name(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        const auto decoded = tovik::decode_agent_file_name(name, 16, true, range);
        if (decoded) {
            if (decoded->name.size() >= 16 || decoded->slot < 0 || decoded->slot > 9)
                __builtin_trap();
            const auto spelled =
                tovik::encode_agent_file_name(decoded->name, decoded->slot, true, range);
            if (!spelled || *spelled != name) __builtin_trap();
        }
    } catch (const std::runtime_error&) {
        if (name.find('\0') == std::string::npos) __builtin_trap();
    }
    tovik::AgentSlotInput input;
    for (auto& slot : input.slots) slot = {true, true, 0};
    const std::vector<std::string> names{name, name + ".agt1"};
    try {
        tovik::build_agent_slot_list(names, input, true, range, {});
    } catch (const std::runtime_error&) {
    }
    return 0;
}
