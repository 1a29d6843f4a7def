// The animation graph manifest reader over text the fuzzer writes whole.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "graph_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)tovik::parse_graph_manifest_text(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    return 0;
}
