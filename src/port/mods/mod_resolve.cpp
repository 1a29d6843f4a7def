/*
 * Answers each call with a runtime error, using neither the key, the set nor the disc reader.
 */
#include "mod_resolve.h"

#include <stdexcept>

namespace tovik::mods {

std::optional<std::vector<std::uint8_t>> resolve_bytes(std::string_view, const ModSet&,
                                                       const DiscBytesReader&) {
    // Thrown rather than returning none, which would tell the caller that no mod changes the file.
    throw std::runtime_error("disc files from mods' files/ folders are not served yet");
}

}  // namespace tovik::mods
