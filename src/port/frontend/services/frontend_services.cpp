/*
 * Resolves a front-end string key, turning every miss into empty text.
 */
#include "frontend_services.h"

namespace tovik {

std::string frontend_text(const TextLookup& lookup, const std::string& key) {
    if (!lookup) return {};
    return lookup(key).value_or(std::string());
}

}  // namespace tovik
