// The MANSORT2 table reader over a file the fuzzer writes whole.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "man_sort.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)tovik::parse_man_sort_table(data, size);
    } catch (const std::exception&) {
    }
    return 0;
}
