// The online server profiles of a settings file, over any bytes: the text
// before the first NUL is the settings file, then a profile's name and
// address between NUL bytes. The profiles read are one to eight and the one
// selected is among them; a profile stored at the row the name's length
// picks reads back as stored (without the spaces around the name),
// selected, through a rewrite of the file, or is refused with a message and
// changes nothing.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "online_profiles.h"
#include "port_settings.h"

namespace {

void check_profiles(const tovik::PortSettings& settings) {
    const std::vector<tovik::OnlineProfile> profiles = tovik::read_online_profiles(settings);
    if (profiles.empty() || profiles.size() > tovik::kOnlineProfileRows) __builtin_trap();
    if (tovik::selected_online_profile(settings, profiles.size()) >= profiles.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::string_view text = input.substr(0, first);
    tovik::PortSettings settings;
    try {
        settings = tovik::parse_port_settings(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    check_profiles(settings);
    if (first == std::string_view::npos) return 0;
    const std::string_view rest = input.substr(first + 1);
    const std::size_t second = rest.find('\0');
    const std::string name(rest.substr(0, second));
    const std::string address(second == std::string_view::npos ? std::string_view() : rest.substr(second + 1));
    const std::size_t index = name.size() % (tovik::kOnlineProfileRows + 1);
    tovik::PortSettings changed = settings;
    try {
        tovik::write_online_profile(changed, index, name, address);
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        if (changed != settings) __builtin_trap();
        return 0;
    }
    tovik::PortSettings reread;
    try {
        reread = tovik::parse_port_settings(tovik::rewrite_port_settings_text(text, changed));
    } catch (const std::runtime_error&) {
        __builtin_trap();
    }
    // The name is stored without the spaces around it, as the file reads it.
    const std::size_t first_kept = name.find_first_not_of(' ');
    const std::string stored = name.substr(first_kept, name.find_last_not_of(' ') - first_kept + 1);
    for (const tovik::PortSettings* after : {&changed, &reread}) {
        check_profiles(*after);
        const std::vector<tovik::OnlineProfile> profiles = tovik::read_online_profiles(*after);
        if (index >= profiles.size()) __builtin_trap();
        if (profiles[index].name != stored || profiles[index].address != address) __builtin_trap();
        if (tovik::selected_online_profile(*after, profiles.size()) != index) __builtin_trap();
    }
    return 0;
}
