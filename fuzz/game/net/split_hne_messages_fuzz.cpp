// Any bytes as an application payload: every split message must lie inside the
// payload, in order, and a complete split must cover it exactly. The size
// function answers from the body's first byte for odd classes.

#include "console_wire_codec.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::lan::HneSizeFunction sizes =
        [](const tovik::lan::HneMessageView& m) -> std::optional<std::size_t> {
        if ((m.message_class & 1) == 0 || m.body.empty()) {
            return std::nullopt;
        }
        return m.body[0];
    };
    const auto split = tovik::lan::split_hne_messages({data, size}, sizes);
    std::size_t end = 0;
    for (const auto& message : split.messages) {
        if (message.body_offset != end + 2 || message.body_offset > size ||
            message.body_length > size - message.body_offset) {
            __builtin_trap();
        }
        end = message.body_offset + message.body_length;
    }
    if (split.complete && end != size) {
        __builtin_trap();
    }
    return 0;
}
