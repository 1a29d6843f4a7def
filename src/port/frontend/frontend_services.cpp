/*
 * Looks up text by key, answering an empty string when none is found.
 */
#include "frontend_services.h"

namespace tovik {

std::string frontend_text(const FrontendServices& services, const std::string& key) {
    if (!services.text_lookup) return {};
    return services.text_lookup(key).value_or(std::string());
}

}  // namespace tovik
