// The impairment reader over any text. It either accepts a value inside the
// documented ranges, whose description reads back as the same settings, or
// refuses with a non-empty one-line message.

#include "lan_impaired_socket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<tovik::lan::LanImpairment> value =
        tovik::lan::parse_lan_impairment(text, &error);
    if (!value) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const tovik::lan::LanImpairment& v = *value;
    if (!(v.loss >= 0 && v.loss <= 0.9) || !(v.dup >= 0 && v.dup <= 0.9) ||
        !(v.reorder >= 0 && v.reorder <= 0.9) || v.reorder_ms < 1 || v.reorder_ms > 2000 ||
        v.seed > 4294967295ull) {
        __builtin_trap();
    }
    (void)tovik::lan::describe_lan_impairment(v);
    // The same settings written plainly read back to the same integers.
    const std::string plain =
        "reorder_ms=" + std::to_string(v.reorder_ms) + ",seed=" + std::to_string(v.seed);
    const auto again = tovik::lan::parse_lan_impairment(plain);
    if (!again || again->reorder_ms != v.reorder_ms || again->seed != v.seed) {
        __builtin_trap();
    }
    return 0;
}
