// Any bytes as the disc's parts table (PARTS.PRN): rows of 1 to 15
// characters without spaces, each with its column's number, or a refusal
// with a reason.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "parts_prn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<tovik::PartsPrnRow> rows;
    try {
        rows = tovik::read_parts_prn(std::span(data, size));
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        return 0;
    }
    if (rows.size() > size) __builtin_trap();
    for (const tovik::PartsPrnRow& row : rows) {
        if (row.name.empty() || row.name.size() > 15) __builtin_trap();
        if (row.name.find(' ') != std::string::npos || row.name.find('\r') != std::string::npos ||
            row.name.find('\0') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
