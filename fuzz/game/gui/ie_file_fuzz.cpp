// The ie file reader over a file the fuzzer writes whole.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "ie_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)tovik::parse_ie_file(data, size);
    } catch (const std::exception&) {
    }
    return 0;
}
