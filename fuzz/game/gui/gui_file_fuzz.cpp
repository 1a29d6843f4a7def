// The gui file reader over a file the fuzzer writes whole.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "gui_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)tovik::parse_gui_file(data, size);
    } catch (const std::exception&) {
    }
    return 0;
}
