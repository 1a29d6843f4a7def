// Feeds arbitrary bytes to the string pool reader. A refused file must fail
// with the one pool message; an accepted one must answer its own keys: each
// zero-padded stored key finds an entry with the same key field no later than
// itself, and every ID gives back its entry's text and key.

#include "localization.h"
#include "string_pool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::StringPool pool;
    try {
        pool = tovik::parse_string_pool(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "Malformed or unsupported string pool") != 0)
            __builtin_trap();
        return 0;
    }
    const tovik::Localization loc(pool);
    for (std::size_t i = 0; i < pool.entries.size(); ++i) {
        const auto id = static_cast<std::int32_t>(i);
        const std::string tag = loc.tag_text(id);
        tovik::StringPoolEntry padded;
        std::memcpy(padded.key.data(), tag.data(), tag.size());
        const std::int32_t found = loc.id_of(tag);
        if (padded.key == pool.entries[i].key) {
            if (found < 0 || found > id || pool.entries[static_cast<std::size_t>(found)].key != padded.key)
                __builtin_trap();
        } else if (found == id) {
            __builtin_trap();  // bytes after the NUL must keep an entry from matching
        }
        if (loc.text(id) != std::string_view(pool.entries[i].text))
            __builtin_trap();
    }
    try {
        loc.text(static_cast<std::int32_t>(pool.entries.size()));
        __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
