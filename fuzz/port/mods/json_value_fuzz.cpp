// The JSON reader over any bytes: a refusal is a "glTF: JSON ..." message and
// an accepted value never ends past the text or nests beyond the limit.

#include "json_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

std::uint32_t depth_of(const tovik::mods::JsonNode& value) {
    std::uint32_t deepest = 0;
    for (const auto& item : value.items()) deepest = std::max(deepest, depth_of(item));
    for (const auto& member : value.members()) deepest = std::max(deepest, depth_of(member.value));
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::mods::JsonParser parser{reinterpret_cast<const char*>(data), size, 0, 0};
    try {
        const tovik::mods::JsonDocument document = tovik::mods::parse_json_value(parser);
        if (parser.position > size || parser.depth != 0 || depth_of(document.root) > tovik::mods::kJsonDepthLimit)
            __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 11) != "glTF: JSON ") __builtin_trap();
    }
    return 0;
}
