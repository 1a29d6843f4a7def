// The dotted-quad reader over any text. An accepted text is exactly what
// format_endpoint writes for its value, up to leading zeros.

#include "lan_socket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint32_t> value = tovik::lan::parse_ipv4(text);
    if (!value) {
        return 0;
    }
    if (size < 7 || size > 15) {
        __builtin_trap();
    }
    std::string written = tovik::lan::format_endpoint({*value, 0});
    written.resize(written.size() - 2);  // drop ":0"
    if (tovik::lan::parse_ipv4(written) != value) {
        __builtin_trap();
    }
    // Without leading zeros the text reads back as written.
    std::string stripped;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            dot = text.size();
        }
        std::size_t first = start;
        while (first + 1 < dot && text[first] == '0') {
            ++first;
        }
        if (!stripped.empty()) {
            stripped.push_back('.');
        }
        stripped.append(text, first, dot - first);
        start = dot + 1;
    }
    if (stripped != written) {
        __builtin_trap();
    }
    return 0;
}
