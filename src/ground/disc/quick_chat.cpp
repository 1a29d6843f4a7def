/*
 * Builds a quick-chat line from a pool text found by its numbered key, a space and an optional
 * argument text; a missing line text throws.
 */
#include "quick_chat.h"

#include "localization.h"

#include <stdexcept>

namespace tovik {

std::string quick_chat_key(std::int32_t group, std::int32_t entry) {
    return "30_" + std::to_string(group) + "_" + std::to_string(entry);
}

std::string format_quick_chat(const Localization& localization, std::int32_t group, std::int32_t entry,
                              std::int32_t argument_id) {
    const std::string key = quick_chat_key(group, entry);
    const auto text = localization.text_for_key(key);
    if (!text)
        throw std::runtime_error("unhosted(0x2b1190): quick-chat string " + key +
                                 " is NULL (sprintf of NULL)");
    std::string result(*text);
    result += ' ';
    // ID 0 names a pool entry but counts as no argument here. An ID past the loaded pools makes
    // text throw.
    if (argument_id > 0) {
        if (const auto argument = localization.text(argument_id))
            result += *argument;
    }
    return result;
}

}  // namespace tovik
