// Any bytes as a datagram of the wire log: the dissector must describe it in
// one line without reading outside it.

#include "console_wire_codec.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::lan::HneSizeFunction sizes =
        [](const tovik::lan::HneMessageView& m) -> std::optional<std::size_t> {
        return m.message_class == 2 ? std::optional<std::size_t>(m.type) : std::nullopt;
    };
    const std::string line = tovik::lan::dissect_datagram({data, size}, sizes);
    const std::string plain = tovik::lan::dissect_datagram({data, size}, nullptr);
    if (line.empty() || plain.empty()) {
        __builtin_trap();
    }
    return 0;
}
