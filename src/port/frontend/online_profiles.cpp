#include "online_profiles.h"

#include "online_lobby_host.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

std::string profile_key(std::size_t index, std::string_view field) {
    return "online_profile." + std::to_string(index) + "." + std::string(field);
}

// The last line of the key wins, as the file reads.
std::optional<std::string> last_profile_value(const PortSettings& settings, std::string_view key) {
    std::optional<std::string> value;
    for (const PortSettingEntry& entry : settings.entries) {
        if (entry.first == key) value = entry.second;
    }
    return value;
}

// Every line of the key goes and one line with the value ends the list, so
// the file holds each profile key once whatever repeats it had.
void replace_profile_value(PortSettings& settings, const std::string& key, std::string_view value) {
    std::erase_if(settings.entries, [&](const PortSettingEntry& entry) { return entry.first == key; });
    settings.set_value(key, value, false);
}

bool all_in_range(std::string_view text, char low) {
    return std::all_of(text.begin(), text.end(),
                       [low](char c) { return c >= low && c <= '~' && c != '='; });
}

// The online_server reader on a record of only this line, so an address is
// refused with the very words a hand-written online_server line would get.
void check_server_address(std::string_view address) {
    PortSettings alone;
    alone.entries.emplace_back("online_server", std::string(address));
    (void)alone.online_server();
}

// Runs the member's work; a failure of any kind answers false.
template <class Work>
bool answer(Work&& work) {
    try {
        return work();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::vector<OnlineProfile> read_online_profiles(const PortSettings& settings) {
    std::vector<OnlineProfile> profiles;
    for (std::size_t n = 0; n < kOnlineProfileRows; ++n) {
        std::optional<std::string> name = last_profile_value(settings, profile_key(n, "name"));
        std::optional<std::string> server = last_profile_value(settings, profile_key(n, "server"));
        if (name && server) profiles.push_back({std::move(*name), std::move(*server)});
    }
    if (!profiles.empty()) return profiles;
    if (std::optional<std::string> server = last_profile_value(settings, "online_server"))
        return {{"SERVER", std::move(*server)}};
    return {{std::string(kDefaultOnlineProfileName), std::string(kDefaultOnlineProfileAddress)}};
}

std::size_t selected_online_profile(const PortSettings& settings, std::size_t count) {
    const std::optional<std::string> value = last_profile_value(settings, "online_profile_selected");
    if (!value || value->size() != 1 || (*value)[0] < '0' || (*value)[0] > '7') return 0;
    const std::size_t index = static_cast<std::size_t>((*value)[0] - '0');
    return index < count ? index : 0;
}

void write_online_profile(PortSettings& settings, std::size_t index, std::string_view name,
                          std::string_view address) {
    // The settings file drops the blanks around a value: the name is stored
    // as it will read back, and spaces alone are no name.
    const std::size_t first = name.find_first_not_of(' ');
    name = first == std::string_view::npos ? std::string_view() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (index >= kOnlineProfileRows || name.empty() || name.size() > kOnlineProfileNameMax ||
        address.empty() || address.size() > kOnlineProfileAddressMax)
        throw std::invalid_argument("online profile: invalid size or index");
    if (!all_in_range(name, ' ')) throw std::invalid_argument("online profile: name must be printable");
    if (!all_in_range(address, '!')) throw std::invalid_argument("online profile: invalid address");
    check_server_address(address);

    const std::vector<OnlineProfile> current = read_online_profiles(settings);
    if (index > current.size()) throw std::invalid_argument("online profile: index skips a row");
    PortSettings changed = settings;
    // The index is a position in the list, and rows are written by number:
    // unless row n holds the list's profile n for every position, the list
    // is first written out as rows 0 on (a fallback list as row 0, a file
    // with a missing row or half a row closed up), so the edit changes the
    // profile shown at the index and no other row is overwritten by it.
    bool rows_are_positions = true;
    for (std::size_t n = 0; n < current.size() && rows_are_positions; ++n) {
        const std::optional<std::string> name_n = last_profile_value(changed, profile_key(n, "name"));
        const std::optional<std::string> server_n = last_profile_value(changed, profile_key(n, "server"));
        rows_are_positions = name_n && server_n && *name_n == current[n].name && *server_n == current[n].address;
    }
    if (!rows_are_positions) {
        std::erase_if(changed.entries, [](const PortSettingEntry& entry) {
            for (std::size_t n = 0; n < kOnlineProfileRows; ++n)
                if (entry.first == profile_key(n, "name") || entry.first == profile_key(n, "server")) return true;
            return false;
        });
        for (std::size_t n = 0; n < current.size(); ++n) {
            replace_profile_value(changed, profile_key(n, "name"), current[n].name);
            replace_profile_value(changed, profile_key(n, "server"), current[n].address);
        }
    }
    replace_profile_value(changed, profile_key(index, "name"), name);
    replace_profile_value(changed, profile_key(index, "server"), address);
    replace_profile_value(changed, "online_profile_selected", std::to_string(index));
    settings = std::move(changed);
}

void bind_online_profile_services(FrontendServices& services, std::shared_ptr<PortSettingsStore> store,
                                  std::shared_ptr<OnlineLobbyHost> lobby) {
    bind_online_profile_services(services, std::move(store), [lobby] { return lobby; });
}

void bind_online_profile_services(FrontendServices& services, std::shared_ptr<PortSettingsStore> store,
                                  std::function<std::shared_ptr<OnlineLobbyHost>()> lobby_now) {
    services.online_servers = [store] {
        const PortSettings settings = store->settings();
        const std::vector<OnlineProfile> profiles = read_online_profiles(settings);
        const std::size_t selected = selected_online_profile(settings, profiles.size());
        std::vector<gui::OnlineServerProfile> rows;
        for (std::size_t i = 0; i < profiles.size(); ++i)
            rows.push_back({profiles[i].name, profiles[i].address, static_cast<std::uint8_t>(i == selected)});
        return rows;
    };
    services.select_online_server = [store, lobby_now](std::int32_t index) {
        return answer([&] {
            const std::shared_ptr<OnlineLobbyHost> lobby = lobby_now();
            if (index < 0) return false;
            const std::size_t row = static_cast<std::size_t>(index);
            std::string chosen;
            // The check and the save share the store's lock, so another
            // writer cannot slip a different list in between; the host takes
            // the server only once the choice is saved.
            store->update([&](PortSettings& settings) {
                const std::vector<OnlineProfile> profiles = read_online_profiles(settings);
                if (row >= profiles.size()) throw std::out_of_range("no such online profile");
                const std::string& address = profiles[row].address;
                check_server_address(address);
                if (address.empty() || (lobby && lobby->client().connection().is_open()))
                    throw std::logic_error("the online server cannot change now");
                replace_profile_value(settings, "online_profile_selected", std::to_string(row));
                chosen = address;
            });
            if (lobby) lobby->client().set_server(chosen);
            return true;
        });
    };
    services.edit_online_server = [store](std::int32_t index, const std::string& name, const std::string& address) {
        return answer([&] {
            if (index < 0) return false;
            store->update([&](PortSettings& settings) {
                write_online_profile(settings, static_cast<std::size_t>(index), name, address);
            });
            return true;
        });
    };
}

}  // namespace tovik
