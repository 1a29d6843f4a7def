/*
 * Looks up localized strings by key and joins them with single spaces. A missing main string
 * throws, naming its key, while a missing chat argument is simply left out.
 */
#include "quick_chat.h"

#include "console_address.h"
#include "localization.h"

#include <stdexcept>

namespace tovik {

std::string format_quick_chat(const Localization& localization, std::int32_t group, std::int32_t entry,
                              std::int32_t argument_id) {
    // Group 2, entry 5 gives "30_2_5". The numbers are not range-checked, so a bad pair shows up
    // as a missing key below.
    const std::string key = "30_" + std::to_string(group) + "_" + std::to_string(entry);
    const auto text = localization.text_for_key(key);
    if (!text)
        throw std::runtime_error("unhosted(0x2b1190): quick-chat string " + key +
                                 " is NULL (sprintf of NULL)");
    std::string result(*text);
    result += ' ';
    if (argument_id > 0) {
        if (const auto argument = localization.text(argument_id))
            result += *argument;
    }
    return result;
}

std::string format_transfer_ammo_notice(const Localization& localization, std::string_view item_key) {
    static constexpr std::string_view transfer_key = "TransferAmmo";
    const auto item = localization.text_for_key(item_key);
    const auto transfer = localization.text_for_key(transfer_key);
    // Both strings are required; if both are missing, the message names the item key.
    if (!item || !transfer)
        throw std::runtime_error(hex8(0x13fdb8) +
                                 ": TransferAmmo notice with an unresolved string (sprintf of NULL): " +
                                 std::string(item ? transfer_key : item_key));
    std::string result(*item);
    result += ' ';
    result += *transfer;
    return result;
}

}  // namespace tovik
