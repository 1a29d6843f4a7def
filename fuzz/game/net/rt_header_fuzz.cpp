// Any bytes as an rt datagram: a parsed header must describe bytes inside the
// input, and writing it back must give the same datagram.

#include "console_wire_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    const auto view = tovik::lan::parse_rt_header(bytes);
    if (!view) {
        return 0;
    }
    if (view->payload.data() != data + 12 || view->payload.size() != view->length) {
        __builtin_trap();
    }
    const auto rebuilt = tovik::lan::build_rt_datagram(
        {view->flags, view->channel, view->connection, view->sequence}, view->payload);
    if (!std::equal(rebuilt.begin(), rebuilt.end(), data)) {
        __builtin_trap();
    }
    return 0;
}
