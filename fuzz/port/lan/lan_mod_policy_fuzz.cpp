// Any bytes as the LAN mod policy word (the settings' and the command line's
// lan_mods value): a word taken names a policy whose name reads back as the
// same policy, in any case; every other word is none.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "lan_mod_gate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<tovik::lan::LanModPolicy> policy = tovik::lan::parse_lan_mod_policy(text);
    if (!policy) return 0;
    const std::string name = tovik::lan::lan_mod_policy_name(*policy);
    if (name.size() != text.size()) __builtin_trap();
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) __builtin_trap();
    if (tovik::lan::parse_lan_mod_policy(name) != policy) __builtin_trap();
    if (std::string(tovik::lan::lan_mod_policy_text(*policy)).empty()) __builtin_trap();
    return 0;
}
