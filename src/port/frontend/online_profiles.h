#pragma once
// The named online server profiles the connect screens offer. They live in
// the settings file beside its other lines ("online_profile.<n>.name",
// "online_profile.<n>.server", "online_profile_selected", with a lone
// "online_server" line as the fallback); every call reads the settings
// afresh and every change is saved at once, so the file is the only copy.

#include "frontend_services.h"
#include "port_settings.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

class OnlineLobbyHost;

inline constexpr std::size_t kOnlineProfileRows = 8;
inline constexpr std::size_t kOnlineProfileNameMax = 24;
inline constexpr std::size_t kOnlineProfileAddressMax = 80;

// What a build offers when the settings name no server at all; a deployment
// writes its own server into the settings.
inline constexpr std::string_view kDefaultOnlineProfileName = "LOCAL HOST";
inline constexpr std::string_view kDefaultOnlineProfileAddress = "127.0.0.1:10080";

struct OnlineProfile {
    std::string name;
    std::string address;  // "host[:port]"
    bool operator==(const OnlineProfile&) const = default;
};

// Rows 0..7 that have both a name and a server line (missing rows skipped);
// with none, the one "SERVER" profile of the last online_server line, else
// the built-in profile. Never empty.
std::vector<OnlineProfile> read_online_profiles(const PortSettings& settings);

// The online_profile_selected digit when it names one of the count profiles,
// else 0.
std::size_t selected_online_profile(const PortSettings& settings, std::size_t count);

// Stores profile index (0..7, at most one past the current rows) and makes it
// the selected one; the name loses the spaces around it, as the file reads it. A list that came from online_server or the built-in
// profile is first written out as row 0, so it is not lost. Refuses a bad
// size, name, address or index with std::invalid_argument, and an address the
// online_server reader refuses with that reader's error; nothing changes then.
void write_online_profile(PortSettings& settings, std::size_t index, std::string_view name,
                          std::string_view address);

// Installs online_servers, select_online_server and edit_online_server over
// the store. Selection changes the lobby host's server, and only while the
// host is not connected; the members answer false on any failure.
void bind_online_profile_services(FrontendServices& services, std::shared_ptr<PortSettingsStore> store,
                                  std::shared_ptr<OnlineLobbyHost> lobby);
// The same over a lobby host that may be built later: `lobby` answers the
// host of the moment (none yet, or the one built when online play was chosen).
void bind_online_profile_services(FrontendServices& services, std::shared_ptr<PortSettingsStore> store,
                                  std::function<std::shared_ptr<OnlineLobbyHost>()> lobby);

}  // namespace tovik
